// Keeps an alarm table in step with the alarm store: rebuilt whole when it must be, otherwise only the
// new alarms go in at the top and those past the store's cap leave at the bottom.
#pragma once

#include "alarm/alarmmanage.h"

#include <QString>

#include <cstdint>
#include <memory>

class CTableHelper;

class CAlarmTableSync
{
public:
    // `numberPrefix` goes before the row number in column 1 (the dock indents it).
    CAlarmTableSync(CTableHelper *helper, const QString &numberPrefix);

    // Fills every row from the store, newest first; returns the number of rows.
    int rebuild();

    struct Taken
    {
        bool any = false;         // at least one new alarm is in the table
        SW_EVENT_INFO_S newest;   // the newest of them
        int rows = 0;             // rows the table holds now
    };
    // Takes what arrived since the last rebuild or update. The table is rebuilt only after a clear or
    // when more new alarms came than the store keeps.
    Taken update();

private:
    void fillRow(int row, const SW_EVENT_INFO_S &alarm, std::uint64_t seq);
    void fillAll(const std::vector<SW_EVENT_INFO_S> &alarms);

    CTableHelper *m_helper;
    QString m_numberPrefix;
    AlarmCursor m_cursor;
    // The number of the alarm in row 0; each number cell shows its row number from it, so that new
    // rows at the top renumber thousands of rows below them without a write to any of them. Shared
    // with the cells, which may outlive the sync while their table goes.
    std::shared_ptr<std::uint64_t> m_headSeq;
};
