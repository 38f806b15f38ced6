#include "topo/topobaseitem.h"

#include "core/logger_iface.h"
#include "topo/topoarrowitem.h"

#include <QCursor>
#include <QFontMetricsF>
#include <QGraphicsSceneContextMenuEvent>
#include <QHash>
#include <QMenu>
#include <QMutexLocker>
#include <QPainter>
#include <QPixmap>
#include <QStyleOptionGraphicsItem>
#include <QWidget>

const QColor TopoBaseItem::kNoHighlight(255, 255, 255, 0);
const QColor TopoBaseItem::kHighlight(74, 143, 247, 25);
const QColor TopoBaseItem::kOnline(74, 143, 247, 255);
const QColor TopoBaseItem::kOffline(0, 0, 0, 70);
const QColor TopoBaseItem::kText(0, 0, 0, 220);
// On the dark page: the texts' black and the port labels' blue raised in lightness (the black at its alpha,
// the blue at its hue and saturation) just enough to read, also under the hover and search highlight and
// with the drawing zoomed out, where small glyphs no longer reach their full colour.
const QColor TopoBaseItem::kTextOnDark(176, 176, 176, 220);
const QColor TopoBaseItem::kOnlineTextOnDark(113, 168, 249);
// Printed on white paper, the port labels' blue darkened at its hue and saturation just enough to read.
const QColor TopoBaseItem::kOnlineTextOnPaper(11, 102, 239);
// The offline black, which the dark page swallows, raised in lightness and alpha just enough for an
// offline link, its dots and boxes to stand 3:1 against the page.
const QColor TopoBaseItem::kOfflineOnDark(120, 120, 120, 220);

namespace {

// The texts' boxes are 100 px wide inside the node's 120 px box. Arial resolves to a wider face here,
// where a full address needs 103 px: a box grows to its text, centred, up to the node's box less 2 px on
// either side. A longer name is elided (the tooltip holds it whole); a longer fixed text wraps.
constexpr qreal kWidestText = 116;
constexpr qreal kTextSpare = 2;

QRectF grownTo(const QRectF &box, const QString &text, int flags, const QFont &font)
{
    const QFontMetricsF fm(font);
    const qreal width = qMin(kWidestText, qMax(box.width(), fm.horizontalAdvance(text) + 2 * kTextSpare));
    const qreal height = qMax(box.height(),
                              fm.boundingRect(QRectF(0, 0, width - 2 * kTextSpare, 1000), flags, text).height()
                                  + 2 * kTextSpare);
    return QRectF(box.center().x() - width / 2, box.center().y() - height / 2, width, height);
}

} // namespace

QFont TopoBaseItem::textFont(int pixelSize)
{
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(pixelSize);
    return font;
}

bool TopoBaseItem::onDark(const QWidget *widget)
{
    // On the page the drawing lies on the client's dark background; printed to a PDF it lies on white
    // paper, where the drawing's own colours read as they are.
    return widget && widget->palette().color(widget->backgroundRole()).lightness() < 128;
}

QColor TopoBaseItem::strokeColour(const QColor &colour, const QWidget *widget)
{
    return colour == kOffline && onDark(widget) ? kOfflineOnDark : colour;
}

QColor TopoBaseItem::zoomedTextColour(const QColor &colour, const QPainter *painter)
{
    const qreal detail = QStyleOptionGraphicsItem::levelOfDetailFromTransform(painter->worldTransform());
    if (detail >= 1)
        return colour;
    // Measured at three zoom steps out (7 px): the thin strokes of a short caption ("IPC") reach about
    // three quarters of their colour; raised by the part of the size lost, they read like an address.
    const qreal raise = qBound<qreal>(0, 1 - detail, 1);
    const QColor hsl = colour.toHsl();
    QColor out = QColor::fromHslF(hsl.hslHueF(), hsl.hslSaturationF(),
                                  hsl.lightnessF() + (1 - hsl.lightnessF()) * raise);
    out.setAlphaF(colour.alphaF() + (1 - colour.alphaF()) * raise);
    return out;
}

const QPixmap &topoPicture(const QString &path)
{
    // Thousands of nodes paint the same dozen pictures: decode each once.
    static QHash<QString, QPixmap> cache;
    auto it = cache.find(path);
    if (it == cache.end())
        it = cache.insert(path, QPixmap(path));
    return it.value();
}

