// Which interfaces the capture takes: real interfaces made in the test's own network namespace.
#include "platform/netif.h"

#include <QtTest>

#include <algorithm>

namespace {

// Runs the ip tool with args and returns true only when it finishes within 10 seconds, exits
// normally and returns 0, so a failed start or a timeout also reads as false.
bool ip(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral("ip"), args);
    return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

class TestNetif : public QObject
{
    Q_OBJECT
    bool dummyMade = false;

private Q_SLOTS:
    void initTestCase()
    {
        // tveth1 is made here as the peer and never set up, so it stays down for the veth-down
        // row.
        QVERIFY(ip({"link", "add", "tveth0", "type", "veth", "peer", "name", "tveth1"}));
        QVERIFY(ip({"link", "set", "tveth0", "up"}));
        QVERIFY(ip({"link", "add", "tbr0", "type", "bridge"}));
        QVERIFY(ip({"link", "set", "tbr0", "up"}));
        // A tun device, set up, which the table expects not to be taken.
        QVERIFY(ip({"tuntap", "add", "ttap0", "mode", "tun"}));
        QVERIFY(ip({"link", "set", "ttap0", "up"}));
        // Some kernels are built without dummy interfaces.
        dummyMade = ip({"link", "add", "tdum0", "type", "dummy"}) && ip({"link", "set", "tdum0", "up"});
    }

    void captureAdapters_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("taken");
        QTest::newRow("loopback") << "lo" << false;
        QTest::newRow("veth up") << "tveth0" << true;
        QTest::newRow("veth down") << "tveth1" << false;
        QTest::newRow("bridge up") << "tbr0" << true;
        QTest::newRow("tun up, not Ethernet") << "ttap0" << false;
        QTest::newRow("dummy up") << "tdum0" << true;
    }
    // Checks both ways interfaces are chosen: the test on the listed interface and the list of
    // adapter names must each agree with the row.
    void captureAdapters()
    {
        QFETCH(QString, name);
        QFETCH(bool, taken);
        // The dummy row is skipped rather than failed when initTestCase could not make the
        // interface.
        if (name == QLatin1String("tdum0") && !dummyMade)
            QSKIP("this kernel cannot make dummy interfaces");
        std::vector<platform::NetInterface> all;
        std::string error;
        QVERIFY(platform::listInterfaces(all, &error));
        const auto it = std::find_if(all.begin(), all.end(),
                                     [&](const platform::NetInterface &i) { return i.name == name.toStdString(); });
        QVERIFY2(it != all.end(), "interface not listed");
        QCOMPARE(platform::isCaptureAdapter(*it), taken);

        std::vector<std::string> names;
        QVERIFY(platform::captureAdapterNames(names, &error));
        // A taken interface must appear exactly once, so a duplicate name fails just as a missing
        // one does.
        QCOMPARE(std::count(names.begin(), names.end(), name.toStdString()) == 1, taken);
    }
};

QTEST_GUILESS_MAIN(TestNetif)
#include "tst_netif.moc"
