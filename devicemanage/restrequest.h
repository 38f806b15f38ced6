// The one request helper of the switch REST endpoints and the readers of a reply's Data.
//
// Adding an endpoint: declare it in deviceconfig.h and write it as
//
//     int getSwitchFoo(const std::string &ip, SW_AUTH_INFO_S &auth, std::vector<SW_FOO_S> *out)
//     {
//         static const RestEndpoint ep{"GET", "/KELVOAPI/V1.0/Device/FooInfo", kJsonHeaders,
//             {RestSink::Log, "URL[{url}] exec FAILED, resp[{body}]"},          // first reply refused
//             {},                                                               // before the re-call
//             {RestSink::Log, "URL[{url}] exec FAILED with auth, ret[{code}]"}, // re-call failed
//             {},                                                               // re-call succeeded
//             {}};                                                              // first reply succeeded
//         return restRequest(REST_SITE, ip, auth, ep, std::string(), [&](const boost::json::object &data) {
//             return restdata::list(data, "FooNumber", "FooList", [&](const boost::json::object &e) {
//                 SW_FOO_S rec;
//                 if (!restdata::str(e, "Name", rec.Name) || !restdata::low(e, "Id", rec.Id))
//                     return false;
//                 out->push_back(rec);
//                 return true;
//             });
//         });
//     }
//
// A POST passes its body as restJson(object) (keys in insertion order) and no reader. The helper does the
// URL, the headers, the Digest value, the transfer, the envelope, the re-call and every report line.
#pragma once

#include "core/records.h"
#include "core/resultcode.h"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CCurlClient;

enum class RestSink { None, Log, Stdout };

// One report line. The text may name {url}, {path}, {body} (the first reply's raw body), {code} and
// {value} (the endpoint's RestEndpoint::value). A log line is written at level (1 info, 2 warn, 3 error).
struct RestLine {
    RestSink sink = RestSink::None;
    const char *text = nullptr;
    int level = 3;
};

// Where the endpoint is, for the log prefix of its lines.
struct RestSite {
    const char *file;
    int line;
    const char *function;   // the compiler's full signature
};
#define REST_SITE (RestSite{__FILE__, __LINE__, __PRETTY_FUNCTION__})

constexpr bool kJsonHeaders = true;
constexpr bool kNoJsonHeaders = false;

struct RestEndpoint {
    const char *method;           // "GET" or "POST"
    const char *path;             // from "/KELVOAPI/V1.0/" on
    bool jsonHeaders;             // the first request carries Content-Type and charset
    RestLine refused;             // first reply with a code other than 0, RC_NOT_LOGGED_IN, RC_CHALLENGE, RC_STALE_NONCE
    RestLine beforeRecall;        // first reply asked for a new challenge or a login
    RestLine recallFailed;
    RestLine recallOk;            // written before the Data is read
    RestLine firstOk;             // written before the Data is read
    int networkResult = RC_NETWORK;    // transfer failed on the first request
    bool logNetworkFailure = true;
    RestLine recallOkAfterRead{}; // re-call succeeded, written once its Data has been read
    std::string value{};          // what {value} stands for: the argument a report line names
};

// Reads the Data object into the endpoint's output: 0, or RC_PARAM when it is unreadable.
using RestDataReader = std::function<int(const boost::json::object &data)>;

// What a reader may need to know of the exchange besides Data.
struct RestReply {
    bool afterRecall;             // Data came from the re-sent request
    const std::string &firstBody; // the raw body of the first reply
};
using RestReplyReader = std::function<int(const boost::json::object &data, const RestReply &reply)>;

// Performs one endpoint call (Data read only on success). Never throws. A 60093 that came with HTTP 401
// is the switch refusing the pair auth holds: auth.loginState becomes 2. A 60093 with another status is a
// setter refusing a password of its own (SetPasswd's current one): the switch took the pair, state 1.
int restRequest(const RestSite &site, const std::string &ip, SW_AUTH_INFO_S &auth, const RestEndpoint &ep,
                const std::string &body = std::string(), const RestDataReader &read = RestDataReader());
