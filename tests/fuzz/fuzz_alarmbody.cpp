// Fuzz target: any alarm body (the content of POST /AlarmIn, leading LF included or not) through the
// alarm intake's JSON reader.
#include "alarm/alarminhandler.h"
#include "fuzz/fuzzcheck.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string content(reinterpret_cast<const char *>(data), size);
    SW_EVENT_INFO_S alarm;
    alarm.description = "untouched";
    const bool accepted = parseAlarmBody(content, alarm);
    if (!accepted) {
        // A refused body leaves the record as it was.
        FUZZ_CHECK(alarm.description == "untouched" && alarm.alarmTime.empty() && alarm.clientIp == 0);
        return 0;
    }
    // Texts end at their first NUL, as the views show them.
    FUZZ_CHECK(alarm.alarmTime.find('\0') == std::string::npos);
    FUZZ_CHECK(alarm.description.find('\0') == std::string::npos);
    FUZZ_CHECK(alarm.description.size() + alarm.alarmTime.size() <= size);
    return 0;
}
