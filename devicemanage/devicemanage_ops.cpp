// The device manager's operations on managed switches over their REST interface: add, delete,
// re-login, management address, refresh, linked devices, port names, the start-up pass and the
// status pass. Each operation on a listed switch holds that switch's own lock, copies the entry under
// the list lock, talks to the switch with no list lock held and writes the result back under it.
#include "devicemanage/devicemanage.h"

#include "core/atonce.h"
#include "core/localconfig.h"
#include "core/logger_iface.h"
#include "core/resultcode.h"
#include "core/transferabort.h"
#include "core/utils.h"
#include "devicemanage/curlclient.h"
#include "devicemanage/deviceconfig.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace {

// The switch's own host name, as the client's name of it and as the name it announces; true when either
// changed.
bool takeSwitchName(ADDED_DEVICE_S &item, const std::string &hostName)
{
    item.nameUnset = false;
    if (item.devName == hostName && item.dev.name == hostName)
        return false;
    item.devName = hostName;
    item.dev.name = hostName;
    return true;
}

// What a successful system-information read brings into a managed switch; identity fields only when
// asked (a refresh keeps serial, model and priority as they are). A name the operator gave that never
// reached the switch gives way to the switch's own: true when the name changed.
bool takeSystemInfo(ADDED_DEVICE_S &item, const SW_SYSTEM_INFO_S &info, bool identity)
{
    item.settingsRead = true;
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
    return item.nameUnset && takeSwitchName(item, info.HostName);
}

ADDED_DEVICE_S *findByIp(std::vector<ADDED_DEVICE_S> &list, const std::string &ip)
{
    for (ADDED_DEVICE_S &item : list) {
        if (item.dev.ip == ip)
            return &item;
    }
    return nullptr;
}

void saveList(const std::vector<ADDED_DEVICE_S> &list)
{
    CLocalConfig::getInstance()->saveSwList(list);
}

// The code a refusal is kept with in state 2: a pair the switch refused, or a lock-out of this computer;
// 0 for any other refusal (kept too, as one without a code).
int refusalOf(int r)
{
    return r == RC_WRONG_PASSWORD || r == RC_LOCKED ? r : 0;
}

// Why a pass leaves a switch's stored pair unsent, for the log.
const char *heldCauseText(LoginCause cause)
{
    switch (cause) {
    case LoginCause::PairRefused: return "the switch refused its stored pair";
    case LoginCause::Refused: return "the switch refused its stored pair without a code";
    case LoginCause::LockedOut: return "the switch locked this computer out";
    case LoginCause::ListUnsaved: return "the switch list cannot be saved";
    case LoginCause::None: break;
    }
    return "nothing holds it back";
}

// Whether a switch reporting reported is the one stored; an empty stored MAC is one not learnt yet
// (added by address while unreachable), which the first report fills in.
bool isStoredSwitch(const std::string &stored, const std::string &reported)
{
    return stored.empty() ? !reported.empty() : normalizedMac(stored) == normalizedMac(reported);
}

// Whether the edit dialog's management fields differ from what it opened with. Fields the dialog
// greys out (the address with DHCP on, the DNS address with static DNS off) cannot have been changed.
bool managementChanged(const SW_NET_INFO_S &opened, const SW_NET_INFO_S &typed)
{
    if (typed.IsDHCP != opened.IsDHCP || typed.IsDNS != opened.IsDNS)
        return true;
    if (typed.IsDHCP == 0
        && (typed.Ip != opened.Ip || typed.NetMask != opened.NetMask || typed.GateWay != opened.GateWay))
        return true;
    return typed.IsDNS != 0 && typed.DNS != opened.DNS;
}

// The settings to send: each field the operator changed, the switch's own for every other. With DHCP
// no address goes, and without static DNS no DNS address. The page has no VLAN field: 0 names none, so
// the switch stays on the VLAN it is managed on.
SW_NET_INFO_S mergedManagement(const SW_NET_INFO_S &opened, const SW_NET_INFO_S &typed,
                               const SW_SYSTEM_INFO_S &now)
{
    auto pick = [](bool typedEditable, const std::string &was, const std::string &typedValue,
                   const std::string &switchValue) {
        return typedEditable && typedValue != was ? typedValue : switchValue;
    };
    SW_NET_INFO_S merged;
    merged.IsDHCP = typed.IsDHCP != opened.IsDHCP ? typed.IsDHCP : now.is_dhcp ? 1 : 0;
    if (merged.IsDHCP == 0) {
        const bool editable = typed.IsDHCP == 0;
        merged.Ip = pick(editable, opened.Ip, typed.Ip, now.Ip);
        merged.NetMask = pick(editable, opened.NetMask, typed.NetMask, now.NetMask);
        merged.GateWay = pick(editable, opened.GateWay, typed.GateWay, now.GateWay);
    }
    merged.IsDNS = typed.IsDNS != opened.IsDNS ? typed.IsDNS : now.is_dns ? 1 : 0;
    if (merged.IsDNS != 0)
        merged.DNS = pick(typed.IsDNS != 0, opened.DNS, typed.DNS, now.DNS);
    merged.Vlan = 0;
    return merged;
}

// The management settings a system-information read reported.
SW_NET_INFO_S reportedManagement(const SW_SYSTEM_INFO_S &now)
{
    SW_NET_INFO_S net;
    net.IsDHCP = now.is_dhcp ? 1 : 0;
    net.Ip = now.Ip;
    net.NetMask = now.NetMask;
    net.GateWay = now.GateWay;
    net.IsDNS = now.is_dns ? 1 : 0;
    net.DNS = now.DNS;
    return net;
}

// A field the operator changed under a box left as it was, where the switch's own setting leaves that
// field unused: the address, mask and gateway while it takes its address by DHCP, the DNS address while
// it uses no static DNS. Such a change would be dropped by the merge, and the edit told as done.
CDeviceManage::UnusedField unusedChange(const SW_NET_INFO_S &opened, const SW_NET_INFO_S &typed,
                                        const SW_SYSTEM_INFO_S &now)
{
    if (now.is_dhcp && typed.IsDHCP == 0 && opened.IsDHCP == 0
        && (typed.Ip != opened.Ip || typed.NetMask != opened.NetMask || typed.GateWay != opened.GateWay))
        return CDeviceManage::UnusedField::Address;
    if (!now.is_dns && typed.IsDNS != 0 && opened.IsDNS != 0 && typed.DNS != opened.DNS)
        return CDeviceManage::UnusedField::Dns;
    return CDeviceManage::UnusedField::None;
}

