// Runs a table rebuild on request, but so seldom that rebuilding never takes more than about a
// fifth of the GUI thread's time, however fast the requests come.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>

class CCoalescedRefresh : public QObject
{
    Q_OBJECT
public:
    CCoalescedRefresh(std::function<void()> rebuild, QObject *parent);

    // Schedules one rebuild; requests made while one is scheduled are served by that one.
    void request();
    // True while a rebuild is scheduled and has not run yet.
    bool isPending() const { return m_timer.isActive(); }
    // A rebuild starts no sooner than this long after the previous one ended, however cheap that one
    // was: a table repaints after each, and the repaint is not part of the rebuild's cost. A request
    // after a quiet spell still runs at once.
    void setMinInterval(int ms) { m_minIntervalMs = ms; }

private:
    void run();

    std::function<void()> m_rebuild;
    QTimer m_timer;
    QElapsedTimer m_sinceLastEnd;
    qint64 m_lastCostMs = 0;
    qint64 m_minIntervalMs = 0;
};
