// An alarm flood against the whole client window, side by side with a reference server: client
// threads (32 unless told otherwise) post alarms, a new connection per alarm, from four managed
// switch addresses, in slices of a few seconds, turn about to the real listener (port 8091) and to a
// plain one-thread epoll server of this program (port 8092) that reads each request by its
// Content-Length and answers the listener's own reply bytes. Prints each pair of slices, the median
// ratio of the two rates and its spread, the listener's CPU per alarm (user and system) and, where
// perf's tracepoints can be had, the system calls per alarm of both servers in a measuring run apart.
// Then checks that nothing was lost, that every reply was 200, that the alarm page and the dock
// caught up (each client's last alarm stands on the page above its earlier ones), and how long the
// GUI thread kept a timestamped event waiting (a probe posts one every 10 ms) while the listener
// was flooded. The ratio has a verdict only when the reference kept 90% of a core busy.
//
// Runs as root: it starts itself again in a network namespace of its own (ports 8091 and 8092,
// 127.0.0.5-.8 on loopback) on a virtual X server of 1600 x 900.
// Usage: bench_alarmflood [--short] [pairs] [slice seconds] [client threads]
// --short: one pair of 0.3 s slices and no counting run, to see that the bench still runs to its end.
#include "alarm/alarmmanage.h"
#include "app/mainwindow.h"
#include "bench/alarmfloodverdict.h"
#include "core/localconfig.h"
#include "core/utils.h"
#include "devicemanage/devicemanage.h"

#include "quietstdout.h"
#include "shortrun.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QEventLoop>
#include <QLabel>
#include <QScreen>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <curl/curl.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <strings.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

void zarnInitResources();

namespace {

using Clock = std::chrono::steady_clock;

// Each client waits for its reply before it connects again: enough of them are needed for the
// reference to have a connection waiting whenever it is ready for one.
constexpr int kDefaultClients = 32;
constexpr int kMaxClients = 64;
const char *const kSources[] = {"127.0.0.5", "127.0.0.6", "127.0.0.7", "127.0.0.8"};
constexpr unsigned short kListenerPort = 8091;
constexpr unsigned short kReferencePort = 8092;

std::int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

std::string loadAverage()
{
    std::ifstream in("/proc/loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return a + " " + b + " " + c;
}

// A thread of this process by its name (the first of that name); 0 when there is none.
pid_t threadByName(const std::string &name)
{
    DIR *dir = ::opendir("/proc/self/task");
    if (!dir)
        return 0;
    pid_t found = 0;
    while (dirent *entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string threadName;
        std::getline(comm, threadName);
        if (threadName == name) {
            found = pid_t(std::atoi(entry->d_name));
            break;
        }
    }
    ::closedir(dir);
    return found;
}

// A thread's CPU time: user and system from its stat (clock ticks), the total from its schedstat
// (nanoseconds, finer than a tick).
struct ThreadCpu
{
    double user = 0;
    double system = 0;
    double total = 0;
};

ThreadCpu threadCpu(pid_t tid)
{
    ThreadCpu cpu;
    const std::string base = "/proc/self/task/" + std::to_string(tid);
    std::ifstream stat(base + "/stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t close = line.rfind(')');
    if (close != std::string::npos) {
        // Fields after the name: state is field 3; utime and stime are fields 14 and 15.
        std::istringstream fields(line.substr(close + 2));
        std::vector<std::string> f;
        std::string field;
        while (fields >> field)
            f.push_back(field);
        if (f.size() > 12) {
            const double tick = double(::sysconf(_SC_CLK_TCK));
            cpu.user = double(std::stoll(f[11])) / tick;
            cpu.system = double(std::stoll(f[12])) / tick;
        }
    }
    std::ifstream sched(base + "/schedstat");
    long long runNs = -1;
    if (sched >> runNs)
        cpu.total = double(runNs) / 1e9;
    else
        cpu.total = cpu.user + cpu.system;
    return cpu;
}

ThreadCpu operator-(const ThreadCpu &a, const ThreadCpu &b)
{
    return {a.user - b.user, a.system - b.system, a.total - b.total};
}

double ownThreadCpuSeconds()
{
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// "ClientIp" as a switch sends it: the address bytes in network order read as one little-endian number.
long long clientIpField(const char *dotted)
{
    in_addr a{};
    ::inet_pton(AF_INET, dotted, &a);
    return (long long)(std::uint32_t(a.s_addr));
}

std::string alarmRequest(const std::string &description, long long clientIp)
{
    const std::string body = "{\"Type\":1,\"Level\":3,\"AlarmTime\":\"2026-12-14 08:00:00\",\"Description\":\""
        + description + "\",\"ClientIp\":" + std::to_string(clientIp) + "}";
    return "POST /AlarmIn HTTP/1.0\r\nContent-Type: application/json\r\nContent-Length: "
        + std::to_string(body.size()) + "\r\n\r\n" + body;
}

struct ClientCounts
{
    long long ok = 0;
    long long refused = 0;       // a reply other than 200, or none at all
    long long connectErrors = 0; // the client's own: no socket, no connection

    ClientCounts &operator+=(const ClientCounts &o)
    {
        ok += o.ok;
        refused += o.refused;
        connectErrors += o.connectErrors;
        return *this;
    }
};

enum class Outcome { Ok, Refused, ConnectError };

// One alarm on a connection of its own; the whole reply is kept in `reply`.
Outcome postOnce(const char *source, unsigned short port, const std::string &request, std::string *reply = nullptr)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return Outcome::ConnectError;
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    // The port is picked at connect time, per destination: four sources would run out of ports
    // soon if each bind took one for good.
    ::setsockopt(fd, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &one, sizeof(one));
    timeval tv{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, source, &local.sin_addr);
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(port);
    ::inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof(local)) != 0
        || ::connect(fd, reinterpret_cast<sockaddr *>(&remote), sizeof(remote)) != 0) {
        ::close(fd);
        return Outcome::ConnectError;
    }
    std::size_t sent = 0;
    while (sent < request.size()) {
        const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            break;
        sent += std::size_t(n);
    }
    char buf[512];
    std::size_t got = 0;
    for (;;) {
        const ssize_t n = ::recv(fd, buf + got, sizeof(buf) - got, 0);
        if (n <= 0)
            break;
        if (reply)
            reply->append(buf + got, std::size_t(n));
        got += std::size_t(n);
        if (got == sizeof(buf))
            got = 64; // only the status line counts; keep reading to the end
    }
    ::close(fd);
    static const char kOk[] = "HTTP/1.0 200 OK\r\n";
    return got >= sizeof(kOk) - 1 && std::memcmp(buf, kOk, sizeof(kOk) - 1) == 0 ? Outcome::Ok : Outcome::Refused;
}

// The yardstick: what one thread with epoll does for a connection per request when it does nothing
// but read the request whole (by its Content-Length) and answer with fixed bytes.
class ReferenceServer
{
public:
    ~ReferenceServer() { stop(); }

