// Every endpoint against the fake switch: what goes on the wire, what comes out of Data, what a
// refusal or a failed re-call returns and reports, and the count and list edge cases of each reader.
#include "restfixture.h"

#include "devicemanage/deviceconfig.h"

#include <curl/curl.h>

namespace {

// Passed by callEndpoint as both the current and the new password of editSwitchPasswd, so the
// three fields of the expected body all carry this same text. setThenGet also expects
// auth.password to still hold it after a successful change.
const char kAdminHex[] = "21116c86a1014b6bfdd29734201ca434";

// Converts a std::string into a QString. Every text field of a record goes through here before it
// is joined or compared, so the expected rows can be written as QString literals.
QString text(const std::string &s)
{
    return QString::fromStdString(s);
}

// One line per record, fields in record order, so a table row states the whole output.
QString decode(const SW_SYSTEM_INFO_S &i)
{
    // Fields are joined with '|', and an empty string leaves nothing between two bars. An
    // untouched record therefore reads "||||||||||0|0|50|0|0": ten empty texts, then UpTime,
    // CloudLink, TopoPriority (50 in the untouched record), is_dhcp and is_dns.
    return QStringList{text(i.HostName), text(i.ProductModel), text(i.HWVersion), text(i.SystemVersion), text(i.Mac),
                       text(i.Ip), text(i.NetMask), text(i.GateWay), text(i.DNS), text(i.SystemSN),
                       QString::number(i.UpTime), QString::number(i.CloudLink), QString::number(i.TopoPriority),
                       QString::number(i.is_dhcp), QString::number(i.is_dns)}
        .join('|');
}

// Applies one to each record in order and joins the results with ';'. An empty vector gives an
// empty string, which is why a reader that appends nothing decodes to "".
template <class T, class F> QString decodeAll(const std::vector<T> &v, F one)
{
    QStringList out;
    for (const T &r : v)
        out << one(r);
    return out.join(';');
}

QString decode(const SW_PORT_POE_INFO_S &p)
{
    // IsShutdown is printed before poe_status, so the row "1|GE1|0|1|1000" means port 1, not shut
    // down, PoE status 1, power 1000.
    return QString("%1|%2|%3|%4|%5").arg(p.port_id).arg(text(p.PortName)).arg(p.IsShutdown).arg(p.poe_status).arg(p.power);
}

QString decode(const SW_NEIGHBOR_INFO_S &n)
{
    // Order is Ip, Mac, SN, Module, HostName, then the numeric InPort last, matching the neighbour
    // rows such as "...|h1|3".
    return QStringList{text(n.Ip), text(n.Mac), text(n.SN), text(n.Module), text(n.HostName), QString::number(n.InPort)}
        .join('|');
}

QString decode(const ONVIF_DEVICE_INFO_S &o)
{
    // Fourteen fields; the four numbers come between the nine leading texts and the trailing
    // UpdateTime. The readData rows build devText in this same order.
    return QStringList{text(o.Mac), text(o.HostName), text(o.Ip), text(o.NetMask), text(o.GateWay),
                       text(o.Manufactory), text(o.DeviceFamily), text(o.DevSeqNumber), text(o.SoftwareVersion),
                       QString::number(o.DeviceType), QString::number(o.DevicePort), QString::number(o.ServerPort),
                       QString::number(o.InPort), text(o.UpdateTime)}
        .join('|');
}

QString decode(const PORT_INFO_S &p)
{
    // Chained single-argument arg calls fill %1 to %7 in sequence. Here that is safe because only
    // PortName is text, and it is substituted second.
    return QString("%1|%2|%3|%4|%5|%6|%7")
        .arg(p.PortId)
        .arg(text(p.PortName))
        .arg(p.BondType)
        .arg(p.PortType)
        .arg(p.IsUpLink)
        .arg(p.IsBondSupport)
        .arg(p.IsPoeSupport);
}

QString decode(const SW_PORT_STAT_S &s)
{
    QStringList f{QString::number(s.PortId), text(s.PortName)};
    // The 64-bit byte counters arrive as low and high 32-bit halves, and each half is printed on
    // its own. The rates are placed last, after both directions' counters. In the "statistics byte
    // halves" row, RxRate 3 therefore shows up as the eleventh field.
    for (uint32_t v : {s.RxPkts, s.RxPktsDrop, s.RxBytesL, s.RxBytesH, s.TxPkts, s.TxPktsDrop, s.TxBytesL, s.TxBytesH,
                       s.RxRate, s.RxPps, s.TxRate, s.TxPps})
        f << QString::number(v);
    return f.join('|');
}

QString decode(const SW_PORT_CONFIG_S &p)
{
    QStringList f{QString::number(p.PortId), text(p.PortName)};
    // The fields have mixed integer types. An initializer_list needs one element type, so each
    // field is widened to int64_t, which keeps signed and unsigned values exact.
    for (int64_t v : {int64_t(p.BondType), int64_t(p.PortType), int64_t(p.IsShutdown), int64_t(p.LinkStatus),
                      int64_t(p.SpeedCfg), int64_t(p.DuplexCfg), int64_t(p.FlowControlCfg), int64_t(p.IsUpLink),
                      int64_t(p.IsBond)})
        f << QString::number(v);
    return f.join('|');
}

// Joins numeric elements with ','. An empty list gives "", so a mirror with no ports prints "||0".
template <class T> QString joined(const std::vector<T> &v)
{
    QStringList out;
    for (const auto &x : v)
        out << QString::number(x);
    return out.join(',');
}

QString decode(const SW_TIME_INFO_S &t)
{
    // The two texts are substituted in one arg(a, b) call. A server or time string holding a '%'
    // sequence therefore cannot be re-substituted by a later arg. An empty NtpServer yields
    // "0||time".
    return QString("%1|%2|%3").arg(t.IsNtpEnable).arg(text(t.NtpServer), text(t.time));
}

QString decode(const SW_PORT_LOOPBACK_S &l)
{
    return QString("%1|%2|%3|%4").arg(l.PortId).arg(text(l.PortName)).arg(l.IsEnable).arg(l.IsBlock);
}

QString decode(const SW_MIRROR_INFO_S &m)
{
    // Layout is source ports, observed ports, then Direction. With Direction preset to 9 and both
    // lists untouched, a failed read shows "||9".
    return joined(m.SrcPortIdList) + "|" + joined(m.ObservePortIdList) + "|" + QString::number(m.Direction);
}

QString decode(const SW_MAC_INFO_S &m)
{
    // DevName and Ip sit between Id and Mac and between Mac and Type. Records that leave them
    // empty print as "7||m||1|2|B".
    return QStringList{QString::number(m.Id), text(m.DevName), text(m.Mac), text(m.Ip), QString::number(m.Type),
                       QString::number(m.PortId), text(m.PortName)}
        .join('|');
}

QString decode(const SW_TRUNK_INFO_S &t)
{
    // A trunk with no members prints as "4:", the AggId followed by an empty member list.
    return QString::number(t.AggId) + ":" + joined(t.MemberPortList);
}

QString decode(const SW_VLAN_ID_S &v)
{
    // One VLAN prints as "id,used". decodeAll then separates VLANs with ';', so three VLANs read
    // "1,1;10,1;20,0".
    return QString("%1,%2").arg(v.VlanId).arg(v.IsUsed);
}

QString decode(const SW_PORT_VLAN_S &p)
{
    // The format ends in a '|' before the permit list is appended. A port with no permitted VLANs
    // keeps the trailing bar, as in "1|GE1|0|0|1|1|".
    return QString("%1|%2|%3|%4|%5|%6|")
               .arg(p.Id)
               .arg(text(p.PortName))
               .arg(p.BondType)
               .arg(p.PortType)
               .arg(p.VlanType)
               .arg(p.NativeVlan)
        + joined(p.PermitVlan);
}

QString decode(const SW_PORT_CAR_S &c)
{
    // Layout is port id, name, receive limit, transmit limit. The default state's port 1 with
    // rxCar 100 gives "1|GE1|100|0".
    return QString("%1|%2|%3|%4").arg(c.PortId).arg(text(c.PortName)).arg(c.RxCar).arg(c.TxCar);
}

QString decode(const SW_STORM_PORT_S &p)
{
    // A storm port prints as "id:name". Several of them are joined with ',' by the list lambda
    // below.
    return QString("%1:%2").arg(p.PortId).arg(text(p.PortName));
}

// Rate|Bc|Mc|Uc counts, then the three lists in record order.
QString decode(const SW_STORM_INFO_S &s)
{
    // Joins one of the three storm port lists with ','. An empty list gives "", leaving two
    // adjacent bars in the result.
    const auto list = [](const std::vector<SW_STORM_PORT_S> &v) {
        QStringList out;
        for (const auto &p : v)
            out << decode(p);
        return out.join(',');
    };
    // In "20|1|0|1|1:GE1||2:GE2" the rate is 20 and the broadcast, multicast and unicast counts
    // are 1, 0 and 1. Then come the broadcast list, the empty multicast list and the unicast list.
    // An untouched record reads "0|0|0|0|||".
    return QString("%1|%2|%3|%4|").arg(s.Rate).arg(s.PortBcNumber).arg(s.PortMcNumber).arg(s.PortUcNumber)
        + list(s.PortBcList) + "|" + list(s.PortMcList) + "|" + list(s.PortUcList);
}

// Return code of one endpoint call, paired with its outputs rendered as text. Setters carry an
// empty string.
struct Outcome {
    // The endpoint's return value: 0 on success, otherwise the code the tests compare against,
    // such as 60002 or 60093.
    int result;
    QString decoded;
};

// Calls the endpoint named by a table row, with outputs that start out marked as untouched.
Outcome callEndpoint(const QString &name, const std::string &ip, SW_AUTH_INFO_S &auth)
{
    // Each branch builds fixed arguments, calls one endpoint with the shared ip and auth, and
    // decodes its outputs. The same name strings key the data rows and kPaths, so a name found
    // here but not in kPaths yields an empty path in the target checks.
    if (name == "editSwitchPasswd")
        return {editSwitchPasswd(ip, auth, kAdminHex, kAdminHex), QString()};
    if (name == "getSwitchSystemStatus") {
        // Preset to -1 so that outputs left untouched are visible. A refusal expects "-1,-1", and
        // a reply without MemRate also leaves CpuRate unwritten.
        int cpu = -1, mem = -1;
        const int r = getSwitchSystemStatus(ip, auth, &cpu, &mem);
        return {r, QString("%1,%2").arg(cpu).arg(mem)};
    }
    if (name == "getSwitchInfo") {
        SW_SYSTEM_INFO_S info;
        const int r = getSwitchInfo(ip, auth, &info);
        return {r, decode(info)};
    }
    if (name == "editSwitchName")
        return {editSwitchName(ip, auth, "core-sw"), QString()};
    if (name == "editSwitchMgtIP") {
        SW_NET_INFO_S net;
        net.IsDHCP = 0;
        net.Ip = "127.0.0.1";
        net.NetMask = "255.0.0.0";
        net.GateWay = "127.0.0.254";
        net.IsDNS = 1;
        net.DNS = "127.0.0.53";
        net.Vlan = 1;
        return {editSwitchMgtIP(ip, auth, net), QString()};
    }
    if (name == "getSwitchPoe") {
        std::vector<SW_PORT_POE_INFO_S> v;
        // Preset to 7 so a failed read shows whether the total was written. A refusal leaves
        // "total=7;", while a reply with only totalPower 4 shows "total=4;".
        uint32_t total = 7;
        const int r = getSwitchPoe(ip, auth, &v, &total);
        return {r, QString("total=%1;").arg(total) + decodeAll(v, [](const auto &x) { return decode(x); })};
    }
    if (name == "setSwitchPoe") {
        SW_SET_POE_S req;
        // Two port ids give the body "PortIdList":[1,2]. An empty list is instead answered
        // locally, as emptyListsSendNothing expects.
        req.PortIdList = {1, 2};
        req.IsPoe = 1;
        return {setSwitchPoe(ip, auth, req), QString()};
    }
    if (name == "getSwitchNeighbour") {
        std::vector<SW_NEIGHBOR_INFO_S> v;
        const int r = getSwitchNeighbour(ip, auth, &v);
        return {r, decodeAll(v, [](const auto &x) { return decode(x); })};
    }
    if (name == "getSwitchLinkDev") {
        std::vector<ONVIF_DEVICE_INFO_S> v;
        const int r = getSwitchLinkDev(ip, auth, &v);
        return {r, decodeAll(v, [](const auto &x) { return decode(x); })};
    }
    if (name == "getSwitchPortList") {
        std::vector<PORT_INFO_S> v;
        const int r = getSwitchPortList(ip, auth, &v);
        return {r, decodeAll(v, [](const auto &x) { return decode(x); })};
    }
    if (name == "getSwitchPortStat") {
        std::vector<SW_PORT_STAT_S> v;
        const int r = getSwitchPortStat(ip, auth, &v);
        return {r, decodeAll(v, [](const auto &x) { return decode(x); })};
    }
    if (name == "resetSwitchPortStat")
        return {resetSwitchPortStat(ip, auth), QString()};
    if (name == "getSwitchPortInfo") {
        std::vector<SW_PORT_CONFIG_S> v;
        const int r = getSwitchPortInfo(ip, auth, &v);
        return {r, decodeAll(v, [](const auto &x) { return decode(x); })};
    }
    if (name == "setSwitchPortInfo") {
        // Only the fields set here, plus the defaults, reach the wire from a. The expected body
        // carries Speed 100, Duplex 2, FlowControl 1 and IsShutdown 0, while both port ids are
        // listed as id/is_bond pairs.
        SW_PORT_CONFIG_S a;
        a.PortId = 1;
        a.SpeedCfg = 100;
        a.DuplexCfg = 2;
        a.FlowControlCfg = 1;
        SW_PORT_CONFIG_S b = a;
        b.PortId = 2;
        b.SpeedCfg = 1000;  // only the first record's settings are sent
        b.IsShutdown = 1;
        return {setSwitchPortInfo(ip, auth, {a, b}), QString()};
    }
    if (name == "loginSwitch")
        return {loginSwitch(ip, auth), QString()};
    if (name == "rebootSwitch")
        return {rebootSwitch(ip, auth), QString()};
    if (name == "recoverSwitch")
        return {recoverSwitch(ip, auth), QString()};
    if (name == "getSwitchLockIP") {
        std::vector<std::string> v;
        const int r = getSwitchLockIP(ip, auth, &v);
        QStringList out;
        for (const auto &a : v)
            out << text(a);
        return {r, out.join(';')};
    }
    if (name == "unlockSwitchIP")
        return {unlockSwitchIP(ip, auth, {"127.0.0.9"}, 0), QString()};
    if (name == "getSwitchTime") {
        SW_TIME_INFO_S t;
        // Preset to 7 so a refusal or an unreadable NTP flag shows "7||", proving the whole record
        // was left alone.
        t.IsNtpEnable = 7;
        const int r = getSwitchTime(ip, auth, &t);
        return {r, decode(t)};
    }
    if (name == "editSwitchClock") {
        SW_TIME_INFO_S t;
        t.time = "2026-12-15 09:30:00";
        return {editSwitchClock(ip, auth, t), QString()};
    }
    if (name == "getSwitchPortLoopback") {
        std::vector<SW_PORT_LOOPBACK_S> v;
        const int r = getSwitchPortLoopback(ip, auth, &v);
        return {r, decodeAll(v, [](const auto &x) { return decode(x); })};
    }
    if (name == "setSwitchPortLoopback") {
        int on = 1;
        // The duplicate id is sent as given. The expected body is "PortIdList":[2,2,1], so nothing
        // here sorts or deduplicates the list.
        return {setSwitchPortLoopback(ip, auth, {2, 2, 1}, &on), QString()};
    }
    if (name == "getSwitchMirror") {
        SW_MIRROR_INFO_S m;
        // Direction 9 marks the untouched case. "||9" on refusal and "3|8|9" for a reply without
        // Direction show that the field was not overwritten.
        m.Direction = 9;
        const int r = getSwitchMirror(ip, auth, &m);
        return {r, decode(m)};
    }
    if (name == "setSwitchMirror") {
        SW_MIRROR_INFO_S m;
        m.SrcPortIdList = {1};
        m.ObservePortIdList = {2};
        m.Direction = 2;
        return {setSwitchMirror(ip, auth, m), QString()};
    }
    if (name == "delSwitchMirror")
        return {delSwitchMirror(ip, auth), QString()};
    if (name == "getSwitchPortIsolate") {
        // Preset to -1; a refusal or a reply missing the status leaves "-1".
        int v = -1;
        const int r = getSwitchPortIsolate(ip, auth, &v);
        return {r, QString::number(v)};
    }
    if (name == "setSwitchPortIsolate")
        return {setSwitchPortIsolate(ip, auth, 0), QString()};
    if (name == "getSwitchMacTable") {
        std::vector<SW_MAC_INFO_S> v;
        const int r = getSwitchMacTable(ip, auth, &v);
        return {r, decodeAll(v, [](const auto &x) { return decode(x); })};
    }
    if (name == "clearSwitchDynamicMac")
        return {clearSwitchDynamicMac(ip, auth), QString()};
    if (name == "getSwitchTrunk") {
        std::vector<SW_TRUNK_INFO_S> v;
        const int r = getSwitchTrunk(ip, auth, &v);
        return {r, decodeAll(v, [](const auto &x) { return decode(x); })};
    }
    if (name == "addSwitchTrunk") {
        SW_TRUNK_INFO_S t;
        t.AggId = 1;
        // Members are given out of order, and the expected body keeps "[2,1]" unchanged.
        t.MemberPortList = {2, 1};
        return {addSwitchTrunk(ip, auth, t), QString()};
    }
    if (name == "delSwitchTrunk")
        return {delSwitchTrunk(ip, auth, {1}), QString()};
    if (name == "getSwitchExtendMode") {
        int v = -1;
        const int r = getSwitchExtendMode(ip, auth, &v);
        return {r, QString::number(v)};
    }
    if (name == "setSwitchExtendMode")
        return {setSwitchExtendMode(ip, auth, 1), QString()};
    if (name == "getSwitchVlan") {
        SW_VLAN_INFO_S v;
        // Preset count of 5. Every getSwitchVlan row, the successful ones included, expects "5/"
        // before the list, so VlanNumber keeps this value here and only VlanIdList changes.
        v.VlanNumber = 5;
        const int r = getSwitchVlan(ip, auth, &v);
        return {r, QString::number(v.VlanNumber) + "/" + decodeAll(v.VlanIdList, [](const auto &x) { return decode(x); })};
    }
    if (name == "setSwitchVlan") {
        int on = 1;
        return {setSwitchVlan(ip, auth, &on), QString()};
    }
    if (name == "addSwitchVlan") {
        unsigned id = 30;
        return {addSwitchVlan(ip, auth, &id), QString()};
    }
    if (name == "delSwitchVlan")
        return {delSwitchVlan(ip, auth, {20}), QString()};
    if (name == "getSwitchPortVlan") {
        std::vector<SW_PORT_VLAN_S> v;
        const int r = getSwitchPortVlan(ip, auth, &v);
        return {r, decodeAll(v, [](const auto &x) { return decode(x); })};
    }
    if (name == "setSwitchPortVlan") {
        SW_SET_PORT_VLAN_S c;
        // Each pair becomes an object with id and is_bond in the body, here {"id":1,"is_bond":0}.
        c.PortIdList = {{1, 0}};
        c.VlanType = 2;
        c.NativeVlan = 1;
        c.PermitVlan = {10, 20};
        return {setSwitchPortVlan(ip, auth, c), QString()};
    }
    if (name == "getSwitchPortCar") {
        std::vector<SW_PORT_CAR_S> v;
        const int r = getSwitchPortCar(ip, auth, &v);
        return {r, decodeAll(v, [](const auto &x) { return decode(x); })};
    }
    if (name == "setSwitchPortCar") {
        // The transmit side is left at its defaults. The expected body carries "IsTxEnable":0 and
        // "TxRate":0 next to the receive settings.
        SW_SET_CAR_S c;
        c.PortIdList = {1, 2};
        c.IsRxEnable = 1;
        c.RxRate = 100;
        return {setSwitchPortCar(ip, auth, c), QString()};
    }
    if (name == "getSwitchPortStorm") {
        // Not preset, so an untouched record prints "0|0|0|0|||", which the refusal row expects.
        SW_STORM_INFO_S st;
        const int r = getSwitchPortStorm(ip, auth, &st);
        return {r, decode(st)};
    }
    if (name == "setSwitchPortStorm") {
        SW_SET_STORM_S st;
        st.PortIdList = {1, 2};
        st.Type = 0;
        st.IsEnable = 1;
        st.Rate = 20;
        return {setSwitchPortStorm(ip, auth, st), QString()};
    }
    // qFatal aborts the test run, so a misspelled row name cannot pass silently. The following
    // return only satisfies the function's return type.
    qFatal("no endpoint %s", qPrintable(name));
    return {-1, QString()};
}

// Maps each endpoint name to its path below the API root. endpoints compares request targets and
// Authorization uri values against it, and refusals and recallFailures script replies for that
// path.
const char *const kPaths[][2] = {
    {"editSwitchPasswd", "System/SetPasswd"},     {"getSwitchSystemStatus", "System/SystemStatus"},
    {"getSwitchInfo", "System/SystemInfo"},       {"editSwitchName", "System/SetHostname"},
    {"editSwitchMgtIP", "System/SetMgtIp"},       {"getSwitchPoe", "Device/PoeInfo"},
    {"setSwitchPoe", "Device/SetPoe"},            {"getSwitchNeighbour", "Device/AllTopoInfo"},
    {"getSwitchLinkDev", "Device/OnvifDeviceInfo"}, {"getSwitchPortList", "Device/PortList"},
    {"getSwitchPortStat", "Device/PortStatInfo"}, {"resetSwitchPortStat", "Device/RestPortStat"},
    {"getSwitchPortInfo", "Device/PortInfo"},     {"setSwitchPortInfo", "Device/SetPortInfo"},
    {"loginSwitch", "System/Login"},
    {"rebootSwitch", "System/Reboot"},            {"recoverSwitch", "System/FactoryReset"},
    {"getSwitchLockIP", "System/IpLock"},         {"unlockSwitchIP", "System/IpUnlock"},
    {"getSwitchTime", "System/Time"},             {"editSwitchClock", "System/TimeSet"},
    {"getSwitchPortLoopback", "Device/LoopbackDetection"},
    {"setSwitchPortLoopback", "Device/SetLoopbackDetection"},
    {"getSwitchMirror", "Device/MirrorInfo"},     {"setSwitchMirror", "Device/AddMirror"},
    {"delSwitchMirror", "Device/DelMirror"},      {"getSwitchPortIsolate", "Device/PortIsolateInfo"},
    {"setSwitchPortIsolate", "Device/SetIsolate"}, {"getSwitchMacTable", "Device/MacAddressInfo"},
    {"clearSwitchDynamicMac", "Device/ClearDynamicMac"},
    {"getSwitchTrunk", "Device/AggInfo"},         {"addSwitchTrunk", "Device/AddAgg"},
    {"delSwitchTrunk", "Device/DelAgg"},          {"getSwitchExtendMode", "Device/ExtendModeInfo"},
    {"setSwitchExtendMode", "Device/SetExtendMode"},
    {"getSwitchVlan", "Vlan/VlanInfo"},           {"setSwitchVlan", "Vlan/SetVlan"},
    {"addSwitchVlan", "Vlan/AddVlan"},            {"delSwitchVlan", "Vlan/DelVlan"},
    {"getSwitchPortVlan", "Vlan/PortVlanInfo"},   {"setSwitchPortVlan", "Vlan/SetPortVlan"},
    {"getSwitchPortCar", "Qos/PortCarInfo"},      {"setSwitchPortCar", "Qos/SetPortCar"},
    {"getSwitchPortStorm", "Qos/StormControlInfo"}, {"setSwitchPortStorm", "Qos/SetStormControl"},
};

// Linear search by name. An unknown name returns an empty QString, which would script and compare
// against the bare API root.
QString pathOf(const QString &name)
{
    for (const auto &p : kPaths) {
        if (name == p[0])
            return p[1];
    }
    return QString();
}

// The text of a log line after its "[file:line:function] " prefix, checking the function.
QString logText(const QString &line, const QString &function)
{
    // "] " ends the "[file:line:function] " prefix. The prefix must end in ":" plus function, so a
    // line from another function comes back as "<from [prefix]>" and the mismatch shows in the
    // failing QCOMPARE. A line without "] " gives "<from >" because left(0) is empty.
    const int end = line.indexOf("] ");
    if (end < 0 || !line.left(end).endsWith(":" + function))
        return "<from " + line.left(end + 1) + ">";
    return line.mid(end + 2);
}

} // namespace

