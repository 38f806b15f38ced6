// What a client started with raised privileges keeps of its command line and environment.
#pragma once

#include <string>
#include <vector>

namespace securemode {

// What restrictStart did: whether the kernel started us in secure mode, and the environment
// variables (names only) and the number of arguments it took away.
struct StartRestriction {
    bool secure = false;
    std::vector<std::string> droppedNames;
    int droppedArguments = 0;
};

// Called first in main. A process the kernel started in secure mode (file capabilities, set-id)
// keeps only argv[0] and the environment a desktop program needs: Qt, WebEngine, GTK and the input
// method would otherwise load code named by variables or arguments of whoever started us, and run
// it with the capture capabilities. A process started normally is left as it is.
StartRestriction restrictStart(int &argc, char **argv);

// The same, for a given secure flag: the seam tests use.
StartRestriction restrictStart(int &argc, char **argv, bool secure);

// Whether a variable survives in secure mode: the display, the locale, HOME and the user names, the
// proxies, the platform only as "xcb" or "offscreen", and the input method only as a plain name (no
// path, no list).
bool keptInSecureMode(const std::string &name, const std::string &value);

// PATH in secure mode.
constexpr const char *kSecurePath = "/usr/sbin:/usr/bin:/sbin:/bin";

} // namespace securemode
