// The topology page without switches: zoom, drag, search, locate, the PDF export, the first opening from
// the stored file and collapsing a branch.
#include "support/filedialoganswerer.h"
#include "support/fullfs.h"
#include "support/msgboxanswerer.h"
#include "support/readability.h"
#include "support/scopedenglish.h"
#include "topo/toponodeitem.h"
#include "topo/topopointitem.h"
#include "topo/toposcene.h"
#include "topo/topoview.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QScrollBar>
#include <QSet>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <unistd.h>

// This is declared here without a header. initTestCase calls it once, before any scene is drawn.
void zarnInitResources();

namespace {

// Only MAC, IP, name, type and parent are set. Level, ports and flags keep TOPO_NODE_S defaults;
// node items are taken online unless a test clears is_online.
TOPO_NODE_S node(const std::string &mac, const std::string &parent, uint32_t type, const std::string &ip,
                 const std::string &name)
{
    TOPO_NODE_S n;
    n.dev.mac_addr = mac;
    n.dev.ip_addr = ip;
    n.dev.dev_name = name;
    n.dev.dev_type = type;
    n.parent_mac = parent;
    return n;
}

// Virtual root over switch S1 (192.168.0.1) with cameras IPC-1 (192.168.1.5), ipc-1 (10.0.0.7) and
// switch S2 (192.168.1.9) with camera x (10.0.0.8).
TopoLevelMap tree(const std::string &rootMac = "00:00:00:00:00:00")
{
    TopoLevelMap levels;
    // The root names itself as parent. With "S0" the root gets a switch-like MAC, but its type
    // stays TOPO_TYPE_VIRTUAL_ROOT.
    TOPO_NODE_S root = node(rootMac, rootMac, TOPO_TYPE_VIRTUAL_ROOT, "", "");
    TOPO_NODE_S s1 = node("S1", rootMac, TOPO_TYPE_SWITCH, "192.168.0.1", "core");
    TOPO_NODE_S up = node("C1", "S1", TOPO_TYPE_IPC, "192.168.1.5", "IPC-1");
    TOPO_NODE_S low = node("C2", "S1", TOPO_TYPE_IPC, "10.0.0.7", "ipc-1");
    TOPO_NODE_S s2 = node("S2", "S1", TOPO_TYPE_SWITCH, "192.168.1.9", "edge");
    TOPO_NODE_S x = node("C3", "S2", TOPO_TYPE_IPC, "10.0.0.8", "x");
    s2.children = {x.dev};
    s1.children = {up.dev, low.dev, s2.dev};
    root.children = {s1.dev};
    levels[0] = {root};
    levels[1] = {s1};
    // Level 2 holds C1, C2 and S2 in that order. The search rows depend on S2 being added after
    // the cameras.
    levels[2] = {up, low, s2};
    levels[3] = {x};
    return levels;
}

// Formats a rectangle as "x,y wxh" for failure messages.
QString text(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Returns the program's standard output, or an empty string if it has not finished within 30
// seconds. Standard error is not returned.
QString run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000))
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

class TestTopoView : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void zoomAndLocate();
    void wheelAndKeys();
    void search_data();
    void search();
    void searchMessages();
    void exportPdf();
    void exportRefused();
    void exportOnFullDisk();
    void exportShowsEveryPicture();
    void exportPortLabelsRead();
    void firstOpening_data();
    void firstOpening();
    void invalidFileIsKept();
    void unreadableFileIsKept_data();
    void unreadableFileIsKept();
    void collapseFollowsFile();
    void retranslate();

private:
    // A linear scan over the scene's node items by MAC. It returns the first match, or nullptr.
    TopoNodeItem *nodeOf(const std::string &mac) const;
    // Where a node shows in the viewport.
    QRect seen(TopoNodeItem *node) const
    {
        // The item's scene bounding rectangle is mapped into viewport pixels. A null node gives a
        // null QRect, which no viewport rectangle contains.
        return node ? m_view->mapFromScene(node->sceneBoundingRect()).boundingRect() : QRect();
    }
    QString file() const { return m_dir.filePath(QStringLiteral("tamo.topo")); }

    // m_dir spans every test function. The scene and view are made afresh by init and deleted by
    // cleanup for each function.
    QTemporaryDir m_dir;
    CTopoScene *m_scene = nullptr;
    CTopoView *m_view = nullptr;
};

void TestTopoView::initTestCase()
{
    zarnInitResources();
    QVERIFY(m_dir.isValid());
}

void TestTopoView::init()
{
    // Each function starts with no stored topology, whether a previous case left a file or a
    // folder at that path.
    QFile::remove(file());
    if (QFileInfo(file()).isDir())   // left by a failed case
        QDir(file()).removeRecursively();
    m_scene = new CTopoScene;
    m_scene->setSceneRect(CTopoScene::kBaseRect);
    // Every port name comes back empty unless a test installs another namer, so labels show their
    // unnamed form by default.
    m_scene->setPortNamer([](const std::string &, int) { return std::string(); });
    m_view = new CTopoView;
    m_view->setScene(m_scene);
    m_view->model().setFilePath(file().toStdString());
    // The scene's collapse signal drives the view's handler, which collapseFollowsFile relies on
    // for its click.
    QObject::connect(m_scene, &CTopoScene::hideSubNode, m_view, &CTopoView::onHideTopoItem);
    m_view->resize(1600, 900);
    m_view->show();
    // Waiting for exposure makes the viewport size and scroll bar ranges real before any test
    // reads them.
    QVERIFY(QTest::qWaitForWindowExposed(m_view));
}

