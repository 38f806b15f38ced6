// The port configuration page of the configuration window: each port's link, speed, duplex, flow
// control and enable state, the switch-wide port isolation and extend mode, and the settings dialog for
// one port or the checked ones.
#include "common/msgbox.h"
#include "core/resultcode.h"
#include "devicemanage/deviceconfig.h"
#include "swconfig/configdlg.h"
#include "swconfig/configpagetable.h"
#include "swconfig/configstyle.h"
#include "swconfig/configtable.h"
#include "swconfig/portconfdlg.h"
#include "swconfig/portedits.h"
#include "ui_configdialog.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QPointer>
#include <QRadioButton>
#include <QTableWidget>
#include <QToolButton>

namespace {

struct PortConfData
{
    int isolate = 0;
    int extendMode = 0;
    std::vector<SW_PORT_CONFIG_S> ports;
};

// Stops at the first read that fails: the page keeps what it showed before.
int loadPortConfInfo(const std::string &ip, SW_AUTH_INFO_S &auth, PortConfData &out)
{
    int rc = getSwitchPortIsolate(ip, auth, &out.isolate);
    if (rc == 0)
        rc = getSwitchExtendMode(ip, auth, &out.extendMode);
    if (rc == 0)
        rc = getSwitchPortInfo(ip, auth, &out.ports);
    return rc;
}

enum Column { ColCheck, ColName, ColLink, ColSpeed, ColDuplex, ColFlow, ColEnable, ColEdit };

const char kFlowRadio[] = "port_flowctrl_radio_btn";
const char kEnableRadio[] = "port_shutdown_radio_btn";

class CPortConfPage : public CConfigPageOf<PortConfData>
{
    Q_DECLARE_TR_FUNCTIONS(CConfigDlg)
public:
    explicit CPortConfPage(CConfigDlg *dlg)
        : CConfigPageOf(dlg, PAGE_PORTCONF, &loadPortConfInfo)
    {
    }

    void build() override
    {
        Ui::configDialog *f = form();
        f->port_conf_btn->setIconSize(QSize(24, 24));
        f->port_conf_btn->setIcon(pageIcon(QStringLiteral(":/res/images/config.png")));
        f->port_conf_btn->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        QObject::connect(f->port_conf_btn, &QToolButton::clicked, this, &CPortConfPage::onPortConf);
        QObject::connect(f->isolate_chkbox, &QCheckBox::clicked, this, &CPortConfPage::onPortIsolateChange);
        QObject::connect(f->extend_chkbox, &QCheckBox::clicked, this, &CPortConfPage::onExtendChange);
        f->extend_chkbox->setStyleSheet(kToggleRadioStyle);

        m_table = new QTableWidget(dlg());
        m_table->setObjectName(QStringLiteral("m_portConfTable"));
        // Rows are keyed by port name (column 1): the name finds the port's record and its port map entry.
        m_helper = setupConfigTable(
            m_table,
            {QString(), tr("端口名称"), tr("连接状态"), tr("速率"), tr("双工"), tr("流控"), tr("启用状态"), tr("操作")},
            true, {60, 100, 80, 80, 80, 90, 85});
        m_table->setStyleSheet("QTableWidget::item {font-size: 14px;\tfont-weight: 400;color: rgba(0, 0, 0, 0.84);"
                               "border: none;border-right: none;border-bottom: none;height: 48px;"
                               "border-bottom: 1px solid #EFEFEF;background-color: #FFFFFF;}");
        f->verticalLayout_2->addWidget(m_table);
    }

protected:
    void fillData(const PortConfData &data) override
    {
        form()->isolate_chkbox->setChecked(data.isolate != 0);
        form()->extend_chkbox->setChecked(data.extendMode != 0);
        m_ports = data.ports;
        m_helper->fill(int(m_ports.size()), [&](int row) {
            const SW_PORT_CONFIG_S &port = m_ports[size_t(row)];
            m_helper->setText(row, ColName, QString::fromStdString(port.PortName));
            m_helper->setText(row, ColLink, port.LinkStatus != 0 ? QStringLiteral("UP") : QStringLiteral("DOWN"));
            m_helper->setText(row, ColSpeed, speedText(port.SpeedCfg));
            m_helper->setText(row, ColDuplex, duplexText(port.DuplexCfg));
            QRadioButton *radio = nullptr;
            m_table->setCellWidget(row, ColFlow, makeRowRadio(kFlowRadio, port.FlowControlCfg != 0, &radio));
            QObject::connect(radio, &QRadioButton::clicked, this, &CPortConfPage::onFlowctrlStateChange);
            m_table->setCellWidget(row, ColEnable, makeRowRadio(kEnableRadio, port.IsShutdown == 0, &radio));
            QObject::connect(radio, &QRadioButton::clicked, this, &CPortConfPage::onShutdownStateChange);
            QToolButton *edit = nullptr;
            QWidget *cell = makeRowButton(m_table, QStringLiteral("edit_btn"), QStringLiteral(":/res/images/edit.png"),
                                          tr("配置端口"), &edit);
            m_table->setCellWidget(row, ColEdit, cell);
            edit->setIconSize(QSize(24, 24));
            QObject::connect(edit, &QToolButton::clicked, this, &CPortConfPage::onSinglePortConf);
        });
        if (m_ports.empty())
            m_helper->showNoData(CTableHelper::lightNoData());
    }

private:
    static QString speedText(uint32_t speed)
    {
        switch (speed) {
        case 0: return tr("自协商");
        case 10: return QStringLiteral("10M");
        case 100: return QStringLiteral("100M");
        case 1000: return QStringLiteral("1000M");
        default: return tr("未知");
        }
    }
    static QString duplexText(uint32_t duplex)
    {
        switch (duplex) {
        case 0: return tr("自协商");
        case 1: return tr("半双工");
        case 2: return tr("全双工");
        default: return tr("未知");
        }
    }

