// Topology build benchmark: links and levels for a chain, a random tree and a hub (one switch that
// sees all the others, each on a port of its own) of managed switches, in process. Goals: 1000 switches
// within 0.1 s, 5000 within 0.5 s. The last line is the worst ratio of the 5000 to the 1000 time, which
// stays near 5 while the build grows as n log n at most.
#include "topo/topomodel.h"

#include "shortrun.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

void see(TOPO_SWITCH_S &s, uint32_t port, const std::string &mac)
{
    SW_MAC_INFO_S e;
    e.Mac = mac;
    e.Ip = "ip-" + mac;
    e.DevName = mac;
    e.PortId = int32_t(port);
    s.port_devs[port].push_back(e);
}

std::vector<TOPO_SWITCH_S> blank(int n)
{
    std::vector<TOPO_SWITCH_S> out(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        out[size_t(i)].mac_addr = "sw" + std::to_string(i);
        out[size_t(i)].ip_addr = "ip-sw" + std::to_string(i);
        out[size_t(i)].dev_name = out[size_t(i)].mac_addr;
    }
    return out;
}

std::vector<TOPO_SWITCH_S> chain(int n)
{
    std::vector<TOPO_SWITCH_S> s = blank(n);
    for (int i = 0; i + 1 < n; ++i) {
        see(s[size_t(i)], 2, s[size_t(i + 1)].mac_addr);
        see(s[size_t(i + 1)], 1, s[size_t(i)].mac_addr);
    }
    return s;
}

std::vector<TOPO_SWITCH_S> randomTree(int n)
{
    std::mt19937 rng(5000u + unsigned(n));
    std::vector<TOPO_SWITCH_S> s = blank(n);
    std::vector<uint32_t> next(static_cast<size_t>(n), 1);
    for (int i = 1; i < n; ++i) {
        const int p = std::uniform_int_distribution<int>(0, i - 1)(rng);
        see(s[size_t(p)], next[size_t(p)]++, s[size_t(i)].mac_addr);
        see(s[size_t(i)], next[size_t(i)]++, s[size_t(p)].mac_addr);
    }
    std::shuffle(s.begin(), s.end(), rng);
    return s;
}

std::vector<TOPO_SWITCH_S> hub(int n)
{
    std::vector<TOPO_SWITCH_S> s = blank(n);
    for (int i = 1; i < n; ++i) {
        see(s[0], uint32_t(i), s[size_t(i)].mac_addr);
        see(s[size_t(i)], 1, s[0].mac_addr);
    }
    return s;
}

// Seconds for links and levels, the best of a few runs.
double timeBuild(const std::vector<TOPO_SWITCH_S> &input, size_t *placed)
{
    double best = 1e9;
    for (int run = 0; run < 5; ++run) {
        std::vector<TOPO_SWITCH_S> copy = input;
        const auto t0 = std::chrono::steady_clock::now();
        CTopoModel model;
        std::vector<TOPO_LINK_S> links;
        std::vector<TOPO_LEAF_S> leaves;
        model.buildNodePairs(std::move(copy), &links, &leaves);
        TOPO_DEV_S root = links.front().dev_a;
        const std::string mac = root.mac_addr;
        model.buildLevels(std::move(root), 0, &links, mac, 0);
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        *placed = 0;
        for (const auto &level : model.levels())
            *placed += level.second.size();
    }
    return best;
}

} // namespace

int main(int argc, char **argv)
{
    const bool shortRun = takeShortRun(argc, argv);
    struct Shape {
        const char *name;
        std::vector<TOPO_SWITCH_S> (*make)(int);
    };
    const Shape shapes[] = {{"chain", chain}, {"random tree", randomTree}, {"hub", hub}};
    double worst = 0;
    bool goals = true;
    for (const Shape &shape : shapes) {
        double at[2] = {0, 0};
        const int sizes[2] = {shortRun ? 100 : 1000, shortRun ? 500 : 5000};
        for (int k = 0; k < 2; ++k) {
            size_t placed = 0;
            at[k] = timeBuild(shape.make(sizes[k]), &placed);
            const double goal = k == 0 ? 0.1 : 0.5;
            goals = goals && at[k] <= goal;
            std::printf("%-12s %5d switches: %8.4f s (goal %.1f s), %zu nodes placed\n", shape.name, sizes[k], at[k],
                        goal, placed);
        }
        std::printf("%-12s %d/%d: %.2f\n", shape.name, sizes[1], sizes[0], at[1] / at[0]);
        worst = std::max(worst, at[1] / at[0]);
    }
    std::printf("goals %s\n", goals ? "met" : "missed");
    std::printf("%s ratio: %.2f\n", shortRun ? "500/100" : "5000/1000", worst);
    return 0;
}
