// The devices-found-on-the-network dialog, shown offscreen, at 500, 1,000 and 2,000 devices: its first
// fill, and one 5 s refresh until its table is laid out and painted, with 10 devices new and 10 gone
// since the last refresh (the goal: 100 ms at most). The discovered list holds at most its bound, so
// the dialog is handed its list directly. The last line is the largest size whose refresh meets the
// goal, beside the list's bound.
#include "devicemanage/devicemanage.h"
#include "devicepage/onlinedevdlg.h"

#include "shortrun.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTableWidget>
#include <QTimer>

#include <cstdio>
#include <string>
#include <vector>

void zarnInitResources();

namespace {

constexpr double kGoalMs = 100;
constexpr int kChanged = 10;

DISCOVERED_DEVICE_S device(int n)
{
    char mac[18];
    std::snprintf(mac, sizeof mac, "02:00:00:00:%02x:%02x", (n >> 8) & 0xff, n & 0xff);
    DISCOVERED_DEVICE_S d(mac, "10.1." + std::to_string(n >> 8) + "." + std::to_string(n & 0xff),
                          "SN" + std::to_string(100000 + n), "ZS-2008");
    d.name = "switch-" + std::to_string(n);
    d.deviceTime = "2026-12-14 06:00:00";
    return d;
}

std::vector<DISCOVERED_DEVICE_S> gList;

double msSince(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

// Laid out and painted: what the operator sees.
void settle(COnlinedevDlg &dlg)
{
    QApplication::processEvents();
    dlg.table()->viewport()->repaint();
}

struct Figures {
    double firstFill = 0;
    double refresh = 0;
};

// The first fill of `count` devices, then a refresh after the first kChanged went (aged out, as the
// list loses them in place) and as many new ones came at its end; both averaged over the rounds.
bool measure(int count, int rounds, Figures *out)
{
    for (int round = 0; round < rounds; ++round) {
        gList.clear();
        for (int n = 0; n < count; ++n)
            gList.push_back(device(n));
        COnlinedevDlg dlg;
        dlg.refreshTimer()->stop();
        dlg.show();
        QApplication::processEvents();
        QElapsedTimer t;
        t.start();
        dlg.onTimerExec();
        settle(dlg);
        out->firstFill += msSince(t) / rounds;

        gList.erase(gList.begin(), gList.begin() + kChanged);
        for (int n = count; n < count + kChanged; ++n)
            gList.push_back(device(n));
        t.restart();
        dlg.onTimerExec();
        settle(dlg);
        out->refresh += msSince(t) / rounds;
        if (dlg.table()->rowCount() != count) {
            std::fprintf(stderr, "expected %d rows, got %d\n", count, dlg.table()->rowCount());
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    const bool shortRun = takeShortRun(argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    zarnInitResources();
    COnlinedevDlg::setDeviceSource([](std::vector<DISCOVERED_DEVICE_S> &out) { out = gList; });
    int largest = 0;
    bool allMet = true;
    bool ok = true;
    for (const int count : {500, 1000, 2000}) {
        Figures f;
        if (!measure(count, shortRun ? 1 : 5, &f)) {
            ok = false;
            break;
        }
        std::printf("online devices %4d: first fill %.1f ms, one refresh (%d new, %d gone) %.1f ms (goal <= %.0f ms)\n",
                    count, f.firstFill, kChanged, kChanged, f.refresh, kGoalMs);
        std::fflush(stdout);
        allMet = allMet && f.refresh <= kGoalMs;
        if (allMet)
            largest = count;
    }
    COnlinedevDlg::setDeviceSource(nullptr);
    CDeviceManage::getInstance()->shutdown();
    std::printf("online devices: largest size refreshed within %.0f ms: %d (the discovered list's bound: %zu)\n",
                kGoalMs, largest, CDeviceManage::kMaxDiscovered);
    return ok ? 0 : 1;
}
