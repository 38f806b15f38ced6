// The switch REST endpoints for maintenance (reboot, reset, address locks, clock) and the switch's
// features (loopback detection, mirror, isolation, MAC table, aggregation, extend mode, VLANs, rate
// limits, storm control). Each states its path, its body, its report texts and how it reads Data.
#include "devicemanage/deviceconfig.h"

#include "devicemanage/restrequest.h"

#include "core/logger_iface.h"

#include <boost/json.hpp>

namespace json = boost::json;
using restdata::asUnsigned;
using restdata::bondType;
using restdata::intArray;
using restdata::low;
using restdata::str;
using restdata::unsignedArray;
using zarnlog::printLine;

namespace {

// Sink and level values for the report lines below: kLog sends a line to the logger, kOut to
// standard output, and kInfo, kWarn and kError are the levels given as a line's third field.
constexpr RestSink kLog = RestSink::Log;
constexpr RestSink kOut = RestSink::Stdout;
constexpr int kInfo = 1;
constexpr int kWarn = 2;
constexpr int kError = 3;

// Report lines shared by several endpoints. {url}, {code} and {body} are filled from each request,
// so one template serves every path; the near-duplicates differ only in punctuation, and each
// endpoint uses the one whose text it reports.
const RestLine kAuthFailedErr{kLog, "URL[{url}] exec failed, auth failed with err[{code}]"};
const RestLine kFailedRetResp{kLog, "URL[{url}] exec FAILED, ret[{code}], resp[{body}]"};
const RestLine kAuthFailedRetResp{kLog, "URL[{url}] exec FAILED, auth failed, ret[{code}], resp[{body}]"};
const RestLine kWithAuthRetResp{kLog, "URL[{url}] exec FAILED with auth ret[{code}], resp[{body}]"};
const RestLine kWithAuthCommaRetResp{kLog, "URL[{url}] exec FAILED with auth, ret[{code}], resp[{body}]"};
const RestLine kRelogin{kLog, "URL[{url}] exec success with relogin", kWarn};
const RestLine kReloginDot{kLog, "URL[{url}] exec success with relogin.", kWarn};
const RestLine kOutAuthFailed{kOut, "{url} exec FAILED with auth[{code}]"};
const RestLine kOutAuthOk{kOut, "{url} exec success with auth"};

} // namespace

// ---- Maintenance ----

int rebootSwitch(const std::string &ip, SW_AUTH_INFO_S &auth)
{
    // Built once and shared by every call. After method, path and headers come the report lines,
    // which from their texts are: failure, a slot left empty throughout this file, auth failure,
    // success after re-login, and plain success.
    static const RestEndpoint ep{"POST", "/KELVOAPI/V1.0/System/Reboot", kJsonHeaders,
                                 {kLog, "URL[{url}] exec failed, ret[{code}], resp[{body}]"}, {}, kAuthFailedErr, {},
                                 {kLog, "URL[{url}] exec success, reboot switch.", kInfo}};
    // No reader is passed, so the outcome is restRequest's code and its report lines alone; the
    // reboot is sent with an empty body.
    return restRequest(REST_SITE, ip, auth, ep, std::string());
}

int recoverSwitch(const std::string &ip, SW_AUTH_INFO_S &auth)
{
    // A failure is echoed to standard output with the path and body instead of being logged;
    // success is logged at kInfo.
    static const RestEndpoint ep{"POST", "/KELVOAPI/V1.0/System/FactoryReset", kJsonHeaders,
                                 {kOut, "{path} resp: {body}"}, {}, kAuthFailedErr, {},
                                 {kLog, "URL[{url}] exec success, device reset.", kInfo}};
    return restRequest(REST_SITE, ip, auth, ep, std::string());
}

