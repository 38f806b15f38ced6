// The file log: levels, record layout, folders, appending, rotation and the orderly stop.
#include "core/boost_logger.h"
#include "core/logfolder.h"
#include "support/fullfs.h"
#include "support/scopedenglish.h"

#include <QtTest>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QStringList logFiles(const QString &dir)
{
    return QDir(dir).entryList({QStringLiteral("*.log")}, QDir::Files, QDir::Name);
}

QString todayName(int counter)
{
    return QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) + QLatin1Char('_')
        + QString::number(counter) + QStringLiteral(".log");
}

QStringList readLines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

constexpr uid_t kOperator = 4242;
constexpr uid_t kOther = 4343;

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

struct stat lstatOf(const QString &path)
{
    struct stat st {};
    if (::lstat(native(path).constData(), &st) != 0)
        st.st_ino = 0;
    return st;
}

QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(data), qint64(data.size()));
}

// The wall clock the log names its files by, set by a test while it lives.
std::atomic<int64_t> gFakeNow{0};
int64_t fakeNow()
{
    return gFakeNow.load();
}
struct ScopedClock {
    explicit ScopedClock(const QDateTime &at)
    {
        set(at);
        LogFolder::setClock(&fakeNow);
    }
    ~ScopedClock() { LogFolder::setClock(nullptr); }
    void set(const QDateTime &at) { gFakeNow = at.toSecsSinceEpoch(); }
};

QString nameOn(const QDate &day, int counter)
{
    return day.toString(QStringLiteral("yyyyMMdd")) + QLatin1Char('_') + QString::number(counter)
        + QStringLiteral(".log");
}

// The working folder for one test, put back however the test ends.
struct ScopedCurrentFolder {
    explicit ScopedCurrentFolder(const QString &path) : old(QDir::currentPath()) { QDir::setCurrent(path); }
    ~ScopedCurrentFolder() { QDir::setCurrent(old); }
    const QString old;
};

// Points gLogger at a logger for one test and takes it away again.
struct ScopedGlobalLogger {
    explicit ScopedGlobalLogger(logger_iface *logger) { gLogger = logger; }
    ~ScopedGlobalLogger() { gLogger = nullptr; }
};

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM").
qint64 residentKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').first().toLongLong();
    return -1;
}

// The peak resident size starts again from the present one.
bool resetPeakResident()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

