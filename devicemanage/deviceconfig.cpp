// The switch REST endpoints: system, PoE, neighbours and linked devices, ports. Each states its path,
// its body, its report texts and how it reads Data; restRequest does the rest.
#include "devicemanage/deviceconfig.h"

#include "devicemanage/restrequest.h"

#include "core/logger_iface.h"

#include <boost/json.hpp>

namespace json = boost::json;
using restdata::asUnsigned;
using restdata::bondType;
using restdata::low;
using restdata::str;
using restdata::unsignedArray;
using zarnlog::printLine;

namespace {

// Report texts shared by several endpoints below; each pairs a sink (the log or standard output)
// with a text whose braced names stand for the request's values.
const RestLine kExecFailedResp{RestSink::Log, "URL[{url}] exec failed, resp[{body}]"};
const RestLine kAuthFailedErr{RestSink::Log, "URL[{url}] exec failed, auth failed with err[{code}]"};
const RestLine kFailedWithAuthRet{RestSink::Log, "URL[{url}] exec FAILED with auth, ret[{code}]"};
// The one shared text that goes to standard output; it reports a success with auth.
const RestLine kSuccessWithAuth{RestSink::Stdout, "{url} exec success with auth"};

} // namespace

// Sends the new password under both NewPasswd and Password, next to CurrentPasswd; neither text is
// checked for emptiness here, so an empty new password goes to the switch as it is.
int editSwitchPasswd(const std::string &ip, SW_AUTH_INFO_S &auth, std::string currentPasswd,
                     const std::string &newPasswd)
{
    // A static local is built once, on the first call, and C++ makes that first construction
    // thread-safe; every later call reuses the same endpoint description.
    static const RestEndpoint ep{"POST", "/KELVOAPI/V1.0/System/SetPasswd", kJsonHeaders, kExecFailedResp, {},
                                 kAuthFailedErr, {}, {}};
    json::object body;
    body["CurrentPasswd"] = currentPasswd;
    body["NewPasswd"] = newPasswd;
    body["Password"] = newPasswd;
    return restRequest(REST_SITE, ip, auth, ep, restJson(body));
}

int getSwitchSystemStatus(const std::string &ip, SW_AUTH_INFO_S &auth, int *cpu, int *mem)
{
    static const RestEndpoint ep{"GET", "/KELVOAPI/V1.0/System/SystemStatus", kNoJsonHeaders, kExecFailedResp, {},
                                 kAuthFailedErr, {}, {}};
    // Null outputs are refused with RC_PARAM before any request is made, so such a call sends
    // nothing to the switch.
    if (!cpu || !mem)
        return RC_PARAM;
    return restRequest(REST_SITE, ip, auth, ep, std::string(), [&](const json::object &data) {
        // Both rates are read into locals and copied out only when both were read, so on RC_PARAM
        // *cpu and *mem keep whatever the caller had in them.
        int32_t cpuRate = 0;
        int32_t memRate = 0;
        if (!low(data, "CpuRate", cpuRate) || !low(data, "MemRate", memRate))
            return int(RC_PARAM);
        *cpu = cpuRate;
        *mem = memRate;
        return int(RC_OK);
    });
}

int getSwitchInfo(const std::string &ip, SW_AUTH_INFO_S &auth, SW_SYSTEM_INFO_S *out)
{
    static const RestEndpoint ep{"GET",
                                 "/KELVOAPI/V1.0/System/SystemInfo",
                                 kNoJsonHeaders,
                                 kExecFailedResp,
                                 {RestSink::Stdout, "{path} resp: {body}"},
                                 kAuthFailedErr,
                                 kSuccessWithAuth,
                                 {}};
    if (!out)
        return RC_PARAM;
    return restRequest(REST_SITE, ip, auth, ep, std::string(), [&](const json::object &data) {
        // Every key in this chain is required; && stops at the first one that is missing or of the
        // wrong type, and the whole read becomes RC_PARAM.
        const bool ok = str(data, "HostName", out->HostName) && str(data, "ProductModel", out->ProductModel)
            && str(data, "SystemVersion", out->SystemVersion) && str(data, "HWVersion", out->HWVersion)
            && str(data, "Mac", out->Mac) && str(data, "Ip", out->Ip) && str(data, "NetMask", out->NetMask)
            && str(data, "GateWay", out->GateWay) && str(data, "DNS", out->DNS)
            && str(data, "SystemSN", out->SystemSN) && low(data, "UpTime", out->UpTime)
            && low(data, "CloudLink", out->CloudLink) && restdata::flag(data, "is_dhcp", out->is_dhcp)
            && restdata::flag(data, "is_dns", out->is_dns);
        if (!ok)
            return int(RC_PARAM);
        // TopoPriority is optional: a reply without it leaves out->TopoPriority at its prior value
        // (50 for a fresh record), while a key that is present but unreadable fails the read.
        if (data.contains("TopoPriority") && !low(data, "TopoPriority", out->TopoPriority))
            return int(RC_PARAM);
        return int(RC_OK);
    });
}

