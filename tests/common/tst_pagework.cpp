// The page-work helper: loaders on the pool on copies, the outcome handed back on the GUI thread.
#include "common/pagework.h"
#include "common/waiting.h"
#include "support/capturelog.h"

#include <QPointer>
#include <QSemaphore>
#include <QThread>
#include <QWidget>
#include <QtTest>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <vector>

void zarnInitResources();

namespace {
constexpr int kGenerousMs = 30000;

SW_AUTH_INFO_S loggedIn()
{
    SW_AUTH_INFO_S auth;
    auth.username = "admin";
    auth.nonce = "n1";
    auth.nc = 1;
    auth.loginState = 1;
    return auth;
}
} // namespace

class TestPageWork : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { zarnInitResources(); }

    void outcomeReachesGuiThread_data()
    {
        QTest::addColumn<int>("code");
        QTest::newRow("success") << 0;
        QTest::newRow("switch refuses") << 60005;
    }
    void outcomeReachesGuiThread()
    {
        QFETCH(int, code);
        QWidget window;
        window.show();
        QThread *const gui = QThread::currentThread();
        SW_AUTH_INFO_S auth = loggedIn();
        std::atomic<bool> loaderOnPool{false};
        QSemaphore release;
        bool done = false;
        bool overlayUpWhileLoading = false;

        runPageWork<std::vector<int>>(
            &window, "192.168.1.20", auth,
            [&](const std::string &ip, SW_AUTH_INFO_S &copy, std::vector<int> &data) {
                loaderOnPool = QThread::currentThread() != gui && ip == "192.168.1.20";
                release.tryAcquire(1, kGenerousMs);
                copy.nonce = "n2";
                copy.nc = 2;
                data = {1, 2, 3};
                return code;
            },
            [&](PageWorkResult<std::vector<int>> &r) {
                QCOMPARE(QThread::currentThread(), gui);
                QCOMPARE(r.code, code);
                QCOMPARE(r.data, (std::vector<int>{1, 2, 3}));
                QCOMPARE(r.auth.nonce, std::string("n2"));
                QCOMPARE(r.auth.nc, 2);
                QCOMPARE(r.auth.username, std::string("admin"));
                // The overlay is gone before the window fills its widgets or shows a message.
                QVERIFY(window.findChildren<CWaiting *>().isEmpty());
                done = true;
            });
        // The call returns while the loader still runs, under a visible window-modal overlay.
        const auto overlays = window.findChildren<CWaiting *>();
        overlayUpWhileLoading = overlays.size() == 1 && overlays.first()->isVisible()
                                && overlays.first()->windowModality() == Qt::WindowModal;
        QVERIFY(overlayUpWhileLoading);
        QVERIFY(!done);
        release.release();
        QTRY_VERIFY_WITH_TIMEOUT(done, kGenerousMs);
        QVERIFY(loaderOnPool);
        // The caller's record is not the loader's: only the hand-back may change it.
        QCOMPARE(auth.nonce, std::string("n1"));
    }

    // The window is destroyed while its loader runs: the hand-back must not run on a dead window.
    void windowDestroyedWhileLoading()
    {
        auto *window = new QWidget;
        window->show();
        QSemaphore release;
        auto loaderEnded = std::make_shared<std::atomic<bool>>(false);
        bool done = false;
        runPageWork<bool>(
            window, "10.0.0.1", loggedIn(),
            [&release, loaderEnded](const std::string &, SW_AUTH_INFO_S &, bool &data) {
                release.tryAcquire(1, kGenerousMs);
                data = true;
                *loaderEnded = true;
                return 0;
            },
            [&done](PageWorkResult<bool> &) { done = true; });
        delete window;
        release.release();
        QTRY_VERIFY_WITH_TIMEOUT(*loaderEnded, kGenerousMs);
        // Let a finished signal, were one still connected, arrive.
        QTest::qWait(50);
        QCoreApplication::processEvents();
        QVERIFY(!done);
    }

    // A loader that throws is a failure like any other: the overlay ends, `done` gets the client-error
    // code and no half-read data, and the log names the window and the switch.
    void throwingLoaderFails_data()
    {
        QTest::addColumn<bool>("standard");
        QTest::newRow("std::exception") << true;
        QTest::newRow("anything else") << false;
    }
    void throwingLoaderFails()
    {
        QFETCH(bool, standard);
        CaptureLog log;
        QWidget window;
        window.show();
        bool done = false;
        runPageWork<std::vector<int>>(
            &window, "192.168.1.21", loggedIn(),
            [standard](const std::string &, SW_AUTH_INFO_S &copy, std::vector<int> &data) -> int {
                data = {1, 2};
                copy.nc = 5;
                if (standard)
                    throw std::runtime_error("reply cut short");
                throw 7;
            },
            [&](PageWorkResult<std::vector<int>> &r) {
                QCOMPARE(r.code, int(RC_CLIENT));
                QVERIFY(r.data.empty());
                // The record as the loader left it: the nonce count the switch has seen.
                QCOMPARE(r.auth.nc, 5);
                done = true;
            });
        QTRY_VERIFY_WITH_TIMEOUT(done, kGenerousMs);
        QVERIFY(window.findChildren<CWaiting *>().isEmpty());
        QCOMPARE(CWaiting::shownCount(), 0);
        const QString expected = standard ? QStringLiteral("task of QWidget 192.168.1.21 failed: reply cut short")
                                          : QStringLiteral("task of QWidget 192.168.1.21 failed: unknown exception");
        QVERIFY2(log.all().contains(expected), qPrintable(log.all()));
    }

    // Two operations started one after the other each get their own outcome, in the order they end.
    void independentOperations()
    {
        QWidget window;
        QList<int> seen;
        for (int i = 1; i <= 2; ++i) {
            runPageWork<int>(
                &window, "10.0.0.1", loggedIn(),
                [i](const std::string &, SW_AUTH_INFO_S &, int &data) {
                    data = i * 10;
                    return 0;
                },
                [&seen](PageWorkResult<int> &r) { seen.append(r.data); });
        }
        QTRY_COMPARE_WITH_TIMEOUT(seen.size(), 2, kGenerousMs);
        std::sort(seen.begin(), seen.end());
        QCOMPARE(seen, (QList<int>{10, 20}));
        QTRY_VERIFY(window.findChildren<CWaiting *>().isEmpty());
    }

    // Work that overlaps on one window waits under one spinner, which stays until the last of it ends,
    // whichever ends first; an overlay a window's opener made is shared the same way.
    void overlappingWorkSharesOneOverlay_data()
    {
        QTest::addColumn<bool>("firstEndsFirst");
        QTest::addColumn<bool>("openersOverlay");
        QTest::newRow("first ends first") << true << false;
        QTest::newRow("second ends first") << false << false;
        QTest::newRow("under the opener's overlay") << true << true;
    }
    void overlappingWorkSharesOneOverlay()
    {
        QFETCH(bool, firstEndsFirst);
        QFETCH(bool, openersOverlay);
        QWidget window;
        window.show();
        QPointer<CWaiting> opener = openersOverlay ? CWaiting::hold(&window) : nullptr;
        QSemaphore release[2];
        int done = 0;
        for (int i = 0; i < 2; ++i) {
            runPageWork<bool>(
                &window, "10.0.0.1", loggedIn(),
                [&release, i](const std::string &, SW_AUTH_INFO_S &, bool &) {
                    release[i].tryAcquire(1, kGenerousMs);
                    return 0;
                },
                [&done](PageWorkResult<bool> &) { ++done; });
        }
        const auto shown = [&] {
            int n = 0;
            for (CWaiting *overlay : window.findChildren<CWaiting *>())
                n += overlay->isVisible() ? 1 : 0;
            return n;
        };
        QCOMPARE(shown(), 1);
        QCOMPARE(CWaiting::shownCount(), 1);
        if (opener)
            opener->finish();
        release[firstEndsFirst ? 0 : 1].release();
        QTRY_COMPARE_WITH_TIMEOUT(done, 1, kGenerousMs);
        // The other still runs: the window stays covered.
        QCOMPARE(shown(), 1);
        release[firstEndsFirst ? 1 : 0].release();
        QTRY_COMPARE_WITH_TIMEOUT(done, 2, kGenerousMs);
        QCOMPARE(shown(), 0);
        QCOMPARE(CWaiting::shownCount(), 0);
    }
};

QTEST_MAIN(TestPageWork)
#include "tst_pagework.moc"
