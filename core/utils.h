// Small stateless helpers shared by every subsystem: password hashes, address checks, uptime text,
// device-type names.
#pragma once

#include <QString>

#include <cstdint>
#include <string>

// MD5 of all bytes of text as 32 lower-case hex digits.
std::string md5Hex(const std::string &text);

// mac in one spelling, lower case with colons ("aa:bb:cc:dd:ee:ff"), from any of "AA-BB-...",
// "aabb.ccdd.eeff" or twelve bare hex digits; a text that is no MAC comes back as it is.
std::string normalizedMac(const std::string &mac);

// "1天 2时 3分", or "2时3分" under a day; UTF-8.
std::string formatUptime(const int64_t &seconds);

// Whole-text dotted IPv4 address (leading zeros in two-digit parts allowed, as the dialogs always did).
bool isValidIp(const char *text);
// Whole-text contiguous netmask, 0.0.0.0 to 255.255.255.255.
bool isValidMask(const char *text);
// Adds the value of "a.b.c.d" to *value (missing parts count as 0); always true.
bool parseIpv4(std::string text, uint32_t *value);
// Whether gateway lies in the subnet of ip and mask; 0.0.0.0 names no gateway and always does.
bool gatewayInSubnet(const std::string &ip, const std::string &mask, const std::string &gateway);

// Display names of the device types 0..15 of linked devices.
extern const QString devTypeNames[16];
// The name for code, or an empty text for a code outside the table.
QString devTypeName(int code);
