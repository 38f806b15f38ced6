// The busy overlay holds while its work runs, in every family of windows that waits for a switch: the
// switch holds its answer, the operator presses Escape, closes the windows through the window system and
// tries the operation again with real (window-level) clicks; then the answer comes. The operation ran
// once, its outcome shows, and its windows were still there when the answer came. The about box's
// update check, against a silent update host, is one of them.
//
// Input goes where the window system sends it: Escape to the active modal widget, a close to a
// QWindow, clicks to a QWindow (QTest input sent to a QWidget would skip window modality).
#include "swconfig/configdlgfixture.h"
#include "support/switchrig.h"

#include "app/aboutdlg.h"
#include "common/multiselectcombobox.h"
#include "common/waiting.h"
#include "devicepage/commondlg.h"
#include "devicepage/devicetable.h"
#include "swconfig/trunkconfdlg.h"
#include "swconfig/userconfdlg.h"
#include "topo/topobuild.h"
#include "topo/toponodeitem.h"
#include "topo/toposcene.h"
#include "topo/topoview.h"
#include "update/updateserver.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMutex>
#include <QSettings>
#include <QSignalSpy>
#include <QTableWidget>
#include <QWindow>

#include <functional>
#include <map>
#include <memory>

namespace {

// A click at the middle of `w` (or at `pos` in it), delivered to its top-level window.
void windowClick(QWidget *w, QPoint pos = QPoint(-1, -1))
{
    if (!w || !w->window()->windowHandle())
        return;
    if (pos.x() < 0)
        pos = w->rect().center();
    QTest::mouseClick(w->window()->windowHandle(), Qt::LeftButton, {}, w->mapTo(w->window(), pos));
}

QList<CWaiting *> shownOverlays()
{
    QList<CWaiting *> out;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *overlay = qobject_cast<CWaiting *>(w); overlay && overlay->isVisible())
            out << overlay;
    }
    return out;
}

// Drives one operation from a timer, so it works in whatever event loop the operation waits in (a
// sub-dialog's exec, a nested wait): once `ready`, `act` starts the operation; once the switch `held`
// the answer, Escape, `again` and the closes go in, and the answer is released shortly after (from a
// timer of its own: an `again` that does get through may wait in a loop of its own). When no overlay
// shows any more, `settled` runs (checks that need the operation's windows, and the way out of them).
class Interference
{
public:
    std::function<bool()> ready = [] { return true; };
    std::function<void()> act = [] {};
    std::function<bool()> held;
    std::function<void()> again = [] {};
    std::function<QList<QWidget *>()> windows;
    std::function<void()> release;
    std::function<void()> settled = [] {};

    // What happened while the answer was held.
    QString escapeTarget;
    bool overlayShown = false;
    bool windowsStayed = false;

    // Calls `start` (which may wait where it stands) and drives the rest; true when every step ran.
    bool run(const std::function<void()> &start)
    {
        QTimer tick;
        tick.setInterval(10);
        QObject::connect(&tick, &QTimer::timeout, [&] { step(); });
        tick.start();
        start();
        const bool done = QTest::qWaitFor([&] { return m_phase == Done; }, 40000);
        tick.stop();
        return done;
    }

private:
    enum Phase { Ready, Held, Settle, Done };

    void step()
    {
        if (m_busy)
            return;
        m_busy = true;
        if (m_phase == Ready && ready()) {
            m_phase = Held;
            act();
        } else if (m_phase == Held && held()) {
            m_phase = Settle;
            interfere();
        } else if (m_phase == Settle && m_released && shownOverlays().isEmpty()) {
            m_phase = Done;
            settled();
        }
        m_busy = false;
    }

    void interfere()
    {
        overlayShown = !shownOverlays().isEmpty();
        QList<QPointer<QWidget>> targets;
        for (QWidget *w : windows())
            targets << w;
        for (CWaiting *overlay : shownOverlays())
            targets << overlay;
        // The release comes from a timer of its own: an operation that got through again may wait
        // in a loop of its own below this step.
        QTimer::singleShot(300, [this] {
            windowsStayed = m_stayed;
            release();
            m_released = true;
        });
        if (QWidget *modal = QApplication::activeModalWidget()) {
            escapeTarget = QString::fromLatin1(modal->metaObject()->className());
            QTest::keyClick(modal, Qt::Key_Escape);
        }
        for (const QPointer<QWidget> &w : targets) {
            if (w && w->windowHandle())
                w->windowHandle()->close();
        }
        m_stayed = true;
        for (const QPointer<QWidget> &w : targets)
            m_stayed = m_stayed && w && w->isVisible();
        again();
    }