// Whether the merged settings carry one the operator did not change and the dialog showed otherwise:
// the switch's own, changed elsewhere since the dialog read it.
bool takesUnshownSettings(const SW_NET_INFO_S &opened, const SW_NET_INFO_S &typed, const SW_NET_INFO_S &merged)
{
    if (merged.IsDHCP != typed.IsDHCP || merged.IsDNS != typed.IsDNS)
        return true;
    if (merged.IsDHCP == 0) {
        for (std::string SW_NET_INFO_S::*field : {&SW_NET_INFO_S::Ip, &SW_NET_INFO_S::NetMask, &SW_NET_INFO_S::GateWay}) {
            const bool changed = typed.IsDHCP == 0 && typed.*field != opened.*field;
            if (!changed && merged.*field != opened.*field)
                return true;
        }
    }
    const bool dnsChanged = typed.IsDNS != 0 && typed.DNS != opened.DNS;
    return merged.IsDNS != 0 && !dnsChanged && merged.DNS != opened.DNS;
}

// The checks the edit dialog makes of its own fields, made of the merged settings.
bool managementValid(const SW_NET_INFO_S &net)
{
    if (net.IsDHCP == 0
        && (!isValidIp(net.Ip.c_str()) || !isValidMask(net.NetMask.c_str()) || !isValidIp(net.GateWay.c_str())
            || !gatewayInSubnet(net.Ip, net.NetMask, net.GateWay)))
        return false;
    return net.IsDNS == 0 || isValidIp(net.DNS.c_str());
}

} // namespace

bool CDeviceManage::quitting() const
{
    return stopping || transferabort::isSet(transferabort::threadFlag());
}

void CDeviceManage::settleFailedLogin(SW_AUTH_INFO_S &auth)
{
    // The login has decided; its result code does not say it (a refusal with a code the client does
    // not know comes back as 60001, as does a reply that cannot be read).
    const bool refused = auth.loginState == 2;
    auth.loginState = refused ? 2 : 0;
    auth.refusal = refused ? refusalOf(auth.refusal) : 0;
}

std::shared_ptr<std::mutex> CDeviceManage::switchLock(const std::string &key, bool orMac)
{
    std::lock_guard<std::mutex> lock(addedMutex);
    for (size_t i = 0; i < addedDevices.size(); ++i) {
        if (addedDevices[i].dev.ip == key || (orMac && addedDevices[i].dev.mac == key))
            return addedLocks[i];
    }
    return nullptr;
}

ADDED_DEVICE_S *CDeviceManage::entryOf(const std::shared_ptr<std::mutex> &op)
{
    for (size_t i = 0; i < addedDevices.size(); ++i) {
        if (addedLocks[i] == op)
            return &addedDevices[i];
    }
    return nullptr;
}

bool CDeviceManage::copyEntry(const std::shared_ptr<std::mutex> &op, ADDED_DEVICE_S &out)
{
    std::lock_guard<std::mutex> lock(addedMutex);
    const ADDED_DEVICE_S *item = entryOf(op);
    if (!item)
        return false;
    out = *item;
    return true;
}

namespace {

// ListedAt of a found device rowMac where the listed switch has stored MAC stored.
CDeviceManage::ListedAt listedAs(const std::string &stored, const std::string &rowMac)
{
    if (rowMac.empty())
        return CDeviceManage::ListedAt::ThisDevice;
    if (stored.empty())
        return CDeviceManage::ListedAt::NotKnown;
    return normalizedMac(stored) == normalizedMac(rowMac) ? CDeviceManage::ListedAt::ThisDevice
                                                          : CDeviceManage::ListedAt::OtherDevice;
}

} // namespace

CDeviceManage::ListedAt CDeviceManage::listedAt(const std::string &ip, const std::string &mac)
{
    std::lock_guard<std::mutex> lock(addedMutex);
    const ADDED_DEVICE_S *listed = findByIp(addedDevices, ip);
    return listed ? listedAs(listed->dev.mac, mac) : ListedAt::None;
}

bool CDeviceManage::beginSwitchOp(const std::string &key, bool orMac, SwitchOp &out)
{
    out.op = switchLock(key, orMac);
    if (!out.op)
        return false;
    out.serial = std::unique_lock<std::mutex>(*out.op);
    return copyEntry(out.op, out.sw);
}

bool CDeviceManage::saveBeforeChange(ListSave *listSave)
{
    CLocalConfig::WriteCause cause;
    if (CLocalConfig::getInstance()->saveSwList(addedDevices, CLocalConfig::SwListSave::CallerTells, &cause) == 0)
        return true;
    ZLOG_WARN("the switch list cannot be saved: a change of a switch is not sent");
    if (listSave) {
        listSave->notSent = true;
        listSave->cause = cause;
    }
    return false;
}

void CDeviceManage::saveTakenChange(ListSave *listSave, bool ListSave::*noted)
{
    if (!listSave) {
        saveList(addedDevices);
        return;
    }
    CLocalConfig::WriteCause cause;
    if (CLocalConfig::getInstance()->saveSwList(addedDevices, CLocalConfig::SwListSave::CallerTells, &cause) != 0) {
        listSave->*noted = true;
        listSave->cause = cause;
    }
}

int CDeviceManage::addDevice(ADDED_DEVICE_S &dev, ListSave *listSave)
{
    return addDevice(dev, nullptr, listSave);
}

