// The VLAN page of the configuration window: the switch's VLANs, deleted one by one or as checked, and
// added through the add dialog. VLAN 1 can be neither checked nor deleted.
#include "common/msgbox.h"
#include "core/resultcode.h"
#include "devicemanage/deviceconfig.h"
#include "swconfig/configdlg.h"
#include "swconfig/configpagetable.h"
#include "swconfig/configtable.h"
#include "swconfig/vlanconfdlg.h"
#include "ui_configdialog.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QTableWidget>
#include <QToolButton>

namespace {

// The id whose row fillData leaves uncheckable and without a delete button, so no row button can
// name it.
const int kDefaultVlan = 1;

// Runs on a pool thread through the loader CConfigPageOf builds: it fills out and passes on
// getSwitchVlan's result code, and must touch no widget or page member.
int loadVlanInfo(const std::string &ip, SW_AUTH_INFO_S &auth, SW_VLAN_INFO_S &out)
{
    return getSwitchVlan(ip, auth, &out);
}

// The table is keyed by its VLAN ID column, so each row key is the id's text, which the delete
// paths turn back into numbers with toUInt.
class CVlanPage : public CConfigPageOf<SW_VLAN_INFO_S>
{
    Q_DECLARE_TR_FUNCTIONS(CConfigDlg)
public:
    explicit CVlanPage(CConfigDlg *dlg)
        : CConfigPageOf(dlg, PAGE_VLAN, &loadVlanInfo)
    {
    }

    void build() override
    {
        Ui::configDialog *f = form();
        for (QToolButton *b : {f->vlan_add_btn, f->vlan_delete_btn}) {
            b->setIconSize(QSize(24, 24));
            b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        }
        f->vlan_add_btn->setIcon(QIcon(QStringLiteral(":/res/images/add.png")));
        f->vlan_delete_btn->setIcon(QIcon(QStringLiteral(":/res/images/delete.png")));
        QObject::connect(f->vlan_add_btn, &QToolButton::clicked, this, &CVlanPage::onAddVlan);
        QObject::connect(f->vlan_delete_btn, &QToolButton::clicked, this, &CVlanPage::onDeleteVlan);

        m_vlanTable = new QTableWidget(dlg());
        m_vlanTable->setObjectName(QStringLiteral("m_vlanTable"));
        // The columns are the check column, the row number, the id and the actions; keyColumn 2
        // makes the id text the key behind checkedKeys, rowKey and rowOf.
        m_helper = setupConfigTable(m_vlanTable, {QString(), tr("序号"), QStringLiteral("VLAN ID"), tr("操作")}, true,
                                    {80, 80, 300, 200}, true, /*keyColumn*/ 2);
        vlanPageLayout()->addWidget(m_vlanTable);
    }

protected:
    void fillData(const SW_VLAN_INFO_S &info) override
    {
        // The number column counts from 1 while the id column shows the switch's id: a list of 1,
        // 10, 20 gives the rows 1/1, 2/10, 3/20, and only the first row has no delete button.
        m_helper->fill(int(info.VlanIdList.size()), [&](int row) {
            const int id = info.VlanIdList[size_t(row)].VlanId;
            m_helper->setText(row, 1, QString::number(row + 1));
            m_helper->setText(row, 2, QString::number(unsigned(id)));
            if (id == kDefaultVlan) {
                // Recognised by its id, wherever the switch lists it.
                m_helper->setRowCheckable(row, false);
                // The check cell is a widget (CheckCell::Widget), and its box is found by name;
                // the sheet swaps the unchecked indicator for the disabled picture so the row does
                // not look selectable.
                if (auto *box = m_vlanTable->cellWidget(row, 0)->findChild<QCheckBox *>("checkbox_item"))
                    box->setStyleSheet("QCheckBox {border: none;} QCheckBox::indicator:unchecked"
                                       "{image: url(:/res/images/checkbox_disable.png);}");
                return;
            }
            // The button does not capture its row: onDeleteOneVlan finds the row again from the
            // button's position, so it stays correct after rows are removed.
            QToolButton *del = nullptr;
            m_vlanTable->setCellWidget(row, 3,
                                       makeRowButton(m_vlanTable, "edit_btn", ":/res/images/delete.png", tr("删除VLAN"), &del));
            QObject::connect(del, &QToolButton::clicked, this, &CVlanPage::onDeleteOneVlan);
        });
        if (info.VlanIdList.empty())
            m_helper->showNoData(CTableHelper::lightNoData());
    }

private:
    QLayout *vlanPageLayout() const { return form()->vlan_page->layout(); }

