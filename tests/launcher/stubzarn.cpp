// A stand-in for zarn (and for zarn-capture beside it) that records how it was started in the file "record"
// next to itself.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <grp.h>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

int main(int argc, char** argv)
{
    char exe[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (length <= 0)
        return 2;
    std::string folder(exe, size_t(length));
    folder.erase(folder.rfind('/'));

    std::ostringstream record;
    // zarn or the stand-in for its capture program, which the launcher must never start itself.
    record << "program: " << std::string(exe, size_t(length)).substr(folder.size() + 1) << '\n';
    record << "args:";
    for (int i = 1; i < argc; ++i)
        record << ' ' << argv[i];
    record << '\n';
    char cwd[PATH_MAX];
    record << "cwd: " << (getcwd(cwd, sizeof cwd) ? cwd : "?") << '\n';
    record << "euid: " << geteuid() << '\n';
    record << "egid: " << getegid() << '\n';
    gid_t groups[64];
    const int count = getgroups(64, groups);
    record << "groups:";
    for (int i = 0; i < count; ++i)
        record << ' ' << groups[i];
    record << '\n';
    for (const char* name : {"HOME", "USER", "DISPLAY", "XAUTHORITY"}) {
        const char* value = std::getenv(name);
        record << name << ": " << (value ? value : "<unset>") << '\n';
    }
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("CapEff:", 0) == 0)
            record << line << '\n';
    }

    // Written whole, then renamed, so that a reader never sees half a record.
    const std::string target = folder + "/record";
    {
        std::ofstream out(target + ".tmp");
        out << record.str();
        if (!out)
            return 2;
    }
    return std::rename((target + ".tmp").c_str(), target.c_str()) == 0 ? 0 : 2;
}
