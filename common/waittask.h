// Runs a window's blocking work on the global thread pool while a busy overlay covers the window.
#pragma once

#include "core/transferabort.h"

#include <QFuture>

#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

class CWaiting;
class QWidget;

// Page loads and switch operations use runPageWork() (common/pagework.h), which hands the outcome back
// without a nested event loop. runWithWaiting() stays for openers that must wait where they stand (a
// first load before a window is usable).
//
// Usage, on the GUI thread:
//
//     const std::optional<TOPO_STATES_S> states = runWithWaiting(this, [ips] { return fetchNodeStates(ips); });
//     if (!states) {                                   // threw, or the client is quitting
//         if (!transferabort::applicationAborted())
//             showFailureToast(this);
//         return;                                      // nothing drawn, marked or saved
//     }
//
// runWithWaiting() shows a CWaiting over `busyWindow`, starts `task` with QtConcurrent::run on
// QThreadPool::globalInstance(), waits in a local QEventLoop ended by a QFutureWatcher<bool>, then stops the
// animation, closes and deletes the overlay and returns what the task returned, as a std::optional (a
// task that returns nothing gives a bool: whether it ran to its end).
//
// The task runs on a pool thread: it must not touch widgets; read what it produced after the call returns.
// While the call waits, the GUI thread keeps processing events: queued signals, timers and repaints of this
// and other windows run meanwhile (the overlay only keeps the operator's input away from the busy window).
// There is no time-out: the wait ends when the task ends. The call never returns before the task has
// ended, even when the application is told to quit meanwhile, so the task may capture locals by reference;
// such a quit aborts the transfers of every pool task (common/poolwork.h), so the wait ends soon.
//
// The result is empty (false) when the task threw, which is logged, and when the client began to quit
// before the wait was over (transferabort::applicationAborted()): its transfers were cut, so what it
// "learnt" is no answer, and a caller that took it would draw, mark or save what nobody said. The
// overlay ends all the same. A caller tells the two apart by the flag, and shows nothing on a quit.
//
// When another object already made and showed the overlay (an opener that covers a window it has just
// created), call waitWithOverlay() with that overlay instead; the overlay is stopped and closed but left
// to its owner to delete.
template <typename Result>
struct WaitResult {
    using type = std::optional<Result>;
};
template <>
struct WaitResult<void> {
    using type = bool;
};
template <typename Task>
using WaitResultOf = typename WaitResult<std::invoke_result_t<Task &>>::type;

template <typename Task>
auto runWithWaiting(QWidget *busyWindow, Task &&task) -> WaitResultOf<Task>;

// As runWithWaiting(), but under an overlay that the caller made (and deletes); null runs without one.
bool waitWithOverlay(CWaiting *overlay, std::function<bool()> task);

// Waits in a local event loop, ended by a QFutureWatcher<bool>, until `future` has finished; a future that
// finished before the call ends the wait as well. Returns the future's result.
bool waitForFuture(const QFuture<bool> &future);

// Non-template part of runWithWaiting(): makes, shows and deletes the overlay.
bool runBoolWithWaiting(QWidget *busyWindow, std::function<bool()> task);

template <typename Task>
auto runWithWaiting(QWidget *busyWindow, Task &&task) -> WaitResultOf<Task>
{
    using Result = std::invoke_result_t<Task &>;
    if constexpr (std::is_void_v<Result>) {
        const bool ran = runBoolWithWaiting(busyWindow, [&task] {
            task();
            return true;
        });
        return ran && !transferabort::applicationAborted();
    } else {
        std::optional<Result> result;
        // The wrapper only gives false when the task threw.
        const bool ran = runBoolWithWaiting(busyWindow, [&task, &result] {
            result.emplace(task());
            return true;
        });
        if (!ran || transferabort::applicationAborted())
            return std::nullopt;
        return result;
    }
}
