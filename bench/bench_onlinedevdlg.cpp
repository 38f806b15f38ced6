// The devices-found-on-the-network dialog, shown offscreen, at 500, 1,000 and 2,000 devices: its first
// fill; one 5 s refresh with 10 devices new and 10 gone since the last one (the goal: 100 ms at most);
// one with every device but the first replaced, as when a flood's entries age out together and as
// many new ones are listed (the goal: no more than the first fill); and a click on the select-all box
// right after that (the goal: 100 ms at most); then the same replacement and select-all once more, with
// every row selected before it (the devices that go stay selected, unlisted); last, a refresh that
// leaves the first device alone, as when a flood's rows age out together. Each is timed until the
// table is laid out and painted, every row has its widgets and those of the rows that went are
// deleted. The rows get their widgets, and lose those, a slice per turn of the event loop: the longest
// single turn of a first fill, a replacement and the emptying, the longest the window is held, has a
// goal of its own (100 ms at most).
// The discovered list holds at most its bound, so the dialog is handed its list directly. The last
// line is the largest size whose figures all meet their goals, beside the list's bound, and the longest
// hold at the bound.
#include "devicemanage/devicemanage.h"
#include "devicepage/onlinedevdlg.h"

#include "shortrun.h"

#include "common/checkboxheaderview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QTableWidget>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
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

// A change of the list: the call and the turn of the event loop that lays out and paints it hold the
// window together; then every turn that gives rows their widgets is timed on its own until none waits.
// Returns the time until then; `longest` takes the longest hold if it is longer.
double follow(COnlinedevDlg &dlg, const std::function<void()> &change, double *longest)
{
    QElapsedTimer whole, turn;
    whole.start();
    turn.start();
    change();
    settle(dlg);
    double held = msSince(turn);
    while (dlg.rowWidgetsPending()) {
        turn.restart();
        QApplication::processEvents();
        held = std::max(held, msSince(turn));
    }
    *longest = std::max(*longest, held);
    return msSince(whole);
}

struct Figures {
    double longestHold = 0; // of the first fills and replacements, the longest turn
    double firstFill = 0;
    double refresh = 0;
    double replaced = 0;
    double selectAll = 0;
    double replacedSelected = 0;
    double selectAllAfterSelected = 0;
    double emptied = 0;
};

// A click on the header's select-all box, as the operator gives it.
void clickSelectAll(COnlinedevDlg &dlg)
{
    QHeaderView *header = dlg.table()->horizontalHeader();
    const QPoint at(16 + 5, 15 + 5);
    QMouseEvent press(QEvent::MouseButtonPress, at, header->viewport()->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(header->viewport(), &press);
}

// The first fill of `count` devices, then a refresh after the first kChanged went (aged out, as the
// list loses them in place) and as many new ones came at its end, then one after every device but the
// first went and as many new ones came, then a select-all, then the same replacement and select-all
// again with every row selected; each averaged over the rounds.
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
        out->firstFill += follow(dlg, [&dlg] { dlg.onTimerExec(); }, &out->longestHold) / rounds;

        gList.erase(gList.begin(), gList.begin() + kChanged);
        for (int n = count; n < count + kChanged; ++n)
            gList.push_back(device(n));
        double unused = 0;
        out->refresh += follow(dlg, [&dlg] { dlg.onTimerExec(); }, &unused) / rounds;
        if (dlg.table()->rowCount() != count) {
            std::fprintf(stderr, "expected %d rows, got %d\n", count, dlg.table()->rowCount());
            return false;
        }

        // Every device but the first goes and as many new ones come, numbered from `from`; then a
        // select-all, which leaves `selected` devices selected (those that went stay so).
        const auto turnOver = [&](int from, double *replaced, double *selectAll, int selected) {
            gList.erase(gList.begin() + 1, gList.end());
            for (int n = from; n < from + count - 1; ++n)
                gList.push_back(device(n));
            *replaced += follow(dlg, [&dlg] { dlg.onTimerExec(); }, &out->longestHold) / rounds;
            if (dlg.table()->rowCount() != count
                || dlg.table()->item(count - 1, 2)->text().toStdString() != gList.back().mac) {
                std::fprintf(stderr, "the whole replacement did not show the new list\n");
                return false;
            }
            t.restart();
            clickSelectAll(dlg);
            settle(dlg);
            *selectAll += msSince(t) / rounds;
            if (dlg.selection().size() != selected) {
                std::fprintf(stderr, "select-all: %d selected, not %d\n", dlg.selection().size(), selected);
                return false;
            }
            return true;
        };
        if (!turnOver(count + kChanged, &out->replaced, &out->selectAll, count)
            || !turnOver(2 * count + kChanged - 1, &out->replacedSelected, &out->selectAllAfterSelected, 2 * count - 1))
            return false;

        // Every device but the first goes, none comes.
        gList.erase(gList.begin() + 1, gList.end());
        out->emptied += follow(dlg, [&dlg] { dlg.onTimerExec(); }, &out->longestHold) / rounds;
        if (dlg.table()->rowCount() != 1) {
            std::fprintf(stderr, "emptied: %d rows, not 1\n", dlg.table()->rowCount());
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
    // The dialog's debug lines (one per select-all) are not the bench's output.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
        if (type != QtDebugMsg)
            std::fprintf(stderr, "%s\n", qPrintable(text));
    });
    COnlinedevDlg::setDeviceSource([](std::vector<DISCOVERED_DEVICE_S> &out) { out = gList; });
    int largest = 0;
    bool allMet = true;
    bool ok = true;
    Figures last;
    for (const int count : {500, 1000, 2000}) {
        Figures f;
        if (!measure(count, shortRun ? 1 : 5, &f)) {
            ok = false;
            break;
        }
        const bool met = f.refresh <= kGoalMs && f.replaced <= f.firstFill && f.selectAll <= kGoalMs
                         && f.replacedSelected <= f.firstFill && f.selectAllAfterSelected <= kGoalMs
                         && f.longestHold <= kGoalMs;
        std::printf("online devices %4d: first fill %.1f ms; one refresh (%d new, %d gone) %.1f ms (goal <= %.0f ms); "
                    "every row but the first replaced %.1f ms (goal <= the first fill); select-all after it %.1f ms "
                    "(goal <= %.0f ms); the same with every row selected before it %.1f ms and %.1f ms; "
                    "every row but the first gone %.1f ms; longest hold %.1f ms (goal <= %.0f ms): %s\n",
                    count, f.firstFill, kChanged, kChanged, f.refresh, kGoalMs, f.replaced, f.selectAll, kGoalMs,
                    f.replacedSelected, f.selectAllAfterSelected, f.emptied, f.longestHold, kGoalMs,
                    met ? "goals met" : "goals missed");
        std::fflush(stdout);
        allMet = allMet && met;
        if (allMet)
            largest = count;
        last = f;
    }
    COnlinedevDlg::setDeviceSource(nullptr);
    CDeviceManage::getInstance()->shutdown();
    std::printf("online devices: largest size refreshed within %.0f ms, replaced within its first fill, "
                "selected and never held more than %.0f ms: %d (the discovered list's bound: %zu); at 2000: "
                "replacement %.1f ms (%.1f ms with every row selected), first fill %.1f ms, select-all %.1f ms "
                "(%.1f ms); longest hold %.1f ms (goal <= %.0f ms)\n",
                kGoalMs, kGoalMs, largest, CDeviceManage::kMaxDiscovered, last.replaced, last.replacedSelected,
                last.firstFill, last.selectAll, last.selectAllAfterSelected, last.longestHold, kGoalMs);
    return ok ? 0 : 1;
}
