// Moves and resizes that the window system carries out for a window without a frame of its own.
#pragma once

#include <Qt>

class QPoint;
class QWindow;

namespace platform {

// Hands the mouse drag in progress to the window manager as a move (resize from `edges`) of `window`.
// False when the platform refuses: offscreen, or an X server without a window manager; the caller then
// moves or resizes the window itself.
bool beginSystemMove(QWindow *window);
bool beginSystemResize(QWindow *window, Qt::Edges edges);

// Whether something composites the screen, so a translucent window's see-through parts show what lies
// behind it: on X11 only while a compositing manager runs; other platforms (Wayland, offscreen) always
// compose. Where nothing does, those parts show black.
bool compositing();

// Where the X server shows the top left of `window`'s client area on the screen, asked now. Qt may have
// heard otherwise: a window manager's framing can report a place the window never takes. False where
// there is no X server to ask (offscreen) or the window has no native window yet.
bool shownPosition(const QWindow *window, QPoint *at);

} // namespace platform
