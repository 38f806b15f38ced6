// The mirror page of the configuration window: the switch's one mirror group (source ports, direction,
// destination port), added through the mirror dialog and deleted from the toolbar or its row.
#include "common/msgbox.h"
#include "devicemanage/deviceconfig.h"
#include "swconfig/configdlg.h"
#include "swconfig/configpagetable.h"
#include "swconfig/configtable.h"
#include "swconfig/mirrorconfdlg.h"
#include "swconfig/portnames.h"
#include "ui_configdialog.h"

#include <QCoreApplication>
#include <QTableWidget>
#include <QToolButton>

namespace {

// Handed to the page base as its loader: the switch's mirror settings are written into out through
// a pointer, and the code of getSwitchMirror is returned unchanged.
int loadMirrorInfo(const std::string &ip, SW_AUTH_INFO_S &auth, SW_MIRROR_INFO_S &out)
{
    return getSwitchMirror(ip, auth, &out);
}

// The page shows at most one row, and m_hasGroup, set from the last data shown, decides whether
// adding or deleting is refused.
class CMirrorPage : public CConfigPageOf<SW_MIRROR_INFO_S>
{
    // tr() here looks texts up under the CConfigDlg translation context, so this page shares the
    // window's translations.
    Q_DECLARE_TR_FUNCTIONS(CConfigDlg)
public:
    explicit CMirrorPage(CConfigDlg *dlg)
        : CConfigPageOf(dlg, PAGE_MIRROR, &loadMirrorInfo)
    {
    }

    void build() override
    {
        Ui::configDialog *f = form();
        f->mirror_add_btn->setIconSize(QSize(24, 24));
        f->mirror_add_btn->setIcon(QIcon(QStringLiteral(":/res/images/add.png")));
        f->mirror_add_btn->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        f->mirror_delete_btn->setIconSize(QSize(24, 24));
        f->mirror_delete_btn->setIcon(QIcon(QStringLiteral(":/res/images/delete.png")));
        f->mirror_delete_btn->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        QObject::connect(f->mirror_add_btn, &QToolButton::clicked, this, &CMirrorPage::onAddMirror);
        QObject::connect(f->mirror_delete_btn, &QToolButton::clicked, this, &CMirrorPage::onDeleteMirror);

        // The table starts as a child of the dialog, and addWidget below then places it in the
        // page's layout.
        m_table = new QTableWidget(dlg());
        m_table->setObjectName(QStringLiteral("m_mirrorTable"));
        // Four columns (sources, direction, destination, operation) with the given widths; column
        // 3 takes the row's delete button.
        m_helper = setupConfigTable(m_table, {tr("源端口"), tr("方向"), tr("目的镜像端口"), tr("操作")}, false,
                                    {300, 80, 150, 100});
        // A switch without a group shows that it has none rather than a blank table.
        m_helper->setNoDataLook(CTableHelper::lightNoData());
        f->verticalLayout_10->addWidget(m_table);
    }

protected:
    void fillData(const SW_MIRROR_INFO_S &group) override
    {
        // A group without sources mirrors nothing: no row, and a new group may be added.
        m_hasGroup = !group.SrcPortIdList.empty();
        const std::map<QString, PORT_INFO_S> &map = dlg()->portMap();
        // Row count is 1 or 0. For example, sources {1, 2, 9} where id 9 has no entry in the port
        // map show only the first two names, joined by commas.
        m_helper->fill(m_hasGroup ? 1 : 0, [&](int row) {
            QStringList sources;
            for (uint32_t id : group.SrcPortIdList) {
                const QString name = portNameOfId(map, id);
                if (!name.isEmpty())
                    sources << name;
            }
            m_helper->setText(row, 0, sources.join(QLatin1Char(',')));
            m_helper->setText(row, 1, directionText(group.Direction));
            // Only the first destination is shown; with no destination the cell gets no text.
            if (!group.ObservePortIdList.empty())
                m_helper->setText(row, 2, portNameOfId(map, group.ObservePortIdList.front()));
            QToolButton *del = nullptr;
            // makeRowButton hands the button back through del, which is used straight after, so it
            // must set it.
            QWidget *cell = makeRowButton(m_table, QStringLiteral("edit_btn"),
                                          QStringLiteral(":/res/images/delete.png"), tr("删除镜像组"), &del);
            m_table->setCellWidget(row, 3, cell);
            del->setIconSize(QSize(24, 24));
            // The row button leads to the same handler as the toolbar delete, so both ask for
            // confirmation first.
            QObject::connect(del, &QToolButton::clicked, this, &CMirrorPage::onDeleteMirror);
        });
    }

private:
    // A code the page does not know is shown as the number the switch sent.
    static QString directionText(uint32_t direction)
    {
        // For example, 2 shows as the outgoing direction and 5 shows as "5".
        switch (direction) {
        case 0: return tr("双向");
        case 1: return tr("入方向");
        case 2: return tr("出方向");
        default: return QString::number(direction);
        }
    }

    void onAddMirror()
    {
        if (m_hasGroup) {
            CMsgBox box(2, tr("警告"), tr("无法添加镜像组，镜像组最大数量1个！"));
            box.exec();
            return;
        }
        // The add dialog starts from an empty group and the dialog's port map, and its exec result
        // decides the reload.
        dlg()->withPortMap([this] {
            reloadAfterDialog((new CMirrorConfDlg(dlg()->ip(), SW_MIRROR_INFO_S(), dlg()->portMap()))->exec());
        });
    }

    void onDeleteMirror()
    {
        if (!m_hasGroup) {
            CMsgBox box(2, tr("警告"), tr("没有可删除的镜像组"));
            box.exec();
            return;
        }
        CMsgBox ask(0, tr("警告"), tr("确定删除端口镜像组吗？"));
        ask.setFixedWidth(400);
        if (ask.exec() != QDialog::Accepted)
            return;
        // The deletion runs as switch work. Only the return code matters and the bool output is
        // never written.
        dlg()->runSwitchWork<bool>(
            [](const std::string &ip, SW_AUTH_INFO_S &auth, bool &) { return delSwitchMirror(ip, auth); },
            [this](PageWorkResult<bool> &r) {
                CMsgBox box(2, tr("警告"), r.code != 0 ? tr("删除端口镜像组失败") : tr("删除端口镜像组成功"));
                box.exec();
                // Passes whether the deletion succeeded, so the page reloads knowing the outcome.
                reload(r.code == 0);
            });
    }

    QTableWidget *m_table = nullptr;
    CTableHelper *m_helper = nullptr;
    bool m_hasGroup = false;  // the table shows a group
};

} // namespace

std::unique_ptr<CConfigPage> makeMirrorPage(CConfigDlg *dlg)
{
    // The only way out of this file: the caller owns the page through the returned pointer.
    return std::make_unique<CMirrorPage>(dlg);
}
