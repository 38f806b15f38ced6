// The windows' pool tasks as one set: each runs under the client's transfer abort flag and is listed by
// name while it runs, so shutdown can end their transfers, wait for them within a bound and name those
// that stay; what a task throws is caught and logged there.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

class QWidget;

// A task's name for the log: the busy window's class, and the switch it talks to when one is given.
std::string poolTaskName(const QWidget *window, const std::string &ip = std::string());

// Runs task on the calling pool thread with the application's abort flag as the thread's transfer
// abort flag, listed under name until it ends. False when the task threw: what it threw is logged
// with the name and goes no further, so the caller can hand back a failure and end its overlay.
bool runPoolTask(const std::string &name, const std::function<void()> &task);

// Within a pool task, for a change a switch carries out whose outcome the client must learn and keep
// (a new password, a new address): while it lives the quit does not end the task's transfers, so the
// task hands its outcome to the device manager itself. Shutdown waits for it within its usual bound;
// when that is over the task's transfers give up too, and one still running is logged with "outcome
// unknown". Begun in a task that starts after the quit, it changes nothing: that task's transfers fail.
class PoolWorkToEnd
{
public:
    PoolWorkToEnd();
    ~PoolWorkToEnd();
    PoolWorkToEnd(const PoolWorkToEnd &) = delete;
    PoolWorkToEnd &operator=(const PoolWorkToEnd &) = delete;

private:
    const std::atomic<bool> *previous;
};

// Shutdown: from now on every pool task's transfers end at once (within about a second for one
// already running), and new ones fail.
void abortPoolWork();
// Waits at most msecs for the global thread pool to run dry; false when tasks still run, and then
// each listed task still running is logged with how long it has run, and the transfers of those that
// were to run to their end give up too.
bool waitForPoolWork(int msecs);
// The listed tasks running now, oldest first.
std::vector<std::string> runningPoolTasks();
