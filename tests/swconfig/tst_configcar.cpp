// The rate-limit page against the stateful fake switch: limits in Mbps as the switch holds them, the
// row's edit button on its own port, the batch dialog's ranges by port type, a direction left off sent
// as 0, refusals shown, and limits that round trip.
#include "configdlgfixture.h"

#include "swconfig/carconfdlg.h"
#include "swconfig/requestgate.h"
#include "ui_sysconfdialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTableWidget>
#include <QToolButton>

#include <boost/json.hpp>

namespace {

struct Direction
{
    QCheckBox *check;
    QLineEdit *edit;
};

Direction direction(CCarConfDlg *sub, bool ingress)
{
    const QList<QCheckBox *> checks = sub->findChildren<QCheckBox *>("conf_chkbox");
    return {checks.value(ingress ? 0 : 1), sub->findChild<QLineEdit *>(ingress ? "rxrate_edit" : "txrate_edit")};
}

// Where the operator clicks a check box: its indicator.
void clickBox(QCheckBox *box)
{
    QStyleOptionButton option;
    option.initFrom(box);
    const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    QTest::mouseClick(box, Qt::LeftButton, {}, indicator.center());
}

// Switches the direction on (a click on its box) and types the rate.
void enter(CCarConfDlg *sub, bool ingress, const QString &rate)
{
    const Direction d = direction(sub, ingress);
    // A direction the chosen ports differ in starts partly checked: on is the next click.
    while (d.check->checkState() != Qt::Checked)
        clickBox(d.check);
    QVERIFY(d.edit->isEnabled());
    d.edit->clear();
    QTest::keyClicks(d.edit, rate);
}

void clickOk(CCarConfDlg *sub)
{
    QTest::mouseClick(sub->findChild<QToolButton *>("ok_btn"), Qt::LeftButton);
    QVERIFY(ConfigDlgFixture::waitIdle());
}

} // namespace

class TestConfigCar : public QObject
{
    Q_OBJECT
    ConfigDlgFixture f;

    CConfigDlg *openCarPage() { return f.openPage(PAGE_CAR); }
    static QTableWidget *table(CConfigDlg *dlg) { return dlg->findChild<QTableWidget *>("m_carTable"); }
    static QString row(CConfigDlg *dlg, int r)
    {
        QTableWidget *t = table(dlg);
        return t->item(r, 1)->text() + "|" + t->item(r, 2)->text() + "|" + t->item(r, 3)->text();
    }
    static void check(CConfigDlg *dlg, int row)
    {
        QTest::mouseClick(table(dlg)->cellWidget(row, 0)->findChild<QCheckBox *>("checkbox_item"), Qt::LeftButton);
    }
    static QToolButton *editButton(CConfigDlg *dlg, int row)
    {
        return table(dlg)->cellWidget(row, 4)->findChild<QToolButton *>("edit_btn");
    }
    std::pair<int, int> limits(int port) const
    {
        const FakePort &p = const_cast<ConfigDlgFixture &>(f).fake.state().ports[size_t(port - 1)];
        return {p.rxCar, p.txCar};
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
        f.fake.editState([](FakeSwitchState &s) {
            s.ports[0].txCar = 20;
            s.ports[2].rxCar = 300;
            s.ports[2].txCar = 150;
        });
    }
    void cleanup() { ConfigDlgFixture::deleteWindows(); }

    void showsEveryPortsLimits()
    {
        QPointer<CConfigDlg> dlg = openCarPage();
        QVERIFY(dlg);
        QCOMPARE(table(dlg)->rowCount(), 8);
        QCOMPARE(row(dlg, 0), QString("GE1|不限制|20"));
        QCOMPARE(row(dlg, 1), QString("GE2|不限制|不限制"));
        QCOMPARE(row(dlg, 2), QString("GE3|300|150"));
        QCOMPARE(editButton(dlg, 0)->toolTip(), QString("配置端口限速"));
        ConfigDlgFixture::saveScreenshot(dlg, "configdlg-car");
    }

