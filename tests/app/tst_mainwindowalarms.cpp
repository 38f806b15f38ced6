// Alarms through the whole client window: a switch posts to port 8091, the dock and the alarm page
// show it; strangers are refused; a taken port leaves the window usable.
#include "alarm/alarmmanage.h"
#include "alarm/server.h"
#include "app/mainwindow.h"
#include "core/localconfig.h"
#include "core/records.h"
#include "core/utils.h"
#include "devicemanage/devicemanage.h"

#include "alarm/rawhttp.h"
#include "support/msgboxanswerer.h"
#include "fakeswitch.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QStackedWidget>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <boost/system/system_error.hpp>

#include <curl/curl.h>

#include <atomic>
#include <memory>
#include <thread>

void zarnInitResources();

using namespace rawhttp;

class TestMainWindowAlarms : public QObject
{
    Q_OBJECT

    QTemporaryDir m_root;
    // The managed switch whose alarms the window takes.
    FakeSwitch m_switch;

    static QLabel *latestAlarm(MainWindow &w) { return w.findChild<QLabel *>("latestAlarmLabel"); }
    static QTableWidget *pageTable(MainWindow &w)
    {
        return w.findChild<QWidget *>("alarm_page")->findChild<QTableWidget *>();
    }

    // The post runs on a thread of its own while the GUI thread keeps serving the window.
    static QByteArray postFrom(const char *source, const QByteArray &request)
    {
        QByteArray reply;
        std::atomic<bool> done{false};
        std::thread client([&] {
            reply = exchange(8091, {request}, source);
            done = true;
        });
        // The client gives up by itself after its socket time-out, so this wait ends.
        (void)QTest::qWaitFor([&] { return done.load(); }, 120000);
        client.join();
        return reply;
    }

private Q_SLOTS:
    void initTestCase()
    {
        zarnInitResources();
        QVERIFY(m_root.isValid());
        QVERIFY(QDir(m_root.path()).mkdir(QStringLiteral("app")));
        CLocalConfig::setProgramDir(m_root.filePath(QStringLiteral("app")));
        CLocalConfig::getInstance();
        curl_global_init(CURL_GLOBAL_DEFAULT);
        m_switch.editState([](FakeSwitchState &s) {
            s.ip = "127.0.0.5";
            s.mac = "02:00:00:00:00:05";
            s.hostName = "sw-5";
        });
        m_switch.setPassword("admin");
        QVERIFY2(m_switch.start("127.0.0.5", 80), "cannot listen on 127.0.0.5:80 (needs a network namespace)");
    }

    void cleanupTestCase()
    {
        CDeviceManage::getInstance()->shutdown();
        m_switch.stop();
    }

    void init() { CAlarmManage::getInstance()->clearAlarms(); }

    void alarmReachesDockAndPage()
    {
        MainWindow window;
        QCoreApplication::processEvents();
        const QByteArray request = alarmPost(alarmBody(1, 3, "port 3 down"));

        // The device manager lists no switch: nobody may post.
        QCOMPARE(postFrom("127.0.0.5", request), stockReply(403, "Forbidden"));
        QVERIFY(latestAlarm(window)->text().isEmpty());

        // The operator adds the switch: from here on its address may report.
        ADDED_DEVICE_S managed;
        managed.devName = "sw-5";
        managed.dev.ip = "127.0.0.5";
        managed.auth.username = "admin";
        managed.auth.password = md5Hex("admin");
        QCOMPARE(CDeviceManage::getInstance()->addDevice(managed), 0);
        QCOMPARE(postFrom("127.0.0.5", request), acceptedReply());
        QTRY_COMPARE(latestAlarm(window)->text(), QStringLiteral("192.168.1.1: port 3 down"));
        QTRY_VERIFY(pageTable(window)->rowCount() == 1 && pageTable(window)->item(0, 6));
        QCOMPARE(pageTable(window)->item(0, 2)->text(), QStringLiteral("192.168.1.1"));
        QCOMPARE(pageTable(window)->item(0, 6)->text(), QStringLiteral("port 3 down"));

        QCOMPARE(postFrom("127.0.0.6", alarmPost(alarmBody(2, 1, "not from a switch"))),
                 stockReply(403, "Forbidden"));
        QCoreApplication::processEvents();
        QCOMPARE(latestAlarm(window)->text(), QStringLiteral("192.168.1.1: port 3 down"));
        QCOMPARE(pageTable(window)->rowCount(), 1);
    }

