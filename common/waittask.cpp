// Runs a window's blocking work on the global thread pool while a busy overlay covers the window.
#include "common/waittask.h"

#include "common/waiting.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

bool waitForFuture(const QFuture<bool> &future)
{
    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
    QEventLoop loop;
    QFutureWatcher<bool> watcher;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    // Attached after the task started: a task that is already done still posts finished to the watcher.
    watcher.setFuture(future);
    loop.exec();
    // The loop also ends when the application quits; the task may still use the caller's locals then.
    QFuture<bool> pending = future;
    pending.waitForFinished();
    return pending.result();
}

bool waitWithOverlay(CWaiting *overlay, std::function<bool()> task)
{
    // A slot that runs during the wait may destroy the busy window, and the overlay with it.
    QPointer<CWaiting> guard(overlay);
    const bool ok = waitForFuture(QtConcurrent::run(QThreadPool::globalInstance(), std::move(task)));
    if (guard)
        guard->finish();
    return ok;
}

bool runBoolWithWaiting(QWidget *busyWindow, std::function<bool()> task)
{
    QPointer<CWaiting> overlay = new CWaiting(busyWindow);
    overlay->show();
    const bool ok = waitWithOverlay(overlay, std::move(task));
    delete overlay.data();
    return ok;
}