    Phase m_phase = Ready;
    bool m_busy = false;
    bool m_released = false;
    bool m_stayed = false;
};

// Checks the entries of a member box as a click in its pop-up does.
void choose(MultiSelectComboBox *box, const QStringList &names)
{
    for (int row = 1; row < box->m_listWidget->count(); ++row) {
        auto *check = qobject_cast<QCheckBox *>(box->m_listWidget->itemWidget(box->m_listWidget->item(row)));
        if (check && names.contains(check->text()))
            box->itemClicked(row);
    }
}

FakeNeighbour neighbour(int n, int port)
{
    FakeNeighbour e;
    e.Mac = SwitchRig::mac(n);
    e.Ip = SwitchRig::ip(n);
    e.HostName = "sw-" + std::to_string(n);
    e.InPort = port;
    return e;
}

} // namespace

class TestOverlayHolds : public QObject
{
    Q_OBJECT

    ConfigDlgFixture f;
    // Further switches on 127.0.0.N:80 by N: one to add, one in the device table, two wired together.
    std::map<int, std::unique_ptr<FakeSwitch>> m_fakes;

    // The update host of the about box: answers "no update", held when the test says so.
    std::unique_ptr<UpdateServer> m_updates;
    QMutex m_updatesMutex;
    qint64 m_updateHoldAt = -1;

    FakeSwitch &fake(int n) { return *m_fakes.at(n); }
    static int manage(int n)
    {
        ADDED_DEVICE_S d;
        d.devName = "sw-" + std::to_string(n);
        d.dev.ip = SwitchRig::ip(n);
        d.auth.username = "admin";
        d.auth.password = md5Hex("admin");
        return CDeviceManage::getInstance()->addDevice(d);
    }
    static void unmanage(int n) { CDeviceManage::getInstance()->deleteDevice(SwitchRig::ip(n)); }

private slots:
    void initTestCase()
    {
        QString why;
        if (!f.start(&why))
            QSKIP(qPrintable(why));
        for (int n : {12, 13, 21, 22}) {
            auto sw = std::make_unique<FakeSwitch>();
            sw->editState([n](FakeSwitchState &s) {
                s.ip = SwitchRig::ip(n);
                s.mac = SwitchRig::mac(n);
                s.hostName = "sw-" + std::to_string(n);
            });
            sw->setPassword("admin");
            QVERIFY2(sw->start(SwitchRig::ip(n), 80), "cannot listen on 127.0.0.N:80");
            m_fakes[n] = std::move(sw);
        }
        CTopoBuild::setSettleMs(0);
        m_updates.reset(new UpdateServer([this](const UpdateServer::Request &) {
            QMutexLocker lock(&m_updatesMutex);
            UpdateServer::Response r;
            r.contentType = "application/xml";
            r.body = "<root><uf>false</uf></root>";
            r.holdAt = m_updateHoldAt;
            return r;
        }));
        {
            QSettings lang(CLocalConfig::getInstance()->getRootDir() + "/lang.ini", QSettings::IniFormat);
            lang.setValue("UPDATE_HOST", m_updates->host());
        }
        CDeviceTable::setOperationBuiltHook([](CDeviceTable::Operation) { return true; });
    }
    void cleanupTestCase()
    {
        CDeviceManage::getInstance()->shutdown();
        for (auto &entry : m_fakes)
            entry.second->stop();
    }
    void init() { QVERIFY(f.reset()); }
    void cleanup()
    {
        {
            QMutexLocker lock(&m_updatesMutex);
            m_updateHoldAt = -1;
        }
        m_updates->release();
        f.fake.holdAll(false);
        f.fake.release();
        for (auto &entry : m_fakes) {
            entry.second->holdAll(false);
            entry.second->release();
        }
        ConfigDlgFixture::deleteWindows();
    }

