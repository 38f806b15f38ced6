// Fuzz target: any reply header block through the Digest challenge reader, and the challenge it
// keeps through the Authorization value that goes back to the switch.
#include "devicemanage/digestauth.h"
#include "fuzz/fuzzcheck.h"

#include <algorithm>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string headers(reinterpret_cast<const char *>(data), size);
    SW_AUTH_INFO_S auth;
    auth.username = "admin";
    auth.password = "21232f297a57a5a743894a0e4a801fc3";
    auth.realm = "old-realm";
    auth.qop = "auth";
    auth.nonce = "old-nonce";
    auth.nc = 1;
    auth.cnonce = kDigestClientNonce;
    const SW_AUTH_INFO_S before = auth;

    const int result = parseWwwAuthenticate(headers, auth);
    FUZZ_CHECK(result == 0 || result == 60002);
    if (result != 0) {
        FUZZ_CHECK(auth.realm == before.realm && auth.qop == before.qop && auth.nonce == before.nonce);
        return 0;
    }
    const bool hasChallenge = headers.find("WWW-Authenticate:") != std::string::npos;
    FUZZ_CHECK(hasChallenge || (auth.realm.empty() && auth.qop.empty() && auth.nonce.empty()));

    // Whatever the switch sent, the value we send back stays one header line with its six quoted
    // parameters intact.
    const std::string value = buildDigestAuthorization(auth, "GET", "/KELVOAPI/V1.0/System/SystemInfo");
    FUZZ_CHECK(value.rfind("Digest ", 0) == 0);
    FUZZ_CHECK(std::none_of(value.begin(), value.end(),
                            [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }));
    FUZZ_CHECK(std::count(value.begin(), value.end(), '"') == 12);
    return 0;
}
