// A device node of the topology drawing: its record under a lock, its picture and texts by device type
// and state, hover highlight, the switch's context menu.
#pragma once

#include "topo/toporecords.h"

#include <QColor>
#include <QFont>
#include <QGraphicsObject>
#include <QList>
#include <QMutex>
#include <QRectF>
#include <QString>

class TopoArrowItem;
class QWidget;

class TopoBaseItem : public QGraphicsObject
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
public:
    // The picture and texts of a device record, by type and state; the paint and the tests read it.
    struct Look
    {
        QString picture;     // ":/res/images/..."
        QRectF pictureRect;
        QString caption;     // first text line (already translated; a long name elided), empty when none
        QRectF captionRect;  // grown to the caption where our fonts need more than the usual 100 px
        int captionFlags = Qt::AlignCenter;
        bool showsIp = false; // second line: the IP
        QRectF ipRect;
    };
    static Look lookOf(const TOPO_DEV_S &dev);
    // The font of the node's texts at a pixel size (12 for captions and port labels, 9 for "UNKONWN").
    static QFont textFont(int pixelSize);
    // Whether `widget` shows the drawing over a dark background (null: printed on paper).
    static bool onDark(const QWidget *widget);
    // The colour a line, dot or box in `colour` is stroked with on `widget`: on the dark page the offline
    // black becomes kOfflineOnDark, any other colour stays.
    static QColor strokeColour(const QColor &colour, const QWidget *widget);
    // A text colour for the dark page as `painter` draws now: zoomed out (level of detail below 1) its
    // lightness and alpha rise with the zoom, for glyphs a few pixels high no longer cover a whole
    // pixel anywhere and would read darker than their colour; at 1 and above it stays.
    static QColor zoomedTextColour(const QColor &colour, const QPainter *painter);
    static const QColor kNoHighlight;
    static const QColor kHighlight;
    static const QColor kOnline;
    static const QColor kOffline;
    static const QColor kText;
    static const QColor kTextOnDark;
    static const QColor kOnlineTextOnDark;
    static const QColor kOnlineTextOnPaper;
    static const QColor kOfflineOnDark;

    explicit TopoBaseItem(QGraphicsItem *parent = nullptr);
    ~TopoBaseItem() override;

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    // A copy of the device record, taken under the item's lock.
    TOPO_DEV_S nodeInfo() const;
    QString name() const;
    // Online (non-zero) or offline: the record's status and every link of the list; 0.
    int setLinkState(int state);

    QColor highlightColor() const { return m_highlight; }
    void setHighlightColor(const QColor &colour);

    // Paints the node with its texts (the default) or without: a check of how the texts read compares
    // the two pictures.
    void setTextsShown(bool shown);
    bool textsShown() const { return m_textsShown; }

    // The link from this node up to its parent (not owned: the scene owns links).
    void addLink(TopoArrowItem *link) { m_links.append(link); }
    const QList<TopoArrowItem *> &links() const { return m_links; }

signals:
    void selectDevStatus(QString node_name);
    void selectRemoteConfig(QString node_ip);
    void selectRootNode(QString node_name);
    void nameChanged(QString name);

public slots:
    void setName(QString name);
    void open_menu();
    void onActionSelectRoot();
    void onActionDevStatus();
    void onActionRemoteConfig();

protected:
    void contextMenuEvent(QGraphicsSceneContextMenuEvent *event) override;
    void hoverEnterEvent(QGraphicsSceneHoverEvent *event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event) override;
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;

    void setRecord(const TOPO_DEV_S &dev);
    void updateLinks();

    QList<TopoArrowItem *> m_links;
    QString m_name;
    QColor m_highlight;
    bool m_textsShown = true;
    TOPO_DEV_S m_data;
    mutable QMutex m_lock;
};

// The picture under a resource path, loaded once per process (GUI thread); a null pixmap when missing.
const QPixmap &topoPicture(const QString &path);
