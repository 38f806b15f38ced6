// The launcher's operating-system layer on Linux: /proc, file capabilities, pkexec, dlopen, process start.
#include "launcher/linuxlauncherplatform.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <pwd.h>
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
constexpr int kCapNetRaw = 13;

const char* const kCapabilityAttribute = "security.capability";
const char* const kClientProgram = "zarn";
// Beside the client in its version folder: the one program that holds the capture capability.
const char* const kCaptureProgram = "zarn-capture";

// In the installation root: the group install-root --group chose for the capture program, one line.
const char* const kCaptureGroupFile = "capture-group";
constexpr size_t kMaxCaptureGroupBytes = 256;

const char* const kPkexec = "/usr/bin/pkexec";
// Dialog tools in order of preference.
const char* const kZenity = "/usr/bin/zenity";
const char* const kKdialog = "/usr/bin/kdialog";
const char* const kXmessage = "/usr/bin/xmessage";
const char* const kDialogTools[] = {kZenity, kKdialog, kXmessage};
// xmessage's box grows with its longest line and is cut at the screen's edge.
constexpr size_t kXmessageLineWidth = 72;

// text as printable ASCII in lines of at most width characters, broken at blanks where a line has any: each
// character outside ASCII (a UTF-8 sequence) becomes one "?", a tab a blank, other control characters "?".
std::string asciiLines(const std::string& text, size_t width)
{
    std::string plain;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\n' || (c >= 0x20 && c < 0x7f))
            plain.push_back(char(c));
        else if (c == '\t')
            plain.push_back(' ');
        else if (c < 0x80 || c >= 0xC0)  // a control character, or the lead byte of a sequence
            plain.push_back('?');
    }
    std::string out;
    size_t start = 0;
    while (start <= plain.size()) {
        const size_t end = std::min(plain.find('\n', start), plain.size());
        std::string line = plain.substr(start, end - start);
        while (line.size() > width) {
            size_t cut = line.rfind(' ', width);
            const bool atBlank = cut != std::string::npos && cut > 0;
            if (!atBlank)
                cut = width;
            out += line.substr(0, cut);
            out += '\n';
            line.erase(0, atBlank ? cut + 1 : cut);
        }
        out += line;
        if (end < plain.size())
            out += '\n';
        start = end + 1;
    }
    return out;
}

uint32_t readWord(const std::string& bytes, size_t offset)
{
    return uint32_t(uint8_t(bytes[offset])) | uint32_t(uint8_t(bytes[offset + 1])) << 8
           | uint32_t(uint8_t(bytes[offset + 2])) << 16 | uint32_t(uint8_t(bytes[offset + 3])) << 24;
}

// What a "security.capability" value grants a program started in the initial user namespace.
struct FileCapabilities
{
    uint64_t permitted = 0;
    uint64_t inheritable = 0;
    bool effective = false;
};

// False for a value of no known form, and for one bound to another user namespace: neither applies to
// the operator's programs.
bool parseCapabilities(const std::string& xattr, FileCapabilities* capabilities)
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
    if (revision == kRevision3 && readWord(xattr, kRevision2Size) != 0)
        return false;
    capabilities->effective = (magic & kEffectiveFlag) != 0;
    capabilities->permitted = readWord(xattr, 4);
    capabilities->inheritable = readWord(xattr, 8);
    if (revision != kRevision1) {
        capabilities->permitted |= uint64_t(readWord(xattr, 12)) << 32;
        capabilities->inheritable |= uint64_t(readWord(xattr, 16)) << 32;
    }
    return true;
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

std::string errorText(int error)
{
    return std::string(std::strerror(error)) + " (" + std::to_string(error) + ")";
}

// Root or the given user owns it and nobody else may write it.
bool controlledBy(const struct stat& info, unsigned uid)
{
    return (info.st_uid == 0 || info.st_uid == uid) && !(info.st_mode & (S_IWGRP | S_IWOTH));
}

// A user id with its name where the password database has one: "1000 (op)".
std::string ownerText(uid_t uid)
{
    std::string owner = std::to_string(uid);
    std::vector<char> buffer(16384);
    struct passwd entry;
    struct passwd* found = nullptr;
    if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
        owner += std::string(" (") + found->pw_name + ")";
    return owner;
}

std::string ownershipText(const struct stat& info)
{
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", unsigned(info.st_mode & 07777));
    return "owner " + ownerText(info.st_uid) + ", mode " + mode;
}

