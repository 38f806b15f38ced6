// The plain records that carry devices through the whole client: discovered devices, managed
// switches, their login state, their ports and the network settings an operator asks for.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct DISCOVERED_DEVICE_S {
    std::string mac;            // 17 lower-case characters, "aa:bb:cc:dd:ee:ff"; key of the discovered list
    std::string ip;             // key of the added list (through ADDED_DEVICE_S::dev)
    std::string netmask;
    std::string gateway;
    std::string dns;
    std::string serial;
    std::string name;
    std::string model;
    std::string deviceTime;
    std::string dynamicFactor;
    int32_t topoPriority = 50;
    int32_t added = 0;
    int64_t lastSeen = 0;       // seconds since the epoch, from the capture header
    std::array<uint8_t, 6> macBytes{};
    int32_t isDhcp = 0;
    int32_t isDns = 0;

    // The default constructor is not explicit, so records holding one can still be made with {}.
    DISCOVERED_DEVICE_S() = default;
    explicit DISCOVERED_DEVICE_S(std::string mac_, std::string ip_ = std::string(),
                                 std::string serial_ = std::string(), std::string model_ = std::string())
        : mac(std::move(mac_)), ip(std::move(ip_)), serial(std::move(serial_)), model(std::move(model_))
    {
    }

    // Only what tables show takes part: a device that merely announces again compares equal.
    bool operator==(const DISCOVERED_DEVICE_S &other) const
    {
        return ip == other.ip && mac == other.mac && serial == other.serial && model == other.model
            && name == other.name && added == other.added;
    }
    bool operator!=(const DISCOVERED_DEVICE_S &other) const { return !(*this == other); }
};

struct SW_AUTH_INFO_S {
    std::string username;
    std::string password;       // md5Hex of the password, never the password itself
    std::string nonce;
    std::string realm;
    std::string qop;
    int32_t nc = 0;
    std::string cnonce;
    int32_t loginState = 0;     // 0 offline or network error, 1 logged in, 2 credentials rejected
    // With loginState 2: what the switch answered, 60093 (the pair refused) or 60094 (this computer
    // locked out); 0 where that is not known. Kept in localconf.ini with the entry, so a refusal outlives
    // a restart.
    int32_t refusal = 0;
};

// Why a path may not send a managed switch's stored pair by itself; the device manager decides it
// (CDeviceManage::loginDecision) and every window tells it with the one text of its cause.
enum class LoginCause {
    None,       // nothing holds the pair back
    PairRefused, // the switch refused the stored pair (60093)
    Refused,    // the switch refused the login without saying why (60092 and the like)
    LockedOut,  // the switch locked this computer out (60094); whether it has lifted the lock, the
                // client cannot tell
    ListUnsaved, // the pair is the one localconf.ini held at start and the list cannot be saved: a
                 // refusal would not be kept, so each start would send it again
};

struct PORT_INFO_S {
    int32_t PortId = 0;
    std::string PortName;
    int32_t BondType = 0;
    int32_t PortType = 0;
    int32_t IsUpLink = 0;
    int32_t IsBondSupport = 0;
    int32_t IsPoeSupport = 0;
};

struct ADDED_DEVICE_S {
    std::string devName;
    SW_AUTH_INFO_S auth;
    DISCOVERED_DEVICE_S dev;
    std::vector<PORT_INFO_S> ports;
    // Neither is saved. nameUnset: the name the operator gave has not reached the switch (the add found
    // no switch to give it to, or the switch did not take it); the switch's own name replaces it when the
    // switch next answers.
    bool nameUnset = false;
    // The user name and password hash the operator typed in this run and the switch refused at the add:
    // while these are the stored pair, a refusal of the stored pair is that of a typed one.
    std::pair<std::string, std::string> refusedTypedPair;
    // The pair in auth is the one localconf.ini held at start, not yet accepted from a login typed in
    // this run: while the switch list cannot be saved, no pass sends it (a refusal would not be kept).
    bool pairFromFile = false;
    // Not saved either: the network settings in dev (DHCP, mask, gateway, static DNS) are the switch's as
    // read in this run. Until then they are what the add typed or the file held, which the switch may
    // never have had.
    bool settingsRead = false;
    // Not saved either: the MAC of another device that the last read at the entry's address reached (lower
    // case, colons); empty once a read finds the listed switch there again.
    std::string otherMac;
};

struct SW_NET_INFO_S {
    int32_t IsDHCP = 0;
    std::string Ip;
    std::string NetMask;
    std::string GateWay;
    int32_t IsDNS = 0;
    std::string DNS;
    int32_t Vlan = 0;
};
