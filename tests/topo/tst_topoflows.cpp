// The topology page's flows against fake switches on 127.0.0.N:80 in the test's own network namespace:
// drawing a chain, a star and a ring, drawing from a chosen root, the refresh of online states, a failed
// draw that keeps the last one, and a screenshot of a drawn network of 20 switches with one branch
// collapsed.
#include "support/msgboxanswerer.h"
#include "support/scopedenglish.h"
#include "support/artifact.h"
#include "support/fullfs.h"
#include "support/switchrig.h"
#include "toporig.h"
#include "support/windowtexts.h"

#include "core/localconfig.h"
#include "core/transferabort.h"
#include "topo/topobuild.h"
#include "topo/toponodeitem.h"
#include "topo/toposcene.h"
#include "topo/topoview.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTranslator>
#include <QGraphicsSceneHoverEvent>
#include <QFrame>
#include <QLabel>
#include <QToolButton>
#include <QScopeGuard>
#include <QTimer>
#include <QTranslator>
#include <QScrollBar>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <set>

void zarnInitResources();

namespace {

using Pairs = QList<QPair<int, int>>;

// Parent MAC of every drawn node, by MAC; each MAC once.
std::map<std::string, std::string> parents(const TopoLevelMap &levels)
{
    std::map<std::string, std::string> out;
    for (const auto &level : levels)
        for (const TOPO_NODE_S &n : level.second) {
            if (out.count(n.dev.mac_addr))
                qFatal("%s placed twice", n.dev.mac_addr.c_str());
            out[n.dev.mac_addr] = n.parent_mac;
        }
    return out;
}

QList<QWidget *> shownToasts()
{
    QList<QWidget *> out;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("failureToast") && w->isVisible())
            out << w;
    return out;
}

} // namespace

class TestTopoFlows : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void drawWithoutRoot_data();
    void drawWithoutRoot();
    void drawFromRoot();
    void drawAroundRefusingSwitch();
    void drawFromRootAroundStoppedSwitches();
    void drawWaitsOnceForStoppedSwitches();
    void rootKeepsTheChosenListing();
    void refreshStates();
    void refreshSkipsRefusedSwitches();
    void drawRefusedBySavedPasswords_data();
    void drawRefusedBySavedPasswords();
    void refusalsMetAreKept();
    void restoredDrawingShowsHeldStates();
    void failedDrawKeepsLastDrawing();
    void unsavedDrawingIsToldOverIt_data();
    void unsavedDrawingIsToldOverIt();
    void cutOrFailedWorkKeepsTheLastTruth_data();
    void cutOrFailedWorkKeepsTheLastTruth();
    void switchTextIsPlain();
    void screenshot();
    // Last: its row of a list that cannot be saved starts the device manager's passes.
    void heldRootIsNamed_data();
    void heldRootIsNamed();

private:
    // A new page on the file of the one before (init() removes the file first).
    void makePage();
    TopoNodeItem *nodeOf(const std::string &mac) const;
    CTopoModel fileModel() const;
    QByteArray fileBytes() const;

    TopoRig m_rig;
    QTemporaryDir m_dir;
    CTopoScene *m_scene = nullptr;
    CTopoView *m_view = nullptr;
};

void TestTopoFlows::initTestCase()
{
    zarnInitResources();
    QVERIFY(m_rig.rig.setUp());
    QVERIFY(m_dir.isValid());
    CTopoBuild::setSettleMs(0);
}

void TestTopoFlows::init()
{
    QFile::remove(m_dir.filePath(QStringLiteral("tamo.topo")));
    makePage();
}

void TestTopoFlows::makePage()
{
    m_scene = new CTopoScene;
    m_scene->setSceneRect(CTopoScene::kBaseRect);
    m_view = new CTopoView;
    m_view->setScene(m_scene);
    m_view->setBackgroundBrush(QBrush(QColor(0, 0, 0, 25)));   // as the main window gives it
    m_view->model().setFilePath(m_dir.filePath(QStringLiteral("tamo.topo")).toStdString());
    QObject::connect(m_scene, &CTopoScene::hideSubNode, m_view, &CTopoView::onHideTopoItem);
    QObject::connect(m_scene, &CTopoScene::sig_select_root, m_view, &CTopoView::onSelectRoot);
    m_view->resize(1600, 900);
    m_view->show();
}

void TestTopoFlows::cleanup()
{
    delete m_view;
    delete m_scene;
}

TopoNodeItem *TestTopoFlows::nodeOf(const std::string &mac) const
{
    for (TopoNodeItem *n : m_scene->nodeItems())
        if (n->nodeInfo().mac_addr == mac)
            return n;
    return nullptr;
}

CTopoModel TestTopoFlows::fileModel() const
{
    CTopoModel m;
    m.setFilePath(m_dir.filePath(QStringLiteral("tamo.topo")).toStdString());
    if (m.loadTopoFile() != 0)
        qFatal("the topology file does not load");
    return m;
}

QByteArray TestTopoFlows::fileBytes() const
{
    QFile f(m_dir.filePath(QStringLiteral("tamo.topo")));
    if (!f.open(QIODevice::ReadOnly))
        qFatal("the topology file does not open");
    return f.readAll();
}

void TestTopoFlows::drawWithoutRoot_data()
{
    QTest::addColumn<Wiring>("wiring");
    QTest::addColumn<QList<int>>("switches");
    // Expected parents (switch -> its parent switch); 0: under the virtual root.
    QTest::addColumn<Pairs>("under");
    QTest::newRow("chain") << Wiring{{11, 12}, {12, 13}} << QList<int>{11, 12, 13}
                           << Pairs{{11, 12}, {13, 12}};
    QTest::newRow("star") << Wiring{{11, 12}, {11, 13}, {11, 14}} << QList<int>{11, 12, 13, 14}
                          << Pairs{{12, 11}, {13, 11}, {14, 11}};
    QTest::newRow("ring") << Wiring{{11, 12}, {12, 13}, {13, 11}} << QList<int>{11, 12, 13}
                          << Pairs{};
}

