// Why a file could not be written, in words the operator reads.
#include "core/failurecause.h"

#include <QCoreApplication>

#include <cerrno>
#include <cstring>

namespace failurecause {

QString text(int error)
{
    switch (error) {
    case ENOSPC:
        return QCoreApplication::translate("failurecause", "磁盘已满");
    case EDQUOT:
        return QCoreApplication::translate("failurecause", "磁盘配额已用完");
    case EROFS:
        return QCoreApplication::translate("failurecause", "文件系统为只读");
    case EACCES:
    case EPERM:
        return QCoreApplication::translate("failurecause", "没有写入权限");
    case EIO:
        return QCoreApplication::translate("failurecause", "磁盘读写出错");
    default:
        return QString::fromLocal8Bit(std::strerror(error));
    }
}

} // namespace failurecause
