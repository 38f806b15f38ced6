// Keeps every line of the process log while it lives (installed as gLogger), for tests that check
// what was logged and what never was.
#pragma once

#include "core/logger_iface.h"

#include <QStringList>

#include <mutex>

class CaptureLog : public logger_iface
{
public:
    CaptureLog() { gLogger = this; }
    ~CaptureLog() override { gLogger = nullptr; }
    CaptureLog(const CaptureLog &) = delete;
    CaptureLog &operator=(const CaptureLog &) = delete;

    void init() override {}
    void stop() override {}
    void set_level(int) override {}
    int get_level() override { return 0; }
    void debug(const std::string &line) override { add(line); }
    void info(const std::string &line) override { add(line); }
    void warn(const std::string &line) override { add(line); }
    void error(const std::string &line) override { add(line); }
    void critical(const std::string &line) override { add(line); }

    QStringList lines() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lines;
    }
    QString all() const { return lines().join('\n'); }

private:
    void add(const std::string &line)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.append(QString::fromStdString(line));
    }

    mutable std::mutex m_mutex;
    QStringList m_lines;
};
