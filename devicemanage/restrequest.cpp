// The request frame shared by every endpoint: headers and Digest value, transfer, reply envelope,
// re-call after a challenge, login, and the readers of a reply's Data.
#include "devicemanage/restrequest.h"

#include "devicemanage/curlclient.h"
#include "devicemanage/deviceconfig.h"
#include "devicemanage/digestauth.h"

#include "core/logger_iface.h"

#include <boost/json.hpp>

#include <atomic>
#include <cstring>
#include <exception>
#include <limits>

namespace json = boost::json;
using zarnlog::printLine;

namespace {

const char kLoginPath[] = "/KELVOAPI/V1.0/System/Login";

std::atomic<ReloginGuard> gReloginGuard{nullptr};

// Substitutes the placeholders of a report template in one pass: replaced text is never scanned again.
std::string expand(const char *text, const std::string &url, const std::string &path, const std::string &body,
                   int code, const std::string &value)
{
    std::string out;
    for (const char *p = text; *p;) {
        if (*p == '{') {
            if (std::strncmp(p, "{url}", 5) == 0) {
                out += url;
                p += 5;
                continue;
            }
            if (std::strncmp(p, "{path}", 6) == 0) {
                out += path;
                p += 6;
                continue;
            }
            if (std::strncmp(p, "{body}", 6) == 0) {
                out += body;
                p += 6;
                continue;
            }
            if (std::strncmp(p, "{code}", 6) == 0) {
                out += std::to_string(code);
                p += 6;
                continue;
            }
            if (std::strncmp(p, "{value}", 7) == 0) {
                out += value;
                p += 7;
                continue;
            }
        }
        out += *p++;
    }
    return out;
}

void report(const RestSite &site, const RestLine &line, const std::string &url, const std::string &path,
            const std::string &body, int code, const std::string &value)
{
    if (line.sink == RestSink::None || !line.text)
        return;
    const std::string text = expand(line.text, url, path, body, code, value);
    if (line.sink == RestSink::Stdout)
        printLine(text);
    else
        restLog(line.level, site, text);
}

// A signed JSON integer that also fits a 32-bit result code.
bool readCode(const json::object &response, const char *key, int &out)
{
    const json::value *v = response.if_contains(key);
    if (!v || !v->is_int64())
        return false;
    const int64_t code = v->get_int64();
    if (code < std::numeric_limits<int32_t>::min() || code > std::numeric_limits<int32_t>::max())
        return false;
    out = static_cast<int>(code);
    return true;
}

// A reply body read as JSON (strict, at most 32 levels deep); a null value when it is none.
json::value parseReplyBody(const std::string &body)
{
    json::parse_options options;
    options.max_depth = 32;
    json::error_code ec;
    json::value root = json::parse(body, ec, json::storage_ptr(), options);
    return ec ? json::value() : root;
}

// The reply's "Response" object, or null when the reply holds none.
const json::object *replyEnvelope(const json::value &root)
{
    if (!root.is_object())
        return nullptr;
    const json::value *response = root.get_object().if_contains("Response");
    return response && response->is_object() ? &response->get_object() : nullptr;
}

// The code a reply's envelope carries: its ResponseCode, or with 0 and no Data object its StatusCode.
// False when the reply has none to read (no JSON, no Response object, no integer where one is due).
bool replyCode(const std::string &body, int &code)
{
    try {
        const json::value root = parseReplyBody(body);
        const json::object *envelope = replyEnvelope(root);
        if (!envelope || !readCode(*envelope, "ResponseCode", code))
            return false;
        if (code != 0)
            return true;
        const json::value *data = envelope->if_contains("Data");
        return (data && data->is_object()) || readCode(*envelope, "StatusCode", code);
    } catch (const std::exception &) {
        return false;
    }
}

// Whether the switch answered HTTP 401 (Unauthorized) with no code to read: a web page, a code as a
// string, JSON broken off inside a complete body.
bool unauthorizedWithoutCode(const CCurlClient &client)
{
    int code = 0;
    return client.httpStatus == 401 && (!replyCode(client.body, code) || code == 0);
}

// What a login's reply that did not log in says of the pair it carried. Any code the switch answers
// with refuses it (state 2): a switch that refuses with a code the client does not know would otherwise
// be sent the pair at every start and pass until it locks this computer out. 60093 and 60094 are kept
// with the refusal, any other code makes it one without a code. So does a 401 without a code to read:
// the switch's web server refused the pair, whatever its body says. Any other reply without a code (a
// web page with 200 or 500) says nothing of the pair: the switch is offline (0) and tried again.
// Returns the code read, RC_CLIENT for a 401 without one, 0 where the pair was not refused.
int takeLoginAnswer(SW_AUTH_INFO_S &auth, const CCurlClient &client)
{
    int code = 0;
    if (replyCode(client.body, code) && code != 0) {
        auth.loginState = 2;
        auth.refusal = code == RC_WRONG_PASSWORD || code == RC_LOCKED ? code : 0;
        return code;
    }
    if (client.httpStatus == 401) {
        auth.loginState = 2;
        auth.refusal = 0;
        return RC_CLIENT;
    }
    auth.loginState = 0;
    return 0;
}

// Whether the reply in client carries a challenge the login can answer: a WWW-Authenticate with its
// qop, realm and nonce (a reply without one would be answered with empty values).
bool carriesChallenge(const CCurlClient &client, const SW_AUTH_INFO_S &auth)
{
    if (client.headerText.find("WWW-Authenticate:") == std::string::npos)
        return false;
    SW_AUTH_INFO_S probe = auth;
    return parseWwwAuthenticate(client.headerText, probe) == 0 && !probe.nonce.empty();
}

// A switch answers a Digest made with a wrong password with HTTP 401 and 60093: the stored pair is
// refused. A setter that checks a password of its own (SetPasswd's current one) answers 60093 with 200,
// which says nothing of the pair the request was signed with.
bool refusesStoredPair(int result, const CCurlClient &client)
{
    return result == RC_WRONG_PASSWORD && client.httpStatus == 401;
}

// A request signed with the pair, answered HTTP 401 with a code of the switch's own (not success, not
// one that asks for a challenge or a login, not 60093 or 60094, which are told as they are): the switch
// refused the pair. Held as refused without a code, so that no window or pass sends it again.
bool refusedWithOwnCode(const CCurlClient &client)
{
    int code = 0;
    return client.httpStatus == 401 && replyCode(client.body, code) && code != 0 && !isAuthCode(code);
}

void markRefusedWithoutCode(SW_AUTH_INFO_S &auth)
{
    auth.loginState = 2;
    auth.refusal = 0;
}

} // namespace

