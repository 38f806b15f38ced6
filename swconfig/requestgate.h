// The one door every request of a configuration window or sub-dialog passes before it reaches a switch.
#pragma once

#include "core/records.h"

#include <QString>

#include <functional>

// Each pair the switch refuses counts toward it locking this computer out, so once the device manager
// holds a switch's pair as refused (state 2) no window sends it again: only a login the operator types
// brings the switch back. Both the configuration window and the sub-dialog frame call these.

// Offers the operator a new login for the switch at `ip`; `why` is what the switch answered (the refused or
// the lock-out text). The device page installs its row refresh's question and login dialog; without an
// offer installed, `why` is shown in a box. Returns the offer it replaces.
using LoginOffer = std::function<void(const QString &ip, const QString &why)>;
LoginOffer setLoginOffer(LoginOffer offer);

// 60093 and 60094: the switch refused the credentials a request carried.
bool refusesLogin(int code);

// Takes the device manager's record of the switch into `mine` and `opened` (the record the window
// compares with when it hands its own back). With the same credentials the window's session (its nonce
// and count) goes on and only the state is taken. False when the manager holds the pair as refused.
// Sends nothing and tells nothing: for what a window does by itself (a timed refresh).
bool takeManagersRecord(const QString &ip, SW_AUTH_INFO_S &mine, SW_AUTH_INFO_S &opened);

// Before a request of the operator: takeManagersRecord, and when the pair is held as refused, the
// operator is told so (the lock-out text when this client last heard the switch lock it out, else the
// refused text) and offered the login; nothing is to be sent then. Returns whether the request may go.
bool passRequestGate(const QString &ip, SW_AUTH_INFO_S &mine, SW_AUTH_INFO_S &opened);

// A request answered 60093 or 60094: told with its text (never as a bare failure) and the login offered.
void tellRefusal(const QString &ip, int code);
