// The loopback detection page against the stateful fake switch: what it shows, the per-row switch on
// the row's own port (both ways), a refused change shown and undone, and the batch buttons.
#include "configdlgfixture.h"

#include <QCheckBox>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTableWidget>
#include <QToolButton>

#include <boost/json.hpp>

namespace {
// Four ports listed out of id order, detection on for ports 3 and 7.
void fourPorts(FakeSwitchState &s)
{
    std::vector<FakePort> ports;
    for (uint32_t id : {1u, 3u, 5u, 7u}) {
        // Copies the reset state's port, which assumes at least seven ports are held with port id
        // at index id - 1.
        FakePort p = s.ports[id - 1];
        // Ports 3 and 7 get detection on (1) and ports 1 and 5 get it off (0), whatever the reset
        // state held.
        p.loopbackEnabled = id == 3 || id == 7 ? 1 : 0;
        ports.push_back(p);
    }
    // Without the swap the list would be in id order, and the page's rows could not show whether
    // it keeps the switch's order or sorts by id.
    std::swap(ports[2], ports[3]);  // 1, 3, 7, 5
    // Replaces the whole list, so the switch has these four ports and no others.
    s.ports = ports;
}
} // namespace

// Shares one fixture for all cases: it is started once in initTestCase, reset and given the four
// ports before each case, and its windows and toasts are removed after each case.
class TestConfigStp : public QObject
{
    Q_OBJECT
    ConfigDlgFixture f;

    CConfigDlg *openStpPage() { return f.openPage(PAGE_STP); }
    // These helpers look widgets up by object name and dereference at once, so a renamed widget
    // crashes the case instead of failing it.
    static QTableWidget *table(CConfigDlg *dlg) { return dlg->findChild<QTableWidget *>("m_stpTable"); }
    static QRadioButton *radio(CConfigDlg *dlg, int row)
    {
        // Column 2 holds the detection radio inside a cell widget; the row index is the table row,
        // not the port id.
        return table(dlg)->cellWidget(row, 2)->findChild<QRadioButton *>("stp_radio_btn");
    }
    static QCheckBox *check(CConfigDlg *dlg, int row)
    {
        return table(dlg)->cellWidget(row, 0)->findChild<QCheckBox *>("checkbox_item");
    }
    static QStringList rows(CConfigDlg *dlg)
    {
        QStringList out;
        for (int r = 0; r < table(dlg)->rowCount(); ++r)
            out << table(dlg)->item(r, 1)->text() + "|" + (radio(dlg, r)->isChecked() ? "on" : "off");
        return out;
    }
    // Reads the fake switch's state, not the page, so it shows what was really applied; a port the
    // switch lacks counts as off.
    bool detecting(uint32_t port) const
    {
        for (const FakePort &p : f.fake.state().ports) {
            if (p.id == port)
                return p.loopbackEnabled != 0;
        }
        return false;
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
        // Must follow the reset, which would otherwise undo the four-port list.
        f.fake.editState(fourPorts);
    }
    void cleanup()
    {
        ConfigDlgFixture::deleteWindows();
        // A toast lives for a second and a half: the next case must not see it.
        for (QWidget *w : QApplication::topLevelWidgets()) {
            // Only toasts are matched by name; other top-level widgets are left to deleteWindows.
            if (w->objectName() == "failureToast")
                delete w;
        }
    }

    void showsDetectionPerPort()
    {
        QPointer<CConfigDlg> dlg = openStpPage();
        QVERIFY(dlg);
        // The rows follow the switch's order 1, 3, 7, 5, with detection as fourPorts set it.
        QCOMPARE(rows(dlg), QStringList({"GE1|off", "GE3|on", "GE7|on", "GE5|off"}));
        ConfigDlgFixture::saveScreenshot(dlg, "configdlg-stp");
    }

    void rowSwitchSendsTheRowsOwnPortBothWays()
    {
        QPointer<CConfigDlg> dlg = openStpPage();
        QVERIFY(dlg);
        // Drops the page's own load requests, so the counts below see only what the clicks send
        // and the empty reload check at the end holds.
        f.fake.clearRequests();
        // Row 2 is port 7 (on): one click off, one click on again, for that port alone.
        ConfigDlgFixture::clickIndicator(radio(dlg, 2));
        QVERIFY(ConfigDlgFixture::waitIdle());
        auto sets = f.fake.requestsTo("Device/SetLoopbackDetection");
        QCOMPARE(int(sets.size()), 1);
        QCOMPARE(ConfigDlgFixture::bodyOf(sets.back()), std::string(R"({"PortIdList":[7],"IsEnable":0})"));
        QVERIFY(!detecting(7));
        // Port 3 staying on shows the request touched port 7 alone.
        QVERIFY(detecting(3));
        QVERIFY(!radio(dlg, 2)->isChecked());

        ConfigDlgFixture::clickIndicator(radio(dlg, 2));
        QVERIFY(ConfigDlgFixture::waitIdle());
        sets = f.fake.requestsTo("Device/SetLoopbackDetection");
        QCOMPARE(int(sets.size()), 2);
        QCOMPARE(ConfigDlgFixture::bodyOf(sets.back()), std::string(R"({"PortIdList":[7],"IsEnable":1})"));
        QVERIFY(detecting(7));
        // No reload after a row switch.
        QVERIFY(f.fake.requestsTo("Device/LoopbackDetection").empty());
        QVERIFY(!ConfigDlgFixture::toastShown());
    }