void restLog(int level, const RestSite &site, const std::string &text)
{
    if (!gLogger)
        return;
    const std::string line = zarnlog::linePrefix(site.file, site.line, zarnlog::functionName(site.function)) + text;
    if (level <= 1)
        gLogger->info(line);
    else if (level == 2)
        gLogger->warn(line);
    else
        gLogger->error(line);
}

std::string restJson(const json::object &body)
{
    return json::serialize(body);
}

int parseRestResponse(const std::string &body, std::string &dataText)
{
    dataText.clear();
    try {
        const json::value root = parseReplyBody(body);
        const json::object *response = replyEnvelope(root);
        if (!response)
            return RC_PARAM;
        const json::object &envelope = *response;
        int code = 0;
        if (!readCode(envelope, "ResponseCode", code))
            return RC_PARAM;
        const json::value *data = envelope.if_contains("Data");
        if (code == 0 && data && data->is_object()) {
            dataText = json::serialize(*data);
            return RC_OK;
        }
        const json::value *text = envelope.if_contains("ResponseString");
        if (!text || !text->is_string())
            return RC_PARAM;
        dataText.assign(text->get_string().data(), text->get_string().size());
        if (code != 0)
            return code;
        int status = 0;
        if (!readCode(envelope, "StatusCode", status))
            return RC_PARAM;
        return status;
    } catch (const std::exception &) {
        return RC_PARAM;
    }
}

