// The small dark box that tells the operator a change on a switch failed, and goes away by itself.
#pragma once

#include <QString>

class QWidget;

// Shows the toast at once at full opacity; after 300 ms its opacity becomes 0.8, and 1200 ms later it
// deletes itself. An empty `text` shows the usual "执行失败" (translated). The toast is a top-level
// window of its own (object name "failureToast"), placed where the window system puts new windows, so
// it outlives the dialog that showed it. The text is shown as plain text.
// Returns the toast, for tests; callers need not keep it.
QWidget *showFailureToast(const QString &text = QString());
