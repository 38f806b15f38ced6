// Hit test and drag geometry of frameless windows.
#include "platform/framehit.h"

#include <QtGlobal>

namespace platform {

FrameHit frameHitTest(const QPoint &pos, const QSize &size, int padding, bool resizeEnable, bool onCaption)
{
    // Corners are checked before sides, so a point inside two bands gets the corner. Example: size
    // 400x300, padding 5, pos (2,298): left (2 < 5) and bottom (298 > 295) give BottomLeft. With
    // resizeEnable false every point is Caption or Client.
    if (resizeEnable) {
        const bool left = pos.x() < padding;
        // Strict: with width 400 and padding 5, x 396 to 399 lie in the right band, while x 395
        // does not.
        const bool right = pos.x() > size.width() - padding;
        const bool top = pos.y() < padding;
        const bool bottom = pos.y() > size.height() - padding;
        if (left && top)
            return FrameHit::TopLeft;
        if (left && bottom)
            return FrameHit::BottomLeft;
        if (right && top)
            return FrameHit::TopRight;
        if (right && bottom)
            return FrameHit::BottomRight;
        if (left)
            return FrameHit::Left;
        if (right)
            return FrameHit::Right;
        if (top)
            return FrameHit::Top;
        if (bottom)
            return FrameHit::Bottom;
    }
    return onCaption ? FrameHit::Caption : FrameHit::Client;
}

Qt::Edges frameHitEdges(FrameHit hit)
{
    switch (hit) {
    case FrameHit::Left:
        return Qt::LeftEdge;
    case FrameHit::Right:
        return Qt::RightEdge;
    case FrameHit::Top:
        return Qt::TopEdge;
    case FrameHit::Bottom:
        return Qt::BottomEdge;
    case FrameHit::TopLeft:
        return Qt::TopEdge | Qt::LeftEdge;
    case FrameHit::TopRight:
        return Qt::TopEdge | Qt::RightEdge;
    case FrameHit::BottomLeft:
        return Qt::BottomEdge | Qt::LeftEdge;
    case FrameHit::BottomRight:
        return Qt::BottomEdge | Qt::RightEdge;
    case FrameHit::Client:
    case FrameHit::Caption:
        break;
    }
    return {};
}

Qt::CursorShape frameHitCursor(FrameHit hit)
{
    switch (hit) {
    case FrameHit::Left:
    case FrameHit::Right:
        return Qt::SizeHorCursor;
    case FrameHit::Top:
    case FrameHit::Bottom:
        return Qt::SizeVerCursor;
    case FrameHit::TopLeft:
    case FrameHit::BottomRight:
        return Qt::SizeFDiagCursor;
    case FrameHit::TopRight:
    case FrameHit::BottomLeft:
        return Qt::SizeBDiagCursor;
    case FrameHit::Client:
    case FrameHit::Caption:
        break;
    }
    return Qt::ArrowCursor;
}

QRect resizedGeometry(const QRect &start, Qt::Edges edges, const QPoint &delta, const QSize &minimum,
                      const QSize &maximum)
{
    int left = start.left();
    int right = start.left() + start.width(); // one past the last column
    int top = start.top();
    int bottom = start.top() + start.height();
    // The minimum is raised to at least one pixel and the maximum to at least the minimum, so each
    // qBound below gets a lower bound no greater than its upper bound.
    const int minW = qMax(1, minimum.width());
    const int minH = qMax(1, minimum.height());
    const int maxW = qMax(minW, maximum.width());
    const int maxH = qMax(minH, maximum.height());

    // When both left and right are flagged, only the left edge moves. Example: start left 100,
    // width 300 (right 400), minimum width 200, maximum 1000, delta.x +150: left = qBound(-600,
    // 250, 200) = 200, giving width 200.
    if (edges & Qt::LeftEdge)
        left = qBound(right - maxW, left + delta.x(), right - minW);
    else if (edges & Qt::RightEdge)
        right = qBound(left + minW, right + delta.x(), left + maxW);
    if (edges & Qt::TopEdge)
        top = qBound(bottom - maxH, top + delta.y(), bottom - minH);
    else if (edges & Qt::BottomEdge)
        bottom = qBound(top + minH, bottom + delta.y(), top + maxH);
    // A dragged axis always ends within its limits; an axis not dragged keeps the start size even
    // if it lies outside them.
    return QRect(left, top, right - left, bottom - top);
}

} // namespace platform
