// How the devices-found dialog follows the discovered list between refreshes: rows that go are taken
// out, rows that stay keep their widgets and checks, new rows come at the end; when most rows turn
// over, the rows keep their cells for the devices now in their place. The list is the device
// manager's own, filled by announce records and aged by its own pass on a set clock.
#include "common/tablehelper.h"
#include "devicemanage/devicemanage.h"
#include "devicepage/onlinedevdlg.h"
#include "platform/clock.h"
#include "support/whenmodal.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <cstdio>
#include <string>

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
        dlg.refreshTimer()->stop();
        dlg.resize(900, 600);
        dlg.show();
        dlg.onTimerExec();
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
};

QTEST_MAIN(TestOnlinedevRows)
#include "tst_onlinedevrows.moc"
