// Why a file of the client's own could not be written, in the operator's language.
#include "core/writecause.h"

#include <QCoreApplication>

#include <cerrno>
#include <cstring>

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
    case EBUSY:
        return QCoreApplication::translate("writecause", "它正被占用（例如其上挂载了文件系统）");
    case EISDIR:
        return QCoreApplication::translate("writecause", "它是一个文件夹");
    case ENOENT:
        return QCoreApplication::translate("writecause", "文件或文件夹不存在");
    case ENOTDIR:
        return QCoreApplication::translate("writecause", "路径中的某一部分不是文件夹");
    case ELOOP:
        return QCoreApplication::translate("writecause", "符号链接过多，或是一个不跟随的符号链接");
    case EEXIST:
        return QCoreApplication::translate("writecause", "该名称已被占用");
    default: {
        // The errno's name ("ENAMETOOLONG") reads the same in every language and can be looked up.
        const char *name = ::strerrorname_np(error);
        return QCoreApplication::translate("writecause", "系统错误 %1")
            .arg(name ? QString::fromLatin1(name) : QString::number(error));
    }
    }
}

} // namespace writecause
