// The capture program against a bare capture: a sender in a namespace of its own floods announces
// over a veth pair as fast as it can, in slices of a few seconds, turn about to a plain libpcap
// reader of this program (the settings zarn-capture uses) and to zarn-capture read over its socket
// the way zarn reads it. Prints each pair of slices, the median ratio of the frames per second each
// delivered and its spread, and the CPU of each side. The ratio has a verdict only when the bare
// reader kept 90% of a core busy (else the sender, not the reader, set the pace). Then a paced run:
// 20,000 frames/s for 10 s through zarn-capture, where the program's drops (its REC_DROPPED counts)
// plus the kernel's (sent, minus delivered, minus the program's) must be 0. The ratio is printed last.
//
// Measured up to the socket: the frames counted are the REC_FRAME records this program reads.
//
// Runs as root: it starts itself again in a network namespace of its own.
// Usage: bench_capture [pairs] [slice seconds] [sender threads]
#include "capture/captureproto.h"

#include <pcap.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <poll.h>
#include <sched.h>
#include <sys/resource.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace captureproto;

constexpr int kFrameLen = 200;
constexpr int kBatch = 64;

// The sender's threads take the first processors, the readers the last two: the kernel delivers a
// sent frame on the sender's processor, and would otherwise take the reader's processor for it.
int processors()
{
    return int(std::max(4L, ::sysconf(_SC_NPROCESSORS_ONLN)));
}

void pinTo(pid_t tid, int cpu)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    ::sched_setaffinity(tid, sizeof set, &set);
}

int readerCpu()
{
    return processors() - 2;
}

int programCpu()
{
    return processors() - 1;
}

