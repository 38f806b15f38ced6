// A request received by the alarm listener, as the parser leaves it.
#pragma once

#include "alarm/header.h"

#include <string>
#include <vector>

namespace http {
namespace server {

struct request
{
    std::string method;
    std::string uri;                // as received: no decoding, query part included
    int http_version_major = 0;
    int http_version_minor = 0;
    std::vector<header> headers;    // in arrival order
    std::string content;            // for a POST: the LF that ends the header block, then the body
    std::string remote_address;     // dotted IPv4 text of the TCP peer
};

} // namespace server
} // namespace http