class TestRestEndpoints : public QObject
{
    Q_OBJECT
private:
    // The switch served over HTTP on a local port. Its state, scripted replies and recorded
    // requests are reset between tests by init.
    FakeSwitch fake;
    // Host and port returned by fake.address() once the server is started. Every endpoint call in
    // the file is addressed here.
    std::string ip;
    QString url;          // "http://" + ip + "/KELVOAPI/V1.0/"
    // Installed as gLogger in initTestCase, so the library's error lines can be read per level and
    // cleared by login().
    CaptureLogger log;
    // One authentication record shared by all calls of a test. login() replaces it before each
    // test, and endpointsAfterRecall edits its loginState directly.
    SW_AUTH_INFO_S auth;

    // Starts from a default FakeSwitchState with two ports, then sets values the expected rows
    // depend on. ports[1] is port 2, so bondType 3 and isUpLink 1 give "2|GE2|3|0|1|1|1" in the
    // port list.
    void resetState()
    {
        fake.editState([](FakeSwitchState &s) {
            s = FakeSwitchState();
            s.ports = FakeSwitchState::defaultPorts(2);
            s.ports[1].bondType = 3;
            s.ports[1].isUpLink = 1;
            // RxBytesH 2 and TxRate 4000000 appear in port 2's statistics row. setThenGet checks
            // that resetSwitchPortStat zeroes RxBytesH again.
            s.ports[1].stats.RxBytesH = 2;
            s.ports[1].stats.TxRate = 4000000;
            s.neighbours = {{"127.0.0.7", "02:00:00:00:00:07", "SN7", "ZS-2024", "edge-7", 2}};
            s.onvifDevices = {{"02:00:00:00:01:01", "cam-1", "127.0.1.1", "255.0.0.0", "127.0.0.254", "Maker",
                               "IPC-300", "DS-1", "5.1", 1, 80, 8000, 1, "2026-12-14 06:00:00"}};
            s.lockedIps = {"127.0.0.9"};
            s.ports[0].loopbackEnabled = 1;
            s.ports[1].loopbackEnabled = 1;
            s.ports[1].loopbackBlocked = 1;
            s.mirrorSrc = {1};
            s.mirrorObserve = {2};
            s.mirrorDirection = 1;
            s.portIsolate = 1;
            // The third field of each entry decides the MAC Type in the expected row: true gives 1
            // for port 1, and false gives 0 for port 2.
            s.macTable = {{"02:00:00:00:00:aa", 1, true}, {"02:00:00:00:00:bb", 2, false}};
            s.trunks = {{1, {1, 2}}};
            // The getSwitchVlan row expects 1 and 10 marked used and 20 unused. Port 2 permits 10
            // below, and delSwitchVlan removes 20.
            s.vlans = {{1}, {10}, {20}};
            s.ports[1].vlanType = 2;
            s.ports[1].permitVlan = {10};
            s.ports[0].rxCar = 100;
            s.stormRate = 20;
            // Broadcast storm on port 1 and unicast on port 2, with no multicast entry, give
            // "20|1|0|1|1:GE1||2:GE2".
            s.stormBc = {1};
            s.stormUc = {2};
        });
    }

