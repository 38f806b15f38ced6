// The fake switch's HTTP server: Digest check, reply envelope, scripted answers and the request record.
#include "fakeswitch.h"

#include "fakeswitchhandlers.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/json.hpp>

#include <openssl/evp.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cctype>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <thread>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace json = boost::json;
using tcp = asio::ip::tcp;

namespace {

const std::string kPrefix = "/KELVOAPI/V1.0/";
constexpr int kFailuresBeforeLock = 5;

// Gives the digest as lowercase hex, two characters per byte, so MD5's 16 bytes become 32
// characters. Digest HA1, HA2 and the response are all compared as these strings, and setPassword
// stores the password this way too.
std::string md5(const std::string &text)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(text.data(), text.size(), digest, &len, EVP_md5(), nullptr);
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < len; ++i) {
        out.push_back(hex[digest[i] >> 4]);
        out.push_back(hex[digest[i] & 0x0f]);
    }
    return out;
}

// Compares ASCII case-blind, which is how header names are matched. The cast to unsigned char
// keeps tolower defined for bytes above 127.
bool iequals(const std::string &a, const std::string &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// Parameters of "Digest k=v, k="v", ..."; false when the value is not of that form.
bool parseDigest(const std::string &value, std::map<std::string, std::string> &params)
{
    // The scheme must be "Digest" with that exact case and a single space after it, so "Basic ..."
    // or "digest ..." fails the whole header.
    if (value.compare(0, 7, "Digest ") != 0)
        return false;
    size_t i = 7;
    const size_t n = value.size();
    // Each pass skips separating spaces and commas, reads a key up to the next '=', then reads a
    // quoted or a bare value. A trailing token with no '=' rejects the header.
    while (i < n) {
        while (i < n && (value[i] == ' ' || value[i] == ','))
            ++i;
        if (i >= n)
            break;
        const size_t eq = value.find('=', i);
        if (eq == std::string::npos)
            return false;
        std::string key = value.substr(i, eq - i);
        while (!key.empty() && key.back() == ' ')
            key.pop_back();
        i = eq + 1;
        std::string v;
        // A quoted value ends at the next quote, so it may hold commas, as uri and qop lists can.
        if (i < n && value[i] == '"') {
            const size_t close = value.find('"', i + 1);
            if (close == std::string::npos)
                return false;
            v = value.substr(i + 1, close - i - 1);
            i = close + 1;
        } else {
            // A bare value runs to the next comma or to the end. Trailing spaces stay part of it.
            const size_t comma = value.find(',', i);
            v = value.substr(i, comma == std::string::npos ? std::string::npos : comma - i);
            i = comma == std::string::npos ? n : comma;
        }
        // An empty key or a key given twice rejects the whole header, so two nonce parameters can
        // never resolve to one silently.
        if (key.empty() || params.count(key))
            return false;
        params[key] = v;
    }
    return true;
}

// Builds {"Response":{"ResponseCode":code,"ResponseString":text,"StatusCode":0,"Data":...}}. Data
// is present only when data is non-null, so failure envelopes carry none.
std::string envelope(int code, const std::string &responseString, const json::object *data)
{
    json::object response;
    response["ResponseCode"] = code;
    response["ResponseString"] = responseString;
    response["StatusCode"] = 0;
    if (data)
        response["Data"] = *data;
    json::object root;
    root["Response"] = std::move(response);
    return json::serialize(root);
}

// The ResponseCode of an envelope, or -1 when the body is none.
int64_t responseCode(const std::string &body)
{
    // Used to decide whether a login succeeded. Non-JSON bodies, raw replies and a ResponseCode
    // that is not a signed 64-bit integer all give -1, which never counts as success.
    json::error_code ec;
    const json::value v = json::parse(body, ec);
    if (ec || !v.is_object())
        return -1;
    const json::value *resp = v.get_object().if_contains("Response");
    if (!resp || !resp->is_object())
        return -1;
    const json::value *rc = resp->get_object().if_contains("ResponseCode");
    return rc && rc->is_int64() ? rc->get_int64() : -1;
}

// The fields of a reply's Data that hold texts for people to read, wherever they occur.
bool isReadableTextField(json::string_view key)
{
    static const std::set<std::string> keys = {
        "HostName", "ProductModel", "HWVersion", "SystemVersion", "SystemSN", "PortName", "SN", "Module",
        "CurrentTime", "Manufactory", "DeviceFamily", "DevSeqNumber", "SoftwareVersion", "UpdateTime"};
    return keys.count(std::string(key)) != 0;
}

// Walks arrays and objects recursively. A listed key with a string value gets kFakeMark appended.
// Every other value, including a listed key with a non-string value, is descended into, so nested
// lists of ports are marked as well.
void markTextsIn(json::value &v)
{
    if (v.is_array()) {
        for (json::value &e : v.get_array())
            markTextsIn(e);
    } else if (v.is_object()) {
        for (auto &field : v.get_object()) {
            if (field.value().is_string() && isReadableTextField(field.key()))
                field.value() = std::string(field.value().get_string()) + kFakeMark;
            else
                markTextsIn(field.value());
        }
    }
}

void markTextsIn(json::object &data)
{
    // Wraps the object in a value for the recursive walk, then moves the marked object back into
    // data.
    json::value v(std::move(data));
    markTextsIn(v);
    data = std::move(v.get_object());
}

} // namespace

