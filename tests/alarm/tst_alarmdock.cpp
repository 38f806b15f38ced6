// The alarm dock driven as the main window drives it: alarms in, label, blink, table, buttons.
#include "alarm/alarmdock.h"
#include "alarm/alarmmanage.h"

#include "alarmviewfixture.h"
#include "support/windowtexts.h"

#include <QtTest>

#include <QLabel>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QTranslator>

namespace {

bool showsPicture(const QLabel *label, const QString &path)
{
    // The label's picture and the file are compared as images, so a label showing the same file
    // matches even though it holds a different pixmap object.
    return label->pixmap(Qt::ReturnByValue).toImage() == QPixmap(path).toImage();
}

} // namespace

class TestAlarmDock : public QObject
{
    Q_OBJECT

    std::unique_ptr<CAlarmDock> m_dock;

    // Each lookup goes by object name; if a widget in the dock is renamed, these return null and
    // the test fails.
    QTableWidget *table() const { return m_dock->findChild<QTableWidget *>("alarm_dock_tbl"); }
    QLabel *latest() const { return m_dock->findChild<QLabel *>("latestAlarmLabel"); }
    QLabel *icon() const { return m_dock->findChild<QLabel *>("alarmIconLabel"); }
    QTimer *blinkTimer() const { return m_dock->findChild<QTimer *>("blinkTimer"); }
    QToolButton *button(const char *name) const { return m_dock->findChild<QToolButton *>(name); }

    // What the listener thread and the main window do for one alarm.
    void deliver(const SW_EVENT_INFO_S &alarm) { deliverAlarm(m_dock.get(), alarm); }

    // The empty table is one row whose first cell spans all seven columns and holds a widget
    // containing the nodata_lbl label with the no-data text.
    bool showsNoDataRow() const
    {
        QTableWidget *t = table();
        if (t->rowCount() != 1 || t->columnSpan(0, 0) != 7 || !t->cellWidget(0, 0))
            return false;
        const QLabel *text = t->cellWidget(0, 0)->findChild<QLabel *>("nodata_lbl");
        return text && text->text() == QStringLiteral("暂无数据");
    }

private Q_SLOTS:
    void initTestCase() { initAlarmViewTests(); }
    // Each test gets a new dock over a cleared store, so rows and alarms from one test never reach
    // the next.
    void init() { m_dock = showFreshView<CAlarmDock>(1200, 320); }

    // Only the dock is dropped here; the store is cleared by the next init.
    void cleanup() { m_dock.reset(); }

    void startsHiddenWithTheNoDataRow()
    {
        // A new dock starts folded, with the no-data row already in place.
        QVERIFY(table()->isHidden());
        QVERIFY(showsNoDataRow());
        QVERIFY(latest()->text().isEmpty());
    }

    void alarmShowsLabelBlinkAndFirstRow()
    {
        deliver(makeAlarm(0xC0A80101, 1, 3, "port 3 down"));
        QTRY_COMPARE(latest()->text(), QStringLiteral("192.168.1.1: port 3 down"));
        QVERIFY(blinkTimer()->isActive());
        QCOMPARE(blinkTimer()->interval(), 1000);
        QTRY_COMPARE(table()->rowCount(), 1);
        QTRY_VERIFY(table()->item(0, 1));
        // The number column's text is the row number with two leading spaces.
        QCOMPARE(table()->item(0, 1)->text(), QStringLiteral("  1"));
        QCOMPARE(table()->item(0, 2)->text(), QStringLiteral("192.168.1.1"));
        QCOMPARE(table()->item(0, 3)->text(), QStringLiteral("端口down"));
        QCOMPARE(table()->item(0, 4)->text(), QStringLiteral("严重"));
        QCOMPARE(table()->item(0, 6)->text(), QStringLiteral("port 3 down"));
        // A span of 1 shows the no-data row was replaced by a real one.
        QCOMPARE(table()->columnSpan(0, 0), 1);

        deliver(makeAlarm(0x0A000002, 2, 1, "port 3 up"));
        QTRY_COMPARE(table()->rowCount(), 2);
        // The newest alarm goes on top, and the numbers count from the top row, so the older alarm
        // becomes row 2.
        QTRY_COMPARE(table()->item(0, 6)->text(), QStringLiteral("port 3 up"));
        QCOMPARE(table()->item(1, 1)->text(), QStringLiteral("  2"));
        QCOMPARE(latest()->text(), QStringLiteral("10.0.0.2: port 3 up"));
    }

