// Kinds 5, 6 and 7 of the common dialog: a discovered device's password, its network settings, and
// consecutive addresses for a batch, each sent as a layer-2 command.
#include "devicepage/commondlg.h"

#include "ui_commondlg.h"

#include "common/listsavetexts.h"
#include "common/msgbox.h"
#include "core/resultcode.h"
#include "devicemanage/devicemanage.h"
#include "devicepage/netplan.h"

#include <QDebug>
#include <QGridLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QStringList>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace {

SW_NET_INFO_S staticNet(std::string ip, std::string mask, std::string gateway)
{
    SW_NET_INFO_S net;
    net.IsDHCP = 0;
    net.Ip = std::move(ip);
    net.NetMask = std::move(mask);
    net.GateWay = std::move(gateway);
    net.IsDNS = 0;
    return net;
}

// A command that the capture program did not put out (or, silent, did not confirm) says so, rather than
// reading as the device's refusal.
bool notSent(int r)
{
    return r == RC_NO_CAPTURE || r == RC_L2_PACE || r == RC_CAPTURE_SILENT || r == RC_CAPTURE_STALLED
        || r == RC_L2_GONE || r == RC_SEND_EXPIRED;
}

// How many of a batch's devices that had gone its box names one by one.
constexpr int kGoneNamed = 10;

// After these no command of a batch can go out.
bool captureStopped(int r)
{
    return r == RC_NO_CAPTURE || r == RC_CAPTURE_STALLED;
}

} // namespace

// ---- Kind 5: password ----

void CCommonDlg::initModifyPasswdPage()
{
    ui->title_lbl->setText(tr("修改密码"));
    setFixedSize(500, 340);
    m_gridLayout->setContentsMargins(50, 10, 50, m_gridLayout->contentsMargins().bottom());

    m_label6->setText(tr("设备SN:"));
    m_label1->setText(tr("设备时间:"));
    m_label4->setText(tr("动态因子:"));
    m_label7->setText(tr("旧密码:"));
    m_label2->setText(tr("新密码:"));
    m_label3->setText(tr("确认密码:"));
    for (QLabel *l : {m_label6, m_label10, m_label1, m_label8, m_label4, m_label5}) {
        l->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        // The values come from the device's announce frame.
        l->setTextFormat(Qt::PlainText);
    }
    fixedHeights({m_label6, m_label10, m_label1, m_label8, m_label5, m_label7, m_label2, m_label3});
    m_edit7->setPlaceholderText(tr("请输入旧密码"));
    m_edit2->setPlaceholderText(tr("请输入新密码"));
    m_edit3->setPlaceholderText(tr("请输入确认密码"));
    for (QLineEdit *e : {m_edit7, m_edit2, m_edit3}) {
        e->setFixedHeight(30);
        e->setMinimumWidth(250);
        e->setEchoMode(QLineEdit::Password);
        setInputStyle(e);
    }
    placeRow(0, m_label6, m_label10);
    placeRow(1, m_label1, m_label8);
    placeRow(2, m_label4, m_label5);
    placeRow(3, m_label7, m_edit7);
    placeRow(4, m_label2, m_edit2);
    placeRow(5, m_label3, m_edit3);
}

QString CCommonDlg::notSentText(int code, const QString &mac, const QString &ip)
{
    if (code == RC_L2_GONE)
        return tr("%1（%2）已不在发现列表中（或地址已改变），未发送。请刷新后重试。").arg(mac, ip);
    return resultCodeText(code);
}

void CCommonDlg::setPasswdDevInfo(QString ip, QString mac, QString serial, QString deviceTime,
                                  QString dynamicFactor)
{
    m_devIp = std::move(ip);
    m_devMac = std::move(mac);
    ui->title_lbl->setText(tr("修改密码：%1（%2）").arg(m_devMac, m_devIp));
    m_label10->setText(serial);
    m_label8->setText(deviceTime);
    m_label5->setText(dynamicFactor);
}

