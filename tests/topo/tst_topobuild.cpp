// The topology build workers against fake switches on 127.0.0.N:80 in the test's own network namespace:
// neighbour tables and linked devices over HTTP, the requests counted per switch.
#include "topotables.h"

#include "fakeswitch.h"
#include "support/capturelog.h"

#include "core/utils.h"
#include "devicemanage/deviceconfig.h"
#include "topo/topobuild.h"

#include <QtTest>

#include <curl/curl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <memory>
#include <thread>

namespace {

// An address where a switch no longer answers: every connection is taken and dropped without a word,
// and counted, so a test tells how often the build tried it without timing the build.
class SilentHost
{
public:
    explicit SilentHost(const std::string &ip)
    {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(80);
        inet_pton(AF_INET, ip.c_str(), &addr.sin_addr);
        m_listener = socket(AF_INET, SOCK_STREAM, 0);
        const int on = 1;
        setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (bind(m_listener, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || listen(m_listener, 16) != 0
            || pipe(m_stop) != 0)
            qFatal("cannot make a silent host at %s", ip.c_str());
        m_thread = std::thread([this] {
            for (;;) {
                pollfd fds[2] = {{m_listener, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
                if (poll(fds, 2, -1) < 0 || fds[1].revents != 0)
                    return;
                const int c = accept(m_listener, nullptr, nullptr);
                if (c >= 0) {
                    ++m_connections;
                    close(c);
                }
            }
        });
    }
    ~SilentHost()
    {
        if (write(m_stop[1], "x", 1) != 1)
            qFatal("cannot stop the silent host");
        m_thread.join();
        close(m_stop[0]);
        close(m_stop[1]);
        close(m_listener);
    }
    SilentHost(const SilentHost &) = delete;
    SilentHost &operator=(const SilentHost &) = delete;

    int connections() const { return m_connections.load(); }

private:
    int m_listener = -1;
    int m_stop[2] = {-1, -1};
    std::atomic<int> m_connections{0};
    std::thread m_thread;
};

// Switches named by one letter: MAC "02:00:00:00:00:0<letter>", IP 127.0.0.<10 + index>. Wiring as in
// the builder tables: "A:1=B;B:1=A,C" (A sees B on its port 1, ...).
class Fleet
{
public:
    // silent: the one switch (if any) that does not answer at all.
    Fleet(const QString &names, const QString &wiring, const QString &silent = QString())
    {
        for (const QChar c : names) {
            const QString name(c);
            const std::string ip = "127.0.0." + std::to_string(10 + added.size());
            if (name == silent) {
                m_silent = std::make_unique<SilentHost>(ip);
                ADDED_DEVICE_S a;
                a.devName = "sw-" + name.toStdString();
                a.dev.ip = ip;
                a.dev.mac = mac(name);
                a.auth.username = "admin";
                a.auth.password = md5Hex("admin");
                a.auth.loginState = 1;
                added.push_back(a);
                continue;
            }
            auto fake = std::make_unique<FakeSwitch>();
            if (!fake->start(ip, 80))
                qFatal("cannot listen on %s:80", ip.c_str());
            ADDED_DEVICE_S a;
            a.devName = "sw-" + name.toStdString();
            a.dev.ip = ip;
            a.dev.mac = mac(name);
            a.auth.username = "admin";
            a.auth.password = md5Hex("admin");
            // Logged in as the device manager leaves its switches: with a nonce to answer.
            if (loginSwitch(ip, a.auth) != 0)
                qFatal("cannot log in to %s", ip.c_str());
            added.push_back(a);
            m_fakes[name] = std::move(fake);
        }
        for (const TOPO_SWITCH_S &s : topotables::switches(wiring)) {
            const QString name = QString::fromStdString(s.mac_addr);
            if (name == silent)
                continue;
            std::vector<FakeNeighbour> table;
            for (const auto &port : s.port_devs)
                for (const SW_MAC_INFO_S &e : port.second) {
                    FakeNeighbour n;
                    n.Mac = mac(QString::fromStdString(e.Mac));
                    n.Ip = ipOf(QString::fromStdString(e.Mac));
                    n.HostName = e.Mac;
                    n.InPort = int32_t(port.first);
                    table.push_back(n);
                }
            fake(name).editState([&table](FakeSwitchState &st) { st.neighbours = table; });
        }
    }

    static std::string mac(const QString &name) { return "02:00:00:00:00:0" + name.toStdString(); }
    std::string ipOf(const QString &name) const
    {
        for (const ADDED_DEVICE_S &a : added)
            if (a.dev.mac == mac(name))
                return a.dev.ip;
        return "127.0.0.99";
    }
    FakeSwitch &fake(const QString &name) { return *m_fakes.at(name); }
    int silentConnections() const { return m_silent ? m_silent->connections() : 0; }
    ADDED_DEVICE_S &entry(const QString &name)
    {
        for (ADDED_DEVICE_S &a : added)
            if (a.dev.mac == mac(name))
                return a;
        qFatal("no switch %s", qPrintable(name));
    }
    void camera(const QString &name, const std::string &camMac, int inPort)
    {
        fake(name).editState([&](FakeSwitchState &st) {
            FakeOnvifDevice d;
            d.Mac = camMac;
            d.Ip = "192.168.1." + std::to_string(inPort);
            d.HostName = "IPC-" + camMac;
            d.DeviceType = 1;
            d.InPort = inPort;
            st.onvifDevices.push_back(d);
        });
    }
    // "A:1/1 B:1/0": per switch the neighbour-table and linked-device requests it saw.
    QString requests()
    {
        QStringList out;
        for (auto &f : m_fakes)
            out << QStringLiteral("%1:%2/%3").arg(f.first).arg(f.second->requestsTo("Device/AllTopoInfo").size())
                       .arg(f.second->requestsTo("Device/OnvifDeviceInfo").size());
        return out.join(QLatin1Char(' '));
    }
    // The levels with the switches' letters in place of their MACs.
    static QString levels(const TopoLevelMap &map)
    {
        QString text = topotables::levels(map);
        for (char c = 'A'; c <= 'Z'; ++c)
            text.replace(QString::fromStdString(mac(QString(QChar(c)))), QString(QChar(c)));
        return text;
    }

    std::vector<ADDED_DEVICE_S> added;

private:
    std::map<QString, std::unique_ptr<FakeSwitch>> m_fakes;
    std::unique_ptr<SilentHost> m_silent;
};

} // namespace

class TestTopoBuild : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        CTopoBuild::setSettleMs(0);
    }
    void cleanupTestCase() { curl_global_cleanup(); }

