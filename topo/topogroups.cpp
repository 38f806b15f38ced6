// Grouping the switches of a topology build into connected components.
#include "topo/topogroups.h"

#include <unordered_map>
#include <unordered_set>

std::vector<std::vector<TOPO_SWITCH_S>> topoGroups(const std::vector<TOPO_SWITCH_S> &switches)
{
    // One node per MAC, switches and the neighbours they list alike: two switches that list the same
    // neighbour whose own table could not be read still hang together through it.
    std::unordered_map<std::string, size_t> node;
    // Union-find forest indexed by node id; a root is an id whose parent is itself.
    std::vector<size_t> parent;
    // A MAC seen for the first time gets the next id and starts as its own root; a repeated MAC
    // returns its existing id.
    auto id = [&](const std::string &mac) {
        auto it = node.emplace(mac, parent.size());
        if (it.second)
            parent.push_back(parent.size());
        return it.first->second;
    };
    // Path halving: each step points x at its grandparent, so later lookups walk shorter chains.
    auto find = [&parent](size_t x) {
        while (parent[x] != x)
            x = parent[x] = parent[parent[x]];
        return x;
    };
    for (const TOPO_SWITCH_S &s : switches) {
        const size_t a = id(s.mac_addr);
        for (const auto &port : s.port_devs)
            for (const SW_MAC_INFO_S &e : port.second) {
                const size_t b = id(e.Mac);
                // Hangs the neighbour's root under the switch's root; the direction does not
                // affect which group either ends in.
                parent[find(b)] = find(a);
            }
    }
    std::vector<std::vector<TOPO_SWITCH_S>> groups;
    std::unordered_map<size_t, size_t> index;
    for (const TOPO_SWITCH_S &s : switches) {
        // Groups are numbered by their first switch: for switches A, B, C with only A and C
        // linked, A opens group 0, B opens group 1 and C joins group 0.
        auto it = index.emplace(find(node.at(s.mac_addr)), groups.size());
        if (it.second)
            groups.emplace_back();
        groups[it.first->second].push_back(s);
    }
    return groups;
}

int topoLargestGroup(const std::vector<std::vector<TOPO_SWITCH_S>> &groups)
{
    int best = -1;
    for (size_t g = 0; g < groups.size(); ++g)
        if (best < 0 || groups[g].size() > groups[size_t(best)].size())
            best = int(g);
    return best;
}

int topoGroupOf(const std::vector<std::vector<TOPO_SWITCH_S>> &groups, const std::string &mac)
{
    for (size_t g = 0; g < groups.size(); ++g)
        for (const TOPO_SWITCH_S &s : groups[g])
            if (s.mac_addr == mac)
                return int(g);
    return -1;
}

std::vector<std::string> topoMissingSwitches(const std::vector<TOPO_SWITCH_S> &group, const TopoLevelMap &levels)
{
    std::unordered_set<std::string> placed;
    for (const auto &level : levels)
        for (const TOPO_NODE_S &n : level.second)
            placed.insert(n.dev.mac_addr);
    std::vector<std::string> missing;
    std::unordered_set<std::string> told;
    // told stops a MAC that appears twice in the group from being reported twice.
    for (const TOPO_SWITCH_S &s : group)
        if (!placed.count(s.mac_addr) && told.insert(s.mac_addr).second)
            missing.push_back(s.mac_addr);
    return missing;
}
