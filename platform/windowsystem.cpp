// Window-manager moves and resizes through Qt's platform window; a window's place asked of the X server.
#include "platform/windowsystem.h"

#include <QGuiApplication>
#include <QPoint>
#include <QWindow>
#include <QX11Info>

#include <xcb/xcb.h>

#include <cstdlib>

namespace platform {

bool beginSystemMove(QWindow *window)
{
    return window && window->startSystemMove();
}

bool beginSystemResize(QWindow *window, Qt::Edges edges)
{
    // An empty edge set names no direction to resize toward, so it fails before Qt is asked.
    return window && edges != Qt::Edges() && window->startSystemResize(edges);
}

bool compositing()
{
    // Any platform but xcb counts as composited.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return true;
    return QX11Info::isCompositingManagerRunning();
}

bool shownPosition(const QWindow *window, QPoint *at)
{
    if (!window || !window->handle() || !QX11Info::isPlatformX11())
        return false;
    xcb_connection_t *connection = QX11Info::connection();
    if (!connection)
        return false;
    // Translating the native window's point 0,0 into root-window coordinates gives where the
    // server itself shows the client area's top left, whatever Qt was told.
    const xcb_translate_coordinates_cookie_t cookie = xcb_translate_coordinates(
        connection, xcb_window_t(window->winId()), xcb_window_t(QX11Info::appRootWindow()), 0, 0);
    xcb_translate_coordinates_reply_t *reply = xcb_translate_coordinates_reply(connection, cookie, nullptr);
    // A failed request yields no reply; false is returned and *at is left untouched.
    if (!reply)
        return false;
    *at = QPoint(reply->dst_x, reply->dst_y);
    // The reply is heap memory the caller owns, freed once its coordinates are copied.
    std::free(reply);
    return true;
}

} // namespace platform
