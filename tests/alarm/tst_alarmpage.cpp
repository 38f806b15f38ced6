// The alarm page: rows from the store, search, delete all with its confirmation.
#include "alarm/alarmmanage.h"
#include "alarm/alarmpage.h"

#include "support/msgboxanswerer.h"

#include "alarmviewfixture.h"
#include "capturelog.h"
#include "support/windowtexts.h"

#include <QtTest>

#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QToolButton>

namespace {
std::size_t storedCount()
{
    std::shared_ptr<CAlarmManage> store = CAlarmManage::getInstance();
    std::lock_guard<std::mutex> lock(store->m_alarmMutex);
    return store->m_alarmList.size();
}
} // namespace

class TestAlarmPage : public QObject
{
    Q_OBJECT

    std::unique_ptr<CAlarmPage> m_page;

    QTableWidget *table() const { return m_page->findChild<QTableWidget *>(); }
    QLineEdit *searchLine() const { return m_page->findChild<QLineEdit *>("alarm_search"); }
    QToolButton *clearButton() const { return m_page->findChild<QToolButton *>("clear_alarm"); }

    void deliver(const SW_EVENT_INFO_S &alarm) { deliverAlarm(m_page.get(), alarm); }

    // Three alarms, newest first: 10.0.0.3, 192.168.1.20, 192.168.10.7.
    void deliverThree()
    {
        deliver(makeAlarm(0xC0A80A07, 1, 2, "fan failure"));
        deliver(makeAlarm(0xC0A80114, 1, 2, "port 2 down"));
        deliver(makeAlarm(0x0A000003, 1, 2, "loop on port 5"));
        QTRY_COMPARE(table()->rowCount(), 3);
        QTRY_VERIFY(table()->item(2, 6));
    }

    // The row that says there is nothing to show, or -1.
    int noDataRow() const
    {
        for (int r = 0; r < table()->rowCount(); ++r) {
            QWidget *cell = table()->cellWidget(r, 0);
            if (cell && cell->objectName() == QLatin1String("nodata_holder"))
                return r;
        }
        return -1;
    }
    // Whether the no-data row is in sight, its text read as the operator reads it.
    bool noDataShown() const
    {
        const int r = noDataRow();
        if (r < 0 || table()->isRowHidden(r))
            return false;
        for (QLabel *label : table()->cellWidget(r, 0)->findChildren<QLabel *>())
            if (label->text() == QStringLiteral("暂无数据"))
                return true;
        return false;
    }
    int dataRows() const { return table()->rowCount() - (noDataRow() < 0 ? 0 : 1); }

    QList<int> visibleRows() const
    {
        QList<int> rows;
        for (int r = 0; r < table()->rowCount(); ++r) {
            if (!table()->isRowHidden(r) && r != noDataRow())
                rows << r;
        }
        return rows;
    }

private Q_SLOTS:
    void initTestCase() { initAlarmViewTests(); }
    void init() { m_page = showFreshView<CAlarmPage>(1200, 700); }

    void cleanup() { m_page.reset(); }

    void rowsNewestFirst()
    {
        // Before the first alarm the page says there is none, as every list does.
        QCOMPARE(dataRows(), 0);
        QVERIFY(noDataShown());
        deliverThree();
        QCOMPARE(noDataRow(), -1);
        QCOMPARE(table()->item(0, 1)->text(), QStringLiteral("1"));
        QCOMPARE(table()->item(0, 2)->text(), QStringLiteral("10.0.0.3"));
        QCOMPARE(table()->item(0, 3)->text(), QStringLiteral("端口down"));
        QCOMPARE(table()->item(0, 4)->text(), QStringLiteral("警告"));
        QCOMPARE(table()->item(0, 5)->text(), QStringLiteral("2026-12-14 08:00:00"));
        QCOMPARE(table()->item(2, 6)->text(), QStringLiteral("fan failure"));
        QVERIFY(table()->isColumnHidden(0));
    }

    // A description with markup, posted as a switch posts it, reads as plain text in its cell.
    void switchTextIsPlain()
    {
        QVERIFY(postAlarm(m_page.get(), 1, 1, QByteArray("port 3 down") + kFakeMark));
        QTRY_VERIFY(table()->item(0, 6));
        VERIFY_SWITCH_TEXT_PLAIN(m_page.get());
    }

    void clearWithoutRowsWarns()
    {
        MsgBoxAnswerer answerer;
        clearButton()->click();
        QCOMPARE(answerer.boxes().size(), 1);
        QCOMPARE(answerer.boxes()[0].type, 2);
        QCOMPARE(answerer.boxes()[0].text, QStringLiteral("当前没有可删除的告警!"));
    }

