// The table conventions of the configuration window's pages, on the shared table helper.
#pragma once

#include "common/tablehelper.h"

#include <QString>
#include <QStringList>
#include <QVector>

class QLineEdit;
class QRadioButton;
class QTableWidget;
class QToolButton;
class QWidget;

// Gives a configuration page's table its columns and the shared conventions through the table helper
// (returned; a child of the table): rows 40 high, no vertical header, no editing, selection by rows,
// no grid, no word wrap, header texts left-aligned, column 0 fixed (unless fixedFirst is false), the
// last column stretching, and, with a check column, a "checkbox_item" check box widget per row under a
// light two-state header ("m_checkFoundedView") that follows every row, hidden ones too. The label of
// a check column is empty. Keys are the text of keyColumn unless the filler sets them (setRowKey).
//
//     m_table = new QTableWidget(dlg());
//     m_helper = setupConfigTable(m_table, {"", tr("IP地址"), tr("操作")}, true, {50, 300, 150});
//     form()->verticalLayout_4->addWidget(m_table);
CTableHelper *setupConfigTable(QTableWidget *table, const QStringList &labels, bool checkColumn,
                               const QVector<int> &widths, bool fixedFirst = true, int keyColumn = 1);

// A page's search line: the search picture at its end, the placeholder "请输入" and the placeholder
// colour. Hand it to CTableHelper::setLiveSearch (which re-applies the search after every fill).
void setupSearchLine(QLineEdit *line);

// A row's action button: 30x30 with its picture and tool tip, in a left-aligned cell container.
QWidget *makeRowButton(QTableWidget *table, const QString &objectName, const QString &icon,
                       const QString &toolTip, QToolButton **button);

// A row's on/off radio button in a cell container: the only button of its group, so each click turns
// it over and clicked(bool) carries the new state.
QWidget *makeRowRadio(const QString &objectName, bool checked, QRadioButton **radio);

// The child named objectName of the cell widget at (row, column), or null (no such row, cell or child).
template <class Widget>
Widget *cellChild(QTableWidget *table, int row, int column, const QString &objectName);

// The row of a widget inside a cell container (its parent), or -1 when it lies in no row. Use it only
// at once in a slot; after a wait find the row again by its key (CTableHelper::rowOf).
int rowOfCellWidget(QTableWidget *table, QWidget *cellChild);

#include <QTableWidget>

template <class Widget>
Widget *cellChild(QTableWidget *table, int row, int column, const QString &objectName)
{
    QWidget *cell = table && row >= 0 ? table->cellWidget(row, column) : nullptr;
    return cell ? cell->findChild<Widget *>(objectName) : nullptr;
}
