// Who an access ACL lets write a file or folder, beside what its mode says.
#pragma once

#include <QByteArray>

#include <sys/types.h>

// Where a file or folder has an access ACL, its mode's group bits are the ACL's mask: the most any named
// user or group of the ACL may do. A group write bit then says only that someone besides the owner may
// write; who, the ACL's entries tell.
namespace posixacl {

// True when the access ACL value (as the kernel gives it in "system.posix_acl_access") lets a user other
// than uid, or a group other than gid, write through a named entry, after the mask; true as well for a
// value that cannot be read as an ACL, since nothing then says who may write. False for an empty value
// (no ACL).
bool othersMayWrite(const QByteArray &value, uid_t uid, gid_t gid);

// The same for the entry at path, read without following a link: false where it has no ACL, or the file
// system keeps none; true where the ACL cannot be read.
bool othersMayWrite(const char *path, uid_t uid, gid_t gid);

} // namespace posixacl
