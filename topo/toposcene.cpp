#include "topo/toposcene.h"

#include "common/failuretoast.h"
#include "core/clientfiles.h"
#include "core/logger_iface.h"
#include "devicemanage/devicemanage.h"
#include "topo/topoarrowitem.h"
#include "topo/topolayout.h"
#include "topo/topomodel.h"
#include "topo/toponodeitem.h"
#include "topo/topopointitem.h"
#include "topo/topoview.h"

#include <QFile>
#include <QFileInfo>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollBar>
#include <QToolButton>

#include <algorithm>

const QRectF CTopoScene::kBaseRect(0, 0, 7680, 2160);

CTopoScene::CTopoScene()
    : m_portName([](const std::string &mac, int port) { return CDeviceManage::getInstance()->getPortName(mac, port); })
{
    qRegisterMetaType<TopoBaseItem *>("TopoBaseItem*");
}

CTopoScene::~CTopoScene() = default;

QList<TopoNodeItem *> CTopoScene::nodeItems() const
{
    QList<TopoNodeItem *> nodes;
    for (QGraphicsItem *item : items())
        if (item->type() == TopoNodeItem::Type)
            nodes.append(static_cast<TopoNodeItem *>(item));
    return nodes;
}

TopoNodeItem *CTopoScene::addNode(const TOPO_NODE_S &node, bool isRoot, int x, int y)
{
    auto *item = new TopoNodeItem(isRoot, isRoot ? false : node.children.empty(), node.is_hide, node.dev);
    item->setPos(x, y);
    item->setOnline(node.is_online ? 1 : 0);
    if (!isRoot)
        item->setPortLabels(QString::fromStdString(m_portName(node.parent_mac, node.parent_port)),
                            QString::fromStdString(m_portName(node.dev.mac_addr, node.in_port)));
    addItem(item);
    connect(item, &TopoBaseItem::selectDevStatus, this, &CTopoScene::onOpenDevStatus);
    connect(item, &TopoBaseItem::selectRemoteConfig, this, &CTopoScene::onOpenRemoteConfig);
    connect(item, &TopoBaseItem::selectRootNode, this, &CTopoScene::onSelectRoot);
    return item;
}

void CTopoScene::drawScene(TopoLevelMap levels)
{
    clear();
    m_nextFreeX.clear();
    const TOPO_LAYOUT_S layout = topoLayout(levels);

    // Items go in without an index and the index is built once at the end: thousands of insertions into
    // a live index cost far more than one build.
    const ItemIndexMethod method = itemIndexMethod();
    setItemIndexMethod(QGraphicsScene::NoIndex);
    std::vector<TopoNodeItem *> made(layout.places.size(), nullptr);
    for (size_t i = 0; i < layout.places.size(); ++i) {
        const TOPO_PLACE_S &p = layout.places[i];
        const TOPO_NODE_S &node = levels.at(p.level)[size_t(p.index)];
        TopoNodeItem *item = addNode(node, p.parent < 0, p.x, p.y);
        made[i] = item;
        m_nextFreeX[p.level] = p.x;
        if (p.parent < 0)
            continue;
        TopoNodeItem *parentItem = made[size_t(p.parent)];
        auto *link = new TopoArrowItem(item->topConnector(), parentItem->bottomConnector(), node.parent_port,
                                       node.in_port);
        item->addLink(link);
        addItem(link);
        link->updatePosition();
        link->setZValue(item->zValue() - 1);
    }
    setItemIndexMethod(method);

    // A deep or wide tree grows the scene instead of being cut off at the base rectangle; a node's box
    // reaches 121 to the left of and 201 above its position.
    QRectF rect = kBaseRect;
    if (!layout.places.empty())
        rect = rect.united(QRectF(layout.minX - 121 - 40, 0, layout.maxX - layout.minX + 121 + 80,
                                  layout.maxY + 300));
    setSceneRect(rect);
}

namespace {

// A drawing that was not saved is lost at the next start: its text stays at the foot of the view (clear of
// the floating controls; on a topology view its strip is taken from the drawing's area, and a drawing cut
// by it is scrolled up) until the operator closes it or a save succeeds.
class UnsavedBar : public QFrame
{
public:
    static constexpr const char *kName = "topoUnsavedBar";

