// Subnet arithmetic and the input checks of the layer-2 network pages (one device, or consecutive
// addresses for a batch), free of widgets so they are tested from tables; the dialog calls them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace netplan {

// Addresses are 32-bit values in host order: "a.b.c.d" is a·2^24 + b·2^16 + c·2^8 + d.
// The text must have passed isValidIp; anything else reads as the parts it has.
uint32_t ipValue(const std::string &text);
// "a.b.c.d", most significant byte first.
std::string ipText(uint32_t value);
uint32_t networkAddress(uint32_t ip, uint32_t mask);
uint32_t broadcastAddress(uint32_t ip, uint32_t mask);
bool sameSubnet(uint32_t a, uint32_t b, uint32_t mask);

// The field a refused input is shown at.
enum class Field { None, Start, Ip, Mask, Gateway, Step, User, Password };

// The first check an input fails: the field and the message's source text, translated by the page
// under the context "CCommonDlg". field None means the input passed.
struct Refusal {
    Field field = Field::None;
    const char *message = nullptr;
    bool ok() const { return field == Field::None; }
};

// One device's new settings, as typed.
struct NetInput {
    std::string ip;
    std::string mask;
    std::string gateway;
    std::string user;
    std::string password;
};

Refusal checkNetwork(const NetInput &in);

// A batch: the start address, the mask, the step text, the gateway, the login, and the number of
// devices.
struct BatchInput {
    std::string start;
    std::string mask;
    std::string step;
    std::string gateway;
    std::string user;
    std::string password;
    int count = 0;
};

// Either a refusal, or one address per device in order: start, start + step, ... Every planned address
// lies strictly between the network and the broadcast address and differs from the gateway.
struct BatchPlan {
    Refusal refusal;
    std::vector<std::string> addresses;
};

BatchPlan planBatch(const BatchInput &in);

} // namespace netplan
