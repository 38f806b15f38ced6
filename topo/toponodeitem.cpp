/*
 * Draws a device node of the topology scene: the base item paints the node itself, and this class
 * adds three connector dots stacked at y -201, -101 and 0, the lines joining them and the port
 * label boxes between them. The constructor makes the connectors as children. setPortLabels and
 * setOnline change state and ask for a repaint. A root hides its top and middle connectors, and
 * paint stops after the base when the middle one is hidden, so a root gets no labels or lines.
 */
#include "topo/toponodeitem.h"

#include "topo/topopointitem.h"

#include <QPainter>

const QRectF TopoNodeItem::kUpperLabel(-90.5, -180.5, 60, 20);
const QRectF TopoNodeItem::kLowerLabel(-90.5, -140.5, 60, 20);

TopoNodeItem::TopoNodeItem(bool isRoot, bool noChildren, bool collapsed, TOPO_DEV_S data)
    : m_root(isRoot)
{
    setRecord(data);
    m_top = new TopoPointItem(this);
    m_top->setPos(-60.5, -201);
    m_middle = new TopoPointItem(this);
    m_middle->setPos(-60.5, -101);
    if (isRoot) {
        m_top->hide();
        m_middle->hide();
    }
    m_bottom = new TopoPointItem(this);
    m_bottom->setPos(-60.5, 0);
    // A collapsed subtree shows plus on the bottom connector, an expanded one minus.
    m_bottom->setSign(collapsed ? TopoPointItem::Plus : TopoPointItem::Minus);
    // The scene's press handler takes this name and emits hideSubNode with it, which toggles the
    // subtree's collapse.
    m_bottom->setName(QString::fromStdString(data.mac_addr));
    // A node without children has no bottom connector to press, so it cannot be collapsed.
    if (noChildren)
        m_bottom->hide();
}

TopoNodeItem::~TopoNodeItem() = default;

void TopoNodeItem::setPortLabels(const QString &upper, const QString &lower)
{
    m_upperLabel = upper;
    m_lowerLabel = lower;
    update();
}

void TopoNodeItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget)
{
    TopoBaseItem::paint(painter, option, widget);
    if (!m_middle->isVisible())
        return;
    painter->setRenderHint(QPainter::Antialiasing, true);
    const QPen border(QBrush(strokeColour(m_borderColor, widget)), 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
    // The labels' texts take the node's text colours, on the dark page and on the white paper of an
    // export alike; their boxes and lines keep the border's.
    QPen text = border;
    if (onDark(widget))
        text.setColor(zoomedTextColour(m_online != 0 ? kOnlineTextOnDark : kTextOnDark, painter));
    else
        text.setColor(m_online != 0 ? kOnlineTextOnPaper : kText);
    painter->setPen(border);
    // For example -60.5 - 0.48 = -60.98, which int truncates toward zero to -60.
    const int x = int(m_middle->x() - 0.48);
    const uint32_t type = nodeInfo().dev_type;

    auto drawLabel = [&](const QRectF &box, const QString &label) {
        // With texts hidden, the boxes and lines are still drawn.
        if (!textsShown())
            return;
        painter->setPen(text);
        // An empty label gets a placeholder in the smaller font.
        if (label.isEmpty()) {
            painter->setFont(textFont(9));
            painter->drawText(box, Qt::AlignCenter, QStringLiteral("UNKONWN"));
        } else {
            painter->setFont(textFont(12));
            painter->drawText(box, Qt::AlignCenter, label);
        }
        // Restores the border pen so the boxes and lines drawn next keep the border colour.
        painter->setPen(border);
    };

    // Switches draw both boxes, with lines from the top connector to the upper box, the upper box
    // to the lower box, and the lower box to the middle connector. Other types draw one line from
    // the upper box to the middle connector, across where the lower box would be.
    if (type == TOPO_TYPE_VIRTUAL_ROOT || type == TOPO_TYPE_SWITCH || type == TOPO_TYPE_UNKNOWN_SWITCH) {
        painter->drawRoundedRect(kLowerLabel, 10, 10);
        painter->drawLine(x, -200, x, -182);
        painter->drawLine(x, -160, x, -142);
        painter->drawLine(x, -120, x, -102);
        drawLabel(kLowerLabel, m_lowerLabel);
    } else {
        painter->drawLine(x, -200, x, -182);
        painter->drawLine(x, -160, x, -102);
    }
    drawLabel(kUpperLabel, m_upperLabel);
    painter->drawRoundedRect(kUpperLabel, 10, 10);
}

int TopoNodeItem::setOnline(int online)
{
    // Each connector takes the flag and picks the online or offline colour from it.
    m_top->setActive(online);
    m_middle->setActive(online);
    m_bottom->setActive(online);
    setLinkState(online);
    m_online = online;
    m_borderColor = online != 0 ? kOnline : kOffline;
    update();
    return 0;
}

void TopoNodeItem::on_item_press()
{
    m_hidden = !m_hidden;
    setVisible(m_hidden);
}
