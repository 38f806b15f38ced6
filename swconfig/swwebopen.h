// Opens a managed switch's own web interface, or says that the switch is offline: the one way the
// device table's web button and the topology's request take.
#pragma once

#include <QString>

// Looks the switch up on the managed list. Logged in, or its credentials refused (the web page asks
// for them itself): runs the web view for it until the operator closes it. Not on the list, or not
// reached at its last login: the offline warning instead. GUI thread; returns when the window closes.
void openSwitchWeb(const QString &ip);
