// Why a file of the client's own could not be written, in the operator's language.
#include "core/writecause.h"

#include <QCoreApplication>

#include <cerrno>

namespace writecause {

QString text(int error, const QString &otherwise)
{
    switch (error) {
    case 0:
        return otherwise.isEmpty() ? QCoreApplication::translate("writecause", "原因不明") : otherwise;
    case ENOSPC:
        return QCoreApplication::translate("writecause", "磁盘空间已满");
    case EDQUOT:
        return QCoreApplication::translate("writecause", "该账户的磁盘配额已用完");
    case EROFS:
        return QCoreApplication::translate("writecause", "文件系统为只读");
    case EACCES:
        return QCoreApplication::translate("writecause", "没有写入该位置的权限");
    case EPERM:
        return QCoreApplication::translate("writecause", "系统不允许此操作");
    case EIO:
        return QCoreApplication::translate("writecause", "磁盘读写出错");
    default:
        return qt_error_string(error);
    }
}

} // namespace writecause
