// The windows' pool tasks at shutdown: their transfers to a switch that holds its answers end once the
// client aborts the pool's work, and a task that does not end is named in the log.
#include "common/pagework.h"
#include "common/poolwork.h"
#include "core/resultcode.h"
#include "core/transferabort.h"
#include "core/utils.h"
#include "devicemanage/batchdownload.h"
#include "devicemanage/deviceconfig.h"
#include "devicemanage/filetransfer.h"
#include "fakeswitch.h"
#include "support/capturelog.h"

#include <QElapsedTimer>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>

#include <curl/curl.h>

#include <atomic>
#include <memory>

void zarnInitResources();

namespace {
constexpr int kGenerousMs = 30000;
// Well under every time-out the held transfers would otherwise wait for (10 s for a request, 30 s
// without progress for a download, 60 s for an upload), well over the abort's own second.
constexpr int kAbortedWithinMs = 5000;
} // namespace

class TestPoolWork : public QObject
{
    Q_OBJECT
    FakeSwitch m_fake;
    std::string m_ip;
    QTemporaryDir m_dir;

private Q_SLOTS:
    void initTestCase()
    {
        zarnInitResources();
        curl_global_init(CURL_GLOBAL_DEFAULT);
        m_fake.setPassword("admin");
        QVERIFY(m_fake.start());
        m_ip = m_fake.address();
        QVERIFY(m_dir.isValid());
    }
    void cleanup()
    {
        m_fake.holdAll(false);
        m_fake.release();
        transferabort::resetApplicationAbort();
    }
    void cleanupTestCase() { m_fake.stop(); }

    void abortEndsTransfers_data()
    {
        QTest::addColumn<QString>("transfer");
        QTest::newRow("setting") << "setting";
        QTest::newRow("download with its own progress") << "download";
        QTest::newRow("upload with its own progress") << "upload";
    }
    void abortEndsTransfers()
    {
        QFETCH(QString, transfer);
        SW_AUTH_INFO_S auth;
        auth.username = "admin";
        auth.password = md5Hex("admin");
        QCOMPARE(loginSwitch(m_ip, auth), 0);
        m_fake.editState([](FakeSwitchState &s) { s.files["/d/config.bin"] = std::string(4096, 'c'); });
        const std::string local = (m_dir.path() + "/config.bin").toStdString();
        const std::string firmware = (m_dir.path() + "/firmware.bin").toStdString();
        {
            QFile file(QString::fromStdString(firmware));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(256 * 1024, 'f'));
        }
        m_fake.holdAll(true);

        QWidget window;
        window.show();
        int code = -1;
        bool done = false;
        runPageWork<bool>(
            &window, m_ip, auth,
            [transfer, local, firmware](const std::string &ip, SW_AUTH_INFO_S &copy, bool &) {
                if (transfer == "setting")
                    return editSwitchName(ip, copy, "core-1");
                if (transfer == "download")
                    return downloadSwitchConfigFile(ip, "/d/config.bin", local);
                UPLOAD_PROGRESS_S progress;
                return upgradeSwitch(ip, copy, firmware, &progress);
            },
            [&](PageWorkResult<bool> &r) {
                code = r.code;
                done = true;
            });
        QTRY_VERIFY_WITH_TIMEOUT(m_fake.heldCount() >= 1, kGenerousMs);
        QCOMPARE(runningPoolTasks(), std::vector<std::string>{"QWidget " + m_ip});

