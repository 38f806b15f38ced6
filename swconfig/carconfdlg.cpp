// The rate-limit dialog on the shared sub-dialog frame.
#include "swconfig/carconfdlg.h"

#include "common/failuretoast.h"
#include "common/msgbox.h"
#include "core/resultcode.h"
#include "devicemanage/deviceconfig.h"
#include "swconfig/configstyle.h"
#include "ui_sysconfdialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>

CCarConfDlg::CCarConfDlg(QString ip, QStringList portNames, std::map<QString, PORT_INFO_S> portMap)
    : CSubConfDlg(std::move(ip))
    , m_portNames(std::move(portNames))
    , m_portMap(std::move(portMap))
{
    initView();
}

CCarConfDlg::~CCarConfDlg() = default;

int CCarConfDlg::highestRate() const
{
    for (const QString &name : m_portNames) {
        const auto it = m_portMap.find(name);
        if (it == m_portMap.end() || it->second.PortName.find("GE") == std::string::npos)
            return 100;
    }
    return 1000;
}

void CCarConfDlg::initView()
{
    const QMargins margins = ui->content_gridLayout->contentsMargins();
    // 30 (not 50) on the left: the longest rate label, the edit and its range fit the 500 px width.
    ui->content_gridLayout->setContentsMargins(30, 25, margins.right(), margins.bottom());
    setDialogHeight(300);
    ui->poe_lbl->hide();
    ui->poe_radio->hide();
    ui->title_lbl->setText(m_portNames.size() == 1 ? tr("配置端口：") + m_portNames.first() : tr("批量配置"));
    if (m_portNames.isEmpty()) {
        ui->selected_lbl->hide();
        ui->selected_icon->hide();
    } else {
        ui->selected_lbl->setText(tr("已选") + QString::number(m_portNames.size()));
        ui->selected_icon->setFixedSize(24, 24);
        ui->selected_icon->setScaledContents(true);
        ui->selected_icon->setPixmap(QPixmap(QStringLiteral(":/res/images/selected.png")));
    }

    const QString range = highestRate() == 1000 ? QStringLiteral("1~1000(Mbps)") : QStringLiteral("1~100(Mbps)");
    const char *textStyle = "font-size:14px;color:rgba(0,0,0,0.84);font-weight:400;";
    const char *rangeStyle = "font-size:12px;color:rgba(0,0,0,0.54);font-weight:400;";
    const struct {
        int row;
        QLabel **switchLabel;
        QString switchText;
        QCheckBox **check;
        const char *checkName;
        QLabel **rateLabel;
        QString rateText;
        QLineEdit **edit;
        const char *editName;
        QLabel **rangeLabel;
    } directions[] = {
        {0, &m_rxSwitchLabel, tr("入口开关"), &m_rxCheck, "conf_chkbox", &m_rxRateLabel, tr("入口速率:"), &m_rxEdit,
         "rxrate_edit", &m_rxRangeLabel},
        {3, &m_txSwitchLabel, tr("出口开关"), &m_txCheck, "conf_chkbox", &m_txRateLabel, tr("出口速率:"), &m_txEdit,
         "txrate_edit", &m_txRangeLabel},
    };
    for (const auto &d : directions) {
        *d.switchLabel = new QLabel(d.switchText, this);
        *d.check = new QCheckBox(this);
        (*d.check)->setObjectName(d.checkName);
        *d.rateLabel = new QLabel(d.rateText, this);
        *d.edit = new QLineEdit(this);
        (*d.edit)->setObjectName(d.editName);
        (*d.edit)->setFixedWidth(260);
        (*d.edit)->setPlaceholderText(tr("不限制"));
        applyPlaceholderStyle(*d.edit);
        *d.rangeLabel = new QLabel(range, this);
        (*d.switchLabel)->setStyleSheet(textStyle);
        (*d.rateLabel)->setStyleSheet(textStyle);
        (*d.rangeLabel)->setStyleSheet(rangeStyle);
        ui->content_gridLayout->addWidget(*d.switchLabel, d.row, 0);
        ui->content_gridLayout->addWidget(*d.check, d.row, 1);
        ui->content_gridLayout->addWidget(*d.rateLabel, d.row + 1, 0);
        ui->content_gridLayout->addWidget(*d.edit, d.row + 1, 1);
        ui->content_gridLayout->addWidget(*d.rangeLabel, d.row + 1, 2);
        setDirection(*d.check, *d.edit, false);
    }
    connect(m_rxCheck, &QCheckBox::clicked, this, &CCarConfDlg::onSetRxCarClick);
    connect(m_txCheck, &QCheckBox::clicked, this, &CCarConfDlg::onSetTxCarClick);
}

void CCarConfDlg::setDirection(QCheckBox *check, QLineEdit *edit, bool on)
{
    check->setChecked(on);
    edit->setReadOnly(!on);
    edit->setEnabled(on);
}

void CCarConfDlg::setCarInfo(const SW_PORT_CAR_S &car)
{
    setDirection(m_rxCheck, m_rxEdit, car.RxCar != 0);
    if (car.RxCar != 0)
        m_rxEdit->setText(QString::number(car.RxCar));
    setDirection(m_txCheck, m_txEdit, car.TxCar != 0);
    if (car.TxCar != 0)
        m_txEdit->setText(QString::number(car.TxCar));
}

void CCarConfDlg::onSetRxCarClick()
{
    setDirection(m_rxCheck, m_rxEdit, m_rxCheck->isChecked());
}

void CCarConfDlg::onSetTxCarClick()
{
    setDirection(m_txCheck, m_txEdit, m_txCheck->isChecked());
}

int CCarConfDlg::checkedRate(QLineEdit *edit, int highest, const QString &refusal)
{
    const int value = edit->text().toInt();  // 0 when the text is no number
    if (value >= 1 && value <= highest)
        return value;
    CMsgBox box(2, tr("警告"), refusal);
    box.setFixedWidth(400);
    box.exec();
    edit->clear();
    return -1;
}

void CCarConfDlg::onSetCar()
{
    std::vector<PORT_INFO_S> ports;
    if (!portsOfNames(m_portNames, m_portMap, &ports))
        return;
    const int highest = highestRate();
    SW_SET_CAR_S car;
    for (const PORT_INFO_S &port : ports)
        car.PortIdList.push_back(uint32_t(port.PortId));
    // A direction left off carries rate 0 beside its IsEnable 0.
    if (m_rxCheck->isChecked()) {
        const int rx = checkedRate(m_rxEdit, highest, tr("入口速率不合法，请重新输入"));
        if (rx < 0)
            return;
        car.IsRxEnable = 1;
        car.RxRate = uint32_t(rx);
    }
    if (m_txCheck->isChecked()) {
        const int tx = checkedRate(m_txEdit, highest, tr("出口速率不合法，请重新输入"));
        if (tx < 0)
            return;
        car.IsTxEnable = 1;
        car.TxRate = uint32_t(tx);
    }
    runSwitchWork<bool>(
        [car](const std::string &ip, SW_AUTH_INFO_S &auth, bool &) { return setSwitchPortCar(ip, auth, car); },
        [this](PageWorkResult<bool> &r) {
            if (r.code != RC_OK)
                showFailureToast(this, tr("执行失败"));
            // exec() tells the page whether the switch took the change.
            done(r.code == RC_OK ? Accepted : Rejected);
        });
}
