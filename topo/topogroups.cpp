// Grouping the switches of a topology build into connected components.
#include "topo/topogroups.h"

#include <algorithm>
#include <numeric>
#include <unordered_map>

std::vector<std::vector<TOPO_SWITCH_S>> topoGroups(const std::vector<TOPO_SWITCH_S> &switches)
{
    const size_t n = switches.size();
    std::vector<size_t> parent(n);
    std::iota(parent.begin(), parent.end(), size_t(0));
    auto find = [&parent](size_t x) {
        while (parent[x] != x)
            x = parent[x] = parent[parent[x]];
        return x;
    };
    // The lower index stays the representative, so a group is known by its first switch.
    auto join = [&](size_t a, size_t b) {
        a = find(a);
        b = find(b);
        if (a != b)
            parent[std::max(a, b)] = std::min(a, b);
    };
    std::unordered_map<std::string, size_t> first;
    for (size_t i = 0; i < n; ++i) {
        auto it = first.emplace(switches[i].mac_addr, i);
        if (!it.second)
            join(it.first->second, i);
    }
    for (size_t i = 0; i < n; ++i)
        for (const auto &port : switches[i].port_devs)
            for (const SW_MAC_INFO_S &e : port.second) {
                auto it = first.find(e.Mac);
                if (it != first.end())
                    join(i, it->second);
            }
    std::vector<std::vector<TOPO_SWITCH_S>> groups;
    std::unordered_map<size_t, size_t> index;
    for (size_t i = 0; i < n; ++i) {
        auto it = index.emplace(find(i), groups.size());
        if (it.second)
            groups.emplace_back();
        groups[it.first->second].push_back(switches[i]);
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
