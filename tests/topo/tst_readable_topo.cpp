// The topology page as an operator reads it, in Chinese and in English, on the virtual X server with the
// start-up fonts: a network of fake switches on 127.0.0.N:80 (in the test's own network namespace) drawn
// without a root, every kind of node in it, one switch refused (offline) and one node found by a search.
// The texts the nodes paint are handed to the check with the widgets' own; the page is read again after
// a language change both ways (CTopoView-switched-*.png). Leaves CTopoView-zh.png and
// CTopoView-en.png around the root, and CTopoView-below-12-*.png and CTopoView-below-13-*.png around the
// lower levels, and CTopoView-zoomed-out-*.png one to three steps out.
#include "support/msgboxanswerer.h"
#include "support/readability.h"

#include "toporig.h"

#include "topo/topoarrowitem.h"
#include "topo/topobuild.h"
#include "topo/topomodel.h"
#include "topo/toponodeitem.h"
#include "topo/topopointitem.h"
#include "topo/toposcene.h"
#include "topo/topoview.h"

#include <QFrame>
#include <QLabel>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

void zarnInitResources();

namespace {

// The page's size in the main window at its start size, and in the window on a 1024x600 screen.
const QSize kPage(1400, 640);
const QSize kSmallPage(1008, 480);
// A page the drawing of a root and one switch fits in, below the floating controls and above the bar in
// either language.
const QSize kRoomyPage(1400, 720);

std::string nameOf(const TopoNodeItem *n)
{
    const TOPO_DEV_S d = n->nodeInfo();
    return d.ip_addr.empty() ? d.mac_addr : d.ip_addr;
}

// Every text the nodes in sight paint: caption, address and port labels, at the view's zoom. A text
// under a control that floats over the drawing (or a scroll bar) is left out: the operator drags the
// drawing to read it.
void addNodeTexts(CTopoView *view, CTopoScene *scene, readability::Options &o, bool spareChecked = true)
{
    const qreal zoom = view->transform().m11();
    QWidget *port = view->viewport();
    QVector<QRect> covered;
    for (QWidget *control : view->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        if (control != port && control->isVisible())
            covered.append(QRect(port->mapFrom(view, control->pos()), control->size()));
    for (TopoNodeItem *n : scene->nodeItems()) {
        const TOPO_DEV_S d = n->nodeInfo();
        const TopoBaseItem::Look look = TopoBaseItem::lookOf(d);
        auto add = [&](const QRectF &box, const QString &what, int pixelSize) {
            const QRect inView = view->viewportTransform().mapRect(n->mapRectToScene(box)).toAlignedRect();
            // A text the view's edge cuts is scrolled away, not unreadable: only whole texts are read.
            if (!port->rect().contains(inView))
                return;
            for (const QRect &c : qAsConst(covered))
                if (c.intersects(inView))
                    return;
            QFont font = TopoBaseItem::textFont(pixelSize);
            font.setPixelSize(qMax(1, qRound(pixelSize * zoom)));
            o.paintedText({port, inView,
                           QStringLiteral("node %1 %2").arg(QString::fromStdString(nameOf(n)), what), font,
                           [n](bool shown) { n->setTextsShown(shown); }, spareChecked});
        };
        if (!look.caption.isEmpty())
            add(look.captionRect, QStringLiteral("caption \"%1\"").arg(look.caption), 12);
        if (look.showsIp)
            add(look.ipRect, QStringLiteral("address"), 12);
        if (!n->middleConnector()->isVisible())
            continue;  // the root has no port labels
        add(TopoNodeItem::kUpperLabel, QStringLiteral("upper port label"), n->upperLabel().isEmpty() ? 9 : 12);
        if (d.dev_type == TOPO_TYPE_VIRTUAL_ROOT || d.dev_type == TOPO_TYPE_SWITCH
            || d.dev_type == TOPO_TYPE_UNKNOWN_SWITCH)
            add(TopoNodeItem::kLowerLabel, QStringLiteral("lower port label"), n->lowerLabel().isEmpty() ? 9 : 12);
    }
}

} // namespace

class TestReadableTopo : public QObject
{
    Q_OBJECT
    TopoRig m_rig;
    QTemporaryDir m_dir;