    void emptyList()
    {
        Fleet fleet("A", "A:1=B");
        const TOPO_BUILD_S none = CTopoBuild::buildTopo({}, 3);
        QVERIFY(!none.ok);
        QVERIFY(none.model.levels().empty());
        QCOMPARE(none.model.unknownCount(), 3);
        QVERIFY(!CTopoBuild::buildTopoFromRoot(Fleet::mac("A"), {}, 0).ok);
        // A root that is not an added switch asks nobody either.
        QVERIFY(!CTopoBuild::buildTopoFromRoot(Fleet::mac("Q"), fleet.added, 0).ok);
        // Nobody logged in: nobody asked.
        fleet.entry("A").auth.loginState = 0;
        QVERIFY(!CTopoBuild::buildTopo(fleet.added, 0).ok);
        QCOMPARE(fleet.requests(), QStringLiteral("A:0/0"));
    }

    // A chain listed A, B, C is one group (the pairwise grouping kept {A, B} and dropped C); each
    // switch is asked for its table and its linked devices once.
    void chain()
    {
        Fleet fleet("ABC", "A:9=B;B:1=A;B:2=C;C:4=B");
        fleet.camera("A", "cam-1", 7);
        const TOPO_BUILD_S b = CTopoBuild::buildTopo(fleet.added, 0);
        QVERIFY(b.ok);
        QCOMPARE(Fleet::levels(b.model.levels()), QStringLiteral("0:R(0,0) 1:B(0,0) 2:A(9,1),C(4,2) 3:cam-1(0,7)"));
        QCOMPARE(b.model.levels().at(1).at(0).dev.dev_name, std::string("sw-B"));
        QCOMPARE(b.model.levels().at(3).at(0).dev.dev_type, uint32_t(1));
        QCOMPARE(fleet.requests(), QStringLiteral("A:1/1 B:1/1 C:1/1"));

        const TOPO_BUILD_S r = CTopoBuild::buildTopoFromRoot(Fleet::mac("C"), fleet.added, 0);
        QVERIFY(r.ok);
        QCOMPARE(Fleet::levels(r.model.levels()), QStringLiteral("0:C(4,0) 1:B(2,4) 2:A(9,1) 3:cam-1(0,7)"));
        QCOMPARE(r.model.levels().at(0).at(0).parent_mac, Fleet::mac("C"));
    }

