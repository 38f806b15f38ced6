// The client told to end (SIGTERM) while a window's task runs: its transfers to a switch that holds
// its answer are abandoned and the process ends within a few seconds, and a task that never ends is
// named in the log and not waited for.
#include "clientlog.h"
#include "fakeswitch.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QtTest>

#include <csignal>

namespace {

const char kSwitchIp[] = "127.0.0.5";
// A switch not on the list, which the "add" mode adds.
const char kNewSwitchIp[] = "127.0.0.6";
// The bound the client's end is held to: the pool's three seconds and the shutdown after them.
constexpr qint64 kEndsWithinMs = 5000;

int indexOf(const QStringList &lines, const QString &tail)
{
    for (int i = 0; i < lines.size(); ++i)
        if (lines.at(i).contains(tail))
            return i;
    return -1;
}

QByteArray fileText(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestShutdown : public QObject
{
    Q_OBJECT
    FakeSwitch m_fake;
    FakeSwitch m_newSwitch;

    // The client of inst started with the driver in mode and one saved switch, admin at kSwitchIp: the
    // driver acts once the file "<mode>-now" appears in the start folder.
    bool startWithSavedSwitch(Install &inst, const QByteArray &mode, QProcess &client)
    {
        m_fake.clearScripts();
        m_fake.clearRequests();
        if (!inst.make(qEnvironmentVariable("ZARN_DRIVER")))
            return false;
        QFile file(inst.root.path() + "/localconf.ini");
        if (!file.open(QIODevice::WriteOnly))
            return false;
        const QByteArray hash = QCryptographicHash::hash("admin", QCryptographicHash::Md5).toHex();
        file.write("[SwList]\n1\\user=admin\n1\\passwd=" + hash + "\n1\\IP=" + QByteArray(kSwitchIp)
                   + "\n1\\MAC=" + QByteArray::fromStdString(m_fake.state().mac) + "\nsize=1\n");
        file.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ZARN_DRIVE", QString::fromLatin1(mode));
        env.insert("ZARN_DRIVE_IP", kSwitchIp);
        env.insert("ZARN_DRIVE_ADD_IP", kNewSwitchIp);
        env.insert("ZARN_DRIVE_TRIGGER", inst.start.path() + "/" + QString::fromLatin1(mode) + "-now");
        client.setProcessEnvironment(env);
        client.setWorkingDirectory(inst.start.path());
        client.setProcessChannelMode(QProcess::ForwardedChannels);
        client.start(inst.program + "/zarn", QStringList());
        return client.waitForStarted(30000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        const QString driver = qEnvironmentVariable("ZARN_DRIVER");
        QVERIFY2(QFileInfo::exists(driver), "ZARN_DRIVER names no program");
        m_fake.setPassword("admin");
        m_fake.editState([](FakeSwitchState &s) { s.ip = kSwitchIp; });
        if (!m_fake.start(kSwitchIp, 80))
            QFAIL("cannot listen on 127.0.0.5:80 (the test needs its own network namespace)");
        m_newSwitch.editState([](FakeSwitchState &s) { s.ip = kNewSwitchIp; });
        if (!m_newSwitch.start(kNewSwitchIp, 80))
            QFAIL("cannot listen on 127.0.0.6:80");
    }
    void cleanupTestCase()
    {
        m_fake.stop();
        m_newSwitch.stop();
    }

    void endsWhileTaskRuns_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("waitedFor");
        QTest::newRow("setting held by the switch") << "setting" << true;
        QTest::newRow("task that never ends") << "stall" << false;
    }
    void endsWhileTaskRuns()
    {
        QFETCH(QString, mode);
        QFETCH(bool, waitedFor);
        m_fake.clearScripts();
        m_fake.clearRequests();
        // The login goes through; the setting is taken and never answered.
        m_fake.script("System/SetHostname", FakeReply::held());

        Install inst;
        QVERIFY(inst.make(qEnvironmentVariable("ZARN_DRIVER")));
        const QTemporaryDir &start = inst.start;
        const QString &program = inst.program;

        QProcess client;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ZARN_DRIVE", mode);
        env.insert("ZARN_DRIVE_IP", kSwitchIp);
        client.setProcessEnvironment(env);
        client.setWorkingDirectory(start.path());
        client.setProcessChannelMode(QProcess::ForwardedChannels);
        client.start(program + "/zarn", QStringList());
        QVERIFY(client.waitForStarted(30000));

        const QString logDir = start.path() + "/log";
        const QString running = "driver: " + mode + " running";
        QTRY_VERIFY_WITH_TIMEOUT(indexOf(logLines(logDir), running) >= 0 || client.state() == QProcess::NotRunning,
                                 120000);
        QCOMPARE(client.state(), QProcess::Running);
        if (mode == "setting")
            QTRY_COMPARE_WITH_TIMEOUT(m_fake.heldCount(), size_t(1), 30000);

        QElapsedTimer clock;
        clock.start();
        QVERIFY(::kill(pid_t(client.processId()), SIGTERM) == 0);
        QVERIFY(client.waitForFinished(60000));
        const qint64 took = clock.elapsed();
        QVERIFY2(took < kEndsWithinMs, qPrintable(QStringLiteral("ended after %1 ms").arg(took)));
        QCOMPARE(client.exitStatus(), QProcess::NormalExit);
        QCOMPARE(client.exitCode(), 0);
        m_fake.release();

        const QStringList lines = logLines(logDir);
        const int stillRunning = indexOf(lines, "task of MainWindow 127.0.0.5 still running after");
        const int endsEarly = indexOf(lines, "the client ends with pool tasks still running");
        if (waitedFor) {
            QCOMPARE(stillRunning, -1);
            QCOMPARE(endsEarly, -1);
            // The window was gone before the task ended: nothing was handed back to it.
            QCOMPARE(indexOf(lines, "driver: setting ended"), -1);
            QCOMPARE(m_fake.requestsTo("System/SetHostname").size(), size_t(1));
        } else {
            QVERIFY2(stillRunning >= 0, qPrintable(lines.join('\n')));
            QVERIFY(endsEarly > stillRunning);
        }
        // Either way the logger was stopped last and its final record reached the file.
        QVERIFY(!lines.isEmpty());
        QVERIFY2(lines.last().endsWith("][warn] boost logger stoping"), qPrintable(lines.last()));
    }

    // A window's refresh waits for the switch a status pass is logging in to, and the switch holds its
    // answer. The quit reaches the pass too: the client ends without waiting out the pool's bound, and
    // the pass, cut short, neither marks the switch offline nor rewrites the saved list.
    void passHeldAtQuit()
    {
        Install inst;
        QProcess client;
        QVERIFY(startWithSavedSwitch(inst, "refresh", client));
        const QString conf = inst.root.path() + "/localconf.ini";
        const QString trigger = inst.start.path() + "/refresh-now";

        // The start-up pass has logged the switch in and read it; then the switch answers nothing.
        QTRY_VERIFY_WITH_TIMEOUT(!m_fake.requestsTo("Device/PortList").empty(), 60000);
        // What the pass learnt (the switch's own name) is saved once the whole pass has ended.
        QTRY_VERIFY_WITH_TIMEOUT(fileText(conf).contains("devname=core-1"), 30000);
        QFile saved(conf);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        const QByteArray before = saved.readAll();
        saved.close();
        const QDateTime modified = QFileInfo(conf).lastModified();
        m_fake.holdAll(true);
        // The status pass (every 10 s) holds the switch while its login waits.
        QTRY_VERIFY_WITH_TIMEOUT(m_fake.heldCount() >= 1, 30000);
        QFile(trigger).open(QIODevice::WriteOnly);
        const QString logDir = inst.logDir();
        QTRY_VERIFY_WITH_TIMEOUT(indexOf(logLines(logDir), "driver: refresh running") >= 0, 10000);
        // Time for the refresh to reach the switch's lock, which the pass holds.
        QTest::qWait(300);

        QElapsedTimer clock;
        clock.start();
        QVERIFY(::kill(pid_t(client.processId()), SIGTERM) == 0);
        QVERIFY(client.waitForFinished(60000));
        const qint64 took = clock.elapsed();
        m_fake.holdAll(false);
        m_fake.release();
        qInfo("ended after %lld ms", took);
        QCOMPARE(client.exitStatus(), QProcess::NormalExit);
        QCOMPARE(client.exitCode(), 0);
        const QStringList lines = logLines(logDir);
        QVERIFY2(indexOf(lines, "the client ends with pool tasks still running") < 0, qPrintable(lines.join('\n')));
        QVERIFY2(took < 3000, qPrintable(QStringLiteral("ended after %1 ms").arg(took)));
        QVERIFY2(indexOf(lines, QStringLiteral("Device[%1] login error").arg(kSwitchIp)) < 0,
                 qPrintable(lines.join('\n')));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), before);
        QCOMPARE(QFileInfo(conf).lastModified(), modified);
    }