    void heldOperation_data()
    {
        QTest::addColumn<QString>("family");
        QTest::newRow("configuration page load") << "page load";
        QTest::newRow("sub-dialog apply: link aggregation") << "trunk";
        QTest::newRow("sub-dialog apply: password") << "password";
        QTest::newRow("common dialog add") << "add";
        QTest::newRow("device table refresh") << "refresh";
        QTest::newRow("topology redraw") << "topology";
        QTest::newRow("about check") << "about";
    }
    void heldOperation()
    {
        QFETCH(QString, family);
        MsgBoxAnswerer boxes(QDialog::Accepted);
        m_boxes = &boxes;
        Interference op;
        if (family == "page load")
            pageLoad(op);
        else if (family == "trunk")
            trunkAdd(op);
        else if (family == "password")
            passwordSet(op);
        else if (family == "add")
            commonAdd(op);
        else if (family == "refresh")
            tableRefresh(op);
        else if (family == "topology")
            topologyRedraw(op);
        else if (family == "about")
            aboutCheck(op);
        else
            QFAIL("no such family");
    }

private:
    // Checks every family shares: Escape reached the overlay, which held with its windows.
    static void heldWell(const Interference &op)
    {
        QVERIFY(op.overlayShown);
        QCOMPARE(op.escapeTarget, QString("CWaiting"));
        QVERIFY2(op.windowsStayed, "a window of the operation closed while its answer was held");
    }

    // A page of the configuration window loads while another page is clicked.
    void pageLoad(Interference &op)
    {
        f.fake.editState([](FakeSwitchState &s) { s.trunks = {{1, {1, 2}}}; });
        QPointer<CConfigDlg> dlg = f.open();
        QVERIFY(dlg);
        QTreeWidget *tree = dlg->form()->treeWidget;
        auto clickPage = [&](int page) {
            if (!dlg)
                return;
            QTreeWidgetItem *item = ConfigDlgFixture::treeItem(dlg, page);
            tree->scrollToItem(item);
            windowClick(tree->viewport(), tree->visualItemRect(item).center());
        };
        f.fake.clearRequests();
        op.act = [&] {
            f.fake.holdAll(true);
            clickPage(PAGE_TRUNK);
        };
        op.held = [&] { return f.fake.heldCount() > 0; };
        op.again = [&] { clickPage(PAGE_TIME); };
        op.windows = [&] { return QList<QWidget *>{dlg.data()}; };
        op.release = [&] {
            f.fake.holdAll(false);
            f.fake.release();
        };
        QVERIFY(op.run([] {}));
        heldWell(op);
        QVERIFY(dlg);
        QVERIFY(dlg->isVisible());
        QCOMPARE(f.fake.requestsTo("Device/AggInfo").size(), size_t(1));
        QVERIFY(f.fake.requestsTo("System/Time").empty());
        QCOMPARE(dlg->form()->stackedWidget->currentIndex(), int(PAGE_TRUNK));
        auto *table = dlg->findChild<QTableWidget *>("m_trunkTable");
        QVERIFY(table && table->item(0, 2));
        QCOMPARE(table->item(0, 2)->text(), QString("GE1,GE2"));
    }

