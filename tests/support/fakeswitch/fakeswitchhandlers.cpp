// The fake switch's endpoints: what each path reads from and writes to the switch's state.
#include "fakeswitchhandlers.h"

#include <boost/json.hpp>

#include <algorithm>
#include <cstdint>

namespace json = boost::json;

namespace {

constexpr int kOk = 0;
constexpr int kBadParam = 60002;
constexpr int kWrongPassword = 60093;
constexpr int kShutAllPorts = 60202;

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

bool getStr(const json::object &o, const char *key, std::string &out)
{
    const json::value *v = o.if_contains(key);
    if (!v || !v->is_string())
        return false;
    out = std::string(v->get_string());
    return true;
}

bool isMd5Hex(const std::string &s)
{
    return s.size() == 32
        && std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

FakePort *findPort(FakeSwitchState &s, int64_t id)
{
    for (FakePort &p : s.ports) {
        if (int64_t(p.id) == id)
            return &p;
    }
    return nullptr;
}

// A list of port numbers given as plain integers.
bool portIds(const json::object &body, const char *key, FakeSwitchState &s, std::vector<FakePort *> &out)
{
    const json::value *v = body.if_contains(key);
    if (!v || !v->is_array())
        return false;
    for (const json::value &id : v->get_array()) {
        if (!id.is_int64() && !id.is_uint64())
            return false;
        FakePort *p = findPort(s, id.to_number<int64_t>());
        if (!p)
            return false;
        out.push_back(p);
    }
    return true;
}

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

int setPasswd(const FakeCall &c, FakeSwitchState &s, json::object &)
{
    std::string current, next, again;
    if (!getStr(c.body, "CurrentPasswd", current) || !getStr(c.body, "NewPasswd", next)
        || !getStr(c.body, "Password", again) || next != again || !isMd5Hex(next))
        return kBadParam;
    if (current != s.passwordHex)
        return kWrongPassword;
    s.passwordHex = next;
    return kOk;
}

int setHostname(const FakeCall &c, FakeSwitchState &s, json::object &)
{
    std::string name;
    if (!getStr(c.body, "HostName", name) || name.empty() || name.size() > 64)
        return kBadParam;
    s.hostName = name;
    return kOk;
}

int setMgtIp(const FakeCall &c, FakeSwitchState &s, json::object &)
{
    int64_t dhcp = 0, isDns = 0, vlan = 0;
    std::string ip, mask, gw, dns;
    if (!getInt(c.body, "IsDHCP", dhcp) || !getStr(c.body, "Ip", ip) || !getStr(c.body, "NetMask", mask)
        || !getStr(c.body, "GateWay", gw) || !getInt(c.body, "IsDNS", isDns) || !getStr(c.body, "DNS", dns)
        || !getInt(c.body, "Vlan", vlan) || vlan < 1 || vlan > 4094)
        return kBadParam;
    if (!dhcp && ip.empty())
        return kBadParam;
    s.isDhcp = int32_t(dhcp);
    s.ip = ip;
    s.netMask = mask;
    s.gateWay = gw;
    s.isDns = int32_t(isDns);
    s.dns = dns;
    s.vlan = int32_t(vlan);
    return kOk;
}

int poeInfo(const FakeCall &, FakeSwitchState &s, json::object &d)
{
    json::array list;
    for (const FakePort &p : s.ports) {
        if (!p.isPoeSupport || p.isBond)
            continue;
        json::object e;
        e["PortId"] = p.id;
        e["PortName"] = p.name;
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
    if (!portIds(c.body, "PortIdList", s, ports) || ports.empty() || !getInt(c.body, "IsPoe", on) || on < 0 || on > 1)
        return kBadParam;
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
    for (FakePort &p : s.ports)
        p.stats = FakePortStats();
    return kOk;
}

int portInfo(const FakeCall &, FakeSwitchState &s, json::object &d)
{
    json::array list;
    for (const FakePort &p : s.ports) {
        json::object e;
        e["PortId"] = p.id;
        e["PortName"] = p.name;
        e["BondType"] = p.bondType;
        e["PortType"] = p.portType;
        e["IsShutdown"] = p.isShutdown;
        e["LinkStatus"] = p.isShutdown ? 0 : p.linkStatus;
        e["SpeedCfg"] = p.speed;
        e["DuplexCfg"] = p.duplex;
        e["FlowControlCfg"] = p.flowControl;
        e["IsUpLink"] = p.isUpLink;
        e["IsBond"] = p.isBond;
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
    if (!v || !v->is_array() || v->get_array().empty() || !getInt(c.body, "IsShutdown", shutdown)
        || !getInt(c.body, "Speed", speed) || !getInt(c.body, "Duplex", duplex)
        || !getInt(c.body, "FlowControl", flow))
        return kBadParam;
    if ((speed != 0 && speed != 10 && speed != 100 && speed != 1000) || duplex < 0 || duplex > 2)
        return kBadParam;
    std::vector<FakePort *> ports;
    for (const json::value &item : v->get_array()) {
        int64_t id = 0, isBond = 0;
        if (!item.is_object() || !getInt(item.get_object(), "id", id) || !getInt(item.get_object(), "is_bond", isBond))
            return kBadParam;
        FakePort *p = findPort(s, id);
        if (!p || p->isBond != isBond)
            return kBadParam;
        ports.push_back(p);
    }
    if (shutdown) {
        // The switch keeps at least one port up so that it stays reachable.
        const bool anyLeft = std::any_of(s.ports.begin(), s.ports.end(), [&](const FakePort &p) {
            return !p.isShutdown && std::find(ports.begin(), ports.end(), &p) == ports.end();
        });
        if (!anyLeft)
            return kShutAllPorts;
    }
    for (FakePort *p : ports) {
        p->isShutdown = shutdown ? 1 : 0;
        p->speed = uint32_t(speed);
        p->duplex = uint32_t(duplex);
        p->flowControl = flow ? 1 : 0;
    }
    return kOk;
}

} // namespace

bool fakeMultipartPart(const FakeCall &call, const std::string &name, std::string &filename, std::string &content)
{
    const std::string &ct = call.contentType;
    const size_t at = ct.find("boundary=");
    if (ct.rfind("multipart/form-data", 0) != 0 || at == std::string::npos)
        return false;
    std::string boundary = ct.substr(at + 9);
    if (boundary.size() >= 2 && boundary.front() == '"' && boundary.back() == '"')
        boundary = boundary.substr(1, boundary.size() - 2);
    const std::string delimiter = "--" + boundary;
    const std::string &b = call.rawBody;
    size_t pos = b.find(delimiter);
    while (pos != std::string::npos) {
        const size_t headStart = pos + delimiter.size() + 2;   // past the delimiter's CRLF
        const size_t headEnd = b.find("\r\n\r\n", headStart);
        if (headStart > b.size() || headEnd == std::string::npos)
            return false;
        const size_t next = b.find("\r\n" + delimiter, headEnd + 4);
        if (next == std::string::npos)
            return false;
        const std::string head = b.substr(headStart, headEnd - headStart);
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
        pos = next + 2;
    }
    return false;
}

const std::map<std::string, FakeEndpoint> &fakeEndpoints()
{
    static const std::map<std::string, FakeEndpoint> table = {
        {"System/Login", {"POST", login}},
        {"System/SystemInfo", {"GET", systemInfo}},
        {"System/SystemStatus", {"GET", systemStatus}},
        {"System/SetPasswd", {"POST", setPasswd}},
        {"System/SetHostname", {"POST", setHostname}},
        {"System/SetMgtIp", {"POST", setMgtIp}},
        {"Device/PoeInfo", {"GET", poeInfo}},
        {"Device/SetPoe", {"POST", setPoe}},
        {"Device/AllTopoInfo", {"GET", allTopoInfo}},
        {"Device/OnvifDeviceInfo", {"GET", onvifDeviceInfo}},
        {"Device/PortList", {"GET", portList}},
        {"Device/PortStatInfo", {"GET", portStatInfo}},
        {"Device/RestPortStat", {"POST", resetPortStat}},
        {"Device/PortInfo", {"GET", portInfo}},
        {"Device/SetPortInfo", {"POST", setPortInfo}},
    };
    return table;
}