    // The quit while a dialog's login waits for a switch that holds its answer: the re-login dialog for
    // the saved switch, or the add dialog for a new one. The typed password was never answered, so the
    // client stores nothing (the saved pair stays; the new switch is not listed) and localconf.ini stays
    // byte for byte.
    void loginHeldAtQuit_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("running"); // the log line that says the dialog's login has begun
        QTest::newRow("re-login dialog") << "relogin" << QStringLiteral("log in again to %1").arg(kSwitchIp);
        QTest::newRow("add dialog") << "add" << "driver: add running";
    }
    void loginHeldAtQuit()
    {
        QFETCH(QString, mode);
        QFETCH(QString, running);
        FakeSwitch &held = mode == "add" ? m_newSwitch : m_fake;
        Install inst;
        QProcess client;
        QVERIFY(startWithSavedSwitch(inst, mode.toLatin1(), client));
        const QString conf = inst.root.path() + "/localconf.ini";

        // The start-up pass has logged the saved switch in and read it; then the switch stops answering.
        QTRY_VERIFY_WITH_TIMEOUT(!m_fake.requestsTo("Device/PortList").empty(), 60000);
        // What the pass learnt (the switch's own name) is saved once the whole pass has ended.
        QTRY_VERIFY_WITH_TIMEOUT(fileText(conf).contains("devname=core-1"), 30000);
        held.holdAll(true);
        QFile saved(conf);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        const QByteArray before = saved.readAll();
        saved.close();
        const QDateTime modified = QFileInfo(conf).lastModified();
        const size_t heldBefore = held.heldCount();
        QFile(inst.start.path() + "/" + mode + "-now").open(QIODevice::WriteOnly);
        const QString logDir = inst.logDir();
        QTRY_VERIFY_WITH_TIMEOUT(indexOf(logLines(logDir), running) >= 0, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(held.heldCount() > heldBefore, 10000);

        QVERIFY(::kill(pid_t(client.processId()), SIGTERM) == 0);
        QVERIFY(client.waitForFinished(60000));
        held.holdAll(false);
        held.release();
        QCOMPARE(client.exitStatus(), QProcess::NormalExit);
        QCOMPARE(client.exitCode(), 0);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), before);
        QCOMPARE(QFileInfo(conf).lastModified(), modified);
    }
};

QTEST_GUILESS_MAIN(TestShutdown)
#include "tst_shutdown.moc"