// Returns the first header whose name matches regardless of case. An absent header and an empty
// one both give "", and hasHeader tells them apart.
std::string FakeRequest::header(const std::string &name) const
{
    for (const auto &h : headers) {
        if (iequals(h.first, name))
            return h.second;
    }
    return std::string();
}

bool FakeRequest::hasHeader(const std::string &name) const
{
    for (const auto &h : headers) {
        if (iequals(h.first, name))
            return true;
    }
    return false;
}

// The scripted reply answers with an envelope of this code, using responseString and httpStatus at
// their defaults. With challenge set, it also carries a WWW-Authenticate with the current nonce.
FakeReply FakeReply::withCode(int code, bool challenge)
{
    FakeReply r;
    r.code = code;
    r.challenge = challenge;
    return r;
}

// The body goes out unchanged with httpStatus. Content-Type stays Answer's application/json unless
// a scripted header replaces it.
FakeReply FakeReply::raw(std::string body, unsigned httpStatus)
{
    FakeReply r;
    r.kind = Raw;
    r.body = std::move(body);
    r.httpStatus = httpStatus;
    return r;
}

// The connection is shut down with no response, and the handler never runs, so the switch state is
// untouched.
FakeReply FakeReply::drop()
{
    FakeReply r;
    r.kind = Drop;
    return r;
}

// For API targets the handler runs and its changes stay in state before the connection drops, so
// the client sees a failure for something that was applied. For file targets nothing runs.
FakeReply FakeReply::dropAfterApplying()
{
    FakeReply r;
    r.kind = Drop;
    r.applyFirst = true;
    return r;
}

// The handler or file runs and the headers announce the full Content-Length, but only bodyBytes of
// the body are written. With stall the socket then stays open and silent until the peer closes it;
// without it the socket closes.
FakeReply FakeReply::cut(long long bodyBytes, bool stall)
{
    FakeReply r;
    r.runHandler = true;
    r.cutAfter = bodyBytes;
    r.stall = stall;
    return r;
}

// Consumed by bodyCut before the request body is read. At most about bodyBytes of the upload are
// taken, then the connection closes with no answer.
FakeReply FakeReply::closeAfterBody(long long bodyBytes)
{
    FakeReply r;
    r.kind = Drop;
    r.readBodyBytes = bodyBytes;
    return r;
}

// The answer is computed at once, but its write waits in Impl::held until release() posts it.
FakeReply FakeReply::held()
{
    FakeReply r;
    r.runHandler = true;
    r.hold = true;
    return r;
}

// The answer is computed at once and written after delay on the session's timer.
FakeReply FakeReply::delayed(std::chrono::milliseconds delay)
{
    FakeReply r;
    r.runHandler = true;
    r.delay = delay;
    return r;
}

// What one request gets back.
struct Answer {
    // Shut the connection down with no response.
    bool drop = false;
    unsigned status = 200;
    std::string body;
    std::string challenge;     // WWW-Authenticate value, or empty
    std::vector<std::pair<std::string, std::string>> headers;
    std::string contentType = "application/json";
    std::chrono::milliseconds delay{0};
    // At least zero: send the headers and only this many body bytes. -1 sends the whole body.
    long long cutAfter = -1;
    // After a cut write, keep the socket open instead of closing it.
    bool stall = false;
    // Queue the write in Impl::held instead of sending it.
    bool hold = false;
};

// Holds the io_context with its single thread and the switch's state. The fields from mutex down
// are guarded by mutex, apart from the atomics. Session callbacks reach it through answer() and
// bodyCut(), and test-thread calls lock the same mutex.
struct FakeSwitch::Impl {
    asio::io_context io;
    tcp::acceptor acceptor{io};
    std::vector<std::string> alsoHosts;                 // listenAlso's, listened on again by start()
    std::vector<std::unique_ptr<tcp::acceptor>> alsoAt; // their acceptors, closed by stop()
    std::thread thread;
    // Atomic so that port() can read it from the test thread without the mutex.
    std::atomic<uint16_t> boundPort{0};
    std::string host;

