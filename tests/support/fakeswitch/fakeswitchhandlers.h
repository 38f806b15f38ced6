// The fake switch's endpoint table: one handler per REST path, over FakeSwitchState.
#pragma once

#include "fakeswitchstate.h"

#include <boost/json/object.hpp>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

// A reply that is not an envelope (a file, an HTML page), for handlers that need one.
struct FakeRawReply {
    bool used = false;
    unsigned status = 200;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

struct FakeCall {
    std::string method;
    const boost::json::object &body;   // the request's JSON body; empty for a GET, a bodiless POST or a
                                       // multipart upload
    const std::string &rawBody;        // the body as received
    std::string contentType;
    FakeRawReply &raw;                 // set raw.used to answer with it instead of the envelope
};

// The part named name of a multipart/form-data body: its file name and content.
bool fakeMultipartPart(const FakeCall &call, const std::string &name, std::string &filename, std::string &content);

// Returns the ResponseCode; on 0 data becomes the reply's Data.
using FakeHandler = std::function<int(const FakeCall &call, FakeSwitchState &state, boost::json::object &data)>;

struct FakeEndpoint {
    const char *method;
    FakeHandler handler;
};

// Keyed by the path after "/KELVOAPI/V1.0/".
const std::map<std::string, FakeEndpoint> &fakeEndpoints();
