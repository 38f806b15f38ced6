// The real client started again and again over one saved switch whose password was changed at the
// switch: the refusal outlives each quit, whatever the switch answered the pair with, so only the first
// start sends the stored pair. A switch saved with the refusal's mark (a refused add, a lock-out, a
// refusal without a code) gets nothing from any start. A refusal heard by a
// window or a read of the linked devices is saved at once: a client killed right after it sends nothing
// at its next start. Where the switch list cannot be saved, no start logs in with
// the saved pair.
#include "clientlog.h"
#include "fakeswitch.h"
#include "support/fullfs.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QSettings>
#include <QtTest>

#include <csignal>
#include <sys/mount.h>

namespace {

const char kSwitchIp[] = "127.0.0.5";
constexpr int kStarts = 6;

int countContaining(const QStringList &lines, const QString &text)
{
    int n = 0;
    for (const QString &line : lines)
        n += line.contains(text) ? 1 : 0;
    return n;
}

QByteArray md5(const QByteArray &plain)
{
    return QCryptographicHash::hash(plain, QCryptographicHash::Md5).toHex();
}

// localconf.ini of one switch at kSwitchIp, password admin123; without a MAC where mac is empty.
QByteArray savedSwitch(const QByteArray &mac, const QByteArray &mark = QByteArray())
{
    return "[SwList]\n1\\user=admin\n1\\passwd=" + md5("admin123") + "\n1\\IP=" + QByteArray(kSwitchIp) + "\n"
        + (mac.isEmpty() ? QByteArray() : "1\\MAC=" + mac + "\n") + mark + "size=1\n";
}

} // namespace

class TestRefusalRestart : public QObject
{
    Q_OBJECT
    FakeSwitch m_fake;

    // The saved "refused" key of the one entry (0 when it has none).
    static int savedMark(const Install &inst, const QString &root = QString())
    {
        QSettings ini((root.isEmpty() ? inst.root.path() : root) + "/localconf.ini", QSettings::IniFormat);
        ini.beginReadArray("SwList");
        ini.setArrayIndex(0);
        return ini.value("refused").toInt();
    }

