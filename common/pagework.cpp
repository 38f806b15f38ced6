// Runs a switch read or write on the thread pool behind the busy overlay and hands its outcome back to
// the GUI thread.
#include "common/pagework.h"

#include "common/poolwork.h"
#include "common/waiting.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

void startPageWork(QWidget *window, const std::string &ip, std::function<void()> work, std::function<void()> failed,
                   std::function<void()> finish)
{
    Q_ASSERT(window != nullptr);
    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
    QPointer<CWaiting> overlay = CWaiting::hold(window);
    // A child of the window: a window destroyed meanwhile takes the watcher, and with it the hand-back,
    // along; the pool task only holds its own copies.
    auto *watcher = new QFutureWatcher<void>(window);
    QObject::connect(watcher, &QFutureWatcherBase::finished, window,
                     [watcher, overlay, finish = std::move(finish)] {
                         watcher->deleteLater();
                         if (overlay) {
                             overlay->finish();
                             if (overlay->isFinished())
                                 delete overlay.data();
                         }
                         finish();
                     });
    watcher->setFuture(QtConcurrent::run(QThreadPool::globalInstance(),
                                         [name = poolTaskName(window, ip), work = std::move(work),
                                          failed = std::move(failed)] {
                                             if (!runPoolTask(name, work))
                                                 failed();
                                         }));
}
