// The installation root's update lock.
#include "app/update/updatelock.h"

#include "core/fsidentity.h"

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
    int fd = -1;
    int openError = 0;
    {
        // Made as the user the root's path gives (a run as root in an operator's root makes the
        // operator's lock), with system calls only.
        const fsidentity::ScopedIdentity as(root + QStringLiteral("/.update.lock"));
        if (!as.ok()) {
            m_error = as.error();
            return Failed;
        }
        const int rootFd = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (rootFd < 0) {
            m_error = qt_error_string(errno);
            return Failed;
        }
        // Private to the root's owner: anyone who could open it could hold every update off.
        fd = ::openat(rootFd, ".update.lock", O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        openError = errno;
        ::close(rootFd);
    }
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