void TestTopoFlows::drawWithoutRoot()
{
    QFETCH(Wiring, wiring);
    QFETCH(QList<int>, switches);
    QFETCH(Pairs, under);
    m_rig.wire(wiring);

    MsgBoxAnswerer answerer(QDialog::Accepted);
    QCOMPARE(m_view->openTopoPage(), 0);
    QCOMPARE(answerer.boxes().size(), 1);   // "draw now?" -> OK
    QVERIFY(!m_view->drawTime().isEmpty());
    QCOMPARE(m_view->findChild<QLabel *>(QStringLiteral("topo_time_lbl"))->text(),
             QStringLiteral("拓扑绘制时间: ") + m_view->drawTime());
    QVERIFY(m_view->rootMac().isEmpty());

    // Every switch drawn once, under the virtual root; the file holds what is drawn.
    const TopoLevelMap levels = m_view->model().levels();
    QCOMPARE(levels.at(0).front().dev.dev_type, uint32_t(TOPO_TYPE_VIRTUAL_ROOT));
    const auto up = parents(levels);
    for (int n : switches) {
        QVERIFY2(up.count(SwitchRig::mac(n)), qPrintable(QString::number(n)));
        QVERIFY(nodeOf(SwitchRig::mac(n)));
        QCOMPARE(nodeOf(SwitchRig::mac(n))->nodeInfo().ip_addr, SwitchRig::ip(n));
    }
    for (const auto &p : under)
        QCOMPARE(up.at(SwitchRig::mac(p.first)), SwitchRig::mac(p.second));
    QCOMPARE(int(m_scene->nodeItems().size()), int(up.size()));
    QCOMPARE(fileModel().levels().size(), levels.size());
    QCOMPARE(parents(fileModel().levels()), up);
    // Port labels come from the switches' own port lists.
    for (int n : switches) {
        TopoNodeItem *item = nodeOf(SwitchRig::mac(n));
        if (item->nodeInfo().in_port > 0)
            QVERIFY(!item->lowerLabel().isEmpty());
    }

    // Drawn again without root, after the question.
    QCOMPARE(m_view->openTopoPage(), 0);
    QCOMPARE(answerer.boxes().size(), 1);   // the drawing is there: no question
    m_view->onRepaintTopo();
    QCOMPARE(answerer.boxes().size(), 2);
    QCOMPARE(parents(m_view->model().levels()), up);
}

// Names the switches report read as plain text on the drawing, markup and all: the nodes paint theirs
// with drawText (never markup); their tooltips, set when the pointer comes over a node, are checked.
void TestTopoFlows::switchTextIsPlain()
{
    m_rig.wire({{11, 12}});
    m_rig.camera(12, "127.0.3.1", 3);
    for (int n : {11, 12})
        m_rig.rig.fake(n).setMarkedTexts(true);
    MsgBoxAnswerer answerer(QDialog::Accepted);
    const int drawn = m_view->openTopoPage();
    m_view->onFlushTopo();
    for (int n : {11, 12})
        m_rig.rig.fake(n).setMarkedTexts(false);
    QCOMPARE(drawn, 0);
    for (TopoNodeItem *node : m_scene->nodeItems()) {
        QGraphicsSceneHoverEvent enter(QEvent::GraphicsSceneHoverEnter);
        m_scene->sendEvent(node, &enter);
    }
    VERIFY_SWITCH_TEXT_PLAIN(m_view);
}

void TestTopoFlows::drawFromRoot()
{
    m_rig.wire({{11, 12}, {12, 13}});
    MsgBoxAnswerer answerer(QDialog::Accepted);
    // A switch's menu entry "set as root" reaches the page through the scene; the view had been dragged
    // away to the scene's corner, and comes to the new drawing's root.
    m_view->horizontalScrollBar()->setValue(0);
    m_view->verticalScrollBar()->setValue(0);
    emit m_scene->sig_select_root(QString::fromStdString(SwitchRig::mac(11)));
    QCOMPARE(answerer.boxes().size(), 0);
    QCOMPARE(m_view->rootMac(), QString::fromStdString(SwitchRig::mac(11)));
    const QRect rootSeen = m_view->mapFromScene(nodeOf(SwitchRig::mac(11))->sceneBoundingRect()).boundingRect();
    QVERIFY2(m_view->viewport()->rect().contains(rootSeen),
             qPrintable(QStringLiteral("root at %1,%2 %3x%4").arg(rootSeen.x()).arg(rootSeen.y()).arg(rootSeen.width()).arg(rootSeen.height())));
    const TopoLevelMap levels = m_view->model().levels();
    QCOMPARE(levels.at(0).front().dev.mac_addr, SwitchRig::mac(11));
    const auto up = parents(levels);
    QCOMPARE(up.at(SwitchRig::mac(12)), SwitchRig::mac(11));
    QCOMPARE(up.at(SwitchRig::mac(13)), SwitchRig::mac(12));
    QCOMPARE(nodeOf(SwitchRig::mac(11))->pos(), QPointF(3840, 300));
    QCOMPARE(fileModel().levels().at(0).front().dev.mac_addr, SwitchRig::mac(11));

    // Redraw with the stored root asks first; Cancel changes nothing.
    answerer.setAnswer(QDialog::Rejected);
    m_view->onRepaintTopoWithRoot();
    QCOMPARE(answerer.boxes().size(), 1);
    QVERIFY(answerer.boxes().at(0).text.endsWith(QStringLiteral("是否确定以当前根节点重新绘制？")));
    answerer.setAnswer(QDialog::Accepted);
    m_view->onRepaintTopoWithRoot();
    QCOMPARE(m_view->model().levels().at(0).front().dev.mac_addr, SwitchRig::mac(11));

    // An unknown root: the failure box and no root; the last drawing, the model and the file stay.
    answerer.clear();
    const int drawn = m_scene->nodeItems().size();
    const TopoLevelMap kept = m_view->model().levels();
    const QByteArray stored = fileBytes();
    m_view->onSelectRoot(QStringLiteral("02:00:00:00:00:99"));
    QCOMPARE(answerer.boxes().size(), 1);
    QCOMPARE(answerer.boxes().at(0).text, QStringLiteral("无法获取设备信息，拓扑图绘制失败！\n请检查是否已添加设备!"));
    QVERIFY(m_view->rootMac().isEmpty());
    QVERIFY(m_view->findChild<QLabel *>(QStringLiteral("topo_time_lbl"))->text().isEmpty());
    QCOMPARE(m_scene->nodeItems().size(), drawn);
    QVERIFY(m_view->model().levels() == kept);
    QCOMPARE(fileBytes(), stored);
}

