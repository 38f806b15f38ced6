// zarn-capture found beside zarn, checked on its descriptor and started from it.
#include "platform/captureprogram.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <linux/close_range.h>
#include <mutex>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

const char kProgramName[] = "zarn-capture";

std::mutex gTestPathMutex;
std::string gTestPath; // guarded by gTestPathMutex

std::string testPath()
{
    std::lock_guard<std::mutex> lock(gTestPathMutex);
    return gTestPath;
}

// The folder and file name of the program: zarn's own version folder, or the one a test named.
bool programLocation(std::string *folder, std::string *name, std::string *error)
{
    std::string path = testPath();
    if (path.empty()) {
        char buf[4096];
        const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
        if (n <= 0) {
            *error = std::string("zarn's own folder cannot be read from /proc/self/exe: ") + std::strerror(errno);
            return false;
        }
        buf[n] = '\0';
        path = buf;
        const size_t slash = path.rfind('/');
        path = (slash == std::string::npos ? std::string(".") : path.substr(0, slash)) + "/" + kProgramName;
    }
    const size_t slash = path.rfind('/');
    *folder = slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
    *name = slash == std::string::npos ? path : path.substr(slash + 1);
    return true;
}

std::string modeText(mode_t mode)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04o", unsigned(mode & 07777));
    return text;
}

bool inGroup(gid_t gid)
{
    if (::getegid() == gid)
        return true;
    const int count = ::getgroups(0, nullptr);
    if (count <= 0)
        return false;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    const int got = ::getgroups(count, groups.data());
    return got > 0 && std::find(groups.begin(), groups.begin() + got, gid) != groups.begin() + got;
}

// Whether the kernel lets this process execute a file of that owner, group and mode (ACLs aside).
bool mayExecute(const struct stat &st)
{
    const uid_t euid = ::geteuid();
    if (euid == 0)
        return st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH);
    if (st.st_uid == euid)
        return st.st_mode & S_IXUSR;
    return st.st_mode & (inGroup(st.st_gid) ? S_IXGRP : S_IXOTH);
}

// Why this account may not run the program: where the installation let only a group run it, the group, so that
// the operator knows whom to ask rather than taking it for a broken installation.
std::string executeRefusal(const std::string &shown, const struct stat &st)
{
    const std::string account = "this account (uid " + std::to_string(::geteuid()) + ")";
    if ((st.st_mode & S_IXGRP) && !(st.st_mode & S_IXOTH) && st.st_uid != ::geteuid()) {
        std::string group = std::to_string(st.st_gid);
        std::vector<char> buffer(16384);
        struct group entry;
        struct group *found = nullptr;
        if (::getgrgid_r(st.st_gid, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->gr_name)
            group = found->gr_name;
        return shown + " may be run only by members of the group " + group + " (mode " + modeText(st.st_mode)
            + "), and " + account + " is not one of them";
    }
    return shown + " may not be run by " + account + " (owner uid " + std::to_string(st.st_uid) + ", mode "
        + modeText(st.st_mode) + ")";
}

// The descriptor of the checked program, or -1 with *error saying why it is refused.
int openChecked(std::string *error)
{
    std::string folder, name;
    if (!programLocation(&folder, &name, error))
        return -1;
    const std::string shown = folder + "/" + name;
    struct stat self;
    if (::stat("/proc/self/exe", &self) != 0) {
        *error = std::string("zarn's own file cannot be looked at: ") + std::strerror(errno);
        return -1;
    }
    const int dir = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        *error = "the folder of " + shown + " cannot be opened: " + std::strerror(errno);
        return -1;
    }
    // Non-blocking: a FIFO planted under the name must not hold the start.
    const int fd = ::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    const int openErrno = errno;
    struct stat denied;
    const bool refusedToUs = fd < 0 && openErrno == EACCES
        && ::fstatat(dir, name.c_str(), &denied, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(denied.st_mode)
        && !mayExecute(denied);
    ::close(dir);
    if (refusedToUs) {
        *error = executeRefusal(shown, denied);
        return -1;
    }
    if (fd < 0) {
        *error = shown + (openErrno == ELOOP ? std::string(" is a symbolic link")
                                             : std::string(" cannot be opened: ") + std::strerror(openErrno));
        return -1;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        *error = shown + " cannot be looked at: " + std::strerror(errno);
    } else if (!S_ISREG(st.st_mode)) {
        *error = shown + " is not a regular file";
    } else if (st.st_nlink != 1) {
        *error = shown + " has " + std::to_string(st.st_nlink) + " links (one is allowed)";
    } else if (st.st_uid != 0 && st.st_uid != self.st_uid) {
        *error = shown + " belongs to uid " + std::to_string(st.st_uid) + ", neither root nor the owner of zarn (uid "
            + std::to_string(self.st_uid) + ")";
    } else if (st.st_mode & (S_IWGRP | S_IWOTH)) {
        *error = shown + " is writable by group or others (mode " + modeText(st.st_mode) + ")";
    } else if (!mayExecute(st)) {
        *error = executeRefusal(shown, st);
    } else {
        return fd;
    }
    ::close(fd);
    return -1;
}

std::string exitText(int status)
{
    if (WIFEXITED(status))
        return "exited with status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return "ended by signal " + std::to_string(WTERMSIG(status));
    return "ended";
}

} // namespace