int restRechallenge(const RestSite &site, int prevResult, CCurlClient &client, const std::string &ip,
                    SW_AUTH_INFO_S &auth, const std::string &path, const RestLine &badChallenge)
{
    auth.nc = 1;
    auth.cnonce = kDigestClientNonce;
    const int challenge = parseWwwAuthenticate(client.headerText, auth);
    if (challenge != 0) {
        report(site, badChallenge, "http://" + ip + path, path, client.body, challenge, std::string());
        return challenge;
    }
    if (prevResult == RC_NOT_LOGGED_IN && path != kLoginPath) {
        if (const ReloginGuard guard = gReloginGuard.load()) {
            const int held = guard(ip, auth);
            if (held != 0) {
                restLog(2, site, "Device[" + ip + "] call [" + path + "] needs a login, held back["
                                     + std::to_string(held) + "]: not sent");
                return held;
            }
        }
        int login = loginSwitch(ip, auth);
        if (login != 0) {
            restLog(3, site,
                    "Device[" + ip + "] call [" + path + "] and relogin failed, errorcode[" + std::to_string(login)
                        + "]");
            // The caller (a window's request) marks the pair refused by the code it gets back, at once:
            // a refusal with a code of the switch's own, or a 401 without one, must reach it as one too,
            // or the window's next request would send the refused pair again. A login that met no
            // answer, or a reply that says nothing of the pair, refuses nothing.
            if (auth.loginState == 2 && login != RC_WRONG_PASSWORD && login != RC_LOCKED)
                login = RC_REFUSED;
            return login;
        }
        auth.loginState = 1;
    }
    return RC_OK;
}

void setReloginGuard(ReloginGuard guard)
{
    gReloginGuard.store(guard);
}

int restFulCallWithAuth(int prevResult, CCurlClient &client, const std::string &ip, SW_AUTH_INFO_S &auth,
                        std::string method, std::string path, std::string body, std::string &dataText)
{
    const RestSite site = REST_SITE;
    const bool isLogin = path == kLoginPath;
    const int ready = restRechallenge(site, prevResult, client, ip, auth, path);
    if (ready != 0) {
        // A login whose challenge cannot be answered was never put to the switch's test.
        if (isLogin)
            auth.loginState = 0;
        return ready;
    }
    const std::string url = "http://" + ip + path;
    const std::string value = buildDigestAuthorization(auth, method, path);
    if (client.headers) {
        curl_slist_free_all(client.headers);
        client.headers = nullptr;
    }
    client.addHeader("Content-Type", "application/json");
    client.addHeader("charset", "UTF-8");
    client.addHeader("Authorization", value.c_str());

    // Past authentication the switch has accepted us, whatever it thinks of the request itself; a 60093
    // without 401 is such an answer.
    const auto refusedState = [&](int code, int authState) {
        if (code == RC_WRONG_PASSWORD)
            return refusesStoredPair(code, client) ? 2 : 1;
        return isAuthCode(code) ? authState : 1;
    };

    if (method != "POST" && method != "GET")
        return RC_PARAM;
    const bool post = method == "POST";
    if (!(post ? client.httpPost(url.c_str(), body.c_str()) : client.httpGet(url.c_str()))) {
        if (post)
            auth.loginState = 0;
        return RC_NETWORK;
    }
    int result = parseRestResponse(client.body, dataText);
    if (result != 0) {
        if (isLogin) {
            // A login re-called and refused without a code is told as any login refused so.
            if (takeLoginAnswer(auth, client) == RC_CLIENT)
                result = RC_CLIENT;
        } else if (refusedWithOwnCode(client)) {
            markRefusedWithoutCode(auth);
            result = RC_REFUSED;
        } else {
            auth.loginState = refusedState(result, post ? 2 : 0);
        }
        restLog(3, site, "URL[" + url + "] recall failed, error[" + dataText + "]");
        return result;
    }
    auth.loginState = 1;
    auth.refusal = 0;
    if (post) {
        printLine(url + " recall success");
        restLog(2, site, "URL[" + url + "] recall success");
    }
    return RC_OK;
}

