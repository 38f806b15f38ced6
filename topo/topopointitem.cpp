/*
 * Paints a 12-pixel connector dot that belongs to a node, filled in the online or offline colour
 * and optionally marked with a white plus or minus. setActive picks the colour from a nonzero
 * flag. The name is stored but never drawn here.
 */
#include "topo/topopointitem.h"

#include "topo/topobaseitem.h"

#include <QPainter>

TopoPointItem::TopoPointItem(QGraphicsItem *parent)
    : QGraphicsObject(parent)
    , m_colour(TopoBaseItem::kOnline)
{
    setFlag(QGraphicsItem::ItemIsMovable, false);
    setFlag(QGraphicsItem::ItemSendsScenePositionChanges, true);
}

QRectF TopoPointItem::boundingRect() const
{
    return QRectF(-6, -6, 12, 12);
}

void TopoPointItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *widget)
{
    QFont font = painter->font();
    font.setWeight(75);
    font.setPixelSize(12);
    painter->setFont(font);
    painter->setPen(QPen(QBrush(TopoBaseItem::kNoHighlight), 2));
    painter->setBrush(QBrush(TopoBaseItem::strokeColour(m_colour, widget)));
    painter->setRenderHint(QPainter::Antialiasing, true);
    const QRectF circle(-6, -6, 12, 12);
    painter->drawEllipse(circle);
    // NoSign, or any value other than Plus or Minus, leaves just the circle.
    if (m_sign == Plus || m_sign == Minus) {
        painter->setPen(QColor(Qt::white));
        painter->drawText(circle, Qt::AlignCenter, m_sign == Plus ? QStringLiteral("+") : QStringLiteral("-"));
    }
}

void TopoPointItem::setActive(int active)
{
    m_active = active;
    m_colour = active != 0 ? TopoBaseItem::kOnline : TopoBaseItem::kOffline;
    update();
}
