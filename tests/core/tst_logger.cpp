// The file log: levels, record layout, folders, appending, rotation and the orderly stop.
#include "core/boost_logger.h"

#include <QtTest>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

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

// Points gLogger at a logger for one test and takes it away again.
struct ScopedGlobalLogger {
    explicit ScopedGlobalLogger(logger_iface *logger) { gLogger = logger; }
    ~ScopedGlobalLogger() { gLogger = nullptr; }
};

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

    // Run as root from the operator's installation root, the log folder and each file the logger opens
    // are the operator's, or the operator's next run could write no log; from root's own folder they
    // stay root's.
    void rootLogsInTheOperatorsRoot_data()
    {
        QTest::addColumn<int>("rootOwner");
        QTest::newRow("operator's root") << 4242;
        QTest::newRow("root's own folder") << 0;
    }
    void rootLogsInTheOperatorsRoot()
    {
        QFETCH(int, rootOwner);
        if (::geteuid() != 0)
            QSKIP("needs root to give files to another user");
        QTemporaryDir tmp;
        QVERIFY(::chown(QFile::encodeName(tmp.path()).constData(), uid_t(rootOwner), gid_t(rootOwner)) == 0);
        const QString old = QDir::currentPath();
        QDir::setCurrent(tmp.path());
        const QString dir = tmp.path() + "/log";
        {
            boost_logger logger(dir.toStdString());
            logger.init();
            logger.set_level(0);
            logger.info("a line");
            logger.stop();
        }
        QDir::setCurrent(old);
        QCOMPARE(logFiles(dir), QStringList{todayName(0)});
        for (const QString &path : {dir, dir + "/" + todayName(0)}) {
            struct stat st {};
            QVERIFY(::lstat(QFile::encodeName(path).constData(), &st) == 0);
            QCOMPARE(int(st.st_uid), rootOwner);
            QCOMPARE(int(st.st_gid), rootOwner);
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

    // A log file that cannot be opened costs the records, never the process.
    void unwritableFileIsSurvived()
    {
        QTemporaryDir tmp;
        const QString dir = tmp.path() + "/log";
        QVERIFY(QDir().mkpath(dir + "/" + todayName(0)));
        boost_logger logger(dir.toStdString());
        logger.init();
        logger.set_level(0);
        for (int i = 0; i < 10; ++i)
            logger.error("lost " + std::to_string(i));
        logger.stop();
        QVERIFY(QFileInfo(dir + "/" + todayName(0)).isDir());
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

    // Every queued record reaches the file before stop returns, in order, the stop line last.
    void stopFlushesQueue()
    {
        QTemporaryDir tmp;
        const QString dir = tmp.path() + "/log";
        boost_logger logger(dir.toStdString());
        logger.init();
        logger.set_level(0);
        const int count = 5000;
        for (int i = 0; i < count; ++i)
            logger.debug("record " + std::to_string(i));
        logger.stop();
        logger.info("after stop");
        const QStringList lines = readLines(dir + "/" + todayName(0));
        QCOMPARE(lines.size(), count + 1);
        QVERIFY(lines.at(count - 1).endsWith("] record " + QString::number(count - 1)));
        QVERIFY(lines.last().endsWith("[warn] boost logger stoping"));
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
        const std::string filler(8 * 1024, 'x');
        // About 11 MiB: one rotation by size.
        for (int i = 0; i < 1400; ++i)
            logger.info(std::to_string(i) + " " + filler);
        logger.stop();

        QCOMPARE(logFiles(dir), (QStringList{todayName(0), todayName(1)}));
        const qint64 limit = 10 * 1024 * 1024;
        const QFileInfo first(dir + "/" + todayName(0));
        QVERIFY(first.size() <= limit + qint64(filler.size()) + 200);
        QVERIFY(first.size() > limit - qint64(filler.size()) - 200);
        const QStringList tail = readLines(dir + "/" + todayName(1));
        QVERIFY(!tail.isEmpty());
        QVERIFY(tail.at(tail.size() - 2).contains("] 1399 x"));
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
        boost_logger logger(dir.toStdString());
        logger.init();
        logger.set_level(0);
        const std::string filler(8 * 1024, 'x');
        for (int i = 0; i < 1400; ++i)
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
    }
};

QTEST_GUILESS_MAIN(TestLogger)
#include "tst_logger.moc"
