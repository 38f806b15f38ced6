// The installation steps run on the GUI thread after a successful unpack; every file operation that
// fails is logged, and any that the new version needs ends the installation before version.ini changes.
#include "app/update/versioninstaller.h"

#include "core/localconfig.h"
#include "core/logger_iface.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextStream>

#include <algorithm>
#include <cstdio>

namespace {

const QString kClientVersionKey = QStringLiteral("Client version");
// A version file is a few lines; anything larger is not one.
constexpr qint64 kMaxVersionFileBytes = 64 * 1024;

bool readSmallFile(const QString &path, QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxVersionFileBytes)
        return false;
    bytes = file.readAll();
    return true;
}

// Written beside the target and renamed over it: the target is either the old file or the new one.
bool replaceFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

} // namespace

VersionInstaller::VersionInstaller(const QString &root, const QString &packageFileName, const QString &runningVersion)
    : m_root(root), m_packageFileName(packageFileName), m_runningVersion(runningVersion)
{
}

bool VersionInstaller::isVersionName(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9]+(\\.[0-9]+){3}$"));
    return pattern.match(text).hasMatch();
}

QString VersionInstaller::clientVersionOf(const QString &iniPath)
{
    QFile file(iniPath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text) || file.size() > kMaxVersionFileBytes)
        return QString();
    QTextStream lines(&file);
    lines.setCodec("UTF-8");
    return CLocalConfig::colonLineValue(lines, kClientVersionKey);
}

QString VersionInstaller::readZipVersion() const
{
    const QString path = m_root + QLatin1Char('/') + m_packageFileName;
    if (!path.endsWith(QLatin1String(".zip")))
        return QString();
    const QString ini = path.left(path.size() - 4) + QStringLiteral("/version.ini");
    if (!QFileInfo::exists(ini)) {
        qDebug() << "version config file does not exist";
        return QString();
    }
    return clientVersionOf(ini);
}

bool VersionInstaller::moveDirectory(const QString &source, const QString &target, QStringList *failures)
{
    QDir src(source);
    if (!src.exists()) {
        ZLOG_ERROR("[NOT Found ]src ver dir:" << source.toStdString());
        return false;
    }
    if (!QDir().mkpath(target))
        ZLOG_ERROR("Failed to create target directory: " << target.toStdString());
    const QFileInfoList entries = src.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    for (const QFileInfo &entry : entries) {
        const QString entryTarget = target + QLatin1Char('/') + entry.fileName();
        if (entry.isDir() && !entry.isSymLink()) {
            if (!moveDirectory(entry.absoluteFilePath(), entryTarget, failures))
                ZLOG_ERROR("Failed to move directroy: " << entry.absoluteFilePath().toStdString()
                                                        << ", dst :" << entryTarget.toStdString());
            continue;
        }
        const QFileInfo existing(entryTarget);
        if (existing.isDir() && !existing.isSymLink()) {
            // A file of the package where the root has a folder: never replaced by a file.
            ZLOG_ERROR("Failed to move file: " << entry.absoluteFilePath().toStdString()
                                               << ", dst :" << entryTarget.toStdString());
            if (failures)
                failures->append(entryTarget);
            continue;
        }
        // rename(2) replaces the target in one step, so the root never lacks the file.
        if (::rename(QFile::encodeName(entry.absoluteFilePath()).constData(), QFile::encodeName(entryTarget).constData())
            != 0) {
            ZLOG_ERROR("Failed to move file: " << entry.absoluteFilePath().toStdString()
                                               << ", dst :" << entryTarget.toStdString());
            if (failures)
                failures->append(entryTarget);
        }
    }
    if (!src.removeRecursively()) {
        ZLOG_ERROR("Failed to remove source directory: " << source.toStdString());
        if (failures)
            failures->append(source);
        return false;
    }
    return true;
}

bool VersionInstaller::versionFolderLess(const VersionEntry &a, const VersionEntry &b)
{
    for (int i = 0; i < 4; ++i) {
        const int x = i < a.numbers.size() ? a.numbers[i].toInt() : 0;
        const int y = i < b.numbers.size() ? b.numbers[i].toInt() : 0;
        if (x != y)
            return x < y;
    }
    return false;
}

