// The table conventions of the configuration window's pages.
#include "swconfig/configtable.h"

#include "swconfig/configstyle.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QCoreApplication>
#include <QIcon>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableWidget>
#include <QToolButton>

CTableHelper *setupConfigTable(QTableWidget *table, const QStringList &labels, bool checkColumn,
                               const QVector<int> &widths, bool fixedFirst, int keyColumn)
{
    table->setColumnCount(labels.size());
    table->setRowCount(0);
    CTableHelper::Options o;
    if (checkColumn) {
        o.check = CTableHelper::CheckColumn::TwoStatesAllRows;
        o.checkCell = CTableHelper::CheckCell::Widget;
    }
    o.columnWidths = widths;
    o.fixedFirstColumn = fixedFirst;
    o.keyColumn = keyColumn;
    o.rowHeight = 40;
    auto *helper = new CTableHelper(table, o);
    table->setHorizontalHeaderLabels(labels);
    table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // A title must not touch the section before it ("Actions" did); the check column's header keeps
    // its own padding.
    if (!checkColumn)
        table->horizontalHeader()->setStyleSheet(QStringLiteral("QHeaderView::section{padding-left: 4px;}"));
    return helper;
}

void setupSearchLine(QLineEdit *line)
{
    line->addAction(QIcon(":/res/images/search.png"), QLineEdit::TrailingPosition);
    line->setPlaceholderText(QCoreApplication::translate("CConfigDlg", "请输入"));
    applyPlaceholderStyle(line);
}

QWidget *makeRowButton(QTableWidget *table, const QString &objectName, const QString &icon,
                       const QString &toolTip, QToolButton **button)
{
    auto *cell = new QWidget(table);
    // White under a chosen row too: the grey picture would read 1.7:1 on the selection's blue, whose
    // white text needs that blue.
    cell->setObjectName(QStringLiteral("operations_cell"));
    cell->setStyleSheet(QStringLiteral("QWidget#operations_cell{background-color:#FFFFFF;}"));
    auto *layout = new QHBoxLayout(cell);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    auto *btn = new QToolButton(cell);
    btn->setObjectName(objectName);
    btn->setIcon(pageIcon(icon));
    btn->setIconSize(QSize(30, 30));
    btn->setStyleSheet("QToolButton{border:none; background:transparent;} "
                       "QToolTip{border: border-radius: 2px;background:transparent;}");
    btn->setToolTip(toolTip);
    layout->addWidget(btn);
    if (button)
        *button = btn;
    return cell;
}

QWidget *makeRowRadio(const QString &objectName, bool checked, QRadioButton **radio)
{
    auto *cell = new QWidget;
    // The row's own background shows through.
    cell->setStyleSheet(QStringLiteral("background: transparent;"));
    auto *layout = new QHBoxLayout(cell);
    // The toggle is nearly as high as the row: no margin above or below it.
    layout->setContentsMargins(9, 0, 9, 0);
    auto *btn = new QRadioButton(cell);
    btn->setObjectName(objectName);
    btn->setAutoExclusive(false);
    btn->setChecked(checked);
    btn->setStyleSheet(kRowToggleRadioStyle);
    layout->addWidget(btn, 0, Qt::AlignLeft | Qt::AlignVCenter);
    if (radio)
        *radio = btn;
    return cell;
}

int rowOfCellWidget(QTableWidget *table, QWidget *cellChild)
{
    if (!table || !cellChild || !cellChild->parentWidget())
        return -1;
    QWidget *container = cellChild->parentWidget();
    // The container lies in the table's viewport; its position there names its row.
    const QPoint at = container->parentWidget() == table->viewport()
                          ? container->frameGeometry().topLeft()
                          : container->mapTo(table->viewport(), QPoint(0, 0));
    return table->indexAt(at).row();
}
