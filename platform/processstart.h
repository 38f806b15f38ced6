// Starting another program without waiting for it, behind one function a test can replace.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace platform {

// Starts program with args (an argv, never through a shell) in workingFolder and returns at once;
// true when the program started. A test's function, when one is installed, runs instead.
bool startDetached(const QString &program, const QStringList &args, const QString &workingFolder);

using StartDetachedFunction =
    std::function<bool(const QString &program, const QStringList &args, const QString &workingFolder)>;
// Installs fn in place of the real process start; an empty function restores it. GUI thread only.
void setStartDetachedFunction(StartDetachedFunction fn);

} // namespace platform
