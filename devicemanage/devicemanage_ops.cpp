// The device manager's operations on managed switches over their REST interface: add, delete,
// re-login, management address, refresh, linked devices, port names, the start-up pass and the
// status pass.
#include "devicemanage/devicemanage.h"

#include "core/localconfig.h"
#include "core/logger_iface.h"
#include "core/resultcode.h"
#include "devicemanage/deviceconfig.h"

#include <cctype>
#include <cstdio>

namespace {

// What a successful system-information read brings into a managed switch; identity fields only when
// asked (a refresh keeps serial, model and priority as they are).
void takeSystemInfo(ADDED_DEVICE_S &item, const SW_SYSTEM_INFO_S &info, bool identity)
{
    item.dev.netmask = info.NetMask;
    item.dev.gateway = info.GateWay;
    item.dev.dns = info.DNS;
    item.dev.isDhcp = info.is_dhcp ? 1 : 0;
    item.dev.isDns = info.is_dns ? 1 : 0;
    if (identity) {
        item.dev.serial = info.SystemSN;
        item.dev.model = info.ProductModel;
        item.dev.topoPriority = info.TopoPriority;
    }
}

ADDED_DEVICE_S *findByIp(std::vector<ADDED_DEVICE_S> &list, const std::string &ip)
{
    for (ADDED_DEVICE_S &item : list) {
        if (item.dev.ip == ip)
            return &item;
    }
    return nullptr;
}

// The first switch whose IP or MAC equals key, each switch tested on both before the next.
ADDED_DEVICE_S *findByIpOrMac(std::vector<ADDED_DEVICE_S> &list, const std::string &key)
{
    for (ADDED_DEVICE_S &item : list) {
        if (item.dev.ip == key || item.dev.mac == key)
            return &item;
    }
    return nullptr;
}

void saveList(const std::vector<ADDED_DEVICE_S> &list)
{
    CLocalConfig::getInstance()->saveSwList(list);
}

bool isAuthResult(int r)
{
    return r == RC_NOT_LOGGED_IN || r == RC_WRONG_PASSWORD || r == RC_LOCKED
        || r == RC_CHALLENGE || r == RC_STALE_NONCE;
}

// The state a failed login leaves: credentials the switch refused are not tried again by the
// status pass (2); anything else may be a passing fault (0).
int32_t stateAfterFailedLogin(int r)
{
    return isAuthResult(r) ? 2 : 0;
}

// Switches report their MAC in their own spelling; compared in one (lower case, colons).
std::string normalizedMac(const std::string &mac)
{
    std::string hex;
    for (char c : mac) {
        if (std::isxdigit(static_cast<unsigned char>(c)))
            hex.push_back(char(std::tolower(static_cast<unsigned char>(c))));
        else if (c != ':' && c != '-' && c != '.')
            return mac;
    }
    if (hex.size() != 12)
        return mac;
    std::string out;
    for (size_t i = 0; i < 12; i += 2) {
        if (i)
            out.push_back(':');
        out.append(hex, i, 2);
    }
    return out;
}

// Whether a switch reporting reported is the one stored; an empty stored MAC is one not learnt yet
// (added by address while unreachable), which the first report fills in.
bool isStoredSwitch(const std::string &stored, const std::string &reported)
{
    return stored.empty() ? !reported.empty() : normalizedMac(stored) == normalizedMac(reported);
}

} // namespace

