// The tree builders: neighbour tables to links, links to levels, the groups of a build, and the promise
// that every input ends in a tree holding each switch once.
#include "topotables.h"

#include "support/capturelog.h"

#include "topo/topogroups.h"

#include <QtTest>

#include <algorithm>
#include <array>
#include <random>
#include <set>

using namespace topotables;

namespace {

struct Built {
    std::vector<TOPO_LINK_S> links;
    std::vector<TOPO_LEAF_S> leaves;
    TopoLevelMap levels;
    int counter = 0;
};

Built unrooted(const std::vector<TOPO_SWITCH_S> &input, int counter = 0,
               CTopoModel::LinkedDeviceSource source = nullptr)
{
    CTopoModel model;
    model.setUnknownCount(counter);
    model.setLinkedDeviceSource(source);
    Built b;
    model.buildNodePairs(input, &b.links, &b.leaves);
    b.counter = model.unknownCount();
    if (!b.links.empty()) {
        std::vector<TOPO_LINK_S> work = b.links;
        TOPO_DEV_S root = work.front().dev_a;
        const std::string mac = root.mac_addr;
        model.buildLevels(root, 0, &work, mac, 0);
        b.levels = model.levels();
    }
    return b;
}

// The rooted build as the worker runs it: a lone switch without ports is placed without links.
Built rooted(const std::vector<TOPO_SWITCH_S> &input, const std::string &rootMac, int counter = 0)
{
    CTopoModel model;
    model.setUnknownCount(counter);
    Built b;
    TOPO_DEV_S root(rootMac);
    root.dev_type = TOPO_TYPE_SWITCH;
    // A switch that names nothing but itself (once or twice listed) sees no other switch.
    const bool alone = std::all_of(input.begin(), input.end(), [&rootMac](const TOPO_SWITCH_S &s) {
        return s.mac_addr == rootMac
            && std::all_of(s.port_devs.begin(), s.port_devs.end(), [&rootMac](const auto &port) {
                   return std::all_of(port.second.begin(), port.second.end(),
                                      [&rootMac](const SW_MAC_INFO_S &e) { return e.Mac == rootMac; });
               });
    });
    if (alone) {
        model.buildLevels(root, 0, &b.links, rootMac, 0);
    } else {
        model.buildLeafNodes(input, &b.links, &b.leaves);
        std::vector<TOPO_LINK_S> work = b.links;
        if (!work.empty())
            model.buildLevels(root, 0, &work, rootMac, 0);
    }
    b.counter = model.unknownCount();
    b.levels = model.levels();
    return b;
}

QString groupsText(const std::vector<std::vector<TOPO_SWITCH_S>> &groups)
{
    QStringList out;
    for (const auto &g : groups) {
        QStringList names;
        for (const TOPO_SWITCH_S &s : g)
            names << QString::fromStdString(s.mac_addr);
        out << names.join(QLatin1Char(','));
    }
    return out.join(QLatin1Char('|'));
}

// Managed switches (and unmanaged ones between them) in a random tree, optionally with extra cables
// that close rings: each managed switch lists, per port, the managed switches it reaches through
// unmanaged ones only. The list comes shuffled.
std::vector<TOPO_SWITCH_S> randomNetwork(std::mt19937 &rng, int nodes, int extraCables)
{
    std::vector<bool> managed(size_t(nodes), true);
    std::vector<std::vector<std::pair<int, uint32_t>>> adj{size_t(nodes)};   // neighbour, local port
    std::vector<uint32_t> nextPort(size_t(nodes), 1);
    auto cable = [&](int a, int b) {
        adj[size_t(a)].emplace_back(b, nextPort[size_t(a)]++);
        adj[size_t(b)].emplace_back(a, nextPort[size_t(b)]++);
    };
    for (int i = 1; i < nodes; ++i) {
        managed[size_t(i)] = std::uniform_int_distribution<int>(0, 4)(rng) != 0;
        cable(std::uniform_int_distribution<int>(0, i - 1)(rng), i);
    }
    for (int k = 0; k < extraCables; ++k) {
        const int a = std::uniform_int_distribution<int>(0, nodes - 1)(rng);
        const int b = std::uniform_int_distribution<int>(0, nodes - 1)(rng);
        if (a != b && managed[size_t(a)] && managed[size_t(b)])
            cable(a, b);
    }
    auto mac = [](int i) { return "m" + std::to_string(i); };
    std::vector<TOPO_SWITCH_S> out;
    for (int s = 0; s < nodes; ++s) {
        if (!managed[size_t(s)])
            continue;
        TOPO_SWITCH_S sw;
        sw.mac_addr = mac(s);
        sw.ip_addr = "ip-" + sw.mac_addr;
        sw.dev_name = sw.mac_addr;
        for (const auto &edge : adj[size_t(s)]) {
            std::vector<int> todo{edge.first};
            std::set<int> seen{s, edge.first};
            while (!todo.empty()) {
                const int x = todo.back();
                todo.pop_back();
                if (managed[size_t(x)]) {
                    SW_MAC_INFO_S e;
                    e.Mac = mac(x);
                    e.Ip = "ip-" + e.Mac;
                    e.PortId = int32_t(edge.second);
                    sw.port_devs[edge.second].push_back(e);
                    continue;
                }
                for (const auto &next : adj[size_t(x)])
                    if (seen.insert(next.first).second)
                        todo.push_back(next.first);
            }
        }
        out.push_back(sw);
    }
    std::shuffle(out.begin(), out.end(), rng);
    return out;
}

// The input the way the tables write it, for a failure message.
QString inputText(const std::vector<TOPO_SWITCH_S> &in)
{
    QStringList parts;
    for (const TOPO_SWITCH_S &sw : in) {
        const QString mac = QString::fromStdString(sw.mac_addr);
        if (sw.port_devs.empty())
            parts << mac;
        for (const auto &p : sw.port_devs) {
            QStringList macs;
            for (const SW_MAC_INFO_S &e : p.second)
                macs << QString::fromStdString(e.Mac);
            parts << QStringLiteral("%1:%2=%3").arg(mac).arg(p.first).arg(macs.join(QLatin1Char(',')));
        }
    }
    return parts.join(QLatin1Char(';'));
}

// Tables no network gives: ports that list the switch itself, switches outside the list, one MAC
// twice, and switches that appear twice in the list.
std::vector<TOPO_SWITCH_S> randomGarbage(std::mt19937 &rng, int count)
{
    auto pick = [&rng, count]() { return "g" + std::to_string(std::uniform_int_distribution<int>(0, count + 2)(rng)); };
    std::vector<TOPO_SWITCH_S> out;
    for (int s = 0; s < count; ++s) {
        TOPO_SWITCH_S sw;
        sw.mac_addr = std::uniform_int_distribution<int>(0, 9)(rng) == 0 ? pick() : "g" + std::to_string(s);
        const int ports = std::uniform_int_distribution<int>(0, 4)(rng);
        for (int p = 0; p < ports; ++p) {
            const uint32_t port = uint32_t(std::uniform_int_distribution<int>(1, 6)(rng));
            const int entries = std::uniform_int_distribution<int>(1, 3)(rng);
            for (int e = 0; e < entries; ++e) {
                SW_MAC_INFO_S m;
                m.Mac = pick();
                m.PortId = int32_t(port);
                sw.port_devs[port].push_back(m);
            }
        }
        out.push_back(sw);
    }
    return out;
}

// The switches as a network reports them to a build: some do not answer (named by others, their own
// tables missing), some cables are seen from one end only, two added switches may claim one MAC, and a
// table may name a device that is nowhere or the switch itself.
std::vector<TOPO_SWITCH_S> reportedNetwork(std::mt19937 &rng, int silentPercent = 15, int twinPercent = 6)
{
    auto chance = [&rng](int percent) { return std::uniform_int_distribution<int>(0, 99)(rng) < percent; };
    const int nodes = std::uniform_int_distribution<int>(2, 24)(rng);
    const int extra = std::array<int, 4>{0, 0, 1, 3}[size_t(std::uniform_int_distribution<int>(0, 3)(rng))];
    const std::vector<TOPO_SWITCH_S> network = randomNetwork(rng, nodes, extra);
    std::vector<TOPO_SWITCH_S> out;
    for (TOPO_SWITCH_S s : network) {
        if (chance(silentPercent))
            continue;   // silent
        for (auto port = s.port_devs.begin(); port != s.port_devs.end();) {
            auto &entries = port->second;
            entries.erase(std::remove_if(entries.begin(), entries.end(), [&](const SW_MAC_INFO_S &) { return chance(8); }),
                          entries.end());
            port = entries.empty() ? s.port_devs.erase(port) : std::next(port);
        }
        if (chance(10)) {
            SW_MAC_INFO_S e;
            const int what = std::uniform_int_distribution<int>(0, 2)(rng);
            e.Mac = what == 0 ? s.mac_addr
                : what == 1 ? "ghost" + std::to_string(std::uniform_int_distribution<int>(0, 3)(rng))
                            : network[size_t(std::uniform_int_distribution<int>(0, int(network.size()) - 1)(rng))].mac_addr;
            const uint32_t port = uint32_t(std::uniform_int_distribution<int>(1, 8)(rng));
            e.PortId = int32_t(port);
            s.port_devs[port].push_back(e);
        }
        if (chance(twinPercent)) {
            // Listed twice: the ports shared out between the two, some in both.
            TOPO_SWITCH_S twin = s;
            twin.ip_addr += "-twin";
            for (auto port = s.port_devs.begin(); port != s.port_devs.end();) {
                const int where = std::uniform_int_distribution<int>(0, 2)(rng);
                if (where == 0)
                    twin.port_devs.erase(port->first);
                port = where == 1 ? s.port_devs.erase(port) : std::next(port);
            }
            out.push_back(twin);
        }
        out.push_back(s);
    }
    std::shuffle(out.begin(), out.end(), rng);
    return out;
}

// "0:A 1:B,C": levels that place those MACs (the shape of the tree aside).
TopoLevelMap placing(const QString &text)
{
    TopoLevelMap out;
    for (const QString &level : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const int n = level.section(QLatin1Char(':'), 0, 0).toInt();
        for (const QString &mac : level.section(QLatin1Char(':'), 1).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            TOPO_NODE_S node;
            node.dev = TOPO_DEV_S(mac.toStdString());
            node.level = n;
            out[n].push_back(node);
        }
    }
    return out;
}

} // namespace

