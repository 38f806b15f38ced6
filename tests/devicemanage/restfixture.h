// Shared pieces of the REST client tests: a started fake switch, a login record, reply envelopes and
// a capture of what a call prints.
#pragma once

#include "fakeswitch.h"

#include "core/logger_iface.h"
#include "core/records.h"
#include "core/utils.h"

#include <QTemporaryFile>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <unistd.h>

inline SW_AUTH_INFO_S freshAuth(const std::string &password = "admin")
{
    SW_AUTH_INFO_S auth;
    auth.username = "admin";
    auth.password = md5Hex(password);
    return auth;
}

// {"Response": {...}} with ResponseCode 0 and dataJson as Data.
inline std::string dataEnvelope(const std::string &dataJson)
{
    return "{\"Response\":{\"ResponseCode\":0,\"ResponseString\":\"success\",\"StatusCode\":0,\"Data\":" + dataJson
        + "}}";
}

inline std::string codeEnvelope(int code, const std::string &text = "refused")
{
    return "{\"Response\":{\"ResponseCode\":" + std::to_string(code) + ",\"ResponseString\":\"" + text
        + "\",\"StatusCode\":0}}";
}

// "127.0.0.1:PORT" of a port that is bound but does not listen: connecting is refused, and no other
// program can take the port while this object lives.
class ClosedPort
{
public:
    ClosedPort()
    {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0
            && getsockname(fd_, reinterpret_cast<sockaddr *>(&addr), &len) == 0)
            address_ = "127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
    }
    ~ClosedPort()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    ClosedPort(const ClosedPort &) = delete;
    ClosedPort &operator=(const ClosedPort &) = delete;
    const std::string &address() const { return address_; }

private:
    int fd_ = -1;
    std::string address_;
};

// Everything written to standard output and standard error between construction and take().
class OutputCapture
{
public:
    OutputCapture()
    {
        file_.open();
        std::fflush(stdout);
        std::fflush(stderr);
        savedOut_ = dup(1);
        savedErr_ = dup(2);
        dup2(file_.handle(), 1);
        dup2(file_.handle(), 2);
    }
    ~OutputCapture() { restore(); }

    QByteArray take()
    {
        restore();
        QFile in(file_.fileName());
        in.open(QIODevice::ReadOnly);
        return in.readAll();
    }

private:
    void restore()
    {
        if (savedOut_ < 0)
            return;
        std::fflush(stdout);
        std::fflush(stderr);
        dup2(savedOut_, 1);
        dup2(savedErr_, 2);
        close(savedOut_);
        close(savedErr_);
        savedOut_ = savedErr_ = -1;
    }

    QTemporaryFile file_;
    int savedOut_ = -1;
    int savedErr_ = -1;
};

// Keeps every log line; installed as gLogger for a test case.
class CaptureLogger : public logger_iface
{
public:
    enum { Debug, Info, Warn, Error, Critical };

    void init() override {}
    void stop() override {}
    void set_level(int) override {}
    int get_level() override { return 0; }
    void debug(const std::string &line) override { add(Debug, line); }
    void info(const std::string &line) override { add(Info, line); }
    void warn(const std::string &line) override { add(Warn, line); }
    void error(const std::string &line) override { add(Error, line); }
    void critical(const std::string &line) override { add(Critical, line); }

    // The lines at severity, with their "[file:line:function] " prefix.
    QStringList lines(int severity) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        QStringList out;
        for (const auto &l : lines_) {
            if (l.first == severity)
                out << QString::fromStdString(l.second);
        }
        return out;
    }
    QByteArray all() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        QByteArray out;
        for (const auto &l : lines_)
            out += QByteArray::fromStdString(l.second) + '\n';
        return out;
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.clear();
    }

private:
    void add(int severity, const std::string &line)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.emplace_back(severity, line);
    }
    mutable std::mutex mutex_;
    std::vector<std::pair<int, std::string>> lines_;
};
