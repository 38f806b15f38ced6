// The brand's pictures that lang.ini names (ICON, LOGO), read as whoever chose them.
#pragma once

#include <QPixmap>
#include <QString>

namespace brandpicture {

// The picture at `path`, named in lang.ini, else the built-in one (`builtIn`, a resource). Only a plain file
// of at most a few MiB is read, and as the user lang.ini belongs to: a pipe at the name is never opened (it
// would hold the window), and a client run as root shows no picture that lang.ini's owner could not read
// (that owner chose the path). Anything that is not a picture falls back to the built-in one.
QPixmap load(const QString &path, const QString &builtIn);

} // namespace brandpicture
