// The one place the client reads wall-clock time, so passes that age entries can be tested without
// waiting.
#pragma once

#include <cstdint>

namespace platform {

// Seconds since 1970-01-01 UTC: the system clock, or the function a test installed.
int64_t nowSeconds();

// Installs fn as the source of nowSeconds; nullptr restores the system clock. Safe to call while
// other threads read the clock.
void setNowSecondsFunction(int64_t (*fn)());

} // namespace platform
