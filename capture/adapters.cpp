// Listing the capture adapters and opening them: libpcap for the capture, libnet for the sends.
#include "capture/adapters.h"

#include <libnet.h>
#include <linux/filter.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <pcap.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#ifndef SO_GET_FILTER
#define SO_GET_FILTER SO_ATTACH_FILTER
#endif
#ifndef SO_LOCK_FILTER
#define SO_LOCK_FILTER 44
#endif

namespace adapters {

namespace {

const char kFilter[] = "ether proto 0x8A9A";
// Each slot of libpcap's capture ring is as long as the snapshot, up to 64 KiB on an adapter with
// receive offload (veths, most NICs): with a 65536-byte snapshot its 2 MiB held 31 frames and lost
// frames at 20,000 a second. The protocol's frames are short and go up cut to kMaxFrame anyway:
// a snapshot of that plus a VLAN tag, rounded, puts two slots in a page, and 6 MiB of slots (8 MiB
// of pages) hold about 3,900 frames, a fifth of a second at that rate, for a machine that keeps the
// program waiting for the processor.
constexpr int kSnapshot = 1536;
constexpr int kRingBytes = int(kLargeRingMiB) * 1024 * 1024;

std::string errnoText(const char *what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

// The kernel must hold the filter itself: when it refuses the program's memory, libpcap quietly
// filters in user space and every frame of the adapter would sit in this process. Once held, the
// filter is locked so that nothing holding a copy of the socket can detach or replace it.
bool holdAndLock(int fd, std::string *why)
{
    socklen_t blocks = 0;
    if (::getsockopt(fd, SOL_SOCKET, SO_GET_FILTER, nullptr, &blocks) != 0) {
        *why = errnoText("cannot read the socket's filter");
        return false;
    }
    if (blocks == 0) {
        *why = "the kernel holds no filter on the socket";
        return false;
    }
    const int one = 1;
    if (::setsockopt(fd, SOL_SOCKET, SO_LOCK_FILTER, &one, sizeof one) != 0) {
        *why = errnoText("cannot lock the socket's filter");
        return false;
    }
    return true;
}

bool readMac(const std::string &name, uint8_t mac[6])
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    struct ifreq req;
    std::memset(&req, 0, sizeof req);
    std::strncpy(req.ifr_name, name.c_str(), IFNAMSIZ - 1);
    const bool ok = ::ioctl(fd, SIOCGIFHWADDR, &req) == 0;
    ::close(fd);
    if (ok)
        std::memcpy(mac, req.ifr_hwaddr.sa_data, 6);
    return ok;
}

// Today's capture settings. Null, with *why, when the adapter cannot be captured.
pcap_t *openCapture(const std::string &name, bool largeRing, bool *notEthernet, std::string *why)
{
    char errbuf[PCAP_ERRBUF_SIZE] = {0};
    *notEthernet = false;
    pcap_t *p = pcap_create(name.c_str(), errbuf);
    if (!p) {
        *why = errbuf;
        return nullptr;
    }
    if (pcap_set_snaplen(p, kSnapshot) != 0 || pcap_set_promisc(p, 1) != 0 || pcap_set_timeout(p, 1000) != 0
        || pcap_set_immediate_mode(p, 1) != 0 || (largeRing && pcap_set_buffer_size(p, kRingBytes) != 0)) {
        *why = pcap_geterr(p);
        pcap_close(p);
        return nullptr;
    }
    const int activated = pcap_activate(p);
    if (activated < 0) {
        *why = pcap_statustostr(activated);
        const std::string detail = pcap_geterr(p);
        if (!detail.empty())
            *why += std::string(": ") + detail;
        pcap_close(p);
        return nullptr;
    }
    if (pcap_datalink(p) != DLT_EN10MB) {
        *notEthernet = true;
        *why = "This program works only on Ethernet networks.";
        pcap_close(p);
        return nullptr;
    }
    // The filter names no IP address, so the adapter's netmask plays no part.
    struct bpf_program prog;
    if (pcap_compile(p, &prog, kFilter, 1, PCAP_NETMASK_UNKNOWN) < 0) {
        *why = std::string("Unable to compile the packet filter: ") + pcap_geterr(p);
        pcap_close(p);
        return nullptr;
    }
    const int set = pcap_setfilter(p, &prog);
    pcap_freecode(&prog);
    if (set < 0) {
        *why = std::string("Error setting the filter: ") + pcap_geterr(p);
        pcap_close(p);
        return nullptr;
    }
    std::string held;
    if (!holdAndLock(pcap_fileno(p), &held)) {
        *why = "cannot be filtered: " + held;
        pcap_close(p);
        return nullptr;
    }
    if (pcap_setnonblock(p, 1, errbuf) != 0) {
        *why = errbuf;
        pcap_close(p);
        return nullptr;
    }
    return p;
}

// The filter on a send socket: it accepts nothing.
bool attachRejectAll(int fd)
{
#ifdef ZARN_CAPTURE_SEND_FILTER_REFUSED
    // The test build's seam: a program the kernel refuses, as it would refuse the memory for one.
    struct sock_fprog program;
    program.len = 0;
    program.filter = nullptr;
#else
    struct sock_filter reject[] = {BPF_STMT(BPF_RET | BPF_K, 0)};
    struct sock_fprog program;
    program.len = 1;
    program.filter = reject;
#endif
    return ::setsockopt(fd, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program) == 0;
}

// libnet's link socket is AF_PACKET for every protocol and bound to no interface: without a filter
// the kernel would queue every frame of every adapter on it, for anyone who got hold of it.
libnet_t *openSend(const std::string &name, std::string *why)
{
    char errbuf[LIBNET_ERRBUF_SIZE] = {0};
    libnet_t *l = libnet_init(LIBNET_LINK_ADV, name.c_str(), errbuf);
    if (!l) {
        *why = "libnet init error:" + std::string(errbuf);
        return nullptr;
    }
    const int fd = libnet_getfd(l);
    if (!attachRejectAll(fd)) {
        *why = errnoText("no receive filter on its send socket");
        libnet_destroy(l);
        return nullptr;
    }
    std::string held;
    if (!holdAndLock(fd, &held)) {
        *why = "no receive filter on its send socket: " + held;
        libnet_destroy(l);
        return nullptr;
    }
    // Frames queued between the socket's creation and the filter.
    char buf[64];
    while (::recv(fd, buf, sizeof buf, MSG_DONTWAIT | MSG_TRUNC) >= 0) {
    }
    return l;
}

} // namespace

bool listLinks(std::vector<Link> &out, std::string *error)
{
    out.clear();
    struct if_nameindex *list = ::if_nameindex();
    if (!list) {
        *error = errnoText("if_nameindex");
        return false;
    }
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *error = errnoText("socket");
        ::if_freenameindex(list);
        return false;
    }
    for (struct if_nameindex *i = list; i->if_index != 0 && i->if_name; ++i) {
        Link link;
        link.name = i->if_name;
        link.index = i->if_index;
        struct ifreq req;
        std::memset(&req, 0, sizeof req);
        std::strncpy(req.ifr_name, i->if_name, IFNAMSIZ - 1);
        // An interface that vanished since the listing reads as neither up nor Ethernet.
        bool ethernet = false;
        if (::ioctl(fd, SIOCGIFHWADDR, &req) == 0)
            ethernet = req.ifr_hwaddr.sa_family == ARPHRD_ETHER;
        bool up = false;
        bool loopback = false;
        std::memset(&req.ifr_ifru, 0, sizeof req.ifr_ifru);
        if (::ioctl(fd, SIOCGIFFLAGS, &req) == 0) {
            up = (req.ifr_flags & IFF_UP) != 0;
            loopback = (req.ifr_flags & IFF_LOOPBACK) != 0;
        }
        link.counts = ethernet && up && !loopback;
        out.push_back(std::move(link));
    }
    ::close(fd);
    ::if_freenameindex(list);
    return true;
}

Adapter open(const std::string &name, unsigned index, bool largeRing)
{
    Adapter a;
    a.name = name;
    a.index = index;
    readMac(name, a.mac);
    a.capture = openCapture(name, largeRing, &a.notEthernet, &a.captureText);
    if (!a.capture)
        return a; // not captured: not a send adapter either
    a.largeRing = largeRing;
    a.send = openSend(name, &a.sendText);
    return a;
}

void close(Adapter &a)
{
    if (a.send)
        libnet_destroy(a.send);
    a.send = nullptr;
    if (a.capture)
        pcap_close(a.capture);
    a.capture = nullptr;
}

} // namespace adapters
