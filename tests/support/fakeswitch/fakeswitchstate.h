// What the fake switch remembers between requests: the settings its endpoints read and change.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct FakePortStats {
    uint32_t RxPkts = 0;
    uint32_t RxPktsDrop = 0;
    uint32_t RxBytesL = 0;
    uint32_t RxBytesH = 0;
    uint32_t TxPkts = 0;
    uint32_t TxPktsDrop = 0;
    uint32_t TxBytesL = 0;
    uint32_t TxBytesH = 0;
    uint32_t RxRate = 0;
    uint32_t RxPps = 0;
    uint32_t TxRate = 0;
    uint32_t TxPps = 0;
};

// A port, or the entry of an aggregation group (isBond 1 or BondType 2). A group's entry carries the id of
// its group (FakeTrunk::aggId), which a port may have too: the switch tells them apart by is_bond where a
// request carries it, reads a plain id list as ports only, and lists group entries in PortInfo and
// PortVlanInfo alone.
struct FakePort {
    uint32_t id = 0;
    std::string name;
    int32_t bondType = 0;
    int32_t portType = 0;
    int32_t isUpLink = 0;
    int32_t isBondSupport = 1;
    int32_t isPoeSupport = 1;
    int32_t isBond = 0;             // an entry that stands for an aggregation group
    int32_t isShutdown = 0;
    int32_t linkStatus = 1;
    uint32_t speed = 0;             // 0 auto, 10, 100, 1000
    uint32_t duplex = 0;            // 0 auto, 1 half, 2 full
    uint32_t flowControl = 0;
    int32_t poeEnabled = 1;
    int32_t poePower = 0;           // mW drawn while PoE is on
    FakePortStats stats;
    int32_t loopbackEnabled = 0;
    int32_t loopbackBlocked = 0;    // blocked on a detected loop
    int32_t rxCar = 0;              // Mbps, 0 not limited
    int32_t txCar = 0;
    int32_t vlanType = 1;           // 0 not configured, 1 access, 2 trunk
    int32_t nativeVlan = 1;
    std::vector<int32_t> permitVlan;

    bool isGroup() const { return isBond != 0 || bondType == 2; }
};

struct FakeMacEntry {
    std::string mac;
    uint32_t portId = 0;
    bool isStatic = false;          // listed with Type 1; dynamic entries have Type 0
};

struct FakeTrunk {
    uint32_t aggId = 0;
    std::vector<uint32_t> members;
};

struct FakeVlan {
    int32_t id = 0;
};

struct FakeNeighbour {
    std::string Ip;
    std::string Mac;
    std::string SN;
    std::string Module;
    std::string HostName;
    int32_t InPort = 0;
};

struct FakeOnvifDevice {
    std::string Mac;
    std::string HostName;
    std::string Ip;
    std::string NetMask;
    std::string GateWay;
    std::string Manufactory;
    std::string DeviceFamily;
    std::string DevSeqNumber;
    std::string SoftwareVersion;
    int32_t DeviceType = 1;
    int32_t DevicePort = 80;
    int32_t ServerPort = 8000;
    int32_t InPort = 0;
    std::string UpdateTime;
};

// One file that arrived as the form part "file" of an upload.
struct FakeUpload {
    std::string path;        // "System/Upgrade" or "System/ConfigImport"
    std::string fileName;    // the part's filename
    std::string content;
};

struct FakeSwitchState {
    // Credentials: HA1 is made from user, realm and the password's MD5 hex text.
    std::string user = "admin";
    std::string passwordHex = "21232f297a57a5a743894a0e4a801fc3"; // md5 of "admin"

    // System
    std::string hostName = "fake-switch";
    std::string productModel = "ZS-1008P";
    std::string hwVersion = "V1.0";
    std::string systemVersion = "1.0.0.1";
    std::string mac = "02:00:00:00:00:01";
    int32_t isDhcp = 0;
    std::string ip = "127.0.0.1";
    std::string netMask = "255.0.0.0";
    std::string gateWay = "127.0.0.254";
    int32_t isDns = 0;
    std::string dns = "127.0.0.53";
    int32_t vlan = 1;
    std::string systemSn = "SN000001";
    int64_t upTime = 93784;
    int32_t cloudLink = 0;
    int32_t topoPriority = 50;
    int32_t cpuRate = 7;
    int32_t memRate = 41;

