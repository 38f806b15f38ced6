// The port statistics page against the stateful fake switch: what it shows, the timed refresh (one
// request per tick, none once the page is left or the window closed, never two at once), the manual
// refresh and the counter reset.
#include "configdlgfixture.h"
#include "core/resultcode.h"

#include "swconfig/configdlg_flow.h"

#include <QComboBox>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

namespace {
const char kStats[] = "Device/PortStatInfo";

void busyPorts(FakeSwitchState &s)
{
    for (FakePort &p : s.ports) {
        const uint32_t i = p.id;
        p.stats.TxPps = 10 * i;
        p.stats.RxPps = 20 * i;
        p.stats.TxRate = 1000 * i;
        p.stats.RxRate = 2000 * i;
        p.stats.TxPktsDrop = i;
        p.stats.RxPktsDrop = 2 * i;
    }
    s.ports.resize(3);
    // The top bit set: an unsigned counter, never shown negative.
    s.ports[2].stats.RxRate = 4294967295u;
}
// A toast lives for a second and a half: the next case must not see it.
void deleteToasts()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->objectName() == "failureToast")
            delete w;
    }
}
} // namespace

class TestConfigFlow : public QObject
{
    Q_OBJECT
    ConfigDlgFixture f;
    int m_ticks = 0;

    CConfigDlg *openFlowPage(int comboIndex = 0)
    {
        CConfigDlg *dlg = f.open();
        if (!dlg)
            return nullptr;
        // Counted from before the page load: a tick may come while the test waits for it to end.
        m_ticks = 0;
        QObject::connect(timer(dlg), &QTimer::timeout, dlg, [this] { ++m_ticks; });
        dlg->form()->flow_combobox->setCurrentIndex(comboIndex);
        f.fake.clearRequests();
        ConfigDlgFixture::click(dlg, ConfigDlgFixture::treeItem(dlg, PAGE_FLOW));
        if (dlg->form()->stackedWidget->currentIndex() != PAGE_FLOW)
            return nullptr;
        return dlg;
    }
    static QTimer *timer(CConfigDlg *dlg) { return dlg->findChild<QTimer *>("m_flowTimer"); }
    static QStringList rows(CConfigDlg *dlg)
    {
        QStringList out;
        auto *t = dlg->findChild<QTableWidget *>("m_flowTable");
        for (int r = 0; r < t->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < t->columnCount(); ++c)
                cells << t->item(r, c)->text();
            out << cells.join('|');
        }
        return out;
    }
    int statReads() const { return int(f.fake.requestsTo(kStats).size()); }
    // From now on the switch refuses the window's credentials with code; the record starts afresh.
    void refuse(int code)
    {
        if (code == RC_WRONG_PASSWORD) {
            f.fake.setPassword("changed-elsewhere");
        } else {
            FakeReply locked = FakeReply::withCode(code);
            locked.beforeAuth = true;
            f.fake.scriptEveryPath(locked);
        }
        f.fake.clearRequests();
    }
    // Ticks every 40 ms: a test sees several without waiting ten seconds.
    static void shortTicks()
    {
        setFlowIntervalHook([](int) { return 40; });
    }

