// The log's files: named by day and number, rotated, capped, and opened only from the folder's descriptor.
#pragma once

#include "core/fsidentity.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The files behind the process log, "<folder>/YYYYMMDD_N.log". Records go to the day's file with the
// highest number, appended, also after a restart; a file that would pass 10 MiB, or a new day, moves on
// to the next file. The files numbered by day in the folder are kept below 256 MiB together, oldest
// removed first.
//
// A client running as root may log into a folder another user owns (it was started there). Each open,
// rotation and removal therefore runs under the identity the folder's path gives (core/fsidentity.h),
// the folder is opened once without following a link at its name, and every file is opened from that
// descriptor without following a link and used only when it is a plain file with one name: a link or a
// hard link planted at a log file's name leads nowhere, and a file that is not the writer's own is
// never continued: the records go to the next number.
//
// One writer thread at a time (the log's feeding thread); nothing here is locked.
class LogFolder
{
public:
    static constexpr uint64_t kRotationSize = 10 * 1024 * 1024;
    static constexpr uint64_t kFolderLimit = 256 * 1024 * 1024;

    // Each file that was passed over and each failure is told on standard error and, once a file is
    // open, in the log itself: asRecord turns such a finished line (call-site prefix and text) into a
    // whole warn record of the log's layout, line end included. It runs on the writing thread and must
    // not call back into this object.
    LogFolder(const std::string &path, std::function<std::string(const std::string &)> asRecord);
    ~LogFolder();
    LogFolder(const LogFolder &) = delete;
    LogFolder &operator=(const LogFolder &) = delete;

    // Makes the folder and its missing parents and opens it. False with the reason in *error (a link
    // at the folder's name, not a folder, no rights, the identity not taken).
    bool openFolder(std::string *error);

    // The log of an account's own folder: the folder is made 0700 and the files 0600, whatever the
    // umask (one that another account could write is moved aside at the next start). Set before
    // openFolder().
    void setOwnerOnly(bool ownerOnly) { m_ownerOnly = ownerOnly; }

    // One formatted record; a line end is added when it lacks one. Opens, rotates and caps as needed.
    // A record that cannot be written is lost; the failure is reported once.
    void write(const std::string &record);

    // Seconds since 1970 for the day a file is named by and the midnight it ends at: the system clock,
    // or fn while a test has set one (nullptr restores the system clock).
    static void setClock(int64_t (*fn)());

    // Told on the writing thread when records stop reaching the folder (error: the errno of the create
    // or write that failed) and with 0 when a record is written again after that: changes only, not
    // every record. Set before the first write.
    void setWatcher(std::function<void(int error)> watcher) { m_watcher = std::move(watcher); }

    // The name of the file being written ("20260101_0.log"), or empty.
    const std::string &currentName() const { return m_name; }

private:
    struct Entry;
    bool openFile(int64_t now, uint64_t minCounter);
    void closeFile();
    void capFolder(const std::vector<Entry> &entries);
    void reportOnce(const std::string &line);
    bool writeAll(const std::string &data);
    void failing(int error);

    const std::string m_path;
    const std::function<std::string(const std::string &)> m_asRecord;
    std::function<void(int)> m_watcher;
    // The errno of the failure in force, 0 while records are written.
    int m_failure = 0;
    bool m_ownerOnly = false;
    fsidentity::Identity m_identity;
    int m_folderFd = -1;

    int m_fd = -1;
    std::string m_name;
    std::string m_day;
    uint64_t m_counter = 0;
    uint64_t m_written = 0;
    int64_t m_nextMidnight = 0;

    // After a file could not be opened, records are dropped until this time rather than retried one by one.
    std::chrono::steady_clock::time_point m_retryAfter{};
    std::string m_lastReport;
    // Reports not yet in a file: written ahead of the next record.
    std::vector<std::string> m_pending;
};
