// Flags that make a thread's network transfers give up at once.
#include "core/transferabort.h"

namespace transferabort {

namespace {
// Each thread has its own pointer, null until setThreadFlag names one, so one thread's flag never
// reaches another's transfers; the flag pointed to is not owned here.
thread_local const std::atomic<bool> *tFlag = nullptr;
std::atomic<bool> appFlag{false};
std::atomic<bool> lastFlag{false};
} // namespace

const std::atomic<bool> *threadFlag()
{
    return tFlag;
}

const std::atomic<bool> *setThreadFlag(const std::atomic<bool> *flag)
{
    // The replaced pointer is handed back so a caller can restore it afterwards.
    const std::atomic<bool> *previous = tFlag;
    tFlag = flag;
    return previous;
}

const std::atomic<bool> *applicationFlag()
{
    return &appFlag;
}

void abortApplication()
{
    appFlag.store(true);
}

bool applicationAborted()
{
    return appFlag.load();
}

const std::atomic<bool> *boundFlag()
{
    return &lastFlag;
}

void abortBound()
{
    lastFlag.store(true);
}

// Thread flags set through setThreadFlag are not touched here.
void resetApplicationAbort()
{
    appFlag.store(false);
    lastFlag.store(false);
}

} // namespace transferabort
