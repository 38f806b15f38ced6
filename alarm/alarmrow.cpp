// One row of an alarm table as the dock and the page both show it, and the names of alarm types and levels.
#include "alarm/alarmrow.h"

#include <QCoreApplication>

QString alarmTypeText(int type)
{
    switch (type) {
    case 1: return QCoreApplication::translate("AlarmTable", "端口down");
    case 2: return QCoreApplication::translate("AlarmTable", "端口up");
    case 3: return QCoreApplication::translate("AlarmTable", "端口环路阻塞");
    case 4: return QCoreApplication::translate("AlarmTable", "端口环路阻塞恢复");
    default: return QCoreApplication::translate("AlarmTable", "未知类型");
    }
}

QString alarmLevelText(int level)
{
    switch (level) {
    case 1: return QCoreApplication::translate("AlarmTable", "通知");
    case 2: return QCoreApplication::translate("AlarmTable", "警告");
    case 3: return QCoreApplication::translate("AlarmTable", "严重");
    case 4: return QCoreApplication::translate("AlarmTable", "致命");
    default: return QCoreApplication::translate("AlarmTable", "未知级别");
    }
}

CTableHelper::Options alarmTableOptions()
{
    CTableHelper::Options o;
    o.check = CTableHelper::CheckColumn::TwoStatesAllRows;
    o.checkCell = CTableHelper::CheckCell::Item;
    o.keyColumn = 1;
    o.rowHeight = 40;
    o.columnWidths = {80, 100, 150, 150, 150, 200, 200};
    // Alarm texts are short; the tables always wrapped before.
    o.wordWrap = true;
    return o;
}

void fillAlarmRow(CTableHelper *helper, int row, const SW_EVENT_INFO_S &alarm)
{
    helper->setText(row, 2, clientIpText(alarm.clientIp));
    helper->setText(row, 3, alarmTypeText(alarm.type));
    helper->setText(row, 4, alarmLevelText(alarm.level));
    helper->setText(row, 5, QString::fromStdString(alarm.alarmTime));
    helper->setText(row, 6, QString::fromStdString(alarm.description));
}