int loginSwitch(const std::string &ip, SW_AUTH_INFO_S &auth)
{
    const RestSite site = REST_SITE;
    try {
        const std::string url = "http://" + ip + kLoginPath;
        CCurlClient client;
        client.addHeader("Content-Type", "application/json");
        client.addHeader("charset", "UTF-8");
        client.addHeader("Authorization", buildDigestAuthorization(auth, "POST", kLoginPath).c_str());
        if (!client.httpPost(url.c_str(), "")) {
            auth.loginState = 0;
            restLog(3, site, "URL[" + url + "] exec failed, network error");
            return RC_NETWORK;
        }
        std::string dataText;
        const int parsed = parseRestResponse(client.body, dataText);
        if (parsed == 0) {
            auth.loginState = 1;
            auth.refusal = 0;
            return RC_OK;
        }
        // The code as the switch sent it, also where the envelope lacks a text the reader wants.
        int result = parsed;
        if (parsed == RC_PARAM && !replyCode(client.body, result))
            result = RC_PARAM;
        // A login signed with a nonce the switch no longer knows (one saved by an earlier start) may be
        // answered 401 without a code: answered once more with the challenge that reply carries, as a
        // re-call code is. Without a challenge to answer, the 401 refuses the pair (below).
        const bool unauthorized = unauthorizedWithoutCode(client) && carriesChallenge(client, auth);
        if (isRecallCode(result) || unauthorized) {
            if (unauthorized) {
                restLog(3, site, "Device[" + ip + "] login failed (first) with HTTP 401 and no errorcode");
                result = RC_CHALLENGE;
            } else {
                restLog(3, site,
                        "Device[" + ip + "] login failed (first) with errorcode [" + std::to_string(result) + "]");
            }
            const int again = restFulCallWithAuth(result, client, ip, auth, "POST", kLoginPath, "", dataText);
            if (again != 0) {
                restLog(3, site,
                        "Device[" + ip + "] login failed (second) with errorcode [" + std::to_string(again) + "]");
            } else {
                restLog(1, site, "Device[" + ip + "] login success (second)");
                printLine(ip + " login success with auth");
            }
            return again;
        }
        // A refusal marks the credentials rejected: retrying them on every status pass is what gets
        // this computer locked out of the switch.
        const int code = takeLoginAnswer(auth, client);
        if (code == RC_LOCKED) {
            restLog(3, site, "Device[" + ip + "] is locked");
            return RC_LOCKED;
        }
        return code == RC_WRONG_PASSWORD ? RC_WRONG_PASSWORD : RC_CLIENT;
    } catch (const std::exception &) {
        // Broken off in the client: the switch said nothing of the pair.
        auth.loginState = 0;
        return RC_CLIENT;
    }
}

int restRequest(const RestSite &site, const std::string &ip, SW_AUTH_INFO_S &auth, const RestEndpoint &ep,
                const std::string &body, const RestDataReader &read)
{
    if (!read)
        return restRequest(site, ip, auth, ep, body, RestReplyReader());
    return restRequest(site, ip, auth, ep, body,
                       [&read](const json::object &data, const RestReply &) { return read(data); });
}

