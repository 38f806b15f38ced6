// Every open of one file held in the kernel (fanotify's permission events, root only) until a callback
// has answered it: a test acts between a check's own open and what follows it, or refuses an open.
#pragma once

#include <QFile>
#include <QString>

#include <atomic>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/fanotify.h>
#include <unistd.h>

class OpenGate
{
public:
    // Called on the gate's thread for each open, with the opening process; true lets it through.
    using Answer = std::function<bool(pid_t opener)>;

    OpenGate(const QString &path, Answer answer)
        : m_answer(std::move(answer))
    {
        m_fan = ::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_CLOEXEC);
        if (m_fan < 0)
            return;
        if (::fanotify_mark(m_fan, FAN_MARK_ADD, FAN_OPEN_PERM, AT_FDCWD, QFile::encodeName(path).constData()) != 0) {
            ::close(m_fan);
            m_fan = -1;
            return;
        }
        m_thread = std::thread([this] { run(); });
    }
    ~OpenGate() { close(); }
    OpenGate(const OpenGate &) = delete;
    OpenGate &operator=(const OpenGate &) = delete;

    // False where fanotify is not to be had (not root): the test skips.
    bool ok() const { return m_fan >= 0; }

    // Stops answering; opens after this are not held.
    void close()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_fan >= 0)
            ::close(m_fan);
        m_fan = -1;
    }

private:
    void run()
    {
        while (!m_stop.load()) {
            struct pollfd p {m_fan, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            alignas(struct fanotify_event_metadata) char buffer[4096];
            const ssize_t n = ::read(m_fan, buffer, sizeof buffer);
            auto *event = reinterpret_cast<struct fanotify_event_metadata *>(buffer);
            for (ssize_t left = n; FAN_EVENT_OK(event, left); event = FAN_EVENT_NEXT(event, left)) {
                const bool allow = m_answer(event->pid);
                struct fanotify_response response {event->fd, allow ? __u32(FAN_ALLOW) : __u32(FAN_DENY)};
                (void)::write(m_fan, &response, sizeof response);
                ::close(event->fd);
            }
        }
    }

    Answer m_answer;
    int m_fan = -1;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
