// The rate-limit page of the configuration window: each port's ingress and egress limit in Mbps, set
// for one port from its row or for the checked ports through CCarConfDlg.
#include "common/msgbox.h"
#include "devicemanage/deviceconfig.h"
#include "swconfig/carconfdlg.h"
#include "swconfig/configdlg.h"
#include "swconfig/configpagetable.h"
#include "swconfig/configstyle.h"
#include "swconfig/configtable.h"
#include "ui_configdialog.h"

#include <QCoreApplication>
#include <QTableWidget>
#include <QToolButton>

namespace {

// Runs as the page's loader and fills `out` with one limit record per port; its return code is
// what the page load reports.
int loadCarInfo(const std::string &ip, SW_AUTH_INFO_S &auth, std::vector<SW_PORT_CAR_S> &out)
{
    return getSwitchPortCar(ip, auth, &out);
}

QString limitText(int32_t mbps)
{
    // A zero limit shows as the translated no-limit text; any other value is shown as unsigned, so
    // 100 reads "100".
    return mbps == 0 ? QCoreApplication::translate("CConfigDlg", "不限制") : QString::number(uint32_t(mbps));
}

// The last filled records stay in m_ports, so the sub-dialog starts from exactly the limits the
// table shows.
class CCarPage : public CConfigPageOf<std::vector<SW_PORT_CAR_S>>
{
    Q_DECLARE_TR_FUNCTIONS(CConfigDlg)
public:
    explicit CCarPage(CConfigDlg *dlg)
        : CConfigPageOf(dlg, PAGE_CAR, &loadCarInfo)
    {
    }

    void build() override
    {
        Ui::configDialog *f = form();
        f->car_btn->setIconSize(QSize(24, 24));
        f->car_btn->setIcon(pageIcon(QStringLiteral(":/res/images/config.png")));
        f->car_btn->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        QObject::connect(f->car_btn, &QToolButton::clicked, this, &CCarPage::onSetCar);

        m_table = new QTableWidget(dlg());
        m_table->setObjectName(QStringLiteral("m_carTable"));
        // The empty first header heads the leading column, which the toolbar button reads through
        // checkedKeys.
        m_helper = setupConfigTable(m_table,
                                    {QString(), tr("端口名称"), tr("入口速率(Mbps)"), tr("出口速率(Mbps)"), tr("操作")},
                                    true, {80, 100, 160, 160});
        f->car_page->layout()->addWidget(m_table);
    }

protected:
    void fillData(const std::vector<SW_PORT_CAR_S> &ports) override
    {
        // A copy is kept because the edit dialogs read it later; the row fill itself reads
        // `ports`.
        m_ports = ports;
        m_helper->fill(int(ports.size()), [&](int row) {
            const SW_PORT_CAR_S &p = ports[size_t(row)];
            m_helper->setText(row, 1, QString::fromStdString(p.PortName));
            m_helper->setText(row, 2, limitText(p.RxCar));
            m_helper->setText(row, 3, limitText(p.TxCar));
            QToolButton *edit = nullptr;
            m_table->setCellWidget(row, 4,
                                   makeRowButton(m_table, "edit_btn", ":/res/images/edit.png", tr("配置端口限速"), &edit));
            // Every row's button goes to the same slot, which finds its row from the sender.
            QObject::connect(edit, &QToolButton::clicked, this, &CCarPage::onCarEditButtonClicked);
        });
        // An empty port list shows the no-data look rather than a blank table.
        if (ports.empty())
            m_helper->showNoData(CTableHelper::lightNoData());
    }

private:
    void onSetCar()
    {
        const QStringList names = m_helper->checkedKeys();
        if (names.isEmpty()) {
            CMsgBox box(2, tr("警告"), tr("请选择要配置的端口"));
            box.setFixedWidth(400);
            box.exec();
            return;
        }
        openDialog(names);
    }

    // The row's own port only: ports checked elsewhere in the table are not part of this change.
    void onCarEditButtonClicked()
    {
        auto *btn = qobject_cast<QToolButton *>(QObject::sender());
        // A call without a sending button, or a row without a key, gives an empty name, and
        // nothing opens.
        const QString name = btn ? m_helper->rowKey(rowOfCellWidget(m_table, btn)) : QString();
        if (!name.isEmpty())
            openDialog({name});
    }

    void openDialog(const QStringList &names)
    {
        // withPortMap may first read the port map behind the overlay; when that read fails, no
        // dialog opens.
        dlg()->withPortMap([this, names] { openDialogWithPorts(names); });
    }
    void openDialogWithPorts(const QStringList &names)
    {
        // The chosen ports' limits as the table shows them: what the dialog shows and starts from.
        std::vector<SW_PORT_CAR_S> records;
        // A name with no matching record is skipped, so records can be shorter than names:
        // checking ge1 and ge3 when only ge1 was loaded passes one record. For a repeated port
        // name, only the first match is taken.
        for (const QString &name : names) {
            const std::string wanted = name.toStdString();
            for (const SW_PORT_CAR_S &p : m_ports) {
                if (p.PortName == wanted) {
                    records.push_back(p);
                    break;
                }
            }
        }
        auto *sub = new CCarConfDlg(dlg()->ip(), names, dlg()->portMap(), records);
        // The dialog runs modally, and its exec() result goes to reloadAfterDialog.
        reloadAfterDialog(sub->exec());
    }

    std::vector<SW_PORT_CAR_S> m_ports;
    QTableWidget *m_table = nullptr;
    CTableHelper *m_helper = nullptr;
};

} // namespace

// Makes the rate-limit page for the page table, bound to the given window.
std::unique_ptr<CConfigPage> makeCarPage(CConfigDlg *dlg)
{
    return std::make_unique<CCarPage>(dlg);
}
