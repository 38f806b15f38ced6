// Root's own home and groups for a root run, and the capability drop of every other run.
#include "platform/privileges.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <grp.h>
#include <linux/capability.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace privileges {

namespace {

// The value of a "Name:\tvalue" line of /proc/self/status; false when there is none.
bool statusField(const char *name, std::string *value)
{
    std::ifstream status("/proc/self/status");
    const std::string prefix = std::string(name) + ":";
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, prefix.size(), prefix) != 0)
            continue;
        const size_t start = line.find_first_not_of(" \t", prefix.size());
        *value = start == std::string::npos ? std::string() : line.substr(start);
        return true;
    }
    return false;
}

bool capData(__user_cap_data_struct (&data)[_LINUX_CAPABILITY_U32S_3])
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    std::memset(data, 0, sizeof data);
    return ::syscall(SYS_capget, &header, data) == 0;
}

bool ambientEmpty()
{
    std::string amb;
    // A kernel without ambient capabilities has no such line, and nothing to keep in it.
    if (!statusField("CapAmb", &amb))
        return true;
    return std::strtoull(amb.c_str(), nullptr, 16) == 0;
}

} // namespace

RootStart settleRootStart()
{
    RootStart result;
    if (::geteuid() != 0)
        return result;
    result.root = true;

    // The X client library would otherwise look for the cookie in root's home.
    const char *callerHome = std::getenv("HOME");
    if (!std::getenv("XAUTHORITY") && callerHome && *callerHome) {
        const std::string path = std::string(callerHome) + "/.Xauthority";
        struct stat st;
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            ::setenv("XAUTHORITY", path.c_str(), 1);
            result.xauthority = path;
        }
    }

    std::vector<char> buf(16384);
    struct passwd pw;
    struct passwd *found = nullptr;
    if (::getpwuid_r(::geteuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir
        && found->pw_dir[0] == '/') {
        ::setenv("HOME", found->pw_dir, 1);
        result.home = found->pw_dir;
    } else {
        // Without an entry nothing tells root's home: better none than the caller's.
        ::unsetenv("HOME");
    }
    for (const char *name : {"XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
        ::unsetenv(name);

    if (::setgroups(0, nullptr) == 0 || ::getgroups(0, nullptr) == 0) {
        result.groupsCleared = true;
    } else {
        result.error = std::string("the supplementary groups cannot be cleared: ") + std::strerror(errno);
    }
    return result;
}

int threadCount()
{
    std::string value;
    if (!statusField("Threads", &value))
        return -1;
    char *end = nullptr;
    const long n = std::strtol(value.c_str(), &end, 10);
    return end != value.c_str() && n > 0 ? int(n) : -1;
}

bool holdsAnyCapability()
{
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3];
    if (!capData(data))
        return true;
    for (const auto &d : data) {
        if (d.permitted || d.effective || d.inheritable)
            return true;
    }
    return !ambientEmpty();
}

bool dropAllCapabilities(std::string *error)
{
    const int threads = threadCount();
    if (threads != 1) {
        *error = threads < 0 ? std::string("the number of threads cannot be read from /proc/self/status")
                             : "the process has " + std::to_string(threads) + " threads, and each keeps its own capabilities";
        return false;
    }
    // Ambient capabilities go with the permitted set; cleared first all the same, so that nothing
    // depends on the order the kernel applies the two in.
    ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3];
    std::memset(none, 0, sizeof none);
    if (::syscall(SYS_capset, &header, none) != 0) {
        *error = std::string("capset: ") + std::strerror(errno);
        return false;
    }
    if (holdsAnyCapability()) {
        *error = "capabilities are left after they were dropped";
        return false;
    }
    return true;
}

} // namespace privileges
