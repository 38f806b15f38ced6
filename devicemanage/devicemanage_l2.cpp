// The layer-2 commands of the device manager: set-network and change-password frames sent through the
// capture program on every adapter it can send on, and the wait for the device's reply.
#include "devicemanage/devicemanage.h"

#include "core/logger_iface.h"
#include "core/resultcode.h"
#include "core/utils.h"
#include "devicemanage/capturelink.h"
#include "devicemanage/l2frame.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

// How long a command waits for its reply: 21 looks 100 ms apart, then one more 100 ms.
constexpr std::chrono::milliseconds kReplyWait(2100);
std::atomic<int64_t> gReplyWaitForTestsMs{0};

} // namespace

void CDeviceManage::setReplyWaitForTests(std::chrono::milliseconds wait)
{
    gReplyWaitForTestsMs = wait.count();
}

void CDeviceManage::setCaptureLink(std::shared_ptr<CCaptureLink> link)
{
    std::lock_guard<std::mutex> lock(commandMutex);
    std::lock_guard<std::mutex> linkLock(captureLinkMutex);
    captureLink = std::move(link);
}

bool CDeviceManage::captureStopped() const
{
    return captureState() != CaptureState::Running;
}

uint64_t CDeviceManage::lateSentCommands() const
{
    std::lock_guard<std::mutex> lock(captureLinkMutex);
    return captureLink ? captureLink->lateSends() : 0;
}

std::vector<CDeviceManage::LateCommand> CDeviceManage::lateSentCommandsAfter(uint64_t seen) const
{
    std::vector<LateCommand> out;
    std::lock_guard<std::mutex> lock(captureLinkMutex);
    if (!captureLink)
        return out;
    for (const CCaptureLink::LateSend &late : captureLink->lateSendsAfter(seen)) {
        LateCommand c;
        c.number = late.number;
        c.kind = late.command == l2frame::PRIV_SET_NETINFO ? LateCommand::NetworkSettings
            : late.command == l2frame::PRIV_SET_PASSWD      ? LateCommand::Password
                                                            : LateCommand::Unknown;
        c.device = late.device;
        out.push_back(std::move(c));
    }
    return out;
}

CDeviceManage::CaptureState CDeviceManage::captureState() const
{
    std::lock_guard<std::mutex> lock(captureLinkMutex);
    if (!captureLink)
        return CaptureState::Running;
    if (!captureLink->running())
        return CaptureState::Ended;
    return captureLink->silent() ? CaptureState::Silent : CaptureState::Running;
}

int CDeviceManage::sendOnAdapters(std::vector<uint8_t> frame)
{
    // Adapters come and go (containers, VPNs, USB): the program puts the frame out on every adapter
    // it can write now, and the command fails only when none took it.
    if (!captureLink) {
        ZLOG_ERROR("Layer-2 frame not sent: the capture is not running");
        return RC_NO_CAPTURE;
    }
    return captureLink->send(frame);
}

bool CDeviceManage::isSwitchOf(const ADDED_DEVICE_S &item, const std::string &mac)
{
    return !item.dev.mac.empty() && normalizedMac(item.dev.mac) == mac;
}

int CDeviceManage::rowDevice(const std::string &mac, const std::string &ip, const char *command,
                             DISCOVERED_DEVICE_S &out)
{
    // The command goes to the device the operator chose, never to whichever station announced the
    // address last: the row's MAC, and only while it is still listed where the row showed it.
    std::lock_guard<std::mutex> lock(discoveredMutex);
    const auto found = discoveredIndex.find(normalizedMac(mac));
    if (found == discoveredIndex.end() || discoveredSlots[found->second].dev.ip != ip) {
        ZLOG_INFO(command << " by private protocol not sent, [" << mac << "][" << ip
                          << "]: no longer listed at that address.");
        return RC_L2_GONE;
    }
    out = discoveredSlots[found->second].dev;
    return 0;
}

