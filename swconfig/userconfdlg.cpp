// The password dialog of the configuration window's user page.
#include "swconfig/userconfdlg.h"

#include "common/identitytext.h"
#include "common/listsavetexts.h"
#include "common/logintexts.h"
#include "common/msgbox.h"
#include "common/poolwork.h"
#include "core/logger_iface.h"
#include "core/utils.h"
#include "core/resultcode.h"
#include "devicemanage/deviceconfig.h"
#include "devicemanage/devicemanage.h"
#include "swconfig/configstyle.h"
#include "ui_sysconfdialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QToolTip>

CUserConfDlg::CUserConfDlg(QString ip, QString userName)
    : CSubConfDlg(std::move(ip))
    , m_userName(std::move(userName))
{
    initView();
}

CUserConfDlg::~CUserConfDlg() = default;

void CUserConfDlg::initView()
{
    ui->content_gridLayout->setContentsMargins(50, 25, ui->content_gridLayout->contentsMargins().right(),
                                               ui->content_gridLayout->contentsMargins().bottom());
    setDialogHeight(280);
    ui->title_lbl->setText(tr("修改密码: ") + m_userName);
    ui->poe_radio->hide();
    ui->poe_lbl->hide();
    ui->selected_icon->hide();
    ui->selected_lbl->hide();

    const struct {
        QLabel **label;
        QLineEdit **edit;
        QString text;
        QString placeholder;
    } rows[] = {
        {&m_oldLabel, &m_oldEdit, tr("旧密码:"), tr("请输入旧密码")},
        {&m_newLabel, &m_newEdit, tr("新密码:"), tr("请输入新密码")},
        {&m_confirmLabel, &m_confirmEdit, tr("确认密码:"), tr("请再次输入密码")},
    };
    int row = 0;
    for (const auto &r : rows) {
        *r.label = new QLabel(r.text, this);
        *r.edit = new QLineEdit(this);
        (*r.edit)->setFixedWidth(300);
        (*r.edit)->setEchoMode(QLineEdit::Password);
        (*r.edit)->setPlaceholderText(r.placeholder);
        applyPlaceholderStyle(*r.edit);
        ui->content_gridLayout->addWidget(*r.label, row, 0);
        ui->content_gridLayout->addWidget(*r.edit, row, 1);
        ++row;
    }
    m_oldEdit->setObjectName("old_edit");
    m_newEdit->setObjectName("new_edit");
    m_confirmEdit->setObjectName("confirm_edit");
}

void CUserConfDlg::refuse(QLineEdit *edit, const QString &why)
{
    QToolTip::showText(edit->mapToGlobal(QPoint(100, 0)), why, this);
    edit->setStyleSheet(kLineRejectedStyle);
}

void CUserConfDlg::onSetUserPasswd()
{
    // Traces name the step only: neither a password nor its hash is ever written anywhere.
    if (m_oldEdit->text().isEmpty()) {
        qDebug("password dialog: current password empty");
        refuse(m_oldEdit, tr("密码不能为空!"));
        return;
    }
    if (m_newEdit->text().isEmpty()) {
        qDebug("password dialog: new password empty");
        refuse(m_newEdit, tr("密码不能为空!"));
        return;
    }
    if (m_confirmEdit->text() != m_newEdit->text()) {
        qDebug("password dialog: confirmation differs");
        refuse(m_confirmEdit, tr("两次输入的密码不同，请重新输入"));
        return;
    }

    const std::string oldHash = md5Hex(m_oldEdit->text().toStdString());
    const std::string newHash = md5Hex(m_newEdit->text().toStdString());
    runSwitchWork<PasswdCheck>(
        [oldHash, newHash](const std::string &ip, SW_AUTH_INFO_S &auth, PasswdCheck &check) {
            // Once sent, the change is seen through even when the client quits meanwhile: a switch that
            // took it refuses the old password from then on, and each refusal counts toward its lock-out.
            const PoolWorkToEnd toEnd;
            // One operation of the device manager under the switch's lock: the status pass never logs in
            // between the change and its hand-over, and the new password is the manager's before any box.
            CDeviceManage::PasswdChange change;
            change.auth = auth;
            const int rc = CDeviceManage::getInstance()->changeSwitchPasswd(ip, oldHash, newHash, &change);
            check.replyLost = change.replyLost;
            check.loginCode = change.loginCode;
            check.pairRefused = change.pairRefused;
            check.listSave = change.listSave;
            auth = change.auth;
            return rc;
        },
        [this](PageWorkResult<PasswdCheck> &r) { passwordSet(r.code, r.data); });
}

void CUserConfDlg::passwordSet(int rc, const PasswdCheck &check)
{
    if (check.replyLost)
        ZLOG_INFO("password change on " << m_ip.toStdString() << ": no reply; login with the new password gave "
                                        << check.loginCode);
    if (rc == RC_OK) {
        qDebug("password dialog %s: password changed", qPrintable(m_ip));
        CMsgBox box(2, tr("警告"),
                    check.listSave.changedNotSaved ? changedNotSavedText(StoredChange::Password, check.listSave.cause)
                                                   : tr("密码修改成功!"));
        box.setFixedWidth(400);
        box.exec();
        // Accepted: the user page logs in again with the new password only after a change.
        accept();
        return;
    }
    QString text;
    if (check.listSave.notSent)
        text = switchNotChangedText(check.listSave.cause);
    else if (rc == RC_OTHER_MAC)
        // Another device answers at the address: nothing was sent to it.
        text = otherDeviceAtAddressText();
    else if (check.replyLost && check.loginCode == RC_NETWORK)
        // Neither the change nor the new password's login answered: the switch may hold either one.
        text = tr("交换机未应答，密码可能已被修改，请确认后重试!");
    else if (check.replyLost && check.loginCode == RC_LOCKED)
        // The switch answered, but with a lock-out of this computer, which tells nothing of either
        // password: the old one is kept and the operator hears why the change stays unconfirmed.
        text = switchLockedText(m_ip) + QLatin1Char('\n') + tr("无法确认密码是否已修改，仍保留原密码。");
    else if (check.replyLost && check.loginCode != RC_WRONG_PASSWORD)
        text = resultCodeText(check.loginCode) + QLatin1Char('\n') + tr("无法确认密码是否已修改，仍保留原密码。");
    else if (rc == RC_LOCKED)
        text = switchLockedText(m_ip);
    else if (check.pairRefused) {
        // A 401 the stored pair was not held refused on: the current password typed is not the stored
        // one, and the switch may have refused either; or a newer pair reached the device manager while
        // the change ran. Both causes are said, and the login offered.
        offerLogin(m_ip, tr("当前密码错误，或交换机已不再接受保存的密码。") + QLatin1Char('\n') + loginNowQuestion());
        return;
    } else if (rc == RC_PARAM)
        text = tr("密码修改失败，参数非法!");
    else if (rc == RC_WRONG_PASSWORD)
        text = tr("密码修改失败，密码错误!");
    else
        text = tr("密码修改失败，错误码[%1]").arg(rc);
    CMsgBox box(2, tr("警告"), text);
    box.setFixedWidth(400);
    box.exec();
}
