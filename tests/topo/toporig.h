// Switches on 127.0.0.N:80 wired to each other as a test says, for the topology page's tests; each test
// runs in its own network namespace (NETNS).
#pragma once

#include "support/switchrig.h"

#include "devicemanage/devicemanage.h"

#include <QList>
#include <QPair>

#include <map>
#include <set>
#include <string>
#include <vector>

// Cables between switches n-m, each on the next free port of both ends.
using Wiring = QList<QPair<int, int>>;

class TopoRig
{
public:
    SwitchRig rig;
    std::set<int> started;

    // Starts the switches not running yet, writes every neighbour table of the wiring, clears the
    // linked devices, and manages exactly the wired switches.
    void wire(const Wiring &cables)
    {
        std::map<int, std::vector<FakeNeighbour>> tables;
        std::map<int, int> nextPort;
        std::set<int> used;
        for (const auto &cable : cables) {
            used.insert(cable.first);
            used.insert(cable.second);
            const int pa = ++nextPort[cable.first];
            const int pb = ++nextPort[cable.second];
            tables[cable.first].push_back(neighbour(cable.second, pa));
            tables[cable.second].push_back(neighbour(cable.first, pb));
        }
        for (int n : used)
            if (!started.count(n)) {
                rig.startSwitch(n);
                started.insert(n);
            }
        std::vector<ADDED_DEVICE_S> added;
        CDeviceManage::getInstance()->getAddedDevices(added);
        for (const ADDED_DEVICE_S &a : added)
            CDeviceManage::getInstance()->deleteDevice(a.dev.ip);
        for (int n : started)
            rig.fake(n).editState([&](FakeSwitchState &s) {
                s.neighbours = tables[n];
                s.onvifDevices.clear();
            });
        for (int n : used)
            if (SwitchRig::manage(n) != 0)
                qFatal("cannot manage switch %d", n);
    }
    void camera(int n, const std::string &ip, int port) { linked(n, ip, port, 1, "IPC-" + ip); }
    // A device on a port of switch n as the switch lists it (type 1-2 camera, 3-4 recorder, else other).
    void linked(int n, const std::string &ip, int port, int type, const std::string &name)
    {
        rig.fake(n).editState([&](FakeSwitchState &s) {
            FakeOnvifDevice d;
            d.Mac = "0c:00:00:00:" + std::to_string(10 + n) + ":" + std::to_string(10 + port);
            d.Ip = ip;
            d.HostName = name;
            d.DeviceType = type;
            d.InPort = port;
            s.onvifDevices.push_back(d);
        });
    }

private:
    static FakeNeighbour neighbour(int n, int port)
    {
        FakeNeighbour e;
        e.Mac = SwitchRig::mac(n);
        e.Ip = SwitchRig::ip(n);
        e.HostName = "sw-" + std::to_string(n);
        e.InPort = port;
        return e;
    }
};
