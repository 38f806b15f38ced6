// The privileges a client starts with: a root run's own home and groups, and the capabilities a
// non-root run gives up once its adapters are open.
#pragma once

#include <string>

namespace privileges {

// What settleRootStart did.
struct RootStart {
    bool root = false;       // the effective user is root; nothing below was done otherwise
    std::string home;        // HOME as it is now (empty: root has no entry in the password database)
    std::string xauthority;  // the X authority file taken from the caller's home, or empty
    bool groupsCleared = false;
    std::string error;       // not empty: supplementary groups are left, and the client must not go on
};

// For a process whose effective user is root: keeps the caller's X authority file reachable, then
// takes root's home from the password database instead of the caller's HOME and forgets the caller's
// XDG folders (their caches and modules would otherwise be loaded as root), and clears the
// supplementary groups (a thread that later takes a user's file-system identity must not keep root's
// groups). Call while main is the only thread. Any other process is left as it is.
RootStart settleRootStart();

// Threads of this process, or -1 when the kernel does not say.
int threadCount();

// Drops every capability of this process (permitted, effective, inheritable and with them ambient)
// and checks that none is left. Capabilities belong to each thread, so a thread that already runs
// would keep its own: the process must have exactly one. False with *error set otherwise.
bool dropAllCapabilities(std::string *error);

// Whether this process holds any capability (permitted, effective, inheritable or ambient).
bool holdsAnyCapability();

} // namespace privileges
