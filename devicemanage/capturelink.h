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
    // was not confirmed; the program does not start it past its deadline, but a program stopped
    // between its look at the deadline and its write puts it out when it runs again, and says so:
    // such an answer is logged, and counted in lateSends()); RC_CAPTURE_STALLED, without trying,
    // while the program is silent(); RC_SEND_EXPIRED when the program had it only past its deadline;
    // RC_PARAM when it was refused. An answer that comes while the wait lasts and says the write
    // started past the deadline is a send (0), logged as late; one whose write straddled the deadline
    // is logged with the two times between which it went out.
    int send(const std::vector<uint8_t> &frame);
    // Sends given up on (RC_CAPTURE_SILENT) whose late answer said they went out, since the link was
    // made: the operator, told otherwise, hears of each.
    uint64_t lateSends() const { return lateSentCount.load(); }
    // One of those: its command (the frame's sub-type, 0 when no longer known) and the device it was
    // for (its MAC text, empty when no longer known); number counts them from 1.
    struct LateSend {
        uint64_t number = 0;
        uint16_t command = 0;
        std::string device;
    };
    // The late sends numbered above seen, the last kLateSendsKept of them at most.
    std::vector<LateSend> lateSendsAfter(uint64_t seen) const;
    static constexpr size_t kLateSendsKept = 16;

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
    // Lines the program's messages cause (its notices, adapter lines, the problems of its first
    // report, late answers, unreadable and too long messages, its drops, its silence and its answering
    // again) logged a second at most, all kinds in one budget.
    static constexpr unsigned kLinesPerSecond = 20;
    // Their bytes logged a second at most (a line is cut to fit it): the program writes notices of up
    // to 4 KB and adapter texts of 1 KB; ten such lines a second would fill the log folder in hours.
    // Each line is charged what the log writes for it: its text and kLineOverhead for the time,
    // thread, level and place in front of it, so that short lines (about six a second) cost no more
    // of the disk than long ones.
    static constexpr size_t kNoticeBytesPerSecond = 1024;
    static constexpr size_t kLineOverhead = 128;
    // The lines that count what the budget held back (and answers to sends never made, or given up
    // on long ago) stand outside it, so that they are never held behind the lines they count: at most
    // kCountLinesPerSecond of them a second, each text at most kCountLineMost bytes.
    static constexpr unsigned kCountLinesPerSecond = 2;
    static constexpr size_t kCountLineMost = 128;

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
    struct Abandoned;
    // An answer is believed only when answerFault finds nothing in it and its id is awaited (a send
    // waited for, given up on, or pushed out of those kept, each answered once); otherwise it is
    // logged as unreadable, in the budget of the program's lines, and neither counted nor told.
    void takeAnswer(const captureproto::SendAnswer &answer);
    // The answer to a send given up on: logged with what became of it.
    void lateAnswer(const Abandoned &given, const captureproto::SendAnswer &answer);
    // A send that went out after the operator was told it was not confirmed: counted for the toast.
    void noteLateSend(uint16_t command, const std::string &device);
    void takeAdapter(const captureproto::AdapterReport &a);
    // Logs a line the program's messages caused (cut to the byte budget) when the budget has room;
    // otherwise it is counted, and the count told once its second is over.
    enum LineLevel { LineInfo, LineWarn, LineError };
    void programLine(LineLevel level, const std::string &line);
    // Whether an answer can be believed: "" when so, else what is wrong with it. since is the
    // earliest its write may be (the hand-over of its request, or the link's start).
    std::string answerFault(const captureproto::SendAnswer &answer, std::chrono::steady_clock::time_point since,
                            std::chrono::steady_clock::time_point now) const;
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
        uint8_t marks = 0; // captureproto::SentMarks
        std::chrono::steady_clock::time_point writeStart, writeEnd;
        std::chrono::steady_clock::time_point handedOver, deadline;
    };
    // Hands the frame to the program with its deadline and waits for its answer until shortly after.
    SendOutcome putOut(const std::vector<uint8_t> &frame);
    // Sends given up on are kept until their answer comes, however late (a program stopped for
    // minutes answers then); past this many, a program that takes sends and never answers them
    // pushes out the oldest, whose answer is then told as one to a send given up on long ago (its
    // id is at most the last one made).
    static constexpr size_t kAbandonedKept = 64;
    std::mutex sendMutex; // also serialises writes to the socket against stop's close
    std::condition_variable sendCond;
    std::map<uint32_t, SendOutcome> pendingSends;
    uint32_t nextSendId = 0;
    // Sends given up on before their answer came: their late answer is expected, not a stranger's.
    struct Abandoned {
        uint32_t id = 0;
        std::chrono::steady_clock::time_point handedOver, deadline;
        uint16_t command = 0;   // the frame's sub-type
        std::string device;     // the MAC text of its destination
    };
    std::deque<Abandoned> abandonedSends;
    // The ids of sends pushed out of those kept, still unanswered: their answer is expected too, once.
    // Past this many the oldest is forgotten, and an answer to it is not believed.
    static constexpr size_t kForgottenKept = 4096;
    std::deque<uint32_t> forgottenSends;
    std::atomic<uint64_t> lateSentCount{0};
    mutable std::mutex lateMutex;
    std::deque<LateSend> lateSendsKept; // the last kLateSendsKept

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

    // Reader thread only: adapters the program reported able to send (at its start and as they came
    // up); an answer that names more is not believed.
    uint64_t reportedSenders = 0;
    std::chrono::steady_clock::time_point linkStarted;
    std::vector<captureproto::Record> messageRecords; // reader thread only: this message's, kept for the next
    FrameBatch capturedAnnounces; // reader thread only: this message's
    uint64_t pendingProgramDrops = 0; // reader thread only: not told yet
    // Reader thread only: answers to sends this side never made, and to sends given up on so long ago
    // that they are no longer kept, each told in one line for a second's burst.
    uint64_t unaskedAnswers = 0, longAgoAnswers = 0, longAgoSent = 0;
    std::chrono::steady_clock::time_point firstUnasked, firstLongAgo;
    // The program's lines, all kinds in one budget a second. The start's thread logs the problems of
    // the first report through it too.
    std::mutex programLinesMutex;
    LineRate programLines{kLinesPerSecond, kNoticeBytesPerSecond};
    LineRate countLines{kCountLinesPerSecond};
    std::chrono::steady_clock::time_point heldToldAt; // when the held-back count was last told
    std::chrono::steady_clock::time_point lastDropLine; // reader thread only
    // Reader thread only: silence is measured from the first report's end on.
    bool heardReady = false;
    std::chrono::steady_clock::time_point lastHeard;
    std::atomic<uint64_t> delivered{0}, droppedTotal{0}, programDroppedTotal{0};
};