    static bool confirm(const QString &text)
    {
        CMsgBox box(1, tr("警告"), text);
        box.setFixedWidth(400);
        // True only when the box's exec() returns 1; any other way of closing it counts as no.
        return box.exec() == 1;
    }
    static void deleteFailed()
    {
        CMsgBox box(2, tr("警告"), tr("删除VLAN失败"));
        box.exec();
    }

    void onDeleteVlan()
    {
        // The id texts of the checked rows, taken from the key column.
        const QStringList keys = m_helper->checkedKeys();
        if (keys.isEmpty()) {
            CMsgBox box(2, tr("提示"), tr("请选择要删除的VLAN"));
            box.exec();
            return;
        }
        std::vector<uint32_t> ids;
        for (const QString &key : keys)
            ids.push_back(key.toUInt());
        // One VLAN is named by its id, as its row's own delete names it; more are counted.
        const QString question = ids.size() == 1 ? tr("确定删除VLAN%1吗？").arg(keys.first())
                                                 : tr("确定删除选中的%1个VLAN吗？").arg(ids.size());
        if (!confirm(question))
            return;
        // On success, reload(true) reports a failed read. On a refusal, deleteFailed has already
        // spoken, so reload(false) avoids a second message, and the failed read keeps the last
        // good rows.
        dlg()->runSwitchWork<bool>(
            [ids](const std::string &ip, SW_AUTH_INFO_S &auth, bool &) { return delSwitchVlan(ip, auth, ids); },
            [this](PageWorkResult<bool> &r) {
                if (r.code != RC_OK)
                    deleteFailed();
                reload(r.code == RC_OK);
            });
    }

    void onDeleteOneVlan()
    {
        auto *btn = qobject_cast<QToolButton *>(QObject::sender());
        if (!btn)
            return;
        // The key is the id text of the button's row; an empty key ends here without asking.
        const QString key = m_helper->rowKey(rowOfCellWidget(m_vlanTable, btn));
        if (key.isEmpty() || !confirm(tr("确定删除VLAN%1吗？").arg(key)))
            return;
        const std::vector<uint32_t> ids{key.toUInt()};
        // The key is captured rather than the row, and rowOf finds the row again when the work
        // ends.
        dlg()->runSwitchWork<bool>(
            [ids](const std::string &ip, SW_AUTH_INFO_S &auth, bool &) { return delSwitchVlan(ip, auth, ids); },
            [this, key](PageWorkResult<bool> &r) {
                // Unlike the multi-row delete, a failure here does not read the page again: the
                // table keeps its rows as they were.
                if (r.code != RC_OK) {
                    deleteFailed();
                    return;
                }
                // Only that row goes; the others keep their numbers until the next load.
                m_helper->removeRow(m_helper->rowOf(key));
                m_helper->endRowEdits();
            });
    }

    void onAddVlan()
    {
        // reloadAfterDialog receives the dialog's exec() result: nothing happens after refused
        // credentials, an accepted add reads the page again and reports a failure, and any other
        // result reads it quietly.
        reloadAfterDialog((new CVlanConfDlg(dlg()->ip()))->exec());
    }

    QTableWidget *m_vlanTable = nullptr;
    CTableHelper *m_helper = nullptr;
};

} // namespace

std::unique_ptr<CConfigPage> makeVlanPage(CConfigDlg *dlg)
{
    return std::make_unique<CVlanPage>(dlg);
}
