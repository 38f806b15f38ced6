// The link to zarn-capture: start, the reader of its messages, the announce worker and the sends.
#include "devicemanage/capturelink.h"

#include "capture/captureproto.h"
#include "core/logger_iface.h"
#include "core/resultcode.h"
#include "devicemanage/devicemanage.h"
#include "devicemanage/l2frame.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iostream>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <system_error>
#include <unistd.h>

namespace {

constexpr std::chrono::seconds kReportWait(10);
// A request's deadline is this long after it is handed over; its answer is waited for until
// kAnswerGrace after that, so that an answer sent at the deadline still comes in time.
constexpr std::chrono::seconds kSendWait(1);
constexpr std::chrono::milliseconds kAnswerGrace(500);
constexpr int kStopWaitMs = 1000;

std::string joined(const std::vector<std::string> &names)
{
    std::string out;
    for (const std::string &name : names)
        out += (out.empty() ? "" : " ") + name;
    return out;
}

// What an adapter's send result means for the commands, as the log tells it.
std::string leftOutLine(const captureproto::AdapterReport &a)
{
    return "Adapter " + a.name
        + " left out of the layer-2 commands: " + (a.sendText.empty() ? std::string("cannot send") : a.sendText);
}

// A text of the program as its writer would have sent it: a record may carry far more (64 KB), and
// each such line would go to the log whole.
std::string cutText(const std::string &text, size_t most)
{
    return text.size() <= most ? text : text.substr(0, most);
}

// The wall clock's time at a point of the steady clock that is not far off.
std::time_t wallSecondsOf(std::chrono::steady_clock::time_point at, int *milliseconds)
{
    const auto then = std::chrono::system_clock::now()
        - std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::steady_clock::now() - at);
    *milliseconds = int(std::chrono::duration_cast<std::chrono::milliseconds>(then.time_since_epoch()).count() % 1000);
    return std::chrono::system_clock::to_time_t(then);
}

// "12:34:56" of the wall clock at a point of the steady clock; "12:34:56.789" with `milliseconds` (for the two
// ends of a write, which may lie within one second).
std::string wallTimeOf(std::chrono::steady_clock::time_point at, bool milliseconds = false)
{
    int ms = 0;
    const std::time_t wall = wallSecondsOf(at, &ms);
    struct tm local;
    char text[16] = "?";
    if (::localtime_r(&wall, &local))
        std::strftime(text, sizeof text, "%H:%M:%S", &local);
    if (!milliseconds)
        return text;
    char out[24];
    std::snprintf(out, sizeof out, "%s.%03d", text, ms < 0 ? 0 : ms);
    return out;
}

const char *commandName(uint16_t command)
{
    switch (command) {
    case captureproto::kSetNetInfo:
        return "set-network";
    case captureproto::kSetPasswd:
        return "change-password";
    default:
        return "layer-2";
    }
}

} // namespace

CCaptureLink::~CCaptureLink()
{
    stop();
}

int CCaptureLink::start()
{
    if (alive || reader.joinable())
        return RC_CLIENT;
    std::string error;
    if (!platform::startCaptureProgram(&process, &error)) {
        ZLOG_ERROR("Capture program not started: " << error);
        std::cerr << "Capture program not started: " << error << std::endl;
        return RC_CLIENT;
    }
    {
        // A link stopped before starts afresh: the report is this program's.
        std::lock_guard<std::mutex> lock(reportMutex);
        ready = false;
        failedCaptures = 0;
        captureNames.clear();
        sendNames.clear();
        reportProblems.clear();
        adapterRecords = 0;
    }
    {
        // The program's bucket starts full when it starts; so does this one.
        std::lock_guard<std::mutex> lock(paceMutex);
        pace = captureproto::PaceBucket();
        paceBusy = false;
    }
    programPidValue = process.pid;
    alive = true;
    stopping = false;
    silentNow = false;
    try {
        announcer = std::thread(&CCaptureLink::announceLoop, this);
        reader = std::thread(&CCaptureLink::readLoop, this);
    } catch (const std::system_error &e) {
        ZLOG_ERROR("Capture not started: no thread: " << e.what());
        stop();
        return RC_CLIENT;
    }

    std::unique_lock<std::mutex> lock(reportMutex);
    const bool reported = reportCond.wait_for(lock, kReportWait, [this] { return ready || !alive; });
    const std::vector<std::string> problems = reportProblems;
    const int failed = failedCaptures;
    const std::string captures = joined(captureNames), sends = joined(sendNames);
    const bool readyNow = ready;
    const size_t records = adapterRecords;
    lock.unlock();

    // The program wrote these: a program that reports a thousand failed adapters gets the log's
    // budget for its lines, not a thousand lines.
    for (const std::string &line : problems)
        programLine(LineError, line);
    if (records > kAdapterRecords)
        ZLOG_ERROR("Capture program reported " << records << " adapters; the first " << kAdapterRecords
                                               << " were kept, " << records - kAdapterRecords << " left out");
    std::string why;
    if (!reported)
        why = "the capture program did not report its adapters within 10 s";
    else if (!readyNow)
        why = "the capture program ended before it reported its adapters";
    else if (failed > 0)
        why = std::to_string(failed) + " capture adapter(s) could not be opened";
    if (!why.empty()) {
        ZLOG_ERROR("Capture not started: " << why);
        // Nothing is shown to the operator: standard error is where a failed start can be read.
        std::cerr << "Capture not started: " << why << std::endl;
        for (const std::string &line : problems)
            std::cerr << line << std::endl;
        stop();
        return RC_CLIENT;
    }
    ZLOG_INFO("Adapters open: capture on [" << captures << "], layer-2 commands on [" << sends << "]");
    return RC_OK;
}

