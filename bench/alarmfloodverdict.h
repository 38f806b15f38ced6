// The alarm flood benchmark's verdict, a function of the figures the run measured.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What one run of bench_alarmflood measured.
struct AlarmFloodFigures {
    // The one-thread reference server's thread, as a share of one core over its slices: below 90% the
    // clients did not keep it busy and the ratio says nothing.
    double referenceUse = 0;
    // Median of the pairs' ratios, listener alarms per second over reference alarms per second.
    double ratio = 0;
    long long listenerRefused = 0;   // replies other than 200
    long long referenceRefused = 0;
    long long connectErrors = 0;     // of the clients, against either server
    // Alarms in the store plus those the cap dropped, against the alarms the listener answered 200.
    std::uint64_t stored = 0;
    std::uint64_t dropped = 0;
    long long accepted = 0;
    bool pageHoldsNewest = false;    // the alarm page shows the newest alarms in order
    int clientsOnTop = 0;            // clients whose last alarm tops their rows on the page
    int clients = 0;
    bool dockShown = false;          // the dock's line shows the last alarm...
    double dockMs = 0;               // ...this long after the flood
    double probeMaxMs = 0;           // the GUI probe's worst delay while the listener was flooded
};

struct AlarmFloodVerdict {
    bool saturated = false;   // the reference was busy enough for the ratio to count
    bool countsAgree = false; // stored + dropped == accepted
    bool met = false;         // every goal
    std::vector<std::string> missed;  // the goals missed, in the order the report lists them
};

// The goals: the reference saturated (>= 90% of a core), ratio >= 0.55, no reply other than 200 and
// no connect error, nothing lost (stored + dropped == accepted), the page and the dock up to date
// (dock within 500 ms), and the GUI probe's worst delay at most 100 ms.
AlarmFloodVerdict judgeAlarmFlood(const AlarmFloodFigures &figures);