    // A star listed B, A, C, D around A: one group of four (pairwise: {B, A} and {C, D}).
    void star()
    {
        Fleet fleet("BACD", "B:1=A;A:1=B;A:2=C;A:3=D;C:1=A;D:1=A");
        const TOPO_BUILD_S b = CTopoBuild::buildTopo(fleet.added, 0);
        QVERIFY(b.ok);
        QCOMPARE(Fleet::levels(b.model.levels()), QStringLiteral("0:R(0,0) 1:A(0,0) 2:B(1,1),C(1,2),D(1,3)"));
    }

    // Which neighbours count: a MAC in other case, a switch that is not logged in, a device that is
    // no added switch. A switch whose credentials were refused (state 2) is not asked at all: each
    // request with them would count toward the switch locking this computer out.
    void neighbourRules()
    {
        Fleet fleet("ABCD", "A:1=B;A:2=C;A:3=D;B:1=A;C:1=A;D:1=A");
        fleet.fake("A").editState([](FakeSwitchState &st) {
            st.neighbours[0].Mac = "02:00:00:00:00:0b";        // B in lower case
            FakeNeighbour other;
            other.Mac = "02:00:00:00:00:0e";
            other.Ip = "127.0.0.50";
            other.InPort = 5;
            st.neighbours.push_back(other);
        });
        // C's password was changed at the switch, which refused the stored one.
        fleet.fake("C").setPassword("changed");
        fleet.entry("C").auth.loginState = 2;
        fleet.entry("D").auth.loginState = 0;
        const TOPO_BUILD_S b = CTopoBuild::buildTopo(fleet.added, 0);
        QVERIFY(b.ok);
        // A sees nobody it accepts, B sees A: the two are cabled; neither C nor D is asked.
        QCOMPARE(Fleet::levels(b.model.levels()), QStringLiteral("0:R(0,0) 1:B(0,0) 2:A(0,1)"));
        QCOMPARE(fleet.requests(), QStringLiteral("A:1/1 B:1/1 C:0/0 D:0/0"));
        // Nor by a draw from a root.
        QVERIFY(CTopoBuild::buildTopoFromRoot(Fleet::mac("A"), fleet.added, 0).ok);
        QVERIFY(fleet.requests().contains(QStringLiteral("C:0/0")));
    }

    // A switch that refuses its table is left out; the switches beyond it still hang together
    // through it, and it is not asked for linked devices.
    void failedFetch()
    {
        Fleet fleet("ABC", "A:9=B;B:1=A;B:2=C;C:4=B");
        fleet.fake("B").script("Device/AllTopoInfo", FakeReply::withCode(60001));
        const TOPO_BUILD_S b = CTopoBuild::buildTopo(fleet.added, 0);
        QVERIFY(b.ok);
        QCOMPARE(Fleet::levels(b.model.levels()), QStringLiteral("0:R(0,0) 1:C(4,0),A(9,0)"));
        QCOMPARE(fleet.requests(), QStringLiteral("A:1/1 B:1/0 C:1/1"));
    }

    // A switch that does not answer is tried once per build: its linked devices are not asked for,
    // though the ring places it (its neighbours list it).
    void silentSwitch()
    {
        Fleet fleet("ABC", "A:1=B;A:2=C;C:1=A;C:2=B", "B");
        const TOPO_BUILD_S b = CTopoBuild::buildTopo(fleet.added, 0);
        QVERIFY(b.ok);
        QCOMPARE(Fleet::levels(b.model.levels()), QStringLiteral("0:R(0,0) 1:A(1,0) 2:B(0,1),C(1,2)"));
        QCOMPARE(fleet.requests(), QStringLiteral("A:1/1 C:1/1"));
        QCOMPARE(fleet.silentConnections(), 1);
    }

