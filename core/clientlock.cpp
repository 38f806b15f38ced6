// One client per folder of client files: a lock the kernel drops with the process.
#include "core/clientlock.h"

#include "core/fsidentity.h"
#include "core/writecause.h"

#include <QCoreApplication>
#include <QFile>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <memory>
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

// Where the lock file lies, open for the one take: the folder's descriptor, whose exclusive lock (the
// account's own folder) is held until it goes.
struct Folder {
    int fd = -1;
    bool locked = false;
    ~Folder()
    {
        if (fd >= 0)
            ::close(fd); // drops the folder's lock with it
    }
};

// The folder's exclusive lock, waited for 2 s at most: a running client's writes hold it shared for
// moments, and none holds it for longer.
bool lockExclusive(int fd)
{
    const struct timespec pause {0, 20 * 1000 * 1000};
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno != EWOULDBLOCK && errno != EINTR)
            return false;
        ::nanosleep(&pause, nullptr);
    }
    return false;
}

// Whether what st describes (path) is not a file the lock may use: in an installation root, a plain file
// of owner with one link; in the account's own folder, the account's own plain file as the folder's other
// entries are judged. *kind says what it is.
bool unfitFile(const struct stat &st, const QByteArray &path, uid_t owner, const clientfiles::Account *ownFolder,
               clientfiles::SetAside::Kind *kind)
{
    if (ownFolder)
        return clientfiles::notOwn(st, path, *ownFolder, false, kind);
    // The pid is written over what the file holds: never over another name of a file, nor over a file
    // that is not the one this client would have made.
    if (S_ISLNK(st.st_mode))
        *kind = clientfiles::SetAside::Link;
    else if (st.st_uid != owner)
        *kind = clientfiles::SetAside::OtherOwner;
    else if (!S_ISREG(st.st_mode))
        *kind = clientfiles::SetAside::NotPlain;
    else if (st.st_nlink != 1)
        *kind = clientfiles::SetAside::HardLinks;
    else
        return false;
    return true;
}

void describeUnfit(Take *out, const struct stat &st, clientfiles::SetAside::Kind kind, uid_t owner)
{
    out->result = Result::Unfit;
    out->unfit.path = out->path;
    out->unfit.owner = st.st_uid;
    out->unfit.mode = st.st_mode & 07777;
    out->unfit.kind = kind;
    out->reason = QStringLiteral("not a plain file of uid %1 with one link that no other account may write "
                                 "(uid %2, mode 0%3, %4 links)")
                      .arg(owner)
                      .arg(st.st_uid)
                      .arg(uint(st.st_mode), 0, 8)
                      .arg(qulonglong(st.st_nlink));
}

// The holder a second start names: the pid its file gives, unless no such process exists any more (a
// client killed outright leaves its pid behind).
pid_t livingHolder(int fd)
{
    const pid_t pid = holderOf(fd);
    if (pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH)
        return 0;
    return pid;
}

} // namespace

void (*beforeMoveAsideForTest)(const QString &path) = nullptr;

QString Take::notKeptOut() const
{
    if (result != Result::Unfit)
        return QString();
    if (error != 0)
        return QCoreApplication::translate("clientlock", "%1（%2）无法移到一旁：%3。本次运行无法阻止另一个客户端同时使用这组客户端文件。")
            .arg(path, unfit.kindText(), writecause::text(error));
    return QCoreApplication::translate("clientlock", "%1 不能用作锁文件（%2）。本次运行无法阻止另一个客户端同时使用这组客户端文件。")
        .arg(path, unfit.kindText());
}

Take take(const QString &folder, const clientfiles::Account *ownFolder)
{
    Take out;
    if (folder.isEmpty()) {
        out.reason = QStringLiteral("the folder of the client files is not known");
        return out;
    }
    out.path = folder + QLatin1Char('/') + QLatin1String(kFileName);
    const QByteArray path = QFile::encodeName(out.path);
    Folder dir;
    int fd = -1;
    struct stat st {};
    {
        // Run as root, the file is made as the user the folder gives (the installation root's owner),
        // whom the other client of that root runs as. The account's own folder is the account's: the
        // process runs as it.
        std::unique_ptr<fsidentity::ScopedIdentity> as;
        uid_t owner = ownFolder ? ownFolder->euid : 0;
        if (!ownFolder) {
            as.reset(new fsidentity::ScopedIdentity(out.path));
            if (!as->ok()) {
                out.reason = as->error();
                return out;
            }
            owner = as->identity().uid;
        }
        // The account's own folder as its walk reached it, never through a link, and readable for its lock;
        // an installation root only as the place of the name.
        dir.fd = ::open(QFile::encodeName(folder).constData(),
                        ownFolder ? O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC : O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (dir.fd < 0) {
            out.error = errno;
            out.reason = qt_error_string(out.error);
            return out;
        }
        // The judgement and the move aside are one step for every start of the account: another start
        // that met the same file waits, then finds the fresh one (held).
        if (ownFolder)
            dir.locked = lockExclusive(dir.fd);
        clientfiles::SetAside::Kind kind {};
        if (::fstatat(dir.fd, kFileName, &st, AT_SYMLINK_NOFOLLOW) == 0 && unfitFile(st, path, owner, ownFolder, &kind)) {
            describeUnfit(&out, st, kind, owner);
            if (!ownFolder)
                return out;
            if (!dir.locked) {
                // Moved without the folder's lock, it could be another start's fresh file by now.
                out.error = EWOULDBLOCK;
                out.reason += QStringLiteral(": the folder stays locked, so it is not moved aside");
                return out;
            }
            if (beforeMoveAsideForTest)
                beforeMoveAsideForTest(out.path);
            clientfiles::SetAside moved;
            int error = 0;
            if (!clientfiles::moveAside(dir.fd, folder, kFileName, st, kind, &moved, &error)) {
                out.error = error;
                out.reason += QStringLiteral(": cannot be moved aside (%1)")
                                  .arg(error ? qt_error_string(error) : QStringLiteral("100 names for it are taken"));
                return out;
            }
            const QString lockPath = out.path;
            out = Take();
            out.path = lockPath;
            out.setAside.append(moved);
        }
        // Never through a link; not inherited by the programs the client starts (the capture program, a
        // restarted client); a pipe at the name does not hold the start.
        fd = ::openat(dir.fd, kFileName, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0600);
        if (fd < 0) {
            out.error = errno;
            out.reason = qt_error_string(out.error);
            return out;
        }
        // What was opened is judged again: something else may have come to the name since the look.
        if (::fstat(fd, &st) != 0) {
            out.error = errno;
            out.reason = qt_error_string(out.error);
            ::close(fd);
            return out;
        }
        if (unfitFile(st, path, owner, ownFolder, &kind)) {
            describeUnfit(&out, st, kind, owner);
            ::close(fd);
            return out;
        }
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        out.error = errno;
        if (out.error == EWOULDBLOCK) {
            out.result = Result::HeldByAnother;
            out.holder = livingHolder(fd);
            out.error = 0;
        } else {
            out.reason = qt_error_string(out.error);
        }
        ::close(fd);
        return out;
    }
    writePid(fd);
    release();
    lockFd = fd;
    out.result = Result::Taken;
    return out;
}

void end()
{
    const int fd = lockFd.load();
    // Emptied while still held: no start can read a pid in it between the two.
    if (fd >= 0)
        (void)::ftruncate(fd, 0);
    release();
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
