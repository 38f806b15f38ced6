// A reply of the alarm listener: status lines, stock pages and the gathered form of a reply.
#include "alarm/reply.h"

namespace http {
namespace server {

namespace {

// Each row pairs a status with its complete status line, CRLF included, and the body of its stock
// page; the 200 row's page is empty, so a stock 200 reply has no content.
struct status_entry
{
    reply::status_type status;
    const char *line;
    const char *page;
};

// Adjacent literals join at compile time and #code turns the number into text, so STOCK_PAGE(404,
// "Not Found") yields one static string whose h1 reads "404 Not Found".
#define STOCK_PAGE(code, text) \
    "<html><head><title>" text "</title></head><body><h1>" #code " " text "</h1></body></html>"

const status_entry status_table[] = {
    {reply::ok, "HTTP/1.0 200 OK\r\n", ""},
    {reply::created, "HTTP/1.0 201 Created\r\n", STOCK_PAGE(201, "Created")},
    {reply::accepted, "HTTP/1.0 202 Accepted\r\n", STOCK_PAGE(202, "Accepted")},
    {reply::no_content, "HTTP/1.0 204 No Content\r\n", STOCK_PAGE(204, "No Content")},
    {reply::multiple_choices, "HTTP/1.0 300 Multiple Choices\r\n", STOCK_PAGE(300, "Multiple Choices")},
    {reply::moved_permanently, "HTTP/1.0 301 Moved Permanently\r\n", STOCK_PAGE(301, "Moved Permanently")},
    {reply::moved_temporarily, "HTTP/1.0 302 Moved Temporarily\r\n", STOCK_PAGE(302, "Moved Temporarily")},
    {reply::not_modified, "HTTP/1.0 304 Not Modified\r\n", STOCK_PAGE(304, "Not Modified")},
    {reply::bad_request, "HTTP/1.0 400 Bad Request\r\n", STOCK_PAGE(400, "Bad Request")},
    {reply::unauthorized, "HTTP/1.0 401 Unauthorized\r\n", STOCK_PAGE(401, "Unauthorized")},
    {reply::forbidden, "HTTP/1.0 403 Forbidden\r\n", STOCK_PAGE(403, "Forbidden")},
    {reply::not_found, "HTTP/1.0 404 Not Found\r\n", STOCK_PAGE(404, "Not Found")},
    {reply::internal_server_error, "HTTP/1.0 500 Internal Server Error\r\n",
     STOCK_PAGE(500, "Internal Server Error")},
    {reply::not_implemented, "HTTP/1.0 501 Not Implemented\r\n", STOCK_PAGE(501, "Not Implemented")},
    {reply::bad_gateway, "HTTP/1.0 502 Bad Gateway\r\n", STOCK_PAGE(502, "Bad Gateway")},
    {reply::service_unavailable, "HTTP/1.0 503 Service Unavailable\r\n",
     STOCK_PAGE(503, "Service Unavailable")},
};

#undef STOCK_PAGE

// A linear search over the table; a status missing from it gets the 500 row, so the 500 row has to
// stay in the table for the fallback pointer to be set.
const status_entry &entry_for(reply::status_type status)
{
    const status_entry *internal_error = nullptr;
    for (const status_entry &e : status_table) {
        if (e.status == status)
            return e;
        if (e.status == reply::internal_server_error)
            internal_error = &e;
    }
    return *internal_error;
}

// Neither array has a terminating NUL, so sizeof gives exactly the two bytes that go on the wire.
const char name_value_separator[] = {':', ' '};
const char crlf[] = {'\r', '\n'};

} // namespace

std::vector<std::string_view> reply::to_buffers() const
{
    std::vector<std::string_view> buffers;
    // Two ranges per header would be too few: each header takes four (name, ": ", value, CRLF),
    // and the status line and the blank line add two; the content is one more.
    buffers.reserve(2 + headers.size() * 4);
    // The status line is a static literal, but the header and content views point into this reply,
    // so it must outlive the write and stay unchanged until then.
    buffers.emplace_back(entry_for(status).line);
    for (const header &h : headers) {
        buffers.emplace_back(h.name);
        buffers.emplace_back(name_value_separator, sizeof(name_value_separator));
        buffers.emplace_back(h.value);
        buffers.emplace_back(crlf, sizeof(crlf));
    }
    buffers.emplace_back(crlf, sizeof(crlf));
    buffers.emplace_back(content);
    return buffers;
}

// Content-Length is the page's byte count, for example "0" for the empty 200 page.
reply reply::stock_reply(status_type status)
{
    reply rep;
    rep.status = status;
    rep.content = stock_replies::to_string(status);
    rep.headers.resize(2);
    rep.headers[0].name = "Content-Length";
    rep.headers[0].value = std::to_string(rep.content.size());
    rep.headers[1].name = "Content-Type";
    rep.headers[1].value = "text/html";
    return rep;
}

namespace stock_replies {
// Copies the static page into a new string for the caller.
std::string to_string(reply::status_type status)
{
    return entry_for(status).page;
}
} // namespace stock_replies

} // namespace server
} // namespace http
