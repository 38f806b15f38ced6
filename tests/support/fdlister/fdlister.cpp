// Stands in for a program the client starts and tells what it was given: one line per open
// descriptor ("fd <n> <what it points at>"), then "argc <n>", "argv0 <text>" and "env <count>".
// With an argument the lines go to that file and the program ends; without one they go as one
// message on descriptor 3 (the capture program's socket), and the program waits for it to close -
// unless its file is named "*-stubborn", which then stays on for 30 s (a program that hangs).
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

extern char **environ;

int main(int argc, char **argv)
{
    std::string report;
    DIR *d = ::opendir("/proc/self/fd");
    const int own = d ? ::dirfd(d) : -1;
    for (struct dirent *e = d ? ::readdir(d) : nullptr; e; e = ::readdir(d)) {
        if (e->d_name[0] == '.' || std::atoi(e->d_name) == own)
            continue;
        char target[512] = {0};
        const std::string link = std::string("/proc/self/fd/") + e->d_name;
        const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
        report += std::string("fd ") + e->d_name + " " + (n > 0 ? std::string(target, size_t(n)) : "?") + "\n";
    }
    if (d)
        ::closedir(d);
    int envCount = 0;
    for (char **e = environ; e && *e; ++e)
        ++envCount;
    report += "argc " + std::to_string(argc) + "\nargv0 " + (argc > 0 ? argv[0] : "") + "\nenv " + std::to_string(envCount) + "\n";
    if (argc > 1) {
        FILE *f = std::fopen(argv[1], "w");
        if (!f)
            return 1;
        std::fputs(report.c_str(), f);
        return std::fclose(f) == 0 ? 0 : 1;
    }
    if (::send(3, report.data(), report.size(), MSG_NOSIGNAL) < 0)
        return 1;
    char buf[64];
    while (::recv(3, buf, sizeof buf, 0) > 0) {
    }
    char self[512] = {0};
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    const std::string name = n > 0 ? std::string(self, size_t(n)) : std::string();
    if (name.size() > 9 && name.compare(name.size() - 9, 9, "-stubborn") == 0)
        ::sleep(30);
    return 0;
}