    // A drawing of the page's root and one switch, held so low in the view that the switch lies wholly in
    // the strip the bar takes, then the save that fails and brings the bar up (as a draw's own save does).
    static void drawLoneSwitchInTheStrip(CTopoView &view, CTopoScene &scene)
    {
        TOPO_NODE_S root;
        root.dev.mac_addr = CTopoModel::kVirtualRootMac;
        root.dev.dev_type = TOPO_TYPE_VIRTUAL_ROOT;
        root.parent_mac = root.dev.mac_addr;
        TOPO_NODE_S sw;
        sw.dev.mac_addr = SwitchRig::mac(11);
        sw.dev.ip_addr = SwitchRig::ip(11);
        sw.dev.dev_type = TOPO_TYPE_SWITCH;
        sw.parent_mac = root.dev.mac_addr;
        sw.level = 1;
        root.children.push_back(sw.dev);
        const TopoLevelMap levels{{0, {root}}, {1, {sw}}};
        scene.drawScene(levels);
        view.model().setLevels(levels);
        scene.setSceneRect(scene.sceneRect().adjusted(0, -1000, 0, 0));
        QString error;
        const auto failedSave = [&] {
            QVERIFY(!view.model().saveTopoFile(&error));
            CTopoScene::reportSave(&view, view.model(), false, error, CTopoScene::SaveOf::NewDrawing);
        };
        // Once to learn where the strip the bar takes begins, then closed; the drawing moved down into it.
        const int wholeArea = view.viewport()->height();
        failedSave();
        const int stripTop = view.viewport()->height();
        QVERIFY(stripTop < wholeArea);
        delete view.findChild<QFrame *>(QStringLiteral("topoUnsavedBar"));
        QCOMPARE(view.viewport()->height(), wholeArea);
        TopoNodeItem *lone = nullptr;
        for (TopoNodeItem *node : scene.nodeItems())
            if (node->nodeInfo().dev_type == TOPO_TYPE_SWITCH)
                lone = node;
        QVERIFY(lone);
        const int top = view.mapFromScene(lone->sceneBoundingRect()).boundingRect().top();
        view.verticalScrollBar()->setValue(view.verticalScrollBar()->value() + top - stripTop - 4);
        const QRect held = view.mapFromScene(lone->sceneBoundingRect()).boundingRect();
        QVERIFY2(held.top() > stripTop && held.top() < view.viewport()->height(), qPrintable(QString::number(held.top())));
        failedSave();
    }

    TopoNodeItem *nodeOf(CTopoScene *scene, int n) const
    {
        for (TopoNodeItem *item : scene->nodeItems())
            if (item->nodeInfo().mac_addr == SwitchRig::mac(n))
                return item;
        return nullptr;
    }

private Q_SLOTS:
    void initTestCase()
    {
        zarnInitResources();
        QVERIFY_READY_TO_READ();
        QVERIFY(m_rig.rig.setUp());
        QVERIFY(m_dir.isValid());
        CTopoBuild::setSettleMs(0);
        CDeviceManage::getInstance()->init();
        // A star with a switch whose one port sees two others (an unknown switch between them).
        m_rig.wire({{11, 12}, {11, 13}, {11, 14}, {14, 15}, {14, 16}});
        m_rig.rig.fake(14).editState([](FakeSwitchState &s) {
            for (FakeNeighbour &e : s.neighbours)
                if (e.Mac != SwitchRig::mac(11))
                    e.InPort = 2;
        });
        m_rig.camera(12, "192.168.100.201", 5);
        m_rig.linked(12, "192.168.100.202", 6, 3, "nvr-1");
        m_rig.linked(13, "192.168.100.203", 5, 5, "printer-of-the-second-floor-east-wing");
        m_rig.linked(13, "192.168.100.204", 6, 0, "");
        // A long name from the operator.
        CDeviceManage::getInstance()->deleteDevice(SwitchRig::ip(12));
        QCOMPARE(SwitchRig::manage(12, "core-switch-of-the-second-floor-east-wing"), 0);
    }

