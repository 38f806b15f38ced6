// Announces through zarn-capture and zarn's link against a bare libpcap reader. A sender in a network
// namespace of its own floods one end of a veth pair with announces (1000 devices) at its full rate, in
// slices that go in turn to a bare reader of this program on the other end (libpcap, the program's own
// settings and filter, counting frames) and to zarn-capture started by the client's link, whose frames
// end in the device manager's newDeviceFound. Prints each pair with what each thread of zarn's side
// (and zarn-capture) took of a core and the frames it passed per CPU-second, the median ratio of the
// two rates (goal 0.8; a verdict only when the bare reader kept 90% of a core busy), then 10 s at
// 20,000 frames/s through the program: what was sent, delivered and dropped where (goal: nothing
// lost). The ratio last.
//
// The bare reader's thread has a core of its own; in zarn's slices its reader and announce threads share
// that core and a second one, zarn-capture has a third, and each sender thread one of the rest (its
// sockets bypass the queueing discipline and send in batches), so a slice measures the reader and not
// the machine's scheduler. Before each slice the
// bench checks that only that slice's side holds a packet socket on the veth.
//
// Runs as root on 4 cores at least: it takes a network namespace of its own first. Elsewhere it says
// "skipped: <why>" last and ends 0.
// Usage: bench_capture [--short] [pairs] [slice seconds] [sender threads: the cores left]
// --short: one pair of short slices and 0.5 s at the steady rate, to see that the bench still runs
// (the figures mean nothing then).
#include "devicemanage/capturelink.h"
#include "devicemanage/devicemanage.h"
#include "platform/captureprogram.h"

#include "benchframes.h"
#include "quietstdout.h"
#include "shortrun.h"

#include <pcap.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fstream>
#include <linux/if_packet.h>
#include <map>
#include <net/if.h>
#include <poll.h>
#include <sched.h>
#include <set>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kDevices = 1000;
const char kReceive[] = "brecv";
const char kSend[] = "bsend";

double now()
{
    timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

double threadCpu()
{
    timespec ts;
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

bool sh(const std::string &command)
{
    return std::system(command.c_str()) == 0;
}

// The cores this bench may use, split once in main: the readers' first, the others after them.
struct Cores {
    int reader = -1;            // the bare reader's thread, and zarn's reader during its slices
    int announcer = -1;         // zarn's announce thread, and this bench's main thread
    int program = -1;           // zarn-capture
    std::vector<int> senders;   // one sender thread each
};
Cores cores;

bool pin(pid_t tid, const std::vector<int> &on)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int c : on)
        CPU_SET(c, &set);
    return ::sched_setaffinity(tid, sizeof set, &set) == 0;
}

std::set<pid_t> tasksOf(pid_t pid)
{
    std::set<pid_t> tids;
    const std::string dir = "/proc/" + std::to_string(pid) + "/task";
    if (DIR *d = ::opendir(dir.c_str())) {
        while (dirent *e = ::readdir(d))
            if (e->d_name[0] != '.')
                tids.insert(pid_t(std::atoi(e->d_name)));
        ::closedir(d);
    }
    return tids;
}

// The CPU seconds each thread of pid has used, summed by thread name.
std::map<std::string, double> cpuByThreadName(pid_t pid)
{
    std::map<std::string, double> out;
    for (pid_t tid : tasksOf(pid)) {
        const std::string dir = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid);
        std::ifstream comm(dir + "/comm"), sched(dir + "/schedstat");
        std::string name;
        unsigned long long ns = 0;
        if (std::getline(comm, name) && sched >> ns)
            out[name] += double(ns) / 1e9;
    }
    return out;
}

// The inodes of the packet sockets bound to the receiving end in this namespace.
std::set<unsigned long> packetSocketsOnReceive()
{
    std::set<unsigned long> inodes;
    const unsigned index = ::if_nametoindex(kReceive);
    std::ifstream in("/proc/net/packet");
    std::string line;
    std::getline(in, line); // the header
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string sk;
        unsigned long refs = 0, type = 0, iface = 0, running = 0, rmem = 0, user = 0, inode = 0;
        std::string proto;
        if (fields >> sk >> refs >> type >> proto >> iface >> running >> rmem >> user >> inode && iface == index)
            inodes.insert(inode);
    }
    return inodes;
}

