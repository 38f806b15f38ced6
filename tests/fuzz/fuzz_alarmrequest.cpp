// Fuzz target: any bytes a peer sends to the alarm listener, through the request parser, the route
// table and the alarm handler, to the reply that goes back out.
#include "alarm/alarmmanage.h"
#include "alarm/reply.h"
#include "alarm/request.h"
#include "alarm/request_parser.h"
#include "alarm/route_table.h"
#include "fuzz/fuzzcheck.h"

#include <string>

using http::server::reply;
using http::server::request;
using http::server::request_parser;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Every peer counts as a managed switch here, so that bodies reach the store.
    CAlarmManage::getInstance()->m_senderCheck = [](const std::string &) { return true; };
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    request req;
    req.remote_address = "192.0.2.7";
    request_parser parser;
    request_parser::result_type result = request_parser::indeterminate;
    for (size_t i = 0; i < size && result == request_parser::indeterminate; ++i)
        result = parser.consume(req, char(data[i]));

    // A POST's header block never ends the parse: its body follows.
    FUZZ_CHECK(result != request_parser::good || req.method != "POST");
    FUZZ_CHECK(req.content.empty() || (req.method == "POST" && parser.in_content()));
    for (const auto &h : req.headers)
        FUZZ_CHECK(!h.name.empty());

    reply rep;
    if (result == request_parser::bad)
        rep = reply::stock_reply(reply::bad_request);
    else if (result == request_parser::good || (req.method == "POST" && parser.in_content()))
        http::server::dispatch(req, rep);
    else
        return 0; // the listener would read on

    size_t total = 0;
    for (const std::string_view &part : rep.to_buffers())
        total += part.size();
    FUZZ_CHECK(total > rep.content.size());
    bool lengthSeen = false;
    for (const auto &h : rep.headers) {
        if (h.name == "Content-Length") {
            FUZZ_CHECK(h.value == std::to_string(rep.content.size()));
            lengthSeen = true;
        }
    }
    FUZZ_CHECK(lengthSeen);

    CAlarmManage::getInstance()->clearAlarms();
    return 0;
}