    void typeAndLevelTexts_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("typeText");
        QTest::addColumn<QString>("levelText");
        // Types 1 to 4 and levels 1 to 4 have names; 0, 5, 9 and -1 fall to the unknown texts.
        QTest::newRow("0 0") << 0 << 0 << "未知类型" << "未知级别";
        QTest::newRow("2 2") << 2 << 2 << "端口up" << "警告";
        QTest::newRow("3 1") << 3 << 1 << "端口环路阻塞" << "通知";
        QTest::newRow("4 4") << 4 << 4 << "端口环路阻塞恢复" << "致命";
        QTest::newRow("9 -1") << 9 << -1 << "未知类型" << "未知级别";
        QTest::newRow("5 5") << 5 << 5 << "未知类型" << "未知级别";
    }

    void typeAndLevelTexts()
    {
        QFETCH(int, type);
        QFETCH(int, level);
        QFETCH(QString, typeText);
        QFETCH(QString, levelText);
        // Address 1 is shown as 0.0.0.1.
        deliver(makeAlarm(1, type, level, "x"));
        QTRY_VERIFY(table()->item(0, 3));
        QCOMPARE(table()->item(0, 3)->text(), typeText);
        QCOMPARE(table()->item(0, 4)->text(), levelText);
    }

    void markupShownAsText()
    {
        deliver(makeAlarm(0x7F000001, 1, 1, "<b>bold</b><img src=x>"));
        QTRY_COMPARE(latest()->text(), QStringLiteral("127.0.0.1: <b>bold</b><img src=x>"));
        // The plain text format is what keeps the tags literal instead of rendering bold text and
        // an image.
        QCOMPARE(latest()->textFormat(), Qt::PlainText);
    }

    // A description with markup, posted as a switch posts it, reads as plain text in the latest-alarm line and the table.
    void switchTextIsPlain()
    {
        // This goes through the real HTTP listener, and postAlarm is false when the listener did
        // not send its accepted reply.
        QVERIFY(postAlarm(m_dock.get(), 1, 1, QByteArray("port 3 down") + kFakeMark));
        QTRY_VERIFY(latest()->text().contains(kFakeMarkToken));
        VERIFY_SWITCH_TEXT_PLAIN(m_dock.get());
    }

    void blinkRunsTwentyOneTicks()
    {
        deliver(makeAlarm(1, 1, 1, "x"));
        QTRY_VERIFY(blinkTimer()->isActive());
        // The test calls the slot directly instead of waiting 1000 ms per tick: odd ticks show the
        // lit bell and even ticks the plain one, and the timer keeps running through tick 20.
        for (int tick = 1; tick <= 20; ++tick) {
            m_dock->onBlinkLabel();
            QVERIFY(showsPicture(icon(), tick % 2 ? ":/res/images/alarm_on.png" : ":/res/images/alarm.png"));
            QVERIFY(blinkTimer()->isActive());
        }
        // The 21st tick leaves the plain bell and stops the timer.
        m_dock->onBlinkLabel();
        QVERIFY(showsPicture(icon(), ":/res/images/alarm.png"));
        QVERIFY(!blinkTimer()->isActive());

        // A further alarm starts the count again.
        deliver(makeAlarm(1, 1, 1, "y"));
        QTRY_VERIFY(blinkTimer()->isActive());
        // The count restarts at 1, so the first tick shows the lit bell again.
        m_dock->onBlinkLabel();
        QVERIFY(showsPicture(icon(), ":/res/images/alarm_on.png"));
    }

    // The table's type and level names follow the language the operator picks.
    void typeAndLevelInEnglish()
    {
        QTranslator english;
        // The translation file is looked up under ZARN_BIN_DIR; without that variable or file the
        // test fails here.
        QVERIFY(english.load(qEnvironmentVariable("ZARN_BIN_DIR") + "/lang_En.qm"));
        deliver(makeAlarm(1, 1, 3, "x"));
        QTRY_VERIFY(table()->item(0, 4));
        // The translator is installed only around retranslateUi, so the check shows existing rows
        // are renamed; removing it keeps later tests in the default language.
        QCoreApplication::installTranslator(&english);
        m_dock->retranslateUi();
        QCoreApplication::removeTranslator(&english);
        QCOMPARE(table()->item(0, 3)->text(), QStringLiteral("Port down"));
        QCOMPARE(table()->item(0, 4)->text(), QStringLiteral("Serious"));
    }

    // With no alarm left the bell has nothing to call for: it stops at once, quiet, and the next
    // alarm starts it again.
    void deleteWhileBlinking()
    {
        deliver(makeAlarm(1, 1, 1, "x"));
        QTRY_COMPARE(table()->rowCount(), 1);
        QTRY_VERIFY(table()->item(0, 1));
        m_dock->onBlinkLabel();
        QVERIFY(showsPicture(icon(), ":/res/images/alarm_on.png"));
        // Deleting clears the store as well as the table, as the next checks confirm.
        button("deleteAlarmBtn")->click();
        QVERIFY(latest()->text().isEmpty());
        QVERIFY(showsNoDataRow());
        QVERIFY(CAlarmManage::getInstance()->m_alarmList.empty());
        QVERIFY(!blinkTimer()->isActive());
        QVERIFY(showsPicture(icon(), ":/res/images/alarm.png"));
        deliver(makeAlarm(1, 1, 1, "y"));
        QTRY_VERIFY(blinkTimer()->isActive());
    }

    // A batch told with one notice: every alarm goes in above the kept rows, the line shows the newest
    // and the blink starts; after the delete the next batch fills the table from empty.
    void batchesAroundADelete()
    {
        // A batch is announced with an empty QVariant, so the dock reads the new alarms from the
        // store; numberedAlarms sends from 10.0.0.9.
        deliverBatch(m_dock.get(), numberedAlarms("first ", 3));
        QTRY_COMPARE(latest()->text(), QStringLiteral("10.0.0.9: first 2"));
        QVERIFY(blinkTimer()->isActive());
        QCOMPARE(table()->rowCount(), 3);
        // The mark on row 0, holding "first 2", shows later whether that item was kept or built
        // again.
        table()->item(0, 6)->setData(kKeptMarkRole, true);

        deliverBatch(m_dock.get(), numberedAlarms("second ", 4));
        QTRY_COMPARE(latest()->text(), QStringLiteral("10.0.0.9: second 3"));
        QCOMPARE(table()->rowCount(), 7);
        QCOMPARE(table()->item(0, 6)->text(), QStringLiteral("second 3"));
        // Four new rows go above, so the marked item moves from row 0 to row 4 and still carries
        // its mark.
        QCOMPARE(table()->item(4, 6)->text(), QStringLiteral("first 2"));
        QVERIFY(table()->item(4, 6)->data(kKeptMarkRole).toBool());
        // The numbers are redone from the top after the insert, giving 1 to 7.
        for (int r = 0; r < 7; ++r)
            QCOMPARE(table()->item(r, 1)->text(), QStringLiteral("  %1").arg(r + 1));

        button("deleteAlarmBtn")->click();
        QVERIFY(showsNoDataRow());
        deliverBatch(m_dock.get(), numberedAlarms("third ", 2));
        QTRY_COMPARE(latest()->text(), QStringLiteral("10.0.0.9: third 1"));
        QCOMPARE(table()->rowCount(), 2);
        QCOMPARE(table()->columnSpan(0, 0), 1);
        // After the delete the table starts from empty: "third 0" is the older of the two, so it
        // sits in row 1, numbered 2.
        QCOMPARE(table()->item(1, 6)->text(), QStringLiteral("third 0"));
        QCOMPARE(table()->item(1, 1)->text(), QStringLiteral("  2"));
    }

    // Alarms deleted before the dock got to their notice do not come back: the no-data row and the
    // empty line stay.
    void noticeAfterADeleteShowsNothingDeleted()
    {
        // The batch's notice is queued, so the delete runs before the dock reads the store.
        deliverBatch(m_dock.get(), {makeAlarm(1, 1, 1, "gone")});
        button("deleteAlarmBtn")->click();
        // The wait lets the queued notice run, and it must find nothing to show.
        QTest::qWait(50);
        QVERIFY(showsNoDataRow());
        QVERIFY(latest()->text().isEmpty());
    }

    void pointerFoldsTheTableUntilLocked()
    {
        // Sending the events directly runs the dock's handling at once, with no real pointer
        // needed.
        QEvent enter(QEvent::Enter);
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(m_dock.get(), &enter);
        QVERIFY(!table()->isHidden());
        QCoreApplication::sendEvent(m_dock.get(), &leave);
        QVERIFY(table()->isHidden());

        // Once locked, entering no longer unfolds the table; the fold button unfolds it, and
        // leaving keeps it open.
        button("lockDockBtn")->click();
        QCoreApplication::sendEvent(m_dock.get(), &enter);
        QVERIFY(table()->isHidden());
        button("foldDockBtn")->click();
        QVERIFY(!table()->isHidden());
        QCoreApplication::sendEvent(m_dock.get(), &leave);
        QVERIFY(!table()->isHidden());
    }

    void pageButtonHidesTableAndAsksForThePage()
    {
        // The spy counts the request for the alarm page, which must be emitted exactly once.
        QSignalSpy spy(m_dock.get(), &CAlarmDock::alarmDockMax);
        button("foldDockBtn")->click();
        QVERIFY(!table()->isHidden());
        button("alarmPageBtn")->click();
        QCOMPARE(spy.count(), 1);
        QVERIFY(table()->isHidden());
    }

    // A burst of alarms ends with every one of them in the table, newest first.
    void burstEndsComplete()
    {
        // Each of the 2000 deliveries queues its own notice, so the checks below must wait for all
        // of them to run.
        const int count = 2000;
        for (int i = 0; i < count; ++i)
            deliver(makeAlarm(1, 1, 1, "alarm " + std::to_string(i)));
        QTRY_COMPARE(latest()->text(), QStringLiteral("0.0.0.1: alarm %1").arg(count - 1));
        QTRY_COMPARE(table()->rowCount(), count);
        QTRY_VERIFY(table()->item(0, 6));
        QCOMPARE(table()->item(0, 6)->text(), QStringLiteral("alarm %1").arg(count - 1));
        // The oldest alarm ends in the last row.
        QCOMPARE(table()->item(count - 1, 6)->text(), QStringLiteral("alarm 0"));
    }
};

// QTEST_MAIN supplies main and the application object that the widgets need.
QTEST_MAIN(TestAlarmDock)
#include "tst_alarmdock.moc"
