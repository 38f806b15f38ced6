// Kind 0 of the common dialog: an added switch's name, management address (DHCP or fixed), static DNS
// and login; what the operator changed goes to the switch, over the switch's own settings.
#include "devicepage/commondlg.h"

#include "ui_commondlg.h"

#include "common/identitytext.h"
#include "common/listsavetexts.h"
#include "common/logintexts.h"
#include "common/msgbox.h"
#include "common/poolwork.h"
#include "core/resultcode.h"
#include "core/utils.h"
#include "devicemanage/devicemanage.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegExpValidator>

#include <memory>

namespace {

const char *const kWhiteStyle =
    "background: #FFFFFF;border: 1px solid #C2C7CA; border-radius: 2px;color:rgba(0,0,0,0.85);";

} // namespace

void CCommonDlg::initEditDevPage()
{
    ui->title_lbl->setText(tr("编辑"));
    // These replace the form's size limits.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    ui->content_widget->setMaximumWidth(QWIDGETSIZE_MAX);
    setFixedSize(800, 550);
    const QMargins margins = m_gridLayout->contentsMargins();
    m_gridLayout->setContentsMargins(80, 30, 80, margins.bottom());

    m_label1->setText(tr("交换机名称"));
    m_label8->setText(tr("开启DHCP"));
    m_label2->setText(tr("IP地址"));
    m_label3->setText(tr("子网掩码"));
    m_label4->setText(tr("网关地址"));
    m_label9->setText(tr("静态DNS"));
    m_label10->setText(tr("DNS地址"));
    m_label6->setText(tr("用户名"));
    m_label7->setText(tr("密码"));
    fixedHeights({m_label1, m_label8, m_label2, m_label3, m_label4, m_label9, m_label10, m_label6, m_label7});
    for (QLineEdit *e : {m_edit1, m_edit2, m_edit3, m_edit4, m_dnsEdit, m_edit6, m_edit7}) {
        e->setFixedHeight(30);
        e->setMinimumWidth(200);
    }
    m_edit1->setValidator(new QRegExpValidator(QRegExp(QStringLiteral("[^\\\\/:*?\"<>|]*")), m_edit1));
    m_edit1->setMaxLength(32);
    m_edit7->setEchoMode(QLineEdit::Password);
    m_dhcpCheck->setChecked(false);
    m_dnsCheck->setChecked(false);
    m_dnsEdit->setEnabled(false);
    setGreyStyle(m_dnsEdit);

    placeRow(0, m_label1, m_edit1);
    placeRow(1, m_label8, m_dhcpCheck);
    placeRow(2, m_label2, m_edit2);
    placeRow(3, m_label3, m_edit3);
    placeRow(4, m_label4, m_edit4);
    placeRow(5, m_label9, m_dnsCheck);
    placeRow(6, m_label10, m_dnsEdit);
    placeRow(7, m_label6, m_edit6);
    placeRow(8, m_label7, m_edit7);

    connect(m_dnsCheck, &QCheckBox::stateChanged, this, &CCommonDlg::onDnsChkboxChanged);
    connect(m_dhcpCheck, &QCheckBox::stateChanged, this, &CCommonDlg::onDhcpChkboxChanged);
}

void CCommonDlg::setEditDevInfo(ADDED_DEVICE_S dev)
{
    m_edit1->setText(QString::fromStdString(dev.devName));
    SW_NET_INFO_S net;
    net.IsDHCP = dev.dev.isDhcp != 0 ? 1 : 0;
    net.Ip = dev.dev.ip;
    net.NetMask = dev.dev.netmask;
    net.GateWay = dev.dev.gateway;
    net.IsDNS = dev.dev.isDns != 0 ? 1 : 0;
    net.DNS = dev.dev.dns;
    showManagement(net);
    m_edit6->clear();
    m_edit7->clear();
    m_openedName = m_edit1->text();
    m_openedNet = editFields();
    m_openedRead = dev.settingsRead;
}

void CCommonDlg::showManagement(const SW_NET_INFO_S &net)
{
    m_edit2->setText(QString::fromStdString(net.Ip));
    m_edit3->setText(QString::fromStdString(net.NetMask));
    m_edit4->setText(QString::fromStdString(net.GateWay));
    m_dnsEdit->setText(QString::fromStdString(net.DNS));
    // The slots give the fields their state even when the box already shows the wanted one.
    m_dhcpCheck->setChecked(net.IsDHCP != 0);
    onDhcpChkboxChanged();
    m_dnsCheck->setChecked(net.IsDNS != 0);
    onDnsChkboxChanged();
}

SW_NET_INFO_S CCommonDlg::editFields() const
{
    SW_NET_INFO_S net;
    net.IsDHCP = m_dhcpCheck->isChecked() ? 1 : 0;
    net.Ip = m_edit2->text().toStdString();
    net.NetMask = m_edit3->text().toStdString();
    net.GateWay = m_edit4->text().toStdString();
    net.IsDNS = m_dnsCheck->isChecked() ? 1 : 0;
    net.DNS = m_dnsEdit->text().toStdString();
    return net;
}