// The version folder and the file name of a client path "<root>/<folder>/<name>"; false for any other form.
bool splitClientPath(const std::string& root, const std::string& path, std::string* folder, std::string* name)
{
    const std::string prefix = root + "/";
    const std::string relative = path.compare(0, prefix.size(), prefix) == 0 ? path.substr(prefix.size()) : "";
    const size_t slash = relative.find('/');
    if (slash == 0 || slash == std::string::npos || slash + 1 == relative.size()
        || relative.find('/', slash + 1) != std::string::npos)
        return false;
    *folder = relative.substr(0, slash);
    *name = relative.substr(slash + 1);
    return true;
}

// What keeps a part of the installation from serving a start as root; empty when nothing does. Whoever
// could change the root, the version folder or the client could run anything as root through it.
std::string rootOnlyProblem(const struct stat& info)
{
    if (info.st_uid != 0)
        return "not owned by root";
    if (info.st_mode & (S_IWGRP | S_IWOTH))
        return "writable by group or others";
    return std::string();
}

// Forks a child that runs inChild (changes of folder and ids; 0 or an error number) and then executes the
// open client. Returns 0 once the client runs, or the error number the child met: the child reports it
// through a pipe that a good exec closes unwritten.
int forkExecute(int client, char* const argv[], char* const envp[], const std::function<int()>& inChild)
{
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0)
        return errno;
    const pid_t child = fork();
    if (child < 0) {
        const int error = errno;
        close(report[0]);
        close(report[1]);
        return error;
    }
    if (child == 0) {
        close(report[0]);
        int error = inChild();
        if (error == 0) {
            // The descriptor that was checked, never the path: a file renamed into its place meanwhile
            // is not what runs.
            fexecve(client, argv, envp);
            error = errno;
        }
        ssize_t ignored = write(report[1], &error, sizeof error);
        (void)ignored;
        _exit(127);
    }
    close(report[1]);
    int error = 0;
    ssize_t got;
    do {
        got = read(report[0], &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    close(report[0]);
    if (got != ssize_t(sizeof error))
        error = 0;
    else
        waitpid(child, nullptr, 0);
    return error;
}

// A descriptor that is closed when it goes out of scope, unless it was released.
class Descriptor
{
public:
    explicit Descriptor(int fd)
        : m_fd(fd)
    {
    }
    ~Descriptor()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return m_fd; }
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

// The inherited environment with the assignments ("NAME=value") put in place of what they name.
std::vector<std::string> environmentWith(const std::vector<std::string>& assignments)
{
    std::vector<std::string> environment;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        bool replaced = false;
        for (const std::string& assignment : assignments)
            replaced = replaced || assignment.compare(0, name.size() + 1, name + "=") == 0;
        if (!replaced)
            environment.push_back(text);
    }
    environment.insert(environment.end(), assignments.begin(), assignments.end());
    return environment;
}

std::string groupName(gid_t gid)
{
    std::vector<char> buffer(16384);
    struct group entry;
    struct group* found = nullptr;
    if (getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->gr_name)
        return found->gr_name;
    return std::to_string(gid);
}

// How an installation stands with a group for its capture program.
enum class CaptureGroup { None, Chosen, Bad };

