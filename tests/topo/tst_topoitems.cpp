// The topology items and the scene's drawing: looks per device type and state, connectors, links and
// their pens, the switch menu, collapse clicks.
#include "topo/topoarrowitem.h"
#include "topo/toponodeitem.h"
#include "topo/topopointitem.h"
#include "topo/toposcene.h"

#include <QApplication>
#include <QGraphicsSceneContextMenuEvent>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsView>
#include <QMenu>
#include <QPainter>
#include <QSignalSpy>
#include <QtTest>

#include <functional>

// Declared here only so initTestCase can call it before any test loads a pixmap; picturesExist
// finds the :/res/images entries only after this registration.
void zarnInitResources();

// Lets a QVariant hold a std::string, so collapseClick can read the hideSubNode argument back with
// value<std::string>() from the spy's recorded list.
Q_DECLARE_METATYPE(std::string)

namespace {

TOPO_DEV_S device(uint32_t type, uint32_t status, const std::string &name = "dev", const std::string &mac = "02:00:00:00:00:01")
{
    TOPO_DEV_S d(mac);
    d.dev_type = type;
    d.status = status;
    d.dev_name = name;
    d.ip_addr = "192.168.1.10";
    return d;
}

// The device status is always 1 here; the online flag only sets is_online, so B in smallTree is
// drawn with an online status and onlineState has to zero dev.status itself.
TOPO_NODE_S node(const std::string &mac, const std::string &parent, uint32_t type, bool online = true)
{
    TOPO_NODE_S n;
    n.dev = device(type, 1, "n-" + mac, mac);
    n.parent_mac = parent;
    n.is_online = online;
    return n;
}

// Root switch R with switches A and B; A has camera c; B has switch d.
TopoLevelMap smallTree(bool collapseA = false)
{
    TopoLevelMap levels;
    // R names itself as its parent and is the only entry at level 0; the last case of
    // sceneDrawsTree shows that a map with nothing at level 0 draws nothing.
    TOPO_NODE_S r = node("R", "R", TOPO_TYPE_SWITCH);
    TOPO_NODE_S a = node("A", "R", TOPO_TYPE_SWITCH);
    TOPO_NODE_S b = node("B", "R", TOPO_TYPE_SWITCH, false);
    TOPO_NODE_S c = node("c", "A", TOPO_TYPE_IPC);
    TOPO_NODE_S d = node("d", "B", TOPO_TYPE_SWITCH);
    // Only A can be collapsed; sceneDrawsTree relies on this flag to drop c and turn A's bottom
    // sign into a plus.
    a.is_hide = collapseA;
    // The children lists hold copies of the child devices; whether a list is empty decides if a
    // node shows its bottom connector, so c and d, with none, show no bottom connector.
    a.children = {c.dev};
    b.children = {d.dev};
    r.children = {a.dev, b.dev};
    // Keys are depths and vector order is kept, so later tests reach nodes by index: levels[1][0]
    // is A, levels[1][1] is B, levels[2][1] is d.
    levels[0] = {r};
    levels[1] = {a, b};
    levels[2] = {c, d};
    return levels;
}

// Linear search by MAC over the items of the last drawScene; it returns nullptr when no node has
// that MAC, which sceneDrawsTree uses to confirm a hidden node was not drawn.
TopoNodeItem *nodeOf(CTopoScene &scene, const std::string &mac)
{
    for (TopoNodeItem *n : scene.nodeItems())
        if (n->nodeInfo().mac_addr == mac)
            return n;
    return nullptr;
}

} // namespace

// Each private slot is run in turn by QTEST_MAIN, and a slot ending in _data supplies the rows of
// the test with the same name.
class TestTopoItems : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void looks_data();
    void looks();
    void picturesExist();
    void textsFollowWhatIsBehind();
    void connectors_data();
    void connectors();
    void onlineState();
    void linkStateLeavesVirtualRoot();
    void linkHoverPens();
    void setNameOnlyOnChange();
    void switchMenuOnly();
    void sceneDrawsTree();
    void collapseClick();
    void sceneSlots();
};

