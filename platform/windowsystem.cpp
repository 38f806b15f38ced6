// Window-manager moves and resizes through Qt's platform window.
#include "platform/windowsystem.h"

#include <QGuiApplication>
#include <QWindow>
#include <QX11Info>

namespace platform {

bool beginSystemMove(QWindow *window)
{
    return window && window->startSystemMove();
}

bool beginSystemResize(QWindow *window, Qt::Edges edges)
{
    return window && edges != Qt::Edges() && window->startSystemResize(edges);
}

bool compositing()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return true;
    return QX11Info::isCompositingManagerRunning();
}

} // namespace platform
