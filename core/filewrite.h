// Whole-file writes: a file is replaced in one step by a complete copy, or left as it was.
#pragma once

#include "core/fsidentity.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>

// Writes a file through a temporary file in the target's folder: every write and the final flush
// are checked, the data is fsynced, then the temporary file is renamed over the target. A failure
// at any step removes the temporary file and leaves the old file whole; errorString() says why
// (the system's text, without the file name).
//
// QSaveFile is not enough: it keeps the tail of the data in a buffer and, when that last part
// cannot be written (a full disk), still renames the short file over the old one and reports
// success; it also ignores what fsync says.
//
// Streaming, on one thread (a QPdfWriter or a QTextStream can draw or write on it):
//
//     CFileWrite out(path);                  // or CFileWrite(path, CFileWrite::OwnerOnly)
//     if (!out.open()) { ...show out.errorString()... }
//     out.write(...);                        // any number of writes; the first failure sticks
//     if (!out.commit()) { ...show out.errorString()... }
//
// Destroying or closing it before commit() abandons the write. One call for data already whole:
//
//     QString error;
//     if (!CFileWrite::writeFile(path, bytes, &error)) { ...show error... }
//
// A symbolic link at the path is followed only when it belongs to the writer or to the owner of the
// folder that holds it (the rule the kernel applies in shared folders); a link of anyone else makes
// open() fail and stays as it is.
//
// In the account's own folder of client files, the one whose leftovers a start removes, the writer holds
// a shared flock on the folder from the temporary file's making to its rename: that start
// (core/clientfiles.h) takes it exclusive, and so never removes the temporary file of a write in
// progress. Elsewhere (an export, the temporary folder) nothing is swept and no lock is taken: another
// account that may open the folder could hold it and hold up every write.
//
// Run as root, every step takes the file-system identity the path gives (core/fsidentity.h): in a
// user's folder the file is written as that user, with that user's rights alone, so a link there
// reaches only what the user could reach, and the file is the user's (its group kept from the file it
// replaces where the kernel lets that user keep it). In root's own folders a replaced file keeps its
// owner and group. The guard is held only around system calls: nothing here waits or shows anything.
class CFileWrite : public QIODevice
{
public:
    // KeepMode: the mode of the file being replaced, or 0666 minus the umask for a new file.
    // OwnerOnly: always 0600 (files that hold password hashes).
    enum Access { KeepMode, OwnerOnly };

    explicit CFileWrite(const QString &path, Access access = KeepMode);
    ~CFileWrite() override;
    CFileWrite(const CFileWrite &) = delete;
    CFileWrite &operator=(const CFileWrite &) = delete;

    // Creates the temporary file. Only WriteOnly is accepted (Truncate and Text are ignored).
    bool open(OpenMode mode = QIODevice::WriteOnly) override;
    // Writes what is buffered, fsyncs and renames over the target. False when any step, or any
    // write since open(), failed: the old file is then untouched and the temporary file gone.
    bool commit();
    // Writes what is buffered to the temporary file: false when that, or an earlier write, failed.
    // commit() does it too; a caller that tells a failed write from a failed replace calls it first.
    bool flush();
    // Drops the temporary file; the target stays as it was.
    void abort();
    // The same as abort(): only commit() replaces the target.
    void close() override;
    bool isSequential() const override { return true; }

    // The system error behind errorString() (ENOSPC, EACCES...), or 0 where the cause is none (a link
    // that is not followed): what the texts of the client's own files are made from (core/writecause.h).
    int errorCode() const { return m_errno; }
    // The file that commit() replaces (a symbolic link's target when path is a link that may be followed).
    QString fileName() const { return m_target; }
    // The temporary file while open, else empty.
    QString tempPath() const { return m_temp; }

    // open(), one write, commit(). False with a reason in *error (when given) on failure, and the
    // system error behind it in *errorCode (when given; 0 where the cause is none, as errorCode()).
    static bool writeFile(const QString &path, const QByteArray &data, QString *error = nullptr,
                          Access access = KeepMode, int *errorCode = nullptr);
    // Puts in place of path a file that another writer has written whole under the name `written`,
    // in path's folder (a browser engine's download): it takes the mode a write of path would give,
    // is fsynced and renamed over path, as commit() does. On failure `written` is removed, path is
    // untouched and *error (when given) says why.
    static bool adoptFile(const QString &written, const QString &path, QString *error = nullptr);

