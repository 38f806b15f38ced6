// The VLAN add dialog on the shared sub-dialog frame.
#include "swconfig/vlanconfdlg.h"

#include "common/msgbox.h"
#include "core/resultcode.h"
#include "devicemanage/deviceconfig.h"
#include "swconfig/configstyle.h"
#include "ui_sysconfdialog.h"

#include <QLabel>
#include <QLineEdit>

namespace {
// Which request of the two a failure came from.
enum AddStep { VlanMode, AddVlan };

void warn(const QString &text, int width)
{
    CMsgBox box(2, QCoreApplication::translate("CVlanConfDlg", "警告"), text);
    box.setFixedWidth(width);
    box.exec();
}
} // namespace

CVlanConfDlg::CVlanConfDlg(QString ip)
    : CSubConfDlg(std::move(ip))
{
    initView();
}

CVlanConfDlg::~CVlanConfDlg() = default;

void CVlanConfDlg::initView()
{
    const QMargins margins = ui->content_gridLayout->contentsMargins();
    ui->content_gridLayout->setContentsMargins(60, 40, margins.right(), margins.bottom());
    setDialogHeight(240);
    ui->title_lbl->setText(tr("添加"));
    ui->poe_lbl->hide();
    ui->poe_radio->hide();
    ui->selected_lbl->hide();
    ui->selected_icon->hide();

    m_idLabel = new QLabel(QStringLiteral("VLAN ID:"), this);
    m_idLabel->setStyleSheet("font-size:14px;color:rgba(0,0,0,0.94);font-weight:400;");
    m_idEdit = new QLineEdit(this);
    m_idEdit->setObjectName("vlanid_edit");
    m_idEdit->setFixedWidth(260);
    m_idEdit->setPlaceholderText(tr("请输入ID "));
    applyPlaceholderStyle(m_idEdit);
    m_rangeLabel = new QLabel(QStringLiteral("1 - 4094"), this);
    m_rangeLabel->setStyleSheet("font-size:12px;color:rgba(0,0,0,0.54);font-weight:400;");
    ui->content_gridLayout->addWidget(m_idLabel, 0, 0);
    ui->content_gridLayout->addWidget(m_idEdit, 0, 1);
    ui->content_gridLayout->addWidget(m_rangeLabel, 0, 2);
}

void CVlanConfDlg::onSetVlan()
{
    const int id = m_idEdit->text().toInt();
    if (id < 1 || id > 4094) {
        warn(tr("VLAN ID范围不合法，请重新输入"), 450);
        m_idEdit->clear();
        return;
    }
    runSwitchWork<int>(
        [id](const std::string &ip, SW_AUTH_INFO_S &auth, int &step) {
            // Every addition turns the VLAN mode on first, also when it is on already.
            step = VlanMode;
            int enable = 1;
            const int rc = setSwitchVlan(ip, auth, &enable);
            if (rc != RC_OK)
                return rc;
            step = AddVlan;
            unsigned int vlanId = unsigned(id);
            return addSwitchVlan(ip, auth, &vlanId);
        },
        [this](PageWorkResult<int> &r) {
            // The switch refuses the VLAN mode only while its ports are isolated; any other failure
            // of that step (no answer, a lock-out) is told as it is, not sent looking for isolation.
            if (r.code == RC_PARAM && r.data == VlanMode)
                warn(tr("端口隔离模式，添加VLAN失败"), 450);
            else if (r.code != RC_OK && r.data == VlanMode)
                warn(resultCodeText(r.code), 400);
            else if (r.code == RC_VLAN_EXISTS)
                warn(tr("VLAN ID已存在"), 400);
            else if (r.code != RC_OK)
                warn(tr("添加VLAN失败，错误码[%1]").arg(unsigned(r.code)), 400);
            // exec() tells the page whether the switch took the change.
            done(r.code == RC_OK ? Accepted : Rejected);
        });
}
