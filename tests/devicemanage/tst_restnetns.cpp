// Switches reached by a bare IPv4 address on port 80, as the device manager addresses them; runs in a
// private network namespace of its own.
#include "restfixture.h"

#include "devicemanage/deviceconfig.h"

#include <QProcess>

#include <curl/curl.h>

class TestRestNetns : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // curl's global setup runs once, before any test sends a request, and cleanupTestCase undoes
    // it after the last one.
    void initTestCase() { curl_global_init(CURL_GLOBAL_DEFAULT); }
    void cleanupTestCase() { curl_global_cleanup(); }

    void twoSwitchesOnPort80()
    {
        FakeSwitch first, second;
        // Both servers bind port 80, which works only because each has its own loopback address.
        QVERIFY(first.start("127.0.0.5", 80));
        QVERIFY(second.start("127.0.0.6", 80));
        // The second server has a different password, so auth b logs in only there and auth a only
        // at the first.
        second.setPassword("other");
        second.editState([](FakeSwitchState &s) { s.hostName = "second"; });

        SW_AUTH_INFO_S a = freshAuth();
        SW_AUTH_INFO_S b = freshAuth("other");
        QCOMPARE(loginSwitch("127.0.0.5", a), 0);
        QCOMPARE(loginSwitch("127.0.0.6", b), 0);
        SW_SYSTEM_INFO_S info;
        QCOMPARE(getSwitchInfo("127.0.0.6", b, &info), 0);
        QCOMPARE(QString::fromStdString(info.HostName), QStringLiteral("second"));
        QCOMPARE(first.requests().size(), size_t(2));
        QCOMPARE(QString::fromStdString(first.requests()[0].header("Host")), QStringLiteral("127.0.0.5"));
        // One switch's challenge is no good at the other.
        QCOMPARE(getSwitchInfo("127.0.0.5", b, &info), 60093);
    }

    void standaloneProgram()
    {
        const QString program = QString::fromLocal8Bit(qgetenv("ZARN_FAKESWITCH"));
        QVERIFY2(QFile::exists(program), qPrintable(program));
        QProcess fake;
        // The program path comes from ZARN_FAKESWITCH, and QVERIFY2 prints it when the file is
        // missing.
        fake.start(program, {"--listen", "127.0.0.7:80", "--user", "root", "--password", "pw"});
        QVERIFY(fake.waitForStarted());
        // No request is sent until the first output line announces the listening address, waiting
        // up to 20 seconds.
        QVERIFY(fake.waitForReadyRead(20000));
        QCOMPARE(fake.readLine().trimmed(), QByteArray("listening on 127.0.0.7:80"));
        SW_AUTH_INFO_S auth = freshAuth("pw");
        auth.username = "root";
        QCOMPARE(loginSwitch("127.0.0.7", auth), 0);
        std::vector<PORT_INFO_S> ports;
        QCOMPARE(getSwitchPortList("127.0.0.7", auth, &ports), 0);
        QCOMPARE(ports.size(), size_t(8));
        // Terminate must end the process normally with code 0, and a login to the closed address
        // then returns 60005.
        fake.terminate();
        QVERIFY(fake.waitForFinished(20000));
        QCOMPARE(fake.exitStatus(), QProcess::NormalExit);
        QCOMPARE(fake.exitCode(), 0);
        QCOMPARE(loginSwitch("127.0.0.7", auth), 60005);
    }
};

QTEST_GUILESS_MAIN(TestRestNetns)
#include "tst_restnetns.moc"
