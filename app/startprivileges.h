// The first step of main after secure mode: a root run's own home and groups, and every capability a
// client that is not root still starts with (a file granted by an older version) dropped before any
// thread starts. zarn opens no adapter: zarn-capture holds the capture capability.
#pragma once

namespace startprivileges {

// Call right after secure mode, while main is the only thread and before anything reads HOME or
// starts a thread (curl, the logger, Qt). False, after saying why on standard error, when the client
// must not go on: capabilities could not be dropped, or a root run keeps supplementary groups.
bool settle();

// Logs what settle did, once the logger exists.
void logOutcome();

} // namespace startprivileges