    // A record that has logged in, so that a first request is answered directly.
    void login()
    {
        // A fresh record has not logged in. After loginSwitch succeeds, clearing the requests and
        // the log means each test sees only its own traffic, which is why endpoints expects
        // exactly one request.
        auth = freshAuth();
        QCOMPARE(loginSwitch(ip, auth), 0);
        fake.clearRequests();
        log.clear();
    }

    // A reply of the fake for the next request to path, once authentication has passed.
    void scriptBody(const QString &path, const std::string &body)
    {
        // Queues a raw reply body for the path. The fake returns it in place of its own answer
        // once authentication has passed.
        fake.script(path.toStdString(), FakeReply::raw(body));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // curl is initialised globally once, before any request is made, and released in
        // cleanupTestCase after the server stops.
        curl_global_init(CURL_GLOBAL_DEFAULT);
        gLogger = &log;
        // Port 0 lets the system pick a free port. The actual address is then read back into ip
        // and used to build url.
        QVERIFY(fake.start("127.0.0.1", 0));
        ip = fake.address();
        url = "http://" + text(ip) + "/KELVOAPI/V1.0/";
    }
    void cleanupTestCase()
    {
        // The logger is detached before anything else, so no library code can write into log
        // during teardown.
        gLogger = nullptr;
        fake.stop();
        curl_global_cleanup();
    }
    void init()
    {
        // Runs before every test function and every data row. Scripts, password, state and login
        // are all reset, so no row depends on the one before it.
        fake.clearScripts();
        fake.setPassword("admin");
        resetState();
        login();
    }