int getSwitchLockIP(const std::string &ip, SW_AUTH_INFO_S &auth, std::vector<std::string> *ips)
{
    // This read and the clock read use kNoJsonHeaders, while the feature endpoints' GETs further
    // down use kJsonHeaders.
    static const RestEndpoint ep{"GET", "/KELVOAPI/V1.0/System/IpLock", kNoJsonHeaders, {kOut, "{path}ERR:{body}"},
                                 {}, kAuthFailedErr, {}, {}};
    // Checked before any request, so a null output returns RC_PARAM and nothing is sent.
    if (!ips)
        return RC_PARAM;
    // The reader is given both the parsed data and the reply; the reply's firstBody is printed
    // when the list is malformed.
    return restRequest(REST_SITE, ip, auth, ep, std::string(), [&](const json::object &data, const RestReply &reply) {
        const std::string path = ep.path;
        int64_t number = 0;
        // When IpNumber cannot be read as an integer, the read fails with RC_PARAM before IpList
        // is looked at.
        if (!restdata::i64(data, "IpNumber", number))
            return int(RC_PARAM);
        // IpNumber only tells whether there is a list; the list is read whole, whichever reply it came in.
        if (static_cast<uint32_t>(number) != 0) {
            // If the count is nonzero but IpList is absent or is not an array, the path and first
            // body are printed and the result is RC_CLIENT.
            const json::value *list = data.if_contains("IpList");
            if (!list || !list->is_array()) {
                printLine(path + "ERR:" + reply.firstBody);
                return int(RC_CLIENT);
            }
            // An empty array returns RC_OK at once, without printing the count line below.
            if (list->get_array().empty())
                return int(RC_OK);
            // Addresses are appended to whatever *ips already holds. An element that is not an
            // object, or has no readable Ip, stops the read with RC_PARAM, and the addresses
            // before it stay in *ips.
            for (const json::value &e : list->get_array()) {
                std::string address;
                if (!e.is_object() || !str(e.get_object(), "Ip", address))
                    return int(RC_PARAM);
                ips->push_back(address);
            }
        }
        // The count printed is the vector's size, so it includes entries the caller passed in.
        // With IpNumber 0 this line is printed without IpList being read.
        printLine(path + ", dev num: " + std::to_string(ips->size()));
        return int(RC_OK);
    });
}

int unlockSwitchIP(const std::string &ip, SW_AUTH_INFO_S &auth, std::vector<std::string> ips, int isAll)
{
    static const RestEndpoint ep{"POST", "/KELVOAPI/V1.0/System/IpUnlock", kJsonHeaders,
                                 {kOut, "{path} resp: {body}"}, {}, kAuthFailedErr, {}, {}};
    // Both fields are always sent; an empty ips gives an empty IpList next to IsAll.
    json::array list;
    for (const std::string &address : ips)
        list.emplace_back(address);
    json::object body;
    body["IsAll"] = asUnsigned(isAll);
    body["IpList"] = std::move(list);
    return restRequest(REST_SITE, ip, auth, ep, restJson(body));
}

int getSwitchTime(const std::string &ip, SW_AUTH_INFO_S &auth, SW_TIME_INFO_S *info)
{
    static const RestEndpoint ep{"GET", "/KELVOAPI/V1.0/System/Time", kNoJsonHeaders, {kOut, "{path}ERR:{body}"},
                                 {}, kAuthFailedErr, {}, {}};
    if (!info)
        return RC_PARAM;
    return restRequest(REST_SITE, ip, auth, ep, std::string(), [&](const json::object &data, const RestReply &reply) {
        // The three fields are read in order with short-circuiting. A failure returns RC_PARAM,
        // and any field read before it has already been written into *info.
        if (!low(data, "IsNtpEnable", info->IsNtpEnable) || !str(data, "NtpServer", info->NtpServer)
            || !str(data, "CurrentTime", info->time))
            return int(RC_PARAM);
        // The summary line is printed only for a reply that did not come after a recall.
        if (!reply.afterRecall)
            printLine(std::string(ep.path) + ", time: " + info->time + ", is ntp: " + std::to_string(info->IsNtpEnable));
        return int(RC_OK);
    });
}

int editSwitchClock(const std::string &ip, SW_AUTH_INFO_S &auth, const SW_TIME_INFO_S &info)
{
    static const RestEndpoint ep{"POST", "/KELVOAPI/V1.0/System/TimeSet", kJsonHeaders,
                                 {kOut, "{path} resp: {body}"}, {}, kAuthFailedErr, {}, {}};
    // The time is read from CurrentTime but written as Time; IsNtpEnable goes as a signed integer.
    json::object body;
    body["IsNtpEnable"] = static_cast<int64_t>(info.IsNtpEnable);
    body["NtpServer"] = info.NtpServer;
    body["Time"] = info.time;
    return restRequest(REST_SITE, ip, auth, ep, restJson(body));
}

