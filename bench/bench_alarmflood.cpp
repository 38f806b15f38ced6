// An alarm flood against the whole client window: 8 client threads post alarms to the real listener,
// a new connection per alarm, from four managed switch addresses, for 10 s, while the alarm page is
// shown and the dock's table is open. Prints the alarms answered 200 per second, what was refused, the
// store's counts, whether the page and the dock caught up, and how long the GUI thread kept a
// timestamped event waiting (a probe posts one every 10 ms).
//
// Runs as root: it starts itself again in a network namespace of its own (port 8091, 127.0.0.5-.8 on
// loopback) on a virtual X server of 1600 x 900. Usage: bench_alarmflood [seconds]
#include "alarm/alarmmanage.h"
#include "app/mainwindow.h"
#include "core/localconfig.h"
#include "core/utils.h"
#include "devicemanage/devicemanage.h"

#include "quietstdout.h"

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
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

void zarnInitResources();

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kClientThreads = 8;
const char *const kSources[] = {"127.0.0.5", "127.0.0.6", "127.0.0.7", "127.0.0.8"};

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

// CPU seconds a thread of this process has used, by its name (the first thread of that name).
double threadCpuSeconds(const std::string &name)
{
    DIR *dir = ::opendir("/proc/self/task");
    if (!dir)
        return -1;
    double seconds = -1;
    while (dirent *entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        const std::string base = std::string("/proc/self/task/") + entry->d_name;
        std::ifstream comm(base + "/comm");
        std::string threadName;
        std::getline(comm, threadName);
        if (threadName != name)
            continue;
        std::ifstream stat(base + "/stat");
        std::string line;
        std::getline(stat, line);
        const std::size_t close = line.rfind(')');
        if (close == std::string::npos)
            break;
        // Fields after the name: state is field 3; utime and stime are fields 14 and 15.
        std::vector<std::string> fields;
        std::size_t at = close + 2;
        while (at < line.size()) {
            const std::size_t space = line.find(' ', at);
            fields.push_back(line.substr(at, space == std::string::npos ? std::string::npos : space - at));
            if (space == std::string::npos)
                break;
            at = space + 1;
        }
        if (fields.size() > 12)
            seconds = double(std::stoll(fields[11]) + std::stoll(fields[12])) / double(::sysconf(_SC_CLK_TCK));
        break;
    }
    ::closedir(dir);
    return seconds;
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
};

enum class Outcome { Ok, Refused, ConnectError };

Outcome postOnce(const char *source, const std::string &request)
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
    remote.sin_port = htons(8091);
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
    char reply[512];
    std::size_t got = 0;
    for (;;) {
        const ssize_t n = ::recv(fd, reply + got, sizeof(reply) - got, 0);
        if (n <= 0)
            break;
        got += std::size_t(n);
        if (got == sizeof(reply))
            got = 64; // only the status line counts; keep reading to the end
    }
    ::close(fd);
    static const char kOk[] = "HTTP/1.0 200 OK\r\n";
    return got >= sizeof(kOk) - 1 && std::memcmp(reply, kOk, sizeof(kOk) - 1) == 0 ? Outcome::Ok : Outcome::Refused;
}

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