    // Deleting every alarm in one view empties the other at once, the dock's latest-alarm line included.
    void deletionsReachBothViews_data()
    {
        QTest::addColumn<bool>("fromDock");
        QTest::newRow("dock's delete") << true;
        QTest::newRow("page's delete all") << false;
    }
    void deletionsReachBothViews()
    {
        QFETCH(bool, fromDock);
        MainWindow window;
        auto *dockTable = window.findChild<QTableWidget *>("alarm_dock_tbl");
        for (const char *text : {"port 1 down", "port 2 down"}) {
            SW_EVENT_INFO_S alarm;
            alarm.clientIp = 0xC0A80101;
            alarm.type = 1;
            alarm.level = 2;
            alarm.description = text;
            CAlarmManage::getInstance()->insertAlarm(alarm);
            emit window.recvAlarmSig(QVariant::fromValue(alarm));
        }
        QTRY_VERIFY(pageTable(window)->rowCount() == 2 && pageTable(window)->item(1, 6));
        QTRY_VERIFY(dockTable->rowCount() == 2 && dockTable->item(1, 6));
        QTRY_VERIFY(!latestAlarm(window)->text().isEmpty());

        if (fromDock) {
            window.findChild<QToolButton *>("deleteAlarmBtn")->click();
        } else {
            MsgBoxAnswerer answerer(QDialog::Accepted);
            window.findChild<QToolButton *>("clear_alarm")->click();
            QCOMPARE(answerer.boxes().size(), 1);
        }
        // Both views say there is nothing: the no-data row alone.
        QCOMPARE(pageTable(window)->rowCount(), 1);
        QVERIFY(!pageTable(window)->item(0, 6));
        QVERIFY(pageTable(window)->cellWidget(0, 0)->findChild<QLabel *>("nodata_lbl"));
        QCOMPARE(dockTable->rowCount(), 1);
        QVERIFY(!dockTable->item(0, 6));
        QVERIFY(dockTable->cellWidget(0, 0)->findChild<QLabel *>("nodata_lbl"));
        QVERIFY(latestAlarm(window)->text().isEmpty());

        // Nothing is left to delete on the page: it says so instead of asking.
        MsgBoxAnswerer answerer(QDialog::Accepted);
        window.findChild<QToolButton *>("clear_alarm")->click();
        QCOMPARE(answerer.boxes().size(), 1);
        QCOMPARE(answerer.boxes()[0].type, 2);
    }

    // A flood from the listener's thread reaches the views as one signal for all the alarms that came
    // before the GUI thread got to it; each view ends with every alarm and the dock's line with the last.
    void alarmsReachTheViewsInBatches()
    {
        MainWindow window;
        QCoreApplication::processEvents();
        QSignalSpy notices(&window, &MainWindow::recvAlarmSig);
        const int count = 500;
        std::thread listener([&] {
            for (int i = 0; i < count; ++i) {
                SW_EVENT_INFO_S alarm;
                alarm.clientIp = 0xC0A80101;
                alarm.type = 1;
                alarm.level = 2;
                alarm.description = "flood " + std::to_string(i);
                CAlarmManage::getInstance()->insertAlarm(alarm);
                window.onAlarmEvent(alarm);
            }
        });
        listener.join();
        auto *dockTable = window.findChild<QTableWidget *>("alarm_dock_tbl");
        QTRY_COMPARE(latestAlarm(window)->text(), QStringLiteral("192.168.1.1: flood %1").arg(count - 1));
        QTRY_VERIFY(pageTable(window)->rowCount() == count && pageTable(window)->item(0, 6));
        QTRY_VERIFY(dockTable->rowCount() == count && dockTable->item(count - 1, 6));
        QCOMPARE(notices.count(), 1);
        QCOMPARE(pageTable(window)->item(0, 6)->text(), QStringLiteral("flood %1").arg(count - 1));
        QCOMPARE(pageTable(window)->item(count - 1, 6)->text(), QStringLiteral("flood 0"));
        QCOMPARE(dockTable->item(count - 1, 1)->text(), QStringLiteral("  %1").arg(count));

        // The next alarm after the batch was handed over is told again.
        SW_EVENT_INFO_S late;
        late.clientIp = 0xC0A80102;
        late.description = "late";
        CAlarmManage::getInstance()->insertAlarm(late);
        window.onAlarmEvent(late);
        QTRY_COMPARE(latestAlarm(window)->text(), QStringLiteral("192.168.1.2: late"));
        QCOMPARE(notices.count(), 2);
    }

