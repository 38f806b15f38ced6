// Finding, checking and starting zarn-capture, the program that holds the capture capability and the
// raw sockets, and taking it down again. zarn only talks to it over one socket.
#pragma once

#include <string>
#include <sys/types.h>

namespace platform {

// A started capture program: zarn's end of the socket pair (close-on-exec) and the child's process id.
struct CaptureProcess {
    int socket = -1;
    pid_t pid = -1;
};

// Opens zarn-capture in zarn's own version folder (the folder of /proc/self/exe) without following
// links, checks it (a regular file with one link, owned by root or by the owner of zarn's own file, not
// writable by group or others) and starts it from that descriptor: an empty environment, argv
// {"zarn-capture"}, standard error inherited, one SOCK_SEQPACKET socket at descriptor 3 and nothing
// else open. False with *error saying why; then nothing was started.
bool startCaptureProgram(CaptureProcess *out, std::string *error);

// Closes zarn's end (the program ends when it sees the socket close), waits at most waitMs for it to
// end, then kills it; reaps it either way. Returns a text telling how it ended, for the log. Safe on
// a process already stopped (empty text).
std::string stopCaptureProgram(CaptureProcess &process, int waitMs = 1000);

// Reaps a program that has ended or is about to: waits at most waitMs, then kills and reaps it. The
// same text as stopCaptureProgram; the socket is left as it is.
std::string reapCaptureProgram(CaptureProcess &process, int waitMs);

// Tests name the built program here (a path to a file named as they like; its folder takes the role
// of the version folder); empty restores the version folder of /proc/self/exe. zarn reads no
// environment variable for it.
void setCaptureProgramForTests(const std::string &path);

} // namespace platform
