// The process log as the rest of the client sees it: the interface, the global logger and the
// call-site macros.
//
// How to log: include this header and write
//     ZLOG_INFO("login ok, ip: " << ip << " user: " << user);
// with ZLOG_DEBUG, ZLOG_INFO, ZLOG_WARN, ZLOG_ERROR or ZLOG_CRITICAL. The macro streams
// "[" file ":" line ":" function "] " and then your text into one line and hands it to gLogger,
// doing nothing at all while gLogger is null (before main sets it up, or in a test without a log).
// The file is the source path relative to the project ("devicemanage/devicemanage.cpp"), the
// function its qualified name ("CDeviceManage::init"). Never log a password or a password hash.
// (The names carry a Z because <syslog.h> already defines LOG_INFO and LOG_DEBUG.)
#pragma once

#include <sstream>
#include <string>

class logger_iface
{
public:
    virtual ~logger_iface() = default;
    virtual void init() = 0;
    virtual void stop() = 0;
    virtual void set_level(int level) = 0;
    virtual int get_level() = 0;
    virtual void debug(const std::string &line) = 0;
    virtual void info(const std::string &line) = 0;
    virtual void warn(const std::string &line) = 0;
    virtual void error(const std::string &line) = 0;
    virtual void critical(const std::string &line) = 0;
};

// The one logger of the process; set once by main before any other thread starts.
extern logger_iface *gLogger;

namespace zarnlog {
// The source path without leading "../" (a build may name sources relative to its own folder).
const char *sourcePath(const char *file);
// "Class::function" out of the compiler's full signature ("int Class::function(int) const").
std::string functionName(const char *prettyFunction);
// The prefix of every log line: "[" file ":" line ":" function "] ", file shortened by sourcePath.
std::string linePrefix(const char *file, int line, const std::string &function);
// text and a line end on standard output in one write, flushed at once (console lines from several
// threads never mix within a line).
void printLine(const std::string &text);
}

#define ZARN_LOG_AT(severity, text)                                                                      \
    do {                                                                                                 \
        if (gLogger) {                                                                                   \
            std::ostringstream zarnLogLine_;                                                             \
            zarnLogLine_ << zarnlog::linePrefix(__FILE__, __LINE__,                                      \
                                                zarnlog::functionName(__PRETTY_FUNCTION__))              \
                         << text;                                                                        \
            gLogger->severity(zarnLogLine_.str());                                                       \
        }                                                                                                \
    } while (0)

#define ZLOG_DEBUG(text) ZARN_LOG_AT(debug, text)
#define ZLOG_INFO(text) ZARN_LOG_AT(info, text)
#define ZLOG_WARN(text) ZARN_LOG_AT(warn, text)
#define ZLOG_ERROR(text) ZARN_LOG_AT(error, text)
#define ZLOG_CRITICAL(text) ZARN_LOG_AT(critical, text)
