// The device table's row operations (web interface, configuration window, network settings, refresh)
// and its two add buttons. Each operation comes with the window it opens; until then its button is
// disabled (operationBuilt), so no button ever does nothing.
//
// Filling one in: switch its line in operationReady() to true and write the slot. A row slot starts with
//     const QString ip = senderIp();          // before any wait: the row may be rebuilt meanwhile
//     if (ip.isEmpty()) return;
// and after a wait finds its row again with rowOfIp(ip) (skip when -1), then showRowState(row, state).
#include "devicepage/devicetable.h"

#include "common/failuretoast.h"
#include "common/identitytext.h"
#include "common/logintexts.h"
#include "common/msgbox.h"
#include "common/pagework.h"
#include "core/resultcode.h"
#include "devicemanage/devicemanage.h"
#include "devicepage/commondlg.h"
#include "devicepage/loginswdlg.h"
#include "devicepage/onlinedevdlg.h"
#include "swconfig/configdlg.h"
#include "swconfig/swwebopen.h"

#include <memory>

bool CDeviceTable::operationReady(Operation op)
{
    switch (op) {
    case Operation::WebInterface: return true;   // the switch web view
    case Operation::Configuration: return true;  // the configuration window
    case Operation::Network: return true;        // the edit page of an added switch
    case Operation::Refresh: return true;        // refresh with the switch login dialog
    case Operation::SearchAdd: return true;      // the devices-found-on-the-network dialog
    case Operation::ManualAdd: return true;      // the add page of the common dialog
    }
    return false;
}

void CDeviceTable::on_detail_clicked()
{
    const QString ip = senderIp();
    if (ip.isEmpty())
        return;
    openSwitchWeb(ip);
}

void CDeviceTable::on_set_clicked()
{
    const QString ip = senderIp();
    if (ip.isEmpty())
        return;
    // A copy under the list lock, no network: nothing to wait for.
    ADDED_DEVICE_S dev;
    CDeviceManage::getInstance()->findAddedDevice(ip.toStdString(), &dev);
    if (dev.auth.loginState == 0) {
        CMsgBox box(2, tr("警告"), tr("设备已离线，请检查网络！"));
        box.exec();
        updateTable();
        return;
    }
    // The window deletes itself when it closes; the page keeps no pointer to it.
    CConfigDlg::openConfigDlg(ip, parentWidget() ? parentWidget() : this);
}

void CDeviceTable::on_modify_clicked()
{
    const QString ip = senderIp();
    if (ip.isEmpty())
        return;
    // A switch that left the list opens with the default record; the edit then fails and says so.
    ADDED_DEVICE_S dev;
    CDeviceManage::getInstance()->findAddedDevice(ip.toStdString(), &dev);
    auto *dlg = new CCommonDlg(0, ip);
    dlg->setEditDevInfo(dev);
    dlg->exec();
    // The switch may have a new address or name: rows are rebuilt from the list, checks emptied.
    reloadTable();
}

int CDeviceTable::refreshResultState(const QString &ip, int result)
{
    switch (result) {
    case RC_OK:
        return 1;
    case RC_NETWORK: {
        CMsgBox box(2, tr("警告"), tr("网络错误，请检查交换机网络！"));
        box.setFixedWidth(400);
        box.exec();
        return 0;
    }
    case RC_OTHER_MAC: {
        CMsgBox box(2, tr("警告"), otherDeviceAtAddressText());
        box.setFixedWidth(450);
        box.exec();
        return 0;
    }
    default:
        break;
    }
    // The login was refused, or the stored pair was held back after all (the hold began while the
    // refresh waited): the manager now holds the cause, and the question names it. A lock-out too offers
    // the login: the client cannot tell when the switch lifts it.
    ADDED_DEVICE_S held;
    const CDeviceManage::LoginDecision d =
        CDeviceManage::getInstance()->loginDecision(ip.toStdString(), CDeviceManage::LoginPath::Refresh, &held);
    if (d.offerLogin)
        return offerTypedLogin(ip, held, d.cause);
    // The login failed otherwise (an answer that cannot be read): the operator may type the pair anew.
    if (!askToLogIn(ip, loginAgainQuestion()))
        return 0;
    return stateAfterLogin(ip);
}