void TestTopoView::cleanup()
{
    // The view is deleted first, while the scene it shows still exists.
    delete m_view;
    delete m_scene;
}

TopoNodeItem *TestTopoView::nodeOf(const std::string &mac) const
{
    for (TopoNodeItem *n : m_scene->nodeItems())
        if (n->nodeInfo().mac_addr == mac)
            return n;
    return nullptr;
}

void TestTopoView::zoomAndLocate()
{
    m_scene->drawScene(tree());
    for (int i = 0; i < 10; ++i)
        QTest::mouseClick(m_view->findChild<QToolButton *>(QStringLiteral("zoomin_btn")), Qt::LeftButton);
    // Each click scales by 1.2, so ten clicks give 1.2^10, about 6.19.
    QVERIFY(qAbs(m_view->transform().m11() - std::pow(1.2, 10)) < 1e-9);
    m_view->horizontalScrollBar()->setValue(0);
    m_view->verticalScrollBar()->setValue(0);
    QTest::mouseClick(m_view->findChild<QToolButton *>(QStringLiteral("locate_btn")), Qt::LeftButton);
    // Locating resets both scale factors to 1, whatever the zoom before.
    QCOMPARE(m_view->transform().m11(), 1.0);
    QCOMPARE(m_view->transform().m22(), 1.0);
    // The drawing is taller than the view: its root stands in view, below the floating controls.
    const QRect root = seen(nodeOf("00:00:00:00:00:00"));
    QVERIFY2(m_view->viewport()->rect().contains(root), qPrintable(text(root)));
    // The root's top is at least 70 pixels down, which keeps it clear of the controls floating
    // over the top of the view.
    QVERIFY2(root.top() >= 70, qPrintable(text(root)));

    // Dragging with the left button scrolls by the distance moved.
    const int h = m_view->horizontalScrollBar()->value();
    QTest::mousePress(m_view->viewport(), Qt::LeftButton, {}, QPoint(400, 400));
    // The move carries the left button in its buttons, so it counts as a drag. Going from x 400 to
    // x 300 moves 100 pixels left, and the horizontal scroll value rises by 100.
    QMouseEvent move(QEvent::MouseMove, QPointF(300, 380), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_view->viewport(), &move);
    QTest::mouseRelease(m_view->viewport(), Qt::LeftButton, {}, QPoint(300, 380));
    QCOMPARE(m_view->horizontalScrollBar()->value(), h + 100);
}

void TestTopoView::wheelAndKeys()
{
    auto wheel = [this](int delta) {
        QWheelEvent e(QPointF(100, 100), m_view->mapToGlobal(QPoint(100, 100)), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(m_view->viewport(), &e);
    };
    const int v = m_view->verticalScrollBar()->value();
    // A zero delta zooms out one step to 1/1.2, as a downward turn would. The following +120 zooms
    // back in to 1.
    wheel(0);
    QVERIFY(qAbs(m_view->transform().m11() - 1 / 1.2) < 1e-9);
    wheel(120);
    QVERIFY(qAbs(m_view->transform().m11() - 1.0) < 1e-9);
    // Both wheel events change only the scale, never the vertical scroll value.
    QCOMPARE(m_view->verticalScrollBar()->value(), v);   // the wheel never scrolls
    // Plus and Minus zoom by the same 1.2 step as the buttons.
    QTest::keyClick(m_view, Qt::Key_Plus);
    QVERIFY(qAbs(m_view->transform().m11() - 1.2) < 1e-9);
    QTest::keyClick(m_view, Qt::Key_Minus);
    QVERIFY(qAbs(m_view->transform().m11() - 1.0) < 1e-9);
}

void TestTopoView::search_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("found");
    // "192.168" matches S1, C1 and S2. S2 is expected because it comes first in the walk, being
    // added after the other two.
    QTest::newRow("IP part: first in stacking order") << "192.168" << "S2";
    QTest::newRow("name, case-sensitive") << "IPC" << "C1";
    // The search is case-sensitive, so "IPC" finds only IPC-1 (C1) and "ipc" only ipc-1 (C2).
    QTest::newRow("lower-case name") << "ipc" << "C2";
    QTest::newRow("whole IP") << "10.0.0.8" << "C3";
}