// The socket inodes among a process's descriptors.
std::set<unsigned long> socketsOf(pid_t pid)
{
    std::set<unsigned long> inodes;
    const std::string dir = "/proc/" + std::to_string(pid) + "/fd";
    if (DIR *d = ::opendir(dir.c_str())) {
        while (dirent *e = ::readdir(d)) {
            char target[64] = {0};
            const std::string path = dir + "/" + e->d_name;
            unsigned long inode = 0;
            if (::readlink(path.c_str(), target, sizeof target - 1) > 0 && std::sscanf(target, "socket:[%lu]", &inode) == 1)
                inodes.insert(inode);
        }
        ::closedir(d);
    }
    return inodes;
}

// Ends the bench when a packet socket on the veth belongs to anything but the slice's own side.
void requireOnlyReader(const std::set<unsigned long> &own, const char *side)
{
    const std::set<unsigned long> present = packetSocketsOnReceive();
    bool alone = !present.empty();
    for (unsigned long inode : present)
        alone = alone && own.count(inode) != 0;
    if (!alone) {
        std::fprintf(stderr, "bench_capture: during the %s slice %zu packet socket(s) on %s, not all of that side's\n", side,
                     present.size(), kReceive);
        std::exit(1);
    }
}

// --- the sender, a child in a namespace of its own ----------------------------------------------

// Sends for seconds: at full rate (rate 0) or rate frames per second; returns the frames sent.
long long sendFor(int fd, const std::vector<std::vector<uint8_t>> &frames, double seconds, long rate)
{
    constexpr int kBatch = 64;
    mmsghdr msgs[kBatch];
    iovec iov[kBatch];
    long long sent = 0;
    size_t next = 0;
    const double start = now(), end = start + seconds;
    while (true) {
        const double t = now();
        if (t >= end)
            break;
        int batch = kBatch;
        if (rate > 0) {
            // Frames due by now; the rest of the millisecond is slept away.
            const long long due = (long long)((t - start) * double(rate));
            if (due <= sent) {
                const timespec pause{0, 200000};
                ::nanosleep(&pause, nullptr);
                continue;
            }
            batch = int(std::min<long long>(kBatch, due - sent));
        }
        for (int i = 0; i < batch; ++i) {
            const std::vector<uint8_t> &f = frames[next++ % frames.size()];
            iov[i].iov_base = const_cast<uint8_t *>(f.data());
            iov[i].iov_len = f.size();
            std::memset(&msgs[i].msg_hdr, 0, sizeof msgs[i].msg_hdr);
            msgs[i].msg_hdr.msg_iov = &iov[i];
            msgs[i].msg_hdr.msg_iovlen = 1;
        }
        const int n = ::sendmmsg(fd, msgs, unsigned(batch), 0);
        if (n > 0)
            sent += n;
        else if (errno != ENOBUFS && errno != EAGAIN && errno != EINTR)
            break;
        if (n > 0 && n < batch)
            next -= size_t(batch - n);
    }
    return sent;
}