    mutable std::mutex mutex;
    FakeSwitchState state;
    std::string realm = "fake-switch";
    // The nonce handed out in challenges. It only becomes acceptable once challengeValue adds it
    // to issued.
    std::string nonce;
    std::set<std::string> issued;
    // Nonces retired by retireNonces. A request carrying one gets 60098 instead of 60097.
    std::set<std::string> stale;
    std::set<std::string> loggedIn;
    // Counts wrong credentials per peer IP address. It is reset by a successful authentication or
    // when a lock lapses.
    std::map<std::string, int> failures;
    size_t refused = 0; // wrong credentials answered since the last clearRequests()
    std::map<std::string, std::chrono::steady_clock::time_point> lockedUntil;
    std::chrono::milliseconds lockTime{60000};
    // FIFO queues of scripted replies keyed by key(path). Each request takes at most one reply
    // from the front.
    std::map<std::string, std::deque<FakeReply>> scripts;
    // Used for any authenticated API request other than Login that has no per-path script. It is
    // never consumed.
    std::optional<FakeReply> everyPath;
    std::vector<FakeRequest> record;
    std::mt19937_64 random{std::random_device{}()};
    bool holdEverything = false;
    bool markTexts = false;
    // Counts requests from the start of handle() until their write begins.
    std::atomic<size_t> inFlight{0};
    std::atomic<size_t> maxInFlight{0};
    // Raises maxInFlight to the new count unless it is already higher. compare_exchange_weak
    // reloads seen when it fails, so the loop ends once seen is at least now, even when threads
    // race.
    void begin()
    {
        const size_t now = ++inFlight;
        size_t seen = maxInFlight.load();
        while (now > seen && !maxInFlight.compare_exchange_weak(seen, now)) {
        }
    }
    void end() { --inFlight; }
    // Closures holding sessions and their responses. Clearing them drops those connections.
    std::vector<std::function<void()>> held; // the writes of held answers, run on the io thread

    // Creates a nonce up front so the very first challenge has one.
    Impl() { newNonce(); }

    // lockedIps lives in the handlers' state, so the lock list can be read and changed through
    // endpoints as well as here.
    bool isListedLocked(const std::string &peer) const
    {
        return std::find(state.lockedIps.begin(), state.lockedIps.end(), peer) != state.lockedIps.end();
    }
    void unlistLocked(const std::string &peer)
    {
        state.lockedIps.erase(std::remove(state.lockedIps.begin(), state.lockedIps.end(), peer), state.lockedIps.end());
    }

    // Takes 32 hex digits, each from the low four bits of a 64-bit Mersenne Twister draw seeded
    // from random_device.
    void newNonce()
    {
        static const char hex[] = "0123456789abcdef";
        nonce.clear();
        for (int i = 0; i < 32; ++i)
            nonce.push_back(hex[random() & 15]);
    }

    // Makes every nonce ever issued, plus the current one, stale. The fresh nonce is accepted only
    // after a challenge carries it.
    void retireNonces()
    {
        stale.insert(issued.begin(), issued.end());
        stale.insert(nonce);
        issued.clear();
        newNonce();
    }

    // The current nonce is reused for every challenge until it is retired. The issued set means
    // checkAuth accepts only nonces that some reply actually sent.
    std::string challengeValue()
    {
        issued.insert(nonce);
        return "Digest realm=\"" + realm + "\", qop=\"auth\", nonce=\"" + nonce + "\"";
    }

    // "System/Login" and "/KELVOAPI/V1.0/System/Login" map to the same key. File targets get the
    // prefix too, so script() and lookups still agree for them.
    static std::string key(const std::string &path)
    {
        return path.compare(0, kPrefix.size(), kPrefix) == 0 ? path : kPrefix + path;
    }

    // 0 for a valid Authorization, else the code to answer with.
    int checkAuth(const FakeRequest &req)
    {
        // The checks run in a fixed order: the header parses, all eight parameters are present,
        // the nonce is not stale, the nonce was issued, then the response is checked. A client
        // that kept a retired nonce hears 60098 before its password is looked at.
        std::map<std::string, std::string> p;
        if (!parseDigest(req.header("Authorization"), p))
            return 60097;
        for (const char *k : {"username", "realm", "nonce", "uri", "response", "qop", "nc", "cnonce"}) {
            if (!p.count(k))
                return 60097;
        }
        if (stale.count(p["nonce"]))
            return 60098;
        if (!issued.count(p["nonce"]))
            return 60097;
        // A switch checks the response against the realm and qop the client sent before it looks at
        // them: a client restarted with a saved nonce (and no realm) hears of a changed password
        // with the first login.
        const std::string ha1 = md5(state.user + ":" + p["realm"] + ":" + state.passwordHex);
        // HA2 is built from the request's real target, not from the uri parameter. A uri that
        // disagrees with the target is caught further down as 60097.
        const std::string ha2 = md5(req.method + ":" + req.target);
        const std::string expected =
            md5(ha1 + ":" + p["nonce"] + ":" + p["nc"] + ":" + p["cnonce"] + ":" + p["qop"] + ":" + ha2);
        // A wrong user name or response gives 60093, the only result answerLocked counts toward a
        // lock.
        if (p["username"] != state.user || p["response"] != expected)
            return 60093;
        // This is reached only with a correct response. Here a foreign realm, a qop other than
        // "auth" or a mismatched uri gives 60097, which is not counted as a failure.
        if (p["realm"] != realm || p["qop"] != "auth" || p["uri"] != req.target)
            return 60097;
        return 0;
    }

