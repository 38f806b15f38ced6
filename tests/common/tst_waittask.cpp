// The busy overlay and the wait helper every window uses around its pool tasks.
#include "common/waiting.h"
#include "common/waittask.h"
#include "core/resultcode.h"
#include "core/transferabort.h"
#include "support/capturelog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QWindow>
#include <QMovie>
#include <QPointer>
#include <QSemaphore>
#include <QThread>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <QtTest>

#include <atomic>
#include <memory>
#include <stdexcept>

void zarnInitResources();

namespace {

// Runs `fn` on the GUI thread from any thread, through the event queue.
template <typename Fn>
void postToGui(Fn fn)
{
    QMetaObject::invokeMethod(qApp, std::move(fn), Qt::QueuedConnection);
}

constexpr int kGenerousMs = 30000;

} // namespace

class TestWaitTask : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { zarnInitResources(); }

    void overlayPlaysAnimation()
    {
        QWidget window;
        window.show();
        CWaiting overlay(&window);
        QVERIFY(overlay.m_movie->isValid());
        QCOMPARE(overlay.m_movie->state(), QMovie::Running);
        QCOMPARE(overlay.m_label->movie(), overlay.m_movie);
        QCOMPARE(overlay.m_label->size(), QSize(50, 50));
        QCOMPARE(overlay.windowModality(), Qt::WindowModal);
        QVERIFY(overlay.windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(!overlay.isVisible());
    }

    // Work started by a page while its window is still being built (the device table's first load at
    // start-up): the overlay stands over the middle of the page once the window is laid out, not where
    // the page was before it had a size, and stays there as the window is moved and resized.
    void overlayCentredOnPageLaidOutLater()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *logo = new QLabel(QStringLiteral("logo"));
        logo->setFixedHeight(60);
        layout->addWidget(logo);
        auto *page = new QTableWidget(20, 4);
        layout->addWidget(page);
        CWaiting *overlay = CWaiting::hold(page);
        window.setGeometry(0, 0, 1024, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const auto offCentre = [&] {
            const QPoint middle = page->mapToGlobal(page->rect().center());
            return (overlay->frameGeometry().center() - middle).manhattanLength();
        };
        QVERIFY(page->width() > 900 && page->height() > 450);
        // Within the 2 px frame this platform puts around the window after it is shown, without a move.
        QTRY_VERIFY2(offCentre() <= 4, qPrintable(QStringLiteral("%1 px off").arg(offCentre())));
        window.setGeometry(40, 30, 800, 500);
        QTRY_VERIFY2(offCentre() <= 4, qPrintable(QStringLiteral("%1 px off").arg(offCentre())));
        overlay->finish();
        delete overlay;
    }

    // Centred on what it is held over through each change alone: the window moved (a page inside it
    // moves with it, though nothing inside the window changed) and the window resized from its corner
    // (its place stays, its size changes).
    void overlayFollowsEachChange_data()
    {
        QTest::addColumn<bool>("overPage");
        QTest::addColumn<QString>("change");
        QTest::newRow("window moved") << false << "move";
        QTest::newRow("window resized from its corner") << false << "resize";
        QTest::newRow("page's window moved") << true << "move";
        QTest::newRow("page's window resized from its corner") << true << "resize";
    }
    void overlayFollowsEachChange()
    {
        QFETCH(bool, overPage);
        QFETCH(QString, change);
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *page = new QTableWidget(20, 4);
        layout->addWidget(page);
        window.setGeometry(100, 80, 900, 560);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QWidget *held = overPage ? static_cast<QWidget *>(page) : &window;
        CWaiting *overlay = CWaiting::hold(held);
        const auto offCentre = [&] {
            const QPoint middle = held->mapToGlobal(held->rect().center());
            return (overlay->frameGeometry().center() - middle).manhattanLength();
        };
        QTRY_VERIFY2(offCentre() <= 4, qPrintable(QStringLiteral("%1 px off").arg(offCentre())));
        const QPoint before = overlay->pos();
        if (change == "move")
            window.move(window.pos() + QPoint(150, 90));
        else
            window.resize(window.size() + QSize(300, 200));
        QTRY_VERIFY2(offCentre() <= 4, qPrintable(QStringLiteral("%1 px off").arg(offCentre())));
        QVERIFY(overlay->pos() != before);
        overlay->finish();
        delete overlay;
    }

    // The overlay ends with its work only: Escape, a close from the window system and a close() call
    // leave it up, its window-modality with it; finish() stops the animation and closes it.
    void overlayHoldsUntilFinished()
    {
        QWidget window;
        window.show();
        auto *overlay = new CWaiting(&window);
        overlay->show();
        QVERIFY(QTest::qWaitForWindowExposed(overlay));
        QCOMPARE(QApplication::activeModalWidget(), overlay);
        QTest::keyClick(QApplication::activeModalWidget(), Qt::Key_Escape);
        QVERIFY(overlay->windowHandle());
        overlay->windowHandle()->close();
        QVERIFY(!overlay->close());
        overlay->reject();
        QVERIFY(overlay->isVisible());
        QVERIFY(!overlay->isFinished());
        QCOMPARE(overlay->m_movie->state(), QMovie::Running);
        // The busy window under it takes no close from the window system meanwhile.
        window.windowHandle()->close();
        QVERIFY(window.isVisible());

        overlay->finish();
        QVERIFY(overlay->isFinished());
        QVERIFY(!overlay->isVisible());
        QCOMPARE(overlay->m_movie->state(), QMovie::NotRunning);
        QCOMPARE(overlay->parent(), &window);
        window.windowHandle()->close();
        QVERIFY(!window.isVisible());
    }

    // Each way a running overlay is told to go, one at a time on a fresh overlay: the event itself is
    // refused (a close event left accepted would let the window system take the overlay down), and the
    // overlay, its modality and its animation stay.
    void overlayRefusesEachWayOut_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("close event") << "event";
        QTest::newRow("close from the window system") << "window";
        QTest::newRow("close()") << "close";
        QTest::newRow("Escape") << "Escape";
        QTest::newRow("reject()") << "reject";
    }
    void overlayRefusesEachWayOut()
    {
        QFETCH(QString, way);
        QWidget window;
        window.show();
        auto *overlay = new CWaiting(&window);
        overlay->show();
        QVERIFY(QTest::qWaitForWindowExposed(overlay));
        if (way == "event") {
            QCloseEvent close;
            QApplication::sendEvent(overlay, &close);
            QVERIFY(!close.isAccepted());
        } else if (way == "window") {
            QVERIFY(!overlay->windowHandle()->close());
        } else if (way == "close") {
            QVERIFY(!overlay->close());
        } else if (way == "Escape") {
            QTest::keyClick(overlay, Qt::Key_Escape);
        } else {
            overlay->reject();
        }
        QCoreApplication::processEvents();
        QVERIFY(overlay->isVisible());
        QVERIFY(!overlay->isFinished());
        QCOMPARE(QApplication::activeModalWidget(), overlay);
        QCOMPARE(overlay->m_movie->state(), QMovie::Running);

        overlay->finish();
        QVERIFY(!overlay->isVisible());
    }

    void finishedFutureEndsWait_data()
    {
        QTest::addColumn<bool>("result");
        QTest::newRow("true") << true;
        QTest::newRow("false") << false;
    }
    void finishedFutureEndsWait()
    {
        QFETCH(bool, result);
        QFuture<bool> future = QtConcurrent::run([result] { return result; });
        future.waitForFinished();
        QCOMPARE(waitForFuture(future), result);
    }

    void resultReachesCaller()
    {
        QWidget window;
        window.show();
        QThread *const gui = QThread::currentThread();
        std::atomic<bool> onPool{false};

        const std::optional<int> code = runWithWaiting(&window, [&] {
            onPool = QThread::currentThread() != gui;
            return 60005;
        });
        QVERIFY(code);
        QCOMPARE(*code, 60005);
        QVERIFY(onPool);

        const std::optional<bool> no = runWithWaiting(&window, [] { return false; });
        QVERIFY(no);
        QCOMPARE(*no, false);
        QCOMPARE(runWithWaiting(&window, [] { return QStringLiteral("done"); }).value_or(QString()),
                 QStringLiteral("done"));
        bool ran = false;
        QVERIFY(runWithWaiting(&window, [&ran] { ran = true; }));
        QVERIFY(ran);
        // Every overlay is gone once its wait is over.
        QVERIFY(window.findChildren<CWaiting *>().isEmpty());
    }

    // The task cannot finish until the GUI thread has run a queued call, so the wait must process events;
    // the queued call also sees the overlay up and window-modal over the busy window.
    void queuedSignalsRunDuringWait()
    {
        QWidget window;
        window.show();
        QSemaphore delivered;
        bool overlayUp = false;

        const std::optional<bool> ok = runWithWaiting(&window, [&] {
            postToGui([&] {
                const auto overlays = window.findChildren<CWaiting *>();
                overlayUp = overlays.size() == 1 && overlays.first()->isVisible()
                            && overlays.first()->windowModality() == Qt::WindowModal;
                delivered.release();
            });
            return delivered.tryAcquire(1, kGenerousMs);
        });
        QVERIFY2(ok.value_or(false), "the queued call was not delivered while waiting");
        QVERIFY(overlayUp);
    }

    void timersFireDuringWait()
    {
        QWidget window;
        QSemaphore fired;
        QTimer::singleShot(0, &window, [&fired] { fired.release(); });
        QVERIFY(runWithWaiting(&window, [&fired] { return fired.tryAcquire(1, kGenerousMs); }).value_or(false));
    }

    // A slot that runs during the wait destroys the busy window, and the overlay with it.
    void busyWindowDestroyedDuringWait()
    {
        auto *window = new QWidget;
        window->show();
        QPointer<QWidget> guard(window);
        QSemaphore deleted;
        const std::optional<int> code = runWithWaiting(window, [&] {
            postToGui([&] {
                delete window;
                deleted.release();
            });
            return deleted.tryAcquire(1, kGenerousMs) ? 7 : -1;
        });
        QCOMPARE(code.value_or(0), 7);
        QVERIFY(guard.isNull());
    }

    void overlayMadeByOpener()
    {
        QWidget window;
        window.show();
        auto *overlay = new CWaiting(&window);
        overlay->show();
        QVERIFY(!waitWithOverlay(overlay, [] { return false; }));
        QVERIFY(!overlay->isVisible());
        QCOMPARE(overlay->m_movie->state(), QMovie::NotRunning);
        QCOMPARE(overlay->parent(), &window); // left to its owner
    }

    // A task that throws gives no result at all, whatever its type (a default-made value would read as
    // an answer: "nothing online"); it never reaches the GUI thread, and the overlay ends all the same.
    void throwingTaskFails()
    {
        CaptureLog log;
        QWidget window;
        window.show();
        const auto boom = [] { throw std::runtime_error("boom"); };
        QVERIFY(!runWithWaiting(&window, [&]() -> bool {
            boom();
            return true;
        }));
        QVERIFY(!runWithWaiting(&window, [&]() -> int {
            boom();
            return 0;
        }));
        QVERIFY(!runWithWaiting(&window, [&]() -> QString {
            boom();
            return QStringLiteral("read");
        }));
        QVERIFY(!runWithWaiting(&window, [&] { throw 1; }));
        QVERIFY(!transferabort::applicationAborted());
        auto *overlay = new CWaiting(&window);
        overlay->show();
        QVERIFY(!waitWithOverlay(overlay, []() -> bool { throw std::logic_error("late"); }));
        QVERIFY(overlay->isFinished());
        delete overlay;
        QVERIFY(window.findChildren<CWaiting *>().isEmpty());
        QCOMPARE(CWaiting::shownCount(), 0);
        QCOMPARE(log.all().count(QStringLiteral("task of QWidget failed: boom")), 3);
        QVERIFY(log.all().contains(QStringLiteral("task of QWidget failed: unknown exception")));
        QVERIFY(log.all().contains(QStringLiteral("task of QWidget failed: late")));
    }

    // The overlays on screen are counted; the signal comes, queued, once the last has gone, and only
    // when none was shown again meanwhile.
    void lastOverlaySignalled()
    {
        QWidget window;
        window.show();
        int signalled = 0;
        QObject context;
        connect(CWaiting::tracker(), &CWaitingTracker::lastFinished, &context, [&] {
            QCOMPARE(CWaiting::shownCount(), 0);
            ++signalled;
        });
        auto *a = new CWaiting(&window);
        auto *b = new CWaiting(&window);
        QCOMPARE(CWaiting::shownCount(), 0);
        a->show();
        b->show();
        QCOMPARE(CWaiting::shownCount(), 2);
        a->finish();
        QCOMPARE(CWaiting::shownCount(), 1);
        // Ignored close and Escape leave it counted.
        QVERIFY(!b->close());
        b->reject();
        QCOMPARE(CWaiting::shownCount(), 1);
        QTest::qWait(20);
        QCOMPARE(signalled, 0);
        // Destroyed while shown (its window went first), then another shown before the signal arrives.
        delete b;
        QCOMPARE(CWaiting::shownCount(), 0);
        auto *c = new CWaiting(&window);
        c->show();
        QTest::qWait(20);
        QCOMPARE(signalled, 0);
        c->finish();
        QTRY_COMPARE(signalled, 1);
        QTest::qWait(20);
        QCOMPARE(signalled, 1);
        // A finished overlay shown again counts again, once.
        c->show();
        c->show();
        QCOMPARE(CWaiting::shownCount(), 1);
        c->hide();
        QCOMPARE(CWaiting::shownCount(), 0);
        delete a;
        delete c;
        QCOMPARE(CWaiting::shownCount(), 0);
    }

    // The client's abort flag set while a task runs (the event loop of main() has ended, or shutdown
    // began elsewhere), without this wait's own loop being ended: the task's result is no answer
    // either, whatever its type; the task still runs to its end first.
    void abortDuringWaitGivesNoResult_data()
    {
        QTest::addColumn<QString>("type");
        QTest::newRow("record") << "record";
        QTest::newRow("int") << "int";
        QTest::newRow("nothing") << "void";
    }
    void abortDuringWaitGivesNoResult()
    {
        QFETCH(QString, type);
        QWidget window;
        QSemaphore flagged;
        std::atomic<bool> ended{false};
        const auto task = [&] {
            postToGui([&] {
                transferabort::abortApplication();
                flagged.release();
            });
            flagged.tryAcquire(1, kGenerousMs);
            ended = true;
        };
        QVERIFY(!transferabort::applicationAborted());
        if (type == "record") {
            QVERIFY(!runWithWaiting(&window, [&] {
                task();
                return QStringList{QStringLiteral("nothing online")};
            }));
        } else if (type == "int") {
            QVERIFY(!runWithWaiting(&window, [&] {
                task();
                return 0;
            }));
        } else {
            QVERIFY(!runWithWaiting(&window, task));
        }
        QVERIFY(ended);
        QVERIFY(window.findChildren<CWaiting *>().isEmpty());
        transferabort::resetApplicationAbort();
        // Once the flag is down again, results come back as before.
        QCOMPARE(runWithWaiting(&window, [] { return 5; }).value_or(0), 5);
    }

    // Quitting the application ends every local event loop; the helper must still not return while the
    // task is running, because the task uses the caller's locals. The quit aborts the task's transfers:
    // its thread's abort flag is the client's, set by then.
    void quitDuringWaitStillWaitsForTask()
    {
        QWidget window;
        QSemaphore quitDone;
        std::atomic<bool> taskEnded{false};
        std::atomic<bool> abortSeen{false};
        auto state = std::make_shared<int>(0);
        QVERIFY(!transferabort::applicationAborted());
        const std::optional<int> code = runWithWaiting(&window, [&] {
            postToGui([&] {
                QCoreApplication::exit(0);
                quitDone.release();
            });
            quitDone.tryAcquire(1, kGenerousMs);
            // What a transfer's progress call would see, until the GUI thread has left the loop.
            QElapsedTimer waited;
            waited.start();
            while (!transferabort::isSet(transferabort::threadFlag()) && waited.elapsed() < kGenerousMs)
                QThread::msleep(5);
            abortSeen = transferabort::isSet(transferabort::threadFlag());
            *state = 42;
            taskEnded = true;
            return 3;
        });
        QVERIFY(taskEnded);
        QVERIFY(abortSeen);
        // The task ran to its end, but with its transfers cut: what it gives back is no answer.
        QVERIFY(!code);
        QCOMPARE(*state, 42);
        // Outside a pool task the thread has no flag of its own.
        QVERIFY(transferabort::threadFlag() == nullptr);
        transferabort::resetApplicationAbort();

        // Clear the quit request so the rest of the run can use event loops again.
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        QCoreApplication::exec();
    }
};

QTEST_MAIN(TestWaitTask)
#include "tst_waittask.moc"
