// Why a file of the client's own could not be written, in the operator's language.
#pragma once

#include <QString>

namespace writecause {

// The reason for a write (or a read, a rename) that failed with the system error `error`: the client's
// own text for the usual causes (a full disk, a quota, a read-only file system, no right to write, an
// input/output error, a busy entry, a folder, a missing or not-a-folder part, a link, a name taken),
// "system error ENAMETOOLONG" for any other: every errno text on screen comes from here, never the
// system's English. Log lines keep the system's text. Where error is 0 (a cause that is no system error, such as
// a link the client will not follow) it is `otherwise`. Made where it is shown: on the GUI thread, once
// the translation is loaded.
QString text(int error, const QString &otherwise = QString());

} // namespace writecause
