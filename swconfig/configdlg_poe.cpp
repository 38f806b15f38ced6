// The PoE page of the configuration window: supply and power per port, switched one port at a time
// from its row or for the checked ports through the batch dialog.
#include "common/failuretoast.h"
#include "common/msgbox.h"
#include "devicemanage/deviceconfig.h"
#include "swconfig/configdlg.h"
#include "swconfig/configpagetable.h"
#include "swconfig/configstyle.h"
#include "swconfig/configtable.h"
#include "swconfig/poeconfdlg.h"
#include "ui_configdialog.h"

#include <QCoreApplication>
#include <QRadioButton>
#include <QTableWidget>

namespace {

// Holds both outputs of one getSwitchPoe call, so a single loader fills the whole page.
struct PoeData
{
    std::vector<SW_PORT_POE_INFO_S> ports;
    // The whole device's power in mw, shown on the label above the table. It stays 0 if the call
    // never sets it.
    uint32_t totalPower = 0;
};

int loadPoeInfo(const std::string &ip, SW_AUTH_INFO_S &auth, PoeData &out)
{
    return getSwitchPoe(ip, auth, &out.ports, &out.totalPower);
}

class CPoePage : public CConfigPageOf<PoeData>
{
    Q_DECLARE_TR_FUNCTIONS(CConfigDlg)
public:
    explicit CPoePage(CConfigDlg *dlg)
        : CConfigPageOf(dlg, PAGE_POE, &loadPoeInfo)
    {
    }

    void build() override
    {
        Ui::configDialog *f = form();
        f->poe_btn->setIconSize(QSize(24, 24));
        f->poe_btn->setIcon(pageIcon(QStringLiteral(":/res/images/config.png")));
        f->poe_btn->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        f->poe_flush_btn->setIconSize(QSize(24, 24));
        f->poe_flush_btn->setIcon(pageIcon(QStringLiteral(":/res/images/flush.png")));
        f->poe_flush_btn->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        QObject::connect(f->poe_btn, &QToolButton::clicked, this, &CPoePage::onSetPoe);
        // The refresh button reloads without passing anything, unlike the dialog paths that go
        // through reloadAfterDialog.
        QObject::connect(f->poe_flush_btn, &QToolButton::clicked, this, [this] { reload(); });

        m_poeTable = new QTableWidget(dlg());
        m_poeTable->setObjectName(QStringLiteral("m_poeTable"));
        m_helper = setupConfigTable(m_poeTable, {QString(), tr("端口名称"), tr("供电"), tr("供电功率(mw)")}, true,
                                    {100, 200, 200, 100});
        f->verticalLayout_17->addWidget(m_poeTable);
    }

protected:
    void fillData(const PoeData &data) override
    {
        // For example, a total of 15400 shows as the label text followed by "15400mw". The value
        // is widened to qint64 before it is formatted.
        form()->devpower_lbl->setText(tr("整机功率: ") + QString::number(qint64(data.totalPower)) + "mw");
        // The copy outlives data, so the batch dialog can later find the records of the checked
        // rows.
        m_ports = data.ports;
        m_helper->fill(int(data.ports.size()), [&](int row) {
            const SW_PORT_POE_INFO_S &port = data.ports[size_t(row)];
            m_helper->setText(row, 1, QString::fromStdString(port.PortName));
            // Rows are keyed by the switch's own port id: the id that every request sends.
            m_helper->setRowKey(row, QString::number(port.port_id));
            // The radio is on when the port is not shut down.
            m_poeTable->setCellWidget(row, 2, makeRadioCell(!port.IsShutdown));
            m_helper->setText(row, 3, QString::number(uint32_t(port.power)));
        });
        // After a fill of zero rows, the light no-data look replaces an empty table.
        if (data.ports.empty())
            m_helper->showNoData(CTableHelper::lightNoData());
    }

private:
    // Each row switch sends a request for just its own port. The row key "7", for example, becomes
    // PortIdList {7}, and IsPoe is 1 for on or 0 for off.
    QWidget *makeRadioCell(bool supplied)
    {
        return makeRowSwitch(m_helper, 2, QStringLiteral("poe_radio_btn"), supplied,
                             [](const std::string &ip, SW_AUTH_INFO_S &auth, const QString &key, bool on) {
                                 SW_SET_POE_S req;
                                 req.PortIdList = {key.toUInt()};
                                 req.IsPoe = on ? 1 : 0;
                                 return setSwitchPoe(ip, auth, req);
                             },
                             true);
    }

    // Checked keys "3" and "5" give ids {3, 5} and the records of ports 3 and 5, in checked order;
    // the first record matching an id is taken. A key with no record still adds its id, so the two
    // lists can differ in length.
    void onSetPoe()
    {
        const QStringList keys = m_helper->checkedKeys();
        if (keys.isEmpty()) {
            CMsgBox box(2, tr("提示"), tr("请选择端口"));
            box.exec();
            return;
        }
        QList<int> ids;
        std::vector<SW_PORT_POE_INFO_S> records;
        for (const QString &key : keys) {
            ids.append(key.toInt());
            for (const SW_PORT_POE_INFO_S &port : m_ports) {
                if (port.port_id == key.toInt()) {
                    records.push_back(port);
                    break;
                }
            }
        }
        // The dialog's exec result decides how the page reloads.
        reloadAfterDialog((new CPoeConfDlg(dlg()->ip(), ids, records))->exec());
    }

    QTableWidget *m_poeTable = nullptr;
    CTableHelper *m_helper = nullptr;
    // The records the table shows: what the batch dialog shows and starts from.
    std::vector<SW_PORT_POE_INFO_S> m_ports;
};

} // namespace

std::unique_ptr<CConfigPage> makePoePage(CConfigDlg *dlg)
{
    // The caller owns the page through the returned pointer.
    return std::make_unique<CPoePage>(dlg);
}