// A chain 11-12-13 whose middle switch refuses its neighbour table: drawn from either end, both ends
// are in the drawing and in the file, joined by an unknown switch where 12 stands.
void TestTopoFlows::drawAroundRefusingSwitch()
{
    m_rig.wire({{11, 12}, {12, 13}});
    MsgBoxAnswerer answerer(QDialog::Accepted);
    for (int root : {11, 13}) {
        const int other = root == 11 ? 13 : 11;
        m_rig.rig.fake(12).script("Device/AllTopoInfo", FakeReply::withCode(60001));
        m_view->onSelectRoot(QString::fromStdString(SwitchRig::mac(root)));
        QCOMPARE(answerer.boxes().size(), 0);
        QCOMPARE(m_view->rootMac(), QString::fromStdString(SwitchRig::mac(root)));
        const auto up = parents(m_view->model().levels());
        QCOMPARE(int(up.size()), 3);
        const std::string &between = up.at(SwitchRig::mac(other));
        QCOMPARE(up.at(between), SwitchRig::mac(root));
        QVERIFY(nodeOf(between));
        QCOMPARE(nodeOf(between)->nodeInfo().dev_type, uint32_t(TOPO_TYPE_UNKNOWN_SWITCH));
        QVERIFY(nodeOf(SwitchRig::mac(other)));
        QCOMPARE(parents(fileModel().levels()), up);
    }
}

// Five switches, s1 = 21 at the top: 21-20 and 21-24, 20-22, 22-23. Drawn whole from 21, then 22 and
// 24 stop answering (their reads time out): the draw from 21 again keeps every switch that answered,
// 23 among them behind an unknown switch where 22 stands, in the drawing and in the file.
void TestTopoFlows::drawFromRootAroundStoppedSwitches()
{
    m_rig.wire({{21, 20}, {21, 24}, {20, 22}, {22, 23}});
    MsgBoxAnswerer answerer(QDialog::Accepted);
    const QString root = QString::fromStdString(SwitchRig::mac(21));
    m_view->onSelectRoot(root);
    QCOMPARE(int(parents(m_view->model().levels()).size()), 5);
    for (int n : {22, 24})
        m_rig.rig.fake(n).holdAll(true);
    m_view->onSelectRoot(root);
    for (int n : {22, 24}) {
        m_rig.rig.fake(n).holdAll(false);
        m_rig.rig.fake(n).release();
    }
    QCOMPARE(answerer.boxes().size(), 0);
    QCOMPARE(shownToasts().size(), 0);
    QCOMPARE(m_view->rootMac(), root);
    const auto up = parents(m_view->model().levels());
    QCOMPARE(up.at(SwitchRig::mac(20)), SwitchRig::mac(21));
    QVERIFY(up.count(SwitchRig::mac(23)));
    const std::string between = up.at(SwitchRig::mac(23));
    QCOMPARE(up.at(between), SwitchRig::mac(20));
    QVERIFY(nodeOf(SwitchRig::mac(23)));
    QCOMPARE(parents(fileModel().levels()), up);
}

// Ten switches, five of them stopped (SIGSTOP) once managed, each between answering ones: "set as root"
// reads the tables side by side, so the overlay lasts about one read's time-out (60 s), not one per
// stopped switch, and every switch that answered is placed.
void TestTopoFlows::drawWaitsOnceForStoppedSwitches()
{
    for (int n = 35; n <= 39; ++n)
        m_rig.startProgram(n);
    m_rig.wire({{30, 35}, {35, 31}, {30, 36}, {36, 32}, {31, 37}, {37, 33}, {33, 38}, {38, 34}, {34, 39}});
    for (int n = 35; n <= 39; ++n) {
        m_rig.holdProgram(n, true);
        QVERIFY2(m_rig.programStopped(n), qPrintable(QString::number(n)));
    }
    MsgBoxAnswerer answerer(QDialog::Accepted);
    QElapsedTimer took;
    took.start();
    m_view->onSelectRoot(QString::fromStdString(SwitchRig::mac(30)));
    const qint64 ms = took.elapsed();
    m_rig.endPrograms();
    QCOMPARE(answerer.boxes().size(), 0);
    QVERIFY2(ms < (60 + 10) * 1000, qPrintable(QStringLiteral("the draw took %1 ms").arg(ms)));
    const auto up = parents(m_view->model().levels());
    QCOMPARE(m_view->model().levels().at(0).front().dev.mac_addr, SwitchRig::mac(30));
    for (int n = 31; n <= 34; ++n)
        QVERIFY2(up.count(SwitchRig::mac(n)), qPrintable(QString::number(n)));
    QCOMPARE(parents(fileModel().levels()), up);
}

// A switch listed twice (40 claims 11's MAC at its own address, listed after it): chosen as the root
// where it is drawn with 11's address, the root is captioned with 11's name and address.
void TestTopoFlows::rootKeepsTheChosenListing()
{
    m_rig.wire({{11, 12}});
    m_rig.rig.startSwitch(40, [](FakeSwitchState &s) { s.mac = SwitchRig::mac(11); });
    m_rig.started.insert(40);
    QCOMPARE(SwitchRig::manage(40), 0);
    MsgBoxAnswerer answerer(QDialog::Accepted);
    m_view->onSelectRoot(QString::fromStdString(SwitchRig::mac(12)));
    QVERIFY(nodeOf(SwitchRig::mac(11)));
    QCOMPARE(nodeOf(SwitchRig::mac(11))->nodeInfo().ip_addr, SwitchRig::ip(11));
    emit m_scene->sig_select_root(QString::fromStdString(SwitchRig::mac(11)));
    m_rig.rig.fake(40).editState([](FakeSwitchState &s) { s.mac = SwitchRig::mac(40); });
    QCOMPARE(answerer.boxes().size(), 0);
    const TOPO_DEV_S root = m_view->model().levels().at(0).front().dev;
    QCOMPARE(root.mac_addr, SwitchRig::mac(11));
    QCOMPARE(root.ip_addr, SwitchRig::ip(11));
    QCOMPARE(root.dev_name, std::string("sw-11"));
    QCOMPARE(nodeOf(SwitchRig::mac(11))->name(), QStringLiteral("sw-11"));
}