int CDeviceManage::addDevice(ADDED_DEVICE_S &dev)
{
    dev.dev.added = 1;
    updateDiscoveredInfo(dev.dev);

    std::lock_guard<std::mutex> lock(addedMutex);
    const std::string ip = dev.dev.ip;
    if (ADDED_DEVICE_S *listed = findByIp(addedDevices, ip)) {
        if (listed->auth.loginState == 0) {
            const int r = loginSwitch(ip, dev.auth);
            if (r != 0) {
                ZLOG_INFO("New switch[" << ip << "] added, but login failed[" << r << "].");
                // Credentials that failed never replace the stored ones, which may be the ones that
                // work once the switch is back; the start-up pass tries the stored ones themselves.
                if (dev.auth.username == listed->auth.username && dev.auth.password == listed->auth.password) {
                    listed->auth = dev.auth;
                    listed->auth.loginState = stateAfterFailedLogin(r);
                }
            } else {
                // Read with the credentials that just logged in: the stored ones may be the
                // reason the switch was offline.
                SW_SYSTEM_INFO_S info;
                const int ri = getSwitchInfo(ip, dev.auth, &info);
                if (ri == 0 && isStoredSwitch(listed->dev.mac, info.Mac)) {
                    const bool learnt = listed->dev.mac.empty();
                    if (learnt)
                        listed->dev.mac = info.Mac;
                    listed->auth = dev.auth;
                    listed->auth.loginState = 1;
                    takeSystemInfo(*listed, info, true);
                    if (dev.devName.empty()) {
                        // Nothing to give the switch; an unnamed entry shows the switch's own name.
                        if (listed->devName.empty())
                            listed->devName = info.HostName;
                    } else if (info.HostName != dev.devName) {
                        listed->devName =
                            editSwitchName(ip, dev.auth, dev.devName) == 0 ? dev.devName : info.HostName;
                    }
                    std::vector<PORT_INFO_S> ports;
                    if (getSwitchPortList(ip, listed->auth, &ports) == 0)
                        listed->ports = ports;
                    if (learnt)
                        saveList(addedDevices);
                } else {
                    // Another device, or one that could not be identified, answers at the address.
                    listed->auth.loginState = 0;
                }
            }
        }
        ZLOG_INFO("Switch[" << ip << "] is already exists.");
        return RC_ALREADY_ADDED;
    }

    const int r = loginSwitch(ip, dev.auth);
    if (r != 0) {
        ZLOG_WARN("New switch[" << ip << "] added, but login failed[" << r << "].");
        dev.auth.loginState = 0;
    } else {
        dev.auth.loginState = 1;
        SW_SYSTEM_INFO_S info;
        if (getSwitchInfo(ip, dev.auth, &info) == 0) {
            takeSystemInfo(dev, info, true);
            dev.dev.mac = info.Mac;
            if (dev.devName.empty())
                dev.devName = info.HostName;
            else if (info.HostName != dev.devName)
                editSwitchName(ip, dev.auth, dev.devName);
        }
        std::vector<PORT_INFO_S> ports;
        if (getSwitchPortList(ip, dev.auth, &ports) == 0)
            dev.ports = ports;
        ZLOG_INFO("New switch[" << ip << "] added success.");
    }
    addedDevices.push_back(dev);
    syncManagedAddresses();
    saveList(addedDevices);
    return 0;
}

int CDeviceManage::deleteDevice(std::string ip)
{
    DISCOVERED_DEVICE_S gone;
    gone.ip = ip;
    gone.added = 0;
    updateDiscoveredInfo(gone);

    std::lock_guard<std::mutex> lock(addedMutex);
    for (auto it = addedDevices.begin(); it != addedDevices.end();) {
        if (it->dev.ip == ip) {
            ZLOG_ERROR("Delete device[" << ip << "].");
            it = addedDevices.erase(it);
        } else {
            ++it;
        }
    }
    syncManagedAddresses();
    saveList(addedDevices);
    return 0;
}

int CDeviceManage::reloginDevice(std::string key, std::string user, std::string password)
{
    std::lock_guard<std::mutex> lock(addedMutex);
    ADDED_DEVICE_S *item = findByIpOrMac(addedDevices, key);
    if (!item)
        return RC_CLIENT;
    item->auth.username = user;
    item->auth.password = password;
    const int r = loginSwitch(item->dev.ip, item->auth);
    if (r != 0) {
        item->auth.loginState = stateAfterFailedLogin(r);
        saveList(addedDevices);
        return r;
    }
    item->auth.loginState = 1;
    SW_SYSTEM_INFO_S info;
    const int ri = getSwitchInfo(item->dev.ip, item->auth, &info);
    if (ri != 0) {
        // The switch could not be identified: nothing stored is touched, the caller learns why.
        item->auth.loginState = 0;
        return ri;
    }
    if (!isStoredSwitch(item->dev.mac, info.Mac)) {
        item->auth.loginState = 0;
        return RC_OTHER_MAC;
    }
    if (item->dev.mac.empty())
        item->dev.mac = info.Mac;
    takeSystemInfo(*item, info, true);
    std::vector<PORT_INFO_S> ports;
    if (getSwitchPortList(item->dev.ip, item->auth, &ports) == 0)
        item->ports = ports;
    saveList(addedDevices);
    return 0;
}