    // The record shown under a port name (the first of that name), or null.
    const SW_PORT_CONFIG_S *recordOf(const QString &name) const
    {
        const std::string text = name.toStdString();
        for (const SW_PORT_CONFIG_S &port : m_ports) {
            if (port.PortName == text)
                return &port;
        }
        return nullptr;
    }

    // The port name of the row holding a sending widget; empty when it lies in no row.
    QString nameOfSender(QWidget *w) const { return m_helper->rowKey(rowOfCellWidget(m_table, w)); }

    // The records of the chosen ports, in their order: what the dialog shows and starts from.
    std::vector<SW_PORT_CONFIG_S> recordsOf(const QStringList &names) const
    {
        std::vector<SW_PORT_CONFIG_S> out;
        for (const QString &name : names) {
            if (const SW_PORT_CONFIG_S *rec = recordOf(name))
                out.push_back(*rec);
        }
        return out;
    }

    // A row switch changes its one field of the port as the switch has it when the switch is clicked,
    // read again in the same work: the port's other settings may have changed at the switch since the page
    // loaded. A port that already has the value is not sent. The port is found by its row's name (the
    // switch lists aggregation groups too, under ids a port may have).
    template <typename T>
    static int setRowField(const std::string &ip, SW_AUTH_INFO_S &auth, const QString &name, T SW_PORT_CONFIG_S::*field,
                           T value, PortEditOutcome &outcome)
    {
        return applyPerPort<SW_PORT_CONFIG_S>(
            ip, auth, QStringList{name}, &getSwitchPortInfo,
            [](const SW_PORT_CONFIG_S &r) { return QString::fromStdString(r.PortName); },
            [&](const SW_PORT_CONFIG_S &r) -> std::optional<T> {
                if ((r.*field != 0) == (value != 0))
                    return std::nullopt;
                return value;
            },
            [field](const std::string &ip, SW_AUTH_INFO_S &auth, T set, const std::vector<SW_PORT_CONFIG_S> &group) {
                std::vector<SW_PORT_CONFIG_S> records = group;
                for (SW_PORT_CONFIG_S &rec : records)
                    rec.*field = set;
                return setSwitchPortInfo(ip, auth, records);
            },
            outcome);
    }

    // Undoes a row switch the switch did not take: the row keeps showing the port's state.
    static std::function<void()> turnBack(QRadioButton *radio, bool on)
    {
        QPointer<QRadioButton> guard(radio);
        return [guard, on] {
            if (guard)
                guard->setChecked(!on);
        };
    }

    void onFlowctrlStateChange(bool on)
    {
        auto *radio = qobject_cast<QRadioButton *>(sender());
        if (!radio)
            return;
        const QString name = nameOfSender(radio);
        if (name.isEmpty())
            return;
        auto outcome = std::make_shared<PortEditOutcome>();
        dlg()->runSwitchWork<bool>(
            [name, on, outcome](const std::string &ip, SW_AUTH_INFO_S &auth, bool &) {
                return setRowField(ip, auth, name, &SW_PORT_CONFIG_S::FlowControlCfg, uint32_t(on ? 1 : 0), *outcome);
            },
            [this, name, outcome](PageWorkResult<bool> &r) {
                if (r.code == 0) {
                    reload();
                    return;
                }
                if (!outcome->missing.isEmpty()) {
                    tellPortEditOutcome(dlg(), *outcome);
                    reload();
                    return;
                }
                qDebug("port %s: flow control not set (%d), closing the configuration window", qPrintable(name), r.code);
                CMsgBox box(2, tr("警告"), tr("配置超时，连接可能已断开"));
                box.exec();
                dlg()->close();
            },
            turnBack(radio, on));
    }