int restRequest(const RestSite &site, const std::string &ip, SW_AUTH_INFO_S &auth, const RestEndpoint &ep,
                const std::string &body, const RestReplyReader &read);

// The step before a request is sent once more after prevResult (RC_NOT_LOGGED_IN, RC_CHALLENGE or
// RC_STALE_NONCE): the new challenge is taken from client's last reply headers (nc 1 and the client
// nonce start afresh), and after RC_NOT_LOGGED_IN the switch is logged in to first, unless path is the
// login itself. 0 when the request may go again; otherwise the code that ends it, with badChallenge
// reported when the headers held no usable challenge and a log line at site when the login failed.
int restRechallenge(const RestSite &site, int prevResult, CCurlClient &client, const std::string &ip,
                    SW_AUTH_INFO_S &auth, const std::string &path, const RestLine &badChallenge = RestLine());

// Asked before the login a request makes after the switch answered "not logged in", with the pair the
// caller's record holds: 0 lets it go; any other code ends the request with that code, and nothing more
// is sent. The device manager installs it (this layer knows no manager), so that a caller's copy of a
// stored pair the manager holds back never goes out. None installed: every such login goes.
using ReloginGuard = int (*)(const std::string &ip, const SW_AUTH_INFO_S &auth);
void setReloginGuard(ReloginGuard guard);

// Compact JSON text of a request body, keys in insertion order.
std::string restJson(const boost::json::object &body);

// A line of the process log with the prefix of site; level 1 info, 2 warn, 3 error.
void restLog(int level, const RestSite &site, const std::string &text);

// Readers of Data fields: false when the key is missing or holds another JSON type. The writers at the
// end give body numbers the switch expects unsigned.
namespace restdata {
bool str(const boost::json::object &o, const char *key, std::string &out);
bool i64(const boost::json::object &o, const char *key, int64_t &out);
// A JSON integer stored as its low bits (int32_t, uint32_t, int64_t).
template <class T> bool low(const boost::json::object &o, const char *key, T &out)
{
    int64_t v = 0;
    if (!i64(o, key, v))
        return false;
    out = static_cast<T>(v);
    return true;
}
// A JSON integer read as a flag (not 0).
bool flag(const boost::json::object &o, const char *key, bool &out);
// Any JSON number or boolean, truncated to an integer; strings, null and containers are refused.
bool number(const boost::json::object &o, const char *key, int64_t &out);
// Reads countKey (a JSON integer), then the first count entries of the array listKey, each an object
// given to entry; false when the list is no array, has fewer entries, an entry is no object or entry
// refuses it. With skipListWhenEmpty a count of 0 does not look at listKey at all; with countAsUint32
// the count is the low 32 bits of the integer taken unsigned.
bool list(const boost::json::object &o, const char *countKey, const char *listKey,
          const std::function<bool(const boost::json::object &)> &entry, bool skipListWhenEmpty = false,
          bool countAsUint32 = false);
// Appends every element of the integer array key (low bits kept) to out; false when key is no array
// or an element is no integer.
template <class T> bool intArray(const boost::json::object &o, const char *key, std::vector<T> &out)
{
    const boost::json::value *v = o.if_contains(key);
    if (!v || !v->is_array())
        return false;
    for (const boost::json::value &e : v->get_array()) {
        if (e.is_int64())
            out.push_back(static_cast<T>(e.get_int64()));
        else if (e.is_uint64())
            out.push_back(static_cast<T>(e.get_uint64()));
        else
            return false;
    }
    return true;
}
// A port's "BondType": the key must be present; only an integer value is taken (out kept otherwise).
bool bondType(const boost::json::object &e, int32_t &out);
// A reader's result: RC_OK when the Data was read, RC_PARAM when it was not.
int result(bool ok);

// The low 32 bits of v as an unsigned JSON number.
boost::json::value asUnsigned(int64_t v);
template <class T> boost::json::array unsignedArray(const std::vector<T> &ids)
{
    boost::json::array out;
    for (const T id : ids)
        out.push_back(asUnsigned(static_cast<int64_t>(id)));
    return out;
}
} // namespace restdata
