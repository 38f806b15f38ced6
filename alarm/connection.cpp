// One accepted connection of the alarm listener: one request, one reply.
#include "alarm/connection.h"

#include "core/logger_iface.h"
#include "alarm/route_table.h"

#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <exception>
#include <vector>

namespace http {
namespace server {

namespace {

bool iequals(const std::string &a, const char *b)
{
    std::size_t i = 0;
    for (; i < a.size() && b[i]; ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return i == a.size() && !b[i];
}

// Decimal digits with optional trailing blanks; false for anything else or above limit.
bool parse_length(const std::string &text, std::size_t limit, std::size_t &value)
{
    std::size_t end = text.size();
    while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\t'))
        --end;
    if (end == 0)
        return false;
    std::size_t v = 0;
    for (std::size_t i = 0; i < end; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + std::size_t(c - '0');
        if (v > limit)
            return false;
    }
    value = v;
    return true;
}

// Bytes already received past a request that are read away at most before the close.
constexpr std::size_t kMaxDiscardBytes = 65536;

// Spare read buffers kept at most; the listener has at most a few hundred connections open.
constexpr std::size_t kMaxSpareBuffers = 256;

} // namespace

std::unique_ptr<connection_tracker::read_buffer> connection_tracker::take_buffer()
{
    {
        std::lock_guard<std::mutex> lock(buffers_mutex_);
        if (!spare_buffers_.empty()) {
            std::unique_ptr<read_buffer> buffer = std::move(spare_buffers_.back());
            spare_buffers_.pop_back();
            return buffer;
        }
    }
    return std::make_unique<read_buffer>();
}

void connection_tracker::give_back(std::unique_ptr<read_buffer> buffer)
{
    std::lock_guard<std::mutex> lock(buffers_mutex_);
    if (buffer && spare_buffers_.size() < kMaxSpareBuffers)
        spare_buffers_.push_back(std::move(buffer));
}

connection::connection(boost::asio::io_context &io_context, const boost::asio::ip::tcp &protocol, int fd,
                       std::string peer_address, const std::string &doc_root, const limits &bounds,
                       std::shared_ptr<connection_tracker> tracker)
    : strand_(boost::asio::make_strand(io_context))
    , socket_(strand_)
    , timer_(strand_)
    , protocol_(protocol)
    , fd_(fd)
    , doc_root_(doc_root)
    , bounds_(bounds)
    , tracker_(std::move(tracker))
    , buffer_(tracker_->take_buffer())
{
    request_.remote_address = std::move(peer_address);
    ++tracker_->open;
}

connection::~connection()
{
    if (!async_ && fd_ >= 0)
        ::close(fd_);
    tracker_->give_back(std::move(buffer_));
    --tracker_->open;
    if (!tracker_->stopped && tracker_->on_closed)
        tracker_->on_closed();
}

void connection::start()
{
    // A peer that may not send is answered before anything is read, so that slow or endless
    // requests from it cannot keep the slots from the switches.
    if (request_.remote_address.empty() || (bounds_.admit && !bounds_.admit(request_.remote_address))) {
        refuse(reply::forbidden);
        return;
    }
    read_available();
}

void connection::go_async()
{
    if (async_)
        return;
    boost::system::error_code ec;
    socket_.assign(protocol_, fd_, ec);
    if (ec) {
        ::close(fd_);
        fd_ = -1;
        return;
    }
    async_ = true;
    // One deadline for the whole exchange: a client that trickles bytes cannot hold a slot.
    arm_deadline();
}

void connection::arm_deadline()
{
    timer_.expires_after(bounds_.request_timeout);
    timer_.async_wait(boost::asio::bind_executor(
        strand_, [self = shared_from_this()](const boost::system::error_code &e) {
            if (e)
                return;
            boost::system::error_code ignored;
            self->socket_.close(ignored);
        }));
}

void connection::read_available()
{
    for (;;) {
        const ssize_t n = ::recv(fd_, buffer_->data(), buffer_->size(), MSG_DONTWAIT);
        if (n > 0) {
            if (take_bytes(std::size_t(n)))
                return;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            wait_readable();
            return;
        }
        // The end of the stream or an error: nothing to answer.
        finish();
        return;
    }
}

void connection::wait_readable()
{
    go_async();
    if (!async_)
        return;
    socket_.async_wait(boost::asio::ip::tcp::socket::wait_read,
                       boost::asio::bind_executor(strand_, [self = shared_from_this()](const boost::system::error_code &e) {
                           // The deadline may have closed the socket after the wait was over.
                           if (e || !self->socket_.is_open()) {
                               self->finish();
                               return;
                           }
                           self->read_available();
                       }));
}

bool connection::take_bytes(std::size_t bytes_transferred)
{
    for (std::size_t i = 0; i < bytes_transferred; ++i) {
        const bool was_in_content = request_parser_.in_content() && request_.method == "POST";
        const request_parser::result_type result = request_parser_.consume(request_, (*buffer_)[i]);
        if (result == request_parser::good) {
            respond();
            return true;
        }
        if (result == request_parser::bad) {
            refuse(reply::bad_request);
            return true;
        }
        if (!was_in_content) {
            if (++head_bytes_ > bounds_.max_head) {
                refuse(reply::bad_request);
                return true;
            }
            if (request_parser_.in_content() && request_.method == "POST" && !take_content_length()) {
                refuse(reply::bad_request);
                return true;
            }
        }
        // The body is complete once the LF that ended the header block and Content-Length bytes
        // are in; whatever follows is not part of this request.
        if (has_content_length_ && request_parser_.in_content() && request_.content.size() == 1 + content_length_) {
            respond();
            return true;
        }
    }
    // A POST without Content-Length is taken as it stands at the end of the read that finished
    // its header block; one with it waits for its whole body.
    if (request_.method == "POST" && request_parser_.in_content() && !has_content_length_) {
        respond();
        return true;
    }
    return false;
}

bool connection::take_content_length()
{
    for (const header &h : request_.headers) {
        if (!iequals(h.name, "Content-Length"))
            continue;
        std::size_t value = 0;
        if (!parse_length(h.value, bounds_.max_body, value))
            return false;
        if (has_content_length_ && value != content_length_)
            return false;
        has_content_length_ = true;
        content_length_ = value;
    }
    return true;
}

void connection::respond()
{
    try {
        dispatch(request_, reply_);
    } catch (const std::exception &ex) {
        ZLOG_ERROR("Alarm request from " << request_.remote_address << " failed: " << ex.what());
        reply_ = reply::stock_reply(reply::internal_server_error);
    }
    do_write();
}

void connection::refuse(reply::status_type status)
{
    reply_ = reply::stock_reply(status);
    do_write();
}

void connection::do_write()
{
    const std::vector<std::string_view> parts = reply_.to_buffers();
    std::size_t total = 0;
    for (const std::string_view &part : parts)
        total += part.size();
    std::size_t sent = 0;
    if (!async_) {
        // One gathered write straight away: a fresh connection's send buffer takes a reply whole.
        std::vector<iovec> iov;
        iov.reserve(parts.size());
        for (const std::string_view &part : parts)
            iov.push_back({const_cast<char *>(part.data()), part.size()});
        msghdr msg{};
        msg.msg_iov = iov.data();
        msg.msg_iovlen = iov.size();
        ssize_t n;
        do {
            n = ::sendmsg(fd_, &msg, MSG_NOSIGNAL | MSG_DONTWAIT);
        } while (n < 0 && errno == EINTR);
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            finish();
            return;
        }
        sent = n > 0 ? std::size_t(n) : 0;
        if (sent == total) {
            close_after_reply();
            return;
        }
        go_async();
        if (!async_)
            return;
    }
    // What is left goes out when the peer makes room.
    std::vector<boost::asio::const_buffer> buffers;
    for (const std::string_view &part : parts) {
        if (sent >= part.size()) {
            sent -= part.size();
            continue;
        }
        buffers.emplace_back(part.data() + sent, part.size() - sent);
        sent = 0;
    }
    boost::asio::async_write(socket_, buffers,
                             boost::asio::bind_executor(strand_, [self = shared_from_this()](
                                                                     const boost::system::error_code &e,
                                                                     std::size_t) { self->handle_write(e); }));
}

void connection::handle_write(const boost::system::error_code &e)
{
    if (e) {
        finish();
        return;
    }
    close_after_reply();
}

void connection::close_after_reply()
{
    if (async_ && !socket_.is_open()) {
        finish();
        return;
    }
    const int fd = async_ ? socket_.native_handle() : fd_;
    ::shutdown(fd, SHUT_RDWR);
    // Bytes the peer sent past its request and that are already here are read away, so that the
    // close does not answer them with a reset that could overtake the reply. Nothing is waited
    // for: a peer that sends later gets the reset it asked for.
    std::size_t discarded = 0;
    while (discarded < kMaxDiscardBytes) {
        const ssize_t n = ::recv(fd, buffer_->data(), buffer_->size(), MSG_DONTWAIT);
        if (n > 0) {
            discarded += std::size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        break;
    }
    finish();
}

void connection::finish()
{
    if (async_) {
        boost::system::error_code ignored;
        timer_.cancel();
        socket_.close(ignored);
        return;
    }
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

} // namespace server
} // namespace http
