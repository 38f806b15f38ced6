// One client per folder of client files: a lock the kernel drops with the process.
#include "core/clientlock.h"

#include "core/fsidentity.h"

#include <QFile>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace clientlock {

const char kFileName[] = "zarn.lock";

namespace {

// The descriptor that holds the lock, -1 while none is held. Taken and released on main's thread only.
std::atomic<int> lockFd{-1};

// The pid the holder wrote: a line of digits; 0 for anything else (a holder that has not written yet).
pid_t holderOf(int fd)
{
    char buf[32];
    ssize_t n;
    do
        n = ::pread(fd, buf, sizeof buf - 1, 0);
    while (n < 0 && errno == EINTR);
    if (n <= 0)
        return 0;
    long long pid = 0;
    ssize_t i = 0;
    for (; i < n && buf[i] >= '0' && buf[i] <= '9'; ++i) {
        pid = pid * 10 + (buf[i] - '0');
        if (pid >= (1LL << 31))
            return 0;
    }
    const bool ended = i == n || buf[i] == '\n';
    return (i > 0 && ended) ? pid_t(pid) : 0;
}

// Replaces what the file says with this process's pid. A failure costs only the pid in a second start's
// message: the lock is held all the same.
void writePid(int fd)
{
    const QByteArray line = QByteArray::number(qlonglong(::getpid())) + '\n';
    if (::ftruncate(fd, 0) == 0)
        (void)::pwrite(fd, line.constData(), size_t(line.size()), 0);
}

} // namespace

Take take(const QString &folder)
{
    Take out;
    if (folder.isEmpty()) {
        out.reason = QStringLiteral("the folder of the client files is not known");
        return out;
    }
    out.path = folder + QLatin1Char('/') + QLatin1String(kFileName);
    const QByteArray name = QFile::encodeName(out.path);
    int fd = -1;
    uid_t owner = 0;
    {
        // Run as root, the file is made as the user the folder gives (the installation root's owner),
        // whom the other client of that root runs as.
        const fsidentity::ScopedIdentity as(out.path);
        if (!as.ok()) {
            out.reason = as.error();
            return out;
        }
        owner = as.identity().uid;
        // Never through a link; not inherited by the programs the client starts (the capture program, a
        // restarted client); a pipe at the name does not hold the start.
        fd = ::open(name.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0600);
        if (fd < 0) {
            out.error = errno;
            out.reason = qt_error_string(out.error);
            return out;
        }
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        out.error = errno;
        out.reason = qt_error_string(out.error);
    } else if (!S_ISREG(st.st_mode) || st.st_nlink != 1 || st.st_uid != owner) {
        // The pid is written over what the file holds: never over another name of a file, nor over a
        // file that is not the one this client would have made.
        out.reason = QStringLiteral("not a plain file of uid %1 with one link (uid %2, mode 0%3, %4 links)")
                         .arg(owner)
                         .arg(st.st_uid)
                         .arg(uint(st.st_mode), 0, 8)
                         .arg(qulonglong(st.st_nlink));
    } else if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        out.error = errno;
        if (out.error == EWOULDBLOCK) {
            out.result = Result::HeldByAnother;
            out.holder = holderOf(fd);
            out.error = 0;
        } else {
            out.reason = qt_error_string(out.error);
        }
    } else {
        writePid(fd);
        release();
        lockFd = fd;
        out.result = Result::Taken;
        return out;
    }
    ::close(fd);
    return out;
}

void release()
{
    const int fd = lockFd.exchange(-1);
    if (fd >= 0)
        ::close(fd);
}

bool held()
{
    return lockFd >= 0;
}

} // namespace clientlock