void CCaptureLink::stop()
{
    stopping = true;
    {
        std::lock_guard<std::mutex> lock(sendMutex);
        // Wakes the reader (its recv ends) and tells the program, which ends on it.
        if (process.socket >= 0)
            ::shutdown(process.socket, SHUT_RDWR);
    }
    wakeEveryone();
    if (reader.joinable())
        reader.join();
    if (announcer.joinable())
        announcer.join();
    std::string ended;
    {
        std::lock_guard<std::mutex> lock(sendMutex);
        ended = platform::stopCaptureProgram(process, kStopWaitMs);
    }
    if (!ended.empty())
        ZLOG_INFO("Capture program stopped: " << ended);
    alive = false;
    silentNow = false;
    programPidValue = -1;
    std::lock_guard<std::mutex> lock(announceMutex);
    announces.clear();
}

void CCaptureLink::FrameBatch::add(const uint8_t *frame, size_t len, uint32_t seconds)
{
    frames.push_back(Frame{bytes.size(), uint32_t(len), seconds});
    bytes.insert(bytes.end(), frame, frame + len);
}

void CCaptureLink::FrameBatch::clear()
{
    bytes.clear();
    frames.clear();
}

int CCaptureLink::send(const std::vector<uint8_t> &frame)
{
    if (!alive || stopping) {
        ZLOG_ERROR("Layer-2 frame not sent: the capture program is not running");
        return RC_NO_CAPTURE;
    }
    // A program that says nothing reads nothing either: the frame would wait in its socket and go
    // out whenever it moves again, long after the operator was told.
    if (silentNow) {
        ZLOG_ERROR("Layer-2 frame not sent: the capture program has not answered for " << kSilenceLimit.count()
                                                                                      << " s or more");
        return RC_CAPTURE_STALLED;
    }
    const int turn = awaitTurn();
    if (turn != RC_OK)
        return turn;
    const SendOutcome outcome = putOut(frame);
    // Charged now, when the program has charged it already (or never will).
    endTurn(outcome.sent);
    if (!outcome.sent)
        return RC_NO_CAPTURE;
    if (!outcome.answered) {
        if (!alive || stopping) {
            ZLOG_ERROR("Layer-2 frame not sent: the capture program ended");
            return RC_NO_CAPTURE;
        }
        // The program does not start a write past the deadline, but one stopped between its look
        // and its write puts the frame out when it runs again; its answer then says so, and is told.
        ZLOG_ERROR("Layer-2 frame not confirmed: the capture program did not answer by its deadline; should it "
                   "turn out to have gone out, that is told");
        return RC_CAPTURE_SILENT;
    }
    if (outcome.refusal != captureproto::SEND_DONE || outcome.adapters == 0) {
        const uint8_t refusal = outcome.refusal == captureproto::SEND_DONE ? uint8_t(captureproto::SEND_NO_ADAPTER)
                                                                            : outcome.refusal;
        ZLOG_ERROR("Layer-2 frame not sent: " << captureproto::refusalText(refusal));
        if (refusal == captureproto::SEND_NO_ADAPTER)
            return RC_NO_CAPTURE;
        if (refusal == captureproto::SEND_OVER_PACE)
            return RC_L2_PACE;
        if (refusal == captureproto::SEND_EXPIRED)
            return RC_SEND_EXPIRED;
        return RC_PARAM;
    }
    // Sent, and the operator is told so; the log keeps what the deadline did to it. A write that
    // ended past the deadline went out somewhere between its start and its end.
    if (outcome.writeStart > outcome.deadline) {
        const auto past = std::chrono::duration_cast<std::chrono::milliseconds>(outcome.writeStart - outcome.deadline);
        ZLOG_WARN("Layer-2 frame sent late: its write started " << past.count() << " ms past its deadline, on "
                                                                << outcome.adapters << " adapters");
    } else if (outcome.writeEnd > outcome.deadline) {
        ZLOG_WARN("Layer-2 frame written between " << wallTimeOf(outcome.writeStart, true) << " (before its deadline) and "
                                                   << wallTimeOf(outcome.writeEnd, true) << ", on " << outcome.adapters
                                                   << " adapters");
    }
    if (outcome.marks & captureproto::SENT_CUT_SHORT)
        ZLOG_WARN("Layer-2 frame sent on " << outcome.adapters
                                           << " adapters only: its deadline passed before the others had it");
    return RC_OK;
}