    void clearAsksFirst_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("rowsAfter");
        QTest::newRow("cancel keeps the alarms") << int(QDialog::Rejected) << 3;
        QTest::newRow("OK deletes them") << int(QDialog::Accepted) << 0;
    }

    void clearAsksFirst()
    {
        QFETCH(int, answer);
        QFETCH(int, rowsAfter);
        deliverThree();
        MsgBoxAnswerer answerer(answer);
        clearButton()->click();
        QCOMPARE(answerer.boxes().size(), 1);
        QCOMPARE(answerer.boxes()[0].type, 0);
        QCOMPARE(answerer.boxes()[0].text, QStringLiteral("告警清空后将不可恢复，确定清空告警吗？"));
        QCOMPARE(dataRows(), rowsAfter);
        QCOMPARE(noDataShown(), rowsAfter == 0);
        QCOMPARE(storedCount(), std::size_t(rowsAfter));
    }

    // The dock may empty the store behind the page's back: at its next refresh (the main window
    // asks for one at once) the page has no rows left, neither blank ones nor stale ones, and its
    // delete button has nothing to confirm.
    void storeClearedElsewhere()
    {
        deliverThree();
        CAlarmManage::getInstance()->clearAlarms();
        m_page->retranslateUi();
        QCOMPARE(dataRows(), 0);
        QVERIFY(noDataShown());
        MsgBoxAnswerer answerer(QDialog::Accepted);
        clearButton()->click();
        QCOMPARE(answerer.boxes().size(), 1);
        QCOMPARE(answerer.boxes()[0].type, 2);
        QCOMPARE(answerer.boxes()[0].text, QStringLiteral("当前没有可删除的告警!"));
    }

    void search_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("visible");
        QTest::newRow("part of an address") << "168.1" << QList<int>{1, 2};
        QTest::newRow("number column too") << "1" << QList<int>{0, 1, 2};
        QTest::newRow("description, any case") << "LOOP" << QList<int>{0};
        QTest::newRow("no match") << "zzz" << QList<int>{};
        QTest::newRow("markup is plain text") << "<b>" << QList<int>{};
    }

    // A search that matches nothing says so; the rows come back when the search does.
    void search()
    {
        QFETCH(QString, text);
        QFETCH(QList<int>, visible);
        deliverThree();
        QTest::keyClicks(searchLine(), text);
        QCOMPARE(visibleRows(), visible);
        QCOMPARE(noDataShown(), visible.isEmpty());
        searchLine()->clear();
        QCOMPARE(visibleRows(), (QList<int>{0, 1, 2}));
        QCOMPARE(noDataRow(), -1);
    }

    // Alarms that come while a search matches none of the rows: the ones that match show, the
    // others stay out of sight, and none is lost.
    void alarmsDuringASearchForNothing()
    {
        deliverThree();
        QTest::keyClicks(searchLine(), QStringLiteral("fire"));
        QVERIFY(noDataShown());
        deliver(makeAlarm(0x0A000004, 1, 2, "port 9 up"));
        QTRY_COMPARE(dataRows(), 4);
        QVERIFY(noDataShown());
        QCOMPARE(visibleRows(), QList<int>{});
        deliver(makeAlarm(0x0A000005, 1, 2, "fire alarm input"));
        QTRY_COMPARE(dataRows(), 5);
        QCOMPARE(visibleRows(), QList<int>{0});
        QVERIFY(!noDataShown());
        searchLine()->clear();
        QCOMPARE(visibleRows(), (QList<int>{0, 1, 2, 3, 4}));
        QCOMPARE(table()->item(4, 6)->text(), QStringLiteral("fan failure"));
    }

    // A refill applies the search the line shows again: the rows shown are the matching ones, wherever
    // the new alarm pushed them.
    void refillKeepsTheSearch_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("newAlarm");
        QTest::addColumn<QList<int>>("visible");
        QTest::newRow("new alarm does not match") << "loop" << "port 9 up" << QList<int>{1};
        QTest::newRow("new alarm matches") << "loop" << "loop on port 9" << QList<int>{0, 1};
        QTest::newRow("by address") << "192.168" << "port 9 up" << QList<int>{2, 3};
    }
    void refillKeepsTheSearch()
    {
        QFETCH(QString, text);
        QFETCH(QString, newAlarm);
        QFETCH(QList<int>, visible);
        deliverThree();
        QTest::keyClicks(searchLine(), text);
        deliver(makeAlarm(0x0A000004, 1, 2, newAlarm.toStdString()));
        QTRY_COMPARE(table()->rowCount(), 4);
        QTRY_COMPARE(table()->item(0, 6)->text(), newAlarm);
        QCOMPARE(visibleRows(), visible);
        // A language change refills the table as well.
        m_page->retranslateUi();
        QCOMPARE(visibleRows(), visible);
    }

    // Alarms that came while the page was busy arrive with one notice: all of them go above the rows
    // the page had, newest first and numbered from 1; the old rows move down as they are, not built again.
    void batchGoesAboveTheRows()
    {
        deliverThree();
        table()->item(0, 6)->setData(kKeptMarkRole, true);
        m_page->onCheckBoxStateChange(true);
        deliverBatch(m_page.get(), numberedAlarms("batch ", 5));
        QTRY_COMPARE(table()->rowCount(), 8);
        QTRY_COMPARE(table()->item(0, 6)->text(), QStringLiteral("batch 4"));
        QCOMPARE(table()->item(4, 6)->text(), QStringLiteral("batch 0"));
        QCOMPARE(table()->item(5, 6)->text(), QStringLiteral("loop on port 5"));
        QVERIFY(table()->item(5, 6)->data(kKeptMarkRole).toBool());
        QCOMPARE(table()->item(7, 6)->text(), QStringLiteral("fan failure"));
        for (int r = 0; r < 8; ++r)
            QCOMPARE(table()->item(r, 1)->text(), QString::number(r + 1));
        // The selection was by row number, and every number moved: it goes, as after a refill.
        QVERIFY(m_page->selectedNumbers().isEmpty());
        QCOMPARE(table()->item(6, 0)->checkState(), Qt::Unchecked);
    }

    // Past the store's cap the oldest rows leave at the bottom: the page holds the store's newest
    // 10,000 and keeps the rows that stay.
    void batchAtTheCapDropsTheOldest()
    {
        const int cap = int(CAlarmManage::kMaxAlarms);
        AlarmCaptureLog quiet;
        for (const SW_EVENT_INFO_S &a : numberedAlarms("old ", cap))
            CAlarmManage::getInstance()->insertAlarm(a);
        m_page->refreshTable();
        QCOMPARE(table()->rowCount(), cap);
        table()->item(100, 6)->setData(kKeptMarkRole, true);
        deliverBatch(m_page.get(), numberedAlarms("new ", 7));
        QTRY_COMPARE(table()->item(0, 6)->text(), QStringLiteral("new 6"));
        QCOMPARE(table()->rowCount(), cap);
        QCOMPARE(table()->item(107, 6)->text(), QStringLiteral("old %1").arg(cap - 1 - 100));
        QVERIFY(table()->item(107, 6)->data(kKeptMarkRole).toBool());
        QCOMPARE(table()->item(cap - 1, 6)->text(), QStringLiteral("old 7"));
        QCOMPARE(table()->item(cap - 1, 1)->text(), QString::number(cap));
        const std::vector<SW_EVENT_INFO_S> stored = CAlarmManage::getInstance()->snapshot();
        QCOMPARE(int(stored.size()), cap);
        QCOMPARE(QString::fromStdString(stored.back().description), QStringLiteral("old 7"));
    }

    // After a delete all, alarms that come are the only rows, numbered from 1 again.
    void batchAfterADeleteStartsAgain_data()
    {
        QTest::addColumn<bool>("here");
        QTest::newRow("deleted on the page") << true;
        QTest::newRow("deleted elsewhere, the page not told") << false;
    }
    void batchAfterADeleteStartsAgain()
    {
        QFETCH(bool, here);
        deliverThree();
        if (here) {
            MsgBoxAnswerer answerer(QDialog::Accepted);
            clearButton()->click();
            QCOMPARE(dataRows(), 0);
        } else {
            CAlarmManage::getInstance()->clearAlarms();
        }
        deliverBatch(m_page.get(), numberedAlarms("after ", 2));
        QTRY_COMPARE(table()->rowCount(), 2);
        QTRY_COMPARE(table()->item(0, 6)->text(), QStringLiteral("after 1"));
        QCOMPARE(table()->item(1, 6)->text(), QStringLiteral("after 0"));
        QCOMPARE(table()->item(1, 1)->text(), QStringLiteral("2"));
    }

    void headerSelectsEveryRow()
    {
        deliverThree();
        m_page->onCheckBoxStateChange(true);
        for (int r = 0; r < 3; ++r)
            QCOMPARE(table()->item(r, 0)->checkState(), Qt::Checked);
        QCOMPARE(m_page->selectedNumbers(), (QStringList{"1", "2", "3"}));
        m_page->onCheckBoxStateChange(false);
        for (int r = 0; r < 3; ++r)
            QCOMPARE(table()->item(r, 0)->checkState(), Qt::Unchecked);
        QVERIFY(m_page->selectedNumbers().isEmpty());
    }
};

QTEST_MAIN(TestAlarmPage)
#include "tst_alarmpage.moc"
