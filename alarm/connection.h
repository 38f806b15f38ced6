// One accepted connection of the alarm listener: one request, one reply.
#pragma once

#include "alarm/reply.h"
#include "alarm/request.h"
#include "alarm/request_parser.h"
#include "alarm/server.h"

#include <boost/asio.hpp>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace http {
namespace server {

// What the server and its connections share: the count of open connections and a way to tell
// the server that one has gone, which outlives the server's own members at shutdown.
struct connection_tracker
{
    using read_buffer = std::array<char, 8192>;

    std::atomic<std::size_t> open{0};
    std::atomic<bool> stopped{false};
    std::function<void()> on_closed; // called on the listener thread while not stopped

    // Read buffers of ended connections, for the next ones: in a flood, a fresh 8 KiB block per
    // connection cost the allocator more than the rest of the connection.
    std::unique_ptr<read_buffer> take_buffer();
    void give_back(std::unique_ptr<read_buffer> buffer);

private:
    std::mutex buffers_mutex_;
    std::vector<std::unique_ptr<read_buffer>> spare_buffers_;
};

// A connection is served on the listener thread as far as it can go without waiting: the request
// is read straight after the accept and answered at once when it is there whole, which is how a
// switch sends it. Only a connection that has to wait for more bytes (or for room to write) is
// handed to the event loop, and only such a one runs under the request deadline.
class connection : public std::enable_shared_from_this<connection>
{
public:
    // Takes the accepted, non-blocking socket `fd` and the peer's dotted address as the accept
    // gave it.
    connection(boost::asio::io_context &io_context, const boost::asio::ip::tcp &protocol, int fd,
               std::string peer_address, const std::string &doc_root, const limits &bounds,
               std::shared_ptr<connection_tracker> tracker);
    ~connection();
    connection(const connection &) = delete;
    connection &operator=(const connection &) = delete;

    // Checks the peer, then reads and answers as far as it can without waiting.
    void start();

private:
    // Reads what the socket holds now and hands it to the parser; waits for more when the request
    // is not whole yet.
    void read_available();
    void wait_readable();
    // Feeds one read's bytes to the parser; true when the connection is answered or refused.
    bool take_bytes(std::size_t bytes_transferred);
    // Reads the Content-Length of a POST whose header block just ended; false when it is unusable
    // or above the body bound.
    bool take_content_length();
    void respond();
    void refuse(reply::status_type status);
    void do_write();
    void handle_write(const boost::system::error_code &e);
    // After the reply: both directions shut, what the peer has already sent thrown away, closed.
    void close_after_reply();
    // From here on the event loop owns the socket and the deadline runs.
    void go_async();
    void arm_deadline();
    void finish();

    boost::asio::strand<boost::asio::io_context::executor_type> strand_;
    boost::asio::ip::tcp::socket socket_;
    boost::asio::steady_timer timer_;
    const boost::asio::ip::tcp protocol_;
    int fd_;
    bool async_ = false;
    const std::string &doc_root_;
    const limits &bounds_;
    std::shared_ptr<connection_tracker> tracker_;
    std::unique_ptr<connection_tracker::read_buffer> buffer_;
    request request_;
    request_parser request_parser_;
    reply reply_;
    std::size_t head_bytes_ = 0;
    bool has_content_length_ = false;
    std::size_t content_length_ = 0;
};

} // namespace server
} // namespace http
