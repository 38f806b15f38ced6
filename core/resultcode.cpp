// Default texts of the result codes.
#include "core/resultcode.h"

#include <QCoreApplication>

// Only the switch below names a code's text. A new ResultCode value needs its own case here, or it
// shows the unknown-error text with its number.
QString resultCodeText(int code)
{
    // Marked here, translated below: lupdate finds every text at its code.
    const char *text = nullptr;
    // Each case only picks a source string, and QT_TRANSLATE_NOOP merely marks it for lupdate. For
    // example, 60093 picks the RC_WRONG_PASSWORD text, and 60003, a number no case names, leaves
    // text null.
    switch (code) {
    case RC_OK: text = QT_TRANSLATE_NOOP("ResultCode", "成功"); break;
    case RC_CLIENT: text = QT_TRANSLATE_NOOP("ResultCode", "操作失败"); break;
    case RC_PARAM: text = QT_TRANSLATE_NOOP("ResultCode", "参数错误或应答无法解析"); break;
    case RC_NO_CAPTURE: text = QT_TRANSLATE_NOOP("ResultCode", "采集程序未运行，命令未发送。"); break;
    case RC_L2_PACE: text = QT_TRANSLATE_NOOP("ResultCode", "二层命令过于频繁，本次未发送，请稍后再试。"); break;
    case RC_CAPTURE_SILENT:
        text = QT_TRANSLATE_NOOP("ResultCode", "采集程序没有响应；命令未确认发送。如果之后发现它已发出，客户端会另行提示。");
        break;
    case RC_CAPTURE_STALLED:
        text = QT_TRANSLATE_NOOP("ResultCode", "设备发现已停止（采集程序没有响应），请重新启动客户端。");
        break;
    case RC_SEND_EXPIRED:
        text = QT_TRANSLATE_NOOP("ResultCode", "采集程序未能在时限内发出命令，命令未发送。");
        break;
    case RC_REFUSED: text = QT_TRANSLATE_NOOP("ResultCode", "交换机拒绝了登录"); break;
    case RC_LOGIN_HELD:
        text = QT_TRANSLATE_NOOP("ResultCode", "未发送：该交换机需要输入用户名和密码登录，请在该行登录。");
        break;
    case RC_L2_GONE:
        text = QT_TRANSLATE_NOOP("ResultCode", "设备已不在发现列表中（或地址已改变），未发送。请刷新后重试。");
        break;
    case RC_NETWORK: text = QT_TRANSLATE_NOOP("ResultCode", "网络错误"); break;
    case RC_NOT_LOGGED_IN: text = QT_TRANSLATE_NOOP("ResultCode", "未登录"); break;
    case RC_WRONG_PASSWORD: text = QT_TRANSLATE_NOOP("ResultCode", "用户名或密码错误"); break;
    case RC_LOCKED: text = QT_TRANSLATE_NOOP("ResultCode", "本机地址已被交换机锁定"); break;
    case RC_CHALLENGE: text = QT_TRANSLATE_NOOP("ResultCode", "认证信息已更新"); break;
    case RC_STALE_NONCE: text = QT_TRANSLATE_NOOP("ResultCode", "认证信息已过期"); break;
    case RC_VLAN_EXISTS: text = QT_TRANSLATE_NOOP("ResultCode", "VLAN ID已存在"); break;
    case RC_FILE: text = QT_TRANSLATE_NOOP("ResultCode", "文件不存在或无法写入"); break;
    case RC_SHUT_ALL_PORTS: text = QT_TRANSLATE_NOOP("ResultCode", "禁止关闭所有端口!"); break;
    case RC_FILE_UNREADABLE: text = QT_TRANSLATE_NOOP("ResultCode", "文件无法读取"); break;
    case RC_NOT_ZIP: text = QT_TRANSLATE_NOOP("ResultCode", "文件不是zip压缩包"); break;
    case RC_NO_INI: text = QT_TRANSLATE_NOOP("ResultCode", "压缩包中没有配置文件"); break;
    case RC_FILE_REPLACE: text = QT_TRANSLATE_NOOP("ResultCode", "配置文件无法替换"); break;
    case RC_ALREADY_ADDED: text = QT_TRANSLATE_NOOP("ResultCode", "设备已添加"); break;
    case RC_EMPTY_LIST: text = QT_TRANSLATE_NOOP("ResultCode", "设备列表为空"); break;
    case RC_OTHER_MAC: text = QT_TRANSLATE_NOOP("ResultCode", "该地址上是另一台设备"); break;
    }
    // The lookup uses the same "ResultCode" context as the marks. A different context would miss
    // the catalog entry and show the untranslated source string.
    if (text)
        return QCoreApplication::translate("ResultCode", text);
    // The fallback is translated before arg() fills %1, so the catalog holds one template for
    // every unnamed code. For example, 60003 gives the unknown-error text with 60003 in the
    // brackets.
    return QCoreApplication::translate("ResultCode", "未知错误[%1]").arg(code);
}