    // PoE
    uint32_t totalPower = 120000;

    std::vector<FakePort> ports = defaultPorts(8);
    std::vector<FakeNeighbour> neighbours;
    std::vector<FakeOnvifDevice> onvifDevices;

    // Files its web server serves by plain GET, without Digest, with byte ranges: path -> content.
    std::map<std::string, std::string> files;
    // A web server that ignores "Range" and always sends the whole file with 200.
    bool filesIgnoreRange = false;
    // A setter's own "password wrong" (SetPasswd's current password) answered 60093 with HTTP 401, as
    // some switches do, rather than with 200: to the client it reads like a refusal of the stored pair.
    bool setterRefusalUnauthorized = false;
    // What a wrong user or response is answered with: 60093 with 401, or, for a switch that refuses
    // without saying why, another code (60092, 60097, 60098) with a new challenge and 401. Counted
    // toward the lock-out either way.
    int wrongPairCode = 60093;
    // Where not empty, what a wrong user or response is answered with instead, as it stands, with
    // wrongPairStatus and no challenge: a switch whose refusal the client cannot read. Counted toward
    // the lock-out too.
    std::string wrongPairBody;
    unsigned wrongPairStatus = 401;
    // Uploads received, and the paths the log and configuration exports answer with.
    std::vector<FakeUpload> uploads;
    std::string logFileName = "/download/syslog.tar.gz";
    std::string configFileName = "/download/sw.conf";

    // Maintenance
    int32_t reboots = 0;
    int32_t factoryResets = 0;
    // Client addresses locked out after repeated wrong logins; fed by the lock-outs, emptied by IpUnlock.
    std::vector<std::string> lockedIps;
    int32_t isNtpEnable = 0;
    std::string ntpServer;
    std::string clock = "2026-12-14 08:00:00";

    // Features
    std::vector<uint32_t> mirrorSrc;      // empty: no mirror group
    std::vector<uint32_t> mirrorObserve;
    uint32_t mirrorDirection = 0;
    int32_t portIsolate = 0;
    int32_t extendMode = 0;
    std::vector<FakeMacEntry> macTable;
    std::vector<FakeTrunk> trunks;
    int32_t vlanEnabled = 0;
    std::vector<FakeVlan> vlans{{1}};
    int32_t stormRate = 0;                // percent
    std::vector<uint32_t> stormBc;        // port ids per kind of traffic
    std::vector<uint32_t> stormMc;
    std::vector<uint32_t> stormUc;

    // Aggregation group `aggId` of `members` as a switch lists it: the group in `trunks`, each member
    // listed with BondType 1 under its own port id, and the group's entry (BondType 2, under the group's
    // id, which a member usually has as its port id) after the ports. Gives the group's entry.
    FakePort &aggregate(uint32_t aggId, const std::vector<uint32_t> &members, const std::string &name)
    {
        trunks.push_back({aggId, members});
        for (FakePort &p : ports) {
            if (!p.isGroup() && std::count(members.begin(), members.end(), p.id))
                p.bondType = 1;
        }
        FakePort group;
        group.id = aggId;
        group.name = name;
        group.isBond = 1;
        group.bondType = 2;
        ports.push_back(group);
        return ports.back();
    }

    static std::vector<FakePort> defaultPorts(int count)
    {
        std::vector<FakePort> out;
        for (int i = 1; i <= count; ++i) {
            FakePort p;
            p.id = uint32_t(i);
            p.name = "GE" + std::to_string(i);
            p.poePower = 1000 * i;
            p.stats.RxPkts = uint32_t(100 * i);
            p.stats.TxPkts = uint32_t(200 * i);
            p.stats.RxBytesL = uint32_t(64000 * i);
            p.stats.TxBytesL = uint32_t(128000 * i);
            out.push_back(p);
        }
        return out;
    }
};
