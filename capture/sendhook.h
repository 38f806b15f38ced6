// Points inside a send's writes where the program's tests hold it, as a stop by a signal or a slow
// adapter would. The installed program links sendhook_none.cpp, whose points do nothing; only a
// test's own build of the program links another object.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sendhook {

enum Point {
    BeforeWrite, // after the look at the deadline, before the write
    InWrite,     // the write has returned, its end not yet read from the clock
    AfterWrite,  // the write's end is read, the next adapter not yet looked at
};

// adapter counts the adapters that can send, from 0, in the order the request goes out on them.
void at(Point point, unsigned adapter, const uint8_t *frame, size_t len);

} // namespace sendhook
