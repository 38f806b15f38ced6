// The tree builders of the topology model: links from neighbour tables in passes that peel leaf
// switches, and the levels walked from a starting device.
//
// The passes keep indexes (switches with one port, who lists which MAC, the open leaves by MAC) so that
// each pass costs what it changes, not what is left: a chain of n switches takes n/2 passes. A pass that
// changes nothing (a ring, a double cable) would repeat itself for ever; it is closed instead by linking
// what is left, and the levels are walked with a list of placed devices, so every input ends and every
// device is placed once.
#include "topo/topomodel.h"

#include "core/logger_iface.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <numeric>
#include <set>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace {

TOPO_DEV_S switchDev(const std::string &mac, const std::string &ip, const std::string &name)
{
    TOPO_DEV_S d(mac);
    d.ip_addr = ip;
    d.dev_name = name;
    d.dev_type = TOPO_TYPE_SWITCH;
    return d;
}

TOPO_LINK_S makeLink(TOPO_DEV_S a, int32_t portA, TOPO_DEV_S b, int32_t portB)
{
    TOPO_LINK_S l;
    l.dev_a = std::move(a);
    l.port_a = portA;
    l.dev_b = std::move(b);
    l.port_b = portB;
    return l;
}

std::string unknownMac(int counter)
{
    char text[18];
    std::snprintf(text, sizeof text, "%02x:00:00:ff:ff:ff", unsigned(((counter % 256) + 256) % 256));
    return text;
}

// Union-find over the MACs of a link list, for the check that everything hangs together.
class Components
{
public:
    size_t id(const std::string &mac)
    {
        auto it = m_ids.emplace(mac, m_parent.size());
        if (it.second)
            m_parent.push_back(m_parent.size());
        return it.first->second;
    }
    size_t find(size_t x)
    {
        while (m_parent[x] != x)
            x = m_parent[x] = m_parent[m_parent[x]];
        return x;
    }
    void join(const std::string &a, const std::string &b) { m_parent[find(id(a))] = find(id(b)); }
    bool same(const std::string &a, const std::string &b) { return find(id(a)) == find(id(b)); }
    bool known(const std::string &mac) const { return m_ids.count(mac) != 0; }

private:
    std::unordered_map<std::string, size_t> m_ids;
    std::vector<size_t> m_parent;
};

// The texts of the passes' debug traces: "mac(port)" per leaf, "a:pa>b:pb" per link, "mac:port=[macs]"
// per port list.
std::string leafText(const std::vector<TOPO_LEAF_S> &leaves)
{
    std::string out;
    for (const TOPO_LEAF_S &l : leaves)
        out += (out.empty() ? "" : " ") + l.mac_addr + "(" + std::to_string(l.port) + ")";
    return out;
}

std::string linkText(const std::vector<TOPO_LINK_S> &links)
{
    std::string out;
    for (const TOPO_LINK_S &l : links)
        out += (out.empty() ? "" : " ") + l.dev_a.mac_addr + ":" + std::to_string(l.port_a) + ">" + l.dev_b.mac_addr
            + ":" + std::to_string(l.port_b);
    return out;
}

std::string portText(const std::string &mac, uint32_t port, const std::vector<SW_MAC_INFO_S> *entries)
{
    std::string out = mac + ":" + std::to_string(port) + "=[";
    if (entries)
        for (size_t n = 0; n < entries->size(); ++n)
            out += (n ? "," : "") + (*entries)[n].Mac;
    return out + "]";
}

} // namespace

// The passes of one build, shared by the unrooted and the rooted builder.
class CTopoPasses
{
public:
    CTopoPasses(CTopoModel &model, bool rooted, std::vector<TOPO_SWITCH_S> &&switches,
                std::vector<TOPO_LINK_S> *links, std::vector<TOPO_LEAF_S> *leaves)
        : m_counter(model.m_unknownCount), m_rooted(rooted), m_sw(std::move(switches)), m_links(*links),
          m_leavesOut(*leaves)
    {
        m_alive.assign(m_sw.size(), 1);
        m_aliveCount = m_sw.size();
        for (size_t i = 0; i < m_sw.size(); ++i) {
            const TOPO_SWITCH_S &s = m_sw[i];
            m_byMac[s.mac_addr].push_back(i);
            m_firstPort.emplace(s.mac_addr, s.port_devs.empty() ? 0 : int32_t(s.port_devs.begin()->first));
            if (!s.port_devs.empty())
                ++m_withPorts;
            if (s.port_devs.size() == 1)
                m_single.insert(i);
            for (const auto &port : s.port_devs)
                for (const SW_MAC_INFO_S &e : port.second)
                    m_where[e.Mac].emplace_back(i, port.first);
        }
        for (TOPO_LEAF_S &leaf : *leaves)
            addLeaf(std::move(leaf));
        leaves->clear();
        for (const TOPO_LINK_S &l : m_links)
            noteLinkMacs(l);
        m_pendingLinkMacs.clear();
    }

    void run();

private:
    using PortRef = std::pair<size_t, uint32_t>;

    TOPO_DEV_S devOf(size_t i) const { return switchDev(m_sw[i].mac_addr, m_sw[i].ip_addr, m_sw[i].dev_name); }
    static TOPO_DEV_S devOf(const SW_MAC_INFO_S &e) { return switchDev(e.Mac, e.Ip, e.DevName); }
    static TOPO_DEV_S devOf(const TOPO_LEAF_S &l) { return switchDev(l.mac_addr, l.ip_addr, l.dev_name); }
    static TOPO_DEV_S virtualRoot()
    {
        TOPO_DEV_S r(CTopoModel::kVirtualRootMac);
        r.dev_name = "root";
        r.dev_type = TOPO_TYPE_VIRTUAL_ROOT;
        return r;
    }
    TOPO_DEV_S newUnknown(const char *ip, const char *name)
    {
        TOPO_DEV_S u(unknownMac(++m_counter));
        u.ip_addr = ip;
        u.dev_name = name;
        u.dev_type = TOPO_TYPE_UNKNOWN_SWITCH;
        return u;
    }

