// The one lock of an installation root's updates: held from a download's start to the end of its
// installation, and by the start-up repair of an installation that was cut short.
#pragma once

#include <QString>

// An exclusive flock on <root>/.update.lock. flock belongs to the open file, so two updaters of one
// process exclude each other as two processes do, and the kernel drops it when the holder dies: a
// lock file left behind by a crash never blocks the next update.
class UpdateLock
{
public:
    enum Outcome {
        Taken,
        Busy,   // another updater holds it
        Failed  // the lock file cannot be opened (errorString() says why)
    };

    UpdateLock() = default;
    ~UpdateLock();
    UpdateLock(const UpdateLock &) = delete;
    UpdateLock &operator=(const UpdateLock &) = delete;

    // Never waits: an updater that finds the root busy says so rather than hang the window.
    Outcome take(const QString &root);
    void release();
    bool held() const { return m_fd >= 0; }
    QString errorString() const { return m_error; }

    static QString fileName() { return QStringLiteral(".update.lock"); }

private:
    int m_fd = -1;
    QString m_error;
};
