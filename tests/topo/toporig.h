// Switches on 127.0.0.N:80 wired to each other as a test says, for the topology page's tests; each test
// runs in its own network namespace (NETNS).
#pragma once

#include "support/switchrig.h"

#include "devicemanage/devicemanage.h"

#include <QList>
#include <QPair>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <csignal>

#include <map>
#include <memory>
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
    // Switches served by a fakeswitch program each (ZARN_FAKESWITCH), which a test can stop with SIGSTOP:
    // the wiring manages them but gives them no table.
    std::map<int, std::unique_ptr<QProcess>> programs;

    ~TopoRig() { endPrograms(); }

    void startProgram(int n)
    {
        auto p = std::make_unique<QProcess>();
        p->start(QString::fromLocal8Bit(qgetenv("ZARN_FAKESWITCH")),
                 {"--listen", QString::fromStdString(SwitchRig::ip(n)) + ":80", "--user", "admin", "--password",
                  "admin", "--mac", QString::fromStdString(SwitchRig::mac(n))});
        if (!p->waitForReadyRead(20000) || !p->readLine().startsWith("listening on"))
            qFatal("fakeswitch program for switch %d did not start", n);
        programs[n] = std::move(p);
    }
    // SIGSTOP (held) or SIGCONT: a stopped switch's kernel still takes connections; nothing answers.
    void holdProgram(int n, bool held) { ::kill(pid_t(programs.at(n)->processId()), held ? SIGSTOP : SIGCONT); }
    bool programStopped(int n)
    {
        QFile status(QStringLiteral("/proc/%1/status").arg(programs.at(n)->processId()));
        for (int tries = 0; tries < 100 && status.open(QIODevice::ReadOnly); ++tries) {
            if (status.readAll().contains("\nState:\tT"))
                return true;
            status.close();
            QThread::msleep(10);
        }
        return false;
    }
    void endPrograms()
    {
        for (auto &p : programs) {
            ::kill(pid_t(p.second->processId()), SIGCONT);
            p.second->terminate();
            p.second->waitForFinished(20000);
        }
        programs.clear();
    }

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
            if (!started.count(n) && !programs.count(n)) {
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
