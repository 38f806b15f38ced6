// The records of the topology: devices, placed nodes, links between devices, peeled leaves, the switches a
// build starts from, and the level map that holds a levelled tree.
#pragma once

#include "devicemanage/deviceconfig.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

// Device type codes (dev_type), also stored in the topology file.
enum : uint32_t {
    TOPO_TYPE_IPC = 1,
    TOPO_TYPE_FISHEYE_IPC = 2,
    TOPO_TYPE_NVR = 3,
    TOPO_TYPE_NVR_STANDBY = 4,
    TOPO_TYPE_UNKNOWN_SWITCH = 50,
    TOPO_TYPE_VIRTUAL_ROOT = 99,
    TOPO_TYPE_SWITCH = 100,
};

struct TOPO_DEV_S {
    std::string mac_addr;
    std::string ip_addr;
    std::string dev_name;
    uint32_t dev_type = 0;
    uint32_t status = 1;          // non-zero is drawn as online
    int32_t parent_port = 0;      // the parent's port toward this device; 0 = not set
    int32_t in_port = 0;          // this device's port toward its parent; 0 = not set

    TOPO_DEV_S() = default;
    explicit TOPO_DEV_S(std::string mac) : mac_addr(std::move(mac)) {}
    bool operator==(const TOPO_DEV_S &o) const
    {
        return mac_addr == o.mac_addr && ip_addr == o.ip_addr && dev_name == o.dev_name
            && dev_type == o.dev_type && status == o.status && parent_port == o.parent_port
            && in_port == o.in_port;
    }
    bool operator!=(const TOPO_DEV_S &o) const { return !(*this == o); }
};

struct TOPO_NODE_S {
    std::string parent_mac;       // the root carries its own MAC here
    TOPO_DEV_S dev;
    int32_t x = 0;                // scene position: set only in the scene's own copies, never stored
    int32_t y = 0;
    int32_t level = 0;
    std::vector<TOPO_DEV_S> children;
    int32_t in_port = 0;
    int32_t parent_port = 0;
    bool is_hide = false;         // subtree collapsed in the drawing
    bool is_online = true;

    bool operator==(const TOPO_NODE_S &o) const
    {
        return parent_mac == o.parent_mac && dev == o.dev && x == o.x && y == o.y && level == o.level
            && children == o.children && in_port == o.in_port && parent_port == o.parent_port
            && is_hide == o.is_hide && is_online == o.is_online;
    }
    bool operator!=(const TOPO_NODE_S &o) const { return !(*this == o); }
};

// A link ("node pair") between two devices; it has no direction until the levels are built.
struct TOPO_LINK_S {
    TOPO_DEV_S dev_a;
    TOPO_DEV_S dev_b;
    int32_t port_a = 0;           // dev_a's port toward dev_b
    int32_t port_b = 0;           // dev_b's port toward dev_a
};

// A managed switch peeled off as a leaf; equal when the MACs are.
struct TOPO_LEAF_S {
    std::string mac_addr;
    std::string ip_addr;
    std::string dev_name;
    uint32_t dev_type = 0;
    int32_t port = 0;             // its uplink: the one port on which it sees managed switches

    TOPO_LEAF_S() = default;
    explicit TOPO_LEAF_S(std::string mac) : mac_addr(std::move(mac)) {}
    bool operator==(const TOPO_LEAF_S &o) const { return mac_addr == o.mac_addr; }
    bool operator!=(const TOPO_LEAF_S &o) const { return !(*this == o); }
};

// A managed switch that takes part in a build: per local port, the managed switches seen on it, in the
// order the switch reported them.
struct TOPO_SWITCH_S {
    std::string mac_addr;
    std::string ip_addr;
    std::string dev_name;
    std::map<uint32_t, std::vector<SW_MAC_INFO_S>> port_devs;
};

// Level number (root 0) to the nodes placed at that level, in placement order.
using TopoLevelMap = std::map<int32_t, std::vector<TOPO_NODE_S>>;
