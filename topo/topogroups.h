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