int editSwitchName(const std::string &ip, SW_AUTH_INFO_S &auth, const std::string &hostName)
{
    // This endpoint's failure text logs only the reply body, without the URL.
    static const RestEndpoint ep{"POST", "/KELVOAPI/V1.0/System/SetHostname", kJsonHeaders,
                                 {RestSink::Log, "resp: {body}"}, {}, kAuthFailedErr, {}, {}};
    json::object body;
    body["HostName"] = hostName;
    return restRequest(REST_SITE, ip, auth, ep, restJson(body));
}

int editSwitchMgtIP(const std::string &ip, SW_AUTH_INFO_S &auth, const SW_NET_INFO_S &net)
{
    static const RestEndpoint ep{"POST", "/KELVOAPI/V1.0/System/SetMgtIp", kJsonHeaders,
                                 {RestSink::Stdout, "{path} resp: {body}"}, {}, kAuthFailedErr, {}, {}};
    json::object body;
    // The flags and the VLAN go out as unsigned JSON numbers and the address texts as strings,
    // with no check of their format here.
    body["IsDHCP"] = asUnsigned(net.IsDHCP);
    body["Ip"] = net.Ip;
    body["NetMask"] = net.NetMask;
    body["GateWay"] = net.GateWay;
    body["IsDNS"] = asUnsigned(net.IsDNS);
    body["DNS"] = net.DNS;
    body["Vlan"] = asUnsigned(net.Vlan);
    return restRequest(REST_SITE, ip, auth, ep, restJson(body));
}

int getSwitchPoe(const std::string &ip, SW_AUTH_INFO_S &auth, std::vector<SW_PORT_POE_INFO_S> *vec,
                 uint32_t *totalPower)
{
    // The PoE endpoints print their failure texts to standard output rather than to the log.
    static const RestEndpoint ep{"GET",
                                 "/KELVOAPI/V1.0/Device/PoeInfo",
                                 kJsonHeaders,
                                 {RestSink::Stdout, "Failed to get poe info errcode:.{code}"},
                                 {},
                                 {RestSink::Stdout, "{url} exec FAILED with auth[{code}]"},
                                 kSuccessWithAuth,
                                 {}};
    // Checked before the request, so neither output is touched when an argument is null.
    if (!vec || !totalPower)
        return RC_PARAM;
    return restRequest(REST_SITE, ip, auth, ep, std::string(), [&](const json::object &data) {
        // These numbers have always been taken whatever their JSON number type.
        int64_t count = 0;
        int64_t total = 0;
        // PortNumber, not the array's length, decides how many entries are read.
        if (!restdata::number(data, "PortNumber", count) || !restdata::number(data, "totalPower", total))
            return int(RC_PARAM);
        *totalPower = static_cast<uint32_t>(total);
        const json::value *list = data.if_contains("PortList");
        if (!list || !list->is_array())
            return int(RC_PARAM);
        const json::array &items = list->get_array();
        // Example: PortNumber 8 with ten entries reads the first eight and ignores the rest.
        // PortNumber 8 with six entries appends six records, then fails at i = 6 with RC_PARAM and
        // leaves those six in *vec. A PortNumber of 0 or below reads nothing and succeeds.
        for (int64_t i = 0; i < count; ++i) {
            // i is never negative inside the loop, so the cast to unsigned only serves the
            // comparison with size(); the bounds check comes before items is indexed.
            if (static_cast<uint64_t>(i) >= items.size() || !items[size_t(i)].is_object())
                return int(RC_PARAM);
            const json::object &e = items[size_t(i)].get_object();
            SW_PORT_POE_INFO_S rec;
            int64_t id = 0, status = 0, shutdown = 0, power = 0;
            if (!restdata::number(e, "PortId", id) || !str(e, "PortName", rec.PortName)
                || !restdata::number(e, "PoeStatus", status) || !restdata::number(e, "IsShutdown", shutdown)
                || !restdata::number(e, "Power", power))
                return int(RC_PARAM);
            // The 64-bit numbers are narrowed to 32 bits as they are; any nonzero IsShutdown
            // counts as shut down.
            rec.port_id = static_cast<int32_t>(id);
            rec.poe_status = static_cast<int32_t>(status);
            rec.IsShutdown = shutdown != 0;
            rec.power = static_cast<int32_t>(power);
            vec->push_back(rec);
            // Every accepted record is also printed to standard output.
            printLine("Succeed to get poe info port_id:." + std::to_string(rec.port_id) + " port_poe_info.poe_status"
                      + std::to_string(rec.poe_status) + " port_poe_info.power" + std::to_string(rec.power));
        }
        return int(RC_OK);
    });
}

