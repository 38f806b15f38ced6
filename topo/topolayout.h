// Where the scene puts each node of a level map: a tree growing downward from the root at (3840, 300).
// Pure functions, so the placement rules are tested from tables.
#pragma once

#include "topo/toporecords.h"

#include <vector>

struct TOPO_PLACE_S {
    int level = 0;
    int index = 0;        // position of the node in its level's vector
    int parent = -1;      // index into the placement list; -1 for the root
    int x = 0;
    int y = 0;
};

struct TOPO_LAYOUT_S {
    std::vector<TOPO_PLACE_S> places;   // depth first, pre-order: a parent comes before its children
    int minX = 0;                       // the extent of the node positions (empty layout: all 0)
    int maxX = 0;
    int maxY = 0;
};

enum : int {
    TOPO_ROOT_X = 3840,
    TOPO_ROOT_Y = 300,
    TOPO_LEVEL_STEP = 250,
};

// The x of each of childCount children of a parent at parentX, on a level of levelCount nodes whose last
// placed node is at nextFreeX (0 when none).
std::vector<int> topoChildXs(int parentX, int childCount, int levelCount, int nextFreeX);

// The whole drawing of a level map: the first node of level 0 is the root; a collapsed node's subtree and
// a child carrying its parent's own MAC are left out. Where nodes of one level share a MAC (switches
// without one, a file that repeats one), each child goes to the node whose children list names it. Each
// stored node is placed at most once, and no recursion is used, so deep or repetitive maps cannot
// exhaust the stack or blow up.
TOPO_LAYOUT_S topoLayout(const TopoLevelMap &levels);
