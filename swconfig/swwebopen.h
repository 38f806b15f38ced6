// Opens a managed switch's own web interface, or says that the switch is offline: the one way the
// device table's web button and the topology's request take.
#pragma once

#include <QString>

// Looks the switch up on the managed list. Where the device manager holds its stored pair back, the
// view (whose address carries the pair) opens only after a login the operator types, offered with the
// cause's question. Logged in: runs the web view for it until the operator closes it. Not on the list,
// or not reached at its last login: the offline warning instead. GUI thread; returns when the window
// closes.
void openSwitchWeb(const QString &ip);