CCaptureLink::SendOutcome CCaptureLink::putOut(const std::vector<uint8_t> &frame)
{
    std::vector<uint8_t> message;
    uint32_t id = 0;
    std::chrono::steady_clock::time_point handedOver, deadline;
    {
        std::lock_guard<std::mutex> lock(sendMutex);
        if (!alive || stopping || process.socket < 0) {
            ZLOG_ERROR("Layer-2 frame not sent: the capture program is not running");
            return SendOutcome();
        }
        id = ++nextSendId;
        handedOver = std::chrono::steady_clock::now();
        deadline = handedOver + kSendWait;
        captureproto::appendSend(message, id, deadline, frame.data(), frame.size());
        pendingSends[id] = SendOutcome();
        pendingSends[id].handedOver = handedOver;
        // Never blocks: a program that does not read makes the command fail, not the client hang.
        if (::send(process.socket, message.data(), message.size(), MSG_NOSIGNAL | MSG_DONTWAIT)
            != ssize_t(message.size())) {
            const int sendErrno = errno;
            pendingSends.erase(id);
            ZLOG_ERROR("Layer-2 frame not sent: the capture program cannot be reached: " << std::strerror(sendErrno));
            return SendOutcome();
        }
    }
    std::unique_lock<std::mutex> lock(sendMutex);
    sendCond.wait_until(lock, deadline + kAnswerGrace,
                        [this, id] { return pendingSends[id].answered || !alive || stopping; });
    SendOutcome outcome = pendingSends[id];
    pendingSends.erase(id);
    outcome.sent = true;
    outcome.deadline = deadline;
    if (!outcome.answered) {
        // Kept so that a late answer can name the command and its device to the operator.
        Abandoned given;
        given.id = id;
        given.handedOver = handedOver;
        given.deadline = deadline;
        given.command = captureproto::subTypeOf(frame.data(), frame.size());
        given.device = frame.size() >= 6 ? l2frame::macText(frame.data()) : std::string();
        abandonedSends.push_back(std::move(given));
        if (abandonedSends.size() > kAbandonedKept) {
            forgottenSends.push_back(abandonedSends.front().id);
            abandonedSends.pop_front();
            if (forgottenSends.size() > kForgottenKept)
                forgottenSends.pop_front();
        }
    }
    return outcome;
}

int CCaptureLink::awaitTurn()
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + kPaceWaitLimit;
    std::unique_lock<std::mutex> lock(paceMutex);
    for (;;) {
        if (!alive || stopping) {
            ZLOG_ERROR("Layer-2 frame not sent: the capture program is not running");
            return RC_NO_CAPTURE;
        }
        const Clock::time_point now = Clock::now();
        Clock::time_point wake = deadline;
        if (!paceBusy) {
            const Clock::duration untilTurn = pace.untilTurn(now);
            if (untilTurn == Clock::duration::zero()) {
                paceBusy = true;
                return RC_OK;
            }
            wake = std::min(deadline, now + untilTurn + std::chrono::milliseconds(1));
        }
        if (now >= deadline) {
            ZLOG_ERROR("Layer-2 frame not sent: held back by the pace of the capture program for "
                       << kPaceWaitLimit.count() << " s");
            return RC_L2_PACE;
        }
        paceCond.wait_until(lock, wake);
    }
}