double nowSeconds(clockid_t clock = CLOCK_MONOTONIC)
{
    timespec ts{};
    ::clock_gettime(clock, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

bool run(const std::string &command)
{
    return std::system(command.c_str()) == 0;
}

// CPU seconds (user + system) of a process, from its stat.
double processCpu(pid_t pid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
    FILE *f = std::fopen(path, "r");
    if (!f)
        return 0;
    char line[1024] = {0};
    const bool ok = std::fgets(line, sizeof line, f) != nullptr;
    std::fclose(f);
    const char *close = ok ? std::strrchr(line, ')') : nullptr;
    if (!close)
        return 0;
    unsigned long utime = 0, stime = 0;
    // After the name: state, then fields 4..13, then utime (14) and stime (15).
    if (std::sscanf(close + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime) != 2)
        return 0;
    return double(utime + stime) / double(::sysconf(_SC_CLK_TCK));
}

// --- the sender, in the far namespace -------------------------------------------------------------

// Floods on zdev for each command (seconds, rate): rate 0 is as fast as the threads go; otherwise
// that many frames per second from one thread, paced each millisecond. Answers the frames sent.
void senderLoop(int commands, int answers, int threads)
{
    for (;;) {
        double seconds = 0;
        long rate = 0;
        if (::read(commands, &seconds, sizeof seconds) != sizeof seconds || ::read(commands, &rate, sizeof rate) != sizeof rate)
            ::_exit(0);
        std::atomic<long long> total{0};
        std::vector<std::thread> workers;
        const int n = rate > 0 ? 1 : threads;
        for (int t = 0; t < n; ++t) {
            workers.emplace_back([&, t] {
                pinTo(0, t % readerCpu());
                const int fd = ::socket(AF_PACKET, SOCK_RAW, htons(ETH_P_ALL));
                const int one = 1;
                ::setsockopt(fd, SOL_PACKET, PACKET_QDISC_BYPASS, &one, sizeof one);
                sockaddr_ll addr{};
                addr.sll_family = AF_PACKET;
                addr.sll_protocol = htons(ETH_P_ALL);
                addr.sll_ifindex = int(::if_nametoindex("zdev"));
                ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
                uint8_t frames[kBatch][kFrameLen];
                iovec iov[kBatch];
                mmsghdr msgs[kBatch];
                std::memset(msgs, 0, sizeof msgs);
                for (int i = 0; i < kBatch; ++i) {
                    uint8_t *f = frames[i];
                    std::memset(f, 0, kFrameLen);
                    std::memset(f, 0xff, 6);
                    const uint8_t mac[6] = {0x02, 0x00, 0x00, uint8_t(t), 0x00, uint8_t(i)};
                    std::memcpy(f + 6, mac, 6);
                    f[12] = 0x8a, f[13] = 0x9a, f[14] = 0xaa, f[15] = 0x01;
                    std::memcpy(f + 16, mac, 6);
                    iov[i] = {f, kFrameLen};
                    msgs[i].msg_hdr.msg_iov = &iov[i];
                    msgs[i].msg_hdr.msg_iovlen = 1;
                }
                long long sent = 0;
                const double start = nowSeconds();
                const double end = start + seconds;
                if (rate <= 0) {
                    while (nowSeconds() < end) {
                        const int k = ::sendmmsg(fd, msgs, kBatch, 0);
                        if (k > 0)
                            sent += k;
                    }
                } else {
                    // Per millisecond, what the rate allows by then.
                    timespec next{};
                    ::clock_gettime(CLOCK_MONOTONIC, &next);
                    for (;;) {
                        const double now = nowSeconds();
                        if (now >= end)
                            break;
                        const long long due = (long long)((now - start) * double(rate));
                        while (sent < due) {
                            const int want = int(std::min<long long>(kBatch, due - sent));
                            const int k = ::sendmmsg(fd, msgs, unsigned(want), 0);
                            if (k <= 0)
                                break;
                            sent += k;
                        }
                        next.tv_nsec += 1000000;
                        if (next.tv_nsec >= 1000000000) {
                            next.tv_nsec -= 1000000000;
                            ++next.tv_sec;
                        }
                        ::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
                    }
                }
                ::close(fd);
                total += sent;
            });
        }
        for (std::thread &w : workers)
            w.join();
        const long long sent = total;
        if (::write(answers, &sent, sizeof sent) != sizeof sent)
            ::_exit(1);
    }
}

struct Sender {
    pid_t pid = -1;
    int commands = -1;
    int answers = -1;

    // The far end of the pair goes to a namespace of its own, with the sender.
    bool start(int threads)
    {
        int c[2], a[2], ready[2];
        if (::pipe(c) != 0 || ::pipe(a) != 0 || ::pipe(ready) != 0)
            return false;
        pid = ::fork();
        if (pid == 0) {
            ::close(c[1]);
            ::close(a[0]);
            ::close(ready[0]);
            if (::unshare(CLONE_NEWNET) != 0)
                ::_exit(1);
            char x = 1;
            if (::write(ready[1], &x, 1) != 1)
                ::_exit(1);
            // Wait for zdev to arrive, then bring it up.
            for (int i = 0; i < 200 && ::if_nametoindex("zdev") == 0; ++i)
                ::usleep(20000);
            if (!run("ip link set lo up && ip link set zdev up"))
                ::_exit(1);
            if (::write(ready[1], &x, 1) != 1)
                ::_exit(1);
            senderLoop(c[0], a[1], threads);
            ::_exit(0);
        }
        ::close(c[0]);
        ::close(a[1]);
        ::close(ready[1]);
        commands = c[1];
        answers = a[0];
        char x = 0;
        if (::read(ready[0], &x, 1) != 1)
            return false;
        if (!run("ip link set zdev netns " + std::to_string(pid)) || !run("ip link set zcli up"))
            return false;
        const bool up = ::read(ready[0], &x, 1) == 1;
        ::close(ready[0]);
        return up;
    }

    bool flood(double seconds, long rate)
    {
        return ::write(commands, &seconds, sizeof seconds) == sizeof seconds && ::write(commands, &rate, sizeof rate) == sizeof rate;
    }

    long long sent()
    {
        long long n = -1;
        return ::read(answers, &n, sizeof n) == sizeof n ? n : -1;
    }

    void stop()
    {
        if (commands >= 0)
            ::close(commands);
        if (pid > 0)
            ::waitpid(pid, nullptr, 0);
    }
};

// --- the two readers --------------------------------------------------------------------------------

struct SliceResult {
    long long delivered = 0;   // frames handed to the consumer
    long long programDrops = 0; // told by REC_DROPPED
    long long kernelDrops = 0;  // the bare reader's pcap_stats
    long long sent = 0;
    double seconds = 0;
    double readerCpu = 0;  // the reading thread of this program
    double programCpu = 0; // zarn-capture's process

    double rate() const { return seconds > 0 ? double(delivered) / seconds : 0; }
};

void countFrame(u_char *user, const struct pcap_pkthdr *h, const u_char *bytes)
{
    if (passesUp(bytes, h->caplen))
        ++*reinterpret_cast<long long *>(user);
}

// The bare reader: libpcap with zarn-capture's settings, counting announces.
bool bareSlice(Sender &sender, double seconds, long rate, SliceResult &r)
{
    char errbuf[PCAP_ERRBUF_SIZE] = {0};
    pcap_t *p = pcap_create("zcli", errbuf);
    if (!p)
        return false;
    // capture/adapters.cpp's settings.
    pcap_set_snaplen(p, 1536);
    pcap_set_buffer_size(p, 6 * 1024 * 1024);
    pcap_set_promisc(p, 1);
    pcap_set_timeout(p, 1000);
    pcap_set_immediate_mode(p, 1);
    bpf_program prog;
    if (pcap_activate(p) < 0 || pcap_compile(p, &prog, "ether proto 0x8A9A", 1, PCAP_NETMASK_UNKNOWN) < 0
        || pcap_setfilter(p, &prog) < 0 || pcap_setnonblock(p, 1, errbuf) < 0) {
        std::fprintf(stderr, "bare reader: %s\n", pcap_geterr(p));
        pcap_close(p);
        return false;
    }
    pcap_freecode(&prog);
    const int fd = pcap_get_selectable_fd(p);
    const double cpu0 = nowSeconds(CLOCK_THREAD_CPUTIME_ID);
    const double t0 = nowSeconds();
    sender.flood(seconds, rate);
    long long count = 0;
    const double end = t0 + seconds + (rate > 0 ? 1.0 : 0.0);
    while (nowSeconds() < end) {
        pollfd pf = {fd, POLLIN, 0};
        ::poll(&pf, 1, 50);
        pcap_dispatch(p, -1, countFrame, reinterpret_cast<u_char *>(&count));
    }
    r.seconds = rate > 0 ? seconds : nowSeconds() - t0;
    r.readerCpu = nowSeconds(CLOCK_THREAD_CPUTIME_ID) - cpu0;
    r.delivered = count;
    r.sent = sender.sent();
    // What came after the slice is not counted; what the kernel could not keep is.
    pcap_stat st{};
    if (pcap_stats(p, &st) == 0)
        r.kernelDrops = st.ps_drop;
    pcap_close(p);
    return true;
}

struct Program {
    pid_t pid = -1;
    int fd = -1;

    bool start()
    {
        int sv[2];
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv) != 0)
            return false;
        pid = ::fork();
        if (pid == 0) {
            if (::dup2(sv[1], 3) != 3)
                ::_exit(126);
            ::syscall(SYS_close_range, 4u, ~0u, 4u /* CLOSE_RANGE_CLOEXEC */);
            ::close(0);
            ::close(1);
            char *const argv[] = {const_cast<char *>("zarn-capture"), nullptr};
            char *const envp[] = {nullptr};
            ::execve(ZARN_CAPTURE_PATH, argv, envp);
            ::_exit(127);
        }
        ::close(sv[1]);
        fd = sv[0];
        pinTo(pid, programCpu());
        // Its first report, up to READY.
        static uint8_t buf[kMaxMessage];
        const double end = nowSeconds() + 10;
        while (nowSeconds() < end) {
            pollfd pf = {fd, POLLIN, 0};
            if (::poll(&pf, 1, 100) <= 0)
                continue;
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                return false;
            std::vector<Record> records;
            if (!splitRecords(buf, size_t(n), records))
                continue;
            for (const Record &rec : records) {
                uint8_t failed = 0;
                if (readReady(rec, failed))
                    return failed == 0;
            }
        }
        return false;
    }

    void stop()
    {
        ::close(fd);
        ::waitpid(pid, nullptr, 0);
    }
};

