// Shared by the two marker plugins: leaves a file named "loaded" beside the plugin that was loaded.
#pragma once

#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <unistd.h>

inline void leaveLoadedMarker(const void *symbolInPlugin)
{
    Dl_info info{};
    if (::dladdr(symbolInPlugin, &info) == 0 || !info.dli_fname)
        return;
    std::string path(info.dli_fname);
    path = path.substr(0, path.find_last_of('/') + 1) + "loaded";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd >= 0) {
        const std::string who = std::to_string(::geteuid()) + "\n";
        [[maybe_unused]] const ssize_t n = ::write(fd, who.data(), who.size());
        ::close(fd);
    }
}
