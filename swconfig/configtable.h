// The table conventions of the configuration window's pages.
#pragma once

#include <QList>
#include <QString>

class QTableWidget;
class QToolButton;
class QWidget;

// The settings every page table shares: the columns' labels and widths (column 0 fixed unless
// fixedFirst is false, the last stretching), left-aligned header texts, rows 40 high without a
// vertical header, no editing, selection by rows, no grid, no word wrap.
void setupConfigTable(QTableWidget *table, const QStringList &labels, const QList<int> &widths,
                      bool fixedFirst = true);

// A row's action button: 30x30 with its picture and tool tip, in a left-aligned cell container.
QWidget *makeRowButton(QTableWidget *table, const QString &objectName, const QString &icon,
                       const QString &toolTip, QToolButton **button);

// The row of a widget inside a cell container (its parent), or -1 when it lies in no row.
int rowOfCellWidget(QTableWidget *table, QWidget *cellChild);