// Reads "<seconds> <rate>" lines from in, answers "<frames sent> <CPU seconds>" on out; ends at EOF. A flood runs on
// threads sockets at once.
int senderMain(int in, int out, int ready, int threads)
{
    if (::unshare(CLONE_NEWNET) != 0)
        return 1;
    const char byte = 1;
    if (::write(ready, &byte, 1) != 1)
        return 1;
    ::close(ready);
    while (::if_nametoindex(kSend) == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!sh(std::string("ip link set ") + kSend + " up"))
        return 1;
    std::vector<int> fds;
    for (int i = 0; i < threads; ++i) {
        const int fd = ::socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, 0);
        sockaddr_ll at{};
        at.sll_family = AF_PACKET;
        at.sll_ifindex = int(::if_nametoindex(kSend));
        // Straight to the device: the veth's queue would be one more lock shared by the threads.
        const int one = 1;
        if (fd < 0 || ::setsockopt(fd, SOL_PACKET, PACKET_QDISC_BYPASS, &one, sizeof one) != 0
            || ::bind(fd, reinterpret_cast<sockaddr *>(&at), sizeof at) != 0)
            return 1;
        fds.push_back(fd);
    }
    std::vector<std::vector<uint8_t>> frames;
    for (int i = 0; i < kDevices; ++i)
        frames.push_back(announceFrame(uint32_t(i + 1)));
    FILE *commands = ::fdopen(in, "r");
    double seconds = 0;
    long rate = 0;
    while (commands && std::fscanf(commands, "%lf %ld", &seconds, &rate) == 2) {
        // A paced run is one thread; a flood is all of them.
        const int n = rate > 0 ? 1 : threads;
        std::vector<long long> sent(size_t(n), 0);
        std::vector<double> cpu(size_t(n), 0);
        std::vector<std::thread> senders;
        for (int i = 0; i < n; ++i)
            senders.emplace_back([&, i] {
                pin(0, {cores.senders[size_t(i) % cores.senders.size()]});
                const double cpu0 = threadCpu();
                sent[size_t(i)] = sendFor(fds[size_t(i)], frames, seconds, rate);
                cpu[size_t(i)] = threadCpu() - cpu0;
            });
        long long total = 0;
        double cpuTotal = 0;
        for (int i = 0; i < n; ++i) {
            senders[size_t(i)].join();
            total += sent[size_t(i)];
            cpuTotal += cpu[size_t(i)];
        }
        // The frames and the sender threads' CPU time, which holds the receiving side's work too: a veth
        // delivers on the sending core.
        const std::string answer = std::to_string(total) + " " + std::to_string(cpuTotal) + "\n";
        if (::write(out, answer.data(), answer.size()) != ssize_t(answer.size()))
            return 1;
    }
    return 0;
}

struct Sender {
    pid_t pid = -1;
    int toSender = -1, fromSender = -1;

    bool start(int threads)
    {
        int in[2], out[2], ready[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0 || ::pipe(ready) != 0)
            return false;
        pid = ::fork();
        if (pid == 0) {
            ::close(in[1]);
            ::close(out[0]);
            ::close(ready[0]);
            ::_exit(senderMain(in[0], out[1], ready[1], threads));
        }
        ::close(in[0]);
        ::close(out[1]);
        ::close(ready[1]);
        toSender = in[1];
        fromSender = out[0];
        char byte;
        const bool ok = ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
        return ok && sh(std::string("ip link set ") + kSend + " netns " + std::to_string(pid));
    }
    double cpuSeconds = 0; // the senders' CPU time in the last send

    long long send(double seconds, long rate)
    {
        const std::string line = std::to_string(seconds) + " " + std::to_string(rate) + "\n";
        if (::write(toSender, line.data(), line.size()) != ssize_t(line.size()))
            return -1;
        std::string answer;
        char c;
        while (::read(fromSender, &c, 1) == 1 && c != '\n')
            answer.push_back(c);
        long long sent = -1;
        if (std::sscanf(answer.c_str(), "%lld %lf", &sent, &cpuSeconds) != 2)
            return -1;
        return sent;
    }
    ~Sender()
    {
        if (toSender >= 0)
            ::close(toSender);
        if (pid > 0)
            ::waitpid(pid, nullptr, 0);
    }
};

// --- the two readers ----------------------------------------------------------------------------

struct SliceResult {
    double rate = 0;  // frames per second that reached the reader's end
    double busy = 0;  // the bare reader's thread: share of a core
    double senderBusy = 0; // the sender threads together, in cores
    long long sent = 0;
    long long received = 0, kernelDropped = 0; // the bare reader's
    std::string threads; // zarn's side: each thread's share of a core and frames per CPU-second
};

