// The topology build workers: neighbour tables to switch inputs, groups, links and levels.
#include "topo/topobuild.h"

#include "core/atonce.h"
#include "core/resultcode.h"
#include "core/logger_iface.h"
#include "core/transferabort.h"
#include "devicemanage/deviceconfig.h"
#include "topo/topogroups.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>

namespace {

std::atomic<int> g_settleMs{1000};
std::mutex g_pauseMutex;
CTopoBuild::SettlePause g_pause;
CTopoBuild::PlacedSeam g_placedSeam;
CTopoBuild::ReadSeam g_readSeam;

// A switch whose MAC is not learnt yet (empty) is known inside a build by its IP, so that it leads to
// the switches it lists and groups apart from other such switches; the levels get its empty MAC back.
std::string buildId(const ADDED_DEVICE_S &a)
{
    return a.dev.mac.empty() ? "ip:" + a.dev.ip : a.dev.mac;
}

void restoreEmptyMacs(CTopoModel &model, const std::unordered_set<std::string> &ids)
{
    if (ids.empty())
        return;
    auto restore = [&ids](std::string &mac) {
        if (ids.count(mac))
            mac.clear();
    };
    TopoLevelMap levels = model.levels();
    for (auto &level : levels)
        for (TOPO_NODE_S &n : level.second) {
            restore(n.dev.mac_addr);
            restore(n.parent_mac);
            for (TOPO_DEV_S &c : n.children)
                restore(c.mac_addr);
        }
    model.setLevels(std::move(levels));
}

// What one build learnt from the switches: the inputs of the builders, the login record each answered
// with (reused for its linked devices), and the switches that did not answer at all.
struct Fleet {
    std::vector<TOPO_SWITCH_S> switches;
    std::unordered_map<std::string, SW_AUTH_INFO_S> auth;    // by IP
    std::unordered_set<std::string> silent;                  // IPs
    std::vector<TOPO_BUILD_S::Refusal> refused;
    std::unordered_set<std::string> placeholders;            // build ids of switches without a MAC
};

Fleet readFleet(const std::vector<ADDED_DEVICE_S> &added)
{
    Fleet fleet;
    // A neighbour counts when the first added switch with its IP and MAC (as texts) is logged in.
    std::unordered_map<std::string, const ADDED_DEVICE_S *> byAddress;
    for (const ADDED_DEVICE_S &a : added) {
        byAddress.emplace(a.dev.ip + std::string(1, '\0') + a.dev.mac, &a);
        fleet.auth.emplace(a.dev.ip, a.auth);
        if (a.dev.mac.empty())
            fleet.placeholders.insert(buildId(a));
    }
    // Not logged in, or with credentials the switch has refused: those are not offered again, since
    // every refusal counts toward the switch locking this computer out. A switch listed twice is asked
    // once: a silent one must hold the build up only once.
    std::vector<const ADDED_DEVICE_S *> toAsk;
    std::unordered_set<std::string> asked;
    for (const ADDED_DEVICE_S &s : added)
        if (s.auth.loginState != 0 && s.auth.loginState != 2 && asked.insert(s.dev.ip).second)
            toAsk.push_back(&s);
    // The tables are read side by side, so silent switches cost one time-out together rather than one
    // each; they are taken in list order below, so the drawing does not depend on who answered first.
    struct Read {
        bool done = false;
        int rc = RC_NETWORK;
        SW_AUTH_INFO_S auth;
        std::vector<SW_NEIGHBOR_INFO_S> neighbours;
    };
    std::vector<Read> reads(toAsk.size());
    CTopoBuild::ReadSeam seam;
    {
        std::lock_guard<std::mutex> lock(g_pauseMutex);
        seam = g_readSeam;
    }
    // A read that throws is thrown again once every read has ended: the build fails as a whole, rather
    // than draw without the switch it could not read.
    forEachAtOnce(toAsk.size(), transferabort::threadFlag(), [&toAsk, &reads, &seam](size_t i) {
        Read &r = reads[i];
        if (seam)
            seam(toAsk[i]->dev.ip);
        r.auth = toAsk[i]->auth;
        r.rc = getSwitchNeighbour(toAsk[i]->dev.ip, r.auth, &r.neighbours);
        r.done = true;
    });
    for (size_t i = 0; i < toAsk.size(); ++i) {
        const ADDED_DEVICE_S &s = *toAsk[i];
        const Read &read = reads[i];
        // Not begun: the client quits, and the build is thrown away.
        if (!read.done)
            continue;
        if (read.rc != 0) {
            if (read.rc == RC_NETWORK)
                fleet.silent.insert(s.dev.ip);
            // A 60093 the REST layer took as a refusal of the pair itself (401), or a lock-out.
            if (refusesPair(read.rc, read.auth.loginState))
                fleet.refused.push_back({s.dev.ip, read.auth, read.rc});
            continue;
        }
        fleet.auth[s.dev.ip] = read.auth;
        TOPO_SWITCH_S sw;
        sw.mac_addr = buildId(s);
        sw.ip_addr = s.dev.ip;
        sw.dev_name = s.devName;
        for (const SW_NEIGHBOR_INFO_S &n : read.neighbours) {
            auto it = byAddress.find(n.Ip + std::string(1, '\0') + n.Mac);
            if (it == byAddress.end() || it->second->auth.loginState != 1)
                continue;
            SW_MAC_INFO_S e;
            e.DevName = it->second->devName;
            e.Mac = buildId(*it->second);
            e.Ip = n.Ip;
            e.PortId = n.InPort;
            sw.port_devs[uint32_t(n.InPort)].push_back(std::move(e));
        }
        fleet.switches.push_back(std::move(sw));
    }
    return fleet;
}

// The linked devices of the switches the levels place, asked with the login record of this build;
// a switch that did not answer is not asked again.
CTopoModel::LinkedDeviceSource linkedDevices(Fleet &fleet)
{
    return [&fleet](const std::string &ip) {
        std::vector<ONVIF_DEVICE_INFO_S> out;
        auto it = fleet.auth.find(ip);
        if (it == fleet.auth.end() || fleet.silent.count(ip))
            return out;
        if (getSwitchLinkDev(ip, it->second, &out) == RC_NETWORK)
            fleet.silent.insert(ip);
        return out;
    };
}

} // namespace