// zarn-capture read over its socket: messages split into records, frames counted.
bool programSlice(Sender &sender, double seconds, long rate, SliceResult &r)
{
    Program program;
    if (!program.start()) {
        std::fprintf(stderr, "zarn-capture did not report its adapter\n");
        return false;
    }
    const double programCpu0 = processCpu(program.pid);
    const double cpu0 = nowSeconds(CLOCK_THREAD_CPUTIME_ID);
    const double t0 = nowSeconds();
    sender.flood(seconds, rate);
    static uint8_t buf[kMaxMessage];
    std::vector<Record> records;
    const double end = t0 + seconds;
    // A paced run waits for the last frames to come through as well.
    const double readUntil = rate > 0 ? end + 1.0 : end;
    while (nowSeconds() < readUntil) {
        pollfd pf = {program.fd, POLLIN, 0};
        if (::poll(&pf, 1, 50) <= 0)
            continue;
        const ssize_t n = ::recv(program.fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n <= 0)
            continue;
        if (!splitRecords(buf, size_t(n), records))
            continue;
        for (const Record &rec : records) {
            uint32_t dropped = 0;
            if (rec.type == REC_FRAME)
                ++r.delivered;
            else if (readDropped(rec, dropped))
                r.programDrops += dropped;
        }
        if (rate <= 0 && nowSeconds() >= end)
            break;
    }
    r.seconds = rate > 0 ? seconds : nowSeconds() - t0;
    r.readerCpu = nowSeconds(CLOCK_THREAD_CPUTIME_ID) - cpu0;
    r.programCpu = processCpu(program.pid) - programCpu0;
    r.sent = sender.sent();
    program.stop();
    return true;
}