    // Makes an envelope answer with no Data. With withChallenge set, it also marks the current
    // nonce as issued and sends it.
    Answer code(int c, const std::string &text, bool withChallenge, unsigned status = 200)
    {
        Answer a;
        a.status = status;
        a.body = envelope(c, text, nullptr);
        if (withChallenge)
            a.challenge = challengeValue();
        return a;
    }

    // Strips the API prefix, looks the path up in fakeEndpoints() and checks the method. It then
    // parses a JSON body and lets the handler edit state and fill data. It runs with mutex held,
    // as handlers change state.
    Answer runHandler(const FakeRequest &req)
    {
        const std::string path = req.target.compare(0, kPrefix.size(), kPrefix) == 0
            ? req.target.substr(kPrefix.size())
            : req.target;
        const auto &table = fakeEndpoints();
        const auto it = table.find(path);
        if (it == table.end()) {
            Answer a;
            a.status = 404;
            a.body = "Not Found";
            a.contentType = "text/plain";
            return a;
        }
        // A wrong method still gets HTTP 200, with envelope code 60002.
        if (req.method != it->second.method)
            return code(60002, "method not allowed", false);
        json::object body;
        FakeRawReply raw;
        const std::string contentType = req.header("Content-Type");
        // rfind(..., 0) tests for a prefix. Multipart uploads reach the handler only through the
        // raw body, with an empty object. An empty body also yields an empty object.
        if (!req.body.empty() && contentType.rfind("multipart/", 0) != 0) {
            json::error_code ec;
            json::value v = json::parse(req.body, ec);
            if (ec || !v.is_object())
                return code(60002, "bad body", false);
            body = v.get_object();
        }
        json::object data;
        const FakeCall call{req.method, body, req.body, contentType, raw};
        const int c = it->second.handler(call, state, data);
        Answer a;
        // The handler wrote its own reply, so envelope, marking and the 401 switch are all
        // skipped.
        if (raw.used) {
            a.status = raw.status;
            a.body = raw.body;
            a.headers = raw.headers;
            return a;
        }
        if (c == 0 && markTexts)
            markTextsIn(data);
        a.body = c == 0 ? envelope(0, "success", &data) : envelope(c, "failed", nullptr);
        // A handler's 60093 normally goes out with 200. This state flag turns it into 401, so a
        // setter's refusal looks like a rejected login.
        if (c == 60093 && state.setterRefusalUnauthorized)
            a.status = 401;
        return a;
    }

    // A file of the switch's web server: the whole file, or the range "bytes=N-" or "bytes=N-M".
    Answer file(const FakeRequest &req)
    {
        Answer a;
        a.contentType = "application/octet-stream";
        const auto it = state.files.find(req.target);
        if (req.method != "GET" || it == state.files.end()) {
            a.status = 404;
            a.body = "Not Found";
            a.contentType = "text/plain";
            return a;
        }
        // Files are keyed by the full request target, query included.
        const std::string &content = it->second;
        // Its web interface's pages render in a browser; every other file is a download.
        const std::string &t = req.target;
        // Only a trailing slash or a target ending in ".html" is served as HTML.
        if (t.back() == '/' || (t.size() > 5 && t.compare(t.size() - 5, 5, ".html") == 0))
            a.contentType = "text/html; charset=utf-8";
        const std::string range = req.header("Range");
        if (range.empty() || state.filesIgnoreRange) {
            a.body = content;
            return a;
        }
        // last starts at the final byte, so an open range "bytes=N-" runs to the end.
        unsigned long long first = 0, last = content.empty() ? 0 : content.size() - 1;
        char dash = 0;
        char extra = 0;
        const int n = std::sscanf(range.c_str(), "bytes=%llu%c%llu%c", &first, &dash, &last, &extra);
        if ((n != 2 && n != 3) || dash != '-' || first >= content.size() || last < first) {
            a.status = 416;
            a.body.clear();
            a.headers = {{"Content-Range", "bytes */" + std::to_string(content.size())}};
            return a;
        }
        if (last >= content.size())
            last = content.size() - 1;
        a.status = 206;
        a.body = content.substr(first, last - first + 1);
        a.headers = {{"Content-Range", "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/"
                                           + std::to_string(content.size())}};
        return a;
    }

    Answer scripted(const FakeRequest &req, const FakeReply &r)
    {
        // The nonce is retired before any challenge below is built, so a challenge in this same
        // answer already carries the new nonce.
        if (r.renewNonce)
            retireNonces();
        Answer a;
        if (r.kind == FakeReply::Drop) {
            // The handler's answer is discarded. Only its change to state counts.
            if (r.applyFirst && req.target.compare(0, kPrefix.size(), kPrefix) == 0)
                runHandler(req);
            a.drop = true;
        } else if (r.kind == FakeReply::Raw) {
            a.status = r.httpStatus;
            a.body = r.body;
        } else if (r.runHandler) {
            a = req.target.compare(0, kPrefix.size(), kPrefix) == 0 ? runHandler(req) : file(req);
        } else {
            a = code(r.code, r.responseString, false, r.httpStatus);
        }
        if (r.challenge)
            a.challenge = challengeValue();
        // Scripted headers are appended after the handler's own. The delivery fields are copied
        // from the script whatever its kind.
        a.headers.insert(a.headers.end(), r.headers.begin(), r.headers.end());
        a.delay = r.delay;
        a.cutAfter = r.cutAfter;
        a.stall = r.stall;
        a.hold = r.hold;
        return a;
    }

