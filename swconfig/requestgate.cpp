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

} // namespace

LoginOffer setLoginOffer(LoginOffer offer)
{
    LoginOffer old = std::move(installedOffer());
    installedOffer() = std::move(offer);
    return old;
}

bool refusesLogin(int code)
{
    return code == RC_WRONG_PASSWORD || code == RC_LOCKED || code == RC_REFUSED;
}

bool takeManagersRecord(const QString &ip, SW_AUTH_INFO_S &mine, SW_AUTH_INFO_S &opened)
{
    ADDED_DEVICE_S dev;
    const CDeviceManage::LoginDecision d =
        CDeviceManage::getInstance()->loginDecision(ip.toStdString(), CDeviceManage::LoginPath::Window, &dev);
    if (!dev.dev.ip.empty()) {
        if (dev.auth.username == mine.username && dev.auth.password == mine.password) {
            mine.loginState = dev.auth.loginState;
            mine.refusal = dev.auth.refusal;
        } else {
            mine = dev.auth;
        }
        opened = dev.auth;
        return d.sendStored;
    }
    return mine.loginState != 2;
}

bool passRequestGate(const QString &ip, SW_AUTH_INFO_S &mine, SW_AUTH_INFO_S &opened)
{
    if (takeManagersRecord(ip, mine, opened))
        return true;
    // The cause the manager keeps with the hold, which outlives a restart: a lock-out heard by a status
    // pass is told as a lock-out, not as a typo.
    ADDED_DEVICE_S held;
    const CDeviceManage::LoginDecision d =
        CDeviceManage::getInstance()->loginDecision(ip.toStdString(), CDeviceManage::LoginPath::Window, &held);
    const LoginCause cause = d.cause != LoginCause::None ? d.cause : LoginCause::PairRefused;
    if (!offerLogin(ip, loginCauseQuestion(ip, cause, refusedPairWasTyped(held))))
        return false;
    return takeManagersRecord(ip, mine, opened);
}

bool tellRefusal(const QString &ip, int code)
{
    // A lock-out offers the login too: the client cannot tell when the switch lifts it.
    const LoginCause cause = code == RC_LOCKED ? LoginCause::LockedOut
        : code == RC_REFUSED                   ? LoginCause::Refused
                                               : LoginCause::PairRefused;
    return offerLogin(ip, loginCauseQuestion(ip, cause));
}

bool offerLogin(const QString &ip, const QString &question)
{
    if (installedOffer()) {
        // A copy: the offer runs a modal loop, in which a test or the page may install another.
        const LoginOffer offer = installedOffer();
        return offer(ip, question);
    }
    CMsgBox box(2, QCoreApplication::translate("CConfigDlg", "提示"), question);
    box.exec();
    return false;
}
