#include "topo/topolayout.h"

#include <algorithm>
#include <deque>
#include <map>
#include <set>
#include <unordered_map>

namespace {

// A device as both a children entry and the node placed for it record it.
std::string deviceKey(const TOPO_DEV_S &d)
{
    std::string key = d.mac_addr;
    for (const std::string *part : {&d.ip_addr, &d.dev_name})
        key += '\0' + *part;
    return key + '\0' + std::to_string(d.dev_type);
}

} // namespace

std::vector<int> topoChildXs(int parentX, int childCount, int levelCount, int nextFreeX)
{
    std::vector<int> xs;
    if (childCount <= 0 || levelCount <= 0)
        return xs;
    const int spacing = std::max(1920 / levelCount, 120);
    const int half = childCount / 2;
    const int free = nextFreeX;
    xs.reserve(size_t(childCount));
    for (int t = 0; t < childCount; ++t) {
        int x;
        if (free < parentX) {
            if (parentX - half * spacing - free >= 0) {
                x = parentX + (t - half) * spacing;
                if (childCount % 2 == 0)
                    x += spacing / 2;
            } else {
                x = free + (t + 1) * spacing;
            }
            if (x < free + spacing)
                x = free + 190;
        } else {
            x = free + (t + 1) * spacing;
        }
        xs.push_back(x);
    }
    return xs;
}

TOPO_LAYOUT_S topoLayout(const TopoLevelMap &levels)
{
    TOPO_LAYOUT_S out;
    const auto rootLevel = levels.find(0);
    if (rootLevel == levels.end() || rootLevel->second.empty())
        return out;

    // The children of each node, in stored order, found once so that each parent costs its own
    // children. A child names its parent by MAC only; where several nodes of the level above carry that
    // MAC (switches without one, a file that repeats one), the child belongs to the first of them whose
    // children list still holds its device, so each draws its own children.
    std::map<std::pair<int, int>, std::vector<int>> childrenOf;   // (level, index) of the parent
    for (const auto &level : levels) {
        const auto above = levels.find(level.first - 1);
        if (above == levels.end())
            continue;
        std::unordered_map<std::string, std::vector<int>> parentsByMac;
        for (int p = 0; p < int(above->second.size()); ++p)
            parentsByMac[above->second[size_t(p)].dev.mac_addr].push_back(p);
        // For a MAC that several parents share: per device, the parents that list it, once per entry.
        std::unordered_map<std::string, std::unordered_map<std::string, std::deque<int>>> listing;
        for (int i = 0; i < int(level.second.size()); ++i) {
            const TOPO_NODE_S &child = level.second[size_t(i)];
            const auto parents = parentsByMac.find(child.parent_mac);
            if (parents == parentsByMac.end())
                continue;
            int owner = parents->second.front();
            if (parents->second.size() > 1) {
                auto group = listing.find(child.parent_mac);
                if (group == listing.end()) {
                    group = listing.emplace(child.parent_mac, std::unordered_map<std::string, std::deque<int>>()).first;
                    for (int p : parents->second)
                        for (const TOPO_DEV_S &listed : above->second[size_t(p)].children)
                            group->second[deviceKey(listed)].push_back(p);
                }
                const auto owners = group->second.find(deviceKey(child.dev));
                if (owners != group->second.end() && !owners->second.empty()) {
                    owner = owners->second.front();
                    owners->second.pop_front();
                }
            }
            childrenOf[{level.first - 1, owner}].push_back(i);
        }
    }

    // The Part counts levels as "less than the number of levels in the map": a map with gaps stops early.
    const int levelCount = int(levels.size());
    std::map<int, int> nextFree;
    std::set<std::pair<int, int>> placed;

    TOPO_PLACE_S root;
    root.level = 0;
    root.index = 0;
    root.x = TOPO_ROOT_X;
    root.y = TOPO_ROOT_Y;
    out.places.push_back(root);
    placed.insert({0, 0});

    // Depth first, pre-order, on an explicit stack of (placement, next child to place).
    struct Frame {
        int place;
        std::vector<int> children;   // indexes into the child level
        std::vector<int> xs;
        size_t next = 0;
    };
    std::vector<Frame> stack;

    auto open = [&](int placeIndex) {
        const TOPO_PLACE_S p = out.places[size_t(placeIndex)];
        const TOPO_NODE_S &node = levels.at(p.level)[size_t(p.index)];
        Frame f;
        f.place = placeIndex;
        const int c = p.level + 1;
        const auto childLevel = levels.find(c);
        if (c < levelCount && childLevel != levels.end() && !node.is_hide) {
            const auto hit = childrenOf.find({p.level, p.index});
            if (hit != childrenOf.end())
                for (int i : hit->second)
                    if (childLevel->second[size_t(i)].dev.mac_addr != node.dev.mac_addr && !placed.count({c, i}))
                        f.children.push_back(i);
            const int levelSize = int(childLevel->second.size());
            if (!f.children.empty() && levelSize > 0) {
                const int free = nextFree[c];   // read once for this parent
                f.xs = topoChildXs(p.x, int(f.children.size()), levelSize, free);
            } else {
                f.children.clear();
            }
        }
        stack.push_back(std::move(f));
    };

    open(0);
    while (!stack.empty()) {
        Frame &top = stack.back();
        if (top.next >= top.children.size()) {
            stack.pop_back();
            continue;
        }
        const size_t t = top.next++;
        const TOPO_PLACE_S &parent = out.places[size_t(top.place)];
        TOPO_PLACE_S child;
        child.level = parent.level + 1;
        child.index = top.children[t];
        child.parent = top.place;
        child.x = top.xs[t];
        child.y = parent.y + TOPO_LEVEL_STEP;
        if (!placed.insert({child.level, child.index}).second)
            continue;
        nextFree[child.level] = child.x;
        out.places.push_back(child);
        open(int(out.places.size()) - 1);   // invalidates `top`
    }

    out.minX = out.maxX = TOPO_ROOT_X;
    out.maxY = TOPO_ROOT_Y;
    for (const TOPO_PLACE_S &p : out.places) {
        out.minX = std::min(out.minX, p.x);
        out.maxX = std::max(out.maxX, p.x);
        out.maxY = std::max(out.maxY, p.y);
    }
    return out;
}
