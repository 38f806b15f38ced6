// Whole-file writes through a temporary file, fsync and rename.
#include "core/filewrite.h"

#include "core/fileowner.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <limits>
#include <memory>
#include <mutex>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace {

// The swept folder's device and inode (setSweptFolder()): compared on the descriptor a writer opens, so
// another spelling of the folder's path (a link on the way) is the same folder.
struct SweptFolder {
    bool set = false;
    dev_t dev = 0;
    ino_t ino = 0;
};
std::mutex sweptMutex;
SweptFolder swept;

bool isSwept(int folderFd)
{
    SweptFolder now;
    {
        std::lock_guard<std::mutex> lock(sweptMutex);
        now = swept;
    }
    struct stat st {};
    return now.set && ::fstat(folderFd, &st) == 0 && st.st_dev == now.dev && st.st_ino == now.ino;
}

// Small writes (a PDF engine writes a few bytes at a time) are gathered up to this size.
const int kBufferSize = 64 * 1024;

bool writeAll(int fd, const char *data, qint64 len)
{
    while (len > 0) {
        const ssize_t n = ::write(fd, data, size_t(len));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0) {
            errno = EIO;
            return false;
        }
        data += n;
        len -= n;
    }
    return true;
}

void fsyncFolder(const QString &target)
{
    // The rename is durable only once the folder is; a failure here leaves a complete file in
    // either name, so it is not reported.
    const int dir = ::open(QFile::encodeName(QFileInfo(target).absolutePath()).constData(),
                           O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

// Links followed at most, as the kernel allows.
const int kMaxLinks = 40;

// The folder part of path as written ("." for a bare name): the folder that holds its last name.
QString folderOf(const QString &path)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QStringLiteral(".");
    return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

// The process's umask, read without changing it (umask() would, for every thread, for a moment).
mode_t currentUmask()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const uint value = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return mode_t(value & 0777);
            }
        }
    }
    return 022;
}

} // namespace

CFileWrite::CFileWrite(const QString &path, Access access)
    : m_access(access)
{
    m_target = resolveAs(path, &m_identity, &m_refusal);
}

CFileWrite::~CFileWrite()
{
    discard();
}

QString CFileWrite::resolveTarget(const QString &path, QString *refusal)
{
    // In a folder others may write, anyone could put a link where the operator's export goes and
    // have it replace a file of the operator's (or, run as root, any file). A link is trusted as the
    // kernel trusts one in a shared folder: when the writer or the folder's owner made it.
    QString current = path;
    for (int hop = 0; hop < kMaxLinks; ++hop) {
        struct stat link {};
        if (::lstat(QFile::encodeName(current).constData(), &link) != 0 || !S_ISLNK(link.st_mode))
            return current;
        const QString folder = folderOf(current);
        struct stat holder {};
        if (::stat(QFile::encodeName(folder).constData(), &holder) != 0)
            return current;
        if (link.st_uid != ::geteuid() && link.st_uid != holder.st_uid) {
            *refusal = QStringLiteral("%1 is a link of another user").arg(current);
            return path;
        }
        char buf[PATH_MAX];
        const ssize_t n = ::readlink(QFile::encodeName(current).constData(), buf, sizeof buf);
        if (n <= 0 || size_t(n) >= sizeof buf)
            return current;
        const QString next = QFile::decodeName(QByteArray(buf, int(n)));
        current = next.startsWith(QLatin1Char('/')) ? next : folder + QLatin1Char('/') + next;
    }
    *refusal = describe(ELOOP);
    return path;
}

QString CFileWrite::resolveAs(const QString &path, fsidentity::Identity *identity, QString *refusal)
{
    const fsidentity::ScopedIdentity as(path);
    *identity = as.identity();
    if (!as.ok()) {
        *refusal = as.error();
        return path;
    }
    return resolveTarget(path, refusal);
}

bool CFileWrite::giveOwner(int fd, const QString &target)
{
    struct stat old {};
    if (!fsidentity::active() || ::lstat(QFile::encodeName(target).constData(), &old) != 0 || !S_ISREG(old.st_mode))
        return true;
    if (fsidentity::current().isRoot())
        return fileowner::keepOwner(fd, old);
    // Written as the folder's user: the group stays where that user may give it; where not, the file
    // takes the user's own group, as any write of theirs would.
    struct stat now {};
    if (::fstat(fd, &now) == 0 && now.st_gid != old.st_gid)
        (void)::fchown(fd, uid_t(-1), old.st_gid);
    return true;
}

