// Who an access ACL lets write a file or folder.
#include "core/posixacl.h"

#include <cerrno>
#include <cstdint>
#include <linux/limits.h>
#include <linux/posix_acl.h>
#include <linux/posix_acl_xattr.h>
#include <sys/xattr.h>

namespace posixacl {

namespace {

constexpr int kHeader = 4;
constexpr int kEntry = 8;
// The most an extended attribute holds: a larger size is no ACL.
constexpr ssize_t kMostBytes = XATTR_SIZE_MAX;

// The value is little-endian whatever the machine.
uint32_t le(const QByteArray &value, int at, int bytes)
{
    uint32_t n = 0;
    for (int i = bytes - 1; i >= 0; --i)
        n = (n << 8) | uint8_t(value.at(at + i));
    return n;
}

} // namespace

bool othersMayWrite(const QByteArray &value, uid_t uid, gid_t gid)
{
    if (value.isEmpty())
        return false;
    if (value.size() < kHeader || (value.size() - kHeader) % kEntry != 0
        || le(value, 0, 4) != POSIX_ACL_XATTR_VERSION)
        return true;
    // Without a mask (the kernel keeps one wherever there is a named entry) nothing bounds the entries.
    uint32_t mask = ACL_READ | ACL_WRITE | ACL_EXECUTE;
    for (int at = kHeader; at < value.size(); at += kEntry)
        if (le(value, at, 2) == ACL_MASK)
            mask = le(value, at + 2, 2);
    for (int at = kHeader; at < value.size(); at += kEntry) {
        const uint32_t tag = le(value, at, 2), perm = le(value, at + 2, 2), id = le(value, at + 4, 4);
        switch (tag) {
        case ACL_USER_OBJ:
        case ACL_GROUP_OBJ:
        case ACL_MASK:
        case ACL_OTHER:
            // The owner, the owning group and others: the mode shows them.
            break;
        case ACL_USER:
            if ((perm & mask & ACL_WRITE) && id != uint32_t(uid))
                return true;
            break;
        case ACL_GROUP:
            if ((perm & mask & ACL_WRITE) && id != uint32_t(gid))
                return true;
            break;
        default:
            return true;
        }
    }
    return false;
}

bool othersMayWrite(const char *path, uid_t uid, gid_t gid)
{
    QByteArray value;
    for (;;) {
        const ssize_t size = ::lgetxattr(path, "system.posix_acl_access", nullptr, 0);
        if (size < 0)
            return !(errno == ENODATA || errno == ENOTSUP);
        if (size > kMostBytes)
            return true;
        value.resize(int(size));
        const ssize_t got = ::lgetxattr(path, "system.posix_acl_access", value.data(), size_t(value.size()));
        if (got >= 0) {
            value.resize(int(got));
            break;
        }
        // Changed between the two calls: asked again.
        if (errno != ERANGE)
            return !(errno == ENODATA || errno == ENOTSUP);
    }
    return othersMayWrite(value, uid, gid);
}

} // namespace posixacl
