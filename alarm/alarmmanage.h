// The process-wide store of the alarms received since the client started, newest first.
#pragma once

#include "alarm/alarmring.h"
#include "alarm/eventinfo.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Where a view of the store stands: the clears it has seen and the newest alarm it holds (alarms are
// numbered from 1 in arrival order, across clears).
struct AlarmCursor
{
    std::uint64_t clears = 0;
    std::uint64_t seq = 0;
};

// The alarms a view has not shown yet, newest first.
struct AlarmDelta
{
    std::vector<SW_EVENT_INFO_S> alarms;
    // The view's rows are all gone (a clear, or more new alarms than the store keeps): `alarms` is
    // the whole store and replaces them. Otherwise `alarms` goes above the rows the view holds.
    bool whole = false;
};

class CAlarmManage
{
public:
    // The one store of the process, created on first use.
    static std::shared_ptr<CAlarmManage> getInstance();

    // Removes every alarm; always 0.
    int clearAlarms();

    // Puts the alarm at the front of m_alarmList. Past kMaxAlarms the oldest alarms are dropped,
    // and the log says so.
    void insertAlarm(SW_EVENT_INFO_S alarm);

    // A copy of the list, newest first, for a view to build its table from without holding the lock;
    // with a cursor, the view stands at the newest alarm of the copy.
    std::vector<SW_EVENT_INFO_S> snapshot(AlarmCursor *cursor = nullptr) const;
    // What arrived since the cursor, which moves to the newest alarm: a view that follows a flood takes
    // the alarms in batches, copying only the new ones.
    AlarmDelta takeNewer(AlarmCursor &cursor) const;
    // Whether whoever shows the store must be told of the alarm just stored: true only for the first
    // alarm after a view last took alarms (takeNewer, or snapshot with a cursor). The alarms that
    // follow before the next take ride on that one notice, however long the views wait to take them.
    bool claimNotice() { return !m_noticeOutstanding.exchange(true); }
    // New views that were never told anything: the next alarm is told to them, whatever notice went
    // to views before them.
    void forgetNotice() { m_noticeOutstanding = false; }

    // Alarms let go for the cap since the last clear.
    std::uint64_t droppedCount() const;

    // Whether an alarm from the TCP peer with this dotted IPv4 address may be stored; with no
    // check set, no sender is accepted.
    bool isSenderAllowed(const std::string &address) const;
    // isSenderAllowed, with a warning for a refused sender: the first refusal and then every
    // thousandth, so that a host that keeps trying cannot fill the log.
    bool admitSender(const std::string &address);

    // So many alarms are kept at most; a flood would otherwise grow the list and every view's
    // copy of it without bound.
    static constexpr std::size_t kMaxAlarms = 10000;

    // Guards m_alarmList. Views take snapshot() and takeNewer() instead of locking it themselves.
    mutable std::mutex m_alarmMutex;
    CAlarmRing m_alarmList{kMaxAlarms};

    // Called on the listener thread for every stored alarm, after it is in the list. Set once
    // before the listener starts.
    std::function<void(tagEventInfo &)> m_alarmCallback;

    // Answers whether a peer address belongs to a managed switch. Set once before the listener
    // starts; may be called on the listener thread.
    std::function<bool(const std::string &)> m_senderCheck;

private:
    // Guarded by m_alarmMutex.
    std::uint64_t m_droppedAlarms = 0; // since the last clear
    std::uint64_t m_seq = 0;           // the newest alarm's number
    std::uint64_t m_clears = 0;
    std::atomic<std::size_t> m_refusedSenders{0};
    // A notice is on its way to the views, or they have been asked to take and have not yet.
    mutable std::atomic<bool> m_noticeOutstanding{false};
};
