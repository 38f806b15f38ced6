// The topology page at size, offscreen: layout and item creation of a drawing, then one render of the
// visible viewport (grab() of the view at 1600 x 900), for 1000 and 5000 nodes; then a zoom step with its
// render on 5000 nodes. Goals: 0.5 s and 2 s for the drawings, 50 ms for the zoom step. The last line is
// the 5000-node drawing with its render, in ms.
#include "topo/toposcene.h"
#include "topo/topoview.h"

#include "shortrun.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>
#include <deque>

void zarnInitResources();

namespace {

// A tree of n devices, six below each switch, breadth first: switches on the upper levels, cameras at
// the bottom, as a site of access switches looks.
TopoLevelMap siteTree(int n)
{
    TopoLevelMap levels;
    auto macOf = [](int i) {
        char text[18];
        std::snprintf(text, sizeof text, "02:00:00:%02x:%02x:%02x", (i >> 16) & 255, (i >> 8) & 255, i & 255);
        return std::string(text);
    };
    struct Pending { int id; int level; int parent; };
    std::deque<Pending> queue{{0, 0, -1}};
    std::vector<Pending> order;
    int next = 1;
    while (!queue.empty()) {
        const Pending p = queue.front();
        queue.pop_front();
        order.push_back(p);
        for (int k = 0; k < 6 && next < n; ++k)
            queue.push_back({next++, p.level + 1, p.id});
    }
    std::vector<std::pair<int, int>> where(static_cast<size_t>(n));   // id -> (level, index)
    for (const Pending &p : order) {
        TOPO_NODE_S node;
        node.dev.mac_addr = macOf(p.id);
        node.dev.ip_addr = "10.0." + std::to_string(p.id / 256) + "." + std::to_string(p.id % 256);
        node.dev.dev_name = "sw-" + std::to_string(p.id);
        node.dev.dev_type = p.id < n / 6 ? TOPO_TYPE_SWITCH : TOPO_TYPE_IPC;
        node.parent_mac = p.parent < 0 ? node.dev.mac_addr : macOf(p.parent);
        node.level = p.level;
        node.is_online = p.id % 7 != 0;
        node.parent_port = 1 + p.id % 8;
        node.in_port = 1;
        where[size_t(p.id)] = {p.level, int(levels[p.level].size())};
        levels[p.level].push_back(node);
    }
    for (const Pending &p : order)
        if (p.parent >= 0) {
            const auto at = where[size_t(p.parent)];
            const auto me = where[size_t(p.id)];
            levels[at.first][size_t(at.second)].children.push_back(levels[me.first][size_t(me.second)].dev);
        }
    return levels;
}

} // namespace

int main(int argc, char *argv[])
{
    const bool shortRun = takeShortRun(argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    zarnInitResources();
    const int small = shortRun ? 100 : 1000, large = shortRun ? 500 : 5000;

    CTopoScene scene;
    scene.setSceneRect(CTopoScene::kBaseRect);
    CTopoView view;
    view.setScene(&scene);
    view.resize(1600, 900);
    view.show();
    QApplication::processEvents();

    qint64 last = 0;
    double zoomMs = 0;
    for (int n : {small, large}) {
        const TopoLevelMap levels = siteTree(n);
        qint64 best = -1, bestDraw = 0, bestRender = 0;
        for (int round = 0; round < (shortRun ? 1 : 3); ++round) {
            QElapsedTimer t;
            t.start();
            scene.drawScene(levels);
            const qint64 drawMs = t.elapsed();
            view.onLocateScene();
            const QPixmap shot = view.grab();
            const qint64 total = t.elapsed();
            if (shot.isNull())
                return 1;
            if (best < 0 || total < best) {
                best = total;
                bestDraw = drawMs;
                bestRender = total - drawMs;
            }
        }
        std::printf("%5d nodes (%d items): layout and items %4lld ms, render %4lld ms, total %4lld ms (goal %s)\n", n,
                    int(scene.items().size()), (long long)bestDraw, (long long)bestRender, (long long)best,
                    n == small ? "500" : "2000");
        last = best;
        if (n == large) {
            // Zoom steps around the root, each with the render it causes; the slowest of ten.
            const int steps = shortRun ? 2 : 10;
            for (int i = 0; i < steps; ++i) {
                QElapsedTimer t;
                t.start();
                if (i < steps / 2)
                    view.onBtnMinus();
                else
                    view.onBtnPlus();
                view.grab();
                if (qEnvironmentVariableIsSet("BENCH_VERBOSE"))
                    std::printf("  step %d scale %.3f: %.1f ms\n", i, view.transform().m11(), t.nsecsElapsed() / 1e6);
                zoomMs = std::max(zoomMs, t.nsecsElapsed() / 1e6);
            }
            std::printf("%d nodes: slowest zoom step with its render %.1f ms (goal 50)\n", n, zoomMs);
        }
    }
    std::printf("%lld\n", (long long)last);
    return 0;
}
