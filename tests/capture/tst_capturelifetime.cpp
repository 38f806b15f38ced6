// zarn-capture lives exactly as long as zarn's end of its socket: closed, or its holder killed, and
// the program is gone within a second.
#include "captureharness.h"
#include "l2rig.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QtTest>

#include <signal.h>
#include <sys/socket.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace captureproto;

namespace {

// Reaps pid (a child or, as the subreaper, an orphaned grandchild); false when it is still running
// after ms.
bool reapedWithin(pid_t pid, int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() <= ms) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return true;
        ::usleep(5 * 1000);
    }
    return false;
}

} // namespace

class TestCaptureLifetime : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void endsWhenZarnClosesItsEnd();
    void endsWhenZarnIsKilled();
    void refusesToRunWithoutZarnsSocket_data();
    void refusesToRunWithoutZarnsSocket();

private:
    L2Rig *rig = nullptr;
};

void TestCaptureLifetime::initTestCase()
{
    // The program outlives the process that started it in the second case: it comes to this one.
    QVERIFY(::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) == 0);
}

void TestCaptureLifetime::init()
{
    const QString why = L2Rig::cannotRunReason();
    if (!why.isEmpty())
        QSKIP(qPrintable(why));
    rig = new L2Rig;
    QString error;
    QVERIFY2(rig->start(&error), qPrintable(error));
}

void TestCaptureLifetime::cleanup()
{
    delete rig;
    rig = nullptr;
}

void TestCaptureLifetime::endsWhenZarnClosesItsEnd()
{
    CaptureProgram program;
    QString error;
    QVERIFY2(program.start(CaptureStart(), &error), qPrintable(error));
    QList<AdapterReport> adapters;
    int failed = -1;
    QVERIFY(program.waitReady(10000, &adapters, &failed));
    QVERIFY(!program.waitExit(300)); // it does not end by itself

    program.closeChannel();
    int status = -1;
    QVERIFY(program.waitExit(1000, &status));
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
}

void TestCaptureLifetime::endsWhenZarnIsKilled()
{
    // A stand-in for zarn holds the socket and is killed; this process never holds either end.
    int pipeFds[2];
    QVERIFY(::pipe(pipeFds) == 0);
    const pid_t zarn = ::fork();
    QVERIFY(zarn >= 0);
    if (zarn == 0) {
        ::close(pipeFds[0]);
        CaptureProgram program;
        QString error;
        QList<AdapterReport> adapters;
        int failed = -1;
        pid_t pid = -1;
        if (program.start(CaptureStart(), &error) && program.waitReady(10000, &adapters, &failed))
            pid = program.pid();
        if (::write(pipeFds[1], &pid, sizeof pid) != sizeof pid)
            ::_exit(1);
        for (;;)
            ::pause();
    }
    ::close(pipeFds[1]);
    pid_t program = -1;
    const ssize_t got = ::read(pipeFds[0], &program, sizeof program);
    ::close(pipeFds[0]);
    if (got != ssize_t(sizeof program) || program <= 0) {
        ::kill(zarn, SIGKILL);
        reapedWithin(zarn, 5000);
        QFAIL("the program did not start");
    }
    QCOMPARE(::kill(program, 0), 0);

    QCOMPARE(::kill(zarn, SIGKILL), 0);
    QVERIFY(reapedWithin(zarn, 5000));
    QVERIFY2(reapedWithin(program, 1000), "the program outlived zarn by more than a second");
}

void TestCaptureLifetime::refusesToRunWithoutZarnsSocket_data()
{
    QTest::addColumn<QString>("descriptor3"); // what the caller leaves at descriptor 3
    QTest::newRow("nothing") << QString();
    QTest::newRow("a file") << QStringLiteral("/dev/null");
    QTest::newRow("a stream socket") << QStringLiteral("stream");
    QTest::newRow("a datagram socket") << QStringLiteral("dgram");
}

void TestCaptureLifetime::refusesToRunWithoutZarnsSocket()
{
    QFETCH(QString, descriptor3);
    // The shell leaves the descriptor (or none) at 3 and becomes the program.
    QString shell = QStringLiteral("exec \"$0\" 3>&-");
    int sv[2] = {-1, -1};
    if (descriptor3 == "/dev/null") {
        shell = QStringLiteral("exec \"$0\" 3</dev/null");
    } else if (!descriptor3.isEmpty()) {
        QVERIFY(::socketpair(AF_UNIX, descriptor3 == "stream" ? SOCK_STREAM : SOCK_DGRAM, 0, sv) == 0);
        shell = QStringLiteral("exec \"$0\" 3<&%1").arg(sv[1]);
    }
    QProcess p;
    p.setProcessEnvironment(QProcessEnvironment());
    p.start(QStringLiteral("/bin/sh"), {"-c", shell, QStringLiteral(ZARN_CAPTURE_PATH)});
    QVERIFY(p.waitForFinished(5000));
    if (sv[0] >= 0) {
        ::close(sv[0]);
        ::close(sv[1]);
    }
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 2);
    QVERIFY2(p.readAllStandardError().contains("started by zarn only"), "no line on standard error");
}

QTEST_GUILESS_MAIN(TestCaptureLifetime)
#include "tst_capturelifetime.moc"