void CTopoBuild::setSettlePause(SettlePause pause)
{
    std::lock_guard<std::mutex> lock(g_pauseMutex);
    g_pause = std::move(pause);
}

void CTopoBuild::settle()
{
    if (transferabort::applicationAborted())
        return;
    const int ms = g_settleMs.load();
    SettlePause pause;
    {
        std::lock_guard<std::mutex> lock(g_pauseMutex);
        pause = g_pause;
    }
    if (pause)
        pause(ms);
    else if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void CTopoBuild::setPlacedSeam(PlacedSeam seam)
{
    std::lock_guard<std::mutex> lock(g_pauseMutex);
    g_placedSeam = std::move(seam);
}

void CTopoBuild::setReadSeam(ReadSeam seam)
{
    std::lock_guard<std::mutex> lock(g_pauseMutex);
    g_readSeam = std::move(seam);
}

int CTopoBuild::settleMs()
{
    return g_settleMs.load();
}

void CTopoBuild::setSettleMs(int ms)
{
    g_settleMs.store(ms);
}

TOPO_BUILD_S CTopoBuild::buildTopo(const std::vector<ADDED_DEVICE_S> &added, int unknownCount)
{
    TOPO_BUILD_S result;
    result.model.setUnknownCount(unknownCount);
    if (added.empty())
        return result;
    Fleet fleet = readFleet(added);
    result.refused = fleet.refused;
    if (fleet.switches.empty())
        return result;
    std::vector<std::vector<TOPO_SWITCH_S>> groups = topoGroups(fleet.switches);
    const int chosen = topoLargestGroup(groups);
    std::printf("parse group end!\n");
    for (size_t g = 0; g < groups.size(); ++g)
        std::printf("group %zu: length [%zu]\n", g, groups[g].size());
    std::printf("largest group length: %zu\n", groups[size_t(chosen)].size());

    std::vector<TOPO_LINK_S> links;
    std::vector<TOPO_LEAF_S> leaves;
    result.model.buildNodePairs(std::move(groups[size_t(chosen)]), &links, &leaves);
    if (links.empty())
        return result;
    TOPO_DEV_S root(links.front().dev_a.mac_addr);
    root.ip_addr = links.front().dev_a.ip_addr;
    root.dev_name = links.front().dev_a.dev_name;
    root.dev_type = links.front().dev_a.dev_type;
    result.model.setLinkedDeviceSource(linkedDevices(fleet));
    const std::string rootMac = root.mac_addr;
    result.model.buildLevels(std::move(root), 0, &links, rootMac, 0);
    result.model.setLinkedDeviceSource(nullptr);
    restoreEmptyMacs(result.model, fleet.placeholders);
    settle();
    result.ok = true;
    return result;
}

TOPO_BUILD_S CTopoBuild::buildTopoFromRoot(const std::string &rootMac, const std::vector<ADDED_DEVICE_S> &added,
                                           int unknownCount, const std::string &rootIp)
{
    TOPO_BUILD_S result;
    result.model.setUnknownCount(unknownCount);
    // A switch listed twice (or several switches without a MAC yet) is captioned with the listing the
    // operator chose, not with another one that claims the same MAC.
    const ADDED_DEVICE_S *listing = nullptr;
    for (const ADDED_DEVICE_S &a : added)
        if (a.dev.mac == rootMac && (!listing || listing->dev.ip != rootIp))
            listing = &a;
    if (!listing)
        return result;
    TOPO_DEV_S root;
    root.dev_name = listing->devName;
    root.dev_type = TOPO_TYPE_SWITCH;
    root.ip_addr = listing->dev.ip;
    root.mac_addr = buildId(*listing);
    const std::string rootId = root.mac_addr;
    Fleet fleet = readFleet(added);
    result.refused = fleet.refused;
    std::vector<std::vector<TOPO_SWITCH_S>> groups = topoGroups(fleet.switches);
    const int chosen = topoGroupOf(groups, rootId);
    if (chosen < 0)
        return result;
    std::vector<TOPO_SWITCH_S> &group = groups[size_t(chosen)];
    result.model.setLinkedDeviceSource(linkedDevices(fleet));
    // The root alone (a switch listed twice is still one), seeing no other switch: no links to build.
    const bool alone = std::all_of(group.begin(), group.end(), [&rootId](const TOPO_SWITCH_S &s) {
        return s.mac_addr == rootId
            && std::all_of(s.port_devs.begin(), s.port_devs.end(), [&rootId](const auto &port) {
                   return std::all_of(port.second.begin(), port.second.end(),
                                      [&rootId](const SW_MAC_INFO_S &e) { return e.Mac == rootId; });
               });
    });
    if (alone) {
        std::vector<TOPO_LINK_S> none;
        result.model.buildLevels(std::move(root), 0, &none, rootId, 0);
        result.model.setLinkedDeviceSource(nullptr);
        restoreEmptyMacs(result.model, fleet.placeholders);
        result.ok = true;
        return result;
    }
    std::vector<TOPO_LINK_S> links;
    std::vector<TOPO_LEAF_S> leaves;
    result.model.buildLeafNodes(group, &links, &leaves);
    if (links.empty()) {
        result.model.setLinkedDeviceSource(nullptr);
        return result;
    }
    result.model.buildLevels(std::move(root), 0, &links, rootId, 0);
    result.model.setLinkedDeviceSource(nullptr);
    PlacedSeam seam;
    {
        std::lock_guard<std::mutex> lock(g_pauseMutex);
        seam = g_placedSeam;
    }
    if (seam) {
        TopoLevelMap levels = result.model.levels();
        seam(levels);
        result.model.setLevels(std::move(levels));
    }
    // Every switch of the group whose table was read hangs together with the root: one missing from the
    // tree was lost by the builders, and a tree without it must not replace the one drawn and saved.
    result.missing = topoMissingSwitches(group, result.model.levels());
    if (!result.missing.empty()) {
        std::string macs;
        for (const std::string &mac : result.missing)
            macs += (macs.empty() ? "" : " ") + mac;
        ZLOG_ERROR("topology draw from " << rootId << " left out switches of its group: " << macs);
        return result;
    }
    restoreEmptyMacs(result.model, fleet.placeholders);
    settle();
    result.ok = true;
    return result;
}