    void onShutdownStateChange(bool enable)
    {
        auto *radio = qobject_cast<QRadioButton *>(sender());
        if (!radio)
            return;
        const QString name = nameOfSender(radio);
        if (name.isEmpty()) {
            radio->setChecked(!enable);  // nothing was sent: the row keeps the port's state
            return;
        }
        if (!enable) {
            QPointer<QRadioButton> guard(radio);
            CMsgBox ask(0, tr("警告"), tr("关闭端口可能导致客户端与交换机连接失败！\n确定关闭端口吗？"));
            ask.setFixedWidth(500);
            if (ask.exec() != QDialog::Accepted) {
                if (guard)
                    guard->setChecked(true);
                return;
            }
        }
        auto outcome = std::make_shared<PortEditOutcome>();
        dlg()->runSwitchWork<bool>(
            [name, enable, outcome](const std::string &ip, SW_AUTH_INFO_S &auth, bool &) {
                return setRowField(ip, auth, name, &SW_PORT_CONFIG_S::IsShutdown, int32_t(enable ? 0 : 1), *outcome);
            },
            [this, outcome](PageWorkResult<bool> &r) {
                if (r.code == 0) {
                    reload();
                } else if (!outcome->missing.isEmpty()) {
                    tellPortEditOutcome(dlg(), *outcome);
                    reload();
                } else if (r.code == RC_SHUT_ALL_PORTS) {
                    CMsgBox box(2, tr("警告"), tr("禁止关闭所有端口!"));
                    box.exec();
                    reload(false);
                } else {
                    CMsgBox box(2, tr("警告"), tr("配置已下发，连接可能已断开，本窗口将关闭"));
                    box.exec();
                    dlg()->close();
                }
            },
            turnBack(radio, enable));
    }

    // Isolation and extend mode: one switch-wide flag each; the box shows the switch's state after the
    // reload, whatever the answer. `failures`: what a refusal says when switching off, and on.
    using FlagSetter = int (*)(const std::string &, SW_AUTH_INFO_S &, const int &);
    void setSwitchFlag(FlagSetter set, int value, const QStringList &failures)
    {
        const QString failure = failures.value(value ? 1 : 0);
        dlg()->runSwitchWork<bool>(
            [set, value](const std::string &ip, SW_AUTH_INFO_S &auth, bool &) { return set(ip, auth, value); },
            [this, failure](PageWorkResult<bool> &r) {
                if (r.code != 0) {
                    CMsgBox box(2, tr("提示"), failure);
                    box.exec();
                }
                reload(r.code == 0);
            });
    }
    void onPortIsolateChange(bool on)
    {
        setSwitchFlag(&setSwitchPortIsolate, on ? 1 : 0, {tr("关闭端口一键隔离失败"), tr("开启端口一键隔离失败")});
    }
    void onExtendChange()
    {
        setSwitchFlag(&setSwitchExtendMode, form()->extend_chkbox->isChecked() ? 1 : 0,
                      {tr("关闭端口延长模式失败"), tr("开启端口延长模式失败")});
    }

    void onPortConf()
    {
        const QStringList names = m_helper->checkedKeys();
        if (names.isEmpty()) {
            CMsgBox box(2, tr("提示"), tr("请选择要配置的端口!"));
            box.exec();
            return;
        }
        openDialog(names, true);
    }

    void onSinglePortConf()
    {
        auto *btn = qobject_cast<QToolButton *>(sender());
        if (!btn)
            return;
        const QString name = nameOfSender(btn);
        if (name.isEmpty())
            return;
        openDialog({name}, false);
    }

    void openDialog(const QStringList &names, bool uncheckAfter)
    {
        dlg()->withPortMap([this, names, uncheckAfter] {
            const int result = (new CPortConfDlg(dlg()->ip(), names, dlg()->portMap(), recordsOf(names)))->exec();
            if (uncheckAfter)
                m_helper->setAllChecked(false);
            reloadAfterDialog(result);
        });
    }

    QTableWidget *m_table = nullptr;
    CTableHelper *m_helper = nullptr;
    // The records the table shows, row by row: what the settings dialog shows.
    std::vector<SW_PORT_CONFIG_S> m_ports;
};

} // namespace

std::unique_ptr<CConfigPage> makePortConfPage(CConfigDlg *dlg)
{
    return std::make_unique<CPortConfPage>(dlg);
}