void TestTopoItems::initTestCase()
{
    zarnInitResources();
    // Registration under this name is what lets QSignalSpy store std::string arguments, such as
    // those of hideSubNode.
    qRegisterMetaType<std::string>("std::string");
}

void TestTopoItems::looks_data()
{
    QTest::addColumn<uint>("type");
    QTest::addColumn<uint>("status");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("ip");
    // The virtual-root row has an empty name, a fixed caption and no IP line.
    QTest::newRow("virtual root") << 99u << 1u << "" << ":/res/images/unknownsw.png" << "未知网络设备" << false;
    QTest::newRow("switch online") << 100u << 1u << "core" << ":/res/images/switch.png" << "core" << true;
    QTest::newRow("switch offline") << 100u << 0u << "core" << ":/res/images/switch_offline.png" << "core" << true;
    // Rows 3 and 4 share the NVR picture and rows 1 and 2 the ipc1 picture; for these types the
    // caption is a fixed type label and the name "x" is ignored.
    QTest::newRow("nvr 3") << 3u << 1u << "x" << ":/res/images/nvr.png" << "NVR" << true;
    QTest::newRow("nvr 4 offline") << 4u << 0u << "x" << ":/res/images/nvr_offline.png" << "NVR" << true;
    QTest::newRow("ipc 1") << 1u << 1u << "x" << ":/res/images/ipc1.png" << "IPC" << true;
    QTest::newRow("ipc 2 offline") << 2u << 0u << "x" << ":/res/images/ipc1_offline.png" << "IPC" << true;
    // Status 0 still gives unknownsw.png here, with no _offline variant and no IP line, the same
    // look as the virtual-root row.
    QTest::newRow("unknown switch") << 50u << 0u << "x" << ":/res/images/unknownsw.png" << "未知交换机" << false;
    // Devices of other types keep their own name as caption when they have one; an unnamed one, as
    // in the next row, falls back to a fixed caption.
    QTest::newRow("type 5 named") << 5u << 1u << "printer" << ":/res/images/otherdevice.png" << "printer" << true;
    QTest::newRow("type 0 unnamed offline")
        << 0u << 0u << "" << ":/res/images/otherdevice_offline.png" << "未知类型设备" << true;
    // The caption comes back as the raw string, tags included, so a name is never treated as rich
    // text.
    QTest::newRow("markup in a name stays text") << 100u << 1u << "<b>x</b>" << ":/res/images/switch.png" << "<b>x</b>" << true;
}

void TestTopoItems::looks()
{
    QFETCH(uint, type);
    QFETCH(uint, status);
    QFETCH(QString, name);
    QFETCH(QString, picture);
    QFETCH(QString, caption);
    QFETCH(bool, ip);
    // lookOf is static and needs only a TOPO_DEV_S, so these rows run without a scene or an item.
    const TopoBaseItem::Look look = TopoBaseItem::lookOf(device(type, status, name.toStdString()));
    QCOMPARE(look.picture, picture);
    QCOMPARE(look.caption, caption);
    QCOMPARE(look.showsIp, ip);
}

void TestTopoItems::picturesExist()
{
    // QPixmap is null when a path is missing from the resources or fails to decode; each path is
    // passed as the failure message, so the broken entry is named.
    for (const char *path :
         {":/res/images/unknownsw.png", ":/res/images/switch.png", ":/res/images/switch_offline.png",
          ":/res/images/nvr.png", ":/res/images/nvr_offline.png", ":/res/images/ipc1.png",
          ":/res/images/ipc1_offline.png", ":/res/images/otherdevice.png", ":/res/images/otherdevice_offline.png",
          ":/res/images/locate.png", ":/res/images/add.png", ":/res/images/minus.png", ":/res/images/export.png",
          ":/res/images/flush.png", ":/res/images/edit.png", ":/res/images/search.png"})
        QVERIFY2(!QPixmap(QString::fromLatin1(path)).isNull(), path);
}

