// The announce frames the layer-2 benchmarks send: one per device number n, each with its own MAC
// (02:00 and n), address (10.x.y.z from n), serial and name, as a switch of the field sends them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

inline std::vector<uint8_t> announceFrame(uint32_t n)
{
    std::vector<uint8_t> f(200, 0);
    std::memset(f.data(), 0xff, 6);
    const uint8_t mac[6] = {0x02, 0x00, uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)};
    std::memcpy(f.data() + 6, mac, 6);
    f[12] = 0x8a, f[13] = 0x9a, f[14] = 0xaa, f[15] = 0x01;
    std::memcpy(f.data() + 16, mac, 6);
    f[24] = 10, f[25] = uint8_t(n >> 16), f[26] = uint8_t(n >> 8), f[27] = uint8_t(n);
    std::snprintf(reinterpret_cast<char *>(f.data()) + 28, 32, "SN%08u", n);
    std::snprintf(reinterpret_cast<char *>(f.data()) + 60, 32, "ZS-2008");
    std::snprintf(reinterpret_cast<char *>(f.data()) + 92, 64, "switch-%u", n);
    std::snprintf(reinterpret_cast<char *>(f.data()) + 156, 24, "2026-12-14 06:00:00");
    std::snprintf(reinterpret_cast<char *>(f.data()) + 180, 20, "0123456789");
    return f;
}
