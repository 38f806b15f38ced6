// One row of an alarm table as the dock and the page both show it, and the names of alarm types and levels.
#include "alarm/alarmrow.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QTableWidget>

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

void shapeAlarmTable(QTableWidget *table)
{
    static const int kColumnWidths[7] = {80, 100, 150, 150, 150, 200, 200};
    QHeaderView *header = table->horizontalHeader();
    header->setSectionResizeMode(0, QHeaderView::Fixed);
    header->setStretchLastSection(true);
    table->verticalHeader()->setDefaultSectionSize(40);
    table->verticalHeader()->setVisible(false);
    for (int c = 0; c < 7; ++c)
        table->setColumnWidth(c, kColumnWidths[c]);
    table->setColumnHidden(0, true);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setShowGrid(false);
}

void fillAlarmRow(QTableWidget *table, int row, const QString &indexText, const SW_EVENT_INFO_S &alarm)
{
    // The check column is hidden: a checkable item keeps its state at a fraction of the cost of a
    // check box widget per row, which made a table of ten thousand alarms take seconds to build.
    auto *check = new QTableWidgetItem;
    check->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    check->setCheckState(Qt::Unchecked);
    table->setItem(row, 0, check);

    table->setItem(row, 1, new QTableWidgetItem(indexText));
    table->setItem(row, 2, new QTableWidgetItem(clientIpText(alarm.clientIp)));
    table->setItem(row, 3, new QTableWidgetItem(alarmTypeText(alarm.type)));
    table->setItem(row, 4, new QTableWidgetItem(alarmLevelText(alarm.level)));
    table->setItem(row, 5, new QTableWidgetItem(QString::fromStdString(alarm.alarmTime)));
    table->setItem(row, 6, new QTableWidgetItem(QString::fromStdString(alarm.description)));
}
