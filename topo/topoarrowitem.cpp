/*
 * Draws a link between two point items as an S-shaped cubic curve, with a 20-wide stroked outline
 * as its hit shape. updatePosition must run whenever an endpoint moves, because shape and paint
 * both read the outline and the flattened points it caches. paint draws only the parts of those
 * points that lie inside the exposed area. Hovering widens and recolours the pen according to the
 * link state, and setLinked and leaving the hover restore the normal pen.
 */
#include "topo/topoarrowitem.h"

#include "core/logger_iface.h"
#include "topo/topobaseitem.h"
#include "topo/topopointitem.h"

#include <QCursor>
#include <QPainter>
#include <QStyleOptionGraphicsItem>

#include <algorithm>
#include <QPainterPathStroker>
#include <QPen>

TopoArrowItem::TopoArrowItem(TopoPointItem *start, TopoPointItem *end, int parentPort, int childPort)
    : m_start(start)
    , m_end(end)
    , m_parentPort(parentPort)
    , m_childPort(childPort)
{
    setCursor(Qt::ArrowCursor);
    setAcceptHoverEvents(true);
    setPen(linkPen(TopoBaseItem::kOnline, 2));
    setFlag(QGraphicsItem::ItemUsesExtendedStyleOption);
}

QPen TopoArrowItem::linkPen(const QColor &colour, int width)
{
    return QPen(QBrush(colour), width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
}

QPainterPath TopoArrowItem::shape() const
{
    return m_shape;
}

void TopoArrowItem::updatePosition()
{
    const QPointF p1 = mapFromItem(m_start, 0, 0);
    const QPointF p2 = mapFromItem(m_end, 0, 0);
    const qreal m = (p1.y() + p2.y()) / 2;
    QPainterPath path(p1);
    // Both control points sit at the mid height m, so the curve leaves p1 and reaches p2
    // vertically; p1=(0,0) and p2=(100,200) give controls (0,100) and (100,100).
    path.cubicTo(QPointF(p1.x(), m), QPointF(p2.x(), m), p2);
    QPainterPathStroker stroker;
    stroker.setWidth(20);
    // Called before m_shape changes, because shape() returns it and the scene must be told before
    // the geometry differs.
    prepareGeometryChange();
    m_shape = stroker.createStroke(path);
    // Flattened polyline of the first subpath, which paint draws as straight segments instead of
    // the curve.
    m_points = path.toSubpathPolygons().value(0);
    setPath(path);
}

namespace {

// The part of segment a-b inside r (Liang-Barsky); false when none.
bool clipToRect(QPointF &a, QPointF &b, const QRectF &r)
{
    const qreal dx = b.x() - a.x();
    const qreal dy = b.y() - a.y();
    qreal t0 = 0, t1 = 1;
    const qreal p[4] = {-dx, dx, -dy, dy};
    const qreal q[4] = {a.x() - r.left(), r.right() - a.x(), a.y() - r.top(), r.bottom() - a.y()};
    for (int i = 0; i < 4; ++i) {
        // A zero p means the segment is parallel to that edge, and a negative q then puts it
        // wholly outside.
        if (p[i] == 0) {
            if (q[i] < 0)
                return false;
            continue;
        }
        // Entering edges raise t0 and leaving edges lower t1; a=(-10,5), b=(10,5) in [0,20]x[0,10]
        // gives t0=0.5 at the left edge, so a becomes (0,5).
        const qreal t = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1)
            return false;
    }
    // The start is saved because a is overwritten before b is computed from it.
    const QPointF start = a;
    a = start + QPointF(dx * t0, dy * t0);
    b = start + QPointF(dx * t1, dy * t1);
    return true;
}

} // namespace

void TopoArrowItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget)
{
    // A link between nodes far apart on a wide level spans many thousands of pixels, and the painter
    // strokes a wide line over its whole length however little of it shows: each zoom step cost hundreds
    // of milliseconds. Only the pieces inside the exposed area are drawn.
    QPen p = pen();
    p.setColor(TopoBaseItem::strokeColour(p.color(), widget));
    // Widening by the pen width plus 2 keeps square caps on thick strokes from being cut at the
    // exposed edge.
    const qreal margin = p.widthF() + 2;
    // exposedRect is filled in only because the constructor sets ItemUsesExtendedStyleOption.
    const QRectF visible = option->exposedRect.adjusted(-margin, -margin, margin, margin);
    painter->setPen(p);
    painter->setBrush(Qt::NoBrush);
    QVector<QLineF> pieces;
    for (int i = 0; i + 1 < m_points.size(); ++i) {
        QPointF a = m_points[i];
        QPointF b = m_points[i + 1];
        if (clipToRect(a, b, visible))
            pieces.append(QLineF(a, b));
    }
    if (!pieces.isEmpty())
        painter->drawLines(pieces);
}

void TopoArrowItem::setLinked(int linked)
{
    m_linked = linked;
    setPen(linkPen(linked != 0 ? TopoBaseItem::kOnline : TopoBaseItem::kOffline, 2));
    setCursor(Qt::ArrowCursor);
    // Z value -1 keeps links beneath items at the default z of 0.
    setZValue(-1);
    update();
}

void TopoArrowItem::hoverEnterEvent(QGraphicsSceneHoverEvent *event)
{
    if (m_linked != 0) {
        // A linked link turns blue at width 4 on hover, while an offline one only widens to 3.
        setPen(linkPen(QColor(Qt::blue), 4));
        ZLOG_DEBUG("link parent port " << m_parentPort << ", child port " << m_childPort);
    } else {
        setPen(linkPen(TopoBaseItem::kOffline, 3));
    }
    setCursor(Qt::PointingHandCursor);
    setZValue(-1);
    QGraphicsPathItem::hoverEnterEvent(event);
}

void TopoArrowItem::hoverLeaveEvent(QGraphicsSceneHoverEvent *event)
{
    setPen(linkPen(m_linked != 0 ? TopoBaseItem::kOnline : TopoBaseItem::kOffline, 2));
    setCursor(Qt::ArrowCursor);
    setZValue(-1);
    QGraphicsPathItem::hoverLeaveEvent(event);
}
