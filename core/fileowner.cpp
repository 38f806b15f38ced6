// Owners of the files a client running as root writes for the operator.
#include "core/fileowner.h"

#include <cerrno>
#include <fcntl.h>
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

bool takeFolderOwner(int fd, const struct stat &folder)
{
    if (::geteuid() != 0 || folder.st_uid == 0)
        return true;
    return give(fd, folder.st_uid, folder.st_gid);
}

bool takeFolderOwnerAt(int dirFd, const char *name, const struct stat &folder)
{
    if (::geteuid() != 0 || folder.st_uid == 0)
        return true;
    struct stat now {};
    if (::fstatat(dirFd, name, &now, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    if (now.st_uid == folder.st_uid && now.st_gid == folder.st_gid)
        return true;
    return ::fchownat(dirFd, name, folder.st_uid, folder.st_gid, AT_SYMLINK_NOFOLLOW) == 0;
}

bool folderOfInstallOwner(const struct stat &folder)
{
    if (::geteuid() != 0 || folder.st_uid == 0)
        return false;
    struct stat root {};
    return ::stat(".", &root) == 0 && root.st_uid == folder.st_uid;
}

bool folderOfInstallOwner(int folderFd)
{
    struct stat folder {};
    return ::fstat(folderFd, &folder) == 0 && folderOfInstallOwner(folder);
}

} // namespace fileowner