int CDeviceTable::offerTypedLogin(const QString &ip, const ADDED_DEVICE_S &held, LoginCause cause)
{
    if (!askToLogIn(ip, loginCauseQuestion(ip, cause, refusedPairWasTyped(held))))
        return held.auth.loginState;
    return stateAfterLogin(ip);
}

int CDeviceTable::stateAfterLogin(const QString &ip)
{
    // A re-login reads the switch's model and serial number: the rows follow the list at once rather
    // than at the next poll (a changed identity rebuilds them).
    updateTable();
    ADDED_DEVICE_S dev;
    CDeviceManage::getInstance()->findAddedDevice(ip.toStdString(), &dev);
    return dev.auth.loginState;
}

void CDeviceTable::showManagersState(const QString &ip)
{
    // A copy under the list lock, no network.
    ADDED_DEVICE_S now;
    const int row = rowOfIp(ip);
    if (row >= 0 && CDeviceManage::getInstance()->findAddedDevice(ip.toStdString(), &now) == 0)
        showRowState(row, now.auth.loginState);
}

QString CDeviceTable::loginAgainQuestion()
{
    return tr("设备已离线，用户名密码或错误！要重新登陆吗？");
}

bool CDeviceTable::askToLogIn(const QString &ip, const QString &question)
{
    CMsgBox box(0, tr("警告"), question);
    if (box.exec() != QDialog::Accepted)
        return false;
    // The only road back for a refused pair: what the operator types here.
    (new CLoginSwDlg(ip))->exec();
    ADDED_DEVICE_S dev;
    return CDeviceManage::getInstance()->findAddedDevice(ip.toStdString(), &dev) == 0 && dev.auth.loginState == 1;
}

void CDeviceTable::on_flushdev_clicked()
{
    // The no-data row stands in for the rows: there is no switch to refresh.
    if (needRebuild())
        return;
    const QString ip = senderIp();
    if (ip.isEmpty())
        return;
    const std::string key = ip.toStdString();
    // A pair the manager holds back (refused, a lock-out, or one the list cannot keep a refusal of) is
    // not sent once more before the operator is asked for a typed one: each refusal counts toward the
    // switch locking this computer out. Asked at the click: the hold may have ended since the row was
    // drawn (the status pass saved the list). A copy, no network.
    ADDED_DEVICE_S listed;
    const CDeviceManage::LoginDecision d =
        CDeviceManage::getInstance()->loginDecision(key, CDeviceManage::LoginPath::Refresh, &listed);
    if (!d.sendStored) {
        showManagersState(ip);
        const int state = offerTypedLogin(ip, listed, d.cause);
        const int row = rowOfIp(ip);
        if (row >= 0)
            showRowState(row, state);
        return;
    }
    auto result = std::make_shared<int>(RC_OK);
    auto threw = std::make_shared<bool>(false);
    startPageWork(
        this, key, [result, key] { *result = CDeviceManage::getInstance()->refreshDevice(key, nullptr); },
        [threw] { *threw = true; },
        [this, ip, result, threw] {
            if (*threw) {
                // The refresh broke off in the client, not at the switch: nothing says the credentials
                // are wrong, so the operator is not asked for new ones, and the row keeps what it shows.
                showFailureToast(this);
                return;
            }
            // What the refresh left shows before any question is asked over the row.
            showManagersState(ip);
            const int state = refreshResultState(ip, *result);
            // Boxes and the login dialog waited too: the row is looked up only now, by its address.
            const int row = rowOfIp(ip);
            if (row >= 0)
                showRowState(row, state);
        });
}

void CDeviceTable::on_find_clicked()
{
    // A new dialog at every click; it deletes itself when it closes, and the page keeps no pointer to it.
    auto *dlg = new COnlinedevDlg;
    connect(dlg, &COnlinedevDlg::reloadDevSig, this, &CDeviceTable::reloadTable);
    dlg->onTimerExec();
    dlg->exec();
}

void CDeviceTable::onAddDeviceClicked()
{
    auto *dlg = new CCommonDlg(3, QString());
    connect(dlg, &CCommonDlg::add_dev_sig, this, &CDeviceTable::reloadTable);
    dlg->m_ipList.clear();
    dlg->initAddDevPage();
    dlg->exec();
}
