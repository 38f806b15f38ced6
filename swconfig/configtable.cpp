// The table conventions of the configuration window's pages.
#include "swconfig/configtable.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QTableWidget>
#include <QToolButton>

void setupConfigTable(QTableWidget *table, const QStringList &labels, const QList<int> &widths, bool fixedFirst)
{
    table->setColumnCount(labels.size());
    table->setRowCount(0);
    table->setHorizontalHeaderLabels(labels);
    for (int c = 0; c < widths.size() && c < labels.size(); ++c)
        table->setColumnWidth(c, widths[c]);
    QHeaderView *header = table->horizontalHeader();
    if (fixedFirst)
        header->setSectionResizeMode(0, QHeaderView::Fixed);
    header->setStretchLastSection(true);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    table->verticalHeader()->setDefaultSectionSize(40);
    table->verticalHeader()->setVisible(false);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setShowGrid(false);
    table->setWordWrap(false);
}

QWidget *makeRowButton(QTableWidget *table, const QString &objectName, const QString &icon,
                       const QString &toolTip, QToolButton **button)
{
    auto *cell = new QWidget(table);
    auto *layout = new QHBoxLayout(cell);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    auto *btn = new QToolButton(cell);
    btn->setObjectName(objectName);
    btn->setIcon(QIcon(icon));
    btn->setIconSize(QSize(30, 30));
    btn->setStyleSheet("QToolButton{border:none; background:transparent;} "
                       "QToolTip{border: border-radius: 2px;background:transparent;}");
    btn->setToolTip(toolTip);
    layout->addWidget(btn);
    if (button)
        *button = btn;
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
