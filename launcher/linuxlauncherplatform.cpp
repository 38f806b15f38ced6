// The launcher's operating-system layer on Linux: /proc, file capabilities, pkexec, dlopen, posix_spawn.
#include "launcher/linuxlauncherplatform.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <dlfcn.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

extern char** environ;

namespace {

// The layout of the "security.capability" attribute (little-endian words): a magic word holding the
// revision and the effective flag, then permitted and inheritable words, one pair per 32 capabilities;
// revision 3 adds the owner of the user namespace the capabilities belong to.
constexpr uint32_t kRevisionMask = 0xFF000000;
constexpr uint32_t kRevision1 = 0x01000000;
constexpr uint32_t kRevision2 = 0x02000000;
constexpr uint32_t kRevision3 = 0x03000000;
constexpr uint32_t kEffectiveFlag = 0x000001;
constexpr size_t kRevision1Size = 4 + 8;
constexpr size_t kRevision2Size = 4 + 16;
constexpr size_t kRevision3Size = 4 + 16 + 4;
constexpr int kCapNetAdmin = 12;
constexpr int kCapNetRaw = 13;

const char* const kPkexec = "/usr/bin/pkexec";
// Dialog tools in order of preference, each with the arguments that show an error box.
struct DialogTool
{
    const char* path;
    std::vector<std::string> (*arguments)(const std::string& text);
};
const DialogTool kDialogTools[] = {
    {"/usr/bin/zenity",
     [](const std::string& text) {
         return std::vector<std::string>{"zenity", "--error", "--title=Error", "--no-markup", "--text=" + text};
     }},
    {"/usr/bin/kdialog",
     [](const std::string& text) {
         return std::vector<std::string>{"kdialog", "--title", "Error", "--error", text};
     }},
    {"/usr/bin/xmessage",
     [](const std::string& text) {
         return std::vector<std::string>{"xmessage", "-title", "Error", "-center", text};
     }},
};

uint32_t readWord(const std::string& bytes, size_t offset)
{
    return uint32_t(uint8_t(bytes[offset])) | uint32_t(uint8_t(bytes[offset + 1])) << 8
           | uint32_t(uint8_t(bytes[offset + 2])) << 16 | uint32_t(uint8_t(bytes[offset + 3])) << 24;
}

std::vector<char*> argvPointers(const std::vector<std::string>& argv)
{
    std::vector<char*> pointers;
    for (const std::string& argument : argv)
        pointers.push_back(const_cast<char*>(argument.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

int exitCodeOf(int waitStatus)
{
    if (WIFEXITED(waitStatus))
        return WEXITSTATUS(waitStatus);
    if (WIFSIGNALED(waitStatus))
        return 128 + WTERMSIG(waitStatus);
    return 128;
}

bool isExecutableFile(const char* path)
{
    struct stat info;
    return stat(path, &info) == 0 && S_ISREG(info.st_mode) && access(path, X_OK) == 0;
}

} // namespace

std::string LinuxLauncherPlatform::ownPath(int* error)
{
    std::vector<char> buffer(PATH_MAX + 1);
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) {
        *error = errno;
        return std::string();
    }
    if (size_t(length) >= buffer.size()) {
        *error = ENAMETOOLONG;
        return std::string();
    }
    return std::string(buffer.data(), size_t(length));
}

bool LinuxLauncherPlatform::isRoot()
{
    return geteuid() == 0;
}

bool LinuxLauncherPlatform::hasCaptureCapabilities(const std::string& path)
{
    // The kernel ignores file capabilities of programs on a file system mounted nosuid.
    struct statvfs fileSystem;
    if (statvfs(path.c_str(), &fileSystem) != 0 || (fileSystem.f_flag & ST_NOSUID))
        return false;
    char value[64];
    const ssize_t length = getxattr(path.c_str(), "security.capability", value, sizeof value);
    if (length <= 0)
        return false;
    return grantsCapture(std::string(value, size_t(length)));
}

bool LinuxLauncherPlatform::grantsCapture(const std::string& xattr)
{
    if (xattr.size() < 4)
        return false;
    const uint32_t magic = readWord(xattr, 0);
    const uint32_t revision = magic & kRevisionMask;
    size_t expectedSize = 0;
    if (revision == kRevision1)
        expectedSize = kRevision1Size;
    else if (revision == kRevision2)
        expectedSize = kRevision2Size;
    else if (revision == kRevision3)
        expectedSize = kRevision3Size;
    if (expectedSize == 0 || xattr.size() != expectedSize)
        return false;
    // Capabilities bound to another user namespace do not apply to the operator's programs.
    if (revision == kRevision3 && readWord(xattr, kRevision2Size) != 0)
        return false;
    if (!(magic & kEffectiveFlag))
        return false;
    const uint32_t permitted = readWord(xattr, 4);
    const uint32_t needed = (1u << kCapNetAdmin) | (1u << kCapNetRaw);
    return (permitted & needed) == needed;
}

bool LinuxLauncherPlatform::fileExists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

bool LinuxLauncherPlatform::environmentValue(const std::string& name, std::string* value)
{
    const char* text = getenv(name.c_str());
    if (!text)
        return false;
    *value = text;
    return true;
}

std::string LinuxLauncherPlatform::pkexecPath()
{
    return isExecutableFile(kPkexec) ? kPkexec : std::string();
}

int LinuxLauncherPlatform::runAndWait(const std::vector<std::string>& argv, int* status)
{
    std::vector<char*> pointers = argvPointers(argv);
    pid_t child = 0;
    const int error = posix_spawn(&child, pointers[0], nullptr, nullptr, pointers.data(), environ);
    if (error != 0)
        return error;
    int waitStatus = 0;
    while (waitpid(child, &waitStatus, 0) < 0) {
        if (errno != EINTR)
            return errno;
    }
    *status = exitCodeOf(waitStatus);
    return 0;
}

int LinuxLauncherPlatform::startDetached(const std::string& path, const std::string& workingFolder)
{
    posix_spawn_file_actions_t actions;
    int error = posix_spawn_file_actions_init(&actions);
    if (error != 0)
        return error;
    error = posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
    if (error == 0) {
        const std::vector<std::string> argv{path};
        std::vector<char*> pointers = argvPointers(argv);
        pid_t child = 0;
        error = posix_spawn(&child, pointers[0], &actions, nullptr, pointers.data(), environ);
    }
    posix_spawn_file_actions_destroy(&actions);
    return error;
}

bool LinuxLauncherPlatform::loadLibrary(const std::string& name, std::string* error)
{
    void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* reason = dlerror();
        *error = reason ? reason : std::string();
        return false;
    }
    dlclose(handle);
    return true;
}

void LinuxLauncherPlatform::showMessageBox(const std::string& text)
{
    std::string display;
    if (!environmentValue("DISPLAY", &display) || display.empty())
        return;
    for (const DialogTool& tool : kDialogTools) {
        if (!isExecutableFile(tool.path))
            continue;
        std::vector<std::string> argv = tool.arguments(text);
        argv[0] = tool.path;
        int status = 0;
        runAndWait(argv, &status);
        return;
    }
}
