// A small tmpfs on a test's folder, filled so that the next write there fails for want of space.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

// The suite runs as root, where permissions refuse nothing: a full file system is what makes a
// write fail. The test must run in a mount namespace of its own (MOUNTNS of zarn_add_qtest), or
// the mount would reach the machine. Without root the fixture is not available and the test skips;
// as root without that namespace the test's set-up is wrong, and the test fails rather than pass
// with its full-disk rows unrun.
//
//     FULLFS_REQUIRE();                           // QSKIP with the reason where it cannot run
//     QTemporaryDir tmp;
//     FullFs fs(tmp.path());                      // mounted; QVERIFY(fs.ok()) with fs.error()
//     fs.put("device.csv", oldBytes);             // the old file
//     fs.failAt(FullFs::Write);                   // 4 KiB left: a larger write runs out midway
//     ...the write under test fails...
//     QCOMPARE(fs.read("device.csv"), oldBytes);
//     QCOMPARE(fs.files(), QStringList{"device.csv"}); // no temporary file left
//
// The filler lives in a hidden folder that files() leaves out; release() gives the room back.
class FullFs
{
public:
    // Create: no inode left, so no new file can be created. Write: blocks are full but for a
    // little room (kRoom unless failAt() says otherwise), so a write of more than that fails with
    // ENOSPC: mid-write when the writer writes as it goes, at its final flush when it buffers.
    enum Point { Create, Write };
    static constexpr qint64 kRoom = 4096;

    // For a _data function: the column "point" (an int) and a row for each point.
    static void addPointRows()
    {
        QTest::addColumn<int>("point");
        QTest::newRow("at create") << int(Create);
        QTest::newRow("at commit") << int(Write);
    }

    // Why the fixture cannot run here (a reason to skip), or empty when it can.
    static QString unavailable()
    {
        if (::geteuid() != 0)
            return QStringLiteral("a tmpfs mount needs root");
        return QString();
    }

    // As root: why the fixture must not mount here (a fault of the test's set-up), or empty.
    static QString setupFault()
    {
        if (qgetenv("ZARN_MOUNTNS") != "1")
            return QStringLiteral("runs as root without a private mount namespace: give the test the MOUNTNS "
                                  "option of zarn_add_qtest");
        return QString();
    }

    explicit FullFs(const QString &dir, qint64 bytes = 2 * 1024 * 1024, int inodes = 64)
        : m_dir(QDir(dir).absolutePath())
    {
        const QString why = unavailable().isEmpty() ? setupFault() : unavailable();
        if (!why.isEmpty()) {
            m_error = why;
            return;
        }
        const QByteArray options = "size=" + QByteArray::number(bytes) + ",nr_inodes=" + QByteArray::number(inodes)
            + ",mode=0755";
        if (::mount("tmpfs", QFile::encodeName(m_dir).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                    options.constData())
            != 0) {
            m_error = QStringLiteral("mount tmpfs on %1: %2").arg(m_dir, QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        m_mounted = true;
        if (!QDir(m_dir).mkdir(kFiller)) {
            m_error = QStringLiteral("cannot make the filler folder");
            return;
        }
    }
    ~FullFs()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_dir).constData(), MNT_DETACH);
    }
    FullFs(const FullFs &) = delete;
    FullFs &operator=(const FullFs &) = delete;

    bool ok() const { return m_mounted && m_error.isEmpty(); }
    QString error() const { return m_error; }
    QString dir() const { return m_dir; }
    QString path(const QString &name) const { return m_dir + QLatin1Char('/') + name; }

    // Writes a file as it stands (the old file a writer is to replace), with the given mode.
    bool put(const QString &name, const QByteArray &bytes, mode_t mode = 0644)
    {
        const QByteArray p = QFile::encodeName(path(name));
        const int fd = ::open(p.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
        if (fd < 0)
            return false;
        const bool written = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
        const bool chmodded = ::fchmod(fd, mode) == 0;
        return ::close(fd) == 0 && written && chmodded;
    }

    QByteArray read(const QString &name) const
    {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Every file in the folder, hidden ones included, sorted, without the filler.
    QStringList files() const
    {
        return QDir(m_dir).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }

    // Fills the file system so that the next write fails at the given point, with room bytes of
    // blocks left (0: not one byte of data can be written, whatever the size of the file).
    bool failAt(Point point, qint64 room = kRoom)
    {
        if (!fillBlocks(room))
            return false;
        return point == Write || fillInodes();
    }

    // Removes the filler: writes succeed again.
    bool release()
    {
        QDir filler(path(kFiller));
        for (const QString &name : filler.entryList(QDir::Files | QDir::Hidden))
            if (!filler.remove(name))
                return false;
        return true;
    }

private:
    static constexpr const char *kFiller = ".fullfs-filler";

    // Writes a filler file until the blocks run out, then gives back `room` bytes.
    bool fillBlocks(qint64 room)
    {
        const QByteArray p = QFile::encodeName(path(kFiller) + QStringLiteral("/blocks"));
        const int fd = ::open(p.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        const QByteArray chunk(4096, 'f');
        while (::write(fd, chunk.constData(), size_t(chunk.size())) > 0) {
        }
        const bool full = errno == ENOSPC;
        struct stat st {};
        const bool sized = ::fstat(fd, &st) == 0;
        const off_t keep = st.st_size > room ? off_t(st.st_size - room) : 0;
        const bool trimmed = sized && ::ftruncate(fd, keep) == 0;
        ::close(fd);
        return full && trimmed;
    }

    // Creates empty files until no inode is left.
    bool fillInodes()
    {
        for (int i = 0; i < 100000; ++i) {
            const QByteArray p = QFile::encodeName(path(kFiller) + QStringLiteral("/i%1").arg(i));
            const int fd = ::open(p.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd < 0)
                return errno == ENOSPC;
            ::close(fd);
        }
        return false;
    }

    QString m_dir;
    QString m_error;
    bool m_mounted = false;
};

// Skips the current test function where the fixture cannot run (not root); fails it where it could
// but the test was set up without its mount namespace.
#define FULLFS_REQUIRE()                                                                                   \
    do {                                                                                                   \
        const QString fullFsWhy = FullFs::unavailable();                                                   \
        if (!fullFsWhy.isEmpty())                                                                          \
            QSKIP(qPrintable(fullFsWhy));                                                                  \
        const QString fullFsFault = FullFs::setupFault();                                                  \
        if (!fullFsFault.isEmpty())                                                                        \
            QFAIL(qPrintable(fullFsFault));                                                                \
    } while (false)
