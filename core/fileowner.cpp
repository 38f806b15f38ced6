// Owners of the files a client running as root replaces in its own folders.
#include "core/fileowner.h"

#include <cerrno>
#include <unistd.h>

namespace fileowner {

namespace {

// Changes only what differs, so a file system that keeps no owners (every file shows the mount's
// owner) is never asked.
bool give(int fd, uid_t uid, gid_t gid)
{
    struct stat now {};
    if (::fstat(fd, &now) != 0)
        return false;
    if (now.st_uid == uid && now.st_gid == gid)
        return true;
    return ::fchown(fd, uid, gid) == 0;
}

} // namespace

bool keepOwner(int fd, const struct stat &replaced)
{
    if (::geteuid() != 0)
        return true;
    return give(fd, replaced.st_uid, replaced.st_gid);
}

} // namespace fileowner
