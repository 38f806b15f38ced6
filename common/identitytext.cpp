/*
 * Builds the translated texts, under the IdentityText context, that say a device with a different
 * MAC answers at a listed switch's address.
 */
#include "common/identitytext.h"

#include <QCoreApplication>

QString otherDeviceAtAddressText()
{
    return QCoreApplication::translate("IdentityText",
                                       "网络中可能存在相同IP地址的交换机。可先在发现列表中为该设备设置其他IP地址。");
}

QString otherDeviceAnswersText(const QString &ip, const QString &mac)
{
    return QCoreApplication::translate("IdentityText", "%1 上应答的是另一台设备（MAC %2）").arg(ip, mac);
}
