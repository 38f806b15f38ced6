// The alarm page and the alarm dock as an operator reads them, in Chinese and in English, on the virtual
// X server with the start-up fonts, empty and with alarms, and after a language change both ways; each
// leaves name-zh.png and name-en.png.
#include "alarm/alarmdock.h"
#include "alarm/alarmmanage.h"
#include "alarm/alarmpage.h"

#include "support/readability.h"

#include "alarmviewfixture.h"

#include <QLabel>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QTableWidget>
#include <QtTest>

namespace {

const int kDescription = 6;

void deliverSome(QObject *view, QTableWidget *table)
{
    deliverAlarm(view, makeAlarm(0xC0A80A07, 1, 2, "fan failure"));
    deliverAlarm(view, makeAlarm(0xC0A80114, 2, 1, "port 2 down"));
    deliverAlarm(view, makeAlarm(0x0A000003, 3, 3,
                                 "loop detected on port 5: the port is blocked until the loop is gone"));
    QTRY_COMPARE(table->rowCount(), 3);
    QTRY_VERIFY(table->item(2, 1));
}

// Whether the table shows its no-data row, in sight, with the text in the language shown.
bool noDataShown(QTableWidget *table)
{
    const QString expected = readability::currentLanguage() == QLatin1String("en") ? QStringLiteral("No data")
                                                                                      : QStringLiteral("暂无数据");
    for (int r = 0; r < table->rowCount(); ++r) {
        QWidget *cell = table->cellWidget(r, 0);
        if (!cell || cell->objectName() != QLatin1String("nodata_holder") || table->isRowHidden(r))
            continue;
        for (QLabel *label : cell->findChildren<QLabel *>())
            if (label->text() == expected)
                return true;
    }
    return false;
}

} // namespace

class TestReadableAlarm : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        initAlarmViewTests();
        QVERIFY_READY_TO_READ();
    }

    void alarmPage_data() { readability::addLanguageRows(); }
    void alarmPage()
    {
        readability::useLanguage();
        // The page's size in the main window at its start size.
        auto page = showFreshView<CAlarmPage>(1400, 640);
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
        auto *table = page->findChild<QTableWidget *>();
        QVERIFY(table);
        deliverSome(page.get(), table);
        readability::Options o;
        o.freeText(table, kDescription);  // the switch's own words
        QVERIFY_READABLE(page.get(), "alarmpage", o);
    }

    void alarmDock_data() { readability::addLanguageRows(); }
    void alarmDock()
    {
        readability::useLanguage();
        // As wide as the main window at its start size, with its table folded out.
        auto dock = showFreshView<CAlarmDock>(1440, 303);
        QVERIFY(QTest::qWaitForWindowExposed(dock.get()));
        auto *table = dock->findChild<QTableWidget *>();
        QVERIFY(table);
        table->show();
        deliverSome(dock.get(), table);
        readability::Options o;
        o.freeText(table, kDescription);
        QVERIFY_READABLE(dock.get(), "alarmdock", o);
    }

    // A row the operator clicked, after using the keyboard in the window: the clicked cell, which has
    // the focus, reads on the selected row's colour like the rest of the row.
    void clickedRow_data() { readability::addLanguageRows(); }
    void clickedRow()
    {
        readability::useLanguage();
        auto page = showFreshView<CAlarmPage>(1400, 640);
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
        auto *table = page->findChild<QTableWidget *>();
        deliverSome(page.get(), table);
        page->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(page.get()));
        page->window()->setAttribute(Qt::WA_KeyboardFocusChange);
        const QRect cell = table->visualRect(table->model()->index(1, 1));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
        QTRY_VERIFY(table->hasFocus());
        QCOMPARE(table->currentRow(), 1);
        QVERIFY(table->selectionModel()->isRowSelected(1, QModelIndex()));
        readability::Options o;
        o.freeText(table, kDescription);
        QVERIFY_READABLE(page.get(), "alarmpage-clicked", o);
    }

    // Before the first alarm: the dock's no-data row on its dark table, and the empty page.
    void emptyViews_data() { readability::addLanguageRows(); }
    void emptyViews()
    {
        readability::useLanguage();
        auto dock = showFreshView<CAlarmDock>(1440, 303);
        QVERIFY(QTest::qWaitForWindowExposed(dock.get()));
        dock->findChild<QTableWidget *>()->show();
        QVERIFY_READABLE(dock.get(), "alarmdock-empty");
        auto page = showFreshView<CAlarmPage>(1400, 640);
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
        QVERIFY(noDataShown(page->findChild<QTableWidget *>()));
        QVERIFY_READABLE(page.get(), "alarmpage-empty");
    }

    // Alarms, and a search that matches none of them: the page says so as the empty page does.
    void searchMatchingNothing_data() { readability::addLanguageRows(); }
    void searchMatchingNothing()
    {
        readability::useLanguage();
        auto page = showFreshView<CAlarmPage>(1400, 640);
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
        auto *table = page->findChild<QTableWidget *>();
        deliverSome(page.get(), table);
        QVERIFY(!noDataShown(table));
        QTest::keyClicks(page->findChild<QLineEdit *>(QStringLiteral("alarm_search")), QStringLiteral("zzz"));
        QVERIFY(noDataShown(table));
        QVERIFY_READABLE(page.get(), "alarmpage-nomatch");
    }

    // The language changed while the views show, both ways: empty, then the dock with alarms.
    void switched_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::newRow("zh-to-en") << QStringLiteral("zh") << QStringLiteral("en");
        QTest::newRow("en-to-zh") << QStringLiteral("en") << QStringLiteral("zh");
    }
    void switched()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        readability::useLanguage(from);
        auto dock = showFreshView<CAlarmDock>(1440, 303);
        QVERIFY(QTest::qWaitForWindowExposed(dock.get()));
        auto *table = dock->findChild<QTableWidget *>();
        table->show();
        auto page = std::make_unique<CAlarmPage>();
        page->resize(1400, 640);
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
        // As the main window passes the change on.
        readability::useLanguage(to);
        dock->retranslateUi();
        page->retranslateUi();
        QVERIFY_READABLE(dock.get(), "alarmdock-empty-switched");
        QVERIFY_READABLE(page.get(), "alarmpage-empty-switched");
        page.reset();
        deliverSome(dock.get(), table);
        readability::useLanguage(from);
        dock->retranslateUi();
        readability::Options o;
        o.freeText(table, kDescription);
        QVERIFY_READABLE(dock.get(), "alarmdock-switched", o);
    }
};

QTEST_MAIN(TestReadableAlarm)
#include "tst_readable_alarm.moc"