// A node's texts read on what lies behind them: the black on the paper of a PDF export, a light grey on a
// view over a dark background.
void TestTopoItems::textsFollowWhatIsBehind()
{
    CTopoScene scene;
    scene.setSceneRect(CTopoScene::kBaseRect);
    scene.drawScene(smallTree());
    TopoNodeItem *a = nodeOf(scene, "A");
    // The IP text's rectangle from A's look is mapped to scene coordinates, so only that area is
    // rendered and compared below.
    const QRectF text = a->mapRectToScene(TopoBaseItem::lookOf(a->nodeInfo()).ipRect);
    // The grey levels of the pixels the texts change, darkest and lightest.
    auto glyphs = [a](const std::function<QImage()> &picture) {
        const QImage with = picture();
        a->setTextsShown(false);
        const QImage without = picture();
        // The texts are shown again at once, so the next call and the view below start from the
        // normal state.
        a->setTextsShown(true);
        // If no pixel differs, the pair stays at (255, 0), which fails both checks below, so
        // missing text cannot pass.
        int darkest = 255;
        int lightest = 0;
        for (int y = 0; y < with.height(); ++y)
            for (int x = 0; x < with.width(); ++x)
                if (with.pixel(x, y) != without.pixel(x, y)) {
                    darkest = qMin(darkest, qGray(with.pixel(x, y)));
                    lightest = qMax(lightest, qGray(with.pixel(x, y)));
                }
        return qMakePair(darkest, lightest);
    };

    const auto paper = glyphs([&] {
        // The image is exactly the text rectangle in size and white like paper; render maps the
        // scene rectangle onto the whole image at one-to-one scale.
        QImage image(text.size().toSize(), QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        scene.render(&painter, QRectF(image.rect()), text);
        return image;
    });
    // A darkest grey under 60 means near-black text on the white export.
    QVERIFY2(paper.first < 60, qPrintable(QString::number(paper.first)));

    QGraphicsView view(&scene);
    QPalette dark = view.viewport()->palette();
    // Only the viewport's background role is darkened, so the scene is seen over a dark background
    // as in the view case named above.
    dark.setColor(view.viewport()->backgroundRole(), QColor(0x1f, 0x23, 0x29));
    view.viewport()->setPalette(dark);
    view.resize(400, 400);
    view.centerOn(text.center());
    // Only the viewport area covering the text rectangle is grabbed, after centering the view on
    // it.
    const auto screen = glyphs([&] { return view.viewport()->grab(view.mapFromScene(text).boundingRect()).toImage(); });
    // The lightest text pixel must be brighter than grey 120 to read on the dark background.
    QVERIFY2(screen.second > 120, qPrintable(QString::number(screen.second)));
}

void TestTopoItems::connectors_data()
{
    QTest::addColumn<bool>("isRoot");
    QTest::addColumn<bool>("noChildren");
    QTest::addColumn<bool>("collapsed");
    QTest::addColumn<bool>("upperShown");
    QTest::addColumn<bool>("bottomShown");
    QTest::addColumn<int>("sign");
    // A root hides its top and middle connectors; a leaf hides its bottom one. The bottom sign is
    // a plus only when collapsed, and it is checked even when the connector is hidden.
    QTest::newRow("root") << true << false << false << false << true << int(TopoPointItem::Minus);
    QTest::newRow("root collapsed") << true << false << true << false << true << int(TopoPointItem::Plus);
    QTest::newRow("leaf") << false << true << false << true << false << int(TopoPointItem::Minus);
    QTest::newRow("inner collapsed") << false << false << true << true << true << int(TopoPointItem::Plus);
}

void TestTopoItems::connectors()
{
    QFETCH(bool, isRoot);
    QFETCH(bool, noChildren);
    QFETCH(bool, collapsed);
    QFETCH(bool, upperShown);
    QFETCH(bool, bottomShown);
    QFETCH(int, sign);
    // The constructor arguments are the root flag, the no-children flag, the collapsed flag and
    // the device, in the same order as the row columns.
    TopoNodeItem item(isRoot, noChildren, collapsed, device(TOPO_TYPE_SWITCH, 1, "sw", "aa:bb"));
    QCOMPARE(item.type(), int(QGraphicsItem::UserType + 2));
    QCOMPARE(item.topConnector()->isVisibleTo(&item), upperShown);
    QCOMPARE(item.middleConnector()->isVisibleTo(&item), upperShown);
    QCOMPARE(item.bottomConnector()->isVisibleTo(&item), bottomShown);
    QCOMPARE(item.bottomConnector()->sign(), sign);
    // The bottom connector carries the node's MAC as its name, while the top one has an empty
    // name.
    QCOMPARE(item.bottomConnector()->name(), QStringLiteral("aa:bb"));
    QCOMPARE(item.topConnector()->name(), QString());
    QCOMPARE(item.topConnector()->pos(), QPointF(-60.5, -201));
    // The item extends up and left from its origin: x from -120.5 to 0.5, y from -200.5 to 0.5;
    // the top connector at y -201 sits half a unit above that rectangle.
    QCOMPARE(item.boundingRect(), QRectF(-120.5, -200.5, 121, 201));
    // Nodes cannot be dragged, so their positions stay where drawScene put them.
    QVERIFY(!(item.flags() & QGraphicsItem::ItemIsMovable));
}

void TestTopoItems::onlineState()
{
    // A switch with status 0 shows the offline picture; setOnline(1) restyles everything.
    CTopoScene scene;
    TopoLevelMap levels = smallTree();
    // levels[1][1] is B; its device status, not is_online, is what selects the offline picture and
    // grey styling.
    levels[1][1].dev.status = 0;
    scene.drawScene(levels);
    TopoNodeItem *b = nodeOf(scene, "B");
    QVERIFY(b);
    // B was stored offline: status 0, grey connectors, grey border and link.
    QCOMPARE(b->nodeInfo().status, 0u);
    QCOMPARE(TopoBaseItem::lookOf(b->nodeInfo()).picture, QStringLiteral(":/res/images/switch_offline.png"));
    QCOMPARE(b->bottomConnector()->colour(), TopoBaseItem::kOffline);
    QCOMPARE(b->borderColor(), TopoBaseItem::kOffline);
    // B's single link is the one to its parent R; nodes keep the links that lead up from them.
    QCOMPARE(b->links().size(), 1);
    // A new link starts linked whatever its node's state; the node's next state change restyles it.
    QCOMPARE(b->links().first()->linked(), 1);
    // Setting status 0 on a node already at status 0 still restyles its link to unlinked and grey.
    b->setOnline(0);
    QCOMPARE(b->links().first()->linked(), 0);
    QCOMPARE(b->links().first()->pen().color(), TopoBaseItem::kOffline);

    b->setOnline(1);
    QCOMPARE(b->nodeInfo().status, 1u);
    QCOMPARE(TopoBaseItem::lookOf(b->nodeInfo()).picture, QStringLiteral(":/res/images/switch.png"));
    for (TopoPointItem *p : {b->topConnector(), b->middleConnector(), b->bottomConnector()})
        QCOMPARE(p->colour(), TopoBaseItem::kOnline);
    QCOMPARE(b->borderColor(), TopoBaseItem::kOnline);
    QCOMPARE(b->links().first()->linked(), 1);
    QCOMPARE(b->links().first()->pen().color(), TopoBaseItem::kOnline);
    // A normal linked pen is 2 wide, the width that hover leave returns to in linkHoverPens.
    QCOMPARE(b->links().first()->pen().width(), 2);
}

void TestTopoItems::linkStateLeavesVirtualRoot()
{
    // A virtual root given to the constructor; its state change is checked against a link that is
    // not part of any scene.
    TopoNodeItem root(true, false, false, device(TOPO_TYPE_VIRTUAL_ROOT, 1));
    // Two bare connectors with no parent item are enough to build a link for addLink.
    TopoPointItem a(nullptr), b(nullptr);
    TopoArrowItem link(&a, &b, 1, 2);
    root.addLink(&link);
    // On a virtual root the state change returns 0 and leaves both the device status at 1 and the
    // link linked.
    QCOMPARE(root.setLinkState(0), 0);
    QCOMPARE(root.nodeInfo().status, 1u);
    QCOMPARE(link.linked(), 1);
}

void TestTopoItems::linkHoverPens()
{
    CTopoScene scene;
    scene.drawScene(smallTree());
    TopoArrowItem *link = nodeOf(scene, "A")->links().first();
    QCOMPARE(link->type(), int(QGraphicsItem::UserType + 4));
    QGraphicsSceneHoverEvent enter(QEvent::GraphicsSceneHoverEnter);
    QGraphicsSceneHoverEvent leave(QEvent::GraphicsSceneHoverLeave);
    // Hovering a linked link gives a blue pen 4 wide; leaving restores the online colour at width
    // 2.
    scene.sendEvent(link, &enter);
    QCOMPARE(link->pen().color(), QColor(Qt::blue));
    QCOMPARE(link->pen().width(), 4);
    scene.sendEvent(link, &leave);
    QCOMPARE(link->pen().color(), TopoBaseItem::kOnline);
    QCOMPARE(link->pen().width(), 2);

    // Once unlinked, hover keeps the offline colour and widens the pen only to 3, so the hover pen
    // depends on the link state.
    link->setLinked(0);
    scene.sendEvent(link, &enter);
    QCOMPARE(link->pen().color(), TopoBaseItem::kOffline);
    QCOMPARE(link->pen().width(), 3);
    scene.sendEvent(link, &leave);
    QCOMPARE(link->pen().width(), 2);
    // The link's curve runs from the child's top connector to the parent's bottom connector.
    QCOMPARE(link->path().pointAtPercent(0), link->mapFromScene(nodeOf(scene, "A")->topConnector()->scenePos()));
    QCOMPARE(link->path().pointAtPercent(1), link->mapFromScene(nodeOf(scene, "R")->bottomConnector()->scenePos()));
}

void TestTopoItems::setNameOnlyOnChange()
{
    TopoNodeItem item(false, true, false, device(TOPO_TYPE_SWITCH, 1, "sw-1"));
    QSignalSpy spy(&item, &TopoBaseItem::nameChanged);
    // Setting the same name emits nothing; only a different name emits nameChanged and updates
    // both the device info and the "name" property.
    item.setName(QStringLiteral("sw-1"));
    QCOMPARE(spy.count(), 0);
    item.setName(QStringLiteral("sw-2"));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(item.nodeInfo().dev_name, std::string("sw-2"));
    QCOMPARE(item.property("name").toString(), QStringLiteral("sw-2"));
}

void TestTopoItems::switchMenuOnly()
{
    CTopoScene scene;
    scene.drawScene(smallTree());
    // Open menus are found among top-level widgets by their object name and visibility, since the
    // scene gives no handle to the menu it shows.
    auto menus = [] {
        QList<QMenu *> found;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("node_menu") && w->isVisible())
                found << static_cast<QMenu *>(w);
        return found;
    };
    QGraphicsSceneContextMenuEvent onCamera(QEvent::GraphicsSceneContextMenu);
    // A context menu on camera c shows no menu at all.
    scene.sendEvent(nodeOf(scene, "c"), &onCamera);
    QVERIFY(menus().isEmpty());

    QGraphicsSceneContextMenuEvent onSwitch(QEvent::GraphicsSceneContextMenu);
    // On switch A exactly one menu opens, with two entries, and A is highlighted while it is open.
    scene.sendEvent(nodeOf(scene, "A"), &onSwitch);
    QCOMPARE(menus().size(), 1);
    QMenu *menu = menus().first();
    QCOMPARE(menu->actions().size(), 2);
    QCOMPARE(menu->actions().at(0)->text(), QStringLiteral(" 设备配置"));
    QCOMPARE(menu->actions().at(1)->text(), QStringLiteral(" 设为根节点"));
    QCOMPARE(nodeOf(scene, "A")->highlightColor(), TopoBaseItem::kHighlight);

    // The entries reach the scene's signals with the node's IP and MAC.
    QSignalSpy remote(&scene, &CTopoScene::open_remote_cfg);
    QSignalSpy root(&scene, &CTopoScene::sig_select_root);
    // Triggering both entries makes the scene emit one signal each: the first carries A's IP, the
    // second A's MAC.
    menu->actions().at(0)->trigger();
    menu->actions().at(1)->trigger();
    QCOMPARE(remote.value(0).value(0).toString(), QStringLiteral("192.168.1.10"));
    QCOMPARE(root.value(0).value(0).toString(), QStringLiteral("A"));
    // The menu is closed so it is not found as a visible node_menu by later code.
    menu->close();
}