    void topoPage_data() { readability::addLanguageRows(); }
    void topoPage()
    {
        readability::useLanguage();
        // As the main window makes the page.
        CTopoScene scene;
        scene.setSceneRect(CTopoScene::kBaseRect);
        CTopoView view;
        view.setScene(&scene);
        view.setBackgroundBrush(QBrush(QColor(0, 0, 0, 25)));
        view.model().setFilePath(m_dir.filePath(QStringLiteral("tamo.topo")).toStdString());
        QObject::connect(&scene, &CTopoScene::sig_select_root, &view, &CTopoView::onSelectRoot);
        view.resize(kPage);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        MsgBoxAnswerer answerer(QDialog::Accepted);
        view.onRepaintTopo();
        QVERIFY(!view.drawTime().isEmpty());
        // The root, five switches, the unknown switch and four linked devices.
        QCOMPARE(scene.nodeItems().size(), 12);
        // Switch 13 refused: it and its devices show offline after a refresh, which also renames the
        // switches after the device list's name field (empty here). A collapse and expand redraws them
        // from the model: the drawn names with the refreshed marks.
        ADDED_DEVICE_S a;
        QCOMPARE(CDeviceManage::getInstance()->findAddedDevice(SwitchRig::ip(13), &a), 0);
        a.auth.loginState = 2;
        QCOMPARE(CDeviceManage::getInstance()->updateDeviceAuth(SwitchRig::ip(13), a.auth), 0);
        view.onFlushTopo();
        a.auth.loginState = 1;
        QCOMPARE(CDeviceManage::getInstance()->updateDeviceAuth(SwitchRig::ip(13), a.auth), 0);
        view.onHideTopoItem(SwitchRig::mac(11));
        view.onHideTopoItem(SwitchRig::mac(11));
        QCOMPARE(scene.nodeItems().size(), 12);
        QCOMPARE(nodeOf(&scene, 13)->online(), 0);
        QCOMPARE(nodeOf(&scene, 12)->nodeInfo().dev_name, std::string("core-switch-of-the-second-floor-east-wing"));
        // A node found by a search keeps its highlight.
        nodeOf(&scene, 11)->setHighlightColor(TopoBaseItem::kHighlight);

        // At the zoom the page opens with: around the root, then around the lower levels.
        view.onLocateScene();
        QCOMPARE(view.transform().m11(), 1.0);
        readability::Options o;
        addNodeTexts(&view, &scene, o);
        QVERIFY_READABLE(&view, "CTopoView", o);

        // Zoomed out by the minus button, one to three steps (7 px): every text still reads, the short
        // captions of cameras too, whose thin glyphs reach less of their colour than an address's digits.
        // Three steps out the boxes have shrunk with the zoom to less spare than the check asks of a box
        // at full size: there the glyphs are read for contrast.
        for (int step = 1; step <= 3; ++step) {
            view.onBtnMinus();
            readability::Options out;
            addNodeTexts(&view, &scene, out, step < 3);
            QVERIFY_READABLE(&view, QStringLiteral("CTopoView-zoomed-out-%1").arg(step), out);
        }
        view.onLocateScene();
        for (const int n : {12, 13}) {
            TopoNodeItem *node = nodeOf(&scene, n);
            view.centerOn(node->mapToScene(QPointF(-60.5, 100)));
            readability::Options lower;
            addNodeTexts(&view, &scene, lower);
            QVERIFY_READABLE(&view, QStringLiteral("CTopoView-below-%1").arg(n), lower);
        }

        // Below the refused switch: its devices' dots are offline, and a link whose port is down; both
        // stand 3:1 against the page like the legend's swatch that names them.
        QWidget *port = view.viewport();
        const auto inWindow = [&](const QPointF &scenePoint) {
            const QPoint p = port->mapTo(&view, view.mapFromScene(scenePoint));
            return QRect(p - QPoint(6, 6), QSize(13, 13));
        };
        int links = 0, dots = 0;
        for (QGraphicsItem *item : scene.items()) {
            if (!item->isVisible())
                continue;
            if (auto *arrow = dynamic_cast<TopoArrowItem *>(item)) {
                const QRect area = inWindow(arrow->mapToScene(arrow->path().pointAtPercent(0.5)));
                if (!port->rect().contains(port->mapFrom(&view, area.center())))
                    continue;
                // A link whose port went down, as a refresh marks it.
                const int linked = arrow->linked();
                arrow->setLinked(0);
                ++links;
                const double ratio = readability::drawnContrast(&view, area, [arrow](bool shown) { arrow->setVisible(shown); });
                arrow->setLinked(linked);
                QVERIFY2(ratio >= 3.0, qPrintable(QStringLiteral("offline link at %1: %2:1").arg(area.center().y()).arg(ratio)));
            } else if (auto *dot = dynamic_cast<TopoPointItem *>(item)) {
                const QRect area = inWindow(dot->mapToScene(QPointF(0, 0)));
                if (dot->active() != 0 || !port->rect().contains(port->mapFrom(&view, area.center())))
                    continue;
                ++dots;
                const double ratio = readability::drawnContrast(&view, area, [dot](bool shown) { dot->setVisible(shown); });
                QVERIFY2(ratio >= 3.0, qPrintable(QStringLiteral("offline dot: %1:1").arg(ratio)));
            }
        }
        QVERIFY(links > 0);
        QVERIFY(dots > 0);
        auto *swatch = view.findChild<QLabel *>(QStringLiteral("offline_swatch"));
        QVERIFY(swatch);
        const QPixmap drawn = swatch->pixmap(Qt::ReturnByValue);
        QPixmap blank(drawn.size());
        blank.fill(Qt::transparent);
        const double ratio = readability::drawnContrast(&view, QRect(swatch->mapTo(&view, QPoint(0, 0)), swatch->size()),
                                                        [&](bool shown) { swatch->setPixmap(shown ? drawn : blank); });
        QVERIFY2(ratio >= 3.0, qPrintable(QStringLiteral("offline swatch: %1:1").arg(ratio)));
    }