void CCommonDlg::onDhcpChkboxChanged()
{
    const bool dhcp = m_dhcpCheck->isChecked();
    for (QLineEdit *e : {m_edit2, m_edit3, m_edit4}) {
        e->setEnabled(!dhcp);
        if (dhcp)
            setGreyStyle(e);
        else
            e->setStyleSheet(QLatin1String(kWhiteStyle));
    }
}

void CCommonDlg::onDnsChkboxChanged()
{
    const bool dns = m_dnsCheck->isChecked();
    m_dnsEdit->setEnabled(dns);
    if (dns)
        m_dnsEdit->setStyleSheet(QLatin1String(kWhiteStyle));
    else
        setGreyStyle(m_dnsEdit);
}

int CCommonDlg::editDevice()
{
    const QString name = m_edit1->text();
    const bool dhcp = m_dhcpCheck->isChecked();
    const QString ip = m_edit2->text();
    const QString mask = m_edit3->text();
    const QString gateway = m_edit4->text();
    const bool staticDns = m_dnsCheck->isChecked();
    const QString dns = m_dnsEdit->text();
    const QString user = m_edit6->text();
    const QString password = m_edit7->text();

    // Each field is checked only where the operator changed it: one left as it opened is not sent, the
    // switch's own goes in its place (an empty mask of a switch the list never read included). Whether
    // the result holds together (the gateway in the subnet) the manager checks over the switch's
    // settings; here only where the operator typed all three.
    const SW_NET_INFO_S &was = m_openedNet;
    const bool ipChanged = ip.toStdString() != was.Ip;
    const bool maskChanged = mask.toStdString() != was.NetMask;
    const bool gatewayChanged = gateway.toStdString() != was.GateWay;
    if (name != m_openedName && name.isEmpty()) {
        showFieldError(m_edit1, tr("交换机名称不能为空"), false);
        return RC_CLIENT;
    }
    if (!dhcp) {
        if (ipChanged && ip.isEmpty()) {
            showFieldError(m_edit2, tr("IP地址不能为空"));
            return RC_CLIENT;
        }
        if (ipChanged && !isValidIp(ip.toUtf8().constData())) {
            showFieldError(m_edit2, tr("IP地址不合法"));
            return RC_CLIENT;
        }
        ADDED_DEVICE_S other;
        if (ipChanged && ip != m_devIp
            && CDeviceManage::getInstance()->findAddedDevice(ip.toStdString(), &other) == RC_OK) {
            m_edit2->setStyleSheet(QStringLiteral("border: 1px solid red"));
            CMsgBox box(2, tr("警告"), tr("设备列表中有相同IP的设备，请更换IP地址!"));
            box.exec();
            return RC_PARAM;
        }
        if (maskChanged && mask.isEmpty()) {
            showFieldError(m_edit3, tr("子网掩码不能为空"), false);
            return RC_CLIENT;
        }
        if (maskChanged && !isValidMask(mask.toUtf8().constData())) {
            showFieldError(m_edit3, tr("子网掩码不合法"));
            return RC_CLIENT;
        }
        if (gatewayChanged && gateway.isEmpty()) {
            showFieldError(m_edit4, tr("网关地址不能为空"));
            return RC_CLIENT;
        }
        if (gatewayChanged && !isValidIp(gateway.toUtf8().constData())) {
            showFieldError(m_edit4, tr("网关地址不合法"));
            return RC_CLIENT;
        }
        if (ipChanged && maskChanged && gatewayChanged
            && !gatewayInSubnet(ip.toStdString(), mask.toStdString(), gateway.toStdString())) {
            showFieldError(m_edit4, tr("网关地址与IP地址不在同一网段!"));
            return RC_PARAM;
        }
    }
    // With static DNS just turned on the address field counts as the operator's, and an empty or bad
    // one is refused here rather than told as a merge the switch's settings cannot take.
    if (staticDns && (dns.toStdString() != was.DNS || was.IsDNS == 0)) {
        if (dns.isEmpty()) {
            showFieldError(m_dnsEdit, tr("DNS地址不能为空"));
            return RC_CLIENT;
        }
        if (!isValidIp(dns.toUtf8().constData())) {
            showFieldError(m_dnsEdit, tr("DNS地址不合法"));
            return RC_CLIENT;
        }
    }
    if (user.isEmpty()) {
        showFieldError(m_edit6, tr("用户名不能为空"));
        return RC_CLIENT;
    }
    if (password.isEmpty()) {
        showFieldError(m_edit7, tr("密码不能为空!"));
        return RC_CLIENT;
    }
    // Asked as DHCP is turned on; a switch already on DHCP keeps its address as it is.
    if (dhcp && m_openedNet.IsDHCP == 0) {
        CMsgBox question(0, tr("提示"),
                         tr("开启DHCP后，设备IP可能会变更\n已添加设备将离线，需重新添加设备，确定配置吗？"));
        if (question.exec() != QDialog::Accepted)
            return RC_CLIENT;
    }

    CDeviceManage::MgtEdit change;
    change.openedName = m_openedName.toStdString();
    change.name = name.toStdString();
    change.opened = m_openedNet;
    change.openedRead = m_openedRead;
    change.typed = editFields();
    change.user = user.toStdString();
    change.password = md5Hex(password.toStdString());
    const std::string key = m_devIp.toStdString();
    const QString listedAt = m_devIp;
    auto res = std::make_shared<CDeviceManage::MgtEditResult>();

    // The manager stores the typed login only when the switch took the change, and answers a switch
    // that has left the list meanwhile with a failure: either way the dialog stays open.
    runWork([key, change, res] {
        // Seen through even when the client quits meanwhile: the manager stores the new address as
        // soon as the switch has taken it, and a switch that moved is not found at the old one again.
        const PoolWorkToEnd toEnd;
        return CDeviceManage::getInstance()->setDeviceMgtIp(key, change, res.get());
    },
            [this, listedAt, res](int result) {
                // Where the switch now is: the name went there, or would have.
                const bool moved = res->mgtSent && res->sent.IsDHCP == 0;
                const QString nowAt = moved ? QString::fromStdString(res->sent.Ip) : listedAt;
                const StoredChange stored = moved && nowAt != listedAt ? StoredChange::Address : StoredChange::Name;
                QStringList told;
                QLineEdit *focus = nullptr;
                if (res->listSave.notSent) {
                    told << switchNotChangedText(res->listSave.cause);
                } else if (res->unused != CDeviceManage::UnusedField::None) {
                    told << (res->unused == CDeviceManage::UnusedField::Address
                                 ? tr("%1 现在通过DHCP获取地址（可能已在别处更改），未发送任何更改。对话框已显示交换机当前的设置。")
                                 : tr("%1 现在未使用静态DNS（可能已在别处更改），未发送任何更改。对话框已显示交换机当前的设置。"))
                                .arg(listedAt);
                } else if (res->mergeRefused) {
                    told << mergeRefusedText(res->current);
                } else if (res->pairRefused) {
                    told << tr("%1 拒绝了用户名或密码。").arg(listedAt);
                    focus = m_edit7;
                } else if (result == RC_LOCKED) {
                    told << switchLockedText(listedAt);
                } else if (result == RC_OTHER_MAC) {
                    told << otherDeviceAtAddressText();
                } else if (result != RC_OK) {
                    told << tr("网络信息编辑失败!");
                }
                // Nothing was sent: the page shows what the switch has now, and compares the next edit
                // with that; the name and the typed pair stay as typed.
                if (res->unused != CDeviceManage::UnusedField::None || res->mergeRefused) {
                    showManagement(res->current);
                    m_openedNet = editFields();
                    m_openedRead = true;
                }
                if (result == RC_OK && res->sentSwitchSettings)
                    told << sentSettingsText(listedAt, res->sent);
                if (result == RC_OK && res->listSave.changedNotSaved)
                    told << changedNotSavedText(stored, res->listSave.cause);
                if (result == RC_OK && res->nameNotSet)
                    told << nameNotSetText(nowAt);
                if (!told.isEmpty()) {
                    CMsgBox box(2, tr("警告"), told.join(QLatin1Char('\n')));
                    box.exec();
                }
                if (focus)
                    focus->setFocus();
                finishOk(result);
            });
    return kPending;
}