int restRequest(const RestSite &site, const std::string &ip, SW_AUTH_INFO_S &auth, const RestEndpoint &ep,
                const std::string &body, const RestReplyReader &read)
{
    try {
        const std::string path = ep.path;
        const std::string method = ep.method;
        const std::string url = "http://" + ip + path;
        CCurlClient client;
        if (ep.jsonHeaders) {
            client.addHeader("Content-Type", "application/json");
            client.addHeader("charset", "UTF-8");
        }
        client.addHeader("Authorization", buildDigestAuthorization(auth, method, path).c_str());
        const bool sent = method == "POST" ? client.httpPost(url.c_str(), body.c_str()) : client.httpGet(url.c_str());
        if (!sent) {
            if (ep.logNetworkFailure)
                restLog(3, site, "URL[" + url + "] exec failed, network error");
            return ep.networkResult;
        }
        const std::string raw = client.body;
        std::string dataText;
        int result = parseRestResponse(raw, dataText);
        const bool recalled = isRecallCode(result);
        if (recalled) {
            report(site, ep.beforeRecall, url, path, raw, result, ep.value);
            result = restFulCallWithAuth(result, client, ip, auth, method, path, body, dataText);
            if (result != 0) {
                report(site, ep.recallFailed, url, path, raw, result, ep.value);
                return result;
            }
            report(site, ep.recallOk, url, path, raw, result, ep.value);
        } else if (result != 0) {
            if (result == RC_WRONG_PASSWORD)
                auth.loginState = refusesStoredPair(result, client) ? 2 : 1;
            report(site, ep.refused, url, path, raw, result, ep.value);
            if (refusedWithOwnCode(client)) {
                markRefusedWithoutCode(auth);
                return RC_REFUSED;
            }
            return result;
        } else {
            report(site, ep.firstOk, url, path, raw, result, ep.value);
        }
        int readResult = RC_OK;
        if (read) {
            try {
                json::error_code ec;
                const json::value data = json::parse(dataText, ec);
                if (ec || !data.is_object())
                    return RC_PARAM;
                readResult = read(data.get_object(), RestReply{recalled, raw});
            } catch (const std::exception &) {
                return RC_PARAM;
            }
        }
        if (recalled && readResult == RC_OK)
            report(site, ep.recallOkAfterRead, url, path, raw, result, ep.value);
        return readResult;
    } catch (const std::exception &) {
        return RC_CLIENT;
    }
}

namespace restdata {

bool str(const json::object &o, const char *key, std::string &out)
{
    const json::value *v = o.if_contains(key);
    if (!v || !v->is_string())
        return false;
    out.assign(v->get_string().data(), v->get_string().size());
    return true;
}

bool i64(const json::object &o, const char *key, int64_t &out)
{
    const json::value *v = o.if_contains(key);
    if (!v)
        return false;
    if (v->is_int64()) {
        out = v->get_int64();
        return true;
    }
    if (v->is_uint64()) {
        out = static_cast<int64_t>(v->get_uint64());
        return true;
    }
    return false;
}

bool flag(const json::object &o, const char *key, bool &out)
{
    int64_t v = 0;
    if (!i64(o, key, v))
        return false;
    out = v != 0;
    return true;
}

bool number(const json::object &o, const char *key, int64_t &out)
{
    const json::value *v = o.if_contains(key);
    if (!v)
        return false;
    if (i64(o, key, out))
        return true;
    if (v->is_bool()) {
        out = v->get_bool() ? 1 : 0;
        return true;
    }
    if (v->is_double()) {
        const double d = v->get_double();
        // Out of range or not a number: no integer to take.
        if (!(d >= -9.2e18 && d <= 9.2e18))
            return false;
        out = static_cast<int64_t>(d);
        return true;
    }
    return false;
}

bool list(const json::object &o, const char *countKey, const char *listKey,
          const std::function<bool(const json::object &)> &entry, bool skipListWhenEmpty, bool countAsUint32)
{
    int64_t count = 0;
    if (!i64(o, countKey, count))
        return false;
    if (countAsUint32)
        count = static_cast<uint32_t>(count);
    if (count == 0 && skipListWhenEmpty)
        return true;
    const json::value *v = o.if_contains(listKey);
    if (!v || !v->is_array())
        return false;
    const json::array &items = v->get_array();
    for (int64_t i = 0; i < count; ++i) {
        if (static_cast<uint64_t>(i) >= items.size() || !items[static_cast<size_t>(i)].is_object())
            return false;
        if (!entry(items[static_cast<size_t>(i)].get_object()))
            return false;
    }
    return true;
}

bool bondType(const json::object &e, int32_t &out)
{
    if (!e.contains("BondType"))
        return false;
    low(e, "BondType", out);
    return true;
}

int result(bool ok)
{
    return ok ? int(RC_OK) : int(RC_PARAM);
}

json::value asUnsigned(int64_t v)
{
    return json::value(static_cast<uint64_t>(static_cast<uint32_t>(v)));
}

} // namespace restdata
