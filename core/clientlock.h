// One client per folder of client files: a lock the kernel drops with the process.
#pragma once

#include <QString>

#include <sys/types.h>

// Two clients of one localconf.ini each save their own list over the other's: what one added is gone
// after the other's next save. So a client takes, before it reads, saves, sends or listens for anything,
// an exclusive lock on a file of its own in the folder of its client files, and keeps it until its
// shutdown has stopped everything that could still save. A second start finds it held, says so and ends.
//
//     const clientlock::Take lock = clientlock::take(clientfiles::settingsFolder(root));
//     if (lock.result == clientlock::Result::HeldByAnother) { ...tell, end... }
//     ...run...
//     clientlock::release();   // before a restart starts the next client
//
// In an installation root, which root and the root's owner both use, the file is made as the root's
// owner (the identity the path gives a run as root), so either may lock it.
namespace clientlock {

// The lock file's name: none of the client's other files, nor a leftover of an interrupted write.
extern const char kFileName[];

enum class Result {
    Taken,         // this process holds the lock now
    HeldByAnother, // another process holds it: holder names it where its file says
    Failed,        // the file could not be opened or locked (error, reason): the client runs without it
};

struct Take {
    Result result = Result::Failed;
    QString path;
    // HeldByAnother: the pid the holder wrote, 0 where the file does not name one.
    pid_t holder = 0;
    // Failed: the system's error (0 where the file itself is not fit), and what went wrong, for the log.
    int error = 0;
    QString reason;
};

// Takes the lock on folder/kFileName without waiting, making the file (0600) when it is missing. Only a
// plain file with one link, of the identity the call runs as, is used; the holder's pid is written in it.
Take take(const QString &folder);

// Closes the lock (nothing when none is held).
void release();

// True while this process holds the lock.
bool held();

} // namespace clientlock
