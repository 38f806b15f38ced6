// The frame every sub-dialog of the configuration window derives from.
#include "swconfig/subconfdlg.h"

#include "common/dialoglook.h"
#include "common/msgbox.h"
#include "devicemanage/devicemanage.h"
#include "swconfig/configstyle.h"
#include "ui_sysconfdialog.h"

bool changedLogin(const SW_AUTH_INFO_S &opened, const SW_AUTH_INFO_S &now)
{
    return now.loginState != opened.loginState || now.username != opened.username || now.password != opened.password;
}

SW_AUTH_INFO_S refusedLogin(const QString &ip, const SW_AUTH_INFO_S &refused, int code)
{
    SW_AUTH_INFO_S held;
    if (CDeviceManage::getInstance()->credentialsRefused(ip.toStdString(), refused, code, &held) == 0)
        return held;
    held = refused;
    held.loginState = 2;
    held.refusal = code;
    return held;
}

CSubConfDlg::CSubConfDlg(QString ip, bool staysOnTop)
    : QDialog(nullptr)
    , ui(new Ui::SysconfDialog)
    , m_ip(std::move(ip))
{
    ui->setupUi(this);
    dialoglook::frameless(this, ui->title_lbl, staysOnTop ? Qt::WindowStaysOnTopHint : Qt::WindowFlags());
    setAttribute(Qt::WA_DeleteOnClose);
    applyLook(this, ui);
    connect(ui->close_btn, &QToolButton::clicked, this, &QDialog::close);
    connect(ui->cancle_btn, &QToolButton::clicked, this, &QDialog::close);
    connect(ui->ok_btn, &QToolButton::clicked, this, [this] {
        if (!isRunning())
            apply();
    });

    // Taken before the content: a content step may already read the switch with it.
    ADDED_DEVICE_S dev;
    CDeviceManage::getInstance()->findAddedDevice(m_ip.toStdString(), &dev);
    m_authInfo = dev.auth;
    m_openedAuth = dev.auth;
}

CSubConfDlg::~CSubConfDlg()
{
    // Destroyed while its request runs (the client quits): the request holds the newer record, and a
    // change it sees through hands its own over; this older copy would put a replaced password back.
    if (!isRunning())
        CDeviceManage::getInstance()->handBackAuth(m_ip.toStdString(), m_authInfo,
                                                   changedLogin(m_openedAuth, m_authInfo));
    delete ui;
}

void CSubConfDlg::reject()
{
    // QDialog's close event ends in reject() too: one place keeps every way out shut.
    if (!isRunning())
        QDialog::reject();
}

void CSubConfDlg::done(int result)
{
    QDialog::done(m_credentialsRefused && result != Accepted ? CredentialsRefused : result);
}

void CSubConfDlg::applyLook(QDialog *dlg, Ui::SysconfDialog *ui)
{
    Q_UNUSED(dlg)
    dialoglook::apply(ui->widget, ui->titleWidget, {});
    // Dark text on the white body: the application's default text is light, for its dark windows.
    ui->content_widget->setStyleSheet(kSubDialogBodyStyle);
    ui->btn_widget->setStyleSheet(kSubDialogBodyStyle);
    ui->ok_btn->setStyleSheet(dialoglook::kPrimaryButton);
    ui->cancle_btn->setStyleSheet(dialoglook::kSecondaryButton);
    dialoglook::closeButton(ui->close_btn, 34, 30);
}

bool CSubConfDlg::portsOfNames(const QStringList &names, const std::map<QString, PORT_INFO_S> &portMap,
                               std::vector<PORT_INFO_S> *ports)
{
    std::vector<PORT_INFO_S> found;
    for (const QString &name : names) {
        const auto it = portMap.find(name);
        if (it == portMap.end()) {
            CMsgBox box(2, tr("提示"), tr("未找到端口: %1").arg(name));
            box.exec();
            return false;
        }
        found.push_back(it->second);
    }
    *ports = std::move(found);
    return true;
}

void CSubConfDlg::setDialogHeight(int height)
{
    setFixedHeight(qBound(240, height, 1200));
}