// ---- Loopback detection ----

int getSwitchPortLoopback(const std::string &ip, SW_AUTH_INFO_S &auth, std::vector<SW_PORT_LOOPBACK_S> *records)
{
    // Built per call instead of static, because recallOkAfterRead is assigned after construction.
    RestEndpoint ep{"GET", "/KELVOAPI/V1.0/Device/LoopbackDetection", kJsonHeaders, kFailedRetResp, {},
                    kAuthFailedRetResp, {}, {}};
    ep.recallOkAfterRead = kRelogin;
    // The endpoint is built before this check, but a null records still returns RC_PARAM without
    // sending anything.
    if (!records)
        return RC_PARAM;
    return restRequest(REST_SITE, ip, auth, ep, std::string(), [&](const json::object &data) {
        return restdata::result(restdata::list(data, "PortNumber", "PortList", [&](const json::object &e) {
            // A record is appended only after PortId, PortName, IsEnable and IsBlock have all been
            // read; otherwise the callback returns false and the record is not appended.
            SW_PORT_LOOPBACK_S rec;
            if (!low(e, "PortId", rec.PortId) || !str(e, "PortName", rec.PortName) || !low(e, "IsEnable", rec.IsEnable)
                || !low(e, "IsBlock", rec.IsBlock))
                return false;
            records->push_back(rec);
            return true;
        }));
    });
}

int setSwitchPortLoopback(const std::string &ip, SW_AUTH_INFO_S &auth, const std::vector<int> &portIds,
                          int *isEnable)
{
    static const RestEndpoint ep{"POST",
                                 "/KELVOAPI/V1.0/Device/SetLoopbackDetection",
                                 kJsonHeaders,
                                 kFailedRetResp,
                                 {},
                                 kAuthFailedRetResp,
                                 kReloginDot,
                                 {kLog, "URL[{url}] exec success, set port loopback.", kInfo}};
    // isEnable is a pointer only for this null check. Every port in portIds is sent with the same
    // IsEnable value.
    if (!isEnable)
        return RC_PARAM;
    json::object body;
    body["PortIdList"] = unsignedArray(portIds);
    body["IsEnable"] = static_cast<int64_t>(*isEnable);
    return restRequest(REST_SITE, ip, auth, ep, restJson(body));
}

// ---- Mirror, isolation, MAC table ----

int getSwitchMirror(const std::string &ip, SW_AUTH_INFO_S &auth, SW_MIRROR_INFO_S *mirror)
{
    // This endpoint gives no text for the failure line, and its auth-failure text carries the code
    // without the body.
    static const RestEndpoint ep{"GET", "/KELVOAPI/V1.0/Device/MirrorInfo", kJsonHeaders, {}, {},
                                 {kLog, "URL[{url}] exec FAILED, auth failed, ret[{code}]"}, {}, {}};
    if (!mirror)
        return RC_PARAM;
    return restRequest(REST_SITE, ip, auth, ep, std::string(), [&](const json::object &data) {
        // The reads are chained with &&, so a failed source list leaves ObservePortIdList and
        // Direction untouched.
        return restdata::result(intArray(data, "MirrorSrcPortList", mirror->SrcPortIdList)
                          && intArray(data, "MirrorObservePortList", mirror->ObservePortIdList)
                          && low(data, "Direction", mirror->Direction));
    });
}