        QElapsedTimer clock;
        clock.start();
        abortPoolWork();
        QVERIFY(waitForPoolWork(kAbortedWithinMs));
        QVERIFY2(clock.elapsed() < kAbortedWithinMs, qPrintable(QString::number(clock.elapsed())));
        QTRY_VERIFY(done);
        QVERIFY(code != RC_OK);
        QVERIFY(runningPoolTasks().empty());
        QVERIFY(!QFileInfo::exists(QString::fromStdString(local)));
    }

    // A task that starts only after the quit sends nothing, not even one that would see a change
    // through: nothing new begins once the client is ending.
    void startedAfterTheQuit_data()
    {
        QTest::addColumn<bool>("toEnd");
        QTest::newRow("plain task") << false;
        QTest::newRow("task seeing a change through") << true;
    }
    void startedAfterTheQuit()
    {
        QFETCH(bool, toEnd);
        SW_AUTH_INFO_S auth;
        auth.username = "admin";
        auth.password = md5Hex("admin");
        QCOMPARE(loginSwitch(m_ip, auth), 0);
        m_fake.clearRequests();
        abortPoolWork();
        QWidget window;
        window.show();
        int code = -1;
        bool done = false;
        runPageWork<bool>(
            &window, m_ip, auth,
            [toEnd](const std::string &ip, SW_AUTH_INFO_S &copy, bool &) {
                std::unique_ptr<PoolWorkToEnd> scope;
                if (toEnd)
                    scope = std::make_unique<PoolWorkToEnd>();
                return editSwitchName(ip, copy, "core-1");
            },
            [&](PageWorkResult<bool> &r) {
                code = r.code;
                done = true;
            });
        QVERIFY(waitForPoolWork(kAbortedWithinMs));
        QTRY_VERIFY(done);
        QCOMPARE(code, int(RC_NETWORK));
        QVERIFY(m_fake.requests().empty());
    }

    // A change seen through the quit: its transfer goes on after the abort, and ends with the switch's
    // answer when that comes within the bound; otherwise the bound names it as of unknown outcome and
    // then cuts it too.
    void toEndOutlivesTheQuit_data()
    {
        QTest::addColumn<bool>("answered");
        QTest::newRow("answered after the quit") << true;
        QTest::newRow("never answered") << false;
    }
    void toEndOutlivesTheQuit()
    {
        QFETCH(bool, answered);
        CaptureLog log;
        SW_AUTH_INFO_S auth;
        auth.username = "admin";
        auth.password = md5Hex("admin");
        QCOMPARE(loginSwitch(m_ip, auth), 0);
        m_fake.holdAll(true);
        QWidget window;
        window.show();
        int code = -1;
        bool done = false;
        runPageWork<bool>(
            &window, m_ip, auth,
            [](const std::string &ip, SW_AUTH_INFO_S &copy, bool &) {
                const PoolWorkToEnd toEnd;
                return editSwitchName(ip, copy, "core-1");
            },
            [&](PageWorkResult<bool> &r) {
                code = r.code;
                done = true;
            });
        QTRY_VERIFY_WITH_TIMEOUT(m_fake.heldCount() >= 1, kGenerousMs);
        abortPoolWork();
        // Longer than an aborted transfer takes to give up.
        QTest::qWait(1500);
        QVERIFY(!runningPoolTasks().empty());
        if (answered) {
            m_fake.holdAll(false);
            m_fake.release();
            QVERIFY(waitForPoolWork(kGenerousMs));
            QTRY_VERIFY(done);
            QCOMPARE(code, int(RC_OK));
            QCOMPARE(m_fake.state().hostName, std::string("core-1"));
        } else {
            QVERIFY(!waitForPoolWork(100));
            QVERIFY2(log.all().contains(QRegularExpression("task of QWidget " + QRegularExpression::escape(
                                                               QString::fromStdString(m_ip))
                                                           + " still running after \\d+ ms, outcome unknown")),
                     qPrintable(log.all()));
            // Over the bound, the transfer gives up as any other.
            QElapsedTimer clock;
            clock.start();
            QVERIFY(waitForPoolWork(kAbortedWithinMs));
            QVERIFY2(clock.elapsed() < kAbortedWithinMs, qPrintable(QString::number(clock.elapsed())));
            QTRY_VERIFY(done);
            QVERIFY(code != RC_OK);
        }
        QVERIFY(runningPoolTasks().empty());
    }

    // A task that does not see the flag: the bounded wait gives up and names it with its switch.
    void stalledTaskIsNamed()
    {
        CaptureLog log;
        QWidget window;
        QSemaphore release;
        bool done = false;
        runPageWork<bool>(
            &window, "10.0.0.9", SW_AUTH_INFO_S(),
            [&release](const std::string &, SW_AUTH_INFO_S &, bool &) {
                release.tryAcquire(1, kGenerousMs);
                return int(RC_OK);
            },
            [&done](PageWorkResult<bool> &) { done = true; });
        QTRY_COMPARE(runningPoolTasks().size(), size_t(1));
        abortPoolWork();
        QVERIFY(!waitForPoolWork(100));
        QVERIFY2(log.all().contains(QRegularExpression("task of QWidget 10\\.0\\.0\\.9 still running after \\d+ ms")),
                 qPrintable(log.all()));
        release.release();
        QTRY_VERIFY_WITH_TIMEOUT(done, kGenerousMs);
        QVERIFY(waitForPoolWork(kGenerousMs));
        QVERIFY(runningPoolTasks().empty());
    }
};

QTEST_MAIN(TestPoolWork)
#include "tst_poolwork.moc"
