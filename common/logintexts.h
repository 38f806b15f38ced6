// Texts the windows share for what a switch answers to a login.
#pragma once

#include <QString>

// The switch has locked this computer's address out after repeated refused logins (60094): said the
// same way wherever a login meets it.
QString switchLockedText();
// The switch refused the stored user name and password (changed at the switch, say): only a login the
// operator types brings the switch back.
QString credentialsRefusedText();