int CDeviceManage::addDevice(ADDED_DEVICE_S &dev, bool *saveAfterPass, ListSave *listSave)
{
    const std::string ip = dev.dev.ip;
    // An operator's add from a found row names the row's device by its MAC. Where another device is
    // found at the same address, nothing tells which of them a request would reach: none is sent.
    const std::string rowMac = saveAfterPass ? std::string() : dev.dev.mac;
    if (!rowMac.empty() && otherDeviceFoundAt(ip, rowMac)) {
        ZLOG_WARN("New switch[" << ip << "] not added: another device than " << rowMac
                                << " is found at its address; nothing sent.");
        return RC_OTHER_MAC;
    }
    const std::shared_ptr<std::mutex> listedOp = switchLock(ip, false);
    if (listedOp && !rowMac.empty())
        return addFoundAtListed(dev, listedOp, listSave);
    dev.dev.added = 1;
    // A record without a MAC is an address typed: whichever device announces there is not known to be the
    // switch, and gives the record nothing (its MAC and name would bind the entry to it). The switch's own
    // read after a login it accepts names it; its row is marked then.
    const bool typedAddress = dev.dev.mac.empty();
    if (!typedAddress)
        updateDiscoveredInfo(dev.dev);
    auto notAdded = [this, &dev, typedAddress] {
        if (!typedAddress) {
            DISCOVERED_DEVICE_S found = dev.dev;
            found.added = 0;
            updateDiscoveredInfo(found);
        }
        dev.dev.added = 0;
    };

    if (const std::shared_ptr<std::mutex> &op = listedOp) {
        if (addListed(dev, op, saveAfterPass != nullptr, listSave) && saveAfterPass)
            *saveAfterPass = true;
        ZLOG_INFO("Switch[" << ip << "] is already exists.");
        return RC_ALREADY_ADDED;
    }
    // The start-up pass adds nothing: a saved switch the operator deleted meanwhile stays deleted.
    if (saveAfterPass)
        return RC_CLIENT;

    const int r = loginSwitch(ip, dev.auth);
    // A lock-out refuses before the switch looks at the password, and a login cut by the quit was never
    // answered: the typed pair was not accepted, and stored now it would be sent by every pass and start.
    if (r == RC_LOCKED || (r != 0 && quitting())) {
        ZLOG_WARN("New switch[" << ip << "] not added: login failed[" << r << "], nothing stored.");
        notAdded();
        return r;
    }
    if (r != 0) {
        ZLOG_WARN("New switch[" << ip << "] added, but login failed[" << r << "].");
        // Refused credentials are not sent again by the status pass: every refusal counts toward the
        // switch's lock-out, and the operator's next login brings the right ones.
        settleFailedLogin(dev.auth);
        // The name was given to nobody; and the refused pair is the one just typed, which the windows
        // say in place of a saved pair changed elsewhere.
        dev.nameUnset = !dev.devName.empty();
        if (dev.auth.refusal == RC_WRONG_PASSWORD)
            dev.refusedTypedPair = {dev.auth.username, dev.auth.password};
    } else {
        dev.auth.loginState = 1;
        dev.auth.refusal = 0;
        SW_SYSTEM_INFO_S info;
        const int ri = getSwitchInfo(ip, dev.auth, &info);
        if (ri == 0 && !rowMac.empty() && !isStoredSwitch(rowMac, info.Mac)) {
            // Another device than the row's took the login: it is not the one the operator chose.
            ZLOG_WARN("New switch[" << ip << "] not added: it reports MAC " << info.Mac << ", the found device "
                                    << rowMac << "; nothing stored.");
            notAdded();
            return RC_OTHER_MAC;
        }
        if (ri == 0) {
            takeSystemInfo(dev, info, true);
            dev.dev.mac = info.Mac;
            if (typedAddress) {
                // The read named the switch: its found row, if any, reads added from now on.
                DISCOVERED_DEVICE_S mark = dev.dev;
                updateDiscoveredInfo(mark);
            }
            if (dev.devName.empty()) {
                dev.devName = info.HostName;
            } else if (info.HostName != dev.devName) {
                bool maySend = false;
                {
                    std::lock_guard<std::mutex> lock(addedMutex);
                    maySend = saveBeforeChange(listSave);
                }
                dev.nameUnset = !maySend || editSwitchName(ip, dev.auth, dev.devName) != 0;
            }
            // The name the switch goes by now.
            dev.dev.name = dev.nameUnset ? info.HostName : dev.devName;
        } else {
            // Nothing says whether the switch has the name: it is not sent blind.
            dev.nameUnset = !dev.devName.empty();
        }
        std::vector<PORT_INFO_S> ports;
        if (getSwitchPortList(ip, dev.auth, &ports) == 0)
            dev.ports = ports;
        ZLOG_INFO("New switch[" << ip << "] added success.");
    }
    std::lock_guard<std::mutex> lock(addedMutex);
    if (findByIp(addedDevices, ip)) {
        // Added by someone else while this one talked to the switch.
        ZLOG_INFO("Switch[" << ip << "] is already exists.");
        return RC_ALREADY_ADDED;
    }
    addedDevices.push_back(dev);
    addedLocks.push_back(std::make_shared<std::mutex>());
    syncManagedAddresses();
    // Listed now whether or not the file keeps it: the status pass writes it once it can.
    saveTakenChange(listSave, &ListSave::addedNotSaved);
    return 0;
}

// The listed entry's MAC tells, before anything is sent, whether the found row's device is the listed
// switch: a typed pair never goes to another device. Where the entry has no MAC yet, the switch's answer
// to the typed pair tells it, and the entry learns the row's MAC only from a read that reports it.
int CDeviceManage::addFoundAtListed(ADDED_DEVICE_S &dev, const std::shared_ptr<std::mutex> &op, ListSave *listSave)
{
    const std::string ip = dev.dev.ip, rowMac = dev.dev.mac;
    ADDED_DEVICE_S listed;
    if (!copyEntry(op, listed)) {
        // Deleted meanwhile: the operator adds it again from the row.
        ZLOG_INFO("Switch[" << ip << "] left the list during the add; nothing sent.");
        return RC_CLIENT;
    }
    const ListedAt known = listedAs(listed.dev.mac, rowMac);
    if (known == ListedAt::OtherDevice) {
        ZLOG_WARN("Found device " << rowMac << " at [" << ip << "] not added: the listed switch there is "
                                  << listed.dev.mac << "; nothing sent.");
        return RC_OTHER_MAC;
    }
    std::string readMac;
    addListed(dev, op, false, listSave, &readMac);
    if (known == ListedAt::NotKnown && !readMac.empty() && !isStoredSwitch(rowMac, readMac)) {
        ZLOG_WARN("Found device " << rowMac << " at [" << ip << "] not added: the listed switch there reports "
                                  << readMac << "; nothing stored.");
        return RC_OTHER_MAC;
    }
    // A listed switch without a MAC that could not be read (its pair refused, no answer, online already)
    // is not known to be the row's device: the row stays as it is.
    if (known == ListedAt::ThisDevice || !readMac.empty()) {
        dev.dev.added = 1;
        updateDiscoveredInfo(dev.dev);
    }
    ZLOG_INFO("Switch[" << ip << "] is already exists.");
    return RC_ALREADY_ADDED;
}