    // A chain whose middle switch does not answer, or refuses its table: its two neighbours are one
    // group through it, and a draw from either end holds both, joined by an unknown switch where the
    // missing one stands.
    void rootedAroundMissing_data()
    {
        QTest::addColumn<bool>("silent");
        QTest::newRow("silent") << true;
        QTest::newRow("refusing") << false;
    }
    void rootedAroundMissing()
    {
        QFETCH(bool, silent);
        Fleet fleet("ABC", "A:9=B;B:1=A;B:2=C;C:4=B", silent ? QStringLiteral("B") : QString());
        if (!silent)
            for (int build = 0; build < 2; ++build)
                fleet.fake("B").script("Device/AllTopoInfo", FakeReply::withCode(60001));
        const TOPO_BUILD_S fromA = CTopoBuild::buildTopoFromRoot(Fleet::mac("A"), fleet.added, 0);
        QVERIFY(fromA.ok);
        QCOMPARE(Fleet::levels(fromA.model.levels()), QStringLiteral("0:A(9,0) 1:U1(0,9) 2:C(4,0)"));
        QCOMPARE(fromA.model.unknownCount(), 0);
        const TOPO_BUILD_S fromC = CTopoBuild::buildTopoFromRoot(Fleet::mac("C"), fleet.added, 0);
        QVERIFY(fromC.ok);
        QCOMPARE(Fleet::levels(fromC.model.levels()), QStringLiteral("0:C(4,0) 1:U1(0,4) 2:A(9,0)"));
    }

    // Five switches drawn whole before; C and E stop giving their tables. Drawn from B, D (which answers,
    // and sees only C) still hangs with B and A, through an unknown switch where C stands on A's port 2.
    void rootedKeepsAnsweringSwitches()
    {
        Fleet fleet("ABCDE", "B:1=A;B:2=E;A:1=B;A:2=C;D:1=C");
        for (const QString &gone : {QStringLiteral("C"), QStringLiteral("E")})
            fleet.fake(gone).script("Device/AllTopoInfo", FakeReply::withCode(60001));
        const TOPO_BUILD_S r = CTopoBuild::buildTopoFromRoot(Fleet::mac("B"), fleet.added, 0);
        QVERIFY(r.ok);
        QVERIFY(r.missing.empty());
        QCOMPARE(Fleet::levels(r.model.levels()), QStringLiteral("0:B(1,0) 1:A(1,1) 2:U1(0,2) 3:D(1,0)"));
    }

    // One switch lists the other, whose table names nobody: drawn from either of them, the two are
    // cabled to each other, the silent end without a port.
    void rootedOneSided()
    {
        Fleet fleet("AB", "A:1=B;B");
        const TOPO_BUILD_S fromA = CTopoBuild::buildTopoFromRoot(Fleet::mac("A"), fleet.added, 0);
        QVERIFY(fromA.ok);
        QCOMPARE(Fleet::levels(fromA.model.levels()), QStringLiteral("0:A(1,0) 1:B(0,1)"));
        const TOPO_BUILD_S fromB = CTopoBuild::buildTopoFromRoot(Fleet::mac("B"), fleet.added, 0);
        QVERIFY(fromB.ok);
        QCOMPARE(Fleet::levels(fromB.model.levels()), QStringLiteral("0:B(0,0) 1:A(1,0)"));
        QCOMPARE(fromB.model.unknownCount(), 0);
    }

    // A switch whose MAC is not learnt yet (stored empty) still leads to the switches it lists, from the
    // virtual root and as the chosen root; its neighbours list it by its real MAC, which names no added
    // switch, so it is drawn once, and with its empty MAC.
    void switchWithoutMac()
    {
        Fleet fleet("ABC", "A:9=B;B:1=A;B:2=C;C:4=B");
        const std::string ipB = fleet.entry("B").dev.ip;
        fleet.entry("B").dev.mac.clear();
        const TOPO_BUILD_S b = CTopoBuild::buildTopo(fleet.added, 0);
        QVERIFY(b.ok);
        QCOMPARE(Fleet::levels(b.model.levels()), QStringLiteral("0:R(0,0) 1:(0,0) 2:A(0,1),C(0,2)"));
        QCOMPARE(b.model.levels().at(2).at(0).parent_mac, std::string());
        QCOMPARE(b.model.levels().at(1).at(0).children.at(0).mac_addr, Fleet::mac("A"));

        const TOPO_BUILD_S r = CTopoBuild::buildTopoFromRoot(std::string(), fleet.added, 0);
        QVERIFY(r.ok);
        QCOMPARE(Fleet::levels(r.model.levels()), QStringLiteral("0:(1,0) 1:A(0,1),C(0,2)"));
        QCOMPARE(r.model.levels().at(0).at(0).dev.ip_addr, ipB);
        QCOMPARE(r.model.levels().at(0).at(0).parent_mac, std::string());
    }

