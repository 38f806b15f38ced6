// The device table's first load: the device manager starts from a saved list of five switches (two of
// which do not answer), the page waits for it without blocking the event loop and then shows them all.
#include "devicetablefixture.h"

#include "common/tablehelper.h"
#include "common/waiting.h"
#include "devicemanage/devicemanage.h"

#include <QApplication>
#include <QFile>
#include <QTimer>

#include <curl/curl.h>


using namespace devtable;

class TestDeviceTableLoad : public QObject
{
    Q_OBJECT
private:
    InstallRoot root;
    std::unique_ptr<FakeSwitch> fakes[4]; // switches 1-3 answer; 4 and 5 are saved but silent

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(root.isValid());
        zarnInitResources();
        QFile qss(QStringLiteral(":/res/qss/psblack.qss"));
        QVERIFY(qss.open(QIODevice::ReadOnly));
        qApp->setStyleSheet(QString::fromLatin1(qss.readAll()));
        curl_global_init(CURL_GLOBAL_DEFAULT);
        for (int n = 1; n <= 3; ++n) {
            fakes[n].reset(new FakeSwitch);
            QVERIFY2(fakes[n]->start(ipOf(n), 80), "cannot listen on 127.0.0.N:80 (needs a network namespace)");
            resetFake(*fakes[n], n);
        }
        // The first switch's login waits for the test, so the first load has to wait for the manager.
        fakes[1]->script("System/Login", FakeReply::held());

        std::vector<ADDED_DEVICE_S> saved;
        const char *names[] = {"", "core-1", "access-2", "access-3", "lab-4", "store-5"};
        for (int n = 1; n <= 5; ++n) {
            ADDED_DEVICE_S d = addRequest(n, names[n]);
            d.dev.mac = macOf(n);
            saved.push_back(d);
        }
        QCOMPARE(CLocalConfig::getInstance()->saveSwList(saved), 0);
    }
    void cleanupTestCase()
    {
        CDeviceManage::getInstance()->shutdown();
        for (int n = 1; n <= 3; ++n)
            fakes[n]->stop();
    }

    void firstLoad()
    {
        CDeviceTable page;
        page.resize(1400, 560);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QSignalSpy finished(&page, &CDeviceTable::initialLoadFinished);

        CDeviceManage::getInstance()->init();
        page.startInitialLoad();
        // The call returns at once, with the overlay up, while the manager still logs in.
        QVERIFY(page.initialLoadRunning());
        QVERIFY(!CDeviceManage::getInstance()->isInitDone());
        auto *overlay = page.findChild<CWaiting *>();
        QVERIFY(overlay);
        QVERIFY(overlay->isVisible());
        // The event loop goes on meanwhile.
        bool ticked = false;
        QTimer::singleShot(50, &page, [&] { ticked = true; });
        QTRY_VERIFY_WITH_TIMEOUT(ticked, 5000);
        QVERIFY(page.initialLoadRunning());
        QVERIFY(!CDeviceManage::getInstance()->isInitDone());

        // The switch answers: the manager finishes its start-up and the table fills.
        QTRY_VERIFY_WITH_TIMEOUT(!fakes[1]->requestsTo("System/Login").empty(), 10000);
        fakes[1]->release();
        QVERIFY(finished.wait(15000));
        QVERIFY(CDeviceManage::getInstance()->isInitDone());
        QVERIFY(!page.initialLoadRunning());
        QTRY_VERIFY(!page.findChild<CWaiting *>());
        QCOMPARE(page.table()->rowCount(), 5);
        QStringList states;
        for (int row = 0; row < 5; ++row) {
            QCOMPARE(cellText(page, row, 3), QString::fromStdString(ipOf(row + 1)));
            states << stateLabel(page, row)->text();
        }
        QCOMPARE(states, (QStringList{"在线", "在线", "在线", "离线", "离线"}));
        // A switch that answers shows its own host name; a silent one the name saved for it.
        QCOMPARE(cellText(page, 1, 1), QStringLiteral("sw-2"));
        QCOMPARE(cellText(page, 3, 1), QStringLiteral("lab-4"));
        QCOMPARE(cellText(page, 2, 5), QStringLiteral("SN7003"));

    }
};

QTEST_MAIN(TestDeviceTableLoad)
#include "tst_devicetable_load.moc"