int CCommonDlg::modifyPasswd()
{
    const QString oldPasswd = m_edit7->text();
    const QString newPasswd = m_edit2->text();
    const QString confirm = m_edit3->text();
    if (oldPasswd.isEmpty()) {
        showFieldError(m_edit7, tr("请输入旧密码"));
        return RC_PARAM;
    }
    if (newPasswd.isEmpty()) {
        showFieldError(m_edit2, tr("请输入密码"));
        return RC_PARAM;
    }
    if (confirm.isEmpty()) {
        showFieldError(m_edit3, tr("请输入密码"));
        return RC_PARAM;
    }
    if (newPasswd != confirm) {
        showFieldError(m_edit3, tr("两次输入的密码不同，请重新输入"));
        return RC_PARAM;
    }

    auto listSave = std::make_shared<CDeviceManage::ListSave>();
    runWork(
        [mac = m_devMac.toStdString(), ip = m_devIp.toStdString(), oldPw = oldPasswd.toStdString(),
         newPw = newPasswd.toStdString(), listSave] {
            const int r = CDeviceManage::getInstance()->editDevicePasswdPrivate(mac, ip, "admin", oldPw, newPw,
                                                                                listSave.get());
            qDebug() << "modify network by private protocol end :" << r;
            return r;
        },
        [this, listSave](int r) {
            // A device that did not answer has not taken the password: that is a failure too.
            if (listSave->notSent) {
                CMsgBox box(2, tr("警告"), switchNotChangedText(listSave->cause));
                box.exec();
            } else if (r != RC_OK) {
                CMsgBox box(2, tr("警告"), notSent(r) ? notSentText(r, m_devMac, m_devIp) : tr("修改设备密码失败!"));
                box.exec();
            } else if (listSave->changedNotSaved) {
                CMsgBox box(2, tr("警告"), changedNotSavedText(StoredChange::Password, listSave->cause));
                box.exec();
            } else {
                CMsgBox box(2, tr("提示"), tr("修改设备密码成功!"));
                box.exec();
            }
            finishOk(r);
        });
    return kPending;
}

// ---- Kind 6: one device's network settings ----

void CCommonDlg::initModifyNetworkPage()
{
    // Two devices may announce one address: the title names the row's device by its MAC as well, and
    // the page is as wide as the whole title takes.
    ui->title_lbl->setText(tr("修改网络信息：%1（%2）").arg(m_devMac, m_devIp));
    ensurePolished();
    ui->title_lbl->setMinimumWidth(std::max(ui->title_lbl->sizeHint().width(),
                                            ui->title_lbl->fontMetrics().horizontalAdvance(ui->title_lbl->text())));
    layout()->invalidate();
    setFixedSize(std::max(width(), layout()->minimumSize().width()), 350);
    m_gridLayout->setContentsMargins(60, 30, 60, m_gridLayout->contentsMargins().bottom());

    m_label2->setText(tr("IP地址:"));
    m_label3->setText(tr("子网掩码:"));
    m_label4->setText(tr("网关地址:"));
    m_label6->setText(tr("用户名:"));
    m_label7->setText(tr("密码:"));
    fixedHeights({m_label2, m_label3, m_label4, m_label6, m_label7, m_edit2, m_edit3, m_edit4, m_edit6, m_edit7});
    for (QLineEdit *e : {m_edit2, m_edit3, m_edit4, m_edit6, m_edit7})
        e->setMinimumWidth(250);
    m_edit7->setEchoMode(QLineEdit::Password);
    // Row 0 stays empty: its shared widgets are placed but never shown.
    m_gridLayout->addWidget(m_label5, 0, 0);
    m_gridLayout->addWidget(m_edit5, 0, 1);
    placeRow(1, m_label2, m_edit2);
    placeRow(2, m_label3, m_edit3);
    placeRow(3, m_label4, m_edit4);
    placeRow(4, m_label6, m_edit6);
    placeRow(5, m_label7, m_edit7);
}

int CCommonDlg::modifyNetwork()
{
    netplan::NetInput in;
    in.ip = m_edit2->text().toStdString();
    in.mask = m_edit3->text().toStdString();
    in.gateway = m_edit4->text().toStdString();
    in.user = m_edit6->text().toStdString();
    in.password = m_edit7->text().toStdString();
    const netplan::Refusal refusal = netplan::checkNetwork(in);
    if (!refusal.ok()) {
        QLineEdit *at = m_edit7;
        switch (refusal.field) {
        case netplan::Field::Ip: at = m_edit2; break;
        case netplan::Field::Mask: at = m_edit3; break;
        case netplan::Field::Gateway: at = m_edit4; break;
        case netplan::Field::User: at = m_edit6; break;
        default: break;
        }
        showFieldError(at, tr(refusal.message));
        return RC_PARAM;
    }

    runWork(
        [mac = m_devMac.toStdString(), ip = m_devIp.toStdString(), in] {
            const int r = CDeviceManage::getInstance()->editDeviceInfoPrivate(
                mac, ip, in.user, in.password, staticNet(in.ip, in.mask, in.gateway));
            qDebug() << "modify network by private protocol end :" << r;
            return r;
        },
        [this](int r) {
            if (r != RC_OK) {
                CMsgBox box(2, tr("警告"), notSent(r) ? notSentText(r, m_devMac, m_devIp) : tr("修改设备IP地址失败!"));
                box.exec();
            } else {
                CMsgBox box(2, tr("提示"), tr("修改设备IP地址成功!"));
                box.exec();
            }
            finishOk(RC_OK);
        });
    return kPending;
}

// ---- Kind 7: consecutive addresses for a batch ----

