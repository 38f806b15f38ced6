// The one place the client reads wall-clock and monotonic time, so passes that age entries can be
// tested without waiting.
#pragma once

#include <cstdint>

namespace platform {

// Seconds since 1970-01-01 UTC: the system clock, or the function a test installed.
int64_t nowSeconds();

// Installs fn as the source of nowSeconds; nullptr restores the system clock. Safe to call while
// other threads read the clock.
void setNowSecondsFunction(int64_t (*fn)());

// Milliseconds of the monotonic clock (std::chrono::steady_clock's count), or the function a test
// installed. A test's clock should not go back: what was stamped with it is compared with later readings.
int64_t steadyMs();

// Installs fn as the source of steadyMs; nullptr restores steady_clock. Safe to call while other
// threads read the clock.
void setSteadyMsFunction(int64_t (*fn)());

} // namespace platform
