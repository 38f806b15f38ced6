// The alarm listener: a small HTTP/1.0 server that takes switch alarms on POST /AlarmIn.
#include "alarm/server.h"

#include "core/logger_iface.h"
#include "alarm/alarmmanage.h"
#include "alarm/connection.h"

#include <boost/asio.hpp>

#include <pthread.h>

#include <thread>
#include <vector>

namespace http {
namespace server {

struct server::impl
{
    // Declared first so that it goes last: its destruction frees the connections that abandoned
    // operations still hold.
    boost::asio::io_context io_context;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work;
    std::shared_ptr<connection_tracker> tracker;
    boost::asio::ip::tcp::acceptor acceptor;
    std::shared_ptr<connection> new_connection;
    std::string doc_root;
    limits bounds;
    std::vector<std::thread> threads;
    const int thread_pool_size = 1;
    bool accept_paused = false;
    bool stopped = false;

    impl(const std::string &doc_root_, const limits &bounds_)
        : work(boost::asio::make_work_guard(io_context))
        , tracker(std::make_shared<connection_tracker>())
        , acceptor(io_context)
        , doc_root(doc_root_)
        , bounds(bounds_)
    {
        if (!bounds.admit)
            bounds.admit = [](const std::string &peer) { return CAlarmManage::getInstance()->admitSender(peer); };
    }

    void start_accept()
    {
        // At the cap, further clients wait in the backlog until a connection ends.
        if (tracker->open >= bounds.max_connections) {
            accept_paused = true;
            return;
        }
        new_connection = std::make_shared<connection>(io_context, doc_root, bounds, tracker);
        acceptor.async_accept(new_connection->socket(),
                              [this](const boost::system::error_code &e) { handle_accept(e); });
    }

    void handle_accept(const boost::system::error_code &e)
    {
        if (!acceptor.is_open())
            return;
        std::shared_ptr<connection> accepted = std::move(new_connection);
        if (!e)
            accepted->start();
        accepted.reset();
        start_accept();
    }

    void resume_accept()
    {
        if (accept_paused && !tracker->stopped && tracker->open < bounds.max_connections) {
            accept_paused = false;
            start_accept();
        }
    }
};

server::server(const std::string &address, const std::string &port, const std::string &doc_root,
               const limits &bounds)
    : impl_(std::make_unique<impl>(doc_root, bounds))
{
    impl *d = impl_.get();
    d->tracker->on_closed = [d] {
        boost::asio::post(d->io_context, [d] { d->resume_accept(); });
    };

    boost::asio::ip::tcp::resolver resolver(d->io_context);
    const boost::asio::ip::tcp::endpoint endpoint =
        *resolver.resolve(address, port, boost::asio::ip::resolver_base::numeric_host
                                             | boost::asio::ip::resolver_base::numeric_service)
             .begin();
    d->acceptor.open(endpoint.protocol());
    d->acceptor.set_option(boost::asio::ip::tcp::acceptor::reuse_address(true));
    d->acceptor.bind(endpoint);
    d->acceptor.listen(boost::asio::socket_base::max_listen_connections);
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
