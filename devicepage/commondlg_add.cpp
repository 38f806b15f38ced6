// Kinds 3 and 4 of the common dialog: add one switch typed by hand, or the discovered devices of a
// selection with one user name and password.
#include "devicepage/commondlg.h"

#include "ui_commondlg.h"

#include "common/identitytext.h"
#include "common/listsavetexts.h"
#include "common/logintexts.h"
#include "common/msgbox.h"
#include "core/resultcode.h"
#include "core/utils.h"
#include "devicemanage/devicemanage.h"

#include <QDebug>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegExpValidator>

#include <vector>

void CCommonDlg::setDeviceList(QList<DISCOVERED_DEVICE_S> list)
{
    m_devList = std::move(list);
}

void CCommonDlg::initAddDevPage()
{
    const bool batch = m_ipList.size() >= 2;
    ui->title_lbl->setText(batch ? tr("批量添加") : tr("添加"));
    setFixedHeight(batch ? 250 : 310);
    const QMargins margins = m_gridLayout->contentsMargins();
    m_gridLayout->setContentsMargins(65, 10, 65, margins.bottom());

    m_label1->setText(tr("交换机名称:"));
    m_label2->setText(tr("IP地址:"));
    m_label6->setText(tr("用户名:"));
    m_label7->setText(tr("密码:"));
    fixedHeights({m_label1, m_label2, m_label6, m_label7, m_edit1, m_edit2, m_edit6, m_edit7});
    for (QLineEdit *e : {m_edit1, m_edit2, m_edit6, m_edit7})
        e->setMinimumWidth(250);
    m_edit7->setEchoMode(QLineEdit::Password);
    m_edit1->setPlaceholderText(tr("请输入"));
    setInputStyle(m_edit1);
    m_edit1->setValidator(new QRegExpValidator(QRegExp(QStringLiteral("[^\\\\/:*?\"<>|]*")), m_edit1));
    m_edit1->setMaxLength(32);

    if (batch) {
        placeRow(0, m_label6, m_edit6);
        placeRow(1, m_label7, m_edit7);
        return;
    }
    placeRow(0, m_label1, m_edit1);
    placeRow(1, m_label2, m_edit2);
    placeRow(2, m_label6, m_edit6);
    placeRow(3, m_label7, m_edit7);
    if (m_ipList.size() == 1) {
        m_edit2->setText(m_ipList.at(0));
        m_edit2->setEnabled(false);
        setGreyStyle(m_edit2);
        // The opener may have no record left for the address: then nothing is proposed.
        if (!m_devList.isEmpty())
            m_edit1->setText(QString::fromStdString(m_devList.at(0).name));
    }
}

