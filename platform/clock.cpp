// The replaceable clocks.
#include "platform/clock.h"

#include <atomic>
#include <chrono>

namespace platform {

namespace {
// Null means the real clock. The pointer is atomic so a test can swap it while other threads read
// the time; the release store pairs with the acquire load in each reader.
std::atomic<int64_t (*)()> gNowFn{nullptr};
std::atomic<int64_t (*)()> gSteadyFn{nullptr};
}

int64_t nowSeconds()
{
    if (int64_t (*fn)() = gNowFn.load(std::memory_order_acquire))
        return fn();
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void setNowSecondsFunction(int64_t (*fn)())
{
    gNowFn.store(fn, std::memory_order_release);
}

int64_t steadyMs()
{
    // Same scheme as nowSeconds: an installed function replaces steady_clock entirely, so a test
    // alone decides how time advances.
    if (int64_t (*fn)() = gSteadyFn.load(std::memory_order_acquire))
        return fn();
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void setSteadyMsFunction(int64_t (*fn)())
{
    gSteadyFn.store(fn, std::memory_order_release);
}

} // namespace platform
