// The handler of POST /AlarmIn: a switch's JSON alarm body into the alarm store.
#pragma once

#include "alarm/eventinfo.h"

#include <string>

namespace http {
namespace server {
struct request;
struct reply;
} // namespace server
} // namespace http

// Reads an alarm body (strict JSON, one object with Type, Level, AlarmTime, Description and
// ClientIp) into alarm; false when the body is unusable, with alarm left as it was.
bool parseAlarmBody(const std::string &content, SW_EVENT_INFO_S &alarm);

// Serves "/AlarmIn" on the listener thread: a stored alarm gets 200 and the JSON envelope, an
// unusable body the stock 204, a peer that is not a managed switch the stock 403.
void alarmInHandler(const http::server::request &req, http::server::reply &rep);
