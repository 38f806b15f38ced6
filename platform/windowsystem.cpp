// Window-manager moves and resizes through Qt's platform window.
#include "platform/windowsystem.h"

#include <QWindow>

namespace platform {

bool beginSystemMove(QWindow *window)
{
    return window && window->startSystemMove();
}

bool beginSystemResize(QWindow *window, Qt::Edges edges)
{
    return window && edges != Qt::Edges() && window->startSystemResize(edges);
}

} // namespace platform
