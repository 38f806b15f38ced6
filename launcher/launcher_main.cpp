// Entry of the launcher.
#include "launcher/launcher.h"
#include "launcher/linuxlauncherplatform.h"

#include <iostream>

// Runs the launcher once on the Linux platform layer, writing to standard output and error.
int main(int argc, char** argv)
{
    LinuxLauncherPlatform platform;
    Launcher launcher(platform, std::cout, std::cerr);
    // The launcher gets every argument except argv[0], the program's own name.
    return launcher.run(std::vector<std::string>(argv + 1, argv + argc));
}
