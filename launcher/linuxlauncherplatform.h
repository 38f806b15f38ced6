// The launcher's operating-system layer on Linux: /proc, file capabilities, pkexec, dlopen, process start.
#pragma once

#include "launcher/launcherplatform.h"

class LinuxLauncherPlatform : public LauncherPlatform
{
public:
    std::string ownPath(int* error) override;
    bool isRoot() override;
    bool hasCaptureCapabilities(const std::string& path) override;
    bool fileExists(const std::string& path) override;
    bool environmentValue(const std::string& name, std::string* value) override;
    std::string pkexecPath() override;
    int runAndWait(const std::vector<std::string>& argv, int* status) override;
    int startDetached(const std::string& path, const std::string& workingFolder) override;
    bool onlyGroupMayRun(const std::string& path, std::string* group) override;
    bool loadLibrary(const std::string& name, std::string* error) override;
    void showMessageBox(const std::string& text, const std::string& englishText) override;
    bool ownAccount(UserAccount* account) override;
    bool captureGroupPending(const std::string& root, const std::string& capturePath, std::string* group) override;
    bool userAccount(unsigned uid, UserAccount* account) override;
    ClientGrant prepareClient(const std::string& root, const std::string& path, unsigned uid,
                              std::string* why) override;
    RootClient prepareRootClient(const std::string& root, const std::string& path, std::string* why) override;
    std::vector<std::string> capturesLeft() const override { return m_capturesLeft; }
    std::vector<CapabilityRemoval> removeClientCapabilities(const std::string& root) override;
    int startClientAs(const UserAccount& account, const std::vector<std::string>& assignments,
                      const std::string& workingFolder) override;
    int startRootClient() override;

    LinuxLauncherPlatform() = default;
    ~LinuxLauncherPlatform() override;
    LinuxLauncherPlatform(const LinuxLauncherPlatform&) = delete;
    LinuxLauncherPlatform& operator=(const LinuxLauncherPlatform&) = delete;

    // Whether a "security.capability" attribute value grants CAP_NET_RAW as a permitted and effective
    // capability to a program started in the initial user namespace.
    static bool grantsCapture(const std::string& xattr);
    // Whether it grants that and nothing else: no other capability, nothing inheritable.
    static bool grantsOnlyCapture(const std::string& xattr);
    // The attribute value that grants exactly CAP_NET_RAW, permitted and effective.
    static std::string captureAttribute();
    // The command line that shows an error box with the tool at toolPath (zenity, kdialog or xmessage): the text in
    // the client's language, except for xmessage, which gets englishText as printable ASCII in lines of at most
    // 72 characters. Empty for another tool.
    static std::vector<std::string> messageBoxArguments(const std::string& toolPath, const std::string& text,
                                                        const std::string& englishText);

private:
    void closeClient();

    // The client prepareClient or prepareRootClient opened and checked: what the start runs, so a file put
    // in its place meanwhile is never started.
    int m_client = -1;
    std::string m_clientPath;
    // The installation root prepareRootClient opened and checked: the started client's current folder.
    int m_rootFolder = -1;
    std::vector<std::string> m_capturesLeft;
};