std::string loadAverage()
{
    char buf[128] = {0};
    FILE *f = std::fopen("/proc/loadavg", "r");
    if (f) {
        if (!std::fgets(buf, sizeof buf, f))
            buf[0] = 0;
        std::fclose(f);
    }
    std::string s(buf);
    const size_t third = s.find(' ', s.find(' ', s.find(' ') + 1) + 1);
    return third == std::string::npos ? s : s.substr(0, third);
}

// The client adapter's receive drops as the kernel counts them (before any capture sees a frame).
long long adapterRxDrops()
{
    FILE *f = std::fopen("/proc/net/dev", "r");
    if (!f)
        return -1;
    char line[512];
    long long drops = -1;
    while (std::fgets(line, sizeof line, f)) {
        const char *colon = std::strchr(line, ':');
        if (!colon || std::strstr(line, "zcli:") == nullptr)
            continue;
        long long bytes = 0, packets = 0, errs = 0;
        if (std::sscanf(colon + 1, "%lld %lld %lld %lld", &bytes, &packets, &errs, &drops) != 4)
            drops = -1;
    }
    std::fclose(f);
    return drops;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

int runInside(int argc, char *argv[])
{
    const int pairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const double slice = argc > 2 ? std::max(1.0, std::atof(argv[2])) : 3.0;
    const int threads = argc > 3 ? std::max(1, std::atoi(argv[3])) : 2;
    // Other work on the machine would take the processor from the readers and the sender alike and
    // set the pace instead of them: everything here (the program inherits it) runs at nice -20.
    const bool niced = ::setpriority(PRIO_PROCESS, 0, -20) == 0;
    pinTo(0, readerCpu());
    if (!run("ip link add zcli type veth peer name zdev")) {
        std::fprintf(stderr, "bench_capture: cannot make the veth pair\n");
        return 1;
    }
    Sender sender;
    if (!sender.start(threads)) {
        std::fprintf(stderr, "bench_capture: the sender did not start\n");
        return 1;
    }
    std::printf("%d pairs of %.0f s slices, %d sender threads, %d-byte announces, %s; counted up to zarn-capture's "
                "socket (REC_FRAME records read); load %s\n",
                pairs, slice, threads, kFrameLen, niced ? "nice -20" : "NOT reniced", loadAverage().c_str());
    std::vector<double> ratios;
    double bareCpu = 0, bareSeconds = 0;
    double bareFrames = 0, programSideCpu = 0, programFrames = 0;
    for (int i = 0; i < pairs; ++i) {
        SliceResult bare, prog;
        if (!bareSlice(sender, slice, 0, bare) || !programSlice(sender, slice, 0, prog))
            return 1;
        const double ratio = bare.rate() > 0 ? prog.rate() / bare.rate() : 0;
        ratios.push_back(ratio);
        bareCpu += bare.readerCpu;
        bareSeconds += bare.seconds;
        bareFrames += double(bare.delivered);
        programSideCpu += prog.programCpu + prog.readerCpu;
        programFrames += double(prog.delivered);
        std::printf("pair %d: bare %.0f/s (sent %.0f/s, kernel drops %lld, reader %.0f%% of a core); "
                    "zarn-capture %.0f/s (sent %.0f/s, program drops %lld, program %.0f%% and reader %.0f%% of a "
                    "core); ratio %.3f\n",
                    i + 1, bare.rate(), double(bare.sent) / bare.seconds, bare.kernelDrops,
                    100 * bare.readerCpu / bare.seconds, prog.rate(), double(prog.sent) / prog.seconds,
                    prog.programDrops, 100 * prog.programCpu / prog.seconds, 100 * prog.readerCpu / prog.seconds,
                    ratio);
        std::fflush(stdout);
    }

    // The paced run: nothing may be lost at 20,000 frames/s.
    SliceResult paced;
    const long long rxDrops0 = adapterRxDrops();
    if (!programSlice(sender, 10, 20000, paced))
        return 1;
    const long long rxDrops = adapterRxDrops() - rxDrops0;
    const long long kernelDrops = std::max(0LL, paced.sent - paced.delivered - paced.programDrops);
    std::printf("paced 20000/s for 10 s: sent %lld, delivered %lld, program drops %lld + kernel drops %lld = %lld "
                "(goal 0): %s\n",
                paced.sent, paced.delivered, paced.programDrops, kernelDrops, paced.programDrops + kernelDrops,
                paced.programDrops + kernelDrops == 0 ? "met" : "MISSED");
    std::printf("  of the kernel's, the adapter's own receive drops: %lld\n", rxDrops);
    // The same pace to the bare reader: what the kernel loses on this machine as it is loaded now.
    SliceResult pacedBare;
    if (!bareSlice(sender, 10, 20000, pacedBare))
        return 1;
    std::printf("the bare reader at the same pace: sent %lld, delivered %lld, kernel drops %lld (load %s)\n",
                pacedBare.sent, pacedBare.delivered, pacedBare.kernelDrops, loadAverage().c_str());
    sender.stop();

    const double ratio = median(ratios);
    const double low = *std::min_element(ratios.begin(), ratios.end());
    const double high = *std::max_element(ratios.begin(), ratios.end());
    const double bareUse = bareSeconds > 0 ? bareCpu / bareSeconds : 0;
    const bool verdict = bareUse >= 0.9;
    std::printf("bare reader %.0f%% of a core over its slices (needs 90%% for a verdict): %s\n", 100 * bareUse,
                verdict ? "saturated" : "NO VERDICT, the sender did not keep it busy");
    // What each path spends on a frame, whoever set the pace: the program and its reader together
    // against the bare reader.
    const double bareUs = bareFrames > 0 ? 1e6 * bareCpu / bareFrames : 0;
    const double programUs = programFrames > 0 ? 1e6 * programSideCpu / programFrames : 0;
    std::printf("processor per frame: bare reader %.2f us, zarn-capture and its reader %.2f us (bare/program %.3f)\n",
                bareUs, programUs, programUs > 0 ? bareUs / programUs : 0.0);
    if (!verdict)
        std::printf("ratio: no verdict\n");
    std::printf("median ratio zarn-capture/bare %.3f (goal 0.7); spread %.3f-%.3f\n", ratio, low, high);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (std::getenv("ZARN_BENCH_CAPTURE_INSIDE") == nullptr) {
        if (::geteuid() != 0) {
            std::fprintf(stderr, "bench_capture: needs root for network namespaces of its own\n");
            return 77;
        }
        ::setenv("ZARN_BENCH_CAPTURE_INSIDE", "1", 1);
        static char self[4096];
        const ssize_t len = ::readlink("/proc/self/exe", self, sizeof(self) - 1);
        if (len <= 0) {
            std::perror("bench_capture: /proc/self/exe");
            return 1;
        }
        self[len] = 0;
        std::vector<char *> args{const_cast<char *>("/bin/sh"), const_cast<char *>(ZARN_NETNS_RUN), self};
        for (int i = 1; i < argc; ++i)
            args.push_back(argv[i]);
        args.push_back(nullptr);
        ::execv("/bin/sh", args.data());
        std::perror("bench_capture: /bin/sh");
        return 1;
    }
    return runInside(argc, argv);
}