    // When the next script for target breaks the upload off: how much of the body to read (the
    // script is used up and the request recorded); -1 otherwise.
    long long bodyCut(FakeRequest req)
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto queue = scripts.find(key(req.target));
        if (queue == scripts.end() || queue->second.empty() || queue->second.front().readBodyBytes < 0)
            return -1;
        const long long bytes = queue->second.front().readBodyBytes;
        queue->second.pop_front();
        record.push_back(std::move(req));
        return bytes;
    }

    // The whole decision happens under one lock. holdEverything holds even answers that were
    // dropped by no script.
    Answer answer(FakeRequest req)
    {
        std::lock_guard<std::mutex> lock(mutex);
        Answer a = answerLocked(std::move(req));
        if (holdEverything)
            a.hold = true;
        return a;
    }

    // Steps run in order: record the request, take a beforeAuth script, serve non-API targets
    // without auth, check the lock, authenticate, require login, then answer with a script,
    // everyPath or the handler.
    Answer answerLocked(FakeRequest req)
    {
        record.push_back(req);
        const std::string k = key(req.target);
        auto queue = scripts.find(k);
        auto takeScript = [&]() {
            FakeReply r = queue->second.front();
            queue->second.pop_front();
            return r;
        };
        // A beforeAuth script skips the lock, Digest and login checks entirely.
        if (queue != scripts.end() && !queue->second.empty() && queue->second.front().beforeAuth)
            return scripted(req, takeScript());
        if (req.target.compare(0, kPrefix.size(), kPrefix) != 0) {
            if (queue != scripts.end() && !queue->second.empty())
                return scripted(req, takeScript());
            return file(req);
        }

        const auto now = std::chrono::steady_clock::now();
        const auto locked = lockedUntil.find(req.peer);
        // A lock ends when its time has passed or when the peer is no longer listed in lockedIps.
        // The failure count is then cleared, so the next wrong password counts as one again.
        if (locked != lockedUntil.end()) {
            // System/IpUnlock lifts a lock before its time by taking the address off the lock list.
            if (now < locked->second && isListedLocked(req.peer))
                return code(60094, "locked", false);
            lockedUntil.erase(locked);
            failures.erase(req.peer);
            unlistLocked(req.peer);
        }
        const int authResult = checkAuth(req);
        if (authResult == 60093) {
            ++refused;
            // The fifth wrong attempt in a row from one address locks it. That request itself is
            // answered with 60094, not 60093, though refused still counts it.
            if (++failures[req.peer] >= kFailuresBeforeLock) {
                lockedUntil[req.peer] = now + lockTime;
                if (!isListedLocked(req.peer))
                    state.lockedIps.push_back(req.peer);
                return code(60094, "locked", false);
            }
            // A test-set body replaces the usual refusal entirely, with its own status.
            if (!state.wrongPairBody.empty()) {
                Answer a;
                a.status = state.wrongPairStatus;
                a.body = state.wrongPairBody;
                return a;
            }
            // A substitute code goes out as 401 with a fresh challenge.
            if (state.wrongPairCode != 60093)
                return code(state.wrongPairCode, "unauthorized", true, 401);
            // Told apart from a setter's own "password wrong" (60093 with 200) by the status.
            return code(60093, "wrong user or password", false, 401);
        }
        // Malformed, unissued or stale credentials get 401 and a challenge, but never count toward
        // a lock.
        if (authResult != 0)
            return code(authResult, "unauthorized", true, 401);
        // A correct authentication clears the failure count for this address.
        failures.erase(req.peer);
        const bool isLogin = req.target == kPrefix + "System/Login";
        // Login state is kept per IP address, so any connection from that address counts as logged
        // in.
        if (!isLogin && !loggedIn.count(req.peer))
            return code(60092, "not logged in", true, 401);

        Answer a;
        // A per-path script wins over everyPath. everyPath is never used for Login, so tests can
        // still log in while every other path is scripted.
        if (queue != scripts.end() && !queue->second.empty())
            a = scripted(req, takeScript());
        else if (everyPath && !isLogin)
            a = scripted(req, *everyPath);
        else
            a = runHandler(req);
        // Only an answer whose envelope code is 0 logs the peer in, whether the handler or a
        // script produced it. Drops, raw bodies and failures leave the peer logged out.
        if (isLogin && !a.drop && responseCode(a.body) == 0)
            loggedIn.insert(req.peer);
        return a;
    }
};

namespace {

// Serves one connection. Each asynchronous callback captures shared_from_this(), so the session
// lives exactly as long as some operation is pending or some held closure still holds it.
class Session : public std::enable_shared_from_this<Session>
{
public:
    Session(tcp::socket socket, FakeSwitch::Impl &owner)
        : socket_(std::move(socket)), timer_(socket_.get_executor()), owner_(owner)
    {
    }