    bool start(unsigned short port, std::string reply)
    {
        m_reply = std::move(reply);
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        const int one = 1;
        ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_ANY);
        if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) != 0
            || ::listen(m_listen, SOMAXCONN) != 0)
            return false;
        m_epoll = ::epoll_create1(EPOLL_CLOEXEC);
        m_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.fd = m_listen;
        ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_listen, &ev);
        ev.data.fd = m_wake;
        ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_wake, &ev);
        m_thread = std::thread([this] { run(); });
        while (m_tid == 0)
            std::this_thread::yield();
        return true;
    }

    void stop()
    {
        if (!m_thread.joinable())
            return;
        const std::uint64_t one = 1;
        (void)!::write(m_wake, &one, sizeof(one));
        m_thread.join();
        for (auto &entry : m_pending)
            ::close(entry.first);
        m_pending.clear();
        ::close(m_listen);
        ::close(m_epoll);
        ::close(m_wake);
    }

    pid_t tid() const { return m_tid; }

private:
    void run()
    {
        pthread_setname_np(pthread_self(), "alarm-reference");
        m_tid = pid_t(::syscall(SYS_gettid));
        epoll_event events[64];
        for (;;) {
            const int n = ::epoll_wait(m_epoll, events, 64, -1);
            for (int i = 0; i < n; ++i) {
                const int fd = events[i].data.fd;
                if (fd == m_wake)
                    return;
                if (fd != m_listen) {
                    serve(fd, m_pending[fd]);
                    continue;
                }
                for (;;) {
                    const int conn = ::accept4(m_listen, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                    if (conn < 0)
                        break;
                    std::string in;
                    if (!serve(conn, in)) {
                        epoll_event ev{};
                        ev.events = EPOLLIN;
                        ev.data.fd = conn;
                        ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, conn, &ev);
                        m_pending[conn] = std::move(in);
                    }
                }
            }
        }
    }

    // Reads what there is; false while the request is not whole and the peer may send more.
    bool serve(int fd, std::string &in)
    {
        char buf[8192];
        for (;;) {
            const ssize_t n = ::recv(fd, buf, sizeof(buf), 0);
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return false;
            if (n <= 0)
                break;
            in.append(buf, std::size_t(n));
            if (!complete(in))
                continue;
            std::size_t sent = 0;
            while (sent < m_reply.size()) {
                const ssize_t w = ::send(fd, m_reply.data() + sent, m_reply.size() - sent, MSG_NOSIGNAL);
                if (w <= 0)
                    break;
                sent += std::size_t(w);
            }
            break;
        }
        ::close(fd);
        m_pending.erase(fd);
        return true;
    }

    static bool complete(const std::string &in)
    {
        const std::size_t headEnd = in.find("\r\n\r\n");
        if (headEnd == std::string::npos)
            return false;
        std::size_t length = 0;
        for (std::size_t at = in.find("\r\n"); at < headEnd; at = in.find("\r\n", at + 2)) {
            static const char kName[] = "content-length:";
            if (at + 2 + sizeof(kName) - 1 > headEnd)
                break;
            if (::strncasecmp(in.c_str() + at + 2, kName, sizeof(kName) - 1) == 0)
                length = std::size_t(std::strtoul(in.c_str() + at + 2 + sizeof(kName) - 1, nullptr, 10));
        }
        return in.size() >= headEnd + 4 + length;
    }

    std::string m_reply;
    int m_listen = -1;
    int m_epoll = -1;
    int m_wake = -1;
    std::thread m_thread;
    std::atomic<pid_t> m_tid{0};
    std::unordered_map<int, std::string> m_pending;
};