void TestTopoView::search()
{
    QFETCH(QString, text);
    QFETCH(QString, found);
    m_scene->drawScene(tree());
    // The walk is in descending stacking order: the item added last comes first.
    const QList<TopoNodeItem *> order = m_scene->nodeItems();
    TopoNodeItem *expected = nullptr;
    for (TopoNodeItem *n : order) {
        const TOPO_DEV_S d = n->nodeInfo();
        if (QString::fromStdString(d.ip_addr).contains(text) || QString::fromStdString(d.dev_name).contains(text)) {
            expected = n;
            break;
        }
    }
    QCOMPARE(QString::fromStdString(expected->nodeInfo().mac_addr), found);

    MsgBoxAnswerer answerer;
    // The view is scaled by 2 first, so the search is seen to reset the zoom to 1.
    m_view->scale(2, 2);
    auto *edit = m_view->findChild<QLineEdit *>(QStringLiteral("topo_lineedit"));
    edit->setText(text);
    QTest::keyClick(edit, Qt::Key_Return);   // Return does not search
    // After Return alone, the node is still not highlighted.
    QCOMPARE(expected->highlightColor(), TopoBaseItem::kNoHighlight);
    m_view->findChild<QAction *>(QStringLiteral("topo_search_action"))->trigger();
    QVERIFY(answerer.boxes().isEmpty());
    QCOMPARE(expected->highlightColor(), TopoBaseItem::kHighlight);
    QCOMPARE(m_view->transform().m11(), 1.0);
    const QPoint p = expected->scenePos().toPoint();
    // The search centres the node horizontally: the scroll value is the node's x minus half the
    // view width, clamped to the bar's range. A node at x 3840 in the 1600-wide view gives 3040
    // when that lies inside the range.
    QCOMPARE(m_view->horizontalScrollBar()->value(),
             qBound(m_view->horizontalScrollBar()->minimum(), p.x() - m_view->width() / 2,
                    m_view->horizontalScrollBar()->maximum()));
}

void TestTopoView::searchMessages()
{
    m_scene->drawScene(tree());
    MsgBoxAnswerer answerer;
    auto *edit = m_view->findChild<QLineEdit *>(QStringLiteral("topo_lineedit"));
    QAction *action = m_view->findChild<QAction *>(QStringLiteral("topo_search_action"));
    // With empty text, the action only shows the prompt box and searches nothing.
    action->trigger();
    QCOMPARE(answerer.boxes().size(), 1);
    QCOMPARE(answerer.boxes().at(0).text, QStringLiteral("请输入要查询的设备IP地址或名称!"));

    // Two searches: the first node stays highlighted when it comes after the second in the walk.
    edit->setText(QStringLiteral("10.0.0.7"));
    action->trigger();
    edit->setText(QStringLiteral("192.168.1.9"));
    action->trigger();
    QCOMPARE(nodeOf("S2")->highlightColor(), TopoBaseItem::kHighlight);
    QCOMPARE(nodeOf("C2")->highlightColor(), TopoBaseItem::kHighlight);

    edit->setText(QStringLiteral("nothing"));
    // A text that matches nothing shows a second box and highlights nothing new.
    action->trigger();
    QCOMPARE(answerer.boxes().size(), 2);
    QCOMPARE(answerer.boxes().at(1).text, QStringLiteral("未查询到设备!"));
    // The search field accepts at most 32 characters.
    QCOMPARE(edit->maxLength(), 32);
}

