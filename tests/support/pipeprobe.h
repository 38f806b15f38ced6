// A named pipe planted where a file is expected, and a watch on whether the code under test opens it.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <atomic>
#include <chrono>
#include <thread>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

// A reader that opens a pipe by name waits for a writer, and one that reads it waits for the writer's
// end: code that does so would hang the test. So a thread keeps trying to open the pipe as a writer
// without waiting; it succeeds only while someone has it open for reading, then writes `feed` and closes,
// which lets that reader go on. opened() tells whether that ever happened: a reader that looks before it
// opens never gets that far.
//
// Made with ForWriters, the probe watches for code that opens the pipe to write (which waits for a
// reader): it keeps opening it as a reader without waiting, and a read that finds a writer there (data,
// or none yet) counts; it then reads to the writer's end. A writer that came just as the probe let go
// gets EPIPE (or SIGPIPE: a test that uses this ignores that signal).
class PipeProbe
{
public:
    enum Side { ForReaders, ForWriters };

    explicit PipeProbe(const QString &path, const QByteArray &feed = QByteArray(), Side side = ForReaders)
        : m_path(QFile::encodeName(path)), m_feed(feed)
    {
        m_made = ::mkfifo(m_path.constData(), 0666) == 0;
        if (m_made)
            m_thread = std::thread([this, side] { side == ForReaders ? watch() : watchWriters(); });
    }
    ~PipeProbe() { stop(); }
    PipeProbe(const PipeProbe &) = delete;
    PipeProbe &operator=(const PipeProbe &) = delete;

    bool made() const { return m_made; }
    // Stops the watch; true when a reader had the pipe open at some point.
    bool opened()
    {
        stop();
        return m_opened.load();
    }

private:
    void stop()
    {
        m_stop.store(true);
        if (m_thread.joinable())
            m_thread.join();
    }

    void watch()
    {
        // A reader that closes first must not end the test: the write fails with EPIPE instead.
        sigset_t pipeSignal;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
        // Bounded: a reader that never comes costs at most this long after the test has finished with it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!m_stop.load() && std::chrono::steady_clock::now() < deadline) {
            const int fd = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                continue;
            }
            if (!isPipe(fd))
                return;
            m_opened.store(true);
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            for (qint64 done = 0; done < m_feed.size();) {
                const ssize_t n = ::write(fd, m_feed.constData() + done, size_t(m_feed.size() - done));
                if (n <= 0)
                    break;
                done += n;
            }
            ::close(fd);
        }
    }

    // The code under test may put a file in the pipe's place: that is not the pipe, and the watch ends.
    static bool isPipe(int fd)
    {
        struct stat st {};
        const bool pipe = ::fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode);
        if (!pipe)
            ::close(fd);
        return pipe;
    }

    void watchWriters()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        char buffer[4096];
        while (!m_stop.load() && std::chrono::steady_clock::now() < deadline) {
            const int fd = ::open(m_path.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                continue;
            }
            if (!isPipe(fd))
                return;
            // Give a writer waiting in its open the moment to come in.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0 || (n < 0 && errno == EAGAIN)) {
                m_opened.store(true);
                ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
                while (::read(fd, buffer, sizeof buffer) > 0) {
                }
            }
            ::close(fd);
        }
    }

    const QByteArray m_path;
    const QByteArray m_feed;
    bool m_made = false;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_opened{false};
    std::thread m_thread;
};