// System calls of one thread counted by the kernel's tracepoints through perf (no ptrace, no
// seccomp): started before a measuring slice, read after it.
class SyscallCounter
{
public:
    static const std::vector<std::string> &names()
    {
        static const std::vector<std::string> kNames = {
            "accept", "accept4", "getpeername", "ioctl", "fcntl", "epoll_ctl", "epoll_wait", "epoll_pwait",
            "recvfrom", "recvmsg", "read", "sendmsg", "sendto", "write", "shutdown", "close",
            "timerfd_settime", "futex"};
        return kNames;
    }

    // Why counting cannot be had here; empty when it can.
    static std::string unavailable()
    {
        if (::access("/sys/kernel/tracing/events/raw_syscalls", F_OK) != 0) {
            ::mkdir("/sys/kernel/tracing", 0755);
            ::mount("nodev", "/sys/kernel/tracing", "tracefs", 0, nullptr);
        }
        if (::access("/sys/kernel/tracing/events/raw_syscalls", F_OK) != 0)
            return "no tracefs";
        if (::access("/usr/bin/perf", X_OK) != 0)
            return "no /usr/bin/perf";
        return std::string();
    }

    bool start(pid_t tid)
    {
        m_out = "/tmp/bench_alarmflood-perf-" + std::to_string(::getpid()) + ".txt";
        std::string events = "raw_syscalls:sys_enter";
        for (const std::string &name : names()) {
            if (::access(("/sys/kernel/tracing/events/syscalls/sys_enter_" + name).c_str(), F_OK) == 0)
                events += ",syscalls:sys_enter_" + name;
        }
        const std::string tidText = std::to_string(tid);
        m_pid = ::fork();
        if (m_pid == 0) {
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
            ::execl("/usr/bin/perf", "perf", "stat", "-x", ",", "-o", m_out.c_str(), "-e", events.c_str(), "-t",
                    tidText.c_str(), static_cast<char *>(nullptr));
            ::_exit(127);
        }
        if (m_pid <= 0)
            return false;
        // perf counts from when it has opened its counters, one descriptor per event; an idle server
        // makes no calls meanwhile.
        const std::size_t wanted = std::size_t(std::count(events.begin(), events.end(), ',')) + 1;
        const Clock::time_point end = Clock::now() + std::chrono::seconds(10);
        while (openCounters() < wanted && Clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return openCounters() >= wanted;
    }

    // Counts by event name ("total" for all); empty when perf gave none.
    std::map<std::string, long long> finish()
    {
        std::map<std::string, long long> counts;
        if (m_pid <= 0)
            return counts;
        ::kill(m_pid, SIGINT);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        std::ifstream in(m_out);
        std::string line;
        while (std::getline(in, line)) {
            // value,unit,event,...
            const std::size_t c1 = line.find(',');
            const std::size_t c2 = c1 == std::string::npos ? c1 : line.find(',', c1 + 1);
            if (c2 == std::string::npos || line.empty() || !std::isdigit(static_cast<unsigned char>(line[0])))
                continue;
            const long long value = std::atoll(line.substr(0, c1).c_str());
            const std::size_t c3 = line.find(',', c2 + 1);
            std::string event = line.substr(c2 + 1, c3 == std::string::npos ? std::string::npos : c3 - c2 - 1);
            if (event == "raw_syscalls:sys_enter")
                event = "total";
            else if (event.rfind("syscalls:sys_enter_", 0) == 0)
                event = event.substr(std::strlen("syscalls:sys_enter_"));
            counts[event] = value;
        }
        ::unlink(m_out.c_str());
        return counts;
    }

private:
    std::size_t openCounters() const
    {
        const std::string dirName = "/proc/" + std::to_string(m_pid) + "/fd";
        DIR *dir = ::opendir(dirName.c_str());
        if (!dir)
            return 0;
        std::size_t n = 0;
        while (dirent *entry = ::readdir(dir)) {
            char target[256] = {};
            const std::string link = dirName + "/" + entry->d_name;
            if (::readlink(link.c_str(), target, sizeof(target) - 1) > 0 && std::strstr(target, "perf_event"))
                ++n;
        }
        ::closedir(dir);
        return n;
    }

    pid_t m_pid = -1;
    std::string m_out;
};

// The probe's events: posted with their time, their wait measured when the GUI thread takes them.
const QEvent::Type kProbeEvent = QEvent::Type(QEvent::registerEventType());

struct ProbeEvent : QEvent
{
    explicit ProbeEvent(std::int64_t at)
        : QEvent(kProbeEvent)
        , postedNs(at)
    {
    }
    std::int64_t postedNs;
};

class ProbeSink : public QObject
{
public:
    struct Sample
    {
        std::int64_t postedNs;
        double delayMs;
    };
    std::vector<Sample> samples;

protected:
    void customEvent(QEvent *event) override
    {
        if (event->type() == kProbeEvent) {
            const auto *probe = static_cast<ProbeEvent *>(event);
            samples.push_back({probe->postedNs, double(nowNs() - probe->postedNs) / 1e6});
        }
    }
};

// Serves the window's event loop, as the application would, until done() or the time-out.
bool waitFor(const std::function<bool()> &done, int timeoutMs)
{
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (done() || Clock::now() > end)
            loop.quit();
    });
    tick.start();
    if (!done())
        loop.exec();
    return done();
}

