// Who a client running as root acts as on a path: the owner the path gives, taken on by one thread.
#pragma once

#include <QString>

#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

// A client run as root (sudo, a launcher started by root) works in folders that belong to an operator:
// the installation root, the log folder, the folder an export goes to. What it does there it does as
// that operator, with the operator's rights alone, so the kernel decides what a link in such a folder may
// reach and whom a new file belongs to. Nothing here changes anything unless the effective uid is 0.
//
//     const fsidentity::ScopedIdentity as(path);   // the identity path gives, on this thread only
//     if (!as.ok()) { ...fail with as.error()... }
//     ...open, rename, unlink: system calls only, no event loop, no box, no wait helper...
//
// The file-system uid and gid belong to the calling thread (a thread started inside the scope inherits
// them: start none there); the guard puts them back when it goes, so a pool thread that runs the next
// task has root's again.
namespace fsidentity {

// How a walk of a path ended, and where.
enum class WalkEnd {
    Done,          // every component was passed
    Stopped,       // visit() said no at `at`
    Missing,       // `at` does not exist: what follows would be made
    UpFromMissing, // `at` does not exist and ".." follows it: the text names nothing a walk could reach
    Failed,        // lstat or readlink failed at `at` (error says why)
    TooManyLinks,  // more than 40 links
};
struct WalkResult {
    WalkEnd end = WalkEnd::Done;
    int error = 0;
    std::string at;
    // Done: the whole path as the walk resolved it (links read, ".." stepped back along the walk), with
    // no link and no ".." left in it. Missing: the part walked and the rest of the path after it (what is
    // made there holds no link). Empty where the walk ended otherwise: a ".." after a missing name would
    // be resolved by its text alone, which the kernel never does. A caller that goes on to use the path uses this one: the text it walked may lead
    // elsewhere once ".." follows a link.
    std::string reached;
    // UpFromMissing where the ".." that follows, or else the missing name, came from a symbolic link's
    // target: that link (its path as walked) and its target as it reads. Empty where both are the path's
    // own text.
    std::string link{};
    std::string linkTarget{};
};

// Walks path from "/" one name at a time with lstat, never letting the kernel follow a link: visit() sees
// "/" and every component reached (its path as walked, and lstat's answer) and says whether the walk goes
// on. A link it lets pass is read and its target walked in its place (at most 40 links); ".." steps back
// along the walk as it stands. A relative path starts from the working folder. Every rule about who may
// control a path (the identity below, the account's own folder) is a visit() over this one walk.
WalkResult walk(const std::string &path, const std::function<bool(const std::string &here, const struct stat &st)> &visit);

struct Identity {
    uid_t uid = 0;
    gid_t gid = 0;
    bool isRoot() const { return uid == 0; }
    bool operator==(const Identity &other) const { return uid == other.uid && gid == other.gid; }
};

// The identity path gives, decided on the path as the call will use it, before any link is followed:
// the path (a relative one from the working folder) is walked from "/" with lstat; the first folder or
// symbolic link that does not belong to root gives its owner. A link of root's is read and its target
// walked in its place (at most 40 links), since root chose where it leads. A component that does not
// exist ends the walk: the parts that would be created are made by whoever the walk has found. When
// every component is root's, the identity is root's.
//
// The group is the owner's primary group from the password database; where the owner has no entry,
// the group of the folder or link that gave the owner, unless that is 0; else the owner's uid as gid.
Identity forPath(const std::string &path);
Identity forPath(const QString &path);

// The identity of a uid: its primary group, or `fallbackGroup` (when not 0) for a uid with no entry in
// the password database, else the uid as group.
Identity forUser(uid_t uid, gid_t fallbackGroup = 0);

// True when the process runs as root, where every operation takes the identity of its path.
bool active();

// Takes on an identity for the file-system calls of this thread until it goes out of scope. Does nothing
// when the process is not root or the identity is root's. ok() is false when the identity could not be
// taken (the thread's calls would then run as root: the caller must not go on).
class ScopedIdentity
{
public:
    explicit ScopedIdentity(const Identity &identity);
    // forPath(path), taken on.
    explicit ScopedIdentity(const std::string &path);
    explicit ScopedIdentity(const QString &path);
    ~ScopedIdentity();
    ScopedIdentity(const ScopedIdentity &) = delete;
    ScopedIdentity &operator=(const ScopedIdentity &) = delete;

    bool ok() const { return m_ok; }
    // The identity in force inside the scope (root's where nothing was changed).
    const Identity &identity() const { return m_identity; }
    // Why ok() is false ("cannot act as uid 4242: ..."), else empty.
    QString error() const { return m_error; }

private:
    void take();

    Identity m_identity;
    bool m_changed = false;
    bool m_ok = true;
    uid_t m_oldUid = 0;
    gid_t m_oldGid = 0;
    QString m_error;
};

// The file-system identity the calling thread has now (for tests and log lines).
Identity current();

} // namespace fsidentity