void TestTopoItems::sceneDrawsTree()
{
    CTopoScene scene;
    scene.setSceneRect(CTopoScene::kBaseRect);
    scene.drawScene(smallTree());
    // All five nodes are drawn, including B, whose is_online is false, and its child d.
    QCOMPARE(scene.nodeItems().size(), 5);
    // R sits at x 3840 and its two children 480 to either side, at 3360 and 4320; each level lies
    // 250 lower, from y 300 to 550.
    QCOMPARE(nodeOf(scene, "R")->pos(), QPointF(3840, 300));
    QCOMPARE(nodeOf(scene, "A")->pos(), QPointF(3360, 550));
    QCOMPARE(nodeOf(scene, "B")->pos(), QPointF(4320, 550));
    // The root always shows its bottom connector; a node without children entries does not.
    QVERIFY(nodeOf(scene, "R")->bottomConnector()->isVisible());
    QVERIFY(!nodeOf(scene, "c")->bottomConnector()->isVisible());
    // The root has no parent, so no link leads up from it.
    QCOMPARE(nodeOf(scene, "R")->links().size(), 0);
    // A tree this small leaves the scene rectangle exactly as it was set.
    QCOMPARE(scene.sceneRect(), CTopoScene::kBaseRect);

    // Collapsed A: "+" and none of its descendants.
    scene.drawScene(smallTree(true));
    // Four nodes: c is left out because its parent A is collapsed.
    QCOMPARE(scene.nodeItems().size(), 4);
    QVERIFY(!nodeOf(scene, "c"));
    QCOMPARE(nodeOf(scene, "A")->bottomConnector()->sign(), int(TopoPointItem::Plus));
    // B, not collapsed, keeps the minus sign.
    QCOMPARE(nodeOf(scene, "B")->bottomConnector()->sign(), int(TopoPointItem::Minus));

    // Port labels from the namer: the parent's port toward the child above, the child's own below.
    scene.setPortNamer([](const std::string &mac, int port) {
        // The namer returns an empty string for port 0 and otherwise "mac/port".
        return port == 0 ? std::string() : mac + "/" + std::to_string(port);
    });
    TopoLevelMap levels = smallTree();
    // A's parent_port 3 labels A's upper side with the parent's MAC, "R/3"; its in_port 7 labels
    // the lower side with A's own MAC, "A/7".
    levels[1][0].parent_port = 3;
    levels[1][0].in_port = 7;
    scene.drawScene(levels);
    QCOMPARE(nodeOf(scene, "A")->upperLabel(), QStringLiteral("R/3"));
    QCOMPARE(nodeOf(scene, "A")->lowerLabel(), QStringLiteral("A/7"));
    // B has no ports set here, and its upper label stays empty.
    QCOMPARE(nodeOf(scene, "B")->upperLabel(), QString());

    // A deep tree grows the scene instead of being cut at 2160.
    TopoLevelMap deep;
    std::string parent = "L0";
    deep[0] = {node("L0", "L0", TOPO_TYPE_SWITCH)};
    // Twelve switches in a chain, one per level; each level's node lists the next one as its only
    // child.
    for (int i = 1; i < 12; ++i) {
        const std::string mac = "L" + std::to_string(i);
        deep[i] = {node(mac, parent, TOPO_TYPE_SWITCH)};
        deep[i - 1][0].children = {deep[i][0].dev};
        parent = mac;
    }
    scene.drawScene(deep);
    QCOMPARE(scene.nodeItems().size(), 12);
    // The scene rectangle grows to hold every item; with the 250 step between levels seen above,
    // the deepest node would sit near y 3050.
    QVERIFY(scene.sceneRect().contains(scene.itemsBoundingRect()));
    QVERIFY(scene.sceneRect().height() > 2160);

    // Nothing at level 0: an empty scene.
    scene.drawScene(TopoLevelMap{{1, {node("x", "R", TOPO_TYPE_IPC)}}});
    QVERIFY(scene.items().isEmpty());
}

