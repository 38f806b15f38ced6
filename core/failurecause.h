// Why a file could not be written, in words the operator reads.
#pragma once

#include <QString>

namespace failurecause {

// The cause behind errno `error`: the client's own words for the usual ones (a full disk, a used-up
// quota, a read-only file system, no right to write, a failing disk), the system's for the rest.
// Translated on the calling thread: call it where the text is shown, after the translation is loaded.
QString text(int error);

} // namespace failurecause