    void run() { read(); }

private:
    void read()
    {
        // A fresh parser for every request on a keep-alive connection, with bodies limited to 64
        // MiB.
        parser_.emplace();
        parser_->body_limit(64 * 1024 * 1024);
        http::async_read_header(socket_, buffer_, *parser_,
                                [self = shared_from_this()](beast::error_code ec, size_t) {
                                    if (!ec)
                                        self->afterHeader();
                                });
    }

    void afterHeader()
    {
        const auto &req = parser_->get();
        FakeRequest head;
        head.method = std::string(req.method_string());
        head.target = std::string(req.target());
        beast::error_code ec;
        const auto remote = socket_.remote_endpoint(ec);
        head.peer = ec ? std::string() : remote.address().to_string();
        for (const auto &field : req)
            head.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
        // The cut is decided before any 100 Continue is sent, so a client that waits for 100
        // Continue still gets it and then starts an upload that is broken off.
        cutBodyAt_ = owner_.bodyCut(head);
        const bool expectContinue = beast::iequals(req[http::field::expect], "100-continue");
        if (!expectContinue) {
            readBody();
            return;
        }
        // The interim response is captured in the callback so that it outlives the asynchronous
        // write.
        auto cont = std::make_shared<http::response<http::empty_body>>(http::status::continue_, req.version());
        http::async_write(socket_, *cont, [self = shared_from_this(), cont](beast::error_code ec, size_t) {
            if (!ec)
                self->readBody();
        });
    }

    void readBody()
    {
        if (cutBodyAt_ < 0) {
            http::async_read(socket_, buffer_, *parser_, [self = shared_from_this()](beast::error_code ec, size_t) {
                if (!ec)
                    self->handle();
            });
            return;
        }
        // Broken off: no more than the cut is taken from the socket (a little at a time, so that the
        // rest stays unread), then the connection goes without an answer.
        cutRead_ = static_cast<long long>(buffer_.size());
        readUntilCut();
    }

    void readUntilCut()
    {
        // Reads are up to 512 bytes each, so the total can pass the cut by up to 511 bytes before
        // the socket closes.
        if (cutRead_ >= cutBodyAt_) {
            beast::error_code ignored;
            socket_.close(ignored);
            return;
        }
        socket_.async_read_some(asio::buffer(drain_), [self = shared_from_this()](beast::error_code ec, size_t n) {
            // Bytes are counted even on an error, but an error ends the reads and the session with
            // them.
            self->cutRead_ += static_cast<long long>(n);
            if (!ec)
                self->readUntilCut();
        });
    }

    void handle()
    {
        // Counted until the answer is about to go out: the client cannot have it any earlier.
        owner_.begin();
        http::request<http::string_body> req = parser_->release();
        FakeRequest rec;
        beast::error_code ec;
        const auto remote = socket_.remote_endpoint(ec);
        rec.peer = ec ? std::string() : remote.address().to_string();
        rec.method = std::string(req.method_string());
        rec.target = std::string(req.target());
        for (const auto &field : req)
            rec.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
        rec.body = req.body();
        // Remembered so that write() knows whether to read the next request or half-close.
        keepAlive_ = req.keep_alive();
        const unsigned version = req.version();
        Answer a = owner_.answer(std::move(rec));
        if (a.drop) {
            owner_.end();
            socket_.shutdown(tcp::socket::shutdown_both, ec);
            socket_.close(ec);
            return;
        }
        auto res = std::make_shared<http::response<http::string_body>>(http::status(a.status), version);
        res->set(http::field::server, "fakeswitch");
        res->set(http::field::content_type, a.contentType);
        if (!a.challenge.empty())
            res->set(http::field::www_authenticate, a.challenge);
        // set() replaces headers of the same name, so scripted headers can override Content-Type.
        // prepare_payload then sets Content-Length from the actual body.
        for (const auto &h : a.headers)
            res->set(h.first, h.second);
        res->keep_alive(keepAlive_);
        res->body() = std::move(a.body);
        res->prepare_payload();
        // A held answer skips its delay. Its cut is still applied when release() runs the closure
        // on the io thread.
        if (a.hold) {
            std::lock_guard<std::mutex> lock(owner_.mutex);
            owner_.held.push_back([self = shared_from_this(), res, cut = a.cutAfter, stall = a.stall] {
                self->owner_.end();
                if (cut >= 0)
                    self->writeCut(res, cut, stall);
                else
                    self->write(res);
            });
            return;
        }
        // A cut answer goes out at once, ignoring any delay.
        if (a.cutAfter >= 0) {
            owner_.end();
            writeCut(res, a.cutAfter, a.stall);
            return;
        }
        if (a.delay.count() > 0) {
            timer_.expires_after(a.delay);
            // The wait result is ignored, so even a cancelled timer still writes.
            timer_.async_wait([self = shared_from_this(), res](beast::error_code) {
                self->owner_.end();
                self->write(res);
            });
        } else {
            owner_.end();
            write(res);
        }
    }

