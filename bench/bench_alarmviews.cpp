// How long the alarm dock and page take to rebuild their tables from a full store, and to take a batch
// of new alarms onto a full table (the oldest leaving at the bottom).
#include "alarm/alarmdock.h"
#include "alarm/alarmmanage.h"
#include "alarm/alarmpage.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>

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
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    registerEventInfoMetaType();
    std::shared_ptr<CAlarmManage> store = CAlarmManage::getInstance();
    CAlarmDock dock;
    CAlarmPage page;
    dock.show();
    page.show();
    std::size_t made = 0;
    for (std::size_t count : {100u, 1000u, 10000u}) {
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
    for (std::size_t batch : {1u, 100u, 1000u, 5000u}) {
        double dockMs = 0;
        double pageMs = 0;
        const int rounds = 5;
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
        std::printf("batch %5zu onto 10000: dock %7.2f ms, page %7.2f ms\n", batch, dockMs / rounds,
                    pageMs / rounds);
    }
    return 0;
}
