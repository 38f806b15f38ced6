// Name changes below a trusted folder, made without following a link and as the user the path gives.
#include "core/folderops.h"

#include "core/filewrite.h"
#include "core/fsidentity.h"

#include <QFile>
#include <QStringList>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace folderops {

namespace {

StepHook &hook()
{
    static StepHook stepHook;
    return stepHook;
}

// The entries of the open folder fd, "." and ".." left out. Read through a second descriptor, so fd
// stays usable for the *at calls. False with errno set when the folder cannot be read.
bool entriesOf(int fd, std::vector<std::pair<QByteArray, unsigned char>> *entries)
{
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0)
        return false;
    DIR *dir = ::fdopendir(copy);
    if (!dir) {
        const int err = errno;
        ::close(copy);
        errno = err;
        return false;
    }
    ::rewinddir(dir);
    errno = 0;
    while (const struct dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            entries->emplace_back(name, entry->d_type);
        errno = 0;
    }
    const int err = errno;
    ::closedir(dir);
    errno = err;
    return err == 0;
}

// Removes name in the open folder parentFd, as `parent` (the identity that may change parentFd), and
// all it holds when it is a folder. The folder is opened from its parent without following a link:
// whatever took its name meanwhile is unlinked as a name, never entered.
bool removeAt(int parentFd, const QByteArray &name, const QString &path, const fsidentity::Identity &parent,
              int depth)
{
    int fd = -1;
    int err = 0;
    fsidentity::Identity inside = parent;
    step("open", path);
    {
        const fsidentity::ScopedIdentity as(parent);
        if (!as.ok()) {
            errno = EPERM;
            return false;
        }
        fd = ::openat(parentFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        err = errno;
        struct stat st {};
        // Below root's folders, a folder of a user's is emptied as that user.
        if (fd >= 0 && parent.isRoot() && ::fstat(fd, &st) == 0 && st.st_uid != 0)
            inside = fsidentity::forUser(st.st_uid, st.st_gid);
    }
    if (fd < 0) {
        if (err == ENOENT)
            return true;
        if (err != ENOTDIR && err != ELOOP) {
            errno = err;
            return false;
        }
        // A file or a link: the name goes, what a link names stays.
        step("unlink", path);
        const fsidentity::ScopedIdentity as(parent);
        const bool ok = as.ok() && (::unlinkat(parentFd, name.constData(), 0) == 0 || errno == ENOENT);
        err = as.ok() ? errno : EPERM;
        errno = err;
        return ok;
    }
    bool ok = depth < 256;
    if (!ok)
        err = ELOOP;
    std::vector<std::pair<QByteArray, unsigned char>> entries;
    if (ok) {
        const fsidentity::ScopedIdentity as(inside);
        ok = as.ok() && entriesOf(fd, &entries);
        err = as.ok() ? errno : EPERM;
    }
    for (const auto &entry : entries) {
        const QString childPath = path + QLatin1Char('/') + QFile::decodeName(entry.first);
        bool removed = false;
        if (entry.second == DT_DIR || entry.second == DT_UNKNOWN) {
            removed = removeAt(fd, entry.first, childPath, inside, depth + 1);
        } else {
            step("unlink", childPath);
            const fsidentity::ScopedIdentity as(inside);
            removed = as.ok() && ::unlinkat(fd, entry.first.constData(), 0) == 0;
            // A folder that took the name since the listing is removed as a folder.
            if (as.ok() && !removed && errno == EISDIR)
                removed = removeAt(fd, entry.first, childPath, inside, depth + 1);
            else if (!removed && as.ok() && errno == ENOENT)
                removed = true;
        }
        if (!removed) {
            ok = false;
            err = errno;
        }
    }
    ::close(fd);
    if (!ok) {
        errno = err;
        return false;
    }
    step("rmdir", path);
    const fsidentity::ScopedIdentity as(parent);
    ok = as.ok() && (::unlinkat(parentFd, name.constData(), AT_REMOVEDIR) == 0 || errno == ENOENT);
    err = as.ok() ? errno : EPERM;
    errno = err;
    return ok;
}

} // namespace

