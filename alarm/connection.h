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

class connection : public std::enable_shared_from_this<connection>
{
public:
    connection(boost::asio::io_context &io_context, const std::string &doc_root, const limits &bounds,
               std::shared_ptr<connection_tracker> tracker);
    ~connection();
    connection(const connection &) = delete;
    connection &operator=(const connection &) = delete;

    boost::asio::ip::tcp::socket &socket() { return socket_; }

    // Starts reading the request.
    void start();

private:
    void do_read();
    void handle_read(const boost::system::error_code &e, std::size_t bytes_transferred);
    // Reads the Content-Length of a POST whose header block just ended; false when it is unusable
    // or above the body bound.
    bool take_content_length();
    void respond();
    void refuse(reply::status_type status);
    void do_write();
    void handle_write(const boost::system::error_code &e);
    void do_drain();
    void arm_deadline();
    void finish();

    boost::asio::strand<boost::asio::io_context::executor_type> strand_;
    boost::asio::ip::tcp::socket socket_;
    boost::asio::steady_timer timer_;
    const std::string &doc_root_;
    const limits bounds_;
    std::shared_ptr<connection_tracker> tracker_;
    std::unique_ptr<connection_tracker::read_buffer> buffer_;
    request request_;
    request_parser request_parser_;
    reply reply_;
    std::size_t head_bytes_ = 0;
    bool has_content_length_ = false;
    std::size_t content_length_ = 0;
    std::size_t drained_bytes_ = 0;
    bool refused_peer_ = false;
};

} // namespace server
} // namespace http
