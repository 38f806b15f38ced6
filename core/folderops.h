// Changes to names below a folder, made folder by folder from that folder without following a link,
// each under the file-system identity its path gives (core/fsidentity.h).
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// The installer, the updater and the removal of unpacked packages change names in folders that an
// operator may own and change meanwhile. Every path here is split into a trusted folder (`root`, opened
// as given) and a relative part that is opened piece by piece with O_NOFOLLOW: a link planted below the
// root cannot turn a rename, an unlink or a removal onto anything elsewhere. A client running as root
// makes each change as the user the path gives, so the kernel grants that user's rights alone.
//
// No function here shows anything, waits or runs an event loop: they are safe to call anywhere, and each
// takes and gives back the identity itself.
namespace folderops {

// The folder holding a path below root, opened folder by folder without following a link. Opened under
// the identity of the caller's thread: take one (fsidentity::ScopedIdentity) around its use.
class Below
{
public:
    Below(const QString &root, const QString &relative);
    ~Below();
    Below(const Below &) = delete;
    Below &operator=(const Below &) = delete;

    bool ok() const { return m_fd >= 0; }
    int dir() const { return m_fd; }
    const char *leaf() const { return m_leaf.constData(); }
    // True when the leaf exists, of whatever kind (a link is not followed).
    bool exists() const;
    // Known not to be there: a folder on the way or the name itself does not exist. A name that neither
    // exists() nor is missing() could not be reached (a link on the way, no permission, an I/O error),
    // and errno says why.
    bool missing() const;

private:
    int m_fd = -1;
    int m_error = 0;
    QByteArray m_leaf;
};

// root + "/" + relative, the path the identity of a change below root is taken from.
QString pathBelow(const QString &root, const QString &relative);

// True when the name below root exists (a link counts, it is not followed). False also when it cannot be
// reached, with errno set.
bool existsBelow(const QString &root, const QString &relative);
// True when the name below root is known not to be there (see Below::missing()).
bool missingBelow(const QString &root, const QString &relative);
// renameat(2) of from over to, both below root. False with errno set.
bool renameBelow(const QString &root, const QString &from, const QString &to);
// unlinkat(2) of the name below root (flags: 0 or AT_REMOVEDIR). False with errno set.
bool unlinkBelow(const QString &root, const QString &relative, int flags = 0);
// Puts a kept file back over its name. When the name still is that same file (a crash between the link
// and the rename), rename(2) does nothing, and the kept name goes. A kept name that is gone counts as
// put back; one that cannot be reached does not (false, errno set). *putBack, when given, counts the
// files renamed back.
bool restoreBelow(const QString &root, const QString &name, const QString &kept, int *putBack = nullptr);
// Keeps the file at name under kept, a second name for the same file. Where the kernel refuses the link
// (protected_hardlinks: a file of another user), a copy with the same mode is kept instead. *copyNote,
// when given, says why a copy was made. False with errno set.
bool keepBelow(const QString &root, const QString &name, const QString &kept, QString *copyNote = nullptr);
// fsync of the folder below root (root itself for an empty name), so new names in it are on disk.
void syncBelow(const QString &root, const QString &folder);
// mkdirat(2) of a new folder below root with mode; false with errno set.
bool makeFolderBelow(const QString &root, const QString &relative, mode_t mode);

// Removes the name below root and, when it is a folder, everything in it. Each folder is opened from its
// parent with O_NOFOLLOW | O_DIRECTORY and emptied through that descriptor: a folder swapped for a link
// meanwhile is removed as the link, never followed. A name that does not exist counts as removed. False
// with errno set when anything stayed.
bool removeTreeBelow(const QString &root, const QString &relative);
// The same for a path: its folder is the trusted root, its last name is removed.
bool removeTree(const QString &path);

// Tests only: called before every change with the operation ("rename", "unlink", "link", "write",
// "open", "rmdir") and the path it changes.
using StepHook = std::function<void(const char *operation, const QString &path)>;
void setStepHook(StepHook hook);
// Calls the hook, when one is set.
void step(const char *operation, const QString &path);

} // namespace folderops
