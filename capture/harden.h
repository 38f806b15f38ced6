// The capture program's first steps: nothing of the caller's environment, descriptors or privileges
// survives them but the socket to zarn and CAP_NET_RAW.
#pragma once

#include <string>

namespace harden {

// The descriptor zarn hands over: one end of a SOCK_SEQPACKET socketpair.
constexpr int kChannelFd = 3;

// Clears the environment, closes every descriptor above the channel's and fills a closed standard
// input or output with a harmless descriptor, so that no socket opened later takes their numbers
// (a stray write there must never put a frame on the wire). False, with *error, on failure.
bool clearInheritance(std::string *error);

// Whether kChannelFd is a connected AF_UNIX SOCK_SEQPACKET socket.
bool isChannel(int fd, std::string *error);

// The account a root run goes on as (nobody): its uid and gid.
constexpr unsigned kUnprivilegedId = 65534;

// No new privileges, not dumpable, and CAP_NET_RAW alone in the permitted and effective sets (none
// inheritable or ambient); as root also every other capability out of the bounding set, no
// supplementary groups, and the uid and gid kUnprivilegedId. Checks the result. False, with *error,
// when any step did not hold.
bool restrictPrivileges(std::string *error);

} // namespace harden
