// Stations that announce at their full rate, 20 s each: what they cost the client. A sender in a
// network namespace of its own floods one end of a veth pair; on the other end zarn-capture, started by
// the client's link, hands every announce to the device manager, which logs into a file log of its own
// (level debug, as zarn runs) in a temporary folder. The floods, one after the other:
//   distinct MACs     a new MAC in every frame, with a device announcing every 5 s from 5 s into it
//                     (until the end of the 35 s after it, in which the flood's devices age out);
//   repeating MACs    half the frames new MACs, half the MACs sent 1.5 s before (each MAC twice), with
//                     another device announcing as in the first;
//   targeted slot     as the first, with a third device, and once a second for as long as it announces
//                     a new MAC computed to share its slot of the seen table under a key the sender
//                     knows (the client draws its own); the flood outlasts the device's goal (at least
//                     40 s), so that a device kept out by its slot would not get in as the flood's
//                     first entries age out (the flood's later MACs take their places);
//   moving MAC        one MAC at a new address in every frame;
//   managed moving    a managed switch's MAC at a new address in every frame;
//   managed renamed   a managed switch's MAC and address with a new name in every frame.
// For each it prints the frames sent and taken, the list's size, this process's resident memory (from
// /proc) before the flood and the most it reached during it and after, and the bytes the log wrote
// meanwhile, and the CPU this process took during the flood (in cores); for the first three, how long
// the announcing device took to be listed from its first announce. Goals: memory grows by less than 100 MB
// and the log by less than 60 KB in each; each device is listed within 30 s. The verdict last.
//
// Runs as root (it takes a network namespace of its own first); elsewhere it says "skipped: <why>"
// last and ends 0.
// Usage: bench_discoveryflood [--short] [flood seconds] [seconds after the first flood]
// --short: 0.5 s of each flood and 0.5 s after, to see that the bench still runs (the figures mean
// nothing then).
#include "core/boost_logger.h"
#include "core/localconfig.h"
#include "core/utils.h"
#include "devicemanage/capturelink.h"
#include "devicemanage/devicemanage.h"
#include "platform/captureprogram.h"

#include "quietstdout.h"
#include "shortrun.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sched.h>
#include <string>
#include <deque>
#include <vector>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

const char kReceive[] = "dfrecv";
const char kSend[] = "dfsend";
constexpr double kMemoryGoalMb = 100;
constexpr double kLogGoalKb = 60;
constexpr double kListedGoalSeconds = 30;
constexpr double kDeviceEvery = 5;
const uint8_t kDeviceMac[6] = {0x02, 0x7e, 0, 0, 0, 0x05};
const char kDeviceMacText[] = "02:7e:00:00:00:05";
const uint8_t kRepeatDeviceMac[6] = {0x02, 0x7e, 0, 0, 0, 0x06};
const char kRepeatDeviceMacText[] = "02:7e:00:00:00:06";
constexpr double kRepeatAfter = 1.5;
const uint8_t kTargetedDeviceMac[6] = {0x02, 0x7e, 0, 0, 0, 0x07};
const char kTargetedDeviceMacText[] = "02:7e:00:00:00:07";
// The key the targeted slot's sender computes its MACs under.
constexpr CDeviceManage::SeenKey kKnownKey{0x0123456789abcdefull, 0xfedcba9876543210ull};
const uint8_t kMovingMac[6] = {0x02, 0x7e, 0, 0, 0x99, 0x01};
const uint8_t kManagedMac[6] = {0x02, 0, 0, 0, 0, 0x77};
const char kManagedMacText[] = "02:00:00:00:00:77";
const char kManagedIp[] = "127.0.0.7";

enum Flood : int { DistinctMacs, RepeatingMacs, TargetedSlot, MovingMac, ManagedMoving, ManagedRenamed, kFloods };
const char *const kFloodNames[kFloods] = {"distinct MACs", "repeating MACs", "targeted slot", "moving MAC",
                                          "managed moving", "managed renamed"};

bool hasDevice(int flood)
{
    return flood == DistinctMacs || flood == RepeatingMacs || flood == TargetedSlot;
}

const uint8_t *deviceMacOf(int flood)
{
    return flood == RepeatingMacs ? kRepeatDeviceMac : flood == TargetedSlot ? kTargetedDeviceMac : kDeviceMac;
}

const char *deviceMacTextOf(int flood)
{
    return flood == RepeatingMacs ? kRepeatDeviceMacText : flood == TargetedSlot ? kTargetedDeviceMacText : kDeviceMacText;
}

