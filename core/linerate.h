// Keeps one kind of log line to a few a second, however fast its events come: a station on the LAN
// can make a thousand of them a millisecond, and a line for each would fill the log folder and
// push the day's earlier lines out.
//
// No second, however it is placed, holds more than the rate's lines; the events past it are counted
// and their count told in one line at most once a second.
//
// Usage (the caller serialises the calls, e.g. under the lock its events already take):
//
//     LineRate rate(10);                       // ten a second, the rest counted
//     if (rate.take(now)) ZLOG_INFO("...");    // one event
//     if (uint64_t held = rate.due(now))       // at least once a second, also when no event comes
//         ZLOG_WARN("... held back: " << held);
//
// With a rate of 0 no event gets a line of its own: hold(n) adds up counts, and due() hands their
// sum over at most once a second.
#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

class LineRate
{
public:
    using Clock = std::chrono::steady_clock;

    explicit LineRate(unsigned perSecond)
        : m_perSecond(perSecond)
    {
    }

    // Whether this event may have its line: fewer than perSecond lines in the second before now.
    // Otherwise it is counted for due().
    bool take(Clock::time_point now)
    {
        if (m_perSecond > 0) {
            // The stamps of the last perSecond lines, oldest at m_next: any second holds no more.
            if (m_stamps.size() < m_perSecond) {
                m_stamps.push_back(now);
                return true;
            }
            if (now - m_stamps[m_next] >= std::chrono::seconds(1)) {
                m_stamps[m_next] = now;
                m_next = (m_next + 1) % m_perSecond;
                return true;
            }
        }
        ++m_held;
        return false;
    }

    // Counts n events that get no line of their own.
    void hold(uint64_t n) { m_held += n; }

    // What was held back, once a second has passed since the last count was told (or force: at
    // once); 0 otherwise, and then nothing is lost: it comes with a later call.
    uint64_t due(Clock::time_point now, bool force = false)
    {
        if (m_held == 0 || (!force && now - m_told < std::chrono::seconds(1)))
            return 0;
        const uint64_t held = m_held;
        m_held = 0;
        m_told = now;
        return held;
    }

    uint64_t held() const { return m_held; }

private:
    unsigned m_perSecond;
    std::vector<Clock::time_point> m_stamps;
    unsigned m_next = 0;
    uint64_t m_held = 0;
    Clock::time_point m_told; // when the last count went out
};
