// The real client's start-up privileges. zarn started by another user on a veth with an announcing
// device, zarn-capture beside it carrying CAP_NET_RAW: once the window is up no thread of zarn holds
// a capability or a packet socket, the program holds CAP_NET_RAW alone with no-new-privs, the device
// is discovered and a layer-2 command reaches it and is answered through the program. The program
// dies with a client that is killed; a client whose program dies says so and stays. A client
// started as root: root's own home, none of the caller's XDG folders, no supplementary groups.
#include "clientlog.h"
#include "l2rig.h"

#include <QtTest>

#include <csignal>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uid_t kOtherUser = 4242;
const QString kDevice = QStringLiteral("02:00:00:00:00:81");

bool run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool makeFolder(const QString &path, uid_t owner, mode_t mode)
{
    const QByteArray name = QFile::encodeName(path);
    return QDir().mkpath(path) && ::chown(name.constData(), owner, owner) == 0 && ::chmod(name.constData(), mode) == 0;
}

// The "Name:" lines of a /proc status file.
QMap<QString, QString> statusFields(const QString &path)
{
    QMap<QString, QString> fields;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return fields;
    for (const QByteArray &line : f.readAll().split('\n')) {
        const int colon = line.indexOf(':');
        if (colon > 0)
            fields.insert(QString::fromLatin1(line.left(colon)), QString::fromLatin1(line.mid(colon + 1)).trimmed());
    }
    return fields;
}

// What a /proc link points at ("socket:[123]", a path), or empty.
QString linkText(const QString &path)
{
    char buf[4096];
    const ssize_t n = ::readlink(QFile::encodeName(path).constData(), buf, sizeof buf);
    return n > 0 ? QFile::decodeName(QByteArray(buf, int(n))) : QString();
}

// The numbers N of the "socket:[N]" descriptors of a process.
QSet<QString> socketInodes(qint64 pid)
{
    QSet<QString> inodes;
    const QString fdDir = QStringLiteral("/proc/%1/fd").arg(pid);
    const QRegularExpression socket(QStringLiteral("^socket:\\[(\\d+)\\]$"));
    for (const QString &fd : QDir(fdDir).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        const QRegularExpressionMatch m = socket.match(linkText(fdDir + "/" + fd));
        if (m.hasMatch())
            inodes.insert(m.captured(1));
    }
    return inodes;
}

// The packet sockets among a process's descriptors: its socket inodes that its network namespace's
// /proc/<pid>/net/packet lists (last column).
QSet<QString> packetSocketsOf(qint64 pid)
{
    QSet<QString> packet;
    QFile f(QStringLiteral("/proc/%1/net/packet").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return packet;
    const QList<QByteArray> lines = f.readAll().split('\n');
    for (int i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines.at(i).simplified().split(' ');
        if (fields.size() >= 9)
            packet.insert(QString::fromLatin1(fields.last()));
    }
    return packet & socketInodes(pid);
}

// The child of pid running program, or -1.
qint64 childRunning(qint64 pid, const QString &program)
{
    QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(pid));
    if (!children.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &child : children.readAll().simplified().split(' ')) {
        if (!child.isEmpty() && linkText("/proc/" + QString::fromLatin1(child) + "/exe") == program)
            return child.toLongLong();
    }
    return -1;
}

// Gone: no such process, or a zombie no one has reaped yet.
bool processGone(qint64 pid)
{
    const QMap<QString, QString> status = statusFields(QStringLiteral("/proc/%1/status").arg(pid));
    return status.isEmpty() || status.value("State").startsWith('Z');
}

// A client started and waited for until its window is up (or it ended).
struct RunningClient {
    QProcess process;
    QString logDir;

    bool windowUp()
    {
        QDeadlineTimer deadline(120000);
        while (mainLine(logLines(logDir), "info", "TAMO Client mainwindow init.") < 0
               && process.state() == QProcess::Running && !deadline.hasExpired())
            QTest::qWait(100);
        return process.state() == QProcess::Running && mainLine(logLines(logDir), "info", "TAMO Client mainwindow init.") >= 0;
    }
    bool stop()
    {
        if (process.state() != QProcess::Running)
            return false;
        return ::kill(pid_t(process.processId()), SIGTERM) == 0 && process.waitForFinished(60000)
            && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }
    ~RunningClient()
    {
        if (process.state() == QProcess::Running) {
            process.kill();
            process.waitForFinished(10000);
        }
    }
};

} // namespace

