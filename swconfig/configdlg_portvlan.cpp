// The port VLAN page of the configuration window: each port's VLAN type, native and permitted VLANs,
// changed for one port or the checked ones through the port VLAN dialog.
#include "common/msgbox.h"
#include "core/resultcode.h"
#include "devicemanage/deviceconfig.h"
#include "swconfig/configdlg.h"
#include "swconfig/configpagetable.h"
#include "swconfig/configstyle.h"
#include "swconfig/configtable.h"
#include "swconfig/portvlanconfdlg.h"
#include "ui_configdialog.h"

#include <QCoreApplication>
#include <QTableWidget>
#include <QToolButton>

namespace {

// Loader handed to CConfigPageOf: reads the switch's port VLAN list into out and passes the result
// code of getSwitchPortVlan straight back.
int loadPortVlanInfo(const std::string &ip, SW_AUTH_INFO_S &auth, std::vector<SW_PORT_VLAN_S> &out)
{
    return getSwitchPortVlan(ip, auth, &out);
}

// Turns the switch's VLAN type code into column text. 0 is shown as not configured, 1 as access
// and 2 as trunk. Any other code shows as its bare number, so a type of 5 reads "5" rather than
// leaving the cell blank.
QString vlanTypeText(int type)
{
    switch (type) {
    case 0: return QCoreApplication::translate("CConfigDlg", "未配置");
    case 1: return QStringLiteral("access");
    case 2: return QStringLiteral("trunk");
    default: return QString::number(type);
    }
}

class CPortVlanPage : public CConfigPageOf<std::vector<SW_PORT_VLAN_S>>
{
    Q_DECLARE_TR_FUNCTIONS(CConfigDlg)
public:
    explicit CPortVlanPage(CConfigDlg *dlg)
        : CConfigPageOf(dlg, PAGE_PORTVLAN, &loadPortVlanInfo)
    {
    }

    // Column 0 has an empty header and column 5 holds each row's edit button. The six widths apply
    // to the six columns in order.
    void build() override
    {
        Ui::configDialog *f = form();
        f->portvlan_btn->setIconSize(QSize(24, 24));
        f->portvlan_btn->setIcon(pageIcon(QStringLiteral(":/res/images/config.png")));
        f->portvlan_btn->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        QObject::connect(f->portvlan_btn, &QToolButton::clicked, this, &CPortVlanPage::onEditPortVlan);

        // Qt owns the table through its parent, and the layout below reparents it to
        // portvlan_page, so m_table is only a non-owning pointer.
        m_table = new QTableWidget(dlg());
        m_table->setObjectName(QStringLiteral("m_portVlanTable"));
        m_helper = setupConfigTable(m_table,
                                    {QString(), tr("端口名称"), tr("VLAN 类型"), QStringLiteral("Native Vlan"),
                                     QStringLiteral("Permit Vlan"), tr("操作")},
                                    true, {60, 90, 100, 150, 150, 100});
        f->portvlan_page->layout()->addWidget(m_table);
    }

protected:
    // Runs on each successful load. Each row gets its own edit button, and that button finds its
    // row again through the sender, not through a stored index.
    void fillData(const std::vector<SW_PORT_VLAN_S> &ports) override
    {
        // Kept because openDialog looks the chosen names up here. Replacing it before the refill
        // keeps the names the user can check and the settings sent to the dialog from the same
        // load.
        m_ports = ports;
        m_helper->fill(int(ports.size()), [&](int row) {
            const SW_PORT_VLAN_S &p = ports[size_t(row)];
            m_helper->setText(row, 1, QString::fromStdString(p.PortName));
            m_helper->setText(row, 2, vlanTypeText(p.VlanType));
            m_helper->setText(row, 3, QString::number(unsigned(p.NativeVlan)));
            QStringList permitted;
            // PermitVlan {1, 10, 20} shows as "1,10,20", with no spaces; an empty list leaves the
            // cell empty.
            for (int32_t id : p.PermitVlan)
                permitted << QString::number(unsigned(id));
            m_helper->setText(row, 4, permitted.join(','));
            QToolButton *edit = nullptr;
            m_table->setCellWidget(row, 5,
                                   makeRowButton(m_table, "edit_btn", ":/res/images/edit.png", tr("配置端口VLAN"), &edit));
            QObject::connect(edit, &QToolButton::clicked, this, &CPortVlanPage::onEditOnePortVlan);
        });
        // Members of an aggregation group are configured through the group's own entry.
        for (size_t row = 0; row < ports.size(); ++row)
            m_table->setRowHidden(int(row), ports[row].BondType == 1);
        if (ports.empty())
            m_helper->showNoData(CTableHelper::lightNoData());
    }

private:
    // Bulk edit from the checked rows; with nothing checked it warns and stops.
    void onEditPortVlan()
    {
        const QStringList names = m_helper->checkedKeys();
        if (names.isEmpty()) {
            CMsgBox box(2, tr("警告"), tr("请选择端口"));
            box.setFixedWidth(400);
            box.exec();
            return;
        }
        openDialog(names);
    }

