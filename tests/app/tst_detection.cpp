// Device detection at start-up: the client started end to end in this test's own network namespace,
// once where every adapter opens and once where one cannot be opened.
#include "clientlog.h"

#include <QtTest>

#include <csignal>

namespace {

// Runs the ip tool with the given arguments and reports success only when it ends within 10 s,
// exits normally and returns 0; a timeout or crash counts as failure.
bool ip(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral("ip"), args);
    return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}


} // namespace

class TestDetection : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // Both tests launch this binary, so a missing one fails the whole run at once instead of
        // each test in turn.
        if (!QFileInfo::exists(qEnvironmentVariable("ZARN_BIN_DIR") + "/zarn"))
            QFAIL("ZARN_BIN_DIR names no folder with zarn");
    }

    // Only loopback: nothing to capture, and the client starts all the same.
    void startsWithOnlyLoopback()
    {
        Install inst;
        QVERIFY(inst.make());
        QProcess client;
        client.setWorkingDirectory(inst.start.path());
        // The client's output is forwarded to the test log here; the second test leaves it
        // captured so it can read stderr.
        client.setProcessChannelMode(QProcess::ForwardedChannels);
        client.start(inst.program + "/zarn", QStringList());
        QVERIFY(client.waitForStarted(30000));
        // Waits for whichever comes first, the main window's init line or the client's exit; the
        // next check then fails if the client had already died.
        QTRY_VERIFY_WITH_TIMEOUT(mainLine(logLines(inst.logDir()), "info", "TAMO Client mainwindow init.") >= 0
                                     || client.state() == QProcess::NotRunning,
                                 120000);
        QCOMPARE(client.state(), QProcess::Running);
        // Start-up is judged complete only if SIGTERM then ends the client with exit code 0.
        QVERIFY(::kill(pid_t(client.processId()), SIGTERM) == 0);
        QVERIFY(client.waitForFinished(60000));
        QCOMPARE(client.exitCode(), 0);

        const QStringList lines = logLines(inst.logDir());
        // Starting at -1 means each text must be found and must come after the one before, so a
        // missing line, reported as -1, fails too.
        int previous = -1;
        for (const char *text : {"LOCAL CONFIG INIT", "Device manage init complete", "Device detect, all devs init",
                                 "Device detect start", "Loading font file"}) {
            const int at = mainLine(lines, "info", text);
            QVERIFY2(at > previous, text);
            previous = at;
        }
    }

    // An Ethernet adapter that is up but cannot be opened (no CAP_NET_RAW): -1 before any window.
    void adapterThatCannotBeOpenedEndsStartUp()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
            QSKIP("setpriv (util-linux) is needed to take the capture capability away");
        // A veth pair gives the namespace an Ethernet adapter that can be brought up; deleting tz0
        // later removes tz1 as well.
        QVERIFY(ip({"link", "add", "tz0", "type", "veth", "peer", "name", "tz1"}));
        QVERIFY(ip({"link", "set", "tz0", "up"}));
        Install inst;
        QVERIFY(inst.make());
        QProcess client;
        client.setWorkingDirectory(inst.start.path());
        client.start(QStringLiteral("setpriv"), {"--inh-caps=-net_raw", "--bounding-set=-net_raw", inst.program + "/zarn"});
        QVERIFY(client.waitForStarted(30000));
        QVERIFY(client.waitForFinished(120000));
        // The adapter is removed before the checks so that a failing comparison leaves no tz0
        // behind.
        ip({"link", "del", "tz0"});
        QCOMPARE(client.exitStatus(), QProcess::NormalExit);
        // An exit value of -1 is seen as 255 because only the low 8 bits reach the parent.
        QCOMPARE(client.exitCode(), 255); // -1
        QVERIFY(client.readAllStandardError().contains("Device detect, unable to init adapters\n"));

        const QStringList lines = logLines(inst.logDir());
        QVERIFY(mainLine(lines, "error", "Device detect, unable to init adapters") > mainLine(lines, "info", "Device manage init complete"));
        QCOMPARE(mainLine(lines, "info", "Device detect, all devs init"), -1);
        QCOMPARE(mainLine(lines, "info", "Loading font file"), -1);
        QCOMPARE(mainLine(lines, "info", "TAMO Client mainwindow init."), -1);
    }
};

QTEST_GUILESS_MAIN(TestDetection)
#include "tst_detection.moc"
