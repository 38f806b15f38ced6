// File extension to MIME type, for the replies of the alarm listener.
#include "alarm/mime_types.h"

namespace http {
namespace server {
namespace mime_types {

namespace {
struct mapping
{
    const char *extension;
    const char *mime_type;
};

const mapping mappings[] = {
    {"gif", "image/gif"},
    {"htm", "text/htm"},
    {"html", "text/html"},
    {"jpg", "image/jpeg"},
    {"png", "image/png"},
    {"json", "application/json"},
};
} // namespace

std::string extension_to_type(const std::string &extension)
{
    for (const mapping &m : mappings) {
        if (extension == m.extension)
            return m.mime_type;
    }
    return "text/plain";
}

} // namespace mime_types
} // namespace server
} // namespace http
