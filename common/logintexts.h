// Texts the windows share for what a switch answers to a login, and for why its stored pair is not sent.
#pragma once

#include "core/records.h"

#include <QString>

// The switch at ip has locked this computer's address out after repeated refused logins (60094): said
// the same way wherever a lock-out is told, as a statement (no login offered: after a typed login the
// switch answered so, a question would only loop). It names this computer, not the switch, as the one
// locked.
QString switchLockedText(const QString &ip);
// The switch at ip refused the stored user name and password (changed at the switch, say), and the
// question whether to log in now: only a login the operator types brings the switch back.
QString savedPairRefusedQuestion(const QString &ip);
// The same where the refused pair is the one the operator typed at the add in this run: nothing was
// changed elsewhere.
QString typedPairRefusedQuestion(const QString &ip);
// The question after a sentence that does not ask it.
QString loginNowQuestion();
// Why the device manager holds back the stored pair of the switch at ip, as a statement (the state
// chip's tip, a drawing's text); empty for LoginCause::None.
QString loginCauseText(const QString &ip, LoginCause cause);
// The same cause with the question that offers a typed login, where one can be offered for the one
// switch (its row's Refresh, a window's request, the web view). typedPair: the refused pair is the one
// typed at the add in this run.
QString loginCauseQuestion(const QString &ip, LoginCause cause, bool typedPair = false);
// Whether the pair the switch refused is the one the operator typed at its add in this run.
bool refusedPairWasTyped(const ADDED_DEVICE_S &sw);
