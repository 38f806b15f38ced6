// Texts the windows share for what a switch answers to a login, and for why its stored pair is not sent.
#include "common/logintexts.h"

#include "core/resultcode.h"

#include <QCoreApplication>

// loginCauseText returns this for LockedOut, so the lock-out statement reads the same there.
// loginCauseQuestion spells its own lock-out text with the question added.
QString switchLockedText(const QString &ip)
{
    return QCoreApplication::translate("LoginTexts", "%1 已锁定本机的登录。锁定解除后才能登录。").arg(ip);
}

QString savedPairRefusedQuestion(const QString &ip)
{
    return QCoreApplication::translate("LoginTexts", "%1 拒绝了保存的用户名或密码（密码可能已在别处修改）。现在登录吗？")
        .arg(ip);
}

QString typedPairRefusedQuestion(const QString &ip)
{
    return QCoreApplication::translate("LoginTexts", "%1 拒绝了用户名或密码。现在登录吗？").arg(ip);
}

QString loginNowQuestion()
{
    return QCoreApplication::translate("LoginTexts", "现在登录吗？");
}

// None, and any value outside the enum, fall through to an empty string, which tells the caller
// there is nothing to show.
QString loginCauseText(const QString &ip, LoginCause cause)
{
    switch (cause) {
    case LoginCause::None: break;
    case LoginCause::PairRefused:
        return QCoreApplication::translate("LoginTexts", "%1 拒绝了保存的用户名或密码。").arg(ip);
    case LoginCause::Refused: return QCoreApplication::translate("LoginTexts", "%1 拒绝了登录。").arg(ip);
    case LoginCause::LockedOut: return switchLockedText(ip);
    case LoginCause::ListUnsaved: return QCoreApplication::translate("LoginTexts", "设备列表无法保存，未自动登录。");
    }
    return QString();
}

QString loginCauseQuestion(const QString &ip, LoginCause cause, bool typedPair)
{
    switch (cause) {
    case LoginCause::None: break;
    // The question depends on who entered the refused pair. typedPair picks the wording that says
    // nothing was changed elsewhere.
    case LoginCause::PairRefused: return typedPair ? typedPairRefusedQuestion(ip) : savedPairRefusedQuestion(ip);
    case LoginCause::Refused:
        return QCoreApplication::translate("LoginTexts", "%1 拒绝了登录。现在登录吗？").arg(ip);
    case LoginCause::LockedOut:
        return QCoreApplication::translate("LoginTexts", "%1 已锁定本机的登录。锁定解除后才能登录。现在登录吗？").arg(ip);
    case LoginCause::ListUnsaved:
        return QCoreApplication::translate("LoginTexts", "设备列表无法保存：为免保存的用户名和密码再次被拒绝，请输入用户名和"
                                                         "密码登录。现在登录吗？");
    }
    return QString();
}

// Returns true only when the last refusal was RC_WRONG_PASSWORD, a typed pair with a non-empty
// user name was recorded, and that pair equals the stored user name and password. For example,
// refusedTypedPair ("admin","x") with auth holding "admin" and "x" gives true; if auth's password
// is "y" it gives false.
bool refusedPairWasTyped(const ADDED_DEVICE_S &sw)
{
    return sw.auth.refusal == RC_WRONG_PASSWORD && !sw.refusedTypedPair.first.empty()
        && sw.refusedTypedPair == std::make_pair(sw.auth.username, sw.auth.password);
}
