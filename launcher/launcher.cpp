// The launcher: makes sure the client can capture, checks the capture libraries and starts the
// installed version of zarn.
#include "launcher/launcher.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const kClientVersionKey = "Client version";
const char* const kVersionFile = "version.ini";
const char* const kOldVersionFile = "version_old.ini";
const char* const kLanguageFile = "lang.ini";
// Where an account keeps its own files of the client (its LANGUAGE among them), below its data folder.
const char* const kAccountFolder = "zarn";
const char* const kLanguageKey = "LANGUAGE";
// Beside zarn in each version folder: the program that captures and sends frames, the only one with a capability.
const char* const kCaptureProgram = "zarn-capture";
// A version file is a line or two: anything larger, or anything but a regular file, is not one.
constexpr size_t kMaxVersionFileBytes = 64 * 1024;
// pkexec's exit code when the operator dismissed its prompt (127: not authorised, or pkexec failed).
constexpr int kPkexecDismissed = 126;

std::string folderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// The bytes of a small regular file, opened from its folder's descriptor without following a link at its name;
// false for anything else (a pipe, a device, a link, a file larger than the bound), at once and without
// waiting on a writer.
bool readSmallFile(const std::string& path, size_t limit, std::string* bytes)
{
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const int folderFd = open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return false;
    const int fd = openat(folderFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    close(folderFd);
    if (fd < 0)
        return false;
    struct stat info{};
    bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= 0 && size_t(info.st_size) <= limit;
    // The size read counts, not the size told: a file may grow meanwhile.
    bytes->clear();
    char buffer[4096];
    while (ok) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        bytes->append(buffer, size_t(got));
        ok = bytes->size() <= limit;
    }
    close(fd);
    return ok;
}

// A version text from a file, fit to be echoed on a terminal.
std::string printable(const std::string& text)
{
    std::string shown = text;
    for (char& c : shown) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    }
    return shown;
}

} // namespace

const char* const Launcher::kElevatedMarker = "--elevated";

Launcher::Launcher(LauncherPlatform& platform, std::ostream& out, std::ostream& err)
    : m_platform(platform)
    , m_out(out)
    , m_err(err)
{
}

int Launcher::run(const std::vector<std::string>& arguments)
{
    int error = 0;
    m_ownPath = m_platform.ownPath(&error);
    if (m_ownPath.empty()) {
        m_err << "Failed to get executable path (" << error << ")" << std::endl;
        messageBox("Failed to get executable path.");
        return 1;
    }
    m_out << "path: " << m_ownPath << std::endl;
    // The current folder is whatever started us; the installation is where our own file lies.
    m_root = folderOf(m_ownPath);
    m_elevatedCopy = std::find(arguments.begin(), arguments.end(), kElevatedMarker) != arguments.end();

    if (!m_platform.isRoot() && refusedCapture())
        return 1;
    const bool admin = isAdministrator();
    m_out << "is admin [" << (admin ? 1 : 0) << "]" << std::endl;
    if (!admin)
        return restartElevated();
    if (!m_platform.isRoot())
        warnCaptureGroupPending();

    if (!checkDependencies({"libpcap.so.0.8", "libnet.so.1"})) {
        messageBox("Failed to load dependencies.");
        return 1;
    }
    if (m_platform.isRoot())
        removeClientCapabilities();

    const std::string version = readIniValue(m_root + "/" + kVersionFile, kClientVersionKey);
    if (version.empty())
        m_err << "Failed to read Client version from version.ini." << std::endl;
    else if (!isVersionText(version))
        m_err << "Invalid Client version in version.ini: [" << printable(version) << "]" << std::endl;
    else {
        // A refusal ends here: the other version would be refused for the same reason.
        if (const Start start = startClient(clientPath(version)); start != Start::Failed)
            return start == Start::Started ? 0 : 1;
    }
    m_err << "Failed to start zarn from version.ini." << std::endl;

    const std::string old = readIniValue(m_root + "/" + kOldVersionFile, kClientVersionKey);
    if (old.empty()) {
        m_err << "Failed to read Client version from version_old.ini." << std::endl;
        messageBox("Failed to read Client version from version.ini and version_old.ini.");
        return 1;
    }
    if (!isVersionText(old)) {
        m_err << "Invalid Client version in version_old.ini: [" << printable(old) << "]" << std::endl;
    } else {
        m_out << "Client version from version_old.ini: " << old << std::endl;
        if (const Start start = startClient(clientPath(old)); start != Start::Failed)
            return start == Start::Started ? 0 : 1;
    }
    m_err << "Failed to start zarn from version_old.ini." << std::endl;
    messageBox("Failed to start zarn from both version.ini and version_old.ini.");
    return 1;
}

