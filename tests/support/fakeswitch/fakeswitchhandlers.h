// The fake switch's endpoint table: one handler per REST path, over FakeSwitchState.
#pragma once

#include "fakeswitchstate.h"

#include <boost/json/object.hpp>

#include <functional>
#include <map>
#include <string>

struct FakeCall {
    std::string method;
    const boost::json::object &body;   // the request's JSON body; empty for a GET or a bodiless POST
    bool bodyIsObject;                 // false when a body was sent that is no JSON object
};

// Returns the ResponseCode; on 0 data becomes the reply's Data.
using FakeHandler = std::function<int(const FakeCall &call, FakeSwitchState &state, boost::json::object &data)>;

struct FakeEndpoint {
    const char *method;
    FakeHandler handler;
};

// Keyed by the path after "/KELVOAPI/V1.0/".
const std::map<std::string, FakeEndpoint> &fakeEndpoints();