// The client threads: they flood whichever server the current slice names, and count per slice.
class Flood
{
public:
    static constexpr int kMaxSlices = 64;

    struct Slice
    {
        unsigned short port = 0;
        std::int64_t startNs = 0;
        std::int64_t endNs = 0;
        ThreadCpu serverCpu;
        ClientCounts counts;
        double seconds() const { return double(endNs - startNs) / 1e9; }
        double rate() const { return double(counts.ok) / seconds(); }
    };

    explicit Flood(int clients)
        : m_clientCount(clients)
    {
        for (int t = 0; t < m_clientCount; ++t) {
            m_clients.emplace_back([this, t] { client(t); });
        }
    }

    ~Flood()
    {
        m_done = true;
        for (std::thread &c : m_clients)
            c.join();
    }

    // Floods the port for `seconds`, serving the window meanwhile; the slice ends when the last post
    // begun in it has its answer.
    Slice run(unsigned short port, double seconds, pid_t serverTid)
    {
        const int index = int(m_slices.size());
        if (index >= kMaxSlices)
            return Slice();
        m_slices.emplace_back();
        Slice &slice = m_slices.back();
        slice.port = port;
        const ThreadCpu cpuBefore = threadCpu(serverTid);
        slice.startNs = nowNs();
        m_current = index;
        waitFor([&] { return nowNs() - slice.startNs >= std::int64_t(seconds * 1e9); }, int(seconds * 1000) + 5000);
        m_current = -1;
        waitFor([&] { return m_inFlight == 0; }, 30000);
        slice.endNs = nowNs();
        slice.serverCpu = threadCpu(serverTid) - cpuBefore;
        for (int t = 0; t < m_clientCount; ++t)
            slice.counts += m_counts[index][t];
        return slice;
    }

    // The description of the last alarm each client had answered 200 by the listener.
    std::vector<std::string> lastAccepted() const
    {
        std::vector<std::string> last;
        for (int t = 0; t < m_clientCount; ++t)
            last.push_back(m_lastAccepted[t]);
        return last;
    }

private:
    void client(int t)
    {
        const char *source = kSources[t % 4];
        const long long clientIp = clientIpField(source);
        long long n = 0;
        while (!m_done) {
            ++m_inFlight;
            const int index = m_current;
            if (index < 0) {
                --m_inFlight;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            const unsigned short port = m_slices[std::size_t(index)].port;
            const std::string description = "flood " + std::to_string(t) + "-" + std::to_string(n++);
            ClientCounts &mine = m_counts[index][t];
            switch (postOnce(source, port, alarmRequest(description, clientIp))) {
            case Outcome::Ok:
                ++mine.ok;
                if (port == kListenerPort)
                    m_lastAccepted[t] = description;
                break;
            case Outcome::Refused: ++mine.refused; break;
            case Outcome::ConnectError: ++mine.connectErrors; break;
            }
            --m_inFlight;
        }
    }

    std::atomic<bool> m_done{false};
    std::atomic<int> m_current{-1};
    std::atomic<int> m_inFlight{0};
    std::vector<Slice> m_slices = [] {
        std::vector<Slice> s;
        s.reserve(kMaxSlices);
        return s;
    }();
    const int m_clientCount;
    ClientCounts m_counts[kMaxSlices][kMaxClients];
    std::string m_lastAccepted[kMaxClients];
    std::vector<std::thread> m_clients;
};

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const std::size_t mid = v.size() / 2;
    return v.size() % 2 ? v[mid] : (v[mid - 1] + v[mid]) / 2;
}

