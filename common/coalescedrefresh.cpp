// Runs a table rebuild on request, but so seldom that rebuilding never takes more than about a
// fifth of the GUI thread's time, however fast the requests come.
#include "common/coalescedrefresh.h"

#include <algorithm>

CCoalescedRefresh::CCoalescedRefresh(std::function<void()> rebuild, QObject *parent)
    : QObject(parent)
    , m_rebuild(std::move(rebuild))
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &CCoalescedRefresh::run);
}

void CCoalescedRefresh::request()
{
    if (m_timer.isActive())
        return;
    qint64 delay = 0;
    if (m_sinceLastEnd.isValid())
        delay = std::max<qint64>(0, std::max(4 * m_lastCostMs, m_minIntervalMs) - m_sinceLastEnd.elapsed());
    m_timer.start(int(std::min<qint64>(delay, 5000)));
}

void CCoalescedRefresh::run()
{
    QElapsedTimer cost;
    cost.start();
    m_rebuild();
    m_lastCostMs = cost.elapsed();
    m_sinceLastEnd.start();
}
