// Opening the adapters while the process still holds the capture capability: every capture handle
// and one layer-2 send handle per adapter, kept until the capture and the device manager take them
// over. Only creating the sockets needs the capability; capturing and sending go on without it.
#pragma once

#include "core/resultcode.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct pcap;
struct libnet_context;

namespace adapteropen {

// A send handle for the layer-2 commands, kept for the client's life. Its socket carries a filter
// that accepts nothing: it only sends, and would otherwise queue every frame of every interface.
struct SendHandle {
    std::string name;
    struct libnet_context *handle = nullptr;
    std::array<uint8_t, 6> mac{}; // the adapter's hardware address, the frames' source
};

// What one open of the adapters gave.
struct OpenedAdapters {
    // RC_OK, or RC_CLIENT when the adapters cannot be listed or any capture adapter cannot be
    // opened or filtered (the handles opened before it are kept, to be closed by the capture).
    int captureResult = RC_OK;
    std::vector<struct pcap *> captureHandles; // activated and filtered, in adapter order
    std::vector<std::string> captureNames;     // parallel to captureHandles
    std::vector<SendHandle> sendHandles;       // the adapters that can send; the others are left out
    std::vector<std::string> sendProblems;     // one line per adapter left out of the commands, for the log
};

// Lists the capture adapters (Ethernet, up, not loopback) and opens each: a capture handle in
// immediate mode with the filter "ether proto 0x8A9A" and a send handle. The capture's messages go to
// standard error as they happen; nothing is logged here (this runs before the logger exists).
OpenedAdapters openAll();

// The start step of a client: openAll, kept for take(); then, unless the effective user is root,
// every capability is dropped and checked gone. Runs while main is the only thread. False, with
// *error set, when the drop did not happen or left something: the client must not go on.
bool openThenDrop(std::string *error);

// What openThenDrop opened, handed over once; a process that skipped it (a test driving the capture
// directly) gets a fresh openAll.
OpenedAdapters take();

// What openThenDrop did with the capabilities, for the log: empty before it ran.
std::string dropOutcome();

// Closes a send handle and empties it.
void closeSend(SendHandle &send);

} // namespace adapteropen
