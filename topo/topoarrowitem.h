// The link line from a node's top connector up to its parent's bottom connector.
#pragma once

#include <QGraphicsPathItem>
#include <QPolygonF>

class TopoPointItem;

class TopoArrowItem : public QGraphicsPathItem
{
public:
    enum { Type = QGraphicsItem::UserType + 4 };

    TopoArrowItem(TopoPointItem *start, TopoPointItem *end, int parentPort, int childPort);

    int type() const override { return Type; }
    QPainterPath shape() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    // Recomputes the curve between the two connectors.
    void updatePosition();
    // Non-zero: drawn as linked (blue); 0: grey. Restyles the pen.
    void setLinked(int linked);
    int linked() const { return m_linked; }
    int parentPort() const { return m_parentPort; }
    int childPort() const { return m_childPort; }
    TopoPointItem *startItem() const { return m_start; }
    TopoPointItem *endItem() const { return m_end; }

    static QPen linkPen(const QColor &colour, int width);

protected:
    void hoverEnterEvent(QGraphicsSceneHoverEvent *event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent *event) override;

private:
    TopoPointItem *m_start;
    TopoPointItem *m_end;
    int m_parentPort;
    int m_childPort;
    int m_linked = 1;
    QPainterPath m_shape;
    QPolygonF m_points;   // the curve flattened once, so a paint draws only what is exposed
};
