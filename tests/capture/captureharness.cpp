// The capture program under test: its start, and the test's end of its socket.
#include "captureharness.h"

#include <QDateTime>
#include <QDeadlineTimer>

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

using namespace captureproto;

// Closing the channel first gives the child end-of-file on its socket. It then has 2 s to exit
// before SIGKILL, followed by up to 5 s to reap it.
CaptureProgram::~CaptureProgram()
{
    closeChannel();
    if (m_pid > 0 && !waitExit(2000)) {
        ::kill(m_pid, SIGKILL);
        waitExit(5000);
    }
}

// SOCK_SEQPACKET keeps message boundaries. sv[0] stays with the test and sv[1] becomes the child's
// descriptor 3. On failure, error is filled in and must therefore not be null.
bool CaptureProgram::start(const CaptureStart &how, QString *error)
{
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv) != 0) {
        *error = QStringLiteral("socketpair: ") + QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    if (how.sendBuffer > 0 && ::setsockopt(sv[1], SOL_SOCKET, SO_SNDBUF, &how.sendBuffer, sizeof how.sendBuffer) != 0) {
        *error = QStringLiteral("SO_SNDBUF: ") + QString::fromLocal8Bit(std::strerror(errno));
        ::close(sv[0]);
        ::close(sv[1]);
        return false;
    }
    const QByteArray path = how.program.toLocal8Bit();
    const pid_t pid = ::fork();
    if (pid < 0) {
        *error = QStringLiteral("fork: ") + QString::fromLocal8Bit(std::strerror(errno));
        ::close(sv[0]);
        ::close(sv[1]);
        return false;
    }
    // In the child, dup2() onto the same number would leave SOCK_CLOEXEC set, so that case clears
    // the flag with fcntl() instead. close_range() with CLOSE_RANGE_CLOEXEC marks descriptors 4
    // and up to close at exec rather than closing them now.
    if (pid == 0) {
        // As zarn starts it: the socket at 3 and standard error only, an empty environment.
        if (sv[1] == 3)
            ::fcntl(3, F_SETFD, 0);
        else if (::dup2(sv[1], 3) != 3)
            ::_exit(126);
        ::syscall(SYS_close_range, 4u, ~0u, CLOSE_RANGE_CLOEXEC);
        // A leakFd at 4 or above is exempted from close-at-exec, so it survives into the program.
        if (how.leakFd >= 0)
            ::fcntl(how.leakFd, F_SETFD, 0);
        ::close(0);
        ::close(1);
        // Exit codes 124 to 127 tell which step failed, and waitExit() can report them through its
        // status.
        if (!how.groups.empty() && ::setgroups(how.groups.size(), how.groups.data()) != 0)
            ::_exit(125);
        // Groups and the group id are changed before the user id, because after dropping the user
        // id those calls would be refused. A uid of 0 keeps the current identity, and the group id
        // is set to the same number as uid.
        if (how.uid != 0
            && (::setresgid(how.uid, how.uid, how.uid) != 0 || ::setresuid(how.uid, how.uid, how.uid) != 0))
            ::_exit(124);
        char *const argv[] = {const_cast<char *>("zarn-capture"), nullptr};
        char *const envp[] = {nullptr};
        ::execve(path.constData(), argv, envp);
        ::_exit(127);
    }
    ::close(sv[1]);
    m_fd = sv[0];
    m_pid = pid;
    return true;
}

// Reads at most one message per call. The return is false on timeout, end-of-file or a read error,
// and true when a message was handled or skipped. The buffer is static, so it is shared by every
// instance.
bool CaptureProgram::pump(int timeoutMs)
{
    if (m_fd < 0 || m_eof)
        return false;
    struct pollfd p = {m_fd, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0)
        return false;
    static uint8_t buf[kMaxMessage + 1];
    const ssize_t n = ::recv(m_fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
        m_eof = true;
        return false;
    }
    if (n < 0)
        return true;
    std::vector<Record> records;
    if (!splitRecords(buf, size_t(n), records)) {
        qWarning("a malformed message came up (%zd bytes)", n);
        return true;
    }
    // Dropped counts are summed, alive records become timestamps and notices become text. Every
    // other record is queued in m_backlog for take() and the wait methods.
    for (const Record &r : records) {
        uint32_t count = 0;
        std::string text;
        if (readDropped(r, count))
            m_dropped += count;
        else if (readAlive(r))
            m_alives.append(QDateTime::currentMSecsSinceEpoch());
        else if (readNotice(r, text))
            m_notices.append(text);
        else
            m_backlog.push_back({r.type, QByteArray(reinterpret_cast<const char *>(r.body), int(r.length))});
    }
    return true;
}

