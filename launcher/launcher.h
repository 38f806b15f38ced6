// The launcher: makes sure the client can capture, checks the capture libraries and starts the
// installed version of zarn.
#pragma once

#include "launcher/launcherplatform.h"

#include <istream>
#include <ostream>
#include <string>
#include <vector>

class Launcher
{
public:
    // The argument the launcher gives its own restart through pkexec, so that the restarted copy never
    // restarts again.
    static const char* const kElevatedMarker;

    Launcher(LauncherPlatform& platform, std::ostream& out, std::ostream& err);

    // One run from start to exit; returns the exit code.
    int run(const std::vector<std::string>& arguments);

    // The value of the first line of file that holds key: the rest of the line after the key without
    // leading blanks, tabs and colons and without trailing blanks, tabs and carriage returns; "" when
    // the file cannot be read or no line holds the key.
    static std::string readIniValue(const std::string& file, const std::string& key);
    // The same search over lines from any stream: the part that reads the file's bytes.
    static std::string iniValueIn(std::istream& lines, const std::string& key);
    // Four decimal numbers joined by dots: the only version texts used in a path.
    static bool isVersionText(const std::string& text);

    // How a start of the client ended.
    enum class Start {
        Started,
        Failed,  // this client could not be started: the next version file may name one that can
        Refused  // it would run as root from files others control: nothing else is tried
    };

    bool checkDependencies(const std::vector<std::string>& libraries);
    bool startProcess(const std::string& exePath);
    // Starts the client: as the operator who asked pkexec for this copy, with the capture capability on
    // its capture program, where that can be done; as root only from an installation of root's alone.
    Start startClient(const std::string& exePath);

private:
    bool isAdministrator();
    // The capture program of the version a start would take: the first version file naming a folder that holds
    // both programs decides. Empty when none does.
    std::string captureToStart();
    // An account the installation keeps out of zarn-capture is told so, in the client's language; administrator
    // rights would not let it in, so none are asked for.
    bool refusedCapture();
    // A launcher that is not root starts the client as before, but says on standard error where the capture program
    // it would start is not yet what the installation's group wants.
    void warnCaptureGroupPending();
    // The client's language for this account ("zh-cn", "en-us"; "" when no lang.ini sets one): the account's own
    // lang.ini first, else the installation's.
    std::string clientLanguage();
    // forOperator: this copy was elevated for an operator and falls back to root (its refusal then
    // advises another file system; without an operator, a start as the operator).
    Start startAsRoot(const std::string& exePath, bool forOperator);
    int restartElevated();
    std::string clientPath(const std::string& version) const;
    // The capture program beside the client at exePath.
    static std::string capturePath(const std::string& exePath);
    // Only the capture program may carry a capability: any found on a zarn of the installation goes, each
    // removal (or what kept it) told.
    void removeClientCapabilities();
    // text on standard error and in a box; englishText (when not empty) for a box tool that shows only ASCII.
    void messageBox(const std::string& text, const std::string& englishText = std::string());
    // The operator this copy was elevated for: its marker given and PKEXEC_UID naming an existing user
    // other than root.
    bool elevatedFor(UserAccount* account);

    LauncherPlatform& m_platform;
    std::ostream& m_out;
    std::ostream& m_err;
    std::string m_ownPath;
    std::string m_root;
    bool m_elevatedCopy = false;
};