int setSwitchMirror(const std::string &ip, SW_AUTH_INFO_S &auth, const SW_MIRROR_INFO_S &mirror)
{
    // The failure text here carries only the body, and the auth-failure text only the code.
    static const RestEndpoint ep{"POST",
                                 "/KELVOAPI/V1.0/Device/AddMirror",
                                 kJsonHeaders,
                                 {kLog, "URL[{url}] exec FAILED, resp[{body}]"},
                                 {},
                                 {kLog, "URL[{url}] exec FAILED with auth ret[{code}]"},
                                 {},
                                 {kLog, "URL[{url}] exec success, set mirror", kInfo}};
    json::object body;
    body["SrcPortIdList"] = unsignedArray(mirror.SrcPortIdList);
    body["ObservePortIdList"] = unsignedArray(mirror.ObservePortIdList);
    body["Direction"] = asUnsigned(mirror.Direction);
    return restRequest(REST_SITE, ip, auth, ep, restJson(body));
}

int delSwitchMirror(const std::string &ip, SW_AUTH_INFO_S &auth)
{
    static const RestEndpoint ep{"POST",
                                 "/KELVOAPI/V1.0/Device/DelMirror",
                                 kJsonHeaders,
                                 {kLog, "URL[{url}] exec FAILED,ret[{code}], resp[{body}]"},
                                 {},
                                 kWithAuthRetResp,
                                 kReloginDot,
                                 {kLog, "URL[{url}] exec success, delete mirror", kInfo}};
    // Deletion takes no selector; the request body is empty.
    return restRequest(REST_SITE, ip, auth, ep, std::string());
}

int getSwitchPortIsolate(const std::string &ip, SW_AUTH_INFO_S &auth, int *isolate)
{
    // One text reports both a plain failure and an auth failure, and a success after re-login is
    // logged at kWarn.
    static const RestEndpoint ep{"GET", "/KELVOAPI/V1.0/Device/PortIsolateInfo", kJsonHeaders, kWithAuthRetResp, {},
                                 kWithAuthRetResp, kRelogin, {}};
    if (!isolate)
        return RC_PARAM;
    return restRequest(REST_SITE, ip, auth, ep, std::string(), [&](const json::object &data) {
        return restdata::result(low(data, "PortIsolateStatus", *isolate));
    });
}

int setSwitchPortIsolate(const std::string &ip, SW_AUTH_INFO_S &auth, const int &isolate)
{
    // Built per call because value, shown in the success line, changes with each call's isolate
    // setting.
    RestEndpoint ep{"POST", "/KELVOAPI/V1.0/Device/SetIsolate", kJsonHeaders, kFailedRetResp, {}, kWithAuthRetResp,
                    kRelogin, {kLog, "URL[{url}] exec success, set port isolate [{value}]", kInfo}};
    ep.value = std::to_string(isolate);
    json::object body;
    // Sent as a signed integer, so the int is passed through without conversion to unsigned.
    body["IsPortIsolate"] = static_cast<int64_t>(isolate);
    return restRequest(REST_SITE, ip, auth, ep, restJson(body));
}

int getSwitchMacTable(const std::string &ip, SW_AUTH_INFO_S &auth, std::vector<SW_MAC_INFO_S> *table)
{
    static const RestEndpoint ep{"GET", "/KELVOAPI/V1.0/Device/MacAddressInfo", kJsonHeaders, kFailedRetResp, {},
                                 kWithAuthRetResp, {}, {}};
    if (!table)
        return RC_PARAM;
    return restRequest(REST_SITE, ip, auth, ep, std::string(), [&](const json::object &data) {
        return restdata::result(restdata::list(data, "MacNumber", "MacList", [&](const json::object &e) {
            SW_MAC_INFO_S rec;
            // A row is kept only when all five fields read. Id, Type and PortId go through low,
            // while Mac and PortName go through str.
            if (!low(e, "Id", rec.Id) || !str(e, "Mac", rec.Mac) || !low(e, "Type", rec.Type)
                || !low(e, "PortId", rec.PortId) || !str(e, "PortName", rec.PortName))
                return false;
            table->push_back(rec);
            return true;
        }, false, true));
    });
}

int clearSwitchDynamicMac(const std::string &ip, SW_AUTH_INFO_S &auth)
{
    static const RestEndpoint ep{"POST", "/KELVOAPI/V1.0/Device/ClearDynamicMac", kJsonHeaders, kFailedRetResp, {},
                                 kWithAuthRetResp, kRelogin,
                                 {kLog, "URL[{url}] exec success, clear dynamic mac", kInfo}};
    return restRequest(REST_SITE, ip, auth, ep, std::string());
}

