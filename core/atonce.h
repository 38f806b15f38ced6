// Work over many switches at once, in a bounded number of threads, so that switches that do not answer
// hold up only their own slots.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>

// The most transfers one pass or one draw runs at a time.
constexpr size_t kMaxTransfersAtOnce = 32;

// work(0) .. work(count - 1), at most kMaxTransfersAtOnce at a time (the calling thread among them);
// returns when every item begun has ended. Each thread's transfers take `abort` as their abort flag;
// once it is set no further item begins. What a work item throws ends no thread: the first one thrown
// is thrown again here once all have ended.
void forEachAtOnce(size_t count, const std::atomic<bool> *abort, const std::function<void(size_t)> &work);
