// The re-login dialog of the device table, on the configuration window's shared form.
#include "devicepage/loginswdlg.h"

#include "ui_sysconfdialog.h"

#include "common/dialoglook.h"
#include "common/identitytext.h"
#include "common/logintexts.h"
#include "common/msgbox.h"
#include "common/pagework.h"
#include "core/logger_iface.h"
#include "core/resultcode.h"
#include "core/utils.h"
#include "devicemanage/devicemanage.h"
#include "swconfig/subconfdlg.h"

#include <QDebug>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolTip>

#include <memory>

// The dialog has no parent and stays on top, so it shows above whichever window opened it.
CLoginSwDlg::CLoginSwDlg(QString devIp)
    : QDialog(nullptr)
    , ui(new Ui::SysconfDialog)
    , m_devIp(std::move(devIp))
{
    ui->setupUi(this);
    dialoglook::frameless(this, ui->title_lbl, Qt::WindowStaysOnTopHint);
    // Deletes itself on close: an opener may create it with new and exec it without keeping the
    // pointer.
    setAttribute(Qt::WA_DeleteOnClose);
    CSubConfDlg::applyLook(this, ui);
    connect(ui->close_btn, &QToolButton::clicked, this, &QDialog::close);
    initView();
}

CLoginSwDlg::~CLoginSwDlg()
{
    delete ui;
}

// The shared configuration form is reused: its PoE and selection controls are hidden, and user and
// password rows are added to its grid.
void CLoginSwDlg::initView()
{
    const QMargins margins = ui->content_gridLayout->contentsMargins();
    // Only the left and top margins change, to 70 and 30; right and bottom keep the form's values.
    ui->content_gridLayout->setContentsMargins(70, 30, margins.right(), margins.bottom());
    setFixedHeight(260);
    ui->title_lbl->setText(tr("登录 %1").arg(m_devIp));
    ui->poe_radio->hide();
    ui->poe_lbl->hide();
    ui->selected_icon->hide();
    ui->selected_lbl->hide();

    const QString labelStyle = QStringLiteral("font-size:14px;color:rgba(0,0,0,0.94);font-weight:400;");
    m_userLabel = new QLabel(tr("用户名："), ui->content_widget);
    m_userLabel->setObjectName(QStringLiteral("m_userLabel"));
    m_userLabel->setStyleSheet(labelStyle);
    m_passwdLabel = new QLabel(tr("密码："), ui->content_widget);
    m_passwdLabel->setObjectName(QStringLiteral("m_passwdLabel"));
    m_passwdLabel->setStyleSheet(labelStyle);
    m_userEdit = new QLineEdit(ui->content_widget);
    m_userEdit->setObjectName(QStringLiteral("m_userEdit"));
    m_userEdit->setFixedSize(260, 30);
    m_passwdEdit = new QLineEdit(ui->content_widget);
    m_passwdEdit->setObjectName(QStringLiteral("m_passwdEdit"));
    m_passwdEdit->setFixedSize(260, 30);
    m_passwdEdit->setEchoMode(QLineEdit::Password);

    // The user name the list holds saves typing it again; the password is always typed.
    ADDED_DEVICE_S listed;
    // When the address is not in the list, the user field is left empty.
    if (CDeviceManage::getInstance()->findAddedDevice(m_devIp.toStdString(), &listed) == RC_OK)
        m_userEdit->setText(QString::fromStdString(listed.auth.username));

    ui->content_gridLayout->addWidget(m_userLabel, 0, 0);
    ui->content_gridLayout->addWidget(m_userEdit, 0, 1);
    ui->content_gridLayout->addWidget(m_passwdLabel, 1, 0);
    ui->content_gridLayout->addWidget(m_passwdEdit, 1, 1);

    connect(ui->ok_btn, &QToolButton::clicked, this, &CLoginSwDlg::onLoginSwitch);
    connect(ui->cancle_btn, &QToolButton::clicked, this, &QDialog::close);
}

void CLoginSwDlg::showFieldError(QLineEdit *edit, const QString &message)
{
    // The message appears 100 pixels right of the field's top-left corner, and the field's border
    // turns red.
    QToolTip::showText(edit->mapToGlobal(QPoint(100, 0)), message);
    edit->setStyleSheet(QStringLiteral("border: 1px solid red"));
}

// Runs on the pool thread: the relogin talks to the switch, so it must not block the GUI thread.
int CLoginSwDlg::loginTask(const std::string &ip, const std::string &user, const std::string &passwordHash)
{
    return CDeviceManage::getInstance()->reloginDevice(ip, user, passwordHash);
}

void CLoginSwDlg::onLoginSwitch()
{
    // A click while a login is still running does nothing, so a second attempt cannot be sent
    // meanwhile.
    if (m_busy)
        return;
    // Both fields are checked before any request leaves, the user name first; an empty field sends
    // nothing.
    if (m_userEdit->text().isEmpty()) {
        showFieldError(m_userEdit, tr("用户名不能为空"));
        return;
    }
    if (m_passwdEdit->text().isEmpty()) {
        showFieldError(m_passwdEdit, tr("密码不能为空"));
        return;
    }
    const std::string ip = m_devIp.toStdString();
    const std::string user = m_userEdit->text().toStdString();
    // The typed password goes no further than its digest.
    const std::string passwordHash = md5Hex(m_passwdEdit->text().toStdString());
    ZLOG_INFO("log in again to " << ip << " as " << user);

    // Set before the work starts and cleared only in the completion handler, which covers the
    // thrown case too.
    m_busy = true;
    auto result = std::make_shared<int>(RC_OK);
    qDebug() << "loop exec ";
    startPageWork(
        this, ip, [result, ip, user, passwordHash] { *result = loginTask(ip, user, passwordHash); },
        [result] { *result = RC_CLIENT; },
        [this, result] {
            qDebug() << "loop end ";
            m_busy = false;
            const int r = *result;
            // A different device answering at this address gets its own message rather than the
            // generic failure.
            if (r == RC_OTHER_MAC) {
                CMsgBox box(2, tr("警告"), otherDeviceAtAddressText());
                box.setFixedWidth(450);
                box.exec();
            } else if (r == RC_LOCKED) {
                // Not a refusal of what was typed: the switch takes no login from this computer for a
                // while, whichever password comes, and the operator hears so rather than retyping.
                CMsgBox box(2, tr("警告"), switchLockedText(m_devIp));
                box.setFixedWidth(400);
                box.exec();
            } else if (r != RC_OK) {
                CMsgBox box(2, tr("警告"), tr("登录失败!"));
                box.setFixedWidth(400);
                box.exec();
            }
            // The dialog closes whatever the outcome, success included, and so deletes itself; the
            // opener learns the result by reading the device's login state from the list.
            close();
        });
}
