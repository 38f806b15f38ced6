// The real client started again and again over one saved switch whose password was changed at the
// switch: the refusal outlives each quit, so only the first start sends the stored pair. A switch saved
// with the refusal's mark (a refused add, a lock-out) gets nothing from any start.
#include "clientlog.h"
#include "fakeswitch.h"

#include <QCryptographicHash>
#include <QSettings>
#include <QtTest>

#include <csignal>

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

} // namespace

class TestRefusalRestart : public QObject
{
    Q_OBJECT
    FakeSwitch m_fake;

    // The saved "refused" key of the one entry (0 when it has none).
    static int savedMark(const Install &inst)
    {
        QSettings ini(inst.root.path() + "/localconf.ini", QSettings::IniFormat);
        ini.beginReadArray("SwList");
        ini.setArrayIndex(0);
        return ini.value("refused").toInt();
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
        QTest::addColumn<int>("logins");       // logins the switch refuses over all the starts
        QTest::addColumn<int>("kept");         // the mark saved after the last start
        QTest::newRow("password changed at the switch") << QByteArray() << 1 << 60093;
        QTest::newRow("added while refused") << QByteArray("1\\refused=60093\n") << 0 << 60093;
        QTest::newRow("locked out") << QByteArray("1\\refused=60094\n") << 0 << 60094;
    }
    // One saved switch (stored admin123, the switch's password other999), the client started and ended
    // six times: the switch hears the stored pair at most once in all.
    void startsSendARefusedPairOnce()
    {
        QFETCH(QByteArray, mark);
        QFETCH(int, logins);
        QFETCH(int, kept);
        m_fake.setPassword("other999");
        m_fake.logoutAll();
        m_fake.unlockAll();
        m_fake.clearRequests();
        Install inst;
        QVERIFY(inst.make());
        QFile file(inst.root.path() + "/localconf.ini");
        QVERIFY(file.open(QIODevice::WriteOnly));
        const QByteArray hash = QCryptographicHash::hash("admin123", QCryptographicHash::Md5).toHex();
        file.write("[SwList]\n1\\user=admin\n1\\passwd=" + hash + "\n1\\IP=" + QByteArray(kSwitchIp) + "\n1\\MAC="
                   + QByteArray::fromStdString(m_fake.state().mac) + "\n" + mark + "size=1\n");
        file.close();

        size_t afterFirst = 0;
        for (int start = 1; start <= kStarts; ++start) {
            QProcess client;
            client.setWorkingDirectory(inst.start.path());
            client.setProcessChannelMode(QProcess::ForwardedChannels);
            client.start(inst.program + "/zarn", QStringList());
            QVERIFY(client.waitForStarted(30000));
            // The start-up pass has taken up the saved switch; the first start's refusal is saved.
            QTRY_VERIFY_WITH_TIMEOUT(countContaining(logLines(inst.logDir()), "Device init 127.0.0.5") >= start
                                         || client.state() == QProcess::NotRunning,
                                     120000);
            QCOMPARE(client.state(), QProcess::Running);
            if (logins > 0 && start == 1)
                QTRY_COMPARE_WITH_TIMEOUT(savedMark(inst), 60093, 30000);
            // Long enough for a login the pass would send, and for one status pass.
            QTest::qWait(start == kStarts ? 11000 : 1500);
            QVERIFY(::kill(pid_t(client.processId()), SIGTERM) == 0);
            QVERIFY(client.waitForFinished(60000));
            QCOMPARE(client.exitCode(), 0);
            if (start == 1)
                afterFirst = m_fake.requests().size();
        }
        // One login (its challenge and the refused answer) at the first start, nothing at the later ones.
        QCOMPARE(m_fake.refusals(), size_t(logins));
        QCOMPARE(m_fake.requests().size(), afterFirst);
        if (logins == 0)
            QCOMPARE(afterFirst, size_t(0));
        QCOMPARE(savedMark(inst), kept);
        QSettings ini(inst.root.path() + "/localconf.ini", QSettings::IniFormat);
        ini.beginReadArray("SwList");
        ini.setArrayIndex(0);
        QCOMPARE(ini.value("passwd").toByteArray(), hash);
    }
};

QTEST_GUILESS_MAIN(TestRefusalRestart)
#include "tst_refusalrestart.moc"
