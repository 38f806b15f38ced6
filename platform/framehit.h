// Where a point of a frameless window lies (resize band, caption or client area) and what dragging it does.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <Qt>

namespace platform {

enum class FrameHit {
    Client,
    Caption,
    Left,
    Right,
    Top,
    Bottom,
    TopLeft,
    TopRight,
    BottomLeft,
    BottomRight,
};

// `pos` is in the window's own coordinates. The resize bands are the `padding` pixels inside each edge,
// tested strictly (x < padding, x > width - padding, likewise for y), corners before sides; they count only
// while `resizeEnable` is set. Outside the bands, `onCaption` (the point lies on the title bar's empty
// area) makes the point the caption.
FrameHit frameHitTest(const QPoint &pos, const QSize &size, int padding, bool resizeEnable, bool onCaption);

// The window edges a hit drags; empty for Client and Caption.
Qt::Edges frameHitEdges(FrameHit hit);

// The pointer shape shown over a hit.
Qt::CursorShape frameHitCursor(FrameHit hit);

// The geometry after the dragged `edges` of `start` moved by `delta`, kept within `minimum` and `maximum`;
// the opposite edges stay where they were.
QRect resizedGeometry(const QRect &start, Qt::Edges edges, const QPoint &delta, const QSize &minimum,
                      const QSize &maximum);

} // namespace platform