// ---- Link aggregation and extend mode ----

int getSwitchTrunk(const std::string &ip, SW_AUTH_INFO_S &auth, std::vector<SW_TRUNK_INFO_S> *trunks)
{
    static const RestEndpoint ep{"GET", "/KELVOAPI/V1.0/Device/AggInfo", kJsonHeaders, kFailedRetResp, {},
                                 kAuthFailedRetResp, kReloginDot, {}};
    if (!trunks)
        return RC_PARAM;
    return restRequest(REST_SITE, ip, auth, ep, std::string(), [&](const json::object &data) {
        return restdata::result(restdata::list(data, "AggListNumber", "AggList", [&](const json::object &e) {
            SW_TRUNK_INFO_S rec;
            // A trunk is its AggId plus its member ports; the ports are read from MemberPortIdList
            // into MemberPortList.
            if (!low(e, "AggId", rec.AggId) || !intArray(e, "MemberPortIdList", rec.MemberPortList))
                return false;
            trunks->push_back(rec);
            return true;
        }, false, true));
    });
}

int addSwitchTrunk(const std::string &ip, SW_AUTH_INFO_S &auth, const SW_TRUNK_INFO_S &trunk)
{
    RestEndpoint ep{"POST", "/KELVOAPI/V1.0/Device/AddAgg", kJsonHeaders, kFailedRetResp, {}, kAuthFailedRetResp,
                    kRelogin, {kLog, "URL[{url}] exec success, add trunk id[{value}]", kInfo}};
    // The AggId fills {value} in the success line; AggId 3 logs "add trunk id[3]".
    ep.value = std::to_string(trunk.AggId);
    json::object body;
    body["AggId"] = asUnsigned(trunk.AggId);
    // The add writes the members under MemberPortList, while the read takes them from
    // MemberPortIdList.
    body["MemberPortList"] = unsignedArray(trunk.MemberPortList);
    return restRequest(REST_SITE, ip, auth, ep, restJson(body));
}

int delSwitchTrunk(const std::string &ip, SW_AUTH_INFO_S &auth, const std::vector<int> &aggIds)
{
    // Reports here go to standard output. The failure text puts a dot before the code, so code 5
    // prints as "errcode:.5".
    static const RestEndpoint ep{"POST", "/KELVOAPI/V1.0/Device/DelAgg", kJsonHeaders,
                                 {kOut, "Failed to delete trunk errcode:.{code}"}, {}, kOutAuthFailed, kOutAuthOk,
                                 {kOut, "Succeed to delete trunk"}};
    json::object body;
    // Several trunks are deleted in one request; an empty aggIds sends an empty AggList.
    body["AggList"] = unsignedArray(aggIds);
    return restRequest(REST_SITE, ip, auth, ep, restJson(body));
}

int getSwitchExtendMode(const std::string &ip, SW_AUTH_INFO_S &auth, int *enable)
{
    // A success after re-login prints the auth-ok line, and a plain success prints nothing.
    static const RestEndpoint ep{"GET", "/KELVOAPI/V1.0/Device/ExtendModeInfo", kJsonHeaders,
                                 {kOut, "Failed to get extend mode info errcode:.{code}"}, {}, kOutAuthFailed,
                                 kOutAuthOk, {}};
    if (!enable)
        return RC_PARAM;
    return restRequest(REST_SITE, ip, auth, ep, std::string(),
                       [&](const json::object &data) { return restdata::result(low(data, "IsEnable", *enable)); });
}

int setSwitchExtendMode(const std::string &ip, SW_AUTH_INFO_S &auth, const int &enable)
{
    RestEndpoint ep{"POST", "/KELVOAPI/V1.0/Device/SetExtendMode", kJsonHeaders,
                    {kOut, "Failed to set extend mode errcode:.{code}"}, {}, kOutAuthFailed, kOutAuthOk,
                    {kOut, "Succeed to set extend mode {value}"}};
    // For example, enable 1 prints "Succeed to set extend mode 1".
    ep.value = std::to_string(enable);
    json::object body;
    body["IsEnable"] = static_cast<int64_t>(enable);
    return restRequest(REST_SITE, ip, auth, ep, restJson(body));
}