    // The page drawn in one language and read after a change to the other, both ways: the legend is laid
    // out again for its new words, and sits where a fresh start in that language puts it.
    void languageSwitched_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::newRow("zh-to-en") << QStringLiteral("zh") << QStringLiteral("en");
        QTest::newRow("en-to-zh") << QStringLiteral("en") << QStringLiteral("zh");
    }
    void languageSwitched()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        readability::useLanguage(to);
        CTopoView fresh;
        fresh.resize(kPage);
        fresh.show();
        QVERIFY(QTest::qWaitForWindowExposed(&fresh));
        auto *freshLegend = fresh.findChild<QWidget *>(QStringLiteral("tips_widget"));
        const QRect freshPlace = freshLegend->geometry();
        fresh.hide();

        readability::useLanguage(from);
        CTopoScene scene;
        scene.setSceneRect(CTopoScene::kBaseRect);
        CTopoView view;
        view.setScene(&scene);
        view.setBackgroundBrush(QBrush(QColor(0, 0, 0, 25)));
        view.model().setFilePath(m_dir.filePath(QStringLiteral("tamo-switched.topo")).toStdString());
        view.resize(kPage);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        MsgBoxAnswerer answerer(QDialog::Accepted);
        view.onRepaintTopo();
        QVERIFY(!view.drawTime().isEmpty());
        view.onLocateScene();
        // As the main window passes the change on.
        readability::useLanguage(to);
        view.retranslateUi();
        readability::Options o;
        addNodeTexts(&view, &scene, o);
        QVERIFY_READABLE(&view, "CTopoView-switched", o);
        QCOMPARE(view.findChild<QWidget *>(QStringLiteral("tips_widget"))->geometry(), freshPlace);
    }

    // The bar over a drawing whose file cannot be saved, under the client's style sheet, which gives every
    // widget of the page its dark background: the bar's text reads on the bar, whole, at the page's start
    // size and at its size on a 1024x600 screen (the alarm dock below it). Run as root, the save in a
    // folder of 4242's acts as 4242, whom the folder's mode 0500 refuses.
    //
    // A drawing that fits the view, held low in it so that its only switch lies wholly in the strip the
    // bar takes when it comes up (nothing of it in the drawing's area): the bar scrolls it up with the
    // rest, and every node ends inside the drawing's area. A drawing placed by a draw starts too high in
    // the scene to be held that low, so the scene is given room above it.
    void unsavedBar_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QSize>("page");
        QTest::addColumn<bool>("loneSwitch");
        for (const char *language : {"zh", "en"}) {
            QTest::addRow("%s", language) << QString::fromLatin1(language) << kPage << false;
            QTest::addRow("%s-1024x600", language) << QString::fromLatin1(language) << kSmallPage << false;
            QTest::addRow("%s-lone-switch-in-the-strip", language) << QString::fromLatin1(language) << kRoomyPage << true;
        }
    }
    void unsavedBar()
    {
        QFETCH(QString, language);
        QFETCH(QSize, page);
        QFETCH(bool, loneSwitch);
        if (::geteuid() != 0)
            QSKIP("needs root to act as another account");
        readability::useLanguage(language);
        const QString folder = m_dir.filePath(QStringLiteral("theirs"));
        const QByteArray folder8 = QFile::encodeName(folder);
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(::chmod(QFile::encodeName(m_dir.path()).constData(), 0755) == 0);
        QVERIFY(::chown(folder8.constData(), 4242, 4242) == 0);
        QVERIFY(::chmod(folder8.constData(), 0500) == 0);
        CTopoScene scene;
        scene.setSceneRect(CTopoScene::kBaseRect);
        CTopoView view;
        view.setScene(&scene);
        view.setBackgroundBrush(QBrush(QColor(0, 0, 0, 25)));
        view.model().setFilePath((folder + QStringLiteral("/tamo.topo")).toStdString());
        view.resize(page);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        MsgBoxAnswerer answerer(QDialog::Accepted);
        if (loneSwitch) {
            drawLoneSwitchInTheStrip(view, scene);
            if (QTest::currentTestFailed())
                return;
        } else {
            view.onRepaintTopo();
        }
        QVERIFY(!scene.nodeItems().isEmpty());
        auto *bar = view.findChild<QFrame *>(QStringLiteral("topoUnsavedBar"));
        QVERIFY(bar && bar->isVisible());
        QVERIFY(view.rect().contains(bar->geometry()));
        // No node is drawn behind the bar: what the view shows of each ends above it.
        const QRect area = view.viewport()->geometry();
        if (loneSwitch) {
            for (TopoNodeItem *node : scene.nodeItems()) {
                const QRect drawn = view.mapFromScene(node->sceneBoundingRect()).boundingRect();
                QVERIFY2(view.viewport()->rect().contains(drawn),
                         qPrintable(QStringLiteral("node %1 at %2,%3 %4x%5, drawing area %6 high")
                                        .arg(QString::fromStdString(nameOf(node))).arg(drawn.x()).arg(drawn.y())
                                        .arg(drawn.width()).arg(drawn.height()).arg(area.height())));
            }
        }
        for (TopoNodeItem *node : scene.nodeItems()) {
            const QRect drawn =
                view.mapFromScene(node->sceneBoundingRect()).boundingRect().translated(area.topLeft()) & area;
            QVERIFY2(!drawn.intersects(bar->geometry()),
                     qPrintable(QStringLiteral("node %1,%2 %3x%4, bar %5,%6 %7x%8")
                                    .arg(drawn.x()).arg(drawn.y()).arg(drawn.width()).arg(drawn.height())
                                    .arg(bar->x()).arg(bar->y()).arg(bar->width()).arg(bar->height())));
        }
        readability::Options o;
        addNodeTexts(&view, &scene, o);
        QVERIFY_READABLE(&view,
                         loneSwitch       ? QStringLiteral("CTopoView-unsaved-lone-switch")
                             : page == kPage ? QStringLiteral("CTopoView-unsaved")
                                             : QStringLiteral("CTopoView-unsaved-1024x600"),
                         o);
    }

    // The legend's online word is the same after a start in English and after a switch to English.
    void legendKeepsItsWord()
    {
        readability::useLanguage(QStringLiteral("en"));
        CTopoView started;
        readability::useLanguage(QStringLiteral("zh"));
        CTopoView switched;
        readability::useLanguage(QStringLiteral("en"));
        switched.retranslateUi();
        const auto word = [](const CTopoView &v) { return v.findChild<QLabel *>(QStringLiteral("smooth_lbl"))->text(); };
        QCOMPARE(word(switched), word(started));
    }
};

QTEST_MAIN(TestReadableTopo)
#include "tst_readable_topo.moc"