QString CFileWrite::describe(int err)
{
    return qt_error_string(err);
}

int CFileWrite::createTemp(const QString &target, Access access, QString *tempPath)
{
    mode_t finalMode = 0;
    bool keepOld = false;
    if (access == OwnerOnly) {
        finalMode = 0600;
    } else {
        struct stat st {};
        if (::lstat(QFile::encodeName(target).constData(), &st) == 0 && S_ISREG(st.st_mode)) {
            finalMode = st.st_mode & 0777;
            keepOld = true;
        }
    }
    // A new file is created 0666 so that the umask applies; the others start private and get their
    // mode before any data is written.
    const mode_t createMode = (access == KeepMode && !keepOld) ? 0666 : 0600;
    const QFileInfo info(target);
    // The hidden name must fit where the target's does: a long name gives way, a character at a time.
    QString base = info.fileName();
    const int room = NAME_MAX - int(sizeof ".." - 1) - 8 - int(sizeof ".tmp" - 1);
    while (!base.isEmpty() && QFile::encodeName(base).size() > room)
        base.chop(base.size() >= 2 && base.at(base.size() - 1).isLowSurrogate() ? 2 : 1);
    const QString prefix = info.absolutePath() + QStringLiteral("/.") + base + QLatin1Char('.');
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        QString name = prefix;
        for (int i = 0; i < 8; ++i)
            name += QLatin1Char(letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))]);
        name += QStringLiteral(".tmp");
        const int fd = ::open(QFile::encodeName(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                              createMode);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return -1;
        }
        // The owner first: a change of owner may clear mode bits.
        if (!giveOwner(fd, target) || (keepOld && ::fchmod(fd, finalMode) != 0)) {
            const int err = errno;
            ::close(fd);
            ::unlink(QFile::encodeName(name).constData());
            errno = err;
            return -1;
        }
        *tempPath = name;
        return fd;
    }
    errno = EEXIST;
    return -1;
}

void CFileWrite::setSweptFolder(const QString &folder)
{
    SweptFolder next;
    struct stat st {};
    if (!folder.isEmpty() && ::stat(QFile::encodeName(folder).constData(), &st) == 0 && S_ISDIR(st.st_mode)) {
        next.set = true;
        next.dev = st.st_dev;
        next.ino = st.st_ino;
    }
    std::lock_guard<std::mutex> lock(sweptMutex);
    swept = next;
}