// addDevice for a switch already listed: an offline one is logged in with the given credentials and
// refreshed from the switch when it reports the stored MAC. At start (takeName), where the switch's
// host name differs from the client's, the switch's is taken and nothing is sent: a switch renamed at the
// switch keeps its new name, and a list copied from another computer renames nothing. Returns whether
// the entry changed in what is saved and was not saved here (at start, every such change is saved once
// after the pass).
bool CDeviceManage::addListed(const ADDED_DEVICE_S &dev, const std::shared_ptr<std::mutex> &op, bool takeName,
                              ListSave *listSave, std::string *readMac)
{
    std::lock_guard<std::mutex> serial(*op);
    ADDED_DEVICE_S listed;
    if (!copyEntry(op, listed) || listed.auth.loginState != 0)
        return false;
    const std::string ip = listed.dev.ip;
    SW_AUTH_INFO_S auth = dev.auth;
    const int r = loginSwitch(ip, auth);
    if (r != 0) {
        ZLOG_INFO("New switch[" << ip << "] added, but login failed[" << r << "].");
        // Credentials that failed never replace the stored ones, which may be the ones that work
        // once the switch is back; the start-up pass tries the stored ones themselves.
        if (auth.username != listed.auth.username || auth.password != listed.auth.password)
            return false;
        std::lock_guard<std::mutex> lock(addedMutex);
        if (ADDED_DEVICE_S *item = entryOf(op)) {
            item->auth = auth;
            settleFailedLogin(item->auth);
            // Saved with the entry, whatever the refusal's code: the next start must not send the
            // refused pair once more.
            if (item->auth.loginState == 2)
                saveList(addedDevices);
        }
        return false;
    }
    // Read with the credentials that just logged in: the stored ones may be the reason the switch
    // was offline.
    SW_SYSTEM_INFO_S info;
    const int ri = getSwitchInfo(ip, auth, &info);
    if (ri == 0) {
        noteAnswerAt(op, info.Mac);
        if (readMac)
            *readMac = info.Mac;
    }
    // An entry without a MAC yet takes only the device an operator's add named (a found row's).
    const std::string &expected = listed.dev.mac.empty() ? dev.dev.mac : listed.dev.mac;
    if (ri != 0 || !isStoredSwitch(expected, info.Mac)) {
        // Another device, or one that could not be identified, answers at the address; or the read
        // refused the pair the login had just taken, which is held where it is the stored one.
        std::lock_guard<std::mutex> lock(addedMutex);
        if (ADDED_DEVICE_S *item = entryOf(op); item && !keepRefusal(*item, ri, auth))
            item->auth.loginState = 0;
        return false;
    }
    auth.loginState = 1;
    auth.refusal = 0;
    std::string name = listed.devName;
    bool sentName = false;
    if (takeName || listed.nameUnset) {
        name = info.HostName;
    } else if (dev.devName.empty()) {
        // Nothing to give the switch; an unnamed entry shows the switch's own name.
        if (name.empty())
            name = info.HostName;
    } else if (info.HostName != dev.devName) {
        bool maySend = false;
        {
            std::lock_guard<std::mutex> lock(addedMutex);
            maySend = saveBeforeChange(listSave);
        }
        sentName = maySend && editSwitchName(ip, auth, dev.devName) == 0;
        name = sentName ? dev.devName : info.HostName;
    }
    std::vector<PORT_INFO_S> ports;
    const bool portsRead = getSwitchPortList(ip, auth, &ports) == 0;
    std::lock_guard<std::mutex> lock(addedMutex);
    ADDED_DEVICE_S *item = entryOf(op);
    if (!item)
        return false;
    const bool learnt = item->dev.mac.empty();
    if (learnt) {
        item->dev.mac = info.Mac;
        syncManagedAddresses();
    }
    item->auth = auth;
    // The start-up pass brings the file's pair; an operator's add brings a typed one the switch took.
    item->pairFromFile = dev.pairFromFile;
    takeSystemInfo(*item, info, true);
    const bool renamed = item->devName != name;
    item->devName = name;
    item->nameUnset = false;
    if ((takeName || listed.nameUnset) && renamed)
        item->dev.name = name;
    if (portsRead)
        item->ports = ports;
    // An operator's add that logged in with another pair than the stored one: the switch took it, and
    // the list keeps it from now on.
    const bool newPair = !takeName && (listed.auth.username != auth.username || listed.auth.password != auth.password);
    if (!learnt && !renamed && !newPair)
        return false;
    if (takeName)
        return true;
    if ((sentName && renamed) || newPair) {
        saveTakenChange(listSave);
        if (listSave && listSave->changedNotSaved)
            listSave->pairNotSaved = newPair;
    } else {
        saveList(addedDevices);
    }
    return false;
}

int CDeviceManage::deleteDevice(std::string ip)
{
    DISCOVERED_DEVICE_S gone;
    gone.ip = ip;
    gone.added = 0;
    updateDiscoveredInfo(gone);

    std::lock_guard<std::mutex> lock(addedMutex);
    for (size_t i = 0; i < addedDevices.size();) {
        if (addedDevices[i].dev.ip == ip) {
            ZLOG_ERROR("Delete device[" << ip << "].");
            addedDevices.erase(addedDevices.begin() + long(i));
            addedLocks.erase(addedLocks.begin() + long(i));
        } else {
            ++i;
        }
    }
    syncManagedAddresses();
    saveList(addedDevices);
    return 0;
}