    void write(const std::shared_ptr<http::response<http::string_body>> &res)
    {
        http::async_write(socket_, *res, [self = shared_from_this(), res](beast::error_code ec, size_t) {
            if (ec)
                return;
            // On keep-alive the session reads the next request. Otherwise it half-closes its
            // sending side and lets the peer close.
            if (self->keepAlive_) {
                self->read();
            } else {
                beast::error_code ignored;
                self->socket_.shutdown(tcp::socket::shutdown_send, ignored);
            }
        });
    }

    // The reply with its Content-Length for the whole body, of which only bodyBytes go out.
    void writeCut(const std::shared_ptr<http::response<http::string_body>> &res, long long bodyBytes, bool stall)
    {
        // Serializes the whole response as text, then truncates it after the blank line plus
        // bodyBytes. With a 100-byte body and bodyBytes 10, Content-Length says 100 but only 10
        // bytes follow. A larger bodyBytes sends everything.
        std::ostringstream os;
        os << *res;
        auto wire = std::make_shared<std::string>(os.str());
        const size_t head = wire->find("\r\n\r\n");
        if (head != std::string::npos)
            wire->resize(std::min(wire->size(), head + 4 + size_t(bodyBytes)));
        asio::async_write(socket_, asio::buffer(*wire),
                          [self = shared_from_this(), wire, stall](beast::error_code ec, size_t) {
                              // With stall, only a failed write closes the socket. Otherwise the
                              // session keeps reading until the peer closes.
                              if (!ec && stall) {
                                  self->waitForClose();
                                  return;
                              }
                              beast::error_code ignored;
                              self->socket_.shutdown(tcp::socket::shutdown_both, ignored);
                              self->socket_.close(ignored);
                          });
    }

    // Sends nothing more; the session ends when the peer gives up.
    void waitForClose()
    {
        socket_.async_read_some(asio::buffer(drain_), [self = shared_from_this()](beast::error_code ec, size_t) {
            if (!ec)
                self->waitForClose();
        });
    }

    // Scratch space for discarded bytes, shared by readUntilCut and waitForClose, which never run
    // on the same session at once.
    char drain_[512];
    tcp::socket socket_;
    asio::steady_timer timer_;
    FakeSwitch::Impl &owner_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    bool keepAlive_ = false;
    long long cutBodyAt_ = -1;
    long long cutRead_ = 0;
};

// Accepts one connection, starts its session and re-arms itself. An error, such as a closed
// acceptor or a stopped io_context, ends the loop. The acceptor is captured by reference, so it
// must outlive any pending accept.
void accept(FakeSwitch::Impl &d, tcp::acceptor &acceptor)
{
    acceptor.async_accept([&d, &acceptor](beast::error_code ec, tcp::socket socket) {
        if (ec)
            return;
        std::make_shared<Session>(std::move(socket), d)->run();
        accept(d, acceptor);
    });
}

bool listenOn(tcp::acceptor &acceptor, const std::string &host, uint16_t port)
{
    beast::error_code ec;
    // make_address accepts literal IPv4 or IPv6 addresses only, so host names fail.
    const auto address = asio::ip::make_address(host, ec);
    if (ec)
        return false;
    const tcp::endpoint endpoint(address, port);
    acceptor.open(endpoint.protocol(), ec);
    if (!ec)
        acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec)
        acceptor.bind(endpoint, ec);
    if (!ec)
        acceptor.listen(asio::socket_base::max_listen_connections, ec);
    // On any error the acceptor is closed, so it can be opened again by a later start().
    if (ec) {
        acceptor.close(ec);
        return false;
    }
    return true;
}

} // namespace

FakeSwitch::FakeSwitch() : d(new Impl) {}

FakeSwitch::~FakeSwitch()
{
    stop();
}

bool FakeSwitch::start(const std::string &host, uint16_t port)
{
    // Fails when the switch is already running or the first address cannot be bound.
    if (d->thread.joinable() || !listenOn(d->acceptor, host, port))
        return false;
    d->host = host;
    // Read back from the socket, so starting with port 0 gives the port the system chose.
    d->boundPort = d->acceptor.local_endpoint().port();
    // A switch that was stopped can be started again (a test takes it off the network for a while).
    d->io.restart();
    accept(*d, d->acceptor);
    // Addresses added earlier with listenAlso are listened on again at the new port. An address
    // that fails to bind is skipped without failing start().
    for (const std::string &also : d->alsoHosts) {
        auto acceptor = std::make_unique<tcp::acceptor>(d->io);
        if (listenOn(*acceptor, also, d->boundPort)) {
            accept(*d, *acceptor);
            d->alsoAt.push_back(std::move(acceptor));
        }
    }
    // All accepts and sessions run on this single thread, so sessions never run their callbacks
    // concurrently.
    d->thread = std::thread([this] { d->io.run(); });
    return true;
}