// "name 85% of a core, 610000 frames/CPU-s" for each thread (by name) that used CPU between before
// and after, over seconds, for frames frames.
std::string threadShares(const std::map<std::string, double> &before, const std::map<std::string, double> &after,
                         double seconds, uint64_t frames, const char *prefix)
{
    std::string out;
    for (const auto &[name, cpu] : after) {
        const auto was = before.find(name);
        const double used = cpu - (was == before.end() ? 0 : was->second);
        if (used <= 0.001)
            continue;
        char part[160];
        std::snprintf(part, sizeof part, "%s%s%s %.0f%% of a core, %.0f frames/CPU-s", out.empty() ? "" : "; ", prefix,
                      name.c_str(), used / seconds * 100, double(frames) / used);
        out += part;
    }
    return out;
}

// A bare libpcap reader with the program's settings, counting frames while the sender floods.
SliceResult bareSlice(Sender &sender, double seconds, long rate = 0)
{
    SliceResult result;
    char errbuf[PCAP_ERRBUF_SIZE] = {0};
    pcap_t *p = pcap_create(kReceive, errbuf);
    bpf_program prog;
    // The program's settings: a short snapshot and a 6 MiB ring (capture/adapters.cpp).
    if (!p || pcap_set_snaplen(p, 1536) != 0 || pcap_set_promisc(p, 1) != 0 || pcap_set_immediate_mode(p, 1) != 0
        || pcap_set_buffer_size(p, 6 * 1024 * 1024) != 0
        || pcap_activate(p) < 0 || pcap_compile(p, &prog, "ether proto 0x8A9A", 1, PCAP_NETMASK_UNKNOWN) < 0
        || pcap_setfilter(p, &prog) < 0 || pcap_setnonblock(p, 1, errbuf) < 0) {
        std::fprintf(stderr, "bench_capture: bare reader: %s\n", p ? pcap_geterr(p) : errbuf);
        std::exit(1);
    }
    pcap_freecode(&prog);
    std::atomic<bool> stop{false};
    long long frames = 0;
    double cpu = 0, first = 0, last = 0;
    std::thread reader([&] {
        pin(0, {cores.reader});
        const double cpu0 = threadCpu();
        pollfd pfd{pcap_get_selectable_fd(p), POLLIN, 0};
        while (!stop) {
            if (::poll(&pfd, 1, 50) <= 0)
                continue;
            const int n = pcap_dispatch(
                p, -1, [](u_char *user, const pcap_pkthdr *, const u_char *) { ++*reinterpret_cast<long long *>(user); },
                reinterpret_cast<u_char *>(&frames));
            if (n > 0) {
                last = now();
                if (first == 0)
                    first = last;
            }
        }
        cpu = threadCpu() - cpu0;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    requireOnlyReader(socketsOf(::getpid()), "bare");
    const double t0 = now();
    result.sent = sender.send(seconds, rate);
    const double took = now() - t0;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    pcap_stat stats{};
    if (pcap_stats(p, &stats) == 0)
        result.kernelDropped = stats.ps_drop;
    result.received = frames;
    stop = true;
    reader.join();
    pcap_close(p);
    result.rate = double(frames) / took;
    result.busy = cpu / took;
    result.senderBusy = sender.cpuSeconds / took;
    return result;
}

// zarn-capture started by the client's link; frames counted where they reach newDeviceFound.
SliceResult zarnSlice(Sender &sender, double seconds, long rate, CCaptureLink::Counts *delta)
{
    SliceResult result;
    CCaptureLink link;
    const std::set<pid_t> ours = tasksOf(::getpid());
    if (link.start() != 0) {
        std::fprintf(stderr, "bench_capture: zarn-capture did not start\n");
        std::exit(1);
    }
    // The link's two threads (reader and announcer) share the two cores of the zarn side, the program
    // has its own; the program's frames are in its socket buffer until the reader takes them.
    bool pinned = true;
    for (pid_t tid : tasksOf(::getpid()))
        if (!ours.count(tid))
            pinned = pin(tid, {cores.reader, cores.announcer}) && pinned;
    for (pid_t tid : tasksOf(link.programPid()))
        pinned = pin(tid, {cores.program}) && pinned;
    if (!pinned) {
        std::fprintf(stderr, "bench_capture: the zarn side could not be pinned: %s\n", std::strerror(errno));
        std::exit(1);
    }
    requireOnlyReader(socketsOf(link.programPid()), "zarn");
    const CCaptureLink::Counts before = link.counts();
    const std::map<std::string, double> zarnCpu0 = cpuByThreadName(::getpid()),
                                        programCpu0 = cpuByThreadName(link.programPid());
    const double t0 = now();
    result.sent = sender.send(seconds, rate);
    const double took = now() - t0;
    // The queue and the program drain: until nothing moves for half a second.
    uint64_t seen = link.counts().announcesDelivered;
    double moved = now();
    for (int quiet = 0; quiet < 5;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const uint64_t again = link.counts().announcesDelivered;
        quiet = again == seen ? quiet + 1 : 0;
        if (again != seen)
            moved = now();
        seen = again;
    }
    const CCaptureLink::Counts after = link.counts();
    // The link's threads by the names it gives them; the bench's own threads are idle meanwhile.
    std::map<std::string, double> zarnCpu1 = cpuByThreadName(::getpid()), programCpu1 = cpuByThreadName(link.programPid());
    for (auto it = zarnCpu1.begin(); it != zarnCpu1.end();)
        it = it->first.rfind("zarn-", 0) == 0 ? std::next(it) : zarnCpu1.erase(it);
    const uint64_t frames = after.announcesDelivered - before.announcesDelivered;
    const double busy = std::max(took, moved - t0);
    result.threads = threadShares(zarnCpu0, zarnCpu1, busy, frames, "") + "; "
        + threadShares(programCpu0, programCpu1, busy, frames, "program's ");
    link.stop();
    delta->announcesDelivered = after.announcesDelivered - before.announcesDelivered;
    delta->announcesDropped = after.announcesDropped - before.announcesDropped;
    delta->programDropped = after.programDropped - before.programDropped;
    result.rate = double(delta->announcesDelivered) / took;
    result.senderBusy = sender.cpuSeconds / took;
    return result;
}

// The machine's load (other work shares it): the 1, 5 and 15 minute averages.
std::string loadAverage()
{
    std::ifstream in("/proc/loadavg");
    double one = 0, five = 0, fifteen = 0;
    in >> one >> five >> fifteen;
    char text[64];
    std::snprintf(text, sizeof text, "%.2f %.2f %.2f", one, five, fifteen);
    return text;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    const bool shortRun = takeShortRun(argc, argv);
    const int pairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : shortRun ? 1 : 9;
    const double slice = argc > 2 ? std::max(0.1, std::atof(argv[2])) : shortRun ? 0.1 : 2.0;
    const double pacedSeconds = shortRun ? 0.2 : 10.0;
    if (::geteuid() != 0) {
        std::printf("skipped: needs root (a network namespace of its own)\n");
        return 0;
    }
    cpu_set_t allowed;
    if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0 || CPU_COUNT(&allowed) < 4) {
        std::printf("skipped: needs 4 cores (the readers, the announcer, zarn-capture, a sender)\n");
        return 0;
    }
    std::vector<int> free;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &allowed))
            free.push_back(c);
    cores.reader = free[0];
    cores.announcer = free[1];
    cores.program = free[2];
    cores.senders.assign(free.begin() + 3, free.end());
    const int senderThreads = argc > 3 ? std::max(1, std::atoi(argv[3])) : int(cores.senders.size());
    // The main thread only waits; it keeps off the readers' and senders' cores.
    pin(0, {cores.announcer});
    // Before any thread: the bench's own network, nothing of the machine's.
    if (::unshare(CLONE_NEWNET) != 0 || !sh("ip link set lo up")
        || !sh(std::string("ip link add ") + kReceive + " type veth peer name " + kSend)) {
        std::fprintf(stderr, "bench_capture: no network namespace or veth pair\n");
        return 1;
    }
    Sender sender;
    if (!sender.start(senderThreads) || !sh(std::string("ip link set ") + kReceive + " up")) {
        std::fprintf(stderr, "bench_capture: the sender did not start\n");
        return 1;
    }
    platform::setCaptureProgramForTests(ZARN_CAPTURE_PROGRAM);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    std::vector<double> ratios, busy, senderBusy;
    std::string lines;
    {
        char plan[256];
        std::snprintf(plan, sizeof plan,
                      "cores: readers %d, announcer %d, zarn-capture %d, %d sender thread(s) on %zu core(s); load %s\n",
                      cores.reader, cores.announcer, cores.program, senderThreads, cores.senders.size(),
                      loadAverage().c_str());
        lines += plan;
    }
    CCaptureLink::Counts steady;
    SliceResult paced, pacedBare;
    {
    // The replies' console lines are not this bench's business.
    QuietStdout quiet;
    for (int i = 0; i < pairs; ++i) {
        const bool bareFirst = i % 2 == 0;
        SliceResult bare, zarn;
        CCaptureLink::Counts counts;
        if (bareFirst)
            bare = bareSlice(sender, slice);
        zarn = zarnSlice(sender, slice, 0, &counts);
        if (!bareFirst)
            bare = bareSlice(sender, slice);
        ratios.push_back(bare.rate > 0 ? zarn.rate / bare.rate : 0);
        busy.push_back(bare.busy);
        senderBusy.push_back(bare.senderBusy);
        char line[1024];
        std::snprintf(line, sizeof line,
                      "pair %d (%s first): bare reader %.0f/s (sent %.0f/s by %.1f cores, its thread %.0f%% of a core), "
                      "zarn-capture to newDeviceFound %.0f/s (sent %.0f/s by %.1f cores; dropped by the program %llu, "
                      "by the queue %llu): ratio %.3f\n  zarn's side: %s\n",
                      i + 1, bareFirst ? "bare" : "zarn", bare.rate, double(bare.sent) / slice, bare.senderBusy,
                      bare.busy * 100, zarn.rate, double(zarn.sent) / slice, zarn.senderBusy, (unsigned long long)counts.programDropped,
                      (unsigned long long)counts.announcesDropped, ratios.back(), zarn.threads.c_str());
        lines += line;
    }

    paced = zarnSlice(sender, pacedSeconds, 20000, &steady);
    pacedBare = bareSlice(sender, pacedSeconds, 20000);
    }
    const long long kernel = paced.sent - (long long)(steady.announcesDelivered + steady.announcesDropped + steady.programDropped);
    char line[1024];
    std::snprintf(line, sizeof line,
                  "20000 frames/s for %.1f s: sent %lld, delivered to newDeviceFound %llu; dropped by the program %llu, "
                  "by the kernel (not delivered, not counted) %lld, by zarn's queue %llu: %s\n",
                  pacedSeconds, paced.sent, (unsigned long long)steady.announcesDelivered, (unsigned long long)steady.programDropped,
                  kernel, (unsigned long long)steady.announcesDropped,
                  steady.programDropped == 0 && kernel == 0 && steady.announcesDropped == 0 ? "goal met (0 dropped)"
                                                                                              : "goal missed");
    lines += line;
    std::snprintf(line, sizeof line,
                  "the same for the bare reader: sent %lld, received %lld, the kernel's count of drops %lld\n",
                  pacedBare.sent, pacedBare.received, pacedBare.kernelDropped);
    lines += line;

    lines += "load at the end " + loadAverage() + "\n";
    const double ratio = median(ratios), bareBusy = median(busy), senderCores = median(senderBusy);
    const bool verdict = bareBusy >= 0.9;
    // The senders' cores also deliver into the reader's socket, one at a time: more of them do not
    // raise the rate past what that socket takes.
    char verdictText[160];
    std::snprintf(verdictText, sizeof verdictText, "NO VERDICT, the sender (%.1f cores) did not keep it busy", senderCores);
    char last[512];
    std::snprintf(last, sizeof last, "median ratio zarn-capture/bare %.3f over %d pair(s) (goal 0.8); bare reader %.0f%% of a core (needs 90%% for a verdict): %s\n",
                  ratio, pairs, bareBusy * 100, !verdict ? verdictText : ratio >= 0.8 ? "goal met" : "goal missed");
    lines += last;
    std::fputs(lines.c_str(), stdout);
    return 0;
}
