// The locked-address page against the fake switch: the switch's list, unlocking the checked addresses,
// one row's address or all of them, confirmations, refusals, and the list the reload shows afterwards.
#include "configdlgfixture.h"

#include "common/checkboxheaderview.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableWidget>
#include <QTranslator>

#include <boost/json.hpp>

// Each test starts from a reset fake switch holding m_locked (see init), opens the locked-address
// page, drives it with clicks, and checks the unlock requests the switch got, the message boxes
// asked, and the rows the reload shows.
class TestConfigSafe : public QObject
{
    Q_OBJECT
    ConfigDlgFixture f;
    const std::vector<std::string> m_locked{"10.0.0.5", "192.168.1.20", "10.0.0.7", "192.168.1.21"};

    CConfigDlg *openSafePage() { return f.openPage(PAGE_SAFE); }
    static QTableWidget *table(CConfigDlg *dlg) { return dlg->findChild<QTableWidget *>("m_safeTable"); }
    static QCheckBox *box(CConfigDlg *dlg, int row)
    {
        // Column 0 holds a widget that wraps the row's check box; a row with no cell widget gives
        // nullptr.
        QWidget *cell = table(dlg)->cellWidget(row, 0);
        return cell ? cell->findChild<QCheckBox *>("checkbox_item") : nullptr;
    }
    static QStringList shown(CConfigDlg *dlg)
    {
        QStringList out;
        QTableWidget *t = table(dlg);
        // Rows without a column-1 item are skipped, so the single no-data row of an empty page
        // leaves the result empty.
        for (int r = 0; r < t->rowCount(); ++r) {
            if (t->item(r, 1))
                out << t->item(r, 1)->text();
        }
        return out;
    }
    static void clickHeaderBox(CConfigDlg *dlg)
    {
        QHeaderView *header = table(dlg)->horizontalHeader();
        // The header's check-all box sits over the first section, so the click lands at x 20,
        // halfway down the header.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(20, header->height() / 2));
    }
    static void clickAndWait(QAbstractButton *button)
    {
        QTest::mouseClick(button, Qt::LeftButton);
        // The wait lets the request, the answer and the page's reload finish before anything is
        // asserted. A QVERIFY here only returns from this helper; the failure is still recorded
        // against the test.
        QVERIFY(ConfigDlgFixture::waitIdle());
    }
    // The bodies of the unlock requests the switch received.
    std::vector<std::string> unlocks() const
    {
        std::vector<std::string> out;
        for (const FakeRequest &r : f.fake.requestsTo("System/IpUnlock"))
            out.push_back(boost::json::serialize(boost::json::parse(r.body)));
        return out;
    }

private slots:
    void initTestCase()
    {
        QString why;
        // Without the fake switch, every test is skipped and the reason is reported.
        if (!f.start(&why))
            QSKIP(qPrintable(why));
    }
    void init()
    {
        QVERIFY(f.reset());
        f.fake.editState([this](FakeSwitchState &s) { s.lockedIps = m_locked; });
    }
    // Removing the windows makes each test open a fresh dialog.
    void cleanup() { ConfigDlgFixture::deleteWindows(); }

    void showsTheLockedAddresses()
    {
        QPointer<CConfigDlg> dlg = openSafePage();
        QVERIFY(dlg);
        QCOMPARE(shown(dlg), QStringList({"10.0.0.5", "192.168.1.20", "10.0.0.7", "192.168.1.21"}));
        // Column 2 of each row holds that row's own unlock button.
        auto *rowButton = table(dlg)->cellWidget(1, 2)->findChild<QToolButton *>();
        QVERIFY(rowButton);
        QCOMPARE(rowButton->toolTip(), QString("解锁设备"));
        ConfigDlgFixture::saveScreenshot(dlg, "configdlg-safe");
    }

