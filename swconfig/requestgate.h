// The one door every request of a configuration window or sub-dialog passes before it reaches a switch.
#pragma once

#include "core/records.h"
#include "core/resultcode.h"

#include <QString>

#include <functional>

// Each pair the switch refuses counts toward it locking this computer out, so once the device manager
// holds a switch's pair as refused (state 2) no window sends it again: only a login the operator types
// brings the switch back. Both the configuration window and the sub-dialog frame call these.

// Offers the operator a new login for the switch at `ip`: `question` names the switch and why (the
// refused text) and asks whether to log in now. Returns whether a login the switch accepted followed.
// The device page installs its yes/no box and login dialog; without an offer installed, the question is
// shown in a box and no login follows. Returns the offer it replaces.
using LoginOffer = std::function<bool(const QString &ip, const QString &question)>;
LoginOffer setLoginOffer(LoginOffer offer);

// The installed offer with `question`, or a box with it when none is installed; whether a login the
// switch accepted followed.
bool offerLogin(const QString &ip, const QString &question);

// 60093, 60094 and a refusal without a code (RC_REFUSED): the switch refused the credentials a request
// carried.
bool refusesLogin(int code);

// Takes the device manager's record of the switch into `mine` and `opened` (the record the window
// compares with when it hands its own back). With the same credentials the window's session (its nonce
// and count) goes on and only the state is taken. False when the manager's decision holds the pair back
// (refused, a lock-out, or a pair the list cannot keep a refusal of).
// Sends nothing and tells nothing: for what a window does by itself (a timed refresh).
bool takeManagersRecord(const QString &ip, SW_AUTH_INFO_S &mine, SW_AUTH_INFO_S &opened);

// Before a request of the operator: takeManagersRecord, and when the pair is held back, the operator is
// asked the question of the cause the manager keeps, with the login offered. Returns whether the request may
// go: only after a login the switch accepted, whose record is then taken.
bool passRequestGate(const QString &ip, SW_AUTH_INFO_S &mine, SW_AUTH_INFO_S &opened);

// The switch refused the credentials (60093, or RC_REFUSED without a code of its own) or locked this
// computer out (60094): told with the question of that cause and the login offered (a lock-out's login
// works once the switch lifts it). Never a bare failure. Returns whether a login the switch accepted followed.
bool tellRefusal(const QString &ip, int code);

// Sends each of `items` in order with `send`, going on after a failure but stopping at a refusal of the
// credentials: each refused pair counts toward the switch locking this computer out. Returns the first
// failure (RC_OK when none); `taken` counts the items the switch took.
template <typename Items, typename Send>
int sendInTurn(const Items &items, Send send, int *taken = nullptr)
{
    int first = RC_OK;
    for (const auto &item : items) {
        const int rc = send(item);
        if (rc == RC_OK) {
            if (taken)
                ++*taken;
        } else if (first == RC_OK) {
            first = rc;
        }
        if (refusesLogin(rc))
            break;
    }
    return first;
}