bool startCaptureProgram(CaptureProcess *out, std::string *error)
{
    const int checked = openChecked(error);
    if (checked < 0)
        return false;
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
        *error = std::string("no socket for the capture program: ") + std::strerror(errno);
        ::close(checked);
        return false;
    }
    // The program never waits on zarn: what does not fit in its end's send buffer is dropped. A few
    // megabytes there (as far as net.core.wmem_max allows) carry zarn's reader over a busy moment of
    // the machine rather than losing announces to it.
    const int sendBuffer = 4 << 20;
    ::setsockopt(pair[1], SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
    // Above the child's end and above 3, so that putting the socket at 3 cannot overwrite it.
    const int program = ::fcntl(checked, F_DUPFD_CLOEXEC, (pair[1] > 3 ? pair[1] : 3) + 1);
    const int dupErrno = errno;
    ::close(checked);
    if (program < 0) {
        *error = std::string("the capture program's descriptor cannot be moved: ") + std::strerror(dupErrno);
        ::close(pair[0]);
        ::close(pair[1]);
        return false;
    }
    char argv0[] = "zarn-capture";
    char *const argv[] = {argv0, nullptr};
    char *const envp[] = {nullptr};
    const int childEnd = pair[1];

    const pid_t pid = ::fork();
    if (pid == 0) {
        // A child of a threaded process: system calls only until the exec.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int sig = 1; sig < NSIG; ++sig) {
            if (sig != SIGKILL && sig != SIGSTOP)
                ::signal(sig, SIG_DFL);
        }
        if (childEnd == 3) {
            if (::fcntl(3, F_SETFD, 0) != 0)
                ::_exit(127);
        } else if (::dup2(childEnd, 3) != 3) {
            ::_exit(127);
        }
        ::close(0);
        ::close(1);
        if (::syscall(SYS_close_range, 4u, ~0u, CLOSE_RANGE_CLOEXEC) != 0) {
            const long max = ::sysconf(_SC_OPEN_MAX);
            for (long fd = 4; fd < (max > 0 ? max : 65536); ++fd)
                ::fcntl(int(fd), F_SETFD, FD_CLOEXEC);
        }
        ::syscall(SYS_execveat, program, "", argv, envp, AT_EMPTY_PATH);
        ::_exit(127);
    }
    const int forkErrno = errno;
    ::close(program);
    ::close(pair[1]);
    if (pid < 0) {
        *error = std::string("the capture program cannot be started: ") + std::strerror(forkErrno);
        ::close(pair[0]);
        return false;
    }
    out->socket = pair[0];
    out->pid = pid;
    return true;
}

std::string reapCaptureProgram(CaptureProcess &process, int waitMs)
{
    if (process.pid <= 0)
        return std::string();
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    int status = 0;
    std::string text;
    for (;;) {
        const pid_t done = ::waitpid(process.pid, &status, WNOHANG);
        if (done == process.pid) {
            text = exitText(status);
            break;
        }
        if (done < 0 && errno != EINTR) {
            text = std::string("could not be waited for: ") + std::strerror(errno);
            break;
        }
        if (std::chrono::steady_clock::now() >= until) {
            ::kill(process.pid, SIGKILL);
            while (::waitpid(process.pid, &status, 0) < 0 && errno == EINTR) {
            }
            text = "killed after it did not end within " + std::to_string(waitMs) + " ms";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    process.pid = -1;
    return text;
}

std::string stopCaptureProgram(CaptureProcess &process, int waitMs)
{
    if (process.socket >= 0) {
        ::close(process.socket);
        process.socket = -1;
    }
    return reapCaptureProgram(process, waitMs);
}

void setCaptureProgramForTests(const std::string &path)
{
    std::lock_guard<std::mutex> lock(gTestPathMutex);
    gTestPath = path;
}

} // namespace platform
