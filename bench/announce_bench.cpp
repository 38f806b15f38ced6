// Announces per second into the discovered list, with 100, 1000 and 10000 distinct devices in the
// list (in process, no capture): decoded into records first, and read in place as the capture path
// does. The list holds at most CDeviceManage::kMaxDiscovered of them: the announces of the others are
// counted and turned away, as under a flood of new MACs. The last line is the figure for 1000 devices
// read in place.
#include "benchframes.h"
#include "shortrun.h"
#include "devicemanage/devicemanage.h"
#include "devicemanage/l2frame.h"
#include "platform/clock.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int64_t kCaptureTime = 1765692000;
int64_t gNow = 0;
int64_t fakeNow()
{
    return gNow;
}

// Empties the discovered list through the aging pass with the clock far ahead.
void emptyList(CDeviceManage &m)
{
    gNow = kCaptureTime + 1000;
    platform::setNowSecondsFunction(&fakeNow);
    m.deviceAging();
    platform::setNowSecondsFunction(nullptr);
}

double run(CDeviceManage &m, uint32_t devices, bool inPlace, size_t rounds)
{
    std::vector<std::vector<uint8_t>> frames;
    for (uint32_t i = 0; i < devices; ++i)
        frames.push_back(announceFrame(i));
    emptyList(m);
    auto feed = [&](size_t count) {
        for (size_t k = 0; k < count; ++k) {
            const std::vector<uint8_t> &f = frames[k % frames.size()];
            if (inPlace) {
                l2frame::AnnounceView view;
                if (l2frame::viewAnnounce(f.data(), f.size(), kCaptureTime, view))
                    m.newDeviceFound(view);
            } else {
                DISCOVERED_DEVICE_S rec;
                if (l2frame::decodeAnnounce(f.data(), f.size(), kCaptureTime, rec))
                    m.newDeviceFound(rec);
            }
        }
    };
    feed(devices); // every device in the list once
    const auto t0 = std::chrono::steady_clock::now();
    feed(rounds);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return double(rounds) / seconds;
}

} // namespace

int main(int argc, char **argv)
{
    const bool shortRun = takeShortRun(argc, argv);
    const size_t rounds = shortRun ? 20000 : 500000;
    auto m = CDeviceManage::getInstance();
    double at1000 = 0;
    for (uint32_t devices : shortRun ? std::vector<uint32_t>{1000} : std::vector<uint32_t>{100, 1000, 10000}) {
        const double decoded = run(*m, devices, false, rounds);
        const double rate = run(*m, devices, true, rounds);
        std::printf("%5u devices: decoded %.0f announces/s (%.0f ns each), read in place %.0f announces/s (%.0f ns each)\n",
                    devices, decoded, 1e9 / decoded, rate, 1e9 / rate);
        if (devices == 1000)
            at1000 = rate;
    }
    std::printf("(the list holds at most %zu devices; the announces of the others are turned away)\n",
                CDeviceManage::kMaxDiscovered);
    std::printf("announces/s: %.0f\n", at1000);
    return 0;
}
