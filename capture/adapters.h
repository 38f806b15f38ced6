// The capture adapters: which interfaces count, and opening one for capture and for sends with a
// filter the kernel holds and nobody can change.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct pcap;
struct libnet_context;

namespace adapters {

// An interface as the listing sees it.
struct Link {
    std::string name;
    unsigned index = 0;
    bool counts = false; // Ethernet, up, not loopback
};

// Every interface, with whether it counts as a capture adapter. False, with *error, when the
// interfaces cannot be listed.
bool listLinks(std::vector<Link> &out, std::string *error);

// The capture ring of libpcap's default size holds too few frames at a burst's rate; the large ring
// is kept for this many adapters, so that one program's kernel memory stays bounded however many
// adapters the machine has.
constexpr unsigned kLargeRings = 8;
constexpr unsigned kLargeRingMiB = 6;

struct Adapter {
    std::string name;
    unsigned index = 0;
    uint8_t mac[6] = {0, 0, 0, 0, 0, 0};
    bool largeRing = false;                // its capture holds the large ring, not libpcap's default
    struct pcap *capture = nullptr;       // activated, filtered, filter locked, non-blocking
    struct libnet_context *send = nullptr; // null when the adapter is left out of the sends
    bool notEthernet = false;              // the capture's link type is not Ethernet
    std::string captureText;               // why the capture failed
    std::string sendText;                  // why the adapter is left out of the sends
};

// Opens name (interface index) for capture, with the large ring when largeRing, and for sends. The
// capture is null, with captureText, when it cannot be opened or its filter cannot be held by the
// kernel and locked.
Adapter open(const std::string &name, unsigned index, bool largeRing);

// Closes both handles.
void close(Adapter &a);

} // namespace adapters