int CDeviceManage::reloginDevice(std::string key, std::string user, std::string password)
{
    SwitchOp started;
    if (!beginSwitchOp(key, true, started))
        return RC_CLIENT;
    const std::shared_ptr<std::mutex> &op = started.op;
    const ADDED_DEVICE_S &sw = started.sw;
    SW_AUTH_INFO_S auth = sw.auth;
    auth.username = user;
    auth.password = password;
    const int r = loginSwitch(sw.dev.ip, auth);
    // Cut short by the quit: the switch never answered what was typed, and a guess stored now would
    // be sent by the next start as if it had worked.
    if (r != 0 && quitting()) {
        ZLOG_INFO("log in again to " << sw.dev.ip << " ended by the quit; nothing stored.");
        return r;
    }
    // A pair the switch did not accept is never stored: kept, it would be sent by every pass and start,
    // each refusal one more toward the switch locking this computer out. The stored pair stays. A
    // refusal or a lock-out is kept with its code (and saved, so it outlives a restart): the status pass
    // leaves state 2 alone, and the stored pair goes out again only with a login the operator types.
    // Anything else (no answer among them) says nothing of either pair.
    if (r != 0) {
        std::lock_guard<std::mutex> lock(addedMutex);
        ADDED_DEVICE_S *item = entryOf(op);
        if (!item)
            return r;
        if (auth.loginState == 2) {
            item->auth.loginState = 2;
            item->auth.refusal = refusalOf(auth.refusal);
            saveList(addedDevices);
        } else if (item->auth.loginState != 2) {
            item->auth.loginState = 0;
        }
        return r;
    }
    auth.loginState = 1;
    auth.refusal = 0;
    SW_SYSTEM_INFO_S info;
    const int ri = getSwitchInfo(sw.dev.ip, auth, &info);
    // Another device at the address took the typed pair, or the switch could not be read after the
    // login: nothing says the listed switch accepts the pair. The entry stays as it was (its pair, state,
    // refusal and session), else every pass would log in to that other device with what was typed here;
    // the caller learns why.
    const int outcome = ri != 0 ? ri : !isStoredSwitch(sw.dev.mac, info.Mac) ? int(RC_OTHER_MAC) : 0;
    if (outcome != 0) {
        ZLOG_WARN("log in again to " << sw.dev.ip << " not kept: "
                                     << (ri != 0 ? "the switch could not be read [" + std::to_string(ri) + "]"
                                                 : "the address answers with MAC " + info.Mac)
                                     << "; the entry is left as it was.");
        // Another device is named on the row; a read that refused the pair the login had just taken is
        // held where that pair is the stored one, and never stored where it is not.
        std::lock_guard<std::mutex> lock(addedMutex);
        if (ADDED_DEVICE_S *item = entryOf(op)) {
            if (ri == 0)
                noteAnswerAt(*item, info.Mac);
            else
                keepRefusal(*item, ri, auth);
        }
        return outcome;
    }
    std::vector<PORT_INFO_S> ports;
    const bool portsRead = getSwitchPortList(sw.dev.ip, auth, &ports) == 0;
    std::lock_guard<std::mutex> lock(addedMutex);
    ADDED_DEVICE_S *item = entryOf(op);
    if (!item)
        return outcome;
    noteAnswerAt(*item, info.Mac);
    item->auth = auth;
    item->pairFromFile = false;
    if (item->dev.mac.empty()) {
        item->dev.mac = info.Mac;
        syncManagedAddresses();
    }
    takeSystemInfo(*item, info, true);
    if (portsRead)
        item->ports = ports;
    saveList(addedDevices);
    return 0;
}

int CDeviceManage::setDeviceMgtIp(std::string key, const MgtEdit &edit, MgtEditResult *out)
{
    MgtEditResult scratch;
    MgtEditResult &res = out ? *out : scratch;
    res = MgtEditResult();
    SwitchOp started;
    if (!beginSwitchOp(key, true, started))
        return RC_CLIENT;
    const std::shared_ptr<std::mutex> &op = started.op;
    const ADDED_DEVICE_S &sw = started.sw;
    const bool rename = edit.name != edit.openedName;
    const bool mgtChanged = managementChanged(edit.opened, edit.typed);
    const bool pairChanged = edit.user != sw.auth.username || edit.password != sw.auth.password;
    if (!rename && !mgtChanged && !pairChanged)
        return RC_OK;
    {
        std::lock_guard<std::mutex> lock(addedMutex);
        if (!saveBeforeChange(&res.listSave))
            return RC_FILE;
    }
    // The typed pair is tried on a copy: a refused request keeps the stored one. Its state starts as
    // that of a pair not tried yet, so that a refusal after the read is the typed pair's.
    SW_AUTH_INFO_S auth = sw.auth;
    auth.username = edit.user;
    auth.password = edit.password;
    auth.loginState = 0;
    auth.refusal = 0;
    bool named = false;
    // Every edit reads the switch first, with the typed pair: the read proves the pair (a pair-only
    // edit asks nothing more), shows that the device at the address is the listed one (a replaced unit
    // or a twin with the factory pair takes nothing), and gives what the changes are laid over.
    // Without a session (offline, or its pair refused) the read alone may meet a switch that does not
    // know this computer: the typed pair logs in first.
    SW_SYSTEM_INFO_S info;
    int r = sw.auth.loginState == 1 ? RC_OK : loginSwitch(sw.dev.ip, auth);
    if (r == RC_OK)
        r = getSwitchInfo(sw.dev.ip, auth, &info);
    if (r == RC_OK)
        noteAnswerAt(op, info.Mac);
    const bool readListed = r == RC_OK && isStoredSwitch(sw.dev.mac, info.Mac);
    if (r != RC_OK) {
        // The typed pair is what the login or the read tried: a lock-out is told as such, anything else
        // that leaves the typed pair refused is a refusal of it.
        res.pairRefused = r == RC_WRONG_PASSWORD || (r != RC_LOCKED && auth.loginState == 2);
    } else if (!isStoredSwitch(sw.dev.mac, info.Mac)) {
        ZLOG_WARN("edit of " << sw.dev.ip << " not sent: the address answers with MAC " << info.Mac
                             << ", the list's switch is " << sw.dev.mac);
        r = RC_OTHER_MAC;
    } else if (mgtChanged) {
        res.unused = unusedChange(edit.opened, edit.typed, info);
        // Every field the operator left as it was comes from the switch as it is now: an address,
        // say, changed at the switch since the list last read it is not set back.
        const SW_NET_INFO_S merged = mergedManagement(edit.opened, edit.typed, info);
        if (res.unused != UnusedField::None) {
            ZLOG_WARN("edit of " << sw.dev.ip << " not sent: the switch "
                                 << (res.unused == UnusedField::Address ? "takes its address by DHCP"
                                                                        : "uses no static DNS")
                                 << ", which leaves the changed field unused");
            res.current = reportedManagement(info);
            r = RC_PARAM;
        } else if (!managementValid(merged)) {
            ZLOG_WARN("edit of " << sw.dev.ip << " not sent: with the switch's own settings the gateway "
                                 << merged.GateWay << " or an address is not valid");
            res.mergeRefused = true;
            res.current = reportedManagement(info);
            r = RC_PARAM;
        } else {
            r = editSwitchMgtIP(sw.dev.ip, auth, merged);
            if (r == RC_OK) {
                res.mgtSent = true;
                res.sent = merged;
                res.sentSwitchSettings = edit.openedRead && takesUnshownSettings(edit.opened, edit.typed, merged);
            }
        }
        // The name follows at the new address; with DHCP that address is not known here.
        named = r == RC_OK && rename && res.sent.IsDHCP == 0 && editSwitchName(res.sent.Ip, auth, edit.name) == 0;
        res.nameNotSet = r == RC_OK && rename && !named;
    } else if (rename) {
        r = editSwitchName(sw.dev.ip, auth, edit.name);
        named = r == RC_OK;
    }
    std::lock_guard<std::mutex> lock(addedMutex);
    ADDED_DEVICE_S *item = entryOf(op);
    // A refusal the edit met is the manager's too where the typed pair is the stored one: the next pass
    // would send that pair again. A lock-out holds whatever pair was typed; the typed pair is never
    // stored.
    if (item && r != RC_OK)
        keepRefusal(*item, r, auth);
    // A read of the listed switch brings its settings into the list, as every read does: an edit stopped
    // by them (a field they leave unused, a merge not valid) opens again with what the switch has.
    if (item && readListed && takeSystemInfo(*item, info, false) && r != RC_OK)
        saveList(addedDevices);
    if (!item || r != RC_OK)
        return r;
    item->auth = auth;
    item->auth.loginState = 1;
    item->auth.refusal = 0;
    item->pairFromFile = false;
    if (item->dev.mac.empty()) {
        item->dev.mac = info.Mac;
        syncManagedAddresses();
    }
    if (named) {
        item->devName = edit.name;
        item->dev.name = edit.name;
        item->nameUnset = false;
    } else if (res.nameNotSet) {
        item->nameUnset = true;
    }
    bool moved = false;
    if (res.mgtSent) {
        const SW_NET_INFO_S &net = res.sent;
        item->dev.isDhcp = net.IsDHCP;
        item->dev.isDns = net.IsDNS;
        if (net.IsDNS != 0)
            item->dev.dns = net.DNS;
        // With DHCP the list keeps the old address: the new one is not known.
        if (net.IsDHCP == 0) {
            moved = net.Ip != sw.dev.ip;
            item->dev.ip = net.Ip;
            item->dev.netmask = net.NetMask;
            item->dev.gateway = net.GateWay;
            syncManagedAddresses();
        }
    }
    // A new address or name at the switch that the list does not keep is the window's to tell.
    if (named || moved)
        saveTakenChange(&res.listSave);
    else
        saveList(addedDevices);
    return RC_OK;
}

