// Where the client keeps its own files (localconf.ini, the account's language, tamo.topo, log/): chosen
// once per process, before the log opens.
#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

#include <sys/stat.h>
#include <sys/types.h>

// An installation root that root laid is root's, and the operators who run its client cannot write
// there. An account that owns the root (or is root) keeps the files where they have always been:
// localconf.ini and lang.ini in the root, tamo.topo and log/ in the working folder. Any other account
// keeps them in a folder of its own under its data home, whatever folder it was started from; when that
// folder cannot be used, nothing is saved (never the root or /tmp instead), and the operator is told.
namespace clientfiles {

// Why the account's folder cannot be used.
enum class Refusal {
    None,
    NoHome,        // no absolute data home, HOME or password entry home
    Link,          // the folder is a symbolic link
    NotFolder,     // something else than a folder stands at the name
    OtherOwner,    // a folder of another account's
    System,        // a system call failed: errnum says why
    Exposed,       // a folder on the way there that another account controls: see Choice::exposure
    Stuck,         // an entry that is not the account's could not be moved aside: see Choice::stuck
    UpFromMissing, // the data home has ".." after a folder that does not exist: see Choice::given
};

// What makes a folder on the way to the account's own folder one that another account controls.
enum class Exposure {
    None,
    OtherOwner,    // a folder of another account's
    Writable,      // group or others may write it, and it is not sticky
    OtherLink,     // a symbolic link of another account's
    TooManyLinks,  // more than 40 links
};

// An entry of the account's folder that was not the account's own plain file (or folder, for log/) with
// one link, or that another account may write: moved aside in the folder it stood in, never read or
// written through.
struct SetAside {
    enum Kind { OtherOwner, Link, NotPlain, HardLinks, Writable };
    QString path;       // where it stood
    QString movedTo;    // where it is now
    uid_t owner = 0;
    mode_t mode = 0;    // its permission bits, as found
    Kind kind = OtherOwner;

    // What is wrong with it, in the application's language ("属于另一个账户，uid 4343").
    QString kindText() const;
};

struct Choice {
    // The account owns the installation root, or is root: the files stay where they always were.
    bool ownsRoot = true;
    // The account's own folder (when ownsRoot is false), named even when it cannot be used: the folder the
    // walk of the data home reached, links and ".." resolved as it resolved them. Where the data home was
    // refused before the walk reached anything (folderReached false), only its text with the folder's
    // name added, cleaned: a name, not a place.
    QString folder;
    bool folderReached = false;
    Refusal refusal = Refusal::None;
    int errnum = 0;
    uid_t otherOwner = 0;
    // Refusal::Exposed: the folder on the way, what is wrong with it, and its mode. Refusal::UpFromMissing:
    // the folder that does not exist.
    QString exposedFolder;
    // Refusal::UpFromMissing where the walk met the missing folder or the ".." after it through a symbolic
    // link: the link and its target as it reads (empty where both stand in the data home's own text).
    QString upLink;
    QString upLinkTarget;
    Exposure exposure = Exposure::None;
    mode_t exposedMode = 0;
    // Entries of the folder that were moved aside when the choice was made.
    QVector<SetAside> setAside;
    // Refusal::Stuck: the entry that could not be moved aside (movedTo empty), and errnum the system's
    // reason, 0 where every name tried for it was taken.
    SetAside stuck;
    // What an interrupted write of the client's own left in the folder (".localconf.ini.Ab3dE5fG.tmp" and
    // its ".lock"), removed when the choice was made: only when no write was in progress (another client of
    // the account holds the folder's lock while it writes, core/filewrite.h). Otherwise nothing is removed
    // this start, and leftoversLockError says why (EWOULDBLOCK: a write in progress; else flock's error).
    QStringList leftovers;
    int leftoversLockError = 0;
    // The account's home, where its save dialogs start (ownsRoot false).
    QString home;
    // The data home as the account gave it (XDG_DATA_HOME, HOME or the password entry's home), before any
    // name is added to it.
    QString given;