int setSwitchPoe(const std::string &ip, SW_AUTH_INFO_S &auth, const SW_SET_POE_S &req)
{
    // Both a plain success and a success with auth are reported on standard output here.
    static const RestEndpoint ep{"POST",
                                 "/KELVOAPI/V1.0/Device/SetPoe",
                                 kJsonHeaders,
                                 {RestSink::Stdout, "Failed to set poe errcode:{code}"},
                                 {},
                                 {RestSink::Stdout, "{url} exec FAILED with auth[{code}]"},
                                 kSuccessWithAuth,
                                 {RestSink::Stdout, "Succeed to set poe"}};
    // An empty port list sends nothing and reports success.
    if (req.PortIdList.empty()) {
        printLine("Debug setSwitchPoe port id list zero.");
        return RC_OK;
    }
    // Each requested port id is printed before the request goes out.
    for (uint32_t id : req.PortIdList)
        printLine("Debug to set poe port_id: " + std::to_string(id));
    json::object body;
    body["PortIdList"] = unsignedArray(req.PortIdList);
    // IsPoe is passed through unchecked; the record's comment gives 1 for on and 0 for off.
    body["IsPoe"] = static_cast<uint64_t>(req.IsPoe);
    return restRequest(REST_SITE, ip, auth, ep, restJson(body));
}

int getSwitchNeighbour(const std::string &ip, SW_AUTH_INFO_S &auth, std::vector<SW_NEIGHBOR_INFO_S> *neighbours)
{
    static const RestEndpoint ep{"GET", "/KELVOAPI/V1.0/Device/AllTopoInfo", kJsonHeaders,
                                 {RestSink::Log, "URL[{url}] exec FAILED, resp: [{body}]"}, {}, kFailedWithAuthRet,
                                 {}, {}};
    if (!neighbours)
        return RC_PARAM;
    return restRequest(REST_SITE, ip, auth, ep, std::string(), [&](const json::object &data) {
        // The callback fills one record per list entry and returns false on any missing or
        // mistyped field, which hands restdata::list its verdict on that entry; records accepted
        // before a rejection stay appended to the caller's vector.
        const bool ok = restdata::list(
            data, "TotalNumber", "NeighborList",
            [&](const json::object &e) {
                SW_NEIGHBOR_INFO_S rec;
                if (!str(e, "Mac", rec.Mac) || !str(e, "Ip", rec.Ip) || !str(e, "Module", rec.Module)
                    || !str(e, "HostName", rec.HostName) || !str(e, "SN", rec.SN) || !low(e, "InPort", rec.InPort))
                    return false;
                neighbours->push_back(rec);
                return true;
            },
            true);
        // restdata::result turns the list's verdict into the code that this reader returns through
        // restRequest.
        return restdata::result(ok);
    });
}