    // Rows GE1 and GE2 checked, then GE3's edit button: the dialog is for GE3 alone, preloaded with its
    // limits, and only GE3 changes.
    void editButtonActsOnItsOwnRow()
    {
        QPointer<CConfigDlg> dlg = openCarPage();
        QVERIFY(dlg);
        check(dlg, 0);
        check(dlg, 1);
        ConfigDlgFixture::inSubDialog<CCarConfDlg>(editButton(dlg, 2), [&](CCarConfDlg *sub) {
            QCOMPARE(sub->findChild<QLabel *>("title_lbl")->text(), QString("配置端口：GE3"));
            QCOMPARE(sub->findChild<QLabel *>("selected_lbl")->text(), QString("已选1"));
            const Direction rx = direction(sub, true);
            const Direction tx = direction(sub, false);
            QVERIFY(rx.check->isChecked());
            QCOMPARE(rx.edit->text(), QString("300"));
            QVERIFY(tx.check->isChecked());
            QCOMPARE(tx.edit->text(), QString("150"));
            enter(sub, true, "400");
            clickOk(sub);
        });
        const auto sets = f.fake.requestsTo("Qos/SetPortCar");
        QCOMPARE(int(sets.size()), 1);
        QCOMPARE(ConfigDlgFixture::bodyOf(sets[0]),
                 std::string(R"({"PortIdList":[3],"IsRxEnable":1,"IsTxEnable":1,"RxRate":400,"TxRate":150})"));
        QCOMPARE(limits(1), std::make_pair(0, 20));
        QCOMPARE(limits(3), std::make_pair(400, 150));
        QCOMPARE(row(dlg, 2), QString("GE3|400|150"));
    }

    // The switch refused the saved pair for the port list the window reads at opening, and the window
    // went on after a login the operator typed: the dialog reads the map again before it opens (and the
    // map is kept for the next one); when that fails too, nothing opens and the failure toast shows,
    // instead of a dialog that refuses every port.
    void portMapReadAgainBeforeTheDialog_data()
    {
        QTest::addColumn<bool>("againFails");
        QTest::newRow("read again") << false;
        QTest::newRow("read again fails") << true;
    }
    void portMapReadAgainBeforeTheDialog()
    {
        QFETCH(bool, againFails);
        MsgBoxAnswerer boxes;
        f.fake.setPassword("other999");
        f.fake.logoutAll();
        int offers = 0;
        const LoginOffer previous = setLoginOffer([this, &offers](const QString &ip, const QString &) {
            ++offers;
            return f.manager->reloginDevice(ip.toStdString(), "admin", md5Hex("other999")) == 0;
        });
        auto restore = qScopeGuard([&] { setLoginOffer(previous); });
        QPointer<CConfigDlg> dlg = openCarPage();
        QVERIFY(dlg);
        QCOMPARE(offers, 1);
        QVERIFY(dlg->portMap().empty());
        f.fake.clearRequests();
        if (againFails)
            f.fake.script("Device/PortList", FakeReply::withCode(60002));
        ToastCounter toasts;
        if (againFails) {
            SubDialogCanceller<CCarConfDlg> canceller;
            QTest::mouseClick(editButton(dlg, 0), Qt::LeftButton);
            QVERIFY(ConfigDlgFixture::waitIdle());
            QVERIFY(!canceller.opened());
            QCOMPARE(toasts.count(), 1);
            QCOMPARE(f.fake.requestsTo("Device/PortList").size(), size_t(1));
            QVERIFY(dlg);
            return;
        }
        ConfigDlgFixture::inSubDialog<CCarConfDlg>(editButton(dlg, 0), [&](CCarConfDlg *sub) {
            enter(sub, true, "400");
            clickOk(sub);
        });
        const auto sets = f.fake.requestsTo("Qos/SetPortCar");
        QCOMPARE(int(sets.size()), 1);
        QCOMPARE(ConfigDlgFixture::bodyOf(sets[0]),
                 std::string(R"({"PortIdList":[1],"IsRxEnable":1,"IsTxEnable":1,"RxRate":400,"TxRate":20})"));
        QCOMPARE(toasts.count(), 0);
        QVERIFY(boxes.boxes().isEmpty());
        QCOMPARE(f.fake.requestsTo("Device/PortList").size(), size_t(1));
        ConfigDlgFixture::inSubDialog<CCarConfDlg>(editButton(dlg, 1), [](CCarConfDlg *) {});
        QCOMPARE(f.fake.requestsTo("Device/PortList").size(), size_t(1));
    }

