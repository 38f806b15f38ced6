// The byte-by-byte parser of the alarm listener's requests.
#pragma once

namespace http {
namespace server {

struct request;

class request_parser
{
public:
    enum result_type { good, bad, indeterminate };

    // One step: reads byte c into req. good is a complete request, bad a malformed one,
    // indeterminate asks for more input. A POST never gives good: after its header block every
    // byte, starting with the LF that ends the blank line, goes to req.content.
    result_type consume(request &req, char c);

    // True once the header block of a POST has ended and bytes go to its content.
    bool in_content() const { return state_ == expecting_newline_3; }

private:
    static bool is_char(int c);
    static bool is_ctl(int c);
    static bool is_tspecial(int c);
    static bool is_digit(int c);
    // Appends the decimal digit c to number; false when c is no digit or the number would overflow.
    static bool add_digit(int &number, int c);

    enum state {
        method_start,
        method,
        uri,
        http_version_h,
        http_version_t_1,
        http_version_t_2,
        http_version_p,
        http_version_slash,
        http_version_major_start,
        http_version_major,
        http_version_minor_start,
        http_version_minor,
        expecting_newline_1,
        header_line_start,
        header_lws,
        header_name,
        space_before_header_value,
        header_value,
        expecting_newline_2,
        expecting_newline_3
    } state_ = method_start;
};

} // namespace server
} // namespace http
