// Start-up hardening of zarn-capture: environment, descriptors, capabilities, groups.
#include "capture/harden.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <linux/capability.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace harden {

namespace {

constexpr unsigned kNetRawBit = 1u << CAP_NET_RAW;

std::string failed(const char *what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

void closeAbove(int fd)
{
#ifdef SYS_close_range
    if (::syscall(SYS_close_range, unsigned(fd + 1), ~0u, 0u) == 0)
        return;
#endif
    struct rlimit lim;
    long most = 65536;
    if (::getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY)
        most = long(lim.rlim_cur) < (1L << 20) ? long(lim.rlim_cur) : (1L << 20);
    for (long i = fd + 1; i < most; ++i)
        ::close(int(i));
}

bool capGet(__user_cap_data_struct data[2])
{
    __user_cap_header_struct header;
    header.version = _LINUX_CAPABILITY_VERSION_3;
    header.pid = 0;
    std::memset(data, 0, 2 * sizeof(__user_cap_data_struct));
    return ::syscall(SYS_capget, &header, data) == 0;
}

bool capSet(__user_cap_data_struct data[2])
{
    __user_cap_header_struct header;
    header.version = _LINUX_CAPABILITY_VERSION_3;
    header.pid = 0;
    return ::syscall(SYS_capset, &header, data) == 0;
}

} // namespace

bool clearInheritance(std::string *error)
{
    if (::clearenv() != 0) {
        *error = "cannot clear the environment";
        return false;
    }
    closeAbove(kChannelFd);
    // An eventfd takes any closed number below the channel's: it opens no file, and a write of
    // anything but eight bytes fails on it.
    for (int fd = 0; fd < kChannelFd; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        const int filler = ::eventfd(0, EFD_NONBLOCK);
        if (filler < 0) {
            *error = failed("eventfd");
            return false;
        }
        if (filler != fd) {
            // Lower numbers are all open, so the new descriptor landed on fd itself.
            *error = "descriptor numbering out of order";
            return false;
        }
    }
    return true;
}

bool isChannel(int fd, std::string *error)
{
    int value = 0;
    socklen_t len = sizeof value;
    if (::getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &value, &len) != 0) {
        *error = "descriptor " + std::to_string(fd) + " is not a socket";
        return false;
    }
    if (value != AF_UNIX) {
        *error = "descriptor " + std::to_string(fd) + " is not a local socket";
        return false;
    }
    len = sizeof value;
    if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &value, &len) != 0 || value != SOCK_SEQPACKET) {
        *error = "descriptor " + std::to_string(fd) + " is not a SOCK_SEQPACKET socket";
        return false;
    }
    return true;
}

bool restrictPrivileges(std::string *error)
{
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
        *error = failed("PR_SET_NO_NEW_PRIVS");
        return false;
    }
    if (::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0) {
        *error = failed("PR_SET_DUMPABLE");
        return false;
    }
    const bool root = ::geteuid() == 0;
    if (root) {
        if (::setgroups(0, nullptr) != 0) {
            *error = failed("setgroups");
            return false;
        }
        // The bounding set needs CAP_SETPCAP, which only the root run holds at this point.
        for (int cap = 0; cap < 64; ++cap) {
            if (cap == CAP_NET_RAW)
                continue;
            if (::prctl(PR_CAPBSET_READ, cap, 0, 0, 0) < 0)
                break; // past the kernel's last capability
            if (::prctl(PR_CAPBSET_DROP, cap, 0, 0, 0) != 0) {
                *error = failed("PR_CAPBSET_DROP");
                return false;
            }
        }
        // Root's files and processes stay out of reach: the program goes on as the unprivileged
        // account, keeping its permitted capabilities across the change so that CAP_NET_RAW is
        // still there to keep. Other processes of that account may signal it, as they may signal
        // each other; not being dumpable keeps them from tracing it.
        if (::prctl(PR_SET_KEEPCAPS, 1, 0, 0, 0) != 0) {
            *error = failed("PR_SET_KEEPCAPS");
            return false;
        }
        if (::setresgid(kUnprivilegedId, kUnprivilegedId, kUnprivilegedId) != 0) {
            *error = failed("setresgid");
            return false;
        }
        if (::setresuid(kUnprivilegedId, kUnprivilegedId, kUnprivilegedId) != 0) {
            *error = failed("setresuid");
            return false;
        }
        if (::prctl(PR_SET_KEEPCAPS, 0, 0, 0, 0) != 0) {
            *error = failed("PR_SET_KEEPCAPS");
            return false;
        }
        // The change of user made the process dumpable again (as the kernel's setting for set-user
        // programs says); nothing of it may be read or traced by that account.
        if (::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0) {
            *error = failed("PR_SET_DUMPABLE");
            return false;
        }
    }
    __user_cap_data_struct caps[2];
    if (!capGet(caps)) {
        *error = failed("capget");
        return false;
    }
    if (::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) != 0 && errno != EINVAL) {
        *error = failed("PR_CAP_AMBIENT_CLEAR_ALL");
        return false;
    }
    const unsigned keep = caps[0].permitted & kNetRawBit;
    caps[0].permitted = keep;
    caps[0].effective = keep;
    caps[0].inheritable = 0;
    caps[1].permitted = caps[1].effective = caps[1].inheritable = 0;
    if (!capSet(caps)) {
        *error = failed("capset");
        return false;
    }

    // What the kernel holds now, not what was asked for.
    __user_cap_data_struct now[2];
    if (!capGet(now)) {
        *error = failed("capget");
        return false;
    }
    if (now[0].permitted != keep || now[0].effective != keep || now[0].inheritable != 0 || now[1].permitted != 0
        || now[1].effective != 0 || now[1].inheritable != 0) {
        *error = "capabilities other than CAP_NET_RAW remain";
        return false;
    }
    if (::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_IS_SET, CAP_NET_RAW, 0, 0) == 1) {
        *error = "an ambient capability remains";
        return false;
    }
    if (::prctl(PR_GET_NO_NEW_PRIVS, 0, 0, 0, 0) != 1 || ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) != 0) {
        *error = "no-new-privileges or not-dumpable did not hold";
        return false;
    }
    if (root && ::getgroups(0, nullptr) != 0) {
        *error = "supplementary groups remain";
        return false;
    }
    if (root) {
        uid_t ruid = 0, euid = 0, suid = 0;
        gid_t rgid = 0, egid = 0, sgid = 0;
        if (::getresuid(&ruid, &euid, &suid) != 0 || ::getresgid(&rgid, &egid, &sgid) != 0) {
            *error = failed("getresuid");
            return false;
        }
        if (ruid != kUnprivilegedId || euid != kUnprivilegedId || suid != kUnprivilegedId || rgid != kUnprivilegedId
            || egid != kUnprivilegedId || sgid != kUnprivilegedId || ::prctl(PR_GET_KEEPCAPS, 0, 0, 0, 0) != 0) {
            *error = "the user and group of the unprivileged account did not hold";
            return false;
        }
    }
    return true;
}

} // namespace harden
