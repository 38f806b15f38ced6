// The installation steps run on the GUI thread after a successful unpack; every file operation that
// fails is logged, and any that the new version needs ends the installation with the root put back as
// it was before version.ini changes.
//
// No name of the root is ever missing: an old file is kept by a second name (link) and the new one
// takes its name in one rename. What the installation will change is written to a journal first, so
// that a crash at any point is put right at the next start: version.ini is the switch, and whichever
// side of it the crash fell on decides whether the kept files are dropped or put back.
#include "app/update/versioninstaller.h"

#include "app/update/updatelock.h"

#include "core/filewrite.h"
#include "core/folderops.h"
#include "core/fsidentity.h"
#include "core/localconfig.h"
#include "core/logger_iface.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextStream>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace {

const QString kClientVersionKey = QStringLiteral("Client version");
// A version file is a few lines; anything larger is not one.
constexpr qint64 kMaxVersionFileBytes = 64 * 1024;

bool readSmallFile(const QString &path, QByteArray &bytes)
{
    // Read as the user the path gives, as everything in the root; a pipe or a device at the name is no
    // version file and is not opened.
    return CFileWrite::readFile(path, kMaxVersionFileBytes, &bytes);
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
    const fsidentity::ScopedIdentity as(path);
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode)
           && (info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH));
}

// The first of the programs a version folder must hold (zarn and the capture program it starts) that is missing
// or not runnable there; empty when both are.
QString missingProgramIn(const QString &versionFolder)
{
    for (const QString &program : {QStringLiteral("zarn"), QStringLiteral("zarn-capture")})
        if (!isProgramFile(versionFolder + QLatin1Char('/') + program))
            return program;
    return QString();
}

// The group install-root --group chose for the capture program, one line in this file of the root.
const QString kCaptureGroupFile = QStringLiteral("capture-group");
const QString kCaptureProgram = QStringLiteral("zarn-capture");

