// One client per folder of client files: a lock the kernel drops with the process.
#pragma once

#include "core/clientfiles.h"

#include <QString>
#include <QVector>

#include <sys/types.h>

// Two clients of one localconf.ini each save their own list over the other's: what one added is gone
// after the other's next save. So a client takes, before it reads, saves, sends or listens for anything,
// an exclusive lock on a file of its own in the folder of its client files, and keeps it until its
// shutdown has stopped everything that could still save. A second start finds it held, says so and ends.
//
//     const clientlock::Take lock = clientlock::take(clientfiles::settingsFolder(root));
//     if (lock.result == clientlock::Result::HeldByAnother) { ...tell, end... }
//     ...run...
//     clientlock::end();   // before a restart starts the next client
//
// In an installation root, which root and the root's owner both use, the file is made as the root's
// owner (the identity the path gives a run as root), so either may lock it. There a file at the name that
// is not one the lock may use stays as it is, and every start says that a second client is not kept out.
// In the account's own folder such a file is moved aside as the folder's other entries are, and a fresh
// one is made and locked, all under the folder's exclusive lock: two starts that both met it never move
// each other's fresh file aside.
namespace clientlock {

// The lock file's name: none of the client's other files, nor a leftover of an interrupted write.
extern const char kFileName[];

enum class Result {
    Taken,         // this process holds the lock now
    HeldByAnother, // another process holds it: holder names it where its file says
    Unfit,         // what stands at the name is not a file the lock may use, and it stays there: the client
                   // runs without the lock and says so on screen (notKeptOut())
    Failed,        // the file could not be opened or locked (error, reason): the client runs without it,
                   // and the log says so (a file system without locks)
};

struct Take {
    Result result = Result::Failed;
    QString path;
    // HeldByAnother: the pid the holder wrote, 0 where the file does not name one.
    pid_t holder = 0;
    // Failed: the system's error, and what went wrong, for the log. Unfit: the error that kept the entry
    // from being moved aside (0 where it was not to be moved, or every name for it was taken), and the
    // reason for the log.
    int error = 0;
    QString reason;
    // Unfit: what stands at the name (path, owner, mode, kind; movedTo empty).
    clientfiles::SetAside unfit;
    // The account's own folder: what stood at the name and was moved aside for the fresh file, told with
    // the folder's other entries.
    QVector<clientfiles::SetAside> setAside;

    // Unfit: the start-up's line saying that a second client of these files is not kept out, naming the
    // file and why, in the application's language (made once the translation is loaded).
    QString notKeptOut() const;
};

// Takes the lock on folder/kFileName without waiting, making the file (0600) when it is missing, and
// writes this process's pid in it. In an installation root (ownFolder null) only a plain file with one
// link, of the identity the call runs as, is used. In the account's own folder (ownFolder the account)
// the file is judged as the folder's other entries are (clientfiles::notOwn()) and one that is not the
// account's own is moved aside first; the folder's exclusive lock, which the writers of the folder hold
// shared for moments, is waited for 2 s at most.
Take take(const QString &folder, const clientfiles::Account *ownFolder = nullptr);

// The shutdown's end of the lock: empties the file, so that the pid of an ended client is never named,
// then closes it (nothing when none is held).
void end();

// Closes the lock (nothing when none is held), leaving the file as it is.
void release();

// Tests only: called by take() in the account's own folder with the lock file's path once it has judged
// the file there not the account's, before moving it aside. Null in the client.
extern void (*beforeMoveAsideForTest)(const QString &path);

// True while this process holds the lock.
bool held();

} // namespace clientlock