void TestTopoItems::collapseClick()
{
    CTopoScene scene;
    scene.setSceneRect(CTopoScene::kBaseRect);
    scene.drawScene(smallTree());
    QGraphicsView view(&scene);
    view.resize(1200, 900);
    view.show();
    // The view must be shown and exposed before synthetic clicks reach the scene.
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    TopoNodeItem *a = nodeOf(scene, "A");
    view.centerOn(a);
    QSignalSpy hide(&scene, &CTopoScene::hideSubNode);
    // The click point is the centre of A's bottom connector mapped into viewport coordinates.
    const QPoint at = view.mapFromScene(a->bottomConnector()->scenePos());

    // A right click on the connector does not ask for a collapse.
    QTest::mouseClick(view.viewport(), Qt::RightButton, {}, at);
    QCOMPARE(hide.count(), 0);
    // A left click emits hideSubNode once, carrying A's MAC.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, at);
    QCOMPARE(hide.count(), 1);
    QCOMPARE(hide.first().first().value<std::string>(), std::string("A"));
    // A click on the node's box is no collapse request.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.mapFromScene(a->scenePos() + QPointF(-60, -50)));
    QCOMPARE(hide.count(), 1);
}

void TestTopoItems::sceneSlots()
{
    // The scene's own search: every node with exactly that IP is focused, the others lose their
    // highlight.
    CTopoScene scene;
    TopoLevelMap levels = smallTree();
    // A and d share the IP being searched for, and no other node has it.
    levels[1][0].dev.ip_addr = "10.0.0.1";
    levels[2][1].dev.ip_addr = "10.0.0.1";
    scene.drawScene(levels);
    // B is highlighted beforehand so the search can be seen to clear it.
    nodeOf(scene, "B")->setHighlightColor(TopoBaseItem::kHighlight);
    QSignalSpy focus(&scene, &CTopoScene::focus_item);
    scene.onSearchTopo(QStringLiteral("10.0.0.1"));
    // One focus_item emission for each matching node, so two in all.
    QCOMPARE(focus.count(), 2);
    QCOMPARE(nodeOf(scene, "A")->highlightColor(), TopoBaseItem::kHighlight);
    QCOMPARE(nodeOf(scene, "d")->highlightColor(), TopoBaseItem::kHighlight);
    QCOMPARE(nodeOf(scene, "B")->highlightColor(), TopoBaseItem::kNoHighlight);
    // A prefix of the IP matches nothing, so the count stays at 2.
    scene.onSearchTopo(QStringLiteral("10.0.0"));   // whole text only
    QCOMPARE(focus.count(), 2);

    // Its collapse works on its own copy, empty until its own redraw: an empty scene.
    scene.onHideNodes("A");
    QVERIFY(scene.items().isEmpty());
}

// QTEST_MAIN creates the QApplication that QGraphicsView, QMenu and the widget grab need; the moc
// include builds the Q_OBJECT class declared in this file.
QTEST_MAIN(TestTopoItems)
#include "tst_topoitems.moc"