void TestTopoView::exportPdf()
{
    m_scene->drawScene(tree());
    // S1 is highlighted before the export so that the check after it can show the export clearing
    // the highlight.
    nodeOf("S1")->setHighlightColor(TopoBaseItem::kHighlight);
    MsgBoxAnswerer answerer;
    const QString pdf = m_dir.filePath(QStringLiteral("net_topo"));   // the suffix is added
    {
        // An empty answer stands for a cancelled dialog, and the export then writes nothing.
        FileDialogAnswerer files({QString()});
        m_view->findChild<QToolButton *>(QStringLiteral("topo_export_btn"))->click();
        QCOMPARE(files.questions().size(), 1);
        QCOMPARE(files.questions().at(0).caption, QStringLiteral("导出网络拓扑"));
        QCOMPARE(files.questions().at(0).filter, QStringLiteral("PDF 文件 (*.pdf)"));
        QVERIFY(answerer.boxes().isEmpty());   // cancelled: nothing written, nothing said
    }
    {
        // For this block the interface is in English, and the same dialog offers the translated
        // filter.
        const ScopedEnglish english(true);
        QVERIFY(english.ok());
        FileDialogAnswerer files({QString()});
        m_view->findChild<QToolButton *>(QStringLiteral("topo_export_btn"))->click();
        QCOMPARE(files.questions().size(), 1);
        QCOMPARE(files.questions().at(0).filter, QStringLiteral("PDF file (*.pdf)"));
    }
    FileDialogAnswerer files({pdf});
    m_view->findChild<QToolButton *>(QStringLiteral("topo_export_btn"))->click();
    QCOMPARE(answerer.boxes().size(), 1);
    QCOMPARE(answerer.boxes().at(0).text, QStringLiteral("拓扑图导出成功!"));
    QCOMPARE(nodeOf("S1")->highlightColor(), TopoBaseItem::kNoHighlight);
    QVERIFY(QFile::exists(pdf + QStringLiteral(".pdf")));
    // No hidden file starting ".net_topo" is left beside the export.
    QCOMPARE(QDir(m_dir.path()).entryList(QStringList{QStringLiteral(".net_topo*")}, QDir::Files | QDir::Hidden),
             QStringList());

    const QString info = run(QStringLiteral("pdfinfo"), {pdf + QStringLiteral(".pdf")});
    QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n"))), qPrintable(info));
    // The page measures 7680 by 2160 points, the size of the base scene, one point per scene unit.
    QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Page size:\\s+7680 x 2160 pts"))), qPrintable(info));

    // Not blank: link blue somewhere, and dark text or picture pixels near the root.
    QVERIFY(run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("10"), QStringLiteral("-png"),
                                             pdf + QStringLiteral(".pdf"), m_dir.filePath(QStringLiteral("page"))})
                .isEmpty());
    QImage page(m_dir.filePath(QStringLiteral("page-1.png")));
    QVERIFY(!page.isNull());
    // A pixel counts when its blue exceeds its red by more than 40. At 10 dpi, more than five such
    // pixels show that the drawing's blue reached the page.
    int coloured = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) {
            const QColor c = page.pixelColor(x, y);
            if (c.blue() > c.red() + 40)
                ++coloured;
        }
    QVERIFY2(coloured > 5, qPrintable(QString::number(coloured)));

    // A tree deeper than the base rectangle: the page is the grown scene's size.
    TopoLevelMap deep = tree();
    std::string parent = "C3";
    // A chain of switches D4 to D11 hangs below C3, each named in its parent's children list.
    // Twelve levels push the scene below y 2160.
    for (int level = 4; level < 12; ++level) {
        const std::string mac = "D" + std::to_string(level);
        deep[level] = {node(mac, parent, TOPO_TYPE_SWITCH, "10.1.0." + std::to_string(level), mac)};
        deep[level - 1].back().children = {deep[level].front().dev};
        parent = mac;
    }
    m_scene->drawScene(deep);
    const QRectF rect = m_scene->sceneRect();
    QVERIFY(rect.height() > 2160);
    // answer() changes the reply the same answerer gives to the next dialog.
    files.answer(m_dir.filePath(QStringLiteral("deep.pdf")));
    m_view->findChild<QToolButton *>(QStringLiteral("topo_export_btn"))->click();
    const QString deepInfo = run(QStringLiteral("pdfinfo"), {m_dir.filePath(QStringLiteral("deep.pdf"))});
    // The page size follows the grown scene rectangle, both sides truncated to whole points.
    QVERIFY2(deepInfo.contains(QRegularExpression(
                 QStringLiteral("Page size:\\s+%1 x %2 pts").arg(int(rect.width())).arg(int(rect.height())))),
             qPrintable(deepInfo));
}

void TestTopoView::exportRefused()
{
    // A folder that cannot be written: the failure is said, no success and no file.
    m_scene->drawScene(tree());
    MsgBoxAnswerer answerer;
    const QString pdf = m_dir.filePath(QStringLiteral("no/such/folder/net_topo.pdf"));
    FileDialogAnswerer files({pdf});
    m_view->findChild<QToolButton *>(QStringLiteral("topo_export_btn"))->click();
    QCOMPARE(answerer.boxes().size(), 1);
    // The folder and the reason are named, the reason in the client's language.
    QCOMPARE(answerer.boxes().at(0).text,
             QStringLiteral("拓扑图无法导出到 %1：文件或文件夹不存在").arg(QFileInfo(pdf).absolutePath()));
    // Nothing is created at the refused path.
    QVERIFY(!QFile::exists(pdf));
}

// A disk that fills up during the export: the failure is said, the older export stays whole and no
// temporary file is left (the PDF engine itself ignores failed writes and would report success over a
// cut-off file).
void TestTopoView::exportOnFullDisk()
{
    FULLFS_REQUIRE();
    m_scene->drawScene(tree());
    QTemporaryDir tmp;
    FullFs fs(tmp.path());
    QVERIFY2(fs.ok(), qPrintable(fs.error()));
    QVERIFY(fs.put(QStringLiteral("net_topo.pdf"), "old export"));
    // From here on, writes on this filesystem fail.
    QVERIFY(fs.failAt(FullFs::Write));
    MsgBoxAnswerer answerer;
    FileDialogAnswerer files({fs.path(QStringLiteral("net_topo.pdf"))});
    m_view->findChild<QToolButton *>(QStringLiteral("topo_export_btn"))->click();
    QCOMPARE(answerer.boxes().size(), 1);
    const QString lead =
        QStringLiteral("拓扑图无法导出到 %1：").arg(QFileInfo(fs.path(QStringLiteral("net_topo.pdf"))).absolutePath());
    // The message must carry something after the lead, which is the reason, and not stop at the
    // folder name.
    QVERIFY2(answerer.boxes().at(0).text.startsWith(lead) && answerer.boxes().at(0).text.size() > lead.size(),
             qPrintable(answerer.boxes().at(0).text));
    // The earlier export's bytes are untouched, and no other file is left beside it.
    QCOMPARE(fs.read(QStringLiteral("net_topo.pdf")), QByteArray("old export"));
    QCOMPARE(fs.files(), QStringList{QStringLiteral("net_topo.pdf")});

    // With room again the same export goes through.
    QVERIFY(fs.release());
    // Clearing the recorded boxes lets the count start again from one for the retry.
    answerer.clear();
    files.answer(fs.path(QStringLiteral("net_topo.pdf")));
    m_view->findChild<QToolButton *>(QStringLiteral("topo_export_btn"))->click();
    QCOMPARE(answerer.boxes().size(), 1);
    QCOMPARE(answerer.boxes().at(0).text, QStringLiteral("拓扑图导出成功!"));
    // The file that replaced "old export" begins with the PDF header.
    QVERIFY(fs.read(QStringLiteral("net_topo.pdf")).startsWith("%PDF-"));
    QCOMPARE(fs.files(), QStringList{QStringLiteral("net_topo.pdf")});
}

