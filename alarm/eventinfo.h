// One alarm as a switch reported it; travels to the views inside a QVariant.
#pragma once

#include <QMetaType>

#include <cstdint>
#include <string>

typedef struct tagEventInfo
{
    uint32_t clientIp = 0;      // the switch's IPv4 address in host order: first dotted part in the top byte
    int32_t type = 0;           // 0 unknown, 1 port down, 2 port up, 3 loop blocked, 4 loop unblocked
    int32_t level = 0;          // 0 unknown, 1 notice, 2 warning, 3 serious, 4 fatal
    std::string alarmTime;      // as the switch wrote it (UTF-8)
    std::string description;    // as the switch wrote it (UTF-8)
} SW_EVENT_INFO_S;

Q_DECLARE_METATYPE(SW_EVENT_INFO_S)

// Registers the record under the name "SW_EVENT_INFO_S"; safe to call more than once.
int registerEventInfoMetaType();

#include <QString>

// "a.b.c.d" of an address in host order, top byte first.
inline QString clientIpText(uint32_t clientIp)
{
    return QString::asprintf("%d.%d.%d.%d", int((clientIp >> 24) & 0xFF), int((clientIp >> 16) & 0xFF),
                             int((clientIp >> 8) & 0xFF), int(clientIp & 0xFF));
}