int getSwitchLinkDev(const std::string &ip, SW_AUTH_INFO_S &auth, std::vector<ONVIF_DEVICE_INFO_S> *devices)
{
    // Unlike the neighbour read, this endpoint sends kNoJsonHeaders and passes one more flag to
    // restdata::list.
    static const RestEndpoint ep{"GET", "/KELVOAPI/V1.0/Device/OnvifDeviceInfo", kNoJsonHeaders,
                                 {RestSink::Stdout, "{path}ERR:{body}"}, {}, kFailedWithAuthRet, {}, {}};
    if (!devices)
        return RC_PARAM;
    return restRequest(REST_SITE, ip, auth, ep, std::string(), [&](const json::object &data) {
        const bool ok = restdata::list(
            data, "TotalNum", "OnvifDeviceList",
            [&](const json::object &e) {
                ONVIF_DEVICE_INFO_S rec;
                if (!str(e, "Mac", rec.Mac) || !str(e, "HostName", rec.HostName) || !str(e, "Ip", rec.Ip)
                    || !str(e, "NetMask", rec.NetMask) || !str(e, "GateWay", rec.GateWay)
                    || !str(e, "Manufactory", rec.Manufactory) || !str(e, "DeviceFamily", rec.DeviceFamily)
                    || !str(e, "DevSeqNumber", rec.DevSeqNumber) || !str(e, "SoftwareVersion", rec.SoftwareVersion)
                    || !low(e, "DeviceType", rec.DeviceType) || !low(e, "DevicePort", rec.DevicePort)
                    || !low(e, "ServerPort", rec.ServerPort) || !low(e, "InPort", rec.InPort)
                    || !str(e, "UpdateTime", rec.UpdateTime))
                    return false;
                devices->push_back(rec);
                return true;
            },
            true, true);
        return restdata::result(ok);
    });
}

int getSwitchPortList(const std::string &ip, SW_AUTH_INFO_S &auth, std::vector<PORT_INFO_S> *ports)
{
    // No text is given for a plain failure; only a failure with auth is reported, through
    // kFailedWithAuthRet.
    static const RestEndpoint ep{"GET", "/KELVOAPI/V1.0/Device/PortList", kJsonHeaders, {}, {}, kFailedWithAuthRet,
                                 {}, {}};
    if (!ports)
        return RC_PARAM;
    return restRequest(REST_SITE, ip, auth, ep, std::string(), [&](const json::object &data) {
        const bool ok = restdata::list(data, "PortNumber", "PortList", [&](const json::object &e) {
            PORT_INFO_S rec;
            // BondType goes through bondType rather than low; per the record's comment, a reply
            // without an integer there leaves the field at its prior value.
            if (!low(e, "PortId", rec.PortId) || !str(e, "PortName", rec.PortName) || !bondType(e, rec.BondType)
                || !low(e, "PortType", rec.PortType) || !low(e, "IsUpLink", rec.IsUpLink)
                || !low(e, "IsBondSupport", rec.IsBondSupport) || !low(e, "IsPoeSupport", rec.IsPoeSupport))
                return false;
            ports->push_back(rec);
            return true;
        });
        return restdata::result(ok);
    });
}

int getSwitchPortStat(const std::string &ip, SW_AUTH_INFO_S &auth, std::vector<SW_PORT_STAT_S> *stats)
{
    static const RestEndpoint ep{"GET",
                                 "/KELVOAPI/V1.0/Device/PortStatInfo",
                                 kJsonHeaders,
                                 {RestSink::Log, "URL[{url}] exec FAILED, resp[{body}]"},
                                 {},
                                 kFailedWithAuthRet,
                                 kSuccessWithAuth,
                                 {}};
    if (!stats)
        return RC_PARAM;
    return restRequest(REST_SITE, ip, auth, ep, std::string(), [&](const json::object &data) {
        const bool ok = restdata::list(data, "PortNumber", "PortList", [&](const json::object &e) {
            SW_PORT_STAT_S rec;
            // The byte counters arrive as separate L and H 32-bit halves, and each half is read
            // into its own field without being combined here.
            if (!low(e, "PortId", rec.PortId) || !str(e, "PortName", rec.PortName) || !low(e, "RxPkts", rec.RxPkts)
                || !low(e, "RxPktsDrop", rec.RxPktsDrop) || !low(e, "RxBytesL", rec.RxBytesL)
                || !low(e, "RxBytesH", rec.RxBytesH) || !low(e, "RxRate", rec.RxRate) || !low(e, "RxPps", rec.RxPps)
                || !low(e, "TxPkts", rec.TxPkts) || !low(e, "TxPktsDrop", rec.TxPktsDrop)
                || !low(e, "TxBytesL", rec.TxBytesL) || !low(e, "TxBytesH", rec.TxBytesH)
                || !low(e, "TxRate", rec.TxRate) || !low(e, "TxPps", rec.TxPps))
                return false;
            stats->push_back(rec);
            return true;
        });
        return restdata::result(ok);
    });
}

