// The PoE page against the stateful fake switch: what it shows, the per-row switch on the row's own
// port, a refused change shown and undone, and the batch dialog.
#include "configdlgfixture.h"
#include "core/resultcode.h"

#include "swconfig/poeconfdlg.h"
#include "ui_sysconfdialog.h"

#include <QLabel>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTableWidget>
#include <QToolButton>

#include <boost/json.hpp>

namespace {
// PoE on the even ports only: the switch lists ids 2, 4, 6, 8.
void evenPoePorts(FakeSwitchState &s)
{
    for (FakePort &p : s.ports) {
        p.isPoeSupport = p.id % 2 == 0 ? 1 : 0;
        p.poePower = int32_t(p.id) * 1500;
    }
    s.ports[5].poeEnabled = 0;  // port 6 supplies nothing
    s.ports[7].poeEnabled = 0;  // port 8 too
    s.totalPower = 1200;
}

} // namespace

class TestConfigPoe : public QObject
{
    Q_OBJECT
    ConfigDlgFixture f;

    CConfigDlg *openPoePage() { return f.openPage(PAGE_POE); }
    static QTableWidget *table(CConfigDlg *dlg) { return dlg->findChild<QTableWidget *>("m_poeTable"); }
    static QRadioButton *radio(CConfigDlg *dlg, int row)
    {
        return table(dlg)->cellWidget(row, 2)->findChild<QRadioButton *>("poe_radio_btn");
    }
    static QStringList rows(CConfigDlg *dlg)
    {
        QStringList out;
        QTableWidget *t = table(dlg);
        for (int r = 0; r < t->rowCount(); ++r)
            out << t->item(r, 1)->text() + "|" + (radio(dlg, r)->isChecked() ? "on" : "off") + "|"
                       + t->item(r, 3)->text();
        return out;
    }
    bool supplied(int port)
    {
        return f.fake.state().ports[size_t(port - 1)].poeEnabled != 0;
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
        f.fake.editState(evenPoePorts);
    }
    void cleanup() { ConfigDlgFixture::deleteWindows(); }

    void showsTheSwitchPoeTable()
    {
        QPointer<CConfigDlg> dlg = openPoePage();
        QVERIFY(dlg);
        QCOMPARE(dlg->form()->devpower_lbl->text(), QString("整机功率: 1200mw"));
        // Power in mW as the switch reports it; a port without supply draws nothing and shows off.
        QCOMPARE(rows(dlg), QStringList({"GE2|on|3000", "GE4|on|6000", "GE6|off|0", "GE8|off|0"}));
        ConfigDlgFixture::saveScreenshot(dlg, "configdlg-poe");
    }

    void rowSwitchSendsTheRowsOwnPort()
    {
        QPointer<CConfigDlg> dlg = openPoePage();
        QVERIFY(dlg);
        // The fourth row is port 8, not port 4.
        f.fake.clearRequests();
        // What the switch draws in total once port 8 supplies.
        f.fake.editState([](FakeSwitchState &s) { s.totalPower = 13200; });
        ConfigDlgFixture::clickIndicator(radio(dlg, 3));
        QVERIFY(ConfigDlgFixture::waitIdle());
        auto sets = f.fake.requestsTo("Device/SetPoe");
        QCOMPARE(int(sets.size()), 1);
        QCOMPARE(ConfigDlgFixture::bodyOf(sets.back()), std::string(R"({"PortIdList":[8],"IsPoe":1})"));
        QVERIFY(supplied(8));
        QVERIFY(supplied(4));  // untouched
        QVERIFY(radio(dlg, 3)->isChecked());
        // The page is read again after the set: the port's power and the total follow without Refresh.
        QCOMPARE(int(f.fake.requestsTo("Device/PoeInfo").size()), 1);
        QCOMPARE(rows(dlg), QStringList({"GE2|on|3000", "GE4|on|6000", "GE6|off|0", "GE8|on|12000"}));
        QCOMPARE(dlg->form()->devpower_lbl->text(), QString("整机功率: 13200mw"));
        QVERIFY(!ConfigDlgFixture::toastShown());

        ConfigDlgFixture::clickIndicator(radio(dlg, 3));
        QVERIFY(ConfigDlgFixture::waitIdle());
        sets = f.fake.requestsTo("Device/SetPoe");
        QCOMPARE(ConfigDlgFixture::bodyOf(sets.back()), std::string(R"({"PortIdList":[8],"IsPoe":0})"));
        QVERIFY(!supplied(8));

        // A set is what the page shows after it reloads.
        ConfigDlgFixture::clickIndicator(radio(dlg, 2));
        QVERIFY(ConfigDlgFixture::waitIdle());
        QTest::mouseClick(dlg->form()->poe_flush_btn, Qt::LeftButton);
        QVERIFY(ConfigDlgFixture::waitIdle());
        QCOMPARE(rows(dlg), QStringList({"GE2|on|3000", "GE4|on|6000", "GE6|on|9000", "GE8|off|0"}));
    }

