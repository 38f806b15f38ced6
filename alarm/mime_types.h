// File extension to MIME type, for the replies of the alarm listener.
#pragma once

#include <string>

namespace http {
namespace server {
namespace mime_types {

// The type of an extension ("json" gives "application/json"); "text/plain" for any unknown one.
std::string extension_to_type(const std::string &extension);

} // namespace mime_types
} // namespace server
} // namespace http
