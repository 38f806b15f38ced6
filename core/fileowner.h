// Owners of the files a client running as root writes for the operator: set on descriptors, never by path.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

// A client run as root (sudo, or the launcher's fallback) writes in folders that belong to the operator:
// a file it creates or replaces there must stay the operator's, or the operator's next run cannot read it.
// Every call works on an open descriptor (or on a name inside an open folder, without following a link),
// so a name swapped meanwhile cannot turn the change onto another file. Each is a no-op unless the process
// runs with euid 0; each returns false with errno set when the change was needed and failed.
namespace fileowner {

// A temporary file that will be renamed over `replaced`: it takes that file's owner and group, as it
// takes its mode.
bool keepOwner(int fd, const struct stat &replaced);

// A new file or folder made in the folder `folder` describes (or in the installation root, when the
// caller passes the root's stat): when that folder belongs to another user, the new one takes its
// owner and group.
bool takeFolderOwner(int fd, const struct stat &folder);
// The same, for the entry `name` of the open folder dirFd; a symbolic link itself is changed, never
// what it points to.
bool takeFolderOwnerAt(int dirFd, const char *name, const struct stat &folder);

// The rule the write helper and the log use for a file they create in `folder`: true when the process
// runs as root and the folder belongs to the non-root user who owns the installation root, the folder
// the client runs in. Folders of other users are left to root: what root writes there stays its own.
bool folderOfInstallOwner(const struct stat &folder);
// The same rule for the open folder folderFd; false when it cannot be read.
bool folderOfInstallOwner(int folderFd);

} // namespace fileowner