    bool hasPort(size_t i, uint32_t port) const { return m_alive[i] && m_sw[i].port_devs.count(port) != 0; }
    void erasePort(size_t i, uint32_t port)
    {
        auto &ports = m_sw[i].port_devs;
        const size_t before = ports.size();
        ports.erase(port);
        portCountChanged(i, before);
    }
    void portCountChanged(size_t i, size_t before)
    {
        const size_t after = m_sw[i].port_devs.size();
        if (before == after)
            return;
        if (before == 1)
            m_single.erase(i);
        if (after == 1)
            m_single.insert(i);
        if (before > 0 && after == 0)
            --m_withPorts;
    }

    // The switches of this pass's copy: those alive when it began.
    int findInPass(const std::string &mac1, const std::string &mac2) const
    {
        auto it = m_byMac.find(mac1);
        if (it == m_byMac.end())
            return 0;
        for (size_t i : it->second) {
            if (!m_alive[i] && !m_peeledNow.count(i))
                continue;
            for (const auto &port : m_sw[i].port_devs)
                for (const SW_MAC_INFO_S &e : port.second)
                    if (e.Mac == mac2)
                        return int32_t(port.first);
        }
        return 0;
    }

    // The open leaves: in order, found by MAC.
    void addLeaf(TOPO_LEAF_S leaf)
    {
        std::deque<size_t> &at = m_leafAt[leaf.mac_addr];
        if (at.empty())
            m_enteredLeaves.push_back(leaf.mac_addr);
        at.push_back(m_leaves.size());
        m_leaves.push_back(std::move(leaf));
        m_leafAlive.push_back(1);
        ++m_openLeaves;
    }
    size_t leafCount(const std::string &mac) const
    {
        auto it = m_leafAt.find(mac);
        return it == m_leafAt.end() ? 0 : it->second.size();
    }
    void removeFirstLeaf(const std::string &mac)
    {
        auto it = m_leafAt.find(mac);
        if (it == m_leafAt.end() || it->second.empty())
            return;
        m_leafAlive[it->second.front()] = 0;
        it->second.pop_front();
        --m_openLeaves;
    }
    void removeAllLeaves(const std::string &mac)
    {
        while (leafCount(mac) != 0)
            removeFirstLeaf(mac);
    }

    void noteLinkMacs(const TOPO_LINK_S &l)
    {
        for (const std::string *mac : {&l.dev_a.mac_addr, &l.dev_b.mac_addr})
            if (m_linkMacs.insert(*mac).second)
                m_pendingLinkMacs.push_back(*mac);
    }
    void appendLinks(std::vector<TOPO_LINK_S> &k)
    {
        for (TOPO_LINK_S &l : k) {
            noteLinkMacs(l);
            m_links.push_back(std::move(l));
        }
        k.clear();
    }
    bool noLinks() const { return m_links.empty() && m_front.empty(); }
    const TOPO_LINK_S &firstLink() const { return m_front.empty() ? m_links.front() : m_front.back(); }

    // An unknown switch for a port with several entries, linked to each of them.
    void linkThroughUnknown(size_t i, uint32_t port, std::vector<TOPO_LINK_S> &k)
    {
        TOPO_DEV_S u = newUnknown("0.0.0.0", "UnknownSwitch");
        k.push_back(makeLink(devOf(i), int32_t(port), u, 0));
        for (const SW_MAC_INFO_S &e : m_sw[i].port_devs.at(port))
            k.push_back(makeLink(u, 0, devOf(e), findInPass(e.Mac, m_sw[i].mac_addr)));
    }

    // The port of switch i that lists mac, 0 when none does.
    int32_t listedOn(size_t i, const std::string &mac) const
    {
        for (const auto &port : m_sw[i].port_devs)
            for (const SW_MAC_INFO_S &e : port.second)
                if (e.Mac == mac)
                    return int32_t(port.first);
        return 0;
    }

    // Whether every entry on i's ports is the switch `other` or a device that is no switch of this build.
    bool namesOnlyOutside(size_t i, size_t other) const
    {
        for (const auto &port : m_sw[i].port_devs)
            for (const SW_MAC_INFO_S &e : port.second)
                if (e.Mac != m_sw[other].mac_addr && m_byMac.count(e.Mac) != 0)
                    return false;
        return true;
    }

    // Two port lists that name a common device.
    static bool shareNeighbour(const std::vector<SW_MAC_INFO_S> &ea, const std::vector<SW_MAC_INFO_S> &eb)
    {
        std::unordered_set<std::string> seenByA;
        for (const SW_MAC_INFO_S &e : ea)
            seenByA.insert(e.Mac);
        return std::any_of(eb.begin(), eb.end(), [&](const SW_MAC_INFO_S &e) { return seenByA.count(e.Mac) != 0; });
    }

    void closeStalledPass(std::vector<TOPO_LINK_S> &k);
    void finish();
    void joinPieces(const TOPO_DEV_S &hub);

    int &m_counter;
    const bool m_rooted;
    std::vector<TOPO_SWITCH_S> m_sw;         // S: the alive ones, in their order
    std::vector<char> m_alive;
    size_t m_aliveCount = 0;
    size_t m_withPorts = 0;                  // alive switches with at least one port
    std::set<size_t> m_single;               // alive switches with exactly one port
    std::unordered_map<std::string, std::vector<size_t>> m_byMac;
    std::unordered_map<std::string, int32_t> m_firstPort;
    std::unordered_map<std::string, std::vector<PortRef>> m_where;   // entry MAC -> ports listing it
    std::set<size_t> m_peeledNow;

    std::vector<TOPO_LEAF_S> m_leaves;       // L, with the removed ones marked
    std::vector<char> m_leafAlive;
    size_t m_openLeaves = 0;
    std::unordered_map<std::string, std::deque<size_t>> m_leafAt;
    std::vector<std::string> m_enteredLeaves;   // MACs that became open leaves since the last look