class TestStartPrivileges : public QObject
{
    Q_OBJECT

    QTemporaryDir m_base;
    L2Rig m_rig;
    bool m_rigUp = false;

    // The other user's installation root, start folder and runtime folder, a version folder with
    // root's copies of client (as zarn) and zarn-capture, the program alone carrying CAP_NET_RAW.
    void installForOtherUser(const QString &name, const QString &client, QString *program, QString *start)
    {
        const QString root = m_base.path() + "/" + name, runtime = root + "-runtime";
        *program = root + "/1.0.0.1";
        *start = root + "-start";
        QVERIFY(makeFolder(root, kOtherUser, 0755));
        QVERIFY(makeFolder(*program, kOtherUser, 0755));
        QVERIFY(makeFolder(*start, kOtherUser, 0755));
        QVERIFY(makeFolder(runtime, kOtherUser, 0700));
        QVERIFY(QFile::copy(client, *program + "/zarn"));
        QVERIFY(QFile::copy(qEnvironmentVariable("ZARN_BIN_DIR") + "/zarn-capture", *program + "/zarn-capture"));
        QVERIFY(run(QStringLiteral("setcap"), {"cap_net_raw+ep", *program + "/zarn-capture"}));
    }

    void startAsOtherUser(RunningClient &client, const QString &program, const QString &start,
                          const QMap<QString, QString> &extra = {})
    {
        client.logDir = start + "/log";
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), start);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QFileInfo(program).path() + "-runtime");
        for (auto it = extra.begin(); it != extra.end(); ++it)
            env.insert(it.key(), it.value());
        client.process.setProcessEnvironment(env);
        client.process.setWorkingDirectory(start);
        client.process.setProcessChannelMode(QProcess::ForwardedChannels);
        client.process.start(QStringLiteral("setpriv"),
                             {"--reuid=" + QString::number(kOtherUser), "--regid=" + QString::number(kOtherUser),
                              "--clear-groups", program + "/zarn"});
        QVERIFY(client.process.waitForStarted(30000));
        QVERIFY2(client.windowUp(), "the client ended before its window was up");
    }

    // The veth with the fake device, once for the tests that need it.
    void startRig()
    {
        if (m_rigUp)
            return;
        QString error;
        QVERIFY2(m_rig.start(&error), qPrintable(error));
        m_rigUp = true;
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (::geteuid() != 0)
            QSKIP("giving a file capabilities and starting it as another user needs root");
        for (const char *tool : {"setcap", "setpriv"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool), {"/usr/sbin", "/usr/bin", "/sbin"}).isEmpty())
                QSKIP(qPrintable(QStringLiteral("%1 is needed").arg(QLatin1String(tool))));
        QVERIFY(m_base.isValid());
        QVERIFY(::chmod(QFile::encodeName(m_base.path()).constData(), 0755) == 0);
    }

    void cleanupTestCase() { m_rig.stop(); }

    // zarn holds nothing: no capability in any thread, no packet socket; the program holds the
    // capture socket and CAP_NET_RAW alone. Discovery works through it, and a client that is killed
    // takes the program with it. A zarn file that still carries the capability an older version
    // granted it drops everything before any thread starts and says so.
    void clientHoldsNoCapabilityAndNoPacketSocket_data()
    {
        QTest::addColumn<bool>("olderGrant");
        QTest::addColumn<QString>("mac");
        QTest::newRow("zarn without capabilities") << false << QString(kDevice);
        QTest::newRow("zarn with an older grant") << true << QStringLiteral("02:00:00:00:00:83");
    }
    void clientHoldsNoCapabilityAndNoPacketSocket()
    {
        QFETCH(bool, olderGrant);
        QFETCH(QString, mac);
        const QString why = L2Rig::cannotRunReason();
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
        QString program, start;
        RunningClient client;
        startRig();
        if (!QTest::currentTestFailed())
            installForOtherUser(olderGrant ? QStringLiteral("granted") : QStringLiteral("plain"),
                                qEnvironmentVariable("ZARN_BIN_DIR") + "/zarn", &program, &start);
        if (QTest::currentTestFailed())
            return;
        if (olderGrant)
            QVERIFY(run(QStringLiteral("setcap"), {"cap_net_raw+ep", program + "/zarn"}));
        startAsOtherUser(client, program, start);
        if (QTest::currentTestFailed())
            return;
        const qint64 pid = client.process.processId();

        const QStringList lines = logLines(client.logDir);
        QVERIFY2(!lines.filter(QStringLiteral("Adapters open: capture on [zcli], layer-2 commands on [zcli]")).isEmpty(),
                 qPrintable(lines.join('\n')));
        // Without capabilities there is nothing to drop, and nothing is said.
        QCOMPARE(lines.filter(QStringLiteral("Capabilities: every capability dropped at the start")).size(), olderGrant ? 1 : 0);

        // Each thread has capabilities of its own: every one is looked at.
        const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
        const QStringList threads = QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        QVERIFY2(threads.size() > 1, "the window runs beside other threads");
        for (const QString &tid : threads) {
            const QMap<QString, QString> status = statusFields(tasks + "/" + tid + "/status");
            for (const char *set : {"CapPrm", "CapEff", "CapInh", "CapAmb"}) {
                QVERIFY2(status.contains(set), qPrintable(tid + ": no " + set));
                QVERIFY2(status.value(set).toULongLong(nullptr, 16) == 0,
                         qPrintable(QStringLiteral("thread %1 (%2) holds %3 %4")
                                        .arg(tid, status.value("Name"), QLatin1String(set), status.value(set))));
            }
        }

        const qint64 capture = childRunning(pid, program + "/zarn-capture");
        QVERIFY2(capture > 0, "no zarn-capture runs under the client");
        // The same look finds the program's packet sockets: the client has none.
        QVERIFY2(!packetSocketsOf(capture).isEmpty(), "the look finds no packet socket in the program either");
        QVERIFY2(!socketInodes(pid).isEmpty(), "the client has no socket at all");
        QCOMPARE(packetSocketsOf(pid), QSet<QString>());

        const QMap<QString, QString> status = statusFields(QStringLiteral("/proc/%1/status").arg(capture));
        QCOMPARE(status.value("CapPrm"), QStringLiteral("0000000000002000"));
        QCOMPARE(status.value("CapEff"), QStringLiteral("0000000000002000"));
        QCOMPARE(status.value("CapInh"), QStringLiteral("0000000000000000"));
        QCOMPARE(status.value("CapAmb"), QStringLiteral("0000000000000000"));
        QCOMPARE(status.value("NoNewPrivs"), QStringLiteral("1"));

        QVERIFY(m_rig.addDevice({mac, "10.0.0.129", "SN129", "M129", "sw129", "", ""}));
        QVERIFY(m_rig.announce(mac, 500));
        QTRY_VERIFY_WITH_TIMEOUT(!logLines(client.logDir).filter(QStringLiteral("New Device detect, MAC[") + mac).isEmpty(),
                                 20000);
        QVERIFY(m_rig.announce(mac, 0));

        // Killed, the client cannot close anything: the program ends on its socket alone.
        QVERIFY(::kill(pid_t(pid), SIGKILL) == 0);
        QVERIFY(client.process.waitForFinished(10000));
        QDeadlineTimer gone(1000);
        while (!processGone(capture) && !gone.hasExpired())
            QTest::qWait(20);
        QVERIFY2(processGone(capture), "zarn-capture outlived the killed client by more than a second");
    }

    // A layer-2 address change from the window's side reaches the device through the program and
    // its reply is told; once the program is killed the client says so, stays, and the next
    // command fails as a send that no adapter took.
    void commandThroughTheProgramAndItsDeath()
    {
        const QString why = L2Rig::cannotRunReason();
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
        QString program, start;
        RunningClient client;
        startRig();
        if (!QTest::currentTestFailed())
            installForOtherUser(QStringLiteral("driven"), qEnvironmentVariable("ZARN_DRIVER"), &program, &start);
        if (QTest::currentTestFailed())
            return;
        const QString trigger = start + "/go";
        const QString mac = QStringLiteral("02:00:00:00:00:82");
        startAsOtherUser(client, program, start,
                         {{"ZARN_DRIVE", "l2edit"}, {"ZARN_DRIVE_IP", "10.0.0.130"}, {"ZARN_DRIVE_MAC", mac},
                          {"ZARN_DRIVE_TRIGGER", trigger}});
        if (QTest::currentTestFailed())
            return;
        QVERIFY(m_rig.addDevice({mac, "10.0.0.130", "", "", "", "", ""}));
        QVERIFY(m_rig.announce(mac, 0));
        QTRY_VERIFY_WITH_TIMEOUT(!logLines(client.logDir).filter(QStringLiteral("New Device detect, MAC[") + mac).isEmpty(), 20000);

        m_rig.takeFrames();
        const auto ended = [&client](const char *code) {
            return logLines(client.logDir).filter(QStringLiteral("driver: l2edit ended ") + code).size();
        };
        QVERIFY(QFile(trigger).open(QIODevice::WriteOnly));
        QTRY_VERIFY_WITH_TIMEOUT(ended("0") == 1, 20000);
        const QByteArray frame = m_rig.waitFrame(5000);
        QCOMPARE(frame.mid(12, 4).toHex(), QByteArray("8a9aaa02"));
        QCOMPARE(frame.mid(6, 6), L2Rig::clientMac());
        QCOMPARE(logLines(client.logDir).filter(QStringLiteral("Receive private procotl resp, [") + mac + "], ret:[0].").size(), 1);

        const qint64 capture = childRunning(client.process.processId(), program + "/zarn-capture");
        QVERIFY(capture > 0);
        QVERIFY(::kill(pid_t(capture), SIGKILL) == 0);
        QTRY_VERIFY_WITH_TIMEOUT(!logLines(client.logDir).filter(QStringLiteral("Capture program ended (")).isEmpty(), 10000);
        QVERIFY(QFile(trigger).open(QIODevice::WriteOnly));
        QTRY_VERIFY_WITH_TIMEOUT(ended("60006") == 1, 20000); // no capture program: not sent
        QVERIFY(m_rig.waitFrame(500).isEmpty());
        QCOMPARE(client.process.state(), QProcess::Running);
        QVERIFY(client.stop());
    }

    // A root run with a caller's home, XDG folders and groups: none of them is the client's.
    void rootRunTakesRootsOwnHome()
    {
        const QString start = m_base.path() + "/root-start";
        QVERIFY(QDir().mkpath(start + "/xdg"));
        QFile cookie(start + "/.Xauthority");
        QVERIFY(cookie.open(QIODevice::WriteOnly));
        cookie.close();
        Install inst;
        QVERIFY(inst.make());
        struct passwd *pw = ::getpwuid(0);
        QVERIFY(pw && pw->pw_dir);

        RunningClient client;
        client.logDir = start + "/log";
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), start);
        env.remove(QStringLiteral("XAUTHORITY"));
        for (const char *name : {"XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
            env.insert(QLatin1String(name), start + "/xdg");
        client.process.setProcessEnvironment(env);
        client.process.setWorkingDirectory(start);
        client.process.setProcessChannelMode(QProcess::ForwardedChannels);
        client.process.start(QStringLiteral("setpriv"), {"--groups=4242,4243", inst.program + "/zarn"});
        QVERIFY(client.process.waitForStarted(30000));
        QVERIFY2(client.windowUp(), "the client ended before its window was up");

        const QMap<QString, QString> status =
            statusFields(QStringLiteral("/proc/%1/status").arg(client.process.processId()));
        QVERIFY(status.contains("Groups"));
        QCOMPARE(status.value("Groups"), QString());

        const QStringList lines = logLines(client.logDir);
        const QString expected = QStringLiteral("Running as root with root's own home: HOME %1, XDG_CACHE_HOME unset, "
                                                "XDG_CONFIG_HOME unset, XDG_DATA_HOME unset, 0 supplementary groups")
                                     .arg(QFile::decodeName(pw->pw_dir));
        QVERIFY2(lines.filter(expected).size() == 1, qPrintable(lines.filter("Running as root").join('\n')));
        QCOMPARE(lines.filter(QStringLiteral("X authority taken from the starting user's home: ") + start + "/.Xauthority").size(), 1);
        QCOMPARE(lines.filter(QStringLiteral("Capabilities: running as root: capabilities kept")).size(), 1);
        QVERIFY(client.stop());
    }
};

QTEST_GUILESS_MAIN(TestStartPrivileges)
#include "tst_startprivileges.moc"
