// The process-wide store of the alarms received since the client started, newest first.
#pragma once

#include "alarm/eventinfo.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CAlarmManage
{
public:
    // The one store of the process, created on first use.
    static std::shared_ptr<CAlarmManage> getInstance();

    // Removes every alarm; always 0.
    int clearAlarms();

    // Puts a copy of alarm at the front of m_alarmList. Past kMaxAlarms the oldest alarms are
    // dropped, and the log says so.
    void insertAlarm(const SW_EVENT_INFO_S &alarm);

    // A copy of the list, newest first, for a view to build its table from without holding the lock.
    std::vector<SW_EVENT_INFO_S> snapshot() const;

    // Whether an alarm from the TCP peer with this dotted IPv4 address may be stored; with no
    // check set, no sender is accepted.
    bool isSenderAllowed(const std::string &address) const;
    // isSenderAllowed, with a warning for a refused sender: the first refusal and then every
    // thousandth, so that a host that keeps trying cannot fill the log.
    bool admitSender(const std::string &address);

    // So many alarms are kept at most; a flood would otherwise grow the list and every view's
    // copy of it without bound.
    static constexpr std::size_t kMaxAlarms = 10000;

    // Guards m_alarmList. Views take snapshot() instead of locking it themselves.
    mutable std::mutex m_alarmMutex;
    std::vector<SW_EVENT_INFO_S> m_alarmList;

    // Called on the listener thread for every stored alarm, after it is in the list. Set once
    // before the listener starts.
    std::function<void(tagEventInfo &)> m_alarmCallback;

    // Answers whether a peer address belongs to a managed switch. Set once before the listener
    // starts; may be called on the listener thread.
    std::function<bool(const std::string &)> m_senderCheck;

private:
    std::size_t m_droppedAlarms = 0; // since the last clear; guarded by m_alarmMutex
    std::atomic<std::size_t> m_refusedSenders{0};
};
