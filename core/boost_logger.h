// The file log of the process: Boost.Log behind logger_iface, with an asynchronous sink writing
// "<folder>/%Y%m%d_%N.log", rotated at 10 MiB and at midnight, the folder kept below 256 MiB
// (core/logfolder.h). A line is cut to 4,096 bytes; at most 4,096 records wait for the disk, and what
// finds the queue full is dropped and counted ("N log lines dropped: the log could not keep up").
#pragma once

#include "core/logger_iface.h"

#include <functional>
#include <memory>
#include <string>

class QString;

class boost_logger : public logger_iface
{
public:
    // Touches nothing on disk; the level is 3 until set_level.
    explicit boost_logger(const std::string &logDir);
    ~boost_logger() override;

    // Creates the folder (with its parents) and the file sink. Throws when the folder cannot be
    // created or opened, or its name is a symbolic link. Files are opened on the sink's thread, at
    // the first record.
    void init() override;
    // Writes a last record, flushes every queued record and joins the sink's thread.
    void stop() override;
    void set_level(int level) override;
    int get_level() override;
    void debug(const std::string &line) override;
    void info(const std::string &line) override;
    void warn(const std::string &line) override;
    void error(const std::string &line) override;
    void critical(const std::string &line) override;

    // Where a failed write into the log's folder is told (main: a box on the GUI thread). Runs on the
    // log's thread with the folder and the errno, for the first failure since a write succeeded
    // (core/writereport, keyed by the folder); a failure already in force when it is set is told at
    // once. nullptr: nothing is told.
    using FailureTeller = std::function<void(const QString &folder, int error)>;
    void tellWriteFailures(FailureTeller teller);
    // The operator's text for such a failure, translated where it is called: built where it is shown,
    // after the translation is loaded.
    static QString writeFailureText(const QString &folder, int error);

    // Called on the log's thread before each record is written (nullptr: nothing). A test slows the
    // disk with it.
    static void setBeforeRecord(void (*fn)());

private:
    struct Impl;
    void write(int severity, const std::string &line);
    // line as a whole warn record of the file's layout, for what the files tell about themselves.
    std::string warnRecord(const std::string &line);
    void applyFilter();

    int level = 3;
    // A copy, not a reference: the logger may outlive the text its creator passed in.
    const std::string logDir;
    std::unique_ptr<Impl> impl;
};
