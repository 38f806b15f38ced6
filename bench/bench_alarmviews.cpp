// How long the alarm dock and page take to rebuild their tables from a full store.
#include "alarm/alarmdock.h"
#include "alarm/alarmmanage.h"
#include "alarm/alarmpage.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::shared_ptr<CAlarmManage> store = CAlarmManage::getInstance();
    CAlarmDock dock;
    CAlarmPage page;
    for (std::size_t count : {100u, 1000u, 10000u}) {
        store->clearAlarms();
        for (std::size_t i = 0; i < count; ++i) {
            SW_EVENT_INFO_S a;
            a.clientIp = 0xC0A80101;
            a.type = int(i % 5);
            a.level = int(i % 5);
            a.alarmTime = "2026-12-14 08:00:00";
            a.description = "port " + std::to_string(i % 48) + " down";
            store->insertAlarm(a);
        }
        QElapsedTimer t;
        t.start();
        dock.refreshTable();
        const qint64 dockMs = t.restart();
        page.refreshTable();
        const qint64 pageMs = t.elapsed();
        std::printf("alarms %6zu: dock rebuild %5lld ms, page rebuild %5lld ms\n", count, (long long)dockMs,
                    (long long)pageMs);
    }
    return 0;
}
