// One row of an alarm table as the dock and the page both show it, and the names of alarm types and levels.
#pragma once

#include "alarm/eventinfo.h"
#include "common/tablehelper.h"

#include <QString>

// The operator's name of an alarm type or level, in the language now in force.
QString alarmTypeText(int type);
QString alarmLevelText(int level);

// The settings every seven-column alarm table shares: a check column of checkable items (a check box
// widget per row made a table of ten thousand alarms take seconds to build), the number text as the
// row's key, the column widths. The views add their header's look and name, and hide column 0.
CTableHelper::Options alarmTableOptions();

// Fills columns 2 to 6 of row `row`: the switch's address, type, level, time and description (the helper
// makes the check cell; the row number is the caller's).
void fillAlarmRow(CTableHelper *helper, int row, const SW_EVENT_INFO_S &alarm);
