// The send points of zarn-capture-testhook: a request whose frame carries, from byte 16, the text
// "hold <before|in|after> <adapter> <ms>" is held there that long on that adapter (counted from 0
// among those that can send), as a stop by a signal or a write that waits on a slow adapter would.
// The frame is the only thing read: like the installed program, this one reads nothing else.
#include "capture/sendhook.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <time.h>

namespace sendhook {

void at(Point point, unsigned adapter, const uint8_t *frame, size_t len)
{
    if (len <= 16)
        return;
    const std::string text(reinterpret_cast<const char *>(frame + 16), strnlen(reinterpret_cast<const char *>(frame + 16), len - 16));
    char where[8] = {0};
    unsigned on = 0;
    long ms = 0;
    if (std::sscanf(text.c_str(), "hold %7s %u %ld", where, &on, &ms) != 3 || on != adapter || ms <= 0)
        return;
    static const char *const names[] = {"before", "in", "after"};
    if (std::strcmp(where, names[point]) != 0)
        return;
    struct timespec hold = {ms / 1000, (ms % 1000) * 1000000};
    while (::nanosleep(&hold, &hold) != 0) {
    }
}

} // namespace sendhook