// ---- VLANs ----

int getSwitchVlan(const std::string &ip, SW_AUTH_INFO_S &auth, SW_VLAN_INFO_S *info)
{
    // Here kFailedRetResp fills the auth-failure slot while the failure slot is empty;
    // recallOkAfterRead is set per call, as in the loopback read.
    RestEndpoint ep{"GET", "/KELVOAPI/V1.0/Vlan/VlanInfo", kJsonHeaders, {}, {}, kFailedRetResp, {}, {}};
    ep.recallOkAfterRead = kRelogin;
    if (!info)
        return RC_PARAM;
    return restRequest(REST_SITE, ip, auth, ep, std::string(), [&](const json::object &data) {
        return restdata::result(restdata::list(data, "VlanNumber", "VlanIdList", [&](const json::object &e) {
            // Each element carries VlanId and IsUsed and is appended to info->VlanIdList without
            // clearing it first; no other field of *info is written.
            SW_VLAN_ID_S rec;
            if (!low(e, "VlanId", rec.VlanId) || !low(e, "IsUsed", rec.IsUsed))
                return false;
            info->VlanIdList.push_back(rec);
            return true;
        }, false, true));
    });
}

int setSwitchVlan(const std::string &ip, SW_AUTH_INFO_S &auth, int *enable)
{
    // Checked before the endpoint is built. Both the re-login line and the success line show the
    // new status through value.
    if (!enable)
        return RC_PARAM;
    RestEndpoint ep{"POST",
                    "/KELVOAPI/V1.0/Vlan/SetVlan",
                    kJsonHeaders,
                    kFailedRetResp,
                    {},
                    kWithAuthCommaRetResp,
                    {kLog, "URL[{url}] exec success with relogin, set vlan status[{value}]", kWarn},
                    {kLog, "URL[{url}] exec success, set vlan status[{value}]", kInfo}};
    ep.value = std::to_string(*enable);
    json::object body;
    body["IsVlanEnable"] = static_cast<int64_t>(*enable);
    return restRequest(REST_SITE, ip, auth, ep, restJson(body));
}

int addSwitchVlan(const std::string &ip, SW_AUTH_INFO_S &auth, unsigned int *vlanId)
{
    if (!vlanId)
        return RC_PARAM;
    RestEndpoint ep{"POST",
                    "/KELVOAPI/V1.0/Vlan/AddVlan",
                    kJsonHeaders,
                    kFailedRetResp,
                    {},
                    kWithAuthCommaRetResp,
                    {kLog, "URL[{url}] exec success with relogin, add vlan[{value}]", kWarn},
                    {kLog, "URL[{url}] exec success, add vlan[{value}]", kInfo}};
    ep.value = std::to_string(*vlanId);
    json::object body;
    // The id is widened to an unsigned 64-bit number, so the whole unsigned int range is sent
    // unchanged.
    body["VlanId"] = static_cast<uint64_t>(*vlanId);
    return restRequest(REST_SITE, ip, auth, ep, restJson(body));
}

int delSwitchVlan(const std::string &ip, SW_AUTH_INFO_S &auth, const std::vector<uint32_t> &vlanIds)
{
    RestEndpoint ep{"POST",
                    "/KELVOAPI/V1.0/Vlan/DelVlan",
                    kJsonHeaders,
                    kFailedRetResp,
                    {},
                    kAuthFailedRetResp,
                    {kLog, "URL[{url}] exec success with relogin, delete vlan [ {value}]", kError},
                    {kLog, "URL[{url}] exec success, delete vlan[ {value}]", kInfo}};
    // Each id is followed by a space: for {10, 20}, value is "10 20 " and the success line reads
    // "delete vlan[ 10 20 ]".
    for (uint32_t id : vlanIds)
        ep.value += std::to_string(id) + " ";
    json::object body;
    body["VlanIdList"] = unsignedArray(vlanIds);
    return restRequest(REST_SITE, ip, auth, ep, restJson(body));
}