class TestTopoBuilders : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void nodePairs_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<int>("counterBefore");
        QTest::addColumn<QString>("links");
        QTest::addColumn<int>("counterAfter");
        QTest::addColumn<QString>("levels");
        QTest::newRow("no switch") << "" << 7 << "" << 7 << "";
        QTest::newRow("one switch, two ports") << "A:3=X;A:7=Y" << 5 << "R:0>A:3" << 0 << "0:R(0,0) 1:A(3,0)";
        QTest::newRow("one switch, no port") << "A" << 5 << "R:0>A:0" << 0 << "0:R(0,0) 1:A(0,0)";
        // Two added switches claiming one MAC are one switch: drawn, not left without links.
        QTest::newRow("one switch listed twice, no port") << "A;+A" << 5 << "R:0>A:0" << 0 << "0:R(0,0) 1:A(0,0)";
        // The two are leaves of the first pass, each hung from the root; their tables agree on the cable
        // between them, which is drawn, and the root hangs on neither end of it.
        QTest::newRow("two cabled") << "A:5=B;B:2=A" << 3 << "R:0>B:0 A:5>B:2" << 3
                                    << "0:R(0,0) 1:B(0,0) 2:A(5,2)";
        QTest::newRow("chain") << "A:9=B;B:1=A;B:2=C;C:4=B" << 3 << "R:0>B:0 B:1>A:9 B:2>C:4" << 0
                               << "0:R(0,0) 1:B(0,0) 2:A(9,1),C(4,2)";
        QTest::newRow("unknown switch") << "S:6=L1,L2;S:8=T;L1:1=S;L2:2=S;T:3=S" << 0
                                        << "R:0>S:0 S:8>T:3 S:6>U1:0 U1:0>L1:1 U1:0>L2:2" << 0
                                        << "0:R(0,0) 1:S(0,0) 2:T(3,8),U1(0,6) 3:L1(1,0),L2(2,0)";
        QTest::newRow("counter wraps") << "S:6=L1,L2;S:8=T;L1:1=S;L2:2=S;T:3=S" << 255
                                       << "R:0>S:0 S:8>T:3 S:6>U0:0 U0:0>L1:1 U0:0>L2:2" << 0
                                       << "0:R(0,0) 1:S(0,0) 2:T(3,8),U0(0,6) 3:L1(1,0),L2(2,0)";
        QTest::newRow("only leaves") << "A:1=B,C;B:1=A,C;C:1=A,B" << 2 << "R:0>C:1 R:0>B:1 R:0>A:1" << 2
                                     << "0:R(0,0) 1:C(1,0),B(1,0),A(1,0)";
        // The two middle switches are leaves of the second pass, each hung from the root by the passes;
        // the cable between them is drawn instead.
        QTest::newRow("even chain") << "A:1=B;B:1=A;B:2=C;C:1=B;C:2=D;D:1=C" << 0
                                    << "R:0>C:0 B:2>C:1 B:1>A:1 C:2>D:1" << 0
                                    << "0:R(0,0) 1:C(0,0) 2:B(2,1),D(1,2) 3:A(1,1)";
        // A port that sees two leaves and a switch with several ports gets no unknown switch; the four
        // switches of that segment end as leaves under the root, which stands for the segment.
        QTest::newRow("leaves beside a switch") << "H:1=L1,L2,M;H:2=X;M:1=H,L1,L2;M:2=Y;L1:1=H,M;L2:1=H,M;X:1=H;Y:1=M"
                                                << 0 << "R:0>M:1 R:0>H:1 R:0>L2:1 R:0>L1:1 H:2>X:1 M:2>Y:1"
                                                << 0 << "0:R(0,0) 1:M(1,0),H(1,0),L2(1,0),L1(1,0) 2:Y(1,2),X(1,2)";
        // A lists B alone and B names A nowhere: a cable, drawn as it is, not with the virtual root between
        // them (where the passes left A as a leaf) and not on B's port 2 (where X is).
        QTest::newRow("answering X and Y") << "A:1=B;B:2=X;B:3=Y;X:5=B;Y:6=B" << 0 << "R:0>A:0 A:1>B:0 B:2>X:5 B:3>Y:6"
                                           << 0 << "0:R(0,0) 1:A(0,0) 2:B(0,1) 3:X(5,2),Y(6,3)";
    }
    void nodePairs()
    {
        QFETCH(QString, input);
        QFETCH(int, counterBefore);
        const Built b = unrooted(switches(input), counterBefore);
        QTEST(links(b.links), "links");
        QTEST(b.counter, "counterAfter");
        QFETCH(QString, levels);
        if (!levels.isEmpty())
            QCOMPARE(topotables::levels(b.levels), levels);
        QCOMPARE(treeFault(b.levels, switches(input)), QString());
        QCOMPARE(cableFault(b.levels, switches(input)), QString());
        QCOMPARE(rootPortFault(b.levels, switches(input)), QString());
    }

    void leafNodes_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("root");
        QTest::addColumn<int>("counterBefore");
        QTest::addColumn<QString>("links");
        QTest::addColumn<int>("counterAfter");
        QTest::addColumn<QString>("levels");
        QTest::newRow("two cabled") << "A:5=B;B:2=A" << "A" << 4 << "A:5>B:2" << 0 << "0:A(5,0) 1:B(2,5)";
        // Two switches that see only a third one, not among them (a silent switch between them, whose table
        // could not be read), hang under an unknown switch so that either of them can be the root; two
        // that have nothing in common stay apart.
        QTest::newRow("two seeing a third") << "A:1=C;B:1=C" << "A" << 4 << "U5:0>B:1 U5:0>A:1" << 0
                                            << "0:A(1,0) 1:U5(0,1) 2:B(1,0)";
        QTest::newRow("two seeing a third, from the other") << "A:1=C;B:1=C" << "B" << 4 << "U5:0>B:1 U5:0>A:1" << 0
                                                            << "0:B(1,0) 1:U5(0,1) 2:A(1,0)";
        // Where one of the two names the other, they are cabled on that port: a link of their own, the
        // end whose table is silent about it without a port.
        QTest::newRow("one seeing the other") << "A:1=B;B:2=C" << "A" << 0 << "A:1>B:0" << 0
                                              << "0:A(1,0) 1:B(0,1)";
        QTest::newRow("one seeing the other, from the other") << "A:1=B;B:2=C" << "B" << 0 << "A:1>B:0" << 0
                                                              << "0:B(0,0) 1:A(1,0)";
        // The silent side naming outside switches on several ports changes nothing: no unknown switch
        // between the two, and the uplink is not drawn on a port where an outside switch is.
        QTest::newRow("silent side names two outside") << "A:1=B;B:2=X;B:3=Y" << "A" << 0 << "A:1>B:0" << 0
                                                       << "0:A(1,0) 1:B(0,1)";
        QTest::newRow("silent side names two outside, from it") << "A:1=B;B:2=X;B:3=Y" << "B" << 0 << "A:1>B:0"
                                                                << 0 << "0:B(0,0) 1:A(1,0)";
        QTest::newRow("naming side sees outside too") << "A:1=B;A:4=Z;A:5=W;B:2=X;B:3=Y" << "A" << 2 << "A:1>B:0"
                                                      << 0 << "0:A(1,0) 1:B(0,1)";
        QTest::newRow("both name each other among outside") << "A:1=B,X;A:2=Y;B:7=A;B:8=Z" << "B" << 0
                                                            << "A:1>B:7" << 0 << "0:B(7,0) 1:A(1,7)";
        QTest::newRow("one listing nobody") << "A:1=B;B" << "A" << 3 << "A:1>B:0" << 0 << "0:A(1,0) 1:B(0,1)";
        QTest::newRow("one listing nobody, from it") << "B;A:1=B" << "B" << 3 << "B:0>A:1" << 0
                                                     << "0:B(0,0) 1:A(1,0)";
        QTest::newRow("seen among others") << "A:1=B,C;B:2=A" << "B" << 0 << "A:1>B:2" << 0 << "0:B(2,0) 1:A(1,2)";
        QTest::newRow("listing nobody at the end of a chain") << "A:1=B;A:2=C;C:1=A;B" << "B" << 0
                                                              << "A:1>B:0 A:2>C:1" << 0
                                                              << "0:B(0,0) 1:A(1,0) 2:C(1,2)";
        QTest::newRow("two apart") << "A:1=X;B:1=Y" << "A" << 4 << "" << 0 << "";
        QTest::newRow("three behind an unmanaged switch") << "A:1=B,C;B:1=A,C;C:1=A,B" << "B" << 0
                                                          << "U1:0>C:1 U1:0>B:1 U1:0>A:1" << 1
                                                          << "0:B(1,0) 1:U1(0,1) 2:C(1,0),A(1,0)";
        QTest::newRow("chain from an end") << "A:9=B;B:1=A;B:2=C;C:4=B" << "A" << 3 << "B:1>A:9 B:2>C:4" << 0
                                           << "0:A(9,0) 1:B(1,9) 2:C(4,2)";
        QTest::newRow("unknown switch") << "S:6=L1,L2;S:8=T;L1:1=S;L2:2=S;T:3=S" << "T" << 0
                                        << "S:8>T:3 S:6>U1:0 U1:0>L1:1 U1:0>L2:2" << 0
                                        << "0:T(3,0) 1:S(8,3) 2:U1(0,6) 3:L1(1,0),L2(2,0)";
        QTest::newRow("lone switch without ports") << "A" << "A" << 2 << "" << 2 << "0:A(0,0)";
        // s2 and s4 do not answer: s3 hangs with the others through s2, which s0 names on its port 2.
        QTest::newRow("five switches, two silent") << "s1:1=s0;s1:2=s4;s0:1=s1;s0:2=s2;s3:1=s2" << "s1" << 0
                                                   << "s1:1>s0:1 U1:0>s0:2 U1:0>s3:1" << 0
                                                   << "0:s1(1,0) 1:s0(1,1) 2:U1(0,2) 3:s3(1,0)";
        // A names B alone, B names nobody toward A: a cable, B's end of it unknown; X and Y on theirs.
        QTest::newRow("answering X and Y") << "A:1=B;B:2=X;B:3=Y;X:5=B;Y:6=B" << "A" << 0
                                           << "A:1>B:0 B:2>X:5 B:3>Y:6" << 0 << "0:A(1,0) 1:B(0,1) 2:X(5,2),Y(6,3)";
        QTest::newRow("answering X and Y, from B") << "A:1=B;B:2=X;B:3=Y;X:5=B;Y:6=B" << "B" << 0
                                                   << "A:1>B:0 B:2>X:5 B:3>Y:6" << 0
                                                   << "0:B(2,0) 1:A(1,0),X(5,2),Y(6,3)";
        // Two added switches with one MAC are one switch, which names itself through the other: no cable.
        QTest::newRow("switch listed twice") << "A:1=A;A:2=X;+A:1=A;A:3=Y" << "A" << 0 << "A:2>X:0 A:3>Y:0" << 0
                                             << "0:A(2,0) 1:X(0,2),Y(0,3)";
        // The root listed twice, seeing only switches that did not answer: it is drawn all the same.
        QTest::newRow("root listed twice among silent switches") << "A:1=X;+A:2=Y" << "A" << 0 << "A:1>X:0 A:2>Y:0"
                                                                 << 0 << "0:A(1,0) 1:X(0,1),Y(0,2)";
        QTest::newRow("root listed twice, naming itself") << "A:1=X;+A:2=A" << "A" << 0 << "A:1>X:0" << 0
                                                          << "0:A(1,0) 1:X(0,1)";
        // Leaves that name each other in pairs are cabled in pairs, not gathered.
        QTest::newRow("three in a chain of leaves") << "A:1=E;E:2=F;F:3=E" << "A" << 0 << "A:1>E:0 E:2>F:3" << 1
                                                    << "0:A(1,0) 1:E(0,1) 2:F(3,2)";
    }
    void leafNodes()
    {
        QFETCH(QString, input);
        QFETCH(QString, root);
        QFETCH(int, counterBefore);
        const Built b = rooted(switches(input), root.toStdString(), counterBefore);
        QTEST(links(b.links), "links");
        QTEST(b.counter, "counterAfter");
        QTEST(topotables::levels(b.levels), "levels");
        if (!b.levels.empty()) {
            QCOMPARE(treeFault(b.levels, switches(input)), QString());
            QCOMPARE(cableFault(b.levels, switches(input)), QString());
        }
        // The gathering switch of the only-leaves case has no IP and its own name.
        if (QTest::currentDataTag() == QLatin1String("three behind an unmanaged switch")) {
            QCOMPARE(b.links.front().dev_a.ip_addr, std::string());
            QCOMPARE(b.links.front().dev_a.dev_name, std::string("未知交换机"));
            QCOMPARE(b.links.front().dev_a.dev_type, uint32_t(TOPO_TYPE_UNKNOWN_SWITCH));
        }
    }

    // Cabling that peels nothing: the passes close it and every switch is placed once, from the
    // virtual root and from each switch as the chosen root.
    void termination_data()
    {
        QTest::addColumn<QString>("input");
        QTest::newRow("ring of 3") << "A:1=B;A:2=C;B:1=A;B:2=C;C:1=A;C:2=B";
        QTest::newRow("ring of 4") << "A:1=B;A:2=D;B:1=A;B:2=C;C:1=B;C:2=D;D:1=C;D:2=A";
        QTest::newRow("double cable") << "A:1=B;A:2=B;B:3=A;B:4=A";
        QTest::newRow("ring with a tail") << "A:1=B;A:2=C;A:3=D;B:1=A;B:2=C;C:1=A;C:2=B;D:1=A";
        QTest::newRow("two rings through one switch")
            << "A:1=B;A:2=C;A:3=D;A:4=E;B:1=A;B:2=C;C:1=B;C:2=A;D:1=A;D:2=E;E:1=D;E:2=A";
        QTest::newRow("ring through unmanaged switches") << "A:1=B,C;A:2=B,C;B:1=A,C;B:2=A,C;C:1=A,B;C:2=A,B";
        QTest::newRow("one switch, two ports") << "A:1=X;A:2=Y";
        QTest::newRow("repeated switch") << "A:1=B;B:1=A;A:2=B";
        QTest::newRow("switch seeing itself") << "A:1=A;A:2=B;B:1=A";
    }
    void termination()
    {
        QFETCH(QString, input);
        const std::vector<TOPO_SWITCH_S> in = switches(input);
        const Built b = unrooted(in);
        QVERIFY(!b.links.empty());
        QCOMPARE(treeFault(b.levels, in), QString());
        for (const TOPO_SWITCH_S &s : in) {
            const Built r = rooted(in, s.mac_addr);
            QCOMPARE(treeFault(r.levels, in), QString());
            QCOMPARE(r.levels.at(0).front().dev.mac_addr, s.mac_addr);
        }
    }

    // Linked devices come after the links' children, each device once; a switch that reports another
    // switch of the links (by MAC or IP) as a linked switch leads nowhere.
    void linkedDevices()
    {
        QStringList asked;
        auto source = [&asked](const std::string &ip) {
            asked << QString::fromStdString(ip);
            std::vector<ONVIF_DEVICE_INFO_S> out;
            ONVIF_DEVICE_INFO_S d;
            if (ip == "ip-A") {
                d.Mac = "cam";
                d.Ip = "ip-cam";
                d.HostName = "IPC-1";
                d.DeviceType = 1;
                d.InPort = 7;
                out.push_back(d);
            } else if (ip == "ip-B") {
                d.Mac = "A";                  // the switch below it, as a linked switch
                d.Ip = "ip-A";
                d.DeviceType = TOPO_TYPE_SWITCH;
                out.push_back(d);
                d.Mac = "ghost";              // a new MAC with that switch's IP
                d.InPort = 3;
                out.push_back(d);
            }
            if (ip == "ip-A")
                out.push_back(d);             // the camera twice
            return out;
        };
        const Built b = unrooted(switches("A:5=B;B:2=A"), 0, source);
        QCOMPARE(levels(b.levels), QStringLiteral("0:R(0,0) 1:B(0,0) 2:A(5,2),ghost(0,3) 3:cam(0,7)"));
        QCOMPARE(asked, (QStringList{"ip-B", "ip-A"}));
        const TOPO_NODE_S &a = b.levels.at(2).at(0);
        QCOMPARE(a.children.size(), size_t(1));
        QCOMPARE(a.children[0].dev_name, std::string("IPC-1"));
        QCOMPARE(a.children[0].dev_type, uint32_t(1));
        QCOMPARE(a.children[0].in_port, 0);
        QCOMPARE(b.levels.at(3).at(0).parent_mac, std::string("A"));
    }

    // A switch that reports another managed switch among its linked devices does not take that switch
    // from its own link: the switch stays where its cable is and its own linked devices are asked. A
    // device that only claims that switch's IP is kept as a leaf and not asked.
    void linkedSwitch()
    {
        QStringList asked;
        auto source = [&asked](const std::string &ip) {
            asked << QString::fromStdString(ip);
            std::vector<ONVIF_DEVICE_INFO_S> out;
            ONVIF_DEVICE_INFO_S d;
            d.DeviceType = TOPO_TYPE_SWITCH;
            if (ip == "ip-A") {
                d.Mac = "D";
                d.Ip = "ip-D";
                d.InPort = 3;
                out.push_back(d);
                d.Mac = "E";
                d.InPort = 4;
                out.push_back(d);
            } else if (ip == "ip-D") {
                d.Mac = "cam";
                d.Ip = "ip-cam";
                d.DeviceType = 1;
                d.InPort = 2;
                out.push_back(d);
            }
            return out;
        };
        CTopoModel model;
        model.setLinkedDeviceSource(source);
        std::vector<TOPO_LINK_S> links;
        std::vector<TOPO_LEAF_S> leaves;
        model.buildLeafNodes(switches("A:9=B;B:1=A;B:2=C;C:4=B;C:5=D;D:1=C"), &links, &leaves);
        TOPO_DEV_S root("A");
        root.ip_addr = "ip-A";
        root.dev_type = TOPO_TYPE_SWITCH;
        model.buildLevels(root, 0, &links, "A", 0);
        QCOMPARE(levels(model.levels()), QStringLiteral("0:A(9,0) 1:B(1,9),E(0,4) 2:C(4,2) 3:D(1,5) 4:cam(0,2)"));
        QCOMPARE(asked, (QStringList{"ip-A", "ip-B", "ip-C", "ip-D"}));
    }

    // Each pass traces the leaves it peels, the links it makes and the port lists it prunes.
    void passTraces()
    {
        CaptureLog log;
        const Built b = unrooted(switches("S:6=L1,L2;S:8=T;L1:1=S;L2:2=S;T:3=S"));
        QCOMPARE(links(b.links), QStringLiteral("R:0>S:0 S:8>T:3 S:6>U1:0 U1:0>L1:1 U1:0>L2:2"));
        const QString all = log.all();
        QVERIFY2(all.contains(QStringLiteral("pass 1 leaves: L1(1) L2(2) T(3)")), qPrintable(all));
        QVERIFY2(all.contains(QStringLiteral("pass 1 node pairs: S:8>T:3 S:6>01:00:00:ff:ff:ff:0 ")), qPrintable(all));
        QVERIFY2(all.contains(QStringLiteral("pass 1 pruned leaves: L1 L2 T; port lists: S:6=[]")), qPrintable(all));
    }

    void findNodePair()
    {
        const std::vector<TOPO_SWITCH_S> in = switches("A:2=B;A:5=B;A:7=C;B:1=A");
        QCOMPARE(CTopoModel::findNodePair(in, "A", "B"), 2);
        QCOMPARE(CTopoModel::findNodePair(in, "A", "C"), 7);
        QCOMPARE(CTopoModel::findNodePair(in, "Q", "B"), 0);
        QCOMPARE(CTopoModel::findNodePair(in, "B", "C"), 0);
    }

    // Groups are connected components; the pairwise groups of the old rule are in the comments.
    void groups_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("groups");
        QTest::addColumn<int>("largest");
        // pairwise: {A,B} {C}
        QTest::newRow("chain A-B-C") << "A:1=B;B:1=A;B:2=C;C:1=B" << "A,B,C" << 0;
        // pairwise: {B,A} {C,D}
        QTest::newRow("star around A") << "B:1=A;A:1=B;A:2=C;A:3=D;C:1=A;D:1=A" << "B,A,C,D" << 0;
        QTest::newRow("two islands") << "A:1=B;B:1=A;C:1=D;D:1=C;E" << "A,B|C,D|E" << 0;
        QTest::newRow("larger second island") << "A:1=B;B:1=A;C:1=D;D:1=E;E:1=D" << "A,B|C,D,E" << 1;
        QTest::newRow("listed one way only") << "A:1=B;B" << "A,B" << 0;
        QTest::newRow("unknown neighbour") << "A:1=Z;B" << "A|B" << 0;
        QTest::newRow("through a switch not in the list") << "A:1=B;C:1=B;D" << "A,C|D" << 0;
        QTest::newRow("none") << "" << "" << -1;
    }
    void groups()
    {
        QFETCH(QString, input);
        const auto g = topoGroups(switches(input));
        QTEST(groupsText(g), "groups");
        QTEST(topoLargestGroup(g), "largest");
    }

    // Random trees (with unmanaged switches between managed ones) and random graphs (extra cables
    // closing rings): every build ends with a tree that holds each switch once.
    void randomNetworks_data()
    {
        QTest::addColumn<int>("extraCables");
        QTest::newRow("trees") << 0;
        QTest::newRow("graphs") << 4;
        QTest::newRow("dense graphs") << 30;
        QTest::newRow("garbage") << -1;
    }
    void randomNetworks()
    {
        QFETCH(int, extraCables);
        std::mt19937 rng(20261214u + unsigned(extraCables));
        for (int round = 0; round < 200; ++round) {
            const int nodes = std::uniform_int_distribution<int>(1, 40)(rng);
            const std::vector<TOPO_SWITCH_S> in = extraCables < 0 ? randomGarbage(rng, nodes)
                                                                  : randomNetwork(rng, nodes, extraCables);
            const Built b = unrooted(in);
            const QString where = QStringLiteral("round %1: %2").arg(round).arg(inputText(in));
            // Switches that see nothing are no group: a build of them has nothing to draw.
            if (b.links.empty()) {
                QVERIFY2(extraCables < 0, qPrintable(where));
                continue;
            }
            QVERIFY2(treeFault(b.levels, in).isEmpty(), qPrintable(where + ": " + treeFault(b.levels, in)));
            const std::string root = in[size_t(std::uniform_int_distribution<int>(0, int(in.size()) - 1)(rng))].mac_addr;
            const Built r = rooted(in, root);
            if (r.links.empty() && extraCables < 0)
                continue;
            QVERIFY2(treeFault(r.levels, in).isEmpty(), qPrintable(where + " from " + QString::fromStdString(root)
                                                                   + ": " + treeFault(r.levels, in)));
        }
    }

    // Every draw from a root over its group, and the first draw over the largest group, in networks as
    // switches report them: the whole group placed, each switch once, under the root, and every cable the
    // tables agree on drawn on its ports.
    void drawsKeepEverySwitch_data()
    {
        QTest::addColumn<int>("rounds");
        QTest::addColumn<int>("silentPercent");
        QTest::addColumn<int>("twinPercent");
        QTest::newRow("as reported") << 2000 << 15 << 6;
        // Roots listed twice whose neighbours are all silent, among others.
        QTest::newRow("many silent, many listed twice") << 1000 << 40 << 25;
    }
    void drawsKeepEverySwitch()
    {
        QFETCH(int, rounds);
        QFETCH(int, silentPercent);
        QFETCH(int, twinPercent);
        std::mt19937 rng(52u);
        for (int round = 0; round < rounds; ++round) {
            const std::vector<TOPO_SWITCH_S> in = reportedNetwork(rng, silentPercent, twinPercent);
            for (const std::vector<TOPO_SWITCH_S> &group : topoGroups(in)) {
                std::set<std::string> roots;
                for (const TOPO_SWITCH_S &s : group)
                    roots.insert(s.mac_addr);
                for (const std::string &root : roots) {
                    const Built r = rooted(group, root);
                    const QString where = QStringLiteral("round %1 from %2: %3").arg(round)
                                              .arg(QString::fromStdString(root), inputText(group));
                    QString missing;
                    for (const std::string &mac : topoMissingSwitches(group, r.levels))
                        missing += QString::fromStdString(mac) + QLatin1Char(' ');
                    QVERIFY2(missing.isEmpty(), qPrintable(where + ": missing " + missing + levels(r.levels)));
                    QVERIFY2(treeFault(r.levels, group).isEmpty(), qPrintable(where + ": " + treeFault(r.levels, group)));
                    QCOMPARE(r.levels.at(0).front().dev.mac_addr, root);
                    const QString cable = cableFault(r.levels, group);
                    QVERIFY2(cable.isEmpty(), qPrintable(where + ": " + cable + " in " + links(r.links) + " -> " + levels(r.levels)));
                }
            }
            // The first draw, over the largest group: the same promises under the virtual root, which
            // hangs on no port a cable uses.
            const std::vector<std::vector<TOPO_SWITCH_S>> groups = topoGroups(in);
            if (groups.empty())
                continue;
            const std::vector<TOPO_SWITCH_S> &group = groups[size_t(topoLargestGroup(groups))];
            const Built b = unrooted(group);
            const QString where = QStringLiteral("round %1, first draw: %2").arg(round).arg(inputText(group));
            QVERIFY2(!b.links.empty(), qPrintable(where));
            QCOMPARE(b.levels.at(0).front().dev.mac_addr, std::string(CTopoModel::kVirtualRootMac));
            QVERIFY2(treeFault(b.levels, group).isEmpty(), qPrintable(where + ": " + treeFault(b.levels, group)));
            const QString cable = cableFault(b.levels, group);
            QVERIFY2(cable.isEmpty(), qPrintable(where + ": " + cable + " in " + links(b.links) + " -> " + levels(b.levels)));
            const QString rootPort = rootPortFault(b.levels, group);
            QVERIFY2(rootPort.isEmpty(), qPrintable(where + ": " + rootPort + " in " + links(b.links)));
        }
    }

    // The check a draw from a root makes of its own result: which switches of its group the levels miss.
    void missingSwitches_data()
    {
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("levels");
        QTest::addColumn<QString>("missing");
        const QString five = QStringLiteral("s1:1=s0;s1:2=s4;s0:1=s1;s0:2=s2;s3:1=s2");
        QTest::newRow("five switches, s3 lost") << five << "0:s1 1:s0" << "s3";
        QTest::newRow("five switches, whole") << five << "0:s1 1:s0 2:U1 3:s3" << "";
        // Smaller than the network (X and Y do not answer), but the whole group: a tree to keep.
        QTest::newRow("silent switches not drawn") << "A:1=B;B:2=X;B:3=Y" << "0:A 1:B" << "";
        QTest::newRow("one MAC twice, named once") << "A:1=B;+A:2=C;B;C" << "0:A" << "B C";
        QTest::newRow("nothing drawn") << "A:1=B;B" << "" << "A B";
    }
    void missingSwitches()
    {
        QFETCH(QString, group);
        QFETCH(QString, levels);
        QStringList missing;
        for (const std::string &mac : topoMissingSwitches(switches(group), placing(levels)))
            missing << QString::fromStdString(mac);
        QTEST(missing.join(QLatin1Char(' ')), "missing");
    }

    // The levels take each link once and give it back consumed; the links they cannot reach stay.
    void levelsConsumeLinks()
    {
        std::vector<TOPO_SWITCH_S> in = switches("A:1=B,C,D;B:1=A,C,D;C:1=A,B,D;D:1=A,B,C");
        std::vector<TOPO_LINK_S> links;
        std::vector<TOPO_LEAF_S> leaves;
        CTopoModel model;
        model.buildLeafNodes(in, &links, &leaves);
        QCOMPARE(topotables::links(links), QStringLiteral("U1:0>D:1 U1:0>C:1 U1:0>B:1 U1:0>A:1"));
        TOPO_LINK_S stray;
        stray.dev_a = TOPO_DEV_S("X");
        stray.dev_b = TOPO_DEV_S("Y");
        std::vector<TOPO_LINK_S> work{links[0], stray, links[1]};
        TOPO_DEV_S c("C");
        c.dev_type = TOPO_TYPE_SWITCH;
        model.buildLevels(c, 0, &work, "C", 0);
        QCOMPARE(topotables::links(work), QStringLiteral("X:0>Y:0"));
        QCOMPARE(topotables::levels(model.levels()), QStringLiteral("0:C(1,0) 1:U1(0,1) 2:D(1,0)"));
    }
};

QTEST_GUILESS_MAIN(TestTopoBuilders)
#include "tst_topobuilders.moc"
