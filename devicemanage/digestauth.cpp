// HTTP Digest for the switches: the password entering HA1 is already its MD5 hex text.
#include "devicemanage/digestauth.h"

#include "core/resultcode.h"
#include "core/utils.h"

#include <cstdint>
#include <cstdio>

const char *const kDigestClientNonce = "0123456789";

std::string buildDigestAuthorization(const SW_AUTH_INFO_S &auth, const std::string &method, const std::string &uri)
{
    const std::string ha1 = md5Hex(auth.username + ":" + auth.realm + ":" + auth.password);
    const std::string ha2 = md5Hex(method + ":" + uri);
    const std::string ncText = std::to_string(static_cast<uint32_t>(auth.nc));
    const std::string response =
        md5Hex(ha1 + ":" + auth.nonce + ":" + ncText + ":" + auth.cnonce + ":" + auth.qop + ":" + ha2);
    return "Digest username=\"" + auth.username + "\",realm=\"" + auth.realm + "\",qop=" + auth.qop + ",nonce=\""
        + auth.nonce + "\",algorithm=MD5,cnonce=\"" + auth.cnonce + "\",nc=" + ncText + ",uri=\"" + uri
        + "\",response=\"" + response + "\"";
}

namespace {

// The value of name in tail: from a fixed offset past the name up to the next double quote.
bool challengeValue(const std::string &tail, const char *name, size_t skip, std::string &value)
{
    const size_t at = tail.find(name);
    if (at == std::string::npos || at + skip > tail.size())
        return false;
    const size_t start = at + skip;
    const size_t end = tail.find('"', start);
    value = tail.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // These values go back out inside our own Authorization header: nothing may end or split it.
    for (unsigned char c : value) {
        if (c < 0x20 || c == 0x7f || c == '"' || c == '\\')
            return false;
    }
    return true;
}

} // namespace

int parseWwwAuthenticate(const std::string &headers, SW_AUTH_INFO_S &auth)
{
    static const char kHeader[] = "WWW-Authenticate:";
    std::string qop;
    std::string realm;
    std::string nonce;
    const size_t at = headers.size() >= sizeof(kHeader) - 1 ? headers.find(kHeader) : std::string::npos;
    if (at != std::string::npos) {
        const std::string tail = headers.substr(at);
        if (!challengeValue(tail, "qop", 5, qop) || !challengeValue(tail, "realm", 7, realm)
            || !challengeValue(tail, "nonce", 7, nonce))
            return RC_PARAM;
    }
    std::printf("qop: %s,realm: %s,nonce: %s\n", qop.c_str(), realm.c_str(), nonce.c_str());
    auth.realm = realm;
    auth.qop = qop;
    auth.nonce = nonce;
    return 0;
}
