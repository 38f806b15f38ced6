// zarn's side of the capture: zarn-capture started beside it, its adapter reports logged, the frames
// it passes up handed to the device manager, and the layer-2 commands sent through it. zarn holds no
// packet socket and no capability for any of it.
#pragma once

#include "capture/captureproto.h"
#include "core/records.h"
#include "platform/captureprogram.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CCaptureLink
{
public:
    CCaptureLink() = default;
    ~CCaptureLink();
    CCaptureLink(const CCaptureLink &) = delete;
    CCaptureLink &operator=(const CCaptureLink &) = delete;

    // Starts zarn-capture and waits at most 10 s for its report of the adapters present now, which
    // is logged ("Adapters open: ..." and each adapter left out). 0, or RC_CLIENT (nothing left
    // running) when the program cannot be started, does not report in time, or an Ethernet adapter
    // that is up cannot be captured. No adapter at all is 0. Frames flow from here on.
    int start();
    // Closes the socket (the program ends when it sees that), joins this side's threads, waits at
    // most 1 s for the program, kills and reaps it. Safe to call twice and after a failed start.
    void stop();

    // Puts out a command frame (its source address zero: the program writes each adapter's own)
    // through the program and waits at most 1 s for its answer. 0 when at least one adapter took
    // it; RC_PARAM when it was refused, no adapter took it, no answer came or the program is gone.
    int send(const std::vector<uint8_t> &frame);

    // Whether the program is there to talk to.
    bool running() const { return alive.load(); }
    // The program's process id while it runs, for tests that look at it; -1 otherwise.
    pid_t programPid() const { return programPidValue.load(); }

    // Announces waiting for the device manager at most (more are counted and dropped).
    static constexpr size_t kAnnounceQueue = 4096;

    // Running totals since the link was made, for benchmarks and tests that measure the path.
    struct Counts {
        uint64_t announcesDelivered = 0; // handed to the device manager
        uint64_t announcesDropped = 0;   // the queue to it was full
        uint64_t programDropped = 0;     // dropped by the program because this side did not read
    };
    Counts counts() const
    {
        return Counts{delivered.load(std::memory_order_relaxed), droppedTotal.load(std::memory_order_relaxed),
                      programDroppedTotal.load(std::memory_order_relaxed)};
    }

private:
    void readLoop();
    void announceLoop();
    void takeMessage(const uint8_t *data, size_t len);
    void takeFrame(uint32_t seconds, const uint8_t *frame, size_t len);
    void noteProgramDrops(uint32_t count);
    // Hands decodedAnnounces to the worker (as many as the queue takes; the rest are counted).
    void queueAnnounces();
    void programEnded(const std::string &why);
    void wakeEveryone();

    platform::CaptureProcess process; // the socket is closed only by stop, after the reader has ended
    std::atomic<pid_t> programPidValue{-1};
    std::atomic<bool> alive{false};
    std::atomic<bool> stopping{false};
    std::thread reader;
    std::thread announcer;

    // The first report: adapters present at the start and the READY that ends it.
    std::mutex reportMutex;
    std::condition_variable reportCond;
    bool ready = false;
    int failedCaptures = 0;
    std::vector<std::string> captureNames, sendNames, reportProblems;

    // Sends awaiting their REC_SENT, by request id.
    struct SendOutcome {
        bool answered = false;
        uint16_t adapters = 0;
        uint8_t refusal = 0;
    };
    std::mutex sendMutex; // also serialises writes to the socket against stop's close
    std::condition_variable sendCond;
    std::map<uint32_t, SendOutcome> pendingSends;
    uint32_t nextSendId = 0;

    // Announce frames as captured, one after the other in bytes. The reader only copies them; the
    // device manager reads them in place and builds strings only for a device that changed. The
    // buffers pass between the reader, the queue and the worker and keep their size, so a steady
    // stream allocates nothing.
    struct FrameBatch {
        struct Frame {
            size_t offset = 0;
            uint32_t length = 0;
            uint32_t seconds = 0;
        };
        std::vector<uint8_t> bytes;
        std::vector<Frame> frames;
        void add(const uint8_t *frame, size_t len, uint32_t seconds);
        void clear();
    };

    // Announces on their way to the device manager's newDeviceFound, which may log a switch in over
    // REST for up to a minute: the reader never waits behind it, so replies stay prompt.
    std::mutex announceMutex;
    std::condition_variable announceCond;
    FrameBatch announces;
    uint64_t announcesDropped = 0; // since the last line about it

    uint64_t unreadableMessages = 0; // reader thread only
    std::vector<captureproto::Record> messageRecords; // reader thread only: this message's, kept for the next
    FrameBatch capturedAnnounces; // reader thread only: this message's
    uint64_t pendingProgramDrops = 0; // reader thread only: not told yet
    std::chrono::steady_clock::time_point lastDropLine; // reader thread only
    std::atomic<uint64_t> delivered{0}, droppedTotal{0}, programDroppedTotal{0};
};
