// Texts the windows share for what a switch answers to a login.
#include "common/logintexts.h"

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

QString loginNowQuestion()
{
    return QCoreApplication::translate("LoginTexts", "现在登录吗？");
}