    // A new aggregation group the switch refuses: OK, Escape, other members and OK again, Cancel.
    void trunkAdd(Interference &op)
    {
        f.fake.editState([](FakeSwitchState &s) { s.trunks = {{1, {1, 2}}}; });
        QPointer<CConfigDlg> dlg = f.openPage(PAGE_TRUNK);
        QVERIFY(dlg);
        QPointer<CTrunkConfDlg> sub;
        bool toast = false;
        bool subStayed = false;
        f.fake.clearRequests();
        op.ready = [&] {
            sub = qobject_cast<CTrunkConfDlg *>(QApplication::activeModalWidget());
            return !sub.isNull();
        };
        op.act = [&] {
            choose(sub->findChild<MultiSelectComboBox *>("member_box"), {"GE7", "GE8"});
            f.fake.script("Device/AddAgg", FakeReply::withCode(60002));
            f.fake.holdAll(true);
            windowClick(sub->findChild<QToolButton *>("ok_btn"));
        };
        op.held = [&] { return f.fake.heldCount() > 0; };
        op.again = [&] {
            if (!sub)
                return;
            choose(sub->findChild<MultiSelectComboBox *>("member_box"), {"GE5"});
            windowClick(sub->findChild<QToolButton *>("ok_btn"));
            windowClick(sub->findChild<QToolButton *>("cancle_btn"));
            windowClick(sub->findChild<QToolButton *>("close_btn"));
        };
        op.windows = [&] { return QList<QWidget *>{sub.data(), dlg.data()}; };
        op.release = [&] {
            f.fake.holdAll(false);
            f.fake.release();
        };
        op.settled = [&] {
            toast = ConfigDlgFixture::toastShown();
            subStayed = sub && QApplication::activeModalWidget() == sub;
            if (sub)
                sub->close();
        };
        QVERIFY(op.run([&] { windowClick(dlg->form()->trunk_add_btn); }));
        QVERIFY(ConfigDlgFixture::waitIdle());
        heldWell(op);
        QVERIFY(toast);
        QVERIFY(subStayed);
        QVERIFY(dlg);
        QCOMPARE(f.fake.requestsTo("Device/AddAgg").size(), size_t(1));
        QCOMPARE(ConfigDlgFixture::bodyOf(f.fake.requestsTo("Device/AddAgg")[0]),
                 std::string(R"({"AggId":2,"MemberPortList":[7,8]})"));
    }

    // The user page's password dialog: OK, Escape, Cancel while the switch takes the new password.
    void passwordSet(Interference &op)
    {
        QPointer<CConfigDlg> dlg = f.open();
        QVERIFY(dlg);
        auto *table = dlg->findChild<QTableWidget *>("m_userTable");
        QVERIFY(table);
        QPointer<CUserConfDlg> sub;
        f.fake.clearRequests();
        op.ready = [&] {
            sub = qobject_cast<CUserConfDlg *>(QApplication::activeModalWidget());
            return !sub.isNull();
        };
        op.act = [&] {
            sub->findChild<QLineEdit *>("old_edit")->setText("admin");
            sub->findChild<QLineEdit *>("new_edit")->setText("admin-new");
            sub->findChild<QLineEdit *>("confirm_edit")->setText("admin-new");
            f.fake.script("System/SetPasswd", FakeReply::held());
            windowClick(sub->findChild<QToolButton *>("ok_btn"));
        };
        op.held = [&] { return f.fake.heldCount() > 0; };
        op.again = [&] {
            if (!sub)
                return;
            windowClick(sub->findChild<QToolButton *>("cancle_btn"));
            windowClick(sub->findChild<QToolButton *>("ok_btn"));
        };
        op.windows = [&] { return QList<QWidget *>{sub.data(), dlg.data()}; };
        op.release = [&] { f.fake.release(); };
        QVERIFY(op.run([&] { windowClick(table->cellWidget(0, 2)->findChild<QToolButton *>("edit_btn")); }));
        QVERIFY(ConfigDlgFixture::waitIdle());
        heldWell(op);
        QCOMPARE(f.fake.requestsTo("System/SetPasswd").size(), size_t(1));
        QCOMPARE(f.fake.state().passwordHex, md5Hex("admin-new"));
        QVERIFY(!boxes().isEmpty());
        QCOMPARE(boxes().first().text, QString("密码修改成功!"));
        QCOMPARE(f.listed().auth.password, md5Hex("admin-new"));
        QCOMPARE(f.listed().auth.loginState, 1);
        QVERIFY(dlg);
    }

