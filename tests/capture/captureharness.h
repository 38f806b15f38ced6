// The capture program as its tests start it: socketpair, fork and exec the way zarn does, then the
// test speaks the message format on its end and reads what comes up.
#pragma once

#include "capture/captureproto.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <deque>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

struct CaptureStart {
    QString program = QStringLiteral(ZARN_CAPTURE_PATH);
    // Started as this user (setresuid in the child before the exec) when not 0.
    uid_t uid = 0;
    // Supplementary groups the child takes before the exec.
    std::vector<gid_t> groups;
    // A descriptor of the test left open across the exec (not close-on-exec), or -1.
    int leakFd = -1;
    // The send buffer of the program's end of the socket (SO_SNDBUF) when above 0: how much of what
    // it sends waits in the kernel while zarn does not read.
    int sendBuffer = 0;
};

class CaptureProgram
{
public:
    CaptureProgram() = default;
    ~CaptureProgram();
    CaptureProgram(const CaptureProgram &) = delete;
    CaptureProgram &operator=(const CaptureProgram &) = delete;

    bool start(const CaptureStart &how, QString *error);
    pid_t pid() const { return m_pid; }
    int channel() const { return m_fd; }

    // The first report: every adapter, then READY. False after timeoutMs or an end of file.
    bool waitReady(int timeoutMs, QList<captureproto::AdapterReport> *adapters, int *failed);

    // A REC_SEND request whose deadline is deadlineMs from now (past when negative), or a message
    // exactly as given.
    bool send(uint32_t id, const QByteArray &frame, int deadlineMs = 10000);
    bool sendMessage(const QByteArray &message);

    // The outcome of request id; false after timeoutMs.
    bool waitSent(uint32_t id, int timeoutMs, uint16_t *adapters, uint8_t *refusal);
    // The same, the whole answer (its writes' times, its marks).
    bool waitAnswer(uint32_t id, int timeoutMs, captureproto::SendAnswer *out);
    // The next adapter report of this event for name.
    bool waitAdapter(uint8_t event, const QString &name, int timeoutMs, captureproto::AdapterReport *out = nullptr);
    // Waits for a frame that matches; every frame that came up before it is appended to *before.
    bool waitFrame(const std::function<bool(const QByteArray &)> &match, int timeoutMs,
                   QList<QByteArray> *before = nullptr);
    // Reads for ms and hands back every frame that came up meanwhile (and before, not yet taken).
    QList<QByteArray> framesWithin(int ms);
    // Adapter reports not yet taken.
    QList<captureproto::AdapterReport> adapterReports(int withinMs);
    // The sum of the REC_DROPPED counts read so far.
    quint64 dropped() const { return m_dropped; }
    QList<std::string> notices() const { return m_notices; }
    // Reads until a notice that contains part has come (an answer goes up before the notice about it).
    bool waitNotice(const std::string &part, int timeoutMs);
    // When each REC_ALIVE was read (milliseconds since the epoch).
    QList<qint64> alives() const { return m_alives; }

    // Reads one message (waiting up to timeoutMs) into the backlog. False on time-out or end of file.
    bool pump(int timeoutMs);
    bool endOfFile() const { return m_eof; }
    // Reads whatever comes for ms.
    void pumpFor(int ms);

    // Closes the test's end of the socket.
    void closeChannel();
    // Waits for the program to end and reaps it; false when it is still running after timeoutMs.
    bool waitExit(int timeoutMs, int *status = nullptr);

private:
    struct Rec {
        uint8_t type;
        QByteArray body;
        // The record as the format's readers take it; valid while body lives.
        captureproto::Record record() const
        {
            captureproto::Record r;
            r.type = type;
            r.body = reinterpret_cast<const uint8_t *>(body.constData());
            r.length = size_t(body.size());
            return r;
        }
    };
    bool take(uint8_t type, const std::function<bool(const captureproto::Record &)> &match, int timeoutMs);

    pid_t m_pid = -1;
    int m_fd = -1;
    bool m_eof = false;
    std::deque<Rec> m_backlog;
    quint64 m_dropped = 0;
    QList<std::string> m_notices;
    QList<qint64> m_alives;
};

// Frames of the protocol for the tests: destination, source, EtherType 0x8A9A, sub-type, then
// filler up to len.
QByteArray protocolFrame(const QByteArray &dst, const QByteArray &src, uint16_t subType, int len);
// A MAC text "02:00:00:00:00:01" as its six bytes.
QByteArray macBytes(const char *text);

// A raw socket bound to an interface, as a third process on the client's side would hold it.
class LinkSocket
{
public:
    explicit LinkSocket(const char *ifname);
    ~LinkSocket();
    bool ok() const { return m_fd >= 0; }
    bool send(const QByteArray &frame);
    // Frames the host put out on the interface within ms (its outgoing direction only).
    QList<QByteArray> outgoingWithin(int ms);

private:
    int m_fd = -1;
};