bool Launcher::isAdministrator()
{
    if (m_platform.isRoot())
        return true;
    // Without root the capability must sit on the capture program of the version that will be started. One on
    // zarn itself counts for nothing: zarn drops it at once.
    const std::string capture = captureToStart();
    return !capture.empty() && m_platform.hasCaptureCapabilities(capture);
}

std::string Launcher::captureToStart()
{
    for (const char* file : {kVersionFile, kOldVersionFile}) {
        const std::string version = readIniValue(m_root + "/" + file, kClientVersionKey);
        if (!isVersionText(version))
            continue;
        const std::string capture = capturePath(clientPath(version));
        if (m_platform.fileExists(clientPath(version)) && m_platform.fileExists(capture))
            return capture;
    }
    return std::string();
}

bool Launcher::refusedCapture()
{
    const std::string capture = captureToStart();
    std::string group;
    if (capture.empty() || !m_platform.onlyGroupMayRun(capture, &group))
        return false;
    const std::string english =
        "You may not run zarn-capture: only members of the group " + group + " may. Ask an administrator.";
    messageBox(clientLanguage() == "zh-cn" ? "你无权运行 zarn-capture：只有 " + group + " 组的成员可以运行。请联系管理员。"
                                           : english,
               english);
    return true;
}

void Launcher::warnCaptureGroupPending()
{
    const std::string capture = captureToStart();
    std::string group;
    if (!capture.empty() && m_platform.captureGroupPending(m_root, capture, &group))
        m_err << capture << " is not yet root:" << group << " 0750, as this installation wants (" << m_root
              << "/capture-group): an administrator should run install-root again" << std::endl;
}

std::string Launcher::clientLanguage()
{
    // The account's own file first, in the folder the client keeps its files in for an account that does not own
    // the installation: $XDG_DATA_HOME/zarn (only an absolute one), else $HOME/.local/share/zarn (only an
    // absolute HOME), else below the password entry's home. Then the installation's lang.ini.
    std::string folder;
    std::string value;
    UserAccount account;
    if (m_platform.environmentValue("XDG_DATA_HOME", &value) && !value.empty() && value[0] == '/')
        folder = value + "/" + kAccountFolder;
    else if (m_platform.environmentValue("HOME", &value) && !value.empty() && value[0] == '/')
        folder = value + "/.local/share/" + kAccountFolder;
    else if (m_platform.ownAccount(&account) && !account.home.empty() && account.home[0] == '/')
        folder = account.home + "/.local/share/" + kAccountFolder;
    for (const std::string& file : {folder.empty() ? std::string() : folder + "/" + kLanguageFile,
                                    m_root + "/" + kLanguageFile}) {
        if (file.empty())
            continue;
        // "LANGUAGE=zh-cn", as the client writes it.
        std::string language = readIniValue(file, kLanguageKey);
        language.erase(0, language.find_first_not_of(" \t="));
        if (!language.empty())
            return language;
    }
    return std::string();
}

int Launcher::restartElevated()
{
    m_err << "Not running as administrator. Restarting as administrator..." << std::endl;
    if (m_elevatedCopy) {
        m_err << "Still not running as administrator after the restart through pkexec." << std::endl;
        return 1;
    }
    const std::string pkexec = m_platform.pkexecPath();
    if (pkexec.empty()) {
        m_err << "pkexec is not installed." << std::endl;
        m_err << "Failed to restart as administrator (" << ENOENT << ")" << std::endl;
        return 1;
    }

    // pkexec clears the environment: the restarted copy and the client it starts need the display, and the client
    // the folder of this account's own files.
    std::vector<std::string> assignments;
    std::string value;
    if (m_platform.environmentValue("DISPLAY", &value))
        assignments.push_back("DISPLAY=" + value);
    if (m_platform.environmentValue("XAUTHORITY", &value)) {
        assignments.push_back("XAUTHORITY=" + value);
    } else if (m_platform.environmentValue("HOME", &value) && !value.empty()
               && m_platform.fileExists(value + "/.Xauthority")) {
        // As root, the X client library would look in root's home instead of the operator's.
        assignments.push_back("XAUTHORITY=" + value + "/.Xauthority");
    }
    // Where the client keeps this account's own files.
    if (m_platform.environmentValue("XDG_DATA_HOME", &value))
        assignments.push_back("XDG_DATA_HOME=" + value);
    std::vector<std::string> argv{pkexec};
    if (!assignments.empty()) {
        argv.push_back("/usr/bin/env");
        argv.insert(argv.end(), assignments.begin(), assignments.end());
    }
    argv.push_back(m_ownPath);
    argv.push_back(kElevatedMarker);

    int status = 0;
    const int error = m_platform.runAndWait(argv, &status);
    if (error != 0) {
        m_err << "Failed to restart as administrator (" << error << ")" << std::endl;
        return 1;
    }
    if (status == kPkexecDismissed) {
        m_err << "User cancelled the UAC prompt." << std::endl;
        return 1;
    }
    // The restarted copy exits with 0 or 1 and has said what went wrong; anything else is pkexec's.
    if (status == 0 || status == 1)
        return status;
    m_err << "Failed to restart as administrator (" << status << ")" << std::endl;
    return 1;
}