TopoBaseItem::Look TopoBaseItem::lookOf(const TOPO_DEV_S &dev)
{
    const bool online = dev.status != 0;
    const QRectF big(-84.5, -90.5, 48, 48);
    const QRectF small(-77.5, -90.5, 32, 32);
    const QRectF upperText(-110.5, -50.5, 100, 20);
    bool named = false;  // the caption is a name from a switch or a file
    Look look;
    switch (dev.dev_type) {
    case TOPO_TYPE_VIRTUAL_ROOT:
        look.picture = QStringLiteral(":/res/images/unknownsw.png");
        look.pictureRect = QRectF(-84.5, -80.5, 48, 48);
        look.caption = tr("未知网络设备");
        look.captionRect = QRectF(-110.5, -40.5, 100, 30);
        break;
    case TOPO_TYPE_SWITCH:
        look.picture = online ? QStringLiteral(":/res/images/switch.png")
                              : QStringLiteral(":/res/images/switch_offline.png");
        look.pictureRect = big;
        look.caption = QString::fromStdString(dev.dev_name);
        look.captionRect = QRectF(-110.5, -45.5, 100, 20);
        look.showsIp = true;
        named = true;
        break;
    case TOPO_TYPE_NVR:
    case TOPO_TYPE_NVR_STANDBY:
        look.picture = online ? QStringLiteral(":/res/images/nvr.png") : QStringLiteral(":/res/images/nvr_offline.png");
        look.pictureRect = small;
        look.caption = QStringLiteral("NVR");
        look.captionRect = upperText;
        look.showsIp = true;
        break;
    case TOPO_TYPE_IPC:
    case TOPO_TYPE_FISHEYE_IPC:
        look.picture = online ? QStringLiteral(":/res/images/ipc1.png") : QStringLiteral(":/res/images/ipc1_offline.png");
        look.pictureRect = small;
        look.caption = QStringLiteral("IPC");
        look.captionRect = upperText;
        look.showsIp = true;
        break;
    case TOPO_TYPE_UNKNOWN_SWITCH:
        look.picture = QStringLiteral(":/res/images/unknownsw.png");
        look.pictureRect = QRectF(-84.5, -80.5, 48, 48);
        look.caption = tr("未知交换机");
        look.captionRect = QRectF(-110.5, -30.5, 100, 20);
        break;
    default:
        look.picture = online ? QStringLiteral(":/res/images/otherdevice.png")
                              : QStringLiteral(":/res/images/otherdevice_offline.png");
        look.pictureRect = small;
        look.caption = dev.dev_name.empty() ? tr("未知类型设备") : QString::fromStdString(dev.dev_name);
        look.captionRect = upperText;
        look.showsIp = true;
        named = !dev.dev_name.empty();
        break;
    }
    const QFont font = textFont(12);
    const QFontMetricsF fm(font);
    if (fm.horizontalAdvance(look.caption) + 2 * kTextSpare > kWidestText) {
        if (named)
            look.caption = fm.elidedText(look.caption, Qt::ElideRight, kWidestText - 2 * kTextSpare);
        else
            look.captionFlags |= Qt::TextWordWrap;
    }
    look.captionRect = grownTo(look.captionRect, look.caption, look.captionFlags, font);
    if (look.showsIp)
        look.ipRect = grownTo(QRectF(-110.5, -25.5, 100, 20), QString::fromStdString(dev.ip_addr), Qt::AlignCenter, font);
    return look;
}

TopoBaseItem::TopoBaseItem(QGraphicsItem *parent)
    : QGraphicsObject(parent)
    , m_highlight(kNoHighlight)
{
    setAcceptHoverEvents(true);
    setFlag(QGraphicsItem::ItemSendsScenePositionChanges);
}

TopoBaseItem::~TopoBaseItem() = default;

void TopoBaseItem::setRecord(const TOPO_DEV_S &dev)
{
    QMutexLocker lock(&m_lock);
    m_data = dev;
    m_name = QString::fromStdString(dev.dev_name);
}

QRectF TopoBaseItem::boundingRect() const
{
    return QRectF(-120.5, -200.5, 121, 201);
}

void TopoBaseItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *widget)
{
    painter->setPen(QPen(QBrush(kNoHighlight), 1, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setFont(textFont(12));
    painter->setBrush(QBrush(m_highlight));
    painter->drawRoundedRect(QRectF(-120.5, -100.5, 120, 100), 5, 5);

    const Look look = lookOf(nodeInfo());
    const QPixmap &picture = topoPicture(look.picture);
    if (!picture.isNull()) {
        // The PDF engine paints a picture it has embedded before with the pen's alpha: under the frame's
        // transparent pen every repeated picture would be invisible in an export.
        painter->setPen(QPen(Qt::black));
        painter->drawPixmap(look.pictureRect, picture, QRectF(picture.rect()));
    }
    if (!m_textsShown)
        return;
    painter->setPen(QPen(onDark(widget) ? zoomedTextColour(kTextOnDark, painter) : kText, 1));
    // drawText never interprets markup: names from a switch or a file stay plain text.
    if (!look.caption.isEmpty())
        painter->drawText(look.captionRect, look.captionFlags, look.caption);
    if (look.showsIp) {
        QMutexLocker lock(&m_lock);
        painter->drawText(look.ipRect, Qt::AlignCenter, QString::fromStdString(m_data.ip_addr));
    }
}

void TopoBaseItem::setTextsShown(bool shown)
{
    m_textsShown = shown;
    update();
}

TOPO_DEV_S TopoBaseItem::nodeInfo() const
{
    QMutexLocker lock(&m_lock);
    return m_data;
}

QString TopoBaseItem::name() const
{
    QMutexLocker lock(&m_lock);
    return m_name;
}

void TopoBaseItem::setName(QString name)
{
    {
        QMutexLocker lock(&m_lock);
        if (name == m_name)
            return;
        m_data.dev_name = name.toStdString();
        m_name = name;
    }
    update();
    emit nameChanged(name);
}

int TopoBaseItem::setLinkState(int state)
{
    {
        QMutexLocker lock(&m_lock);
        if (m_data.dev_type != TOPO_TYPE_VIRTUAL_ROOT) {
            m_data.status = uint32_t(state);
            for (TopoArrowItem *link : qAsConst(m_links)) {
                link->setLinked(state);
                link->updatePosition();
            }
        }
    }
    update();
    return 0;
}

void TopoBaseItem::setHighlightColor(const QColor &colour)
{
    m_highlight = colour;
    update();
}

void TopoBaseItem::updateLinks()
{
    for (TopoArrowItem *link : qAsConst(m_links))
        link->updatePosition();
}

void TopoBaseItem::open_menu() {}

void TopoBaseItem::onActionSelectRoot()
{
    emit selectRootNode(QString::fromStdString(nodeInfo().mac_addr));
}

void TopoBaseItem::onActionDevStatus()
{
    emit selectDevStatus(QString::fromStdString(nodeInfo().ip_addr));
}

void TopoBaseItem::onActionRemoteConfig()
{
    emit selectRemoteConfig(QString::fromStdString(nodeInfo().ip_addr));
}

void TopoBaseItem::contextMenuEvent(QGraphicsSceneContextMenuEvent *event)
{
    if (nodeInfo().dev_type != TOPO_TYPE_SWITCH)
        return;
    // One menu per request, deleted when it closes.
    auto *menu = new QMenu;
    menu->setObjectName(QStringLiteral("node_menu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction *config = menu->addAction(tr(" 设备配置"));
    QAction *root = menu->addAction(tr(" 设为根节点"));
    connect(config, &QAction::triggered, this, &TopoBaseItem::onActionRemoteConfig);
    connect(root, &QAction::triggered, this, &TopoBaseItem::onActionSelectRoot);
    menu->popup(event->screenPos());
    setHighlightColor(kHighlight);
    QGraphicsObject::contextMenuEvent(event);
}

void TopoBaseItem::hoverEnterEvent(QGraphicsSceneHoverEvent *event)
{
    // A name from a switch or a file is shown as plain text, never as markup.
    setToolTip(QStringLiteral("<p style='white-space:pre'>%1</p>").arg(name().toHtmlEscaped()));
    m_highlight = kHighlight;
    QGraphicsObject::hoverEnterEvent(event);
    update();
}

void TopoBaseItem::hoverLeaveEvent(QGraphicsSceneHoverEvent *event)
{
    m_highlight = kNoHighlight;
    QGraphicsObject::hoverLeaveEvent(event);
    update();
}

void TopoBaseItem::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    updateLinks();
    QGraphicsObject::mouseReleaseEvent(event);
}

void TopoBaseItem::mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event)
{
    ZLOG_DEBUG("double click on node " << name().toStdString());
    emit nameChanged(name());
    QGraphicsObject::mouseDoubleClickEvent(event);
}

QVariant TopoBaseItem::itemChange(GraphicsItemChange change, const QVariant &value)
{
    if (change == QGraphicsItem::ItemPositionChange)
        updateLinks();
    return value;
}
