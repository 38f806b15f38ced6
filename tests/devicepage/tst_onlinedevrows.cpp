// How the devices-found dialog follows the discovered list between refreshes: rows that go are taken
// out, rows that stay keep their widgets and checks, new rows come at the end. The list is the device
// manager's own, filled by announce records and aged by its own pass on a set clock.
#include "devicemanage/devicemanage.h"
#include "devicepage/onlinedevdlg.h"
#include "platform/clock.h"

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
    // listed) is made out of sight as a fill is: the rows that stay keep their widgets and checks,
    // the new ones come at the end with theirs, and the table is in sight again afterwards. A
    // select-all then checks every row, those scrolled out of sight too.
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
        QTest::mouseClick(checkOf(10), Qt::LeftButton); // device 30, which stays
        QWidget *cellOf30 = table->cellWidget(10, 6);

        m.deviceAging(); // 90 go
        for (int n = 120; n < 200; ++n) {
            DISCOVERED_DEVICE_S d = device(n, "10.0.2." + std::to_string(n), kNow);
            m.newDeviceFound(d);
        }
        dlg.onTimerExec();
        QCOMPARE(table->rowCount(), 90);
        for (int row = 0; row < 10; ++row)
            QCOMPARE(table->item(row, 2)->text(), QString::fromStdString(macOf(20 + 10 * row)));
        for (int row = 10; row < 90; ++row) {
            QCOMPARE(table->item(row, 2)->text(), QString::fromStdString(macOf(110 + row)));
            QCOMPARE(table->cellWidget(row, 6)->findChildren<QToolButton *>().size(), 3);
            QVERIFY(!checkOf(row)->isChecked());
        }
        QCOMPARE(table->cellWidget(1, 6), cellOf30);
        QVERIFY(checkOf(1)->isChecked());
        QCOMPARE(dlg.selection().size(), 1);
        QVERIFY(table->viewport()->isVisible());
        QVERIFY(table->updatesEnabled());

        QHeaderView *header = table->horizontalHeader();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(21, 20));
        for (int row = 0; row < 90; ++row)
            QVERIFY2(checkOf(row)->isChecked(), qPrintable(QString::number(row)));
        QCOMPARE(dlg.selection().size(), 90);
        table->scrollToBottom();
        QApplication::processEvents();
        QVERIFY(checkOf(89)->isChecked());
        QVERIFY(checkOf(89)->updatesEnabled());
    }
};

QTEST_MAIN(TestOnlinedevRows)
#include "tst_onlinedevrows.moc"
