// Settings files (QSettings) written whole through a temporary file, or left as they were.
#pragma once

#include "core/filewrite.h"

#include <QString>

class QSettings;

// QSettings writes its file through QSaveFile, which can replace the file with a short copy and
// report no error when the disk fills up. So a QSettings object is made on a temporary file that
// this helper gives; commit() syncs it, checks its status, reads the file back through a name of
// its own (QSettings shares what it has read between objects on one path), fsyncs it and renames
// it over the target. On any failure the target stays as it was and no temporary file is left.
//
//     CSettingsWrite write(rootDir + "/localconf.ini", CFileWrite::OwnerOnly);
//     if (!write.begin()) { ...write.errorString()... }
//     QSettings next(write.tempPath(), QSettings::IniFormat);
//     ...next.setValue(...)...
//     if (!write.commit(next)) { ...write.errorString()... }
//
// After commit() the QSettings object still reads what was written, and must not be changed
// further (it would write to the temporary name, which no longer exists): open a new one on the
// target to go on. The new file is dated after the one it replaced, so that a QSettings object
// opened on the target reads it, not what Qt kept of the old one.
//
// From begin() to the rename (or abort()) the folder's shared lock is held, as CFileWrite holds it.
//
// Run as root, each step (QSettings' own write of the temporary file too) runs under the identity
// the path gives, as CFileWrite's do.
class CSettingsWrite
{
public:
    explicit CSettingsWrite(const QString &path, CFileWrite::Access access = CFileWrite::KeepMode);
    ~CSettingsWrite();
    CSettingsWrite(const CSettingsWrite &) = delete;
    CSettingsWrite &operator=(const CSettingsWrite &) = delete;

    // Creates the temporary file, empty, with the mode the target will have.
    bool begin();
    // The file to open the QSettings object on; empty before begin() and after commit().
    QString tempPath() const { return m_temp; }
    // Syncs settings (which must be on tempPath()) and puts its file in place of the target.
    bool commit(QSettings &settings);
    // Removes the temporary file; the target stays as it was.
    void abort();
    QString errorString() const { return m_error; }
    // The system error behind errorString() (ENOSPC, EACCES...), or 0 where the cause is none (a link
    // that is not followed, a file read back different).
    int errorCode() const { return m_errno; }
    QString fileName() const { return m_target; }

private:
    bool put(QSettings &settings);
    void fail(int error);
    // QSettings tells a failed write only as AccessError: the same keys and values are written beside
    // the target, through a descriptor of its own, to learn the system's reason.
    int probeWrite(const QSettings &settings);

    QString m_refusal;
    // Who every step acts as, from the path (core/fsidentity.h).
    fsidentity::Identity m_identity;
    QString m_target;
    CFileWrite::Access m_access;
    QString m_temp;
    // The folder's lock while a temporary file of this write may exist.
    int m_lockFd = -1;
    QString m_error;
    int m_errno = 0;
};
