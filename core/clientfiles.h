// Where the client keeps its own files (localconf.ini, the account's language, tamo.topo, log/): chosen
// once per process, before the log opens.
#pragma once

#include <QString>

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
};

struct Choice {
    // The account owns the installation root, or is root: the files stay where they always were.
    bool ownsRoot = true;
    // The account's own folder (when ownsRoot is false), named even when it cannot be used.
    QString folder;
    Refusal refusal = Refusal::None;
    int errnum = 0;
    uid_t otherOwner = 0;
    // The account's home, where its save dialogs start (ownsRoot false).
    QString home;

    bool usable() const { return ownsRoot || refusal == Refusal::None; }
    // Why the folder cannot be used, in the application's language (empty when it can).
    QString reason() const;
};

// What the choice reads of the account; processAccount() takes it from the running process.
struct Account {
    uid_t euid = 0;
    bool xdgDataHomeSet = false;
    QString xdgDataHome;
    QString home;           // HOME, empty when unset
    QString passwordHome;   // the password entry's home
};
Account processAccount();

// The choice for an installation root and an account. For an account that does not own the root it
// makes the folder (and missing folders above it) or narrows its mode to 0700: it must be a folder of
// the account's, not a link. Runs as the account it is given (the process's own identity).
Choice choose(const QString &rootDir, const Account &account);

// The installation root of the running program: the parent of the folder of /proc/self/exe.
QString programRoot();

// The choice of this process: set once by main (tests set their own); until then the account owns
// the root, so everything stays where it always was.
void setCurrent(const Choice &choice);
Choice current();

// Where localconf.ini and the account's lang.ini live: rootDir, or the account's folder.
QString settingsFolder(const QString &rootDir);
// Where tamo.topo and log/ go: the working folder, or the account's folder.
QString workFolder();
// Where a file dialog that offers the working folder starts: path as the dialog names it ("./",
// "./sw.conf", the working folder and a file name), or, where the account does not own the root, the
// same file name in the account's home.
QString dialogStart(const QString &path);

// One line for the log saying where the files are kept.
QString describe(const Choice &choice, const QString &rootDir);

} // namespace clientfiles