int CFileWrite::lockFolder(const QString &target)
{
    const int fd = ::open(QFile::encodeName(QFileInfo(target).absolutePath()).constData(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    // Only where a start sweeps is there a temporary file to keep from it.
    if (!isSwept(fd)) {
        ::close(fd);
        return -1;
    }
    // Never waits for good: in a folder others may open, a holder of the exclusive lock could keep it.
    const struct timespec pause {0, 10 * 1000 * 1000};
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (::flock(fd, LOCK_SH | LOCK_NB) == 0)
            return fd;
        if (errno != EWOULDBLOCK && errno != EINTR)
            break;
        ::nanosleep(&pause, nullptr);
    }
    ::close(fd);
    return -1;
}

void CFileWrite::unlockFolder(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

bool CFileWrite::syncAndRename(int fd, const QString &temp, const QString &target)
{
    if (::fsync(fd) != 0)
        return false;
    if (::rename(QFile::encodeName(temp).constData(), QFile::encodeName(target).constData()) != 0)
        return false;
    fsyncFolder(target);
    return true;
}

bool CFileWrite::open(OpenMode mode)
{
    if (isOpen() || m_fd >= 0) {
        setErrorString(describe(EBUSY));
        return false;
    }
    if ((mode & ReadOnly) || !(mode & WriteOnly) || (mode & Append)) {
        setErrorString(describe(EINVAL));
        return false;
    }
    m_failed = false;
    m_errno = 0;
    m_buffer.clear();
    if (!m_refusal.isEmpty()) {
        setErrorString(m_refusal);
        m_failed = true;
        return false;
    }
    int err = 0;
    {
        const fsidentity::ScopedIdentity as(m_identity);
        if (as.ok())
            m_lockFd = lockFolder(m_target);
        m_fd = as.ok() ? createTemp(m_target, m_access, &m_temp) : -1;
        err = as.ok() ? errno : EPERM;
    }
    if (m_fd < 0) {
        unlockFolder(m_lockFd);
        setErrorString(describe(err));
        m_errno = err;
        m_temp.clear();
        m_failed = true; // commit() keeps saying why
        return false;
    }
    return QIODevice::open(WriteOnly | Unbuffered);
}

void CFileWrite::fail(int err)
{
    if (!m_failed) {
        setErrorString(describe(err));
        m_errno = err;
    }
    m_failed = true;
}

bool CFileWrite::flushBuffer()
{
    if (m_buffer.isEmpty())
        return true;
    const bool ok = writeAll(m_fd, m_buffer.constData(), m_buffer.size());
    if (!ok)
        fail(errno);
    m_buffer.clear();
    return ok;
}

qint64 CFileWrite::writeData(const char *data, qint64 len)
{
    if (m_failed || m_fd < 0)
        return -1;
    if (m_buffer.size() + len > kBufferSize && !flushBuffer())
        return -1;
    if (len >= kBufferSize) {
        if (!writeAll(m_fd, data, len)) {
            fail(errno);
            return -1;
        }
        return len;
    }
    m_buffer.append(data, int(len));
    return len;
}

bool CFileWrite::flush()
{
    if (m_fd < 0 && !m_failed)
        fail(EBADF);
    return !m_failed && flushBuffer();
}

qint64 CFileWrite::readData(char *, qint64)
{
    return -1;
}

bool CFileWrite::commit()
{
    if (m_fd < 0) {
        if (!m_failed)
            setErrorString(describe(EBADF));
        return false;
    }
    bool ok = !m_failed && flushBuffer();
    if (ok) {
        const fsidentity::ScopedIdentity as(m_identity);
        if (!as.ok() || !syncAndRename(m_fd, m_temp, m_target)) {
            fail(as.ok() ? errno : EPERM);
            ok = false;
        }
    }
    if (ok) {
        // The data is on disk: a close error cannot lose it now, and the name is already replaced.
        ::close(m_fd);
        m_fd = -1;
        m_temp.clear();
        unlockFolder(m_lockFd);
        QIODevice::close();
        return true;
    }
    discard();
    return false;
}

void CFileWrite::abort()
{
    discard();
}

void CFileWrite::close()
{
    discard();
}

void CFileWrite::discard()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temp.isEmpty()) {
        const fsidentity::ScopedIdentity as(m_identity);
        ::unlink(QFile::encodeName(m_temp).constData());
        m_temp.clear();
    }
    unlockFolder(m_lockFd);
    m_buffer.clear();
    if (isOpen())
        QIODevice::close();
}

bool CFileWrite::writeFile(const QString &path, const QByteArray &data, QString *error, Access access,
                           int *errorCode)
{
    CFileWrite out(path, access);
    const bool ok = out.open() && out.write(data) == data.size() && out.commit();
    if (!ok) {
        if (error)
            *error = out.errorString();
        if (errorCode)
            *errorCode = out.errorCode();
        out.abort();
    }
    return ok;
}

int CFileWrite::createFresh(const QString &path, Access access)
{
    const QByteArray name = QFile::encodeName(path);
    const fsidentity::ScopedIdentity as(path);
    if (!as.ok()) {
        errno = EPERM;
        return -1;
    }
    // Unlinking a stale name removes a planted link itself, never what it points to.
    if (::unlink(name.constData()) != 0 && errno != ENOENT)
        return -1;
    return ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  access == OwnerOnly ? 0600 : 0666);
}

void CFileWrite::removeFresh(int fd, const QString &path)
{
    struct stat mine {}, named {};
    const QByteArray name = QFile::encodeName(path);
    const int err = errno;
    const fsidentity::ScopedIdentity as(path);
    if (as.ok() && ::fstat(fd, &mine) == 0 && ::lstat(name.constData(), &named) == 0 && mine.st_dev == named.st_dev
        && mine.st_ino == named.st_ino)
        ::unlink(name.constData());
    errno = err;
}

