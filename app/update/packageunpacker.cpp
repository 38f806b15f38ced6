// Two passes over the archive: the central directory is checked whole first, then the entries are
// written into a hidden staging folder beside the destination, which becomes the top folder at the end.
#include "app/update/packageunpacker.h"

#include "core/filewrite.h"
#include "core/folderops.h"
#include "core/fsidentity.h"
#include "core/logger_iface.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipfileinfo.h>

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QVector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Entry
{
    QString name;
    bool folder = false;
    quint64 size = 0;
    mode_t mode = 0; // permission bits; 0 when the archive has none
};

constexpr quint16 kMadeByUnix = 3;

// The entry's Unix type and permission bits, when the archive was made on a Unix host.
bool unixMode(const QuaZipFileInfo64 &info, mode_t &mode)
{
    if ((info.versionCreated >> 8) != kMadeByUnix)
        return false;
    mode = mode_t(info.externalAttr >> 16);
    return mode != 0;
}

bool setMode(const QString &path, mode_t mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// The staged folders, once their entries are written: durable before the installation moves them.
bool settleFolders(const QString &stage)
{
    QStringList folders{stage};
    QDirIterator it(stage, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        folders.append(it.next());
    bool ok = true;
    for (const QString &folder : folders) {
        const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            return false;
        ok = ok && ::fsync(fd) == 0;
        ::close(fd);
    }
    return ok;
}

// Removes the staging folder however the unpack ends.
struct StageRemoval {
    QString path;
    ~StageRemoval()
    {
        if (!path.isEmpty())
            folderops::removeTree(path);
    }
};

} // namespace

PackageUnpacker::PackageUnpacker(const QString &zipPath, const QString &destDir)
    : m_zipPath(zipPath), m_destDir(destDir)
{
}

QString PackageUnpacker::topFolder() const
{
    QString name = QFileInfo(m_zipPath).fileName();
    if (name.endsWith(QLatin1String(".zip")))
        name.chop(4);
    return name;
}

bool PackageUnpacker::isSafeEntryName(const QString &name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return false;
    if (name.size() >= 2 && name.at(1) == QLatin1Char(':') && name.at(0).isLetter())
        return false;
    for (const QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    const QStringList pieces = name.split(QLatin1Char('/'));
    for (const QString &piece : pieces)
        if (piece == QLatin1String("..") || piece == QLatin1String("."))
            return false;
    return true;
}

PackageUnpacker::Result PackageUnpacker::unpack(const std::function<void(int)> &progress,
                                                const std::atomic<bool> *cancel)
{
    const QString top = topFolder();
    // Everything is read and written as the user the destination's path gives; the guard is taken for
    // each step below (system calls and the archive's own reading only) and never around progress.
    const fsidentity::Identity owner = fsidentity::active() ? fsidentity::forPath(m_destDir) : fsidentity::current();
    // The package is opened as the user its path gives and read from the descriptor; a pipe put in its
    // place would hold the unpack for ever and is not opened.
    QFile package;
    const int fd = CFileWrite::openRead(m_zipPath);
    if (fd >= 0 && !package.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        ::close(fd);
    QuaZip zip(&package);
    const bool opened = package.isOpen() && zip.open(QuaZip::mdUnzip);
    if (top.isEmpty() || !isSafeEntryName(top) || top.contains(QLatin1Char('/')) || !opened)
        return {NotAnArchive, QString()};

    // First pass: the whole central directory, before anything is written.
    QVector<Entry> entries;
    qint64 total = 0;
    const QString prefix = top + QLatin1Char('/');
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        QuaZipFileInfo64 info;
        if (!zip.getCurrentFileInfo(&info))
            return {NotAnArchive, QString()};
        if (entries.size() >= kMaxEntries)
            return {TooLarge, info.name};
        if (!isSafeEntryName(info.name))
            return {UnsafeName, info.name};
        Entry entry;
        entry.name = info.name;
        entry.folder = info.name.endsWith(QLatin1Char('/'));
        mode_t mode = 0;
        if (unixMode(info, mode)) {
            const mode_t type = mode & S_IFMT;
            if (type != 0 && type != S_IFREG && type != S_IFDIR)
                return {SpecialEntry, info.name};
            entry.folder = entry.folder || type == S_IFDIR;
            // No package entry may be written by group or others.
            entry.mode = mode & 0755;
        }
        if (!entry.name.startsWith(prefix) && entry.name != prefix)
            return {OutsideTopFolder, info.name};
        entry.size = info.uncompressedSize;
        if (entry.size > quint64(kMaxTotalBytes) || (total += qint64(entry.size)) > kMaxTotalBytes)
            return {TooLarge, info.name};
        entries.push_back(entry);
    }
    if (zip.getZipError() != UNZ_OK && zip.getZipError() != UNZ_END_OF_LIST_OF_FILE)
        return {NotAnArchive, QString()};

    // Second pass into a hidden staging folder beside the destination (same file system: one rename).
    StageRemoval stageRemoval;
    {
        const fsidentity::ScopedIdentity as(owner);
        QTemporaryDir staging(m_destDir + QStringLiteral("/.unpack-XXXXXX"));
        if (!as.ok() || !staging.isValid())
            return {WriteFailed, QString()};
        // Removed by folderops, which never follows a link: not by QTemporaryDir.
        staging.setAutoRemove(false);
        stageRemoval.path = staging.path();
        QDir().mkpath(stageRemoval.path + QLatin1Char('/') + top);
    }
    const QString stage = stageRemoval.path;
    QByteArray chunk(kChunkBytes, Qt::Uninitialized);
    QVector<QPair<QString, mode_t>> folderModes;
    int done = 0;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile(), ++done) {
        const Entry &entry = entries.at(done);
        const QString path = stage + QLatin1Char('/') + entry.name;
        {
            const fsidentity::ScopedIdentity as(owner);
            if (!as.ok())
                return {WriteFailed, entry.name};
            if (entry.folder) {
                if (!QDir().mkpath(path))
                    return {WriteFailed, entry.name};
                if (entry.mode)
                    folderModes.push_back({path, entry.mode | S_IRWXU});
            } else {
                if (!QDir().mkpath(QFileInfo(path).absolutePath()))
                    return {WriteFailed, entry.name};
                // Made afresh: the staging folder is the root owner's, who could put a pipe (the open would
                // wait for ever) or a link at an entry's name meanwhile.
                QFile out;
                const int fd = CFileWrite::createFresh(path);
                if (fd < 0 || !out.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
                    if (fd >= 0)
                        ::close(fd);
                    return {WriteFailed, entry.name};
                }
                QuaZipFile in(&zip);
                if (!in.open(QIODevice::ReadOnly))
                    return {ReadFailed, entry.name};
                quint64 written = 0;
                for (;;) {
                    if (cancel && cancel->load(std::memory_order_relaxed))
                        return {Cancelled, entry.name};
                    const qint64 n = in.read(chunk.data(), chunk.size());
                    if (n < 0)
                        return {ReadFailed, entry.name};
                    if (n == 0)
                        break;
                    written += quint64(n);
                    // A size the directory understated is a damaged or hostile package.
                    if (written > entry.size)
                        return {TooLarge, entry.name};
                    if (out.write(chunk.constData(), n) != n)
                        return {WriteFailed, entry.name};
                }
                in.close();
                if (in.getZipError() != UNZ_OK || written != entry.size)
                    return {ReadFailed, entry.name};
                // On disk before version.ini can name the version that needs it.
                if (!out.flush() || ::fsync(out.handle()) != 0)
                    return {WriteFailed, entry.name};
                out.close();
                if (!setMode(path, entry.mode ? entry.mode : mode_t(0644)))
                    return {WriteFailed, entry.name};
            }
        }
        if (progress)
            progress(int(100 * qint64(done + 1) / entries.size()));
    }
    if (zip.getZipError() != UNZ_OK && zip.getZipError() != UNZ_END_OF_LIST_OF_FILE)
        return {ReadFailed, QString()};
    zip.close();
    // A cancel that came after the last chunk still holds: nothing has reached the destination yet.
    if (cancel && cancel->load(std::memory_order_relaxed))
        return {Cancelled, QString()};
    // Deepest first, so a folder without write permission for its owner is closed last.
    const fsidentity::ScopedIdentity as(owner);
    if (!as.ok())
        return {WriteFailed, top};
    for (int i = folderModes.size() - 1; i >= 0; --i)
        setMode(folderModes[i].first, folderModes[i].second);
    if (!settleFolders(stage + QLatin1Char('/') + top))
        return {WriteFailed, top};

    // A top folder left by an earlier run that did not finish its installation is replaced.
    const QString target = m_destDir + QLatin1Char('/') + top;
    if (QFileInfo(target).isDir() && !QFileInfo(target).isSymLink())
        folderops::removeTreeBelow(m_destDir, top);
    else if (QFileInfo(target).exists() || QFileInfo(target).isSymLink())
        return {WriteFailed, top};
    if (!QDir().rename(stage + QLatin1Char('/') + top, target))
        return {WriteFailed, top};
    return {Unpacked, QString()};
}
