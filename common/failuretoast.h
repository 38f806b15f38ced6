// The small dark box that tells the operator a change on a switch failed, and goes away by itself.
#pragma once

#include <QString>

class QWidget;

// Shows the toast at once at full opacity; after 300 ms its opacity becomes 0.8, and 1200 ms later it
// deletes itself. An empty `text` shows the usual "执行失败" (translated). The toast is a top-level
// window of its own (object name "failureToast"), so it outlives the dialog that showed it, centred
// over `over`'s window, the one whose work failed. When that window closes while the toast shows (a
// sub-dialog that ends with its failure), the toast moves over the window it belongs to: its parent's,
// or its transient parent (the window a parentless dialog was opened over). The text is plain text.
// Returns the toast, for tests; callers need not keep it.
QWidget *showFailureToast(QWidget *over, const QString &text = QString());