uint64_t macValue(const uint8_t *mac)
{
    uint64_t value = 0;
    for (int i = 0; i < 6; ++i)
        value = value << 8 | mac[i];
    return value;
}

// count MACs that share the targeted device's slot of the seen table under kKnownKey, each with a
// fingerprint of its own there.
std::vector<uint64_t> targetedMacs(int count)
{
    const uint64_t mask = CDeviceManage::kSeenSlots - 1;
    const uint64_t target = CDeviceManage::seenHash(macValue(kTargetedDeviceMac), kKnownKey);
    std::vector<uint64_t> out;
    for (uint64_t candidate = 0x02ee00000000ull; int(out.size()) < count; ++candidate) {
        const uint64_t hash = CDeviceManage::seenHash(candidate, kKnownKey);
        if ((hash & mask) == (target & mask) && hash >> 32 != target >> 32)
            out.push_back(candidate);
    }
    return out;
}

// What the parent asks of the sender: a flood for seconds, and (for the distinct MACs) the device's
// announces every kDeviceEvery from kDeviceEvery on, until deviceSeconds.
struct Order {
    int flood = 0;
    double seconds = 0;
    double deviceSeconds = 0;
};

double now()
{
    timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

bool sh(const std::string &command)
{
    return std::system(command.c_str()) == 0;
}

// CPU seconds this process has taken, its threads together.
double cpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double residentMb()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            double kb = 0;
            status >> kb;
            return kb / 1024;
        }
        std::string rest;
        std::getline(status, rest);
    }
    return -1;
}

long long folderBytes(const QString &folder)
{
    long long total = 0;
    for (const QFileInfo &f : QDir(folder).entryInfoList(QDir::Files))
        total += f.size();
    return total;
}

void announceFrame(uint8_t *f, const uint8_t *mac, uint32_t ip)
{
    std::memcpy(f + 6, mac, 6);
    std::memcpy(f + 16, mac, 6);
    for (int i = 0; i < 4; ++i)
        f[24 + i] = uint8_t(ip >> (24 - 8 * i));
}

// Frame n of flood into f (an announce already laid out).
void floodFrame(int flood, uint32_t n, uint8_t *f)
{
    switch (flood) {
    case TargetedSlot: {
        const uint8_t mac[6] = {0x02, 0x04, uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)};
        announceFrame(f, mac, 0x0c000000u | (n & 0xffffff));
        break;
    }
    case DistinctMacs: {
        const uint8_t mac[6] = {0x02, 0x02, uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)};
        announceFrame(f, mac, 0x0a000000u | (n & 0xffffff));
        break;
    }
    case RepeatingMacs: {
        const uint8_t mac[6] = {0x02, 0x03, uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)};
        announceFrame(f, mac, 0x0b000000u | (n & 0xffffff));
        break;
    }
    case MovingMac:
        announceFrame(f, kMovingMac, 0x0a000000u | (n & 0xffffff));
        break;
    case ManagedMoving:
        announceFrame(f, kManagedMac, 0x0a000000u | (n & 0xffffff));
        break;
    case ManagedRenamed:
        announceFrame(f, kManagedMac, 0x7f000007u);
        std::memset(f + 92, 0, 64);
        std::snprintf(reinterpret_cast<char *>(f) + 92, 64, "renamed %u", n);
        break;
    }
}