void CCaptureLink::endTurn(bool charged)
{
    {
        std::lock_guard<std::mutex> lock(paceMutex);
        if (charged)
            pace.charge(std::chrono::steady_clock::now());
        paceBusy = false;
    }
    paceCond.notify_all();
}

void CCaptureLink::noteProgramDrops(uint32_t count)
{
    // Under a sustained flood every message the program gets through carries a count: one line a
    // second at most, with what the drops added up to, when the program's budget has room for it
    // (until then the count goes on adding up).
    pendingProgramDrops += count;
    const auto now = std::chrono::steady_clock::now();
    if (pendingProgramDrops == 0 || now - lastDropLine < std::chrono::seconds(1))
        return;
    const std::string line
        = "Capture program dropped " + std::to_string(pendingProgramDrops) + " frames that were not read in time";
    {
        std::lock_guard<std::mutex> lock(programLinesMutex);
        if (!programLines.offer(now, line.size() + kLineOverhead))
            return;
    }
    ZLOG_WARN(line);
    pendingProgramDrops = 0;
    lastDropLine = now;
}

void CCaptureLink::readLoop()
{
    // Named, so that a profile or top -H shows where the capture path spends its time.
    ::pthread_setname_np(::pthread_self(), "zarn-capread");
    // Wakes at least once a second, so that the last drops of a burst are told when it ends and a
    // program that has fallen silent is noticed.
    const struct timeval second = {1, 0};
    ::setsockopt(process.socket, SOL_SOCKET, SO_RCVTIMEO, &second, sizeof second);
    std::vector<uint8_t> buf(captureproto::kMaxMessage + 1);
    heardReady = false;
    lastHeard = std::chrono::steady_clock::now();
    linkStarted = lastHeard;
    reportedSenders = 0;
    for (;;) {
        const ssize_t n = ::recv(process.socket, buf.data(), buf.size(), MSG_TRUNC);
        const int readErrno = errno;
        if (n < 0 && readErrno == EINTR)
            continue;
        if (stopping) {
            tellCounted(true);
            return;
        }
        if (n < 0 && (readErrno == EAGAIN || readErrno == EWOULDBLOCK)) {
            const auto now = std::chrono::steady_clock::now();
            tellSecond(now);
            checkSilence(now);
            continue;
        }
        if (n <= 0) {
            tellCounted(true);
            programEnded(n == 0 ? std::string("its socket closed")
                                : std::string("reading its socket: ") + std::strerror(readErrno));
            return;
        }
        // Whatever it sent, readable or not, shows that its loop turns.
        const auto now = std::chrono::steady_clock::now();
        heardFromProgram(now);
        if (size_t(n) > captureproto::kMaxMessage) {
            programLine(LineError, "Capture program message too long (" + std::to_string(n) + " bytes), dropped");
        } else {
            takeMessage(buf.data(), size_t(n));
        }
        // The program's sign of life comes every second while nothing else does, so the read seldom
        // times out: the counts of the second are told here as well.
        tellSecond(now);
    }
}

void CCaptureLink::tellSecond(std::chrono::steady_clock::time_point now)
{
    // The counts first: they are never held behind the lines they count.
    tellCounted(false);
    if (pendingProgramDrops > 0 && now - lastDropLine >= std::chrono::seconds(1))
        noteProgramDrops(0);
}

