// Decoders and builders of the private layer-2 frames.
#include "devicemanage/l2frame.h"

#include <cstring>

namespace l2frame {

namespace {

// Byte offsets into a captured announce, counted from the start of the Ethernet header. Only the
// MAC and the address are guaranteed by kAnnounceMinLen; every text field from kSerialAt on may
// lie partly or wholly past a short capture.
constexpr size_t kAnnounceMacAt = 16;
constexpr size_t kAnnounceIpAt = 24;
constexpr size_t kAnnounceMinLen = 28; // header, MAC, two spare bytes and the address
constexpr size_t kSerialAt = 28;
constexpr size_t kModelAt = 60;
constexpr size_t kNameAt = 92;
constexpr size_t kTimeAt = 156;
constexpr size_t kFactorAt = 180;
constexpr size_t kUserLen = 16;
constexpr size_t kHashLen = 32;

// The NUL-terminated text at offset, bounded by the captured length.
std::string_view textAt(const uint8_t *frame, size_t len, size_t offset)
{
    // An offset at or past the end yields an empty view, so a field that was not captured reads as
    // "" rather than out of bounds.
    if (offset >= len)
        return std::string_view();
    const auto *begin = reinterpret_cast<const char *>(frame + offset);
    // memchr searches only the captured bytes after offset. A text with no NUL runs to the end of
    // the capture instead of beyond it.
    const void *nul = std::memchr(begin, 0, len - offset);
    const size_t n = nul ? size_t(static_cast<const char *>(nul) - begin) : len - offset;
    return std::string_view(begin, n);
}

// Writes the 16-byte private header: destination, source, the EtherType and the sub-type, both
// big-endian.
void putHeader(uint8_t *p, const MacBytes &dst, const MacBytes &src, uint16_t subType)
{
    std::memcpy(p, dst.data(), 6);
    std::memcpy(p + 6, src.data(), 6);
    p[12] = uint8_t(PRIV_ETHER_TYPE >> 8);
    p[13] = uint8_t(PRIV_ETHER_TYPE & 0xff);
    p[14] = uint8_t(subType >> 8);
    p[15] = uint8_t(subType & 0xff);
}

// Copies at most room bytes of text; the rest stays as it was (zero).
void putText(uint8_t *p, const std::string &text, size_t room)
{
    // The frame is zero-filled beforehand, so a shorter text ends in zeros. A text of room bytes
    // or more is cut at room and carries no terminating NUL.
    std::memcpy(p, text.data(), text.size() < room ? text.size() : room);
}

// The address of a strict text; FF FF FF FF for an empty one, or for a bad one in a field the device
// ignores (the frame then stays what it always was). A bad text in a used field: false.
bool putAddress(uint8_t *p, const std::string &text, bool used)
{
    // The address is parsed into a local first, so p is written only once the outcome is known; a
    // rejected text leaves the frame bytes untouched.
    std::array<uint8_t, 4> a{};
    if (!parseIpv4Strict(text, a)) {
        if (used && !text.empty())
            return false;
        a = {0xff, 0xff, 0xff, 0xff};
    }
    std::memcpy(p, a.data(), 4);
    return true;
}

} // namespace

void writeMacText(const uint8_t *bytes, char out[17])
{
    // Each byte becomes two lower-case hex digits at out[i*3], with a colon after every byte but
    // the last: 6*3-1 = 17 characters.
    static const char hex[] = "0123456789abcdef";
    for (int i = 0; i < 6; ++i) {
        out[i * 3] = hex[bytes[i] >> 4];
        out[i * 3 + 1] = hex[bytes[i] & 0x0f];
        if (i < 5)
            out[i * 3 + 2] = ':';
    }
}

std::string macText(const uint8_t *bytes)
{
    // Sized to the 17 characters writeMacText fills; the ':' fill is overwritten by its
    // separators.
    std::string out(17, ':');
    writeMacText(bytes, &out[0]);
    return out;
}

uint16_t privSubType(const uint8_t *frame, size_t len)
{
    if (!frame || len < 16)
        return 0;
    // Bytes 12-13 are the EtherType, read big-endian and compared with the private type.
    if (((frame[12] << 8) | frame[13]) != PRIV_ETHER_TYPE)
        return 0;
    return uint16_t((frame[14] << 8) | frame[15]);
}

size_t ipText(const uint8_t *bytes, char out[15])
{
    size_t n = 0;
    for (int i = 0; i < 4; ++i) {
        if (i > 0)
            out[n++] = '.';
        const unsigned v = bytes[i];
        if (v >= 100)
            out[n++] = char('0' + v / 100);
        if (v >= 10)
            out[n++] = char('0' + v / 10 % 10);
        out[n++] = char('0' + v % 10);
    }
    return n;
}

bool viewAnnounce(const uint8_t *frame, size_t len, int64_t captureSeconds, AnnounceView &out)
{
    // Requires kAnnounceMinLen bytes so that the 6 MAC bytes at 16 and the 4 address bytes at 24
    // lie inside the capture.
    if (privSubType(frame, len) != PRIV_DEV_ANNOUNCE || len < kAnnounceMinLen)
        return false;
    out.mac = frame + kAnnounceMacAt;
    out.ip = frame + kAnnounceIpAt;
    out.serial = textAt(frame, len, kSerialAt);
    out.model = textAt(frame, len, kModelAt);
    out.name = textAt(frame, len, kNameAt);
    out.deviceTime = textAt(frame, len, kTimeAt);
    out.dynamicFactor = textAt(frame, len, kFactorAt);
    out.lastSeen = captureSeconds;
    return true;
}

void fillAnnounce(const AnnounceView &view, DISCOVERED_DEVICE_S &out)
{
    // Filled in a local and moved in at the end, so out changes in one step.
    DISCOVERED_DEVICE_S rec;
    std::memcpy(rec.macBytes.data(), view.mac, 6);
    rec.mac = macText(view.mac);
    char ip[15];
    // ip holds no NUL, so the length from ipText bounds the copy.
    rec.ip.assign(ip, ipText(view.ip, ip));
    rec.serial = std::string(view.serial);
    rec.model = std::string(view.model);
    rec.name = std::string(view.name);
    rec.deviceTime = std::string(view.deviceTime);
    rec.dynamicFactor = std::string(view.dynamicFactor);
    rec.added = 0;
    rec.lastSeen = view.lastSeen;
    out = std::move(rec);
}

bool decodeAnnounce(const uint8_t *frame, size_t len, int64_t captureSeconds, DISCOVERED_DEVICE_S &out)
{
    AnnounceView view;
    if (!viewAnnounce(frame, len, captureSeconds, view))
        return false;
    fillAnnounce(view, out);
    return true;
}

bool decodeReply(const uint8_t *frame, size_t len, CmdReply &out)
{
    if (privSubType(frame, len) != PRIV_CMD_RESP || len < 17)
        return false;
    // Bytes 6-11, the Ethernet source address, identify the replying device.
    out.mac = macText(frame + 6);
    out.result = frame[16];
    out.refused = frame[16] != 0;
    out.extra1 = len > 17 ? frame[17] : 0;
    out.extra2 = len > 18 ? frame[18] : 0;
    return true;
}

bool parseIpv4Strict(const std::string &text, std::array<uint8_t, 4> &out)
{
    std::array<uint8_t, 4> parts{};
    size_t pos = 0;
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            if (pos >= text.size() || text[pos] != '.')
                return false;
            ++pos;
        }
        unsigned value = 0;
        size_t digits = 0;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && digits < 4) {
            value = value * 10 + unsigned(text[pos] - '0');
            ++pos;
            ++digits;
        }
        if (digits == 0 || digits > 3 || value > 255)
            return false;
        parts[size_t(i)] = uint8_t(value);
    }
    if (pos != text.size())
        return false;
    out = parts;
    return true;
}

