// Interface enumeration through if_nameindex and ioctls on a datagram socket.
#include "platform/netif.h"

#include <net/if.h>
#include <net/if_arp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

bool listInterfaces(std::vector<NetInterface> &out, std::string *error)
{
    // Cleared first, so a failed call leaves out empty rather than holding an older listing.
    out.clear();
    struct if_nameindex *list = if_nameindex();
    if (!list) {
        if (error)
            *error = std::strerror(errno);
        return false;
    }
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        if (error)
            *error = std::strerror(errno);
        if_freenameindex(list);
        return false;
    }
    // The list ends at an entry with index 0 and a null name; either one stops the loop.
    for (struct if_nameindex *i = list; i->if_index != 0 && i->if_name; ++i) {
        NetInterface itf;
        itf.name = i->if_name;
        struct ifreq req;
        std::memset(&req, 0, sizeof req);
        // After the memset, copying at most IFNAMSIZ - 1 bytes keeps the name NUL-terminated.
        std::strncpy(req.ifr_name, i->if_name, IFNAMSIZ - 1);
        // An interface that vanished since the listing simply reads as neither up nor Ethernet.
        if (ioctl(fd, SIOCGIFHWADDR, &req) == 0)
            itf.ethernet = req.ifr_hwaddr.sa_family == ARPHRD_ETHER;
        // Only the union is reset, so the name stays for the second ioctl and no hardware address
        // bytes remain in it.
        std::memset(&req.ifr_ifru, 0, sizeof req.ifr_ifru);
        if (ioctl(fd, SIOCGIFFLAGS, &req) == 0) {
            itf.up = (req.ifr_flags & IFF_UP) != 0;
            itf.loopback = (req.ifr_flags & IFF_LOOPBACK) != 0;
        }
        out.push_back(std::move(itf));
    }
    close(fd);
    if_freenameindex(list);
    return true;
}

bool isCaptureAdapter(const NetInterface &itf)
{
    return itf.ethernet && itf.up && !itf.loopback;
}

bool captureAdapterNames(std::vector<std::string> &out, std::string *error)
{
    out.clear();
    std::vector<NetInterface> all;
    if (!listInterfaces(all, error))
        return false;
    // Returns true with an empty list when no interface qualifies; false only when listing fails.
    for (const NetInterface &itf : all) {
        if (isCaptureAdapter(itf))
            out.push_back(itf.name);
    }
    return true;
}

} // namespace platform
