// The installation steps run on the GUI thread after a successful unpack; every file operation that
// fails is logged, and any that the new version needs ends the installation with the root put back as
// it was before version.ini changes.
#include "app/update/versioninstaller.h"

#include "core/filewrite.h"
#include "core/localconfig.h"
#include "core/logger_iface.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextStream>

#include <algorithm>
#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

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
    QString error;
    if (CFileWrite::writeFile(path, bytes, &error))
        return true;
    ZLOG_ERROR(path.toStdString() << ": " << error.toStdString());
    return false;
}

// A regular file with an execute bit, not reached through a link.
bool isProgramFile(const QString &path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode)
           && (info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH));
}

// A free hidden name beside path, for the file a merge replaces.
QString keptName(const QString &path)
{
    static int counter = 0;
    const QFileInfo info(path);
    for (;;) {
        const QString candidate = info.absolutePath() + QStringLiteral("/.") + info.fileName()
                                  + QStringLiteral(".replaced-%1-%2").arg(::getpid()).arg(++counter);
        if (!QFileInfo(candidate).exists() && !QFileInfo(candidate).isSymLink())
            return candidate;
    }
}

bool renamePath(const QString &from, const QString &to)
{
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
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

bool VersionInstaller::moveDirectory(const QString &source, const QString &target, QStringList *failures,
                                     MergeJournal *journal)
{
    QDir src(source);
    if (!src.exists()) {
        ZLOG_ERROR("[NOT Found ]src ver dir:" << source.toStdString());
        return false;
    }
    const bool targetExisted = QFileInfo(target).isDir();
    if (!QDir().mkpath(target)) {
        ZLOG_ERROR("Failed to create target directory: " << target.toStdString());
        if (journal) {
            if (failures)
                failures->append(target);
            return false;
        }
    } else if (journal && !targetExisted) {
        journal->createdFolders.append(target);
    }
    auto failed = [&](const QString &entryTarget) {
        if (failures)
            failures->append(entryTarget);
    };
    const QFileInfoList entries = src.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    for (const QFileInfo &entry : entries) {
        const QString entryTarget = target + QLatin1Char('/') + entry.fileName();
        if (entry.isDir() && !entry.isSymLink()) {
            const int before = failures ? failures->size() : 0;
            if (!moveDirectory(entry.absoluteFilePath(), entryTarget, failures, journal)) {
                ZLOG_ERROR("Failed to move directroy: " << entry.absoluteFilePath().toStdString()
                                                        << ", dst :" << entryTarget.toStdString());
                if (journal) {
                    if (!failures || failures->size() == before)
                        failed(entryTarget);
                    return false;
                }
            }
            continue;
        }
        const QFileInfo existing(entryTarget);
        bool moved = false;
        QString kept;
        if (existing.isDir() && !existing.isSymLink()) {
            // A file of the package where the root has a folder: never replaced by a file.
        } else if (journal && (existing.exists() || existing.isSymLink())) {
            // The file replaced is kept until the whole installation stands.
            kept = keptName(entryTarget);
            if (renamePath(entryTarget, kept)) {
                moved = renamePath(entry.absoluteFilePath(), entryTarget);
                if (!moved)
                    renamePath(kept, entryTarget);
            }
        } else {
            // rename(2) replaces the target in one step, so the root never lacks the file.
            moved = renamePath(entry.absoluteFilePath(), entryTarget);
        }
        if (!moved) {
            ZLOG_ERROR("Failed to move file: " << entry.absoluteFilePath().toStdString()
                                               << ", dst :" << entryTarget.toStdString());
            failed(entryTarget);
            if (journal)
                return false;
            continue;
        }
        if (journal)
            journal->moved.append({entryTarget, kept});
    }
    if (!src.removeRecursively()) {
        ZLOG_ERROR("Failed to remove source directory: " << source.toStdString());
        if (failures)
            failures->append(source);
        return false;
    }
    return true;
}

void VersionInstaller::commitMerge(const MergeJournal &journal)
{
    for (const auto &move : journal.moved)
        if (!move.second.isEmpty() && !QFile::remove(move.second))
            ZLOG_ERROR("Failed to remove replaced file: " << move.second.toStdString());
}

void VersionInstaller::rollBackMerge(const MergeJournal &journal)
{
    for (int i = journal.moved.size() - 1; i >= 0; --i) {
        const QString &target = journal.moved[i].first;
        const QString &kept = journal.moved[i].second;
        const bool restored = kept.isEmpty() ? ::unlink(QFile::encodeName(target).constData()) == 0
                                             : renamePath(kept, target);
        if (!restored)
            ZLOG_ERROR("Failed to put back " << target.toStdString() << " from " << kept.toStdString());
    }
    for (int i = journal.createdFolders.size() - 1; i >= 0; --i)
        QDir().rmdir(journal.createdFolders[i]);
}

QString VersionInstaller::launcherVersionOf(const QByteArray &iniBytes)
{
    const QByteArray key = kClientVersionKey.toUtf8();
    for (const QByteArray &line : iniBytes.split('\n')) {
        const int at = line.indexOf(key);
        if (at < 0)
            continue;
        int begin = at + key.size();
        while (begin < line.size() && (line[begin] == ' ' || line[begin] == '\t' || line[begin] == ':'))
            ++begin;
        int end = line.size();
        while (end > begin && (line[end - 1] == ' ' || line[end - 1] == '\t' || line[end - 1] == '\r'))
            --end;
        return QString::fromUtf8(line.mid(begin, end - begin));
    }
    return QString();
}

void VersionInstaller::discardPackage() const
{
    const QString packagePath = m_root + QLatin1Char('/') + m_packageFileName;
    if (packagePath.endsWith(QLatin1String(".zip"))) {
        const QString unpackedDir = packagePath.left(packagePath.size() - 4);
        if (QFileInfo(unpackedDir).isDir() && !QFileInfo(unpackedDir).isSymLink())
            QDir(unpackedDir).removeRecursively();
    }
    QFile::remove(packagePath);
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
    auto fail = [&](Outcome outcome, const QString &detail) {
        result.outcome = outcome;
        result.detail = detail;
        discardPackage();
        return result;
    };
    const QString unpackedDir = packagePath.left(packagePath.size() - 4);
    const QString newIni = unpackedDir + QStringLiteral("/version.ini");
    QByteArray newIniBytes;
    if (!QFileInfo::exists(newIni) || !readSmallFile(newIni, newIniBytes))
        return fail(NoVersionFile, newIni);
    result.newVersion = readZipVersion();
    ZLOG_INFO("Client version:" << result.newVersion.toStdString());
    // The folder checked here must be the one the launcher will start.
    const QString launcherVersion = launcherVersionOf(newIniBytes);
    if (launcherVersion != result.newVersion) {
        ZLOG_ERROR("version.ini read as [" << result.newVersion.toStdString() << "] here and as ["
                                           << launcherVersion.toStdString() << "] by the launcher");
        return fail(BadVersion, newIni);
    }
    if (!isVersionName(result.newVersion))
        return fail(BadVersion, newIni);
    const QString newProgram = unpackedDir + QLatin1Char('/') + result.newVersion + QStringLiteral("/zarn");
    if (!isProgramFile(newProgram))
        return fail(MissingProgram, m_root + QLatin1Char('/') + result.newVersion + QStringLiteral("/zarn"));

    // The package's version.ini is placed last, by itself; the rest of the folder is merged now.
    QFile::remove(newIni);
    QStringList failures;
    MergeJournal journal;
    if (!moveDirectory(unpackedDir, m_root, &failures, &journal) || !failures.isEmpty()) {
        ZLOG_ERROR("File to move version files : " << unpackedDir.toStdString() << ", " << m_root.toStdString());
        rollBackMerge(journal);
        return fail(MergeFailed, failures.isEmpty() ? unpackedDir : failures.first());
    }
    if (!isProgramFile(m_root + QLatin1Char('/') + result.newVersion + QStringLiteral("/zarn"))) {
        rollBackMerge(journal);
        return fail(MissingProgram, m_root + QLatin1Char('/') + result.newVersion + QStringLiteral("/zarn"));
    }

    QByteArray oldIniBytes, olderIniBytes;
    const bool hadIni = QFileInfo::exists(rootIni) && readSmallFile(rootIni, oldIniBytes);
    const bool hadOldIni = QFileInfo::exists(rootOldIni) && readSmallFile(rootOldIni, olderIniBytes);
    if (hadIni) {
        if (!replaceFile(rootOldIni, oldIniBytes))
            ZLOG_ERROR("File copy failed: " << rootIni.toStdString() << "," << rootOldIni.toStdString());
    } else {
        QFile::remove(rootOldIni);
    }
    if (!replaceFile(rootIni, newIniBytes) || clientVersionOf(rootIni) != result.newVersion) {
        ZLOG_ERROR("File copy failed: " << newIni.toStdString() << "," << rootIni.toStdString());
        // The launcher must keep finding the version that ran before, and its fallback.
        if (hadIni)
            replaceFile(rootIni, oldIniBytes);
        if (hadOldIni)
            replaceFile(rootOldIni, olderIniBytes);
        else
            QFile::remove(rootOldIni);
        rollBackMerge(journal);
        return fail(SwitchFailed, rootIni);
    }
    commitMerge(journal);
    QFile::remove(packagePath);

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