int CDeviceManage::setDeviceMgtIp(std::string key, std::string name, const SW_NET_INFO_S &net, std::string user,
                                  std::string password)
{
    std::lock_guard<std::mutex> lock(addedMutex);
    ADDED_DEVICE_S *item = findByIpOrMac(addedDevices, key);
    if (!item)
        return RC_CLIENT;
    // The new credentials are tried on a copy: a refused change keeps the ones that worked.
    SW_AUTH_INFO_S auth = item->auth;
    auth.username = user;
    auth.password = password;
    const int r = editSwitchMgtIP(item->dev.ip, auth, net);
    if (r == 0) {
        item->auth = auth;
        item->dev.isDhcp = net.IsDHCP;
        item->dev.isDns = net.IsDNS;
        if (net.IsDHCP == 0) {
            item->devName = name;
            item->dev.ip = net.Ip;
            item->dev.netmask = net.NetMask;
            item->dev.gateway = net.GateWay;
            item->auth.loginState = 1;
            syncManagedAddresses();
        }
        if (net.IsDNS != 0)
            item->dev.dns = net.DNS;
    }
    saveList(addedDevices);
    return r;
}

int CDeviceManage::refreshDevice(std::string ip, ADDED_DEVICE_S *out)
{
    std::lock_guard<std::mutex> lock(addedMutex);
    ADDED_DEVICE_S *item = findByIp(addedDevices, ip);
    if (!item)
        return RC_CLIENT;
    const int r = loginSwitch(ip, item->auth);
    if (r != 0) {
        item->auth.loginState = stateAfterFailedLogin(r);
    } else {
        SW_SYSTEM_INFO_S info;
        const int ri = getSwitchInfo(ip, item->auth, &info);
        if (ri != 0) {
            item->auth.loginState = 0;
            return ri;
        }
        if (!isStoredSwitch(item->dev.mac, info.Mac)) {
            item->auth.loginState = 0;
            return RC_OTHER_MAC;
        }
        item->auth.loginState = 1;
        if (item->dev.mac.empty()) {
            item->dev.mac = info.Mac;
            saveList(addedDevices);
        }
        takeSystemInfo(*item, info, false);
        std::vector<PORT_INFO_S> ports;
        if (getSwitchPortList(ip, item->auth, &ports) == 0)
            item->ports = ports;
    }
    if (out)
        *out = *item;
    return r;
}

int CDeviceManage::getOnvifDevices(const std::string &ip, std::vector<ONVIF_DEVICE_INFO_S> &out)
{
    std::lock_guard<std::mutex> lock(addedMutex);
    ADDED_DEVICE_S *item = findByIp(addedDevices, ip);
    if (!item)
        return RC_CLIENT;
    return getSwitchLinkDev(ip, item->auth, &out);
}

std::string CDeviceManage::getPortName(const std::string &mac, int portId)
{
    std::lock_guard<std::mutex> lock(addedMutex);
    for (const ADDED_DEVICE_S &item : addedDevices) {
        if (item.dev.mac != mac)
            continue;
        for (const PORT_INFO_S &port : item.ports) {
            if (port.PortId == portId)
                return port.PortName;
        }
    }
    return std::string();
}

void CDeviceManage::devInit(std::vector<ADDED_DEVICE_S> list)
{
    initDone = false;
    listSaved(list);
    loginSaved(std::move(list));
}