    std::vector<TOPO_LINK_S> &m_links;       // P
    std::vector<TOPO_LINK_S> m_front;        // links put in front of P, the last one first
    std::vector<TOPO_LEAF_S> &m_leavesOut;
    std::unordered_set<std::string> m_linkMacs;
    std::vector<std::string> m_pendingLinkMacs;
    std::set<PortRef> m_prunedPorts;
    bool m_closedStall = false;
    int m_pass = 0;
};

void CTopoPasses::run()
{
    bool finished = false;
    while (!finished) {
        // Two switches of a rooted build, or one of an unrooted one, end the build at once.
        if (!m_rooted && m_aliveCount == 1) {
            const size_t w = size_t(std::find(m_alive.begin(), m_alive.end(), 1) - m_alive.begin());
            const auto &ports = m_sw[w].port_devs;
            m_front.push_back(makeLink(virtualRoot(), 0, devOf(w), ports.empty() ? 0 : int32_t(ports.begin()->first)));
            m_counter = 0;
            joinPieces(virtualRoot());
            break;
        }
        if (m_rooted && m_aliveCount == 2) {
            size_t a = 0;
            while (!m_alive[a])
                ++a;
            size_t b = a + 1;
            while (!m_alive[b])
                ++b;
            const auto &pa = m_sw[a].port_devs;
            const auto &pb = m_sw[b].port_devs;
            // Where one of the two names the other, they are cabled on that port, whatever else either
            // table says (a switch that lists nobody, sees the first one among others, or names outside
            // switches on further ports): a link of their own, the silent end without a port. A switch
            // guessed between them would stand for a cable that is known.
            const int32_t aSeesB = listedOn(a, m_sw[b].mac_addr);
            const int32_t bSeesA = listedOn(b, m_sw[a].mac_addr);
            // Further ports count against it only where they lead to a switch of this build that is
            // still to be placed (two entries of one MAC, from a file that repeats it, "name" each
            // other through it: no cable either).
            const bool onlyOutside = m_sw[a].mac_addr != m_sw[b].mac_addr && namesOnlyOutside(a, b)
                && namesOnlyOutside(b, a);
            const bool named = (aSeesB != 0 || bSeesA != 0) && ((pa.size() <= 1 && pb.size() <= 1) || onlyOutside);
            if (named || (pa.size() == 1 && pb.size() == 1)) {
                const bool earlier = !noLinks();
                if (named) {
                    m_front.push_back(makeLink(devOf(a), aSeesB, devOf(b), bSeesA));
                    // After earlier passes the two may be apart from what those linked: joined as in the finish.
                    if (earlier)
                        joinPieces(newUnknown("0.0.0.0", "UnknownSwitch"));
                } else if (shareNeighbour(pa.begin()->second, pb.begin()->second)) {
                    // The two see a switch that is not among them (its table could not be read), and
                    // nothing of each other: without a link neither could be the root of a drawing, so
                    // they are joined under an unknown switch, as the finish joins its leaves.
                    const TOPO_DEV_S closing = newUnknown("0.0.0.0", "UnknownSwitch");
                    m_front.push_back(makeLink(closing, 0, devOf(a), int32_t(pa.begin()->first)));
                    m_front.push_back(makeLink(closing, 0, devOf(b), int32_t(pb.begin()->first)));
                    if (earlier)
                        joinPieces(closing);
                } else if (earlier) {
                    joinPieces(newUnknown("0.0.0.0", "UnknownSwitch"));
                }
                m_counter = 0;
                break;
            }
        }

        // Peel the switches that see managed neighbours on one port only.
        std::vector<TOPO_LEAF_S> peeled;
        m_peeledNow.clear();
        for (size_t i : m_single) {
            m_alive[i] = 0;
            --m_aliveCount;
            --m_withPorts;
            m_peeledNow.insert(i);
            TOPO_LEAF_S leaf(m_sw[i].mac_addr);
            leaf.ip_addr = m_sw[i].ip_addr;
            leaf.dev_name = m_sw[i].dev_name;
            leaf.dev_type = TOPO_TYPE_SWITCH;
            leaf.port = int32_t(m_sw[i].port_devs.begin()->first);
            peeled.push_back(std::move(leaf));
        }
        m_single.clear();

        if (m_aliveCount == 0 && noLinks()) {
            // Only leaves: they hang from the virtual root, or from one gathering switch.
            const TOPO_DEV_S hub = m_rooted ? newUnknown("", "未知交换机") : virtualRoot();
            for (const TOPO_LEAF_S &leaf : peeled)
                m_front.push_back(makeLink(hub, 0, devOf(leaf), leaf.port));
            if (!m_rooted)
                joinPieces(hub);
            break;
        }

        // Pair the leaves with the switches that see them alone on a port.
        std::unordered_map<std::string, size_t> firstPeeled;
        for (size_t n = 0; n < peeled.size(); ++n)
            firstPeeled.emplace(peeled[n].mac_addr, n);
        std::set<PortRef> pairPorts;
        for (const auto &f : firstPeeled) {
            auto it = m_where.find(f.first);
            if (it == m_where.end())
                continue;
            for (const PortRef &r : it->second)
                if (hasPort(r.first, r.second)) {
                    const auto &entries = m_sw[r.first].port_devs.at(r.second);
                    if (entries.size() == 1 && entries[0].Mac == f.first)
                        pairPorts.insert(r);
                }
        }
        std::vector<TOPO_LINK_S> k;
        for (const PortRef &r : pairPorts) {
            const SW_MAC_INFO_S &e = m_sw[r.first].port_devs.at(r.second).front();
            const TOPO_LEAF_S &f = peeled[firstPeeled.at(e.Mac)];
            k.push_back(makeLink(devOf(r.first), int32_t(r.second), devOf(e), f.port));
            erasePort(r.first, r.second);
        }

        // The leaves join L; those a link now holds leave it again.
        m_enteredLeaves.clear();
        for (const TOPO_LEAF_S &leaf : peeled)
            addLeaf(leaf);
        for (const TOPO_LINK_S &l : k) {
            removeFirstLeaf(l.dev_a.mac_addr);
            removeFirstLeaf(l.dev_b.mac_addr);
        }

        // A port that sees only open leaves, several of them, sees them through an unmanaged switch.
        if (m_openLeaves != 0) {
            std::set<PortRef> candidates;
            candidates.swap(m_prunedPorts);
            for (const std::string &mac : m_enteredLeaves) {
                auto it = m_where.find(mac);
                if (it != m_where.end())
                    candidates.insert(it->second.begin(), it->second.end());
            }
            for (const PortRef &r : candidates) {
                if (!hasPort(r.first, r.second))
                    continue;
                const auto &entries = m_sw[r.first].port_devs.at(r.second);
                if (entries.size() < 2)
                    continue;
                if (std::all_of(entries.begin(), entries.end(),
                                [this](const SW_MAC_INFO_S &e) { return leafCount(e.Mac) != 0; }))
                    linkThroughUnknown(r.first, r.second, k);
            }
        }
        m_prunedPorts.clear();
        const bool changed = !peeled.empty() || !k.empty();
        ++m_pass;
        if (gLogger) {
            ZLOG_DEBUG("pass " << m_pass << " leaves: " << leafText(peeled));
            ZLOG_DEBUG("pass " << m_pass << " node pairs: " << linkText(k));
        }
        appendLinks(k);

        if (m_aliveCount != 0 && m_openLeaves != 0) {
            for (const std::string &mac : m_pendingLinkMacs)
                removeAllLeaves(mac);
            for (const TOPO_LEAF_S &leaf : peeled)
                if (m_linkMacs.count(leaf.mac_addr))
                    removeAllLeaves(leaf.mac_addr);
        }
        m_pendingLinkMacs.clear();

        // Prune the entries that name this pass's leaves once a link holds them.
        std::unordered_set<std::string> placed;
        for (const TOPO_LEAF_S &leaf : peeled)
            if (leafCount(leaf.mac_addr) == 0)
                placed.insert(leaf.mac_addr);
        std::set<PortRef> touched;
        for (const std::string &mac : placed) {
            auto it = m_where.find(mac);
            if (it != m_where.end())
                for (const PortRef &r : it->second)
                    if (hasPort(r.first, r.second))
                        touched.insert(r);
        }
        for (const PortRef &r : touched) {
            auto &ports = m_sw[r.first].port_devs;
            auto &entries = ports.at(r.second);
            const size_t before = entries.size();
            entries.erase(std::remove_if(entries.begin(), entries.end(),
                                         [&placed](const SW_MAC_INFO_S &e) { return placed.count(e.Mac) != 0; }),
                          entries.end());
            if (entries.empty())
                erasePort(r.first, r.second);
            else if (entries.size() != before)
                m_prunedPorts.insert(r);
        }
        if (gLogger && !touched.empty()) {
            std::string dropped;
            for (const std::string &mac : std::set<std::string>(placed.begin(), placed.end()))
                dropped += (dropped.empty() ? "" : " ") + mac;
            std::string lists;
            for (const PortRef &r : touched) {
                const auto &ports = m_sw[r.first].port_devs;
                const auto it = ports.find(r.second);
                lists += (lists.empty() ? "" : " ")
                    + portText(m_sw[r.first].mac_addr, r.second, it == ports.end() ? nullptr : &it->second);
            }
            ZLOG_DEBUG("pass " << m_pass << " pruned leaves: " << dropped << "; port lists: " << lists);
        }

        if (m_withPorts != 0 && !changed) {
            std::vector<TOPO_LINK_S> closing;
            closeStalledPass(closing);
            appendLinks(closing);
            for (const std::string &mac : m_pendingLinkMacs)
                removeAllLeaves(mac);
            m_pendingLinkMacs.clear();
        }
        if (m_withPorts == 0) {
            finish();
            finished = true;
        }
    }

    // P: the links put in front, the last one first, then the links of the passes.
    if (!m_front.empty()) {
        std::vector<TOPO_LINK_S> all;
        all.reserve(m_front.size() + m_links.size());
        all.insert(all.end(), std::make_move_iterator(m_front.rbegin()), std::make_move_iterator(m_front.rend()));
        all.insert(all.end(), std::make_move_iterator(m_links.begin()), std::make_move_iterator(m_links.end()));
        m_links.swap(all);
    }
    for (size_t n = 0; n < m_leaves.size(); ++n)
        if (m_leafAlive[n])
            m_leavesOut.push_back(std::move(m_leaves[n]));
}

