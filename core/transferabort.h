// Flags that make a thread's network transfers give up at once: the thread's own, and the client's one
// flag for everything that still runs when it shuts down.
#pragma once

#include <atomic>

namespace transferabort {

// The flag the calling thread's transfers check, or null. A transfer takes the flag of the thread
// that starts it; a worker thread a transfer starts for itself is handed the flag explicitly.
const std::atomic<bool> *threadFlag();
// Names the calling thread's flag (null: none) and gives back the one it replaces.
const std::atomic<bool> *setThreadFlag(const std::atomic<bool> *flag);

// True while the flag is set; false for null.
inline bool isSet(const std::atomic<bool> *flag)
{
    return flag != nullptr && flag->load();
}

// The application's flag: set once when the client shuts down, so every pool task's transfers end.
const std::atomic<bool> *applicationFlag();
void abortApplication();
bool applicationAborted();
// The last flag, for the transfers that are to see a change through the quit (common/poolwork.h): set
// once shutdown has waited its whole bound for them.
const std::atomic<bool> *boundFlag();
void abortBound();
// Clears both again, for a test process that goes on after a quit.
void resetApplicationAbort();

} // namespace transferabort
