// The alarm listener: a small HTTP/1.0 server that takes switch alarms on POST /AlarmIn.
#include "alarm/server.h"

#include "core/logger_iface.h"
#include "alarm/alarmmanage.h"
#include "alarm/connection.h"

#include <boost/asio.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

namespace http {
namespace server {

namespace {

// Connections taken from the backlog in one go before other work of the listener thread gets a
// turn.
constexpr int kAcceptBatch = 64;

// The dotted text of an accepted peer's address; empty for a family the listener does not serve.
std::string peer_text(const sockaddr_storage &addr, socklen_t length)
{
    char text[INET6_ADDRSTRLEN] = {};
    if (addr.ss_family == AF_INET && length >= socklen_t(sizeof(sockaddr_in))) {
        const auto *v4 = reinterpret_cast<const sockaddr_in *>(&addr);
        if (::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof(text)))
            return text;
    } else if (addr.ss_family == AF_INET6 && length >= socklen_t(sizeof(sockaddr_in6))) {
        const auto *v6 = reinterpret_cast<const sockaddr_in6 *>(&addr);
        boost::asio::ip::address_v6::bytes_type bytes;
        std::memcpy(bytes.data(), v6->sin6_addr.s6_addr, bytes.size());
        const boost::asio::ip::address_v6 address(bytes, v6->sin6_scope_id);
        // A switch reaching an IPv6 socket over IPv4 is known by its IPv4 address.
        if (address.is_v4_mapped())
            return boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, address).to_string();
        return address.to_string();
    }
    return std::string();
}

} // namespace

struct server::impl
{
    // Declared first so that it goes last: its destruction frees the connections that abandoned
    // operations still hold.
    boost::asio::io_context io_context;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work;
    std::shared_ptr<connection_tracker> tracker;
    boost::asio::ip::tcp::acceptor acceptor;
    boost::asio::steady_timer accept_retry;
    boost::asio::ip::tcp protocol = boost::asio::ip::tcp::v4();
    std::string doc_root;
    limits bounds;
    std::vector<std::thread> threads;
    const int thread_pool_size = 1;
    bool accept_paused = false;
    bool stopped = false;
    std::size_t accept_failures = 0;

    impl(const std::string &doc_root_, const limits &bounds_)
        : work(boost::asio::make_work_guard(io_context))
        , tracker(std::make_shared<connection_tracker>())
        , acceptor(io_context)
        , accept_retry(io_context)
        , doc_root(doc_root_)
        , bounds(bounds_)
    {
        if (!bounds.admit)
            bounds.admit = [](const std::string &peer) { return CAlarmManage::getInstance()->admitSender(peer); };
    }

    // Waits until the backlog holds a connection.
    void start_accept()
    {
        acceptor.async_wait(boost::asio::ip::tcp::acceptor::wait_read, [this](const boost::system::error_code &e) {
            if (e == boost::asio::error::operation_aborted || !acceptor.is_open())
                return;
            accept_batch();
        });
    }

    // Takes connections from the backlog and serves each as far as it goes without waiting. The
    // accept itself gives the peer's address and a non-blocking socket.
    void accept_batch()
    {
        if (!acceptor.is_open())
            return;
        for (int i = 0; i < kAcceptBatch; ++i) {
            // At the cap, further clients wait in the backlog until a connection ends.
            if (tracker->open >= bounds.max_connections) {
                accept_paused = true;
                return;
            }
            sockaddr_storage addr{};
            socklen_t length = sizeof(addr);
            const int fd = ::accept4(acceptor.native_handle(), reinterpret_cast<sockaddr *>(&addr), &length,
                                     SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                const int error = errno;
                if (error == EINTR || error == ECONNABORTED || error == EPROTO)
                    continue;
                if (error == EAGAIN || error == EWOULDBLOCK) {
                    start_accept();
                    return;
                }
                // Out of descriptors or memory: the connections wait in the backlog meanwhile.
                if (++accept_failures == 1 || accept_failures % 1000 == 0)
                    ZLOG_ERROR("Alarm listener: accept failed: " << std::strerror(error) << "; failures so far: "
                                                                 << accept_failures);
                accept_retry.expires_after(std::chrono::milliseconds(100));
                accept_retry.async_wait([this](const boost::system::error_code &e) {
                    if (!e)
                        accept_batch();
                });
                return;
            }
            std::make_shared<connection>(io_context, protocol, fd,
                                         peer_text(addr, length), doc_root, bounds, tracker)
                ->start();
        }
        // More may be waiting: the next batch after what else is due on this thread.
        boost::asio::post(io_context, [this] { accept_batch(); });
    }

    void resume_accept()
    {
        if (accept_paused && !tracker->stopped && tracker->open < bounds.max_connections) {
            accept_paused = false;
            accept_batch();
        }
    }
};

server::server(const std::string &address, const std::string &port, const std::string &doc_root,
               const limits &bounds)
    : impl_(std::make_unique<impl>(doc_root, bounds))
{
    impl *d = impl_.get();
    d->tracker->on_closed = [d] {
        if (d->accept_paused)
            boost::asio::post(d->io_context, [d] { d->resume_accept(); });
    };

    boost::asio::ip::tcp::resolver resolver(d->io_context);
    const boost::asio::ip::tcp::endpoint endpoint =
        *resolver.resolve(address, port, boost::asio::ip::resolver_base::numeric_host
                                             | boost::asio::ip::resolver_base::numeric_service)
             .begin();
    d->protocol = endpoint.protocol();
    d->acceptor.open(endpoint.protocol());
    d->acceptor.set_option(boost::asio::ip::tcp::acceptor::reuse_address(true));
    d->acceptor.bind(endpoint);
    d->acceptor.listen(boost::asio::socket_base::max_listen_connections);
    d->acceptor.non_blocking(true);
    d->start_accept();
}

server::~server()
{
    stop();
}

void server::run()
{
    impl *d = impl_.get();
    for (int i = 0; i < d->thread_pool_size; ++i) {
        d->threads.emplace_back([d] {
            // Named so that it can be told apart in top, perf and the benchmarks.
            pthread_setname_np(pthread_self(), "alarm-listener");
            for (;;) {
                try {
                    d->io_context.run();
                    return;
                } catch (const std::exception &ex) {
                    ZLOG_ERROR("Alarm listener: " << ex.what());
                }
            }
        });
    }
}

void server::stop()
{
    impl *d = impl_.get();
    if (d->stopped)
        return;
    d->stopped = true;
    d->tracker->stopped = true;
    d->work.reset();
    d->io_context.stop();
    for (std::thread &t : d->threads) {
        if (t.joinable())
            t.join();
    }
    d->threads.clear();
    boost::system::error_code ignored;
    d->accept_retry.cancel();
    d->acceptor.cancel(ignored);
    d->acceptor.close(ignored);
}

unsigned short server::port() const
{
    boost::system::error_code ec;
    const boost::asio::ip::tcp::endpoint endpoint = impl_->acceptor.local_endpoint(ec);
    return ec ? 0 : endpoint.port();
}

} // namespace server
} // namespace http
