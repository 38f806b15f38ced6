// Texts the windows share for what a switch answers to a login.
#pragma once

#include <QString>

// The switch has locked this computer's address out after repeated refused logins (60094): said the
// same way wherever a login meets it.
QString switchLockedText();
// The switch refused the stored user name or password (60093): the operator is to log in again.
QString switchRefusedText();
