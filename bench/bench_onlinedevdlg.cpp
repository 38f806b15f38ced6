// One 5 s refresh of the devices-found-on-the-network dialog, shown offscreen, until its table is laid
// out: 10 devices new and 10 gone since the last refresh, with as many devices found as the discovered
// list holds at most and with 250 (the goal for both: 100 ms at most). The last line is the figure for
// 250 devices.
#include "devicemanage/devicemanage.h"
#include "devicepage/onlinedevdlg.h"
#include "platform/clock.h"

#include "shortrun.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTableWidget>
#include <QTimer>

#include <cstdio>
#include <string>

void zarnInitResources();

namespace {

constexpr int64_t kNow = 1765692000;
int64_t gNow = kNow;
int64_t fakeNow()
{
    return gNow;
}

DISCOVERED_DEVICE_S device(int n, int64_t seen)
{
    char mac[18];
    std::snprintf(mac, sizeof mac, "02:00:00:00:%02x:%02x", (n >> 8) & 0xff, n & 0xff);
    DISCOVERED_DEVICE_S d(mac, "10.1." + std::to_string(n >> 8) + "." + std::to_string(n & 0xff),
                          "SN" + std::to_string(100000 + n), "ZS-2008");
    d.name = "switch-" + std::to_string(n);
    d.deviceTime = "2026-12-14 06:00:00";
    d.lastSeen = seen;
    return d;
}

// Empties the discovered list through the aging pass with the clock far ahead.
void emptyList(CDeviceManage &m)
{
    gNow = kNow + 1000000;
    m.deviceAging();
    gNow = kNow;
}

// Milliseconds for one refresh after `changed` devices went and as many came, `count` found in all.
double refreshMs(CDeviceManage &m, int count, int changed, int rounds)
{
    double total = 0;
    for (int round = 0; round < rounds; ++round) {
        emptyList(m);
        // The first `changed` devices were last seen long ago: the next aging pass drops them.
        for (int n = 0; n < count; ++n) {
            DISCOVERED_DEVICE_S d = device(n, n < changed ? kNow - 100 : kNow);
            m.newDeviceFound(d);
        }
        COnlinedevDlg dlg;
        dlg.refreshTimer()->stop();
        dlg.onTimerExec();
        dlg.show();
        QApplication::processEvents();

        m.deviceAging();
        for (int n = count; n < count + changed; ++n) {
            DISCOVERED_DEVICE_S d = device(n, kNow);
            m.newDeviceFound(d);
        }
        QElapsedTimer t;
        t.start();
        dlg.onTimerExec();
        // Laid out and painted: what the operator sees after the refresh.
        QApplication::processEvents();
        dlg.table()->viewport()->repaint();
        total += double(t.nsecsElapsed()) / 1e6;
        if (dlg.table()->rowCount() != count) {
            std::fprintf(stderr, "expected %d rows, got %d\n", count, dlg.table()->rowCount());
            return -1;
        }
    }
    return total / rounds;
}

} // namespace

int main(int argc, char *argv[])
{
    const bool shortRun = takeShortRun(argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    zarnInitResources();
    platform::setNowSecondsFunction(&fakeNow);
    CDeviceManage &m = *CDeviceManage::getInstance();
    const int bound = int(CDeviceManage::kMaxDiscovered);
    const double atBound = refreshMs(m, bound, 10, shortRun ? 1 : 5);
    const double goal = refreshMs(m, 250, 10, shortRun ? 1 : 5);
    std::printf("online devices %d (the discovered list's bound): one refresh (10 new, 10 gone) %.1f ms (goal <= 100 ms)\n",
                bound, atBound);
    std::printf("online devices  250: one refresh (10 new, 10 gone) %.1f ms (goal <= 100 ms)\n", goal);
    platform::setNowSecondsFunction(nullptr);
    m.shutdown();
    return goal >= 0 && atBound >= 0 ? 0 : 1;
}
