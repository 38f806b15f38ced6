// Work over many switches at once, in a bounded number of threads.
#include "core/atonce.h"

#include "core/logger_iface.h"
#include "core/transferabort.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

void forEachAtOnce(size_t count, const std::atomic<bool> *abort, const std::function<void(size_t)> &work)
{
    std::atomic<size_t> next{0};
    std::mutex thrownMutex;
    std::exception_ptr thrown;
    const auto run = [&] {
        for (;;) {
            if (transferabort::isSet(abort))
                return;
            // The atomic increment hands each index to exactly one thread; once it passes count,
            // every thread's next fetch ends its loop.
            const size_t i = next++;
            if (i >= count)
                return;
            try {
                work(i);
            } catch (...) {
                std::lock_guard<std::mutex> lock(thrownMutex);
                // Only the first exception is kept; later ones are dropped, and the thread goes on
                // to the next item.
                if (!thrown)
                    thrown = std::current_exception();
            }
        }
    };
    std::vector<std::thread> workers;
    const size_t wanted = std::min(kMaxTransfersAtOnce, count);
    // Counting starts at 1 because the calling thread is one of the workers: a count of 0 or 1
    // starts no thread.
    for (size_t t = 1; t < wanted; ++t) {
        try {
            workers.emplace_back([abort, &run] {
                transferabort::setThreadFlag(abort);
                run();
            });
        } catch (const std::system_error &e) {
            ZLOG_WARN("pass worker not started: " << e.what());
            // A thread that cannot be started stops the starting; the items still run on the
            // threads that did start, and always on the caller.
            break;
        }
    }
    // The caller's own abort flag is saved and put back afterwards, so its later transfers use
    // their previous flag.
    const std::atomic<bool> *previous = transferabort::setThreadFlag(abort);
    run();
    transferabort::setThreadFlag(previous);
    // All workers are joined before anything is rethrown, because run and thrown are captured by
    // reference from this frame.
    for (std::thread &t : workers)
        t.join();
    if (thrown)
        std::rethrow_exception(thrown);
}