    UnsavedBar(QWidget *view, const QString &text)
        : QFrame(view)
    {
        setObjectName(QLatin1String(kName));
        // The page's own sheet gives every widget in it the page's dark background: the label and the
        // button take the bar's instead, or the bar's dark text stands on the page's dark grey.
        setStyleSheet(QStringLiteral("#topoUnsavedBar { background: #fff4e5; border: 1px solid #e0a040; border-radius: 4px; }"
                                     "#topoUnsavedBar QLabel { background: transparent; color: #5a3a00; }"
                                     "#topoUnsavedBar QToolButton { background: transparent; border: none; color: #5a3a00; }"
                                     "#topoUnsavedBar QToolButton:disabled { color: #b89a70; }"));
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(12, 8, 8, 8);
        auto *label = new QLabel(text, this);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        auto *close = new QToolButton(this);
        close->setObjectName(QStringLiteral("topoUnsavedClose"));
        close->setText(QStringLiteral("\u00d7"));
        connect(close, &QToolButton::clicked, this, &QObject::deleteLater);
        row->addWidget(label, 1);
        row->addWidget(close, 0, Qt::AlignTop);
        view->installEventFilter(this);
        m_view = qobject_cast<CTopoView *>(view);
        place();
        show();
        raise();
    }
    ~UnsavedBar() override
    {
        // A view that is going closes its bar first (CTopoScene::closeBar), while it is still whole.
        if (m_view)
            m_view->reserveFoot(0);
    }

    static UnsavedBar *of(QWidget *view)
    {
        return view ? view->findChild<UnsavedBar *>(QLatin1String(kName), Qt::FindDirectChildrenOnly) : nullptr;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == parent() && event->type() == QEvent::Resize)
            place();
        return false;
    }

private:
    void place()
    {
        const QWidget *view = parentWidget();
        const int margin = 20;
        const int width = std::max(200, std::min(view->width() - 2 * margin, 760));
        setFixedWidth(width);
        const int height = heightForWidth(width) > 0 ? heightForWidth(width) : sizeHint().height();
        setFixedHeight(height);
        move((view->width() - width) / 2, std::max(0, view->height() - height - margin));
        // The bar's strip is no part of the drawing's area while the bar is up.
        if (m_view)
            m_view->reserveFoot(height + 2 * margin);
        CTopoScene::keepClearOfBar(qobject_cast<QGraphicsView *>(parentWidget()));
    }

    QPointer<CTopoView> m_view;

};

// Set on the view while the drawing it shows has had its failed save told (the bar up, or closed by the
// operator); a new drawing or a save that succeeds clears it.
const char *const kDrawingTold = "zarnUnsavedDrawingTold";

} // namespace

void CTopoScene::closeBar(QWidget *over)
{
    delete UnsavedBar::of(over);
}

void CTopoScene::keepClearOfBar(QGraphicsView *view)
{
    auto *scene = view ? qobject_cast<CTopoScene *>(view->scene()) : nullptr;
    if (!UnsavedBar::of(view) || !scene)
        return;
    // The nodes in view or behind the bar, in the viewport's coordinates: the bar's strip lies below the
    // viewport (the view's foot margin, CTopoView::reserveFoot), and a node there is hidden as much as one
    // the foot cuts.
    const QRect area = view->viewport()->rect();
    const int strip = std::max(0, view->contentsRect().bottom() - view->viewport()->geometry().bottom());
    const QRect reach = area.adjusted(0, 0, 0, strip);
    QRect shown;
    for (TopoNodeItem *node : scene->nodeItems()) {
        const QRect at = view->mapFromScene(node->sceneBoundingRect()).boundingRect();
        if (at.intersects(reach))
            shown |= at;
    }
    if (shown.isNull() || shown.bottom() <= area.bottom())
        return;
    // The floating controls lie 20 from the view's top and are 50 high; a drawing taller than the room
    // between them and the bar keeps its top in view.
    const int controlsFoot = 80 - view->viewport()->y();
    const int gap = 8;
    const int shift = std::min(shown.bottom() + gap - area.bottom(), shown.top() - controlsFoot);
    if (shift > 0)
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->value() + shift);
}