// Every node's picture is on the page: the rasterised page is not background inside any picture's
// rectangle (mapped from the scene to the page), whatever the device type and state.
void TestTopoView::exportShowsEveryPicture()
{
    TopoLevelMap levels = tree();
    TOPO_NODE_S &s1 = levels[1].front();
    TOPO_NODE_S nvr = node("N1", "S1", TOPO_TYPE_NVR, "192.168.1.20", "nvr");
    TOPO_NODE_S unknown = node("U1", "S1", TOPO_TYPE_UNKNOWN_SWITCH, "0.0.0.0", "UnknownSwitch");
    // This type number has no named constant among the types used here, so the drawing's fallback
    // look is covered too.
    TOPO_NODE_S other = node("O1", "S1", 7, "192.168.1.21", "printer");
    // The drawing takes a node's state from its online flag, as the file stores it.
    TOPO_NODE_S offline = node("S3", "S1", TOPO_TYPE_SWITCH, "192.168.1.22", "dark");
    offline.is_online = false;
    TOPO_NODE_S offCam = node("C4", "S3", TOPO_TYPE_IPC, "192.168.1.23", "IPC-4");
    offCam.is_online = false;
    offline.children = {offCam.dev};
    // Each extra device joins S1's children list as well as level 2, so the drawing hangs it under
    // S1.
    for (TOPO_NODE_S *n : {&nvr, &unknown, &other, &offline}) {
        s1.children.push_back(n->dev);
        levels[2].push_back(*n);
    }
    levels[3].push_back(offCam);
    m_scene->drawScene(levels);
    for (const char *mac : {"S3", "C4"}) {
        QVERIFY(nodeOf(mac));
        // Both offline nodes, the switch and the camera below it, use a picture whose name ends
        // "_offline.png".
        QVERIFY2(TopoBaseItem::lookOf(nodeOf(mac)->nodeInfo()).picture.endsWith(QLatin1String("_offline.png")), mac);
    }

    MsgBoxAnswerer answerer;
    const QString pdf = m_dir.filePath(QStringLiteral("pictures.pdf"));
    FileDialogAnswerer files({pdf});
    m_view->findChild<QToolButton *>(QStringLiteral("topo_export_btn"))->click();
    QCOMPARE(answerer.boxes().size(), 1);
    QCOMPARE(answerer.boxes().at(0).text, QStringLiteral("拓扑图导出成功!"));

    // pdftoppm renders at 36 dpi, half a pixel per point, so a 32-point picture spans 16 pixels.
    const int dpi = 36;   // half a pixel per point: a 32-point picture is 16 pixels wide
    QVERIFY(run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-png"),
                                             QStringLiteral("-singlefile"), pdf,
                                             m_dir.filePath(QStringLiteral("pictures"))})
                .isEmpty());
    const QImage page(m_dir.filePath(QStringLiteral("pictures.png")));
    QVERIFY(!page.isNull());
    const QRectF scene = m_scene->sceneRect();
    // This is the number of page pixels per scene unit, taken from the widths.
    const double scale = page.width() / scene.width();
    // Eleven nodes: the six of tree() plus nvr, the unknown switch, the printer, S3 and C4.
    QCOMPARE(m_scene->nodeItems().size(), 11);
    for (TopoNodeItem *item : m_scene->nodeItems()) {
        const QRectF picture = item->mapRectToScene(TopoBaseItem::lookOf(item->nodeInfo()).pictureRect);
        // The picture rectangle is mapped from scene to page by subtracting the scene's top-left
        // and scaling. It is then widened to whole pixels and clipped to the page.
        const QRect onPage = QRectF((picture.topLeft() - scene.topLeft()) * scale, picture.size() * scale)
                                 .toAlignedRect()
                                 .intersected(page.rect());
        QVERIFY(!onPage.isEmpty());
        int inked = 0;
        for (int y = onPage.top(); y <= onPage.bottom(); ++y)
            for (int x = onPage.left(); x <= onPage.right(); ++x) {
                const QColor c = page.pixelColor(x, y);
                // A pixel counts as ink when any channel is below 220. At least one pixel in 20
                // must be inked, so a 16 by 16 picture needs 13.
                if (qMin(c.red(), qMin(c.green(), c.blue())) < 220)
                    ++inked;
            }
        const int area = onPage.width() * onPage.height();
        QVERIFY2(inked * 20 >= area, qPrintable(QStringLiteral("%1 (type %2): %3 of %4 pixels inked")
                                                    .arg(item->name())
                                                    .arg(item->nodeInfo().dev_type)
                                                    .arg(inked)
                                                    .arg(area)));
    }
}