// Removes only the oldest queued record of this type that match accepts. Non-matching records stay
// queued. Each pump waits at least 1 ms, and the result is false once the deadline passes or the
// channel ends with no match.
bool CaptureProgram::take(uint8_t type, const std::function<bool(const Record &)> &match, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        for (auto it = m_backlog.begin(); it != m_backlog.end(); ++it) {
            if (it->type != type)
                continue;
            const Record r = it->record();
            if (match(r)) {
                m_backlog.erase(it);
                return true;
            }
        }
        if (deadline.hasExpired() || m_eof)
            return false;
        pump(int(qMax<qint64>(1, deadline.remainingTime())));
    }
}

// After the ready record, the adapter-start records already queued move into adapters. Other
// adapter events stay in m_backlog.
bool CaptureProgram::waitReady(int timeoutMs, QList<AdapterReport> *adapters, int *failed)
{
    uint8_t count = 0;
    if (!take(REC_READY, [&](const Record &r) { return readReady(r, count); }, timeoutMs))
        return false;
    *failed = count;
    adapters->clear();
    for (auto it = m_backlog.begin(); it != m_backlog.end();) {
        const Record r = it->record();
        AdapterReport a;
        if (readAdapter(r, a) && a.event == ADAPTER_START) {
            adapters->append(a);
            it = m_backlog.erase(it);
        } else {
            ++it;
        }
    }
    return true;
}

// The deadline is absolute: now on SendClock plus deadlineMs.
bool CaptureProgram::send(uint32_t id, const QByteArray &frame, int deadlineMs)
{
    std::vector<uint8_t> m;
    appendSend(m, id, SendClock::now() + std::chrono::milliseconds(deadlineMs),
               reinterpret_cast<const uint8_t *>(frame.constData()), size_t(frame.size()));
    return sendMessage(QByteArray(reinterpret_cast<const char *>(m.data()), int(m.size())));
}

bool CaptureProgram::sendMessage(const QByteArray &message)
{
    // Succeeds only if the whole message went out in this one call.
    return ::send(m_fd, message.constData(), size_t(message.size()), MSG_NOSIGNAL) == message.size();
}

// readSent() may write adapters and refusal while checking records with other ids, so they are
// meaningful only when this returns true.
bool CaptureProgram::waitSent(uint32_t id, int timeoutMs, uint16_t *adapters, uint8_t *refusal)
{
    return take(REC_SENT,
                [&](const Record &r) {
                    uint32_t got = 0;
                    return readSent(r, got, *adapters, *refusal) && got == id;
                },
                timeoutMs);
}

bool CaptureProgram::waitAnswer(uint32_t id, int timeoutMs, SendAnswer *out)
{
    return take(REC_SENT, [&](const Record &r) { return readSent(r, *out) && out->id == id; }, timeoutMs);
}

bool CaptureProgram::waitNotice(const std::string &part, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        for (const std::string &n : m_notices) {
            if (n.find(part) != std::string::npos)
                return true;
        }
        if (deadline.hasExpired() || m_eof)
            return false;
        pump(int(qMax<qint64>(1, deadline.remainingTime())));
    }
}

bool CaptureProgram::waitAdapter(uint8_t event, const QString &name, int timeoutMs, AdapterReport *out)
{
    return take(REC_ADAPTER,
                [&](const Record &r) {
                    AdapterReport a;
                    if (!readAdapter(r, a) || a.event != event || QString::fromStdString(a.name) != name)
                        return false;
                    if (out)
                        *out = a;
                    return true;
                },
                timeoutMs);
}

// Unlike take(), frames that do not match are consumed, and are copied in arrival order to before
// when it is given. Records that are not frames stay queued.
bool CaptureProgram::waitFrame(const std::function<bool(const QByteArray &)> &match, int timeoutMs,
                               QList<QByteArray> *before)
{
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        for (auto it = m_backlog.begin(); it != m_backlog.end();) {
            const Record r = it->record();
            uint32_t seconds = 0;
            const uint8_t *frame = nullptr;
            size_t len = 0;
            if (!readFrame(r, seconds, frame, len)) {
                ++it;
                continue;
            }
            const QByteArray f(reinterpret_cast<const char *>(frame), int(len));
            it = m_backlog.erase(it);
            if (match(f))
                return true;
            if (before)
                before->append(f);
        }
        if (deadline.hasExpired() || m_eof)
            return false;
        pump(int(qMax<qint64>(1, deadline.remainingTime())));
    }
}

void CaptureProgram::pumpFor(int ms)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired() && !m_eof)
        pump(int(qMax<qint64>(1, deadline.remainingTime())));
}