    // Starts program (the client, or the driver) on inst with the given environment added, and waits
    // until the start-up pass has taken up the saved switch (the start-th time in the log).
    static bool startClient(QProcess &client, const Install &inst, int start, const QString &program = QString(),
                            const QStringList &env = QStringList())
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const QString &pair : env)
            environment.insert(pair.section('=', 0, 0), pair.section('=', 1));
        client.setProcessEnvironment(environment);
        client.setWorkingDirectory(inst.start.path());
        client.setProcessChannelMode(QProcess::ForwardedChannels);
        client.start(program.isEmpty() ? inst.program + "/zarn" : program, QStringList());
        if (!client.waitForStarted(30000))
            return false;
        QDeadlineTimer deadline(120000);
        while (countContaining(logLines(inst.logDir()), "Device init 127.0.0.5") < start
               && client.state() == QProcess::Running && !deadline.hasExpired())
            QTest::qWait(50);
        return client.state() == QProcess::Running && !deadline.hasExpired();
    }
    static bool quit(QProcess &client)
    {
        return ::kill(pid_t(client.processId()), SIGTERM) == 0 && client.waitForFinished(60000)
            && client.exitCode() == 0;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(QFileInfo::exists(qEnvironmentVariable("ZARN_BIN_DIR") + "/zarn"), "ZARN_BIN_DIR names no zarn");
        m_fake.editState([](FakeSwitchState &s) { s.ip = kSwitchIp; });
        if (!m_fake.start(kSwitchIp, 80))
            QFAIL("cannot listen on 127.0.0.5:80 (the test needs its own network namespace)");
    }
    void cleanupTestCase() { m_fake.stop(); }

    void startsSendARefusedPairOnce_data()
    {
        QTest::addColumn<QByteArray>("mark");  // the entry's "refused" line as saved before the first start
        QTest::addColumn<int>("answer");       // what the switch answers the wrong pair with
        QTest::addColumn<QByteArray>("body");  // or this body, where not empty
        QTest::addColumn<int>("logins");       // logins the switch refuses over all the starts; -1 one a start
        QTest::addColumn<int>("kept");         // the mark saved after the first start
        QTest::addColumn<QString>("tip");      // the row's tip at every start
        QTest::addColumn<QString>("held");     // why the log says a start sent nothing
        const QString refused = QStringLiteral("127.0.0.5 拒绝了保存的用户名或密码。");
        const QString noCode = QStringLiteral("127.0.0.5 拒绝了登录。");
        const QString pairRefused = QStringLiteral("the switch refused its stored pair.");
        const QString withoutCode = QStringLiteral("the switch refused its stored pair without a code.");
        QTest::newRow("password changed at the switch")
            << QByteArray() << 60093 << QByteArray() << 1 << 60093 << refused << pairRefused;
        QTest::newRow("added while refused")
            << QByteArray("1\\refused=60093\n") << 60093 << QByteArray() << 0 << 60093 << refused << pairRefused;
        QTest::newRow("locked out") << QByteArray("1\\refused=60094\n") << 60093 << QByteArray() << 0 << 60094
                                    << QStringLiteral("127.0.0.5 已锁定本机的登录。锁定解除后才能登录。")
                                    << QStringLiteral("the switch locked this computer out.");
        QTest::newRow("refused with a stale nonce") << QByteArray() << 60098 << QByteArray() << 1 << -1 << noCode
                                                    << withoutCode;
        QTest::newRow("refused as not logged in") << QByteArray() << 60092 << QByteArray() << 1 << -1 << noCode
                                                  << withoutCode;
        QTest::newRow("refused with a code the client does not know")
            << QByteArray() << 60123 << QByteArray() << 1 << -1 << noCode << withoutCode;
        QTest::newRow("saved as refused without a code")
            << QByteArray("1\\refused=-1\n") << 60093 << QByteArray() << 0 << -1 << noCode << withoutCode;
        // An answer without a code to read, and no 401, says nothing of the pair: each start tries it.
        QTest::newRow("a refusal that cannot be read, with 500")
            << QByteArray() << 60093 << QByteArray("<html>denied</html>") << -1 << 0 << QString() << QString();
    }
    // One saved switch (stored admin123, the switch's password other999), the client started and ended
    // six times: the switch hears the stored pair at most once in all, and every start's row and log say
    // why.
    void startsSendARefusedPairOnce()
    {
        QFETCH(QByteArray, mark);
        QFETCH(int, answer);
        QFETCH(QByteArray, body);
        QFETCH(int, logins);
        QFETCH(int, kept);
        QFETCH(QString, tip);
        QFETCH(QString, held);
        const QString driver = qEnvironmentVariable("ZARN_DRIVER");
        QVERIFY2(QFileInfo::exists(driver), "ZARN_DRIVER names no driver");
        m_fake.setPassword("other999");
        m_fake.editState([answer, body](FakeSwitchState &s) {
            s.wrongPairCode = answer;
            s.wrongPairBody = body.toStdString();
            s.wrongPairStatus = 500;
        });
        m_fake.logoutAll();
        m_fake.unlockAll();
        m_fake.clearRequests();
        Install inst;
        QVERIFY(inst.make(driver));
        QFile file(inst.root.path() + "/localconf.ini");
        QVERIFY(file.open(QIODevice::WriteOnly));
        const QByteArray hash = md5("admin123");
        file.write(savedSwitch(QByteArray::fromStdString(m_fake.state().mac), mark));
        file.close();

        size_t afterFirst = 0;
        for (int start = 1; start <= kStarts; ++start) {
            QProcess client;
            // The start-up pass has taken up the saved switch.
            QVERIFY(startClient(client, inst, start, QString(), {"ZARN_DRIVE=rowtip"}));
            // The first start's refusal is saved.
            if (logins > 0 && start == 1)
                QTRY_COMPARE_WITH_TIMEOUT(savedMark(inst), kept, 30000);
            if (logins < 0)
                QTRY_VERIFY_WITH_TIMEOUT(m_fake.refusals() >= size_t(start), 30000);
            if (!tip.isEmpty())
                QTRY_COMPARE_WITH_TIMEOUT(countContaining(logLines(inst.logDir()), "driver: rowtip " + tip), start,
                                          30000);
            // Long enough for a login the pass would send, and for one status pass.
            QTest::qWait(start == kStarts ? 11000 : 1500);
            QVERIFY(quit(client));
            if (start == 1)
                afterFirst = m_fake.requests().size();
            // The switch forgets the failures between starts: each start meets the same answer, not a
            // lock-out.
            if (logins < 0)
                m_fake.unlockAll();
        }
        m_fake.editState([](FakeSwitchState &s) {
            s.wrongPairCode = 60093;
            s.wrongPairBody.clear();
            s.wrongPairStatus = 401;
        });
        if (logins >= 0) {
            // One login (its challenge and the refused answer) at the first start, nothing at the later ones.
            QCOMPARE(m_fake.refusals(), size_t(logins));
            QCOMPARE(m_fake.requests().size(), afterFirst);
            if (logins == 0)
                QCOMPARE(afterFirst, size_t(0));
        } else {
            QVERIFY(m_fake.refusals() >= size_t(kStarts));
        }
        QCOMPARE(savedMark(inst), kept);
        QSettings ini(inst.root.path() + "/localconf.ini", QSettings::IniFormat);
        ini.beginReadArray("SwList");
        ini.setArrayIndex(0);
        QCOMPARE(ini.value("passwd").toByteArray(), hash);
        // Each start that sent nothing says why in its log.
        const QStringList lines = logLines(inst.logDir());
        QCOMPARE(countContaining(lines, "not logged in: the switch list cannot be saved"), 0);
        if (!held.isEmpty())
            QCOMPARE(countContaining(lines, "Device 127.0.0.5 not logged in: " + held), kStarts - logins);
    }

    // A refusal heard by a window or by a read of the linked devices: the client is killed as soon as it
    // has heard it, and the next start sends nothing to the switch.
    void refusalOutlivesAKill_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("kept"); // the saved mark, and the code the driver ends with
        QTest::newRow("a window's read") << "windowrefusal" << 60093;
        QTest::newRow("the linked devices") << "onvif" << 60093;
    }
    void refusalOutlivesAKill()
    {
        QFETCH(QString, mode);
        QFETCH(int, kept);
        const QString driver = qEnvironmentVariable("ZARN_DRIVER");
        QVERIFY2(QFileInfo::exists(driver), "ZARN_DRIVER names no driver");
        m_fake.setPassword("admin123");
        m_fake.clearScripts();
        m_fake.logoutAll();
        m_fake.unlockAll();
        // The driver is the client here: the first start plays the window or the read.
        Install inst;
        QVERIFY(inst.make(driver));
        const QByteArray mac = QByteArray::fromStdString(m_fake.state().mac);
        QFile file(inst.root.path() + "/localconf.ini");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(savedSwitch(mac));
        file.close();
        m_fake.clearRequests();

        const QString trigger = inst.start.path() + "/trigger";
        QProcess client;
        QVERIFY(startClient(client, inst, 1, QString(),
                            {"ZARN_DRIVE=" + mode, QStringLiteral("ZARN_DRIVE_IP=") + kSwitchIp,
                             "ZARN_DRIVE_MAC=" + QString::fromLatin1(mac), "ZARN_DRIVE_TRIGGER=" + trigger}));
        // The start-up pass's login is over; the status pass comes every 10 s and must not be the one
        // that hears the refusal: the refusal follows one of its logins at once.
        QTRY_VERIFY_WITH_TIMEOUT(!m_fake.requestsTo("System/Login").empty(), 30000);
        QTest::qWait(500);
        m_fake.clearRequests();
        QTRY_VERIFY_WITH_TIMEOUT(!m_fake.requestsTo("System/Login").empty(), 30000);
        FakeReply refused = FakeReply::withCode(60093);
        refused.httpStatus = 401;
        m_fake.script(mode == "onvif" ? "Device/OnvifDeviceInfo" : "System/SystemInfo", refused);
        QFile(trigger).open(QIODevice::WriteOnly);
        QTRY_VERIFY_WITH_TIMEOUT(countContaining(logLines(inst.logDir()), "driver: " + mode + " ended") == 1, 30000);
        client.kill();
        QVERIFY(client.waitForFinished(30000));
        QVERIFY2(countContaining(logLines(inst.logDir()), "driver: " + mode + " ended " + QString::number(kept)) == 1,
                 qPrintable(logLines(inst.logDir()).filter("driver:").join(" | ")));

        m_fake.editState([](FakeSwitchState &s) { s.wrongPairCode = 60093; });
        m_fake.clearScripts();
        m_fake.setPassword("other999");
        m_fake.clearRequests();
        // Started again, it is the client itself.
        QVERIFY(QFile::remove(inst.program + "/zarn"));
        QVERIFY(QFile::copy(qEnvironmentVariable("ZARN_BIN_DIR") + "/zarn", inst.program + "/zarn"));
        QProcess again;
        QVERIFY(startClient(again, inst, 2));
        // Long enough for the start-up pass's login and one status pass.
        QTest::qWait(11000);
        QVERIFY(quit(again));
        QCOMPARE(m_fake.requests().size(), size_t(0));
        QCOMPARE(savedMark(inst), kept);
    }

    // The installation root on a full file system, its localconf.ini holding a pair the switch refuses:
    // no start logs in with it, each tells why in the language of the session, a login typed in the row
    // works, and once there is room again the status pass saves the list and logs in.
    void fullFolderSendsNoSavedPair()
    {
        FULLFS_REQUIRE();
        m_fake.setPassword("other999");
        m_fake.clearScripts();
        m_fake.logoutAll();
        m_fake.unlockAll();
        m_fake.clearRequests();
        Install inst;
        QVERIFY(inst.make());
        // The session speaks English: the text is made after the translation is loaded.
        QVERIFY(QFile::copy(qEnvironmentVariable("ZARN_BIN_DIR") + "/lang_En.qm", inst.program + "/lang_En.qm"));
        // The program stays where it was made; the root around it is the small file system.
        QTemporaryDir rootDir;
        FullFs fs(rootDir.path());
        QVERIFY2(fs.ok(), qPrintable(fs.error()));
        QVERIFY(QDir(fs.dir()).mkdir("1.0.0.1"));
        const QByteArray programDir = QFile::encodeName(fs.path("1.0.0.1"));
        QCOMPARE(::mount(QFile::encodeName(inst.program).constData(), programDir.constData(), nullptr, MS_BIND,
                         nullptr),
                 0);
        struct Unbind {
            QByteArray dir;
            ~Unbind() { ::umount2(dir.constData(), MNT_DETACH); }
        } unbind{programDir};
        QVERIFY(fs.put("lang.ini", "[General]\nLANGUAGE=en-us\nPDT_TYPE=NonBrand\n"));
        QVERIFY(fs.put("localconf.ini", savedSwitch(QByteArray::fromStdString(m_fake.state().mac)), 0600));
        const QByteArray before = fs.read("localconf.ini");
        QVERIFY(fs.failAt(FullFs::Write, 0));

        const QString told = QStringLiteral("told: The switch list cannot be saved to %1: The disk is full. Until it "
                                            "can, the client does not log in to the saved switches by itself; log in "
                                            "from each row with a user name and password.")
                                 .arg(fs.path("localconf.ini"));
        const QString program = fs.path("1.0.0.1/zarn");
        for (int start = 1; start <= 3; ++start) {
            QProcess client;
            QVERIFY(startClient(client, inst, start, program));
            QTRY_COMPARE_WITH_TIMEOUT(countContaining(logLines(inst.logDir()), told), start, 30000);
            // The last start lasts past a status pass.
            QTest::qWait(start == 3 ? 11000 : 1500);
            QVERIFY(quit(client));
        }
        QCOMPARE(m_fake.requests().size(), size_t(0));
        QCOMPARE(fs.read("localconf.ini"), before);

        // The row's login works meanwhile: the pair typed there goes out, and the switch takes it.
        const QString driver = qEnvironmentVariable("ZARN_DRIVER");
        QVERIFY2(QFileInfo::exists(driver), "ZARN_DRIVER names no driver");
        const QString installed = inst.program + "/zarn";
        QVERIFY(QFile::remove(installed) && QFile::copy(driver, installed));
        m_fake.setPassword("guess999");
        const QString trigger = inst.start.path() + "/trigger";
        {
            QProcess typed;
            QVERIFY(startClient(typed, inst, 4, program,
                                {"ZARN_DRIVE=relogin", QStringLiteral("ZARN_DRIVE_IP=") + kSwitchIp,
                                 "ZARN_DRIVE_TRIGGER=" + trigger}));
            QTRY_COMPARE_WITH_TIMEOUT(countContaining(logLines(inst.logDir()), told), 4, 30000);
            QCOMPARE(m_fake.requests().size(), size_t(0));
            QFile(trigger).open(QIODevice::WriteOnly);
            QTRY_VERIFY_WITH_TIMEOUT(!m_fake.requestsTo("System/SystemInfo").empty(), 30000);
            QCOMPARE(m_fake.refusals(), size_t(0));
            QVERIFY(quit(typed));
        }
        QVERIFY(QFile::remove(installed) && QFile::copy(qEnvironmentVariable("ZARN_BIN_DIR") + "/zarn", installed));
        QCOMPARE(fs.read("localconf.ini"), before);
        m_fake.setPassword("other999");
        m_fake.clearRequests();

        QProcess client;
        QVERIFY(startClient(client, inst, 5, program));
        QVERIFY(fs.release());
        QTRY_COMPARE_WITH_TIMEOUT(m_fake.refusals(), size_t(1), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(savedMark(inst, fs.dir()), 60093, 30000);
        QVERIFY(quit(client));
    }
};

QTEST_GUILESS_MAIN(TestRefusalRestart)
#include "tst_refusalrestart.moc"
