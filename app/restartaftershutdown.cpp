// The restart recorded while the client runs and started by main after its shutdown.
#include "app/restartaftershutdown.h"

#include "core/logger_iface.h"
#include "platform/processstart.h"

#include <QMutex>

namespace restartaftershutdown {

namespace {

// The one recorded restart; an empty program means nothing is recorded, which requested() tests.
struct Pending {
    QString program;
    QString folder;
    LogLines lines;
};

QMutex &pendingMutex()
{
    static QMutex mutex;
    return mutex;
}

Pending &pending()
{
    static Pending restart;
    return restart;
}

} // namespace

void (*afterStartForTest)() = nullptr;

void request(const QString &program, const QString &folder, const LogLines &lines)
{
    QMutexLocker lock(&pendingMutex());
    // Overwrites any earlier request whole, log lines included.
    pending() = {program, folder, lines};
    ZLOG_INFO(lines.recorded.toStdString() << program.toStdString());
}

bool requested()
{
    QMutexLocker lock(&pendingMutex());
    return !pending().program.isEmpty();
}

void startRequested()
{
    Pending restart;
    {
        QMutexLocker lock(&pendingMutex());
        // Taken and cleared under the lock, then started outside it: a second call finds an empty
        // program and returns, so one request starts at most once, and the lock is not held while
        // the program starts or the log is written.
        restart = pending();
        pending() = Pending();
    }
    if (restart.program.isEmpty())
        return;
    const std::string program = restart.program.toStdString();
    // The request is already cleared, so a failed start is logged and never tried again.
    if (!platform::startDetached(restart.program, {}, restart.folder)) {
        ZLOG_ERROR(restart.lines.failed.toStdString() << program);
        return;
    }
    if (afterStartForTest)
        afterStartForTest();
    // The updater's lines set this so its started line goes out at error level.
    if (restart.lines.startedAtError)
        ZLOG_ERROR(restart.lines.started.toStdString() << program);
    else
        ZLOG_INFO(restart.lines.started.toStdString() << program);
}

void dropRequested(const char *why)
{
    Pending restart;
    {
        QMutexLocker lock(&pendingMutex());
        restart = pending();
        pending() = Pending();
    }
    // Logs only when something was recorded.
    if (!restart.program.isEmpty())
        ZLOG_ERROR("restart dropped, " << why << ", not started: " << restart.program.toStdString());
}

} // namespace restartaftershutdown
