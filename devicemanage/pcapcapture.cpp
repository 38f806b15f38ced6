// libpcap capture of the private frames and their dispatch to the device manager.
#include "devicemanage/pcapcapture.h"

#include "core/logger_iface.h"
#include "core/resultcode.h"
#include "devicemanage/devicemanage.h"
#include "devicemanage/l2frame.h"
#include "platform/netif.h"

#include <pcap.h>

#include <cstdio>
#include <cstring>
#include <system_error>

namespace {

const char kFilter[] = "ether proto 0x8A9A";

// Opens one adapter as the capture needs it; nullptr (and an empty handle list entry) on failure.
pcap_t *openAdapter(const std::string &name, bool *notEthernet)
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
    return p;
}

} // namespace

CPcapCapture::~CPcapCapture()
{
    stopCapture();
}

int CPcapCapture::openAdapters()
{
    std::vector<std::string> adapters;
    std::string error;
    if (!platform::captureAdapterNames(adapters, &error)) {
        std::fprintf(stderr, "Error in pcap_findalldevs: %s\n", error.c_str());
        return RC_CLIENT;
    }
    for (const std::string &name : adapters) {
        bool notEthernet = false;
        pcap_t *p = openAdapter(name, &notEthernet);
        if (notEthernet) {
            std::fprintf(stderr, "\nThis program works only on Ethernet networks.\n");
            continue;
        }
        if (!p)
            return RC_CLIENT;
        // The filter names no IP address, so the adapter's netmask plays no part.
        struct bpf_program prog;
        if (pcap_compile(p, &prog, kFilter, 1, PCAP_NETMASK_UNKNOWN) < 0) {
            std::fprintf(stderr, "\nUnable to compile the packet filter. Check the syntax.\n");
            pcap_close(p);
            return RC_CLIENT;
        }
        const int set = pcap_setfilter(p, &prog);
        pcap_freecode(&prog);
        if (set < 0) {
            std::fprintf(stderr, "\nError setting the filter.\n");
            pcap_close(p);
            return RC_CLIENT;
        }
        handles.push_back(p);
        names.push_back(name);
    }
    CDeviceManage::getInstance()->setAdapterNames(names);
    return 0;
}

void CPcapCapture::startCapture()
{
    for (size_t i = threads.size(); i < handles.size(); ++i) {
        try {
            threads.emplace_back(&CPcapCapture::captureThread, handles[i], names[i]);
        } catch (const std::system_error &e) {
            // The client runs on without this adapter's announces rather than ending.
            ZLOG_ERROR("Capture on " << names[i] << " not started: " << e.what());
            threads.emplace_back();
        }
    }
}

void CPcapCapture::stopCapture()
{
    for (pcap_t *p : handles)
        pcap_breakloop(p);
    for (std::thread &t : threads) {
        if (t.joinable())
            t.join();
    }
    for (pcap_t *p : handles)
        pcap_close(p);
    threads.clear();
    names.clear();
    handles.clear();
}

void CPcapCapture::captureThread(pcap_t *handle, std::string name)
{
    char user[128] = {0};
    std::strncpy(user, name.c_str(), sizeof user - 1);
    pcap_loop(handle, -1, &CPcapCapture::onPacket, reinterpret_cast<u_char *>(user));
}

void CPcapCapture::onPacket(unsigned char *, const struct pcap_pkthdr *header, const unsigned char *bytes)
{
    if (!header || !bytes)
        return;
    const size_t len = header->caplen;
    switch (l2frame::privSubType(bytes, len)) {
    case l2frame::PRIV_DEV_ANNOUNCE: {
        DISCOVERED_DEVICE_S rec;
        if (l2frame::decodeAnnounce(bytes, len, int64_t(header->ts.tv_sec), rec))
            CDeviceManage::getInstance()->newDeviceFound(rec);
        break;
    }
    case l2frame::PRIV_CMD_RESP: {
        l2frame::CmdReply reply;
        if (!l2frame::decodeReply(bytes, len, reply))
            break;
        std::printf("recv [%s] reply: %d %d %d\n", reply.mac.c_str(), reply.result, reply.extra1, reply.extra2);
        std::fflush(stdout);
        CDeviceManage::getInstance()->getModifyNetResp(reply.mac, reply.refused);
        break;
    }
    default:
        break;
    }
}