int runInside(int argc, char *argv[])
{
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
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
    waitFor([] { return false; }, 500);
    std::printf("window %dx%d, alarm page shown, dock table open; %d client threads, %d s; load %s\n",
                window->width(), window->height(), kClientThreads, seconds, loadAverage().c_str());
    std::fflush(stdout);

    ProbeSink sink;
    std::atomic<bool> probing{true};
    std::atomic<bool> flooding{true};
    std::atomic<int> clientsLeft{kClientThreads};
    std::vector<ClientCounts> counts(kClientThreads);
    std::vector<std::thread> clients;
    const double guiCpuBefore = ownThreadCpuSeconds();
    const double listenerCpuBefore = threadCpuSeconds("alarm-listener");
    const std::int64_t startNs = nowNs();
    std::atomic<std::int64_t> endNs{0};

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
    for (int t = 0; t < kClientThreads; ++t) {
        clients.emplace_back([&, t] {
            const char *source = kSources[t % 4];
            const long long clientIp = clientIpField(source);
            ClientCounts &mine = counts[std::size_t(t)];
            long long n = 0;
            while (flooding) {
                const std::string request = alarmRequest("flood " + std::to_string(t) + "-" + std::to_string(n++), clientIp);
                switch (postOnce(source, request)) {
                case Outcome::Ok: ++mine.ok; break;
                case Outcome::Refused: ++mine.refused; break;
                case Outcome::ConnectError: ++mine.connectErrors; break;
                }
            }
            if (--clientsLeft == 0)
                endNs = nowNs();
        });
    }
    // The GUI thread serves the window all along, as it would for the operator.
    waitFor([&] { return nowNs() - startNs >= std::int64_t(seconds) * 1'000'000'000; }, (seconds + 5) * 1000);
    flooding = false;
    waitFor([&] { return clientsLeft == 0; }, 30000);
    for (std::thread &c : clients)
        c.join();
    const double floodSeconds = double(endNs - startNs) / 1e9;
    const double listenerCpu = threadCpuSeconds("alarm-listener") - listenerCpuBefore;
    const double guiCpuFlood = ownThreadCpuSeconds() - guiCpuBefore;
    const std::string loadAtEnd = loadAverage();

    ClientCounts total;
    for (const ClientCounts &c : counts) {
        total.ok += c.ok;
        total.refused += c.refused;
        total.connectErrors += c.connectErrors;
    }

    // The dock's line: the newest stored alarm, within 500 ms after the last reply.
    std::shared_ptr<CAlarmManage> store = CAlarmManage::getInstance();
    const std::vector<SW_EVENT_INFO_S> stored = store->snapshot();
    const std::uint64_t dropped = store->droppedCount();
    QString expectedLine;
    if (!stored.empty())
        expectedLine = clientIpText(stored.front().clientIp) + ": " + QString::fromStdString(stored.front().description);
    waitFor([&] { return latest->text() == expectedLine; }, 3000);
    const double dockMs = double(nowNs() - endNs) / 1e6;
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
    waitFor([] { return false; }, 300);
    probing = false;
    probe.join();
    QCoreApplication::sendPostedEvents(&sink, kProbeEvent);

    // The probe after the first second of the flood, while it lasted.
    std::vector<double> delays;
    double maxAll = 0;
    for (const ProbeSink::Sample &s : sink.samples) {
        if (s.postedNs >= startNs && s.postedNs <= endNs)
            maxAll = std::max(maxAll, s.delayMs);
        if (s.postedNs >= startNs + 1'000'000'000 && s.postedNs <= endNs)
            delays.push_back(s.delayMs);
    }
    std::sort(delays.begin(), delays.end());
    const double probeMax = delays.empty() ? 0 : delays.back();
    const double probeP99 = delays.empty() ? 0 : delays[std::min(delays.size() - 1, delays.size() * 99 / 100)];

    const double rate = double(total.ok) / floodSeconds;
    const bool countsAgree = std::uint64_t(stored.size()) + dropped == std::uint64_t(total.ok);
    std::printf("alarms answered 200: %lld in %.2f s = %.0f/s (goal 20000/s)\n", total.ok, floodSeconds, rate);
    std::printf("non-200 replies: %lld (goal 0); client connect errors (apart): %lld\n", total.refused,
                total.connectErrors);
    std::printf("stored %zu + dropped by the cap %llu = %llu, answered 200 %lld: %s\n", stored.size(),
                (unsigned long long)dropped, (unsigned long long)(stored.size() + dropped), total.ok,
                countsAgree ? "equal" : "NOT EQUAL");
    std::printf("alarm page holds the newest %d in order: %s\n", expectRows, pageHoldsNewest ? "yes" : "NO");
    std::printf("dock's latest line shows the last alarm %.0f ms after the flood (goal 500): %s\n", dockMs,
                dockShown ? "yes" : "NO");
    std::printf("GUI probe after the first second: max %.1f ms (goal 100), p99 %.1f ms, %zu samples; "
                "max over the whole flood %.1f ms\n",
                probeMax, probeP99, delays.size(), maxAll);
    std::printf("CPU during the flood: listener thread %.0f%%, GUI thread %.0f%% of a core; load at the end %s\n",
                100 * listenerCpu / floodSeconds, 100 * guiCpuFlood / floodSeconds, loadAtEnd.c_str());

    const bool met = rate >= 20000 && total.refused == 0 && countsAgree && pageHoldsNewest && dockShown
        && dockMs <= 500 && probeMax <= 100;
    {
        QuietStdout quiet;
        window.reset();
        CDeviceManage::getInstance()->shutdown();
    }
    std::printf("%s\n", met ? "goals met" : "goals missed");
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (std::getenv("ZARN_ALARMFLOOD_INSIDE") == nullptr) {
        if (::geteuid() != 0) {
            std::fprintf(stderr, "bench_alarmflood: needs root for a network namespace of its own\n");
            return 77;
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
