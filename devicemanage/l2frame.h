// The private layer-2 protocol (EtherType 0x8A9A): pure decoders for what devices send and builders
// for the commands the client sends. No I/O here: capture and commands both call these.
#pragma once

#include "capture/captureproto.h"
#include "core/records.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace l2frame {

// The numbers the capture program checks frames against: one definition for both sides.
constexpr uint16_t PRIV_ETHER_TYPE = captureproto::kEtherType;
constexpr uint16_t PRIV_DEV_ANNOUNCE = captureproto::kAnnounce;
constexpr uint16_t PRIV_SET_NETINFO = captureproto::kSetNetInfo;
constexpr uint16_t PRIV_SET_PASSWD = captureproto::kSetPasswd;
constexpr uint16_t PRIV_CMD_RESP = captureproto::kCommandReply;

constexpr size_t kEthHeaderLen = 14;
constexpr size_t kSetNetInfoLen = captureproto::kSetNetInfoLen;
constexpr size_t kSetPasswdLen = captureproto::kSetPasswdLen;

using MacBytes = std::array<uint8_t, 6>;

// One command reply as the capture reads it.
struct CmdReply {
    std::string mac;      // sender, from the Ethernet source address
    bool refused = false; // result byte not 0
    uint8_t result = 0;   // byte 16
    uint8_t extra1 = 0;   // byte 17, only printed
    uint8_t extra2 = 0;   // byte 18, only printed
};

// "aa:bb:cc:dd:ee:ff", lower case.
std::string macText(const uint8_t *bytes);
// The same 17 characters written to out, without a terminating NUL.
void writeMacText(const uint8_t *bytes, char out[17]);

// The sub-type of a private frame (big-endian bytes 14-15); 0 when the frame is shorter than its
// header or carries another EtherType.
uint16_t privSubType(const uint8_t *frame, size_t len);

// The dotted decimal text of a 4-byte address, written to out without a terminating NUL; its length.
size_t ipText(const uint8_t *bytes, char out[15]);

// An announce read in place: the pointers and texts refer to the captured frame, which must outlive
// the view. Nothing is copied, so a device that announces again can be matched without a string built.
struct AnnounceView {
    const uint8_t *mac = nullptr; // 6 bytes
    const uint8_t *ip = nullptr;  // 4 bytes
    std::string_view serial, model, name, deviceTime, dynamicFactor;
    int64_t lastSeen = 0;
};

// Reads an announce in place, by the rules of decodeAnnounce; false (out untouched) where it fails.
bool viewAnnounce(const uint8_t *frame, size_t len, int64_t captureSeconds, AnnounceView &out);

// The record decodeAnnounce gives for the frame the view was read from.
void fillAnnounce(const AnnounceView &view, DISCOVERED_DEVICE_S &out);

// Decodes an announce captured at captureSeconds. False (out untouched) when the frame is not an
// announce or too short to hold the device's MAC and address; texts stop at their NUL byte or at the
// end of the captured bytes, so a short or unterminated frame never reads past what was captured.
bool decodeAnnounce(const uint8_t *frame, size_t len, int64_t captureSeconds, DISCOVERED_DEVICE_S &out);

// Decodes a command reply; false when the frame is not one or lacks its result byte. Bytes 17 and 18
// read as 0 when they were not captured.
bool decodeReply(const uint8_t *frame, size_t len, CmdReply &out);

// Strict dotted decimal "a.b.c.d", each part 1-3 decimal digits up to 255 (a leading zero is still
// decimal). No name lookup, no octal or hex, nothing around the address.
bool parseIpv4Strict(const std::string &text, std::array<uint8_t, 4> &out);

// The 128-byte set-network frame. passwdHash is md5Hex of the password. An empty address text goes
// out as FF FF FF FF, and so does a DNS text that is no address while IsDNS is 0; any other text that
// is not a strict address makes the build fail (false, out emptied): no frame with a guessed address.
bool buildSetNetInfo(const MacBytes &dst, const MacBytes &src, const std::string &user,
                     const std::string &passwdHash, const SW_NET_INFO_S &net, std::vector<uint8_t> &out);

// The 104-byte change-password frame; the hashes are md5Hex texts.
std::vector<uint8_t> buildSetPasswd(const MacBytes &dst, const MacBytes &src, const std::string &user,
                                    const std::string &oldHash, const std::string &newHash);

} // namespace l2frame
