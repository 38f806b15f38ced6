// fakeswitch: serves the fake switch until SIGINT or SIGTERM, for manual runs and tests in another process.
#include "fakeswitch.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void usage()
{
    std::fprintf(stderr,
                 "usage: fakeswitch [--listen HOST:PORT] [--user NAME] [--password TEXT] [--mac MAC]\n"
                 "  HOST:PORT defaults to 127.0.0.1:0 (an ephemeral port); the bound address is printed.\n"
                 "  MAC is the one the switch reports as its own; it also reports HOST as its address.\n");
}

} // namespace

// Each option takes a value, so arguments are read in pairs; an unknown flag, a flag with no value
// after it, or a bad --listen prints usage and exits with 2.
int main(int argc, char *argv[])
{
    std::string host = "127.0.0.1";
    unsigned long port = 0;
    std::string user;
    std::string password;
    std::string mac;
    // Kept apart from the password text so that an explicit empty --password still reaches
    // setPassword, while leaving the flag out does not.
    bool havePassword = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) {
            usage();
            return 2;
        }
        const std::string value = argv[++i];
        if (arg == "--listen") {
            // The last colon splits host from port: "::1:8080" gives host "::1" and port 8080.
            const size_t colon = value.rfind(':');
            if (colon == std::string::npos) {
                usage();
                return 2;
            }
            host = value.substr(0, colon);
            char *end = nullptr;
            port = std::strtoul(value.c_str() + colon + 1, &end, 10);
            if (*end || port > 65535) {
                usage();
                return 2;
            }
        } else if (arg == "--user") {
            user = value;
        } else if (arg == "--mac") {
            mac = value;
        } else if (arg == "--password") {
            password = value;
            havePassword = true;
        } else {
            usage();
            return 2;
        }
    }

    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // Blocked before the server thread starts, so only sigwait below sees them.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    FakeSwitch fake;
    if (!user.empty())
        fake.setUser(user);
    if (havePassword)
        fake.setPassword(password);
    // The switch reports the listen host as its own IP address.
    fake.editState([&](FakeSwitchState &s) {
        s.ip = host;
        if (!mac.empty())
            s.mac = mac;
    });
    if (!fake.start(host, static_cast<uint16_t>(port))) {
        std::fprintf(stderr, "fakeswitch: cannot listen on %s:%lu\n", host.c_str(), port);
        return 1;
    }
    // With port 0 only the bound address tells the real port; the flush lets a parent reading
    // through a pipe see the line at once.
    std::printf("listening on %s\n", fake.address().c_str());
    std::fflush(stdout);
    int sig = 0;
    // Waits for SIGINT or SIGTERM, then stops the server and exits with 0.
    sigwait(&signals, &sig);
    fake.stop();
    return 0;
}