int CFileWrite::openRead(const QString &path)
{
    // The link rule matters only to a root run, which may act as root in a folder others can change;
    // any other run reads with its own rights, through any link, as it always has.
    const bool root = fsidentity::active();
    fsidentity::Identity identity = fsidentity::current();
    QString refusal;
    const QString target = root ? resolveAs(path, &identity, &refusal) : path;
    if (!refusal.isEmpty()) {
        errno = EACCES;
        return -1;
    }
    const fsidentity::ScopedIdentity as(identity);
    if (!as.ok()) {
        errno = EPERM;
        return -1;
    }
    const QByteArray name = QFile::encodeName(target);
    const auto kindError = [](mode_t mode) { return S_ISDIR(mode) ? EISDIR : EINVAL; };
    // Looked at before it is opened: opening a device may itself do something.
    struct stat st {};
    if (::stat(name.constData(), &st) != 0)
        return -1;
    if (!S_ISREG(st.st_mode)) {
        errno = kindError(st.st_mode);
        return -1;
    }
    // Without waiting and without following a link: the name may have changed since the look.
    const int fd = ::open(name.constData(), O_RDONLY | (root ? O_NOFOLLOW : 0) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int err = S_ISREG(st.st_mode) ? errno : kindError(st.st_mode);
        ::close(fd);
        errno = err;
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

bool CFileWrite::readFile(const QString &path, qint64 maxBytes, QByteArray *bytes, int *error)
{
    maxBytes = std::min<qint64>(maxBytes, std::numeric_limits<int>::max() - 1);
    const int fd = openRead(path);
    int err = fd < 0 ? errno : 0;
    struct stat st {};
    if (fd >= 0 && ::fstat(fd, &st) != 0)
        err = errno;
    else if (fd >= 0 && st.st_size > maxBytes)
        err = EFBIG;
    QByteArray data;
    if (fd >= 0 && err == 0) {
        // The size may change while it is read: no more than maxBytes is taken in any case.
        data.resize(int(std::min<qint64>(maxBytes, st.st_size) + 1));
        qint64 done = 0;
        for (;;) {
            if (done == data.size()) {
                if (done > maxBytes) {
                    err = EFBIG;
                    break;
                }
                data.resize(int(std::min<qint64>(maxBytes + 1, qint64(data.size()) * 2 + 4096)));
            }
            const ssize_t n = ::read(fd, data.data() + done, size_t(data.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                err = errno;
                break;
            }
            if (n == 0)
                break;
            done += n;
        }
        if (err == 0 && done > maxBytes)
            err = EFBIG;
        data.resize(int(done));
    }
    if (fd >= 0)
        ::close(fd);
    if (err != 0) {
        if (error)
            *error = err;
        errno = err;
        return false;
    }
    *bytes = data;
    return true;
}

bool CFileWrite::writeFresh(const QString &path, const QByteArray &data, QString *error, Access access,
                            int *errorCode)
{
    const auto failWith = [&](int err) {
        if (error)
            *error = describe(err);
        if (errorCode)
            *errorCode = err;
        return false;
    };
    const int fd = createFresh(path, access);
    if (fd < 0)
        return failWith(errno);
    if (!writeAll(fd, data.constData(), data.size()) || ::fsync(fd) != 0) {
        const int err = errno;
        removeFresh(fd, path);
        ::close(fd);
        return failWith(err);
    }
    ::close(fd);
    const fsidentity::ScopedIdentity as(path);
    if (as.ok())
        fsyncFolder(path);
    return true;
}

bool CFileWrite::adoptFile(const QString &written, const QString &path, QString *error)
{
    // Every step runs as the user the path gives; only the removal of what another writer left after a
    // failure is the caller's own.
    std::unique_ptr<fsidentity::ScopedIdentity> as(new fsidentity::ScopedIdentity(path));
    QString refusal = as->error();
    const QString target = as->ok() ? resolveTarget(path, &refusal) : path;
    const QByteArray tempName = QFile::encodeName(written);
    const auto failWith = [&](int err) {
        as.reset();
        ::unlink(tempName.constData());
        if (error)
            *error = refusal.isEmpty() ? describe(err) : refusal;
        return false;
    };
    if (!refusal.isEmpty())
        return failWith(0);
    // A rename replaces the name in one step only within one folder (and one file system).
    if (QFileInfo(written).absolutePath() != QFileInfo(target).absolutePath())
        return failWith(EXDEV);
    const int fd = ::open(tempName.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return failWith(errno);
    mode_t mode = 0666 & ~currentUmask();
    struct stat old {};
    if (::lstat(QFile::encodeName(target).constData(), &old) == 0 && S_ISREG(old.st_mode))
        mode = old.st_mode & 0777;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    int err = errno;
    if (ok && !S_ISREG(st.st_mode)) {
        ok = false;
        err = EINVAL;
    }
    // The owner first: a change of owner may clear mode bits.
    if (ok && (!giveOwner(fd, target) || ::fchmod(fd, mode) != 0)) {
        ok = false;
        err = errno;
    }
    if (ok && !syncAndRename(fd, written, target)) {
        ok = false;
        err = errno;
    }
    ::close(fd);
    return ok || failWith(err);
}
