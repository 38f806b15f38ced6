// Small texts for topology test tables: switch inputs written as "A:5=B,C;B:2=A", links and levels
// written back the same short way, and the checks every built tree must pass.
#pragma once

#include "topo/topomodel.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <map>
#include <set>

namespace topotables {

// "A:5=B,C;B:2=A;D" -> switch A sees B and C on port 5, B sees A on port 2, D sees nothing. The MAC of
// a switch is its name, its IP "ip-" + name. "+A" starts a second switch with A's MAC (two added
// switches claiming one MAC); the parts that follow for A go to it.
inline std::vector<TOPO_SWITCH_S> switches(const QString &text)
{
    std::vector<TOPO_SWITCH_S> out;
    std::map<std::string, size_t> at;
    for (QString part : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const bool again = part.startsWith(QLatin1Char('+'));
        if (again)
            part.remove(0, 1);
        const QString name = part.section(QLatin1Char(':'), 0, 0);
        const std::string mac = name.toStdString();
        if (!at.count(mac) || again) {
            at[mac] = out.size();
            TOPO_SWITCH_S s;
            s.mac_addr = mac;
            s.ip_addr = "ip-" + mac;
            s.dev_name = mac;
            out.push_back(s);
        }
        if (!part.contains(QLatin1Char(':')))
            continue;
        const uint32_t port = part.section(QLatin1Char(':'), 1).section(QLatin1Char('='), 0, 0).toUInt();
        for (const QString &seen : part.section(QLatin1Char('='), 1).split(QLatin1Char(','))) {
            SW_MAC_INFO_S e;
            e.Mac = seen.toStdString();
            e.Ip = "ip-" + e.Mac;
            e.DevName = e.Mac;
            e.PortId = int32_t(port);
            out[at[mac]].port_devs[port].push_back(e);
        }
    }
    return out;
}

// "R" for the virtual root, "U<n>" for the unknown switch with counter n, the MAC otherwise.
inline QString name(const std::string &mac)
{
    if (mac == CTopoModel::kVirtualRootMac)
        return QStringLiteral("R");
    const QString m = QString::fromStdString(mac);
    if (m.endsWith(QLatin1String(":00:00:ff:ff:ff")) && m.size() == 17)
        return QStringLiteral("U%1").arg(m.left(2).toInt(nullptr, 16));
    return m;
}

inline QString links(const std::vector<TOPO_LINK_S> &list)
{
    QStringList out;
    for (const TOPO_LINK_S &l : list)
        out << QStringLiteral("%1:%2>%3:%4").arg(name(l.dev_a.mac_addr)).arg(l.port_a)
                   .arg(name(l.dev_b.mac_addr)).arg(l.port_b);
    return out.join(QLatin1Char(' '));
}

// "0:R(0,0) 1:B(1,0) 2:A(9,1),C(4,2)": per level its nodes with (in_port, parent_port).
inline QString levels(const TopoLevelMap &map)
{
    QStringList out;
    for (const auto &level : map) {
        QStringList nodes;
        for (const TOPO_NODE_S &n : level.second)
            nodes << QStringLiteral("%1(%2,%3)").arg(name(n.dev.mac_addr)).arg(n.in_port).arg(n.parent_port);
        out << QStringLiteral("%1:%2").arg(level.first).arg(nodes.join(QLatin1Char(',')));
    }
    return out.join(QLatin1Char(' '));
}

// What every tree must be: one root at its level, every other node one level below a node with its
// parent's MAC that lists it as a child, every device placed at most once, and every switch of the
// input placed. Empty when it holds, else what is wrong.
inline QString treeFault(const TopoLevelMap &map, const std::vector<TOPO_SWITCH_S> &input, int rootLevel = 0)
{
    std::map<std::string, const TOPO_NODE_S *> placed;
    for (const auto &level : map)
        for (const TOPO_NODE_S &n : level.second) {
            if (n.level != level.first)
                return QStringLiteral("%1 has level %2 at %3").arg(name(n.dev.mac_addr)).arg(n.level).arg(level.first);
            if (!placed.emplace(n.dev.mac_addr, &n).second)
                return QStringLiteral("%1 placed twice").arg(name(n.dev.mac_addr));
        }
    for (const auto &level : map)
        for (const TOPO_NODE_S &n : level.second) {
            if (level.first == rootLevel) {
                if (level.second.size() != 1)
                    return QStringLiteral("%1 roots").arg(level.second.size());
                continue;
            }
            auto p = placed.find(n.parent_mac);
            if (p == placed.end() || p->second->level != level.first - 1)
                return QStringLiteral("%1 has no parent one level up").arg(name(n.dev.mac_addr));
            bool listed = false;
            for (const TOPO_DEV_S &c : p->second->children)
                listed = listed || c.mac_addr == n.dev.mac_addr;
            if (!listed)
                return QStringLiteral("%1 is not a child of its parent").arg(name(n.dev.mac_addr));
        }
    for (const TOPO_SWITCH_S &s : input)
        if (!placed.count(s.mac_addr))
            return QStringLiteral("%1 missing").arg(name(s.mac_addr));
    return QString();
}

// The tables of an input as one device per MAC: per port the other switches listed, each once.
using PortSets = std::map<uint32_t, std::set<std::string>>;
inline std::map<std::string, PortSets> tablesByMac(const std::vector<TOPO_SWITCH_S> &input)
{
    std::map<std::string, PortSets> out;
    for (const TOPO_SWITCH_S &s : input) {
        PortSets &ports = out[s.mac_addr];
        for (const auto &port : s.port_devs)
            for (const SW_MAC_INFO_S &e : port.second)
                if (e.Mac != s.mac_addr)
                    ports[port.first].insert(e.Mac);
    }
    return out;
}

// The ports of `from` a cable to `to` may be drawn on: those that list `to` alone; 0 where `from` names
// `to` on no port; none where it names `to` only among others.
inline std::set<int32_t> cablePorts(const std::map<std::string, PortSets> &tables, const std::string &from,
                                    const std::string &to)
{
    std::set<int32_t> alone;
    bool names = false;
    for (const auto &port : tables.at(from)) {
        if (!port.second.count(to))
            continue;
        names = true;
        if (port.second.size() == 1)
            alone.insert(int32_t(port.first));
    }
    if (!names)
        alone.insert(0);
    return alone;
}

// Where a placed switch lists exactly one other switch of the input on a port, and that one names it
// nowhere or alone on a port, the two are drawn linked on such ports; only in a ring of such cables may
// the walk leave one out, and then the tree joins the two through such cables alone. Empty when it
// holds, else what is wrong.
inline QString cableFault(const TopoLevelMap &map, const std::vector<TOPO_SWITCH_S> &input)
{
    const auto tables = tablesByMac(input);
    std::map<std::string, const TOPO_NODE_S *> placed;
    for (const auto &level : map)
        for (const TOPO_NODE_S &n : level.second)
            placed.emplace(n.dev.mac_addr, &n);
    auto isCable = [&tables](const std::string &x, const std::string &y) {
        for (const auto &ends : {std::make_pair(x, y), std::make_pair(y, x)}) {
            if (!tables.count(ends.first) || !tables.count(ends.second) || ends.first == ends.second)
                return false;
            const std::set<int32_t> near = cablePorts(tables, ends.first, ends.second);
            if (!near.count(0) && !near.empty() && !cablePorts(tables, ends.second, ends.first).empty())
                return true;
        }
        return false;
    };
    for (const auto &sw : tables)
        for (const auto &port : sw.second) {
            if (port.second.size() != 1)
                continue;
            const std::string &a = sw.first;
            const std::string &e = *port.second.begin();
            if (!tables.count(e) || cablePorts(tables, e, a).empty())
                continue;
            auto pa = placed.find(a);
            auto pe = placed.find(e);
            if (pa == placed.end() || pe == placed.end())
                continue;   // a switch left out is another fault
            const std::set<int32_t> nearA = cablePorts(tables, a, e);
            const std::set<int32_t> nearE = cablePorts(tables, e, a);
            const TOPO_NODE_S &na = *pa->second;
            const TOPO_NODE_S &ne = *pe->second;
            const QString pair = name(a) + QLatin1Char('-') + name(e);
            if (ne.parent_mac == a && ne.level == na.level + 1) {
                if (!nearA.count(ne.parent_port) || !nearE.count(ne.in_port))
                    return QStringLiteral("%1 drawn on ports %2/%3").arg(pair).arg(ne.parent_port).arg(ne.in_port);
                continue;
            }
            if (na.parent_mac == e && na.level == ne.level + 1) {
                if (!nearE.count(na.parent_port) || !nearA.count(na.in_port))
                    return QStringLiteral("%1 drawn on ports %2/%3").arg(pair).arg(na.in_port).arg(na.parent_port);
                continue;
            }
            // Not side by side: the path between them in the tree must be cables of that kind (a ring).
            std::map<std::string, int> aboveA;
            for (const TOPO_NODE_S *n = &na; n;) {
                aboveA[n->dev.mac_addr] = n->level;
                auto up = placed.find(n->parent_mac);
                n = (up == placed.end() || up->second == n) ? nullptr : up->second;
            }
            std::string meet;
            for (const TOPO_NODE_S *n = &ne; n && meet.empty();) {
                if (aboveA.count(n->dev.mac_addr)) {
                    meet = n->dev.mac_addr;
                    break;
                }
                if (!isCable(n->dev.mac_addr, n->parent_mac))
                    return QStringLiteral("%1 not linked (%2 hangs from %3)").arg(pair, name(n->dev.mac_addr), name(n->parent_mac));
                auto up = placed.find(n->parent_mac);
                n = (up == placed.end() || up->second == n) ? nullptr : up->second;
            }
            for (const TOPO_NODE_S *n = &na; n && n->dev.mac_addr != meet;) {
                if (!isCable(n->dev.mac_addr, n->parent_mac))
                    return QStringLiteral("%1 not linked (%2 hangs from %3)").arg(pair, name(n->dev.mac_addr), name(n->parent_mac));
                auto up = placed.find(n->parent_mac);
                n = (up == placed.end() || up->second == n) ? nullptr : up->second;
            }
        }
    return QString();
}

// A first draw's virtual root hangs on no port of a switch that a cable (as cableFault reads them)
// uses: that port would read as the switch's uplink where the other switch is. Empty when it holds.
inline QString rootPortFault(const TopoLevelMap &map, const std::vector<TOPO_SWITCH_S> &input)
{
    const auto tables = tablesByMac(input);
    const auto under = map.find(1);
    if (under == map.end())
        return QString();
    for (const TOPO_NODE_S &n : under->second) {
        const auto sw = tables.find(n.dev.mac_addr);
        if (n.parent_mac != CTopoModel::kVirtualRootMac || sw == tables.end() || n.in_port == 0)
            continue;
        const auto port = sw->second.find(uint32_t(n.in_port));
        if (port == sw->second.end() || port->second.size() != 1)
            continue;
        const std::string &other = *port->second.begin();
        if (tables.count(other) && !cablePorts(tables, other, n.dev.mac_addr).empty())
            return QStringLiteral("R hangs on %1's port %2, cabled to %3")
                .arg(name(n.dev.mac_addr)).arg(n.in_port).arg(name(other));
    }
    return QString();
}

} // namespace topotables