void CCaptureLink::takeMessage(const uint8_t *data, size_t len)
{
    std::vector<captureproto::Record> &records = messageRecords;
    if (!captureproto::splitRecords(data, len, records)) {
        programLine(LineError, "Capture program message unreadable (" + std::to_string(len) + " bytes), dropped");
        return;
    }
    for (const captureproto::Record &r : records) {
        switch (r.type) {
        case captureproto::REC_FRAME: {
            uint32_t seconds = 0;
            const uint8_t *frame = nullptr;
            size_t frameLen = 0;
            if (captureproto::readFrame(r, seconds, frame, frameLen))
                takeFrame(seconds, frame, frameLen);
            break;
        }
        case captureproto::REC_SENT: {
            captureproto::SendAnswer answer;
            if (captureproto::readSent(r, answer))
                takeAnswer(answer);
            else
                programLine(LineError, "Capture program answer unreadable (" + std::to_string(r.length)
                                           + " bytes), dropped");
            break;
        }
        case captureproto::REC_DROPPED: {
            uint32_t count = 0;
            if (!captureproto::readDropped(r, count))
                break;
            programDroppedTotal.fetch_add(count, std::memory_order_relaxed);
            noteProgramDrops(count);
            break;
        }
        case captureproto::REC_NOTICE: {
            std::string text;
            if (!captureproto::readNotice(r, text))
                break;
            programLine(LineInfo, "Capture program: " + text);
            break;
        }
        case captureproto::REC_ADAPTER: {
            captureproto::AdapterReport a;
            if (captureproto::readAdapter(r, a)) {
                a.name = cutText(a.name, captureproto::kAdapterNameMax);
                a.captureText = cutText(a.captureText, captureproto::kAdapterTextMax);
                a.sendText = cutText(a.sendText, captureproto::kAdapterTextMax);
                takeAdapter(a);
            }
            break;
        }
        case captureproto::REC_READY: {
            uint8_t failed = 0;
            if (!captureproto::readReady(r, failed))
                break;
            {
                std::lock_guard<std::mutex> lock(reportMutex);
                ready = true;
                failedCaptures = failed;
            }
            heardReady = true;
            reportCond.notify_all();
            break;
        }
        case captureproto::REC_ALIVE:
            break; // its coming is all it says, and the reader took note of that
        default:
            break;
        }
    }
    if (!capturedAnnounces.frames.empty())
        queueAnnounces();
}

void CCaptureLink::heardFromProgram(std::chrono::steady_clock::time_point now)
{
    if (silentNow) {
        silentNow = false;
        const auto silence = std::chrono::duration_cast<std::chrono::seconds>(now - lastHeard);
        programLine(LineInfo, "Capture program answers again after " + std::to_string(silence.count())
                                  + " s of silence: discovery and layer-2 commands go on");
    }
    lastHeard = now;
}

void CCaptureLink::checkSilence(std::chrono::steady_clock::time_point now)
{
    // Before its first report the start's own wait is what counts.
    if (!heardReady || silentNow || now - lastHeard < kSilenceLimit)
        return;
    silentNow = true;
    // The process may still be there (stopped by a signal, stuck): what counts is that nothing comes.
    programLine(LineError, "Capture program silent for "
                               + std::to_string(std::chrono::duration_cast<std::chrono::seconds>(now - lastHeard).count())
                               + " s: no announces or replies, and layer-2 commands are not sent until it answers again");
}

void CCaptureLink::takeAnswer(const captureproto::SendAnswer &answer)
{
    enum { Waited, GivenUp, LongAgo, Unasked, Again } whose = Unasked;
    Abandoned given;
    const auto now = std::chrono::steady_clock::now();
    std::string fault;
    {
        std::lock_guard<std::mutex> lock(sendMutex);
        const uint32_t id = answer.id;
        const auto it = pendingSends.find(id);
        const auto kept = std::find_if(abandonedSends.begin(), abandonedSends.end(),
                                       [id](const Abandoned &a) { return a.id == id; });
        const auto forgotten = std::find(forgottenSends.begin(), forgottenSends.end(), id);
        if (it != pendingSends.end()) {
            whose = it->second.answered ? Again : Waited;
            fault = answerFault(answer, it->second.handedOver, now);
        } else if (kept != abandonedSends.end()) {
            whose = GivenUp;
            fault = answerFault(answer, kept->handedOver, now);
        } else if (forgotten != forgottenSends.end()) {
            // Made by this link and given up on, but pushed out of those kept by later ones.
            whose = LongAgo;
            fault = answerFault(answer, linkStarted, now);
        } else if (id != 0 && id <= nextSendId) {
            // Answered already, or given up on so long ago that it is no longer known.
            whose = Again;
        } else {
            fault = answerFault(answer, linkStarted, now);
        }
        if (whose == Again)
            fault = "request " + std::to_string(id) + " is not awaited";
        // An answer not believed changes nothing: the send it names still waits for its own.
        if (fault.empty()) {
            if (whose == Waited) {
                it->second.answered = true;
                it->second.adapters = answer.adapters;
                it->second.refusal = answer.refusal;
                it->second.marks = answer.marks;
                it->second.writeStart = answer.writeStart;
                it->second.writeEnd = answer.writeEnd;
            } else if (whose == GivenUp) {
                given = std::move(*kept);
                abandonedSends.erase(kept);
            } else if (whose == LongAgo) {
                forgottenSends.erase(forgotten);
            }
        }
    }
    if (!fault.empty()) {
        programLine(LineError, "Capture program answer unreadable (" + fault + "), dropped");
        tellCounted(false);
        return;
    }
    switch (whose) {
    case Waited:
        sendCond.notify_all();
        break;
    case GivenUp:
        lateAnswer(given, answer);
        break;
    case LongAgo:
        if (longAgoAnswers++ == 0)
            firstLongAgo = now;
        if (answer.refusal == captureproto::SEND_DONE && answer.adapters > 0) {
            ++longAgoSent;
            noteLateSend(0, std::string());
        }
        break;
    case Unasked:
        // Someone else's request went out through this socket: it must leave a trace.
        if (unaskedAnswers++ == 0)
            firstUnasked = now;
        break;
    case Again:
        break;
    }
    tellCounted(false);
}

