// The replaceable detached process start.
#include "platform/processstart.h"

#include <QProcess>

namespace platform {

namespace {
StartDetachedFunction &hook()
{
    // A function-local static, built on first use, so both functions below reach the same hook.
    static StartDetachedFunction fn;
    return fn;
}
} // namespace

bool startDetached(const QString &program, const QStringList &args, const QString &workingFolder)
{
    // An installed hook decides the result alone; QProcess is never called then.
    if (hook())
        return hook()(program, args, workingFolder);
    return QProcess::startDetached(program, args, workingFolder);
}

void setStartDetachedFunction(StartDetachedFunction fn)
{
    hook() = std::move(fn);
}

} // namespace platform