    void endpoints_data()
    {
        // Columns: endpoint name, HTTP method, whether the JSON headers are expected, the exact
        // request body (empty for GETs and bodiless POSTs), and the decoded outputs.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("method");
        QTest::addColumn<bool>("jsonHeaders");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("decoded");
        QTest::newRow("editSwitchPasswd")
            << "editSwitchPasswd" << "POST" << true
            << QByteArray("{\"CurrentPasswd\":\"21116c86a1014b6bfdd29734201ca434\",\"NewPasswd\":\"21c1230ba414579caf77c8490"
                          "a801fc3\",\"Password\":\"21116c86a1014b6bfdd29734201ca434\"}")
            << "";
        // 7 and 41 are the CPU and memory rates of the default state. slowSwitchStillAnswers
        // checks the same CPU value.
        QTest::newRow("getSwitchSystemStatus") << "getSwitchSystemStatus" << "GET" << false << QByteArray() << "7,41";
        QTest::newRow("getSwitchInfo") << "getSwitchInfo" << "GET" << false << QByteArray()
                                       << "fake-switch|ZS-1008P|V1.0|1.0.0.1|02:00:00:00:00:01|127.0.0.1|255.0.0.0|"
                                          "127.0.0.254|127.0.0.53|SN000001|93784|0|50|0|0";
        QTest::newRow("editSwitchName") << "editSwitchName" << "POST" << true << QByteArray("{\"HostName\":\"core-sw\"}")
                                        << "";
        QTest::newRow("editSwitchMgtIP")
            << "editSwitchMgtIP" << "POST" << true
            << QByteArray("{\"IsDHCP\":0,\"Ip\":\"127.0.0.1\",\"NetMask\":\"255.0.0.0\",\"GateWay\":\"127.0.0.254\","
                          "\"IsDNS\":1,\"DNS\":\"127.0.0.53\",\"Vlan\":1}")
            << "";
        // total=120000 comes from the default state's total power. The two records show ports 1
        // and 2 with PoE status 1 and powers 1000 and 2000.
        QTest::newRow("getSwitchPoe") << "getSwitchPoe" << "GET" << true << QByteArray() << "total=120000;1|GE1|0|1|1000;2|GE2|0|1|2000";
        QTest::newRow("setSwitchPoe") << "setSwitchPoe" << "POST" << true
                                      << QByteArray("{\"PortIdList\":[1,2],\"IsPoe\":1}") << "";
        QTest::newRow("getSwitchNeighbour") << "getSwitchNeighbour" << "GET" << true << QByteArray()
                                            << "127.0.0.7|02:00:00:00:00:07|SN7|ZS-2024|edge-7|2";
        QTest::newRow("getSwitchLinkDev") << "getSwitchLinkDev" << "GET" << false << QByteArray()
                                          << "02:00:00:00:01:01|cam-1|127.0.1.1|255.0.0.0|127.0.0.254|Maker|IPC-300|DS-1|"
                                             "5.1|1|80|8000|1|2026-12-14 06:00:00";
        QTest::newRow("getSwitchPortList") << "getSwitchPortList" << "GET" << true << QByteArray()
                                           << "1|GE1|0|0|0|1|1;2|GE2|3|0|1|1|1";
        // Port 2's row carries the RxBytesH 2 and TxRate 4000000 set in resetState. The other
        // counters come from the default ports.
        QTest::newRow("getSwitchPortStat") << "getSwitchPortStat" << "GET" << true << QByteArray()
                                           << "1|GE1|100|0|64000|0|200|0|128000|0|0|0|0|0;"
                                              "2|GE2|200|0|128000|2|400|0|256000|0|0|0|4000000|0";
        QTest::newRow("resetSwitchPortStat") << "resetSwitchPortStat" << "POST" << true << QByteArray() << "";
        QTest::newRow("getSwitchPortInfo") << "getSwitchPortInfo" << "GET" << true << QByteArray()
                                           << "1|GE1|0|0|0|1|0|0|0|0|0;2|GE2|3|0|0|1|0|0|0|1|0";
        // Both port ids are listed, but Speed, Duplex, FlowControl and IsShutdown come only from
        // the first record, as set up in callEndpoint.
        QTest::newRow("setSwitchPortInfo")
            << "setSwitchPortInfo" << "POST" << true
            << QByteArray("{\"PortIdList\":[{\"id\":1,\"is_bond\":0},{\"id\":2,\"is_bond\":0}],\"IsShutdown\":0,"
                          "\"Speed\":100,\"Duplex\":2,\"FlowControl\":1}")
            << "";
        // Login sends no body but does send the JSON headers. Only its single request is counted,
        // because login() cleared the earlier one.
        QTest::newRow("loginSwitch") << "loginSwitch" << "POST" << true << QByteArray() << "";
        QTest::newRow("rebootSwitch") << "rebootSwitch" << "POST" << true << QByteArray() << "";
        QTest::newRow("recoverSwitch") << "recoverSwitch" << "POST" << true << QByteArray() << "";
        QTest::newRow("getSwitchLockIP") << "getSwitchLockIP" << "GET" << false << QByteArray() << "127.0.0.9";
        QTest::newRow("unlockSwitchIP") << "unlockSwitchIP" << "POST" << true
                                        << QByteArray("{\"IsAll\":0,\"IpList\":[\"127.0.0.9\"]}") << "";
        // NTP is off and the server is empty, so two bars are adjacent before the switch's clock
        // text.
        QTest::newRow("getSwitchTime") << "getSwitchTime" << "GET" << false << QByteArray() << "0||2026-12-14 08:00:00";
        QTest::newRow("editSwitchClock") << "editSwitchClock" << "POST" << true
                                         << QByteArray("{\"IsNtpEnable\":0,\"NtpServer\":\"\",\"Time\":\"2026-12-15 09:30:00\"}")
                                         << "";
        QTest::newRow("getSwitchPortLoopback") << "getSwitchPortLoopback" << "GET" << true << QByteArray()
                                               << "1|GE1|1|0;2|GE2|1|1";
        QTest::newRow("setSwitchPortLoopback") << "setSwitchPortLoopback" << "POST" << true
                                               << QByteArray("{\"PortIdList\":[2,2,1],\"IsEnable\":1}") << "";
        QTest::newRow("getSwitchMirror") << "getSwitchMirror" << "GET" << true << QByteArray() << "1|2|1";
        QTest::newRow("setSwitchMirror") << "setSwitchMirror" << "POST" << true
                                         << QByteArray("{\"SrcPortIdList\":[1],\"ObservePortIdList\":[2],\"Direction\":2}")
                                         << "";
        QTest::newRow("delSwitchMirror") << "delSwitchMirror" << "POST" << true << QByteArray() << "";
        QTest::newRow("getSwitchPortIsolate") << "getSwitchPortIsolate" << "GET" << true << QByteArray() << "1";
        QTest::newRow("setSwitchPortIsolate") << "setSwitchPortIsolate" << "POST" << true
                                              << QByteArray("{\"IsPortIsolate\":0}") << "";
        QTest::newRow("getSwitchMacTable") << "getSwitchMacTable" << "GET" << true << QByteArray()
                                           << "1||02:00:00:00:00:aa||1|1|GE1;2||02:00:00:00:00:bb||0|2|GE2";
        QTest::newRow("clearSwitchDynamicMac") << "clearSwitchDynamicMac" << "POST" << true << QByteArray() << "";
        QTest::newRow("getSwitchTrunk") << "getSwitchTrunk" << "GET" << true << QByteArray() << "1:1,2";
        QTest::newRow("addSwitchTrunk") << "addSwitchTrunk" << "POST" << true
                                        << QByteArray("{\"AggId\":1,\"MemberPortList\":[2,1]}") << "";
        QTest::newRow("delSwitchTrunk") << "delSwitchTrunk" << "POST" << true << QByteArray("{\"AggList\":[1]}") << "";
        QTest::newRow("getSwitchExtendMode") << "getSwitchExtendMode" << "GET" << true << QByteArray() << "0";
        QTest::newRow("setSwitchExtendMode") << "setSwitchExtendMode" << "POST" << true << QByteArray("{\"IsEnable\":1}")
                                             << "";
        // The 5 is the preset VlanNumber, not the three VLANs read. It stays 5 because the count
        // field is left untouched.
        QTest::newRow("getSwitchVlan") << "getSwitchVlan" << "GET" << true << QByteArray() << "5/1,1;10,1;20,0";
        QTest::newRow("setSwitchVlan") << "setSwitchVlan" << "POST" << true << QByteArray("{\"IsVlanEnable\":1}") << "";
        QTest::newRow("addSwitchVlan") << "addSwitchVlan" << "POST" << true << QByteArray("{\"VlanId\":30}") << "";
        QTest::newRow("delSwitchVlan") << "delSwitchVlan" << "POST" << true << QByteArray("{\"VlanIdList\":[20]}") << "";
        QTest::newRow("getSwitchPortVlan") << "getSwitchPortVlan" << "GET" << true << QByteArray()
                                           << "1|GE1|0|0|1|1|;2|GE2|3|0|2|1|10";
        QTest::newRow("setSwitchPortVlan")
            << "setSwitchPortVlan" << "POST" << true
            << QByteArray("{\"PortIdList\":[{\"id\":1,\"is_bond\":0}],\"VlanType\":2,\"NativeVlan\":1,\"PermitVlan\":[10,20]}")
            << "";
        QTest::newRow("getSwitchPortCar") << "getSwitchPortCar" << "GET" << true << QByteArray()
                                          << "1|GE1|100|0;2|GE2|0|0";
        QTest::newRow("setSwitchPortCar")
            << "setSwitchPortCar" << "POST" << true
            << QByteArray("{\"PortIdList\":[1,2],\"IsRxEnable\":1,\"IsTxEnable\":0,\"RxRate\":100,\"TxRate\":0}") << "";
        QTest::newRow("getSwitchPortStorm") << "getSwitchPortStorm" << "GET" << true << QByteArray()
                                            << "20|1|0|1|1:GE1||2:GE2";
        QTest::newRow("setSwitchPortStorm") << "setSwitchPortStorm" << "POST" << true
                                            << QByteArray("{\"PortIdList\":[1,2],\"Type\":0,\"IsEnable\":1,\"Rate\":20}") << "";
    }
    // Checks one endpoint end to end. It expects return 0, the decoded outputs, exactly one
    // request with the row's method, target and exact body, both JSON headers present or both
    // absent, an Authorization header naming the path as its uri, and no error line logged.
    void endpoints()
    {
        QFETCH(QString, name);
        QFETCH(QString, method);
        QFETCH(bool, jsonHeaders);
        QFETCH(QByteArray, body);
        QFETCH(QString, decoded);
        const Outcome got = callEndpoint(name, ip, auth);
        QCOMPARE(got.result, 0);
        QCOMPARE(got.decoded, decoded);
        const auto sent = fake.requests();
        QCOMPARE(sent.size(), size_t(1));
        const FakeRequest &r = sent[0];
        QCOMPARE(text(r.method), method);
        QCOMPARE(text(r.target), "/KELVOAPI/V1.0/" + pathOf(name));
        QCOMPARE(QByteArray::fromStdString(r.body), body);
        QCOMPARE(r.hasHeader("Content-Type"), jsonHeaders);
        // charset is checked as a header of its own, next to Content-Type, not as a parameter
        // inside it.
        QCOMPARE(r.hasHeader("charset"), jsonHeaders);
        if (jsonHeaders) {
            QCOMPARE(text(r.header("Content-Type")), QStringLiteral("application/json"));
            QCOMPARE(text(r.header("charset")), QStringLiteral("UTF-8"));
        }
        // The commas around the quoted uri pin the parameter boundaries, so a path that is only a
        // prefix of another path cannot match.
        QVERIFY(text(r.header("Authorization")).contains(",uri=\"/KELVOAPI/V1.0/" + pathOf(name) + "\","));
        QVERIFY(log.lines(CaptureLogger::Error).isEmpty());
    }