int CCommonDlg::addDevice()
{
    const bool single = m_ipList.size() <= 1;
    const QString name = m_edit1->text();
    const QString ip = m_edit2->text();
    const QString user = m_edit6->text();
    const QString password = m_edit7->text();

    if (single && name.isEmpty()) {
        showFieldError(m_edit1, tr("交换机名称不能为空"));
        return RC_CLIENT;
    }
    if (!name.isEmpty() && name.toUtf8().size() > 63) {
        showFieldError(m_edit1, tr("交换机名称过长"));
        return RC_CLIENT;
    }
    if (single && ip.isEmpty()) {
        showFieldError(m_edit2, tr("IP地址不能为空"));
        return RC_CLIENT;
    }
    if (!ip.isEmpty()
        && (!isValidIp(ip.toUtf8().constData()) || ip == QLatin1String("0.0.0.0")
            || ip == QLatin1String("255.255.255.255"))) {
        showFieldError(m_edit2, tr("IP地址不合法"));
        return RC_CLIENT;
    }
    // A found row's device is named by its MAC while the address is still the row's: the device
    // manager then adds that device and no other at the address. An address typed anew is an add by
    // address.
    auto foundMac = [this](const QString &address, int row) {
        if (row >= 0 && row < m_ipList.size() && row < m_devList.size() && address == m_ipList.at(row)
            && m_devList.at(row).ip == address.toStdString())
            return m_devList.at(row).mac;
        return std::string();
    };
    if (!ip.isEmpty()) {
        // Nothing is sent to a listed address whose switch the list tells apart from the row's device
        // already; a listed switch without a MAC yet is told apart by its answer to the typed pair.
        switch (CDeviceManage::getInstance()->listedAt(ip.toStdString(), foundMac(ip, 0))) {
        case CDeviceManage::ListedAt::ThisDevice: {
            CMsgBox box(2, tr("警告"), tr("设备已添加，请勿重复添加设备!"));
            box.exec();
            return RC_PARAM;
        }
        case CDeviceManage::ListedAt::OtherDevice: {
            CMsgBox box(2, tr("警告"), tr("%1 未添加。%2").arg(ip, otherDeviceAtAddressText()));
            box.setFixedWidth(400);
            box.exec();
            return RC_PARAM;
        }
        case CDeviceManage::ListedAt::None:
        case CDeviceManage::ListedAt::NotKnown:
            break;
        }
    }
    if (user.isEmpty()) {
        showFieldError(m_edit6, tr("用户名不能为空"));
        return RC_CLIENT;
    }
    if (password.isEmpty()) {
        showFieldError(m_edit7, tr("密码不能为空"));
        return RC_CLIENT;
    }

    // Every record is made here, from the fields as they stand now: the pool task sees no widget.
    std::vector<ADDED_DEVICE_S> devices;
    auto record = [&](const std::string &devName, const QString &address, int row) {
        ADDED_DEVICE_S d;
        d.devName = devName;
        d.auth.username = user.toStdString();
        d.auth.password = md5Hex(password.toStdString());
        d.dev.ip = address.toStdString();
        d.dev.mac = foundMac(address, row);
        devices.push_back(std::move(d));
    };
    if (single) {
        record(name.toStdString(), ip, 0);
    } else {
        // A missing record gives an empty name, which the device manager never sends to the switch.
        for (int i = 0; i < m_ipList.size(); ++i)
            record(i < m_devList.size() ? m_devList.at(i).name : std::string(), m_ipList.at(i), i);
    }

    // Switches that locked this computer out are not added (nothing the switch did not accept is
    // stored), so the table cannot show them; switches that refused the pair or did not answer are
    // listed offline (a refusal kept), and the row alone does not say why: the operator hears it here,
    // one sentence per switch, and, for a name typed here, whether the switch took it.
    auto told = std::make_shared<QStringList>();
    runWork(
        [devices, told, single]() mutable {
            qDebug() << "future wait";
            bool listUnsavedTold = false;
            for (ADDED_DEVICE_S &d : devices) {
                CDeviceManage::ListSave listSave;
                const int r = CDeviceManage::getInstance()->addDevice(d, &listSave);
                if (r != RC_OK)
                    qDebug() << QString::fromStdString(d.dev.ip) + " add failed!";
                const QString address = QString::fromStdString(d.dev.ip);
                if (r == RC_LOCKED)
                    told->append(switchLockedText(address));
                else if (r == RC_OTHER_MAC)
                    told->append(tr("%1 未添加。%2").arg(address, otherDeviceAtAddressText()));
                else if (r == RC_ALREADY_ADDED && single)
                    told->append(tr("设备已添加，请勿重复添加设备!"));
                else if (r == RC_ALREADY_ADDED)
                    told->append(tr("%1：设备已添加，请勿重复添加设备!").arg(address));
                else if (r == RC_OK && d.auth.loginState == 2 && d.auth.refusal == RC_WRONG_PASSWORD)
                    told->append(tr("%1 拒绝了用户名或密码，已按离线加入；请在该行登录。").arg(address));
                else if (r == RC_OK && d.auth.loginState == 2)
                    told->append(tr("%1 拒绝了登录，已按离线加入；请在该行登录。").arg(address));
                else if (r == RC_OK && d.auth.loginState == 0)
                    told->append(tr("%1 没有应答，已按离线加入。").arg(address));
                // Listed, but not in the file yet: it is written once it can be.
                if (listSave.addedNotSaved)
                    told->append(addedNotSavedText(address, listSave.cause));
                // The name was not sent: the list could not be saved as it stood. Said once for all.
                if (listSave.notSent) {
                    if (!listUnsavedTold)
                        told->append(switchNotChangedText(listSave.cause));
                    listUnsavedTold = true;
                    continue;
                }
                if (listSave.changedNotSaved)
                    told->append(changedNotSavedText(listSave.pairNotSaved ? StoredChange::Pair
                                                                           : StoredChange::Name,
                                                     listSave.cause));
                // A refused add says where to go on; the switch's own name shows after that login.
                if (single && r == RC_OK && d.nameUnset && d.auth.loginState != 2)
                    told->append(nameNotSetText(address));
            }
            qDebug() << "future end";
            return int(RC_OK);
        },
        [this, name, ip, user, told](int) {
            qDebug() << "stop wait";
            if (!told->isEmpty()) {
                const QString text = told->join(QLatin1Char('\n'));
                CMsgBox box(2, tr("警告"), text);
                box.setFixedWidth(400);
                box.exec();
            }
            emit add_dev_sig(name, ip, user, QString());
            // The dialog does not report single results: offline switches show in the device table.
            finishOk(RC_OK);
        });
    return kPending;
}