private slots:
    void initTestCase()
    {
        QString why;
        if (!f.start(&why))
            QSKIP(qPrintable(why));
    }
    void init()
    {
        QVERIFY(f.reset());
        f.fake.editState(busyPorts);
    }
    void cleanup()
    {
        f.fake.holdAll(false);
        f.fake.release();
        ConfigDlgFixture::deleteWindows();
        setFlowIntervalHook({});
        deleteToasts();
    }

    void showsRatesAndDropsPerPort()
    {
        QPointer<CConfigDlg> dlg = openFlowPage();
        QVERIFY(dlg);
        QCOMPARE(rows(dlg), QStringList({"GE1|10|20|1000|2000|1|2", "GE2|20|40|2000|4000|2|4",
                                         "GE3|30|60|3000|4294967295|3|6"}));
        ConfigDlgFixture::saveScreenshot(dlg, "configdlg-flow");
    }

    void intervalFollowsTheChoice_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("interval");
        QTest::newRow("10s") << 0 << 10000;
        QTest::newRow("30s") << 1 << 30000;
        QTest::newRow("60s") << 2 << 60000;
    }
    void intervalFollowsTheChoice()
    {
        QFETCH(int, index);
        QFETCH(int, interval);
        QPointer<CConfigDlg> dlg = openFlowPage(index);
        QVERIFY(dlg);
        QVERIFY(timer(dlg)->isActive());
        QCOMPARE(timer(dlg)->interval(), interval);
        // A new choice takes effect at the next fill.
        dlg->form()->flow_combobox->setCurrentIndex((index + 1) % 3);
        QCOMPARE(timer(dlg)->interval(), interval);
        QTest::mouseClick(dlg->form()->flow_flush_btn, Qt::LeftButton);
        QVERIFY(ConfigDlgFixture::waitIdle());
        QCOMPARE(timer(dlg)->interval(), flowRefreshInterval((index + 1) % 3));
    }

    void oneReadPerTickAndNoneOnceLeft()
    {
        shortTicks();
        QPointer<CConfigDlg> dlg = openFlowPage();
        QVERIFY(dlg);
        QTRY_VERIFY_WITH_TIMEOUT(m_ticks >= 3, 10000);
        ConfigDlgFixture::click(dlg, ConfigDlgFixture::treeItem(dlg, PAGE_TIME));
        QCOMPARE(dlg->form()->stackedWidget->currentIndex(), int(PAGE_TIME));
        QVERIFY(!timer(dlg)->isActive());
        // The page load, then one read per tick.
        QCOMPARE(statReads(), 1 + m_ticks);

        // Five intervals on another page: no tick, no read.
        f.fake.clearRequests();
        const int ticks = m_ticks;
        QTest::qWait(200);
        QCOMPARE(m_ticks, ticks);
        QCOMPARE(statReads(), 0);

        // Back on the page: the load, then the timer again.
        ConfigDlgFixture::click(dlg, ConfigDlgFixture::treeItem(dlg, PAGE_FLOW));
        QVERIFY(timer(dlg)->isActive());
        QTRY_VERIFY_WITH_TIMEOUT(m_ticks > ticks, 10000);
    }

    void closingTheWindowStopsTheTimer()
    {
        shortTicks();
        QPointer<CConfigDlg> dlg = openFlowPage();
        QVERIFY(dlg);
        QPointer<QTimer> t = timer(dlg);
        QVERIFY(t->isActive());
        // A tick may just have started a read (its overlay shows): that one may still arrive.
        bool reading = false;
        for (QWidget *w : QApplication::allWidgets())
            reading = reading || (qobject_cast<CWaiting *>(w) && w->isVisible());
        f.fake.clearRequests();
        QTest::mouseClick(dlg->form()->close_btn, Qt::LeftButton);
        QVERIFY(!t || !t->isActive());
        QTest::qWait(200);
        QVERIFY(statReads() <= (reading ? 1 : 0));
    }

    void aRefreshThatWaitsIsNotStartedAgain()
    {
        shortTicks();
        QPointer<CConfigDlg> dlg = openFlowPage();
        QVERIFY(dlg);
        f.fake.holdAll(true);
        QTRY_COMPARE_WITH_TIMEOUT(int(f.fake.heldCount()), 1, 10000);
        const int ticks = m_ticks;
        // Five intervals and a click on the refresh button while the switch keeps the read.
        QTest::qWait(200);
        QTest::mouseClick(dlg->form()->flow_flush_btn, Qt::LeftButton);
        QCOMPARE(m_ticks, ticks);
        QCOMPARE(int(f.fake.heldCount()), 1);
        f.fake.holdAll(false);
        f.fake.release();
        QVERIFY(ConfigDlgFixture::waitIdle());
        // Ticking again once the read is in.
        QVERIFY(timer(dlg)->isActive());
        QTRY_VERIFY_WITH_TIMEOUT(m_ticks > ticks, 10000);
    }

    void failedOrEmptyRefreshKeepsTheRows_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::newRow("refused") << true;
        QTest::newRow("no ports") << false;
    }
    void failedOrEmptyRefreshKeepsTheRows()
    {
        QFETCH(bool, refused);
        QPointer<CConfigDlg> dlg = openFlowPage(1);
        QVERIFY(dlg);
        const QStringList before = rows(dlg);
        if (refused)
            f.fake.script(kStats, FakeReply::withCode(60002));
        else
            f.fake.editState([](FakeSwitchState &s) { s.ports.clear(); });
        QTest::mouseClick(dlg->form()->flow_flush_btn, Qt::LeftButton);
        QVERIFY(ConfigDlgFixture::waitIdle());
        QVERIFY(dlg);
        QCOMPARE(rows(dlg), before);
        // And the refresh goes on at the interval it had.
        QVERIFY(timer(dlg)->isActive());
        QCOMPARE(timer(dlg)->interval(), 30000);
    }

    void clearResetsTheCountersAndShowsThem()
    {
        QPointer<CConfigDlg> dlg = openFlowPage();
        QVERIFY(dlg);
        f.fake.clearRequests();
        QTest::mouseClick(dlg->form()->flow_clear_btn, Qt::LeftButton);
        QVERIFY(ConfigDlgFixture::waitIdle());
        QCOMPARE(int(f.fake.requestsTo("Device/RestPortStat").size()), 1);
        QCOMPARE(statReads(), 1);
        QCOMPARE(rows(dlg), QStringList({"GE1|0|0|0|0|0|0", "GE2|0|0|0|0|0|0", "GE3|0|0|0|0|0|0"}));
    }

    void refusedClearIsShown()
    {
        QPointer<CConfigDlg> dlg = openFlowPage();
        QVERIFY(dlg);
        f.fake.script("Device/RestPortStat", FakeReply::withCode(60002));
        QTest::mouseClick(dlg->form()->flow_clear_btn, Qt::LeftButton);
        QVERIFY(ConfigDlgFixture::waitIdle());
        bool toast = false;
        for (QWidget *w : QApplication::topLevelWidgets())
            toast = toast || (w->objectName() == "failureToast" && w->isVisible());
        QVERIFY(toast);
        // The counters as the switch still has them.
        QCOMPARE(rows(dlg).first(), QString("GE1|10|20|1000|2000|1|2"));
    }

    // The switch's password was changed elsewhere (or this computer locked out) while the page ticks:
    // the refused read stops the timed refresh and is told in its own words, rather than sending the
    // refused password every interval until the switch locks this computer out. The operator's refresh,
    // pressed three times, sends nothing more and tells the same words each time.
    void refusedCredentialsStopTheTicks_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("wrong password") << int(RC_WRONG_PASSWORD) << "127.0.0.11 拒绝了保存的用户名或密码（密码可能已在别处修改）。现在登录吗？";
        QTest::newRow("this computer locked out") << int(RC_LOCKED) << "127.0.0.11 已锁定本机的登录。锁定解除后才能登录。现在登录吗？";
    }
    void refusedCredentialsStopTheTicks()
    {
        QFETCH(int, code);
        QFETCH(QString, text);
        shortTicks();
        MsgBoxAnswerer boxes;
        QPointer<CConfigDlg> dlg = openFlowPage();
        QVERIFY(dlg);
        const QStringList before = rows(dlg);
        refuse(code);
        ToastCounter toasts;
        QTest::qWait(400);
        QVERIFY(ConfigDlgFixture::waitIdle());
        QCOMPARE(statReads(), 1);
        QVERIFY(!timer(dlg)->isActive());
        QCOMPARE(rows(dlg), before);
        for (int press = 0; press < 3; ++press) {
            QTest::mouseClick(dlg->form()->flow_flush_btn, Qt::LeftButton);
            QVERIFY(ConfigDlgFixture::waitIdle());
        }
        QTest::qWait(200);
        QCOMPARE(statReads(), 1);
        QCOMPARE(f.fake.requests().size(), size_t(1));
        QCOMPARE(boxes.boxes().size(), 4);
        for (const MsgBoxAnswerer::Box &box : boxes.boxes())
            QCOMPARE(box.text, text);
        QCOMPARE(toasts.count(), 0);
    }

    // The switch's password changes while the page ticks: the tick's refusal reaches the device manager
    // at once, so neither the status pass nor a later tick sends the refused password: one refusal in
    // all. When the manager holds the new password first (the operator logged in again), the tick
    // reads with it and nothing is refused.
    void passwordChangedWhileTicking_data()
    {
        QTest::addColumn<bool>("reloggedIn");
        QTest::newRow("refused by a tick, then a pass") << false;
        QTest::newRow("manager logged in with the new one") << true;
    }
    void passwordChangedWhileTicking()
    {
        QFETCH(bool, reloggedIn);
        shortTicks();
        MsgBoxAnswerer boxes;
        QPointer<CConfigDlg> dlg = openFlowPage();
        QVERIFY(dlg);
        refuse(RC_WRONG_PASSWORD);
        if (reloggedIn)
            QCOMPARE(f.manager->reloginDevice(f.ip, "admin", md5Hex("changed-elsewhere")), 0);
        f.fake.clearRequests();
        QTest::qWait(400);
        QVERIFY(ConfigDlgFixture::waitIdle());
        f.manager->deviceStatusAging();
        QTest::qWait(200);
        QVERIFY(ConfigDlgFixture::waitIdle());
        QCOMPARE(f.fake.refusals(), size_t(reloggedIn ? 0 : 1));
        QCOMPARE(f.listed().auth.loginState, reloggedIn ? 1 : 2);
        if (reloggedIn) {
            QVERIFY(timer(dlg)->isActive());
            QVERIFY(statReads() >= 2);
        } else {
            QCOMPARE(statReads(), 1);
            QVERIFY(!timer(dlg)->isActive());
        }
        QTest::mouseClick(dlg->form()->close_btn, Qt::LeftButton);
        QTRY_VERIFY(dlg.isNull());
        QCOMPARE(f.listed().auth.loginState, reloggedIn ? 1 : 2);
    }

    // While the page ticks, the device manager comes to hold the window's pair as refused (a pass or
    // another window heard the refusal): the next tick sends nothing and asks nothing, from a timer, of
    // an operator who did not act; the timed refresh just ends.
    void pairRefusedElsewhereEndsTheTicksSilently()
    {
        shortTicks();
        MsgBoxAnswerer boxes;
        QPointer<CConfigDlg> dlg = openFlowPage();
        QVERIFY(dlg);
        QVERIFY(timer(dlg)->isActive());
        SW_AUTH_INFO_S held;
        QCOMPARE(f.manager->credentialsRefused(f.ip, f.listed().auth, RC_WRONG_PASSWORD, &held), 0);
        QCOMPARE(held.loginState, 2);
        f.fake.clearRequests();
        QTest::qWait(400);
        QVERIFY(ConfigDlgFixture::waitIdle());
        QVERIFY(!timer(dlg)->isActive());
        QVERIFY(boxes.boxes().isEmpty());
        QCOMPARE(statReads(), 0);
    }

    // Clearing with refused credentials: the reset is refused once, told as such, and nothing is read
    // after it.
    void refusedCredentialsClearSendsOnce()
    {
        QPointer<CConfigDlg> dlg = openFlowPage(1);
        QVERIFY(dlg);
        refuse(RC_WRONG_PASSWORD);
        MsgBoxAnswerer boxes;
        QTest::mouseClick(dlg->form()->flow_clear_btn, Qt::LeftButton);
        QVERIFY(ConfigDlgFixture::waitIdle());
        QCOMPARE(int(f.fake.requests().size()), 1);
        QCOMPARE(boxes.boxes().size(), 1);
        QCOMPARE(boxes.boxes()[0].text, QString("127.0.0.11 拒绝了保存的用户名或密码（密码可能已在别处修改）。现在登录吗？"));
        QVERIFY(!ConfigDlgFixture::toastShown());
        QVERIFY(!timer(dlg)->isActive());
        QCOMPARE(rows(dlg).first(), QString("GE1|10|20|1000|2000|1|2"));
    }
};

QTEST_MAIN(TestConfigFlow)
#include "tst_configflow.moc"
