#include "topo/topolayout.h"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>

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

    // Children of a MAC on a level, in stored order: built once, so each parent costs its own children.
    // Keyed by (level, parent MAC).
    std::map<int, std::unordered_map<std::string, std::vector<int>>> childrenOf;
    for (const auto &level : levels)
        for (int i = 0; i < int(level.second.size()); ++i)
            childrenOf[level.first][level.second[size_t(i)].parent_mac].push_back(i);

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
            const auto &byParent = childrenOf[c];
            const auto hit = byParent.find(node.dev.mac_addr);
            if (hit != byParent.end())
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
