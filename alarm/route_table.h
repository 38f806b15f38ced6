// The routes of the alarm listener: exact URI to handler.
#pragma once

namespace http {
namespace server {

struct request;
struct reply;

using route_handler = void (*)(const request &, reply &);

struct route
{
    const char *uri;
    route_handler handler;
};

extern const route route_table[1];

// Calls the handler of the first route whose URI equals req.uri byte for byte, whatever the
// method; the stock 404 reply when none does.
void dispatch(const request &req, reply &rep);

} // namespace server
} // namespace http
