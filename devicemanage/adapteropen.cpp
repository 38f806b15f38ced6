// The adapters opened once, while the capture capability is still held.
#include "devicemanage/adapteropen.h"

#include "platform/netif.h"
#include "platform/privileges.h"

#include <libnet.h>
#include <linux/filter.h>
#include <pcap.h>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <sys/socket.h>
#include <unistd.h>

namespace adapteropen {

namespace {

const char kFilter[] = "ether proto 0x8A9A";

std::mutex gKeptMutex;
std::optional<OpenedAdapters> gKept; // guarded by gKeptMutex
std::string gDropOutcome;            // guarded by gKeptMutex

// A raw socket must never reach a program the client starts.
void closeOnExec(int fd)
{
    if (fd < 0)
        return;
    const int flags = ::fcntl(fd, F_GETFD);
    if (flags >= 0)
        ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
}

// One adapter as the capture needs it; nullptr on failure, with *notEthernet for another link type.
pcap_t *openCapture(const std::string &name, bool *notEthernet)
{
    char errbuf[PCAP_ERRBUF_SIZE] = {0};
    *notEthernet = false;
    pcap_t *p = pcap_create(name.c_str(), errbuf);
    if (!p)
        return nullptr;
    if (pcap_set_snaplen(p, 65536) != 0 || pcap_set_promisc(p, 1) != 0 || pcap_set_timeout(p, 1000) != 0
        || pcap_set_immediate_mode(p, 1) != 0 || pcap_activate(p) < 0) {
        pcap_close(p);
        return nullptr;
    }
    if (pcap_datalink(p) != DLT_EN10MB) {
        *notEthernet = true;
        pcap_close(p);
        return nullptr;
    }
    closeOnExec(pcap_fileno(p));
    return p;
}

// libnet's link socket is AF_PACKET for every protocol and bound to no interface: without a filter
// the kernel would queue every frame of every adapter on it, and nothing ever reads them.
bool acceptNothing(int fd)
{
    struct sock_filter reject[] = {BPF_STMT(BPF_RET | BPF_K, 0)};
    struct sock_fprog program;
    program.len = 1;
    program.filter = reject;
    if (::setsockopt(fd, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program) != 0)
        return false;
    // Frames queued between the socket's creation and the filter.
    char buf[64];
    while (::recv(fd, buf, sizeof buf, MSG_DONTWAIT | MSG_TRUNC) >= 0) {
    }
    return true;
}

// A send handle on name, or a line saying why the adapter is left out of the commands.
bool openSend(const std::string &name, SendHandle *out, std::string *problem)
{
    char errbuf[LIBNET_ERRBUF_SIZE] = {0};
    libnet_t *l = libnet_init(LIBNET_LINK_ADV, name.c_str(), errbuf);
    if (!l) {
        *problem = "libnet init error:" + std::string(errbuf) + " (adapter " + name + " left out of the layer-2 commands)";
        return false;
    }
    const int fd = libnet_getfd(l);
    closeOnExec(fd);
    if (!acceptNothing(fd)) {
        *problem = "Adapter " + name + " left out of the layer-2 commands: no receive filter on its send socket: "
            + std::strerror(errno);
        libnet_destroy(l);
        return false;
    }
    struct libnet_ether_addr *hw = libnet_get_hwaddr(l);
    if (!hw) {
        *problem = "Adapter " + name + " left out of the layer-2 commands: no hardware address";
        libnet_destroy(l);
        return false;
    }
    out->name = name;
    out->handle = l;
    std::memcpy(out->mac.data(), hw->ether_addr_octet, out->mac.size());
    return true;
}

} // namespace

OpenedAdapters openAll()
{
    OpenedAdapters opened;
    std::vector<std::string> adapters;
    std::string error;
    if (!platform::captureAdapterNames(adapters, &error)) {
        std::fprintf(stderr, "Error in pcap_findalldevs: %s\n", error.c_str());
        opened.captureResult = RC_CLIENT;
        return opened;
    }
    for (const std::string &name : adapters) {
        bool notEthernet = false;
        pcap_t *p = openCapture(name, &notEthernet);
        if (notEthernet) {
            std::fprintf(stderr, "\nThis program works only on Ethernet networks.\n");
            continue;
        }
        if (!p) {
            opened.captureResult = RC_CLIENT;
            break;
        }
        // The filter names no IP address, so the adapter's netmask plays no part.
        struct bpf_program prog;
        if (pcap_compile(p, &prog, kFilter, 1, PCAP_NETMASK_UNKNOWN) < 0) {
            std::fprintf(stderr, "\nUnable to compile the packet filter. Check the syntax.\n");
            pcap_close(p);
            opened.captureResult = RC_CLIENT;
            break;
        }
        const int set = pcap_setfilter(p, &prog);
        pcap_freecode(&prog);
        if (set < 0) {
            std::fprintf(stderr, "\nError setting the filter.\n");
            pcap_close(p);
            opened.captureResult = RC_CLIENT;
            break;
        }
        opened.captureHandles.push_back(p);
        opened.captureNames.push_back(name);

        SendHandle send;
        std::string problem;
        if (openSend(name, &send, &problem))
            opened.sendHandles.push_back(std::move(send));
        else
            opened.sendProblems.push_back(problem);
    }
    return opened;
}

bool openThenDrop(std::string *error)
{
    OpenedAdapters opened = openAll();
    std::lock_guard<std::mutex> lock(gKeptMutex);
    if (gKept) {
        // A second start step in one process: the first one's handles are not taken over twice.
        for (SendHandle &send : gKept->sendHandles)
            closeSend(send);
        for (pcap_t *p : gKept->captureHandles)
            pcap_close(p);
    }
    gKept = std::move(opened);
    if (::geteuid() == 0) {
        gDropOutcome = "running as root: capabilities kept";
        return true;
    }
    if (!privileges::dropAllCapabilities(error)) {
        gDropOutcome.clear();
        return false;
    }
    gDropOutcome = "every capability dropped once the adapters were open";
    return true;
}

OpenedAdapters take()
{
    {
        std::lock_guard<std::mutex> lock(gKeptMutex);
        if (gKept) {
            OpenedAdapters kept = std::move(*gKept);
            gKept.reset();
            return kept;
        }
    }
    return openAll();
}

std::string dropOutcome()
{
    std::lock_guard<std::mutex> lock(gKeptMutex);
    return gDropOutcome;
}

void closeSend(SendHandle &send)
{
    if (send.handle)
        libnet_destroy(send.handle);
    send.handle = nullptr;
}

} // namespace adapteropen
