// The privileges a client settles before anything else runs.
#include "app/startprivileges.h"

#include "core/logger_iface.h"
#include "devicemanage/adapteropen.h"
#include "platform/privileges.h"

#include <cstdlib>
#include <iostream>
#include <unistd.h>
#include <string>

namespace startprivileges {

namespace {

privileges::RootStart gRootStart;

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
    std::string error;
    if (!adapteropen::openThenDrop(&error)) {
        std::cerr << "zarn: the capabilities cannot be given up after opening the adapters: " << error << std::endl;
        return false;
    }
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
    const std::string drop = adapteropen::dropOutcome();
    if (!drop.empty())
        ZLOG_INFO("Capabilities: " << drop);
}

} // namespace startprivileges
