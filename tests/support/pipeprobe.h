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
class PipeProbe
{
public:
    explicit PipeProbe(const QString &path, const QByteArray &feed = QByteArray())
        : m_path(QFile::encodeName(path)), m_feed(feed)
    {
        m_made = ::mkfifo(m_path.constData(), 0666) == 0;
        if (m_made)
            m_thread = std::thread([this] { watch(); });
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
            const int fd = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                continue;
            }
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

    const QByteArray m_path;
    const QByteArray m_feed;
    bool m_made = false;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_opened{false};
    std::thread m_thread;
};
