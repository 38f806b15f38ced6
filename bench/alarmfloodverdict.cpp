// The alarm flood benchmark's verdict.
#include "bench/alarmfloodverdict.h"

namespace {
// Turns one run's figures into a verdict by checking each goal against fixed limits. The name of
// every goal not held is appended to missed, in the order the checks run, and met is true only
// when none was missed.
constexpr double kSaturatedUse = 0.9;
constexpr double kRatioGoal = 0.55;
constexpr double kDockGoalMs = 500;
constexpr double kProbeGoalMs = 100;
} // namespace

AlarmFloodVerdict judgeAlarmFlood(const AlarmFloodFigures &f)
{
    AlarmFloodVerdict v;
    v.saturated = f.referenceUse >= kSaturatedUse;
    // A negative accepted fails before the unsigned cast could wrap it; stored 9000 + dropped 1000
    // agrees with accepted 10000.
    v.countsAgree = f.accepted >= 0 && f.stored + f.dropped == std::uint64_t(f.accepted);
    const auto goal = [&v](bool held, const char *name) {
        if (!held)
            v.missed.push_back(name);
    };
    goal(v.saturated, "reference saturated");
    goal(f.ratio >= kRatioGoal, "ratio");
    goal(f.listenerRefused == 0 && f.referenceRefused == 0, "non-200 replies");
    goal(f.connectErrors == 0, "connect errors");
    goal(v.countsAgree, "counts");
    goal(f.pageHoldsNewest, "alarm page");
    goal(f.clientsOnTop == f.clients, "clients on top");
    // A dock line never shown fails this goal whatever dockMs holds.
    goal(f.dockShown && f.dockMs <= kDockGoalMs, "dock");
    goal(f.probeMaxMs <= kProbeGoalMs, "GUI probe");
    v.met = v.missed.empty();
    return v;
}
