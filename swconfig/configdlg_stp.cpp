// The loopback detection page of the configuration window: detection on or off per port, switched for
// the checked ports with the two buttons or for one port with the radio button in its row.
#include "common/failuretoast.h"
#include "common/msgbox.h"
#include "devicemanage/deviceconfig.h"
#include "swconfig/configdlg.h"
#include "swconfig/configpagetable.h"
#include "swconfig/configstyle.h"
#include "swconfig/configtable.h"
#include "ui_configdialog.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QTableWidget>

namespace {

using StpData = std::vector<SW_PORT_LOOPBACK_S>;

// Loader: fills out with each reported port's loopback state and returns the code of
// getSwitchPortLoopback.
int loadStpInfo(const std::string &ip, SW_AUTH_INFO_S &auth, StpData &out)
{
    return getSwitchPortLoopback(ip, auth, &out);
}

// setSwitchPortLoopback takes the flag by pointer, so the by-value parameter's address is passed.
// 1 turns detection on and 0 turns it off for every id in ids.
int setLoopback(const std::string &ip, SW_AUTH_INFO_S &auth, const std::vector<int> &ids, int isEnable)
{
    return setSwitchPortLoopback(ip, auth, ids, &isEnable);
}

class CStpPage : public CConfigPageOf<StpData>
{
    Q_DECLARE_TR_FUNCTIONS(CConfigDlg)
public:
    explicit CStpPage(CConfigDlg *dlg)
        : CConfigPageOf(dlg, PAGE_STP, &loadStpInfo)
    {
    }

    // The start and close buttons share onSwitchChecked; each passes its own fixed flag, 1 or 0.
    void build() override
    {
        Ui::configDialog *f = form();
        setupToolButton(f->stp_start_btn, QStringLiteral(":/res/images/start.png"));
        setupToolButton(f->stp_close_btn, QStringLiteral(":/res/images/close_1.png"));
        QObject::connect(f->stp_start_btn, &QToolButton::clicked, this, [this] { onSwitchChecked(1); });
        QObject::connect(f->stp_close_btn, &QToolButton::clicked, this, [this] { onSwitchChecked(0); });

        m_stpTable = new QTableWidget(dlg());
        m_stpTable->setObjectName(QStringLiteral("m_stpTable"));
        m_helper = setupConfigTable(m_stpTable, {QString(), tr("端口名称"), tr("端口环路检测")}, true, {80, 150, 200});
        f->verticalLayout_8->addWidget(m_stpTable);
    }

protected:
    // Column 2 gets a radio cell whose starting state is IsEnable != 0, so any nonzero value shows
    // as on.
    void fillData(const StpData &ports) override
    {
        m_helper->fill(int(ports.size()), [&](int row) {
            const SW_PORT_LOOPBACK_S &port = ports[size_t(row)];
            m_helper->setText(row, 1, QString::fromStdString(port.PortName));
            // Rows are keyed by the switch's own port id: the id that every request sends.
            m_helper->setRowKey(row, QString::number(port.PortId));
            m_stpTable->setCellWidget(row, 2, makeRadioCell(port.IsEnable != 0));
        });
    }

private:
    static void setupToolButton(QToolButton *button, const QString &icon)
    {
        button->setIconSize(QSize(24, 24));
        button->setIcon(pageIcon(icon));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    }

    // makeRowSwitch gets the helper, column 2 and a setter that it calls with the row's key.
    // key.toInt() recovers the port id set in fillData, and on becomes the 1/0 flag for that one
    // port.
    QWidget *makeRadioCell(bool enabled)
    {
        return makeRowSwitch(m_helper, 2, QStringLiteral("stp_radio_btn"), enabled,
                             [](const std::string &ip, SW_AUTH_INFO_S &auth, const QString &key, bool on) {
                                 return setLoopback(ip, auth, {key.toInt()}, on);
                             });
    }

    // One request covers all checked ports: keys "3" and "5" send ids {3, 5} with the same flag.
    void onSwitchChecked(int isEnable)
    {
        const QStringList keys = m_helper->checkedKeys();
        if (keys.isEmpty()) {
            CMsgBox box(2, tr("提示"), tr("请选择端口"));
            box.exec();
            return;
        }
        std::vector<int> ids;
        for (const QString &key : keys)
            ids.push_back(key.toInt());
        dlg()->runSwitchWork<bool>(
            [ids, isEnable](const std::string &ip, SW_AUTH_INFO_S &auth, bool &) {
                return setLoopback(ip, auth, ids, isEnable);
            },
            [this](PageWorkResult<bool> &r) {
                // On failure a debug line is logged and a toast is shown; the page reloads in both
                // cases.
                if (r.code != 0) {
                    qDebug("set ports stp failed");
                    showFailureToast(dlg());
                }
                // The reload shows the switch's real state and clears every check.
                reload(r.code == 0);
            });
    }

    QTableWidget *m_stpTable = nullptr;
    CTableHelper *m_helper = nullptr;
};

} // namespace

std::unique_ptr<CConfigPage> makeStpPage(CConfigDlg *dlg)
{
    return std::make_unique<CStpPage>(dlg);
}
