// Why a file of the client's own could not be written, in the operator's language.
#pragma once

#include <QString>

namespace writecause {

// The reason for a write that failed with the system error `error`: the client's own text for the
// usual causes (a full disk, a quota, a read-only file system, no right to write, an input/output
// error), the system's text for any other. Where error is 0 (a cause that is no system error, such as
// a link the client will not follow) it is `otherwise`. Made where it is shown: on the GUI thread, once
// the translation is loaded.
QString text(int error, const QString &otherwise = QString());

} // namespace writecause
