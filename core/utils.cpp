// Small stateless helpers shared by every subsystem.
#include "core/utils.h"

#include <boost/xpressive/xpressive.hpp>
#include <openssl/evp.h>

#include <cctype>
#include <cstdio>

// An EVP_Digest failure gives an empty string; otherwise each byte becomes two digits, high nibble
// first (byte 0xa3 gives "a3"), and MD5's 16 bytes make 32 characters.
std::string md5Hex(const std::string &text)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    std::string out;
    if (!EVP_Digest(text.data(), text.size(), digest, &len, EVP_md5(), nullptr))
        return out;
    static const char hex[] = "0123456789abcdef";
    out.reserve(len * 2);
    for (unsigned int i = 0; i < len; ++i) {
        out.push_back(hex[digest[i] >> 4]);
        out.push_back(hex[digest[i] & 0x0f]);
    }
    return out;
}

std::string formatUptime(const int64_t &seconds)
{
    // 32-bit arithmetic as the information window has always shown it.
    const int32_t s = static_cast<int32_t>(seconds);
    // For example, 90061 seconds gives 1 day, (90061 - 86400) / 3600 = 1 hour and (3661 - 3600) /
    // 60 = 1 minute, so "1天 1时 1分"; leftover seconds are dropped.
    const int32_t days = s / 86400;
    if (days != 0) {
        const int32_t hours = (s - days * 86400) / 3600;
        const int32_t minutes = (s - days * 86400 - hours * 3600) / 60;
        return std::to_string(days) + "天 " + std::to_string(hours) + "时 " + std::to_string(minutes) + "分";
    }
    // Under a day, 3720 seconds gives "1时2分", with no spaces between the parts.
    const int32_t hours = s / 3600;
    const int32_t minutes = (s - hours * 3600) / 60;
    return std::to_string(hours) + "时" + std::to_string(minutes) + "分";
}

bool isValidIp(const char *text)
{
    if (!text)
        return false;
    using namespace boost::xpressive;
    const sregex re = sregex::compile(
        "(?=(\\b|\\D))(((\\d{1,2})|(1\\d{1,2})|(2[0-4]\\d)|(25[0-5]))\\.){3}"
        "((\\d{1,2})|(1\\d{1,2})|(2[0-4]\\d)|(25[0-5]))(?=(\\b|\\D))");
    return regex_match(std::string(text), re);
}

bool isValidMask(const char *text)
{
    if (!text)
        return false;
    using namespace boost::xpressive;
    const sregex re = sregex::compile(
        "^(254|252|248|240|224|192|128|0)\\.0\\.0\\.0$|^(255\\.(254|252|248|240|224|192|128|0)\\.0\\.0)$|"
        "^(255\\.255\\.(254|252|248|240|224|192|128|0)\\.0)$|"
        "^(255\\.255\\.255\\.(255|254|252|248|240|224|192|128|0))$");
    return regex_match(std::string(text), re);
}

bool parseIpv4(std::string text, uint32_t *value)
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    // The sscanf count is not checked: parts that do not parse stay 0, so "10.1" reads as
    // 10.1.0.0.
    std::sscanf(text.c_str(), "%u.%u.%u.%u", &a, &b, &c, &d);
    if (value)
        *value += (a << 24) + (b << 16) + (c << 8) + d;
    return true;
}

bool gatewayInSubnet(const std::string &ip, const std::string &mask, const std::string &gateway)
{
    // Only this exact spelling is treated as no gateway.
    if (gateway == "0.0.0.0")
        return true;
    uint32_t ipValue = 0, maskValue = 0, gatewayValue = 0;
    parseIpv4(ip, &ipValue);
    parseIpv4(mask, &maskValue);
    parseIpv4(gateway, &gatewayValue);
    return (gatewayValue & maskValue) == (ipValue & maskValue);
}

// Marked for translation: a window shows a name in its language through the context "devTypeNames".
const QString devTypeNames[16] = {
    QStringLiteral(QT_TRANSLATE_NOOP("devTypeNames", "未知设备")),
    QStringLiteral(QT_TRANSLATE_NOOP("devTypeNames", "IPC")),
    QStringLiteral(QT_TRANSLATE_NOOP("devTypeNames", "鱼眼IPC")),
    QStringLiteral(QT_TRANSLATE_NOOP("devTypeNames", "NVR")),
    QStringLiteral(QT_TRANSLATE_NOOP("devTypeNames", "NVR备机")),
    QStringLiteral(QT_TRANSLATE_NOOP("devTypeNames", "DC")),
    QStringLiteral(QT_TRANSLATE_NOOP("devTypeNames", "EC")),
    QStringLiteral(QT_TRANSLATE_NOOP("devTypeNames", "DMC")),
    QStringLiteral(QT_TRANSLATE_NOOP("devTypeNames", "经济型鱼眼IPC")),
    QStringLiteral(QT_TRANSLATE_NOOP("devTypeNames", "新型DMC")),
    QStringLiteral(QT_TRANSLATE_NOOP("devTypeNames", "VMS一体机")),
    QStringLiteral(QT_TRANSLATE_NOOP("devTypeNames", "行业NVR")),
    QStringLiteral(QT_TRANSLATE_NOOP("devTypeNames", "CVS")),
    QStringLiteral(QT_TRANSLATE_NOOP("devTypeNames", "PTZ")),
    QStringLiteral(QT_TRANSLATE_NOOP("devTypeNames", "NVT")),
    QStringLiteral(QT_TRANSLATE_NOOP("devTypeNames", "EC")),
};

QString devTypeName(int code)
{
    // The bounds match the table's 16 entries.
    if (code < 0 || code >= 16)
        return QString();
    return devTypeNames[code];
}

std::string normalizedMac(const std::string &mac)
{
    std::string hex;
    for (char c : mac) {
        // Separators are skipped wherever they stand, and any other character returns the text
        // unchanged.
        if (std::isxdigit(static_cast<unsigned char>(c)))
            hex.push_back(char(std::tolower(static_cast<unsigned char>(c))));
        else if (c != ':' && c != '-' && c != '.')
            return mac;
    }
    // For "AABB.CCDD.EEFF" hex is "aabbccddeeff", 12 digits; eleven or thirteen return the input.
    if (hex.size() != 12)
        return mac;
    std::string out;
    // i runs 0, 2, ..., 10, six pairs, with a colon before every pair but the first.
    for (size_t i = 0; i < 12; i += 2) {
        if (i)
            out.push_back(':');
        out.append(hex, i, 2);
    }
    return out;
}
