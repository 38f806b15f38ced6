// Small texts for topology test tables: switch inputs written as "A:5=B,C;B:2=A", links and levels
// written back the same short way, and the checks every built tree must pass.
#pragma once

#include "topo/topomodel.h"

#include <QString>
#include <QStringList>

#include <map>
#include <set>

namespace topotables {

// "A:5=B,C;B:2=A;D" -> switch A sees B and C on port 5, B sees A on port 2, D sees nothing. The MAC of
// a switch is its name, its IP "ip-" + name.
inline std::vector<TOPO_SWITCH_S> switches(const QString &text)
{
    std::vector<TOPO_SWITCH_S> out;
    std::map<std::string, size_t> at;
    for (const QString &part : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString name = part.section(QLatin1Char(':'), 0, 0);
        const std::string mac = name.toStdString();
        if (!at.count(mac)) {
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

} // namespace topotables
