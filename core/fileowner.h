// Owners of the files a client running as root replaces in its own folders: set on descriptors, never by path.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

// In a folder where every component of the path is root's, a client run as root writes as root
// (core/fsidentity.h): a file it replaces there keeps the owner and group it had. Works on an open
// descriptor, so a name swapped meanwhile cannot turn the change onto another file. A no-op unless the
// process runs with euid 0; false with errno set when the change was needed and failed.
namespace fileowner {

// A temporary file that will be renamed over `replaced`: it takes that file's owner and group, as it
// takes its mode.
bool keepOwner(int fd, const struct stat &replaced);

} // namespace fileowner
