// The fake switch's endpoints: what each path reads from and writes to the switch's state.
#include "fakeswitchhandlers.h"

#include <boost/json.hpp>

#include <algorithm>
#include <cstdint>

namespace json = boost::json;

namespace {

// ResponseCodes the handlers return. A handler's return value becomes the envelope's ResponseCode;
// kOk lets the Data the handler filled go out, while the others refuse the request. kWrongPassword
// is the same code the Digest check uses for wrong credentials, so a setter's own password check
// looks like that refusal to the client.
constexpr int kOk = 0;
constexpr int kBadParam = 60002;
constexpr int kWrongPassword = 60093;
constexpr int kShutAllPorts = 60202;
constexpr int kVlanExists = 60105;

// Reads an integer field. It accepts a JSON int64, or a uint64 that fits in int64_t. A missing
// key, a string such as "1", a bool or a double such as 1.0 all return false and leave out
// unchanged, so the caller refuses the request with kBadParam.
bool getInt(const json::object &o, const char *key, int64_t &out)
{
    const json::value *v = o.if_contains(key);
    if (!v)
        return false;
    if (v->is_int64()) {
        out = v->get_int64();
        return true;
    }
    if (v->is_uint64() && v->get_uint64() <= uint64_t(INT64_MAX)) {
        out = int64_t(v->get_uint64());
        return true;
    }
    return false;
}

// Only a JSON string counts. A number or null under the key returns false, so "HostName": 5 is
// refused rather than turned into text.
bool getStr(const json::object &o, const char *key, std::string &out)
{
    const json::value *v = o.if_contains(key);
    if (!v || !v->is_string())
        return false;
    out = std::string(v->get_string());
    return true;
}

// An array element that is an integer within int64_t.
bool intValue(const json::value &v, int64_t &out)
{
    if (v.is_int64()) {
        out = v.get_int64();
        return true;
    }
    if (v.is_uint64() && v.get_uint64() <= uint64_t(INT64_MAX)) {
        out = int64_t(v.get_uint64());
        return true;
    }
    return false;
}

// Exactly 32 lowercase hex digits. An uppercase digit fails, so "ABC..." is refused even when it
// would be a valid MD5 digest in another case.
bool isMd5Hex(const std::string &s)
{
    return s.size() == 32
        && std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The entry a request names by id and is_bond: a port and an aggregation group may share an id.
FakePort *findEntry(FakeSwitchState &s, int64_t id, bool group)
{
    // Ports and aggregation groups live in one vector, told apart by isGroup(). The first entry
    // whose id and kind both match wins.
    for (FakePort &p : s.ports) {
        if (int64_t(p.id) == id && p.isGroup() == group)
            return &p;
    }
    return nullptr;
}

// A port named by a plain id: never an aggregation group's entry.
FakePort *findPort(FakeSwitchState &s, int64_t id)
{
    // Because groups are excluded, an id that only an aggregation group has yields nullptr here,
    // and callers treat that as an unknown port.
    return findEntry(s, id, false);
}

// A list of port numbers given as plain integers.
bool portIds(const json::object &body, const char *key, FakeSwitchState &s, std::vector<FakePort *> &out)
{
    // A missing key or a non-array fails the list. An empty array succeeds with nothing added, so
    // callers that need at least one port must check out.empty() themselves.
    const json::value *v = body.if_contains(key);
    if (!v || !v->is_array())
        return false;
    for (const json::value &value : v->get_array()) {
        int64_t id = 0;
        // A non-integer element or an unknown id fails the whole list at once. Pointers pushed for
        // earlier elements stay in out, so callers refuse the request and drop out.
        FakePort *p = intValue(value, id) ? findPort(s, id) : nullptr;
        if (!p)
            return false;
        out.push_back(p);
    }
    return true;
}

// The Digest check and the logging-in of the peer happen before any handler runs, so reaching this
// handler already means success and it only answers 0.
int login(const FakeCall &, FakeSwitchState &, json::object &)
{
    return kOk;
}

int systemInfo(const FakeCall &, FakeSwitchState &s, json::object &d)
{
    d["HostName"] = s.hostName;
    d["ProductModel"] = s.productModel;
    d["HWVersion"] = s.hwVersion;
    d["SystemVersion"] = s.systemVersion;
    d["Mac"] = s.mac;
    d["Ip"] = s.ip;
    d["NetMask"] = s.netMask;
    d["GateWay"] = s.gateWay;
    d["DNS"] = s.dns;
    d["SystemSN"] = s.systemSn;
    d["UpTime"] = s.upTime;
    d["CloudLink"] = s.cloudLink;
    d["TopoPriority"] = s.topoPriority;
    d["is_dhcp"] = s.isDhcp;
    d["is_dns"] = s.isDns;
    return kOk;
}

int systemStatus(const FakeCall &, FakeSwitchState &s, json::object &d)
{
    d["CpuRate"] = s.cpuRate;
    d["MemRate"] = s.memRate;
    return kOk;
}

// The request must carry all three fields, with NewPasswd equal to Password and in MD5 hex. A
// malformed request is refused with kBadParam before the current password is compared, so it never
// counts as a wrong password.
int setPasswd(const FakeCall &c, FakeSwitchState &s, json::object &)
{
    std::string current, next, again;
    if (!getStr(c.body, "CurrentPasswd", current) || !getStr(c.body, "NewPasswd", next)
        || !getStr(c.body, "Password", again) || next != again || !isMd5Hex(next))
        return kBadParam;
    // CurrentPasswd is compared with the stored hex digest as text. The client therefore sends the
    // digest, not the plain password, and letter case matters.
    if (current != s.passwordHex)
        return kWrongPassword;
    s.passwordHex = next;
    return kOk;
}

int setHostname(const FakeCall &c, FakeSwitchState &s, json::object &)
{
    std::string name;
    // The length is counted in bytes of the UTF-8 text, so a name of 1 to 64 bytes is accepted and
    // an empty one is refused.
    if (!getStr(c.body, "HostName", name) || name.empty() || name.size() > 64)
        return kBadParam;
    s.hostName = name;
    return kOk;
}

int setMgtIp(const FakeCall &c, FakeSwitchState &s, json::object &)
{
    int64_t dhcp = 0, isDns = 0, vlan = 0;
    std::string ip, mask, gw, dns;
    // All seven fields must be present with the right JSON kinds, and Vlan must lie in 0 to 4094.
    // IsDNS is taken as any integer.
    if (!getInt(c.body, "IsDHCP", dhcp) || !getStr(c.body, "Ip", ip) || !getStr(c.body, "NetMask", mask)
        || !getStr(c.body, "GateWay", gw) || !getInt(c.body, "IsDNS", isDns) || !getStr(c.body, "DNS", dns)
        || !getInt(c.body, "Vlan", vlan) || vlan < 0 || vlan > 4094)
        return kBadParam;
    // A static address needs an Ip. With DHCP on, an empty Ip is accepted and the given strings
    // are stored anyway.
    if (!dhcp && ip.empty())
        return kBadParam;
    s.isDhcp = int32_t(dhcp);
    s.ip = ip;
    s.netMask = mask;
    s.gateWay = gw;
    s.isDns = int32_t(isDns);
    s.dns = dns;
    // 0 names no VLAN: the switch stays on the one it is managed on.
    if (vlan != 0)
        s.vlan = int32_t(vlan);
    return kOk;
}

int poeInfo(const FakeCall &, FakeSwitchState &s, json::object &d)
{
    json::array list;
    for (const FakePort &p : s.ports) {
        // PoeInfo lists only real ports that support PoE. PortNumber therefore counts those ports,
        // not every port the switch has.
        if (!p.isPoeSupport || p.isGroup())
            continue;
        json::object e;
        e["PortId"] = p.id;
        e["PortName"] = p.name;
        // PoeStatus and IsShutdown are always opposite, and Power reads 0 while PoE is off,
        // whatever poePower holds.
        e["PoeStatus"] = p.poeEnabled ? 1 : 0;
        e["IsShutdown"] = p.poeEnabled ? 0 : 1;
        e["Power"] = p.poeEnabled ? p.poePower : 0;
        list.emplace_back(std::move(e));
    }
    d["PortNumber"] = list.size();
    d["totalPower"] = s.totalPower;
    d["PortList"] = std::move(list);
    return kOk;
}

int setPoe(const FakeCall &c, FakeSwitchState &s, json::object &)
{
    std::vector<FakePort *> ports;
    int64_t on = 0;
    // The list must name at least one existing port, and IsPoe must be 0 or 1.
    if (!portIds(c.body, "PortIdList", s, ports) || ports.empty() || !getInt(c.body, "IsPoe", on) || on < 0 || on > 1)
        return kBadParam;
    // Every port is checked before any is changed. One port without PoE refuses the whole request
    // and leaves all ports as they were.
    for (FakePort *p : ports) {
        if (!p->isPoeSupport)
            return kBadParam;
    }
    for (FakePort *p : ports)
        p->poeEnabled = int32_t(on);
    return kOk;
}

int allTopoInfo(const FakeCall &, FakeSwitchState &s, json::object &d)
{
    json::array list;
    for (const FakeNeighbour &n : s.neighbours) {
        json::object e;
        e["Ip"] = n.Ip;
        e["Mac"] = n.Mac;
        e["SN"] = n.SN;
        e["Module"] = n.Module;
        e["HostName"] = n.HostName;
        e["InPort"] = n.InPort;
        list.emplace_back(std::move(e));
    }
    d["TotalNumber"] = list.size();
    d["NeighborList"] = std::move(list);
    return kOk;
}

int onvifDeviceInfo(const FakeCall &, FakeSwitchState &s, json::object &d)
{
    json::array list;
    for (const FakeOnvifDevice &o : s.onvifDevices) {
        json::object e;
        e["Mac"] = o.Mac;
        e["HostName"] = o.HostName;
        e["Ip"] = o.Ip;
        e["NetMask"] = o.NetMask;
        e["GateWay"] = o.GateWay;
        e["Manufactory"] = o.Manufactory;
        e["DeviceFamily"] = o.DeviceFamily;
        e["DevSeqNumber"] = o.DevSeqNumber;
        e["SoftwareVersion"] = o.SoftwareVersion;
        e["DeviceType"] = o.DeviceType;
        e["DevicePort"] = o.DevicePort;
        e["ServerPort"] = o.ServerPort;
        e["InPort"] = o.InPort;
        e["UpdateTime"] = o.UpdateTime;
        list.emplace_back(std::move(e));
    }
    d["TotalNum"] = list.size();
    d["OnvifDeviceList"] = std::move(list);
    return kOk;
}

int portList(const FakeCall &, FakeSwitchState &s, json::object &d)
{
    json::array list;
    for (const FakePort &p : s.ports) {
        // Aggregation group entries are left out, so PortList shows only physical ports.
        if (p.isGroup())
            continue;
        json::object e;
        e["PortId"] = p.id;
        e["PortName"] = p.name;
        e["BondType"] = p.bondType;
        e["PortType"] = p.portType;
        e["IsUpLink"] = p.isUpLink;
        e["IsBondSupport"] = p.isBondSupport;
        e["IsPoeSupport"] = p.isPoeSupport;
        list.emplace_back(std::move(e));
    }
    d["PortNumber"] = list.size();
    d["PortList"] = std::move(list);
    return kOk;
}

int portStatInfo(const FakeCall &, FakeSwitchState &s, json::object &d)
{
    json::array list;
    for (const FakePort &p : s.ports) {
        if (p.isGroup())
            continue;
        const FakePortStats &t = p.stats;
        json::object e;
        e["PortId"] = p.id;
        e["PortName"] = p.name;
        e["RxPkts"] = t.RxPkts;
        e["RxPktsDrop"] = t.RxPktsDrop;
        e["RxBytesL"] = t.RxBytesL;
        e["RxBytesH"] = t.RxBytesH;
        e["RxRate"] = t.RxRate;
        e["RxPps"] = t.RxPps;
        e["TxPkts"] = t.TxPkts;
        e["TxPktsDrop"] = t.TxPktsDrop;
        e["TxBytesL"] = t.TxBytesL;
        e["TxBytesH"] = t.TxBytesH;
        e["TxRate"] = t.TxRate;
        e["TxPps"] = t.TxPps;
        list.emplace_back(std::move(e));
    }
    d["PortNumber"] = list.size();
    d["PortList"] = std::move(list);
    return kOk;
}

int resetPortStat(const FakeCall &, FakeSwitchState &s, json::object &)
{
    // This resets every entry, group entries included, to the default-constructed FakePortStats.
    for (FakePort &p : s.ports)
        p.stats = FakePortStats();
    return kOk;
}

int portInfo(const FakeCall &, FakeSwitchState &s, json::object &d)
{
    json::array list;
    // Unlike PortList, PortInfo includes aggregation groups and marks them with IsBond 1.
    for (const FakePort &p : s.ports) {
        json::object e;
        e["PortId"] = p.id;
        e["PortName"] = p.name;
        e["BondType"] = p.bondType;
        e["PortType"] = p.portType;
        e["IsShutdown"] = p.isShutdown;
        // A port that is shut down reports link 0 whatever linkStatus holds, so a test that shuts
        // a port sees its link go down on the next read.
        e["LinkStatus"] = p.isShutdown ? 0 : p.linkStatus;
        e["SpeedCfg"] = p.speed;
        e["DuplexCfg"] = p.duplex;
        e["FlowControlCfg"] = p.flowControl;
        e["IsUpLink"] = p.isUpLink;
        e["IsBond"] = p.isGroup() ? 1 : 0;
        list.emplace_back(std::move(e));
    }
    d["PortNumber"] = list.size();
    d["PortList"] = std::move(list);
    return kOk;
}

int setPortInfo(const FakeCall &c, FakeSwitchState &s, json::object &)
{
    const json::value *v = c.body.if_contains("PortIdList");
    int64_t shutdown = 0, speed = 0, duplex = 0, flow = 0;
    // PortIdList must be a non-empty array of {id, is_bond} objects. IsShutdown, Speed, Duplex and
    // FlowControl must all be present.
    if (!v || !v->is_array() || v->get_array().empty() || !getInt(c.body, "IsShutdown", shutdown)
        || !getInt(c.body, "Speed", speed) || !getInt(c.body, "Duplex", duplex)
        || !getInt(c.body, "FlowControl", flow))
        return kBadParam;
    // Speed 0 or 10/100/1000 and duplex 0 to 2 pass. Anything else, such as 2500, is refused
    // before any entry is looked up.
    if ((speed != 0 && speed != 10 && speed != 100 && speed != 1000) || duplex < 0 || duplex > 2)
        return kBadParam;
    std::vector<FakePort *> ports;
    for (const json::value &item : v->get_array()) {
        int64_t id = 0, isBond = 0;
        if (!item.is_object() || !getInt(item.get_object(), "id", id) || !getInt(item.get_object(), "is_bond", isBond))
            return kBadParam;
        // is_bond picks between a port and a group that share an id. Any nonzero value selects the
        // group.
        FakePort *p = findEntry(s, id, isBond != 0);
        if (!p)
            return kBadParam;
        ports.push_back(p);
    }
    if (shutdown) {
        // The switch keeps at least one port up so that it stays reachable.
        const bool anyLeft = std::any_of(s.ports.begin(), s.ports.end(), [&](const FakePort &p) {
            // An entry still counts as up when it is not shut down now and this request does not
            // name it; group entries count too. With two entries both up, shutting both finds none
            // left and returns kShutAllPorts, while shutting one leaves the other.
            return !p.isShutdown && std::find(ports.begin(), ports.end(), &p) == ports.end();
        });
        if (!anyLeft)
            return kShutAllPorts;
    }
    // All entries were resolved and checked above, so this loop runs only for a request that was
    // accepted as a whole. Any nonzero shutdown or flow value is stored as 1.
    for (FakePort *p : ports) {
        p->isShutdown = shutdown ? 1 : 0;
        p->speed = uint32_t(speed);
        p->duplex = uint32_t(duplex);
        p->flowControl = flow ? 1 : 0;
    }
    return kOk;
}


// ---- Maintenance ----


int reboot(const FakeCall &, FakeSwitchState &s, json::object &)
{
    // A reboot counts itself for tests, restarts the uptime and forgets learned MAC entries.
    // Static entries survive, as on a real restart.
    ++s.reboots;
    s.upTime = 0;
    s.macTable.erase(std::remove_if(s.macTable.begin(), s.macTable.end(),
                                    [](const FakeMacEntry &e) { return !e.isStatic; }),
                     s.macTable.end());
    return kOk;
}

// Back to the factory settings, but the credentials and the number of ports stay so tests can go on.
int factoryReset(const FakeCall &, FakeSwitchState &s, json::object &)
{
    // fresh starts from FakeSwitchState's defaults. Only the fields copied below carry over, so
    // host name, VLANs, trunks, mirror, storm and upload records all go back to those defaults.
    FakeSwitchState fresh;
    fresh.user = s.user;
    fresh.passwordHex = s.passwordHex;
    // The same number of ports is rebuilt with defaultPorts, so per-port settings reset but a
    // test's port ids stay valid.
    fresh.ports = FakeSwitchState::defaultPorts(int(s.ports.size()));
    fresh.reboots = s.reboots;
    fresh.factoryResets = s.factoryResets + 1;
    // Locked addresses survive the reset, and so do the counters of reboots and resets, which
    // tests read.
    fresh.lockedIps = s.lockedIps;
    s = fresh;
    return kOk;
}

int ipLock(const FakeCall &, FakeSwitchState &s, json::object &d)
{
    json::array list;
    for (const std::string &ip : s.lockedIps) {
        json::object e;
        e["Ip"] = ip;
        list.emplace_back(std::move(e));
    }
    d["IpNumber"] = list.size();
    d["IpList"] = std::move(list);
    return kOk;
}

int ipUnlock(const FakeCall &c, FakeSwitchState &s, json::object &)
{
    int64_t all = 0;
    const json::value *v = c.body.if_contains("IpList");
    // IsAll must be 0 or 1, and IpList must be an array even when IsAll is 1.
    if (!getInt(c.body, "IsAll", all) || all < 0 || all > 1 || !v || !v->is_array())
        return kBadParam;
    std::vector<std::string> ips;
    // Every element must be a string, checked before anything is unlocked, so one number in the
    // list refuses the whole request.
    for (const json::value &ip : v->get_array()) {
        if (!ip.is_string())
            return kBadParam;
        ips.emplace_back(ip.get_string());
    }
    // With IsAll set, the list was validated but its contents are ignored.
    if (all) {
        s.lockedIps.clear();
        return kOk;
    }
    // An address that is not locked is skipped without error. A duplicate in the list is harmless
    // because remove() already took every copy.
    for (const std::string &ip : ips)
        s.lockedIps.erase(std::remove(s.lockedIps.begin(), s.lockedIps.end(), ip), s.lockedIps.end());
    return kOk;
}

int timeInfo(const FakeCall &, FakeSwitchState &s, json::object &d)
{
    d["IsNtpEnable"] = s.isNtpEnable;
    d["NtpServer"] = s.ntpServer;
    d["CurrentTime"] = s.clock;
    return kOk;
}

// "yyyy-MM-dd HH:mm:ss" with digits where digits belong.
bool isClockText(const std::string &t)
{
    // 'd' in the template stands for a digit and every other character must match exactly. sizeof
    // counts the terminating NUL, hence the -1, giving 19 characters. Only the digit positions are
    // checked, not their ranges, so a month of 13 passes.
    static const char form[] = "dddd-dd-dd dd:dd:dd";
    if (t.size() != sizeof(form) - 1)
        return false;
    for (size_t i = 0; i < t.size(); ++i) {
        if (form[i] == 'd' ? (t[i] < '0' || t[i] > '9') : t[i] != form[i])
            return false;
    }
    return true;
}

int timeSet(const FakeCall &c, FakeSwitchState &s, json::object &)
{
    int64_t ntp = 0;
    std::string server, time;
    // All three fields are required whichever mode is chosen, and IsNtpEnable must be 0 or 1.
    if (!getInt(c.body, "IsNtpEnable", ntp) || ntp < 0 || ntp > 1 || !getStr(c.body, "NtpServer", server)
        || !getStr(c.body, "Time", time))
        return kBadParam;
    // With NTP on, only a non-empty server is needed and Time may hold any string. With NTP off,
    // Time must match the clock form, while an empty server is allowed.
    if (ntp ? server.empty() : !isClockText(time))
        return kBadParam;
    s.isNtpEnable = int32_t(ntp);
    s.ntpServer = server;
    // The clock is set only by a manual time. With NTP on, the NtpServer is stored and the clock
    // keeps its value.
    if (!ntp)
        s.clock = time;
    return kOk;
}

// ---- Loopback detection ----

int loopbackInfo(const FakeCall &, FakeSwitchState &s, json::object &d)
{
    json::array list;
    for (const FakePort &p : s.ports) {
        if (p.isGroup())
            continue;
        json::object e;
        e["PortId"] = p.id;
        e["PortName"] = p.name;
        e["IsEnable"] = p.loopbackEnabled;
        e["IsBlock"] = p.loopbackBlocked;
        list.emplace_back(std::move(e));
    }
    d["PortNumber"] = list.size();
    d["PortList"] = std::move(list);
    return kOk;
}

int setLoopback(const FakeCall &c, FakeSwitchState &s, json::object &)
{
    std::vector<FakePort *> ports;
    int64_t on = 0;
    // An empty PortIdList passes, since portIds accepts it and no emptiness check follows; the
    // request then succeeds and changes nothing.
    if (!portIds(c.body, "PortIdList", s, ports) || !getInt(c.body, "IsEnable", on) || on < 0 || on > 1)
        return kBadParam;
    for (FakePort *p : ports) {
        p->loopbackEnabled = int32_t(on);
        // Switching detection off also clears the block, so a port is never reported blocked while
        // detection is off.
        if (!on)
            p->loopbackBlocked = 0;
    }
    return kOk;
}

// ---- Mirror, isolation, MAC table ----

json::array idArray(const std::vector<uint32_t> &ids)
{
    json::array out;
    for (uint32_t id : ids)
        out.emplace_back(id);
    return out;
}

// Port ids of existing ports, kept as given.
bool existingIds(const json::object &body, const char *key, FakeSwitchState &s, std::vector<uint32_t> &out)
{
    std::vector<FakePort *> ports;
    // The ids come back in the order given, duplicates included, since they are only checked to
    // exist as plain ports.
    if (!portIds(body, key, s, ports))
        return false;
    for (const FakePort *p : ports)
        out.push_back(p->id);
    return true;
}

int mirrorInfo(const FakeCall &, FakeSwitchState &s, json::object &d)
{
    d["MirrorSrcPortList"] = idArray(s.mirrorSrc);
    d["MirrorObservePortList"] = idArray(s.mirrorObserve);
    d["Direction"] = s.mirrorDirection;
    return kOk;
}

// The switch keeps one mirror group: a new one replaces it.
int addMirror(const FakeCall &c, FakeSwitchState &s, json::object &)
{
    std::vector<uint32_t> src, observe;
    int64_t direction = 0;
    // Both lists must name existing ports and Direction must be 0 to 2. There must be at least one
    // source and exactly one observing port, and that port must not also be a source.
    if (!existingIds(c.body, "SrcPortIdList", s, src) || !existingIds(c.body, "ObservePortIdList", s, observe)
        || !getInt(c.body, "Direction", direction) || direction < 0 || direction > 2 || src.empty()
        || observe.size() != 1 || std::count(src.begin(), src.end(), observe[0]))
        return kBadParam;
    // The whole mirror group is replaced, so sources from an earlier AddMirror do not remain.
    s.mirrorSrc = src;
    s.mirrorObserve = observe;
    s.mirrorDirection = uint32_t(direction);
    return kOk;
}

int delMirror(const FakeCall &, FakeSwitchState &s, json::object &)
{
    s.mirrorSrc.clear();
    s.mirrorObserve.clear();
    s.mirrorDirection = 0;
    return kOk;
}

int isolateInfo(const FakeCall &, FakeSwitchState &s, json::object &d)
{
    d["PortIsolateStatus"] = s.portIsolate;
    return kOk;
}

// An on/off setting sent as key: 0 or 1.
int setFlag(const FakeCall &c, const char *key, int32_t &out)
{
    int64_t v = 0;
    // Any value but 0 or 1 refuses, and then out keeps its old value.
    if (!getInt(c.body, key, v) || v < 0 || v > 1)
        return kBadParam;
    out = int32_t(v);
    return kOk;
}

int setIsolate(const FakeCall &c, FakeSwitchState &s, json::object &)
{
    return setFlag(c, "IsPortIsolate", s.portIsolate);
}

int macInfo(const FakeCall &, FakeSwitchState &s, json::object &d)
{
    json::array list;
    for (const FakeMacEntry &m : s.macTable) {
        // findPort skips groups, so an entry whose port id names no physical port gets an empty
        // PortName instead of failing the whole list.
        const FakePort *p = findPort(s, m.portId);
        json::object e;
        // Id is the entry's 1-based position in this reply, not a stored key. It shifts for the
        // entries after one that is cleared.
        e["Id"] = list.size() + 1;
        e["Mac"] = m.mac;
        e["Type"] = m.isStatic ? 1 : 0;
        e["PortId"] = m.portId;
        e["PortName"] = p ? p->name : std::string();
        list.emplace_back(std::move(e));
    }
    d["MacNumber"] = list.size();
    d["MacList"] = std::move(list);
    return kOk;
}

int clearDynamicMac(const FakeCall &, FakeSwitchState &s, json::object &)
{
    // Only learned entries go, so static entries added through editState stay.
    s.macTable.erase(std::remove_if(s.macTable.begin(), s.macTable.end(),
                                    [](const FakeMacEntry &e) { return !e.isStatic; }),
                     s.macTable.end());
    return kOk;
}

// ---- Link aggregation and extend mode ----

int aggInfo(const FakeCall &, FakeSwitchState &s, json::object &d)
{
    json::array list;
    for (const FakeTrunk &t : s.trunks) {
        json::object e;
        e["AggId"] = t.aggId;
        e["MemberPortIdList"] = idArray(t.members);
        list.emplace_back(std::move(e));
    }
    d["AggListNumber"] = list.size();
    d["AggList"] = std::move(list);
    return kOk;
}

// Sets group AggId to the members given; a port belongs to one group at most.
int addAgg(const FakeCall &c, FakeSwitchState &s, json::object &)
{
    int64_t id = 0;
    std::vector<uint32_t> members;
    // AggId must be 1 to 8, and the members must be at least two existing physical ports,
    // duplicates counted as given.
    if (!getInt(c.body, "AggId", id) || id < 1 || id > 8 || !existingIds(c.body, "MemberPortList", s, members)
        || members.size() < 2)
        return kBadParam;
    // A port already in a different group refuses the request. Ports of the group being set are
    // skipped, so re-sending a group with changed members is allowed.
    for (const FakeTrunk &t : s.trunks) {
        if (int64_t(t.aggId) == id)
            continue;
        for (uint32_t m : members) {
            if (std::count(t.members.begin(), t.members.end(), m))
                return kBadParam;
        }
    }
    auto it = std::find_if(s.trunks.begin(), s.trunks.end(), [&](const FakeTrunk &t) { return int64_t(t.aggId) == id; });
    // A new AggId is appended as an empty group. Either way, its members are replaced wholesale by
    // the list given.
    if (it == s.trunks.end())
        it = s.trunks.insert(s.trunks.end(), FakeTrunk{uint32_t(id), {}});
    it->members = members;
    return kOk;
}

int delAgg(const FakeCall &c, FakeSwitchState &s, json::object &)
{
    const json::value *v = c.body.if_contains("AggList");
    if (!v || !v->is_array())
        return kBadParam;
    // The deletion works on a copy and is stored only when every id was found. [1, 9] with no
    // group 9 thus removes nothing. Naming the same id twice also refuses, because the second
    // lookup no longer finds it.
    std::vector<FakeTrunk> kept = s.trunks;
    for (const json::value &value : v->get_array()) {
        int64_t id = 0;
        if (!intValue(value, id))
            return kBadParam;
        const auto it = std::find_if(kept.begin(), kept.end(), [&](const FakeTrunk &t) { return int64_t(t.aggId) == id; });
        if (it == kept.end())
            return kBadParam;
        kept.erase(it);
    }
    s.trunks = kept;
    return kOk;
}

int extendModeInfo(const FakeCall &, FakeSwitchState &s, json::object &d)
{
    d["IsEnable"] = s.extendMode;
    return kOk;
}

int setExtendMode(const FakeCall &c, FakeSwitchState &s, json::object &)
{
    return setFlag(c, "IsEnable", s.extendMode);
}

// ---- VLANs ----

bool hasVlan(const FakeSwitchState &s, int64_t id)
{
    // The id is compared as int64_t, so an out-of-range value from the body matches no VLAN rather
    // than wrapping.
    return std::any_of(s.vlans.begin(), s.vlans.end(), [&](const FakeVlan &v) { return v.id == id; });
}

bool vlanInUse(const FakeSwitchState &s, int32_t id)
{
    return std::any_of(s.ports.begin(), s.ports.end(), [&](const FakePort &p) {
        // A native VLAN counts as used only while the port's vlanType is nonzero. A permitted VLAN
        // counts whatever the type. Group entries are checked like ports.
        return (p.vlanType != 0 && p.nativeVlan == id) || std::count(p.permitVlan.begin(), p.permitVlan.end(), id);
    });
}

int vlanInfo(const FakeCall &, FakeSwitchState &s, json::object &d)
{
    json::array list;
    for (const FakeVlan &v : s.vlans) {
        json::object e;
        e["VlanId"] = v.id;
        // IsUsed is worked out from the ports on each read and is not stored, so it follows
        // SetPortVlan at once.
        e["IsUsed"] = vlanInUse(s, v.id) ? 1 : 0;
        list.emplace_back(std::move(e));
    }
    d["VlanNumber"] = list.size();
    d["VlanIdList"] = std::move(list);
    return kOk;
}

int setVlan(const FakeCall &c, FakeSwitchState &s, json::object &)
{
    return setFlag(c, "IsVlanEnable", s.vlanEnabled);
}

int addVlan(const FakeCall &c, FakeSwitchState &s, json::object &)
{
    int64_t id = 0;
    // The range is 1 to 4094. A duplicate gets its own code, kVlanExists, so a client can tell it
    // apart from a malformed request.
    if (!getInt(c.body, "VlanId", id) || id < 1 || id > 4094)
        return kBadParam;
    if (hasVlan(s, id))
        return kVlanExists;
    s.vlans.push_back(FakeVlan{int32_t(id)});
    return kOk;
}

int delVlan(const FakeCall &c, FakeSwitchState &s, json::object &)
{
    const json::value *v = c.body.if_contains("VlanIdList");
    if (!v || !v->is_array())
        return kBadParam;
    std::vector<int32_t> ids;
    // Each id is checked before any is removed, so one refusal leaves every VLAN in place. A
    // duplicate id passes the checks twice and is removed once.
    for (const json::value &value : v->get_array()) {
        int64_t id = 0;
        // VLAN 1 is the default and cannot go; a VLAN a port uses cannot either.
        if (!intValue(value, id) || !hasVlan(s, id) || id == 1 || vlanInUse(s, int32_t(id)))
            return kBadParam;
        ids.push_back(int32_t(id));
    }
    for (int32_t id : ids)
        s.vlans.erase(std::remove_if(s.vlans.begin(), s.vlans.end(), [&](const FakeVlan &x) { return x.id == id; }),
                      s.vlans.end());
    return kOk;
}

int portVlanInfo(const FakeCall &, FakeSwitchState &s, json::object &d)
{
    json::array list;
    for (const FakePort &p : s.ports) {
        json::object e;
        e["Id"] = p.id;
        e["PortName"] = p.name;
        // Group entries report BondType 2 whatever they store; ports report their own bondType.
        e["BondType"] = p.isGroup() ? 2 : p.bondType;
        e["PortType"] = p.portType;
        e["VlanType"] = p.vlanType;
        e["NativeVlan"] = p.nativeVlan;
        json::array permit;
        for (int32_t v : p.permitVlan)
            permit.emplace_back(v);
        e["PermitVlan"] = std::move(permit);
        list.emplace_back(std::move(e));
    }
    d["PortVlanNumber"] = list.size();
    d["PortVlanList"] = std::move(list);
    return kOk;
}

int setPortVlan(const FakeCall &c, FakeSwitchState &s, json::object &)
{
    const json::value *v = c.body.if_contains("PortIdList");
    const json::value *permitValue = c.body.if_contains("PermitVlan");
    int64_t type = 0, native = 0;
    // VlanType must be 1 or 2, and NativeVlan must name an existing VLAN.
    if (!v || !v->is_array() || !permitValue || !permitValue->is_array() || !getInt(c.body, "VlanType", type)
        || type < 1 || type > 2 || !getInt(c.body, "NativeVlan", native) || !hasVlan(s, native))
        return kBadParam;
    std::vector<int32_t> permit;
    // Every permitted VLAN must exist, even for VlanType 1, where the list is then thrown away.
    for (const json::value &value : permitValue->get_array()) {
        int64_t id = 0;
        if (!intValue(value, id) || !hasVlan(s, id))
            return kBadParam;
        permit.push_back(int32_t(id));
    }
    std::vector<FakePort *> ports;
    for (const json::value &item : v->get_array()) {
        int64_t id = 0, isBond = 0;
        if (!item.is_object() || !getInt(item.get_object(), "id", id) || !getInt(item.get_object(), "is_bond", isBond))
            return kBadParam;
        FakePort *p = findEntry(s, id, isBond != 0);
        // An aggregation member (BondType 1) takes its VLANs from its group: it is refused when addressed
        // as a port of its own.
        if (!p || p->bondType == 1)
            return kBadParam;
        ports.push_back(p);
    }
    for (FakePort *p : ports) {
        p->vlanType = int32_t(type);
        p->nativeVlan = int32_t(native);
        // Only VlanType 2 keeps a permitted list; type 1 clears it. vlanInUse then stops counting
        // those VLANs for the port.
        p->permitVlan = type == 2 ? permit : std::vector<int32_t>();
    }
    return kOk;
}

// ---- Rate limits and storm control ----

int portCarInfo(const FakeCall &, FakeSwitchState &s, json::object &d)
{
    json::array list;
    for (const FakePort &p : s.ports) {
        if (p.isGroup())
            continue;
        json::object e;
        e["PortId"] = p.id;
        e["PortName"] = p.name;
        e["RxCar"] = p.rxCar;
        e["TxCar"] = p.txCar;
        list.emplace_back(std::move(e));
    }
    d["PortNumber"] = list.size();
    d["PortList"] = std::move(list);
    return kOk;
}

int setPortCar(const FakeCall &c, FakeSwitchState &s, json::object &)
{
    std::vector<FakePort *> ports;
    int64_t rxOn = 0, txOn = 0, rx = 0, tx = 0;
    // The port list must be non-empty and all four integers present. The enable flags take any
    // integer, and nonzero means on.
    if (!portIds(c.body, "PortIdList", s, ports) || ports.empty() || !getInt(c.body, "IsRxEnable", rxOn)
        || !getInt(c.body, "IsTxEnable", txOn) || !getInt(c.body, "RxRate", rx) || !getInt(c.body, "TxRate", tx))
        return kBadParam;
    // A rate is checked, 1 to 1000, only for a direction that is being enabled. A disabled
    // direction may send any rate.
    if ((rxOn && (rx < 1 || rx > 1000)) || (txOn && (tx < 1 || tx > 1000)))
        return kBadParam;
    for (FakePort *p : ports) {
        // 0 stands for a disabled limit, so turning a direction off forgets its rate.
        p->rxCar = rxOn ? int32_t(rx) : 0;
        p->txCar = txOn ? int32_t(tx) : 0;
    }
    return kOk;
}

json::array stormPorts(FakeSwitchState &s, const std::vector<uint32_t> &ids)
{
    json::array out;
    for (uint32_t id : ids) {
        // The stored ids are reported even when they no longer name a physical port, in which case
        // PortName is empty.
        const FakePort *p = findPort(s, id);
        json::object e;
        e["PortId"] = id;
        e["PortName"] = p ? p->name : std::string();
        out.emplace_back(std::move(e));
    }
    return out;
}

int stormInfo(const FakeCall &, FakeSwitchState &s, json::object &d)
{
    // One Rate is shared by all three kinds: the last SetStormControl that enabled any kind set
    // it.
    d["Rate"] = s.stormRate;
    d["PortBcNumber"] = s.stormBc.size();
    d["PortBcList"] = stormPorts(s, s.stormBc);
    d["PortMcNumber"] = s.stormMc.size();
    d["PortMcList"] = stormPorts(s, s.stormMc);
    d["PortUcNumber"] = s.stormUc.size();
    d["PortUcList"] = stormPorts(s, s.stormUc);
    return kOk;
}

// Type 0 broadcast, 1 unicast, 2 multicast; switching a kind off empties its port set.
int setStorm(const FakeCall &c, FakeSwitchState &s, json::object &)
{
    std::vector<uint32_t> ids;
    int64_t type = 0, on = 0, rate = 0;
    // Each listed id must be an existing physical port, Type must be 0 to 2 and IsEnable 0 or 1.
    // Rate must be present but is checked only when enabling.
    if (!existingIds(c.body, "PortIdList", s, ids) || !getInt(c.body, "Type", type) || type < 0 || type > 2
        || !getInt(c.body, "IsEnable", on) || on < 0 || on > 1 || !getInt(c.body, "Rate", rate))
        return kBadParam;
    if (on && (rate < 1 || rate > 100 || ids.empty()))
        return kBadParam;
    // Type 1 maps to unicast and 2 to multicast, while the reply lists Bc, Mc, Uc. Type 2 with
    // IsEnable 0 empties stormMc and leaves stormRate as it was.
    std::vector<uint32_t> &kind = type == 0 ? s.stormBc : type == 1 ? s.stormUc : s.stormMc;
    kind = on ? ids : std::vector<uint32_t>();
    if (on)
        s.stormRate = int32_t(rate);
    return kOk;
}

// Keeps the form part "file" of an upload.
FakeHandler uploadInto(const char *path)
{
    // The lambda keeps the path pointer, which points to a string literal that outlives the table.
    return [path](const FakeCall &call, FakeSwitchState &s, json::object &) {
        FakeUpload up;
        up.path = path;
        // A body without a "file" part, or a body that is not multipart, refuses the upload and
        // records nothing.
        if (!fakeMultipartPart(call, "file", up.fileName, up.content))
            return kBadParam;
        // Every accepted upload is appended, so a test can read each attempt in order, along with
        // the endpoint it went to.
        s.uploads.push_back(up);
        return kOk;
    };
}

int sysLogDownload(const FakeCall &, FakeSwitchState &s, json::object &data)
{
    // Data holds only the name the state gives; the reply carries no file content.
    data["FileName"] = s.logFileName;
    return kOk;
}

int configDownload(const FakeCall &, FakeSwitchState &s, json::object &data)
{
    data["FileName"] = s.configFileName;
    return kOk;
}

} // namespace

bool fakeMultipartPart(const FakeCall &call, const std::string &name, std::string &filename, std::string &content)
{
    const std::string &ct = call.contentType;
    const size_t at = ct.find("boundary=");
    // The Content-Type must begin with multipart/form-data and carry boundary=. The boundary is
    // taken from there to the end of the header text.
    if (ct.rfind("multipart/form-data", 0) != 0 || at == std::string::npos)
        return false;
    std::string boundary = ct.substr(at + 9);
    // Surrounding quotes are stripped, so boundary="XY" and boundary=XY give the same delimiter
    // "--XY".
    if (boundary.size() >= 2 && boundary.front() == '"' && boundary.back() == '"')
        boundary = boundary.substr(1, boundary.size() - 2);
    const std::string delimiter = "--" + boundary;
    const std::string &b = call.rawBody;
    size_t pos = b.find(delimiter);
    while (pos != std::string::npos) {
        // The part's header block starts after the delimiter and its CRLF, and ends at the first
        // blank line.
        const size_t headStart = pos + delimiter.size() + 2;   // past the delimiter's CRLF
        const size_t headEnd = b.find("\r\n\r\n", headStart);
        if (headStart > b.size() || headEnd == std::string::npos)
            return false;
        // A part's content ends just before CRLF plus the next delimiter, the closing one
        // included. For "--XY\r\n...name=\"file\"; filename=\"a.bin\"\r\n\r\nDATA\r\n--XY--", the
        // content is "DATA" and the filename is "a.bin".
        const size_t next = b.find("\r\n" + delimiter, headEnd + 4);
        if (next == std::string::npos)
            return false;
        const std::string head = b.substr(headStart, headEnd - headStart);
        // Parts are matched by name, and the first part that matches wins. A missing filename
        // yields an empty fileName rather than a failure.
        if (head.find("name=\"" + name + "\"") != std::string::npos) {
            const size_t fn = head.find("filename=\"");
            if (fn != std::string::npos) {
                const size_t end = head.find('"', fn + 10);
                filename = head.substr(fn + 10, end == std::string::npos ? std::string::npos : end - fn - 10);
            } else {
                filename.clear();
            }
            content = b.substr(headEnd + 4, next - headEnd - 4);
            return true;
        }
        // The +2 skips the CRLF so that pos lands on the next delimiter. From the closing
        // "--XY--", no header end follows, and the search returns false.
        pos = next + 2;
    }
    return false;
}

const std::map<std::string, FakeEndpoint> &fakeEndpoints()
{
    // Built once, on first call, and shared by every later lookup. Keys are paths after the REST
    // prefix, each paired with the one method the endpoint accepts. Both upload endpoints share
    // uploadInto and differ only in the path recorded with the upload.
    static const std::map<std::string, FakeEndpoint> table = {
        {"System/Login", {"POST", login}},
        {"System/SystemInfo", {"GET", systemInfo}},
        {"System/SystemStatus", {"GET", systemStatus}},
        {"System/SetPasswd", {"POST", setPasswd}},
        {"System/SetHostname", {"POST", setHostname}},
        {"System/SetMgtIp", {"POST", setMgtIp}},
        {"System/Upgrade", {"POST", uploadInto("System/Upgrade")}},
        {"System/ConfigImport", {"POST", uploadInto("System/ConfigImport")}},
        {"System/SysLogDownload", {"GET", sysLogDownload}},
        {"System/ConfigDownload", {"GET", configDownload}},
        {"Device/PoeInfo", {"GET", poeInfo}},
        {"Device/SetPoe", {"POST", setPoe}},
        {"Device/AllTopoInfo", {"GET", allTopoInfo}},
        {"Device/OnvifDeviceInfo", {"GET", onvifDeviceInfo}},
        {"Device/PortList", {"GET", portList}},
        {"Device/PortStatInfo", {"GET", portStatInfo}},
        {"Device/RestPortStat", {"POST", resetPortStat}},
        {"Device/PortInfo", {"GET", portInfo}},
        {"Device/SetPortInfo", {"POST", setPortInfo}},
        {"System/Reboot", {"POST", reboot}},
        {"System/FactoryReset", {"POST", factoryReset}},
        {"System/IpLock", {"GET", ipLock}},
        {"System/IpUnlock", {"POST", ipUnlock}},
        {"System/Time", {"GET", timeInfo}},
        {"System/TimeSet", {"POST", timeSet}},
        {"Device/LoopbackDetection", {"GET", loopbackInfo}},
        {"Device/SetLoopbackDetection", {"POST", setLoopback}},
        {"Device/MirrorInfo", {"GET", mirrorInfo}},
        {"Device/AddMirror", {"POST", addMirror}},
        {"Device/DelMirror", {"POST", delMirror}},
        {"Device/PortIsolateInfo", {"GET", isolateInfo}},
        {"Device/SetIsolate", {"POST", setIsolate}},
        {"Device/MacAddressInfo", {"GET", macInfo}},
        {"Device/ClearDynamicMac", {"POST", clearDynamicMac}},
        {"Device/AggInfo", {"GET", aggInfo}},
        {"Device/AddAgg", {"POST", addAgg}},
        {"Device/DelAgg", {"POST", delAgg}},
        {"Device/ExtendModeInfo", {"GET", extendModeInfo}},
        {"Device/SetExtendMode", {"POST", setExtendMode}},
        {"Vlan/VlanInfo", {"GET", vlanInfo}},
        {"Vlan/SetVlan", {"POST", setVlan}},
        {"Vlan/AddVlan", {"POST", addVlan}},
        {"Vlan/DelVlan", {"POST", delVlan}},
        {"Vlan/PortVlanInfo", {"GET", portVlanInfo}},
        {"Vlan/SetPortVlan", {"POST", setPortVlan}},
        {"Qos/PortCarInfo", {"GET", portCarInfo}},
        {"Qos/SetPortCar", {"POST", setPortCar}},
        {"Qos/StormControlInfo", {"GET", stormInfo}},
        {"Qos/SetStormControl", {"POST", setStorm}},
    };
    return table;
}
