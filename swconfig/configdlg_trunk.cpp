// The link aggregation page of the configuration window: the switch's groups with their member ports,
// deleted one by one from their rows or all checked at once, and new groups made in CTrunkConfDlg.
#include "common/failuretoast.h"
#include "common/msgbox.h"
#include "core/resultcode.h"
#include "devicemanage/deviceconfig.h"
#include "swconfig/configdlg.h"
#include "swconfig/configpagetable.h"
#include "swconfig/configtable.h"
#include "swconfig/trunkconfdlg.h"
#include "ui_configdialog.h"

#include <QCoreApplication>
#include <QTableWidget>
#include <QToolButton>

namespace {

// Loader: fills out with the switch's aggregation groups and returns the code of getSwitchTrunk.
int loadTrunkInfo(const std::string &ip, SW_AUTH_INFO_S &auth, std::vector<SW_TRUNK_INFO_S> &out)
{
    return getSwitchTrunk(ip, auth, &out);
}

class CTrunkPage : public CConfigPageOf<std::vector<SW_TRUNK_INFO_S>>
{
    Q_DECLARE_TR_FUNCTIONS(CConfigDlg)
public:
    explicit CTrunkPage(CConfigDlg *dlg)
        : CConfigPageOf(dlg, PAGE_TRUNK, &loadTrunkInfo)
    {
    }

    // Add opens the group dialog, and delete removes the checked groups after a confirmation.
    void build() override
    {
        Ui::configDialog *f = form();
        f->trunk_add_btn->setIconSize(QSize(24, 24));
        f->trunk_add_btn->setIcon(QIcon(QStringLiteral(":/res/images/add.png")));
        f->trunk_add_btn->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        f->trunk_delete_btn->setIconSize(QSize(24, 24));
        f->trunk_delete_btn->setIcon(QIcon(QStringLiteral(":/res/images/delete.png")));
        f->trunk_delete_btn->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        QObject::connect(f->trunk_add_btn, &QToolButton::clicked, this, &CTrunkPage::onAddTrunk);
        QObject::connect(f->trunk_delete_btn, &QToolButton::clicked, this, &CTrunkPage::onDeleteTrunk);

        m_table = new QTableWidget(dlg());
        m_table->setObjectName(QStringLiteral("m_trunkTable"));
        m_helper = setupConfigTable(m_table, {QString(), tr("聚合组ID"), tr("配置成员端口"), tr("操作")}, true,
                                    {80, 90, 300, 100});
        f->trunk_page->layout()->addWidget(m_table);
    }

protected:
    // Member ids are turned into names through dlg()->portMap(), taking the first entry whose
    // PortId matches. With entries GE1→1 and GE2→2, members {2, 1} read "GE2,GE1". The lookup is a
    // linear scan of the map for each member.
    void fillData(const std::vector<SW_TRUNK_INFO_S> &groups) override
    {
        const std::map<QString, PORT_INFO_S> &ports = dlg()->portMap();
        m_helper->fill(int(groups.size()), [&](int row) {
            const SW_TRUNK_INFO_S &g = groups[size_t(row)];
            // AggId in column 1 is the row's key; the delete handlers turn keys back into group
            // ids with toInt().
            m_helper->setText(row, 1, QString::number(g.AggId));
            QStringList names;
            for (uint32_t id : g.MemberPortList) {
                // A member the port map does not know is left out of the text.
                for (const auto &entry : ports) {
                    if (uint32_t(entry.second.PortId) == id) {
                        names << entry.first;
                        break;
                    }
                }
            }
            m_helper->setText(row, 2, names.join(','));
            QToolButton *del = nullptr;
            m_table->setCellWidget(row, 3, makeRowButton(m_table, "delete_btn", ":/res/images/delete.png",
                                                         tr("删除聚合组"), &del));
            QObject::connect(del, &QToolButton::clicked, this, &CTrunkPage::onDeleteOneTrunk);
        });
        if (groups.empty())
            m_helper->showNoData(CTableHelper::lightNoData());
    }

private:
    // The dialog is built from portMap(), so it is created inside withPortMap's callback. Its
    // exec() result goes to reloadAfterDialog.
    void onAddTrunk()
    {
        dlg()->withPortMap([this] {
            reloadAfterDialog((new CTrunkConfDlg(dlg()->ip(), -1, QString(), dlg()->portMap()))->exec());
        });
    }

    void onDeleteTrunk()
    {
        const QStringList keys = m_helper->checkedKeys();
        if (keys.isEmpty()) {
            CMsgBox box(2, tr("警告"), tr("请选择聚合组"));
            box.setFixedWidth(400);
            box.exec();
            return;
        }
        // The ids are gathered before the question, but nothing is sent unless exec() returns 1.
        std::vector<int> ids;
        for (const QString &key : keys)
            ids.push_back(key.toInt());
        CMsgBox confirm(1, tr("警告"), tr("确定删除聚合组吗？"));
        confirm.setFixedWidth(400);
        if (confirm.exec() != 1)
            return;
        deleteGroups(ids);
    }

    // A row's own group, at once: the button names the group it stands next to.
    void onDeleteOneTrunk()
    {
        auto *btn = qobject_cast<QToolButton *>(QObject::sender());
        const QString key = btn ? m_helper->rowKey(rowOfCellWidget(m_table, btn)) : QString();
        if (key.isEmpty())
            return;
        deleteGroups({key.toInt()});
    }

    // All ids go in one delSwitchTrunk request. On failure a toast is shown and the page is not
    // reloaded, so the table keeps its last contents. On RC_OK the page reloads with reload()'s
    // default argument.
    void deleteGroups(const std::vector<int> &ids)
    {
        dlg()->runSwitchWork<bool>(
            [ids](const std::string &ip, SW_AUTH_INFO_S &auth, bool &) { return delSwitchTrunk(ip, auth, ids); },
            [this](PageWorkResult<bool> &r) {
                if (r.code != RC_OK) {
                    showFailureToast(dlg(), tr("执行失败"));
                    return;
                }
                reload();
            });
    }

    // Owned by the dialog through Qt's parent, as in build.
    QTableWidget *m_table = nullptr;
    CTableHelper *m_helper = nullptr;
};

} // namespace

std::unique_ptr<CConfigPage> makeTrunkPage(CConfigDlg *dlg)
{
    return std::make_unique<CTrunkPage>(dlg);
}
