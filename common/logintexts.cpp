// Texts the windows share for what a switch answers to a login.
#include "common/logintexts.h"

#include "core/resultcode.h"

#include <QCoreApplication>

QString switchLockedText(const QString &ip)
{
    return QCoreApplication::translate("LoginTexts", "%1 已锁定本机的登录，请稍后再试。").arg(ip);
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

QString offlineCauseText(const QString &ip, int loginState, int refusal, bool passesHeldBack)
{
    if (loginState == 2) {
        if (refusal == RC_LOCKED)
            return switchLockedText(ip);
        if (refusal == RC_WRONG_PASSWORD)
            return QCoreApplication::translate("LoginTexts", "%1 拒绝了保存的用户名或密码。").arg(ip);
        return QCoreApplication::translate("LoginTexts", "%1 拒绝了登录。").arg(ip);
    }
    if (loginState != 1 && passesHeldBack)
        return QCoreApplication::translate("LoginTexts", "设备列表无法保存，未自动登录。");
    return QString();
}