    // A new file at path for a caller that renames it into place itself (a ".temp" beside a
    // download): a stale file or link of that name is removed, never followed, and the file is made
    // with O_EXCL and O_NOFOLLOW, so the descriptor is the only way to it that this process uses.
    // Mode 0666 minus the umask, or 0600 for OwnerOnly; the owner as for a new file above. The
    // descriptor, or -1 with errno set.
    static int createFresh(const QString &path, Access access = KeepMode);
    // createFresh(), every byte of data written, fsync. On failure the file is removed, *error (when
    // given) says why and *errorCode (when given) holds the system error behind it.
    static bool writeFresh(const QString &path, const QByteArray &data, QString *error = nullptr,
                           Access access = KeepMode, int *errorCode = nullptr);
    // Removes path when it still names the file open on fd: a name that was swapped meanwhile is left.
    static void removeFresh(int fd, const QString &path);

    // The folder whose leftovers a start of the client removes (the account's own folder of client files),
    // the only one where writers take the folder's lock; empty for none. Set once the folder is chosen.
    static void setSweptFolder(const QString &folder);

    // Reads of files in folders another user may own or change. Only a regular file is opened: a pipe at
    // the name would hold the caller for ever and a device (a link to /dev/zero) never ends; neither is
    // opened at all. Run as root, by the same rules as a write: opened as the user the path gives, a link
    // at the path followed only as a write would follow it, the file reached opened without following a
    // link that took its name meanwhile. The descriptor, for reading, or -1 with errno set: ENOENT when
    // nothing is there, EISDIR for a folder, EINVAL for a pipe, a device or a socket, EACCES (root only)
    // for a link of another user.
    static int openRead(const QString &path);
    // openRead() and every byte of the file into *bytes. A file larger than maxBytes is not read (EFBIG).
    // False with errno in *error (when given) on failure.
    static bool readFile(const QString &path, qint64 maxBytes, QByteArray *bytes, int *error = nullptr);

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 len) override;

private:
    friend class CSettingsWrite;

    // The file to replace for path: symbolic links at the end of it are followed, so a link stays a
    // link, as long as each belongs to the writer or to its folder's owner. Otherwise *refusal says
    // why and path itself is returned.
    static QString resolveTarget(const QString &path, QString *refusal);
    // resolveTarget() under the identity path gives, which *identity receives for the later steps.
    static QString resolveAs(const QString &path, fsidentity::Identity *identity, QString *refusal);
    // Gives fd, a file that will be renamed over target, what it keeps of the file it replaces: in
    // root's own folders that file's owner and group, in a user's its group where the kernel allows.
    // A new file is its maker's. False with errno set when a needed change failed.
    static bool giveOwner(int fd, const QString &target);
    // Creates a new, empty file beside target with the mode the target will have; its descriptor,
    // or -1 with errno set.
    static int createTemp(const QString &target, Access access, QString *tempPath);
    // fsync and rename temp over target, then fsync the folder so the new name is on disk too.
    // False with errno set when the data or the rename failed.
    static bool syncAndRename(int fd, const QString &temp, const QString &target);
    // The system's text for err ("No space left on device"): callers name the file themselves.
    static QString describe(int err);
    // A shared flock on the folder that holds target when that is the swept folder (setSweptFolder()),
    // taken before a temporary file is made there: the descriptor that holds it, or -1 in any other folder
    // and where the folder cannot be opened or locked (on some network file systems), and the write goes
    // on without it. A holder of the exclusive lock keeps it only for a moment; one that keeps it longer
    // than a second is not waited for.
    static int lockFolder(const QString &target);
    // Drops the lock (the descriptor closes); fd becomes -1.
    static void unlockFolder(int &fd);

    bool flushBuffer();
    void fail(int err);
    void discard();

    QString m_refusal;
    // Who every step acts as (root's own identity unless the process runs as root).
    fsidentity::Identity m_identity;
    QString m_target;
    QString m_temp;
    Access m_access;
    int m_fd = -1;
    // The folder's lock while the temporary file exists (lockFolder()).
    int m_lockFd = -1;
    bool m_failed = false;
    int m_errno = 0;
    QByteArray m_buffer;
};