    // A port without an ingress limit opens with ingress off and its edit disabled.
    void editButtonPreloadsAnUnlimitedDirectionOff()
    {
        QPointer<CConfigDlg> dlg = openCarPage();
        QVERIFY(dlg);
        ConfigDlgFixture::inSubDialog<CCarConfDlg>(editButton(dlg, 0), [&](CCarConfDlg *sub) {
            QCOMPARE(sub->findChild<QLabel *>("title_lbl")->text(), QString("配置端口：GE1"));
            const Direction rx = direction(sub, true);
            const Direction tx = direction(sub, false);
            QVERIFY(!rx.check->isChecked());
            QVERIFY(!rx.edit->isEnabled());
            QVERIFY(tx.check->isChecked());
            QVERIFY(tx.edit->isEnabled());
            QCOMPARE(tx.edit->text(), QString("20"));
            // Unchecking a direction disables its edit again.
            clickBox(tx.check);
            QVERIFY(!tx.edit->isEnabled());
            QVERIFY(tx.edit->isReadOnly());
        });
        QVERIFY(f.fake.requestsTo("Qos/SetPortCar").empty());
    }

    void batchWithoutSelectionAsksForPorts()
    {
        QPointer<CConfigDlg> dlg = openCarPage();
        QVERIFY(dlg);
        MsgBoxAnswerer boxes;
        QTest::mouseClick(dlg->form()->car_btn, Qt::LeftButton);
        QCOMPARE(boxes.boxes().size(), 1);
        QCOMPARE(boxes.boxes()[0].title, QString("警告"));
        QCOMPARE(boxes.boxes()[0].text, QString("请选择要配置的端口"));
    }

    void batchWithOnePortIsPreloaded()
    {
        QPointer<CConfigDlg> dlg = openCarPage();
        QVERIFY(dlg);
        check(dlg, 2);
        ConfigDlgFixture::inSubDialog<CCarConfDlg>(dlg->form()->car_btn, [&](CCarConfDlg *sub) {
            QCOMPARE(direction(sub, true).edit->text(), QString("300"));
            QCOMPARE(direction(sub, false).edit->text(), QString("150"));
        });
    }

    // The highest rate: 1000 Mbps when every chosen port is a gigabit one, else 100. A rate outside the
    // range, or no number, is refused with its direction's message and the edit emptied.
    void ratesByPortType_data()
    {
        QTest::addColumn<QList<int>>("rows");
        QTest::addColumn<bool>("ingress");
        QTest::addColumn<QString>("rate");
        QTest::addColumn<QString>("range");
        QTest::addColumn<bool>("accepted");
        const QList<int> gigabit{0, 1};
        const QList<int> mixed{0, 1, 3};  // the fourth port is a fast Ethernet one, "FE4"
        QTest::newRow("GE 1000 in") << gigabit << true << "1000" << "1~1000(Mbps)" << true;
        QTest::newRow("GE 1001 in") << gigabit << true << "1001" << "1~1000(Mbps)" << false;
        QTest::newRow("GE 1000 out") << gigabit << false << "1000" << "1~1000(Mbps)" << true;
        QTest::newRow("GE 1 out") << gigabit << false << "1" << "1~1000(Mbps)" << true;
        QTest::newRow("GE 0 out") << gigabit << false << "0" << "1~1000(Mbps)" << false;
        QTest::newRow("mixed 100 in") << mixed << true << "100" << "1~100(Mbps)" << true;
        QTest::newRow("mixed 101 in") << mixed << true << "101" << "1~100(Mbps)" << false;
        QTest::newRow("mixed 101 out") << mixed << false << "101" << "1~100(Mbps)" << false;
        QTest::newRow("no number") << gigabit << true << "abc" << "1~1000(Mbps)" << false;
    }
    void ratesByPortType()
    {
        QFETCH(QList<int>, rows);
        QFETCH(bool, ingress);
        QFETCH(QString, rate);
        QFETCH(QString, range);
        QFETCH(bool, accepted);
        f.fake.editState([](FakeSwitchState &s) { s.ports[3].name = "FE4"; });
        QPointer<CConfigDlg> dlg = openCarPage();
        QVERIFY(dlg);
        for (int r : rows)
            check(dlg, r);
        MsgBoxAnswerer boxes;
        ConfigDlgFixture::inSubDialog<CCarConfDlg>(dlg->form()->car_btn, [&](CCarConfDlg *sub) {
            QCOMPARE(sub->findChild<QLabel *>("title_lbl")->text(), QString("批量配置"));
            QCOMPARE(sub->findChild<QLabel *>("selected_lbl")->text(), "已选" + QString::number(rows.size()));
            for (QLabel *label : sub->findChildren<QLabel *>()) {
                if (label->text().contains("Mbps"))
                    QCOMPARE(label->text(), range);
            }
            enter(sub, ingress, rate);
            clickOk(sub);
            if (!accepted) {
                QCOMPARE(QApplication::activeModalWidget(), sub);
                QVERIFY(direction(sub, ingress).edit->text().isEmpty());
            }
        });
        const auto sets = f.fake.requestsTo("Qos/SetPortCar");
        if (!accepted) {
            QCOMPARE(boxes.boxes().size(), 1);
            QCOMPARE(boxes.boxes()[0].text, ingress ? QString("入口速率不合法，请重新输入") : QString("出口速率不合法，请重新输入"));
            QVERIFY(sets.empty());
            return;
        }
        QVERIFY(boxes.boxes().isEmpty());
        // One request per group of ports whose limits come out equal (the other direction is each port's own).
        QVERIFY(!sets.empty());
        for (int r : rows) {
            const std::pair<int, int> l = limits(r + 1);
            QCOMPARE(ingress ? l.first : l.second, rate.toInt());
            // The same rate comes back from the switch to the page.
            QCOMPARE(table(dlg)->item(r, ingress ? 2 : 3)->text(), rate);
        }
    }