// Nothing was peeled and nothing linked, so the next pass would be this one again: the switches left
// are cabled in a ring or twice to each other. Each of them is linked to what it sees: once per pair
// over a single-entry port, through one unknown switch per set of switches sharing a segment. The
// levels cut the cycles.
void CTopoPasses::closeStalledPass(std::vector<TOPO_LINK_S> &k)
{
    m_closedStall = true;
    m_peeledNow.clear();
    std::set<std::pair<std::string, std::string>> pairs;
    std::set<std::vector<std::string>> segments;
    for (size_t i = 0; i < m_sw.size(); ++i) {
        if (!m_alive[i])
            continue;
        const std::string &mac = m_sw[i].mac_addr;
        for (const auto &port : m_sw[i].port_devs) {
            const auto &entries = port.second;
            if (entries.size() == 1) {
                const std::string &other = entries[0].Mac;
                if (pairs.insert(std::minmax(mac, other)).second)
                    k.push_back(makeLink(devOf(i), int32_t(port.first), devOf(entries[0]), findInPass(other, mac)));
                continue;
            }
            std::vector<std::string> members{mac};
            for (const SW_MAC_INFO_S &e : entries)
                members.push_back(e.Mac);
            std::sort(members.begin(), members.end());
            if (segments.insert(members).second)
                linkThroughUnknown(i, port.first, k);
        }
    }
    for (size_t i = 0; i < m_sw.size(); ++i) {
        if (m_alive[i]) {
            const size_t before = m_sw[i].port_devs.size();
            m_sw[i].port_devs.clear();
            portCountChanged(i, before);
        }
    }
}

