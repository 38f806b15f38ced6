// A station that announces a new MAC in every frame, at its full rate, for 20 s: what it costs the
// client. A sender in a network namespace of its own floods one end of a veth pair; on the other end
// zarn-capture, started by the client's link, hands every announce to the device manager, which logs
// into a file log of its own (level debug, as zarn runs) in a temporary folder. Prints the frames
// sent and taken, the list's size, this process's resident memory (from /proc) before the flood and
// the most it reached during it and the 35 s after (the aging pass of the flood's devices included),
// and the bytes the log wrote meanwhile. Goals: memory grows by less than 100 MB, the log by less
// than 5 MB. The verdict last.
//
// Runs as root (it takes a network namespace of its own first); elsewhere it says "skipped: <why>"
// last and ends 0.
// Usage: bench_discoveryflood [--short] [flood seconds] [seconds after]
// --short: 0.5 s of flood and 0.5 s after, to see that the bench still runs (the figures mean
// nothing then).
#include "core/boost_logger.h"
#include "core/localconfig.h"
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
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

const char kReceive[] = "dfrecv";
const char kSend[] = "dfsend";
constexpr double kMemoryGoalMb = 100;
constexpr double kLogGoalMb = 5;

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

// The sender: a child in a namespace of its own, given the send end of the pair by the parent. It
// floods for seconds with a new MAC in each announce and writes the number of frames sent to out.
int senderMain(int ready, int go, int out)
{
    if (::unshare(CLONE_NEWNET) != 0)
        return 1;
    const char byte = 1;
    if (::write(ready, &byte, 1) != 1)
        return 1;
    double seconds = 0;
    if (::read(go, &seconds, sizeof seconds) != sizeof seconds)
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
    mmsghdr msgs[kBatch];
    iovec iov[kBatch];
    uint32_t n = 1;
    long long sent = 0;
    const double end = now() + seconds;
    while (now() < end) {
        for (int i = 0; i < kBatch; ++i) {
            uint8_t *f = frames[i];
            const uint8_t mac[6] = {0x02, 0x02, uint8_t((n + i) >> 24), uint8_t((n + i) >> 16), uint8_t((n + i) >> 8),
                                    uint8_t(n + i)};
            std::memcpy(f + 6, mac, 6);
            std::memcpy(f + 16, mac, 6);
            f[24] = 10, f[25] = mac[3], f[26] = mac[4], f[27] = mac[5];
            iov[i].iov_base = f;
            iov[i].iov_len = sizeof frames[i];
            std::memset(&msgs[i].msg_hdr, 0, sizeof msgs[i].msg_hdr);
            msgs[i].msg_hdr.msg_iov = &iov[i];
            msgs[i].msg_hdr.msg_iovlen = 1;
        }
        const int k = ::sendmmsg(fd, msgs, kBatch, 0);
        if (k > 0) {
            sent += k;
            n += uint32_t(k);
        } else if (errno != ENOBUFS && errno != EAGAIN && errno != EINTR) {
            break;
        }
    }
    return ::write(out, &sent, sizeof sent) == sizeof sent ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    const bool shortRun = takeShortRun(argc, argv);
    const double floodSeconds = argc > 1 ? std::max(0.1, std::atof(argv[1])) : shortRun ? 0.5 : 20.0;
    const double afterSeconds = argc > 2 ? std::max(0.0, std::atof(argv[2])) : shortRun ? 0.5 : 35.0;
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
    if (child == 0)
        ::_exit(senderMain(ready[1], go[0], out[1]));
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
    ZLOG_INFO("bench_discoveryflood: before the flood");

    platform::setCaptureProgramForTests(ZARN_CAPTURE_PROGRAM);
    const std::shared_ptr<CDeviceManage> manager = CDeviceManage::getInstance();
    auto link = std::make_shared<CCaptureLink>();
    long long sent = 0;
    double before = 0, most = 0;
    long long logBefore = 0;
    size_t listed = 0;
    CCaptureLink::Counts counts;
    {
        QuietStdout quiet;
        manager->init();
        if (link->start() != 0) {
            std::fprintf(stderr, "bench_discoveryflood: zarn-capture did not start\n");
            return 1;
        }
        manager->setCaptureLink(link);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        before = residentMb();
        most = before;
        logBefore = folderBytes(logDir);

        if (::write(go[1], &floodSeconds, sizeof floodSeconds) != sizeof floodSeconds)
            return 1;
        const double end = now() + floodSeconds + afterSeconds;
        while (now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            most = std::max(most, residentMb());
        }
        if (::read(out[0], &sent, sizeof sent) != sizeof sent)
            sent = -1;
        counts = link->counts();
        std::vector<DISCOVERED_DEVICE_S> list;
        manager->getDiscoveredDevices(list);
        listed = list.size();
        link->stop();
        manager->setCaptureLink(nullptr);
        logger->stop();
    }
    ::waitpid(child, nullptr, 0);
    const double logMb = double(folderBytes(logDir) - logBefore) / (1024 * 1024);
    const double grew = most - before;

    std::printf("flood of distinct MACs for %.1f s: sent %lld frames (%.0f/s); delivered to newDeviceFound %llu, "
                "dropped by zarn's queue %llu and by the program %llu; left out of the full list %llu\n",
                floodSeconds, sent, double(sent) / floodSeconds, (unsigned long long)counts.announcesDelivered,
                (unsigned long long)counts.announcesDropped, (unsigned long long)counts.programDropped,
                (unsigned long long)manager->unlistedAnnounces());
    std::printf("discovered list at the end: %zu devices (bound %zu)\n", listed, CDeviceManage::kMaxDiscovered);
    std::printf("resident memory: %.1f MB before, at most %.1f MB during the flood and the %.1f s after\n", before,
                most, afterSeconds);
    std::printf("discovery flood: memory grew %.1f MB (goal < %.0f), log wrote %.3f MB (goal < %.0f): %s\n", grew,
                kMemoryGoalMb, logMb, kLogGoalMb, grew < kMemoryGoalMb && logMb < kLogGoalMb ? "goals met" : "goals missed");
    std::fflush(stdout);
    // The manager's threads are not joined here: the process ends with them.
    std::_Exit(0);
}
