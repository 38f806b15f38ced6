// Blocking sockets, one connection at a time: enough for one client under test.
#include "updateserver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace {

// Loops because send() may write only part of the buffer. MSG_NOSIGNAL makes a peer that has hung
// up produce false here instead of a SIGPIPE that would end the test program. A zero size returns
// true without any call.
bool sendAll(int fd, const char *data, qint64 size)
{
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size_t(size), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

// Only these four statuses get their usual phrase. Any other number, such as 500, goes out with
// the filler word "Status".
const char *reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 404: return "Not Found";
    default: return "Status";
    }
}

} // namespace

// Compares names case-insensitively against each line of head, splitting on '\n' and letting
// trimmed() drop the trailing '\r'. The first matching line wins. An absent header returns an
// empty array, which toInt() later reads as 0.
QByteArray UpdateServer::Request::header(const QByteArray &name) const
{
    for (const QByteArray &line : head.split('\n')) {
        const int colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == name.toLower())
            return line.mid(colon + 1).trimmed();
    }
    return QByteArray();
}

// The zero-filled address leaves the port at 0, so the kernel picks a free loopback port, and
// getsockname() reads it back. The thread is started last, so run() never sees an unset m_port or
// m_listenFd.
UpdateServer::UpdateServer(Handler handler) : m_handler(std::move(handler))
{
    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(m_listenFd, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
    ::listen(m_listenFd, 16);
    socklen_t len = sizeof addr;
    ::getsockname(m_listenFd, reinterpret_cast<sockaddr *>(&addr), &len);
    m_port = ntohs(addr.sin_port);
    m_thread = std::thread([this] { run(); });
}

// m_stop is set before release(), so a serve() parked at a hold wakes, sees the stop and returns
// without sending the rest. The join comes before the close, so run() never polls a closed
// descriptor.
UpdateServer::~UpdateServer()
{
    m_stop = true;
    release();
    m_thread.join();
    ::close(m_listenFd);
}

QString UpdateServer::host() const
{
    return QStringLiteral("127.0.0.1:%1").arg(m_port);
}

QString UpdateServer::url(const QString &path) const
{
    return QStringLiteral("http://") + host() + path;
}

QList<UpdateServer::Request> UpdateServer::requests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

// The predicate is checked first, so a reply already at its hold returns true at once. serve()
// clears m_held after the release, so a later call waits for the next hold.
bool UpdateServer::waitHeld(int ms)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cond.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_held; });
}

// serve() clears m_released when it reaches a hold, so a release() issued before any reply is held
// is discarded rather than saved for the next hold.
void UpdateServer::release()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_released = true;
    m_cond.notify_all();
}

// The 20 ms poll timeout bounds how long the destructor's m_stop goes unnoticed. Connections are
// served one by one on this thread, so a held reply keeps every later connection waiting until
// release().
void UpdateServer::run()
{
    while (!m_stop) {
        pollfd p{m_listenFd, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0)
            continue;
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        serve(fd);
        ::close(fd);
    }
}

void UpdateServer::serve(int fd)
{
    QByteArray in;
    char buf[4096];
    int headEnd = -1;
    // Reads until the blank line that ends the headers. A peer that closes first leaves no entry
    // in m_requests.
    while ((headEnd = in.indexOf("\r\n\r\n")) < 0) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            return;
        in.append(buf, int(n));
    }
    Request request;
    request.head = in.left(headEnd);
    // Splits the request line on spaces into method and path. value() turns missing pieces into
    // empty arrays.
    const QList<QByteArray> line = request.head.left(request.head.indexOf("\r\n")).split(' ');
    request.method = line.value(0);
    request.path = line.value(1);
    // A missing Content-Length gives 0, so no further reads happen. Bytes received past the
    // headers already count toward the body.
    const int length = request.header("Content-Length").toInt();
    request.body = in.mid(headEnd + 4);
    while (request.body.size() < length) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            return;
        request.body.append(buf, int(n));
    }
    {
        // The request is recorded before the handler runs, so requests() shows it even while its
        // reply is held.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_requests.append(request);
    }
    const Response response = m_handler(request);
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + " " + reason(response.status) + "\r\n";
    head += "Content-Type: " + response.contentType + "\r\n";
    // Without Content-Length, the client can find the end of the body only from the shutdown
    // below.
    if (response.sendLength)
        head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    for (const auto &h : response.headers)
        head += h.first + ": " + h.second + "\r\n";
    head += "Connection: close\r\n\r\n";
    if (!sendAll(fd, head.constData(), head.size()))
        return;
    // first is the number of body bytes sent before the hold. It is the whole body when holdAt is
    // -1 or not below the size. For example, with a 1000-byte body and holdAt 600, 300 bytes go
    // out, then 300 more after 250 ms, and the last 400 after release(). With holdAt 0, nothing is
    // sent before the hold.
    qint64 first = response.body.size();
    if (response.holdAt >= 0 && response.holdAt < first)
        first = response.holdAt;
    // Held replies send their first part in two pieces some time apart, so that a client that reports
    // progress at most every so often reports some before the hold.
    const qint64 early = response.holdAt > 0 ? first / 2 : first;
    if (!sendAll(fd, response.body.constData(), early))
        return;
    if (early < first) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        if (!sendAll(fd, response.body.constData() + early, first - early))
            return;
    }
    if (first < response.body.size()) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_held = true;
        m_released = false;
        m_cond.notify_all();
        // Both flags are reset while still locked, so the next held reply starts from a clean
        // state and waitHeld() reports only fresh holds.
        m_cond.wait(lock, [this] { return m_released || m_stop; });
        m_held = false;
        m_released = false;
        lock.unlock();
        if (m_stop)
            return;
        sendAll(fd, response.body.constData() + first, response.body.size() - first);
    }
    ::shutdown(fd, SHUT_WR);
    // Let the client read to the end before the socket closes.
    pollfd p{fd, POLLIN, 0};
    ::poll(&p, 1, 200);
}
