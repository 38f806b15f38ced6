// One accepted connection of the alarm listener: one request, one reply.
#include "alarm/connection.h"

#include "core/logger_iface.h"
#include "alarm/route_table.h"

#include <algorithm>
#include <cctype>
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

// Bytes read and thrown away after the reply, so that closing does not reset a client that
// still had bytes in flight.
constexpr std::size_t kMaxDrainBytes = 65536;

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

connection::connection(boost::asio::io_context &io_context, const std::string &doc_root,
                       const limits &bounds, std::shared_ptr<connection_tracker> tracker)
    : strand_(boost::asio::make_strand(io_context))
    , socket_(strand_)
    , timer_(strand_)
    , doc_root_(doc_root)
    , bounds_(bounds)
    , tracker_(std::move(tracker))
    , buffer_(tracker_->take_buffer())
{
    ++tracker_->open;
}

connection::~connection()
{
    tracker_->give_back(std::move(buffer_));
    --tracker_->open;
    if (!tracker_->stopped && tracker_->on_closed)
        tracker_->on_closed();
}

void connection::start()
{
    boost::system::error_code ec;
    const boost::asio::ip::tcp::endpoint peer = socket_.remote_endpoint(ec);
    if (!ec)
        request_.remote_address = peer.address().to_string();
    // One deadline for the whole exchange: a client that trickles bytes cannot hold a slot.
    arm_deadline();
    // A peer that may not send is answered before anything is read, so that slow or endless
    // requests from it cannot keep the slots from the switches.
    if (ec || (bounds_.admit && !bounds_.admit(request_.remote_address))) {
        refused_peer_ = true;
        refuse(reply::forbidden);
        return;
    }
    do_read();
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

void connection::do_read()
{
    socket_.async_read_some(boost::asio::buffer(*buffer_),
                            boost::asio::bind_executor(strand_, [self = shared_from_this()](
                                                                    const boost::system::error_code &e,
                                                                    std::size_t n) { self->handle_read(e, n); }));
}

void connection::handle_read(const boost::system::error_code &e, std::size_t bytes_transferred)
{
    if (e) {
        finish();
        return;
    }
    for (std::size_t i = 0; i < bytes_transferred; ++i) {
        const bool was_in_content = request_parser_.in_content() && request_.method == "POST";
        const request_parser::result_type result = request_parser_.consume(request_, (*buffer_)[i]);
        if (result == request_parser::good) {
            respond();
            return;
        }
        if (result == request_parser::bad) {
            refuse(reply::bad_request);
            return;
        }
        if (!was_in_content) {
            if (++head_bytes_ > bounds_.max_head) {
                refuse(reply::bad_request);
                return;
            }
            if (request_parser_.in_content() && request_.method == "POST" && !take_content_length()) {
                refuse(reply::bad_request);
                return;
            }
        }
        // The body is complete once the LF that ended the header block and Content-Length bytes
        // are in; whatever follows is not part of this request.
        if (has_content_length_ && request_parser_.in_content() && request_.content.size() == 1 + content_length_) {
            respond();
            return;
        }
    }
    // A POST without Content-Length is taken as it stands at the end of the read that finished
    // its header block; one with it waits for its whole body.
    if (request_.method == "POST" && request_parser_.in_content() && !has_content_length_) {
        respond();
        return;
    }
    do_read();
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
    std::vector<boost::asio::const_buffer> buffers;
    for (const std::string_view &part : reply_.to_buffers())
        buffers.emplace_back(part.data(), part.size());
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
    boost::system::error_code ignored;
    socket_.shutdown(boost::asio::ip::tcp::socket::shutdown_send, ignored);
    if (refused_peer_) {
        // No slot is kept for a refused peer: what it has sent so far is thrown away (so that the
        // close does not reset the reply away), and the connection ends now.
        std::size_t pending = socket_.available(ignored);
        while (!ignored && pending > 0) {
            const std::size_t n = socket_.read_some(
                boost::asio::buffer(buffer_->data(), std::min(pending, buffer_->size())), ignored);
            pending = n < pending ? pending - n : 0;
        }
        finish();
        return;
    }
    do_drain();
}

void connection::do_drain()
{
    socket_.async_read_some(boost::asio::buffer(*buffer_),
                            boost::asio::bind_executor(strand_, [self = shared_from_this()](
                                                                    const boost::system::error_code &e,
                                                                    std::size_t n) {
                                self->drained_bytes_ += n;
                                if (e || self->drained_bytes_ > kMaxDrainBytes) {
                                    self->finish();
                                    return;
                                }
                                self->do_drain();
                            }));
}

void connection::finish()
{
    boost::system::error_code ignored;
    timer_.cancel();
    socket_.shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
    socket_.close(ignored);
}

} // namespace server
} // namespace http
