// The node the scene draws: a device node with three connectors, its two port labels and an online state.
#pragma once

#include "topo/topobaseitem.h"

class TopoPointItem;

class TopoNodeItem : public TopoBaseItem
{
    Q_OBJECT
public:
    enum { Type = QGraphicsItem::UserType + 2 };
    // The boxes of the port labels: the parent's port above, the node's own below (switches only).
    static const QRectF kUpperLabel;
    static const QRectF kLowerLabel;

    TopoNodeItem(bool isRoot, bool noChildren, bool collapsed, TOPO_DEV_S data);
    ~TopoNodeItem() override;

    int type() const override { return Type; }
    // The top of the drawing: the node the tree was drawn from (the virtual root of one drawn without root).
    bool isRoot() const { return m_root; }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    // Connectors, lines and border in the online or offline colours, the record's status and the link; 0.
    int setOnline(int online);
    int online() const { return m_online; }
    QColor borderColor() const { return m_borderColor; }

    // upper: the parent switch's port toward this node; lower: this node's own port toward the parent.
    void setPortLabels(const QString &upper, const QString &lower);
    QString upperLabel() const { return m_upperLabel; }
    QString lowerLabel() const { return m_lowerLabel; }

    TopoPointItem *topConnector() const { return m_top; }
    TopoPointItem *middleConnector() const { return m_middle; }
    TopoPointItem *bottomConnector() const { return m_bottom; }

public slots:
    void on_item_press();

private:
    TopoPointItem *m_middle = nullptr;
    TopoPointItem *m_top = nullptr;
    TopoPointItem *m_bottom = nullptr;
    QString m_upperLabel;
    QString m_lowerLabel;
    bool m_hidden = false;
    bool m_root = false;
    int m_online = 0;
    QColor m_borderColor;
};