// The group the installation keeps for its capture program. Only a root that root alone controls keeps one: where
// anyone else may write the root, a file there says nothing of root's choice (the capture programs there are that
// user's own anyway). *why names the file and what is wrong with it for Bad.
CaptureGroup captureGroupOf(int rootFolder, const struct stat& rootInfo, const std::string& root, gid_t* gid,
                            std::string* name, std::string* why)
{
    if (rootInfo.st_uid != 0 || (rootInfo.st_mode & (S_IWGRP | S_IWOTH)))
        return CaptureGroup::None;
    const std::string path = root + "/" + kCaptureGroupFile;
    const Descriptor file(openat(rootFolder, kCaptureGroupFile, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (file.get() < 0 && errno == ENOENT)
        return CaptureGroup::None;
    struct stat info{};
    if (file.get() < 0 || fstat(file.get(), &info) != 0) {
        *why = path + ": " + (errno == ELOOP ? std::string("a symbolic link") : errorText(errno));
        return CaptureGroup::Bad;
    }
    if (!S_ISREG(info.st_mode) || info.st_uid != 0 || (info.st_mode & (S_IWGRP | S_IWOTH)) || info.st_nlink != 1
        || size_t(info.st_size) > kMaxCaptureGroupBytes) {
        *why = path + ": not a small file of root's alone (" + ownershipText(info) + ", "
               + std::to_string(info.st_nlink) + " hard links)";
        return CaptureGroup::Bad;
    }
    char bytes[kMaxCaptureGroupBytes + 1];
    ssize_t got;
    do {
        got = read(file.get(), bytes, kMaxCaptureGroupBytes);
    } while (got < 0 && errno == EINTR);
    std::string text(bytes, size_t(got > 0 ? got : 0));
    *name = text.substr(0, text.find('\n'));
    std::vector<char> buffer(16384);
    struct group entry;
    struct group* found = nullptr;
    if (name->empty() || name->find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._-")
                             != std::string::npos
        || getgrnam_r(name->c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found) {
        *why = path + ": names no group of this system";
        return CaptureGroup::Bad;
    }
    *gid = found->gr_gid;
    return CaptureGroup::Chosen;
}

// Makes the open capture program root:gid 0750 where it is not, on its descriptor, and reads that back into *info.
// A change of owner or group drops a capability the file carries: grant it afterwards.
bool regroupCapture(int capture, struct stat* info, gid_t gid, const std::string& group, const std::string& path,
                    std::string* why)
{
    if (info->st_uid == 0 && info->st_gid == gid && (info->st_mode & 07777) == 0750)
        return true;
    const bool changed = fchown(capture, 0, gid) == 0 && fchmod(capture, 0750) == 0;
    const int error = errno;
    if (!changed || fstat(capture, info) != 0 || info->st_uid != 0 || info->st_gid != gid
        || (info->st_mode & 07777) != 0750) {
        *why = path + ": not made root:" + group + " 0750, as the installation wants: "
               + (changed ? std::string("it does not read back") : errorText(error));
        return false;
    }
    return true;
}

// Gives the open capture program exactly the capture capability unless it carries just that, and reads it back:
// the kernel may store another form (a user namespace's) that would not apply.
bool grantCapture(int capture, const std::string& path, std::string* why)
{
    char value[64];
    const ssize_t length = fgetxattr(capture, kCapabilityAttribute, value, sizeof value);
    if (length > 0 && LinuxLauncherPlatform::grantsOnlyCapture(std::string(value, size_t(length))))
        return true;
    const std::string wanted = LinuxLauncherPlatform::captureAttribute();
    if (fsetxattr(capture, kCapabilityAttribute, wanted.data(), wanted.size(), 0) != 0) {
        *why = path + ": capability not set: " + errorText(errno);
        return false;
    }
    const ssize_t stored = fgetxattr(capture, kCapabilityAttribute, value, sizeof value);
    if (stored <= 0 || !LinuxLauncherPlatform::grantsOnlyCapture(std::string(value, size_t(stored)))) {
        *why = path + ": the capability set does not read back as granted";
        return false;
    }
    return true;
}

// Calls visit with the name of every entry of the folder open on folderFd but "." and "..". The listing reads
// its own descriptor, so folderFd stays open and where it was.
void eachEntry(int folderFd, const std::function<void(const std::string&)>& visit)
{
    const int listFd = openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* listing = listFd >= 0 ? fdopendir(listFd) : nullptr;
    if (!listing) {
        if (listFd >= 0)
            close(listFd);
        return;
    }
    while (const struct dirent* entry = readdir(listing)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            visit(name);
    }
    closedir(listing);
}

// Visits `program` in every folder of the installation root open on rootFolder where it carries a file capability:
// the folder and the program each opened without following links, the program a regular file. visit gets the
// folder's name and descriptor, the program's descriptor and what fstat said of it.
void eachCapableProgram(int rootFolder, const char* program,
                        const std::function<void(const std::string&, int, int, struct stat&)>& visit)
{
    eachEntry(rootFolder, [&](const std::string& folder) {
        const Descriptor versionFolder(
            openat(rootFolder, folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (versionFolder.get() < 0)
            return;
        const Descriptor file(openat(versionFolder.get(), program, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
        struct stat info{};
        if (file.get() < 0 || fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode))
            return;
        char value[64];
        if (fgetxattr(file.get(), kCapabilityAttribute, value, sizeof value) < 0 && errno != ERANGE)
            return;
        visit(folder, versionFolder.get(), file.get(), info);
    });
}

// The programs named `program` that carry a file capability and are reached through a version folder that is a
// symbolic link, other than the programs in `own` (the root's own version folders'): "path: why" each. Such a link
// leads wherever its maker chose, so what it reaches is never changed; it is only named. The program's name is
// looked at without following a link, and only a regular file is opened.
std::vector<std::string> capableThroughLinks(int rootFolder, const std::string& root, const char* program,
                                             const std::vector<std::pair<dev_t, ino_t>>& own)
{
    std::vector<std::string> found;
    eachEntry(rootFolder, [&](const std::string& folder) {
        struct stat linkInfo{};
        if (fstatat(rootFolder, folder.c_str(), &linkInfo, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(linkInfo.st_mode))
            return;
        const std::string reached = folder + "/" + program;
        struct stat info{};
        if (fstatat(rootFolder, reached.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)
            || std::find(own.begin(), own.end(), std::make_pair(info.st_dev, info.st_ino)) != own.end())
            return;
        const Descriptor file(openat(rootFolder, reached.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
        char value[64];
        if (file.get() < 0 || (fgetxattr(file.get(), kCapabilityAttribute, value, sizeof value) < 0 && errno != ERANGE))
            return;
        std::vector<char> target(PATH_MAX + 1);
        const ssize_t length = readlinkat(rootFolder, folder.c_str(), target.data(), target.size() - 1);
        found.push_back(root + "/" + reached + ": its version folder is a symbolic link"
                        + (length > 0 ? " to " + std::string(target.data(), size_t(length)) : std::string()) + " ("
                        + ownershipText(info) + ")");
    });
    return found;
}

// The programs named `program`, in version folders of the root's own, that are themselves symbolic links to a
// program that carries a file capability, other than the programs in `own`: "path: why: what to do" each. The
// version folder is opened without following a link; what the link leads to is looked at before it is opened, and
// only a regular file is opened (never waiting). It is named, never changed.
std::vector<std::string> capableLinkedPrograms(int rootFolder, const std::string& root, const char* program,
                                               const std::vector<std::pair<dev_t, ino_t>>& own)
{
    std::vector<std::string> found;
    eachEntry(rootFolder, [&](const std::string& folder) {
        const Descriptor versionFolder(
            openat(rootFolder, folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat linkInfo{}, info{};
        if (versionFolder.get() < 0 || fstatat(versionFolder.get(), program, &linkInfo, AT_SYMLINK_NOFOLLOW) != 0
            || !S_ISLNK(linkInfo.st_mode) || fstatat(versionFolder.get(), program, &info, 0) != 0
            || !S_ISREG(info.st_mode)
            || std::find(own.begin(), own.end(), std::make_pair(info.st_dev, info.st_ino)) != own.end())
            return;
        const Descriptor file(openat(versionFolder.get(), program, O_RDONLY | O_CLOEXEC | O_NONBLOCK));
        struct stat opened{};
        char value[64];
        if (file.get() < 0 || fstat(file.get(), &opened) != 0 || !S_ISREG(opened.st_mode)
            || (fgetxattr(file.get(), kCapabilityAttribute, value, sizeof value) < 0 && errno != ERANGE))
            return;
        std::vector<char> target(PATH_MAX + 1);
        const ssize_t length = readlinkat(versionFolder.get(), program, target.data(), target.size() - 1);
        // The program that holds the capability, named by what was opened: removing its version folder
        // here would leave it as it is.
        std::vector<char> reached(PATH_MAX + 1);
        const ssize_t reachedLength = readlink(("/proc/self/fd/" + std::to_string(file.get())).c_str(),
                                               reached.data(), reached.size() - 1);
        found.push_back(root + "/" + folder + "/" + program + ": it is a link"
                        + (length > 0 ? " to " + std::string(target.data(), size_t(length)) : std::string())
                        + ", a program with the capability (" + ownershipText(opened) + "): remove the link or the"
                        + " capability of "
                        + (reachedLength > 0 ? std::string(reached.data(), size_t(reachedLength))
                                             : std::string("the program it leads to"))
                        + " (setcap -r)");
    });
    return found;
}

// Every other version's capture program that carries a capability becomes root:gid 0750 and is granted again, as
// install-root --group does: an older copy left 0755 would let every account capture through its version folder.
// One that is not root's alone is left as it is (its other name or its folder is someone else's to change), and
// named in the list returned. A program without a capability gives nothing to anyone and is not touched.
const char* const kRemoveCaptureOrFolder = ": remove its capability (setcap -r) or its version folder";

std::vector<std::string> regroupOtherCaptures(int rootFolder, const std::string& root, const std::string& current,
                                              gid_t gid, const std::string& group)
{
    std::vector<std::string> left;
    // The programs of the root's own version folders, which a link to one of them reaches as well.
    std::vector<std::pair<dev_t, ino_t>> own;
    eachCapableProgram(rootFolder, kCaptureProgram,
                       [&](const std::string& folder, int versionFolder, int capture, struct stat& info) {
        own.emplace_back(info.st_dev, info.st_ino);
        if (folder == current || (info.st_uid == 0 && info.st_gid == gid && (info.st_mode & 07777) == 0750))
            return;
        const std::string path = root + "/" + folder + "/" + kCaptureProgram;
        struct stat folderInfo{};
        std::string problem;
        if (fstat(versionFolder, &folderInfo) != 0)
            problem = "its folder: " + errorText(errno);
        else if (!rootOnlyProblem(folderInfo).empty())
            problem = "its folder " + rootOnlyProblem(folderInfo) + " (" + ownershipText(folderInfo) + ")";
        else if (!rootOnlyProblem(info).empty())
            problem = rootOnlyProblem(info) + " (" + ownershipText(info) + ")";
        else if (info.st_nlink != 1)
            problem = std::to_string(info.st_nlink) + " hard links (" + ownershipText(info) + ")";
        std::string why;
        if (!problem.empty())
            left.push_back(path + ": " + problem + kRemoveCaptureOrFolder);
        else if (!regroupCapture(capture, &info, gid, group, path, &why) || !grantCapture(capture, path, &why))
            left.push_back(why + kRemoveCaptureOrFolder);
    });
    for (const std::string& link : capableThroughLinks(rootFolder, root, kCaptureProgram, own))
        left.push_back(link + kRemoveCaptureOrFolder);
    // A program that is a link says what to do itself.
    for (const std::string& link : capableLinkedPrograms(rootFolder, root, kCaptureProgram, own))
        left.push_back(link);
    return left;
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

std::string LinuxLauncherPlatform::captureAttribute()
{
    std::string bytes;
    const uint32_t words[] = {kRevision2 | kEffectiveFlag, 1u << kCapNetRaw, 0, 0, 0};
    for (uint32_t word : words) {
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(char((word >> shift) & 0xFF));
    }
    return bytes;
}

bool LinuxLauncherPlatform::grantsCapture(const std::string& xattr)
{
    FileCapabilities capabilities;
    return parseCapabilities(xattr, &capabilities) && capabilities.effective
           && (capabilities.permitted & (uint64_t(1) << kCapNetRaw)) != 0;
}

bool LinuxLauncherPlatform::grantsOnlyCapture(const std::string& xattr)
{
    FileCapabilities capabilities;
    return parseCapabilities(xattr, &capabilities) && capabilities.effective
           && capabilities.permitted == (uint64_t(1) << kCapNetRaw) && capabilities.inheritable == 0;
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

bool LinuxLauncherPlatform::onlyGroupMayRun(const std::string& path, std::string* group)
{
    struct stat info{};
    if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid == geteuid()
        || !(info.st_mode & S_IXGRP) || (info.st_mode & S_IXOTH))
        return false;
    // The kernel's answer for this process's ids and groups.
    if (faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) == 0 || errno != EACCES)
        return false;
    *group = groupName(info.st_gid);
    return true;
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

std::vector<std::string> LinuxLauncherPlatform::messageBoxArguments(const std::string& toolPath, const std::string& text,
                                                                  const std::string& englishText)
{
    if (toolPath == kZenity)
        return {toolPath, "--error", "--title=Error", "--no-markup", "--text=" + text};
    if (toolPath == kKdialog)
        return {toolPath, "--title", "Error", "--error", text};
    if (toolPath == kXmessage)
        return {toolPath, "-title", "Error", "-center", asciiLines(englishText, kXmessageLineWidth)};
    return {};
}

void LinuxLauncherPlatform::showMessageBox(const std::string& text, const std::string& englishText)
{
    std::string display;
    if (!environmentValue("DISPLAY", &display) || display.empty())
        return;
    for (const char* tool : kDialogTools) {
        if (!isExecutableFile(tool))
            continue;
        int status = 0;
        runAndWait(messageBoxArguments(tool, text, englishText), &status);
        return;
    }
}

bool LinuxLauncherPlatform::ownAccount(UserAccount* account)
{
    return userAccount(unsigned(getuid()), account);
}

bool LinuxLauncherPlatform::captureGroupPending(const std::string& root, const std::string& capturePath,
                                                std::string* group)
{
    const Descriptor rootFolder(open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat rootInfo{};
    if (rootFolder.get() < 0 || fstat(rootFolder.get(), &rootInfo) != 0)
        return false;
    gid_t groupId = 0;
    std::string why;
    if (captureGroupOf(rootFolder.get(), rootInfo, root, &groupId, group, &why) != CaptureGroup::Chosen)
        return false;
    struct stat info{};
    return lstat(capturePath.c_str(), &info) == 0
           && (info.st_uid != 0 || info.st_gid != groupId || (info.st_mode & 07777) != 0750);
}

LinuxLauncherPlatform::~LinuxLauncherPlatform()
{
    closeClient();
}

void LinuxLauncherPlatform::closeClient()
{
    if (m_client >= 0)
        close(m_client);
    if (m_rootFolder >= 0)
        close(m_rootFolder);
    m_client = -1;
    m_rootFolder = -1;
    m_clientPath.clear();
}

bool LinuxLauncherPlatform::userAccount(unsigned uid, UserAccount* account)
{
    std::vector<char> buffer(16384);
    struct passwd entry;
    struct passwd* found = nullptr;
    if (getpwuid_r(uid_t(uid), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return false;
    account->uid = unsigned(found->pw_uid);
    account->gid = unsigned(found->pw_gid);
    account->name = found->pw_name ? found->pw_name : "";
    account->home = found->pw_dir ? found->pw_dir : "";
    return true;
}

LauncherPlatform::ClientGrant LinuxLauncherPlatform::prepareClient(const std::string& root, const std::string& path,
                                                                   unsigned uid, std::string* why)
{
    closeClient();
    std::string folder;
    std::string name;
    if (!splitClientPath(root, path, &folder, &name)) {
        *why = path + ": not a program in a folder of " + root;
        return ClientGrant::Unsafe;
    }
    const std::string folderPath = root + "/" + folder;
    const std::string capturePath = folderPath + "/" + kCaptureProgram;

    auto openFailed = [why](const std::string& part, int error) {
        *why = part + ": " + (error == ELOOP ? std::string("a symbolic link") : errorText(error));
        return ClientGrant::Unsafe;
    };
    auto notControlled = [why, uid](const std::string& part, const char* kind, const struct stat& info) {
        *why = part + ": " + kind + " not under the control of root or user " + std::to_string(uid) + " ("
               + ownershipText(info) + ")";
        return ClientGrant::Unsafe;
    };

    const Descriptor rootFolder(open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat rootInfo{};
    if (rootFolder.get() < 0 || fstat(rootFolder.get(), &rootInfo) != 0)
        return openFailed(root, errno);
    if (!controlledBy(rootInfo, uid))
        return notControlled(root, "folder", rootInfo);
    const Descriptor versionFolder(
        openat(rootFolder.get(), folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat folderInfo{};
    if (versionFolder.get() < 0 || fstat(versionFolder.get(), &folderInfo) != 0)
        return openFailed(folderPath, errno);
    if (!controlledBy(folderInfo, uid))
        return notControlled(folderPath, "folder", folderInfo);

    // Non-blocking, so that a pipe put in either program's place cannot hold the launcher.
    const Descriptor capture(
        openat(versionFolder.get(), kCaptureProgram, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (capture.get() < 0)
        return openFailed(capturePath, errno);
    struct stat captureInfo{};
    if (fstat(capture.get(), &captureInfo) != 0 || !S_ISREG(captureInfo.st_mode)) {
        *why = capturePath + ": not a regular file";
        return ClientGrant::Unsafe;
    }
    if (!controlledBy(captureInfo, uid))
        return notControlled(capturePath, "file", captureInfo);
    // Another name for the file could let others reach it once it carries the capability.
    if (captureInfo.st_nlink != 1) {
        *why = capturePath + ": " + std::to_string(captureInfo.st_nlink) + " hard links (" + ownershipText(captureInfo)
               + ")";
        return ClientGrant::Unsafe;
    }
    // In a folder the operator controls, a file of root's may be any program of the system renamed there,
    // mode and all: the capability goes only to the operator's own file, which is then made private.
    if (captureInfo.st_uid == 0 && uid != 0 && (rootInfo.st_uid != 0 || folderInfo.st_uid != 0)) {
        const bool folderIsUsers = folderInfo.st_uid != 0;
        *why = capturePath + ": a file of root's in " + (folderIsUsers ? folderPath : root) + ", a folder of "
               + ownerText((folderIsUsers ? folderInfo : rootInfo).st_uid) + "; there only that user's own "
               + kCaptureProgram + " gets the capture capability";
        return ClientGrant::Unsafe;
    }

    // Where the installation lets only a group run the capture program, no copy of it gets the capability
    // with another group or mode: one laid before the group was chosen, or put there by hand, would let
    // every account in.
    gid_t groupId = 0;
    std::string group;
    switch (captureGroupOf(rootFolder.get(), rootInfo, root, &groupId, &group, why)) {
    case CaptureGroup::None:
        break;
    case CaptureGroup::Bad:
        return ClientGrant::Unsafe;
    case CaptureGroup::Chosen:
        if (captureInfo.st_uid != 0) {
            *why = capturePath + ": the installation lets only the group " + group + " run " + kCaptureProgram
                   + ", and this one is not root's (" + ownershipText(captureInfo) + ")";
            return ClientGrant::Unsafe;
        }
        // The group first: a change of owner or group drops a capability the file carries, and the grant below
        // puts it back.
        if (!regroupCapture(capture.get(), &captureInfo, groupId, group, capturePath, why))
            return ClientGrant::Unsafe;
        break;
    }

    // The client runs as the operator and holds nothing the operator lacks: D45's rules for a start, no more.
    Descriptor client(openat(versionFolder.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (client.get() < 0)
        return openFailed(path, errno);
    struct stat info{};
    if (fstat(client.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        *why = path + ": not a regular file";
        return ClientGrant::Unsafe;
    }
    if (!controlledBy(info, uid))
        return notControlled(path, "file", info);
    // removeClientCapabilities took what it could; one left (another name for the file) is not started.
    char value[64];
    if (fgetxattr(client.get(), kCapabilityAttribute, value, sizeof value) >= 0 || errno == ERANGE) {
        *why = path + ": carries a file capability, which only " + kCaptureProgram + " may hold ("
               + std::to_string(info.st_nlink) + " hard links)";
        return ClientGrant::Unsafe;
    }

    // The operator's own file: nobody else may run it with the capability. A change of owner would drop
    // it, so only the mode changes; a file of root's keeps what the install step gave it.
    if (uid != 0 && captureInfo.st_uid == uid && (captureInfo.st_mode & 07077) != 0
        && fchmod(capture.get(), captureInfo.st_mode & 0700) != 0) {
        *why = capturePath + ": not made private to user " + std::to_string(uid) + ": " + errorText(errno);
        return ClientGrant::Unsafe;
    }
    m_client = client.release();
    m_clientPath = path;

    // The kernel ignores file capabilities of programs on a file system mounted nosuid.
    struct statvfs fileSystem;
    if (fstatvfs(capture.get(), &fileSystem) != 0 || (fileSystem.f_flag & ST_NOSUID)) {
        *why = capturePath + ": its file system is mounted nosuid, which ignores file capabilities";
        return ClientGrant::Ignored;
    }
    // Exactly the one capability the capture needs: whatever else an attribute grants (an older install's
    // CAP_NET_ADMIN, say) would let the operator's process reconfigure the host.
    const ssize_t length = fgetxattr(capture.get(), kCapabilityAttribute, value, sizeof value);
    if (length > 0 && grantsOnlyCapture(std::string(value, size_t(length))))
        return ClientGrant::Present;
    const bool narrowed = length > 0 && grantsCapture(std::string(value, size_t(length)));
    const std::string wanted = captureAttribute();
    if (fsetxattr(capture.get(), kCapabilityAttribute, wanted.data(), wanted.size(), 0) != 0) {
        *why = capturePath + ": capability not set: " + errorText(errno);
        return ClientGrant::NotSet;
    }
    // Read back: the kernel may store another form (a user namespace's) that would not apply.
    const ssize_t stored = fgetxattr(capture.get(), kCapabilityAttribute, value, sizeof value);
    if (stored <= 0 || !grantsOnlyCapture(std::string(value, size_t(stored)))) {
        *why = capturePath + ": the capability set does not read back as granted";
        return ClientGrant::NotSet;
    }
    if (narrowed)
        *why = "in place of capabilities that granted more";
    return ClientGrant::Set;
}

std::vector<LauncherPlatform::CapabilityRemoval> LinuxLauncherPlatform::removeClientCapabilities(
    const std::string& root)
{
    std::vector<CapabilityRemoval> found;
    const Descriptor rootFolder(open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (rootFolder.get() < 0)
        return found;
    eachCapableProgram(rootFolder.get(), kClientProgram,
                       [&](const std::string& folder, int, int client, struct stat& info) {
        CapabilityRemoval removal{root + "/" + folder + "/" + kClientProgram, std::string()};
        // Another name may be another program's (a system file linked here): its capability is not ours to take.
        if (info.st_nlink != 1)
            removal.failure = std::to_string(info.st_nlink) + " hard links (" + ownershipText(info) + ")";
        else if (fremovexattr(client, kCapabilityAttribute) != 0 && errno != ENODATA)
            removal.failure = errorText(errno);
        found.push_back(removal);
    });
    return found;
}

LauncherPlatform::RootClient LinuxLauncherPlatform::prepareRootClient(const std::string& root,
                                                                      const std::string& path, std::string* why)
{
    closeClient();
    m_capturesLeft.clear();
    const std::string prefix = root + "/";
    std::string folder;
    std::string name;
    if (!splitClientPath(root, path, &folder, &name)) {
        *why = path + ": not a program in a folder of " + root;
        return RootClient::Missing;
    }

    auto openFailed = [why](const std::string& part, int error) {
        *why = part + ": " + (error == ELOOP ? std::string("a symbolic link") : errorText(error));
        return RootClient::Missing;
    };
    auto refused = [why](const std::string& part, const std::string& problem, const struct stat& info) {
        *why = part + ": " + problem + " (" + ownershipText(info) + ")";
        return RootClient::Refused;
    };

    Descriptor rootFolder(open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat rootInfo{};
    if (rootFolder.get() < 0 || fstat(rootFolder.get(), &rootInfo) != 0)
        return openFailed(root, errno);
    std::string problem = rootOnlyProblem(rootInfo);
    if (!problem.empty())
        return refused(root, problem, rootInfo);

    struct stat info{};
    const std::string folderPath = prefix + folder;
    const Descriptor versionFolder(
        openat(rootFolder.get(), folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (versionFolder.get() < 0 || fstat(versionFolder.get(), &info) != 0)
        return openFailed(folderPath, errno);
    problem = rootOnlyProblem(info);
    if (!problem.empty())
        return refused(folderPath, problem, info);

    // Non-blocking, so that a pipe put in the client's place cannot hold the launcher.
    Descriptor client(openat(versionFolder.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (client.get() < 0)
        return openFailed(path, errno);
    if (fstat(client.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        *why = path + ": not a regular file";
        return RootClient::Missing;
    }
    problem = rootOnlyProblem(info);
    if (problem.empty() && info.st_nlink != 1)
        problem = std::to_string(info.st_nlink) + " hard links";
    if (!problem.empty())
        return refused(path, problem, info);

    // Where the installation lets only a group run the capture program, a start as root leaves the version's
    // program as the copy pkexec starts for an operator would: root:group 0750, then the capability again. A
    // program laid before the group was chosen would otherwise stay open to every account.
    gid_t groupId = 0;
    std::string group;
    switch (captureGroupOf(rootFolder.get(), rootInfo, root, &groupId, &group, why)) {
    case CaptureGroup::None:
        break;
    case CaptureGroup::Bad:
        return RootClient::CaptureRefused;
    case CaptureGroup::Chosen: {
        const std::string capturePath = folderPath + "/" + kCaptureProgram;
        const Descriptor capture(
            openat(versionFolder.get(), kCaptureProgram, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
        if (capture.get() < 0) {
            *why = capturePath + ": " + (errno == ELOOP ? std::string("a symbolic link") : errorText(errno));
            return RootClient::CaptureRefused;
        }
        struct stat captureInfo{};
        if (fstat(capture.get(), &captureInfo) != 0 || !S_ISREG(captureInfo.st_mode)) {
            *why = capturePath + ": not a regular file";
            return RootClient::CaptureRefused;
        }
        problem = rootOnlyProblem(captureInfo);
        if (problem.empty() && captureInfo.st_nlink != 1)
            problem = std::to_string(captureInfo.st_nlink) + " hard links";
        if (!problem.empty()) {
            *why = capturePath + ": " + problem + " (" + ownershipText(captureInfo) + ")";
            return RootClient::CaptureRefused;
        }
        if (!regroupCapture(capture.get(), &captureInfo, groupId, group, capturePath, why)
            || !grantCapture(capture.get(), capturePath, why))
            return RootClient::CaptureRefused;
        m_capturesLeft = regroupOtherCaptures(rootFolder.get(), root, folder, groupId, group);
        break;
    }
    }
    m_rootFolder = rootFolder.release();
    m_client = client.release();
    m_clientPath = path;
    return RootClient::Ready;
}

int LinuxLauncherPlatform::startClientAs(const UserAccount& account, const std::vector<std::string>& assignments,
                                         const std::string& workingFolder)
{
    if (m_client < 0)
        return EBADF;
    const std::vector<std::string> environment = environmentWith(assignments);
    std::vector<char*> envp = argvPointers(environment);
    const std::vector<std::string> argv{m_clientPath};
    std::vector<char*> argvp = argvPointers(argv);

    const int error = forkExecute(m_client, argvp.data(), envp.data(), [&]() {
        if (chdir(workingFolder.c_str()) != 0 || initgroups(account.name.c_str(), gid_t(account.gid)) != 0
            || setgid(gid_t(account.gid)) != 0 || setuid(uid_t(account.uid)) != 0)
            return errno;
        // Every id must have changed, and root must be out of reach.
        if (getuid() != uid_t(account.uid) || geteuid() != uid_t(account.uid) || getgid() != gid_t(account.gid)
            || getegid() != gid_t(account.gid) || setuid(0) == 0)
            return EPERM;
        return 0;
    });
    closeClient();
    return error;
}

int LinuxLauncherPlatform::startRootClient()
{
    if (m_client < 0 || m_rootFolder < 0)
        return EBADF;
    const std::vector<std::string> argv{m_clientPath};
    std::vector<char*> argvp = argvPointers(argv);
    const int rootFolder = m_rootFolder;
    const int error = forkExecute(m_client, argvp.data(), environ, [rootFolder]() {
        return fchdir(rootFolder) == 0 ? 0 : errno;
    });
    closeClient();
    return error;
}