bool Launcher::checkDependencies(const std::vector<std::string>& libraries)
{
    for (const std::string& name : libraries) {
        m_out << "dll name [" << name << "]" << std::endl;
        std::string reason;
        if (!m_platform.loadLibrary(name, &reason)) {
            messageBox("查找依赖库失败: " + name + "\n请运行 apt-get install libpcap0.8 libnet1 进行依赖库安装.",
                       "Failed to find the library " + name
                           + ".\nRun apt-get install libpcap0.8 libnet1 to install the libraries.");
            return false;
        }
    }
    return true;
}

bool Launcher::startProcess(const std::string& exePath)
{
    const int error = m_platform.startDetached(exePath, m_root);
    if (error != 0) {
        m_err << "posix_spawn failed (" << error << ")" << std::endl;
        return false;
    }
    return true;
}

bool Launcher::elevatedFor(UserAccount* account)
{
    std::string text;
    if (!m_elevatedCopy || !m_platform.isRoot() || !m_platform.environmentValue("PKEXEC_UID", &text))
        return false;
    const bool digits = !text.empty() && text.size() <= 10 && text.find_first_not_of("0123456789") == std::string::npos;
    const unsigned long long uid = digits ? std::stoull(text) : 0;
    if (!digits || uid > 0xFFFFFFFEull) {
        m_err << "PKEXEC_UID [" << printable(text) << "] names no user; zarn starts as root." << std::endl;
        return false;
    }
    if (uid == 0)
        return false;
    if (!m_platform.userAccount(unsigned(uid), account)) {
        m_err << "No user with id " << uid << "; zarn starts as root." << std::endl;
        return false;
    }
    return true;
}

Launcher::Start Launcher::startClient(const std::string& exePath)
{
    // zarn cannot capture without its capture program: a folder that lacks it is not a version to start. A
    // missing zarn is told by the start itself.
    const std::string capture = capturePath(exePath);
    if (m_platform.fileExists(exePath) && !m_platform.fileExists(capture)) {
        m_err << "Cannot start " << exePath << ": " << capture << " is missing" << std::endl;
        return Start::Failed;
    }
    // Without root this copy holds nothing the operator lacks; the capability sits on the capture program.
    if (!m_platform.isRoot())
        return startProcess(exePath) ? Start::Started : Start::Failed;
    UserAccount account;
    if (!elevatedFor(&account))
        return startAsRoot(exePath, false);

    std::string why;
    switch (m_platform.prepareClient(m_root, exePath, account.uid, &why)) {
    case LauncherPlatform::ClientGrant::Unsafe:
        // Neither the capability nor root for a program someone else could have replaced.
        m_err << "Not starting " << exePath << ": " << why << std::endl;
        return Start::Failed;
    case LauncherPlatform::ClientGrant::Ignored:
    case LauncherPlatform::ClientGrant::NotSet:
        m_err << "zarn cannot capture as user " << account.name << ": " << why << std::endl;
        return startAsRoot(exePath, true);
    case LauncherPlatform::ClientGrant::Set:
        m_out << "Capture capability set on " << capturePath(exePath) << (why.empty() ? "" : " (" + why + ")")
              << std::endl;
        break;
    case LauncherPlatform::ClientGrant::Present:
        break;
    }
    const std::vector<std::string> assignments{"HOME=" + account.home, "USER=" + account.name,
                                               "LOGNAME=" + account.name};
    const int error = m_platform.startClientAs(account, assignments, m_root);
    if (error != 0) {
        m_err << "Failed to start zarn as user " << account.name << " (" << error << ")" << std::endl;
        return Start::Failed;
    }
    m_out << "zarn started as user " << account.name << " (" << account.uid << ")" << std::endl;
    return Start::Started;
}