// Printed on white paper, every port label reads 4.5:1, online (the blue) and offline, with a port name
// and as "UNKONWN": measured on the page as pdftoppm renders it (one pixel per point), as the readability
// check measures a window's texts: the page with and without the texts, the glyphs the pixels that
// differ, the text colour the glyph pixel of highest contrast with the commonest colour around it.
void TestTopoView::exportPortLabelsRead()
{
    TopoLevelMap levels = tree();
    TOPO_NODE_S offline = node("S3", "S1", TOPO_TYPE_SWITCH, "192.168.1.22", "dark");
    offline.is_online = false;
    levels[1].front().children.push_back(offline.dev);
    levels[2].push_back(offline);
    // Only S1's ports are named ("GE1"). All other labels stay empty and print as UNKONWN.
    m_scene->setPortNamer([](const std::string &mac, int) { return mac == "S1" ? std::string("GE1") : std::string(); });
    m_scene->drawScene(levels);

    MsgBoxAnswerer answerer;
    auto exportTo = [&](const QString &name) {
        FileDialogAnswerer files({m_dir.filePath(name + QStringLiteral(".pdf"))});
        m_view->findChild<QToolButton *>(QStringLiteral("topo_export_btn"))->click();
        // Both renders use the same crop: the items' bounding rectangle at 72 dpi, one pixel per
        // point. Pixels line up with scene units offset by the crop's top-left.
        const QRect area = m_scene->itemsBoundingRect().toAlignedRect();
        QVERIFY(run(QStringLiteral("pdftoppm"),
                    {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-png"), QStringLiteral("-singlefile"),
                     QStringLiteral("-x"), QString::number(area.x()), QStringLiteral("-y"), QString::number(area.y()),
                     QStringLiteral("-W"), QString::number(area.width()), QStringLiteral("-H"),
                     QString::number(area.height()), m_dir.filePath(name + QStringLiteral(".pdf")), m_dir.filePath(name)})
                    .isEmpty());
    };
    exportTo(QStringLiteral("labels"));
    // The texts are hidden for the second export and shown again afterwards. The two renders then
    // differ only in the label glyphs.
    for (TopoNodeItem *n : m_scene->nodeItems())
        n->setTextsShown(false);
    exportTo(QStringLiteral("bare"));
    for (TopoNodeItem *n : m_scene->nodeItems())
        n->setTextsShown(true);
    const QImage with(m_dir.filePath(QStringLiteral("labels.png")));
    const QImage without(m_dir.filePath(QStringLiteral("bare.png")));
    // The pixel comparison below needs two images of equal size.
    QVERIFY(!with.isNull() && with.size() == without.size());
    // For a reviewer: the printed drawing as the test read it.
    const QString artifacts = qEnvironmentVariable("ZARN_ARTIFACT_DIR", QDir::tempPath());
    QDir().mkpath(artifacts);
    with.save(artifacts + QStringLiteral("/CTopoView-pdf-page.png"));
    const QPoint origin = m_scene->itemsBoundingRect().toAlignedRect().topLeft();

    QSet<QString> kinds;
    for (TopoNodeItem *n : m_scene->nodeItems()) {
        // A node whose middle connector is hidden is skipped.
        if (!n->middleConnector()->isVisible())
            continue;   // the root has no port labels
        // Only switches get a lower label. For other types only the upper one is measured.
        const bool hasLower = n->nodeInfo().dev_type == TOPO_TYPE_SWITCH;
        for (const QRectF &label : {TopoNodeItem::kUpperLabel, TopoNodeItem::kLowerLabel}) {
            if (label == TopoNodeItem::kLowerLabel && !hasLower)
                continue;
            const QRect box = n->mapRectToScene(label).toAlignedRect().translated(-origin).intersected(with.rect());
            QHash<QRgb, int> counts;
            QVector<QRgb> glyphs;
            for (int y = box.top(); y <= box.bottom(); ++y)
                for (int x = box.left(); x <= box.right(); ++x) {
                    // Background counts come from the bare render. Glyph pixels are those the
                    // labels changed, taken from the labelled render.
                    ++counts[without.pixel(x, y)];
                    if (with.pixel(x, y) != without.pixel(x, y))
                        glyphs.append(with.pixel(x, y));
                }
            const QString what = QStringLiteral("%1 %2 label (%3)")
                                     .arg(QString::fromStdString(n->nodeInfo().mac_addr),
                                          label == TopoNodeItem::kUpperLabel ? "upper" : "lower",
                                          n->online() ? "online" : "offline");
            QVERIFY2(!glyphs.isEmpty(), qPrintable(what + QStringLiteral(": no text on the page")));
            QRgb background = 0;
            int most = 0;
            for (auto it = counts.cbegin(); it != counts.cend(); ++it)
                if (it.value() > most) {
                    most = it.value();
                    background = it.key();
                }
            // The search starts at 1, the lowest contrast ratio possible, and keeps the highest
            // ratio of any glyph pixel against the commonest background colour.
            double best = 1;
            for (QRgb g : qAsConst(glyphs))
                best = qMax(best, readability::contrastRatio(g, background));
            QVERIFY2(best >= 4.5, qPrintable(QStringLiteral("%1: %2:1 on %3").arg(what).arg(best, 0, 'f', 2)
                                                 .arg(QColor(background).name())));
            // An empty label text is the case printed as UNKONWN.
            const QString text = label == TopoNodeItem::kUpperLabel ? n->upperLabel() : n->lowerLabel();
            kinds.insert(QStringLiteral("%1 %2").arg(n->online() ? "online" : "offline",
                                                     text.isEmpty() ? "UNKONWN" : "named"));
        }
    }
    // All four combinations must have been measured, online and offline, each both named and
    // unnamed.
    QCOMPARE(kinds, (QSet<QString>{QStringLiteral("online named"), QStringLiteral("online UNKONWN"),
                                   QStringLiteral("offline named"), QStringLiteral("offline UNKONWN")}));
}