    // The add page of the common dialog logs in to a new switch.
    void commonAdd(Interference &op)
    {
        unmanage(12);
        fake(12).clearRequests();
        QPointer<CCommonDlg> dlg = new CCommonDlg(3, QString());
        dlg->initAddDevPage();
        dlg->setWindowModality(Qt::ApplicationModal);
        dlg->show();
        QSignalSpy added(dlg.data(), &CCommonDlg::add_dev_sig);
        dlg->findChild<QLineEdit *>("m_edit1")->setText("core-12");
        dlg->findChild<QLineEdit *>("m_edit2")->setText("127.0.0.12");
        dlg->findChild<QLineEdit *>("m_edit6")->setText("admin");
        dlg->findChild<QLineEdit *>("m_edit7")->setText("admin");
        op.act = [&] {
            fake(12).holdAll(true);
            windowClick(dlg->findChild<QToolButton *>("ok_btn"));
        };
        op.held = [&] { return fake(12).heldCount() > 0; };
        op.again = [&] {
            if (dlg)
                windowClick(dlg->findChild<QToolButton *>("ok_btn"));
        };
        op.windows = [&] { return QList<QWidget *>{dlg.data()}; };
        op.release = [&] {
            fake(12).holdAll(false);
            fake(12).release();
        };
        QVERIFY(op.run([] {}));
        heldWell(op);
        QTRY_VERIFY_WITH_TIMEOUT(dlg.isNull(), 20000);
        QCOMPARE(added.size(), 1);
        QCOMPARE(fake(12).requestsTo("System/SystemInfo").size(), size_t(1));
        ADDED_DEVICE_S listed;
        QCOMPARE(CDeviceManage::getInstance()->findAddedDevice(SwitchRig::ip(12), &listed), 0);
        QCOMPARE(listed.auth.loginState, 1);
        unmanage(12);
    }

    // A device table row's refresh brings an offline row back online.
    void tableRefresh(Interference &op)
    {
        unmanage(13);
        QCOMPARE(manage(13), 0);
        ADDED_DEVICE_S listed;
        QCOMPARE(CDeviceManage::getInstance()->findAddedDevice(SwitchRig::ip(13), &listed), 0);
        listed.auth.loginState = 0;
        QCOMPARE(CDeviceManage::getInstance()->updateDeviceAuth(SwitchRig::ip(13), listed.auth), 0);
        auto page = std::make_unique<CDeviceTable>();
        page->resize(1400, 600);
        page->show();
        QTableWidget *table = page->table();
        auto rowOf13 = [&] {
            for (int row = 0; row < table->rowCount(); ++row) {
                if (table->item(row, 3) && table->item(row, 3)->text() == QString::fromStdString(SwitchRig::ip(13)))
                    return row;
            }
            return -1;
        };
        QCOMPARE(page->updateTable(), 0);
        QVERIFY(rowOf13() >= 0);
        auto stateText = [&] {
            const int row = rowOf13();
            QWidget *cell = row >= 0 ? table->cellWidget(row, 6) : nullptr;
            QLabel *label = cell ? cell->findChild<QLabel *>("online_lbl") : nullptr;
            return label ? label->text() : QString();
        };
        QCOMPARE(stateText(), QString("离线"));
        QPointer<CDeviceTable> window = page.get();
        auto clickRefresh = [&] {
            const int row = rowOf13();
            QWidget *cell = row >= 0 ? table->cellWidget(row, 7) : nullptr;
            if (cell)
                windowClick(cell->findChild<QToolButton *>("flushBtn"));
        };
        fake(13).clearRequests();
        op.act = [&] {
            fake(13).holdAll(true);
            clickRefresh();
        };
        op.held = [&] { return fake(13).heldCount() > 0; };
        op.again = [&] {
            if (window && window->isVisible())
                clickRefresh();
        };
        op.windows = [&] { return QList<QWidget *>{window.data()}; };
        op.release = [&] {
            fake(13).holdAll(false);
            fake(13).release();
        };
        QVERIFY(op.run([] {}));
        heldWell(op);
        QCOMPARE(fake(13).requestsTo("System/SystemInfo").size(), size_t(1));
        QCOMPARE(stateText(), QString("在线"));
        QVERIFY(page->isVisible());
        page.reset();
        unmanage(13);
    }