void printSyscalls(const char *who, const std::map<std::string, long long> &counts, long long alarms)
{
    const auto total = counts.find("total");
    if (total == counts.end() || alarms <= 0) {
        std::printf("%s system calls: not counted (perf gave nothing)\n", who);
        return;
    }
    std::string parts;
    for (const auto &entry : counts) {
        if (entry.first == "total" || entry.second == 0)
            continue;
        char part[96];
        std::snprintf(part, sizeof(part), "%s%s %.2f", parts.empty() ? "" : ", ", entry.first.c_str(),
                      double(entry.second) / double(alarms));
        parts += part;
    }
    std::printf("%s system calls per alarm: %.2f (%lld for %lld alarms): %s\n", who,
                double(total->second) / double(alarms), total->second, alarms, parts.c_str());
}

int runInside(int argc, char *argv[])
{
    const bool shortRun = takeShortRun(argc, argv);
    const int pairs = shortRun ? 1 : argc > 1 ? std::min(30, std::max(5, std::atoi(argv[1]))) : 6;
    const double sliceSeconds = shortRun ? 0.3 : argc > 2 ? std::max(2.0, std::atof(argv[2])) : 2.0;
    const int clients = argc > 3 ? std::min(kMaxClients, std::max(1, std::atoi(argv[3]))) : kDefaultClients;
    QApplication app(argc, argv);
    zarnInitResources();
    registerEventInfoMetaType();
    curl_global_init(CURL_GLOBAL_DEFAULT);
    QTemporaryDir root;
    QDir().mkpath(root.path() + "/1.0.0.1");
    CLocalConfig::setProgramDir(root.path() + "/1.0.0.1");
    CLocalConfig::getInstance();

    std::unique_ptr<MainWindow> window;
    {
        QuietStdout quiet;
        window = std::make_unique<MainWindow>();
        // Nothing answers on these addresses: the switches are listed offline, which is enough for
        // their alarms to be taken.
        for (const char *source : kSources) {
            ADDED_DEVICE_S d;
            d.devName = std::string("sw-") + source;
            d.dev.ip = source;
            d.auth.username = "admin";
            d.auth.password = md5Hex("admin");
            CDeviceManage::getInstance()->addDevice(d);
        }
    }
    for (const char *source : kSources) {
        if (!CDeviceManage::getInstance()->isManagedAddress(source)) {
            std::fprintf(stderr, "bench_alarmflood: %s is not listed as a managed switch\n", source);
            return 1;
        }
    }
    // No window manager maximises it on the virtual X server: it takes the whole screen itself.
    if (QScreen *screen = window->screen())
        window->setGeometry(screen->geometry());
    window->findChild<QToolButton *>(QStringLiteral("alarm_btn"))->click();
    window->findChild<QToolButton *>(QStringLiteral("lockDockBtn"))->click();
    window->findChild<QToolButton *>(QStringLiteral("foldDockBtn"))->click();
    auto *dockTable = window->findChild<QTableWidget *>(QStringLiteral("alarm_dock_tbl"));
    auto *pageTable = window->findChild<QWidget *>(QStringLiteral("alarm_page"))->findChild<QTableWidget *>();
    auto *latest = window->findChild<QLabel *>(QStringLiteral("latestAlarmLabel"));
    if (!dockTable || !pageTable || !latest || dockTable->isHidden() || !pageTable->isVisible()) {
        std::fprintf(stderr, "bench_alarmflood: the alarm page or the dock's table is not shown\n");
        return 1;
    }
    const pid_t listenerTid = threadByName("alarm-listener");
    if (listenerTid == 0) {
        std::fprintf(stderr, "bench_alarmflood: no listener thread\n");
        return 1;
    }

    // The reference answers with exactly what the listener answers to an alarm.
    std::string listenerReply;
    long long warmUp = 0;
    {
        std::thread first([&] {
            if (postOnce(kSources[0], kListenerPort, alarmRequest("warm-up", clientIpField(kSources[0])),
                         &listenerReply)
                == Outcome::Ok)
                warmUp = 1;
        });
        waitFor([&] { return warmUp == 1; }, 5000);
        first.join();
    }
    ReferenceServer reference;
    if (warmUp != 1 || !reference.start(kReferencePort, listenerReply)) {
        std::fprintf(stderr, "bench_alarmflood: no reply from the listener, or no reference server\n");
        return 1;
    }
    waitFor([] { return false; }, 500);
    std::printf("window %dx%d, alarm page shown, dock table open; %d client threads; %d pairs of %.1f s slices; "
                "load %s\n",
                window->width(), window->height(), clients, pairs, sliceSeconds, loadAverage().c_str());
    std::fflush(stdout);

    ProbeSink sink;
    std::atomic<bool> probing{true};
    std::thread probe([&] {
        std::int64_t next = nowNs();
        while (probing) {
            QCoreApplication::postEvent(&sink, new ProbeEvent(nowNs()));
            next += 10'000'000;
            const std::int64_t wait = next - nowNs();
            if (wait > 0)
                std::this_thread::sleep_for(std::chrono::nanoseconds(wait));
        }
    });

    const double guiCpuBefore = ownThreadCpuSeconds();
    Flood flood(clients);
    std::vector<double> ratios;
    std::vector<Flood::Slice> listenerSlices;
    ClientCounts listenerTotal;
    ClientCounts referenceTotal;
    ThreadCpu listenerCpu;
    ThreadCpu referenceCpu;
    double listenerSeconds = 0;
    double referenceSeconds = 0;
    for (int p = 0; p < pairs; ++p) {
        // Each goes first in every other pair, so that a drift in the machine's load favours neither.
        Flood::Slice lis;
        Flood::Slice ref;
        if (p % 2 == 0) {
            ref = flood.run(kReferencePort, sliceSeconds, reference.tid());
            lis = flood.run(kListenerPort, sliceSeconds, listenerTid);
        } else {
            lis = flood.run(kListenerPort, sliceSeconds, listenerTid);
            ref = flood.run(kReferencePort, sliceSeconds, reference.tid());
        }
        const double ratio = ref.rate() > 0 ? lis.rate() / ref.rate() : 0;
        ratios.push_back(ratio);
        listenerSlices.push_back(lis);
        listenerTotal += lis.counts;
        referenceTotal += ref.counts;
        listenerCpu = {listenerCpu.user + lis.serverCpu.user, listenerCpu.system + lis.serverCpu.system,
                       listenerCpu.total + lis.serverCpu.total};
        referenceCpu = {referenceCpu.user + ref.serverCpu.user, referenceCpu.system + ref.serverCpu.system,
                        referenceCpu.total + ref.serverCpu.total};
        listenerSeconds += lis.seconds();
        referenceSeconds += ref.seconds();
        std::printf("pair %d (%s first): reference %.0f/s (its thread %.0f%% of a core), listener %.0f/s "
                    "(%.0f%%), ratio %.3f\n",
                    p + 1, p % 2 == 0 ? "reference" : "listener", ref.rate(), 100 * ref.serverCpu.total / ref.seconds(),
                    lis.rate(), 100 * lis.serverCpu.total / lis.seconds(), ratio);
        std::fflush(stdout);
    }
    const double guiCpuFlood = ownThreadCpuSeconds() - guiCpuBefore;

    // System calls in a measuring run apart: the counting slows every call a little.
    long long measuredAlarms = 0;
    std::map<std::string, long long> listenerCalls;
    std::map<std::string, long long> referenceCalls;
    long long referenceMeasured = 0;
    const std::string noCounting = shortRun ? std::string("a short run") : SyscallCounter::unavailable();
    if (noCounting.empty()) {
        SyscallCounter counter;
        if (!counter.start(listenerTid))
            std::printf("perf did not open its counters in time: the counts below are low\n");
        const Flood::Slice s = flood.run(kListenerPort, sliceSeconds, listenerTid);
        waitFor([] { return false; }, 300);
        listenerCalls = counter.finish();
        measuredAlarms = s.counts.ok;
        listenerTotal += s.counts;
        SyscallCounter refCounter;
        if (!refCounter.start(reference.tid()))
            std::printf("perf did not open its counters in time: the counts below are low\n");
        const Flood::Slice r = flood.run(kReferencePort, sliceSeconds, reference.tid());
        referenceCalls = refCounter.finish();
        referenceMeasured = r.counts.ok;
        referenceTotal += r.counts;
    }
    const std::int64_t floodEndNs = nowNs();
    const std::vector<std::string> lastSent = flood.lastAccepted();
    const std::string loadAtEnd = loadAverage();

    // The dock's line: the newest stored alarm, within 500 ms after the last reply.
    std::shared_ptr<CAlarmManage> store = CAlarmManage::getInstance();
    const std::vector<SW_EVENT_INFO_S> stored = store->snapshot();
    const std::uint64_t dropped = store->droppedCount();
    QString expectedLine;
    if (!stored.empty())
        expectedLine = clientIpText(stored.front().clientIp) + ": " + QString::fromStdString(stored.front().description);
    waitFor([&] { return latest->text() == expectedLine; }, 3000);
    const double dockMs = double(nowNs() - floodEndNs) / 1e6;
    const bool dockShown = latest->text() == expectedLine && !expectedLine.isEmpty();

    // The page: the newest 10,000, in the store's order, numbered from 1.
    const int expectRows = int(std::min<std::size_t>(stored.size(), CAlarmManage::kMaxAlarms));
    auto pageCaughtUp = [&] {
        return pageTable->rowCount() == expectRows && expectRows > 0 && pageTable->item(0, 6)
            && pageTable->item(0, 6)->text() == QString::fromStdString(stored.front().description);
    };
    waitFor(pageCaughtUp, 5000);
    bool pageHoldsNewest = pageCaughtUp() && expectRows == int(CAlarmManage::kMaxAlarms);
    for (int r = 0; pageHoldsNewest && r < expectRows; ++r) {
        const QTableWidgetItem *number = pageTable->item(r, 1);
        const QTableWidgetItem *text = pageTable->item(r, 6);
        pageHoldsNewest = number && text && number->text() == QString::number(r + 1)
            && text->text() == QString::fromStdString(stored[std::size_t(r)].description);
    }
    // Each client's topmost row on the page is the last alarm the listener answered it 200.
    int clientsOnTop = 0;
    for (int t = 0; t < clients; ++t) {
        const QString prefix = QStringLiteral("flood %1-").arg(t);
        for (int r = 0; r < pageTable->rowCount(); ++r) {
            const QTableWidgetItem *text = pageTable->item(r, 6);
            if (text && text->text().startsWith(prefix)) {
                if (text->text() == QString::fromStdString(lastSent[std::size_t(t)]))
                    ++clientsOnTop;
                break;
            }
        }
    }
    waitFor([] { return false; }, 300);
    probing = false;
    probe.join();
    QCoreApplication::sendPostedEvents(&sink, kProbeEvent);

    // The probe while the listener was flooded, after the first second of the first such slice.
    std::vector<double> delays;
    double maxAll = 0;
    const std::int64_t firstSecondEnd = listenerSlices.front().startNs + 1'000'000'000;
    for (const ProbeSink::Sample &s : sink.samples) {
        for (const Flood::Slice &slice : listenerSlices) {
            if (s.postedNs < slice.startNs || s.postedNs > slice.endNs)
                continue;
            maxAll = std::max(maxAll, s.delayMs);
            if (s.postedNs >= firstSecondEnd)
                delays.push_back(s.delayMs);
        }
    }
    std::sort(delays.begin(), delays.end());
    const double probeMax = delays.empty() ? 0 : delays.back();
    const double probeP99 = delays.empty() ? 0 : delays[std::min(delays.size() - 1, delays.size() * 99 / 100)];

    const double ratio = median(ratios);
    const double spreadLow = *std::min_element(ratios.begin(), ratios.end());
    const double spreadHigh = *std::max_element(ratios.begin(), ratios.end());
    const double referenceUse = referenceCpu.total / referenceSeconds;
    const long long accepted = listenerTotal.ok + warmUp;
    const long long connectErrors = listenerTotal.connectErrors + referenceTotal.connectErrors;
    AlarmFloodFigures figures;
    figures.referenceUse = referenceUse;
    figures.ratio = ratio;
    figures.listenerRefused = listenerTotal.refused;
    figures.referenceRefused = referenceTotal.refused;
    figures.connectErrors = connectErrors;
    figures.stored = std::uint64_t(stored.size());
    figures.dropped = std::uint64_t(dropped);
    figures.accepted = accepted;
    figures.pageHoldsNewest = pageHoldsNewest;
    figures.clientsOnTop = clientsOnTop;
    figures.clients = clients;
    figures.dockShown = dockShown;
    figures.dockMs = dockMs;
    figures.probeMaxMs = probeMax;
    const AlarmFloodVerdict judged = judgeAlarmFlood(figures);
    const bool verdict = judged.saturated;
    const bool countsAgree = judged.countsAgree;
    const long long listenerAlarms = listenerTotal.ok - measuredAlarms;

    std::printf("median ratio listener/reference %.3f (goal 0.55); spread %.3f-%.3f (%.0f%% of the median)\n", ratio,
                spreadLow, spreadHigh, ratio > 0 ? 100 * (spreadHigh - spreadLow) / ratio : 0.0);
    const long long referenceAlarms = referenceTotal.ok - referenceMeasured;
    std::printf("reference: %.0f/s, its thread %.0f%% of a core (needs 90%% for a verdict): %s; per alarm "
                "%.2f us user + %.2f us system\n",
                double(referenceAlarms) / referenceSeconds, 100 * referenceUse,
                verdict ? "saturated" : "NO VERDICT, the clients did not keep it busy",
                1e6 * referenceCpu.user / double(referenceAlarms), 1e6 * referenceCpu.system / double(referenceAlarms));
    std::printf("listener: %.0f/s, its thread %.0f%% of a core; per alarm %.2f us user + %.2f us system "
                "(%.0f%% in the kernel)\n",
                double(listenerAlarms) / listenerSeconds, 100 * listenerCpu.total / listenerSeconds,
                1e6 * listenerCpu.user / double(listenerAlarms), 1e6 * listenerCpu.system / double(listenerAlarms),
                100 * listenerCpu.system / std::max(1e-9, listenerCpu.user + listenerCpu.system));
    if (noCounting.empty()) {
        printSyscalls("listener", listenerCalls, measuredAlarms);
        printSyscalls("reference", referenceCalls, referenceMeasured);
        std::printf("(system calls counted by perf stat on the kernel's syscall tracepoints of each server's "
                    "thread, in a slice apart)\n");
    } else {
        std::printf("system calls: not counted (%s)\n", noCounting.c_str());
    }
    std::printf("non-200 replies: listener %lld, reference %lld (goal 0); client connect errors %lld (goal 0)\n",
                listenerTotal.refused, referenceTotal.refused, connectErrors);
    std::printf("stored %zu + dropped by the cap %llu = %llu, answered 200 %lld: %s\n", stored.size(),
                (unsigned long long)dropped, (unsigned long long)(stored.size() + dropped), accepted,
                countsAgree ? "equal" : "NOT EQUAL");
    std::printf("alarm page holds the newest %d in order: %s; each client's last alarm on top of its rows: %d of %d\n",
                expectRows, pageHoldsNewest ? "yes" : "NO", clientsOnTop, clients);
    std::printf("dock's latest line shows the last alarm %.0f ms after the flood (goal 500): %s\n", dockMs,
                dockShown ? "yes" : "NO");
    std::printf("GUI probe while the listener was flooded, after the first second: max %.1f ms (goal 100), "
                "p99 %.1f ms, %zu samples; max over all its slices %.1f ms\n",
                probeMax, probeP99, delays.size(), maxAll);
    std::printf("GUI thread %.0f%% of a core over the pairs; load at the end %s\n",
                100 * guiCpuFlood / (listenerSeconds + referenceSeconds), loadAtEnd.c_str());

    const bool met = judged.met;
    {
        QuietStdout quiet;
        window.reset();
        CDeviceManage::getInstance()->shutdown();
    }
    reference.stop();
    if (!verdict)
        std::printf("ratio: no verdict\n");
    std::string missed;
    for (const std::string &goal : judged.missed)
        missed += (missed.empty() ? "" : ", ") + goal;
    if (met)
        std::printf("goals met\n");
    else
        std::printf("goals missed: %s\n", missed.c_str());
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (std::getenv("ZARN_ALARMFLOOD_INSIDE") == nullptr) {
        if (::geteuid() != 0) {
            std::printf("skipped: needs root for a network namespace of its own\n");
            return 0;
        }
        // A namespace of its own for port 8091 and the switch addresses, and an X server of the size
        // the goal is set for.
        ::setenv("ZARN_ALARMFLOOD_INSIDE", "1", 1);
        static char self[4096];
        const ssize_t len = ::readlink("/proc/self/exe", self, sizeof(self) - 1);
        if (len <= 0) {
            std::perror("bench_alarmflood: /proc/self/exe");
            return 1;
        }
        self[len] = 0;
        std::vector<char *> args{const_cast<char *>("/bin/sh"), const_cast<char *>(ZARN_NETNS_RUN),
                                 const_cast<char *>(ZARN_XVFB_RUN), self};
        for (int i = 1; i < argc; ++i)
            args.push_back(argv[i]);
        args.push_back(nullptr);
        ::execv("/bin/sh", args.data());
        std::perror("bench_alarmflood: /bin/sh");
        return 1;
    }
    return runInside(argc, argv);
}