Launcher::Start Launcher::startAsRoot(const std::string& exePath, bool forOperator)
{
    std::string why;
    switch (m_platform.prepareRootClient(m_root, exePath, &why)) {
    case LauncherPlatform::RootClient::Missing:
        m_err << "Cannot start " << why << std::endl;
        return Start::Failed;
    case LauncherPlatform::RootClient::Refused:
        // Another version of the same installation would run from the same root: this is no fault of
        // one version folder, so none is tried. The way out depends on how this copy came to be root: a
        // copy pkexec started for an operator fell back to root because the file system would not carry
        // the capability; one that root started has no operator to run zarn as, whatever the mount.
        messageBox("Not starting zarn as root: " + why
                   + ".\nzarn runs as root only from an installation that belongs to root: the installation folder,"
                     " the version folder and zarn, none of them writable by group or others. Otherwise "
                   + (forOperator ? std::string("put the installation on a file system that keeps file capabilities"
                                                " (mounted without nosuid), so that zarn runs as the user with the"
                                                " capture capability.")
                                  : std::string("start the launcher as the user who works with zarn, not as root:"
                                                " it then asks for administrator rights itself and starts zarn as"
                                                " that user with the capture capability.")));
        return Start::Refused;
    case LauncherPlatform::RootClient::CaptureRefused:
        // The capture program is the installation's, shared by its versions: none is tried.
        messageBox("Not starting zarn as root: " + why
                   + ".\nThis installation lets only a group run zarn-capture, and the program could not be made"
                     " that group's alone with the capture capability. An administrator should run install-root"
                     " again.");
        return Start::Refused;
    case LauncherPlatform::RootClient::Ready:
        break;
    }
    for (const std::string& left : m_platform.capturesLeft())
        m_err << "zarn-capture left with its capability, not yet the installation group's: " << left << std::endl;
    const int error = m_platform.startRootClient();
    if (error != 0) {
        m_err << "fexecve failed (" << error << ")" << std::endl;
        return Start::Failed;
    }
    m_out << "zarn started as root" << std::endl;
    return Start::Started;
}

std::string Launcher::readIniValue(const std::string& file, const std::string& key)
{
    // Read by root in the elevated copy: a name in a folder others may write must not make it read without end.
    std::string bytes;
    if (!readSmallFile(file, kMaxVersionFileBytes, &bytes))
        return std::string();
    std::istringstream stream(bytes);
    return iniValueIn(stream, key);
}

std::string Launcher::iniValueIn(std::istream& lines, const std::string& key)
{
    std::string line;
    while (std::getline(lines, line)) {
        const size_t at = line.find(key);
        if (at == std::string::npos)
            continue;
        const size_t begin = line.find_first_not_of(" \t:", at + key.size());
        const size_t end = line.find_last_not_of(" \t\r");
        // Nothing but blanks and a carriage return after the key: no value (not the "\r").
        if (begin == std::string::npos || end < begin)
            return std::string();
        return line.substr(begin, end + 1 - begin);
    }
    return std::string();
}

bool Launcher::isVersionText(const std::string& text)
{
    int numbers = 0;
    size_t i = 0;
    while (i < text.size()) {
        const size_t start = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
            ++i;
        if (i == start)
            return false;
        ++numbers;
        if (i == text.size())
            break;
        if (text[i] != '.' || numbers == 4)
            return false;
        ++i;
        if (i == text.size())
            return false;
    }
    return numbers == 4;
}

std::string Launcher::clientPath(const std::string& version) const
{
    return m_root + "/" + version + "/zarn";
}

std::string Launcher::capturePath(const std::string& exePath)
{
    return folderOf(exePath) + "/" + kCaptureProgram;
}

void Launcher::removeClientCapabilities()
{
    for (const LauncherPlatform::CapabilityRemoval& removal : m_platform.removeClientCapabilities(m_root)) {
        if (removal.failure.empty())
            m_out << "Capability removed from " << removal.path << std::endl;
        else
            m_err << "Capability left on " << removal.path << ": " << removal.failure << std::endl;
    }
}

void Launcher::messageBox(const std::string& text, const std::string& englishText)
{
    m_err << text << std::endl;
    m_platform.showMessageBox(text, englishText.empty() ? text : englishText);
}