void CTopoPasses::finish()
{
    if (m_rooted) {
        const TOPO_DEV_S closing = newUnknown("0.0.0.0", "UnknownSwitch");
        for (size_t n = 0; n < m_leaves.size(); ++n)
            if (m_leafAlive[n])
                m_front.push_back(makeLink(closing, 0, devOf(m_leaves[n]), m_leaves[n].port));
        m_counter = 0;
        joinPieces(closing);
        return;
    }
    const TOPO_DEV_S root = virtualRoot();
    if (m_openLeaves == 0) {
        if (!noLinks()) {
            const TOPO_LINK_S &first = firstLink();
            m_front.push_back(makeLink(root, 0, first.dev_a, first.port_a));
        }
        m_counter = 0;
    } else {
        for (size_t n = 0; n < m_leaves.size(); ++n)
            if (m_leafAlive[n])
                m_front.push_back(makeLink(root, 0, devOf(m_leaves[n]), m_leaves[n].port));
    }
    joinPieces(root);
}

// The switches of one build are connected, so links that fall apart into pieces (or a switch that no
// link holds) would drop switches from the tree: every other piece is hung from the hub (the virtual
// root, or the closing unknown switch of a rooted build), by its first device.
void CTopoPasses::joinPieces(const TOPO_DEV_S &hub)
{
    Components parts;
    bool hubLinked = false;
    auto visit = [&](const TOPO_LINK_S &l) {
        parts.join(l.dev_a.mac_addr, l.dev_b.mac_addr);
        hubLinked = hubLinked || l.dev_a.mac_addr == hub.mac_addr || l.dev_b.mac_addr == hub.mac_addr;
    };
    for (auto it = m_front.rbegin(); it != m_front.rend(); ++it)
        visit(*it);
    for (const TOPO_LINK_S &l : m_links)
        visit(l);
    std::vector<TOPO_LINK_S> extra;
    std::string anchor = hub.mac_addr;
    if (!hubLinked) {
        // A rooted build whose links are one piece keeps them as they are.
        if (noLinks())
            return;
        anchor = firstLink().dev_a.mac_addr;
    }
    auto hang = [&](const TOPO_DEV_S &dev, int32_t port) {
        if (parts.known(dev.mac_addr) && parts.same(dev.mac_addr, anchor))
            return;
        if (!hubLinked) {
            // The first stray piece joins the first one through the hub.
            const TOPO_LINK_S &first = firstLink();
            extra.push_back(makeLink(hub, 0, first.dev_a, 0));
            parts.join(hub.mac_addr, anchor);
            hubLinked = true;
            anchor = hub.mac_addr;
        }
        extra.push_back(makeLink(hub, 0, dev, port));
        parts.join(hub.mac_addr, dev.mac_addr);
    };
    std::vector<TOPO_DEV_S> ends;
    for (auto it = m_front.rbegin(); it != m_front.rend(); ++it)
        ends.push_back(it->dev_a), ends.push_back(it->dev_b);
    for (const TOPO_LINK_S &l : m_links)
        ends.push_back(l.dev_a), ends.push_back(l.dev_b);
    for (TOPO_DEV_S &d : ends) {
        d.parent_port = d.in_port = 0;
        hang(d, d.dev_type == TOPO_TYPE_SWITCH ? m_firstPort[d.mac_addr] : 0);
    }
    for (size_t i = 0; i < m_sw.size(); ++i)
        if (!parts.known(m_sw[i].mac_addr))
            hang(devOf(i), m_firstPort[m_sw[i].mac_addr]);
    for (TOPO_LINK_S &l : extra) {
        noteLinkMacs(l);
        m_links.push_back(std::move(l));
    }
}

// What every build promises whatever its passes made of the tables (a rooted one, and a first draw
// under its virtual root alike): every switch of the input is placed with the others it hangs together
// with, and two switches whose tables agree on a cable between them are drawn on that cable. The passes
// guess (a leaf under a closing switch or the virtual root, a link on a switch's first port); where a
// guess contradicts what the tables say, the tables win:
//  - where a switch lists exactly one other switch of the input on a port, and that one names it
//    nowhere or alone on a port, the two are linked on those ports (0 on the side that names nobody);
//  - the other links only join what is apart: one that closes a cycle is dropped, and an unknown switch
//    left leading nowhere by that goes too (a ring of such cables stays whole: the walk cuts it);
//  - switches still apart that their tables hold together (through a switch that could not be read,
//    named by both) are joined through an unknown switch standing for the one between them;
//  - the virtual root of a first draw is such another link: it stays on the switches the passes hung
//    from it unless it closes a cycle, but never on a port a cable uses.
class CRootedLinks
{
public:
    explicit CRootedLinks(const std::vector<TOPO_SWITCH_S> &switches)
    {
        std::set<std::tuple<std::string, uint32_t, std::string>> listed;
        for (const TOPO_SWITCH_S &s : switches) {
            auto it = m_ports.find(s.mac_addr);
            if (it == m_ports.end()) {
                m_order.push_back(s.mac_addr);
                m_devs.emplace(s.mac_addr, switchDev(s.mac_addr, s.ip_addr, s.dev_name));
                it = m_ports.emplace(s.mac_addr, Ports()).first;
            }
            // A switch listed twice is one device: its ports are the union of both tables. A switch
            // that names itself says nothing about a cable.
            for (const auto &port : s.port_devs)
                for (const SW_MAC_INFO_S &e : port.second) {
                    if (e.Mac == s.mac_addr)
                        continue;
                    if (listed.emplace(s.mac_addr, port.first, e.Mac).second)
                        it->second[port.first].push_back(e.Mac);
                }
        }
        for (const std::string &a : m_order)
            for (const auto &port : m_ports.at(a))
                for (const std::string &m : port.second) {
                    std::vector<int32_t> &alone = m_seen[a][m];
                    if (port.second.size() == 1)
                        alone.push_back(int32_t(port.first));
                }
        for (const std::string &a : m_order)
            for (const auto &port : m_ports.at(a)) {
                for (const std::string &m : port.second)
                    m_named[m].emplace_back(a, int32_t(port.first));
                if (port.second.size() != 1)
                    continue;
                const std::string &e = port.second.front();
                const auto key = pairKey(a, e);
                if (!m_ports.count(e) || m_cables.count(key))
                    continue;
                const std::vector<int32_t> far = facing(e, a);
                if (far.empty())
                    continue;
                m_cables.emplace(key, Cable{a, int32_t(port.first), e, far.front()});
                m_cableOrder.push_back(key);
            }
    }

