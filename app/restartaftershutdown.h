// A program the client starts once it has shut down: the launcher after an update, the client itself
// after a configuration import.
#pragma once

#include <QString>

// The old and the new client never run side by side: the new one would find the alarm port taken and
// capture beside the old one, and both would write the day's log and localconf.ini. So a restart is
// only recorded while the client runs; main starts it at the very end of its shutdown (window gone,
// port closed, threads joined, settings written).
namespace restartaftershutdown {

// What the log says of a restart: when it is recorded, and after the start, the line for each outcome
// (the program's path is appended to both). The updater's lines are logged at error level, as always.
struct LogLines {
    QString recorded;
    QString started;
    QString failed;
    bool startedAtError = false;
};

// Records `program`, to be started with no arguments in `folder` after shutdown. A later request
// replaces an earlier one.
void request(const QString &program, const QString &folder, const LogLines &lines);
bool requested();
// Starts what was recorded, once, and logs the outcome; does nothing when nothing was asked for.
void startRequested();
// For a shutdown that could not finish (threads of ours still run): forgets what was recorded and
// logs that it was dropped and why, so no second client starts beside what is left of this one.
void dropRequested(const char *why);

// Tests only: called by startRequested() right after the program was started, before anything else of
// the shutdown goes on (a test driver waits there for the started program). Null in the client.
extern void (*afterStartForTest)();

} // namespace restartaftershutdown
