// zarn-capture: the only process of the client that holds the capture capability and raw sockets.
// zarn starts it with an empty environment, no arguments and one SOCK_SEQPACKET socket at
// descriptor 3, and only talks to it; the program reads no variable, argument or file the caller
// names, and ends when that socket closes.
#include "capture/harden.h"
#include "capture/loop.h"

#include <csignal>
#include <cstdio>
#include <string>

int main()
{
    // Before anything else runs: nothing the caller left in the environment or in descriptors is
    // looked at.
    std::string error;
    if (!harden::clearInheritance(&error)) {
        std::fprintf(stderr, "zarn-capture: %s\n", error.c_str());
        return 1;
    }
    if (!harden::isChannel(harden::kChannelFd, &error)) {
        std::fprintf(stderr, "zarn-capture: %s; it is started by zarn only\n", error.c_str());
        return 2;
    }
    if (!harden::restrictPrivileges(&error)) {
        std::fprintf(stderr, "zarn-capture: cannot restrict its privileges: %s\n", error.c_str());
        return 1;
    }
    // Every send already says MSG_NOSIGNAL; libnet's sendto does not, and a closed peer must end
    // nothing but the send.
    std::signal(SIGPIPE, SIG_IGN);
    return loop::run(harden::kChannelFd);
}