// The log's disk while a test makes it slow: 10 ms for each record.
std::atomic<bool> gSlowDisk{false};
void slowDisk()
{
    if (gSlowDisk.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

} // namespace

class TestLogger : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void levels_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<QStringList>("written");
        const QStringList all{"debug", "info", "warn", "error", "critical"};
        QTest::newRow("0 writes everything") << 0 << all;
        QTest::newRow("negative writes everything") << -7 << all;
        QTest::newRow("2 from warn up") << 2 << QStringList{"warn", "error", "critical"};
        QTest::newRow("3 error and critical") << 3 << QStringList{"error", "critical"};
        QTest::newRow("4 critical only") << 4 << QStringList{"critical"};
        QTest::newRow("5 nothing") << 5 << QStringList{};
    }
    void levels()
    {
        QFETCH(int, level);
        QFETCH(QStringList, written);
        QTemporaryDir tmp;
        const std::string dir = (tmp.path() + "/log").toStdString();
        boost_logger logger(dir);
        logger.init();
        logger.set_level(level);
        QCOMPARE(logger.get_level(), level);
        logger.debug("m-debug");
        logger.info("m-info");
        logger.warn("m-warn");
        logger.error("m-error");
        logger.critical("m-critical");
        logger.stop();

        QStringList seen;
        const QRegularExpression sev(QStringLiteral("\\]\\[([a-z]+)\\] m-"));
        for (const QString &line : readLines(QString::fromStdString(dir) + "/" + todayName(0))) {
            const auto m = sev.match(line);
            if (m.hasMatch())
                seen << m.captured(1);
        }
        QCOMPARE(seen, written);
    }

    void startingLevelIsThree()
    {
        QTemporaryDir tmp;
        boost_logger logger((tmp.path() + "/log").toStdString());
        QCOMPARE(logger.get_level(), 3);
        // A level set before init is the one init filters with.
        logger.set_level(1);
        logger.init();
        QCOMPARE(logger.get_level(), 1);
        logger.debug("hidden");
        logger.info("shown");
        logger.stop();
        const QStringList lines = readLines(tmp.path() + "/log/" + todayName(0));
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines.at(0).endsWith("[info] shown"));
        QVERIFY(lines.at(1).endsWith("[warn] boost logger stoping"));
    }

    // One record through the call-site macro, matched as a whole line.
    void recordLayout()
    {
        QTemporaryDir tmp;
        const std::string dir = (tmp.path() + "/log").toStdString();
        boost_logger logger(dir);
        logger.init();
        logger.set_level(0);
        {
            ScopedGlobalLogger scoped(&logger);
            ZLOG_INFO("LOCAL CONFIG INIT");
            ZLOG_ERROR("code " << 60005 << ", ip " << std::string("127.0.0.1"));
        }
        logger.stop();

        const QStringList lines = readLines(QString::fromStdString(dir) + "/" + todayName(0));
        QCOMPARE(lines.size(), 3);
        const QString head = QStringLiteral(
            "^\\[\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{6}\\]\\[tst_logger:0x[0-9a-f]{8}:(\\d+)\\]");
        const QRegularExpression first(head + QStringLiteral(
            "\\[info\\] \\[tests/core/tst_logger\\.cpp:\\d+:TestLogger::recordLayout\\] LOCAL CONFIG INIT$"));
        const QRegularExpression second(head + QStringLiteral(
            "\\[error\\] \\[tests/core/tst_logger\\.cpp:\\d+:TestLogger::recordLayout\\] code 60005, ip 127\\.0\\.0\\.1$"));
        const auto m1 = first.match(lines.at(0));
        const auto m2 = second.match(lines.at(1));
        QVERIFY2(m1.hasMatch(), qPrintable(lines.at(0)));
        QVERIFY2(m2.hasMatch(), qPrintable(lines.at(1)));
        // The record number runs on over the whole process.
        QCOMPARE(m2.captured(1).toUInt(), m1.captured(1).toUInt() + 1);
        QVERIFY(lines.at(2).contains("[warn] boost logger stoping"));
    }

    void macroWithoutLoggerDoesNothing()
    {
        QVERIFY(gLogger == nullptr);
        int evaluated = 0;
        ZLOG_INFO("never built " << ++evaluated);
        QCOMPARE(evaluated, 0);
    }

    void functionName_data()
    {
        QTest::addColumn<QString>("pretty");
        QTest::addColumn<QString>("name");
        QTest::newRow("free function") << "int main(int, char**)" << "main";
        QTest::newRow("member") << "void CDeviceManage::init()" << "CDeviceManage::init";
        QTest::newRow("const member") << "int CLocalConfig::getVersionInfo(QString, QString&) const"
                                      << "CLocalConfig::getVersionInfo";
        QTest::newRow("template return type") << "std::map<int, std::basic_string<char> > A::f(int)" << "A::f";
        QTest::newRow("constructor") << "CPcapCapture::CPcapCapture()" << "CPcapCapture::CPcapCapture";
        QTest::newRow("lambda") << "CDeviceManage::init()::<lambda()>" << "CDeviceManage::init";
        QTest::newRow("no parenthesis") << "odd" << "odd";
    }
    void functionName()
    {
        QFETCH(QString, pretty);
        QFETCH(QString, name);
        QCOMPARE(QString::fromStdString(zarnlog::functionName(pretty.toStdString().c_str())), name);
    }

    void createsParentFolders()
    {
        QTemporaryDir tmp;
        const QString dir = tmp.path() + "/a/b/log";
        boost_logger logger(dir.toStdString());
        QVERIFY(!QDir(dir).exists());
        logger.init();
        QVERIFY(QDir(dir).exists());
        logger.stop();
    }

    // Run as root from the operator's folder, the log folder and each file the logger opens, the one a
    // new day starts included, are the operator's, or the operator's next run could write no log; from
    // root's own folder they stay root's.
    void rootLogsAsTheFoldersOwner_data()
    {
        QTest::addColumn<int>("folderOwner");
        QTest::newRow("operator's folder") << int(kOperator);
        QTest::newRow("root's own folder") << 0;
    }
    void rootLogsAsTheFoldersOwner()
    {
        QFETCH(int, folderOwner);
        if (::geteuid() != 0)
            QSKIP("needs root to give files to another user");
        QTemporaryDir tmp;
        QVERIFY(::chown(native(tmp.path()).constData(), uid_t(folderOwner), gid_t(folderOwner)) == 0);
        const QString dir = tmp.path() + "/log";
        const QDate day(2026, 3, 9);
        {
            ScopedCurrentFolder here(tmp.path());
            ScopedClock clock(QDateTime(day, QTime(23, 59, 58)));
            boost_logger logger(dir.toStdString());
            logger.init();
            logger.set_level(0);
            logger.info("a line");
            QTRY_VERIFY(QFileInfo::exists(dir + "/" + nameOn(day, 0)));
            clock.set(QDateTime(day.addDays(1), QTime(0, 0, 1)));
            logger.info("the next day");
            logger.stop();
        }
        QCOMPARE(logFiles(dir), (QStringList{nameOn(day, 0), nameOn(day.addDays(1), 0)}));
        for (const QString &path : {dir, dir + "/" + nameOn(day, 0), dir + "/" + nameOn(day.addDays(1), 0)}) {
            const struct stat st = lstatOf(path);
            QCOMPARE(int(st.st_uid), folderOwner);
            QCOMPARE(int(st.st_gid), folderOwner);
        }
    }

    // A link planted at the log folder, or at a folder on its path, leads into a folder only root may
    // write: the log is refused there and nothing is made in that folder.
    void linkOnTheFoldersPath_data()
    {
        QTest::addColumn<QString>("logPath");
        QTest::addColumn<QString>("linkAt");
        QTest::newRow("log folder is the operator's link") << "log" << "log";
        QTest::newRow("log folder is a dangling link") << "log" << "log";
        QTest::newRow("a folder above it is the operator's link") << "op/sub/log" << "op/sub";
    }
    void linkOnTheFoldersPath()
    {
        QFETCH(QString, logPath);
        QFETCH(QString, linkAt);
        if (::geteuid() != 0)
            QSKIP("needs root to plant another user's links");
        QTemporaryDir tmp;
        QVERIFY(::chmod(native(tmp.path()).constData(), 0755) == 0);
        const QString rootOnly = tmp.path() + "/rootonly";
        QVERIFY(QDir().mkdir(rootOnly));
        QVERIFY(::chmod(native(rootOnly).constData(), 0755) == 0);
        const bool dangling = QString::fromLatin1(QTest::currentDataTag()).contains("dangling");
        const QString target = dangling ? rootOnly + "/made" : rootOnly;
        QVERIFY(QDir().mkpath(tmp.path() + "/op"));
        QVERIFY(::chown(native(tmp.path() + "/op").constData(), kOperator, kOperator) == 0);
        const QString link = tmp.path() + "/" + linkAt;
        QVERIFY(::symlink(native(target).constData(), native(link).constData()) == 0);
        QVERIFY(::lchown(native(link).constData(), kOperator, kOperator) == 0);

        boost_logger logger((tmp.path() + "/" + logPath).toStdString());
        bool refused = false;
        try {
            logger.init();
            logger.set_level(0);
            logger.error("where does this go");
            logger.stop();
        } catch (const std::exception &e) {
            refused = true;
            QVERIFY2(QString::fromLocal8Bit(e.what()).contains(tmp.path()), e.what());
        }
        QVERIFY(refused);
        QCOMPARE(QDir(rootOnly).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System), QStringList());
    }

    // Whatever stands at the day's file without being a plain file of one name is left as it is; the
    // records go to the next file, which says what was passed over.
    void trapAtTheDaysFile_data()
    {
        QTest::addColumn<QString>("trap");
        QTest::newRow("operator's link into root's folder") << "link";
        QTest::newRow("operator's dangling link into root's folder") << "dangling";
        QTest::newRow("second name of root's file") << "hardlink";
        QTest::newRow("fifo with a reader") << "fifo";
        QTest::newRow("folder") << "folder";
        // One it may write is still another account's to read and change.
        QTest::newRow("another account's file open to all") << "other's";
        // A run with sudo in the operator's folder leaves root's file behind: the operator's log goes on in
        // the next one.
        QTest::newRow("root's file open to all in the operator's folder") << "root's";
    }
    void trapAtTheDaysFile()
    {
        QFETCH(QString, trap);
        QTemporaryDir tmp;
        const QString dir = tmp.path() + "/log";
        const QString rootOnly = tmp.path() + "/rootonly";
        QVERIFY(QDir().mkpath(dir));
        QVERIFY(QDir().mkpath(rootOnly));
        const QString day = dir + "/" + todayName(0);
        const QString target = rootOnly + "/target";
        const QByteArray original("root's own\n");
        int reader = -1;
        if (trap == "link" || trap == "dangling" || trap == "hardlink") {
            if (trap != "dangling")
                writeFile(target, original);
            if (trap == "hardlink") {
                QVERIFY(::link(native(target).constData(), native(day).constData()) == 0);
            } else {
                QVERIFY(::symlink(native(target).constData(), native(day).constData()) == 0);
                if (::geteuid() == 0)
                    QVERIFY(::lchown(native(day).constData(), kOperator, kOperator) == 0);
            }
        } else if (trap == "other's" || trap == "root's") {
            if (::geteuid() != 0)
                QSKIP("another account's file can only be made as root");
            writeFile(day, original);
            const uid_t owner = trap == "root's" ? 0 : kOther;
            QVERIFY(::chown(native(day).constData(), owner, owner) == 0);
            QVERIFY(::chmod(native(day).constData(), 0666) == 0);
            // Run as root, the log acts as the folder's owner: here the operator.
            if (trap == "root's")
                for (const QString &folder : {tmp.path(), dir})
                    QVERIFY(::chown(native(folder).constData(), kOperator, kOperator) == 0);
        } else if (trap == "fifo") {
            QVERIFY(::mkfifo(native(day).constData(), 0666) == 0);
            reader = ::open(native(day).constData(), O_RDONLY | O_NONBLOCK);
            QVERIFY(reader >= 0);
        } else {
            QVERIFY(QDir().mkdir(day));
        }
        const struct stat before = lstatOf(day);

        {
            boost_logger logger(dir.toStdString());
            logger.init();
            logger.set_level(0);
            for (int i = 0; i < 10; ++i)
                logger.error("record " + std::to_string(i));
            logger.stop();
        }

        const struct stat after = lstatOf(day);
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_mode, before.st_mode);
        if (trap == "other's" || trap == "root's")
            QCOMPARE(contents(day), original);
        else if (trap == "dangling")
            QVERIFY(!QFileInfo::exists(target));
        else if (trap != "fifo" && trap != "folder")
            QCOMPARE(contents(target), original);
        if (reader >= 0) {
            char buf[64];
            QCOMPARE(::read(reader, buf, sizeof buf), ssize_t(0));
            ::close(reader);
        }
        const QStringList lines = readLines(dir + "/" + todayName(1));
        QVERIFY2(lines.size() == 12, qPrintable(lines.join('\n')));
        QVERIFY(lines.first().contains("[warn] [core/logfolder.cpp:"));
        QVERIFY(lines.first().contains(todayName(0) + " is passed over"));
        QVERIFY(lines.at(10).endsWith("[error] record 9"));
        if (trap == "root's") {
            QVERIFY2(lines.first().endsWith("it belongs to uid 0"), qPrintable(lines.first()));
            QCOMPARE(int(lstatOf(dir + "/" + todayName(1)).st_uid), int(kOperator));
        }
    }

    void unusableFolderThrows_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::newRow("parent is a file") << "file/log";
        QTest::newRow("folder is a file") << "file";
    }
    void unusableFolderThrows()
    {
        QFETCH(QString, folder);
        QTemporaryDir tmp;
        QFile blocker(tmp.path() + "/file");
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        boost_logger logger((tmp.path() + "/" + folder).toStdString());
        QVERIFY_EXCEPTION_THROWN(logger.init(), std::exception);
    }

    void appendsOnRestart()
    {
        QTemporaryDir tmp;
        const QString dir = tmp.path() + "/log";
        QVERIFY(QDir().mkpath(dir));
        QFile old(dir + "/" + todayName(0));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("an earlier run\n");
        old.close();

        for (int run = 0; run < 2; ++run) {
            boost_logger logger(dir.toStdString());
            logger.init();
            logger.set_level(0);
            logger.info("run " + std::to_string(run));
            logger.stop();
        }
        QCOMPARE(logFiles(dir), QStringList{todayName(0)});
        const QStringList lines = readLines(dir + "/" + todayName(0));
        QCOMPARE(lines.size(), 5);
        QCOMPARE(lines.at(0), QStringLiteral("an earlier run"));
        QVERIFY(lines.at(1).endsWith("[info] run 0"));
        QVERIFY(lines.at(3).endsWith("[info] run 1"));
    }

    // A restart continues the day's file with the highest number, and a full one is left for the next.
    void restartContinuesTheDaysLastFile_data()
    {
        QTest::addColumn<qint64>("lastSize");
        QTest::addColumn<QString>("written");
        QTest::newRow("room left") << qint64(100) << todayName(1);
        QTest::newRow("last file full") << qint64(10 * 1024 * 1024) << todayName(2);
    }
    void restartContinuesTheDaysLastFile()
    {
        QFETCH(qint64, lastSize);
        QFETCH(QString, written);
        QTemporaryDir tmp;
        const QString dir = tmp.path() + "/log";
        QVERIFY(QDir().mkpath(dir));
        writeFile(dir + "/" + todayName(0), "first\n");
        QFile last(dir + "/" + todayName(1));
        QVERIFY(last.open(QIODevice::WriteOnly));
        QVERIFY(last.resize(lastSize));
        last.close();
        // Another day's file with a higher number is not the day's.
        writeFile(dir + "/" + QDate::currentDate().addDays(-1).toString("yyyyMMdd") + "_7.log", "older\n");

        boost_logger logger(dir.toStdString());
        logger.init();
        logger.set_level(0);
        logger.info("after the restart");
        logger.stop();

        QCOMPARE(contents(dir + "/" + todayName(0)), QByteArray("first\n"));
        const QByteArray tail = contents(dir + "/" + written);
        QVERIFY(tail.contains("[info] after the restart\n"));
        QVERIFY(tail.endsWith("[warn] boost logger stoping\n"));
        if (written == todayName(1))
            QCOMPARE(tail.left(int(lastSize)), QByteArray(int(lastSize), '\0'));
        else
            QCOMPARE(QFileInfo(dir + "/" + todayName(1)).size(), lastSize);
    }

    // At midnight the records move to a file named by the new day, numbered from 0.
    void rotatesAtMidnight()
    {
        QTemporaryDir tmp;
        const QString dir = tmp.path() + "/log";
        const QDate day(2025, 12, 31);
        ScopedClock clock(QDateTime(day, QTime(23, 59, 59)));
        boost_logger logger(dir.toStdString());
        logger.init();
        logger.set_level(0);
        const std::string filler(4000, 'x');
        // Past 10 MiB on the old day first, so the new day's numbering is seen to start again.
        for (int i = 0; i < 2700; ++i)
            logger.info(filler);
        logger.info("last of the year");
        QTRY_VERIFY(contents(dir + "/" + nameOn(day, 1)).contains("last of the year"));
        clock.set(QDateTime(day.addDays(1), QTime(0, 0, 0)));
        logger.info("first of the year");
        logger.stop();

        QCOMPARE(logFiles(dir), (QStringList{nameOn(day, 0), nameOn(day, 1), nameOn(day.addDays(1), 0)}));
        QVERIFY(readLines(dir + "/" + nameOn(day, 1)).last().endsWith("[info] last of the year"));
        const QStringList next = readLines(dir + "/" + nameOn(day.addDays(1), 0));
        QCOMPARE(next.size(), 2);
        QVERIFY(next.first().endsWith("[info] first of the year"));
    }

    // Every queued record reaches the file before stop returns, in order, the stop line last. Fewer
    // records than the queue holds, so none is dropped however slow the disk.
    void stopFlushesQueue()
    {
        QTemporaryDir tmp;
        const QString dir = tmp.path() + "/log";
        boost_logger logger(dir.toStdString());
        logger.init();
        logger.set_level(0);
        const int count = 4000;
        for (int i = 0; i < count; ++i)
            logger.debug("record " + std::to_string(i));
        logger.stop();
        logger.info("after stop");
        const QStringList lines = readLines(dir + "/" + todayName(0));
        QCOMPARE(lines.size(), count + 1);
        QVERIFY(lines.at(count - 1).endsWith("] record " + QString::number(count - 1)));
        QVERIFY(lines.last().endsWith("[warn] boost logger stoping"));
    }

    // A disk far slower than the lines: four threads write 100,000 lines of 6,000 bytes while each
    // record takes 10 ms. What waits is bounded (a queue without a bound held them all, 600 MB), and
    // every line that is not in the file is in a count line of the file. The count comes at most once
    // a second while the drops go on (a count before every record would halve what the disk takes),
    // and once more for the last of them.
    void floodIsBoundedAndCounted()
    {
        QTemporaryDir tmp;
        const QString dir = tmp.path() + "/log";
        boost_logger logger(dir.toStdString());
        logger.init();
        logger.set_level(0);
        logger.info("before the flood");
        QTRY_VERIFY(contents(dir + "/" + todayName(0)).contains("before the flood"));

        const qint64 before = residentKiB("VmRSS");
        QVERIFY(resetPeakResident());
        gSlowDisk = true;
        boost_logger::setBeforeRecord(&slowDisk);
        constexpr int kThreads = 4;
        constexpr int kPerThread = 25000;
        const std::string filler(6000, 'f');
        std::vector<std::thread> threads;
        QElapsedTimer flood;
        flood.start();
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                for (int i = 0; i < kPerThread; ++i)
                    logger.info("t" + std::to_string(t) + " " + std::to_string(i) + " " + filler);
            });
        for (std::thread &thread : threads)
            thread.join();
        const qint64 floodMs = flood.elapsed();
        const qint64 grown = residentKiB("VmHWM") - before;
        gSlowDisk = false;
        logger.stop();
        boost_logger::setBeforeRecord(nullptr);
        // A sanitizer's program keeps freed memory in quarantine: its figure says nothing of the queue.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
        QVERIFY2(grown < 64 * 1024, qPrintable(QString("the flood took %1 MiB").arg(grown / 1024)));