    // A switch's burst through the real listener while the GUI thread serves the window: the views
    // take alarms at most ten times a second each, and until one of them has taken, further alarms
    // are not told again. A notice per alarm would wake the GUI thread thousands of times a second.
    void burstIsToldOncePerTake()
    {
        if (!CDeviceManage::getInstance()->isManagedAddress("127.0.0.5")) {
            ADDED_DEVICE_S managed;
            managed.devName = "sw-5";
            managed.dev.ip = "127.0.0.5";
            managed.auth.username = "admin";
            managed.auth.password = md5Hex("admin");
            QCOMPARE(CDeviceManage::getInstance()->addDevice(managed), 0);
        }
        MainWindow window;
        QCoreApplication::processEvents();
        QSignalSpy notices(&window, &MainWindow::recvAlarmSig);
        const int count = 400;
        std::atomic<int> accepted{0};
        std::atomic<bool> done{false};
        QElapsedTimer clock;
        clock.start();
        std::thread client([&] {
            for (int i = 0; i < count; ++i) {
                if (exchange(8091, {alarmPost(alarmBody(1, 2, "burst " + QByteArray::number(i)))}, "127.0.0.5")
                    == acceptedReply())
                    ++accepted;
            }
            done = true;
        });
        // The GUI thread in its own event loop, awake for every event as the application's is (a
        // QTest wait would serve events only every 10 ms).
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (done || clock.elapsed() > 120000)
                loop.quit();
        });
        poll.start(5);
        loop.exec();
        const qint64 burstMs = clock.elapsed();
        client.join();
        QCOMPARE(accepted.load(), count);
        auto *dockTable = window.findChild<QTableWidget *>("alarm_dock_tbl");
        QTRY_COMPARE(latestAlarm(window)->text(), QStringLiteral("192.168.1.1: burst %1").arg(count - 1));
        QTRY_VERIFY(pageTable(window)->rowCount() == count && pageTable(window)->item(0, 6));
        QTRY_VERIFY(dockTable->rowCount() == count && dockTable->item(count - 1, 6));
        QCOMPARE(pageTable(window)->item(0, 6)->text(), QStringLiteral("burst %1").arg(count - 1));
        // Two views, each taking at once after a quiet spell and then at most every 100 ms.
        const qint64 bound = 4 + 2 * (clock.elapsed() / 100);
        QVERIFY2(notices.count() <= bound, qPrintable(QStringLiteral("%1 notices for %2 alarms in %3 ms (at most %4)")
                                                          .arg(notices.count())
                                                          .arg(count)
                                                          .arg(burstMs)
                                                          .arg(bound)));
    }

    // A window that went before its notice was delivered leaves nothing owed: the next window's
    // views are told of the next alarm.
    void noticeReachesTheNextWindow()
    {
        SW_EVENT_INFO_S alarm;
        alarm.clientIp = 0xC0A80101;
        alarm.description = "to a closed window";
        {
            MainWindow first;
            CAlarmManage::getInstance()->insertAlarm(alarm);
            first.onAlarmEvent(alarm);
        }
        MainWindow second;
        alarm.description = "to the next window";
        CAlarmManage::getInstance()->insertAlarm(alarm);
        second.onAlarmEvent(alarm);
        QTRY_COMPARE(latestAlarm(second)->text(), QStringLiteral("192.168.1.1: to the next window"));
    }

    void dockOpensTheAlarmPage()
    {
        MainWindow window;
        auto *stack = window.findChild<QStackedWidget *>("stackedWidget");
        QCOMPARE(stack->currentIndex(), 0);
        window.findChild<QToolButton *>("alarmPageBtn")->click();
        QCOMPARE(stack->currentIndex(), 2);
        QVERIFY(window.findChild<QToolButton *>("alarm_btn")->isChecked());
    }

    void closingTheWindowFreesThePort()
    {
        {
            MainWindow window;
            QVERIFY_EXCEPTION_THROWN(http::server::server("0.0.0.0", "8091", "."), boost::system::system_error);
        }
        http::server::server again("0.0.0.0", "8091", ".");
        QCOMPARE(again.port(), quint16(8091));
    }

    void takenPortLeavesTheWindowUsable()
    {
        http::server::server blocker("0.0.0.0", "8091", ".");
        MainWindow window;
        QVERIFY(latestAlarm(window)->text().contains(QStringLiteral("8091")));
        QVERIFY(pageTable(window));
        window.findChild<QToolButton *>("alarm_btn")->click();
        QCOMPARE(window.findChild<QStackedWidget *>("stackedWidget")->currentIndex(), 2);
    }
};

QTEST_MAIN(TestMainWindowAlarms)
#include "tst_mainwindowalarms.moc"
