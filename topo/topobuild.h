// The build workers of the topology page: they read the logged-in switches' neighbour tables over the
// REST client and build a finished model. They run on a pool thread on copies (the added-switch list is
// copied by the caller, under the device manager's lock, before they start), touch no widget and no
// shared model, and the GUI thread takes the model they hand back.
#pragma once

#include "core/records.h"
#include "topo/topomodel.h"

#include <functional>
#include <string>
#include <vector>

struct TOPO_BUILD_S {
    bool ok = false;              // the model holds a new tree
    CTopoModel model;             // levels (for the caller only when ok) and the unknown-switch counter
    // A draw from a root that left out switches of the root's group whose tables were read (their build
    // ids): a fault of the builders; !ok, and the caller keeps the tree it has.
    std::vector<std::string> missing;
    // Switches whose neighbour table was refused for the pair it was asked with (60093 with 401, 60094):
    // the caller hands each to the device manager, which keeps the refusal, so no path sends the pair again.
    struct Refusal {
        std::string ip;
        SW_AUTH_INFO_S auth;
        int code = 0;
    };
    std::vector<Refusal> refused;
};

class CTopoBuild
{
public:
    // The pause a successful build ends with, so the waiting overlay does not flash (tests set 0).
    static int settleMs();
    static void setSettleMs(int ms);
    // The pause itself, on the worker's thread, given the settle time: a test puts its own in place
    // (null: a sleep). It ends a build and a refresh of the online states, except when the client quits:
    // then nobody waits to see the overlay.
    using SettlePause = std::function<void(int ms)>;
    static void setSettlePause(SettlePause pause);
    static void settle();

    // What a draw from a root placed, handed to a test before the check that the levels hold every
    // switch of the root's group (null: nothing), so that a fault of the builders can be planted.
    using PlacedSeam = std::function<void(TopoLevelMap &levels)>;
    static void setPlacedSeam(PlacedSeam seam);
    // Called on the reading thread before each switch's neighbour table is asked for (null: nothing), so
    // that a test can make the read of one switch fail by throwing.
    using ReadSeam = std::function<void(const std::string &ip)>;
    static void setReadSeam(ReadSeam seam);

    // Without a chosen root: the largest group of connected switches under a virtual root.
    // unknownCount: the page model's counter, which the build continues.
    static TOPO_BUILD_S buildTopo(const std::vector<ADDED_DEVICE_S> &added, int unknownCount);
    // From the chosen switch (its MAC) outward, over the group that holds it. rootIp: the address of
    // the listing the operator chose, for a switch listed twice (else, or when no listing with that MAC
    // has it, the last listing with the MAC).
    static TOPO_BUILD_S buildTopoFromRoot(const std::string &rootMac, const std::vector<ADDED_DEVICE_S> &added,
                                          int unknownCount, const std::string &rootIp = std::string());
};