    // The same calls when the switch first asks for a new challenge: the re-call sends the same body and
    // its Data is read exactly like a first reply's.
    void endpointsAfterRecall_data() { endpoints_data(); }
    // renewNonce makes the switch reject the first request, and loginState 0 marks the record as
    // not logged in. The endpoint must then retry once and report the same result and outputs as a
    // first reply. Two requests are expected, and the retry restores loginState to 1.
    void endpointsAfterRecall()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, body);
        QFETCH(QString, decoded);
        fake.renewNonce();
        auth.loginState = 0;
        const Outcome got = callEndpoint(name, ip, auth);
        QCOMPARE(got.result, 0);
        QCOMPARE(got.decoded, decoded);
        QCOMPARE(auth.loginState, 1);
        const auto sent = fake.requests();
        QCOMPARE(sent.size(), size_t(2));
        QCOMPARE(QByteArray::fromStdString(sent[1].body), body);
        // Checked on the retry for every row, GETs included, so the retry sends application/json
        // even where the first request of that endpoint carries no JSON headers.
        QCOMPARE(text(sent[1].header("Content-Type")), QStringLiteral("application/json"));
    }

    // A switch's refusal is returned as its code, and no output is touched.
    void refusals_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("decoded");
        QTest::addColumn<QStringList>("logLines");   // the endpoint's error lines, without prefix
        QTest::addColumn<QStringList>("printed");    // standard output, line by line
        // %1 takes the refusal code. The template is expanded per row before the %1 and %2 of u
        // are filled in refusals, and the expanded bodies contain no '%' that could be filled
        // again.
        const QString body = "[{\"Response\":{\"ResponseCode\":%1,\"ResponseString\":\"refused\",\"StatusCode\":0}}]";
        // Captures by reference so each row can use body, u and b1. The name is passed both as the
        // row tag and as the name column.
        auto row = [&](const char *name, int code, const QString &decoded, const QStringList &logLines,
                       const QStringList &printed) {
            QTest::newRow(name) << name << code << decoded << logLines << printed;
        };
        const QString b1 = body.arg(1);
        // %1 becomes the switch address and %2 the endpoint path. Both are filled in refusals from
        // ip and pathOf(name).
        const QString u = "URL[http://%1/KELVOAPI/V1.0/%2]";
        row("editSwitchPasswd", 60002, "", {u + " exec failed, resp" + body.arg(60002)}, {});
        row("getSwitchSystemStatus", 1, "-1,-1", {u + " exec failed, resp" + b1}, {});
        row("getSwitchInfo", 60002, "||||||||||0|0|50|0|0", {u + " exec failed, resp" + body.arg(60002)}, {});
        // mid(1).chopped(1) drops the surrounding [ ] of the reply array, leaving the single
        // response object that this endpoint logs.
        row("editSwitchName", 60002, "", {"resp: " + body.arg(60002).mid(1).chopped(1)}, {});
        row("editSwitchMgtIP", 60002, "", {}, {"/KELVOAPI/V1.0/System/SetMgtIp resp: " + body.arg(60002).mid(1).chopped(1)});
        // The expected text is the exact console output, including the "errcode:." sequence.
        // Compared as a whole line, it changes whenever the message changes.
        row("getSwitchPoe", 1, "total=7;", {}, {"Failed to get poe info errcode:.1"});
        row("setSwitchPoe", 1, "", {}, {"Debug to set poe port_id: 1", "Debug to set poe port_id: 2", "Failed to set poe errcode:1"});
        row("getSwitchNeighbour", 1, "", {u + " exec FAILED, resp: " + b1}, {});
        row("getSwitchLinkDev", 1, "", {}, {"/KELVOAPI/V1.0/Device/OnvifDeviceInfoERR:" + b1.mid(1).chopped(1)});
        // A refusal here neither logs an error nor prints anything. Only the return code and the
        // empty output show it.
        row("getSwitchPortList", 1, "", {}, {});
        row("getSwitchPortStat", 1, "", {u + " exec FAILED, resp" + b1}, {});
        row("resetSwitchPortStat", 1, "", {u + " exec FAILED, resp" + b1}, {});
        row("getSwitchPortInfo", 1, "", {u + " exec FAILED , resp" + b1}, {});
        row("setSwitchPortInfo", 60202, "", {u + " exec FAILED, resp" + body.arg(60202)}, {});
        // e1 is the refusal object without the array brackets; several endpoints print it after
        // their path. retResp is the one log format shared by seven endpoints.
        const QString e1 = b1.mid(1).chopped(1);
        const QString retResp = u + " exec FAILED, ret[1], resp" + b1;
        row("rebootSwitch", 1, "", {u + " exec failed, ret[1], resp" + b1}, {});
        row("recoverSwitch", 1, "", {}, {"/KELVOAPI/V1.0/System/FactoryReset resp: " + e1});
        row("getSwitchLockIP", 1, "", {}, {"/KELVOAPI/V1.0/System/IpLockERR:" + e1});
        row("unlockSwitchIP", 1, "", {}, {"/KELVOAPI/V1.0/System/IpUnlock resp: " + e1});
        // "7||" is the preset NTP flag with both texts empty, so the time record was left
        // untouched by the refusal.
        row("getSwitchTime", 1, "7||", {}, {"/KELVOAPI/V1.0/System/TimeERR:" + e1});
        row("editSwitchClock", 60094, "", {}, {"/KELVOAPI/V1.0/System/TimeSet resp: " + body.arg(60094).mid(1).chopped(1)});
        row("getSwitchPortLoopback", 1, "", {retResp}, {});
        row("setSwitchPortLoopback", 1, "", {retResp}, {});
        row("getSwitchMirror", 1, "||9", {}, {});
        row("setSwitchMirror", 1, "", {u + " exec FAILED, resp" + b1}, {});
        row("delSwitchMirror", 1, "", {u + " exec FAILED,ret[1], resp" + b1}, {});
        row("getSwitchPortIsolate", 1, "-1", {u + " exec FAILED with auth ret[1], resp" + b1}, {});
        row("setSwitchPortIsolate", 1, "", {retResp}, {});
        row("getSwitchMacTable", 1, "", {retResp}, {});
        row("clearSwitchDynamicMac", 1, "", {retResp}, {});
        row("getSwitchTrunk", 60001, "", {u + " exec FAILED, ret[60001], resp" + body.arg(60001)}, {});
        row("addSwitchTrunk", 60001, "", {u + " exec FAILED, ret[60001], resp" + body.arg(60001)}, {});
        row("delSwitchTrunk", 1, "", {}, {"Failed to delete trunk errcode:.1"});
        row("getSwitchExtendMode", 1, "-1", {}, {"Failed to get extend mode info errcode:.1"});
        row("setSwitchExtendMode", 1, "", {}, {"Failed to set extend mode errcode:.1"});
        // "5/" is the preset count with no VLANs read.
        row("getSwitchVlan", 1, "5/", {}, {});
        row("setSwitchVlan", 1, "", {retResp}, {});
        row("addSwitchVlan", 60105, "", {u + " exec FAILED, ret[60105], resp" + body.arg(60105)}, {});
        row("delSwitchVlan", 1, "", {retResp}, {});
        row("getSwitchPortVlan", 1, "", {}, {});
        row("setSwitchPortVlan", 1, "", {retResp}, {});
        row("getSwitchPortCar", 1, "", {}, {"Failed to get port car info errcode:.1"});
        row("setSwitchPortCar", 1, "", {},
            {"Debug setSwitchPortCar to set port:1", "Debug setSwitchPortCar to set port:2", "Failed to set port car1"});
        // Untouched storm record: zero rate and counts with three empty lists.
        row("getSwitchPortStorm", 1, "0|0|0|0|||", {}, {"Failed to get port storm1"});
        row("setSwitchPortStorm", 1, "", {}, {"Failed to set port storm1"});
    }
    // Scripts the refusal code, captures standard output around the call, and checks the code, the
    // untouched outputs and the error lines. The login must remain valid, with loginState still 1.
    // logText insists that each error line comes from the endpoint's own function.
    void refusals()
    {
        QFETCH(QString, name);
        QFETCH(int, code);
        QFETCH(QString, decoded);
        QFETCH(QStringList, logLines);
        QFETCH(QStringList, printed);
        scriptBody(pathOf(name), codeEnvelope(code));
        OutputCapture capture;
        const Outcome got = callEndpoint(name, ip, auth);
        const QString out = QString::fromUtf8(capture.take());
        QCOMPARE(got.result, code);
        QCOMPARE(got.decoded, decoded);
        QCOMPARE(auth.loginState, 1);
        QStringList expected;
        for (const QString &l : logLines)
            expected << l.arg(text(ip), pathOf(name));
        QStringList errors;
        for (const QString &l : log.lines(CaptureLogger::Error))
            errors << logText(l, name);
        QCOMPARE(errors, expected);
        // Empty lines are skipped, so a trailing newline does not add an element. An endpoint that
        // prints nothing matches an empty printed list.
        QCOMPARE(out.split('\n', Qt::SkipEmptyParts), printed);
    }

    // A re-call that fails returns its code and reads nothing; each endpoint reports it its own way.
    void recallFailures_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("logLine");   // the endpoint's own last error line, or empty
        QTest::addColumn<QString>("printed");   // a line it prints, or empty
        // %1 is filled with the full request URL in recallFailures. 60093 is the code of the
        // second scripted reply.
        const QString authErr = "URL[%1] exec failed, auth failed with err[60093]";
        const QString ret = "URL[%1] exec FAILED with auth, ret[60093]";
        QTest::newRow("editSwitchPasswd") << "editSwitchPasswd" << authErr << "";
        QTest::newRow("getSwitchSystemStatus") << "getSwitchSystemStatus" << authErr << "";
        // Besides its log line, this endpoint prints the first reply's envelope after its path.
        QTest::newRow("getSwitchInfo") << "getSwitchInfo" << authErr
                                       << "/KELVOAPI/V1.0/System/SystemInfo resp: " + QString::fromStdString(codeEnvelope(60098));
        QTest::newRow("editSwitchName") << "editSwitchName" << authErr << "";
        QTest::newRow("editSwitchMgtIP") << "editSwitchMgtIP" << authErr << "";
        QTest::newRow("getSwitchPoe") << "getSwitchPoe" << "" << "%1 exec FAILED with auth[60093]";
        QTest::newRow("setSwitchPoe") << "setSwitchPoe" << "" << "%1 exec FAILED with auth[60093]";
        QTest::newRow("getSwitchNeighbour") << "getSwitchNeighbour" << ret << "";
        QTest::newRow("getSwitchLinkDev") << "getSwitchLinkDev" << ret << "";
        QTest::newRow("getSwitchPortList") << "getSwitchPortList" << ret << "";
        QTest::newRow("getSwitchPortStat") << "getSwitchPortStat" << ret << "";
        QTest::newRow("resetSwitchPortStat") << "resetSwitchPortStat" << ret << "";
        QTest::newRow("getSwitchPortInfo") << "getSwitchPortInfo" << ret << "";
        QTest::newRow("setSwitchPortInfo") << "setSwitchPortInfo" << ret << "";
        // The first scripted reply, with code 60098 and a challenge. Several log formats below
        // quote it inside resp[...].
        const QString first = QString::fromStdString(codeEnvelope(60098));
        const QString authRetResp = "URL[%1] exec FAILED, auth failed, ret[60093], resp[" + first + "]";
        const QString withAuthResp = "URL[%1] exec FAILED with auth ret[60093], resp[" + first + "]";
        const QString withAuthComma = "URL[%1] exec FAILED with auth, ret[60093], resp[" + first + "]";
        const QString printedAuth = "%1 exec FAILED with auth[60093]";
        // These endpoints log the same line as the first group, so their rows differ only in name.
        for (const char *name : {"rebootSwitch", "recoverSwitch", "getSwitchLockIP", "unlockSwitchIP", "getSwitchTime",
                                 "editSwitchClock"})
            QTest::newRow(name) << name << authErr << "";
        for (const char *name : {"getSwitchPortLoopback", "setSwitchPortLoopback", "getSwitchTrunk", "addSwitchTrunk",
                                 "delSwitchVlan", "getSwitchPortVlan", "setSwitchPortVlan"})
            QTest::newRow(name) << name << authRetResp << "";
        QTest::newRow("getSwitchMirror") << "getSwitchMirror" << "URL[%1] exec FAILED, auth failed, ret[60093]" << "";
        QTest::newRow("setSwitchMirror") << "setSwitchMirror" << "URL[%1] exec FAILED with auth ret[60093]" << "";
        for (const char *name : {"delSwitchMirror", "getSwitchPortIsolate", "setSwitchPortIsolate", "getSwitchMacTable",
                                 "clearSwitchDynamicMac"})
            QTest::newRow(name) << name << withAuthResp << "";
        QTest::newRow("getSwitchVlan") << "getSwitchVlan" << "URL[%1] exec FAILED, ret[60093], resp[" + first + "]" << "";
        QTest::newRow("setSwitchVlan") << "setSwitchVlan" << withAuthComma << "";
        QTest::newRow("addSwitchVlan") << "addSwitchVlan" << withAuthComma << "";
        // These endpoints report the failed retry only on standard output, so the log holds just
        // the single line from restFulCallWithAuth.
        for (const char *name : {"delSwitchTrunk", "getSwitchExtendMode", "setSwitchExtendMode", "getSwitchPortCar",
                                 "setSwitchPortCar", "getSwitchPortStorm", "setSwitchPortStorm"})
            QTest::newRow(name) << name << "" << printedAuth;
    }
    // The first reply asks for a new challenge and the retry is answered with 60093. The endpoint
    // must return 60093 with no success message. The log must hold exactly one retry-failure line
    // from restFulCallWithAuth plus at most the endpoint's own line, and the switch must see
    // exactly two requests.
    void recallFailures()
    {
        QFETCH(QString, name);
        QFETCH(QString, logLine);
        QFETCH(QString, printed);
        FakeReply first = FakeReply::raw(codeEnvelope(60098));
        // The challenge flag makes the fake answer with a new challenge, which forces the library
        // into its retry path.
        first.challenge = true;
        fake.script(pathOf(name).toStdString(), first);
        fake.script(pathOf(name).toStdString(), FakeReply::raw(codeEnvelope(60093)));
        OutputCapture capture;
        const Outcome untouched = callEndpoint(name, ip, auth);
        const QString out = QString::fromUtf8(capture.take());
        QCOMPARE(untouched.result, 60093);
        const QString fullUrl = url + pathOf(name);
        const QStringList errors = log.lines(CaptureLogger::Error);
        QVERIFY(!errors.isEmpty());
        // "refused" is the response text the test expects from the retry's reply in this line.
        QCOMPARE(logText(errors.first(), "restFulCallWithAuth"), "URL[" + fullUrl + "] recall failed, error[refused]");
        if (!logLine.isEmpty()) {
            QCOMPARE(errors.size(), 2);
            QCOMPARE(logText(errors.last(), name), logLine.arg(fullUrl));
        } else {
            QCOMPARE(errors.size(), 1);
        }
        if (!printed.isEmpty())
            QVERIFY2(out.contains(printed.arg(fullUrl) + "\n"), qPrintable(out));
        QVERIFY(!out.contains("exec success with auth"));
        QCOMPARE(fake.requests().size(), size_t(2));
    }

    // Data that is partly or wholly unreadable, and the count rules of each list.
    void readData_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("data");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("decoded");
        const QString info = "\"HostName\":\"h\",\"ProductModel\":\"m\",\"HWVersion\":\"hw\",\"SystemVersion\":\"v\","
                                "\"Mac\":\"02:00:00:00:00:09\",\"Ip\":\"127.0.0.9\",\"NetMask\":\"255.0.0.0\","
                                "\"GateWay\":\"127.0.0.1\",\"DNS\":\"127.0.0.2\",\"SystemSN\":\"S9\"";
        const QString infoText = "h|m|hw|v|02:00:00:00:00:09|127.0.0.9|255.0.0.0|127.0.0.1|127.0.0.2|S9";
        QTest::newRow("info without TopoPriority")
            << "getSwitchInfo" << "{" + info + ",\"UpTime\":5,\"CloudLink\":1,\"is_dhcp\":1,\"is_dns\":0}" << 0
            << infoText + "|5|1|50|1|0";
        // An UpTime above 32 bits survives intact. An is_dns of 7 reads back as 1, while is_dhcp 0
        // stays 0.
        QTest::newRow("info UpTime past 32 bits")
            << "getSwitchInfo" << "{" + info + ",\"UpTime\":5000000000,\"CloudLink\":0,\"is_dhcp\":0,\"is_dns\":7,\"TopoPriority\":3}"
            << 0 << infoText + "|5000000000|0|3|0|1";
        // Reading stops at the missing CloudLink. UpTime 5 is already written, and is_dhcp stays 0
        // even though the reply has 1, so the fields are read in order and nothing after the
        // failure is written.
        QTest::newRow("info without CloudLink") << "getSwitchInfo"
                                                << "{" + info + ",\"UpTime\":5,\"is_dhcp\":1,\"is_dns\":0}" << 60002
                                                << infoText + "|5|0|50|0|0";
        // A boolean is_dhcp fails with 60002, but CloudLink 1, read before it, is kept.
        QTest::newRow("info is_dhcp boolean")
            << "getSwitchInfo" << "{" + info + ",\"UpTime\":5,\"CloudLink\":1,\"is_dhcp\":true,\"is_dns\":0}" << 60002
            << infoText + "|5|1|50|0|0";
        // The first field is wrong, so nothing is written and the record prints as fully
        // untouched.
        QTest::newRow("info HostName number") << "getSwitchInfo" << "{\"HostName\":1}" << 60002
                                              << "||||||||||0|0|50|0|0";
        // With MemRate missing, CpuRate is not written either. Both stay at -1, so this reader
        // writes its outputs only after both are read.
        QTest::newRow("status without MemRate") << "getSwitchSystemStatus" << "{\"CpuRate\":3}" << 60002 << "-1,-1";
        QTest::newRow("status rates") << "getSwitchSystemStatus" << "{\"CpuRate\":3,\"MemRate\":99}" << 0 << "3,99";

        const QString poe1 = "{\"PortId\":1,\"PortName\":\"A\",\"PoeStatus\":1,\"IsShutdown\":0,\"Power\":1500}";
        const QString poe2 = "{\"PortId\":2,\"PortName\":\"B\",\"PoeStatus\":0,\"IsShutdown\":1,\"Power\":0}";
        // With a count of 2 and three entries, only the first two are read and the call succeeds.
        // The third entry is ignored.
        QTest::newRow("poe count below list") << "getSwitchPoe"
                                              << "{\"PortNumber\":2,\"totalPower\":9,\"PortList\":[" + poe1 + "," + poe2
                                                     + "," + poe1 + "]}"
                                              << 0 << "total=9;1|A|0|1|1500;2|B|1|0|0";
        // With a count of 3 and two entries, both entries are appended and the call then fails
        // with 60002.
        QTest::newRow("poe count above list") << "getSwitchPoe"
                                              << "{\"PortNumber\":3,\"totalPower\":9,\"PortList\":[" + poe1 + "," + poe2 + "]}"
                                              << 60002 << "total=9;1|A|0|1|1500;2|B|1|0|0";
        QTest::newRow("poe none") << "getSwitchPoe" << "{\"PortNumber\":0,\"totalPower\":0,\"PortList\":[]}" << 0 << "total=0;";
        // A zero count without PortList fails here, although totalPower 4 is already written.
        QTest::newRow("poe none without list") << "getSwitchPoe" << "{\"PortNumber\":0,\"totalPower\":4}" << 60002
                                               << "total=4;";
        // A float power of 1500.7 is truncated to 1500, and a boolean IsShutdown false is accepted
        // as 0. In getSwitchInfo a boolean is_dhcp is refused.
        QTest::newRow("poe power as float") << "getSwitchPoe"
                                            << "{\"PortNumber\":1,\"totalPower\":9,\"PortList\":[{\"PortId\":1,\"PortName\":"
                                               "\"A\",\"PoeStatus\":1,\"IsShutdown\":false,\"Power\":1500.7}]}"
                                            << 0 << "total=9;1|A|0|1|1500";
        // A text Power fails before the record is appended, so only the total shows.
        QTest::newRow("poe power as string") << "getSwitchPoe"
                                             << "{\"PortNumber\":1,\"totalPower\":9,\"PortList\":[{\"PortId\":1,"
                                                "\"PortName\":\"A\",\"PoeStatus\":1,\"IsShutdown\":0,\"Power\":\"1\"}]}"
                                             << 60002 << "total=9;";

        const QString nb1 = "{\"InPort\":3,\"SN\":\"S1\",\"HostName\":\"h1\",\"Module\":\"M\",\"Ip\":\"127.0.0.3\",\"Mac\":\"m1\"}";
        // Unlike PoE and ports, a zero neighbour count without a list succeeds.
        QTest::newRow("neighbours none without list") << "getSwitchNeighbour" << "{\"TotalNumber\":0}" << 0 << "";
        // The count of 1 limits reading to the first entry, so the malformed second entry is never
        // looked at.
        QTest::newRow("neighbours count below list")
            << "getSwitchNeighbour" << "{\"TotalNumber\":1,\"NeighborList\":[" + nb1 + ",{\"x\":1}]}" << 0
            << "127.0.0.3|m1|S1|M|h1|3";
        QTest::newRow("neighbour InPort text")
            << "getSwitchNeighbour"
            << "{\"TotalNumber\":1,\"NeighborList\":[{\"InPort\":\"3\",\"SN\":\"S1\",\"HostName\":\"h1\",\"Module\":\"M\","
               "\"Ip\":\"127.0.0.3\",\"Mac\":\"m1\"}]}"
            << 60002 << "";
        // Without TotalNumber the read fails, even though the list is present and empty.
        QTest::newRow("neighbours without count") << "getSwitchNeighbour" << "{\"NeighborList\":[]}" << 60002 << "";

        const QString dev = "\"Mac\":\"m\",\"HostName\":\"h\",\"Ip\":\"i\",\"NetMask\":\"n\",\"GateWay\":\"g\","
                               "\"Manufactory\":\"f\",\"DeviceFamily\":\"d\",\"DevSeqNumber\":\"s\",\"SoftwareVersion\":\"v\","
                               "\"DeviceType\":2,\"DevicePort\":80,\"ServerPort\":8000,\"InPort\":4";
        const QString devText = "m|h|i|n|g|f|d|s|v|2|80|8000|4|t";
        QTest::newRow("devices none without list") << "getSwitchLinkDev" << "{\"TotalNum\":0}" << 0 << "";
        // The count exceeds the list by one. The single device is appended, then the call fails.
        QTest::newRow("devices count above list") << "getSwitchLinkDev"
                                                  << "{\"TotalNum\":2,\"OnvifDeviceList\":[{" + dev + ",\"UpdateTime\":\"t\"}]}"
                                                  << 60002 << devText;
        // A text DevicePort fails the record, and nothing is appended.
        QTest::newRow("device port as text")
            << "getSwitchLinkDev"
            << "{\"TotalNum\":1,\"OnvifDeviceList\":[{" + QString(dev).replace("\"DevicePort\":80", "\"DevicePort\":\"80\"")
                   + ",\"UpdateTime\":\"t\"}]}"
            << 60002 << "";
        QTest::newRow("device without UpdateTime") << "getSwitchLinkDev" << "{\"TotalNum\":1,\"OnvifDeviceList\":[{" + dev + "}]}"
                                                   << 60002 << "";
        // A count of -1 reads the one device and then fails, as for a count above the list.
        QTest::newRow("devices negative count")
            << "getSwitchLinkDev" << "{\"TotalNum\":-1,\"OnvifDeviceList\":[{" + dev + ",\"UpdateTime\":\"t\"}]}" << 60002
            << devText;

        const QString port1 = "{\"PortId\":1,\"PortName\":\"A\",\"BondType\":2,\"PortType\":1,\"IsUpLink\":0,"
                                 "\"IsBondSupport\":1,\"IsPoeSupport\":1}";
        QTest::newRow("ports none") << "getSwitchPortList" << "{\"PortNumber\":0,\"PortList\":[]}" << 0 << "";
        QTest::newRow("ports none without list") << "getSwitchPortList" << "{\"PortNumber\":0}" << 60002 << "";
        // The count of 2 stops before the empty third object, so reading succeeds with two copies
        // of port1.
        QTest::newRow("ports count below list") << "getSwitchPortList"
                                                << "{\"PortNumber\":2,\"PortList\":[" + port1 + "," + port1 + ",{}]}" << 0
                                                << "1|A|2|1|0|1|1;1|A|2|1|0|1|1";
        // A null BondType reads as 0 with success, while a missing BondType below fails.
        QTest::newRow("port BondType null")
            << "getSwitchPortList" << "{\"PortNumber\":1,\"PortList\":[" + QString(port1).replace("\"BondType\":2", "\"BondType\":null") + "]}"
            << 0 << "1|A|0|1|0|1|1";
        QTest::newRow("port without BondType")
            << "getSwitchPortList" << "{\"PortNumber\":1,\"PortList\":[" + QString(port1).replace("\"BondType\":2,", "") + "]}"
            << 60002 << "";
        QTest::newRow("port entry not an object") << "getSwitchPortList" << "{\"PortNumber\":1,\"PortList\":[1]}" << 60002
                                                  << "";
        // The byte counters are kept as separate 32-bit halves: 4294967295 fills the low half and
        // the high half is 1. Each is printed as given.
        QTest::newRow("statistics byte halves")
            << "getSwitchPortStat"
            << "{\"PortNumber\":1,\"PortList\":[{\"PortId\":5,\"PortName\":\"E\",\"RxPkts\":1,\"RxPktsDrop\":2,"
               "\"RxBytesL\":4294967295,\"RxBytesH\":1,\"RxRate\":3,\"RxPps\":4,\"TxPkts\":5,\"TxPktsDrop\":6,"
               "\"TxBytesL\":7,\"TxBytesH\":8,\"TxRate\":9,\"TxPps\":10}]}"
            << 0 << "5|E|1|2|4294967295|1|5|6|7|8|3|4|9|10";
        // A text BondType "x" is read as 0 without failing the call, while the missing LinkStatus
        // below fails it.
        const QString cfg = "{\"PortId\":6,\"PortName\":\"F\",\"BondType\":\"x\",\"PortType\":1,\"IsShutdown\":1,"
                               "\"LinkStatus\":0,\"SpeedCfg\":1000,\"DuplexCfg\":2,\"FlowControlCfg\":1,\"IsUpLink\":0,\"IsBond\":1}";
        QTest::newRow("port configuration, BondType text") << "getSwitchPortInfo" << "{\"PortNumber\":1,\"PortList\":[" + cfg + "]}"
                                                           << 0 << "6|F|0|1|1|0|1000|2|1|0|1";
        QTest::newRow("port configuration without LinkStatus")
            << "getSwitchPortInfo"
            << "{\"PortNumber\":1,\"PortList\":[" + QString(cfg).replace("\"LinkStatus\":0,", "") + "]}" << 60002 << "";
        // The empty data column selects the envelope without Data in readData.
        QTest::newRow("Data given as text") << "getSwitchPortInfo"
                                            << QString() << 60002 << "";

        // A boolean NTP flag fails before anything is written, so the preset "7||" remains.
        QTest::newRow("time NTP flag boolean")
            << "getSwitchTime" << "{\"IsNtpEnable\":true,\"NtpServer\":\"\",\"CurrentTime\":\"2026-01-01 00:00:00\"}" << 60002
            << "7||";
        // A numeric time fails after the flag and server are written, giving "1|n|".
        QTest::newRow("time as a number") << "getSwitchTime" << "{\"IsNtpEnable\":1,\"NtpServer\":\"n\",\"CurrentTime\":5}"
                                          << 60002 << "1|n|";

        const QString loop = "{\"PortId\":1,\"PortName\":\"A\",\"IsEnable\":1,\"IsBlock\":0}";
        QTest::newRow("loopback none") << "getSwitchPortLoopback" << "{\"PortNumber\":0,\"PortList\":[]}" << 0 << "";
        QTest::newRow("loopback none without list") << "getSwitchPortLoopback" << "{\"PortNumber\":0}" << 60002 << "";
        // With a count of 3 and two entries, both are appended before the 60002.
        QTest::newRow("loopback count above list") << "getSwitchPortLoopback"
                                                   << "{\"PortNumber\":3,\"PortList\":[" + loop + "," + loop + "]}" << 60002
                                                   << "1|A|1|0;1|A|1|0";
        QTest::newRow("loopback IsBlock text")
            << "getSwitchPortLoopback"
            << "{\"PortNumber\":1,\"PortList\":[" + QString(loop).replace("\"IsBlock\":0", "\"IsBlock\":\"0\"") + "]}" << 60002
            << "";

        // Empty lists and Direction 0 are all written, so the preset 9 is replaced.
        QTest::newRow("mirror none") << "getSwitchMirror"
                                     << "{\"MirrorSrcPortList\":[],\"MirrorObservePortList\":[],\"Direction\":0}" << 0 << "||0";
        // The source list is read, the numeric observe list fails, and Direction keeps its preset
        // 9.
        QTest::newRow("mirror observe list a number")
            << "getSwitchMirror" << "{\"MirrorSrcPortList\":[3,5],\"MirrorObservePortList\":8,\"Direction\":2}" << 60002
            << "3,5||9";
        // Both lists are read, the missing Direction fails, and the 9 remains.
        QTest::newRow("mirror without direction")
            << "getSwitchMirror" << "{\"MirrorSrcPortList\":[3],\"MirrorObservePortList\":[8]}" << 60002 << "3|8|9";

        const QString mac = "{\"Id\":7,\"Mac\":\"m\",\"Type\":1,\"PortId\":2,\"PortName\":\"B\"}";
        // A count of 0 reads nothing even though one entry is present, and the call succeeds.
        QTest::newRow("MAC none") << "getSwitchMacTable" << "{\"MacNumber\":0,\"MacList\":[" + mac + "]}" << 0 << "";
        QTest::newRow("MAC count below list") << "getSwitchMacTable"
                                              << "{\"MacNumber\":2,\"MacList\":[" + mac + "," + mac + "," + mac + "]}" << 0
                                              << "7||m||1|2|B;7||m||1|2|B";
        // With a count of 4 and three entries, all three are appended and the call fails.
        QTest::newRow("MAC count above list") << "getSwitchMacTable"
                                              << "{\"MacNumber\":4,\"MacList\":[" + mac + "," + mac + "," + mac + "]}"
                                              << 60002 << "7||m||1|2|B;7||m||1|2|B;7||m||1|2|B";
        QTest::newRow("MAC address a number")
            << "getSwitchMacTable" << "{\"MacNumber\":1,\"MacList\":[" + QString(mac).replace("\"m\"", "12") + "]}" << 60002
            << "";

        QTest::newRow("trunks none") << "getSwitchTrunk" << "{\"AggListNumber\":0,\"AggList\":[]}" << 0 << "";
        // An empty member list is valid and prints "4:".
        QTest::newRow("trunk without members")
            << "getSwitchTrunk" << "{\"AggListNumber\":1,\"AggList\":[{\"AggId\":4,\"MemberPortIdList\":[]}]}" << 0 << "4:";
        QTest::newRow("trunks count above list")
            << "getSwitchTrunk" << "{\"AggListNumber\":2,\"AggList\":[{\"AggId\":1,\"MemberPortIdList\":[2,3]}]}" << 60002
            << "1:2,3";

        // A zero count reads no VLAN, and the preset 5 stays before the slash.
        QTest::newRow("VLANs none") << "getSwitchVlan" << "{\"VlanNumber\":0,\"VlanIdList\":[{\"VlanId\":1,\"IsUsed\":1}]}"
                                    << 0 << "5/";
        QTest::newRow("VLANs count below list")
            << "getSwitchVlan"
            << "{\"VlanNumber\":2,\"VlanIdList\":[{\"VlanId\":1,\"IsUsed\":1},{\"VlanId\":2,\"IsUsed\":0},{\"VlanId\":3,"
               "\"IsUsed\":0}]}"
            << 0 << "5/1,1;2,0";
        QTest::newRow("VLANs count above list")
            << "getSwitchVlan" << "{\"VlanNumber\":3,\"VlanIdList\":[{\"VlanId\":1,\"IsUsed\":1},{\"VlanId\":2,\"IsUsed\":0}]}"
            << 60002 << "5/1,1;2,0";
        // A missing IsUsed fails and appends nothing, leaving "5/".
        QTest::newRow("VLAN without IsUsed") << "getSwitchVlan" << "{\"VlanNumber\":1,\"VlanIdList\":[{\"VlanId\":1}]}"
                                             << 60002 << "5/";

        const QString pv = "{\"Id\":3,\"PortName\":\"C\",\"BondType\":2,\"PortType\":1,\"VlanType\":2,\"NativeVlan\":1,"
                              "\"PermitVlan\":[10,20]}";
        QTest::newRow("port VLANs") << "getSwitchPortVlan" << "{\"PortVlanNumber\":1,\"PortVlanList\":[" + pv + "]}" << 0
                                    << "3|C|2|1|2|1|10,20";
        QTest::newRow("port VLAN permits none")
            << "getSwitchPortVlan"
            << "{\"PortVlanNumber\":1,\"PortVlanList\":[" + QString(pv).replace("[10,20]", "[]") + "]}" << 0 << "3|C|2|1|2|1|";
        // A null BondType reads as 0, as in the port list.
        QTest::newRow("port VLAN BondType null")
            << "getSwitchPortVlan"
            << "{\"PortVlanNumber\":1,\"PortVlanList\":[" + QString(pv).replace("\"BondType\":2", "\"BondType\":null") + "]}"
            << 0 << "3|C|0|1|2|1|10,20";
        // PermitVlan must be an array: a single number fails, as does the missing key in the next
        // row.
        QTest::newRow("port VLAN permits a number")
            << "getSwitchPortVlan"
            << "{\"PortVlanNumber\":1,\"PortVlanList\":[" + QString(pv).replace("[10,20]", "10") + "]}" << 60002 << "";
        QTest::newRow("port VLAN without permits")
            << "getSwitchPortVlan"
            << "{\"PortVlanNumber\":1,\"PortVlanList\":[" + QString(pv).replace(",\"PermitVlan\":[10,20]", "") + "]}"
            << 60002 << "";

        const QString car = "{\"PortId\":1,\"PortName\":\"A\",\"RxCar\":0,\"TxCar\":20}";
        QTest::newRow("rate limits none") << "getSwitchPortCar" << "{\"PortNumber\":0,\"PortList\":[" + car + "]}" << 0
                                          << "";
        QTest::newRow("rate limits count above list")
            << "getSwitchPortCar" << "{\"PortNumber\":4,\"PortList\":[" + car + "," + car + "," + car + "]}" << 60002
            << "1|A|0|20;1|A|0|20;1|A|0|20";

        // The counts these readers compare as unsigned: -1 is far above any list, so the read fails
        // (60002) instead of showing an empty page. The port, loopback and PoE counts stay signed.
        const QString stormPort = "{\"PortId\":1,\"PortName\":\"A\"}";
        QTest::newRow("MAC count -1") << "getSwitchMacTable" << "{\"MacNumber\":-1,\"MacList\":[" + mac + "]}"
                                      << 60002 << "7||m||1|2|B";
        QTest::newRow("trunk count -1")
            << "getSwitchTrunk" << "{\"AggListNumber\":-1,\"AggList\":[{\"AggId\":1,\"MemberPortIdList\":[2,3]}]}"
            << 60002 << "1:2,3";
        QTest::newRow("VLAN count -1") << "getSwitchVlan"
                                       << "{\"VlanNumber\":-1,\"VlanIdList\":[{\"VlanId\":1,\"IsUsed\":1}]}" << 60002
                                       << "5/1,1";
        QTest::newRow("port VLAN count -1") << "getSwitchPortVlan"
                                            << "{\"PortVlanNumber\":-1,\"PortVlanList\":[" + pv + "]}" << 60002
                                            << "3|C|2|1|2|1|10,20";
        QTest::newRow("rate limit count -1") << "getSwitchPortCar" << "{\"PortNumber\":-1,\"PortList\":[" + car + "]}"
                                             << 60002 << "1|A|0|20";
        // What the failed read leaves: the lists before the refused one (the caller drops them all).
        const QMap<QString, QString> decoded = {
            {"Bc", "5|-1|0|0|1:A||"}, {"Mc", "5|1|-1|0|1:A|1:A|"}, {"Uc", "5|1|1|-1|1:A|1:A|1:A"}};
        for (const char *kind : {"Bc", "Mc", "Uc"}) {
            QString body = "{\"Rate\":5,\"PortBcNumber\":1,\"PortBcList\":[" + stormPort + "],\"PortMcNumber\":1,"
                           "\"PortMcList\":[" + stormPort + "],\"PortUcNumber\":1,\"PortUcList\":[" + stormPort + "]}";
            // Turns only the chosen kind's count into -1. The other two keep 1.
            body.replace(QString("\"Port%1Number\":1").arg(kind), QString("\"Port%1Number\":-1").arg(kind));
            QTest::newRow(qPrintable(QString("storm %1 count -1").arg(kind))) << "getSwitchPortStorm" << body << 60002
                                                                              << decoded[kind];
        }
        // A signed -1 reads as no entries, so the call succeeds with nothing appended even though
        // the list holds a port.
        QTest::newRow("port count -1, signed") << "getSwitchPortList" << "{\"PortNumber\":-1,\"PortList\":[" + port1 + "]}"
                                               << 0 << "";
        QTest::newRow("loopback count -1, signed") << "getSwitchPortLoopback"
                                                   << "{\"PortNumber\":-1,\"PortList\":[" + loop + "]}" << 0 << "";
        QTest::newRow("poe count -1, signed") << "getSwitchPoe"
                                              << "{\"PortNumber\":-1,\"totalPower\":9,\"PortList\":[" + poe1 + "]}" << 0
                                              << "total=9;";

        QTest::newRow("isolation") << "getSwitchPortIsolate" << "{\"PortIsolateStatus\":1}" << 0 << "1";
        QTest::newRow("extend mode off") << "getSwitchExtendMode" << "{\"IsEnable\":0}" << 0 << "0";
        // An empty object leaves the preset -1 and fails with 60002.
        QTest::newRow("extend mode missing") << "getSwitchExtendMode" << "{}" << 60002 << "-1";
    }
    void readData()
    {
        QFETCH(QString, name);
        QFETCH(QString, data);
        QFETCH(int, result);
        QFETCH(QString, decoded);
        // Without Data the reply's ResponseString stands in, and that is no object.
        scriptBody(pathOf(name), data.isEmpty() ? std::string("{\"Response\":{\"ResponseCode\":0,\"ResponseString\":"
                                                              "\"ok\",\"StatusCode\":0}}")
                                                : dataEnvelope(data.toStdString()));
        // Nothing is cleared here. Each row runs after init has reset the state and logged in
        // again.
        const Outcome got = callEndpoint(name, ip, auth);
        QCOMPARE(got.result, result);
        QCOMPARE(got.decoded, decoded);
    }

    // Readers append to the given vector rather than replacing it. Two port list reads give four
    // entries, the third being port 1 again. A vector holding one default record gains the
    // neighbour after it, so its first Ip stays empty.
    void readersAppend()
    {
        std::vector<PORT_INFO_S> ports;
        QCOMPARE(getSwitchPortList(ip, auth, &ports), 0);
        QCOMPARE(getSwitchPortList(ip, auth, &ports), 0);
        QCOMPARE(ports.size(), size_t(4));
        QCOMPARE(ports[2].PortId, 1);
        std::vector<SW_NEIGHBOR_INFO_S> neighbours(1);
        QCOMPARE(getSwitchNeighbour(ip, auth, &neighbours), 0);
        QCOMPARE(neighbours.size(), size_t(2));
        QVERIFY(neighbours[0].Ip.empty());
    }

    // What one call changes is what the next call reads.
    void setThenGet()
    {
        QCOMPARE(editSwitchName(ip, auth, "floor-2"), 0);
        SW_SYSTEM_INFO_S info;
        QCOMPARE(getSwitchInfo(ip, auth, &info), 0);
        QCOMPARE(text(info.HostName), QStringLiteral("floor-2"));

        SW_SET_POE_S off;
        off.PortIdList = {1};
        off.IsPoe = 0;
        QCOMPARE(setSwitchPoe(ip, auth, off), 0);
        std::vector<SW_PORT_POE_INFO_S> poe;
        uint32_t total = 0;
        QCOMPARE(getSwitchPoe(ip, auth, &poe, &total), 0);
        QCOMPARE(poe.size(), size_t(2));
        // After PoE is turned off for port 1, its record reads shut down with power 0. Port 2 is
        // unaffected.
        QVERIFY(poe[0].IsShutdown);
        QCOMPARE(poe[0].power, 0);
        QVERIFY(!poe[1].IsShutdown);

        std::vector<SW_PORT_CONFIG_S> ports;
        QCOMPARE(getSwitchPortInfo(ip, auth, &ports), 0);
        // Only port 1's read configuration is sent back, with speed 10 and shutdown set.
        ports.resize(1);
        ports[0].SpeedCfg = 10;
        ports[0].IsShutdown = 1;
        QCOMPARE(setSwitchPortInfo(ip, auth, ports), 0);
        // Shutting the last port that is still up is refused.
        std::vector<SW_PORT_CONFIG_S> last;
        QCOMPARE(getSwitchPortInfo(ip, auth, &last), 0);
        QCOMPARE(last[0].SpeedCfg, 10u);
        QCOMPARE(last[0].IsShutdown, 1);
        QCOMPARE(last[0].LinkStatus, 0);
        // With port 1 shut, only port 2 is left. Shutting it as well is refused with 60202.
        last.erase(last.begin());
        last[0].IsShutdown = 1;
        QCOMPARE(setSwitchPortInfo(ip, auth, last), 60202);

        QCOMPARE(resetSwitchPortStat(ip, auth), 0);
        std::vector<SW_PORT_STAT_S> stats;
        QCOMPARE(getSwitchPortStat(ip, auth, &stats), 0);
        QCOMPARE(stats.size(), size_t(2));
        // Port 2 had nonzero counters, including RxBytesH 2. After the reset both read 0.
        QCOMPARE(stats[1].RxPkts, 0u);
        QCOMPARE(stats[1].RxBytesH, 0u);

        SW_NET_INFO_S net;
        net.Ip = "127.0.0.9";
        net.NetMask = "255.255.255.0";
        net.GateWay = "127.0.0.1";
        net.DNS = "127.0.0.1";
        net.Vlan = 5;
        QCOMPARE(editSwitchMgtIP(ip, auth, net), 0);
        QCOMPARE(getSwitchInfo(ip, auth, &info), 0);
        QCOMPARE(text(info.Ip), QStringLiteral("127.0.0.9"));
        // Besides the address, the management VLAN from the request lands in the switch state.
        QCOMPARE(fake.state().vlan, 5);

        // After a password change the old one no longer passes, the new one does.
        const std::string newHex = md5Hex("n3w-Pass");
        // A wrong current password is refused with 60093 and changes nothing, so the next call
        // with the right one succeeds.
        QCOMPARE(editSwitchPasswd(ip, auth, md5Hex("wrong"), newHex), 60093);
        QCOMPARE(editSwitchPasswd(ip, auth, kAdminHex, newHex), 0);
        // A successful change leaves auth.password at the old value. The next request fails with
        // 60093 until the caller stores the new hash.
        QCOMPARE(text(auth.password), QString(kAdminHex));
        int cpu = 0, mem = 0;
        QCOMPARE(getSwitchSystemStatus(ip, auth, &cpu, &mem), 60093);
        auth.password = newHex;
        QCOMPARE(getSwitchSystemStatus(ip, auth, &cpu, &mem), 0);
    }

    // The fake switch's marked mode, which the window tests rely on: readable texts carry the mark,
    // addresses and numbers do not, and the state keeps its own texts.
    void markedTexts()
    {
        fake.setMarkedTexts(true);
        const QString mark = QString::fromLatin1(kFakeMark);
        SW_SYSTEM_INFO_S info;
        std::vector<SW_NEIGHBOR_INFO_S> neighbours;
        std::vector<ONVIF_DEVICE_INFO_S> cameras;
        std::vector<SW_PORT_POE_INFO_S> poe;
        uint32_t total = 0;
        const int rcInfo = getSwitchInfo(ip, auth, &info);
        const int rcNeighbours = getSwitchNeighbour(ip, auth, &neighbours);
        const int rcCameras = getSwitchLinkDev(ip, auth, &cameras);
        const int rcPoe = getSwitchPoe(ip, auth, &poe, &total);
        fake.setMarkedTexts(false);
        QCOMPARE(rcInfo, 0);
        // Names, versions and the serial carry the mark. The MAC, the addresses and the numbers
        // come back unchanged.
        QCOMPARE(decode(info), QStringList({"fake-switch" + mark, "ZS-1008P" + mark, "V1.0" + mark, "1.0.0.1" + mark,
                                            "02:00:00:00:00:01", "127.0.0.1", "255.0.0.0", "127.0.0.254",
                                            "127.0.0.53", "SN000001" + mark, "93784", "0", "50", "0", "0"})
                                   .join('|'));
        QCOMPARE(rcNeighbours, 0);
        QCOMPARE(decodeAll(neighbours, [](const SW_NEIGHBOR_INFO_S &n) { return decode(n); }),
                 "127.0.0.7|02:00:00:00:00:07|SN7" + mark + "|ZS-2024" + mark + "|edge-7" + mark + "|2");
        QCOMPARE(rcCameras, 0);
        QCOMPARE(cameras.size(), size_t(1));
        QCOMPARE(text(cameras[0].HostName), "cam-1" + mark);
        QCOMPARE(text(cameras[0].Ip), QStringLiteral("127.0.1.1"));
        QCOMPARE(rcPoe, 0);
        QCOMPARE(text(poe[0].PortName), "GE1" + mark);
        // The stored host name has no mark, so marking changes only what is sent.
        QCOMPARE(fake.state().hostName, std::string("fake-switch"));
    }

    // Empty inputs are handled before any request is made. PoE returns 0 and prints one debug
    // line, while the port configuration setter returns 60002. The request list stays empty.
    void emptyListsSendNothing()
    {
        OutputCapture capture;
        QCOMPARE(setSwitchPoe(ip, auth, SW_SET_POE_S()), 0);
        const QByteArray out = capture.take();
        QCOMPARE(out, QByteArray("Debug setSwitchPoe port id list zero.\n"));
        QCOMPARE(setSwitchPortInfo(ip, auth, {}), 60002);
        QVERIFY(fake.requests().empty());
    }

    // Any null output pointer, including just one of getSwitchSystemStatus's two, is refused with
    // 60002 before a request is sent.
    void nullOutputsAreRefused()
    {
        QCOMPARE(getSwitchInfo(ip, auth, nullptr), 60002);
        int cpu = 0;
        QCOMPARE(getSwitchSystemStatus(ip, auth, &cpu, nullptr), 60002);
        QCOMPARE(getSwitchPortList(ip, auth, nullptr), 60002);
        QCOMPARE(getSwitchPoe(ip, auth, nullptr, nullptr), 60002);
        QVERIFY(fake.requests().empty());
    }

    // ClosedPort provides an address nobody listens on, so each call fails at connection time. The
    // resulting codes and reports differ by endpoint.
    void networkFailures()
    {
        const ClosedPort port;
        const std::string closed = port.address();
        QVERIFY(!closed.empty());
        OutputCapture capture;
        // The reset of the statistics reports its failure as a client failure, and only on the console.
        QCOMPARE(resetSwitchPortStat(closed, auth), 60001);
        const QByteArray resetOut = capture.take();
        // 7 is libcurl's couldn't-connect code. The reset prints it and logs no error line.
        QVERIFY(resetOut.startsWith("HTTP ERROR: 7\n"));
        QVERIFY(log.lines(CaptureLogger::Error).isEmpty());
        std::vector<PORT_INFO_S> ports;
        // These two calls report 60005 and each logs one error line, so the log holds exactly two.
        // The first names the network error with the full URL.
        QCOMPARE(getSwitchPortList(closed, auth, &ports), 60005);
        QCOMPARE(setSwitchPortInfo(closed, auth, {SW_PORT_CONFIG_S()}), 60005);
        const QStringList errors = log.lines(CaptureLogger::Error);
        QCOMPARE(errors.size(), 2);
        QCOMPARE(logText(errors[0], "getSwitchPortList"),
                 "URL[http://" + text(closed) + "/KELVOAPI/V1.0/Device/PortList] exec failed, network error");
    }

    // A reply delayed by 300 ms still completes, with the default CPU value 7, so the library's
    // timeout is longer than that delay.
    void slowSwitchStillAnswers()
    {
        fake.script("System/SystemStatus", FakeReply::delayed(std::chrono::milliseconds(300)));
        int cpu = 0, mem = 0;
        QCOMPARE(getSwitchSystemStatus(ip, auth, &cpu, &mem), 0);
        QCOMPARE(cpu, 7);
    }
};

// Builds main without a GUI application. The moc file included after it supplies the Q_OBJECT code
// for this class, which is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestRestEndpoints)
#include "tst_restendpoints.moc"
