// Whole-file writes: modes, streaming and one-shot forms, the settings form, and failures on a
// full file system that leave the old file whole and no temporary file behind.
#include "core/filewrite.h"
#include "core/settingswrite.h"

#include "support/fullfs.h"
#include "support/pipeprobe.h"

#include <QPainter>
#include <QPdfWriter>
#include <QScopeGuard>
#include <QSettings>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

mode_t modeOf(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 07777;
}

QStringList filesIn(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// Sets the umask for one scope.
struct Umask {
    mode_t old;
    explicit Umask(mode_t m) : old(::umask(m)) {}
    ~Umask() { ::umask(old); }
};

const QByteArray kOld = "old content, whole\n";

// Users of the owner and link tests; the suite runs as root, which may give files to anyone.
constexpr uid_t kOperator = 4242;
constexpr uid_t kOther = 4343;

struct stat lstatOf(const QString &path)
{
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st;
}

void giveTo(const QString &path, uid_t uid, gid_t gid)
{
    QVERIFY(::lchown(QFile::encodeName(path).constData(), uid, gid) == 0);
}

// The three ways into the write helper: one call, streaming, a settings file. data must be INI text
// for the last.
enum Form { OneCall, Streaming, Settings };

bool writeAs(Form form, const QString &path, const QByteArray &data, CFileWrite::Access access, QString *error)
{
    if (form == OneCall)
        return CFileWrite::writeFile(path, data, error, access);
    if (form == Streaming) {
        CFileWrite out(path, access);
        const bool ok = out.open() && out.write(data) == data.size() && out.commit();
        *error = out.errorString();
        return ok;
    }
    CSettingsWrite write(path, access);
    if (!write.begin()) {
        *error = write.errorString();
        return false;
    }
    QSettings next(write.tempPath(), QSettings::IniFormat);
    const int eq = data.indexOf('=');
    next.setValue(QString::fromUtf8(data.left(eq)), QString::fromUtf8(data.mid(eq + 1).trimmed()));
    const bool ok = write.commit(next);
    *error = write.errorString();
    return ok;
}

// Runs the process in dir for one scope: the folder the client runs in is its installation root.
struct InFolder {
    QString old = QDir::currentPath();
    explicit InFolder(const QString &dir) { QDir::setCurrent(dir); }
    ~InFolder() { QDir::setCurrent(old); }
};

// Whether anything opens what stands at a path from now on (the kernel's own record: a look and a close
// a moment later leave nothing a pipe's writer could see).
class OpenWatch
{
public:
    explicit OpenWatch(const QString &path)
        : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        m_watching = m_fd >= 0 && ::inotify_add_watch(m_fd, QFile::encodeName(path).constData(), IN_OPEN) >= 0;
    }
    ~OpenWatch()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    OpenWatch(const OpenWatch &) = delete;
    OpenWatch &operator=(const OpenWatch &) = delete;

    bool watching() const { return m_watching; }
    bool opened() const
    {
        alignas(struct inotify_event) char events[4096];
        return ::read(m_fd, events, sizeof events) > 0;
    }

private:
    int m_fd;
    bool m_watching = false;
};


// What another holder of a folder's flock gets now: true when an exclusive lock could be taken (nobody
// holds the folder), false when a writer or another holder has it.
bool folderFree(const QString &dir)
{
    const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

// A writer of either kind, held open between its temporary file and its rename.
class OpenWriter
{
public:
    OpenWriter(Form form, const QString &path)
        : m_form(form)
    {
        if (form == Settings) {
            m_settingsWrite = std::make_unique<CSettingsWrite>(path);
            m_open = m_settingsWrite->begin();
            if (m_open)
                m_next = std::make_unique<QSettings>(m_settingsWrite->tempPath(), QSettings::IniFormat);
        } else {
            m_fileWrite = std::make_unique<CFileWrite>(path);
            m_open = m_fileWrite->open();
        }
    }
    bool open() const { return m_open; }
    bool commit(const QByteArray &key, const QByteArray &value)
    {
        if (m_form == Settings) {
            m_next->setValue(QString::fromUtf8(key), QString::fromUtf8(value));
            return m_settingsWrite->commit(*m_next);
        }
        return m_fileWrite->write(key + '=' + value + '\n') > 0 && m_fileWrite->commit();
    }

private:
    Form m_form;
    bool m_open = false;
    std::unique_ptr<CFileWrite> m_fileWrite;
    std::unique_ptr<CSettingsWrite> m_settingsWrite;
    std::unique_ptr<QSettings> m_next;
};

} // namespace

