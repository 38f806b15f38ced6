// The process-wide store of the alarms received since the client started, newest first.
#include "alarm/alarmmanage.h"

#include "core/logger_iface.h"

#include <atomic>

namespace {
std::shared_ptr<CAlarmManage> g_alarmManage;
std::mutex g_alarmManageMutex;
} // namespace

int registerEventInfoMetaType()
{
    // The type is registered with Qt's meta-type system so an alarm can travel in a QVariant or
    // across queued signal connections; the call returns the type id.
    return qRegisterMetaType<SW_EVENT_INFO_S>("SW_EVENT_INFO_S");
}

std::shared_ptr<CAlarmManage> CAlarmManage::getInstance()
{
    // The lock is taken only while no store exists; the second check under the lock ensures that
    // two first callers still create a single store.
    if (!std::atomic_load(&g_alarmManage)) {
        std::lock_guard<std::mutex> lock(g_alarmManageMutex);
        if (!std::atomic_load(&g_alarmManage))
            std::atomic_store(&g_alarmManage, std::make_shared<CAlarmManage>());
    }
    return std::atomic_load(&g_alarmManage);
}

int CAlarmManage::clearAlarms()
{
    std::lock_guard<std::mutex> lock(m_alarmMutex);
    m_alarmList.clear();
    m_droppedAlarms = 0;
    // Bumping the clear count makes every cursor taken before this clear stale, so the next
    // takeNewer replaces the view's rows entirely.
    ++m_clears;
    return 0;
}

std::vector<SW_EVENT_INFO_S> CAlarmManage::snapshot(AlarmCursor *cursor) const
{
    // Cleared before the copy: an alarm stored after it is either in the copy or told anew.
    if (cursor)
        m_noticeOutstanding = false;
    std::lock_guard<std::mutex> lock(m_alarmMutex);
    if (cursor)
        *cursor = {m_clears, m_seq};
    return m_alarmList.newest(m_alarmList.size());
}

AlarmDelta CAlarmManage::takeNewer(AlarmCursor &cursor) const
{
    AlarmDelta delta;
    m_noticeOutstanding = false;
    std::lock_guard<std::mutex> lock(m_alarmMutex);
    // Alarm numbers keep rising across clears. For example, with a cursor at 100 and m_seq at
    // 10100, fresh is 10000; in a full ring of 10000 that count reaches the size, so every row the
    // view holds has been dropped and the whole store is returned.
    const std::uint64_t fresh = m_seq - cursor.seq;
    if (cursor.clears != m_clears || (fresh > 0 && fresh >= m_alarmList.size())) {
        delta.whole = true;
        delta.alarms = m_alarmList.newest(m_alarmList.size());
    } else {
        // When fresh is zero, this returns an empty vector and leaves whole false.
        delta.alarms = m_alarmList.newest(std::size_t(fresh));
    }
    cursor = {m_clears, m_seq};
    return delta;
}

std::uint64_t CAlarmManage::droppedCount() const
{
    std::lock_guard<std::mutex> lock(m_alarmMutex);
    return m_droppedAlarms;
}

void CAlarmManage::insertAlarm(SW_EVENT_INFO_S alarm)
{
    std::uint64_t dropped = 0;
    {
        std::lock_guard<std::mutex> lock(m_alarmMutex);
        if (m_alarmList.pushFront(std::move(alarm)))
            dropped = ++m_droppedAlarms;
        ++m_seq;
    }
    // The first drop and then every thousandth: a flood must not flood the log as well.
    if (dropped == 1 || (dropped > 0 && dropped % 1000 == 0)) {
        ZLOG_WARN("Alarm list full (" << kMaxAlarms << " alarms), the oldest alarm is dropped; dropped so far: "
                  << dropped);
    }
}

bool CAlarmManage::isSenderAllowed(const std::string &address) const
{
    // An unset check counts as a refusal.
    return m_senderCheck && m_senderCheck(address);
}

bool CAlarmManage::admitSender(const std::string &address)
{
    if (isSenderAllowed(address))
        return true;
    // The counter is atomic, so refusals on the listener thread are counted without taking
    // m_alarmMutex.
    const std::size_t refused = ++m_refusedSenders;
    if (refused == 1 || refused % 1000 == 0)
        ZLOG_WARN("Alarm refused: " << address << " is not a managed switch; refused so far: " << refused);
    return false;
}
