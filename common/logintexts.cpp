// Texts the windows share for what a switch answers to a login.
#include "common/logintexts.h"

#include <QCoreApplication>

QString switchLockedText()
{
    return QCoreApplication::translate("LoginTexts", "本设备已被锁定，无法登录！");
}

QString credentialsRefusedText()
{
    return QCoreApplication::translate("LoginTexts", "交换机拒绝了用户名或密码，请重新登录。");
}
