// The port statistics page's refresh interval, a seam so tests need not wait ten seconds per tick.
#pragma once

#include <functional>

// Interval in ms for the refresh combo box's index: 10 s (0), 30 s (1), 60 s (any other).
int flowRefreshInterval(int comboIndex);

// Tests: `hook(comboIndex)` gives the interval instead; an empty hook restores the real one. Returns the
// hook it replaces.
using FlowIntervalHook = std::function<int(int comboIndex)>;
FlowIntervalHook setFlowIntervalHook(FlowIntervalHook hook);