void CCommonDlg::initBatchModifyPage()
{
    ui->title_lbl->setText(tr("批量修改"));
    setFixedHeight(380);
    m_gridLayout->setContentsMargins(65, 10, 65, m_gridLayout->contentsMargins().bottom());

    m_label1->setText(tr("起始IP地址:"));
    m_label3->setText(tr("子网掩码:"));
    m_label2->setText(tr("递增步长:"));
    m_label4->setText(tr("网关地址:"));
    m_label6->setText(tr("用户名:"));
    m_label7->setText(tr("密码:"));
    fixedHeights({m_label1, m_label3, m_label2, m_label4, m_label6, m_label7, m_edit1, m_edit3, m_edit2, m_edit4,
                  m_edit6, m_edit7});
    for (QLineEdit *e : {m_edit1, m_edit3, m_edit2, m_edit4, m_edit6, m_edit7})
        e->setMinimumWidth(200);
    m_edit1->setPlaceholderText(tr("请输入"));
    m_edit2->setPlaceholderText(tr("请输入步长"));
    m_edit2->setValidator(new QIntValidator(1, 2000, m_edit2));
    setInputStyle(m_edit1);
    setInputStyle(m_edit2);
    m_edit7->setEchoMode(QLineEdit::Password);
    placeRow(0, m_label1, m_edit1);
    placeRow(1, m_label3, m_edit3);
    placeRow(2, m_label2, m_edit2);
    placeRow(3, m_label4, m_edit4);
    placeRow(4, m_label6, m_edit6);
    placeRow(5, m_label7, m_edit7);
}

int CCommonDlg::batchModifyNetwork()
{
    netplan::BatchInput in;
    in.start = m_edit1->text().toStdString();
    in.mask = m_edit3->text().toStdString();
    in.step = m_edit2->text().toStdString();
    in.gateway = m_edit4->text().toStdString();
    in.user = m_edit6->text().toStdString();
    in.password = m_edit7->text().toStdString();
    in.count = int(m_batchList.size());
    const netplan::BatchPlan plan = netplan::planBatch(in);
    if (!plan.refusal.ok()) {
        QLineEdit *at = m_edit7;
        switch (plan.refusal.field) {
        case netplan::Field::Start: at = m_edit1; break;
        case netplan::Field::Mask: at = m_edit3; break;
        case netplan::Field::Step: at = m_edit2; break;
        case netplan::Field::Gateway: at = m_edit4; break;
        case netplan::Field::User: at = m_edit6; break;
        default: break;
        }
        showFieldError(at, tr(plan.refusal.message));
        return RC_PARAM;
    }

    // The device, its current address and its new address, in the order of the list (the order of checking).
    struct Move
    {
        std::string mac, ip, newIp;
    };
    std::vector<Move> moves;
    for (int i = 0; i < m_batchList.size(); ++i) {
        const RowDevice &d = m_batchList.at(i);
        moves.push_back({d.mac.toStdString(), d.ip.toStdString(), plan.addresses.at(size_t(i))});
    }

    // The devices that had left their rows' addresses, each told by name, and how many commands went out.
    auto gone = std::make_shared<QList<RowDevice>>();
    auto sent = std::make_shared<int>(0);
    runWork(
        [moves, in, gone, sent] {
            int outcome = RC_OK;
            for (const Move &move : moves) {
                // A device that is gone, refuses or stays silent does not stop the others; a capture
                // that stopped stops them all.
                const int r = CDeviceManage::getInstance()->editDeviceInfoPrivate(
                    move.mac, move.ip, in.user, in.password, staticNet(move.newIp, in.mask, in.gateway));
                qDebug() << "modify network by private protocol end :" << r;
                if (r == RC_L2_GONE) {
                    gone->append({QString::fromStdString(move.mac), QString::fromStdString(move.ip)});
                    continue;
                }
                if (!notSent(r))
                    ++*sent;
                if (notSent(r) && outcome == RC_OK)
                    outcome = r;
                if (captureStopped(r)) {
                    outcome = r;
                    break;
                }
            }
            return outcome;
        },
        [this, gone, sent](int r) {
            // Otherwise silent, as each device's outcome shows in the list; commands that never went
            // out are told, with the count of those that did. A select-all in a busy network may have
            // lost hundreds of rows: the first few are named, the rest counted, so that the box fits the
            // screen.
            QStringList lines;
            if (!gone->isEmpty())
                lines << tr("以下设备已不在发现列表中（或地址已改变），未发送。请刷新后重试。");
            for (int i = 0; i < gone->size() && i < kGoneNamed; ++i)
                lines << tr("%1（%2）").arg(gone->at(i).mac, gone->at(i).ip);
            if (gone->size() > kGoneNamed)
                lines << tr("另有%1台设备已不在发现列表中（或地址已改变），未发送。").arg(gone->size() - kGoneNamed);
            if (notSent(r))
                lines << resultCodeText(r);
            if (!lines.isEmpty()) {
                lines << tr("已发送：%1台").arg(*sent);
                CMsgBox box(2, tr("警告"), lines.join(QLatin1Char('\n')));
                box.exec();
            }
            emit flush_dev_sig();
            finishOk(RC_OK);
        });
    return kPending;
}