void TestTopoFlows::refreshStates()
{
    m_rig.wire({{11, 12}, {11, 13}});
    m_rig.camera(12, "192.168.7.5", 5);
    m_rig.camera(13, "192.168.7.6", 6);
    MsgBoxAnswerer answerer(QDialog::Accepted);
    m_view->onSelectRoot(QString::fromStdString(SwitchRig::mac(11)));
    TopoNodeItem *cam5 = nullptr;
    TopoNodeItem *cam6 = nullptr;
    for (TopoNodeItem *n : m_scene->nodeItems()) {
        if (n->nodeInfo().ip_addr == "192.168.7.5")
            cam5 = n;
        if (n->nodeInfo().ip_addr == "192.168.7.6")
            cam6 = n;
    }
    QVERIFY(cam5 && cam6);

    // Camera 6 goes away from its switch's table, switch 13 leaves the managed list.
    m_rig.rig.fake(13).editState([](FakeSwitchState &s) { s.onvifDevices.clear(); });
    m_rig.rig.fake(12).editState([](FakeSwitchState &s) { s.onvifDevices.front().Ip = "192.168.7.5"; });
    QCOMPARE(CDeviceManage::getInstance()->deleteDevice(SwitchRig::ip(13)), 0);
    m_view->onFlushTopo();
    // Added by their addresses, the switches have no name in the device list: they keep the names they
    // were drawn with (the operator's).
    QCOMPARE(nodeOf(SwitchRig::mac(11))->name(), QStringLiteral("sw-11"));
    QCOMPARE(nodeOf(SwitchRig::mac(12))->name(), QStringLiteral("sw-12"));

    auto stored = [this](const std::string &ip) {
        const CTopoModel file = fileModel();
        for (const auto &level : file.levels())
            for (const TOPO_NODE_S &n : level.second)
                if (n.dev.ip_addr == ip)
                    return n.is_online;
        qFatal("%s not stored", ip.c_str());
    };
    QCOMPARE(nodeOf(SwitchRig::mac(12))->online(), 1);
    QCOMPARE(nodeOf(SwitchRig::mac(13))->online(), 0);
    QVERIFY(stored(SwitchRig::ip(12)));
    QVERIFY(!stored(SwitchRig::ip(13)));
    QCOMPARE(nodeOf(SwitchRig::mac(13))->nodeInfo().status, 0u);
    QCOMPARE(cam5->online(), 1);
    QCOMPARE(cam6->online(), 0);
    QVERIFY(stored("192.168.7.5"));
    QVERIFY(!stored("192.168.7.6"));
    QCOMPARE(m_view->transform().m11(), 1.0);

    // A refresh that changes no mark leaves the file alone (each save replaces the file: a new inode).
    auto inode = [this] {
        struct stat st {};
        ::stat(QFile::encodeName(m_dir.filePath(QStringLiteral("tamo.topo"))).constData(), &st);
        return st.st_ino;
    };
    const auto before = inode();
    m_view->onFlushTopo();
    QCOMPARE(inode(), before);

    // The marks survive a collapse and re-expand: they are in the model.
    m_view->onHideTopoItem(SwitchRig::mac(11));
    m_view->onHideTopoItem(SwitchRig::mac(11));
    QCOMPARE(nodeOf(SwitchRig::mac(13))->online(), 0);
    QCOMPARE(nodeOf(SwitchRig::mac(12))->online(), 1);
}

// A switch whose credentials were refused is not asked during a refresh (each refused login brings the
// switch nearer to locking this computer out); one that is merely offline still is.
void TestTopoFlows::refreshSkipsRefusedSwitches()
{
    m_rig.wire({{11, 12}, {11, 13}});
    m_rig.camera(12, "192.168.7.5", 5);
    MsgBoxAnswerer answerer(QDialog::Accepted);
    m_view->onSelectRoot(QString::fromStdString(SwitchRig::mac(11)));
    QVERIFY(nodeOf(SwitchRig::mac(12)));

    auto setState = [](int n, int state) {
        ADDED_DEVICE_S a;
        QCOMPARE(CDeviceManage::getInstance()->findAddedDevice(SwitchRig::ip(n), &a), 0);
        a.auth.loginState = state;
        QCOMPARE(CDeviceManage::getInstance()->updateDeviceAuth(SwitchRig::ip(n), a.auth), 0);
    };
    setState(12, 2);
    setState(13, 0);
    for (int n : {11, 12, 13})
        m_rig.rig.fake(n).clearRequests();
    m_view->onFlushTopo();
    QCOMPARE(int(m_rig.rig.fake(11).requestsTo("Device/OnvifDeviceInfo").size()), 1);
    QCOMPARE(int(m_rig.rig.fake(12).requests().size()), 0);
    QCOMPARE(int(m_rig.rig.fake(13).requestsTo("Device/OnvifDeviceInfo").size()), 1);
    QCOMPARE(nodeOf(SwitchRig::mac(12))->online(), 0);
    QCOMPARE(nodeOf(SwitchRig::mac(13))->online(), 0);
    QCOMPARE(nodeOf(SwitchRig::mac(11))->online(), 1);
}

// No managed switch is logged in: the device manager holds the saved pairs of some as refused or as a
// lock-out (none is sent again), and the others do not answer. The draw's box names each kind (three,
// then how many in all), a lock-out as one, rather than asking whether switches were added.
void TestTopoFlows::drawRefusedBySavedPasswords_data()
{
    QTest::addColumn<bool>("english");
    QTest::addColumn<QList<int>>("refused");
    QTest::addColumn<QList<int>>("locked");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("noCode"); // refused without a code (60092)
    const QString head = "拓扑图未绘制：没有可以询问的交换机。\n";
    const QString again = "\n请重新登录被拒绝的交换机。";
    QTest::newRow("two refused") << false << QList<int>{11, 12} << QList<int>{}
                                 << head + "拒绝了保存的用户名或密码：127.0.0.11、127.0.0.12" + again << QList<int>{};
    QTest::newRow("four refused") << false << QList<int>{11, 12, 13, 14} << QList<int>{}
                                  << head + "拒绝了保存的用户名或密码：127.0.0.11、127.0.0.12、127.0.0.13 等 4 台交换机"
                                         + again << QList<int>{};
    QTest::newRow("four refused, en")
        << true << QList<int>{11, 12, 13, 14} << QList<int>{}
        << "The topology was not drawn: no switch could be asked.\nRefused the saved user name or password: "
           "127.0.0.11, 127.0.0.12, 127.0.0.13 and others, 4 switches in all\nLog in to the refused switches again." << QList<int>{};
    QTest::newRow("three refused, one silent")
        << false << QList<int>{11, 12, 13} << QList<int>{}
        << head + "拒绝了保存的用户名或密码：127.0.0.11、127.0.0.12、127.0.0.13\n没有应答：127.0.0.14" + again << QList<int>{};
    QTest::newRow("refused, locked out, silent") << false << QList<int>{11} << QList<int>{12, 13}
                                                 << head + "拒绝了保存的用户名或密码：127.0.0.11\n已锁定本机的登录："
                                                        "127.0.0.12、127.0.0.13\n没有应答：127.0.0.14" + again << QList<int>{};
    QTest::newRow("locked out, silent, en")
        << true << QList<int>{} << QList<int>{11, 12, 13}
        << "The topology was not drawn: no switch could be asked.\nLocked this computer out: 127.0.0.11, 127.0.0.12, "
           "127.0.0.13\nDid not answer: 127.0.0.14" << QList<int>{};
    // A refusal without a code is told as the chip tells it, on a line of its own.
    QTest::newRow("refused, refused without a code, silent")
        << false << QList<int>{11} << QList<int>{}
        << head + "拒绝了保存的用户名或密码：127.0.0.11\n拒绝了登录：127.0.0.12、127.0.0.13\n没有应答：127.0.0.14" + again
        << QList<int>{12, 13};
    QTest::newRow("refused without a code, en")
        << true << QList<int>{} << QList<int>{}
        << "The topology was not drawn: no switch could be asked.\nRefused the login: 127.0.0.11, 127.0.0.12\n"
           "Did not answer: 127.0.0.13, 127.0.0.14\nLog in to the refused switches again."
        << QList<int>{11, 12};
}

