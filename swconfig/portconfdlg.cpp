// The port settings dialog on the shared sub-dialog frame.
#include "swconfig/portconfdlg.h"

#include "common/failuretoast.h"
#include "common/msgbox.h"
#include "core/resultcode.h"
#include "devicemanage/deviceconfig.h"
#include "ui_sysconfdialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPixmap>

namespace {
const char kLabelStyle[] = "font-size:14px;color:rgba(0,0,0,0.94);font-weight:400;";
}

CPortConfDlg::CPortConfDlg(QString ip, QList<QString> portNames, std::map<QString, PORT_INFO_S> portMap,
                           std::map<QString, int32_t> bondFlags)
    : CSubConfDlg(std::move(ip))
    , m_portNames(std::move(portNames))
    , m_portMap(std::move(portMap))
    , m_bondFlags(std::move(bondFlags))
{
    initView();
}

CPortConfDlg::~CPortConfDlg() = default;

void CPortConfDlg::initView()
{
    const QMargins margins = ui->content_gridLayout->contentsMargins();
    ui->content_gridLayout->setContentsMargins(75, 30, margins.right(), margins.bottom());
    setDialogHeight(290);
    const int n = m_portNames.size();
    if (n >= 1) {
        ui->selected_lbl->setText(tr("已选") + QString::number(n));
        ui->selected_icon->setFixedSize(24, 24);
        ui->selected_icon->setScaledContents(true);
        ui->selected_icon->setPixmap(QPixmap(QStringLiteral(":/res/images/selected.png")));
        ui->title_lbl->setText(n == 1 ? tr("配置:") + m_ip : tr("批量配置"));
    } else {
        ui->selected_lbl->hide();
        ui->selected_icon->hide();
    }
    ui->poe_radio->hide();
    ui->poe_lbl->hide();

    m_speedLbl = new QLabel(tr("速率："), this);
    m_duplexLbl = new QLabel(tr("双工："), this);
    m_flowLbl = new QLabel(tr("流控："), this);
    m_enableLbl = new QLabel(tr("是否启用："), this);
    for (QLabel *label : {m_speedLbl, m_duplexLbl, m_flowLbl, m_enableLbl})
        label->setStyleSheet(kLabelStyle);

    // 1000M only where a chosen port is a gigabit one.
    bool gigabit = false;
    for (const QString &name : m_portNames) {
        const auto it = m_portMap.find(name);
        if (it != m_portMap.end() && QString::fromStdString(it->second.PortName).contains(QLatin1String("GE")))
            gigabit = true;
    }
    m_speedBox = new QComboBox(this);
    m_speedBox->setObjectName(QStringLiteral("speed_combobox"));
    m_speedBox->addItems({tr("自协商"), QStringLiteral("10M"), QStringLiteral("100M")});
    if (gigabit)
        m_speedBox->addItem(QStringLiteral("1000M"));
    m_duplexBox = new QComboBox(this);
    m_duplexBox->setObjectName(QStringLiteral("duplex_combobox"));
    m_duplexBox->addItems({tr("自协商"), tr("半双工"), tr("全双工")});
    for (QComboBox *box : {m_speedBox, m_duplexBox}) {
        box->setFixedSize(260, 30);
        box->setCurrentIndex(0);
    }
    m_flowBox = new QCheckBox(this);
    m_flowBox->setObjectName(QStringLiteral("conf_chkbox"));
    m_flowBox->setChecked(false);
    m_enableBox = new QCheckBox(this);
    m_enableBox->setObjectName(QStringLiteral("conf_chkbox"));
    m_enableBox->setChecked(true);

    QGridLayout *grid = ui->content_gridLayout;
    grid->addWidget(m_speedLbl, 0, 0, 1, 1);
    grid->addWidget(m_speedBox, 0, 1, 1, 1);
    grid->addWidget(m_duplexLbl, 1, 0, 1, 1);
    grid->addWidget(m_duplexBox, 1, 1, 1, 1);
    grid->addWidget(m_flowLbl, 2, 0, 1, 1);
    grid->addWidget(m_flowBox, 2, 1, 1, 1);
    grid->addWidget(m_enableLbl, 3, 0, 1, 1);
    grid->addWidget(m_enableBox, 3, 1, 1, 1);
}

void CPortConfDlg::onSetPort()
{
    std::vector<PORT_INFO_S> ports;
    if (!portsOfNames(m_portNames, m_portMap, &ports))
        return;
    std::vector<SW_PORT_CONFIG_S> records;
    for (size_t i = 0; i < ports.size(); ++i) {
        SW_PORT_CONFIG_S rec;
        rec.PortId = uint32_t(ports[i].PortId);
        const auto bond = m_bondFlags.find(m_portNames[int(i)]);
        rec.IsBond = bond != m_bondFlags.end() ? bond->second : 0;
        rec.SpeedCfg = m_speedCodes[qBound(0, m_speedBox->currentIndex(), 3)];
        rec.DuplexCfg = m_duplexCodes[qBound(0, m_duplexBox->currentIndex(), 2)];
        // The box's check state, as the switch has always been sent it: 2 on, 0 off.
        rec.FlowControlCfg = uint32_t(m_flowBox->checkState());
        rec.IsShutdown = m_enableBox->isChecked() ? 0 : 1;
        records.push_back(rec);
    }
    if (records.empty()) {
        close();
        return;
    }
    runSwitchWork<bool>(
        [records](const std::string &ip, SW_AUTH_INFO_S &auth, bool &) { return setSwitchPortInfo(ip, auth, records); },
        [this](PageWorkResult<bool> &r) {
            if (r.code == RC_SHUT_ALL_PORTS) {
                // Another choice may do: the dialog stays.
                CMsgBox box(2, tr("提示"), tr("禁止关闭所有端口!"));
                box.exec();
                return;
            }
            if (r.code != 0)
                showFailureToast(this, tr("执行失败"));
            // exec() tells the page whether the switch took the change.
            done(r.code == 0 ? Accepted : Rejected);
        });
}