    // With no sending button, or a row with no key, nothing opens.
    void onEditOnePortVlan()
    {
        auto *btn = qobject_cast<QToolButton *>(QObject::sender());
        const QString name = btn ? m_helper->rowKey(rowOfCellWidget(m_table, btn)) : QString();
        if (!name.isEmpty())
            openDialog({name});
    }

    // Each name takes the first port in m_ports with that PortName. Names not found are dropped
    // without notice, and chosen keeps the order of names. With names {"GE1", "GE2"} where GE2 has
    // BondType 1, chosen holds only GE1.
    void openDialog(const QStringList &names)
    {
        // A member of an aggregation group (checked with every row by the header's box) takes its VLANs
        // from the group's own entry: it is neither sent nor counted.
        QList<SW_PORT_VLAN_S> chosen;
        for (const QString &name : names) {
            const std::string wanted = name.toStdString();
            for (const SW_PORT_VLAN_S &p : m_ports) {
                if (p.PortName == wanted) {
                    if (p.BondType != 1)
                        chosen.append(p);
                    break;
                }
            }
        }
        // Checked only after filtering, so a choice made up only of group members gets the same
        // warning as an empty one.
        if (chosen.isEmpty()) {
            CMsgBox box(2, tr("警告"), tr("请选择端口"));
            box.setFixedWidth(400);
            box.exec();
            return;
        }
        // The dialog offers the switch's VLANs as they are now: without them it would offer nothing and
        // send an empty permitted list, so it does not open when they cannot be read.
        dlg()->runSwitchWork<SW_VLAN_INFO_S>(
            [](const std::string &ip, SW_AUTH_INFO_S &auth, SW_VLAN_INFO_S &vlans) { return getSwitchVlan(ip, auth, &vlans); },
            [this, chosen](PageWorkResult<SW_VLAN_INFO_S> &r) {
                if (r.code != RC_OK) {
                    CMsgBox box(2, tr("警告"), tr("读取VLAN失败，请稍后重试"));
                    box.setFixedWidth(400);
                    box.exec();
                    return;
                }
                // Each VLAN id becomes unsigned decimal text: ids 1 and 100 give {"1", "100"}.
                QStringList ids;
                for (const SW_VLAN_ID_S &v : r.data.VlanIdList)
                    ids << QString::number(unsigned(v.VlanId));
                // The dialog gets the switch address, the chosen ports' settings and the VLAN ids;
                // its exec() result goes to reloadAfterDialog.
                reloadAfterDialog((new CPortVlanConfDlg(dlg()->ip(), chosen, ids))->exec());
            });
    }

    // Copy of the last list passed to fillData.
    std::vector<SW_PORT_VLAN_S> m_ports;
    QTableWidget *m_table = nullptr;
    CTableHelper *m_helper = nullptr;
};

} // namespace

std::unique_ptr<CConfigPage> makePortVlanPage(CConfigDlg *dlg)
{
    return std::make_unique<CPortVlanPage>(dlg);
}
