// Texts the windows share for an operation on a switch while the switch list cannot be saved.
#include "common/listsavetexts.h"

#include "core/writecause.h"

#include <QCoreApplication>

namespace {

// The path in every text is read from the CLocalConfig singleton each time a text is built, so it
// always names the current configuration file.
QString listPath()
{
    return CLocalConfig::getInstance()->localConfPath();
}

} // namespace

// writecause::text turns the cause's error and text into one reason; the path fills %1 and that
// reason fills %2.
QString switchNotChangedText(const CLocalConfig::WriteCause &cause)
{
    return QCoreApplication::translate("ListSaveTexts",
                                       "设备列表无法保存到 %1：%2。为使交换机与设备列表保持一致，未修改交换机。")
        .arg(listPath(), writecause::text(cause.error, cause.text));
}

// The kind of change picks the wording. Each wording names the path and the reason, then says what
// the next start does with the old entry.
QString changedNotSavedText(StoredChange what, const CLocalConfig::WriteCause &cause)
{
    const QString reason = writecause::text(cause.error, cause.text);
    switch (what) {
    case StoredChange::Password:
        return QCoreApplication::translate("ListSaveTexts",
                                           "密码已修改，但设备列表无法保存到 %1：%2。能够保存后会自动写入；在此之前退出客户端，"
                                           "下次启动时客户端会发送旧密码并被拒绝，请在该行输入新密码登录。")
            .arg(listPath(), reason);
    case StoredChange::Address:
        return QCoreApplication::translate("ListSaveTexts",
                                           "地址已修改，但设备列表无法保存到 %1：%2。能够保存后会自动写入；在此之前退出客户端，"
                                           "下次启动时客户端会在旧地址查找该交换机，若该行保持离线，请按新地址重新添加。")
            .arg(listPath(), reason);
    case StoredChange::Pair:
        return QCoreApplication::translate("ListSaveTexts",
                                           "保存的用户名和密码已换为本次输入的，但设备列表无法保存到 %1：%2。能够保存后会自动写入；"
                                           "在此之前退出客户端，下次启动时客户端会发送原先保存的用户名和密码，若被拒绝，"
                                           "请在该行输入新的用户名和密码登录。")
            .arg(listPath(), reason);
    // Name leaves the switch and takes the text after it. So a text is returned on every path,
    // even for a value outside the enum.
    case StoredChange::Name:
        break;
    }
    return QCoreApplication::translate("ListSaveTexts",
                                       "名称已修改，但设备列表无法保存到 %1：%2。能够保存后会自动写入；在此之前退出客户端，"
                                       "下次启动时客户端会显示旧名称，登录该交换机后改用其新名称。")
        .arg(listPath(), reason);
}

// With cause.wholeRun nothing is written in this run, so that text takes only the ip and the
// reason. The other text also names the path: %1 is the ip, %2 the path and %3 the reason.
QString addedNotSavedText(const QString &ip, const CLocalConfig::WriteCause &cause)
{
    if (cause.wholeRun)
        return QCoreApplication::translate("ListSaveTexts",
                                           "%1 已添加，但本次运行无法保存设备列表（%2）：在客户端退出前，该交换机会一直列出。")
            .arg(ip, writecause::text(cause.error, cause.text));
    return QCoreApplication::translate("ListSaveTexts",
                                       "%1 已添加，但设备列表无法保存到 %2：%3。能够保存后会自动写入；在此之前退出客户端，"
                                       "该交换机不会保留。")
        .arg(ip, listPath(), writecause::text(cause.error, cause.text));
}