void CTopoScene::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QList<QGraphicsItem *> hit =
        items(event->scenePos(), Qt::IntersectsItemShape, Qt::DescendingOrder, QTransform());
    for (QGraphicsItem *item : hit) {
        if (item->type() == TopoNodeItem::Type) {
            ZLOG_DEBUG("press on node " << static_cast<TopoNodeItem *>(item)->name().toStdString());
            break;
        }
        if (item->type() == TopoPointItem::Type) {
            const QString name = static_cast<TopoPointItem *>(item)->name();
            ZLOG_DEBUG("press on connector " << name.toStdString());
            if (name.isEmpty())
                break;
            // The collapse redraws the scene: the pressed items are gone, so the press ends here.
            emit hideSubNode(name.toStdString());
            event->accept();
            return;
        }
    }
    QGraphicsScene::mousePressEvent(event);
}

void CTopoScene::mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    for (QGraphicsItem *item : items(event->scenePos(), Qt::IntersectsItemShape, Qt::DescendingOrder, QTransform()))
        if (item->type() == TopoNodeItem::Type) {
            ZLOG_DEBUG("double click on node " << static_cast<TopoNodeItem *>(item)->name().toStdString());
            break;
        }
}

void CTopoScene::onSelectRoot(QString root_node)
{
    emit sig_select_root(root_node);
}

void CTopoScene::onOpenDevStatus(QString root_node)
{
    emit open_devinfo_dlg(root_node);
}

void CTopoScene::onOpenRemoteConfig(QString node_ip)
{
    emit open_remote_cfg(node_ip);
}

void CTopoScene::onSearchTopo(QString dev_ip)
{
    for (TopoNodeItem *node : nodeItems()) {
        if (QString::fromStdString(node->nodeInfo().ip_addr) == dev_ip) {
            setFocusItem(node, Qt::OtherFocusReason);
            node->setHighlightColor(TopoBaseItem::kHighlight);
            ZLOG_DEBUG("found node " << dev_ip.toStdString());
            emit focus_item(node->scenePos().toPoint());
        } else {
            node->setHighlightColor(TopoBaseItem::kNoHighlight);
        }
    }
}

void CTopoScene::onHideNodes(std::string item_name)
{
    for (auto &level : m_levels) {
        auto it = std::find_if(level.second.begin(), level.second.end(),
                               [&](const TOPO_NODE_S &n) { return n.dev.mac_addr == item_name; });
        if (it != level.second.end())
            it->is_hide = !it->is_hide;
    }
    drawScene(m_levels);
}

void CTopoScene::reportSave(QWidget *over, const CTopoModel &model, bool saved, const QString &error, SaveOf what)
{
    const clientfiles::Choice files = clientfiles::current();
    const QString path = model.filePath().empty()
        ? files.folder + QStringLiteral("/") + QLatin1String(CTopoModel::kDefaultFile)
        : QFileInfo(QFile::decodeName(QByteArray::fromStdString(model.filePath()))).absoluteFilePath();
    if (over && what == SaveOf::NewDrawing)
        over->setProperty(kDrawingTold, false);
    if (saved) {
        if (over)
            over->setProperty(kDrawingTold, false);
        delete UnsavedBar::of(over);
        return;
    }
    ZLOG_ERROR("cannot write the topology file " << path.toStdString() << ": " << error.toStdString());
    // A folder that cannot be used was told at start, with everything else this run does not save.
    if (!files.usable())
        return;
    const QString text = tr("拓扑图已绘制，但无法保存到 %1：%2").arg(path, error);
    if (over == nullptr) {
        if (what == SaveOf::NewDrawing)
            showFailureToast(nullptr, text);
        return;
    }
    // Once per drawing: a collapse or a refresh of a drawing already told brings back no bar the operator
    // closed; a new drawing that cannot be saved is told whatever became of the last one's bar.
    if (over->property(kDrawingTold).toBool())
        return;
    over->setProperty(kDrawingTold, true);
    delete UnsavedBar::of(over);
    new UnsavedBar(over, text);
}

