// The HTTP Digest Authorization value of a switch request and the reading of a switch's challenge.
#pragma once

#include "core/records.h"
#include "core/resultcode.h"

#include <string>

// The client nonce of every re-sent request: one constant for all switches.
extern const char *const kDigestClientNonce;

// The Authorization value for auth's cached challenge, method ("POST"/"GET") and uri (the request path);
// computed from empty challenge texts as well, so it always begins with "Digest".
std::string buildDigestAuthorization(const SW_AUTH_INFO_S &auth, const std::string &method, const std::string &uri);

// Reads qop, realm and nonce of the first "WWW-Authenticate:" in the header text into auth and
// returns 0; no such header empties the three. RC_PARAM, with auth untouched, when one of them is missing
// or holds a character that cannot go back into a header (control character or quote).
int parseWwwAuthenticate(const std::string &headers, SW_AUTH_INFO_S &auth);
