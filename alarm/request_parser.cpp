// The byte-by-byte parser of the alarm listener's requests.
#include "alarm/request_parser.h"

#include "alarm/request.h"

#include <climits>

namespace http {
namespace server {

// One byte per call, with the position kept in state_, so a request split across reads resumes
// where it stopped. The result stays indeterminate until the request is whole, and good comes only
// from the LF after the blank line of a non-POST. A POST never gets good here: the caller decides
// where its body ends.
request_parser::result_type request_parser::consume(request &req, char input)
{
    // Bytes above 127 become 128 to 255 rather than negative, so is_char rejects them in the
    // method and header names, while the uri and header values still take them.
    const int c = static_cast<unsigned char>(input);
    switch (state_) {
    case method_start:
        if (!is_char(c) || is_ctl(c) || is_tspecial(c))
            return bad;
        state_ = method;
        req.method.push_back(input);
        return indeterminate;
    case method:
        if (c == ' ') {
            state_ = uri;
            return indeterminate;
        }
        if (!is_char(c) || is_ctl(c) || is_tspecial(c))
            return bad;
        req.method.push_back(input);
        return indeterminate;
    case uri:
        // A second space right after the method's space leaves the uri empty, and that is
        // accepted.
        if (c == ' ') {
            state_ = http_version_h;
            return indeterminate;
        }
        if (is_ctl(c))
            return bad;
        req.uri.push_back(input);
        return indeterminate;
    case http_version_h:
        if (c != 'H')
            return bad;
        state_ = http_version_t_1;
        return indeterminate;
    case http_version_t_1:
        if (c != 'T')
            return bad;
        state_ = http_version_t_2;
        return indeterminate;
    case http_version_t_2:
        if (c != 'T')
            return bad;
        state_ = http_version_p;
        return indeterminate;
    case http_version_p:
        if (c != 'P')
            return bad;
        state_ = http_version_slash;
        return indeterminate;
    case http_version_slash:
        if (c != '/')
            return bad;
        req.http_version_major = 0;
        req.http_version_minor = 0;
        state_ = http_version_major_start;
        return indeterminate;
    // Each version part needs at least one digit: "HTTP/1.0" gives major 1, minor 0.
    case http_version_major_start:
        if (!add_digit(req.http_version_major, c))
            return bad;
        state_ = http_version_major;
        return indeterminate;
    case http_version_major:
        if (c == '.') {
            state_ = http_version_minor_start;
            return indeterminate;
        }
        if (!add_digit(req.http_version_major, c))
            return bad;
        return indeterminate;
    case http_version_minor_start:
        if (!add_digit(req.http_version_minor, c))
            return bad;
        state_ = http_version_minor;
        return indeterminate;
    case http_version_minor:
        // Only CR ends the request line; a bare LF here is not a digit and is refused.
        if (c == '\r') {
            state_ = expecting_newline_1;
            return indeterminate;
        }
        if (!add_digit(req.http_version_minor, c))
            return bad;
        return indeterminate;
    case expecting_newline_1:
        if (c != '\n')
            return bad;
        state_ = header_line_start;
        return indeterminate;
    case header_line_start:
        if (c == '\r') {
            state_ = expecting_newline_3;
            return indeterminate;
        }
        // A line starting with a blank continues the previous header's value with no separator
        // added: "a", then CRLF, then " b" gives "ab". Before any header exists, such a line is
        // refused.
        if (!req.headers.empty() && (c == ' ' || c == '\t')) {
            state_ = header_lws;
            return indeterminate;
        }
        if (!is_char(c) || is_ctl(c) || is_tspecial(c))
            return bad;
        req.headers.push_back(header());
        req.headers.back().name.push_back(input);
        state_ = header_name;
        return indeterminate;
    case header_lws:
        if (c == '\r') {
            state_ = expecting_newline_2;
            return indeterminate;
        }
        if (c == ' ' || c == '\t')
            return indeterminate;
        if (is_ctl(c))
            return bad;
        state_ = header_value;
        req.headers.back().value.push_back(input);
        return indeterminate;
    case header_name:
        if (c == ':') {
            state_ = space_before_header_value;
            return indeterminate;
        }
        if (!is_char(c) || is_ctl(c) || is_tspecial(c))
            return bad;
        req.headers.back().name.push_back(input);
        return indeterminate;
    case space_before_header_value:
        // Exactly one space must follow the colon; any further spaces become part of the value.
        if (c != ' ')
            return bad;
        state_ = header_value;
        return indeterminate;
    case header_value:
        if (c == '\r') {
            state_ = expecting_newline_2;
            return indeterminate;
        }
        // Tab counts as a control character, so a tab inside a value is refused, even though
        // leading tabs on a continuation line are skipped.
        if (is_ctl(c))
            return bad;
        req.headers.back().value.push_back(input);
        return indeterminate;
    case expecting_newline_2:
        if (c != '\n')
            return bad;
        state_ = header_line_start;
        return indeterminate;
    // For a POST, every later byte is appended and the state never changes. The body therefore
    // starts with the LF that ends the header block, which is why the caller counts one byte more
    // than Content-Length.
    case expecting_newline_3:
        if (req.method == "POST") {
            req.content.push_back(input);
            return indeterminate;
        }
        return c == '\n' ? good : bad;
    }
    return bad;
}

bool request_parser::is_char(int c)
{
    return c >= 0 && c <= 127;
}

bool request_parser::is_ctl(int c)
{
    return (c >= 0 && c <= 31) || c == 127;
}

bool request_parser::is_tspecial(int c)
{
    // Space and tab are in this set, so every token state stops on or refuses them.
    switch (c) {
    case '(': case ')': case '<': case '>': case '@': case ',': case ';': case ':': case '\\': case '"':
    case '/': case '[': case ']': case '?': case '=': case '{': case '}': case ' ': case '\t':
        return true;
    default:
        return false;
    }
}

// This holds only while number stays at or below (INT_MAX - d) / 10. With INT_MAX at 2147483647
// and number 214748364, a digit 7 is taken and gives 2147483647. A digit 8 fails, because
// (2147483647 - 8) / 10 is 214748363.
bool request_parser::add_digit(int &number, int c)
{
    // A version number that no longer fits is refused rather than left to wrap around.
    if (!is_digit(c) || number > (INT_MAX - (c - '0')) / 10)
        return false;
    number = number * 10 + (c - '0');
    return true;
}

bool request_parser::is_digit(int c)
{
    return c >= '0' && c <= '9';
}

} // namespace server
} // namespace http
