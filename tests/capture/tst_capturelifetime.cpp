// zarn-capture lives exactly as long as zarn's end of its socket: closed, or its holder killed, and
// the program is gone within a second.
#include "captureprogram.h"
#include "l2rig.h"

#include <QElapsedTimer>
#include <QtTest>

#include <signal.h>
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

QTEST_GUILESS_MAIN(TestCaptureLifetime)
#include "tst_capturelifetime.moc"
