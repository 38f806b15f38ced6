// Fuzz target: any captured frame through the announce and reply decoders of the private layer-2
// protocol, as the capture hands them over (any length, any sub-type).
#include "devicemanage/l2frame.h"
#include "fuzz/fuzzcheck.h"

#include <cstring>

namespace {

// A decoded text is the frame's bytes from its offset up to the first NUL or the end of the capture.
void checkText(const uint8_t *data, size_t size, size_t offset, const std::string &text)
{
    if (offset >= size) {
        FUZZ_CHECK(text.empty());
        return;
    }
    FUZZ_CHECK(text.size() <= size - offset);
    FUZZ_CHECK(std::memcmp(text.data(), data + offset, text.size()) == 0);
    FUZZ_CHECK(offset + text.size() == size || data[offset + text.size()] == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const uint16_t subType = l2frame::privSubType(data, size);
    FUZZ_CHECK(size >= 16 || subType == 0);

    const int64_t captured = 1700000000;
    DISCOVERED_DEVICE_S dev;
    const bool announce = l2frame::decodeAnnounce(data, size, captured, dev);
    FUZZ_CHECK(announce == (subType == l2frame::PRIV_DEV_ANNOUNCE && size >= 28));
    if (announce) {
        FUZZ_CHECK(dev.mac.size() == 17);
        FUZZ_CHECK(std::memcmp(dev.macBytes.data(), data + 16, 6) == 0);
        std::array<uint8_t, 4> ip{};
        FUZZ_CHECK(l2frame::parseIpv4Strict(dev.ip, ip));
        FUZZ_CHECK(std::memcmp(ip.data(), data + 24, 4) == 0);
        checkText(data, size, 28, dev.serial);
        checkText(data, size, 60, dev.model);
        checkText(data, size, 92, dev.name);
        checkText(data, size, 156, dev.deviceTime);
        checkText(data, size, 180, dev.dynamicFactor);
        FUZZ_CHECK(dev.lastSeen == captured);
        FUZZ_CHECK(dev.added == 0);
    }

    l2frame::CmdReply reply;
    const bool isReply = l2frame::decodeReply(data, size, reply);
    FUZZ_CHECK(isReply == (subType == l2frame::PRIV_CMD_RESP && size >= 17));
    if (isReply) {
        FUZZ_CHECK(reply.mac == l2frame::macText(data + 6));
        FUZZ_CHECK(reply.refused == (data[16] != 0));
    }
    return 0;
}
