// A loopback HTTP/1.1 server on its own thread that plays the update server: answers the update
// query and serves packages, and can hold a reply part-way until the test releases it.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class UpdateServer
{
public:
    struct Request
    {
        QByteArray method;
        QByteArray path;
        QByteArray head; // request line and header lines as received
        QByteArray body;
        QByteArray header(const QByteArray &name) const;
    };
    struct Response
    {
        int status = 200;
        QByteArray contentType = "application/octet-stream";
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers;
        qint64 holdAt = -1;           // send this many body bytes, then wait for release()
        bool sendLength = true;       // false: no Content-Length, the end of the body is the close
    };
    using Handler = std::function<Response(const Request &)>;

    explicit UpdateServer(Handler handler);
    ~UpdateServer();

    quint16 port() const { return m_port; }
    // "127.0.0.1:port"
    QString host() const;
    QString url(const QString &path) const;
    QList<Request> requests() const;
    // True once a reply has reached its hold point (within ms).
    bool waitHeld(int ms);
    void release();

private:
    void run();
    void serve(int fd);

    Handler m_handler;
    int m_listenFd = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_held = false;
    bool m_released = false;
    QList<Request> m_requests;
    std::thread m_thread;
};