class TestFileWrite : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The replaced file's mode, else 0666 minus the umask; OwnerOnly always 0600.
    void modes_data()
    {
        QTest::addColumn<int>("oldMode"); // -1: no old file
        QTest::addColumn<int>("umask");
        QTest::addColumn<bool>("ownerOnly");
        QTest::addColumn<int>("want");
        QTest::newRow("new, umask 022") << -1 << 022 << false << 0644;
        QTest::newRow("new, umask 027") << -1 << 027 << false << 0640;
        QTest::newRow("new, umask 0") << -1 << 0 << false << 0666;
        QTest::newRow("old 0640 kept") << 0640 << 022 << false << 0640;
        QTest::newRow("old 0604 kept, umask ignored") << 0604 << 077 << false << 0604;
        QTest::newRow("old 0755 kept") << 0755 << 022 << false << 0755;
        QTest::newRow("owner only, new") << -1 << 0 << true << 0600;
        QTest::newRow("owner only over 0644") << 0644 << 022 << true << 0600;
    }
    void modes()
    {
        QFETCH(int, oldMode);
        QFETCH(int, umask);
        QFETCH(bool, ownerOnly);
        QFETCH(int, want);
        const CFileWrite::Access access = ownerOnly ? CFileWrite::OwnerOnly : CFileWrite::KeepMode;
        // The forms: one call, streaming, settings, and a file another writer made (a download).
        for (int form = 0; form < (ownerOnly ? 3 : 4); ++form) {
            QTemporaryDir tmp;
            const QString path = tmp.path() + "/out.bin";
            if (oldMode >= 0) {
                QVERIFY(CFileWrite::writeFile(path, kOld));
                QVERIFY(::chmod(QFile::encodeName(path).constData(), mode_t(oldMode)) == 0);
            }
            Umask mask{mode_t(umask)};
            QString error;
            if (form == 0) {
                QVERIFY2(CFileWrite::writeFile(path, "new\n", &error, access), qPrintable(error));
            } else if (form == 1) {
                CFileWrite out(path, access);
                QVERIFY(out.open());
                QCOMPARE(out.write("new\n"), qint64(4));
                QVERIFY2(out.commit(), qPrintable(out.errorString()));
            } else if (form == 3) {
                // A browser engine creates its download private.
                const QString part = tmp.path() + "/.out.bin.x1.part";
                const int fd = ::open(QFile::encodeName(part).constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
                QVERIFY(fd >= 0);
                QCOMPARE(::write(fd, "new\n", 4), ssize_t(4));
                ::close(fd);
                QVERIFY2(CFileWrite::adoptFile(part, path, &error), qPrintable(error));
                QCOMPARE(readFile(path), QByteArray("new\n"));
            } else {
                CSettingsWrite write(path, access);
                QVERIFY(write.begin());
                QSettings next(write.tempPath(), QSettings::IniFormat);
                next.setValue("k", "v");
                QVERIFY2(write.commit(next), qPrintable(write.errorString()));
            }
            QCOMPARE(int(modeOf(path)), want);
            QCOMPARE(filesIn(tmp.path()), QStringList{"out.bin"});
        }
    }

    void streamingWritesAndAborts()
    {
        QTemporaryDir tmp;
        const QString path = tmp.path() + "/stream.txt";
        QVERIFY(CFileWrite::writeFile(path, kOld));

        // Many small writes and a large one, through a text stream.
        QByteArray want;
        {
            CFileWrite out(path);
            QVERIFY(out.open());
            QVERIFY(!out.tempPath().isEmpty());
            QCOMPARE(QFileInfo(out.tempPath()).absolutePath(), QFileInfo(path).absolutePath());
            QTextStream s(&out);
            for (int i = 0; i < 20000; ++i) {
                s << "line " << i << '\n';
                want += "line " + QByteArray::number(i) + '\n';
            }
            s.flush();
            const QByteArray big(200 * 1024, 'b');
            QCOMPARE(out.write(big), qint64(big.size()));
            want += big;
            QCOMPARE(readFile(path), kOld); // nothing replaced before the commit
            QVERIFY(out.commit());
            QVERIFY(out.tempPath().isEmpty());
            QVERIFY(!out.isOpen());
        }
        QCOMPARE(readFile(path), want);

        // Abandoned three ways: the old file stays and nothing else is left.
        for (int way = 0; way < 3; ++way) {
            {
                CFileWrite out(path);
                QVERIFY(out.open());
                out.write("half");
                if (way == 0)
                    out.abort();
                else if (way == 1)
                    out.close();
            }
            QCOMPARE(readFile(path), want);
            QCOMPARE(filesIn(tmp.path()), QStringList{"stream.txt"});
        }
    }

    // A PDF drawn straight onto the streaming form: the painter's end does not close the device, so
    // the commit still decides.
    void pdfWriterDrawsOnIt()
    {
        QTemporaryDir tmp;
        const QString path = tmp.path() + "/out.pdf";
        QVERIFY(CFileWrite::writeFile(path, kOld));
        for (bool commit : {false, true}) {
            CFileWrite out(path);
            QVERIFY(out.open());
            {
                QPdfWriter pdf(&out);
                pdf.setPageSize(QPageSize(QPageSize::A4));
                QPainter painter(&pdf);
                QVERIFY(painter.isActive());
                painter.drawRect(100, 100, 2000, 1000);
                painter.drawText(200, 600, QStringLiteral("topology"));
                QVERIFY(pdf.newPage());
                painter.drawEllipse(300, 300, 900, 900);
                QVERIFY(painter.end());
            }
            QVERIFY(out.isOpen());
            if (commit)
                QVERIFY2(out.commit(), qPrintable(out.errorString()));
            else
                out.abort();
        }
        const QByteArray pdf = readFile(path);
        QVERIFY(pdf.startsWith("%PDF-"));
        QVERIFY(pdf.trimmed().endsWith("%%EOF"));
        QCOMPARE(filesIn(tmp.path()), QStringList{"out.pdf"});
    }

    // Written as root over another user's file: mode the replaced file's (0600 for the private files),
    // whichever way the file is written. In a folder of root's the owner and group stay the replaced
    // file's; in the user's folder the file is written as that user, whose own group it takes where the
    // user may not give it the old one (and the write goes on).
    void rootKeepsTheReplacedFilesOwner_data()
    {
        QTest::addColumn<int>("form");
        QTest::addColumn<bool>("ownerOnly");
        QTest::addColumn<int>("wantMode");
        QTest::addColumn<int>("folderOwner");
        QTest::addColumn<int>("oldGroup");
        QTest::addColumn<int>("wantGroup");
        QTest::newRow("one call") << int(OneCall) << false << 0640 << 0 << 27 << 27;
        QTest::newRow("streaming") << int(Streaming) << false << 0640 << 0 << 27 << 27;
        QTest::newRow("settings") << int(Settings) << false << 0640 << 0 << 27 << 27;
        QTest::newRow("settings, owner only") << int(Settings) << true << 0600 << 0 << 27 << 27;
        QTest::newRow("one call, owner only") << int(OneCall) << true << 0600 << 0 << 27 << 27;
        QTest::newRow("user's folder, one call") << int(OneCall) << false << 0640 << int(kOperator) << 27 << int(kOperator);
        QTest::newRow("user's folder, streaming") << int(Streaming) << false << 0644 << int(kOperator) << int(kOperator) << int(kOperator);
        QTest::newRow("user's folder, settings, owner only") << int(Settings) << true << 0600 << int(kOperator) << 27 << int(kOperator);
    }
    void rootKeepsTheReplacedFilesOwner()
    {
        QFETCH(int, form);
        QFETCH(bool, ownerOnly);
        QFETCH(int, wantMode);
        QFETCH(int, folderOwner);
        QFETCH(int, oldGroup);
        QFETCH(int, wantGroup);
        if (::geteuid() != 0)
            QSKIP("needs root to give files to another user");
        QTemporaryDir tmp;
        giveTo(tmp.path(), uid_t(folderOwner), gid_t(folderOwner));
        const QString path = tmp.path() + "/localconf.ini";
        QVERIFY(CFileWrite::writeFile(path, "old=1\n"));
        giveTo(path, kOperator, gid_t(oldGroup));
        QVERIFY(::chmod(QFile::encodeName(path).constData(), mode_t(wantMode)) == 0);
        QString error;
        QVERIFY2(writeAs(Form(form), path, "new=2\n", ownerOnly ? CFileWrite::OwnerOnly : CFileWrite::KeepMode, &error),
                 qPrintable(error));
        QVERIFY(readFile(path).contains("new"));
        const struct stat st = lstatOf(path);
        QCOMPARE(st.st_uid, kOperator);
        QCOMPARE(int(st.st_gid), wantGroup);
        QCOMPARE(int(st.st_mode & 07777), wantMode);
        QCOMPARE(filesIn(tmp.path()), QStringList{"localconf.ini"});
    }

    // A new file as root is made as the user the path gives, whatever folder the client runs in: the
    // folder's owner where it is a user's, root where the whole path is root's.
    void rootsNewFileOwner_data()
    {
        QTest::addColumn<int>("workOwner");
        QTest::addColumn<int>("folderOwner");
        QTest::addColumn<int>("wantOwner");
        QTest::newRow("the working folder's owner's folder") << int(kOperator) << int(kOperator) << int(kOperator);
        QTest::newRow("another user's folder") << int(kOperator) << int(kOther) << int(kOther);
        QTest::newRow("run from root's folder") << 0 << int(kOperator) << int(kOperator);
        QTest::newRow("root's folder") << int(kOperator) << 0 << 0;
    }
    void rootsNewFileOwner()
    {
        QFETCH(int, workOwner);
        QFETCH(int, folderOwner);
        QFETCH(int, wantOwner);
        if (::geteuid() != 0)
            QSKIP("needs root to give files to another user");
        QTemporaryDir work, folder;
        giveTo(work.path(), uid_t(workOwner), gid_t(workOwner));
        giveTo(folder.path(), uid_t(folderOwner), gid_t(folderOwner));
        InFolder in(work.path());
        for (int form : {int(OneCall), int(Streaming), int(Settings)}) {
            const QString path = folder.path() + QStringLiteral("/new%1.ini").arg(form);
            QString error;
            QVERIFY2(writeAs(Form(form), path, "k=v\n", CFileWrite::KeepMode, &error), qPrintable(error));
            const struct stat st = lstatOf(path);
            QCOMPARE(int(st.st_uid), wantOwner);
            QCOMPARE(int(st.st_gid), wantOwner);
        }
        // A file made afresh for its caller to rename follows the same rule.
        const QString fresh = folder.path() + "/export.zip.temp";
        QVERIFY(CFileWrite::writeFresh(fresh, "zip", nullptr, CFileWrite::OwnerOnly));
        QCOMPARE(int(lstatOf(fresh).st_uid), wantOwner);
        QCOMPARE(int(lstatOf(fresh).st_mode & 07777), 0600);
    }

    // A link at the target is followed only when the writer or the folder's owner made it; anyone
    // else's is refused and stays, whether it points to a file or to nothing. Run as root, a followed
    // link is followed as the folder's owner: into a folder of root's that user cannot write, nothing is
    // made or changed.
    void linksAtTheTarget_data()
    {
        QTest::addColumn<int>("linkOwner");
        QTest::addColumn<bool>("dangling");
        QTest::addColumn<int>("victimsOwner");
        QTest::addColumn<bool>("followed");
        QTest::newRow("the writer's") << 0 << false << int(kOperator) << true;
        QTest::newRow("the folder owner's") << int(kOperator) << false << int(kOperator) << true;
        QTest::newRow("another user's") << int(kOther) << false << int(kOperator) << false;
        QTest::newRow("the writer's, dangling") << 0 << true << int(kOperator) << true;
        QTest::newRow("the folder owner's, dangling") << int(kOperator) << true << int(kOperator) << true;
        QTest::newRow("another user's, dangling") << int(kOther) << true << int(kOperator) << false;
        QTest::newRow("the folder owner's, into root's folder") << int(kOperator) << false << 0 << false;
        QTest::newRow("the folder owner's, dangling into root's folder") << int(kOperator) << true << 0 << false;
    }
    void linksAtTheTarget()
    {
        QFETCH(int, linkOwner);
        QFETCH(bool, dangling);
        QFETCH(int, victimsOwner);
        QFETCH(bool, followed);
        if (::geteuid() != 0)
            QSKIP("needs root to make links of other users");
        QTemporaryDir shared, victims;
        giveTo(shared.path(), kOperator, kOperator);
        // The writer is root and the folder the operator's, so the three owners differ.
        for (int form : {int(OneCall), int(Streaming), int(Settings)}) {
            const QString victim = victims.path() + QStringLiteral("/victim%1.ini").arg(form);
            if (!dangling) {
                QVERIFY(CFileWrite::writeFile(victim, "victim=whole\n"));
                giveTo(victim, uid_t(victimsOwner), gid_t(victimsOwner));
            }
            const QString link = shared.path() + QStringLiteral("/device%1.csv").arg(form);
            QVERIFY(QFile::link(victim, link));
            giveTo(link, uid_t(linkOwner), uid_t(linkOwner));
            giveTo(victims.path(), uid_t(victimsOwner), gid_t(victimsOwner));
            QString error;
            const bool written = writeAs(Form(form), link, "export=new\n", CFileWrite::KeepMode, &error);
            giveTo(victims.path(), 0, 0);
            QCOMPARE(written, followed);
            QVERIFY(S_ISLNK(lstatOf(link).st_mode));
            if (followed) {
                QVERIFY(readFile(victim).contains("export"));
            } else {
                if (linkOwner == int(kOther))
                    QCOMPARE(error, QStringLiteral("%1 is a link of another user").arg(link));
                else
                    QCOMPARE(error, qt_error_string(EACCES));
                QCOMPARE(readFile(victim), dangling ? QByteArray() : QByteArray("victim=whole\n"));
                QCOMPARE(QFileInfo::exists(victim), !dangling);
                const QStringList made = QStringList({"victim0.ini", "victim1.ini", "victim2.ini"}).mid(0, form + 1);
                QCOMPARE(filesIn(victims.path()), dangling ? QStringList() : made);
            }
        }
    }

    // A name made afresh for its caller to rename (a ".temp"): a link planted there is removed, never
    // followed, and a stale file is not reused.
    void freshFileNeverFollowsALink_data()
    {
        QTest::addColumn<int>("planted"); // 0 link to a file, 1 dangling link, 2 stale file
        QTest::newRow("link to a file") << 0;
        QTest::newRow("dangling link") << 1;
        QTest::newRow("stale file") << 2;
    }
    void freshFileNeverFollowsALink()
    {
        QFETCH(int, planted);
        QTemporaryDir tmp;
        const QString victim = tmp.path() + "/victim";
        const QString temp = tmp.path() + "/out.zip.temp";
        if (planted == 0)
            QVERIFY(CFileWrite::writeFile(victim, kOld));
        if (planted == 2)
            QVERIFY(CFileWrite::writeFile(temp, QByteArray(100, 's')));
        else
            QVERIFY(QFile::link(victim, temp));
        QString error;
        QVERIFY2(CFileWrite::writeFresh(temp, "zip", &error), qPrintable(error));
        QVERIFY(S_ISREG(lstatOf(temp).st_mode));
        QCOMPARE(readFile(temp), QByteArray("zip"));
        QCOMPARE(readFile(victim), planted == 0 ? kOld : QByteArray());
        QCOMPARE(QFileInfo::exists(victim), planted == 0);
    }

    // The name is removed, then made anew: another process that links a file of its choice to the name in
    // between must not get that file written. The race is run until it has had its chances.
    void freshFileNeverTakesALinkedName()
    {
        QTemporaryDir tmp;
        const QString victim = tmp.path() + "/victim";
        const QString temp = tmp.path() + "/out.zip.temp";
        QVERIFY(CFileWrite::writeFile(victim, kOld));
        const struct stat victimStat = lstatOf(victim);
        std::atomic<bool> stop{false};
        std::atomic<int> linked{0};
        std::thread linker([&] {
            const QByteArray from = QFile::encodeName(victim), to = QFile::encodeName(temp);
            while (!stop.load())
                if (::link(from.constData(), to.constData()) == 0)
                    ++linked;
        });
        int made = 0, tookVictim = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        for (int round = 0; round < 20000 && std::chrono::steady_clock::now() < end; ++round) {
            const int fd = CFileWrite::createFresh(temp);
            if (fd < 0)
                continue; // the linker was quicker: refused, as it should be
            ++made;
            struct stat st {};
            if (::fstat(fd, &st) == 0 && st.st_dev == victimStat.st_dev && st.st_ino == victimStat.st_ino)
                ++tookVictim;
            ::close(fd);
        }
        stop.store(true);
        linker.join();
        QVERIFY2(linked.load() > 0 && made > 0, "the race never ran");
        QCOMPARE(tookVictim, 0);
        QCOMPARE(readFile(victim), kOld);
    }

    // A link to a file stays a link; the file it names is replaced.
    void symlinkTargetReplaced()
    {
        QTemporaryDir tmp;
        QVERIFY(CFileWrite::writeFile(tmp.path() + "/real.ini", kOld));
        QVERIFY(QFile::link(tmp.path() + "/real.ini", tmp.path() + "/link.ini"));
        QVERIFY(CFileWrite::writeFile(tmp.path() + "/link.ini", "new\n"));
        QVERIFY(QFileInfo(tmp.path() + "/link.ini").isSymLink());
        QCOMPARE(readFile(tmp.path() + "/real.ini"), QByteArray("new\n"));
    }

    // The rename itself refused (a folder in the target's place): the temporary file goes.
    void renameRefused()
    {
        QTemporaryDir tmp;
        QVERIFY(QDir(tmp.path()).mkpath("target/inside"));
        QString error;
        QVERIFY(!CFileWrite::writeFile(tmp.path() + "/target", "data", &error));
        QCOMPARE(error, qt_error_string(EISDIR));
        QCOMPARE(filesIn(tmp.path()), QStringList());
        QVERIFY(QFileInfo(tmp.path() + "/target/inside").isDir());

        // A folder that does not exist: refused at create.
        CFileWrite out(tmp.path() + "/missing/file");
        QVERIFY(!out.open());
        QCOMPARE(out.errorString(), qt_error_string(ENOENT));
        QVERIFY(!out.commit());
        QCOMPARE(out.errorString(), qt_error_string(ENOENT));
    }

    // A finished download that cannot take the name: it goes, and the old file stays whole.
    void adoptRefused_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("err");
        QTest::newRow("a folder in the target's place") << "target" << EISDIR;
        QTest::newRow("another folder") << "elsewhere/out.bin" << EXDEV;
        QTest::newRow("a link of another user") << "link.bin" << 0;
    }
    void adoptRefused()
    {
        QFETCH(QString, target);
        QFETCH(int, err);
        QTemporaryDir tmp;
        QVERIFY(QDir(tmp.path()).mkpath("target/inside"));
        QVERIFY(QDir(tmp.path()).mkpath("elsewhere"));
        QVERIFY(CFileWrite::writeFile(tmp.path() + "/elsewhere/out.bin", kOld));
        const QString part = tmp.path() + "/.out.bin.x1.part";
        QVERIFY(CFileWrite::writeFile(part, "new\n"));
        if (!err) {
            if (::geteuid() != 0)
                QSKIP("a link of another user needs root to make");
            // Open to all, so that the link's owner (whose identity a run as root takes there) sees it.
            QCOMPARE(::chmod(QFile::encodeName(tmp.path()).constData(), 0755), 0);
            QVERIFY(QFile::link(tmp.path() + "/elsewhere/out.bin", tmp.path() + "/link.bin"));
            QCOMPARE(::lchown(QFile::encodeName(tmp.path() + "/link.bin").constData(), 4242, 4242), 0);
        }
        QString error;
        QVERIFY(!CFileWrite::adoptFile(part, tmp.path() + "/" + target, &error));
        if (err)
            QCOMPARE(error, qt_error_string(err));
        else
            QVERIFY2(error.contains("is a link of another user"), qPrintable(error));
        QVERIFY(err || QFileInfo(tmp.path() + "/link.bin").isSymLink());
        QVERIFY(!QFileInfo::exists(part));
        QVERIFY(QFileInfo(tmp.path() + "/target/inside").isDir());
        QCOMPARE(readFile(tmp.path() + "/elsewhere/out.bin"), kOld);
    }

    // After the commit the settings object still reads what it wrote, also once the update its
    // changes posted has come round (it would re-read its vanished temporary file).
    void reads_data()
    {
        // What stands at the name read: "file", "big" (a byte over the limit), "folder", "pipe", "link to a
        // pipe", "device" (a link to /dev/zero), "device node" (/dev/zero's, made here), "missing", "other's link" (run as root: a link of 4343's
        // in a shared folder of root's, to a file 4343 may read).
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("error");
        QTest::newRow("file") << "file" << 0;
        QTest::newRow("larger than asked for") << "big" << int(EFBIG);
        QTest::newRow("folder") << "folder" << int(EISDIR);
        QTest::newRow("pipe") << "pipe" << int(EINVAL);
        QTest::newRow("link to a pipe") << "link to a pipe" << int(EINVAL);
        QTest::newRow("link to a device") << "device" << int(EINVAL);
        QTest::newRow("device node") << "device node" << int(EINVAL);
        QTest::newRow("missing") << "missing" << int(ENOENT);
        QTest::newRow("another user's link in a shared folder") << "other's link" << int(EACCES);
    }
    // A read takes a regular file only, and follows a link only as a write would: a pipe or a device is
    // never opened (a pipe would hold the caller, opening a device may itself do something, and /dev/zero
    // has no end), a folder neither.
    void reads()
    {
        QFETCH(QString, kind);
        QFETCH(int, error);
        if ((kind == "other's link" || kind == "device node") && ::geteuid() != 0)
            QSKIP("needs root to plant another user's link or a device node");
        QTemporaryDir dir;
        const QString path = dir.filePath("data.ini");
        const QByteArray data = "[a]\nb=c\n";
        const qint64 limit = kind == "big" ? data.size() - 1 : 1024;
        QScopedPointer<PipeProbe> probe;
        if (kind == "file" || kind == "big") {
            QVERIFY(CFileWrite::writeFile(path, data));
        } else if (kind == "folder") {
            QVERIFY(QDir().mkpath(path));
        } else if (kind == "pipe") {
            probe.reset(new PipeProbe(path, data));
        } else if (kind == "link to a pipe") {
            probe.reset(new PipeProbe(dir.filePath("pipe"), data));
            QVERIFY(QFile::link(dir.filePath("pipe"), path));
        } else if (kind == "device") {
            QVERIFY(QFile::link("/dev/zero", path));
        } else if (kind == "device node") {
            QVERIFY(::mknod(QFile::encodeName(path).constData(), S_IFCHR | 0666, makedev(1, 5)) == 0);
        } else if (kind == "other's link") {
            QVERIFY(CFileWrite::writeFile(dir.filePath("readable"), data));
            QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 01777) == 0);
            QVERIFY(QFile::link(dir.filePath("readable"), path));
            giveTo(path, kOther, kOther);
        }
        // /dev/zero itself is not watched: any process may open it meanwhile.
        QScopedPointer<OpenWatch> watch;
        if (kind == "folder" || kind == "pipe" || kind == "link to a pipe" || kind == "device node") {
            watch.reset(new OpenWatch(kind == "link to a pipe" ? dir.filePath("pipe") : path));
            QVERIFY(watch->watching());
        }
        QByteArray bytes = "untouched";
        int got = 0;
        const bool read = CFileWrite::readFile(path, limit, &bytes, &got);
        if (probe)
            QVERIFY2(!probe->opened(), "the pipe was opened");
        if (watch)
            QVERIFY2(!watch->opened(), "it was opened");
        QCOMPARE(got, error);
        QCOMPARE(read, error == 0);
        QCOMPARE(bytes, error == 0 ? data : QByteArray("untouched"));
    }

    void settingsKeepTheirValues()
    {
        QTemporaryDir tmp;
        const QString path = tmp.path() + "/s.ini";
        CSettingsWrite write(path);
        QVERIFY(write.begin());
        QSettings next(write.tempPath(), QSettings::IniFormat);
        next.setValue("group/k", "v");
        next.setValue("top", 7);
        QVERIFY(write.commit(next));
        QCoreApplication::processEvents();
        QCOMPARE(next.value("group/k").toString(), QStringLiteral("v"));
        QCOMPARE(next.value("top").toInt(), 7);
        QCOMPARE(filesIn(tmp.path()), QStringList{"s.ini"});
        QSettings back(path, QSettings::IniFormat);
        QCOMPARE(back.value("group/k").toString(), QStringLiteral("v"));
    }

    // Writers keep their temporary files from a start that sweeps the leftovers of interrupted writes,
    // which happens in the account's own folder alone: there a writer holds the folder's shared lock
    // from its temporary file to its rename, and one that opens while a sweep holds it exclusive waits
    // for it and then holds it. In any other folder (an export) nothing is swept and nothing is locked,
    // so another account that holds that folder's lock holds up no write. The sweep, or the other
    // account, is a lock taken here on the folder, let go a moment after the writer opened the folder.
    void folderLockedOnlyWhereSwept_data()
    {
        QTest::addColumn<int>("form");
        QTest::addColumn<QString>("where");   // "own", "own through a link" or "export"
        QTest::addColumn<bool>("heldBefore");
        QTest::addColumn<bool>("writerHolds");
        QTest::newRow("own folder, a file") << int(Streaming) << "own" << false << true;
        QTest::newRow("own folder, settings") << int(Settings) << "own" << false << true;
        QTest::newRow("own folder named through a link") << int(Streaming) << "own through a link" << false << true;
        QTest::newRow("own folder while a sweep holds it") << int(Streaming) << "own" << true << true;
        QTest::newRow("own folder while a sweep holds it, settings") << int(Settings) << "own" << true << true;
        QTest::newRow("export folder, a file") << int(Streaming) << "export" << false << false;
        QTest::newRow("export folder, settings") << int(Settings) << "export" << false << false;
        QTest::newRow("export folder another account holds") << int(Streaming) << "export" << true << false;
    }
    void folderLockedOnlyWhereSwept()
    {
        QFETCH(int, form);
        QFETCH(QString, where);
        QFETCH(bool, heldBefore);
        QFETCH(bool, writerHolds);
        QTemporaryDir tmp;
        const QString own = tmp.filePath("own"), exported = tmp.filePath("export");
        QVERIFY(QDir().mkpath(own) && QDir().mkpath(exported));
        QVERIFY(QFile::link(own, tmp.filePath("link")));
        CFileWrite::setSweptFolder(own);
        const auto unset = qScopeGuard([] { CFileWrite::setSweptFolder(QString()); });
        const QString folder = where == "export" ? exported : where == "own" ? own : tmp.filePath("link");
        const QString path = folder + "/localconf.ini";

        const int holder = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        QVERIFY(holder >= 0);
        std::thread release;
        if (heldBefore) {
            QCOMPARE(::flock(holder, LOCK_EX | LOCK_NB), 0);
            auto watch = std::make_shared<OpenWatch>(folder);
            QVERIFY(watch->watching());
            release = std::thread([watch, holder] {
                const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                while (!watch->opened() && std::chrono::steady_clock::now() < end)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                // Past the writer's first try, well within the second it waits.
                std::this_thread::sleep_for(std::chrono::milliseconds(150));
                ::flock(holder, LOCK_UN);
            });
        }
        OpenWriter writer(Form(form), path);
        if (release.joinable())
            release.join();
        ::close(holder);
        QVERIFY(writer.open());
        QCOMPARE(!folderFree(folder), writerHolds);
        QVERIFY(writer.commit("key", "value"));
        QVERIFY(folderFree(folder));
        QCOMPARE(QSettings(path, QSettings::IniFormat).value("key").toString(), QStringLiteral("value"));
        QCOMPARE(filesIn(folder), QStringList{"localconf.ini"});
    }

    // Two writers in the account's folder at once (a settings file and a drawing) share its lock: the
    // second takes it beside the first, and holds it after the first is done.
    void writersShareTheFolderLock()
    {
        QTemporaryDir tmp;
        CFileWrite::setSweptFolder(tmp.path());
        const auto unset = qScopeGuard([] { CFileWrite::setSweptFolder(QString()); });
        OpenWriter settings(Settings, tmp.filePath("localconf.ini"));
        OpenWriter drawing(Streaming, tmp.filePath("tamo.topo"));
        QVERIFY(settings.open() && drawing.open());
        QVERIFY(!folderFree(tmp.path()));
        QVERIFY(settings.commit("key", "value"));
        QVERIFY(!folderFree(tmp.path()));
        QVERIFY(drawing.commit("key", "value"));
        QVERIFY(folderFree(tmp.path()));
        QCOMPARE(filesIn(tmp.path()), (QStringList{"localconf.ini", "tamo.topo"}));
    }

    // The file system runs out: at create (no inode), mid-write (more than fits, written as it
    // goes) and at the commit (small data held until the final flush).
    void fullFileSystem_data()
    {
        QTest::addColumn<int>("form"); // 0 one call, 1 streaming, 2 settings
        QTest::addColumn<int>("point");
        QTest::addColumn<int>("size");
        const int big = 512 * 1024;
        const int small = 8 * 1024;
        for (int form = 0; form < 3; ++form) {
            const char *name = form == 0 ? "one call" : form == 1 ? "streaming" : "settings";
            QTest::addRow("%s, at create", name) << form << int(FullFs::Create) << small;
            QTest::addRow("%s, mid-write", name) << form << int(FullFs::Write) << big;
            QTest::addRow("%s, at commit", name) << form << int(FullFs::Write) << small;
        }
    }
    void fullFileSystem()
    {
        QFETCH(int, form);
        QFETCH(int, point);
        QFETCH(int, size);
        FULLFS_REQUIRE();
        QTemporaryDir tmp;
        FullFs fs(tmp.path());
        QVERIFY2(fs.ok(), qPrintable(fs.error()));
        QVERIFY(fs.put("target", kOld, 0640));
        QVERIFY(fs.failAt(FullFs::Point(point)));

        const QString path = fs.path("target");
        const QByteArray data(size, 'n');
        QString error;
        bool ok = true;
        if (form == 0) {
            ok = CFileWrite::writeFile(path, data, &error);
        } else if (form == 1) {
            CFileWrite out(path);
            bool opened = out.open();
            bool wrote = true;
            for (int at = 0; opened && at < size; at += 1000)
                wrote = out.write(data.mid(at, 1000)) >= 0 && wrote;
            ok = out.commit();
            error = out.errorString();
            if (point == FullFs::Create)
                QVERIFY(!opened);
            else if (size > 64 * 1024)
                QVERIFY(!wrote); // told at the write, not only at the end
        } else {
            CSettingsWrite write(path);
            if (write.begin()) {
                QSettings next(write.tempPath(), QSettings::IniFormat);
                for (int i = 0; i < size / 64; ++i)
                    next.setValue(QStringLiteral("key%1").arg(i), QString(50, 'v'));
                ok = write.commit(next);
            } else {
                ok = false;
                QCOMPARE(point, int(FullFs::Create));
            }
            error = write.errorString();
        }
        QVERIFY(!ok);
        if (form != 2 || point == FullFs::Create)
            QCOMPARE(error, qt_error_string(ENOSPC));
        else
            QVERIFY(!error.isEmpty());
        QCOMPARE(fs.read("target"), kOld);
        QCOMPARE(int(modeOf(path)), 0640);
        QCOMPARE(fs.files(), QStringList{"target"});

        // With room again the same write succeeds.
        QVERIFY(fs.release());
        QVERIFY(CFileWrite::writeFile(path, data, &error));
        QCOMPARE(fs.read("target"), data);
        QCOMPARE(fs.files(), QStringList{"target"});
    }
};

QTEST_MAIN(TestFileWrite)
#include "tst_filewrite.moc"