int CDeviceManage::editDeviceInfoPrivate(std::string mac, std::string ip, std::string user, std::string passwd,
                                         const SW_NET_INFO_S &net)
{
    std::lock_guard<std::mutex> command(commandMutex);
    DISCOVERED_DEVICE_S target;
    if (const int gone = rowDevice(mac, ip, "Edit network info", target))
        return gone;
    std::vector<uint8_t> frame;
    if (!l2frame::buildSetNetInfo(target.macBytes, l2frame::MacBytes{}, user, md5Hex(passwd), net, frame)) {
        ZLOG_ERROR("Edit network info by private protocol, [" << target.mac << "][" << ip
                                                              << "]: invalid address.");
        return RC_PARAM;
    }
    // Registered before the first frame goes out, so that a quick reply is never missed.
    addRespWait(target.mac);
    if (const int notSent = sendOnAdapters(std::move(frame))) {
        dropRespWait();
        return notSent;
    }
    ZLOG_INFO("Edit network info by private protocol, [" << target.mac << "][" << ip << "][" << net.Ip << "].");
    return waitModifyNetResp();
}

int CDeviceManage::editDevicePasswdPrivate(std::string mac, std::string ip, std::string user, std::string oldPasswd,
                                           std::string newPasswd, ListSave *listSave)
{
    std::lock_guard<std::mutex> command(commandMutex);
    DISCOVERED_DEVICE_S target;
    if (const int gone = rowDevice(mac, ip, "Edit password", target))
        return gone;
    {
        // A managed switch's new pair is stored: the command goes out only where the list can keep it.
        // The switch is the device's own (its MAC), not whatever is listed at the device's address.
        std::lock_guard<std::mutex> lock(addedMutex);
        const bool listed = std::any_of(addedDevices.begin(), addedDevices.end(),
                                        [&target](const ADDED_DEVICE_S &item) { return isSwitchOf(item, target.mac); });
        if (listed && !saveBeforeChange(listSave))
            return RC_FILE;
    }
    const std::string newHash = md5Hex(newPasswd);
    addRespWait(target.mac);
    if (const int notSent = sendOnAdapters(
            l2frame::buildSetPasswd(target.macBytes, l2frame::MacBytes{}, user, md5Hex(oldPasswd), newHash))) {
        dropRespWait();
        return notSent;
    }
    // The passwords are secrets: the line names the device only.
    ZLOG_INFO("Edit password by private protocol, [" << target.mac << "][" << target.ip << "].");
    const int r = waitModifyNetResp();
    if (r == 0) {
        SW_AUTH_INFO_S auth;
        auth.username = user;
        auth.password = newHash;
        storeAuth(target.mac, true, auth, false, false, listSave);
    }
    return r;
}

int CDeviceManage::addRespWait(std::string mac)
{
    std::lock_guard<std::mutex> lock(replyWaitMutex);
    replyWaitList.push_back(std::move(mac));
    replyResult = 1;
    return 0;
}

void CDeviceManage::dropRespWait()
{
    std::lock_guard<std::mutex> lock(replyWaitMutex);
    replyWaitList.clear();
}

int CDeviceManage::getModifyNetResp(std::string mac, bool refused)
{
    {
        std::lock_guard<std::mutex> lock(replyWaitMutex);
        for (auto it = replyWaitList.begin(); it != replyWaitList.end();) {
            if (*it != mac) {
                ++it;
                continue;
            }
            ZLOG_INFO("Receive private procotl resp, [" << mac << "], ret:[" << (refused ? 1 : 0) << "].");
            it = replyWaitList.erase(it);
            replyResult = refused ? 1 : 0;
        }
    }
    replyWaitCond.notify_all();
    return refused ? 1 : 0;
}

int CDeviceManage::waitModifyNetResp()
{
    std::unique_lock<std::mutex> lock(replyWaitMutex);
    const int64_t testWait = gReplyWaitForTestsMs.load();
    const auto wait = testWait > 0 ? std::chrono::milliseconds(testWait) : kReplyWait;
    if (!replyWaitCond.wait_for(lock, wait, [this] { return replyWaitList.empty(); })) {
        ZLOG_ERROR("Wait private procotl resp overtime.");
        // Only the current command's device is awaited: a late reply must not answer the next one.
        replyWaitList.clear();
        replyResult = RC_NETWORK;
        return RC_NETWORK;
    }
    ZLOG_DEBUG("Wait private procotl resp.");
    return replyResult;
}