bool buildSetNetInfo(const MacBytes &dst, const MacBytes &src, const std::string &user,
                     const std::string &passwdHash, const SW_NET_INFO_S &net, std::vector<uint8_t> &out)
{
    std::vector<uint8_t> f(kSetNetInfoLen, 0);
    uint8_t *p = f.data();
    putHeader(p, dst, src, PRIV_SET_NETINFO);
    putText(p + 16, user, kUserLen);
    putText(p + 32, passwdHash, kHashLen);
    // Only the low byte of each flag goes into the frame.
    p[64] = uint8_t(net.IsDHCP & 0xff);
    p[65] = uint8_t(net.IsDNS & 0xff);
    p[66] = 0x0b; // fixed 11, low byte first
    p[67] = 0x00;
    // The DNS address is strict only when IsDNS is set. The first bad address stops the build, and
    // out is emptied rather than left holding an older frame.
    if (!putAddress(p + 68, net.Ip, true) || !putAddress(p + 72, net.NetMask, true)
        || !putAddress(p + 76, net.GateWay, true) || !putAddress(p + 80, net.DNS, net.IsDNS != 0)) {
        out.clear();
        return false;
    }
    out = std::move(f);
    return true;
}

std::vector<uint8_t> buildSetPasswd(const MacBytes &dst, const MacBytes &src, const std::string &user,
                                    const std::string &oldHash, const std::string &newHash)
{
    std::vector<uint8_t> f(kSetPasswdLen, 0);
    uint8_t *p = f.data();
    putHeader(p, dst, src, PRIV_SET_PASSWD);
    putText(p + 16, user, kUserLen);
    putText(p + 32, oldHash, kHashLen);
    putText(p + 64, newHash, kHashLen);
    return f;
}

} // namespace l2frame
