// How the devices-found dialog follows the discovered list between refreshes: rows that go are taken
// out, rows that stay keep their widgets and checks, new rows come at the end; when most rows turn
// over, the rows keep their cells for the devices now in their place. The list is the device
// manager's own, filled by announce records and aged by its own pass on a set clock.
#include "common/tablehelper.h"
#include "devicemanage/capturelink.h"
#include "devicemanage/devicemanage.h"
#include "devicepage/onlinedevdlg.h"
#include "platform/clock.h"
#include "support/whenmodal.h"

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QPointer>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

void zarnInitResources();

namespace {

constexpr int64_t kNow = 1765692000;
int64_t gNow = kNow;
int64_t fakeNow()
{
    return gNow;
}

std::string macOf(int n)
{
    char mac[18];
    std::snprintf(mac, sizeof mac, "02:00:00:00:01:%02x", n);
    return mac;
}

DISCOVERED_DEVICE_S device(int n, const std::string &ip, int64_t seen)
{
    DISCOVERED_DEVICE_S d(macOf(n), ip, "SN" + std::to_string(n), "ZS-2008");
    d.lastSeen = seen;
    return d;
}

// Lists longer than the manager holds, or in an order of the test's choosing, handed to the dialog.
std::vector<DISCOVERED_DEVICE_S> gList;

DISCOVERED_DEVICE_S numbered(int n)
{
    char mac[18];
    std::snprintf(mac, sizeof mac, "02:00:00:01:%02x:%02x", (n >> 8) & 0xff, n & 0xff);
    DISCOVERED_DEVICE_S d(mac, "10.2." + std::to_string(n >> 8) + "." + std::to_string(n & 0xff),
                          "SN" + std::to_string(n), "ZS-2008");
    d.lastSeen = kNow;
    return d;
}

std::vector<DISCOVERED_DEVICE_S> numberedList(const QVector<int> &numbers)
{
    std::vector<DISCOVERED_DEVICE_S> list;
    for (int n : numbers)
        list.push_back(numbered(n));
    return list;
}

QVector<int> range(int from, int count)
{
    QVector<int> numbers;
    for (int n = from; n < from + count; ++n)
        numbers << n;
    return numbers;
}

QCheckBox *checkOf(QTableWidget *table, int row)
{
    QWidget *holder = table->cellWidget(row, 0);
    return holder ? holder->findChild<QCheckBox *>() : nullptr;
}

// The window lists gList, as it stands at each refresh.
void listFromGList()
{
    COnlinedevDlg::setDeviceSource([](std::vector<DISCOVERED_DEVICE_S> &out) { out = gList; });
}

// The window shown at 900x600 with its refresh timer stopped: it refreshes only when the test says.
void showStill(COnlinedevDlg &dlg)
{
    dlg.refreshTimer()->stop();
    dlg.resize(900, 600);
    dlg.show();
}

// Every row has its box and buttons, its buttons carry its MAC, and its box is checked exactly when its
// device is selected.
void verifyRowsFollow(COnlinedevDlg &dlg)
{
    QSet<QString> selected;
    for (const COnlinedevDlg::Selected &s : dlg.selection())
        selected.insert(QString::fromStdString(s.dev.mac));
    QTableWidget *table = dlg.table();
    for (int row = 0; row < table->rowCount(); ++row) {
        const QString mac = table->item(row, 2)->text();
        QCheckBox *box = checkOf(table, row);
        QVERIFY2(box, qPrintable(QString::number(row)));
        QVERIFY2(box->isChecked() == selected.contains(mac), qPrintable(QString::number(row) + " " + mac));
        QWidget *cell = table->cellWidget(row, 6);
        QVERIFY2(cell, qPrintable(QString::number(row)));
        for (const QToolButton *b : cell->findChildren<QToolButton *>())
            QCOMPARE(b->property("mac").toString(), mac);
    }
    const QStringList keys = table->findChild<CTableHelper *>()->checkedKeys();
    QCOMPARE(QSet<QString>(keys.begin(), keys.end()).size(), keys.size());
    for (const QString &key : keys)
        QVERIFY2(selected.contains(key), qPrintable(key));
}

} // namespace

