// Settings files written whole: QSettings on a temporary file, checked, then renamed.
#include "core/settingswrite.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QSettings>
#include <QStringList>

#include <cerrno>
#include <fcntl.h>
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

} // namespace

CSettingsWrite::CSettingsWrite(const QString &path, CFileWrite::Access access)
    : m_target(CFileWrite::resolveTarget(path))
    , m_access(access)
{
}

CSettingsWrite::~CSettingsWrite()
{
    abort();
}

bool CSettingsWrite::begin()
{
    abort();
    const int fd = CFileWrite::createTemp(m_target, m_access, &m_temp);
    if (fd < 0) {
        m_error = CFileWrite::describe(errno);
        m_temp.clear();
        return false;
    }
    ::close(fd);
    return true;
}

bool CSettingsWrite::commit(QSettings &settings)
{
    const bool ok = put(settings);
    // A change posts the object an update; run after the rename, it would re-read the vanished
    // temporary file and leave the object empty.
    QCoreApplication::removePostedEvents(&settings, QEvent::UpdateRequest);
    return ok;
}

bool CSettingsWrite::put(QSettings &settings)
{
    if (m_temp.isEmpty()) {
        if (m_error.isEmpty())
            m_error = CFileWrite::describe(EBADF);
        return false;
    }
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        m_error = QStringLiteral("the settings could not be written");
        abort();
        return false;
    }
    // Read back under a second temporary name: a fresh QSettings on the first name would be
    // given the writer's cached values, not the file's.
    QString check;
    const int probe = CFileWrite::createTemp(m_target, m_access, &check);
    if (probe < 0) {
        m_error = CFileWrite::describe(errno);
        abort();
        return false;
    }
    ::close(probe);
    if (::rename(QFile::encodeName(m_temp).constData(), QFile::encodeName(check).constData()) != 0) {
        m_error = CFileWrite::describe(errno);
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
    const int fd = ::open(QFile::encodeName(m_temp).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || !CFileWrite::syncAndRename(fd, m_temp, m_target)) {
        m_error = CFileWrite::describe(errno);
        if (fd >= 0)
            ::close(fd);
        abort();
        return false;
    }
    ::close(fd);
    m_temp.clear();
    return true;
}

void CSettingsWrite::abort()
{
    if (!m_temp.isEmpty()) {
        ::unlink(QFile::encodeName(m_temp).constData());
        m_temp.clear();
    }
}
