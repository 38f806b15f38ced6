// How long the alarm dock and page take to rebuild their tables from a full store, and to take a batch
// of new alarms onto a full table (the oldest leaving at the bottom).
#include "alarm/alarmdock.h"
#include "alarm/alarmmanage.h"
#include "alarm/alarmpage.h"

#include <QApplication>
#include <QElapsedTimer>

#include "shortrun.h"

#include <cstdio>
#include <vector>

namespace {

SW_EVENT_INFO_S alarmNumber(std::size_t i)
{
    SW_EVENT_INFO_S a;
    a.clientIp = 0xC0A80101;
    a.type = int(i % 5);
    a.level = int(i % 5);
    a.alarmTime = "2026-12-14 08:00:00";
    a.description = "port " + std::to_string(i % 48) + " down";
    return a;
}

// Lets the tables lay out and paint what changed, as the event loop would after a batch.
void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace

int main(int argc, char *argv[])
{
    const bool shortRun = takeShortRun(argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    registerEventInfoMetaType();
    std::shared_ptr<CAlarmManage> store = CAlarmManage::getInstance();
    CAlarmDock dock;
    CAlarmPage page;
    dock.show();
    page.show();
    std::size_t made = 0;
    std::size_t full = 0;
    for (std::size_t count : shortRun ? std::vector<std::size_t>{100} : std::vector<std::size_t>{100, 1000, 10000}) {
        full = count;
        store->clearAlarms();
        for (std::size_t i = 0; i < count; ++i)
            store->insertAlarm(alarmNumber(made++));
        QElapsedTimer t;
        t.start();
        dock.refreshTable();
        const qint64 dockMs = t.restart();
        page.refreshTable();
        const qint64 pageMs = t.elapsed();
        std::printf("alarms %6zu: dock rebuild %5lld ms, page rebuild %5lld ms\n", count, (long long)dockMs,
                    (long long)pageMs);
    }
    // The store and both tables are full: each batch pushes as many of the oldest out.
    for (std::size_t batch : shortRun ? std::vector<std::size_t>{1, 10} : std::vector<std::size_t>{1, 100, 1000, 5000}) {
        double dockMs = 0;
        double pageMs = 0;
        const int rounds = shortRun ? 1 : 5;
        for (int round = 0; round < rounds; ++round) {
            for (std::size_t i = 0; i < batch; ++i)
                store->insertAlarm(alarmNumber(made++));
            QElapsedTimer t;
            t.start();
            dock.takeNewAlarms();
            settle();
            dockMs += double(t.nsecsElapsed()) / 1e6;
            t.restart();
            page.takeNewAlarms();
            settle();
            pageMs += double(t.nsecsElapsed()) / 1e6;
        }
        std::printf("batch %5zu onto %zu: dock %7.2f ms, page %7.2f ms\n", batch, full, dockMs / rounds,
                    pageMs / rounds);
    }
    return 0;
}
