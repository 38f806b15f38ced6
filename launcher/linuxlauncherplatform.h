// The launcher's operating-system layer on Linux: /proc, file capabilities, pkexec, dlopen, posix_spawn.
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
    bool loadLibrary(const std::string& name, std::string* error) override;
    void showMessageBox(const std::string& text) override;

    // Whether a "security.capability" attribute value grants CAP_NET_RAW and CAP_NET_ADMIN as permitted
    // and effective capabilities to a program started in the initial user namespace.
    static bool grantsCapture(const std::string& xattr);
};