int CDeviceManage::changeSwitchPasswd(std::string ip, const std::string &oldHash, const std::string &newHash,
                                      PasswdChange *out)
{
    SwitchOp started;
    if (!beginSwitchOp(ip, false, started))
        return RC_CLIENT;
    const std::shared_ptr<std::mutex> &op = started.op;
    const ADDED_DEVICE_S &sw = started.sw;
    SW_AUTH_INFO_S auth = sw.auth;
    {
        std::lock_guard<std::mutex> lock(addedMutex);
        if (!saveBeforeChange(&out->listSave)) {
            out->auth = sw.auth;
            return RC_FILE;
        }
    }
    // The change goes to the listed switch only: another device at the address that takes the stored
    // pair (a replaced unit, a twin with the factory pair) would take the new password, and the list
    // would keep it for the listed one. Read first, in the same work, as every edit is.
    SW_SYSTEM_INFO_S info;
    const int read = getSwitchInfo(ip, auth, &info);
    if (read != RC_OK || !isStoredSwitch(sw.dev.mac, info.Mac)) {
        if (read == RC_OK)
            ZLOG_WARN("password change of " << ip << " not sent: the address answers with MAC " << info.Mac
                                            << ", the list's switch is " << sw.dev.mac);
        std::lock_guard<std::mutex> lock(addedMutex);
        ADDED_DEVICE_S *item = entryOf(op);
        if (!item) {
            out->auth = auth;
            return read != RC_OK ? read : int(RC_OTHER_MAC);
        }
        item->auth.nonce = auth.nonce;
        if (read == RC_OK)
            noteAnswerAt(*item, info.Mac);
        // The read carried the stored pair alone: a refusal of it is one of that pair.
        keepRefusal(*item, read, auth);
        out->pairRefused = read == RC_WRONG_PASSWORD && auth.loginState == 2;
        out->auth = item->auth;
        return read != RC_OK ? read : int(RC_OTHER_MAC);
    }
    int rc = editSwitchPasswd(ip, auth, oldHash, newHash);
    // The REST layer marks the pair the request was signed with as refused only for a 60093 that came
    // with 401; the switch's "current password wrong" comes with 200. Some switches answer that one
    // with 401 too: where the current password typed is not the stored one, such an answer may be
    // either, and the stored pair is not held as refused on it (the next pass finds out, with one login).
    out->pairRefused = rc == RC_WRONG_PASSWORD && auth.loginState == 2;
    out->mayBeCurrentPassword = out->pairRefused && oldHash != sw.auth.password;
    if (rc == RC_NETWORK) {
        // No reply: the switch may have taken the change before it stopped answering, and then refuses
        // the old password from now on. One login with the new one tells; never more, since every
        // refusal counts toward the switch's lock-out.
        out->replyLost = true;
        SW_AUTH_INFO_S probe = auth;
        probe.password = newHash;
        out->loginCode = loginSwitch(ip, probe);
        if (out->loginCode == RC_OK) {
            auth = probe;
            rc = RC_OK;
        }
    }
    std::lock_guard<std::mutex> lock(addedMutex);
    ADDED_DEVICE_S *item = entryOf(op);
    if (!item)
        return rc;
    item->auth.nonce = auth.nonce;
    // The read found the listed switch: its settings are the list's, as every read's are.
    noteAnswerAt(*item, info.Mac);
    const bool renamed = takeSystemInfo(*item, info, false);
    if (rc == RC_OK) {
        // Saved before any box: a quit while the box waits keeps the password that works.
        item->auth.username = auth.username;
        item->auth.password = newHash;
        item->auth.loginState = 1;
        item->auth.refusal = 0;
        item->pairFromFile = false;
        saveTakenChange(&out->listSave);
    } else if (rc == RC_LOCKED) {
        item->auth.loginState = 2;
        item->auth.refusal = RC_LOCKED;
        saveList(addedDevices);
    } else if (out->pairRefused && !out->mayBeCurrentPassword && item->auth.username == auth.username
               && item->auth.password == auth.password) {
        // Changed from elsewhere: the status pass must not send the refused pair again. Only while the
        // manager still holds the pair the change was signed with: a newer one handed over meanwhile
        // (a re-login, another window) is not the one refused.
        ZLOG_INFO("Device[" << ip << "] refused the stored credentials to a password change, user["
                            << item->auth.username << "].");
        item->auth.loginState = 2;
        item->auth.refusal = RC_WRONG_PASSWORD;
        saveList(addedDevices);
    } else if (renamed) {
        saveList(addedDevices);
    }
    // Any other refusal (a wrong current password among them) says nothing of the stored
    // credentials: they and their state stay.
    out->auth = item->auth;
    return rc;
}