// The sender: a child in a namespace of its own, given the send end of the pair by the parent. For
// each order it floods and writes the number of frames sent to out; it ends when the orders do.
// targetedCount: the targeted slot's MACs it computes first, one for each second of that flood.
int senderMain(int ready, int go, int out, int targetedCount)
{
    if (::unshare(CLONE_NEWNET) != 0)
        return 1;
    const std::vector<uint64_t> targeted = targetedMacs(targetedCount);
    const char byte = 1;
    if (::write(ready, &byte, 1) != 1)
        return 1;
    Order order;
    if (::read(go, &order, sizeof order) != sizeof order)
        return 1;
    if (!sh(std::string("ip link set ") + kSend + " up"))
        return 1;
    const int fd = ::socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, 0);
    sockaddr_ll at{};
    at.sll_family = AF_PACKET;
    at.sll_ifindex = int(::if_nametoindex(kSend));
    const int one = 1;
    if (fd < 0 || ::setsockopt(fd, SOL_PACKET, PACKET_QDISC_BYPASS, &one, sizeof one) != 0
        || ::bind(fd, reinterpret_cast<sockaddr *>(&at), sizeof at) != 0)
        return 1;
    constexpr int kBatch = 64;
    static uint8_t frames[kBatch][200];
    for (auto &f : frames) {
        std::memset(f, 0, sizeof f);
        std::memset(f, 0xff, 6);
        f[12] = 0x8a, f[13] = 0x9a, f[14] = 0xaa, f[15] = 0x01;
        std::snprintf(reinterpret_cast<char *>(f) + 28, 32, "SN-FLOOD");
        std::snprintf(reinterpret_cast<char *>(f) + 60, 32, "ZS-2008");
        std::snprintf(reinterpret_cast<char *>(f) + 92, 64, "flood");
    }
    uint8_t device[200];
    std::memcpy(device, frames[0], sizeof device);
    mmsghdr msgs[kBatch];
    iovec iov[kBatch];
    uint32_t n = 1;
    uint8_t targetedFrame[200];
    std::memcpy(targetedFrame, frames[0], sizeof targetedFrame);
    do {
        announceFrame(device, deviceMacOf(order.flood), 0x0afe0005u);
        // The repeating flood: each batch is half new MACs and, once they are due, half the MACs of the
        // batch sent kRepeatAfter before.
        std::deque<std::pair<double, uint32_t>> toRepeat;
        long long sent = 0;
        const double start = now(), end = start + order.seconds, deviceEnd = start + order.deviceSeconds;
        double nextDevice = start + kDeviceEvery, nextTargeted = start + 0.5;
        size_t targetedSent = 0;
        for (double t = start; t < end || t < deviceEnd; t = now()) {
            if (t >= nextDevice && t < deviceEnd) {
                ::send(fd, device, sizeof device, 0);
                nextDevice += kDeviceEvery;
            }
            if (order.flood == TargetedSlot && t >= nextTargeted && t < deviceEnd && targetedSent < targeted.size()) {
                uint8_t mac[6];
                for (int i = 0; i < 6; ++i)
                    mac[i] = uint8_t(targeted[targetedSent] >> (40 - 8 * i));
                announceFrame(targetedFrame, mac, 0x0afe0006u);
                ::send(fd, targetedFrame, sizeof targetedFrame, 0);
                ++targetedSent;
                nextTargeted += 1;
            }
            if (t >= end) {
                ::usleep(10000);
                continue;
            }
            int count = kBatch;
            if (order.flood == RepeatingMacs) {
                constexpr int kHalf = kBatch / 2;
                for (int i = 0; i < kHalf; ++i)
                    floodFrame(order.flood, n + uint32_t(i), frames[i]);
                toRepeat.emplace_back(t, n);
                n += kHalf;
                count = kHalf;
                if (toRepeat.front().first <= t - kRepeatAfter) {
                    for (int i = 0; i < kHalf; ++i)
                        floodFrame(order.flood, toRepeat.front().second + uint32_t(i), frames[kHalf + i]);
                    toRepeat.pop_front();
                    count = kBatch;
                }
            } else {
                for (int i = 0; i < kBatch; ++i)
                    floodFrame(order.flood, n + uint32_t(i), frames[i]);
            }
            for (int i = 0; i < count; ++i) {
                iov[i].iov_base = frames[i];
                iov[i].iov_len = sizeof frames[i];
                std::memset(&msgs[i].msg_hdr, 0, sizeof msgs[i].msg_hdr);
                msgs[i].msg_hdr.msg_iov = &iov[i];
                msgs[i].msg_hdr.msg_iovlen = 1;
            }
            const int k = ::sendmmsg(fd, msgs, unsigned(count), 0);
            if (k > 0) {
                sent += k;
                if (order.flood != RepeatingMacs)
                    n += uint32_t(k);
            } else if (errno != ENOBUFS && errno != EAGAIN && errno != EINTR) {
                return 1;
            }
        }
        if (::write(out, &sent, sizeof sent) != sizeof sent)
            return 1;
    } while (::read(go, &order, sizeof order) == sizeof order);
    return 0;
}

struct Figures {
    long long sent = 0;
    double seconds = 0; // of the flood
    double before = 0, most = 0, logKb = 0;
    double cores = 0; // CPU of this process over the flood's seconds
    double listedAfter = -1; // the device's listing, from its first announce; -1: never
    size_t listed = 0;
    CCaptureLink::Counts counts;
    uint64_t unlisted = 0;
};

