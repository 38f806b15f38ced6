// The one door every request of a configuration window or sub-dialog passes before it reaches a switch.
#include "swconfig/requestgate.h"

#include "common/logintexts.h"
#include "common/msgbox.h"
#include "core/resultcode.h"
#include "devicemanage/devicemanage.h"

#include <QCoreApplication>
#include <QHash>

namespace {

LoginOffer &installedOffer()
{
    static LoginOffer offer;
    return offer;
}

// GUI thread only. What the switch last answered to a refused request of a window, by address: the manager
// keeps only the state, and a switch that locked this computer out should not be told as a typo.
QHash<QString, int> &lastRefusals()
{
    static QHash<QString, int> refusals;
    return refusals;
}

} // namespace

LoginOffer setLoginOffer(LoginOffer offer)
{
    LoginOffer old = std::move(installedOffer());
    installedOffer() = std::move(offer);
    return old;
}

bool refusesLogin(int code)
{
    return code == RC_WRONG_PASSWORD || code == RC_LOCKED;
}

bool takeManagersRecord(const QString &ip, SW_AUTH_INFO_S &mine, SW_AUTH_INFO_S &opened)
{
    ADDED_DEVICE_S dev;
    if (CDeviceManage::getInstance()->findAddedDevice(ip.toStdString(), &dev) == 0) {
        if (dev.auth.username == mine.username && dev.auth.password == mine.password)
            mine.loginState = dev.auth.loginState;
        else
            mine = dev.auth;
        opened = dev.auth;
    }
    if (mine.loginState != 2)
        lastRefusals().remove(ip);
    return mine.loginState != 2;
}

bool passRequestGate(const QString &ip, SW_AUTH_INFO_S &mine, SW_AUTH_INFO_S &opened)
{
    if (takeManagersRecord(ip, mine, opened))
        return true;
    tellRefusal(ip, lastRefusals().value(ip, RC_WRONG_PASSWORD));
    return false;
}

void tellRefusal(const QString &ip, int code)
{
    lastRefusals().insert(ip, code);
    const QString why = code == RC_LOCKED ? switchLockedText() : credentialsRefusedText();
    if (installedOffer()) {
        // A copy: the offer runs a modal loop, in which a test or the page may install another.
        const LoginOffer offer = installedOffer();
        offer(ip, why);
        return;
    }
    CMsgBox box(2, QCoreApplication::translate("CConfigDlg", "提示"), why);
    box.exec();
}