QVector<VersionInstaller::VersionEntry> VersionInstaller::versionFolders(const QString &root)
{
    static const QRegularExpression pattern(QStringLiteral("^(\\d+)\\.(\\d+)\\.(\\d+)\\.(\\d+)$"));
    QVector<VersionEntry> folders;
    const QFileInfoList entries = QDir(root).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo &entry : entries) {
        if (entry.isSymLink())
            continue;
        const QRegularExpressionMatch match = pattern.match(entry.fileName());
        if (match.hasMatch())
            folders.push_back({entry.fileName(), {match.captured(1), match.captured(2), match.captured(3), match.captured(4)}});
    }
    return folders;
}

QStringList VersionInstaller::foldersToPrune(QVector<VersionEntry> folders, const QStringList &keep)
{
    std::stable_sort(folders.begin(), folders.end(), versionFolderLess);
    QStringList remove;
    for (int i = 0; i + 2 < folders.size(); ++i)
        if (!keep.contains(folders[i].name))
            remove.append(folders[i].name);
    return remove;
}

VersionInstaller::Result VersionInstaller::install()
{
    Result result;
    const QString rootIni = m_root + QStringLiteral("/version.ini");
    const QString rootOldIni = m_root + QStringLiteral("/version_old.ini");
    const QString packagePath = m_root + QLatin1Char('/') + m_packageFileName;
    if (!packagePath.endsWith(QLatin1String(".zip"))) {
        result.outcome = NotAPackage;
        result.detail = packagePath;
        return result;
    }
    const QString unpackedDir = packagePath.left(packagePath.size() - 4);
    const QString newIni = unpackedDir + QStringLiteral("/version.ini");
    QByteArray newIniBytes;
    if (!QFileInfo::exists(newIni) || !readSmallFile(newIni, newIniBytes)) {
        result.outcome = NoVersionFile;
        result.detail = newIni;
        return result;
    }
    result.newVersion = readZipVersion();
    ZLOG_INFO("Client version:" << result.newVersion.toStdString());
    if (!isVersionName(result.newVersion)) {
        result.outcome = BadVersion;
        result.detail = newIni;
        QDir(unpackedDir).removeRecursively();
        return result;
    }

    // The package's version.ini is placed last, by itself; the rest of the folder is merged now.
    QFile::remove(newIni);
    QStringList failures;
    if (!moveDirectory(unpackedDir, m_root, &failures))
        ZLOG_ERROR("File to move version files : " << unpackedDir.toStdString() << ", " << m_root.toStdString());
    if (!failures.isEmpty()) {
        result.outcome = MergeFailed;
        result.detail = failures.first();
        return result;
    }
    const QFileInfo program(m_root + QLatin1Char('/') + result.newVersion + QStringLiteral("/zarn"));
    if (!program.isFile() || !program.isExecutable()) {
        result.outcome = MissingProgram;
        result.detail = program.filePath();
        return result;
    }
    QFile::remove(packagePath);

    QByteArray oldIniBytes;
    const bool hadIni = QFileInfo::exists(rootIni) && readSmallFile(rootIni, oldIniBytes);
    if (hadIni) {
        if (!replaceFile(rootOldIni, oldIniBytes))
            ZLOG_ERROR("File copy failed: " << rootIni.toStdString() << "," << rootOldIni.toStdString());
    } else {
        QFile::remove(rootOldIni);
    }
    if (!replaceFile(rootIni, newIniBytes) || clientVersionOf(rootIni) != result.newVersion) {
        ZLOG_ERROR("File copy failed: " << newIni.toStdString() << "," << rootIni.toStdString());
        // The launcher must keep finding the version that ran before.
        if (hadIni)
            replaceFile(rootIni, oldIniBytes);
        result.outcome = SwitchFailed;
        result.detail = rootIni;
        return result;
    }

    const QVector<VersionEntry> folders = versionFolders(m_root);
    if (folders.isEmpty()) {
        ZLOG_ERROR("No folders found with the specified version format.");
        return result;
    }
    const QStringList keep{result.newVersion, clientVersionOf(rootOldIni), m_runningVersion};
    for (const QString &name : foldersToPrune(folders, keep)) {
        const QString path = m_root + QLatin1Char('/') + name;
        if (QDir(path).removeRecursively())
            result.removed.append(name);
        else
            ZLOG_ERROR("Failed to delete folder:" << path.toStdString());
    }
    return result;
}