void TestTopoFlows::drawRefusedBySavedPasswords()
{
    QFETCH(bool, english);
    QFETCH(QList<int>, refused);
    QFETCH(QList<int>, locked);
    QFETCH(QString, text);
    QFETCH(QList<int>, noCode);
    const ScopedEnglish language(english);
    QVERIFY(language.ok());
    m_rig.wire({{11, 12}, {12, 13}, {13, 14}});
    // The others (14 at least) cannot be reached either.
    for (int n : {11, 12, 13, 14}) {
        ADDED_DEVICE_S a;
        QCOMPARE(CDeviceManage::getInstance()->findAddedDevice(SwitchRig::ip(n), &a), 0);
        a.auth.loginState = refused.contains(n) || locked.contains(n) || noCode.contains(n) ? 2 : 0;
        a.auth.refusal = locked.contains(n) ? int(RC_LOCKED) : refused.contains(n) ? int(RC_WRONG_PASSWORD) : 0;
        QCOMPARE(CDeviceManage::getInstance()->updateDeviceAuth(SwitchRig::ip(n), a.auth), 0);
    }
    if (refused.size() == 2)
        for (int n : {13, 14})
            QCOMPARE(CDeviceManage::getInstance()->deleteDevice(SwitchRig::ip(n)), 0);
    for (int n : {11, 12, 13, 14})
        m_rig.rig.fake(n).clearRequests();
    MsgBoxAnswerer answerer(QDialog::Accepted);
    answerer.shootNext(QStringLiteral("topo-nothing-asked-%1-%2").arg(QTest::currentDataTag()).arg(english ? "en" : "zh"), 1);
    m_view->onRepaintTopo();
    QCOMPARE(answerer.boxes().size(), 2);   // "draw again?", then why it was not drawn
    QCOMPARE(answerer.boxes().at(1).text, text);
    for (int n : {11, 12, 13, 14})
        QVERIFY(m_rig.rig.fake(n).requests().empty());
    QVERIFY(m_scene->nodeItems().isEmpty());
}

// A draw from a root whose stored pair the device manager holds back: the other switches were asked, the
// root could not be; the box names the root once, with its cause in the chip's words, and the root heard
// nothing. Held back because the list cannot be saved: a start whose list could not be written (a full
// disk) sends no pair it loaded from the file, and the other two switches were logged in by hand.
void TestTopoFlows::heldRootIsNamed_data()
{
    QTest::addColumn<int>("refusal");   // -1: not refused, the list cannot be saved
    QTest::addColumn<QString>("text");
    QTest::newRow("pair refused") << int(RC_WRONG_PASSWORD)
                                  << "拓扑图未绘制：根节点 127.0.0.11 拒绝了保存的用户名或密码。请在该行登录后重新绘制。";
    QTest::newRow("refused without a code")
        << 0 << "拓扑图未绘制：根节点 127.0.0.11 拒绝了登录。请在该行登录后重新绘制。";
    QTest::newRow("locked out")
        << int(RC_LOCKED)
        << "拓扑图未绘制：根节点 127.0.0.11 已锁定本机的登录。锁定解除后才能登录。请在该行登录后重新绘制。";
    QTest::newRow("list cannot be saved")
        << -1 << "拓扑图未绘制：根节点 127.0.0.11：设备列表无法保存，未自动登录。请在该行登录后重新绘制。";
}

void TestTopoFlows::heldRootIsNamed()
{
    QFETCH(int, refusal);
    QFETCH(QString, text);
    m_rig.wire({{11, 12}, {12, 13}});
    const auto manager = CDeviceManage::getInstance();
    std::unique_ptr<FullFs> fs;
    ADDED_DEVICE_S a;
    QCOMPARE(manager->findAddedDevice(SwitchRig::ip(11), &a), 0);
    const SW_AUTH_INFO_S before = a.auth;
    if (refusal < 0) {
        FULLFS_REQUIRE();
        // The list as a start reads it, on a disk that is full by then.
        std::vector<ADDED_DEVICE_S> listed;
        manager->getAddedDevices(listed);
        for (const ADDED_DEVICE_S &d : listed)
            QCOMPARE(manager->deleteDevice(d.dev.ip), 0);
        fs = std::make_unique<FullFs>(CLocalConfig::getInstance()->getOwnFilesDir());
        QVERIFY2(fs->ok(), qPrintable(fs->error()));
        QCOMPARE(CLocalConfig::getInstance()->saveSwList(listed), 0);
        QVERIFY(fs->failAt(FullFs::Write, 0));
        manager->init();
        QVERIFY(manager->savedPairsHeldBack());
        QTRY_VERIFY_WITH_TIMEOUT(manager->isInitDone(), 20000);
        for (int n : {12, 13})
            QCOMPARE(manager->reloginDevice(SwitchRig::ip(n), "admin", md5Hex("admin")), 0);
    } else {
        a.auth.loginState = 2;
        a.auth.refusal = refusal;
        QCOMPARE(manager->updateDeviceAuth(SwitchRig::ip(11), a.auth), 0);
    }
    for (int n : {11, 12, 13})
        m_rig.rig.fake(n).clearRequests();
    MsgBoxAnswerer answerer(QDialog::Accepted);
    m_view->onSelectRoot(QString::fromStdString(SwitchRig::mac(11)));
    if (refusal >= 0)
        manager->updateDeviceAuth(SwitchRig::ip(11), before);
    QCOMPARE(answerer.boxes().size(), 1);
    QCOMPARE(answerer.boxes().at(0).text, text);
    QVERIFY(m_rig.rig.fake(11).requests().empty());
    QVERIFY(!m_rig.rig.fake(12).requests().empty());
    QVERIFY(m_scene->nodeItems().isEmpty());
    if (fs)
        QVERIFY(fs->release());
}

