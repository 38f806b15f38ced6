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
//
// Lines of a length the sender chooses also get a byte budget: LineRate(10, 1024) lets no second hold
// more than 1,024 bytes of them, take(now, line.size()) telling each line's length (a line longer than
// the budget never passes: cut it first).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

class LineRate
{
public:
    using Clock = std::chrono::steady_clock;

    explicit LineRate(unsigned perSecond, size_t bytesPerSecond = 0)
        : m_perSecond(perSecond)
        , m_bytesPerSecond(bytesPerSecond)
    {
    }

    // Whether this event may have its line (of bytes, with a byte budget): fewer than perSecond lines
    // in the second before now, and room in its bytes. Otherwise it is counted for due().
    bool take(Clock::time_point now, size_t bytes = 0)
    {
        if (offer(now, bytes))
            return true;
        ++m_held;
        return false;
    }

    // The same, but a line refused is not counted: for a line that carries a count of its own, which
    // its caller keeps adding up until the line gets its turn.
    bool offer(Clock::time_point now, size_t bytes = 0)
    {
        // The stamps of the last perSecond lines, oldest at m_next: any second holds no more.
        if (m_perSecond > 0 && (m_stamps.size() < m_perSecond || now - m_stamps[m_next] >= std::chrono::seconds(1))
            && bytesFit(now, bytes)) {
            if (m_stamps.size() < m_perSecond) {
                m_stamps.push_back(now);
            } else {
                m_stamps[m_next] = now;
                m_next = (m_next + 1) % m_perSecond;
            }
            if (m_bytesPerSecond > 0) {
                m_recent.emplace_back(now, bytes);
                m_recentBytes += bytes;
            }
            return true;
        }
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
    // Whether bytes more fit the byte budget of the second before now.
    bool bytesFit(Clock::time_point now, size_t bytes)
    {
        if (m_bytesPerSecond == 0)
            return true;
        while (!m_recent.empty() && now - m_recent.front().first >= std::chrono::seconds(1)) {
            m_recentBytes -= m_recent.front().second;
            m_recent.pop_front();
        }
        return bytes <= m_bytesPerSecond - m_recentBytes;
    }

    unsigned m_perSecond;
    size_t m_bytesPerSecond;
    // With a byte budget: the lines of the last second, at most perSecond of them, and their bytes.
    std::deque<std::pair<Clock::time_point, size_t>> m_recent;
    size_t m_recentBytes = 0;
    std::vector<Clock::time_point> m_stamps;
    unsigned m_next = 0;
    uint64_t m_held = 0;
    Clock::time_point m_told; // when the last count went out
};
