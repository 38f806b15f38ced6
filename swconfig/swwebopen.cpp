// The opener of the switch web view.
#include "swconfig/swwebopen.h"

#include "common/logintexts.h"
#include "common/msgbox.h"
#include "devicemanage/devicemanage.h"
#include "swconfig/requestgate.h"
#include "swconfig/swwebwidget.h"

void openSwitchWeb(const QString &ip)
{
    // A switch that left the list keeps the default record, whose login state is 0.
    ADDED_DEVICE_S dev;
    const auto manager = CDeviceManage::getInstance();
    const CDeviceManage::LoginDecision d =
        manager->loginDecision(ip.toStdString(), CDeviceManage::LoginPath::Web, &dev);
    // The view carries the pair in its address, and the switch's page logs in with it: a pair held back
    // would be refused once more. The operator is asked for a typed one first.
    if (!d.sendStored) {
        if (!offerLogin(ip, loginCauseQuestion(ip, d.cause, refusedPairWasTyped(dev))))
            return;
        manager->findAddedDevice(ip.toStdString(), &dev);
    }
    if (dev.auth.loginState == 0) {
        CMsgBox box(2, CSwWebWidget::tr("警告"), CSwWebWidget::tr("设备已离线，请检查网络！"));
        box.exec();
        return;
    }
    CSwWebWidget web(ip, dev.auth);
    // Nothing was loaded for an address that is not a plain IPv4 one: there is nothing to show.
    if (web.showWeb())
        web.exec();
}