void TestTopoView::firstOpening_data()
{
    QTest::addColumn<int>("stored");   // 0 no file, 1 one level, 2 nothing at level 0, 3 virtual root, 4 switch root
    QTest::addColumn<bool>("drawn");
    QTest::addColumn<QString>("rootMac");
    QTest::newRow("no file") << 0 << false << "";
    // A file holding only level 0 with one switch is not drawn, just like a missing file.
    QTest::newRow("one level") << 1 << false << "";
    QTest::newRow("level 0 empty") << 2 << false << "";
    QTest::newRow("virtual root") << 3 << true << "";
    // Only the switch-rooted drawing reports its root MAC. A virtual root reports an empty one.
    QTest::newRow("switch root") << 4 << true << "S0";
}

void TestTopoView::firstOpening()
{
    QFETCH(int, stored);
    QFETCH(bool, drawn);
    QFETCH(QString, rootMac);
    TopoLevelMap levels;
    if (stored == 1)
        levels[0] = {node("S1", "S1", TOPO_TYPE_SWITCH, "1.1.1.1", "one")};
    if (stored == 2) {
        levels = tree();
        levels[0].clear();
    }
    if (stored >= 3)
        levels = tree(stored == 4 ? "S0" : "00:00:00:00:00:00");
    QByteArray bytes;
    if (stored > 0) {
        CTopoModel model;
        model.setFilePath(file().toStdString());
        model.setLevels(levels);
        QVERIFY(model.saveTopoFile());
        QFile f(file());
        QVERIFY(f.open(QIODevice::ReadOnly));
        bytes = f.readAll();
        // Back-dated: a rewrite of the same bytes would show in the time.
        QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    }
    const QDateTime written = QFileInfo(file()).lastModified();
    // Every box is rejected, so the question whether to draw is declined and nothing is drawn.
    MsgBoxAnswerer answerer(QDialog::Rejected);
    // The page's size on a 1920x1080 screen: the restored drawing fits it.
    m_view->resize(1700, 1000);
    QCOMPARE(m_view->openTopoPage(), 0);
    QCOMPARE(!m_scene->items().isEmpty(), drawn);
    if (drawn) {
        // Whole in view, as much room left of it as right of it.
        QRect drawing;
        for (TopoNodeItem *n : m_scene->nodeItems())
            drawing |= seen(n);
        const QRect area = m_view->viewport()->rect();
        QVERIFY2(area.contains(drawing), qPrintable(text(drawing) + " in " + text(area)));
        // The drawing's left margin and right margin may differ by at most two pixels.
        QVERIFY2(qAbs(drawing.left() - (area.right() - drawing.right())) <= 2, qPrintable(text(drawing) + " in " + text(area)));
    }
    QCOMPARE(m_view->rootMac(), rootMac);
    QCOMPARE(answerer.boxes().size(), drawn ? 0 : 1);
    if (!drawn)
        QCOMPARE(answerer.boxes().at(0).text, QStringLiteral("网络拓扑图尚未绘制，是否绘制拓扑?"));
    // The open writes nothing: a missing file stays missing (no empty topology is made), a stored one is
    // not rewritten.
    QCOMPARE(QFile::exists(file()), stored > 0);
    if (stored > 0) {
        QFile f(file());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), bytes);
        QCOMPARE(QFileInfo(file()).lastModified(), written);
    }
    // No drawing time is shown after a restore from the file.
    QVERIFY(m_view->drawTime().isEmpty());

    // The file is read once: later openings only ask while the scene is empty.
    QFile::remove(file());
    // With the file gone, a drawn page asks nothing because its scene is not empty. An undrawn
    // page asks again and still creates no file.
    QCOMPARE(m_view->openTopoPage(), 0);
    QVERIFY(!QFile::exists(file()));
    QCOMPARE(answerer.boxes().size(), drawn ? 0 : 2);
}