    // The checked addresses in the order they were checked; the reload shows what the switch still has.
    void unlockCheckedRemovesThemFromTheList()
    {
        QPointer<CConfigDlg> dlg = openSafePage();
        QVERIFY(dlg);
        QTest::mouseClick(box(dlg, 2), Qt::LeftButton);
        QTest::mouseClick(box(dlg, 0), Qt::LeftButton);
        MsgBoxAnswerer boxes;
        clickAndWait(dlg->form()->unlock_btn);
        QCOMPARE(unlocks(), std::vector<std::string>({R"({"IsAll":0,"IpList":["10.0.0.7","10.0.0.5"]})"}));
        // The confirmation (type 0) comes first and the success note second; accepting the
        // confirmation lets the request go out.
        QCOMPARE(boxes.boxes().size(), 2);
        QCOMPARE(boxes.boxes()[0].type, 0);
        QCOMPARE(boxes.boxes()[0].title, QString("解锁设备"));
        QCOMPARE(boxes.boxes()[0].text, QString("解锁 10.0.0.7、10.0.0.5？"));
        QCOMPARE(boxes.boxes()[1].title, QString("提示"));
        QCOMPARE(boxes.boxes()[1].text, QString("解锁成功!"));
        // The reload shows what the switch kept, still in row order.
        QCOMPARE(shown(dlg), QStringList({"192.168.1.20", "192.168.1.21"}));
        // The two rows left are now rows 0 and 1, and the reload leaves them unchecked.
        QVERIFY(!box(dlg, 0)->isChecked() && !box(dlg, 1)->isChecked());
    }

    // The question names the addresses it unlocks, in the order they were checked; a long choice names
    // the first three and the count. Asked in the language in force.
    void unlockQuestionNamesTheAddresses_data()
    {
        QTest::addColumn<bool>("english");
        QTest::addColumn<QList<int>>("checked");  // rows checked in this order; empty: row 1's own button
        QTest::addColumn<QString>("question");
        QTest::newRow("one from its row") << false << QList<int>{} << "解锁 192.168.1.20？";
        QTest::newRow("one checked") << false << QList<int>{3} << "解锁 192.168.1.21？";
        QTest::newRow("three checked") << false << QList<int>{2, 0, 3} << "解锁 10.0.0.7、10.0.0.5、192.168.1.21？";
        // Up to three checked addresses are named in full; four or more name the first three, in
        // check order, and give the count.
        QTest::newRow("four checked") << false << QList<int>{0, 1, 2, 3}
                                      << "解锁 10.0.0.5、192.168.1.20、10.0.0.7 等 4 个地址？";
        QTest::newRow("one from its row, English") << true << QList<int>{} << "Unlock 192.168.1.20?";
        QTest::newRow("two checked, English") << true << QList<int>{2, 0} << "Unlock 10.0.0.7, 10.0.0.5?";
        QTest::newRow("four checked, English")
            << true << QList<int>{3, 2, 1, 0} << "Unlock 192.168.1.21, 10.0.0.7, 192.168.1.20 and others (4 addresses)?";
    }
    void unlockQuestionNamesTheAddresses()
    {
        QFETCH(bool, english);
        QFETCH(QList<int>, checked);
        QFETCH(QString, question);
        QTranslator translator;
        if (english) {
            // The English catalogue is loaded from the directory named by ZARN_BIN_DIR; if it
            // cannot be loaded, the row fails.
            QVERIFY(translator.load(qEnvironmentVariable("ZARN_BIN_DIR") + "/lang_En.qm"));
            QCoreApplication::installTranslator(&translator);
        }
        QPointer<CConfigDlg> dlg = openSafePage();
        QVERIFY(dlg);
        for (const int row : checked)
            QTest::mouseClick(box(dlg, row), Qt::LeftButton);
        // The question is rejected, so it is recorded but no unlock is sent (checked at the end).
        MsgBoxAnswerer boxes(QDialog::Rejected);
        // An empty list clicks row 1's own button. The cast gives both branches of the conditional
        // one pointer type.
        clickAndWait(checked.isEmpty() ? table(dlg)->cellWidget(1, 2)->findChild<QToolButton *>()
                                       : static_cast<QAbstractButton *>(dlg->form()->unlock_btn));
        // Removed as soon as the question has been asked, so the next data row starts in the
        // default language.
        QCoreApplication::removeTranslator(&translator);
        QCOMPARE(boxes.boxes().size(), 1);
        QCOMPARE(boxes.boxes()[0].text, question);
        QVERIFY(unlocks().empty());
    }