int resetSwitchPortStat(const std::string &ip, SW_AUTH_INFO_S &auth)
{
    // Not static: networkResult and logNetworkFailure are set on this copy after construction,
    // which the const static pattern of the other endpoints does not allow.
    RestEndpoint ep{"POST", "/KELVOAPI/V1.0/Device/RestPortStat", kJsonHeaders,
                    {RestSink::Log, "URL[{url}] exec FAILED, resp[{body}]"}, {}, kFailedWithAuthRet, {}, {}};
    // These two settings differ from every other endpoint in this file, which all leave them as
    // their initializers set them.
    ep.networkResult = RC_CLIENT;
    ep.logNetworkFailure = false;
    // The reset is a POST with an empty body.
    return restRequest(REST_SITE, ip, auth, ep, std::string());
}

int getSwitchPortInfo(const std::string &ip, SW_AUTH_INFO_S &auth, std::vector<SW_PORT_CONFIG_S> *ports)
{
    static const RestEndpoint ep{"GET", "/KELVOAPI/V1.0/Device/PortInfo", kJsonHeaders,
                                 {RestSink::Log, "URL[{url}] exec FAILED , resp[{body}]"}, {}, kFailedWithAuthRet,
                                 {}, {}};
    if (!ports)
        return RC_PARAM;
    return restRequest(REST_SITE, ip, auth, ep, std::string(), [&](const json::object &data) {
        const bool ok = restdata::list(data, "PortNumber", "PortList", [&](const json::object &e) {
            SW_PORT_CONFIG_S rec;
            if (!low(e, "PortId", rec.PortId) || !str(e, "PortName", rec.PortName) || !bondType(e, rec.BondType)
                || !low(e, "PortType", rec.PortType) || !low(e, "IsShutdown", rec.IsShutdown)
                || !low(e, "LinkStatus", rec.LinkStatus) || !low(e, "SpeedCfg", rec.SpeedCfg)
                || !low(e, "DuplexCfg", rec.DuplexCfg) || !low(e, "FlowControlCfg", rec.FlowControlCfg)
                || !low(e, "IsUpLink", rec.IsUpLink) || !low(e, "IsBond", rec.IsBond))
                return false;
            ports->push_back(rec);
            return true;
        });
        return restdata::result(ok);
    });
}

int setSwitchPortInfo(const std::string &ip, SW_AUTH_INFO_S &auth, const std::vector<SW_PORT_CONFIG_S> &ports)
{
    static const RestEndpoint ep{"POST",
                                 "/KELVOAPI/V1.0/Device/SetPortInfo",
                                 kJsonHeaders,
                                 {RestSink::Log, "URL[{url}] exec FAILED, resp[{body}]"},
                                 {},
                                 kFailedWithAuthRet,
                                 {},
                                 {RestSink::Stdout, "success set port info."}};
    // One request applies the first record's settings to every listed port: without a record there is
    // nothing to apply.
    if (ports.empty())
        return RC_PARAM;
    // Every record contributes its PortId and IsBond; is_bond is sent as a signed number and id as
    // an unsigned one.
    json::array ids;
    for (const SW_PORT_CONFIG_S &p : ports) {
        json::object id;
        id["id"] = static_cast<uint64_t>(p.PortId);
        id["is_bond"] = static_cast<int64_t>(p.IsBond);
        ids.emplace_back(std::move(id));
    }
    // Example: records {PortId 1, IsShutdown 0, Speed 100} and {PortId 2, IsShutdown 1, Speed
    // 1000} send PortIdList [{id 1}, {id 2}] with IsShutdown 0 and Speed 100; the second record's
    // own settings are ignored.
    const SW_PORT_CONFIG_S &first = ports.front();
    json::object body;
    body["PortIdList"] = std::move(ids);
    body["IsShutdown"] = static_cast<int64_t>(first.IsShutdown);
    body["Speed"] = static_cast<uint64_t>(first.SpeedCfg);
    body["Duplex"] = static_cast<uint64_t>(first.DuplexCfg);
    body["FlowControl"] = static_cast<uint64_t>(first.FlowControlCfg);
    return restRequest(REST_SITE, ip, auth, ep, restJson(body));
}
