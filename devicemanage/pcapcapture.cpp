// libpcap capture of the private frames and their dispatch to the device manager.
#include "devicemanage/pcapcapture.h"

#include "core/logger_iface.h"
#include "core/resultcode.h"
#include "devicemanage/adapteropen.h"
#include "devicemanage/devicemanage.h"
#include "devicemanage/l2frame.h"

#include <pcap.h>

#include <cstdio>
#include <cstring>
#include <system_error>

CPcapCapture::~CPcapCapture()
{
    // Breaking and joining the loops here keeps a joinable std::thread from being destroyed, which
    // would call std::terminate.
    stopCapture();
}

int CPcapCapture::openAdapters()
{
    adapteropen::OpenedAdapters opened = adapteropen::take();
    // Closed by stopCapture whatever the result, like the handles a failed open leaves behind.
    handles.insert(handles.end(), opened.captureHandles.begin(), opened.captureHandles.end());
    names.insert(names.end(), opened.captureNames.begin(), opened.captureNames.end());
    for (const std::string &problem : opened.sendProblems)
        ZLOG_ERROR(problem);
    std::string sendNames;
    for (const adapteropen::SendHandle &send : opened.sendHandles)
        sendNames += (sendNames.empty() ? "" : " ") + send.name;
    // The send handles reach the device manager even when capture opening failed, so layer-2
    // commands can still go out.
    CDeviceManage::getInstance()->setSendHandles(std::move(opened.sendHandles));
    if (opened.captureResult != RC_OK)
        return opened.captureResult;
    std::string captureNames;
    for (const std::string &name : names)
        captureNames += (captureNames.empty() ? "" : " ") + name;
    ZLOG_INFO("Adapters open: capture on [" << captureNames << "], layer-2 commands on [" << sendNames << "]");
    return RC_OK;
}

void CPcapCapture::startCapture()
{
    // Starting at threads.size() keeps threads[i] paired with handles[i]. A repeated call starts
    // threads only for handles that have none yet.
    for (size_t i = threads.size(); i < handles.size(); ++i) {
        try {
            threads.emplace_back(&CPcapCapture::captureThread, handles[i], names[i]);
        } catch (const std::system_error &e) {
            // The client runs on without this adapter's announces rather than ending.
            ZLOG_ERROR("Capture on " << names[i] << " not started: " << e.what());
            // An empty thread keeps the index pairing; it is not joinable, so stopCapture skips
            // it.
            threads.emplace_back();
        }
    }
}

void CPcapCapture::stopCapture()
{
    // Each loop is broken before the joins and the handles are closed only after them, so no
    // handle is closed while its pcap_loop still runs.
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
    // The adapter name goes to pcap_loop as its user data, cut to 127 characters and always
    // NUL-terminated.
    std::strncpy(user, name.c_str(), sizeof user - 1);
    // A count of -1 loops until pcap_breakloop or an error ends it.
    pcap_loop(handle, -1, &CPcapCapture::onPacket, reinterpret_cast<u_char *>(user));
}

void CPcapCapture::onPacket(unsigned char *, const struct pcap_pkthdr *header, const unsigned char *bytes)
{
    if (!header || !bytes)
        return;
    // caplen is the number of bytes actually captured, not the length on the wire, so the
    // decoders' bounds checks work on what is really in bytes.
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
        // Flushed at once so that each reply line appears even when stdout is buffered.
        std::fflush(stdout);
        CDeviceManage::getInstance()->getModifyNetResp(reply.mac, reply.refused);
        break;
    }
    default:
        break;
    }
}