// Always pumps for the full ms before collecting, even if frames arrive earlier.
QList<QByteArray> CaptureProgram::framesWithin(int ms)
{
    pumpFor(ms);
    QList<QByteArray> out;
    for (auto it = m_backlog.begin(); it != m_backlog.end();) {
        const Record r = it->record();
        uint32_t seconds = 0;
        const uint8_t *frame = nullptr;
        size_t len = 0;
        if (readFrame(r, seconds, frame, len)) {
            out.append(QByteArray(reinterpret_cast<const char *>(frame), int(len)));
            it = m_backlog.erase(it);
        } else {
            ++it;
        }
    }
    return out;
}

QList<AdapterReport> CaptureProgram::adapterReports(int withinMs)
{
    pumpFor(withinMs);
    QList<AdapterReport> out;
    for (auto it = m_backlog.begin(); it != m_backlog.end();) {
        const Record r = it->record();
        AdapterReport a;
        if (readAdapter(r, a)) {
            out.append(a);
            it = m_backlog.erase(it);
        } else {
            ++it;
        }
    }
    return out;
}

void CaptureProgram::closeChannel()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

// Checks every 10 ms. ECHILD counts as exited, with status set to 0. m_pid is then set to -1, so
// later calls return true at once.
bool CaptureProgram::waitExit(int timeoutMs, int *status)
{
    if (m_pid <= 0)
        return true;
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        int st = 0;
        const pid_t got = ::waitpid(m_pid, &st, WNOHANG);
        if (got == m_pid || (got < 0 && errno == ECHILD)) {
            if (status)
                *status = st;
            m_pid = -1;
            return true;
        }
        if (deadline.hasExpired())
            return false;
        ::usleep(10 * 1000);
    }
}

// Builds dst and src followed by 0x8A 0x9A and the subtype, high byte first. Each padding byte is
// the low byte of its own position; with 6-byte addresses and len 20, the bytes 0x10 to 0x13
// follow the 16-byte header. A len shorter than the header cuts it.
QByteArray protocolFrame(const QByteArray &dst, const QByteArray &src, uint16_t subType, int len)
{
    QByteArray f = dst + src;
    f.append(char(0x8A)).append(char(0x9A));
    f.append(char(subType >> 8)).append(char(subType & 0xFF));
    while (f.size() < len)
        f.append(char(f.size() & 0xFF));
    return f.left(len);
}

QByteArray macBytes(const char *text)
{
    // "aa:bb:cc:dd:ee:ff" becomes six bytes once the colons are removed.
    return QByteArray::fromHex(QByteArray(text).replace(':', ""));
}

LinkSocket::LinkSocket(const char *ifname)
{
    // Opens a raw packet socket for every protocol, bound to one interface. An unknown name or a
    // failed bind leaves m_fd at -1.
    m_fd = ::socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, htons(ETH_P_ALL));
    if (m_fd < 0)
        return;
    struct sockaddr_ll addr;
    std::memset(&addr, 0, sizeof addr);
    addr.sll_family = AF_PACKET;
    addr.sll_protocol = htons(ETH_P_ALL);
    addr.sll_ifindex = int(::if_nametoindex(ifname));
    if (addr.sll_ifindex == 0 || ::bind(m_fd, reinterpret_cast<struct sockaddr *>(&addr), sizeof addr) != 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

LinkSocket::~LinkSocket()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool LinkSocket::send(const QByteArray &frame)
{
    QByteArray padded = frame;
    // Pads frames to 60 bytes, the minimum Ethernet frame without its checksum.
    if (padded.size() < 60)
        padded.append(QByteArray(60 - padded.size(), '\0'));
    return ::send(m_fd, padded.constData(), size_t(padded.size()), 0) == padded.size();
}

// Keeps only frames this host sent out (PACKET_OUTGOING) and skips incoming ones. It returns once
// poll() times out, and the remaining time is floored at 0 so an expired deadline polls without
// waiting.
QList<QByteArray> LinkSocket::outgoingWithin(int ms)
{
    QList<QByteArray> out;
    QDeadlineTimer deadline(ms);
    for (;;) {
        struct pollfd p = {m_fd, POLLIN, 0};
        if (::poll(&p, 1, int(qMax<qint64>(0, deadline.remainingTime()))) <= 0)
            return out;
        char buf[2048];
        struct sockaddr_ll from;
        socklen_t fromLen = sizeof from;
        const ssize_t n = ::recvfrom(m_fd, buf, sizeof buf, MSG_DONTWAIT, reinterpret_cast<struct sockaddr *>(&from), &fromLen);
        if (n > 0 && from.sll_pkttype == PACKET_OUTGOING)
            out.append(QByteArray(buf, int(n)));
    }
}