    // The links of a first draw, whose virtual root keeps its place first in the list.
    void settleUnderRoot(std::vector<TOPO_LINK_S> &links, int &counter)
    {
        settle(links, counter);
        // Hung on a port with a cable (drawn, or left out where the walk cuts a ring), the virtual root
        // would read as that switch's uplink, where another switch is.
        auto cablePort = [this](const std::string &mac, int32_t port) {
            const auto seen = m_seen.find(mac);
            if (seen == m_seen.end())
                return false;
            return std::any_of(seen->second.begin(), seen->second.end(), [&](const auto &named) {
                return std::find(named.second.begin(), named.second.end(), port) != named.second.end()
                    && m_ports.count(named.first) != 0 && !facing(named.first, mac).empty();
            });
        };
        auto fromRoot = [](const TOPO_LINK_S &l) { return l.dev_a.dev_type == TOPO_TYPE_VIRTUAL_ROOT; };
        for (TOPO_LINK_S &l : links)
            if (fromRoot(l) && l.port_b != 0 && cablePort(l.dev_b.mac_addr, l.port_b))
                l.port_b = 0;
        std::stable_partition(links.begin(), links.end(), fromRoot);
    }

    void settle(std::vector<TOPO_LINK_S> &links, int &counter)
    {
        std::set<Key> drawn;
        for (const TOPO_LINK_S &l : links)
            if (const Cable *c = cableOf(l))
                if (onCable(l))
                    drawn.insert(pairKey(c->a, c->b));
        // The cables the passes did not draw as the tables give them come first: they are known.
        std::vector<TOPO_LINK_S> all;
        std::vector<char> direct;
        for (const Key &key : m_cableOrder)
            if (!drawn.count(key)) {
                const Cable &c = m_cables.at(key);
                all.push_back(makeLink(m_devs.at(c.a), c.portA, m_devs.at(c.b), c.portB));
                direct.push_back(1);
            }
        std::set<Key> kept;
        for (TOPO_LINK_S &l : links) {
            const Cable *c = cableOf(l);
            if (c && !onCable(l))
                continue;   // the same two switches on other ports than their tables give
            const bool known = c && kept.insert(pairKey(c->a, c->b)).second;
            all.push_back(std::move(l));
            direct.push_back(known ? 1 : 0);
        }

        Components parts;
        for (size_t k = 0; k < all.size(); ++k)
            if (direct[k])
                parts.join(all[k].dev_a.mac_addr, all[k].dev_b.mac_addr);
        std::vector<char> keep(all.size(), 1);
        std::vector<std::string> cut;    // unknown switches that lost a link
        for (size_t k = 0; k < all.size(); ++k) {
            if (direct[k])
                continue;
            const TOPO_LINK_S &l = all[k];
            if (l.dev_a.mac_addr != l.dev_b.mac_addr && !parts.same(l.dev_a.mac_addr, l.dev_b.mac_addr)) {
                parts.join(l.dev_a.mac_addr, l.dev_b.mac_addr);
                continue;
            }
            keep[k] = 0;
            for (const TOPO_DEV_S *end : {&l.dev_a, &l.dev_b})
                if (end->dev_type == TOPO_TYPE_UNKNOWN_SWITCH)
                    cut.push_back(end->mac_addr);
        }
        // An unknown switch that now leads nowhere stood for a cable drawn otherwise: it goes, and so may
        // an unknown switch that led only to it.
        std::unordered_map<std::string, std::vector<size_t>> at;
        for (size_t k = 0; k < all.size(); ++k)
            if (keep[k]) {
                at[all[k].dev_a.mac_addr].push_back(k);
                if (all[k].dev_b.mac_addr != all[k].dev_a.mac_addr)
                    at[all[k].dev_b.mac_addr].push_back(k);
            }
        auto remaining = [&](const std::string &mac) {
            std::vector<size_t> out;
            for (size_t k : at[mac])
                if (keep[k])
                    out.push_back(k);
            return out;
        };
        while (!cut.empty()) {
            const std::string u = cut.back();
            cut.pop_back();
            const std::vector<size_t> left = remaining(u);
            if (left.size() != 1)
                continue;
            const TOPO_LINK_S &l = all[left.front()];
            const TOPO_DEV_S &other = l.dev_a.mac_addr == u ? l.dev_b : l.dev_a;
            if (remaining(other.mac_addr).size() < 2)
                continue;   // all that holds the other one in the drawing
            keep[left.front()] = 0;
            if (other.dev_type == TOPO_TYPE_UNKNOWN_SWITCH)
                cut.push_back(other.mac_addr);
        }
        links.clear();
        for (size_t k = 0; k < all.size(); ++k)
            if (keep[k])
                links.push_back(std::move(all[k]));
        join(links, counter);
    }

private:
    using Ports = std::map<uint32_t, std::vector<std::string>>;
    using Key = std::pair<std::string, std::string>;
    struct Cable {
        std::string a;
        int32_t portA;
        std::string b;
        int32_t portB;
    };

    static Key pairKey(const std::string &x, const std::string &y) { return std::minmax(x, y); }