#else
        Q_UNUSED(grown)
#endif

        qint64 written = 0;
        qint64 dropped = 0;
        qint64 countLines = 0;
        // The stop's own line meets the same queue: written or counted too.
        const QRegularExpression line(QStringLiteral("(\\[info\\] t\\d \\d+ f+|\\[warn\\] boost logger stoping)$"));
        const QRegularExpression count(QStringLiteral("\\[warn\\] (\\d+) log lines dropped: the log could not keep up$"));
        for (const QString &name : logFiles(dir)) {
            for (const QString &text : readLines(dir + "/" + name)) {
                if (line.match(text).hasMatch()) {
                    ++written;
                } else {
                    const QRegularExpressionMatch m = count.match(text);
                    if (m.hasMatch()) {
                        dropped += m.captured(1).toLongLong();
                        ++countLines;
                    }
                }
            }
        }
        QVERIFY2(dropped > 0, "no line counted as dropped: the disk kept up, or the count never reached the log");
        QCOMPARE(written + dropped, qint64(kThreads) * kPerThread + 1);
        QVERIFY2(countLines <= floodMs / 1000 + 2, qPrintable(QStringLiteral("%1 count lines over a flood of %2 ms")
                                                                 .arg(countLines)
                                                                 .arg(floodMs)));
    }

    // A line is cut to 4,096 bytes before it is queued, never inside a UTF-8 character.
    void longLineIsCut_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("kept");
        QTest::newRow("one byte characters") << QByteArray(100000, 'a') << QByteArray(4096, 'a');
        // "中" is three bytes: 1,365 of them are 4,095 bytes, the next one would straddle the cut.
        QByteArray wide;
        for (int i = 0; i < 2000; ++i)
            wide += "\xe4\xb8\xad";
        QTest::newRow("three byte characters") << wide << wide.left(1365 * 3);
        QTest::newRow("exactly 4,096 bytes") << QByteArray(4096, 'b') << QByteArray(4096, 'b');
    }
    void longLineIsCut()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, kept);
        QTemporaryDir tmp;
        const QString dir = tmp.path() + "/log";
        boost_logger logger(dir.toStdString());
        logger.init();
        logger.set_level(0);
        logger.info(text.toStdString());
        logger.info("next");
        logger.stop();
        const QList<QByteArray> lines = contents(dir + "/" + todayName(0)).split('\n');
        QVERIFY(lines.size() >= 2);
        const QByteArray first = lines.at(0);
        const int start = first.indexOf("[info] ") + 7;
        QCOMPARE(first.mid(start), kept);
        QVERIFY(lines.at(1).endsWith("[info] next"));
    }

    // The log's folder fills up: the operator is told once, naming the folder and why, while record after
    // record fails; a record written after space is freed ends that, and the next failure is told again.
    void fullFolderIsToldOnce()
    {
        FULLFS_REQUIRE();
        QTemporaryDir tmp;
        FullFs fs(tmp.path());
        QVERIFY2(fs.ok(), qPrintable(fs.error()));
        const QString dir = fs.path(QStringLiteral("log"));
        boost_logger logger(dir.toStdString());
        logger.init();
        logger.set_level(0);
        std::mutex mutex;
        QVector<QPair<QString, int>> told;
        const auto toldSoFar = [&] {
            std::lock_guard<std::mutex> lock(mutex);
            return told;
        };
        logger.tellWriteFailures([&](const QString &folder, int error) {
            std::lock_guard<std::mutex> lock(mutex);
            told.append({folder, error});
        });
        const QString file = dir + "/" + todayName(0);
        const std::string filler(500, 'x');
        logger.info("room enough");
        QTRY_VERIFY(contents(file).contains("room enough"));

        for (int failure = 1; failure <= 2; ++failure) {
            QVERIFY(fs.failAt(FullFs::Write, 0));
            for (int i = 0; i < 40; ++i)
                logger.info(std::to_string(i) + " " + filler);
            QTRY_COMPARE(toldSoFar().size(), failure);
            // Every later record fails too, and says nothing more.
            for (int i = 0; i < 40; ++i)
                logger.info(std::to_string(i) + " " + filler);
            QTest::qWait(300);
            QCOMPARE(toldSoFar().size(), failure);
            QCOMPARE(toldSoFar().last(), qMakePair(dir, int(ENOSPC)));

            QVERIFY(fs.release());
            logger.info("written again " + std::to_string(failure));
            QTRY_VERIFY(contents(file).contains(QByteArray("written again ") + QByteArray::number(failure)));
            QCOMPARE(toldSoFar().size(), failure);
        }
        logger.tellWriteFailures(nullptr);
        logger.stop();

        const ScopedEnglish english(true);
        QVERIFY(english.ok());
        const QString text = boost_logger::writeFailureText(dir, ENOSPC);
        QVERIFY2(text.contains(dir) && text.contains(QStringLiteral("disk is full")), qPrintable(text));
    }

    // Threads still logging while the logger stops: each thread's records reach the file in order with
    // no gap, and none that was written before stop began is missing. Run over many stops, since a
    // record lost there is lost only now and then.
    void stopWhileOthersLog()
    {
        for (int round = 0; round < 20; ++round) {
            QTemporaryDir tmp;
            const QString dir = tmp.path() + "/log";
            boost_logger logger(dir.toStdString());
            logger.init();
            logger.set_level(0);
            constexpr int kThreads = 3;
            std::atomic<int> written[kThreads];
            std::atomic<bool> quit{false};
            std::vector<std::thread> threads;
            for (int t = 0; t < kThreads; ++t) {
                written[t] = -1;
                threads.emplace_back([&, t] {
                    for (int i = 0; !quit.load(); ++i) {
                        logger.info("t" + std::to_string(t) + " " + std::to_string(i));
                        written[t].store(i);
                        std::this_thread::sleep_for(std::chrono::microseconds(20));
                    }
                });
            }
            while (written[kThreads - 1].load() < round * 10)
                std::this_thread::yield();
            int before[kThreads];
            for (int t = 0; t < kThreads; ++t)
                before[t] = written[t].load();
            logger.stop();
            quit = true;
            for (std::thread &thread : threads)
                thread.join();

            int next[kThreads] = {};
            const QRegularExpression record(QStringLiteral("\\[info\\] t(\\d) (\\d+)$"));
            for (const QString &line : readLines(dir + "/" + todayName(0))) {
                const QRegularExpressionMatch m = record.match(line);
                if (!m.hasMatch())
                    continue;
                const int t = m.captured(1).toInt();
                QCOMPARE(m.captured(2).toInt(), next[t]);
                ++next[t];
            }
            for (int t = 0; t < kThreads; ++t)
                QVERIFY2(next[t] > before[t], qPrintable(QString("thread %1 wrote %2 before the stop, the file holds %3")
                                                             .arg(t).arg(before[t] + 1).arg(next[t])));
        }
    }

    void rotatesPastTenMiB()
    {
        QTemporaryDir tmp;
        const QString dir = tmp.path() + "/log";
        boost_logger logger(dir.toStdString());
        logger.init();
        logger.set_level(0);
        const std::string filler(4000, 'x');
        // About 11 MiB (lines are cut at 4 KiB, and fewer than the queue holds): one rotation by size.
        for (int i = 0; i < 2800; ++i)
            logger.info(std::to_string(i) + " " + filler);
        logger.stop();

        QCOMPARE(logFiles(dir), (QStringList{todayName(0), todayName(1)}));
        const qint64 limit = 10 * 1024 * 1024;
        const QFileInfo first(dir + "/" + todayName(0));
        QVERIFY(first.size() <= limit + qint64(filler.size()) + 200);
        QVERIFY(first.size() > limit - qint64(filler.size()) - 200);
        const QStringList tail = readLines(dir + "/" + todayName(1));
        QVERIFY(!tail.isEmpty());
        QVERIFY(tail.at(tail.size() - 2).contains("] 2799 x"));
    }

    // Old files from earlier runs fill the folder past 256 MiB: the next rotation removes the oldest
    // until the folder, the file being written included, stays below the cap.
    void folderIsCapped()
    {
        QTemporaryDir tmp;
        const QString dir = tmp.path() + "/log";
        QVERIFY(QDir().mkpath(dir));
        const qint64 mib = 1024 * 1024;
        const QDateTime start(QDate(2020, 1, 1), QTime(12, 0));
        QStringList old;
        for (int day = 0; day < 30; ++day) {
            const QString name = start.date().addDays(day).toString(QStringLiteral("yyyyMMdd")) + "_0.log";
            QFile f(dir + "/" + name);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QVERIFY(f.resize(9 * mib)); // sparse: costs no disk
            QVERIFY(f.setFileTime(start.addDays(day), QFileDevice::FileModificationTime));
            f.close();
            old << name;
        }
        // Not a log file: neither counted nor removed.
        QFile notes(dir + "/notes.txt");
        QVERIFY(notes.open(QIODevice::WriteOnly));
        QVERIFY(notes.resize(100 * mib));
        notes.close();
        boost_logger logger(dir.toStdString());
        logger.init();
        logger.set_level(0);
        const std::string filler(4000, 'x');
        for (int i = 0; i < 2800; ++i)
            logger.info(std::to_string(i) + " " + filler);
        logger.stop();

        qint64 total = 0;
        const QStringList files = logFiles(dir);
        for (const QString &name : files)
            total += QFileInfo(dir + "/" + name).size();
        QVERIFY2(total <= 256 * mib, qPrintable(QString::number(total)));
        QVERIFY(!files.contains(old.first()));
        QVERIFY(files.contains(old.last()));
        QVERIFY(files.contains(todayName(1)));
        // Oldest first: what is left is the newest run of days.
        const int firstKept = old.indexOf(files.first());
        QVERIFY(firstKept > 0);
        QCOMPARE(files.mid(0, old.size() - firstKept), old.mid(firstKept));
        // Room for the finished files is 256 - 10 - 1 = 245 MiB. At the start 30 days of 9 MiB (270) lose
        // three (243); at the rotation today's first file (10) joins them and one more goes (244): 26 stay.
        // Counting notes.txt as well would keep 15.
        QCOMPARE(old.size() - firstKept, 26);
        QCOMPARE(QFileInfo(dir + "/notes.txt").size(), 100 * mib);
    }
};

QTEST_GUILESS_MAIN(TestLogger)
#include "tst_logger.moc"
