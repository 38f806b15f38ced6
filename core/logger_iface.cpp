// The global logger pointer and the call-site helper of the log macros.
#include "core/logger_iface.h"

#include <cstdio>
#include <cstring>

logger_iface *gLogger = nullptr;

namespace zarnlog {

const char *sourcePath(const char *file)
{
    if (!file)
        return "";
    while (std::strncmp(file, "../", 3) == 0)
        file += 3;
    return file;
}

std::string functionName(const char *prettyFunction)
{
    if (!prettyFunction)
        return std::string();
    const char *open = std::strchr(prettyFunction, '(');
    if (!open)
        return prettyFunction;
    // The name ends at the first parenthesis; it starts after the last blank outside template
    // brackets before it (the return type), so "std::map<int, int> A::f()" gives "A::f".
    const char *start = prettyFunction;
    int depth = 0;
    for (const char *p = open; p > prettyFunction; --p) {
        const char c = p[-1];
        if (c == '>')
            ++depth;
        else if (c == '<')
            --depth;
        else if (c == ' ' && depth == 0) {
            start = p;
            break;
        }
    }
    return std::string(start, open);
}

std::string linePrefix(const char *file, int line, const std::string &function)
{
    return std::string("[") + sourcePath(file) + ":" + std::to_string(line) + ":" + function + "] ";
}

void printLine(const std::string &text)
{
    const std::string line = text + '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

} // namespace zarnlog
