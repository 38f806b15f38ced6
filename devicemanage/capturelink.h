// zarn's side of the capture: zarn-capture started beside it, its adapter reports logged, the frames
// it passes up handed to the device manager, and the layer-2 commands sent through it. zarn holds no
// packet socket and no capability for any of it.
#pragma once

#include "capture/captureproto.h"
#include "core/linerate.h"
#include "core/records.h"
#include "platform/captureprogram.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace captureproto {
struct AdapterReport;
}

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
    // through the program. The request carries a deadline 1 s after it is handed over, past which
    // the program refuses it; its answer is waited for until 0.5 s after the deadline. The program's
    // pace (kPaceBurst at once, then kPacePerSecond a second) is kept here: a send waits for its
    // turn, at most kPaceWaitLimit from its call. 0 when at least one adapter took it;
    // RC_NO_CAPTURE when the program is gone or no adapter took it; RC_L2_PACE when its turn did not
    // come in time or the program found it over the pace; RC_CAPTURE_SILENT when no answer came (it
    // was not confirmed, and will not go out later; an answer that comes after is logged);
    // RC_CAPTURE_STALLED, without trying, while the program is silent(); RC_PARAM when it was
    // refused.
    int send(const std::vector<uint8_t> &frame);
    // Sends given up on (RC_CAPTURE_SILENT) whose late answer said they went out before their
    // deadline, since the link was made: the operator, told otherwise, hears of each.
    uint64_t lateSends() const { return lateSentCount.load(); }

    // Whether the program is there to talk to. Not so once it has ended or when it never reported
    // its adapters: nothing is discovered any more and no command goes out.
    bool running() const { return alive.load(); }
    // Whether the running program has sent nothing for kSilenceLimit (stopped by a signal, or
    // stuck): it is taken as stopped, and no command is handed to it, until anything comes from it
    // again. Its loop says it still turns at least every second or two.
    bool silent() const { return silentNow.load(); }
    static constexpr std::chrono::seconds kSilenceLimit{6};
    // The program's process id while it runs, for tests that look at it; -1 otherwise.
    pid_t programPid() const { return programPidValue.load(); }

    // How long a send may wait for its turn. Sends of one operator's flow come one after another
    // and wait half a second at most each, so only sends heaped up at once wait this long.
    static constexpr std::chrono::seconds kPaceWaitLimit{5};
    // Adapter records kept from the program's first report (the names are for the log); more are
    // counted and told once.
    static constexpr size_t kAdapterRecords = 256;
    // Notice and adapter lines logged a second at most; one line tells how many were held back.
    static constexpr unsigned kLinesPerSecond = 10;
    // The bytes of the program's notice lines logged a second at most (a notice is cut to fit it):
    // the program writes notices of up to 4 KB, ten of them a second would fill the log folder in hours.
    static constexpr size_t kNoticeBytesPerSecond = 1024;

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
    // The reader heard from the program, or looks how long it has not: silentNow follows.
    void heardFromProgram(std::chrono::steady_clock::time_point now);
    void checkSilence(std::chrono::steady_clock::time_point now);
    void wakeEveryone();
    // Waits for the send's turn in the pace: RC_OK when it may go (it then holds the turn until
    // endTurn), else why not.
    int awaitTurn();
    void endTurn(bool charged);
    void takeAnswer(uint32_t id, uint16_t adapters, uint8_t refusal);
    // The answer to a send given up on: logged with what became of it.
    void lateAnswer(std::chrono::steady_clock::time_point handedOver, uint16_t adapters, uint8_t refusal);
    void takeAdapter(const captureproto::AdapterReport &a);
    // Whether a notice or adapter line may be logged now; the held-back ones are told a second later.
    // Notices and adapter lines have a budget each, so a burst of notices (the ring chosen for every
    // adapter at the start, say) never hides that an adapter ended or came up.
    enum LineKind { NoticeLine = 0, AdapterLine = 1 };
    bool lineTurn(LineKind kind, size_t bytes = 0);
    // Tells what the reader counted and has not told yet, once its second is over (or at once with force).
    void tellCounted(bool force);
    // Once a second at most: the program's drops and the counted lines of the second past.
    void tellSecond(std::chrono::steady_clock::time_point now);

    platform::CaptureProcess process; // the socket is closed only by stop, after the reader has ended
    std::atomic<pid_t> programPidValue{-1};
    std::atomic<bool> alive{false};
    std::atomic<bool> stopping{false};
    std::atomic<bool> silentNow{false};
    std::thread reader;
    std::thread announcer;

    // The first report: adapters present at the start and the READY that ends it.
    std::mutex reportMutex;
    std::condition_variable reportCond;
    bool ready = false;
    int failedCaptures = 0;
    std::vector<std::string> captureNames, sendNames, reportProblems;
    size_t adapterRecords = 0; // ADAPTER_START records of the first report, kept or not

    // Sends awaiting their REC_SENT, by request id.
    struct SendOutcome {
        bool answered = false;
        uint16_t adapters = 0;
        uint8_t refusal = 0;
        bool sent = false; // the program was handed the request
    };
    // Hands the frame to the program with its deadline and waits for its answer until shortly after.
    SendOutcome putOut(const std::vector<uint8_t> &frame);
    // Sends given up on are kept until their answer comes, however late (a program stopped for
    // minutes answers then); past this many, a program that takes sends and never answers them
    // pushes out the oldest, whose answer is then told as one never asked for.
    static constexpr size_t kAbandonedKept = 64;
    std::mutex sendMutex; // also serialises writes to the socket against stop's close
    std::condition_variable sendCond;
    std::map<uint32_t, SendOutcome> pendingSends;
    uint32_t nextSendId = 0;
    // Sends given up on before their answer came: their late answer is expected, not a stranger's.
    struct Abandoned {
        uint32_t id;
        std::chrono::steady_clock::time_point handedOver;
    };
    std::deque<Abandoned> abandonedSends;
    std::atomic<uint64_t> lateSentCount{0};

    // The pace: a bucket of kPaceBurst turns, kPacePerSecond more a second. A turn is charged when
    // the program's answer (or the end of the wait for it) is in, never earlier than the program
    // charged it, so the program's bucket is never emptier than this one.
    std::mutex paceMutex;
    std::condition_variable paceCond;
    captureproto::PaceBucket pace;
    bool paceBusy = false; // a send holds the turn: sends go one at a time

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
    LineRate announcesDropped{0}; // the drops since the last line about it, told once a second

    uint64_t unreadableMessages = 0; // reader thread only
    std::vector<captureproto::Record> messageRecords; // reader thread only: this message's, kept for the next
    FrameBatch capturedAnnounces; // reader thread only: this message's
    uint64_t pendingProgramDrops = 0; // reader thread only: not told yet
    // Reader thread only: answers to sends this side never made, and the program's lines, each kind kept to
    // its budget a second.
    uint64_t unaskedAnswers = 0;
    LineRate programLines[2] = {LineRate(kLinesPerSecond, kNoticeBytesPerSecond), LineRate(kLinesPerSecond)}; // by LineKind
    std::chrono::steady_clock::time_point firstUnasked;
    std::chrono::steady_clock::time_point lastDropLine; // reader thread only
    // Reader thread only: silence is measured from the first report's end on.
    bool heardReady = false;
    std::chrono::steady_clock::time_point lastHeard;
    std::atomic<uint64_t> delivered{0}, droppedTotal{0}, programDroppedTotal{0};
};
