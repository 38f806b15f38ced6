// How the devices-found dialog follows the discovered list between refreshes: rows that go are taken
// out, rows that stay keep their widgets and checks, new rows come at the end. The list is the device
// manager's own, filled by announce records and aged by its own pass on a set clock.
#include "devicemanage/devicemanage.h"
#include "devicepage/onlinedevdlg.h"
#include "platform/clock.h"

#include <QCheckBox>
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
};

QTEST_MAIN(TestOnlinedevRows)
#include "tst_onlinedevrows.moc"
