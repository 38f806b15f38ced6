// The windows' pool tasks as one set: the abort flag they run under, their names while they run, and
// what they throw.
#include "common/poolwork.h"

#include "core/logger_iface.h"
#include "core/transferabort.h"

#include <QThreadPool>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <exception>
#include <map>
#include <mutex>

namespace {

using Clock = std::chrono::steady_clock;

struct Running {
    std::string name;
    Clock::time_point since;
    bool toEnd = false; // inside a PoolWorkToEnd scope
};

std::mutex runningMutex;
std::map<uint64_t, Running> running;   // by start order
uint64_t nextId = 0;
thread_local uint64_t tTaskId = 0;      // the calling pool thread's task, while tTaskListed
thread_local bool tTaskListed = false;

// Lists the task and installs the flag for as long as it runs, whatever way it ends.
class TaskScope
{
public:
    explicit TaskScope(const std::string &name)
        : previous(transferabort::setThreadFlag(transferabort::applicationFlag()))
    {
        std::lock_guard<std::mutex> lock(runningMutex);
        id = nextId++;
        running.emplace(id, Running{name, Clock::now()});
        outer = tTaskListed;
        outerId = tTaskId;
        tTaskId = id;
        tTaskListed = true;
    }
    ~TaskScope()
    {
        {
            std::lock_guard<std::mutex> lock(runningMutex);
            running.erase(id);
            tTaskId = outerId;
            tTaskListed = outer;
        }
        transferabort::setThreadFlag(previous);
    }
    TaskScope(const TaskScope &) = delete;
    TaskScope &operator=(const TaskScope &) = delete;

private:
    const std::atomic<bool> *previous;
    uint64_t id = 0;
    bool outer = false;
    uint64_t outerId = 0;
};

} // namespace

PoolWorkToEnd::PoolWorkToEnd()
    : previous(transferabort::threadFlag())
{
    // A task that only starts after the quit begins nothing new: it keeps the flag that has fallen.
    if (transferabort::applicationAborted() || previous != transferabort::applicationFlag())
        return;
    transferabort::setThreadFlag(transferabort::boundFlag());
    std::lock_guard<std::mutex> lock(runningMutex);
    if (tTaskListed) {
        const auto it = running.find(tTaskId);
        if (it != running.end())
            it->second.toEnd = true;
    }
}

PoolWorkToEnd::~PoolWorkToEnd()
{
    transferabort::setThreadFlag(previous);
    std::lock_guard<std::mutex> lock(runningMutex);
    if (tTaskListed) {
        const auto it = running.find(tTaskId);
        if (it != running.end())
            it->second.toEnd = false;
    }
}

std::string poolTaskName(const QWidget *window, const std::string &ip)
{
    std::string name = window ? window->metaObject()->className() : "no window";
    if (!ip.empty())
        name += " " + ip;
    return name;
}

bool runPoolTask(const std::string &name, const std::function<void()> &task)
{
    TaskScope scope(name);
    try {
        task();
        return true;
    } catch (const std::exception &e) {
        ZLOG_ERROR("task of " << name << " failed: " << e.what());
    } catch (...) {
        ZLOG_ERROR("task of " << name << " failed: unknown exception");
    }
    return false;
}

void abortPoolWork()
{
    transferabort::abortApplication();
}

bool waitForPoolWork(int msecs)
{
    if (QThreadPool::globalInstance()->waitForDone(msecs))
        return true;
    ZLOG_ERROR("pool work still running after " << msecs << " ms, busy threads: "
                                                << QThreadPool::globalInstance()->activeThreadCount());
    transferabort::abortBound();
    std::lock_guard<std::mutex> lock(runningMutex);
    const Clock::time_point now = Clock::now();
    for (const auto &entry : running) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - entry.second.since).count();
        // A change the switch may or may not have carried out: what it holds now is not known here.
        ZLOG_ERROR("task of " << entry.second.name << " still running after " << ms << " ms"
                              << (entry.second.toEnd ? ", outcome unknown" : ""));
    }
    return false;
}

std::vector<std::string> runningPoolTasks()
{
    std::lock_guard<std::mutex> lock(runningMutex);
    std::vector<std::string> names;
    for (const auto &entry : running)
        names.push_back(entry.second.name);
    return names;
}