// A switch whose password was changed at the switch refuses a draw's read, and then the refresh's: each
// refusal is handed to the device manager, which keeps it, so nothing sends the pair again; the refresh
// draws the switch offline.
void TestTopoFlows::refusalsMetAreKept()
{
    m_rig.wire({{11, 12}, {12, 13}});
    MsgBoxAnswerer answerer(QDialog::Accepted);
    struct Restore {
        FakeSwitch &sw;
        ~Restore()
        {
            sw.clearScripts();
            sw.setPassword("admin");
            sw.unlockAll();
        }
    } restore{m_rig.rig.fake(13)};
    auto held = [](int n) {
        ADDED_DEVICE_S a;
        CDeviceManage::getInstance()->findAddedDevice(SwitchRig::ip(n), &a);
        return std::make_pair(int(a.auth.loginState), int(a.auth.refusal));
    };

    // The draw: 13's neighbour table is refused.
    m_rig.rig.fake(13).setPassword("changed");
    m_view->onSelectRoot(QString::fromStdString(SwitchRig::mac(11)));
    QCOMPARE(m_rig.rig.fake(13).refusals(), size_t(1));
    QCOMPARE(held(13), std::make_pair(2, int(RC_WRONG_PASSWORD)));
    m_rig.rig.fake(13).clearRequests();
    m_view->onSelectRoot(QString::fromStdString(SwitchRig::mac(11)));
    QVERIFY(m_rig.rig.fake(13).requests().empty());

    // The refresh: 13 taken back by a typed login and drawn online, then changed at the switch again.
    m_rig.rig.fake(13).setPassword("admin");
    QCOMPARE(CDeviceManage::getInstance()->reloginDevice(SwitchRig::ip(13), "admin", md5Hex("admin")), 0);
    m_view->onSelectRoot(QString::fromStdString(SwitchRig::mac(11)));
    QVERIFY(nodeOf(SwitchRig::mac(13)));
    QCOMPARE(nodeOf(SwitchRig::mac(13))->online(), 1);
    m_rig.rig.fake(13).setPassword("changed-again");
    m_rig.rig.fake(13).clearRequests();
    m_view->onFlushTopo();
    QCOMPARE(m_rig.rig.fake(13).refusals(), size_t(1));
    QCOMPARE(held(13), std::make_pair(2, int(RC_WRONG_PASSWORD)));
    QCOMPARE(nodeOf(SwitchRig::mac(13))->online(), 0);
    m_rig.rig.fake(13).clearRequests();
    m_view->onFlushTopo();
    QVERIFY(m_rig.rig.fake(13).requests().empty());
    QCOMPARE(nodeOf(SwitchRig::mac(13))->online(), 0);

    // The draw: 13's neighbour table needs a login, which the switch refuses with a code of its own.
    m_rig.rig.fake(13).setPassword("admin");
    QCOMPARE(CDeviceManage::getInstance()->reloginDevice(SwitchRig::ip(13), "admin", md5Hex("admin")), 0);
    FakeReply notLoggedIn = FakeReply::withCode(RC_NOT_LOGGED_IN, true);
    notLoggedIn.beforeAuth = true;
    m_rig.rig.fake(13).script("Device/AllTopoInfo", notLoggedIn);
    FakeReply refused = FakeReply::withCode(60123, true);
    refused.httpStatus = 401;
    refused.beforeAuth = true;
    m_rig.rig.fake(13).script("System/Login", refused);
    m_rig.rig.fake(13).clearRequests();
    m_view->onSelectRoot(QString::fromStdString(SwitchRig::mac(11)));
    QCOMPARE(m_rig.rig.fake(13).requestsTo("System/Login").size(), size_t(1));
    QCOMPARE(held(13), std::make_pair(2, 0));
    m_rig.rig.fake(13).clearScripts();
    m_rig.rig.fake(13).clearRequests();
    m_view->onSelectRoot(QString::fromStdString(SwitchRig::mac(11)));
    QVERIFY(m_rig.rig.fake(13).requests().empty());
}

// A drawing restored from its file at the page's first showing: the file saw every switch online, but
// the device manager now holds 12's saved pair as refused and 13 as offline. Both are drawn offline; the
// file keeps what the last refresh saw.
void TestTopoFlows::restoredDrawingShowsHeldStates()
{
    m_rig.wire({{11, 12}, {12, 13}});
    MsgBoxAnswerer answerer(QDialog::Accepted);
    QCOMPARE(m_view->openTopoPage(), 0);
    for (int n : {11, 12, 13})
        QCOMPARE(nodeOf(SwitchRig::mac(n))->online(), 1);
    for (int n : {12, 13}) {
        ADDED_DEVICE_S a;
        QCOMPARE(CDeviceManage::getInstance()->findAddedDevice(SwitchRig::ip(n), &a), 0);
        a.auth.loginState = n == 12 ? 2 : 0;
        a.auth.refusal = n == 12 ? int(RC_WRONG_PASSWORD) : 0;
        QCOMPARE(CDeviceManage::getInstance()->updateDeviceAuth(SwitchRig::ip(n), a.auth), 0);
    }
    const QByteArray stored = fileBytes();
    cleanup();
    makePage();
    answerer.clear();
    QCOMPARE(m_view->openTopoPage(), 0);
    QCOMPARE(answerer.boxes().size(), 0);
    QCOMPARE(nodeOf(SwitchRig::mac(11))->online(), 1);
    QCOMPARE(nodeOf(SwitchRig::mac(12))->online(), 0);
    QCOMPARE(nodeOf(SwitchRig::mac(13))->online(), 0);
    QCOMPARE(fileBytes(), stored);
}

void TestTopoFlows::failedDrawKeepsLastDrawing()
{
    m_rig.wire({{11, 12}});
    MsgBoxAnswerer answerer(QDialog::Accepted);
    QCOMPARE(m_view->openTopoPage(), 0);
    const int drawn = m_scene->nodeItems().size();
    QVERIFY(drawn > 0);
    const QString goodTime = m_view->drawTime();
    const TopoLevelMap kept = m_view->model().levels();
    const QByteArray stored = fileBytes();

    // Nobody managed any more: the draw fails with its message; the last drawing, the model and the
    // file stay as they were, only the draw-time label is emptied.
    std::vector<ADDED_DEVICE_S> added;
    CDeviceManage::getInstance()->getAddedDevices(added);
    for (const ADDED_DEVICE_S &a : added)
        CDeviceManage::getInstance()->deleteDevice(a.dev.ip);
    answerer.clear();
    m_view->onRepaintTopo();
    QCOMPARE(answerer.boxes().size(), 2);
    QCOMPARE(answerer.boxes().at(1).text, QStringLiteral("无法获取设备信息，拓扑图绘制失败！\n请检查是否已添加设备!"));
    QCOMPARE(m_scene->nodeItems().size(), drawn);
    QVERIFY(m_view->model().levels() == kept);
    QCOMPARE(fileBytes(), stored);
    auto *label = m_view->findChild<QLabel *>(QStringLiteral("topo_time_lbl"));
    QVERIFY(label->text().isEmpty());
    QCOMPARE(m_view->drawTime(), goodTime);
    // A language change shows the last good draw time again.
    m_view->retranslateUi();
    QCOMPARE(label->text(), QStringLiteral("拓扑绘制时间: ") + goodTime);
    // The page is not empty, so showing it asks nothing.
    answerer.clear();
    QCOMPARE(m_view->openTopoPage(), 0);
    QCOMPARE(answerer.boxes().size(), 0);
}