std::string CCaptureLink::answerFault(const captureproto::SendAnswer &answer, std::chrono::steady_clock::time_point since,
                                      std::chrono::steady_clock::time_point now) const
{
    if (answer.adapters > reportedSenders)
        return "it names " + std::to_string(answer.adapters) + " adapters, " + std::to_string(reportedSenders)
            + " reported";
    if (answer.adapters > 0 && answer.refusal != captureproto::SEND_DONE)
        return "a refusal put out on adapters";
    const bool timed = answer.writeStart.time_since_epoch().count() != 0 || answer.writeEnd.time_since_epoch().count() != 0;
    if (!timed)
        return answer.adapters > 0 ? "no time for its write" : std::string();
    // Its write came after the request was handed over and before the answer was read, start first.
    if (answer.writeStart < since || answer.writeStart > answer.writeEnd || answer.writeEnd > now)
        return "its write's times are not between the hand-over and now";
    return std::string();
}

void CCaptureLink::lateAnswer(const Abandoned &given, const captureproto::SendAnswer &answer)
{
    // The operator was told that the command was not confirmed: the log says what became of it.
    const auto after = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - given.handedOver);
    const std::string head = std::string("Layer-2 ") + commandName(given.command) + " frame to " + given.device
        + " given up on, answered " + std::to_string(after.count() / 1000) + "." + std::to_string(after.count() % 1000 / 100)
        + " s after it was handed over: ";
    if (answer.refusal == captureproto::SEND_DONE && answer.adapters > 0) {
        noteLateSend(given.command, given.device);
        const std::string on = ", on " + std::to_string(answer.adapters) + " adapters";
        if (answer.writeStart > given.deadline) {
            const auto past = std::chrono::duration_cast<std::chrono::milliseconds>(answer.writeStart - given.deadline);
            programLine(LineError, head + "went out at " + wallTimeOf(answer.writeStart) + ", "
                                       + std::to_string(past.count()) + " ms after its deadline" + on);
        } else if (answer.writeEnd > given.deadline) {
            // A stop during the write shows only when it returns: the frame may have gone out at its start.
            programLine(LineError, head + "written between " + wallTimeOf(answer.writeStart, true)
                                       + " (before its deadline) and " + wallTimeOf(answer.writeEnd, true) + on);
        } else {
            programLine(LineError, head + "went out at " + wallTimeOf(answer.writeEnd) + ", before its deadline" + on);
        }
    } else if (answer.refusal == captureproto::SEND_EXPIRED) {
        programLine(LineInfo, head + "expired, not sent");
    } else {
        programLine(LineInfo, head + "not sent (" + captureproto::refusalText(answer.refusal) + ")");
    }
}

void CCaptureLink::noteLateSend(uint16_t command, const std::string &device)
{
    std::lock_guard<std::mutex> lock(lateMutex);
    LateSend late;
    late.number = lateSentCount.load() + 1;
    late.command = command;
    late.device = device;
    lateSendsKept.push_back(std::move(late));
    if (lateSendsKept.size() > kLateSendsKept)
        lateSendsKept.pop_front();
    // Counted once the record is there, so that a reader who sees the count finds it.
    lateSentCount.fetch_add(1);
}

