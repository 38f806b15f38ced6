// The real client's start-up privileges. A client file carrying CAP_NET_RAW, started by another user
// on a veth with an announcing device: once its window is up no thread holds any capability, and the
// device is discovered all the same. A client started as root: root's own home, none of the caller's
// XDG folders, no supplementary groups.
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

    // The capability opens the adapter and is gone before any other thread starts; the capture and
    // the discovery go on without it.
    void noThreadKeepsACapability()
    {
        const QString why = L2Rig::cannotRunReason();
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
        QString error;
        QVERIFY2(m_rig.start(&error), qPrintable(error));

        // The other user's installation root, start folder and runtime folder; the client is root's.
        const QString root = m_base.path() + "/user-root", program = root + "/1.0.0.1",
                      start = m_base.path() + "/user-start", runtime = m_base.path() + "/user-runtime";
        QVERIFY(makeFolder(root, kOtherUser, 0755));
        QVERIFY(makeFolder(program, kOtherUser, 0755));
        QVERIFY(makeFolder(start, kOtherUser, 0755));
        QVERIFY(makeFolder(runtime, kOtherUser, 0700));
        QVERIFY(QFile::copy(qEnvironmentVariable("ZARN_BIN_DIR") + "/zarn", program + "/zarn"));
        QVERIFY(run(QStringLiteral("setcap"), {"cap_net_raw+ep", program + "/zarn"}));

        RunningClient client;
        client.logDir = start + "/log";
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), start);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        client.process.setProcessEnvironment(env);
        client.process.setWorkingDirectory(start);
        client.process.setProcessChannelMode(QProcess::ForwardedChannels);
        client.process.start(QStringLiteral("setpriv"),
                             {"--reuid=" + QString::number(kOtherUser), "--regid=" + QString::number(kOtherUser),
                              "--clear-groups", program + "/zarn"});
        QVERIFY(client.process.waitForStarted(30000));
        QVERIFY2(client.windowUp(), "the client ended before its window was up");

        const QStringList lines = logLines(client.logDir);
        QVERIFY2(!lines.filter(QStringLiteral("Adapters open: capture on [zcli], layer-2 commands on [zcli]")).isEmpty(),
                 "the adapter was not opened for capture and sends");
        QVERIFY(!lines.filter(QStringLiteral("Capabilities: every capability dropped")).isEmpty());

        // Each thread has capabilities of its own: every one is looked at.
        const QString tasks = QStringLiteral("/proc/%1/task").arg(client.process.processId());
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

        QVERIFY(m_rig.addDevice({kDevice, "10.0.0.129", "SN129", "M129", "sw129", "", ""}));
        QVERIFY(m_rig.announce(kDevice, 500));
        QTRY_VERIFY_WITH_TIMEOUT(!logLines(client.logDir).filter(QStringLiteral("New Device detect, MAC[") + kDevice).isEmpty(),
                                 20000);
        QVERIFY(m_rig.announce(kDevice, 0));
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