void TestTopoFlows::unsavedDrawingIsToldOverIt_data()
{
    QTest::addColumn<bool>("english");
    QTest::newRow("Chinese") << false;
    QTest::newRow("English") << true;
}

// A drawing whose file cannot be saved stays, and the text over it names the file and the reason. Each
// drawing (a draw, with or without a root) tells its first failed save, also after the operator closed an
// earlier drawing's bar; a collapse or a state refresh of the same drawing adds nothing while its bar is
// up and brings back none the operator closed; a save that succeeds takes the bar away. The page's open
// writes nothing, so it tells of no drawing. Run as root, the save in a folder of 4242's acts as 4242,
// whom the folder's mode 0500 refuses.
void TestTopoFlows::unsavedDrawingIsToldOverIt()
{
    QFETCH(bool, english);
    if (::geteuid() != 0)
        QSKIP("needs root to act as another account");
    const ScopedEnglish language(english);
    QVERIFY(language.ok());
    const QString folder = m_dir.filePath(english ? QStringLiteral("own-en") : QStringLiteral("own-zh"));
    QVERIFY(::chmod(QFile::encodeName(m_dir.path()).constData(), 0755) == 0);
    QVERIFY(QDir().mkpath(folder));
    const QByteArray folder8 = QFile::encodeName(folder);
    QVERIFY(::chown(folder8.constData(), 4242, 4242) == 0);
    const QString file = folder + QStringLiteral("/tamo.topo");
    m_view->model().setFilePath(file.toStdString());
    m_rig.wire({{11, 12}});

    // The texts of the bars shown over the drawing.
    const auto shown = [this] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QStringList texts;
        for (QFrame *bar : m_view->findChildren<QFrame *>(QStringLiteral("topoUnsavedBar")))
            for (QLabel *label : bar->findChildren<QLabel *>())
                if (bar->isVisible())
                    texts << label->text();
        return texts;
    };
    const auto closeBar = [this] {
        auto *close = m_view->findChild<QToolButton *>(QStringLiteral("topoUnsavedClose"));
        QVERIFY(close);
        QTest::mouseClick(close, Qt::LeftButton);
    };
    const QString text = (english ? QStringLiteral("The topology was drawn but could not be saved to %1: %2")
                                  : QStringLiteral("拓扑图已绘制，但无法保存到 %1：%2"))
                             .arg(file, english ? QStringLiteral("No permission to write there")
                                                : QStringLiteral("没有写入该位置的权限"));

    // The open, its question declined: nothing drawn, nothing written, nothing told.
    QVERIFY(::chmod(folder8.constData(), 0500) == 0);
    MsgBoxAnswerer answerer(QDialog::Rejected);
    QCOMPARE(m_view->openTopoPage(), 0);
    QCOMPARE(answerer.boxes().size(), 1);
    QCOMPARE(shown(), QStringList());
    QCOMPARE(shownToasts().size(), 0);

    // The draw the next showing offers: its failed save is told over it, and the bar stays.
    answerer.setAnswer(QDialog::Accepted);
    QCOMPARE(m_view->openTopoPage(), 0);
    QVERIFY(m_scene->nodeItems().size() > 0);
    QCOMPARE(shown(), QStringList{text});
    QCOMPARE(shownToasts().size(), 0);
    QTest::qWait(5000);
    QCOMPARE(shown(), QStringList{text});
    QVERIFY(saveArtifact(m_view->findChild<QFrame *>(QStringLiteral("topoUnsavedBar")),
                         english ? "topoUnsavedBar_en" : "topoUnsavedBar_zh"));
    // A collapse of that drawing adds no second bar; closed, its next failed save brings none back.
    m_view->onHideTopoItem(SwitchRig::mac(11));
    QCOMPARE(shown(), QStringList{text});
    closeBar();
    QCOMPARE(shown(), QStringList());
    m_view->onHideTopoItem(SwitchRig::mac(11));
    QCOMPARE(shown(), QStringList());
    QVERIFY(!QFile::exists(file));

    // A new drawing that cannot be saved is told, though the last bar was closed; so is one from a root.
    m_view->onRepaintTopo();
    QVERIFY(m_scene->nodeItems().size() > 0);
    QCOMPARE(shown(), QStringList{text});
    closeBar();
    m_view->onSelectRoot(QString::fromStdString(SwitchRig::mac(11)));
    QCOMPARE(shown(), QStringList{text});
    QVERIFY(!QFile::exists(file));

    // A save that succeeds takes the bar away; the drawing's next failure is told again.
    QVERIFY(::chmod(folder8.constData(), 0700) == 0);
    m_view->onHideTopoItem(SwitchRig::mac(11));
    QCOMPARE(shown(), QStringList());
    QVERIFY(QFile::exists(file));
    QVERIFY(::chmod(folder8.constData(), 0500) == 0);
    m_view->onHideTopoItem(SwitchRig::mac(11));
    QCOMPARE(shown(), QStringList{text});
    QVERIFY(m_scene->nodeItems().size() > 0);
    QVERIFY(::chmod(folder8.constData(), 0700) == 0);
    m_view->onRepaintTopo();
    QCOMPARE(shown(), QStringList());
}

// A refresh or a draw whose task is cut by the client's quit (its transfers aborted while a switch
// holds its answer), or whose task throws: the drawing, the online marks, the model, the root and the
// file stay as the last good work left them. A throw is told (the refresh with the failure toast, the
// page's draws with their failure box); a quit tells nobody.
void TestTopoFlows::cutOrFailedWorkKeepsTheLastTruth_data()
{
    QTest::addColumn<QString>("flow");
    QTest::addColumn<QString>("how");
    for (const char *flow : {"refresh", "draw", "rooted draw"})
        for (const char *how : {"quit", "throw"})
            QTest::addRow("%s, %s", flow, how) << QString(flow) << QString(how);
    // The builders lose a switch of the group (planted after the levels): the draw is refused.
    QTest::newRow("rooted draw, switch lost") << QStringLiteral("rooted draw") << QStringLiteral("lost");
    // The read of one switch's table throws among the reads made side by side: the draw fails and says
    // so, rather than draw the others without that switch.
    for (const char *flow : {"draw", "rooted draw"})
        QTest::addRow("%s, one read throws", flow) << QString(flow) << QStringLiteral("read throws");
}

