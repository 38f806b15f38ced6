// A plain blocking TCP client for the listener tests: sends raw bytes, in separate writes when
// asked, and reads the reply until the server closes.
#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QThread>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace rawhttp {

// Every blocking call of a test client gives up after this long: a hung server fails the test
// instead of hanging it.
constexpr int kSocketTimeoutSeconds = 30;

// A connected socket from source (an address on loopback, or empty for any) to 127.0.0.1:port;
// -1 on failure.
inline int connectTo(quint16 port, const char *source = nullptr, const char *target = "127.0.0.1")
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    timeval tv{kSocketTimeoutSeconds, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    if (source) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, source, &local.sin_addr);
        if (::bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof(local)) != 0) {
            ::close(fd);
            return -1;
        }
    }
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(port);
    ::inet_pton(AF_INET, target, &remote.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&remote), sizeof(remote)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

inline bool sendAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// Everything the peer sends until it closes (or the socket time-out passes). With `endError`, how
// the reading ended: 0 for the peer's orderly close, else the errno of the last read.
inline QByteArray readToEnd(int fd, int *endError = nullptr)
{
    QByteArray all;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::recv(fd, buf, sizeof(buf), 0);
        if (n <= 0) {
            if (endError)
                *endError = n == 0 ? 0 : errno;
            break;
        }
        all.append(buf, int(n));
    }
    return all;
}

// True when the peer has sent something or closed within ms milliseconds.
inline bool readableWithin(int fd, int ms)
{
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, ms) > 0;
}

// Sends parts as separate writes, pausing between them so that the server most likely reads
// them one at a time, then returns the whole reply.
inline QByteArray exchange(quint16 port, const QByteArrayList &parts, const char *source = nullptr)
{
    const int fd = connectTo(port, source);
    if (fd < 0)
        return QByteArray("connect failed");
    for (int i = 0; i < parts.size(); ++i) {
        if (i > 0)
            QThread::msleep(50);
        if (!sendAll(fd, parts[i]))
            break;
    }
    QByteArray reply = readToEnd(fd);
    ::close(fd);
    return reply;
}

inline QByteArray alarmBody(int type, int level, const QByteArray &description, qint64 clientIp = 16885952)
{
    return QByteArray("{\"Type\":") + QByteArray::number(type) + ",\"Level\":" + QByteArray::number(level)
        + ",\"AlarmTime\":\"2026-12-14 08:00:00\",\"Description\":\"" + description
        + "\",\"ClientIp\":" + QByteArray::number(clientIp) + "}";
}

inline QByteArray alarmPost(const QByteArray &body, const QByteArray &uri = "/AlarmIn")
{
    return "POST " + uri + " HTTP/1.0\r\nContent-Type: application/json\r\nContent-Length: "
        + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

inline QByteArray stockReply(int code, const QByteArray &text)
{
    const QByteArray page = "<html><head><title>" + text + "</title></head><body><h1>" + QByteArray::number(code)
        + " " + text + "</h1></body></html>";
    return "HTTP/1.0 " + QByteArray::number(code) + " " + text + "\r\nContent-Length: "
        + QByteArray::number(page.size()) + "\r\nContent-Type: text/html\r\n\r\n" + page;
}

inline QByteArray acceptedReply()
{
    return QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 99\r\nContent-Type: application/json\r\n\r\n"
                      "{\"Response\":{\"ResponseURL\":\"/AlarmIn\",\"ResponseCode\":0,"
                      "\"ResponseString\":\"\xD6\xB4\xD0\xD0\xB3\xC9\xB9\xA6\",\"StatusCode\":0}}");
}

} // namespace rawhttp