    // The ports of `from` a cable to `to` may be drawn on: those listing `to` alone, else 0 where `from`
    // names `to` nowhere; none where it names `to` only among others.
    std::vector<int32_t> facing(const std::string &from, const std::string &to) const
    {
        const auto seen = m_seen.find(from);
        if (seen == m_seen.end())
            return {0};
        const auto it = seen->second.find(to);
        return it == seen->second.end() ? std::vector<int32_t>{0} : it->second;
    }

    const Cable *cableOf(const TOPO_LINK_S &l) const
    {
        if (l.dev_a.dev_type != TOPO_TYPE_SWITCH || l.dev_b.dev_type != TOPO_TYPE_SWITCH)
            return nullptr;
        auto it = m_cables.find(pairKey(l.dev_a.mac_addr, l.dev_b.mac_addr));
        return it == m_cables.end() ? nullptr : &it->second;
    }

    bool onCable(const TOPO_LINK_S &l) const
    {
        auto fits = [this](const std::string &from, const std::string &to, int32_t port) {
            const std::vector<int32_t> ports = facing(from, to);
            return std::find(ports.begin(), ports.end(), port) != ports.end();
        };
        return fits(l.dev_a.mac_addr, l.dev_b.mac_addr, l.port_a) && fits(l.dev_b.mac_addr, l.dev_a.mac_addr, l.port_b);
    }

    // Switches that hang together by their tables but not by the links are joined through an unknown
    // switch: one for each switch that names several of the pieces and could not be read (it stands for
    // that switch), one for a port that names a switch placed apart.
    void join(std::vector<TOPO_LINK_S> &links, int &counter)
    {
        Components parts;
        std::unordered_map<std::string, TOPO_DEV_S> placed;
        for (const TOPO_LINK_S &l : links) {
            parts.join(l.dev_a.mac_addr, l.dev_b.mac_addr);
            placed.emplace(l.dev_a.mac_addr, l.dev_a);
            placed.emplace(l.dev_b.mac_addr, l.dev_b);
        }
        bool made = false;
        std::unordered_set<std::string> standIns;
        for (const std::string &a : m_order)
            for (const auto &port : m_ports.at(a))
                for (const std::string &m : port.second) {
                    if (m_ports.count(m) != 0 || placed.count(m) != 0) {
                        if (parts.same(a, m))
                            continue;
                        TOPO_DEV_S far = m_ports.count(m) ? m_devs.at(m) : placed.at(m);
                        far.parent_port = far.in_port = 0;
                        const std::vector<int32_t> farPort = m_ports.count(m) ? facing(m, a) : std::vector<int32_t>();
                        const TOPO_DEV_S u = unknown(counter);
                        links.push_back(makeLink(m_devs.at(a), int32_t(port.first), u, 0));
                        links.push_back(makeLink(u, 0, far, farPort.empty() ? 0 : farPort.front()));
                        parts.join(a, u.mac_addr);
                        parts.join(u.mac_addr, m);
                        made = true;
                        continue;
                    }
                    if (!standIns.insert(m).second)
                        continue;
                    std::vector<std::pair<std::string, int32_t>> pieces;
                    for (const auto &n : m_named.at(m))
                        if (std::none_of(pieces.begin(), pieces.end(),
                                         [&](const std::pair<std::string, int32_t> &p) { return parts.same(p.first, n.first); }))
                            pieces.push_back(n);
                    if (pieces.size() < 2)
                        continue;
                    const TOPO_DEV_S u = unknown(counter);
                    for (const auto &n : pieces) {
                        links.push_back(makeLink(u, 0, m_devs.at(n.first), n.second));
                        parts.join(u.mac_addr, n.first);
                    }
                    made = true;
                }
        // As after the closing switch of the passes, the next build counts its unknown switches afresh.
        if (made)
            counter = 0;
    }

    static TOPO_DEV_S unknown(int &counter)
    {
        TOPO_DEV_S u(unknownMac(++counter));
        u.ip_addr = "0.0.0.0";
        u.dev_name = "UnknownSwitch";
        u.dev_type = TOPO_TYPE_UNKNOWN_SWITCH;
        return u;
    }

    std::vector<std::string> m_order;                       // the switches' MACs, in input order
    std::unordered_map<std::string, Ports> m_ports;         // each one's ports, without itself, entries once
    std::unordered_map<std::string, TOPO_DEV_S> m_devs;
    std::unordered_map<std::string, std::vector<std::pair<std::string, int32_t>>> m_named;   // MAC -> (switch, port)
    // Per switch, per MAC it names: the ports (ascending) that list that MAC alone.
    std::unordered_map<std::string, std::unordered_map<std::string, std::vector<int32_t>>> m_seen;
    std::map<Key, Cable> m_cables;
    std::vector<Key> m_cableOrder;
};

// Two added switches that claim one MAC are one device to a draw: the passes get it once, with the
// ports of both tables (else a switch listed twice that sees only switches that did not answer comes out
// of the passes with no link at all, and the draw places nothing).
static std::vector<TOPO_SWITCH_S> mergeListedTwice(std::vector<TOPO_SWITCH_S> switches)
{
    std::vector<TOPO_SWITCH_S> merged;
    std::unordered_map<std::string, size_t> at;
    std::set<std::tuple<std::string, uint32_t, std::string>> listed;
    for (TOPO_SWITCH_S &s : switches) {
        auto it = at.find(s.mac_addr);
        const size_t i = it != at.end() ? it->second : merged.size();
        if (it == at.end()) {
            at.emplace(s.mac_addr, i);
            TOPO_SWITCH_S first = s;
            first.port_devs.clear();
            merged.push_back(std::move(first));
        }
        for (auto &port : s.port_devs)
            for (SW_MAC_INFO_S &e : port.second)
                if (listed.emplace(s.mac_addr, port.first, e.Mac).second)
                    merged[i].port_devs[port.first].push_back(std::move(e));
    }
    return merged;
}

void CTopoModel::buildNodePairs(std::vector<TOPO_SWITCH_S> switches, std::vector<TOPO_LINK_S> *links,
                                std::vector<TOPO_LEAF_S> *leaves)
{
    switches = mergeListedTwice(std::move(switches));
    CRootedLinks tables(switches);
    CTopoPasses(*this, false, std::move(switches), links, leaves).run();
    if (!links->empty())
        tables.settleUnderRoot(*links, m_unknownCount);
}

