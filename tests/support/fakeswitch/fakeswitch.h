// A switch's REST interface on a real HTTP/1.1 socket, for tests and manual runs.
//
// It checks the Digest Authorization of every request the way a switch does and answers with the reply
// envelope {"Response": {ResponseCode, ResponseString, StatusCode, Data}}:
//   no or unusable Authorization, or a nonce it never issued -> 60097 with a WWW-Authenticate challenge;
//   a nonce it has retired (renewNonce)                      -> 60098 with a challenge;
//   a wrong user or response to a nonce it issued            -> 60093 with HTTP 401, counted: five in a
//                                                               row lock the peer (60094) for lockTime;
//                                                               checked with the realm and qop the
//                                                               client sent, before they are (a saved
//                                                               nonce after a restart gets 60093, not a
//                                                               challenge); a setter's own check
//                                                               (SetPasswd's current password) answers
//                                                               60093 with 200 (401 with
//                                                               setterRefusalUnauthorized; another
//                                                               code with a challenge where the state's
//                                                               wrongPairCode says so, or a body the
//                                                               client cannot read, wrongPairBody
//                                                               with wrongPairStatus);
//   a valid request from a peer that has not logged in       -> 60092 with a challenge (any path but
//                                                               System/Login);
//   a valid System/Login                                     -> 0, and the peer is logged in.
// Past that, the endpoint's handler answers from FakeSwitchState, so a set is seen by the next get.
//
// Adding an endpoint: add a field to FakeSwitchState (fakeswitchstate.h) if it keeps a setting, and one
// line to the table in fakeswitchhandlers.cpp with its method, its path after "/KELVOAPI/V1.0/" and a
// handler that reads the request's JSON body and the state and fills the reply's Data:
//
//     {"Device/FooInfo", {"GET", [](const FakeCall &, FakeSwitchState &s, json::object &data) {
//         data["Foo"] = s.foo;
//         return 0;                       // the ResponseCode
//     }}},
//
// A handler that must answer with something else than an envelope (a multipart upload's page, say)
// fills call.raw; fakeMultipartPart() reads an uploaded file. Any path outside "/KELVOAPI/V1.0/" is a
// file of the switch's web server: FakeSwitchState::files, served by GET without Digest, with "Range".
//
// A request that says "Expect: 100-continue" (curl does so for bodies above 1 MiB) gets "100 Continue"
// once its header is in.
//
// Tests drive it with script() (a code, a raw body, a dropped connection before or after the request
// is carried out, a delay, a reply broken off or stalled, or a new nonce for the next request to a
// path, a file's path included) and read what arrived with requests().
#pragma once

#include "fakemark.h"
#include "fakeswitchstate.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct FakeRequest {
    std::string peer;       // remote address
    std::string method;
    std::string target;     // "/KELVOAPI/V1.0/System/SystemInfo"
    std::vector<std::pair<std::string, std::string>> headers;  // in the order received
    std::string body;

    // The first header of that name (case-insensitive), or "" when there is none.
    std::string header(const std::string &name) const;
    bool hasHeader(const std::string &name) const;
};

// One scripted answer, used once by the next request to its path.
struct FakeReply {
    enum Kind { Envelope, Raw, Drop };
    Kind kind = Envelope;
    int code = 0;                     // Envelope: its ResponseCode (no Data unless the handler runs)
    std::string responseString = "scripted";
    bool runHandler = false;          // Envelope with code 0: let the endpoint's handler fill Data
    std::string body;                 // Raw: exactly this body
    unsigned httpStatus = 200;
    std::vector<std::pair<std::string, std::string>> headers;  // further reply headers
    bool challenge = false;           // add a WWW-Authenticate with the current nonce
    bool renewNonce = false;          // retire every nonce issued so far before answering
    bool beforeAuth = false;          // answer before the Authorization is checked
    std::chrono::milliseconds delay{0};
    long long cutAfter = -1;          // send the headers and this many body bytes, then close...
    bool stall = false;               // ...or, with stall, keep the connection open and send nothing more
    bool hold = false;                // the answer waits until the test calls release()
    long long readBodyBytes = -1;     // Drop: read only this much of the request's body, then close
    bool applyFirst = false;          // Drop: run the endpoint's handler first (the change is made)

    static FakeReply withCode(int code, bool challenge = false);
    static FakeReply raw(std::string body, unsigned httpStatus = 200);
    // Closes the connection without a reply; the request is not carried out.
    static FakeReply drop();
    // Carries the request out (the endpoint's handler changes the state), then closes the connection
    // without a reply: a switch that stopped answering in the middle of a request.
    static FakeReply dropAfterApplying();
    static FakeReply delayed(std::chrono::milliseconds delay);  // then the normal answer
    static FakeReply cut(long long bodyBytes, bool stall = false);  // the normal answer, broken off
    static FakeReply held();  // the normal answer, sent when the test calls release()
    // Reads bodyBytes of the request's body (an upload broken off by the switch), then closes.
    static FakeReply closeAfterBody(long long bodyBytes);
};

class FakeSwitch
{
public:
    FakeSwitch();
    ~FakeSwitch();
    FakeSwitch(const FakeSwitch &) = delete;
    FakeSwitch &operator=(const FakeSwitch &) = delete;

    // Listens on host:port (port 0: an ephemeral one) and serves on its own thread.
    bool start(const std::string &host = "127.0.0.1", uint16_t port = 0);
    // While started: answers at host too, on the same port (a switch given a new management address),
    // and again after each stop and start.
    bool listenAlso(const std::string &host);
    void stop();
    uint16_t port() const;
    // "host:port", the ip text a REST call takes to reach this switch.
    std::string address() const;

    void setUser(const std::string &user);
    void setPassword(const std::string &plain);
    std::string realm() const;
    std::string currentNonce() const;
    void renewNonce();
    void logoutAll();
    void setLockTime(std::chrono::milliseconds lockTime);
    // Forgets failed attempts and locks.
    void unlockAll();

    // Holding answers: a held request (FakeReply::held, or any request while holdAll is on) is
    // answered only by release(), which answers every request held so far. A switch that holds
    // everything and is never released is one that accepts connections and never answers (a hung
    // web server); stop() closes the held connections.
    void holdAll(bool on);
    void release();
    // How many requests are being held now.
    size_t heldCount() const;
    // The most requests that were between arrival and answer at one time, since the last reset.
    size_t maxConcurrent() const;
    void resetMaxConcurrent();

    // path: "System/SystemInfo" or the whole target. Replies queue up per path.
    void script(const std::string &path, const FakeReply &reply);
    // Every REST path but System/Login answers reply, each time, until clearScripts() (a window's
    // loads refused or broken off whatever they read). Scripts per path come first.
    void scriptEveryPath(const FakeReply &reply);
    void clearScripts();

    std::vector<FakeRequest> requests() const;
    // The requests whose target ends with path.
    std::vector<FakeRequest> requestsTo(const std::string &path) const;
    void clearRequests();
    // Requests refused for wrong credentials (the ones counted toward a lock-out, the fifth's 60094
    // included) since the last clearRequests().
    size_t refusals() const;

    FakeSwitchState state() const;
    void editState(const std::function<void(FakeSwitchState &)> &edit);

    // Marked mode: every text the switch reports (host name, model, versions, serial, port names,
    // neighbour and camera names and fields, the clock) ends with kFakeMark (fakemark.h), as a switch
    // whose texts hold markup would send them. Addresses and numbers stay as they are. The state keeps
    // the unmarked texts, so sets and checks work as before.
    void setMarkedTexts(bool on);

    struct Impl;

private:
    std::unique_ptr<Impl> d;
};