    // The topology page draws two wired switches; a second draw and a state refresh are tried meanwhile.
    void topologyRedraw(Interference &op)
    {
        for (int n : {21, 22}) {
            fake(n).editState([n](FakeSwitchState &s) { s.neighbours = {neighbour(n == 21 ? 22 : 21, 1)}; });
            unmanage(n);
            QCOMPARE(manage(n), 0);
            fake(n).clearRequests();
        }
        unmanage(11);
        QTemporaryDir dir;
        auto scene = std::make_unique<CTopoScene>();
        scene->setSceneRect(CTopoScene::kBaseRect);
        auto view = std::make_unique<CTopoView>();
        view->setScene(scene.get());
        view->model().setFilePath(dir.filePath("tamo.topo").toStdString());
        view->resize(1600, 900);
        view->show();
        QPointer<CTopoView> window = view.get();
        QAction *redraw = nullptr;
        for (QAction *a : view->findChildren<QAction *>()) {
            if (a->text() == QStringLiteral(" 不指定根节点绘制"))
                redraw = a;
        }
        QVERIFY(redraw);
        auto hold = [&](bool on) {
            for (int n : {21, 22}) {
                fake(n).holdAll(on);
                if (!on)
                    fake(n).release();
            }
        };
        // Held before the draw starts: the build asks the switches at once.
        hold(true);
        op.held = [&] { return fake(21).heldCount() + fake(22).heldCount() > 0; };
        op.again = [&] {
            if (!window)
                return;
            for (QToolButton *b : window->findChildren<QToolButton *>()) {
                if (b->text() == QStringLiteral("刷新"))
                    windowClick(b);
            }
            // A second draw started from elsewhere (a menu, a signal) while the first waits.
            redraw->trigger();
        };
        op.windows = [&] { return QList<QWidget *>{window.data()}; };
        op.release = [&] { hold(false); };
        QVERIFY(op.run([&] { redraw->trigger(); }));
        heldWell(op);
        for (int n : {21, 22})
            QCOMPARE(fake(n).requestsTo("Device/AllTopoInfo").size(), size_t(1));
        QVERIFY(window && window->isVisible());
        int drawn = 0;
        for (TopoNodeItem *node : scene->nodeItems())
            drawn += node->nodeInfo().mac_addr == SwitchRig::mac(21) || node->nodeInfo().mac_addr == SwitchRig::mac(22);
        QCOMPARE(drawn, 2);
        QVERIFY(!view->drawTime().isEmpty());
        CTopoModel saved;
        saved.setFilePath(dir.filePath("tamo.topo").toStdString());
        QCOMPARE(saved.loadTopoFile(), 0);
        // The file holds the drawing: the same nodes under the same parents.
        auto placed = [](const TopoLevelMap &levels) {
            QStringList out;
            for (const auto &level : levels)
                for (const TOPO_NODE_S &n : level.second)
                    out << QString::fromStdString(n.dev.mac_addr + "<" + n.parent_mac);
            return out;
        };
        QCOMPARE(placed(saved.levels()), placed(view->model().levels()));
        QCOMPARE(placed(saved.levels()).size(), 3);
        view.reset();
        scene.reset();
        for (int n : {21, 22})
            unmanage(n);
    }

    // The about box checks for an update as it shows, under its own overlay; its update button is
    // tried meanwhile.
    void aboutCheck(Interference &op)
    {
        {
            QMutexLocker lock(&m_updatesMutex);
            m_updateHoldAt = 0;
        }
        const int before = m_updates->requests().size();
        QPointer<CAboutDlg> about;
        bool shownAtOnce = false;
        op.held = [&] { return m_updates->waitHeld(0); };
        op.again = [&] {
            if (about)
                windowClick(about->findChild<QToolButton *>("update_btn"));
        };
        op.windows = [&] { return QList<QWidget *>{about.data()}; };
        op.release = [&] { m_updates->release(); };
        QVERIFY(op.run([&] {
            about = new CAboutDlg("关于", "轻管理交换机管理软件", "1.0.0.1", "NonBrand", QString(), QString());
            about->setAttribute(Qt::WA_DeleteOnClose);
            about->setWindowModality(Qt::ApplicationModal);
            about->show();
            shownAtOnce = about->isVisible() && m_updates->requests().size() == before;
        }));
        heldWell(op);
        QVERIFY(shownAtOnce);
        QVERIFY(about && about->isVisible());
        QCOMPARE(about->findChild<QLabel *>("update_lbl")->text(), QString("  无可用更新"));
        QVERIFY(about->findChild<QLabel *>("update_lbl")->isVisible());
        QCOMPARE(m_updates->requests().size(), before + 1);
        QVERIFY(boxes().isEmpty());
        delete about.data();
    }

    const QList<MsgBoxAnswerer::Box> &boxes() const { return m_boxes->boxes(); }
    MsgBoxAnswerer *m_boxes = nullptr;
};

QTEST_MAIN(TestOverlayHolds)
#include "tst_overlayholds.moc"