void CTopoModel::buildLeafNodes(std::vector<TOPO_SWITCH_S> switches, std::vector<TOPO_LINK_S> *links,
                                std::vector<TOPO_LEAF_S> *leaves)
{
    switches = mergeListedTwice(std::move(switches));
    CRootedLinks tables(switches);
    CTopoPasses(*this, true, std::move(switches), links, leaves).run();
    tables.settle(*links, m_unknownCount);
}

int CTopoModel::findNodePair(const std::vector<TOPO_SWITCH_S> &switches, const std::string &mac1,
                             const std::string &mac2)
{
    for (const TOPO_SWITCH_S &s : switches) {
        if (s.mac_addr != mac1)
            continue;
        for (const auto &port : s.port_devs)
            for (const SW_MAC_INFO_S &e : port.second)
                if (e.Mac == mac2)
                    return int32_t(port.first);
    }
    return 0;
}

void CTopoModel::buildLevels(TOPO_DEV_S node, int level, std::vector<TOPO_LINK_S> *links,
                             std::string parentMac, int parentPort)
{
    std::vector<TOPO_LINK_S> &p = *links;
    std::unordered_map<std::string, std::vector<size_t>> touching;
    for (size_t k = 0; k < p.size(); ++k) {
        touching[p[k].dev_a.mac_addr].push_back(k);
        if (p[k].dev_b.mac_addr != p[k].dev_a.mac_addr)
            touching[p[k].dev_b.mac_addr].push_back(k);
    }
    std::vector<char> used(p.size(), 0);
    // A device is placed once: a link that closes a cycle, a device reported twice or a switch that
    // names an ancestor among its linked devices is passed over. Devices without a MAC have no identity
    // to go by and are always placed; they never lead further.
    std::unordered_set<std::string> placed;
    std::unordered_set<std::string> asked;
    auto admit = [&placed](const TOPO_DEV_S &d) { return d.mac_addr.empty() || placed.insert(d.mac_addr).second; };

    // A linked device that claims the IP of a switch of the links is not that switch: it is not asked.
    // One with the MAC of such a switch is that switch, which has its place at its own link (where its
    // own linked devices are asked): it is not taken as a leaf of the switch that reported it.
    std::unordered_set<std::string> switchIps;
    std::unordered_set<std::string> switchMacs;
    for (const TOPO_LINK_S &l : p)
        for (const TOPO_DEV_S *end : {&l.dev_a, &l.dev_b})
            if (end->dev_type == TOPO_TYPE_SWITCH) {
                switchIps.insert(end->ip_addr);
                if (!end->mac_addr.empty())
                    switchMacs.insert(end->mac_addr);
            }
    if (node.dev_type == TOPO_TYPE_SWITCH)
        switchIps.insert(node.ip_addr);

    struct Pending {
        TOPO_DEV_S dev;
        int level;
        std::string parentMac;
        int parentPort;
        bool linked;
        // Only the start takes its port on its first link for its own: a device reached over a link
        // keeps its port on that link, 0 where its table does not name the one above it (a port
        // further down would read as its uplink).
        bool start;
    };
    std::vector<Pending> stack;
    admit(node);
    stack.push_back({std::move(node), level, std::move(parentMac), parentPort, false, true});
    while (!stack.empty()) {
        Pending item = std::move(stack.back());
        stack.pop_back();
        const TOPO_DEV_S &d = item.dev;
        int32_t inPort = d.in_port;
        std::vector<TOPO_DEV_S> children;
        auto it = d.mac_addr.empty() && item.level != level ? touching.end() : touching.find(d.mac_addr);
        if (it != touching.end()) {
            for (size_t k : it->second) {
                if (used[k])
                    continue;
                used[k] = 1;
                const TOPO_LINK_S &l = p[k];
                TOPO_DEV_S child;
                if (l.dev_a.mac_addr == d.mac_addr) {
                    child = l.dev_b;
                    child.parent_port = l.port_a;
                    child.in_port = l.port_b;
                    if (inPort == 0 && item.start)
                        inPort = l.port_a;
                } else {
                    child = l.dev_a;
                    child.parent_port = l.port_b;
                    child.in_port = l.port_a;
                    if (inPort == 0 && item.start)
                        inPort = l.port_b;
                }
                if (admit(child))
                    children.push_back(std::move(child));
            }
        }
        const size_t linkChildren = children.size();
        if (d.dev_type == TOPO_TYPE_SWITCH) {
            const bool alias = item.linked && switchIps.count(d.ip_addr) != 0;
            if (m_linkedDevices && !alias && asked.insert(d.ip_addr).second) {
                for (const ONVIF_DEVICE_INFO_S &o : m_linkedDevices(d.ip_addr)) {
                    if (switchMacs.count(o.Mac) != 0)
                        continue;
                    TOPO_DEV_S child(o.Mac);
                    child.ip_addr = o.Ip;
                    child.dev_name = o.HostName;
                    child.dev_type = uint32_t(o.DeviceType);
                    child.parent_port = o.InPort;
                    if (admit(child))
                        children.push_back(std::move(child));
                }
            }
        } else {
            inPort = 0;
        }
        TOPO_NODE_S n;
        n.parent_mac = item.parentMac;
        n.dev = d;
        n.level = item.level;
        n.children = children;
        n.in_port = inPort;
        n.parent_port = item.parentPort;
        m_levels[item.level].push_back(std::move(n));
        for (size_t c = children.size(); c-- > 0;) {
            const int port = children[c].parent_port;
            stack.push_back({std::move(children[c]), item.level + 1, d.mac_addr, port, c >= linkChildren, false});
        }
    }
    size_t kept = 0;
    for (size_t k = 0; k < p.size(); ++k)
        if (!used[k])
            p[kept++] = std::move(p[k]);
    p.resize(kept);
}
