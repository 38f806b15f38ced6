// The privileges a client settles before anything else runs.
#include "app/startprivileges.h"

#include "core/logger_iface.h"
#include "platform/privileges.h"

#include <cstdlib>
#include <iostream>
#include <unistd.h>
#include <string>

namespace startprivileges {

namespace {

privileges::RootStart gRootStart;
std::string gDropOutcome; // for the log: empty when there was nothing to do

// What a variable holds now, as the log tells it.
std::string told(const char *name)
{
    const char *value = std::getenv(name);
    return value ? std::string(value) : std::string("unset");
}

} // namespace

bool settle()
{
    gRootStart = privileges::settleRootStart();
    if (!gRootStart.error.empty()) {
        std::cerr << "zarn: " << gRootStart.error << std::endl;
        return false;
    }
    if (gRootStart.root) {
        gDropOutcome = "running as root: capabilities kept";
        return true;
    }
    if (!privileges::holdsAnyCapability())
        return true;
    // A client file that still carries a capability (granted by an older version): zarn needs none,
    // and nothing loaded later may find one.
    std::string error;
    if (!privileges::dropAllCapabilities(&error)) {
        std::cerr << "zarn: the capabilities this client file carries cannot be given up: " << error << std::endl;
        return false;
    }
    gDropOutcome = "every capability dropped at the start: zarn needs none (zarn-capture holds the capture's)";
    return true;
}

void logOutcome()
{
    if (gRootStart.root) {
        // Read back rather than taken from settle: the line tells what the client runs with.
        ZLOG_INFO("Running as root with root's own home: HOME " << told("HOME") << ", XDG_CACHE_HOME "
                                                                << told("XDG_CACHE_HOME") << ", XDG_CONFIG_HOME "
                                                                << told("XDG_CONFIG_HOME") << ", XDG_DATA_HOME "
                                                                << told("XDG_DATA_HOME") << ", "
                                                                << ::getgroups(0, nullptr) << " supplementary groups");
        if (!gRootStart.xauthority.empty())
            ZLOG_INFO("X authority taken from the starting user's home: " << gRootStart.xauthority);
    }
    if (!gDropOutcome.empty())
        ZLOG_INFO("Capabilities: " << gDropOutcome);
}

} // namespace startprivileges
