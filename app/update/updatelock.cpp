// The installation root's update lock.
#include "app/update/updatelock.h"

#include "core/fileowner.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

UpdateLock::~UpdateLock()
{
    release();
}

UpdateLock::Outcome UpdateLock::take(const QString &root)
{
    release();
    m_error.clear();
    const int rootFd = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0) {
        m_error = qt_error_string(errno);
        return Failed;
    }
    // Private to the root's owner: anyone who could open it could hold every update off.
    const int fd = ::openat(rootFd, ".update.lock", O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    const int openError = errno;
    struct stat rootInfo {};
    const bool rootKnown = ::fstat(rootFd, &rootInfo) == 0;
    ::close(rootFd);
    if (fd < 0) {
        m_error = qt_error_string(openError);
        return Failed;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK)
            return Busy;
        m_error = qt_error_string(err);
        return Failed;
    }
    // Run as root in an operator's root, the lock stays the operator's, as every file of an update.
    if (rootKnown)
        fileowner::takeFolderOwner(fd, rootInfo);
    m_fd = fd;
    return Taken;
}

void UpdateLock::release()
{
    if (m_fd < 0)
        return;
    ::flock(m_fd, LOCK_UN);
    ::close(m_fd);
    m_fd = -1;
}
