// Shared by the alarm dock and alarm page tests: alarms as a switch reports them, handed to a view the
// way the listener thread and the main window hand them over.
#pragma once

#include "alarm/alarmmanage.h"
#include "alarm/server.h"

#include "rawhttp.h"

#include <QMetaObject>
#include <QVariant>

#include <memory>
#include <string>
#include <vector>

void zarnInitResources();

inline SW_EVENT_INFO_S makeAlarm(uint32_t ip, int type, int level, const std::string &description)
{
    SW_EVENT_INFO_S a;
    a.clientIp = ip;
    a.type = type;
    a.level = level;
    a.alarmTime = "2026-12-14 08:00:00";
    a.description = description;
    return a;
}

// The store takes the alarm on the listener's side; the view hears of it through a queued call.
inline void deliverAlarm(QObject *view, const SW_EVENT_INFO_S &alarm)
{
    CAlarmManage::getInstance()->insertAlarm(alarm);
    QMetaObject::invokeMethod(view, "onRecvAlarm", Qt::QueuedConnection, Q_ARG(QVariant, QVariant::fromValue(alarm)));
}

// Alarms the listener stored while the GUI thread was busy, told to the view with one notice, as the
// main window tells it of a whole batch.
inline void deliverBatch(QObject *view, const std::vector<SW_EVENT_INFO_S> &alarms)
{
    for (const SW_EVENT_INFO_S &alarm : alarms)
        CAlarmManage::getInstance()->insertAlarm(alarm);
    QMetaObject::invokeMethod(view, "onRecvAlarm", Qt::QueuedConnection, Q_ARG(QVariant, QVariant()));
}

// Alarms whose descriptions are prefix + 0 .. prefix + (count - 1), the last one newest.
inline std::vector<SW_EVENT_INFO_S> numberedAlarms(const std::string &prefix, int count)
{
    std::vector<SW_EVENT_INFO_S> alarms;
    for (int i = 0; i < count; ++i)
        alarms.push_back(makeAlarm(0x0A000009, 2, 1, prefix + std::to_string(i)));
    return alarms;
}

// Marks a cell, to tell later whether the table kept it or built it again.
constexpr int kKeptMarkRole = Qt::UserRole + 77;

// An alarm as a switch sends it: posted over HTTP to the listener on its port (the test runs in a
// network namespace of its own), which stores it and hands it to the view as the main window does.
// False when the listener did not answer that it took the alarm.
inline bool postAlarm(QObject *view, int type, int level, const QByteArray &description)
{
    std::shared_ptr<CAlarmManage> store = CAlarmManage::getInstance();
    store->m_senderCheck = [](const std::string &ip) { return ip == "127.0.0.1"; };
    store->m_alarmCallback = [view](tagEventInfo &alarm) {
        QMetaObject::invokeMethod(view, "onRecvAlarm", Qt::QueuedConnection, Q_ARG(QVariant, QVariant::fromValue(alarm)));
    };
    http::server::server listener("0.0.0.0", "8091", ".");
    listener.run();
    const bool taken = rawhttp::exchange(8091, {rawhttp::alarmPost(rawhttp::alarmBody(type, level, description))})
        == rawhttp::acceptedReply();
    listener.stop();
    store->m_alarmCallback = nullptr;
    store->m_senderCheck = nullptr;
    return taken;
}

// Once per test program, before any view exists.
inline void initAlarmViewTests()
{
    zarnInitResources();
    registerEventInfoMetaType();
}

// A view over an empty store, shown at the given size.
template <class View>
std::unique_ptr<View> showFreshView(int width, int height)
{
    CAlarmManage::getInstance()->clearAlarms();
    auto view = std::make_unique<View>();
    view->resize(width, height);
    view->show();
    return view;
}
