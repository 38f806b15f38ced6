// Command line and environment of a client started with raised privileges.
#include "platform/securemode.h"

#include <cstdlib>
#include <cstring>
#include <sys/auxv.h>
#include <utility>

extern char **environ;

namespace securemode {

namespace {

bool isPlainName(const std::string &value)
{
    if (value.empty())
        return false;
    for (const char c : value) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'
            || c == '@' || c == '=' || c == '.' || c == '-';
        if (!plain)
            return false;
    }
    return true;
}

} // namespace

bool keptInSecureMode(const std::string &name, const std::string &value)
{
    static const char *const kept[] = {"DISPLAY", "XAUTHORITY", "XDG_RUNTIME_DIR", "XDG_DATA_HOME", "HOME",
                                       "USER", "LOGNAME", "LANG", "LANGUAGE", "TZ", "http_proxy", "https_proxy",
                                       "no_proxy", "HTTP_PROXY", "HTTPS_PROXY", "NO_PROXY"};
    for (const char *k : kept)
        if (name == k)
            return true;
    if (name.compare(0, 3, "LC_") == 0 && name.size() > 3)
        return true;
    // Other platforms serve the window elsewhere (vnc listens on a port, with no password) or load
    // more code: only the X server and the window-less platform of the tests.
    if (name == "QT_QPA_PLATFORM")
        return value == "xcb" || value == "offscreen";
    if (name == "QT_IM_MODULE" || name == "XMODIFIERS")
        return isPlainName(value);
    return false;
}

StartRestriction restrictStart(int &argc, char **argv)
{
    return restrictStart(argc, argv, ::getauxval(AT_SECURE) != 0);
}

StartRestriction restrictStart(int &argc, char **argv, bool secure)
{
    StartRestriction result;
    result.secure = secure;
    if (!secure)
        return result;

    if (argc > 1) {
        result.droppedArguments = argc - 1;
        argc = 1;
        argv[1] = nullptr;
    }

    std::vector<std::pair<std::string, std::string>> keep;
    for (char **entry = environ; entry && *entry; ++entry) {
        const char *text = *entry;
        const char *equals = std::strchr(text, '=');
        // An entry without "=" names nothing a program can read back; it goes as well.
        const std::string name = equals ? std::string(text, size_t(equals - text)) : std::string(text);
        const std::string value = equals ? std::string(equals + 1) : std::string();
        if (equals && name != "PATH" && keptInSecureMode(name, value))
            keep.emplace_back(name, value);
        else if (name != "PATH")
            result.droppedNames.push_back(name);
    }
    ::clearenv();
    for (const auto &[name, value] : keep)
        ::setenv(name.c_str(), value.c_str(), 1);
    ::setenv("PATH", kSecurePath, 1);
    return result;
}

} // namespace securemode
