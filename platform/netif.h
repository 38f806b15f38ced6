// The machine's network interfaces as the capture needs them: which ones are Ethernet adapters to
// listen on.
#pragma once

#include <string>
#include <vector>

namespace platform {

struct NetInterface {
    std::string name;
    bool ethernet = false; // hardware type Ethernet (bridges, taps, veths and dummies are too)
    bool up = false;
    bool loopback = false;
};

// Every interface of this network namespace, in index order, asked of the kernel (not of /sys, which
// may show another namespace's). False with *error set when they cannot be listed.
bool listInterfaces(std::vector<NetInterface> &out, std::string *error);

// The adapters the client captures and sends on: Ethernet, up, not loopback.
bool isCaptureAdapter(const NetInterface &itf);

// Names of the capture adapters, in index order; false with *error set when listing fails.
bool captureAdapterNames(std::vector<std::string> &out, std::string *error);

} // namespace platform