QString CCommonDlg::mergeRefusedText(const SW_NET_INFO_S &current)
{
    return tr("交换机现在的IP地址为 %1，子网掩码为 %2，与本次更改合并后的网络设置不合法（网关地址须与IP地址在同一网段）。"
              "未发送任何更改。")
        .arg(QString::fromStdString(current.Ip), QString::fromStdString(current.NetMask));
}

QString CCommonDlg::sentSettingsText(const QString &ip, const SW_NET_INFO_S &sent)
{
    const QString address = sent.IsDHCP != 0 ? tr("通过DHCP获取地址")
                                             : tr("IP地址 %1，子网掩码 %2，网关地址 %3")
                                                   .arg(QString::fromStdString(sent.Ip),
                                                        QString::fromStdString(sent.NetMask),
                                                        QString::fromStdString(sent.GateWay));
    const QString dns = sent.IsDNS != 0 ? tr("DNS地址 %1").arg(QString::fromStdString(sent.DNS)) : tr("不使用静态DNS");
    return tr("%1 的设置已在别处更改，未更改的项取自交换机当前的设置。已发送：%2，%3。").arg(ip, address, dns);
}

QString CCommonDlg::nameNotSetText(const QString &ip)
{
    return tr("%1 的名称未能写入交换机。").arg(ip);
}