void CDeviceManage::listSaved(const std::vector<ADDED_DEVICE_S> &list)
{
    std::lock_guard<std::mutex> lock(addedMutex);
    addedDevices.insert(addedDevices.end(), list.begin(), list.end());
    syncManagedAddresses();
}

void CDeviceManage::loginSaved(std::vector<ADDED_DEVICE_S> list)
{
    initDone = false;
    for (ADDED_DEVICE_S &saved : list) {
        if (stopping)
            break;
        ZLOG_INFO("Device init " << saved.dev.ip);
        // A switch the operator deleted meanwhile is not added back.
        if (findAddedDevice(saved.dev.ip, nullptr) != 0)
            continue;
        // Listed and offline, so this logs in and refreshes the entry without saving.
        addDevice(saved);
    }
    initDone = true;
}

void CDeviceManage::deviceStatusAging()
{
    std::vector<ADDED_DEVICE_S> copy;
    {
        std::lock_guard<std::mutex> lock(addedMutex);
        copy = addedDevices;
    }
    for (const ADDED_DEVICE_S &sw : copy) {
        if (stopping)
            return;
        const std::string ip = sw.dev.ip;
        SW_AUTH_INFO_S auth = sw.auth;
        const int32_t old = auth.loginState;
        if (static_cast<uint32_t>(old) >= 2) {
            std::printf("%s: login err\n", ip.c_str());
            std::fflush(stdout);
            continue;
        }
        const int result = loginSwitch(ip, auth);
        // A logged-in switch whose address no longer answers as that switch (another web page, a
        // refusal) is not shown online any longer, even where the login left the state as it was.
        if (auth.loginState == old && (result == 0 || old != 1))
            continue;
        std::vector<PORT_INFO_S> ports;
        bool portsFetched = false;
        std::string learntMac;
        if (result == RC_NETWORK) {
            auth.loginState = 0;
            ZLOG_DEBUG("Device[" << ip << "] login error, network error.");
        } else if (result == 0) {
            SW_SYSTEM_INFO_S info;
            if (getSwitchInfo(ip, auth, &info) == 0 && isStoredSwitch(sw.dev.mac, info.Mac)) {
                auth.loginState = 1;
                if (sw.dev.mac.empty())
                    learntMac = info.Mac;
                if (sw.ports.empty()) {
                    // On its own record, so the state just decided is what gets written back.
                    SW_AUTH_INFO_S portAuth = auth;
                    portsFetched = getSwitchPortList(ip, portAuth, &ports) == 0;
                }
            } else {
                auth.loginState = 0;
            }
        } else {
            auth.loginState = stateAfterFailedLogin(result);
            if (auth.loginState == 2)
                ZLOG_DEBUG("Device[" << ip << "] login error, username or passwd error.");
            else
                ZLOG_DEBUG("Device[" << ip << "] login error, errorcode[" << result << "].");
        }
        storeStatusResult(ip, sw.auth, auth, portsFetched ? &ports : nullptr, learntMac);
    }
}

void CDeviceManage::storeStatusResult(const std::string &ip, const SW_AUTH_INFO_S &used, const SW_AUTH_INFO_S &auth,
                                      const std::vector<PORT_INFO_S> *ports, const std::string &learntMac)
{
    std::lock_guard<std::mutex> lock(addedMutex);
    ADDED_DEVICE_S *item = findByIp(addedDevices, ip);
    if (!item)
        return;
    if (item->auth.username != used.username || item->auth.password != used.password
        || item->auth.loginState != used.loginState)
        return;
    if (ports)
        item->ports = *ports;
    if (!learntMac.empty() && item->dev.mac.empty())
        item->dev.mac = learntMac;
    item->auth.username = auth.username;
    item->auth.password = auth.password;
    item->auth.loginState = auth.loginState;
    item->auth.nonce = auth.nonce;
    // The password hash is a secret: the line names the switch and the user only.
    std::printf("!!!!!!update dev ip[%s], username[%s]\n", ip.c_str(), item->auth.username.c_str());
    std::fflush(stdout);
    saveList(addedDevices);
}