void TestTopoView::invalidFileIsKept()
{
    QFile f(file());
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("{not a topology");
    f.close();
    MsgBoxAnswerer answerer(QDialog::Rejected);
    // Content that does not parse gives 60001 and one failure box, and the file keeps its bytes.
    QCOMPARE(m_view->openTopoPage(), 60001);
    QCOMPARE(answerer.boxes().size(), 1);
    QCOMPARE(answerer.boxes().at(0).text, QStringLiteral("配置读取失败，拓扑图绘制失败!"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("{not a topology"));
    f.close();
    // The next opening asks to draw.
    QCOMPARE(m_view->openTopoPage(), 0);
    QCOMPARE(answerer.boxes().size(), 2);
}

// Something in the file's place that cannot be read as a file is left as it is: the page asks to draw,
// as for a missing file, but writes no empty topology over it. A folder would survive such a write (a
// file cannot be renamed over it), so what shows the write was never tried is that no failure is told.
void TestTopoView::unreadableFileIsKept_data()
{
    QTest::addColumn<bool>("folder");
    QTest::newRow("folder") << true;
    QTest::newRow("loop of links") << false;
}

void TestTopoView::unreadableFileIsKept()
{
    QFETCH(bool, folder);
    const QString other = file() + QStringLiteral(".other");
    if (folder) {
        // Making a folder at the file's path is the first of the two unreadable cases.
        QVERIFY(QDir().mkdir(file()));
    } else {
        QVERIFY(QFile::link(other, file()));
        QVERIFY(QFile::link(file(), other));
    }
    // Collects the top-level widgets named "failureToast". Only those added since "earlier" are
    // counted, so toasts from previous tests do not matter.
    auto toasts = [] {
        QSet<QWidget *> out;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("failureToast"))
                out << w;
        return out;
    };
    const QSet<QWidget *> earlier = toasts();
    MsgBoxAnswerer answerer(QDialog::Rejected);
    QCOMPARE(m_view->openTopoPage(), 0);
    QCOMPARE(answerer.boxes().size(), 1);
    QCOMPARE(answerer.boxes().at(0).text, QStringLiteral("网络拓扑图尚未绘制，是否绘制拓扑?"));
    // No new failure toast appeared, so no write was tried or reported.
    QCOMPARE(toasts() - earlier, QSet<QWidget *>());
    const QFileInfo after(file());
    if (folder) {
        QVERIFY(after.isDir());
        QVERIFY(QDir().rmdir(file()));
    } else {
        QVERIFY(after.isSymLink());
        // The link still points at the ".other" name, so it was not replaced.
        QCOMPARE(after.symLinkTarget(), other);
        QVERIFY(QFile::remove(other));
        QVERIFY(QFile::remove(file()));
    }
}

void TestTopoView::collapseFollowsFile()
{
    CTopoModel model;
    model.setFilePath(file().toStdString());
    model.setLevels(tree("S0"));
    QVERIFY(model.saveTopoFile());
    MsgBoxAnswerer answerer(QDialog::Rejected);
    QCOMPARE(m_view->openTopoPage(), 0);
    // All six nodes of tree("S0") are drawn.
    QCOMPARE(m_scene->nodeItems().size(), 6);

    // A click on S1's lower connector collapses its branch and writes the file; a second expands it.
    const QPointF at = nodeOf("S1")->bottomConnector()->scenePos();
    // Centring on the connector puts the click point inside the viewport.
    m_view->centerOn(at);
    QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, m_view->mapFromScene(at));
    // Only the root and S1 remain drawn after the collapse.
    QCOMPARE(m_scene->nodeItems().size(), 2);
    QCOMPARE(nodeOf("S1")->bottomConnector()->sign(), int(TopoPointItem::Plus));
    CTopoModel reread;
    reread.setFilePath(file().toStdString());
    QCOMPARE(reread.loadTopoFile(), 0);
    QVERIFY(reread.levels().at(1).at(0).is_hide);

    // Calling the handler directly with S1 toggles the branch back open.
    m_view->onHideTopoItem("S1");
    QCOMPARE(m_scene->nodeItems().size(), 6);
    // The same model rereads the file, which was rewritten with is_hide cleared.
    QCOMPARE(reread.loadTopoFile(), 0);
    QVERIFY(!reread.levels().at(1).at(0).is_hide);
}

void TestTopoView::retranslate()
{
    auto *label = m_view->findChild<QLabel *>(QStringLiteral("topo_time_lbl"));
    m_view->retranslateUi();
    // Before any drawing, the time label stays empty after a retranslation.
    QVERIFY(label->text().isEmpty());
    QCOMPARE(m_view->findChild<QLineEdit *>(QStringLiteral("topo_lineedit"))->placeholderText(),
             QStringLiteral("请输入设备IP"));
    QCOMPARE(m_view->findChild<QLabel *>(QStringLiteral("smooth_lbl"))->text(), QStringLiteral("通畅"));
}

// QTEST_MAIN makes a full QApplication, which the shown widgets and the dialogs need.
QTEST_MAIN(TestTopoView)
#include "tst_topoview.moc"
