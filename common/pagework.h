// Runs a switch read or write on the thread pool behind the busy overlay and hands its outcome back to
// the GUI thread.
#pragma once

#include "core/records.h"
#include "core/resultcode.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>

class QWidget;

// What a loader hands back: its result code (0 or the first failing code), the data it read and the
// login record as the switch left it (a new nonce, a changed login state).
template <typename Data>
struct PageWorkResult
{
    int code = 0;
    Data data{};
    SW_AUTH_INFO_S auth;
};

// Usage, on the GUI thread, wherever a window reads from or writes to a switch:
//
//     runPageWork<std::vector<SW_PORT_CONFIG_S>>(
//         this, m_ip, m_authInfo,
//         [](const std::string &ip, SW_AUTH_INFO_S &auth, std::vector<SW_PORT_CONFIG_S> &ports) {
//             return getSwitchPortInfo(ip, auth, &ports);           // pool thread: no widgets, no members
//         },
//         [this](PageWorkResult<std::vector<SW_PORT_CONFIG_S>> &r) {
//             m_authInfo = r.auth;                                   // GUI thread: take the record back
//             if (r.code != 0) { showFailureToast(this); return; }
//             m_portConfList = std::move(r.data);
//             showPortConfInfo();
//         });
//
// The call returns at once. It shows a CWaiting over `window`, runs `loader(ip, auth, data)` on
// QThreadPool::globalInstance() on its own copies of `ip` and `auth` and a default-made Data, then, on
// the GUI thread, stops and deletes the overlay and calls `done(result)`. A setter passes its input by
// capturing it by value in the loader; a loader with nothing to read uses an empty Data such as bool.
// A loader that throws is logged and gives RC_CLIENT with a default-made Data (the login record as it
// left it); the overlay ends and `done` runs as for any failure. The loader's transfers end at once
// when the client shuts down, except within a PoolWorkToEnd (common/poolwork.h).
//
// The loader must not touch a widget or a window member: it gets everything it needs as arguments or
// by-value captures, and gives everything back through `auth`, `data` and its return value.
// When `window` is destroyed before the loader ends, `done` is never called (the loader still runs to
// its end on its copies, and its outcome is dropped, the login record with it); closing a window
// without destroying it does not stop `done`. While the loader runs, the GUI thread goes on with its
// events: the overlay is window-modal, so the operator cannot start a second operation on `window`,
// but timers and queued signals still run; a `done` that looks up a table row does so by the row's key,
// never by a row number taken before the call.
template <typename Data, typename Loader, typename Done>
void runPageWork(QWidget *window, const std::string &ip, const SW_AUTH_INFO_S &auth, Loader loader, Done done);

// Non-template part: shows the overlay, runs `work` on the pool (`failed` after it when it threw),
// then `finish` on the GUI thread unless `window` is gone by then. `ip` names the task in the log.
void startPageWork(QWidget *window, const std::string &ip, std::function<void()> work, std::function<void()> failed,
                   std::function<void()> finish);

template <typename Data, typename Loader, typename Done>
void runPageWork(QWidget *window, const std::string &ip, const SW_AUTH_INFO_S &auth, Loader loader, Done done)
{
    auto result = std::make_shared<PageWorkResult<Data>>();
    result->auth = auth;
    // The future's end orders the pool thread's writes to `result` before the GUI thread's reads.
    startPageWork(
        window, ip,
        [result, ip, loader = std::move(loader)]() mutable {
            result->code = loader(ip, result->auth, result->data);
        },
        [result] {
            result->code = RC_CLIENT;
            result->data = Data{};
        },
        [result, done = std::move(done)]() mutable { done(*result); });
}