    void refusedRowChangeIsShownAndUndone()
    {
        QPointer<CConfigDlg> dlg = openStpPage();
        QVERIFY(dlg);
        // Row 0 is port 1, which is off, so the click asks to turn it on, and the scripted reply
        // refuses that.
        f.fake.script("Device/SetLoopbackDetection", FakeReply::withCode(60002));
        ConfigDlgFixture::clickIndicator(radio(dlg, 0));
        QVERIFY(ConfigDlgFixture::waitIdle());
        QVERIFY(!detecting(1));
        // The radio is set back to off to match the switch, which still has port 1 off.
        QVERIFY(!radio(dlg, 0)->isChecked());
        QVERIFY(ConfigDlgFixture::toastShown());
    }

    void batchWithoutSelectionAsksForPorts()
    {
        QPointer<CConfigDlg> dlg = openStpPage();
        QVERIFY(dlg);
        // Records every message box shown while it lives.
        MsgBoxAnswerer boxes;
        f.fake.clearRequests();
        QTest::mouseClick(dlg->form()->stp_start_btn, Qt::LeftButton);
        QCOMPARE(boxes.boxes().size(), 1);
        QCOMPARE(boxes.boxes().first().text, QString("请选择端口"));
        // No request of any kind is sent, not only no set.
        QVERIFY(f.fake.requests().empty());
    }

    void batchSwitchesTheCheckedPorts_data()
    {
        QTest::addColumn<bool>("start");
        QTest::addColumn<bool>("all");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QStringList>("after");
        // Rows 0 and 3 are ports 1 and 5, so ports 1 and 5 are sent in row order and all four end
        // up on.
        QTest::newRow("start two") << true << false << false << QString(R"({"PortIdList":[1,5],"IsEnable":1})")
                                   << QStringList({"GE1|on", "GE3|on", "GE7|on", "GE5|on"});
        // Checking the header selects every row, so all ids go out in row order 1, 3, 7, 5.
        QTest::newRow("close all") << false << true << false
                                   << QString(R"({"PortIdList":[1,3,7,5],"IsEnable":0})")
                                   << QStringList({"GE1|off", "GE3|off", "GE7|off", "GE5|off"});
        // The same request is refused, so after the reload the rows show the starting state
        // unchanged.
        QTest::newRow("refused") << true << false << true << QString(R"({"PortIdList":[1,5],"IsEnable":1})")
                                 << QStringList({"GE1|off", "GE3|on", "GE7|on", "GE5|off"});
    }
    void batchSwitchesTheCheckedPorts()
    {
        QFETCH(bool, start);
        QFETCH(bool, all);
        QFETCH(bool, refused);
        QFETCH(QString, body);
        QFETCH(QStringList, after);
        QPointer<CConfigDlg> dlg = openStpPage();
        QVERIFY(dlg);
        if (all) {
            auto *header = table(dlg)->horizontalHeader();
            // Clicks 25 pixels into section 0 at half the header's height, where the case expects
            // the header's check box to react; the loop below confirms all four rows got checked.
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                              QPoint(header->sectionViewportPosition(0) + 25, header->height() / 2));
            for (int r = 0; r < 4; ++r)
                QVERIFY(check(dlg, r)->isChecked());
        } else {
            QTest::mouseClick(check(dlg, 0), Qt::LeftButton);
            QTest::mouseClick(check(dlg, 3), Qt::LeftButton);
        }
        if (refused)
            f.fake.script("Device/SetLoopbackDetection", FakeReply::withCode(60002));
        // Cleared after checking the rows, so only the button's set and the reload that follows
        // are counted.
        f.fake.clearRequests();
        QTest::mouseClick(start ? dlg->form()->stp_start_btn : dlg->form()->stp_close_btn, Qt::LeftButton);
        QVERIFY(ConfigDlgFixture::waitIdle());
        const auto sets = f.fake.requestsTo("Device/SetLoopbackDetection");
        QCOMPARE(int(sets.size()), 1);
        QCOMPARE(QString::fromStdString(ConfigDlgFixture::bodyOf(sets.back())), body);
        QCOMPARE(ConfigDlgFixture::toastShown(), refused);
        // Reloaded whatever happened: the switch's state, every check cleared.
        QCOMPARE(int(f.fake.requestsTo("Device/LoopbackDetection").size()), 1);
        QCOMPARE(rows(dlg), after);
        for (int r = 0; r < 4; ++r)
            QVERIFY(!check(dlg, r)->isChecked());
    }
};

QTEST_MAIN(TestConfigStp)
#include "tst_configstp.moc"