// The group the installation lets run zarn-capture. Only a root that root alone controls keeps one: elsewhere the
// file says nothing of root's choice, and the programs there are their owner's anyway. False when there is none;
// a file that names no group is logged, and the version is laid as the package has it (nothing grants it a
// capability then: the launcher refuses the same file).
bool captureGroupOf(const QString &root, gid_t *gid, QString *name)
{
    const QString path = root + QLatin1Char('/') + kCaptureGroupFile;
    const fsidentity::ScopedIdentity as(root);
    struct stat rootInfo {}, info {};
    if (!as.ok() || ::stat(QFile::encodeName(root).constData(), &rootInfo) != 0 || rootInfo.st_uid != 0
        || (rootInfo.st_mode & (S_IWGRP | S_IWOTH)) || ::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    QByteArray bytes;
    if (!S_ISREG(info.st_mode) || info.st_uid != 0 || (info.st_mode & (S_IWGRP | S_IWOTH)) || info.st_nlink != 1
        || !CFileWrite::readFile(path, 256, &bytes)) {
        ZLOG_ERROR(path.toStdString() << " is not a small file of root's alone: its group is not applied");
        return false;
    }
    *name = QString::fromUtf8(bytes.left(bytes.indexOf('\n')));
    static const QRegularExpression groupName(QStringLiteral("^[A-Za-z0-9._-]+$"));
    std::vector<char> buffer(16384);
    struct group entry;
    struct group *found = nullptr;
    if (!groupName.match(*name).hasMatch()
        || ::getgrnam_r(name->toUtf8().constData(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found) {
        ZLOG_ERROR(path.toStdString() << " names no group of this system: its group is not applied");
        return false;
    }
    *gid = found->gr_gid;
    return true;
}

// A version folder's capture program, by its path relative to the root.
bool isCaptureProgram(const QString &relative)
{
    const int slash = relative.indexOf(QLatin1Char('/'));
    return slash > 0 && VersionInstaller::isVersionName(relative.left(slash)) && relative.mid(slash + 1) == kCaptureProgram;
}

// Gives the unpacked capture program to root and the group, runnable by them alone, before it takes its name.
bool giveToGroup(const QString &root, const QString &path, gid_t gid)
{
    const fsidentity::ScopedIdentity as(root);
    const int fd = as.ok() ? ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK) : -1;
    struct stat info {};
    const bool given = fd >= 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::fchown(fd, 0, gid) == 0
                       && ::fchmod(fd, 0750) == 0;
    const int error = errno;
    if (fd >= 0)
        ::close(fd);
    errno = error;
    return given;
}

void step(const char *operation, const QString &path)
{
    folderops::step(operation, path);
}

// A journal is a few lines per file of a package; anything far larger is not one of ours.
constexpr qint64 kMaxJournalBytes = 16 * 1024 * 1024;

// A path below the root, relative, that climbs nowhere: what a journal may name.
bool isPlainRelative(const QString &path)
{
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')) || path.contains(QLatin1Char('\\')))
        return false;
    for (const QChar c : path)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    for (const QString &piece : path.split(QLatin1Char('/')))
        if (piece.isEmpty() || piece == QLatin1String(".") || piece == QLatin1String(".."))
            return false;
    return true;
}

QString parentOf(const QString &relative)
{
    const int slash = relative.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : relative.left(slash);
}

// A package file right in the root whose unpacked folder is no version folder.
bool isPackageName(const QString &name)
{
    return isPlainRelative(name) && !name.contains(QLatin1Char('/')) && name.endsWith(QLatin1String(".zip"))
           && !VersionInstaller::isVersionName(name.left(name.size() - 4));
}

// A kept file lies beside the file it stands for, under a hidden name.
bool isKeptNameOf(const QString &kept, const QString &name)
{
    const QString folder = parentOf(kept);
    return isPlainRelative(kept) && folder == parentOf(name)
           && kept.at(folder.isEmpty() ? 0 : folder.size() + 1) == QLatin1Char('.');
}

// Kept as a second name, or as a copy where the kernel refuses the link; the copy is logged.
bool keepBelow(const QString &root, const QString &name, const QString &kept)
{
    QString note;
    const bool ok = folderops::keepBelow(root, name, kept, &note);
    if (ok && !note.isEmpty())
        ZLOG_WARN("no second name for " << name.toStdString() << " (" << note.toStdString() << "): kept as a copy");
    else if (!ok && !note.isEmpty())
        ZLOG_ERROR("cannot copy " << name.toStdString() << ": " << note.toStdString());
    return ok;
}

// A free hidden name beside the path, for the file a merge replaces.
QString keptName(const QString &root, const QString &relative)
{
    static int counter = 0;
    const QString folder = parentOf(relative);
    const QString name = relative.mid(folder.isEmpty() ? 0 : folder.size() + 1);
    for (;;) {
        const QString candidate = (folder.isEmpty() ? QString() : folder + QLatin1Char('/')) + QLatin1Char('.')
                                  + name + QStringLiteral(".kept-%1-%2").arg(::getpid()).arg(++counter);
        struct stat info {};
        if (::lstat(QFile::encodeName(root + QLatin1Char('/') + candidate).constData(), &info) != 0)
            return candidate;
    }
}

// Files and folders an updater leaves when it dies: the package's part file and the unpack's staging
// folder. Only ever removed under the update lock, when no updater can be writing them.
bool isStaleEntry(const QString &name)
{
    static const QRegularExpression part(QStringLiteral("^\\..+\\.zip\\.[A-Za-z0-9]{8}\\.tmp$"));
    static const QRegularExpression unpack(QStringLiteral("^\\.unpack-[A-Za-z0-9]{6}$"));
    return part.match(name).hasMatch() || unpack.match(name).hasMatch();
}

QStringList staleEntries(const QString &root)
{
    QStringList found;
    const fsidentity::ScopedIdentity as(root);
    for (const QString &name : QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        if (isStaleEntry(name))
            found.append(name);
    return found;
}

// The package file and its unpacked folder, as a finished or abandoned installation leaves them. The
// names that stayed (relative to the root), each logged with the reason: while any does, the journal
// that names them stays too.
QStringList removePackage(const QString &root, const QString &package)
{
    QStringList stayed;
    if (package.isEmpty())
        return stayed;
    // The unpacked folder goes as a tree opened without following a link (a link in its place goes as
    // a name), then the package file.
    const auto remove = [&](const QString &name, bool tree) {
        if (folderops::missingBelow(root, name))
            return;
        if (tree ? folderops::removeTreeBelow(root, name) : folderops::unlinkBelow(root, name))
            return;
        ZLOG_ERROR("cannot remove " << folderops::pathBelow(root, name).toStdString() << ": "
                                    << qt_error_string(errno).toStdString());
        stayed.append(name);
    };
    if (package.endsWith(QLatin1String(".zip")))
        remove(package.left(package.size() - 4), true);
    remove(package, false);
    return stayed;
}

QStringList pathsBelow(const QString &root, const QStringList &names)
{
    QStringList paths;
    for (const QString &name : names)
        paths.append(folderops::pathBelow(root, name));
    return paths;
}

// Why a journal could not be read, in the log's words.
QString readFailure(int error)
{
    switch (error) {
    case EINVAL:
        return QStringLiteral("no regular file");
    case EISDIR:
        return QStringLiteral("a folder");
    case EFBIG:
        return QStringLiteral("larger than any journal");
    default:
        return qt_error_string(error);
    }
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
    QByteArray bytes;
    if (!readSmallFile(iniPath, bytes))
        return QString();
    QTextStream lines(&bytes, QIODevice::ReadOnly | QIODevice::Text);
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

void VersionInstaller::setFileStepHook(FileStepHook hook)
{
    folderops::setStepHook(std::move(hook));
}

bool VersionInstaller::planMerge(const QString &source, const QString &relative, Journal &journal,
                                 QString *failed) const
{
    const QDir src(source);
    QFileInfoList entries;
    bool listed = false;
    {
        // Listed as the user the path gives: a link put in the unpacked folder's place shows a root run
        // only what that user could list.
        const fsidentity::ScopedIdentity as(source);
        listed = as.ok() && src.exists();
        // Hidden entries are not moved: the removal of the unpacked folder takes them.
        if (listed)
            entries = src.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    }
    if (!listed) {
        ZLOG_ERROR("[NOT Found ]src ver dir:" << source.toStdString());
        *failed = source;
        return false;
    }
    for (const QFileInfo &entry : entries) {
        const QString entryRelative = relative.isEmpty() ? entry.fileName() : relative + QLatin1Char('/') + entry.fileName();
        // The package's own version.ini is the switch: placed last, by itself; version_old.ini is
        // the installer's own.
        if (entryRelative == QLatin1String("version.ini") || entryRelative == QLatin1String("version_old.ini"))
            continue;
        // The group of the capture program is root's choice for the installation, never a package's.
        if (entryRelative == kCaptureGroupFile)
            continue;
        const QString entryTarget = m_root + QLatin1Char('/') + entryRelative;
        struct stat existing {};
        const bool exists = ::lstat(QFile::encodeName(entryTarget).constData(), &existing) == 0;
        if (entry.isDir() && !entry.isSymLink()) {
            if (exists && !S_ISDIR(existing.st_mode)) {
                ZLOG_ERROR("Failed to create target directory: " << entryTarget.toStdString());
                *failed = entryTarget;
                return false;
            }
            if (!exists)
                journal.createdFolders.append(entryRelative);
            if (!planMerge(entry.absoluteFilePath(), entryRelative, journal, failed))
                return false;
            continue;
        }
        if (exists && S_ISDIR(existing.st_mode)) {
            // A file of the package where the root has a folder: never replaced by a file.
            ZLOG_ERROR("Failed to move file: " << entry.absoluteFilePath().toStdString()
                                               << ", dst :" << entryTarget.toStdString());
            *failed = entryTarget;
            return false;
        }
        journal.files.append({entryRelative, exists ? keptName(m_root, entryRelative) : QString()});
    }
    return true;
}

bool VersionInstaller::moveDirectory(const Journal &journal, QString *failed) const
{
    const QString unpacked = journal.package.left(journal.package.size() - 4);
    for (const QString &folder : journal.createdFolders) {
        mode_t mode = 0755;
        {
            const fsidentity::ScopedIdentity as(m_root);
            struct stat source {};
            if (as.ok() && ::stat(QFile::encodeName(folderops::pathBelow(m_root, unpacked + QLatin1Char('/') + folder)).constData(),
                                  &source) == 0)
                mode = source.st_mode & 0777;
        }
        if (!folderops::makeFolderBelow(m_root, folder, mode)) {
            ZLOG_ERROR("Failed to create target directory: " << (m_root + QLatin1Char('/') + folder).toStdString());
            *failed = m_root + QLatin1Char('/') + folder;
            return false;
        }
    }
    // A group chosen for the capture program holds for every version laid in the root.
    gid_t captureGid = 0;
    QString captureGroup;
    const bool grouped = captureGroupOf(m_root, &captureGid, &captureGroup);
    QStringList touched{QString()};
    for (const auto &file : journal.files) {
        if (file.first == QLatin1String("version_old.ini"))
            continue; // replaced at the switch, not by the merge
        const QString target = m_root + QLatin1Char('/') + file.first;
        const QString source = folderops::pathBelow(m_root, unpacked + QLatin1Char('/') + file.first);
        if (grouped && isCaptureProgram(file.first) && !giveToGroup(m_root, source, captureGid)) {
            ZLOG_ERROR("cannot give " << source.toStdString() << " to root and the group " << captureGroup.toStdString()
                                      << ": " << qt_error_string(errno).toStdString());
            *failed = target;
            return false;
        }
        if (!file.second.isEmpty() && !keepBelow(m_root, file.first, file.second)) {
            ZLOG_ERROR("cannot keep " << target.toStdString() << ": " << qt_error_string(errno).toStdString());
            *failed = target;
            return false;
        }
        // rename(2) replaces the target in one step, so the root never lacks the file.
        if (!folderops::renameBelow(m_root, unpacked + QLatin1Char('/') + file.first, file.first)) {
            ZLOG_ERROR("Failed to move file: " << (m_root + QLatin1Char('/') + unpacked + QLatin1Char('/') + file.first).toStdString()
                                               << ", dst :" << target.toStdString());
            *failed = target;
            return false;
        }
        const QString folder = parentOf(file.first);
        if (!touched.contains(folder))
            touched.append(folder);
    }
    for (const QString &folder : touched)
        folderops::syncBelow(m_root, folder);
    if (!folderops::removeTreeBelow(m_root, unpacked))
        ZLOG_ERROR("Failed to remove source directory: " << (m_root + QLatin1Char('/') + unpacked).toStdString());
    return true;
}

bool VersionInstaller::writeJournal(const QString &root, const Journal &journal)
{
    QByteArray text;
    text += "version\t" + journal.version.toUtf8() + '\n';
    text += "previous\t" + journal.previousVersion.toUtf8() + '\n';
    text += "package\t" + journal.package.toUtf8() + '\n';
    for (const QString &folder : journal.createdFolders)
        text += "folder\t" + folder.toUtf8() + '\n';
    for (const auto &file : journal.files)
        text += "file\t" + file.first.toUtf8() + '\t' + file.second.toUtf8() + '\n';
    const QString path = root + QLatin1Char('/') + journalName();
    step("write", path);
    QString error;
    if (CFileWrite::writeFile(path, text, &error))
        return true;
    ZLOG_ERROR(path.toStdString() << ": " << error.toStdString());
    return false;
}

QStringList VersionInstaller::rollBack(const QString &root, const Journal &journal, int *putBack)
{
    QStringList notPutBack;
    int done = 0;
    for (int i = journal.files.size() - 1; i >= 0; --i) {
        const QString &name = journal.files[i].first;
        const QString &kept = journal.files[i].second;
        bool restored = false;
        if (kept.isEmpty()) {
            restored = folderops::existsBelow(root, name) ? folderops::unlinkBelow(root, name) && ++done
                                                          : folderops::missingBelow(root, name);
        } else {
            restored = folderops::restoreBelow(root, name, kept, &done);
        }
        if (!restored) {
            ZLOG_ERROR("Failed to put back " << name.toStdString() << (kept.isEmpty() ? "" : " from ")
                                             << kept.toStdString() << ": " << qt_error_string(errno).toStdString());
            notPutBack.append(name);
        }
    }
    for (int i = journal.createdFolders.size() - 1; i >= 0; --i) {
        const QString &folder = journal.createdFolders[i];
        if (folderops::existsBelow(root, folder) ? !folderops::unlinkBelow(root, folder, AT_REMOVEDIR)
                                                 : !folderops::missingBelow(root, folder))
            ZLOG_ERROR("Failed to remove folder " << folder.toStdString() << ": " << qt_error_string(errno).toStdString());
    }
    if (putBack)
        *putBack = done;
    return notPutBack;
}

QStringList VersionInstaller::removeKept(const QString &root, const Journal &journal)
{
    QStringList left;
    for (const auto &file : journal.files) {
        if (file.second.isEmpty())
            continue;
        if (folderops::existsBelow(root, file.second) ? !folderops::unlinkBelow(root, file.second)
                                                      : !folderops::missingBelow(root, file.second)) {
            ZLOG_ERROR("Failed to remove replaced file: " << file.second.toStdString() << ": "
                                                          << qt_error_string(errno).toStdString());
            left.append(file.first);
        }
    }
    return left;
}

bool VersionInstaller::readJournal(const QString &root, Journal &journal)
{
    QString reason;
    return loadJournal(root, journal, &reason) == JournalRead;
}

VersionInstaller::JournalState VersionInstaller::loadJournal(const QString &root, Journal &journal, QString *reason)
{
    const QString path = root + QLatin1Char('/') + journalName();
    // The name itself first: a pipe, a device or a folder there is no journal of ours, while a file (or
    // a link) that cannot be read may well be one, and still know what to put back.
    struct stat info {};
    int statError = 0;
    {
        const fsidentity::ScopedIdentity as(path);
        if (!as.ok())
            *reason = as.error();
        else if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
            statError = errno;
        if (!as.ok() || statError != 0) {
            if (statError != 0)
                *reason = qt_error_string(statError);
            return JournalUnreadable;
        }
    }
    const bool link = S_ISLNK(info.st_mode);
    if (!link && !S_ISREG(info.st_mode)) {
        *reason = S_ISDIR(info.st_mode) ? QStringLiteral("a folder")
                  : S_ISFIFO(info.st_mode) ? QStringLiteral("a pipe")
                  : S_ISSOCK(info.st_mode) ? QStringLiteral("a socket")
                                           : QStringLiteral("a device");
        return JournalNoFile;
    }
    QByteArray text;
    int error = 0;
    // Read as the user the path gives, as everything in the root. A pipe at the name would hold the
    // start for ever, a link to a device would never end: neither is opened.
    if (!CFileWrite::readFile(path, kMaxJournalBytes, &text, &error)) {
        *reason = (link ? QStringLiteral("a link, ") : QString()) + readFailure(error);
        return JournalUnreadable;
    }
    bool good = true;
    for (const QByteArray &line : text.split('\n')) {
        if (line.isEmpty())
            continue;
        const QStringList fields = QString::fromUtf8(line).split(QLatin1Char('\t'));
        const QString &kind = fields.first();
        if (kind == QLatin1String("version") && fields.size() == 2)
            journal.version = fields[1];
        else if (kind == QLatin1String("previous") && fields.size() == 2)
            journal.previousVersion = fields[1];
        else if (kind == QLatin1String("package") && fields.size() == 2 && isPackageName(fields[1]))
            journal.package = fields[1];
        else if (kind == QLatin1String("folder") && fields.size() == 2 && isPlainRelative(fields[1]))
            journal.createdFolders.append(fields[1]);
        else if (kind == QLatin1String("file") && fields.size() == 3 && isPlainRelative(fields[1])
                 && (fields[2].isEmpty() || isKeptNameOf(fields[2], fields[1])))
            journal.files.append({fields[1], fields[2]});
        else
            good = false;
    }
    // A package's own version is known only once it is unpacked: a journal written at its download may
    // carry none.
    good = good && (isVersionName(journal.version) || (journal.version.isEmpty() && isDownloadJournal(journal)));
    return good ? JournalRead : JournalMalformed;
}

bool VersionInstaller::isDownloadJournal(const Journal &journal)
{
    return !journal.package.isEmpty() && journal.files.isEmpty() && journal.createdFolders.isEmpty();
}

bool VersionInstaller::journalDownload(const QString &root, const QString &offeredVersion, const QString &package)
{
    Journal journal;
    journal.version = isVersionName(offeredVersion) ? offeredVersion : QString();
    journal.previousVersion = clientVersionOf(root + QStringLiteral("/version.ini"));
    journal.package = package;
    return isPackageName(package) && writeJournal(root, journal);
}

void VersionInstaller::abandonPackage(const QString &root, const QString &package)
{
    // Last: until the package and its folder are gone, a crash leaves the journal that names them, and
    // so does a package that could not be removed.
    if (!removePackage(root, package).isEmpty()) {
        ZLOG_ERROR("the package " << package.toStdString() << " was not removed whole; its journal is kept");
        return;
    }
    Journal journal;
    if (folderops::existsBelow(root, journalName()) && readJournal(root, journal) && isDownloadJournal(journal)
        && journal.package == package && !folderops::unlinkBelow(root, journalName()))
        ZLOG_ERROR("cannot remove the installation journal: " << qt_error_string(errno).toStdString());
}

VersionInstaller::Recovery VersionInstaller::recover(const QString &root, QStringList *left)
{
    Recovery outcome = NothingToRecover;
    QStringList stayed;
    const QString journalPath = root + QLatin1Char('/') + journalName();
    if (folderops::existsBelow(root, journalName())) {
        Journal journal;
        QString reason;
        const JournalState state = loadJournal(root, journal, &reason);
        if (state == JournalUnreadable) {
            // What it would put back is unknown, not absent: without it a half-installed root would stay
            // so for good.
            ZLOG_ERROR("installation journal " << journalPath.toStdString() << " cannot be read ("
                                               << reason.toStdString()
                                               << "): kept, nothing put back; no update is installed until it can be read");
            outcome = Unfinished;
            stayed.append(journalPath);
        } else if (state != JournalRead) {
            ZLOG_ERROR("installation journal " << journalPath.toStdString()
                                               << (state == JournalNoFile ? " is " + reason.toStdString() : std::string(" is malformed"))
                                               << ": removed, nothing put back");
            outcome = BadJournal;
        } else if (isDownloadJournal(journal)) {
            outcome = RolledBack;
        } else if (clientVersionOf(root + QStringLiteral("/version.ini")) == journal.version
                   && journal.previousVersion != journal.version) {
            const QStringList notRemoved = removeKept(root, journal);
            if (notRemoved.isEmpty()) {
                ZLOG_INFO("installation of " << journal.version.toStdString()
                                             << " was cut short after version.ini named it: completed, "
                                             << journal.files.size() << " files in place");
                outcome = Completed;
            } else {
                ZLOG_ERROR("installation of " << journal.version.toStdString()
                                              << " was cut short after version.ini named it: the files replaced at "
                                              << notRemoved.join(QStringLiteral(", ")).toStdString()
                                              << " could not be removed; the journal is kept");
                outcome = Unfinished;
                stayed += pathsBelow(root, notRemoved);
            }
        } else {
            int putBack = 0;
            const QStringList notPutBack = rollBack(root, journal, &putBack);
            const std::string stays = clientVersionOf(root + QStringLiteral("/version.ini")).toStdString();
            if (notPutBack.isEmpty()) {
                ZLOG_INFO("installation of " << journal.version.toStdString() << " was cut short: " << putBack
                                             << " files put back, version " << stays << " stays");
                outcome = RolledBack;
            } else {
                // Nothing is taken for put back that was not: the journal stays for the next attempt,
                // and no update installs over it.
                ZLOG_ERROR("installation of " << journal.version.toStdString() << " was cut short: " << putBack
                                              << " files put back, "
                                              << notPutBack.size() << " not put back ("
                                              << notPutBack.join(QStringLiteral(", ")).toStdString()
                                              << "); the journal is kept, version " << stays << " stays");
                outcome = Unfinished;
                stayed += pathsBelow(root, notPutBack);
            }
        }
        if (state == JournalRead) {
            const QStringList packageLeft = removePackage(root, journal.package);
            if (!packageLeft.isEmpty()) {
                // As for a kept file: the journal is what lets a later attempt find them.
                ZLOG_ERROR("what the update to " << journal.version.toStdString() << " unpacked stays at "
                                                 << pathsBelow(root, packageLeft).join(QStringLiteral(", ")).toStdString()
                                                 << "; the journal is kept");
                outcome = Unfinished;
                stayed += pathsBelow(root, packageLeft);
            } else if (isDownloadJournal(journal)) {
                ZLOG_INFO("update to " << journal.version.toStdString() << " was cut short before its installation: "
                                       << journal.package.toStdString() << " and its folder removed, version "
                                       << clientVersionOf(root + QStringLiteral("/version.ini")).toStdString()
                                       << " stays");
            }
        }
        // A pipe, a device or a folder at the name goes whole, never opened or entered through a link.
        if (outcome != Unfinished
            && !(state == JournalNoFile ? folderops::removeTreeBelow(root, journalName())
                                        : folderops::unlinkBelow(root, journalName()))) {
            ZLOG_ERROR("cannot remove " << journalPath.toStdString() << ": " << qt_error_string(errno).toStdString());
            // No update installs over a journal that stays.
            outcome = Unfinished;
            stayed.append(journalPath);
        }
    }
    for (const QString &name : staleEntries(root)) {
        const QFileInfo entry(root + QLatin1Char('/') + name);
        const bool removed = folderops::removeTreeBelow(root, name);
        if (removed)
            ZLOG_INFO("removed " << entry.filePath().toStdString() << ", left by an update that did not finish");
        else
            ZLOG_ERROR("cannot remove " << entry.filePath().toStdString());
    }
    if (left)
        *left = stayed;
    return outcome;
}

VersionInstaller::Recovery VersionInstaller::recoverAtStart(const QString &root, QStringList *left)
{
    if (left)
        left->clear();
    // Most starts find nothing to do and take no lock: a root the client cannot write stays untouched.
    if (root.isEmpty() || (!folderops::existsBelow(root, journalName()) && staleEntries(root).isEmpty()))
        return NothingToRecover;
    UpdateLock lock;
    switch (lock.take(root)) {
    case UpdateLock::Taken:
        return recover(root, left);
    case UpdateLock::Busy:
        ZLOG_INFO("an update is running in " << root.toStdString() << ": what it left is its own");
        return NothingToRecover;
    case UpdateLock::Failed:
        break;
    }
    ZLOG_ERROR("cannot lock " << root.toStdString() << " to put an interrupted update right: "
                              << lock.errorString().toStdString());
    return NothingToRecover;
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
    abandonPackage(m_root, m_packageFileName);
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
    QFileInfoList entries;
    {
        const fsidentity::ScopedIdentity as(root);
        if (as.ok())
            entries = QDir(root).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::NoSort);
    }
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
    // Only the journal this package's download wrote may be written over: any other still knows what
    // to put back.
    Journal pending;
    if (!folderops::missingBelow(m_root, journalName())
        && !(readJournal(m_root, pending) && isDownloadJournal(pending) && pending.package == m_packageFileName)) {
        ZLOG_ERROR("an installation journal is pending in " << m_root.toStdString() << ": nothing is installed over it");
        return fail(JournalPending, m_root + QLatin1Char('/') + journalName());
    }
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
    const QString newProgram = missingProgramIn(unpackedDir + QLatin1Char('/') + result.newVersion);
    if (!newProgram.isEmpty())
        return fail(MissingProgram, m_root + QLatin1Char('/') + result.newVersion + QLatin1Char('/') + newProgram);
    // A launcher that could not run would leave nothing to start any version with.
    const QString newLauncher = unpackedDir + QStringLiteral("/launcher");
    struct stat launcherInfo {};
    if (::lstat(QFile::encodeName(newLauncher).constData(), &launcherInfo) == 0 && !isProgramFile(newLauncher))
        return fail(BadLauncher, m_root + QStringLiteral("/launcher"));

    // Every change is known and written down before the first is made.
    QByteArray oldIniBytes, olderIniBytes;
    const bool hadIni = QFileInfo::exists(rootIni) && readSmallFile(rootIni, oldIniBytes);
    struct stat oldIniInfo {};
    const bool hadOldIni = ::lstat(QFile::encodeName(rootOldIni).constData(), &oldIniInfo) == 0;
    Journal journal;
    journal.version = result.newVersion;
    journal.previousVersion = hadIni ? clientVersionOf(rootIni) : QString();
    journal.package = m_packageFileName;
    QString failed;
    if (!planMerge(unpackedDir, QString(), journal, &failed)) {
        ZLOG_ERROR("File to move version files : " << unpackedDir.toStdString() << ", " << m_root.toStdString());
        return fail(MergeFailed, failed);
    }
    const QString oldIniName = QStringLiteral("version_old.ini");
    if (hadOldIni)
        journal.files.append({oldIniName, keptName(m_root, oldIniName)});
    else if (hadIni)
        journal.files.append({oldIniName, QString()});
    if (!writeJournal(m_root, journal))
        return fail(MergeFailed, m_root + QLatin1Char('/') + journalName());
    auto undo = [&](Outcome outcome, const QString &detail) {
        const QStringList left = rollBack(m_root, journal);
        fail(outcome, detail);
        if (!left.isEmpty())
            ZLOG_ERROR("not put back: " << left.join(QStringLiteral(", ")).toStdString()
                                        << "; the installation journal is kept");
        else if (!folderops::unlinkBelow(m_root, journalName()))
            ZLOG_ERROR("cannot remove the installation journal: " << qt_error_string(errno).toStdString());
        return result;
    };

    if (!moveDirectory(journal, &failed)) {
        ZLOG_ERROR("File to move version files : " << unpackedDir.toStdString() << ", " << m_root.toStdString());
        return undo(MergeFailed, failed);
    }
    const QString movedProgram = missingProgramIn(m_root + QLatin1Char('/') + result.newVersion);
    if (!movedProgram.isEmpty())
        return undo(MissingProgram, m_root + QLatin1Char('/') + result.newVersion + QLatin1Char('/') + movedProgram);

    // version_old.ini is the launcher's fallback: without it the installation does not go on.
    if (hadOldIni && !keepBelow(m_root, oldIniName, journal.files.last().second)) {
        ZLOG_ERROR("cannot keep " << rootOldIni.toStdString() << ": " << qt_error_string(errno).toStdString());
        return undo(SwitchFailed, rootOldIni);
    }
    if (hadIni) {
        step("write", rootOldIni);
        if (!replaceFile(rootOldIni, oldIniBytes)) {
            ZLOG_ERROR("File copy failed: " << rootIni.toStdString() << "," << rootOldIni.toStdString());
            return undo(SwitchFailed, rootOldIni);
        }
    } else if (hadOldIni && !folderops::unlinkBelow(m_root, oldIniName)) {
        ZLOG_ERROR("cannot remove " << rootOldIni.toStdString() << ": " << qt_error_string(errno).toStdString());
        return undo(SwitchFailed, rootOldIni);
    }
    step("write", rootIni);
    if (!replaceFile(rootIni, newIniBytes) || clientVersionOf(rootIni) != result.newVersion) {
        ZLOG_ERROR("File copy failed: " << newIni.toStdString() << "," << rootIni.toStdString());
        // The launcher must keep finding the version that ran before.
        if (hadIni && clientVersionOf(rootIni) != launcherVersionOf(oldIniBytes))
            replaceFile(rootIni, oldIniBytes);
        return undo(SwitchFailed, rootIni);
    }
    // version.ini names the new version: from here on the next start would complete, not undo.
    const QStringList packageLeft = removePackage(m_root, m_packageFileName);
    if (!removeKept(m_root, journal).isEmpty() || !packageLeft.isEmpty())
        ZLOG_ERROR("replaced files or the package left; the installation journal is kept for the next start");
    else if (!folderops::unlinkBelow(m_root, journalName()))
        ZLOG_ERROR("cannot remove the installation journal: " << qt_error_string(errno).toStdString());

    const QVector<VersionEntry> folders = versionFolders(m_root);
    if (folders.isEmpty()) {
        ZLOG_ERROR("No folders found with the specified version format.");
        return result;
    }
    const QStringList keep{result.newVersion, clientVersionOf(rootOldIni), m_runningVersion};
    for (const QString &name : foldersToPrune(folders, keep)) {
        const QString path = m_root + QLatin1Char('/') + name;
        if (folderops::removeTreeBelow(m_root, name))
            result.removed.append(name);
        else
            ZLOG_ERROR("Failed to delete folder:" << path.toStdString());
    }
    return result;
}