    void unlockOneFromItsRow()
    {
        QPointer<CConfigDlg> dlg = openSafePage();
        QVERIFY(dlg);
        // Row 3's button sends only its own address. The reload clears row 0's check.
        QTest::mouseClick(box(dlg, 0), Qt::LeftButton);   // a check elsewhere does not matter
        MsgBoxAnswerer boxes;
        clickAndWait(table(dlg)->cellWidget(3, 2)->findChild<QToolButton *>());
        QCOMPARE(unlocks(), std::vector<std::string>({R"({"IsAll":0,"IpList":["192.168.1.21"]})"}));
        QCOMPARE(boxes.boxes().last().text, QString("解锁成功!"));
        QCOMPARE(shown(dlg), QStringList({"10.0.0.5", "192.168.1.20", "10.0.0.7"}));
        QVERIFY(!box(dlg, 0)->isChecked());
    }

    // Every row is sent, those the search hides too, in row order.
    void unlockAllWithASearchSendsEveryRow()
    {
        QPointer<CConfigDlg> dlg = openSafePage();
        QVERIFY(dlg);
        // The search hides the rows that do not contain "192.": row 0 is hidden and row 1 is
        // shown.
        QTest::keyClicks(dlg->form()->lock_line, "192.");
        QVERIFY(table(dlg)->isRowHidden(0));
        QVERIFY(!table(dlg)->isRowHidden(1));
        MsgBoxAnswerer boxes;
        clickAndWait(dlg->form()->unlockall_btn);
        QCOMPARE(boxes.boxes()[0].text, QString("确认要解锁所有IP地址吗？"));
        // IsAll is 1, and the list carries every row, hidden ones included.
        QCOMPARE(unlocks(), std::vector<std::string>(
                                {R"({"IsAll":1,"IpList":["10.0.0.5","192.168.1.20","10.0.0.7","192.168.1.21"]})"}));
        QCOMPARE(boxes.boxes().last().text, QString("解锁所有IP成功!"));
        QVERIFY(f.fake.state().lockedIps.empty());
        QCOMPARE(table(dlg)->rowCount(), 1);   // the no-data row
        QVERIFY(shown(dlg).isEmpty());
    }

    void headerChecksAllInRowOrder()
    {
        QPointer<CConfigDlg> dlg = openSafePage();
        QVERIFY(dlg);
        // Checking and unchecking row 3 first leaves no trace. The header then checks every row,
        // and the request lists them in row order, not in click order.
        QTest::mouseClick(box(dlg, 3), Qt::LeftButton);
        QTest::mouseClick(box(dlg, 3), Qt::LeftButton);
        clickHeaderBox(dlg);
        QVERIFY(box(dlg, 0)->isChecked() && box(dlg, 3)->isChecked());
        MsgBoxAnswerer boxes;
        clickAndWait(dlg->form()->unlock_btn);
        QCOMPARE(unlocks(), std::vector<std::string>(
                                {R"({"IsAll":0,"IpList":["10.0.0.5","192.168.1.20","10.0.0.7","192.168.1.21"]})"}));
    }

    // A refused unlock says so; the reload shows the list the switch kept.
    void refusedUnlockIsReported()
    {
        QPointer<CConfigDlg> dlg = openSafePage();
        QVERIFY(dlg);
        // The switch answers the unlock with code 60002. The page reports failure, the reload
        // still shows all four rows, and the check is cleared.
        f.fake.script("System/IpUnlock", FakeReply::withCode(60002));
        QTest::mouseClick(box(dlg, 1), Qt::LeftButton);
        MsgBoxAnswerer boxes;
        clickAndWait(dlg->form()->unlock_btn);
        QCOMPARE(boxes.boxes().size(), 2);
        QCOMPARE(boxes.boxes()[1].text, QString("解锁失败!"));
        QCOMPARE(shown(dlg).size(), 4);
        QVERIFY(!box(dlg, 1)->isChecked());
    }

