// The device table's table-wide actions: delete of the selection, search and reset, the device.csv
// export, the header's sort indicator and the cell tooltip.
#include "devicepage/devicetable.h"

#include "common/checkboxheaderview.h"
#include "common/filedialog.h"
#include "common/msgbox.h"
#include "common/pagework.h"
#include "common/tablehelper.h"
#include "core/clientfiles.h"
#include "core/csvwriter.h"
#include "core/resultcode.h"
#include "devicemanage/devicemanage.h"

#include <QCursor>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QToolTip>

namespace {

constexpr int kStateColumn = 6;

// A warning with OK only, at the width the page's warnings have.
void warn(const QString &title, const QString &text, int width = 400)
{
    CMsgBox box(2, title, text);
    if (width > 0)
        box.setFixedWidth(width);
    box.exec();
}

} // namespace

void CDeviceTable::on_delete_clicked()
{
    const QStringList ips = selectedIps();
    if (ips.isEmpty()) {
        warn(tr("警告"), tr("请选择要删除的设备！"));
        return;
    }
    CMsgBox ask(0, tr("删除"), deleteQuestion(ips));
    ask.setFixedWidth(400);
    if (ask.exec() != 1)
        return;
    std::vector<std::string> targets;
    for (const QString &ip : ips)
        targets.push_back(ip.toStdString());
    // Off the GUI thread: the manager's list lock may be held by a pass that talks to a switch.
    runPageWork<bool>(
        this, std::string(), SW_AUTH_INFO_S(),
        [targets](const std::string &, SW_AUTH_INFO_S &, bool &) {
            std::shared_ptr<CDeviceManage> manager = CDeviceManage::getInstance();
            for (const std::string &ip : targets)
                manager->deleteDevice(ip);
            return int(RC_OK);
        },
        [this](PageWorkResult<bool> &) {
            reloadTable();
            applyFilter();
        });
}

// One switch is named (its name and address, or the address where it has no name); more are counted.
QString CDeviceTable::deleteQuestion(const QStringList &ips) const
{
    if (ips.size() != 1)
        return tr("删除选中的%1个设备吗？").arg(ips.size());
    const std::string ip = ips.first().toStdString();
    QString name;
    for (const ADDED_DEVICE_S &d : m_devices) {
        if (d.dev.ip == ip) {
            name = QString::fromStdString(d.devName).trimmed();
            break;
        }
    }
    if (name.isEmpty())
        return tr("删除 %1 吗？").arg(ips.first());
    return tr("删除 %1（%2）吗？").arg(name, ips.first());
}

void CDeviceTable::onSearchTable()
{
    m_nameFilter = m_nameEdit->text();
    m_ipFilter = m_ipEdit->text();
    if (updateTable() == RC_EMPTY_LIST)
        return;
    for (int row = 0; row < m_helper->dataRowCount(); ++row) {
        if (m_helper->isRowChecked(row))
            m_helper->setRowChecked(row, false);
    }
    applyFilter();
}

void CDeviceTable::onResetSearch()
{
    m_nameEdit->clear();
    m_ipEdit->clear();
    m_nameFilter.clear();
    m_ipFilter.clear();
    updateTable();
    for (int row = 0; row < m_helper->dataRowCount(); ++row) {
        if (m_helper->isRowChecked(row))
            m_helper->setRowChecked(row, false);
    }
    // With both filters empty this shows every row.
    applyFilter();
}

void CDeviceTable::onExportdevClicked()
{
    if (selectedIps().isEmpty()) {
        warn(tr("警告"), tr("请选择要导出的设备！"));
        return;
    }
    const QString path = FileDialog::getSaveFileName(this, tr("保存表格"),
                                                     clientfiles::dialogStart(QDir::currentPath() + "/device.csv"),
                                                     tr("csv File(*.csv)"));
    if (path.isEmpty())
        return;

    CCsvWriter csv;
    QStringList header;
    for (int column = 1; column <= kStateColumn; ++column) {
        const QTableWidgetItem *item = m_table->horizontalHeaderItem(column);
        header << (item ? item->text() : QString());
    }
    csv.addLine(header, true);
    // The checked boxes decide, hidden rows included, in table order.
    for (int row = 0; row < m_helper->dataRowCount(); ++row) {
        if (!m_helper->isRowChecked(row))
            continue;
        QStringList fields;
        for (int column = 1; column < kStateColumn; ++column) {
            const QTableWidgetItem *item = m_table->item(row, column);
            fields << (item ? item->text() : QString());
        }
        const QWidget *stateCell = m_table->cellWidget(row, kStateColumn);
        const QLabel *state = stateCell ? stateCell->findChild<QLabel *>(QStringLiteral("online_lbl")) : nullptr;
        fields << (state ? state->text() : QString());
        csv.addLine(fields, false);
    }
    QString error;
    if (!csv.save(path, &error))
        warn(tr("警告"), tr("导出失败，无法写入文件：%1\n%2").arg(QDir::toNativeSeparators(path), error), 450);
}

void CDeviceTable::onHeaderClicked(int index)
{
    // One alternation for every column, for the life of the process; the rows are never reordered.
    static bool ascending = false;
    QHeaderView *header = m_table->horizontalHeader();
    if (index == 0) {
        header->setSortIndicatorShown(false);
        return;
    }
    ascending = !ascending;
    header->setSortIndicatorShown(true);
    header->setSortIndicator(index, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void CDeviceTable::onShowToolTip(const QModelIndex &index)
{
    const QString text = index.data(Qt::DisplayRole).toString();
    if (text.isEmpty()) {
        QToolTip::hideText();
        return;
    }
    // Names and serial numbers come from operators and switches: escaped, so a tooltip never renders
    // them as markup.
    QToolTip::showText(QCursor::pos(), QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped()
                                           + QStringLiteral("</p>"),
                       m_table);
}