    // A switch listed twice (D claims A's MAC at its own address): the root is captioned with the
    // listing chosen by its address, else with the last one.
    void rootListedTwice_data()
    {
        QTest::addColumn<int>("chosen");   // index in the added list, -1: no address
        QTest::addColumn<QString>("caption");
        QTest::newRow("the first listing") << 0 << "sw-A";
        QTest::newRow("the second listing") << 2 << "sw-D";
        QTest::newRow("no address") << -1 << "sw-D";
    }
    void rootListedTwice()
    {
        QFETCH(int, chosen);
        QFETCH(QString, caption);
        Fleet fleet("ABD", "A:9=B;B:1=A");
        fleet.entry("D").dev.mac = Fleet::mac("A");
        const std::string ip = chosen < 0 ? std::string() : fleet.added[size_t(chosen)].dev.ip;
        const TOPO_BUILD_S r = CTopoBuild::buildTopoFromRoot(Fleet::mac("A"), fleet.added, 0, ip);
        QVERIFY(r.ok);
        QCOMPARE(Fleet::levels(r.model.levels()), QStringLiteral("0:A(9,0) 1:B(1,9)"));
        const TOPO_DEV_S &root = r.model.levels().at(0).front().dev;
        QCOMPARE(QString::fromStdString(root.dev_name), caption);
        QCOMPARE(root.ip_addr, fleet.added[caption == "sw-A" ? 0 : 2].dev.ip);
    }

    // A switch the builders lose (planted between the levels and the check) refuses the build, which
    // names it; nothing of it is kept.
    void lostSwitchRefusesTheBuild()
    {
        Fleet fleet("ABC", "A:9=B;B:1=A;B:2=C;C:4=B");
        CTopoBuild::setPlacedSeam([](TopoLevelMap &levels) {
            auto &under = levels.at(2);
            under.erase(std::remove_if(under.begin(), under.end(),
                                       [](const TOPO_NODE_S &n) { return n.dev.mac_addr == Fleet::mac("C"); }),
                        under.end());
        });
        CaptureLog log;
        const TOPO_BUILD_S r = CTopoBuild::buildTopoFromRoot(Fleet::mac("A"), fleet.added, 0);
        CTopoBuild::setPlacedSeam(nullptr);
        QVERIFY(!r.ok);
        QCOMPARE(r.missing, std::vector<std::string>{Fleet::mac("C")});
        QVERIFY2(log.all().contains(QString::fromStdString("left out switches of its group: " + Fleet::mac("C"))),
                 qPrintable(log.all()));
        // Untouched, the same draw holds all three.
        QVERIFY(CTopoBuild::buildTopoFromRoot(Fleet::mac("A"), fleet.added, 0).ok);
    }

    // A logged-in switch whose neighbours are all unmanaged: the root alone, with its linked devices.
    void rootAlone()
    {
        Fleet fleet("AB", "A:1=Z;B");
        fleet.camera("B", "cam-2", 3);
        const TOPO_BUILD_S r = CTopoBuild::buildTopoFromRoot(Fleet::mac("B"), fleet.added, 5);
        QVERIFY(r.ok);
        QCOMPARE(Fleet::levels(r.model.levels()), QStringLiteral("0:B(0,0) 1:cam-2(0,3)"));
        QCOMPARE(r.model.unknownCount(), 5);
        QCOMPARE(r.model.levels().at(0).at(0).dev.dev_name, std::string("sw-B"));
        // A root whose table cannot be read took no part: nothing to draw.
        fleet.fake("B").script("Device/AllTopoInfo", FakeReply::withCode(60001));
        QVERIFY(!CTopoBuild::buildTopoFromRoot(Fleet::mac("B"), fleet.added, 0).ok);
    }
};

QTEST_GUILESS_MAIN(TestTopoBuild)
#include "tst_topobuild.moc"