int getSwitchPortVlan(const std::string &ip, SW_AUTH_INFO_S &auth, std::vector<SW_PORT_VLAN_S> *ports)
{
    static const RestEndpoint ep{"GET", "/KELVOAPI/V1.0/Vlan/PortVlanInfo", kJsonHeaders, {}, {},
                                 kAuthFailedRetResp, {}, {}};
    if (!ports)
        return RC_PARAM;
    return restRequest(REST_SITE, ip, auth, ep, std::string(), [&](const json::object &data) {
        return restdata::result(restdata::list(data, "PortVlanNumber", "PortVlanList", [&](const json::object &e) {
            SW_PORT_VLAN_S rec;
            // All seven fields must read for a port to be kept. The bond flag goes through
            // bondType and PermitVlan through intArray.
            if (!low(e, "Id", rec.Id) || !str(e, "PortName", rec.PortName) || !bondType(e, rec.BondType)
                || !low(e, "PortType", rec.PortType) || !low(e, "VlanType", rec.VlanType)
                || !low(e, "NativeVlan", rec.NativeVlan) || !intArray(e, "PermitVlan", rec.PermitVlan))
                return false;
            ports->push_back(rec);
            return true;
        }, false, true));
    });
}

int setSwitchPortVlan(const std::string &ip, SW_AUTH_INFO_S &auth, const SW_SET_PORT_VLAN_S &conf)
{
    static const RestEndpoint ep{"POST",
                                 "/KELVOAPI/V1.0/Vlan/SetPortVlan",
                                 kJsonHeaders,
                                 kFailedRetResp,
                                 {},
                                 kAuthFailedRetResp,
                                 {kLog, "URL[{url}] exec success with relogin, set port vlan.", kWarn},
                                 {kLog, "URL[{url}] exec success, set port vlan", kInfo}};
    json::array ports;
    // Each port goes out as an object with the lowercase keys id and is_bond, in PortIdList order.
    for (const SW_PORT_ID_S &p : conf.PortIdList) {
        json::object id;
        id["id"] = static_cast<uint64_t>(p.id);
        id["is_bond"] = static_cast<uint64_t>(p.is_bond);
        ports.emplace_back(std::move(id));
    }
    json::object body;
    body["PortIdList"] = std::move(ports);
    // The same VlanType, NativeVlan and PermitVlan apply to every listed port, and all are sent as
    // unsigned 64-bit values.
    body["VlanType"] = static_cast<uint64_t>(conf.VlanType);
    body["NativeVlan"] = static_cast<uint64_t>(conf.NativeVlan);
    body["PermitVlan"] = unsignedArray(conf.PermitVlan);
    return restRequest(REST_SITE, ip, auth, ep, restJson(body));
}

// ---- Rate limits and storm control ----

int getSwitchPortCar(const std::string &ip, SW_AUTH_INFO_S &auth, std::vector<SW_PORT_CAR_S> *cars)
{
    static const RestEndpoint ep{"GET", "/KELVOAPI/V1.0/Qos/PortCarInfo", kJsonHeaders,
                                 {kOut, "Failed to get port car info errcode:.{code}"}, {}, kOutAuthFailed, kOutAuthOk,
                                 {}};
    if (!cars)
        return RC_PARAM;
    return restRequest(REST_SITE, ip, auth, ep, std::string(), [&](const json::object &data) {
        return restdata::result(restdata::list(data, "PortNumber", "PortList", [&](const json::object &e) {
            SW_PORT_CAR_S rec;
            // A port is appended only when PortId, PortName, RxCar and TxCar all read.
            if (!low(e, "PortId", rec.PortId) || !str(e, "PortName", rec.PortName) || !low(e, "RxCar", rec.RxCar)
                || !low(e, "TxCar", rec.TxCar))
                return false;
            cars->push_back(rec);
            return true;
        }, false, true));
    });
}

