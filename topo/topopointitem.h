// A connector dot of a topology node; the bottom one carries the collapse sign and the node's MAC.
#pragma once

#include <QColor>
#include <QGraphicsObject>
#include <QString>

class TopoPointItem : public QGraphicsObject
{
    Q_OBJECT
public:
    enum { Type = QGraphicsItem::UserType + 3 };
    enum Sign { NoSign = -1, Plus = 0, Minus = 1 };

    explicit TopoPointItem(QGraphicsItem *parent);

    int type() const override { return Type; }
    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    void setActive(int active);
    int active() const { return m_active; }
    void setSign(int sign) { m_sign = sign; update(); }
    int sign() const { return m_sign; }
    void setName(const QString &name) { m_name = name; }
    QString name() const { return m_name; }
    QColor colour() const { return m_colour; }

private:
    int m_sign = NoSign;
    int m_active = 1;
    QString m_name;
    QColor m_colour;
};
