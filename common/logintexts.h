// Texts the windows share for what a switch answers to a login.
#pragma once

#include <QString>

// The switch at ip has locked this computer's address out after repeated refused logins (60094): said
// the same way wherever a lock-out is told. It names this computer, not the switch, as the one locked.
QString switchLockedText(const QString &ip);
// The switch at ip refused the stored user name and password (changed at the switch, say), and the
// question whether to log in now: only a login the operator types brings the switch back.
QString savedPairRefusedQuestion(const QString &ip);
// The same where the refused pair is the one the operator typed at the add in this run: nothing was
// changed elsewhere.
QString typedPairRefusedQuestion(const QString &ip);
// The question after a sentence that does not ask it.
QString loginNowQuestion();
// Why a switch the device manager holds in loginState with refusal is offline, as a statement; empty
// where nothing is known beyond its silence. passesHeldBack: the switch list cannot be saved, so no pass
// logs in by itself.
QString offlineCauseText(const QString &ip, int loginState, int refusal, bool passesHeldBack);
