// Capture of the private layer-2 frames on every Ethernet adapter, one thread per adapter, handing
// announces and command replies to the device manager.
#pragma once

#include "core/resultcode.h"

#include <string>
#include <thread>
#include <vector>

struct pcap;
struct pcap_pkthdr;

class CPcapCapture
{
public:
    CPcapCapture() = default;
    ~CPcapCapture();
    CPcapCapture(const CPcapCapture &) = delete;
    CPcapCapture &operator=(const CPcapCapture &) = delete;

    // Takes over the adapters the start step opened (adapteropen; opened now when it did not run):
    // every capture adapter (Ethernet, up, not loopback) in immediate mode with the filter
    // "ether proto 0x8A9A", and the send handles, which go to the device manager. 0, or RC_CLIENT when
    // the adapters could not be listed or any of them could not be opened or filtered. No adapter at
    // all is 0.
    int openAdapters();
    // One capture thread per opened adapter.
    void startCapture();
    // Breaks every capture loop, joins the threads and closes the adapters; safe to call twice and
    // after a failed openAdapters.
    void stopCapture();

    // The packet handler of every capture thread.
    static void onPacket(unsigned char *user, const struct pcap_pkthdr *header, const unsigned char *bytes);

private:
    static void captureThread(struct pcap *handle, std::string name);

    std::vector<struct pcap *> handles;
    std::vector<std::string> names;
    std::vector<std::thread> threads;
};
