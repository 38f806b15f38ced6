// Settings files written whole: QSettings on a temporary file, checked, then renamed.
#include "core/settingswrite.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QSettings>
#include <QStringList>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// True when the file at path holds exactly the keys and values of settings.
bool holdsSettings(const QString &path, const QSettings &settings)
{
    QSettings written(path, QSettings::IniFormat);
    written.setIniCodec("UTF-8");
    const QStringList keys = settings.allKeys();
    bool same = written.status() == QSettings::NoError && written.allKeys().size() == keys.size();
    for (int i = 0; same && i < keys.size(); ++i)
        same = written.value(keys[i]).toString() == settings.value(keys[i]).toString();
    return same;
}

// QSettings keeps what it read of a file after its last object on that path is gone, and reads the
// file again only when its size or its modification time (in milliseconds) differs. A file of the
// same size put in place within the same millisecond would be taken for the old one: the new file
// gets a time later than the old one's.
void dateAfterTarget(int fd, const QString &target)
{
    struct stat old {}, next {};
    if (::stat(QFile::encodeName(target).constData(), &old) != 0 || ::fstat(fd, &next) != 0)
        return;
    const auto ms = [](const struct timespec &t) { return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000; };
    if (ms(next.st_mtim) > ms(old.st_mtim))
        return;
    const qint64 later = ms(old.st_mtim) + 1;
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = later / 1000;
    times[1].tv_nsec = (later % 1000) * 1000000;
    ::futimens(fd, times);
}

} // namespace

CSettingsWrite::CSettingsWrite(const QString &path, CFileWrite::Access access)
    : m_access(access)
{
    m_target = CFileWrite::resolveAs(path, &m_identity, &m_refusal);
}

CSettingsWrite::~CSettingsWrite()
{
    abort();
}

bool CSettingsWrite::begin()
{
    abort();
    m_errno = 0;
    if (!m_refusal.isEmpty()) {
        m_error = m_refusal;
        return false;
    }
    const fsidentity::ScopedIdentity as(m_identity);
    if (as.ok())
        m_lockFd = CFileWrite::lockFolder(m_target);
    const int fd = as.ok() ? CFileWrite::createTemp(m_target, m_access, &m_temp) : -1;
    if (fd < 0) {
        CFileWrite::unlockFolder(m_lockFd);
        if (as.ok())
            fail(errno);
        else
            m_error = as.error();
        m_temp.clear();
        return false;
    }
    ::close(fd);
    return true;
}

bool CSettingsWrite::commit(QSettings &settings)
{
    bool ok = false;
    {
        // QSettings writes and reads its files on this thread, with system calls only.
        const fsidentity::ScopedIdentity as(m_identity);
        if (as.ok())
            ok = put(settings);
        else
            m_error = as.error();
    }
    if (!ok)
        abort();
    // A change posts the object an update; run after the rename, it would re-read the vanished
    // temporary file and leave the object empty.
    QCoreApplication::removePostedEvents(&settings, QEvent::UpdateRequest);
    return ok;
}

bool CSettingsWrite::put(QSettings &settings)
{
    if (m_temp.isEmpty()) {
        if (m_error.isEmpty())
            fail(EBADF);
        return false;
    }
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        const int error = probeWrite(settings);
        if (error != 0)
            fail(error);
        else
            m_error = QStringLiteral("the settings could not be written");
        abort();
        return false;
    }
    // Read back under a second temporary name: a fresh QSettings on the first name would be
    // given the writer's cached values, not the file's.
    QString check;
    const int probe = CFileWrite::createTemp(m_target, m_access, &check);
    if (probe < 0) {
        fail(errno);
        abort();
        return false;
    }
    ::close(probe);
    if (::rename(QFile::encodeName(m_temp).constData(), QFile::encodeName(check).constData()) != 0) {
        fail(errno);
        ::unlink(QFile::encodeName(check).constData());
        abort();
        return false;
    }
    m_temp = check;
    if (!holdsSettings(m_temp, settings)) {
        m_error = QStringLiteral("the settings could not be written whole");
        abort();
        return false;
    }
    // QSettings put a file of its own in place of the temporary one: the owner is given to that file.
    const int fd = ::open(QFile::encodeName(m_temp).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0)
        dateAfterTarget(fd, m_target);
    if (fd < 0 || !CFileWrite::giveOwner(fd, m_target) || !CFileWrite::syncAndRename(fd, m_temp, m_target)) {
        fail(errno);
        if (fd >= 0)
            ::close(fd);
        abort();
        return false;
    }
    ::close(fd);
    m_temp.clear();
    CFileWrite::unlockFolder(m_lockFd);
    return true;
}

void CSettingsWrite::fail(int error)
{
    m_errno = error;
    m_error = CFileWrite::describe(error);
}

int CSettingsWrite::probeWrite(const QSettings &settings)
{
    QByteArray bytes;
    for (const QString &key : settings.allKeys())
        bytes += key.toUtf8() + '=' + settings.value(key).toString().toUtf8() + '\n';
    QString probe;
    const int fd = CFileWrite::createTemp(m_target, m_access, &probe);
    if (fd < 0)
        return errno;
    int error = 0;
    for (qint64 done = 0; done < bytes.size() && error == 0;) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0)
            done += n;
        else if (n < 0 && errno != EINTR)
            error = errno;
    }
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    ::close(fd);
    ::unlink(QFile::encodeName(probe).constData());
    return error;
}

void CSettingsWrite::abort()
{
    if (!m_temp.isEmpty()) {
        const fsidentity::ScopedIdentity as(m_identity);
        ::unlink(QFile::encodeName(m_temp).constData());
        m_temp.clear();
    }
    CFileWrite::unlockFolder(m_lockFd);
}
