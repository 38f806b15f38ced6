// The groups of a topology build: the switches that hang together through their neighbour tables.
#pragma once

#include "topo/toporecords.h"

#include <string>
#include <vector>

// Connected components of "one switch lists the other as a neighbour" (either way round; switches with
// the same MAC are one device; a listed switch that is not in the list still joins those that list it):
// every switch in exactly one group, groups in the order of their first switch, switches in list order.
std::vector<std::vector<TOPO_SWITCH_S>> topoGroups(const std::vector<TOPO_SWITCH_S> &switches);

// The largest group, the first of equal ones; -1 when there is none.
int topoLargestGroup(const std::vector<std::vector<TOPO_SWITCH_S>> &groups);

// The group holding a switch with that MAC; -1 when none does.
int topoGroupOf(const std::vector<std::vector<TOPO_SWITCH_S>> &groups, const std::string &mac);

// The switches of a group (their MACs, each once, in group order) that the levels do not place; empty when
// the levels hold the whole group. A draw from a root that leaves out a switch of the root's group whose
// table was read has lost an answering switch: a fault of the builders, not a smaller network.
std::vector<std::string> topoMissingSwitches(const std::vector<TOPO_SWITCH_S> &group, const TopoLevelMap &levels);