Below::Below(const QString &root, const QString &relative)
{
    m_fd = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    m_error = m_fd < 0 ? errno : 0;
    QStringList pieces = relative.split(QLatin1Char('/'));
    m_leaf = QFile::encodeName(pieces.takeLast());
    for (const QString &piece : pieces) {
        if (m_fd < 0)
            return;
        const int next = ::openat(m_fd, QFile::encodeName(piece).constData(),
                                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int err = errno;
        ::close(m_fd);
        m_fd = next;
        m_error = next < 0 ? err : 0;
        errno = err;
    }
}

Below::~Below()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool Below::exists() const
{
    struct stat info {};
    return ok() && ::fstatat(m_fd, leaf(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

bool Below::missing() const
{
    if (!ok()) {
        errno = m_error;
        return m_error == ENOENT;
    }
    struct stat info {};
    return ::fstatat(m_fd, leaf(), &info, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
}

QString pathBelow(const QString &root, const QString &relative)
{
    return relative.isEmpty() ? root : root + QLatin1Char('/') + relative;
}

namespace {

// Runs op on the folder holding root/relative, as the user that path gives: false with EPERM when
// that identity cannot be taken.
template <typename Op>
bool asUserBelow(const QString &root, const QString &relative, Op op)
{
    const fsidentity::ScopedIdentity as(pathBelow(root, relative));
    if (!as.ok()) {
        errno = EPERM;
        return false;
    }
    const Below at(root, relative);
    return op(at);
}

} // namespace

bool existsBelow(const QString &root, const QString &relative)
{
    return asUserBelow(root, relative, [](const Below &at) { return at.exists(); });
}

bool missingBelow(const QString &root, const QString &relative)
{
    return asUserBelow(root, relative, [](const Below &at) { return at.missing(); });
}

bool renameBelow(const QString &root, const QString &from, const QString &to)
{
    step("rename", pathBelow(root, to));
    return asUserBelow(root, to, [&](const Below &b) {
        const Below a(root, from);
        return a.ok() && b.ok() && ::renameat(a.dir(), a.leaf(), b.dir(), b.leaf()) == 0;
    });
}

bool unlinkBelow(const QString &root, const QString &relative, int flags)
{
    step("unlink", pathBelow(root, relative));
    return asUserBelow(root, relative,
                       [&](const Below &at) { return at.ok() && ::unlinkat(at.dir(), at.leaf(), flags) == 0; });
}

bool restoreBelow(const QString &root, const QString &name, const QString &kept, int *putBack)
{
    if (!existsBelow(root, kept))
        return missingBelow(root, kept);
    if (!renameBelow(root, kept, name))
        return false;
    if (putBack)
        ++*putBack;
    return !existsBelow(root, kept) || unlinkBelow(root, kept);
}

bool keepBelow(const QString &root, const QString &name, const QString &kept, QString *copyNote)
{
    step("link", pathBelow(root, kept));
    int in = -1;
    int linkError = 0;
    struct stat info {};
    {
        const fsidentity::ScopedIdentity as(pathBelow(root, kept));
        if (!as.ok()) {
            errno = EPERM;
            return false;
        }
        const Below from(root, name), to(root, kept);
        if (!from.ok() || !to.ok())
            return false;
        if (::linkat(from.dir(), from.leaf(), to.dir(), to.leaf(), 0) == 0)
            return true;
        linkError = errno;
        in = ::openat(from.dir(), from.leaf(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (in < 0 || ::fstat(in, &info) != 0 || !S_ISREG(info.st_mode)) {
            if (in >= 0)
                ::close(in);
            errno = linkError;
            return false;
        }
    }
    if (copyNote)
        *copyNote = qt_error_string(linkError);
    QFile source;
    // The copy goes through the write helper, which takes the identity for each of its own steps.
    CFileWrite out(pathBelow(root, kept));
    step("write", pathBelow(root, kept));
    bool copied = source.open(in, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle) && out.open();
    QByteArray chunk(256 * 1024, Qt::Uninitialized);
    while (copied) {
        const qint64 n = source.read(chunk.data(), chunk.size());
        if (n <= 0) {
            copied = n == 0;
            break;
        }
        copied = out.write(chunk.constData(), n) == n;
    }
    if (!source.isOpen())
        ::close(in);
    if (!copied || !out.commit()) {
        if (copyNote)
            *copyNote = out.errorString();
        out.abort();
        errno = EIO;
        return false;
    }
    // The kept file must come back as the one it stands for, executable when that was.
    const fsidentity::ScopedIdentity as(pathBelow(root, kept));
    const Below to(root, kept);
    const int fd = as.ok() && to.ok() ? ::openat(to.dir(), to.leaf(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC) : -1;
    const bool moded = fd >= 0 && ::fchmod(fd, info.st_mode & 07777) == 0;
    if (fd >= 0)
        ::close(fd);
    return moded;
}

void syncBelow(const QString &root, const QString &folder)
{
    const fsidentity::ScopedIdentity as(pathBelow(root, folder));
    if (!as.ok())
        return;
    int fd = -1;
    if (folder.isEmpty()) {
        fd = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } else {
        const Below at(root, folder);
        if (at.ok())
            fd = ::openat(at.dir(), at.leaf(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

bool makeFolderBelow(const QString &root, const QString &relative, mode_t mode)
{
    step("mkdir", pathBelow(root, relative));
    return asUserBelow(root, relative,
                       [&](const Below &at) { return at.ok() && ::mkdirat(at.dir(), at.leaf(), mode) == 0; });
}

bool removeTreeBelow(const QString &root, const QString &relative)
{
    const QString path = pathBelow(root, relative);
    const int slash = relative.lastIndexOf(QLatin1Char('/'));
    const QString parent = slash < 0 ? root : pathBelow(root, relative.left(slash));
    // The identity that may change the parent: the removal of the name itself is the parent's business.
    const fsidentity::Identity holder = fsidentity::active() ? fsidentity::forPath(parent) : fsidentity::current();
    int parentFd = -1;
    {
        const fsidentity::ScopedIdentity as(holder);
        if (!as.ok()) {
            errno = EPERM;
            return false;
        }
        const Below at(root, relative);
        if (!at.ok())
            return errno == ENOENT;
        parentFd = ::fcntl(at.dir(), F_DUPFD_CLOEXEC, 0);
        if (parentFd < 0)
            return false;
    }
    const QByteArray leaf = QFile::encodeName(relative.mid(slash + 1));
    const bool ok = removeAt(parentFd, leaf, path, holder, 0);
    const int err = errno;
    ::close(parentFd);
    errno = err;
    return ok;
}

bool removeTree(const QString &path)
{
    QString clean = path;
    while (clean.size() > 1 && clean.endsWith(QLatin1Char('/')))
        clean.chop(1);
    const int slash = clean.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return removeTreeBelow(QStringLiteral("."), clean);
    if (slash == clean.size() - 1) {
        errno = EINVAL;
        return false;
    }
    return removeTreeBelow(slash == 0 ? QStringLiteral("/") : clean.left(slash), clean.mid(slash + 1));
}

void setStepHook(StepHook stepHook)
{
    hook() = std::move(stepHook);
}

void step(const char *operation, const QString &path)
{
    if (hook())
        hook()(operation, path);
}

} // namespace folderops
