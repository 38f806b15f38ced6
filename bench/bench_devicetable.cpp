// How long the device table takes for its 30 s refresh in place (25 switches changed state), for the same
// tick while a search matches nothing (the rows wait hidden under the no-data row), and for a full rebuild
// until laid out, with 250 and 1000 managed switches, offscreen with the page shown.
//
// Runs as root: it moves itself into a network namespace of its own, where the switches' addresses
// answer nothing, so the device manager adds them offline without touching the machine's network.
#include "core/localconfig.h"
#include "core/utils.h"
#include "devicemanage/devicemanage.h"
#include "devicepage/devicetable.h"

#include "quietstdout.h"
#include "shortrun.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QToolButton>
#include <QTemporaryDir>

#include <curl/curl.h>
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

void zarnInitResources();

namespace {

std::string ipOf(int i)
{
    return "10.1." + std::to_string(i / 250) + "." + std::to_string(1 + i % 250);
}

void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double msSince(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

// 25 switches picked at random change their login state.
void flipStates(CDeviceManage &manager, int count, std::mt19937 &random)
{
    std::vector<int> picked(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        picked[size_t(i)] = i;
    std::shuffle(picked.begin(), picked.end(), random);
    for (int k = 0; k < 25; ++k) {
        ADDED_DEVICE_S d;
        manager.findAddedDevice(ipOf(picked[size_t(k)]), &d);
        d.auth.loginState = d.auth.loginState == 1 ? 0 : 1;
        manager.updateDeviceAuth(ipOf(picked[size_t(k)]), d.auth);
    }
}

void searchByName(CDeviceTable &page, const QString &name)
{
    page.findChild<QLineEdit *>(QStringLiteral("name_edit"))->setText(name);
    page.findChild<QToolButton *>(QStringLiteral("search_btn"))->click();
    settle();
}

} // namespace

int main(int argc, char *argv[])
{
    const bool shortRun = takeShortRun(argc, argv);
    if (::unshare(CLONE_NEWNET) != 0) {
        std::printf("skipped: needs root for a network namespace of its own\n");
        return 0;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    zarnInitResources();
    curl_global_init(CURL_GLOBAL_DEFAULT);
    QTemporaryDir root;
    QDir().mkpath(root.path() + "/1.0.0.1");
    CLocalConfig::setProgramDir(root.path() + "/1.0.0.1");
    std::shared_ptr<CDeviceManage> manager = CDeviceManage::getInstance();
    std::mt19937 random(18);

    CDeviceTable page;
    page.resize(1600, 900);
    page.show();
    settle();

    QString summary;
    int listed = 0;
    for (int count : shortRun ? std::vector<int>{30} : std::vector<int>{250, 1000}) {
        std::vector<double> refresh;
        std::vector<double> rebuild;
        std::vector<double> nothingFound;
        {
        QuietStdout quiet;
        for (; listed < count; ++listed) {
            ADDED_DEVICE_S d;
            d.devName = "switch-" + std::to_string(listed);
            d.auth.username = "admin";
            d.auth.password = md5Hex("admin");
            d.dev.ip = ipOf(listed);
            d.dev.model = "ZS-1008G";
            d.dev.serial = "SN" + std::to_string(100000 + listed);
            manager->addDevice(d);
        }
        page.updateTable();
        settle();

        // Seven ticks, each after a batch of state changes, timed into `into`.
        auto timeTicks = [&](std::vector<double> &into) {
            for (int round = 0; round < (shortRun ? 2 : 7); ++round) {
                flipStates(*manager, count, random);
                QElapsedTimer t;
                t.start();
                page.onTimerRefresh();
                settle();
                into.push_back(msSince(t));
            }
        };
        timeTicks(refresh);

        // The operator searched for a name no switch has: the ticks go on under the no-data row.
        searchByName(page, QStringLiteral("no such switch"));
        timeTicks(nothingFound);
        searchByName(page, QString());

        for (int round = 0; round < (shortRun ? 1 : 5); ++round) {
            // A switch leaves and comes back: each poll finds another list and rebuilds every row.
            const std::string ip = ipOf(count - 1);
            ADDED_DEVICE_S d;
            manager->findAddedDevice(ip, &d);
            manager->deleteDevice(ip);
            QElapsedTimer t;
            t.start();
            page.onTimerRefresh();
            settle();
            rebuild.push_back(msSince(t));
            manager->addDevice(d);
            page.onTimerRefresh();
            settle();
        }
        }
        std::printf("%4d switches: refresh in place with 25 state changes %7.2f ms (goal 20 at 250), "
                    "the same while a search matches nothing %7.2f ms (goal 2x the refresh at 250), "
                    "full rebuild until laid out %7.2f ms (goal 500 at 250)\n",
                    count, median(refresh), median(nothingFound), median(rebuild));
        summary += QStringLiteral("refresh%1=%2ms nothingfound%1=%3ms rebuild%1=%4ms ")
                       .arg(count)
                       .arg(median(refresh), 0, 'f', 2)
                       .arg(median(nothingFound), 0, 'f', 2)
                       .arg(median(rebuild), 0, 'f', 1);
    }
    {
        QuietStdout quiet;
        manager->shutdown();
    }
    std::printf("devicetable: %s\n", qPrintable(summary.trimmed()));
    return 0;
}
