// The alarm listener: a small HTTP/1.0 server that takes switch alarms on POST /AlarmIn.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace http {
namespace server {

// The bounds every connection works within; an alarm request is far below all of them.
struct limits
{
    std::size_t max_head = 8192;                        // request line and headers, bytes
    std::size_t max_body = 65536;                       // a POST's Content-Length, bytes
    std::chrono::milliseconds request_timeout{10000};   // from accept: the whole request (and the
                                                        // reply) within it, or the connection is closed
    std::size_t max_connections = 256;                  // open at once; further clients wait in the backlog
    // Whether a peer (dotted address) may send a request; one that may not gets 403 as soon as it
    // is accepted, before anything is read. Empty: the alarm store's check of managed switches.
    std::function<bool(const std::string &)> admit;
};

class server
{
public:
    // Binds address:port (numeric texts; port "0" takes a free one) and starts accepting; no
    // thread runs yet. Throws boost::system::system_error when the socket cannot be set up.
    server(const std::string &address, const std::string &port, const std::string &doc_root,
           const limits &bounds = limits());
    ~server();
    server(const server &) = delete;
    server &operator=(const server &) = delete;

    // Starts the listener thread and returns at once.
    void run();
    // Stops the listener, joins its thread and closes the listening socket; a second call does
    // nothing. Never call it on the listener thread.
    void stop();

    // The port the listener is bound to.
    unsigned short port() const;

private:
    struct impl;
    std::unique_ptr<impl> impl_;
};

} // namespace server
} // namespace http
