// How the client finds and starts zarn-capture: the file is opened without following links and
// refused unless it is a plain file with one link, root's or the client's owner's, writable by no
// group or others; the program gets an empty environment, argv {"zarn-capture"} and its socket at
// descriptor 3 beside standard error only; the file checked is the file that runs, whatever is renamed
// over its name meanwhile; a program that does not end is killed after a second.
#include "platform/captureprogram.h"

#include "support/opengate.h"

#include <QtTest>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kLister = QStringLiteral(ZARN_FDLISTER);

bool sysOk(int r)
{
    return r == 0;
}

QByteArray path8(const QString &path)
{
    return QFile::encodeName(path);
}

// The lines the stand-in program sent on its socket.
QStringList report(int socket)
{
    char buf[8192];
    const ssize_t n = ::recv(socket, buf, sizeof buf, 0);
    return n > 0 ? QString::fromUtf8(buf, int(n)).split('\n', Qt::SkipEmptyParts) : QStringList();
}

} // namespace

class TestCaptureProgram : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

    // A copy of the stand-in program under name in a folder of its own.
    QString copyOfLister(const QString &name)
    {
        QTemporaryDir folder(m_dir.path() + "/XXXXXX");
        folder.setAutoRemove(false);
        const QString path = folder.path() + "/" + name;
        return QFile::copy(kLister, path) ? path : QString();
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    void cleanup() { platform::setCaptureProgramForTests(std::string()); }

    void refusedFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("a symbolic link to the program") << "link" << "is a symbolic link";
        QTest::newRow("a second hard link") << "two links" << "has 2 links (one is allowed)";
        QTest::newRow("group-writable") << "0775" << "is writable by group or others (mode 0775)";
        QTest::newRow("other-writable") << "0757" << "is writable by group or others (mode 0757)";
        // Told as a program this account may not run, not as one that ended before it reported.
        QTest::newRow("not executable") << "0644" << "may not be run by this account (uid ";
        QTest::newRow("another user's") << "uid 4242" << "belongs to uid 4242, neither root nor the owner of zarn";
        QTest::newRow("a FIFO (the open does not wait for a writer)") << "fifo" << "is not a regular file";
        QTest::newRow("a folder") << "folder" << "is not a regular file";
        QTest::newRow("missing") << "missing" << "cannot be opened: No such file or directory";
    }
    void refusedFile()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        if (kind == QLatin1String("uid 4242") && ::geteuid() != 0)
            QSKIP("giving the file to another user needs root");
        const QString good = copyOfLister(QStringLiteral("good"));
        QVERIFY(!good.isEmpty());
        const QString program = QFileInfo(good).path() + "/zarn-capture";
        if (kind == QLatin1String("link")) {
            QVERIFY(QFile::link(good, program));
        } else if (kind == QLatin1String("two links")) {
            QVERIFY(sysOk(::link(path8(good).constData(), path8(program).constData())));
        } else if (kind == QLatin1String("fifo")) {
            QVERIFY(sysOk(::mkfifo(path8(program).constData(), 0755)));
        } else if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(program));
        } else if (kind != QLatin1String("missing")) {
            QVERIFY(QFile::copy(kLister, program));
            if (kind.startsWith('0'))
                QVERIFY(sysOk(::chmod(path8(program).constData(), mode_t(kind.toUInt(nullptr, 8)))));
            else
                QVERIFY(sysOk(::chown(path8(program).constData(), 4242, 4242)));
        }
        platform::setCaptureProgramForTests(path8(program).toStdString());
        platform::CaptureProcess process;
        std::string error;
        const auto t0 = std::chrono::steady_clock::now();
        QVERIFY2(!platform::startCaptureProgram(&process, &error), "a refused file was started");
        QVERIFY(std::chrono::steady_clock::now() - t0 < std::chrono::seconds(5));
        QCOMPARE(process.pid, pid_t(-1));
        QCOMPARE(process.socket, -1);
        QVERIFY2(QString::fromStdString(error).startsWith(program + " " + reason), error.c_str());
    }

    // The same checks pass a plain copy, and the program gets only what it is meant to.
    void startedWithItsSocketAlone()
    {
        const QString program = copyOfLister(QStringLiteral("zarn-capture"));
        QVERIFY(!program.isEmpty());
        platform::setCaptureProgramForTests(path8(program).toStdString());
        // Descriptors the client has open without close-on-exec must not reach the program either.
        const int leaked = ::dup(2);
        QVERIFY(leaked > 3);
        platform::CaptureProcess process;
        std::string error;
        const bool started = platform::startCaptureProgram(&process, &error);
        ::close(leaked);
        QVERIFY2(started, error.c_str());
        QVERIFY(process.pid > 0);
        QVERIFY(::fcntl(process.socket, F_GETFD) & FD_CLOEXEC);
        const QStringList lines = report(process.socket);
        QCOMPARE(lines.filter(QRegularExpression("^fd ")).size(), 2);
        QCOMPARE(lines.filter(QRegularExpression("^fd 2 ")).size(), 1);
        QCOMPARE(lines.filter(QRegularExpression("^fd 3 socket:\\[\\d+\\]$")).size(), 1);
        QVERIFY(lines.contains("argc 1"));
        QVERIFY(lines.contains("argv0 zarn-capture"));
        QVERIFY(lines.contains("env 0"));
        // The program ends when its socket closes.
        const auto t0 = std::chrono::steady_clock::now();
        QCOMPARE(platform::stopCaptureProgram(process), std::string("exited with status 0"));
        QVERIFY(std::chrono::steady_clock::now() - t0 < std::chrono::milliseconds(900));
        QCOMPARE(process.pid, pid_t(-1));
        QCOMPARE(process.socket, -1);
    }

    // A program that does not end when its socket closes is killed after the wait and reaped.
    void stubbornProgramIsKilled()
    {
        const QString program = copyOfLister(QStringLiteral("zarn-capture-stubborn"));
        QVERIFY(!program.isEmpty());
        platform::setCaptureProgramForTests(path8(program).toStdString());
        platform::CaptureProcess process;
        std::string error;
        QVERIFY2(platform::startCaptureProgram(&process, &error), error.c_str());
        QVERIFY(!report(process.socket).isEmpty());
        const pid_t pid = process.pid;
        const auto t0 = std::chrono::steady_clock::now();
        QCOMPARE(platform::stopCaptureProgram(process, 1000), std::string("killed after it did not end within 1000 ms"));
        const auto took = std::chrono::steady_clock::now() - t0;
        QVERIFY(took >= std::chrono::milliseconds(900) && took < std::chrono::seconds(5));
        // Reaped: no such process, not even a zombie.
        QVERIFY(::kill(pid, 0) != 0 && errno == ESRCH);
    }

    // The kernel holds the check's own open of the program while the file is moved aside (it keeps its
    // one link) and another program is renamed to its name: the file that was checked is the one that
    // runs, and the one now under the name never does.
    void checkedFileIsTheFileStarted()
    {
        const QString program = copyOfLister(QStringLiteral("zarn-capture"));
        QVERIFY(!program.isEmpty());
        const QString folder = QFileInfo(program).path();
        const QString other = folder + "/other", mark = folder + "/other-ran", aside = folder + "/moved-aside";
        {
            QFile script(other);
            QVERIFY(script.open(QIODevice::WriteOnly));
            script.write("#!/bin/sh\necho ran > " + path8(mark) + "\n");
        }
        QVERIFY(sysOk(::chmod(path8(other).constData(), 0755)));
        struct stat checked {};
        QVERIFY(sysOk(::stat(path8(program).constData(), &checked)));

        std::atomic<bool> swapped{false};
        // Every open is let through; the client's own (the check's) only after the swap.
        OpenGate gate(program, [&](pid_t opener) {
            if (!swapped && opener == ::getpid())
                swapped = ::rename(path8(program).constData(), path8(aside).constData()) == 0
                    && ::rename(path8(other).constData(), path8(program).constData()) == 0;
            return true;
        });
        if (!gate.ok())
            QSKIP("holding an open needs fanotify (root)");
        platform::setCaptureProgramForTests(path8(program).toStdString());
        platform::CaptureProcess process;
        std::string error;
        const bool started = platform::startCaptureProgram(&process, &error);
        const QStringList lines = started ? report(process.socket) : QStringList();
        struct stat running {};
        const bool runs = started && ::stat(("/proc/" + std::to_string(process.pid) + "/exe").c_str(), &running) == 0;
        gate.close();
        if (started)
            platform::stopCaptureProgram(process);
        QVERIFY(swapped.load());
        QVERIFY2(started, error.c_str());
        QVERIFY2(lines.contains("argv0 zarn-capture"), qPrintable(lines.join('\n')));
        QVERIFY(runs);
        QCOMPARE(running.st_ino, checked.st_ino);
        QVERIFY2(!QFile::exists(mark), "the program renamed over the name ran");
    }

    // Without a test's path the program is looked for beside the running file only.
    void looksBesideItsOwnFile()
    {
        platform::CaptureProcess process;
        std::string error;
        QVERIFY(!platform::startCaptureProgram(&process, &error));
        QCOMPARE(QString::fromStdString(error),
                 QCoreApplication::applicationDirPath() + "/zarn-capture cannot be opened: No such file or directory");
    }
};

QTEST_GUILESS_MAIN(TestCaptureProgram)
#include "tst_captureprogram.moc"
