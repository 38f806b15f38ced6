// The file log of the process: Boost.Log behind logger_iface, with an asynchronous sink writing
// "<folder>/%Y%m%d_%N.log", rotated at 10 MiB and at midnight, the folder kept below 256 MiB
// (core/logfolder.h).
#pragma once

#include "core/logger_iface.h"

#include <memory>
#include <string>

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
