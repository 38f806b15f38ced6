// The MAC table page of the configuration window: the switch's address table with a live search, and
// the request that makes the switch forget its dynamically learned entries.
#include "swconfig/configdlg_mac.h"

#include "common/msgbox.h"
#include "swconfig/configdlg.h"
#include "swconfig/configpagetable.h"
#include "swconfig/configstyle.h"
#include "swconfig/configtable.h"
#include "ui_configdialog.h"

#include <QCoreApplication>
#include <QTableWidget>

CTableHelper *setupMacTable(QTableWidget *table)
{
    return setupConfigTable(table,
                            {QCoreApplication::translate("CConfigDlg", "序号"),
                             QCoreApplication::translate("CConfigDlg", "MAC地址"),
                             QCoreApplication::translate("CConfigDlg", "端口")},
                            false, {80, 200, 200}, true, 1);
}

void fillMacTable(CTableHelper *helper, const std::vector<SW_MAC_INFO_S> &macs)
{
    // The running number is the row's, not the entry's Id: a search hides rows but never renumbers.
    helper->fill(int(macs.size()), [&](int row) {
        const SW_MAC_INFO_S &m = macs[size_t(row)];
        helper->setText(row, 0, QString::number(row + 1));
        helper->setText(row, 1, QString::fromStdString(m.Mac));
        helper->setText(row, 2, QString::fromStdString(m.PortName));
    });
}

namespace {

using MacData = std::vector<SW_MAC_INFO_S>;

int loadMacInfo(const std::string &ip, SW_AUTH_INFO_S &auth, MacData &out)
{
    return getSwitchMacTable(ip, auth, &out);
}

class CMacPage : public CConfigPageOf<MacData>
{
    Q_DECLARE_TR_FUNCTIONS(CConfigDlg)
public:
    explicit CMacPage(CConfigDlg *dlg)
        : CConfigPageOf(dlg, PAGE_MAC, &loadMacInfo)
    {
    }

    void build() override
    {
        Ui::configDialog *f = form();
        f->clear_mac_btn->setIconSize(QSize(24, 24));
        f->clear_mac_btn->setIcon(pageIcon(QStringLiteral(":/res/images/clear.png")));
        f->clear_mac_btn->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        // 200 at least, wider where the language's text needs it.
        f->clear_mac_btn->setMinimumWidth(200);
        f->clear_mac_btn->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        f->clear_mac_btn->setStyleSheet(QString());
        QObject::connect(f->clear_mac_btn, &QToolButton::clicked, this, &CMacPage::onClearMac);

        m_macTable = new QTableWidget(dlg());
        m_macTable->setObjectName(QStringLiteral("m_macTable"));
        m_helper = setupMacTable(m_macTable);
        // An empty table, and a search that matches no entry, read as such rather than as a blank table.
        m_helper->setNoDataLook(CTableHelper::lightNoData());
        setupSearchLine(f->mac_line);
        m_helper->setLiveSearch(f->mac_line);
        f->verticalLayout_11->addWidget(m_macTable);
    }

protected:
    void fillData(const MacData &macs) override { fillMacTable(m_helper, macs); }

private:
    // The table is not read again: it shows the entries of the last load until the page is shown anew.
    void onClearMac()
    {
        CMsgBox confirm(0, tr("警告"), tr("确定清除动态mac地址吗？"));
        confirm.setFixedWidth(400);
        if (confirm.exec() != 1)
            return;
        dlg()->runSwitchWork<bool>(
            [](const std::string &ip, SW_AUTH_INFO_S &auth, bool &) { return clearSwitchDynamicMac(ip, auth); },
            [](PageWorkResult<bool> &r) {
                CMsgBox box(2, tr("警告"), r.code != 0 ? tr("清除动态mac地址失败") : tr("清除动态mac地址成功"));
                box.exec();
            });
    }

    QTableWidget *m_macTable = nullptr;
    CTableHelper *m_helper = nullptr;
};

} // namespace

std::unique_ptr<CConfigPage> makeMacPage(CConfigDlg *dlg)
{
    return std::make_unique<CMacPage>(dlg);
}
