// rtnetlink's link group, read without interpreting more than "something changed".
#include "capture/netwatch.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace netwatch {

int open()
{
    // Non-blocking, so drain() ends once the queue is empty instead of waiting for the next event.
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    if (fd < 0)
        return -1;
    struct sockaddr_nl addr;
    // Zeroing leaves nl_pid at 0, which lets the kernel choose the socket's port id.
    std::memset(&addr, 0, sizeof addr);
    addr.nl_family = AF_NETLINK;
    addr.nl_groups = RTMGRP_LINK;
    if (::bind(fd, reinterpret_cast<struct sockaddr *>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Returns only when recvfrom fails or reads nothing, so one call empties the queue.
bool drain(int fd)
{
    bool changed = false;
    alignas(struct nlmsghdr) char buf[16384];
    for (;;) {
        struct sockaddr_nl from;
        socklen_t fromLen = sizeof from;
        const ssize_t n = ::recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<struct sockaddr *>(&from), &fromLen);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == ENOBUFS)
                changed = true; // events were lost: look again at everything
            // Any other error, EAGAIN on an empty queue included, ends the drain with what was
            // seen so far.
            return changed;
        }
        if (n == 0)
            return changed;
        // Only the kernel speaks on this group.
        if (fromLen != sizeof from || from.nl_pid != 0)
            continue;
        // Bytes not yet walked; NLMSG_OK stops at a header that is truncated or claims more than
        // remains.
        int left = int(n);
        for (auto *h = reinterpret_cast<struct nlmsghdr *>(buf); NLMSG_OK(h, left); h = NLMSG_NEXT(h, left)) {
            if (h->nlmsg_type == RTM_NEWLINK || h->nlmsg_type == RTM_DELLINK)
                changed = true;
        }
    }
}

} // namespace netwatch
