// The short run every benchmark offers: "--short" as its first argument makes it do a few hundred
// milliseconds of its work and end with its usual last line, so that a benchmark that no longer runs is
// seen at once (scripts/bench-short). Its figures then mean nothing.
#pragma once

#include <cstring>

// Whether the run is short; the flag is taken out of the arguments.
inline bool takeShortRun(int &argc, char **argv)
{
    if (argc < 2 || std::strcmp(argv[1], "--short") != 0)
        return false;
    for (int i = 1; i < argc; ++i)
        argv[i] = argv[i + 1];
    --argc;
    return true;
}