    // Both directions off: one request that lifts both limits, with rate 0 beside each IsEnable 0. The two
    // ports differ in both directions, which open partly checked ("unchanged"); clicks go on to off.
    void directionsLeftOffSendZero()
    {
        QPointer<CConfigDlg> dlg = openCarPage();
        QVERIFY(dlg);
        check(dlg, 2);
        check(dlg, 0);
        ConfigDlgFixture::inSubDialog<CCarConfDlg>(dlg->form()->car_btn, [&](CCarConfDlg *sub) {
            for (bool ingress : {true, false}) {
                const Direction d = direction(sub, ingress);
                QCOMPARE(d.check->checkState(), Qt::PartiallyChecked);
                QVERIFY(!d.edit->isEnabled());
                while (d.check->checkState() != Qt::Unchecked)
                    clickBox(d.check);
                QVERIFY(!d.edit->isEnabled());
            }
            clickOk(sub);
        });
        const auto sets = f.fake.requestsTo("Qos/SetPortCar");
        QCOMPARE(int(sets.size()), 1);
        QCOMPARE(ConfigDlgFixture::bodyOf(sets[0]),
                 std::string(R"({"PortIdList":[3,1],"IsRxEnable":0,"IsTxEnable":0,"RxRate":0,"TxRate":0})"));
        QCOMPARE(limits(1), std::make_pair(0, 0));
        QCOMPARE(limits(3), std::make_pair(0, 0));
        QCOMPARE(row(dlg, 2), QString("GE3|不限制|不限制"));
    }

    void refusedSetIsShownAndThePageReloaded()
    {
        QPointer<CConfigDlg> dlg = openCarPage();
        QVERIFY(dlg);
        check(dlg, 1);
        f.fake.script("Qos/SetPortCar", FakeReply::withCode(60002));
        ConfigDlgFixture::inSubDialog<CCarConfDlg>(dlg->form()->car_btn, [&](CCarConfDlg *sub) {
            enter(sub, true, "50");
            clickOk(sub);
            QVERIFY(QApplication::activeModalWidget() != sub);
        });
        QVERIFY(ConfigDlgFixture::toastShown());
        QCOMPARE(limits(2), std::make_pair(0, 0));
        QCOMPARE(row(dlg, 1), QString("GE2|不限制|不限制"));
        QVERIFY(!table(dlg)->cellWidget(1, 0)->findChild<QCheckBox *>("checkbox_item")->isChecked());
    }
};

QTEST_MAIN(TestConfigCar)
#include "tst_configcar.moc"