class TestOnlinedevRows : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        zarnInitResources();
        platform::setNowSecondsFunction(&fakeNow);
    }
    void cleanup() { COnlinedevDlg::setDeviceSource(nullptr); }
    void cleanupTestCase()
    {
        platform::setNowSecondsFunction(nullptr);
        CDeviceManage::getInstance()->shutdown();
    }

    // Eight devices; 0-1, 3-4 and 7 age out (two runs and a last row), 5 announces a new address, two
    // new devices come. The rows that stay keep their order, their checks, the selection and their
    // operations cell (5's too), and the new rows have theirs.
    void refreshFollowsTheList()
    {
        CDeviceManage &m = *CDeviceManage::getInstance();
        const QSet<int> leaving{0, 1, 3, 4, 7};
        for (int n = 0; n < 8; ++n) {
            DISCOVERED_DEVICE_S d = device(n, "10.0.0." + std::to_string(10 + n), leaving.contains(n) ? kNow - 100 : kNow);
            m.newDeviceFound(d);
        }
        COnlinedevDlg dlg;
        dlg.refreshTimer()->stop();
        dlg.onTimerExec();
        dlg.show();
        QTableWidget *table = dlg.table();
        QCOMPARE(table->rowCount(), 8);
        const auto rowOf = [table](int n) {
            for (int row = 0; row < table->rowCount(); ++row) {
                const QTableWidgetItem *item = table->item(row, 2);
                if (item && item->text() == QString::fromStdString(macOf(n)))
                    return row;
            }
            return -1;
        };
        const auto checkOf = [table](int row) {
            QWidget *holder = table->cellWidget(row, 0);
            return holder ? holder->findChild<QCheckBox *>() : nullptr;
        };
        QTest::mouseClick(checkOf(rowOf(6)), Qt::LeftButton);
        QTest::mouseClick(checkOf(rowOf(2)), Qt::LeftButton);
        QWidget *cellOf2 = table->cellWidget(rowOf(2), 6);
        QWidget *cellOf5 = table->cellWidget(rowOf(5), 6);
        QWidget *cellOf6 = table->cellWidget(rowOf(6), 6);

        m.deviceAging();
        DISCOVERED_DEVICE_S moved = device(5, "10.0.0.99", kNow);
        m.newDeviceFound(moved);
        for (int n = 8; n < 10; ++n) {
            DISCOVERED_DEVICE_S d = device(n, "10.0.0." + std::to_string(10 + n), kNow);
            m.newDeviceFound(d);
        }
        dlg.onTimerExec();

        QStringList macs;
        for (int row = 0; row < table->rowCount(); ++row)
            macs << table->item(row, 2)->text();
        QStringList expected;
        for (int n : {2, 5, 6, 8, 9})
            expected << QString::fromStdString(macOf(n));
        QCOMPARE(macs, expected);
        QCOMPARE(table->item(rowOf(5), 1)->text(), QStringLiteral("10.0.0.99"));
        QCOMPARE(table->cellWidget(rowOf(2), 6), cellOf2);
        QCOMPARE(table->cellWidget(rowOf(5), 6), cellOf5);
        QCOMPARE(table->cellWidget(rowOf(6), 6), cellOf6);
        for (int n : {8, 9})
            QCOMPARE(table->cellWidget(rowOf(n), 6)->findChildren<QToolButton *>().size(), 3);
        QVERIFY(checkOf(rowOf(2))->isChecked());
        QVERIFY(checkOf(rowOf(6))->isChecked());
        for (int n : {5, 8, 9})
            QVERIFY(!checkOf(rowOf(n))->isChecked());
        QStringList selected;
        for (const COnlinedevDlg::Selected &s : dlg.selection())
            selected << QString::fromStdString(s.dev.mac) + QLatin1Char(' ') + s.ip;
        QCOMPARE(selected, (QStringList{QString::fromStdString(macOf(6)) + " 10.0.0.16",
                                        QString::fromStdString(macOf(2)) + " 10.0.0.12"}));
    }

    // A refresh that turns most rows over (a flood's devices aging out together and as many new ones
    // listed) is made out of sight as a fill is, the rows keeping their cells for the devices now in
    // their place: every row's texts, buttons and check are its device's, the devices that stay come
    // first in their order and keep their checks, and the table is in sight again afterwards. A press
    // begun on a row for the device before is not a click for the one after. A select-all then
    // checks every row, those scrolled out of sight too.
    void manyRowsTurnedOver()
    {
        CDeviceManage &m = *CDeviceManage::getInstance();
        gNow = kNow + 1000;
        m.deviceAging(); // the rows of the test before
        gNow = kNow;
        for (int n = 20; n < 120; ++n) {
            DISCOVERED_DEVICE_S d = device(n, "10.0.1." + std::to_string(n), n % 10 == 0 ? kNow : kNow - 100);
            m.newDeviceFound(d);
        }
        COnlinedevDlg dlg;
        showStill(dlg);
        dlg.onTimerExec();
        QTRY_VERIFY(!dlg.rowWidgetsPending());
        QTableWidget *table = dlg.table();
        QCOMPARE(table->rowCount(), 100);
        const auto checkOf = [table](int row) {
            QWidget *holder = table->cellWidget(row, 0);
            return holder ? holder->findChild<QCheckBox *>() : nullptr;
        };
        const auto buttonsOf = [table](int row) {
            QWidget *cell = table->cellWidget(row, 6);
            return cell ? cell->findChildren<QToolButton *>() : QList<QToolButton *>();
        };
        QTest::mouseClick(checkOf(10), Qt::LeftButton); // device 30, which stays
        QTest::mouseClick(checkOf(1), Qt::LeftButton);  // device 21, which goes and comes back
        QTest::mouseClick(checkOf(2), Qt::LeftButton);  // device 22, which goes
        // Presses the refresh comes between: on row 1 (device 21, then 30) and row 12 (32, then 121).
        QToolButton *pressed = buttonsOf(1).value(0);
        QVERIFY(pressed);
        QSignalSpy clicked(pressed, &QToolButton::clicked);
        QTest::mousePress(pressed, Qt::LeftButton);
        QCheckBox *pressedBox = checkOf(12);
        QTest::mousePress(pressedBox, Qt::LeftButton);

        m.deviceAging(); // 90 go
        DISCOVERED_DEVICE_S back = device(21, "10.0.1.21", kNow);
        m.newDeviceFound(back);
        for (int n = 120; n < 200; ++n) {
            DISCOVERED_DEVICE_S d = device(n, "10.0.2." + std::to_string(n), kNow);
            m.newDeviceFound(d);
        }
        dlg.onTimerExec();
        QTRY_VERIFY(!dlg.rowWidgetsPending());
        QCOMPARE(table->rowCount(), 91);
        for (int row = 0; row < 91; ++row) {
            const int n = row < 10 ? 20 + 10 * row : row == 10 ? 21 : 109 + row;
            const QString mac = QString::fromStdString(macOf(n));
            QCOMPARE(table->item(row, 2)->text(), mac);
            QCOMPARE(table->item(row, 1)->text(), QString::fromStdString((row <= 10 ? "10.0.1." : "10.0.2.") + std::to_string(n)));
            QCOMPARE(buttonsOf(row).size(), 3);
            for (QToolButton *b : buttonsOf(row))
                QCOMPARE(b->property("mac").toString(), mac);
            QCOMPARE(checkOf(row)->isChecked(), n == 30 || n == 21);
        }
        const QStringList checked{QString::fromStdString(macOf(30)), QString::fromStdString(macOf(21))};
        QCOMPARE(table->findChild<CTableHelper *>()->checkedKeys(), checked);
        // A selected device no longer listed stays selected, unshown, until it announces again.
        const auto selectedMacs = [&dlg] {
            QStringList macs;
            for (const COnlinedevDlg::Selected &s : dlg.selection())
                macs << QString::fromStdString(s.dev.mac);
            return macs;
        };
        const QStringList selected = checked + QStringList{QString::fromStdString(macOf(22))};
        QCOMPARE(selectedMacs(), selected);
        QVERIFY(table->viewport()->isVisible());
        QVERIFY(table->updatesEnabled());

        // Were the release taken for a click, the add dialog it opens is closed and the count tells.
        whenModal<QDialog>([](QDialog *d) { d->reject(); });
        QTest::mouseRelease(pressed, Qt::LeftButton);
        QCOMPARE(clicked.count(), 0);
        QTest::mouseRelease(pressedBox, Qt::LeftButton);
        QVERIFY(!pressedBox->isChecked());
        QCOMPARE(selectedMacs(), selected);

        QHeaderView *header = table->horizontalHeader();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(21, 20));
        for (int row = 0; row < 91; ++row)
            QVERIFY2(checkOf(row)->isChecked(), qPrintable(QString::number(row)));
        QCOMPARE(dlg.selection().size(), 92); // and device 22, still selected
        table->scrollToBottom();
        QApplication::processEvents();
        QVERIFY(checkOf(90)->isChecked());
        QVERIFY(checkOf(90)->updatesEnabled());

        // Every row checked when the flood turns them over again: the boxes of the devices that take
        // the rows are cleared out of sight, and the table is in sight again afterwards.
        gNow = kNow + 1000;
        m.deviceAging();
        for (int n = 200; n < 256; ++n) {
            DISCOVERED_DEVICE_S d = device(n, "10.0.3." + std::to_string(n), gNow);
            m.newDeviceFound(d);
        }
        gNow = kNow;
        table->scrollToTop();
        dlg.onTimerExec();
        QCOMPARE(table->rowCount(), 56);
        for (int row = 0; row < 56; ++row) {
            const QString mac = QString::fromStdString(macOf(200 + row));
            QCOMPARE(table->item(row, 2)->text(), mac);
            for (QToolButton *b : buttonsOf(row))
                QCOMPARE(b->property("mac").toString(), mac);
            QVERIFY2(!checkOf(row)->isChecked(), qPrintable(QString::number(row)));
        }
        QCOMPARE(table->findChild<CTableHelper *>()->checkedKeys(), QStringList());
        QCOMPARE(dlg.selection().size(), 92); // unlisted now, still selected
        QVERIFY(table->viewport()->isVisible());
    }

    // Devices that stay but change places: each row's check goes with the device now in it, not with
    // the row, as do its texts and buttons.
    void rowsChangePlaces_data()
    {
        QTest::addColumn<QVector<int>>("before");
        QTest::addColumn<QVector<int>>("after");
        QTest::newRow("two swap") << QVector<int>{1, 2, 3, 4, 5} << QVector<int>{2, 1, 3, 4, 5};
        QTest::newRow("the first to the end") << QVector<int>{1, 2, 3, 4, 5} << QVector<int>{2, 3, 4, 5, 1};
        QTest::newRow("reversed, one gone, one new") << QVector<int>{1, 2, 3, 4, 5} << QVector<int>{6, 5, 4, 2, 1};
    }
    void rowsChangePlaces()
    {
        QFETCH(QVector<int>, before);
        QFETCH(QVector<int>, after);
        gList = numberedList(before);
        listFromGList();
        COnlinedevDlg dlg;
        dlg.refreshTimer()->stop();
        dlg.show();
        dlg.onTimerExec();
        QTableWidget *table = dlg.table();
        QTest::mouseClick(checkOf(table, 0), Qt::LeftButton); // device 1
        QTest::mouseClick(checkOf(table, 2), Qt::LeftButton); // device 3
        gList = numberedList(after);
        dlg.onTimerExec();
        QTRY_VERIFY(!dlg.rowWidgetsPending());
        QCOMPARE(table->rowCount(), after.size());
        for (int row = 0; row < after.size(); ++row)
            QCOMPARE(table->item(row, 2)->text(), QString::fromStdString(numbered(after[row]).mac));
        verifyRowsFollow(dlg);
        QCOMPARE(table->findChild<CTableHelper *>()->checkedKeys().size(), after.contains(3) ? 2 : 1);
    }

    // A selected device that went comes back among the rows a later refresh adds at the end: its row
    // shows checked, whether the refreshes turned most rows over (a flood's) or changed a few.
    void selectedDeviceBackAtTheEnd_data()
    {
        QTest::addColumn<QVector<int>>("before");
        QTest::addColumn<QVector<int>>("gone");
        QTest::addColumn<QVector<int>>("back");
        QTest::addColumn<int>("rowBack");
        QTest::newRow("after a turnover") << range(0, 40) << range(100, 40)
                                          << range(200, 40) + QVector<int>{300, 5, 301} << 41;
        QTest::newRow("within a small refresh") << range(0, 40) << range(0, 5) + range(6, 34) + QVector<int>{40}
                                                << range(0, 5) + range(6, 34) + QVector<int>{40, 5, 41} << 40;
    }
    void selectedDeviceBackAtTheEnd()
    {
        QFETCH(QVector<int>, before);
        QFETCH(QVector<int>, gone);
        QFETCH(QVector<int>, back);
        QFETCH(int, rowBack);
        gList = numberedList(before);
        listFromGList();
        COnlinedevDlg dlg;
        showStill(dlg);
        dlg.onTimerExec();
        QTableWidget *table = dlg.table();
        QTest::mouseClick(checkOf(table, 5), Qt::LeftButton);
        gList = numberedList(gone);
        dlg.onTimerExec();
        QCOMPARE(dlg.selection().size(), 1); // unlisted, still selected
        QCOMPARE(table->findChild<CTableHelper *>()->checkedKeys(), QStringList());
        gList = numberedList(back);
        dlg.onTimerExec();
        QTRY_VERIFY(!dlg.rowWidgetsPending());
        QCOMPARE(table->item(rowBack, 2)->text(), QString::fromStdString(numbered(5).mac));
        QVERIFY(checkOf(table, rowBack)->isChecked());
        verifyRowsFollow(dlg);
        QCOMPARE(table->findChild<CTableHelper *>()->checkedKeys(), QStringList{QString::fromStdString(numbered(5).mac)});
    }

    // The rows of a list at the bound go in one refresh, as a flood's rows age out together: the view
    // would leave all their widgets to one later turn. They are kept, hidden and out of the table,
    // through the deletions of that turn, and deleted in the turns that follow, while the rows left
    // keep theirs. So also when fewer rows take the cells of a turnover, and when the capture stops.
    void goneRowsWidgetsDeletedLater_data()
    {
        QTest::addColumn<QVector<int>>("after");
        QTest::addColumn<bool>("captureStops");
        const int bound = int(CDeviceManage::kMaxDiscovered);
        QTest::newRow("all but one go") << QVector<int>{7} << false;
        QTest::newRow("a turnover to fewer rows") << range(0, 10) + range(5000, bound / 2) << false;
        QTest::newRow("the capture stops") << QVector<int>() << true;
    }
    void goneRowsWidgetsDeletedLater()
    {
        QFETCH(QVector<int>, after);
        QFETCH(bool, captureStops);
        const int bound = int(CDeviceManage::kMaxDiscovered);
        gList = numberedList(range(0, bound));
        listFromGList();
        COnlinedevDlg dlg;
        showStill(dlg);
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        dlg.onTimerExec();
        QTRY_VERIFY(!dlg.rowWidgetsPending());
        QTableWidget *table = dlg.table();
        QTest::mouseClick(checkOf(table, 7), Qt::LeftButton);
        QVector<QPointer<QWidget>> cells;
        for (int row = 0; row < bound; ++row) {
            for (int column : {0, 6})
                cells.append(table->cellWidget(row, column));
        }
        QVERIFY(!cells.contains(nullptr));

        gList = numberedList(after);
        if (captureStops) {
            CDeviceManage::getInstance()->setCaptureLink(std::make_shared<CCaptureLink>());
            dlg.onTimerExec();
            CDeviceManage::getInstance()->setCaptureLink(nullptr);
        } else {
            dlg.onTimerExec();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QSet<QWidget *> inTable;
        for (int row = 0; row < table->rowCount(); ++row) {
            for (int column = 0; column < table->columnCount(); ++column)
                inTable.insert(table->cellWidget(row, column));
        }
        int kept = 0;
        for (const QPointer<QWidget> &cell : cells) {
            QVERIFY(cell);
            if (!inTable.contains(cell)) {
                QVERIFY(cell->isHidden());
                ++kept;
            }
        }
        const int rowsLeft = captureStops ? 0 : after.size();
        QCOMPARE(kept, 2 * (bound - rowsLeft));
        QVERIFY(dlg.rowWidgetsPending());

        QTRY_VERIFY(!dlg.rowWidgetsPending());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (const QPointer<QWidget> &cell : cells)
            QVERIFY(!cell || inTable.contains(cell));
        if (!captureStops) {
            QCOMPARE(table->rowCount(), after.size());
            verifyRowsFollow(dlg);
            QCOMPARE(checkOf(table, 0)->isChecked(), after.first() == 7);
        }
    }

    // A list at the bound: its rows are listed at once and get their boxes and buttons a slice at a
    // time, those in sight first, so the window answers meanwhile. A select-all before the boxes are
    // made selects every listed device; a turnover during the fill goes on from the new list; rows
    // scrolled into sight get theirs at the next turn.
    void largeListMadeInSlices()
    {
        const int bound = int(CDeviceManage::kMaxDiscovered);
        gList = numberedList(range(0, bound));
        listFromGList();
        COnlinedevDlg dlg;
        showStill(dlg);
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        dlg.onTimerExec();
        QTableWidget *table = dlg.table();
        QCOMPARE(table->rowCount(), bound);
        const int lastInSight = table->rowAt(table->viewport()->height() - 1);
        QVERIFY(lastInSight > 0);
        for (int row = 0; row <= lastInSight; ++row) {
            QVERIFY2(checkOf(table, row) && table->cellWidget(row, 6), qPrintable(QString::number(row)));
        }
        QVERIFY(dlg.rowWidgetsPending());
        QVERIFY(!table->cellWidget(bound - 1, 6));

        QHeaderView *header = table->horizontalHeader();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(21, 20));
        QCOMPARE(dlg.selection().size(), bound);
        QCOMPARE(table->findChild<CTableHelper *>()->checkedKeys().size(), bound);

        // Every device but the first ten goes and as many new ones come, while rows still wait.
        gList = numberedList(range(0, 10) + range(5000, bound - 10));
        dlg.onTimerExec();
        QVERIFY(dlg.rowWidgetsPending());
        table->scrollToBottom();
        QApplication::processEvents();
        QVERIFY(checkOf(table, bound - 1));
        QVERIFY(table->cellWidget(bound - 1, 6));
        QTRY_VERIFY(!dlg.rowWidgetsPending());
        verifyRowsFollow(dlg);
        for (int row = 0; row < bound; ++row)
            QCOMPARE(checkOf(table, row)->isChecked(), row < 10);
        QCOMPARE(dlg.selection().size(), bound); // those that went stay selected, unlisted
    }
};

QTEST_MAIN(TestOnlinedevRows)
#include "tst_onlinedevrows.moc"
