// manager_bench: the device manager's start-up pass and status pass against fake switches on
// 127.0.x.y:80, one in ten of them silent (it accepts the connection and never answers, like a
// switch mid-reboot), spread through the saved list. For 40 and 250 switches it prints the time from
// start until every healthy switch is logged in and the period of the status pass; the last line is
// the key figure (250 switches). Runs itself in a private network namespace (needs root).
#include "fakeswitch.h"
#include "shortrun.h"

#include "core/localconfig.h"
#include "core/utils.h"
#include "devicemanage/devicemanage.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <curl/curl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t)
{
    return std::chrono::duration<double>(Clock::now() - t).count();
}

std::string ipOf(int i)
{
    return "127.0." + std::to_string(1 + i / 200) + "." + std::to_string(10 + i % 200);
}

std::string macOf(int i)
{
    char text[18];
    std::snprintf(text, sizeof text, "02:00:00:00:%02x:%02x", (i >> 8) & 0xff, i & 0xff);
    return text;
}

bool silent(int i)
{
    return i % 10 == 5;
}

// One run with n switches; prints one line and returns 0, or 1 when it could not run.
int runOnce(int n, bool shortRun)
{
    QTemporaryDir tmp;
    QDir().mkpath(tmp.path() + "/1.0.0.1");
    CLocalConfig::setProgramDir(tmp.path() + "/1.0.0.1");
    std::vector<std::unique_ptr<FakeSwitch>> fakes;
    std::vector<ADDED_DEVICE_S> saved;
    for (int i = 0; i < n; ++i) {
        auto f = std::make_unique<FakeSwitch>();
        f->editState([i](FakeSwitchState &s) {
            s.mac = macOf(i);
            s.ip = ipOf(i);
        });
        f->setPassword("admin");
        if (silent(i))
            f->holdAll(true);
        if (!f->start(ipOf(i), 80)) {
            std::fprintf(stderr, "cannot listen on %s:80 (needs a private network namespace)\n", ipOf(i).c_str());
            return 1;
        }
        fakes.push_back(std::move(f));
        ADDED_DEVICE_S d;
        d.dev.ip = ipOf(i);
        d.dev.mac = macOf(i);
        d.devName = "sw" + std::to_string(i);
        d.auth.username = "admin";
        d.auth.password = md5Hex("admin");
        saved.push_back(d);
    }
    CLocalConfig::getInstance()->saveSwList(saved);

    const auto manager = CDeviceManage::getInstance();
    const Clock::time_point start = Clock::now();
    manager->init();
    double allIn = -1;
    while (secondsSince(start) < 300) {
        std::vector<ADDED_DEVICE_S> list;
        manager->getAddedDevices(list);
        int healthyIn = 0;
        for (int i = 0; i < int(list.size()); ++i)
            healthyIn += !silent(i) && list[size_t(i)].auth.loginState == 1;
        if (healthyIn == n - (n + 4) / 10) {
            allIn = secondsSince(start);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    // The status pass logs every logged-in switch in once: the period is the time between the
    // logins two passes make at a healthy switch.
    FakeSwitch &watched = *fakes[0];
    const size_t before = watched.requestsTo("System/Login").size();
    std::vector<double> passes;
    // A short run does not wait for two passes, some 40 s.
    while (!shortRun && passes.size() < 2 && secondsSince(start) < 300) {
        if (watched.requestsTo("System/Login").size() > before + passes.size())
            passes.push_back(secondsSince(start));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const double period = passes.size() == 2 ? passes[1] - passes[0] : -1;
    manager->shutdown();
    for (auto &f : fakes)
        f->stop();
    std::printf("%d switches (%d silent): every healthy switch logged in after %.2f s (goal %d s); "
                "status pass period %.2f s (goal 22 s)\n",
                n, (n + 4) / 10, allIn, n <= 40 ? 3 : 12, period);
    std::fflush(stdout);
    return allIn < 0 || (period < 0 && !shortRun) ? 1 : 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const bool shortRun = takeShortRun(argc, argv);
    if (argc == 3 && std::string(argv[1]) == "--switches") {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        return runOnce(std::atoi(argv[2]), shortRun);
    }
    if (!std::getenv("ZARN_BENCH_NETNS")) {
        if (geteuid() != 0) {
            std::printf("skipped: needs root for its private network namespace\n");
            return 0;
        }
        setenv("ZARN_BENCH_NETNS", "1", 1);
        execlp("unshare", "unshare", "--net", "sh", "-c", "ip link set lo up && exec \"$0\" \"$@\"", argv[0],
               shortRun ? "--short" : static_cast<char *>(nullptr), static_cast<char *>(nullptr));
        std::perror("unshare");
        return 1;
    }
    // One process per size: the manager is one per process.
    int status = 0;
    QStringList lines;
    for (int n : shortRun ? std::vector<int>{10} : std::vector<int>{40, 250}) {
        QProcess run;
        run.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QStringList args{"--switches", QString::number(n)};
        if (shortRun)
            args.prepend("--short");
        run.start(QCoreApplication::applicationFilePath(), args);
        run.waitForFinished(-1);
        const QStringList out = QString::fromLocal8Bit(run.readAllStandardOutput()).split('\n');
        for (const QString &line : out) {
            if (line.contains(" switches ("))
                lines << line;
        }
        status |= run.exitCode();
    }
    for (const QString &line : lines)
        std::printf("%s\n", qPrintable(line));
    return status;
}
