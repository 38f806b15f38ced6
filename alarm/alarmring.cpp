// The alarms of the store, newest first, in a ring of fixed capacity.
#include "alarm/alarmring.h"

#include <algorithm>
#include <utility>

CAlarmRing::CAlarmRing(std::size_t capacity)
    : m_capacity(std::max<std::size_t>(capacity, 1))
{
}

bool CAlarmRing::pushFront(SW_EVENT_INFO_S alarm)
{
    if (m_slots.size() < m_capacity) {
        m_slots.push_back(std::move(alarm));
        // When the ring fills, m_next wraps to 0, the oldest slot. For example, with capacity 3,
        // pushing a, b and c leaves m_next at 0, and pushing d then overwrites a.
        m_next = m_slots.size() % m_capacity;
        return false;
    }
    m_slots[m_next] = std::move(alarm);
    m_next = (m_next + 1) % m_capacity;
    return true;
}

void CAlarmRing::clear()
{
    m_slots.clear();
    m_next = 0;
}

std::vector<SW_EVENT_INFO_S> CAlarmRing::newest(std::size_t count) const
{
    count = std::min(count, size());
    std::vector<SW_EVENT_INFO_S> out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        out.push_back((*this)[i]);
    return out;
}