int CDeviceManage::refreshDevice(std::string ip, ADDED_DEVICE_S *out)
{
    SwitchOp started;
    if (!beginSwitchOp(ip, false, started))
        return RC_CLIENT;
    const std::shared_ptr<std::mutex> &op = started.op;
    const ADDED_DEVICE_S &sw = started.sw;
    // Whoever asks (a row, the Users page), a pair held back is not sent: each refusal counts toward the
    // switch locking this computer out, and one the list cannot keep would be sent again at each start.
    // Looked at here, under the switch's own lock, since the hold may have begun or ended meanwhile.
    if (!decideLogin(sw, savedPairsHeldBack(), LoginPath::Refresh).sendStored) {
        ZLOG_INFO("Refresh of " << ip << " not sent: its stored pair is held back.");
        if (out)
            *out = sw;
        return RC_LOGIN_HELD;
    }
    SW_AUTH_INFO_S auth = sw.auth;
    const int r = loginSwitch(ip, auth);
    SW_SYSTEM_INFO_S info;
    int outcome = r;
    int ri = RC_OK;
    std::vector<PORT_INFO_S> ports;
    bool portsRead = false;
    bool infoRead = false;
    if (r == 0) {
        ri = getSwitchInfo(ip, auth, &info);
        infoRead = ri == 0;
        outcome = ri != 0 ? ri : !isStoredSwitch(sw.dev.mac, info.Mac) ? int(RC_OTHER_MAC) : 0;
        if (outcome == 0)
            portsRead = getSwitchPortList(ip, auth, &ports) == 0;
    }
    std::lock_guard<std::mutex> lock(addedMutex);
    ADDED_DEVICE_S *item = entryOf(op);
    if (!item)
        return outcome;
    if (infoRead)
        noteAnswerAt(*item, info.Mac);
    item->auth = auth;
    if (r != 0) {
        settleFailedLogin(item->auth);
        if (item->auth.loginState == 2)
            saveList(addedDevices);
    } else if (outcome != 0) {
        // The read refused the pair the login had just taken: held as a login's refusal is. Anything
        // else (another device, no answer) leaves the switch offline.
        item->auth.loginState = 0;
        item->auth.refusal = 0;
        keepRefusal(*item, ri, auth);
        return outcome;
    } else {
        item->auth.loginState = 1;
        item->auth.refusal = 0;
        bool learnt = false;
        if (item->dev.mac.empty()) {
            item->dev.mac = info.Mac;
            syncManagedAddresses();
            learnt = true;
        }
        if (takeSystemInfo(*item, info, false) || learnt)
            saveList(addedDevices);
        if (portsRead)
            item->ports = ports;
    }
    if (out)
        *out = *item;
    return r;
}

int CDeviceManage::getOnvifDevices(const std::string &ip, std::vector<ONVIF_DEVICE_INFO_S> &out)
{
    SwitchOp started;
    if (!beginSwitchOp(ip, false, started))
        return RC_CLIENT;
    const std::shared_ptr<std::mutex> &op = started.op;
    const ADDED_DEVICE_S &sw = started.sw;
    SW_AUTH_INFO_S auth = sw.auth;
    const int r = getSwitchLinkDev(ip, auth, &out);
    // What the request learnt of the challenge and the login is kept, as a call on the entry would.
    std::lock_guard<std::mutex> lock(addedMutex);
    if (ADDED_DEVICE_S *item = entryOf(op)) {
        item->auth.nonce = auth.nonce;
        item->auth.realm = auth.realm;
        item->auth.qop = auth.qop;
        item->auth.nc = auth.nc;
        item->auth.cnonce = auth.cnonce;
        // A refusal of the read itself, or the one its re-login read (with the login's own code).
        if (!keepRefusal(*item, r, auth) && auth.loginState != 2) {
            item->auth.loginState = auth.loginState;
            item->auth.refusal = 0;
        }
    }
    return r;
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
    for (const ADDED_DEVICE_S &saved : list) {
        addedDevices.push_back(saved);
        addedLocks.push_back(std::make_shared<std::mutex>());
    }
    syncManagedAddresses();
}

void CDeviceManage::loginSaved(std::vector<ADDED_DEVICE_S> list)
{
    initDone = false;
    std::atomic<bool> changed{false};
    // Several at once, so that switches that do not answer hold up only their own slots.
    forEachAtOnce(list.size(), &stopping, [this, &list, &changed](size_t i) {
        ADDED_DEVICE_S &saved = list[i];
        ZLOG_INFO("Device init " << saved.dev.ip);
        // A switch the operator deleted meanwhile is not added back.
        if (findAddedDevice(saved.dev.ip, nullptr) != 0)
            return;
        const LoginCause held = decideLogin(saved, savedPairsHeldBack(), LoginPath::Pass).cause;
        if (held != LoginCause::None) {
            ZLOG_INFO("Device " << saved.dev.ip << " not logged in: " << heldCauseText(held) << ".");
            return;
        }
        // Listed and offline, so this logs in and refreshes the entry; what it learnt (a MAC, the switch's
        // own name) is saved once for the whole pass.
        bool learnt = false;
        addDevice(saved, &learnt, nullptr);
        if (learnt)
            changed = true;
    });
    if (changed && !stopping) {
        std::lock_guard<std::mutex> lock(addedMutex);
        saveList(addedDevices);
    }
    initDone = true;
}