std::vector<CCaptureLink::LateSend> CCaptureLink::lateSendsAfter(uint64_t seen) const
{
    std::lock_guard<std::mutex> lock(lateMutex);
    std::vector<LateSend> out;
    for (const LateSend &late : lateSendsKept) {
        if (late.number > seen)
            out.push_back(late);
    }
    return out;
}

void CCaptureLink::takeAdapter(const captureproto::AdapterReport &a)
{
    if (a.event == captureproto::ADAPTER_START) {
        std::lock_guard<std::mutex> lock(reportMutex);
        if (ready)
            return;
        if (a.sendOk)
            ++reportedSenders;
        // A program that reports without end must not take the client's memory with it.
        if (++adapterRecords > kAdapterRecords)
            return;
        if (a.captureOk)
            captureNames.push_back(a.name);
        else
            reportProblems.push_back("Capture on " + a.name + " cannot be opened: " + a.captureText);
        if (a.sendOk)
            sendNames.push_back(a.name);
        else if (a.captureOk)
            reportProblems.push_back(leftOutLine(a));
        return;
    }
    if (a.event == captureproto::ADAPTER_ENDED) {
        programLine(LineError, "Capture on " + a.name + " ended: " + a.captureText);
    } else if (!a.captureOk) {
        programLine(LineError, "Capture on " + a.name + " came up but cannot be opened: " + a.captureText);
    } else {
        if (a.sendOk)
            ++reportedSenders;
        programLine(LineInfo, "Capture on " + a.name + " came up, layer-2 commands "
                                  + (a.sendOk ? std::string("on it too") : "not: " + a.sendText));
    }
}

void CCaptureLink::programLine(LineLevel level, const std::string &text)
{
    // Charged what the log writes: the text and the log's own part in front of it.
    const std::string line = cutText(text, kNoticeBytesPerSecond - kLineOverhead);
    {
        std::lock_guard<std::mutex> lock(programLinesMutex);
        if (!programLines.take(std::chrono::steady_clock::now(), line.size() + kLineOverhead))
            return;
    }
    if (level == LineError)
        ZLOG_ERROR(line);
    else if (level == LineWarn)
        ZLOG_WARN(line);
    else
        ZLOG_INFO(line);
}

void CCaptureLink::tellCounted(bool force)
{
    const auto now = std::chrono::steady_clock::now();
    std::vector<std::pair<bool, std::string>> lines; // an error's, and the text
    // The count lines have a budget of their own (kCountLinesPerSecond), so that the lines they count
    // never hold them back; a count refused keeps adding up until its turn (or the link ends). The
    // held-back count goes first, then one line for a burst of answers: what a second from its first
    // answer added up to.
    const auto countLine = [&](uint64_t &count, std::chrono::steady_clock::time_point first, const std::string &text) {
        if (count == 0 || (!force && now - first < std::chrono::seconds(1)))
            return;
        std::string line = text + std::to_string(count);
        if (!force && !countLines.offer(now))
            return;
        lines.emplace_back(true, cutText(line, kCountLineMost));
        count = 0;
    };
    {
        std::lock_guard<std::mutex> lock(programLinesMutex);
        uint64_t held = programLines.held();
        if (held > 0) {
            const bool due = force || now - heldToldAt >= std::chrono::seconds(1);
            if (due && (force || countLines.offer(now))) {
                held = programLines.due(now, true);
                heldToldAt = now;
                lines.emplace_back(false, "Capture program lines held back (over " + std::to_string(kNoticeBytesPerSecond)
                                              + " bytes a second): " + std::to_string(held));
            }
        }
        countLine(unaskedAnswers, firstUnasked, "Capture program answered sends this client never made: ");
        if (longAgoAnswers > 0 && (force || now - firstLongAgo >= std::chrono::seconds(1))) {
            const uint64_t sent = longAgoSent;
            countLine(longAgoAnswers, firstLongAgo,
                      "Capture program answered sends given up on long ago, " + std::to_string(sent)
                          + " of them sent: ");
            if (longAgoAnswers == 0)
                longAgoSent = 0;
        }
    }
    for (const auto &line : lines) {
        if (line.first)
            ZLOG_ERROR(line.second);
        else
            ZLOG_WARN(line.second);
    }
}