bool listedNow(CDeviceManage &manager, const char *mac)
{
    std::vector<DISCOVERED_DEVICE_S> list;
    manager.getDiscoveredDevices(list);
    for (const DISCOVERED_DEVICE_S &d : list) {
        if (d.mac == mac)
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    const bool shortRun = takeShortRun(argc, argv);
    const double floodSeconds = argc > 1 ? std::max(0.1, std::atof(argv[1])) : shortRun ? 0.5 : 20.0;
    const double afterSeconds = argc > 2 ? std::max(0.0, std::atof(argv[2])) : shortRun ? 0.5 : 35.0;
    const double targetedSeconds = shortRun ? floodSeconds : std::max(floodSeconds, 2 * kDeviceEvery + kListedGoalSeconds);
    // After the other floods: their last counts and the log's last lines.
    const double settleSeconds = shortRun ? 0.5 : 3.0;
    if (::geteuid() != 0) {
        std::printf("skipped: needs root (a network namespace of its own)\n");
        return 0;
    }
    if (::unshare(CLONE_NEWNET) != 0 || !sh("ip link set lo up")
        || !sh(std::string("ip link add ") + kReceive + " type veth peer name " + kSend)) {
        std::fprintf(stderr, "bench_discoveryflood: no network namespace or veth pair\n");
        return 1;
    }
    int ready[2], go[2], out[2];
    if (::pipe(ready) != 0 || ::pipe(go) != 0 || ::pipe(out) != 0)
        return 1;
    const pid_t child = ::fork();
    if (child == 0) {
        // The orders end when the parent closes its end: this copy of it must not keep them open.
        ::close(go[1]);
        ::_exit(senderMain(ready[1], go[0], out[1], int(targetedSeconds + afterSeconds) + 2));
    }
    char byte;
    if (::read(ready[0], &byte, 1) != 1 || !sh(std::string("ip link set ") + kSend + " netns " + std::to_string(child))
        || !sh(std::string("ip link set ") + kReceive + " up")) {
        std::fprintf(stderr, "bench_discoveryflood: the sender did not start\n");
        return 1;
    }

    QTemporaryDir tmp;
    if (!tmp.isValid() || !QDir().mkpath(tmp.path() + "/1.0.0.1"))
        return 1;
    CLocalConfig::setProgramDir(tmp.path() + "/1.0.0.1");
    const QString logDir = tmp.path() + "/log";
    // Kept to the end of the process: the manager's threads log until then.
    auto *logger = new boost_logger(logDir.toStdString());
    logger->init();
    logger->set_level(0);
    gLogger = logger;
    ZLOG_INFO("bench_discoveryflood: before the floods");

    platform::setCaptureProgramForTests(ZARN_CAPTURE_PROGRAM);
    const std::shared_ptr<CDeviceManage> manager = CDeviceManage::getInstance();
    auto link = std::make_shared<CCaptureLink>();
    Figures figures[kFloods];
    {
        QuietStdout quiet;
        manager->init();
        if (link->start() != 0) {
            std::fprintf(stderr, "bench_discoveryflood: zarn-capture did not start\n");
            return 1;
        }
        manager->setCaptureLink(link);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));

        for (int flood = 0; flood < kFloods; ++flood) {
            Figures &f = figures[flood];
            if (flood == ManagedMoving) {
                ADDED_DEVICE_S managed; // nothing listens at its address: listed offline at once
                managed.dev.ip = kManagedIp;
                managed.dev.mac = kManagedMacText;
                managed.auth.username = "admin";
                managed.auth.password = md5Hex("admin");
                manager->addDevice(managed);
            }
            const CCaptureLink::Counts before = link->counts();
            const uint64_t unlistedBefore = manager->unlistedAnnounces();
            const long long logBefore = folderBytes(logDir);
            f.before = residentMb();
            f.most = f.before;
            const double after = hasDevice(flood) ? afterSeconds : settleSeconds;
            const char *deviceMac = deviceMacTextOf(flood);
            Order order;
            order.flood = flood;
            f.seconds = flood == TargetedSlot ? targetedSeconds : floodSeconds;
            order.seconds = f.seconds;
            order.deviceSeconds = hasDevice(flood) ? f.seconds + afterSeconds : 0;
            if (::write(go[1], &order, sizeof order) != sizeof order)
                return 1;
            const double start = now(), end = start + f.seconds + after, cpuStart = cpuSeconds();
            bool cpuTaken = false;
            while (now() < end) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                f.most = std::max(f.most, residentMb());
                if (!cpuTaken && now() >= start + f.seconds) {
                    f.cores = (cpuSeconds() - cpuStart) / (now() - start);
                    cpuTaken = true;
                }
                if (hasDevice(flood) && f.listedAfter < 0 && listedNow(*manager, deviceMac))
                    f.listedAfter = now() - (start + kDeviceEvery);
            }
            if (::read(out[0], &f.sent, sizeof f.sent) != sizeof f.sent)
                f.sent = -1;
            const CCaptureLink::Counts counts = link->counts();
            f.counts.announcesDelivered = counts.announcesDelivered - before.announcesDelivered;
            f.counts.announcesDropped = counts.announcesDropped - before.announcesDropped;
            f.counts.programDropped = counts.programDropped - before.programDropped;
            f.unlisted = manager->unlistedAnnounces() - unlistedBefore;
            std::vector<DISCOVERED_DEVICE_S> list;
            manager->getDiscoveredDevices(list);
            f.listed = list.size();
            f.logKb = double(folderBytes(logDir) - logBefore) / 1000;
        }
        link->stop();
        manager->setCaptureLink(nullptr);
        logger->stop();
    }
    ::close(go[1]);
    ::waitpid(child, nullptr, 0);

    double mostGrew = 0, mostLogKb = 0;
    bool met = true;
    for (int flood = 0; flood < kFloods; ++flood) {
        const Figures &f = figures[flood];
        const double grew = f.most - f.before;
        const bool floodMet = grew < kMemoryGoalMb && f.logKb < kLogGoalKb;
        met = met && floodMet;
        mostGrew = std::max(mostGrew, grew);
        mostLogKb = std::max(mostLogKb, f.logKb);
        std::printf("%s, %.1f s: sent %lld frames (%.0f/s); delivered to newDeviceFound %llu, dropped by zarn's "
                    "queue %llu and by the program %llu; left out of the full list %llu; list at the end %zu (bound %zu)\n",
                    kFloodNames[flood], f.seconds, f.sent, double(f.sent) / f.seconds,
                    (unsigned long long)f.counts.announcesDelivered, (unsigned long long)f.counts.announcesDropped,
                    (unsigned long long)f.counts.programDropped, (unsigned long long)f.unlisted, f.listed,
                    CDeviceManage::kMaxDiscovered);
        std::printf("%s: resident memory %.1f MB before, at most %.1f MB during the flood and the %.1f s after: "
                    "grew %.1f MB (goal < %.0f); log wrote %.1f KB (goal < %.0f); CPU %.2f cores during the flood: %s\n",
                    kFloodNames[flood], f.before, f.most, hasDevice(flood) ? afterSeconds : settleSeconds, grew,
                    kMemoryGoalMb, f.logKb, kLogGoalKb, f.cores, floodMet ? "goals met" : "goals missed");
    }
    char listed[kFloods][64];
    for (int flood : {DistinctMacs, RepeatingMacs, TargetedSlot}) {
        const double listedAfter = figures[flood].listedAfter;
        char *text = listed[flood];
        if (listedAfter < 0)
            std::snprintf(text, sizeof listed[0], "never");
        else
            std::snprintf(text, sizeof listed[0], "after %.1f s", std::max(0.0, listedAfter));
        std::printf("device announcing every %.0f s from %.0f s into the %s: listed %s from its first announce "
                    "(goal <= %.0f s); CPU %.2f cores during the flood\n",
                    kDeviceEvery, kDeviceEvery, kFloodNames[flood], text, kListedGoalSeconds, figures[flood].cores);
        met = met && listedAfter >= 0 && listedAfter <= kListedGoalSeconds;
    }
    std::printf("discovery flood: memory grew %.1f MB at most (goal < %.0f), log wrote %.1f KB at most (goal < %.0f), "
                "announcing device listed %s through new MACs and %s through repeated ones (goal <= %.0f s); "
                "targeted slot: one MAC a second colliding under a known key: device listed %s (goal <= %.0f s): %s\n",
                mostGrew, kMemoryGoalMb, mostLogKb, kLogGoalKb, listed[DistinctMacs], listed[RepeatingMacs],
                kListedGoalSeconds, listed[TargetedSlot], kListedGoalSeconds, met ? "goals met" : "goals missed");
    std::fflush(stdout);
    // The manager's threads are not joined here: the process ends with them.
    std::_Exit(0);
}
