// A temporary installation root with stub zarn programs that record how they were started, each with a
// stand-in capture program beside it.
#include "installroot.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

// The QTemporaryDir member makes a fresh folder when the object is built and, by Qt's default,
// removes it with everything below it when the object is destroyed, so each test row gets its own
// tree.
InstallRoot::InstallRoot() = default;

// Names are relative to the root, for example "home/.Xauthority". QFile creates no folders, so the
// ones on the way must already exist. An existing file is cut down to the new bytes.
void InstallRoot::writeFile(const QString& name, const QByteArray& bytes) const
{
    QFile file(m_dir.filePath(name));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

QString InstallRoot::clientPath(const QString& folder) const
{
    return folder.isEmpty() ? m_dir.filePath("zarn") : m_dir.filePath(folder + "/zarn");
}

QString InstallRoot::capturePath(const QString& folder) const
{
    return folder.isEmpty() ? m_dir.filePath("zarn-capture") : m_dir.filePath(folder + "/zarn-capture");
}

QString InstallRoot::addClient(const QString& folder, bool executable, bool withCapture) const
{
    if (!folder.isEmpty())
        QDir(m_dir.path()).mkpath(folder);
    QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                           | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    if (executable)
        permissions |= QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    QStringList targets{clientPath(folder)};
    if (withCapture)
        targets << capturePath(folder);
    for (const QString& target : targets) {
        // QFile::copy refuses to overwrite, so an earlier stub at the target is removed first.
        // STUB_ZARN is the build's path of the stub program.
        QFile::remove(target);
        QFile::copy(QStringLiteral(STUB_ZARN), target);
        QFile::setPermissions(target, permissions);
    }
    return targets.front();
}

static QString recordPath(const InstallRoot& root, const QString& folder)
{
    return folder.isEmpty() ? root.path() + "/record" : root.path() + "/" + folder + "/record";
}

bool InstallRoot::hasRecord(const QString& folder) const
{
    return QFile::exists(recordPath(*this, folder));
}

QMap<QString, QString> InstallRoot::record(const QString& folder) const
{
    QMap<QString, QString> values;
    QFile file(recordPath(*this, folder));
    if (!file.open(QIODevice::ReadOnly))
        return values;
    // Each "key: value" line is split at its first colon, and lines without a key before a colon
    // are skipped. So "args:" with no arguments gives an empty value, and "cwd: /tmp/x" gives
    // "/tmp/x".
    for (const QByteArray& line : file.readAll().split('\n')) {
        const int colon = line.indexOf(':');
        if (colon > 0)
            values.insert(QString::fromUtf8(line.left(colon)), QString::fromUtf8(line.mid(colon + 1)).trimmed());
    }
    return values;
}

bool InstallRoot::waitForRecord(const QString& folder) const
{
    // Generous: the stub is an ordinary process on a possibly loaded machine.
    QDeadlineTimer deadline(60000);
    // The stub renames a finished record into place, so the file's existence alone means it is
    // whole. The loop polls every 20 ms until the 60 s deadline.
    while (!hasRecord(folder)) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(20);
    }
    return true;
}
