// The online-state refresh of a drawn topology: which drawn switches are logged in and which devices the
// switches report on their ports. Runs on a pool thread on copies; touches no widget and no model.
#pragma once

#include "core/records.h"

#include <string>
#include <vector>

struct TOPO_STATES_S {
    std::vector<std::string> linkedIps;            // every linked device any of the switches reported
    std::vector<ADDED_DEVICE_S> onlineSwitches;    // the added switches among them that are logged in
    std::vector<ADDED_DEVICE_S> addedSwitches;     // every added switch among them, whatever its state
};

// For each IP: the added switch's copy is taken under the device manager's lock, which is released before
// the switch is asked for its linked devices (no network wait under the list lock). A switch that is not
// added, whose stored pair the manager holds back (it is not asked), or whose query fails, adds no linked
// IP; a refusal of its pair is handed to the manager, and the switch's copy is the manager's record after.
// Ends with CTopoBuild's settle pause.
TOPO_STATES_S fetchNodeStates(std::vector<std::string> switchIps);