int setSwitchPortCar(const std::string &ip, SW_AUTH_INFO_S &auth, const SW_SET_CAR_S &car)
{
    static const RestEndpoint ep{"POST", "/KELVOAPI/V1.0/Qos/SetPortCar", kJsonHeaders,
                                 {kOut, "Failed to set port car{code}"}, {}, kOutAuthFailed, kOutAuthOk,
                                 {kOut, "Succeed to set port car"}};
    // An empty port list returns RC_OK without contacting the switch; a debug line is printed
    // instead.
    if (car.PortIdList.empty()) {
        printLine("Debug setSwitchPortCar port id list zero.");
        return RC_OK;
    }
    // One debug line is printed per port before the request; port 4 prints "...to set port:4".
    for (uint32_t id : car.PortIdList)
        printLine("Debug setSwitchPortCar to set port:" + std::to_string(id));
    json::object body;
    body["PortIdList"] = unsignedArray(car.PortIdList);
    // Receive and transmit have separate enable flags and rates, all sent unsigned.
    body["IsRxEnable"] = static_cast<uint64_t>(car.IsRxEnable);
    body["IsTxEnable"] = static_cast<uint64_t>(car.IsTxEnable);
    body["RxRate"] = static_cast<uint64_t>(car.RxRate);
    body["TxRate"] = static_cast<uint64_t>(car.TxRate);
    return restRequest(REST_SITE, ip, auth, ep, restJson(body));
}

namespace {

// One kind's count (written first) and its first count ports.
bool stormList(const json::object &data, const char *countKey, const char *listKey, int32_t &count,
               std::vector<SW_STORM_PORT_S> &out)
{
    // The count is stored in the caller's field first, so it stays set even when the list read
    // below fails.
    if (!low(data, countKey, count))
        return false;
    return restdata::list(data, countKey, listKey, [&](const json::object &e) {
        SW_STORM_PORT_S rec;
        if (!low(e, "PortId", rec.PortId) || !str(e, "PortName", rec.PortName))
            return false;
        // Ports are appended to out, which is not cleared beforehand.
        out.push_back(rec);
        return true;
    }, false, true);
}

} // namespace

int getSwitchPortStorm(const std::string &ip, SW_AUTH_INFO_S &auth, SW_STORM_INFO_S *storm)
{
    // Unlike the other reads in this file, its success line prints the whole reply body to
    // standard output.
    static const RestEndpoint ep{"GET", "/KELVOAPI/V1.0/Qos/StormControlInfo", kJsonHeaders,
                                 {kOut, "Failed to get port storm{code}"}, {}, kOutAuthFailed, kOutAuthOk,
                                 {kOut, "getSwitchPortStorm:resp: {body}"}};
    if (!storm)
        return RC_PARAM;
    return restRequest(REST_SITE, ip, auth, ep, std::string(), [&](const json::object &data) {
        // Rate is read first, then the broadcast, multicast and unicast lists, chained with &&.
        // The first failure stops the chain, so later kinds keep their previous counts and lists.
        return restdata::result(low(data, "Rate", storm->Rate)
                          && stormList(data, "PortBcNumber", "PortBcList", storm->PortBcNumber, storm->PortBcList)
                          && stormList(data, "PortMcNumber", "PortMcList", storm->PortMcNumber, storm->PortMcList)
                          && stormList(data, "PortUcNumber", "PortUcList", storm->PortUcNumber, storm->PortUcList));
    });
}

int setSwitchPortStorm(const std::string &ip, SW_AUTH_INFO_S &auth, const SW_SET_STORM_S &storm)
{
    // Built per call because value carries IsEnable into the success line; enabled prints
    // "stats:1".
    RestEndpoint ep{"POST", "/KELVOAPI/V1.0/Qos/SetStormControl", kJsonHeaders,
                    {kOut, "Failed to set port storm{code}"}, {}, kOutAuthFailed, kOutAuthOk,
                    {kOut, "Succeed to set port storm stats:{value}"}};
    ep.value = std::to_string(storm.IsEnable);
    json::object body;
    body["PortIdList"] = unsignedArray(storm.PortIdList);
    // One request applies a single Type, Rate and IsEnable to every listed port.
    body["Type"] = static_cast<uint64_t>(storm.Type);
    body["IsEnable"] = static_cast<uint64_t>(storm.IsEnable);
    body["Rate"] = static_cast<uint64_t>(storm.Rate);
    return restRequest(REST_SITE, ip, auth, ep, restJson(body));
}