    bool usable() const { return ownsRoot || refusal == Refusal::None; }
    // Why the folder cannot be used, in the application's language (empty when it can).
    QString reason() const;
    // What was moved aside and why, in the application's language, for the operator (empty when nothing
    // was).
    QString setAsideText() const;
};

// What the choice reads of the account; processAccount() takes it from the running process.
struct Account {
    uid_t euid = 0;
    bool xdgDataHomeSet = false;
    QString xdgDataHome;
    QString home;           // HOME, empty when unset
    QString passwordHome;   // the password entry's home
    // The account's primary group, and whether it is the account's alone (no other account has it as
    // its primary group or is a member): a folder that group may write is then no one else's to write.
    gid_t primaryGroup = 0;
    bool groupAlone = false;
};
Account processAccount();

// The choice for an installation root and an account. For an account that does not own the root it
// walks the data home from "/" (every folder root's or the account's, none that another account may
// write unless sticky, a link followed only when root's or the account's; a ".." after a folder that does
// not exist yet refuses the data home before anything is made), makes the folder the walk
// reached (and missing folders above it), walks it again, and narrows its mode to 0700: it must be a
// folder of the account's, not a link. Then every entry the client uses in it (localconf.ini, lang.ini,
// tamo.topo, log/ and its log files) must be the account's own plain file (log/ a folder, narrowed to
// 0700 as well) with one link, that no other account may write (by its mode or by a named entry of its
// access ACL, on the folders of the walk as well); any other is moved aside in its folder
// as "<name>.not-mine-<time>" and listed in setAside. An entry that cannot be moved aside refuses the
// folder. Leftover temporary files of the client's own writes are removed, unless a write is in
// progress (another client of the account holds the folder's lock): then none is, this start. Runs as
// the account it is given (the process's own identity).
Choice choose(const QString &rootDir, const Account &account);

// Tests only: called by choose() with the folder's path between making it and walking it again (where
// another account could make a missing folder on the way first). Null in the client.
extern void (*betweenWalksForTest)(const QString &folder);

// Why an entry of the account's own folder (st: lstat's answer for path) is not the account's own plain
// file (a folder, for isFolder) with one link that no other account may write: false when it is. The rule
// choose() applies to every entry it uses, and the lock of the client files to its own.
bool notOwn(const struct stat &st, const QByteArray &path, const Account &account, bool isFolder, SetAside::Kind *kind);

// Moves the entry name of the folder open on dirFd (folderPath) aside in that folder, as
// "<name>.not-mine-<time>", never replacing a name: true with *entry saying what it was (st, kind) and
// where it went. False where it cannot be moved: *entry names it (movedTo empty) and *error says why,
// 0 where every name tried for it was taken.
bool moveAside(int dirFd, const QString &folderPath, const char *name, const struct stat &st, SetAside::Kind kind,
               SetAside *entry, int *error);

// The installation root of the running program: the parent of the folder of /proc/self/exe.
QString programRoot();

// The choice of this process: set once by main (tests set their own); until then the account owns
// the root, so everything stays where it always was. The account's own folder, when usable, becomes
// the one whose writers take its lock (CFileWrite::setSweptFolder).
void setCurrent(const Choice &choice);
Choice current();

// Where localconf.ini and the account's lang.ini live: rootDir, or the account's folder.
QString settingsFolder(const QString &rootDir);
// Where tamo.topo and log/ go: the working folder, or the account's folder.
QString workFolder();
// True where the client's files are in the account's own folder: every file it makes there is its
// owner's alone (0600, log/ 0700) whatever the umask, since one that another account could write would be
// moved aside at the next start.
bool ownerOnly();
// Where a file dialog that offers the working folder starts: path as the dialog names it ("./",
// "./sw.conf", the working folder and a file name), or, where the account does not own the root, the
// same file name in the account's home.
QString dialogStart(const QString &path);

// One line for the log saying where the files are kept.
QString describe(const Choice &choice, const QString &rootDir);

} // namespace clientfiles
