// One HTTP header line of a request or a reply to the alarm listener.
#pragma once

#include <string>

namespace http {
namespace server {

struct header
{
    std::string name;
    std::string value;
};

} // namespace server
} // namespace http
