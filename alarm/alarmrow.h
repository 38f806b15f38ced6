// One row of an alarm table as the dock and the page both show it, and the names of alarm types and levels.
#pragma once

#include "alarm/eventinfo.h"

#include <QString>

class QTableWidget;

// The operator's name of an alarm type or level, in the language now in force.
QString alarmTypeText(int type);
QString alarmLevelText(int level);

// Column widths, row height and behaviour shared by every alarm table; the check column stays hidden.
void shapeAlarmTable(QTableWidget *table);

// Fills row `row` of a seven-column alarm table: an unchecked check cell, indexText, the switch's
// address, type, level, time and description.
void fillAlarmRow(QTableWidget *table, int row, const QString &indexText, const SW_EVENT_INFO_S &alarm);