    void refusedRowChangeIsShownAndUndone()
    {
        QPointer<CConfigDlg> dlg = openPoePage();
        QVERIFY(dlg);
        f.fake.script("Device/SetPoe", FakeReply::withCode(60002));
        ConfigDlgFixture::clickIndicator(radio(dlg, 0));
        QVERIFY(ConfigDlgFixture::waitIdle());
        QVERIFY(supplied(2));
        QVERIFY(radio(dlg, 0)->isChecked());
        QVERIFY(ConfigDlgFixture::toastShown());
        QCOMPARE(rows(dlg), QStringList({"GE2|on|3000", "GE4|on|6000", "GE6|off|0", "GE8|off|0"}));
    }

    // The switch's password was changed elsewhere while the page is open: a row switch is refused
    // once and told in the refusal's own words (not as a bare failure), and from then on nothing is
    // sent with the refused password, not even by the operator's refresh (each refusal counts toward
    // the switch locking this computer out).
    void refusedCredentialsAreSentOnce_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("wrong password") << int(RC_WRONG_PASSWORD) << "127.0.0.11 拒绝了保存的用户名或密码（密码可能已在别处修改）。现在登录吗？";
        QTest::newRow("this computer locked out") << int(RC_LOCKED) << "127.0.0.11 已锁定本机的登录。锁定解除后才能登录。现在登录吗？";
    }
    void refusedCredentialsAreSentOnce()
    {
        QFETCH(int, code);
        QFETCH(QString, text);
        QPointer<CConfigDlg> dlg = openPoePage();
        QVERIFY(dlg);
        if (code == RC_WRONG_PASSWORD) {
            f.fake.setPassword("changed-elsewhere");
        } else {
            FakeReply locked = FakeReply::withCode(RC_LOCKED);
            locked.beforeAuth = true;
            f.fake.scriptEveryPath(locked);
        }
        f.fake.clearRequests();
        MsgBoxAnswerer boxes;
        ToastCounter toasts;
        ConfigDlgFixture::clickIndicator(radio(dlg, 0));
        QVERIFY(ConfigDlgFixture::waitIdle());
        QCOMPARE(int(f.fake.requests().size()), 1);
        QCOMPARE(int(f.fake.requestsTo("Device/SetPoe").size()), 1);
        // The row shows what the switch still does.
        QVERIFY(radio(dlg, 0)->isChecked());
        QCOMPARE(rows(dlg), QStringList({"GE2|on|3000", "GE4|on|6000", "GE6|off|0", "GE8|off|0"}));
        // Refresh sends nothing with the refused password: it says why instead.
        QTest::mouseClick(dlg->form()->poe_flush_btn, Qt::LeftButton);
        QVERIFY(ConfigDlgFixture::waitIdle());
        QCOMPARE(int(f.fake.requests().size()), 1);
        QCOMPARE(boxes.boxes().size(), 2);
        for (const MsgBoxAnswerer::Box &box : boxes.boxes())
            QCOMPARE(box.text, text);
        QCOMPARE(toasts.count(), 0);
        // The manager holds the credentials as rejected: the status pass does not send them, neither
        // after the window handed its record back.
        QCOMPARE(f.listed().auth.loginState, 2);
        QTest::mouseClick(dlg->form()->close_btn, Qt::LeftButton);
        QTRY_VERIFY(dlg.isNull());
        QCOMPARE(f.listed().auth.loginState, 2);
        f.fake.clearRequests();
        f.manager->deviceStatusAging();
        QVERIFY(f.fake.requests().empty());
        f.fake.clearScripts();
    }

    // The same through the batch dialog: its set is refused once, the dialog stays open with the
    // operator's choice, and the page is not read again.
    void refusedCredentialsInTheDialogAreSentOnce()
    {
        QPointer<CConfigDlg> dlg = openPoePage();
        QVERIFY(dlg);
        MsgBoxAnswerer boxes;
        QTest::mouseClick(table(dlg)->cellWidget(1, 0)->findChild<QCheckBox *>("checkbox_item"), Qt::LeftButton);
        ConfigDlgFixture::inSubDialog<CPoeConfDlg>(dlg->form()->poe_btn, [&](CPoeConfDlg *sub) {
            f.fake.setPassword("changed-elsewhere");
            f.fake.clearRequests();
            ConfigDlgFixture::clickIndicator(sub->findChild<QRadioButton *>("poe_radio"));
            QTest::mouseClick(sub->findChild<QToolButton *>("ok_btn"), Qt::LeftButton);
            QVERIFY(ConfigDlgFixture::waitIdle());
            QCOMPARE(QApplication::activeModalWidget(), sub);
        });
        QVERIFY(ConfigDlgFixture::waitIdle());
        QCOMPARE(int(f.fake.requests().size()), 1);
        QCOMPARE(int(f.fake.requestsTo("Device/SetPoe").size()), 1);
        QCOMPARE(boxes.boxes().size(), 1);
        QCOMPARE(boxes.boxes()[0].text, QString("127.0.0.11 拒绝了保存的用户名或密码（密码可能已在别处修改）。现在登录吗？"));
        QCOMPARE(rows(dlg), QStringList({"GE2|on|3000", "GE4|on|6000", "GE6|off|0", "GE8|off|0"}));
        // The dialog handed them back as rejected: the status pass does not send them.
        QCOMPARE(f.listed().auth.loginState, 2);
        f.manager->deviceStatusAging();
        QCOMPARE(int(f.fake.requests().size()), 1);
    }

    void batchWithoutSelectionAsksForPorts()
    {
        QPointer<CConfigDlg> dlg = openPoePage();
        QVERIFY(dlg);
        MsgBoxAnswerer boxes;
        QTest::mouseClick(dlg->form()->poe_btn, Qt::LeftButton);
        QCOMPARE(boxes.boxes().size(), 1);
        QCOMPARE(boxes.boxes().first().text, QString("请选择端口"));
        QVERIFY(f.fake.requestsTo("Device/SetPoe").empty());
    }

    // The two chosen ports differ: the switch shows "unchanged" until it is switched, and turns on, off
    // and unchanged again with each click, as a partly checked box does; unchanged sends nothing.
    void batchSwitchesTheCheckedPorts_data()
    {
        QTest::addColumn<int>("clicks");
        QTest::addColumn<bool>("refused");
        QTest::newRow("on") << 1 << false;
        QTest::newRow("off") << 2 << false;
        QTest::newRow("unchanged again") << 3 << false;
        QTest::newRow("unchanged, then on") << 4 << false;
        QTest::newRow("refused") << 1 << true;
    }
    void batchSwitchesTheCheckedPorts()
    {
        QFETCH(int, clicks);
        QFETCH(bool, refused);
        QPointer<CConfigDlg> dlg = openPoePage();
        QVERIFY(dlg);
        // Ports 4 and 8 checked (port 4 on, port 8 off).
        auto check = [&](int row) {
            QTest::mouseClick(table(dlg)->cellWidget(row, 0)->findChild<QCheckBox *>("checkbox_item"), Qt::LeftButton);
        };
        check(1);
        check(3);
        if (refused)
            f.fake.script("Device/SetPoe", FakeReply::withCode(60002));
        // 0: unchanged, 1: on, 2: off.
        const int state = clicks % 3;
        ConfigDlgFixture::inSubDialog<CPoeConfDlg>(dlg->form()->poe_btn, [&](CPoeConfDlg *sub) {
            QCOMPARE(sub->findChild<QLabel *>("selected_lbl")->text(), QString("已选2"));
            QCOMPARE(sub->findChild<QLabel *>("title_lbl")->text(), QString("批量配置"));
            auto *on = sub->findChild<QRadioButton *>("poe_radio");
            QVERIFY(!on->isChecked());
            QCOMPARE(on->text(), QString("不变"));
            const QString unchangedLook = on->styleSheet();
            for (int click = 0; click < clicks; ++click)
                ConfigDlgFixture::clickIndicator(on);
            QCOMPARE(on->isChecked(), state == 1);
            QCOMPARE(on->text(), state == 0 ? QString("不变") : QString());
            QCOMPARE(on->styleSheet() == unchangedLook, state == 0);
            QTest::mouseClick(sub->findChild<QToolButton *>("ok_btn"), Qt::LeftButton);
        });
        const auto sets = f.fake.requestsTo("Device/SetPoe");
        if (state == 0) {
            QVERIFY(sets.empty());
            QCOMPARE(supplied(4), true);
            QCOMPARE(supplied(8), false);
            return;
        }
        const bool supply = state == 1;
        QCOMPARE(int(sets.size()), 1);
        QCOMPARE(ConfigDlgFixture::bodyOf(sets.back()),
                 std::string(supply ? R"({"PortIdList":[4,8],"IsPoe":1})" : R"({"PortIdList":[4,8],"IsPoe":0})"));
        // The page reloads whatever happened: the switch's state, every check cleared.
        const bool expect8 = refused ? false : supply;
        const bool expect4 = refused ? true : supply;
        QCOMPARE(supplied(8), expect8);
        QCOMPARE(radio(dlg, 3)->isChecked(), expect8);
        QCOMPARE(radio(dlg, 1)->isChecked(), expect4);
        QVERIFY(!table(dlg)->cellWidget(1, 0)->findChild<QCheckBox *>("checkbox_item")->isChecked());
    }

    // A reload that fails keeps the rows it had and says so with the failure toast, once per operation:
    // after an explicit refresh, or after a change the switch took; a refused change has shown its own
    // toast, and a cancelled dialog changed nothing.
    void failedReloadShowsOneToast_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("toasts");
        QTest::newRow("refresh") << "refresh" << 1;
        QTest::newRow("dialog applied") << "applied" << 1;
        QTest::newRow("dialog refused") << "refused" << 1;
        QTest::newRow("dialog cancelled") << "cancelled" << 0;
    }
    void failedReloadShowsOneToast()
    {
        QFETCH(QString, operation);
        QFETCH(int, toasts);
        QPointer<CConfigDlg> dlg = openPoePage();
        QVERIFY(dlg);
        const QStringList before = rows(dlg);
        f.fake.script("Device/PoeInfo", FakeReply::withCode(60002));
        if (operation == "refused")
            f.fake.script("Device/SetPoe", FakeReply::withCode(60002));
        ToastCounter counter;
        if (operation == "refresh") {
            QTest::mouseClick(dlg->form()->poe_flush_btn, Qt::LeftButton);
            QVERIFY(ConfigDlgFixture::waitIdle());
        } else {
            QTest::mouseClick(table(dlg)->cellWidget(0, 0)->findChild<QCheckBox *>("checkbox_item"), Qt::LeftButton);
            ConfigDlgFixture::inSubDialog<CPoeConfDlg>(dlg->form()->poe_btn, [&](CPoeConfDlg *sub) {
                ConfigDlgFixture::clickIndicator(sub->findChild<QRadioButton *>("poe_radio"));
                if (operation != "cancelled")
                    QTest::mouseClick(sub->findChild<QToolButton *>("ok_btn"), Qt::LeftButton);
            });
        }
        QCOMPARE(f.fake.requestsTo("Device/PoeInfo").size(), size_t(2));
        QCOMPARE(counter.count(), toasts);
        QCOMPARE(rows(dlg), before);
    }

    // A refused change closes the dialog; its toast stays over the configuration window, not in a
    // corner of the screen.
    void refusedChangeToastOverTheWindow()
    {
        QPointer<CConfigDlg> dlg = openPoePage();
        QVERIFY(dlg);
        dlg->move(60, 40);
        f.fake.script("Device/SetPoe", FakeReply::withCode(60002));
        // Toasts of earlier cases may still be fading out.
        const QWidgetList before = QApplication::topLevelWidgets();
        QTest::mouseClick(table(dlg)->cellWidget(0, 0)->findChild<QCheckBox *>("checkbox_item"), Qt::LeftButton);
        ConfigDlgFixture::inSubDialog<CPoeConfDlg>(dlg->form()->poe_btn, [&](CPoeConfDlg *sub) {
            ConfigDlgFixture::clickIndicator(sub->findChild<QRadioButton *>("poe_radio"));
            QTest::mouseClick(sub->findChild<QToolButton *>("ok_btn"), Qt::LeftButton);
        });
        QWidgetList toasts;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("failureToast") && w->isVisible() && !before.contains(w))
                toasts << w;
        QCOMPARE(toasts.size(), 1);
        QWidget *toast = toasts.first();
        const QPoint offset = toast->frameGeometry().center() - dlg->frameGeometry().center();
        QVERIFY2(offset.manhattanLength() <= 2,
                 qPrintable(QStringLiteral("toast at %1,%2").arg(toast->x()).arg(toast->y())));
    }

    void cancelledBatchSendsNothingAndClearsChecks()
    {
        QPointer<CConfigDlg> dlg = openPoePage();
        QVERIFY(dlg);
        QTest::mouseClick(table(dlg)->cellWidget(0, 0)->findChild<QCheckBox *>("checkbox_item"), Qt::LeftButton);
        ConfigDlgFixture::inSubDialog<CPoeConfDlg>(dlg->form()->poe_btn, [](CPoeConfDlg *) {});
        QVERIFY(f.fake.requestsTo("Device/SetPoe").empty());
        QVERIFY(!table(dlg)->cellWidget(0, 0)->findChild<QCheckBox *>("checkbox_item")->isChecked());
    }

    void noPoePorts()
    {
        f.fake.editState([](FakeSwitchState &s) {
            for (FakePort &p : s.ports)
                p.isPoeSupport = 0;
        });
        QPointer<CConfigDlg> dlg = openPoePage();
        QVERIFY(dlg);
        QCOMPARE(dlg->form()->devpower_lbl->text(), QString("整机功率: 1200mw"));
        QCOMPARE(table(dlg)->rowCount(), 1);  // the no-data row
        MsgBoxAnswerer boxes;
        QTest::mouseClick(dlg->form()->poe_btn, Qt::LeftButton);
        QCOMPARE(boxes.boxes().size(), 1);
    }
};

QTEST_MAIN(TestConfigPoe)
#include "tst_configpoe.moc"
