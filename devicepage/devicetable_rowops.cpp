// The device table's row operations (web interface, configuration window, network settings, refresh)
// and its two add buttons. Each operation comes with the window it opens; until then its button is
// disabled (operationBuilt), so no button ever does nothing.
//
// Filling one in: switch its line in operationReady() to true and write the slot. A row slot starts with
//     const QString ip = senderIp();          // before any wait: the row may be rebuilt meanwhile
//     if (ip.isEmpty()) return;
// and after a wait finds its row again with rowOfIp(ip) (skip when -1), then showRowState(row, state).
#include "devicepage/devicetable.h"

#include "common/msgbox.h"
#include "devicemanage/devicemanage.h"
#include "devicepage/commondlg.h"
#include "devicepage/onlinedevdlg.h"
#include "swconfig/configdlg.h"

bool CDeviceTable::operationReady(Operation op)
{
    switch (op) {
    case Operation::WebInterface: return false;  // the switch web view
    case Operation::Configuration: return true;  // the configuration window
    case Operation::Network: return false;       // the edit page of an added switch
    case Operation::Refresh: return false;       // refresh with the switch login dialog
    case Operation::SearchAdd: return true;      // the devices-found-on-the-network dialog
    case Operation::ManualAdd: return true;      // the add page of the common dialog
    }
    return false;
}

void CDeviceTable::on_detail_clicked()
{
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
}

void CDeviceTable::on_flushdev_clicked()
{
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
