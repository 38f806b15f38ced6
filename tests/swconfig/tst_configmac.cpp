// The MAC table page against the stateful fake switch: running numbers, the live search over every
// column, and clearing the dynamic entries (confirmed, refused, cancelled).
#include "configdlgfixture.h"

#include <QLineEdit>
#include <QTableWidget>
#include <QToolButton>

namespace {
// Five entries as address, port number and a flag. The second address is lower case so the
// search's handling of case shows. Only the two entries with true (the first and fourth) survive a
// successful clear in clearDynamicEntries, so the flag marks the entries that clearing dynamic
// entries keeps.
void someMacs(FakeSwitchState &s)
{
    s.macTable = {
        {"00:1A:2B:3C:4D:01", 1, true},
        {"00:1a:2b:3c:4d:02", 2, false},
        {"3C:00:00:00:00:03", 3, false},
        {"00:1A:2B:3C:4D:04", 2, true},
        {"AA:BB:CC:DD:EE:05", 8, false},
    };
}
} // namespace

// init resets the fake and seeds it with someMacs before each test, and cleanup deletes every
// window, so no test sees another's entries or dialog.
class TestConfigMac : public QObject
{
    Q_OBJECT
    ConfigDlgFixture f;

    CConfigDlg *openMacPage() { return f.openPage(PAGE_MAC); }
    static QTableWidget *table(CConfigDlg *dlg) { return dlg->findChild<QTableWidget *>("m_macTable"); }
    // Each data row becomes "number|address|port", for example "1|00:1A:2B:3C:4D:01|GE1". The
    // no-data row is always skipped. Hidden rows are skipped only with visibleOnly, so rows(dlg)
    // gives the whole list whatever the search hides.
    static QStringList rows(CConfigDlg *dlg, bool visibleOnly = false)
    {
        QStringList out;
        QTableWidget *t = table(dlg);
        for (int r = 0; r < t->rowCount(); ++r) {
            if ((visibleOnly && t->isRowHidden(r)) || isNoDataRow(t, r))
                continue;
            out << t->item(r, 0)->text() + "|" + t->item(r, 1)->text() + "|" + t->item(r, 2)->text();
        }
        return out;
    }
    // The no-data row is told apart by the object name of the widget in its first cell, not by its
    // text.
    static bool isNoDataRow(QTableWidget *t, int r)
    {
        const QWidget *cell = t->cellWidget(r, 0);
        return cell && cell->objectName() == QLatin1String("nodata_holder");
    }
    // The no-data row in sight.
    static bool showsNoData(CConfigDlg *dlg)
    {
        // The no-data row counts only while it is not hidden; a hidden one shows nothing.
        QTableWidget *t = table(dlg);
        for (int r = 0; r < t->rowCount(); ++r) {
            if (isNoDataRow(t, r) && !t->isRowHidden(r))
                return true;
        }
        return false;
    }
    // The listing expected from someMacs: the running number is the position in the table, port n
    // shows as "GEn", and addresses keep the case they are stored in. The list is built once and
    // returned by reference, so the _data rows can index it.
    static const QStringList &all()
    {
        static const QStringList rows = {"1|00:1A:2B:3C:4D:01|GE1", "2|00:1a:2b:3c:4d:02|GE2",
                                         "3|3C:00:00:00:00:03|GE3", "4|00:1A:2B:3C:4D:04|GE2",
                                         "5|AA:BB:CC:DD:EE:05|GE8"};
        return rows;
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
        f.fake.editState(someMacs);
    }
    void cleanup() { ConfigDlgFixture::deleteWindows(); }

    void listsEntriesWithRunningNumbers()
    {
        QPointer<CConfigDlg> dlg = openMacPage();
        QVERIFY(dlg);
        QCOMPARE(rows(dlg), all());
        QCOMPARE(dlg->form()->mac_line->placeholderText(), QString("请输入"));
        QVERIFY(!showsNoData(dlg));
        ConfigDlgFixture::saveScreenshot(dlg, "configdlg-mac");
    }

    // The fake is emptied before the page opens, so the first load finds nothing: no data row, and
    // the no-data row in sight.
    void emptyTableSaysSo()
    {
        f.fake.editState([](FakeSwitchState &s) { s.macTable.clear(); });
        QPointer<CConfigDlg> dlg = openMacPage();
        QVERIFY(dlg);
        QCOMPARE(rows(dlg), QStringList());
        QVERIFY(showsNoData(dlg));
    }

    void searchHidesRowsAndKeepsNumbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("port") << "GE2" << QStringList({all()[1], all()[3]});
        // "4d:0" matches the lower-case second row as typed and the upper-case first and fourth
        // rows, so the match ignores case.
        QTest::newRow("any case") << "4d:0" << QStringList({all()[0], all()[1], all()[3]});
        // The running number is searched too: "5" is row 5 (and nothing else holds a 5).
        QTest::newRow("number") << "5" << QStringList({all()[4]});
        // "3" is in the addresses of rows 1, 2 and 4 ("3C"/"3c"), in row 3's number and address,
        // and in no part of row 5.
        QTest::newRow("3 in number, address and port") << "3" << QStringList({all()[0], all()[1], all()[2], all()[3]});
        QTest::newRow("nothing") << "ff:ff" << QStringList();
    }
    void searchHidesRowsAndKeepsNumbers()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, shown);
        QPointer<CConfigDlg> dlg = openMacPage();
        QVERIFY(dlg);
        // The requests are cleared after the page has loaded, so whatever is logged later can only
        // come from typing or clearing the line.
        f.fake.clearRequests();
        QTest::keyClicks(dlg->form()->mac_line, text);
        QCOMPARE(rows(dlg, true), shown);
        // A search that matches nothing says so rather than leaving the table blank.
        QCOMPARE(showsNoData(dlg), shown.isEmpty());
        // Emptying the line shows every row; the search never asks the switch.
        dlg->form()->mac_line->clear();
        QCOMPARE(rows(dlg, true), all());
        QVERIFY(!showsNoData(dlg));
        QVERIFY(f.fake.requests().empty());
    }

    void clearDynamicEntries_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("box");
        QTest::newRow("cleared") << true << 0 << "清除动态mac地址成功";
        QTest::newRow("refused") << true << 60002 << "清除动态mac地址失败";
        QTest::newRow("cancelled") << false << 0 << QString();
    }
    void clearDynamicEntries()
    {
        QFETCH(bool, confirm);
        QFETCH(int, code);
        QFETCH(QString, box);
        QPointer<CConfigDlg> dlg = openMacPage();
        QVERIFY(dlg);
        // Code 0 leaves the fake to answer normally; any other code is scripted as the reply to
        // the clear.
        if (code != 0)
            f.fake.script("Device/ClearDynamicMac", FakeReply::withCode(code));
        f.fake.clearRequests();
        MsgBoxAnswerer boxes(confirm ? QDialog::Accepted : QDialog::Rejected);
        QTest::mouseClick(dlg->form()->clear_mac_btn, Qt::LeftButton);
        QVERIFY(ConfigDlgFixture::waitIdle());
        QVERIFY(!boxes.boxes().isEmpty());
        QCOMPARE(boxes.boxes().first().text, QString("确定清除动态mac地址吗？"));
        QCOMPARE(boxes.boxes().first().type, 0);
        if (!confirm) {
            QCOMPARE(boxes.boxes().size(), 1);
            QVERIFY(f.fake.requests().empty());
            return;
        }
        QCOMPARE(boxes.boxes().size(), 2);
        QCOMPARE(boxes.boxes().last().text, box);
        QCOMPARE(int(f.fake.requestsTo("Device/ClearDynamicMac").size()), 1);
        // No reload: the old entries stay until the page is shown again.
        QCOMPARE(rows(dlg), all());
        QCOMPARE(int(f.fake.requestsTo("Device/MacAddressInfo").size()), 0);
        // Showing the page again reloads it. After a successful clear the fake keeps only the two
        // flagged entries, and they are numbered 1 and 2 afresh: the old fourth entry becomes
        // number 2. After a refusal all five come back unchanged.
        ConfigDlgFixture::click(dlg, ConfigDlgFixture::treeItem(dlg, PAGE_MAC));
        if (code == 0)
            QCOMPARE(rows(dlg), QStringList({"1|00:1A:2B:3C:4D:01|GE1", "2|00:1A:2B:3C:4D:04|GE2"}));
        else
            QCOMPARE(rows(dlg), all());
    }
};

QTEST_MAIN(TestConfigMac)
#include "tst_configmac.moc"