bool FakeSwitch::listenAlso(const std::string &host)
{
    // Works only while running, and only on the same port.
    if (!d->thread.joinable())
        return false;
    auto acceptor = std::make_unique<tcp::acceptor>(d->io);
    if (!listenOn(*acceptor, host, port()))
        return false;
    // The acceptor lives in a unique_ptr inside alsoAt, so the reference stays valid while the
    // vector grows.
    tcp::acceptor &ref = *acceptor;
    d->alsoAt.push_back(std::move(acceptor));
    d->alsoHosts.push_back(host);
    // Posted so that the acceptor is first used on the io thread, like every other session
    // operation.
    asio::post(d->io, [this, &ref] { accept(*d, ref); });
    return true;
}

void FakeSwitch::stop()
{
    if (!d->thread.joinable())
        return;
    // The io thread is stopped and joined before anything else is torn down, so nothing below
    // races with a callback.
    d->io.stop();
    d->thread.join();
    {
        // The held answers go with their connections.
        std::lock_guard<std::mutex> lock(d->mutex);
        // Dropping the closures releases their sessions and responses, and with them the
        // connections.
        d->held.clear();
    }
    // Closed at once, so that a stopped switch refuses connections instead of leaving them unanswered.
    beast::error_code ec;
    d->acceptor.close(ec);
    for (auto &acceptor : d->alsoAt)
        acceptor->close(ec);
    d->alsoAt.clear();
}

uint16_t FakeSwitch::port() const
{
    // Stays 0 until the first successful start().
    return d->boundPort;
}

std::string FakeSwitch::address() const
{
    return d->host + ":" + std::to_string(port());
}

void FakeSwitch::setUser(const std::string &user)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->state.user = user;
}

void FakeSwitch::setPassword(const std::string &plain)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    // The MD5 hex of the password stands where the password would go in HA1.
    d->state.passwordHex = md5(plain);
}

std::string FakeSwitch::realm() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->realm;
}

std::string FakeSwitch::currentNonce() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    // This nonce is accepted only once some challenge has carried it. Before that, a client using
    // it gets 60097.
    return d->nonce;
}

void FakeSwitch::renewNonce()
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->retireNonces();
}

void FakeSwitch::logoutAll()
{
    std::lock_guard<std::mutex> lock(d->mutex);
    // Afterwards, every request except Login gets 60092 until that address logs in again.
    d->loggedIn.clear();
}

void FakeSwitch::setLockTime(std::chrono::milliseconds lockTime)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    // Applies only to locks set afterwards. Existing deadlines in lockedUntil stay.
    d->lockTime = lockTime;
}

void FakeSwitch::unlockAll()
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->failures.clear();
    d->lockedUntil.clear();
    d->state.lockedIps.clear();
}

void FakeSwitch::holdAll(bool on)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    // From now on every answer is held, logins and files included, until release().
    d->holdEverything = on;
}

void FakeSwitch::release()
{
    std::vector<std::function<void()>> writes;
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        // The closures are taken under the lock but posted outside it. They run on the io thread,
        // which is where their sockets are used.
        writes.swap(d->held);
    }
    for (auto &w : writes)
        asio::post(d->io, std::move(w));
}

size_t FakeSwitch::maxConcurrent() const
{
    return d->maxInFlight.load();
}

void FakeSwitch::resetMaxConcurrent()
{
    // Resets the peak to the current count, so requests already counted, held ones included, still
    // show.
    d->maxInFlight = d->inFlight.load();
}

size_t FakeSwitch::heldCount() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->held.size();
}

void FakeSwitch::script(const std::string &path, const FakeReply &reply)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    // Replies queue in order per path and are used one per request.
    d->scripts[Impl::key(path)].push_back(reply);
}

void FakeSwitch::scriptEveryPath(const FakeReply &reply)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    // Replaces any earlier everyPath reply.
    d->everyPath = reply;
}

void FakeSwitch::clearScripts()
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->scripts.clear();
    d->everyPath.reset();
}

std::vector<FakeRequest> FakeSwitch::requests() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    // Returns a copy, including requests recorded by bodyCut with an empty body.
    return d->record;
}

std::vector<FakeRequest> FakeSwitch::requestsTo(const std::string &path) const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    std::vector<FakeRequest> out;
    for (const FakeRequest &r : d->record) {
        // Matches a suffix of the full target, so "Login" matches "/KELVOAPI/V1.0/System/Login". A
        // query string defeats the match.
        if (r.target.size() >= path.size() && r.target.compare(r.target.size() - path.size(), path.size(), path) == 0)
            out.push_back(r);
    }
    return out;
}

void FakeSwitch::clearRequests()
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->record.clear();
    // Clears the refusal count too, but leaves failures and locks alone.
    d->refused = 0;
}

size_t FakeSwitch::refusals() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    // Counts every 60093 outcome, including the request that set a lock.
    return d->refused;
}

FakeSwitchState FakeSwitch::state() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->state;
}

void FakeSwitch::setMarkedTexts(bool on)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->markTexts = on;
}

// edit runs under the non-recursive mutex, so it must not call back into this FakeSwitch.
void FakeSwitch::editState(const std::function<void(FakeSwitchState &)> &edit)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    edit(d->state);
}