void CDeviceManage::deviceStatusAging()
{
    std::vector<std::shared_ptr<std::mutex>> locks;
    {
        std::lock_guard<std::mutex> lock(addedMutex);
        // Tried again before the logins: once the list can be kept, so can a refusal, and the saved
        // pairs go out again. A list whose last write failed is written too: the file must not stay
        // behind what the switches took (a password, an address, an added switch) once there is room.
        if (savedPairsHeldBack() || CLocalConfig::getInstance()->swListUnsaved())
            saveList(addedDevices);
        locks = addedLocks;
    }
    forEachAtOnce(locks.size(), &stopping, [this, &locks](size_t i) { statusOne(locks[i]); });
}

void CDeviceManage::noteAnswerAt(ADDED_DEVICE_S &item, const std::string &reported)
{
    // A read that names no MAC says nothing of who answered.
    if (reported.empty())
        return;
    if (isStoredSwitch(item.dev.mac, reported)) {
        if (!item.otherMac.empty())
            ZLOG_INFO("Device[" << item.dev.ip << "] answers as the listed switch " << item.dev.mac << " again.");
        item.otherMac.clear();
        return;
    }
    const std::string mac = normalizedMac(reported);
    if (item.otherMac == mac)
        return;
    // Once per device met: the status pass meets it every ten seconds.
    item.otherMac = mac;
    ZLOG_WARN("Device[" << item.dev.ip << "]: another device (MAC " << mac << ") answers at the address; the listed "
                        << "switch is " << item.dev.mac << ".");
}

void CDeviceManage::noteAnswerAt(const std::shared_ptr<std::mutex> &op, const std::string &reported)
{
    std::lock_guard<std::mutex> lock(addedMutex);
    if (ADDED_DEVICE_S *item = entryOf(op))
        noteAnswerAt(*item, reported);
}

void CDeviceManage::statusOne(const std::shared_ptr<std::mutex> &op)
{
    std::lock_guard<std::mutex> serial(*op);
    ADDED_DEVICE_S sw;
    if (!copyEntry(op, sw))
        return;
    const std::string ip = sw.dev.ip;
    SW_AUTH_INFO_S auth = sw.auth;
    const int32_t old = auth.loginState;
    if (static_cast<uint32_t>(old) >= 2) {
        std::printf("%s: login err\n", ip.c_str());
        std::fflush(stdout);
        return;
    }
    if (!passMayLogIn(sw))
        return;
    const int result = loginSwitch(ip, auth);
    // Cut short by shutdown: the aborted login is no answer of the switch, and nothing is stored.
    if (stopping)
        return;
    // A logged-in switch whose address no longer answers as that switch (another web page, a
    // refusal) is not shown online any longer, even where the login left the state as it was. A switch
    // that has not taken the name the operator gave is read for its own.
    const bool nameDue = sw.nameUnset && result == 0;
    if (auth.loginState == old && (result == 0 || old != 1) && !nameDue)
        return;
    std::vector<PORT_INFO_S> ports;
    bool portsFetched = false;
    std::string learntMac;
    SW_SYSTEM_INFO_S info;
    bool infoRead = false;
    if (result == RC_NETWORK) {
        auth.loginState = 0;
        ZLOG_DEBUG("Device[" << ip << "] login error, network error.");
    } else if (result == 0) {
        const int ri = getSwitchInfo(ip, auth, &info);
        if (ri == 0)
            noteAnswerAt(op, info.Mac);
        if (ri == 0 && isStoredSwitch(sw.dev.mac, info.Mac)) {
            auth.loginState = 1;
            infoRead = true;
            if (sw.dev.mac.empty())
                learntMac = info.Mac;
            if (sw.ports.empty()) {
                // On its own record, so the state just decided is what gets written back.
                SW_AUTH_INFO_S portAuth = auth;
                portsFetched = getSwitchPortList(ip, portAuth, &ports) == 0;
            }
        } else if (int code = 0; refusalMet(ri, auth, &code)) {
            // The read refused the pair the login had just taken: held as a login's refusal is.
            auth.loginState = 2;
            auth.refusal = code;
            ZLOG_DEBUG("Device[" << ip << "] read refused, errorcode[" << ri << "].");
        } else {
            auth.loginState = 0;
        }
    } else {
        settleFailedLogin(auth);
        if (auth.loginState == 2)
            ZLOG_DEBUG("Device[" << ip << "] login error, username or passwd error.");
        else
            ZLOG_DEBUG("Device[" << ip << "] login error, errorcode[" << result << "].");
    }
    if (stopping)
        return;
    storeStatusResult(op, sw.auth, auth, portsFetched ? &ports : nullptr, learntMac, infoRead ? &info : nullptr);
}

void CDeviceManage::storeStatusResult(const std::shared_ptr<std::mutex> &op, const SW_AUTH_INFO_S &used,
                                      const SW_AUTH_INFO_S &auth, const std::vector<PORT_INFO_S> *ports,
                                      const std::string &learntMac, const SW_SYSTEM_INFO_S *info)
{
    std::lock_guard<std::mutex> lock(addedMutex);
    ADDED_DEVICE_S *item = entryOf(op);
    if (!item)
        return;
    // A window that handed back another record meanwhile has the last word.
    if (item->auth.username != used.username || item->auth.password != used.password
        || item->auth.loginState != used.loginState)
        return;
    if (ports)
        item->ports = *ports;
    if (!learntMac.empty() && item->dev.mac.empty()) {
        item->dev.mac = learntMac;
        syncManagedAddresses();
    }
    // The network settings as a refresh keeps them, so that the edit dialog opens with the switch's
    // mask and gateway; and the switch's own name where the operator's never reached it.
    if (info)
        takeSystemInfo(*item, *info, false);
    item->auth.username = auth.username;
    item->auth.password = auth.password;
    item->auth.loginState = auth.loginState;
    item->auth.refusal = auth.loginState == 2 ? auth.refusal : 0;
    item->auth.nonce = auth.nonce;
    // The password hash is a secret: the line names the switch and the user only.
    std::printf("!!!!!!update dev ip[%s], username[%s]\n", item->dev.ip.c_str(), item->auth.username.c_str());
    std::fflush(stdout);
    saveList(addedDevices);
}