void CCaptureLink::takeFrame(uint32_t seconds, const uint8_t *frame, size_t len)
{
    switch (l2frame::privSubType(frame, len)) {
    case l2frame::PRIV_DEV_ANNOUNCE: {
        l2frame::AnnounceView view;
        if (l2frame::viewAnnounce(frame, len, int64_t(seconds), view))
            capturedAnnounces.add(frame, len, seconds);
        break;
    }
    case l2frame::PRIV_CMD_RESP: {
        l2frame::CmdReply reply;
        if (!l2frame::decodeReply(frame, len, reply))
            break;
        std::printf("recv [%s] reply: %d %d %d\n", reply.mac.c_str(), reply.result, reply.extra1, reply.extra2);
        std::fflush(stdout);
        CDeviceManage::getInstance()->getModifyNetResp(reply.mac, reply.refused);
        break;
    }
    default:
        break;
    }
}

void CCaptureLink::queueAnnounces()
{
    // A message's announces go over in one hand-over: under a flood the reader and the worker
    // would otherwise meet on the lock at every frame.
    {
        std::lock_guard<std::mutex> lock(announceMutex);
        if (announces.frames.empty() && capturedAnnounces.frames.size() <= kAnnounceQueue) {
            // The worker keeps up: the buffers change hands, nothing is copied.
            std::swap(announces, capturedAnnounces);
        } else {
            for (const FrameBatch::Frame &f : capturedAnnounces.frames) {
                if (announces.frames.size() >= kAnnounceQueue) {
                    announcesDropped.hold(1);
                    droppedTotal.fetch_add(1, std::memory_order_relaxed);
                    continue;
                }
                announces.add(capturedAnnounces.bytes.data() + f.offset, f.length, f.seconds);
            }
        }
    }
    capturedAnnounces.clear();
    announceCond.notify_one();
}

void CCaptureLink::announceLoop()
{
    ::pthread_setname_np(::pthread_self(), "zarn-announce");
    FrameBatch work;
    std::unique_lock<std::mutex> lock(announceMutex);
    for (;;) {
        // Wakes every second too, so that the drops of a burst are told when it ends.
        announceCond.wait_for(lock, std::chrono::seconds(1),
                              [this] { return stopping || !announces.frames.empty(); });
        if (stopping)
            return;
        if (!announces.frames.empty()) {
            // All that waits is taken at once, so the reader finds the queue free while these are handed on.
            std::swap(work, announces);
            lock.unlock();
            const std::shared_ptr<CDeviceManage> manager = CDeviceManage::getInstance();
            for (const FrameBatch::Frame &f : work.frames) {
                if (stopping)
                    break;
                l2frame::AnnounceView view;
                if (l2frame::viewAnnounce(work.bytes.data() + f.offset, f.length, int64_t(f.seconds), view))
                    manager->newDeviceFound(view);
                delivered.fetch_add(1, std::memory_order_relaxed);
            }
            work.clear();
            lock.lock();
        }
        // Under a flood the queue fills and empties many times a second: one line a second at most,
        // with what the drops added up to since the last.
        if (const uint64_t dropped = announcesDropped.due(std::chrono::steady_clock::now())) {
            lock.unlock();
            ZLOG_WARN("Announces dropped while the device list was busy: " << dropped);
            lock.lock();
        }
    }
}

void CCaptureLink::programEnded(const std::string &why)
{
    alive = false;
    wakeEveryone();
    // The program is gone or going; it is reaped here so that the line can say how it ended.
    const std::string ended = platform::reapCaptureProgram(process, kStopWaitMs);
    programPidValue = -1;
    ZLOG_ERROR("Capture program ended (" << why << (ended.empty() ? "" : ", " + ended)
                                         << "): no announces or replies, and layer-2 commands fail until the client "
                                            "starts again");
}

void CCaptureLink::wakeEveryone()
{
    {
        std::lock_guard<std::mutex> lock(reportMutex);
    }
    reportCond.notify_all();
    {
        std::lock_guard<std::mutex> lock(sendMutex);
    }
    sendCond.notify_all();
    {
        std::lock_guard<std::mutex> lock(paceMutex);
    }
    paceCond.notify_all();
    {
        std::lock_guard<std::mutex> lock(announceMutex);
    }
    announceCond.notify_all();
}
