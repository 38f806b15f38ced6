// Runs a window's blocking work on the global thread pool while a busy overlay covers the window.
#include "common/waittask.h"

#include "common/poolwork.h"
#include "common/waiting.h"

#include "core/logger_iface.h"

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
    // The client is on its way out: its transfers give up rather than hold the exit for their time-outs.
    QFuture<bool> pending = future;
    if (!pending.isFinished()) {
        ZLOG_INFO("the client quits while a task runs: its transfers are aborted");
        abortPoolWork();
    }
    pending.waitForFinished();
    return pending.result();
}

bool waitWithOverlay(CWaiting *overlay, std::function<bool()> task)
{
    // A slot that runs during the wait may destroy the busy window, and the overlay with it.
    QPointer<CWaiting> guard(overlay);
    const std::string name = poolTaskName(overlay ? overlay->parentWidget() : nullptr);
    const bool ok = waitForFuture(QtConcurrent::run(QThreadPool::globalInstance(), [name, task = std::move(task)] {
        bool result = false;
        return runPoolTask(name, [&] { result = task(); }) && result;
    }));
    if (guard)
        guard->finish();
    return ok;
}

bool runBoolWithWaiting(QWidget *busyWindow, std::function<bool()> task)
{
    QPointer<CWaiting> overlay = CWaiting::hold(busyWindow);
    const bool ok = waitWithOverlay(overlay, std::move(task));
    if (overlay && overlay->isFinished())
        delete overlay.data();
    return ok;
}
