// Keeps the warning and error lines of the process log while it lives (installed as gLogger).
#pragma once

#include "core/logger_iface.h"

#include <QStringList>

#include <mutex>

class AlarmCaptureLog : public logger_iface
{
public:
    // Constructing replaces whatever gLogger held, and destroying sets it to null rather than
    // restoring the earlier logger.
    AlarmCaptureLog() { gLogger = this; }
    ~AlarmCaptureLog() override { gLogger = nullptr; }

    void init() override {}
    void stop() override {}
    void set_level(int) override {}
    int get_level() override { return 0; }
    void debug(const std::string &) override {}
    void info(const std::string &) override {}
    // Warning, error and critical lines are kept; debug and info lines are dropped.
    void warn(const std::string &line) override { add(line); }
    void error(const std::string &line) override { add(line); }
    void critical(const std::string &line) override { add(line); }

    QStringList lines() const
    {
        // Returns a copy taken under the lock, so a test can read while other threads still log.
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lines;
    }

private:
    void add(const std::string &line)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.append(QString::fromStdString(line));
    }

    // Mutable so that the const lines() can lock it.
    mutable std::mutex m_mutex;
    QStringList m_lines;
};