void TestTopoFlows::cutOrFailedWorkKeepsTheLastTruth()
{
    QFETCH(QString, flow);
    QFETCH(QString, how);
    m_rig.wire({{11, 12}, {11, 13}});
    m_rig.camera(12, "192.168.7.5", 5);
    m_rig.camera(13, "192.168.7.6", 6);
    MsgBoxAnswerer answerer(QDialog::Accepted);
    m_view->onSelectRoot(QString::fromStdString(SwitchRig::mac(11)));
    QCOMPARE(answerer.boxes().size(), 0);
    auto marks = [this] {
        std::map<std::string, int> out;
        for (TopoNodeItem *n : m_scene->nodeItems())
            out[n->nodeInfo().mac_addr] = n->online();
        return out;
    };
    const std::map<std::string, int> before = marks();
    QCOMPARE(int(before.size()), 5);   // three switches and two cameras
    for (const auto &m : before)
        QCOMPARE(m.second, 1);
    const TopoLevelMap kept = m_view->model().levels();
    const QByteArray stored = fileBytes();
    const QString root = m_view->rootMac();
    for (QWidget *toast : shownToasts())
        delete toast;
    answerer.clear();

    const bool draw = flow.endsWith(QLatin1String("draw"));
    QTimer quitter;
    if (how == "quit") {
        // Switch 12 holds its answer; the client begins to quit while the task waits for it.
        m_rig.rig.fake(12).script(draw ? "Device/AllTopoInfo" : "Device/OnvifDeviceInfo", FakeReply::held());
        quitter.setInterval(5);
        connect(&quitter, &QTimer::timeout, this, [this, &quitter] {
            if (m_rig.rig.fake(12).heldCount() > 0) {
                transferabort::abortApplication();
                quitter.stop();
            }
        });
        quitter.start();
    } else if (how == "lost") {
        CTopoBuild::setPlacedSeam([](TopoLevelMap &levels) {
            for (auto &level : levels)
                level.second.erase(std::remove_if(level.second.begin(), level.second.end(),
                                                  [](const TOPO_NODE_S &n) { return n.dev.mac_addr == SwitchRig::mac(12); }),
                                   level.second.end());
        });
    } else if (how == "read throws") {
        CTopoBuild::setReadSeam([](const std::string &ip) {
            if (ip == SwitchRig::ip(12))
                throw std::runtime_error("planted");
        });
    } else {
        CTopoBuild::setSettlePause([](int) { throw std::runtime_error("planted"); });
    }
    // Nobody waits to see the overlay of a client that quits: the pause is not even asked for.
    std::atomic<int> paused{0};
    if (how == "quit")
        CTopoBuild::setSettlePause([&paused](int) { ++paused; });
    if (flow == "refresh")
        m_view->onFlushTopo();
    else if (flow == "draw")
        m_view->onRepaintTopo();
    else
        m_view->onSelectRoot(QString::fromStdString(SwitchRig::mac(13)));
    const bool quit = transferabort::applicationAborted();
    transferabort::resetApplicationAbort();
    CTopoBuild::setSettlePause(nullptr);
    CTopoBuild::setPlacedSeam(nullptr);
    CTopoBuild::setReadSeam(nullptr);
    m_rig.rig.fake(12).release();
    m_rig.rig.fake(12).clearScripts();
    if (how == "quit") {
        QVERIFY2(quit, "the held request never came");
        QCOMPARE(paused.load(), 0);
    }

    QCOMPARE(marks(), before);
    QVERIFY(m_view->model().levels() == kept);
    QCOMPARE(fileBytes(), stored);
    // A draw without root gives the root up before it starts, and one from a new root that failed
    // leaves none, as any failed draw does; a draw from a root cut by the quit keeps the old one.
    const bool thrown = how == "throw" || how == "read throws";
    const bool rootGone = flow == "draw" || (flow == "rooted draw" && thrown);
    QCOMPARE(m_view->rootMac(), rootGone ? QString() : root);
    // The page asks before its plain draw; nothing else but a failure box for a draw that threw.
    QStringList boxes;
    for (const auto &b : answerer.boxes())
        boxes << b.text;
    if (flow == "draw")
        boxes.removeFirst();
    const bool pageDraw = flow == "draw" || flow == "rooted draw";
    if (thrown && pageDraw)
        QCOMPARE(boxes, QStringList{QStringLiteral("无法获取设备信息，拓扑图绘制失败！\n请检查是否已添加设备!")});
    else
        QCOMPARE(boxes, QStringList());
    // A lost switch is the builders' fault, told like a refresh that failed.
    QCOMPARE(shownToasts().size(), (thrown && !pageDraw) || how == "lost" ? 1 : 0);
    for (QWidget *toast : shownToasts())
        delete toast;
}

void TestTopoFlows::screenshot()
{
    // 20 switches in a tree of four levels, cameras on two of them; the branch of switch 13 collapsed.
    m_rig.wire({{11, 12}, {11, 13}, {11, 14}, {12, 15}, {12, 16}, {12, 17}, {13, 18}, {13, 19}, {13, 20},
                {14, 21}, {14, 22}, {15, 23}, {15, 24}, {18, 25}, {18, 26}, {21, 27}, {21, 28}, {22, 29},
                {22, 30}});
    m_rig.camera(16, "192.168.7.16", 7);
    m_rig.camera(17, "192.168.7.17", 7);
    MsgBoxAnswerer answerer(QDialog::Accepted);
    m_view->onSelectRoot(QString::fromStdString(SwitchRig::mac(11)));
    QCOMPARE(m_scene->nodeItems().size(), 22);
    m_view->onHideTopoItem(SwitchRig::mac(13));
    QCOMPARE(m_scene->nodeItems().size(), 22 - 5);
    QVERIFY(fileModel().levels().at(1).size() == 3);

    // Whole drawing in view, as an operator would zoom out to see it.
    m_view->fitInView(m_scene->itemsBoundingRect().adjusted(-40, -40, 40, 40), Qt::KeepAspectRatio);
    QVERIFY(saveArtifact(m_view, QStringLiteral("CTopoView")));
}

QTEST_MAIN(TestTopoFlows)
#include "tst_topoflows.moc"