    void cancelledConfirmationClearsChecksAndReloads()
    {
        QPointer<CConfigDlg> dlg = openSafePage();
        QVERIFY(dlg);
        QTest::mouseClick(box(dlg, 1), Qt::LeftButton);
        // Another client got locked meanwhile: the reload shows it.
        f.fake.editState([](FakeSwitchState &s) { s.lockedIps.push_back("172.16.0.9"); });
        // Clearing the log makes the next count see only the reload that follows the rejected
        // question.
        f.fake.clearRequests();
        MsgBoxAnswerer boxes(QDialog::Rejected);
        clickAndWait(dlg->form()->unlock_btn);
        QCOMPARE(boxes.boxes().size(), 1);
        QVERIFY(unlocks().empty());
        // A rejected question still reloads the list from System/IpLock, so the address locked
        // meanwhile appears as a fifth row.
        QCOMPARE(f.fake.requestsTo("System/IpLock").size(), size_t(1));
        QCOMPARE(shown(dlg).size(), 5);
        for (int r = 0; r < 5; ++r)
            QVERIFY(!box(dlg, r)->isChecked());
        boxes.clear();
        boxes.setAnswer(QDialog::Accepted);
        // With nothing checked, the prompt comes up before any request, so there is nothing to
        // wait for.
        QTest::mouseClick(dlg->form()->unlock_btn, Qt::LeftButton);
        QCOMPARE(boxes.boxes().size(), 1);
        QCOMPARE(boxes.boxes()[0].text, QString("请选择要解锁的IP地址!"));
    }

    void leavingThePageForgetsTheChecks()
    {
        QPointer<CConfigDlg> dlg = openSafePage();
        QVERIFY(dlg);
        QTest::mouseClick(box(dlg, 0), Qt::LeftButton);
        // Leaving the page and coming back rebuilds it, so row 0's check is gone.
        ConfigDlgFixture::click(dlg, ConfigDlgFixture::treeItem(dlg, PAGE_MAINTAIN));
        ConfigDlgFixture::click(dlg, ConfigDlgFixture::treeItem(dlg, PAGE_SAFE));
        QVERIFY(!box(dlg, 0)->isChecked());
        MsgBoxAnswerer boxes;
        QTest::mouseClick(dlg->form()->unlock_btn, Qt::LeftButton);
        QCOMPARE(boxes.boxes().size(), 1);
        QCOMPARE(boxes.boxes()[0].title, QString("提示"));
        QCOMPARE(boxes.boxes()[0].text, QString("请选择要解锁的IP地址!"));
        QVERIFY(unlocks().empty());
    }

    void emptyPageHasNothingToUnlock()
    {
        // The switch holds no locked addresses, so the page shows only the no-data row.
        f.fake.editState([](FakeSwitchState &s) { s.lockedIps.clear(); });
        QPointer<CConfigDlg> dlg = openSafePage();
        QVERIFY(dlg);
        QCOMPARE(table(dlg)->rowCount(), 1);
        MsgBoxAnswerer boxes;
        QTest::mouseClick(dlg->form()->unlockall_btn, Qt::LeftButton);
        QCOMPARE(boxes.boxes().size(), 1);
        QCOMPARE(boxes.boxes()[0].text, QString("当前没有锁定的IP地址!"));
        // The header's box on an empty page selects nothing.
        clickHeaderBox(dlg);
        boxes.clear();
        QTest::mouseClick(dlg->form()->unlock_btn, Qt::LeftButton);
        QCOMPARE(boxes.boxes().size(), 1);
        QCOMPARE(boxes.boxes()[0].text, QString("请选择要解锁的IP地址!"));
        QVERIFY(unlocks().empty());
    }
};

QTEST_MAIN(TestConfigSafe)
#include "tst_configsafe.moc"
