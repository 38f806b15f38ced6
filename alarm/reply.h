// A reply of the alarm listener: status, headers and content, and the stock replies.
#pragma once

#include "alarm/header.h"

#include <string>
#include <string_view>
#include <vector>

namespace http {
namespace server {

struct reply
{
    enum status_type {
        ok = 200,
        created = 201,
        accepted = 202,
        no_content = 204,
        multiple_choices = 300,
        moved_permanently = 301,
        moved_temporarily = 302,
        not_modified = 304,
        bad_request = 400,
        unauthorized = 401,
        forbidden = 403,
        not_found = 404,
        internal_server_error = 500,
        not_implemented = 501,
        bad_gateway = 502,
        service_unavailable = 503
    } status = ok;

    std::vector<header> headers;
    std::string content;

    // The reply as byte ranges for one gathered write: status line, "name: value\r\n" per header,
    // "\r\n", content. The ranges point into this reply and the static status lines.
    std::vector<std::string_view> to_buffers() const;

    // The stock page of status with the headers Content-Length and Content-Type "text/html".
    static reply stock_reply(status_type status);
};

namespace stock_replies {
// The stock page of a status; the 500 page for a status outside the table.
std::string to_string(reply::status_type status);
} // namespace stock_replies

} // namespace server
} // namespace http
