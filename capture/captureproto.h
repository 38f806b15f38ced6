// The messages between zarn and zarn-capture over their SOCK_SEQPACKET socket. Header only and
// standard C++ only: the capture program links nothing else of the client's.
//
// A message is one or more records: a type byte, the body's length (2 bytes, little endian), then
// the body. Numbers in bodies are little endian; a text is its length (2 bytes) and its bytes. A
// message whose records do not fill it exactly is malformed as a whole.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace captureproto {

// The largest message either side sends or reads.
constexpr size_t kMaxMessage = 65536;
constexpr size_t kRecordHeader = 3;
// The largest frame carried up (longer captures are cut to this length; the protocol's frames are
// far shorter).
constexpr size_t kMaxFrame = 1514;

constexpr uint16_t kEtherType = 0x8A9A;
constexpr uint16_t kAnnounce = 0xAA01;
constexpr uint16_t kSetNetInfo = 0xAA02;
constexpr uint16_t kSetPasswd = 0xAA03;
constexpr uint16_t kCommandReply = 0xA002;
constexpr size_t kSetNetInfoLen = 128;
constexpr size_t kSetPasswdLen = 104;

// The longest texts the program writes (longer ones are cut): a notice, an adapter's name, and
// each of an adapter's two texts. zarn's reader logs no more of a text than this, whatever comes.
constexpr size_t kNoticeTextMax = 4096;
constexpr size_t kAdapterNameMax = 64;
constexpr size_t kAdapterTextMax = 1024;

enum RecordType : uint8_t {
    // From the program to zarn.
    REC_ADAPTER = 1, // an adapter opened, failed, ended or came back (AdapterReport)
    REC_READY = 2,   // the adapters present at the start are all reported: u8 failed capture adapters
    REC_FRAME = 3,   // a captured announce or command reply: u32 capture seconds, then the frame
    REC_DROPPED = 4, // u32 frames dropped since the last such record, because zarn did not read
    REC_SENT = 5,    // a send's outcome (SendAnswer): u32 request id, u16 adapters that put it out, u8
                     // SendRefusal, u64 when its first write started and u64 when its last ended
                     // (SendClock, 0 for none), u8 SentMarks
    REC_NOTICE = 6,  // a line for zarn's log: text
    REC_ALIVE = 7,   // no body: the program's loop still turns (sent when nothing else went up for a second)
    // From zarn to the program.
    REC_SEND = 16, // u32 request id, u64 deadline (SendDeadline), then the whole frame; its source address is left zero
};

enum AdapterEvent : uint8_t {
    ADAPTER_START = 1, // present at the start: the -1 rule applies to its capture
    ADAPTER_ENDED = 2, // its capture ended (removed, socket broken); captureText says why
    ADAPTER_UP = 3,    // came up later (back again, or new) and was opened, or failed to open
};

enum SendRefusal : uint8_t {
    SEND_DONE = 0,       // put out on at least one adapter
    SEND_MALFORMED = 1,  // the record itself cannot be read
    SEND_NOT_COMMAND = 2, // not a set-network or change-password frame of the protocol
    SEND_BAD_LENGTH = 3, // not 128 bytes for set-network, 104 for change-password
    SEND_NOT_UNICAST = 4, // group, broadcast or all-zero destination
    SEND_SOURCE_SET = 5, // a source address other than zero: the program writes the adapter's own
    SEND_NO_ADAPTER = 6, // well formed, but no adapter put it out
    SEND_OVER_PACE = 7,  // over the program's pace (kPaceBurst at once, then kPacePerSecond)
    SEND_EXPIRED = 8,    // its deadline passed before it went out on any adapter: zarn has given up on it
};

// What an answer says beyond its outcome: the program may be stopped (a signal, a scheduler that
// lets it run in slices) between its look at the deadline and its write, so a write can start after
// it. A stop during a write takes effect when the write returns: a write that ends after the deadline
// may have put the frame out long before, so only its start tells that it was late.
enum SentMarks : uint8_t {
    SENT_PAST_DEADLINE = 1, // a write that put it out started after its deadline
    SENT_CUT_SHORT = 2,     // its deadline passed before every adapter that can send had it
};

// When a request must have gone out, or never: a point on the monotonic clock (CLOCK_MONOTONIC, which
// zarn and the program it started share), carried as its nanoseconds since that clock's origin. zarn
// stops waiting for the answer soon after, and tells the operator the command was not confirmed. The
// program starts no write past it; a write it started before and that ended after is marked so.
using SendClock = std::chrono::steady_clock;
using SendDeadline = SendClock::time_point;

// The pace of one running program: at most kPaceBurst requests at once, then kPacePerSecond a
// second (a token bucket over requests, whatever the number of adapters each goes out on). zarn
// keeps the same pace for its own sends and waits for its turn, so its requests are never over it.
constexpr unsigned kPaceBurst = 10;
constexpr unsigned kPacePerSecond = 2;

// That pace as a token bucket: it starts full with kPaceBurst turns and gains kPacePerSecond a
// second, on the monotonic clock so that a change of the wall clock neither opens nor closes it.
// The credit is kept as time: one turn is the time the bucket takes to gain it.
class PaceBucket
{
public:
    using Clock = std::chrono::steady_clock;
    static constexpr Clock::duration kTurn
        = std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(1)) / kPacePerSecond;
    static constexpr Clock::duration kFull = kTurn * kPaceBurst;

    explicit PaceBucket(Clock::time_point now = Clock::now())
        : m_last(now)
    {
    }

    // How long from now until a turn is free; zero when one is.
    Clock::duration untilTurn(Clock::time_point now)
    {
        refill(now);
        return m_credit >= kTurn ? Clock::duration::zero() : kTurn - m_credit;
    }
    // Takes a turn when one is free now.
    bool take(Clock::time_point now)
    {
        if (untilTurn(now) != Clock::duration::zero())
            return false;
        m_credit -= kTurn;
        return true;
    }
    // Takes a turn whether or not one is free (a request that went out after its wait): an empty
    // bucket stays empty.
    void charge(Clock::time_point now)
    {
        refill(now);
        m_credit = m_credit >= kTurn ? m_credit - kTurn : Clock::duration::zero();
    }

private:
    void refill(Clock::time_point now)
    {
        if (now <= m_last)
            return;
        const Clock::duration gained = now - m_last;
        m_last = now;
        m_credit = gained >= kFull - m_credit ? kFull : m_credit + gained;
    }

    Clock::time_point m_last;
    Clock::duration m_credit = kFull;
};

// The program's answer to one send request.
struct SendAnswer {
    uint32_t id = 0;
    uint16_t adapters = 0;     // adapters that put it out
    uint8_t refusal = 0;       // SendRefusal
    uint8_t marks = 0;         // SentMarks
    // The clock read just before its first write and just after its last: the frame went out between
    // the two, on every adapter that put it out. The clock's origin when no write was made.
    SendClock::time_point writeStart{};
    SendClock::time_point writeEnd{};
};

struct AdapterReport {
    uint8_t event = ADAPTER_START;
    bool captureOk = false;
    bool sendOk = false;
    uint8_t mac[6] = {0, 0, 0, 0, 0, 0};
    std::string name;
    std::string captureText; // pcap's reason when the capture failed or ended
    std::string sendText;    // libnet's reason when the adapter cannot send
};

struct Record {
    uint8_t type = 0;
    const uint8_t *body = nullptr;
    size_t length = 0;
};

// --- reading ---------------------------------------------------------------------------------

namespace detail {

inline uint16_t get16(const uint8_t *p)
{
    return uint16_t(p[0] | (p[1] << 8));
}

inline uint32_t get32(const uint8_t *p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

inline uint64_t get64(const uint8_t *p)
{
    return uint64_t(get32(p)) | (uint64_t(get32(p + 4)) << 32);
}

inline SendDeadline deadlineOf(uint64_t nanoseconds)
{
    return SendDeadline(std::chrono::duration_cast<SendClock::duration>(std::chrono::nanoseconds(int64_t(nanoseconds))));
}

inline uint64_t nanosecondsOf(SendDeadline deadline)
{
    return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(deadline.time_since_epoch()).count());
}

// A length-prefixed text at *pos within body; advances *pos.
inline bool getText(const Record &r, size_t *pos, std::string *out)
{
    if (r.length - *pos < 2)
        return false;
    const size_t n = get16(r.body + *pos);
    *pos += 2;
    if (r.length - *pos < n)
        return false;
    out->assign(reinterpret_cast<const char *>(r.body + *pos), n);
    *pos += n;
    return true;
}

} // namespace detail

// Splits a message into its records. False, out emptied, when a record runs past the end, the
// message is empty or longer than kMaxMessage: such a message is dropped whole.
inline bool splitRecords(const uint8_t *data, size_t len, std::vector<Record> &out)
{
    out.clear();
    if (!data || len == 0 || len > kMaxMessage)
        return false;
    size_t pos = 0;
    while (pos < len) {
        if (len - pos < kRecordHeader) {
            out.clear();
            return false;
        }
        Record r;
        r.type = data[pos];
        r.length = detail::get16(data + pos + 1);
        pos += kRecordHeader;
        if (len - pos < r.length) {
            out.clear();
            return false;
        }
        r.body = data + pos;
        pos += r.length;
        out.push_back(r);
    }
    return true;
}

inline bool readAdapter(const Record &r, AdapterReport &out)
{
    if (r.type != REC_ADAPTER || r.length < 9)
        return false;
    AdapterReport a;
    a.event = r.body[0];
    a.captureOk = r.body[1] != 0;
    a.sendOk = r.body[2] != 0;
    std::memcpy(a.mac, r.body + 3, 6);
    size_t pos = 9;
    if (!detail::getText(r, &pos, &a.name) || !detail::getText(r, &pos, &a.captureText)
        || !detail::getText(r, &pos, &a.sendText) || pos != r.length)
        return false;
    if (a.event != ADAPTER_START && a.event != ADAPTER_ENDED && a.event != ADAPTER_UP)
        return false;
    out = std::move(a);
    return true;
}

inline bool readReady(const Record &r, uint8_t &failedCaptures)
{
    if (r.type != REC_READY || r.length != 1)
        return false;
    failedCaptures = r.body[0];
    return true;
}

// The frame points into the record's body.
inline bool readFrame(const Record &r, uint32_t &seconds, const uint8_t *&frame, size_t &frameLen)
{
    if (r.type != REC_FRAME || r.length < 4 || r.length - 4 > kMaxFrame)
        return false;
    seconds = detail::get32(r.body);
    frame = r.body + 4;
    frameLen = r.length - 4;
    return true;
}

inline bool readDropped(const Record &r, uint32_t &count)
{
    if (r.type != REC_DROPPED || r.length != 4)
        return false;
    count = detail::get32(r.body);
    return true;
}

// The body of a REC_SENT. An answer of another length (a program of another layout) is unreadable,
// never read as this one.
constexpr size_t kSentBody = 4 + 2 + 1 + 8 + 8 + 1;

inline bool readSent(const Record &r, SendAnswer &out)
{
    if (r.type != REC_SENT || r.length != kSentBody)
        return false;
    out.id = detail::get32(r.body);
    out.adapters = detail::get16(r.body + 4);
    out.refusal = r.body[6];
    out.writeStart = detail::deadlineOf(detail::get64(r.body + 7));
    out.writeEnd = detail::deadlineOf(detail::get64(r.body + 15));
    out.marks = r.body[23];
    return true;
}

inline bool readSent(const Record &r, uint32_t &id, uint16_t &adapters, uint8_t &refusal)
{
    SendAnswer a;
    if (!readSent(r, a))
        return false;
    id = a.id;
    adapters = a.adapters;
    refusal = a.refusal;
    return true;
}

inline bool readNotice(const Record &r, std::string &text)
{
    if (r.type != REC_NOTICE)
        return false;
    size_t pos = 0;
    return detail::getText(r, &pos, &text) && pos == r.length;
}

inline bool readAlive(const Record &r)
{
    return r.type == REC_ALIVE && r.length == 0;
}

// The bytes of a REC_SEND before its frame: the request id and the deadline.
constexpr size_t kSendHead = 4 + 8;

inline bool readSend(const Record &r, uint32_t &id, SendDeadline &deadline, const uint8_t *&frame, size_t &frameLen)
{
    if (r.type != REC_SEND || r.length < kSendHead)
        return false;
    id = detail::get32(r.body);
    deadline = detail::deadlineOf(detail::get64(r.body + 4));
    frame = r.body + kSendHead;
    frameLen = r.length - kSendHead;
    return true;
}

// The sub-type of a frame of the protocol (big-endian bytes 14-15), 0 for anything else.
inline uint16_t subTypeOf(const uint8_t *frame, size_t len)
{
    if (!frame || len < 16 || uint16_t((frame[12] << 8) | frame[13]) != kEtherType)
        return 0;
    return uint16_t((frame[14] << 8) | frame[15]);
}

// Whether a captured frame may go up to zarn: announces and command replies only. Command frames,
// which carry password hashes, never leave the program, whoever sent them.
inline bool passesUp(const uint8_t *frame, size_t len)
{
    const uint16_t sub = subTypeOf(frame, len);
    return sub == kAnnounce || sub == kCommandReply;
}

// What the program does with a frame zarn asks it to send: SEND_DONE when it is a command of the
// protocol of its exact length, to one station, with the source left for the program to write.
inline SendRefusal checkSend(const uint8_t *frame, size_t len)
{
    const uint16_t sub = subTypeOf(frame, len);
    if (sub != kSetNetInfo && sub != kSetPasswd)
        return SEND_NOT_COMMAND;
    if (len != (sub == kSetNetInfo ? kSetNetInfoLen : kSetPasswdLen))
        return SEND_BAD_LENGTH;
    if (frame[0] & 0x01)
        return SEND_NOT_UNICAST;
    // No station has the all-zero address: a switch floods such a frame to every port, to be read by
    // whoever listens to everything there.
    if (std::memcmp(frame, "\0\0\0\0\0\0", 6) == 0)
        return SEND_NOT_UNICAST;
    for (int i = 6; i < 12; ++i) {
        if (frame[i] != 0)
            return SEND_SOURCE_SET;
    }
    return SEND_DONE;
}

inline const char *refusalText(uint8_t refusal)
{
    switch (refusal) {
    case SEND_DONE:
        return "sent";
    case SEND_MALFORMED:
        return "malformed request";
    case SEND_NOT_COMMAND:
        return "not a command frame of the protocol";
    case SEND_BAD_LENGTH:
        return "wrong length for its command";
    case SEND_NOT_UNICAST:
        return "destination is not a single station";
    case SEND_SOURCE_SET:
        return "source address set by the caller";
    case SEND_NO_ADAPTER:
        return "no adapter put it out";
    case SEND_OVER_PACE:
        return "over the pace of one program";
    case SEND_EXPIRED:
        return "its deadline passed before it went out";
    default:
        return "unknown refusal";
    }
}

// --- writing ---------------------------------------------------------------------------------

namespace detail {

inline void put16(std::vector<uint8_t> &out, uint16_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

inline void put32(std::vector<uint8_t> &out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

inline void put64(std::vector<uint8_t> &out, uint64_t v)
{
    put32(out, uint32_t(v));
    put32(out, uint32_t(v >> 32));
}

// Texts longer than a record can hold are cut.
inline void putText(std::vector<uint8_t> &out, const std::string &text, size_t limit = 4096)
{
    const size_t n = text.size() < limit ? text.size() : limit;
    put16(out, uint16_t(n));
    out.insert(out.end(), text.begin(), text.begin() + std::ptrdiff_t(n));
}

// Opens a record in out; closeRecord writes its length once the body is there.
inline size_t openRecord(std::vector<uint8_t> &out, uint8_t type)
{
    out.push_back(type);
    put16(out, 0);
    return out.size();
}

inline void closeRecord(std::vector<uint8_t> &out, size_t bodyStart)
{
    const size_t n = out.size() - bodyStart;
    out[bodyStart - 2] = uint8_t(n);
    out[bodyStart - 1] = uint8_t(n >> 8);
}

} // namespace detail

inline void appendAdapter(std::vector<uint8_t> &out, const AdapterReport &a)
{
    const size_t at = detail::openRecord(out, REC_ADAPTER);
    out.push_back(a.event);
    out.push_back(a.captureOk ? 1 : 0);
    out.push_back(a.sendOk ? 1 : 0);
    out.insert(out.end(), a.mac, a.mac + 6);
    detail::putText(out, a.name, kAdapterNameMax);
    detail::putText(out, a.captureText, kAdapterTextMax);
    detail::putText(out, a.sendText, kAdapterTextMax);
    detail::closeRecord(out, at);
}

inline void appendReady(std::vector<uint8_t> &out, uint8_t failedCaptures)
{
    const size_t at = detail::openRecord(out, REC_READY);
    out.push_back(failedCaptures);
    detail::closeRecord(out, at);
}

// The caller keeps frameLen at kMaxFrame or below.
inline void appendFrame(std::vector<uint8_t> &out, uint32_t seconds, const uint8_t *frame, size_t frameLen)
{
    const size_t at = detail::openRecord(out, REC_FRAME);
    detail::put32(out, seconds);
    out.insert(out.end(), frame, frame + frameLen);
    detail::closeRecord(out, at);
}

inline void appendDropped(std::vector<uint8_t> &out, uint32_t count)
{
    const size_t at = detail::openRecord(out, REC_DROPPED);
    detail::put32(out, count);
    detail::closeRecord(out, at);
}

inline void appendSent(std::vector<uint8_t> &out, const SendAnswer &a)
{
    const size_t at = detail::openRecord(out, REC_SENT);
    detail::put32(out, a.id);
    detail::put16(out, a.adapters);
    out.push_back(a.refusal);
    detail::put64(out, detail::nanosecondsOf(a.writeStart));
    detail::put64(out, detail::nanosecondsOf(a.writeEnd));
    out.push_back(a.marks);
    detail::closeRecord(out, at);
}

// An answer without a write's time or marks (a refusal, or a send that went out in time).
inline void appendSent(std::vector<uint8_t> &out, uint32_t id, uint16_t adapters, uint8_t refusal)
{
    SendAnswer a;
    a.id = id;
    a.adapters = adapters;
    a.refusal = refusal;
    appendSent(out, a);
}

inline void appendNotice(std::vector<uint8_t> &out, const std::string &text)
{
    const size_t at = detail::openRecord(out, REC_NOTICE);
    detail::putText(out, text, kNoticeTextMax);
    detail::closeRecord(out, at);
}

inline void appendAlive(std::vector<uint8_t> &out)
{
    const size_t at = detail::openRecord(out, REC_ALIVE);
    detail::closeRecord(out, at);
}

inline void appendSend(std::vector<uint8_t> &out, uint32_t id, SendDeadline deadline, const uint8_t *frame,
                       size_t frameLen)
{
    const size_t at = detail::openRecord(out, REC_SEND);
    detail::put32(out, id);
    detail::put64(out, detail::nanosecondsOf(deadline));
    out.insert(out.end(), frame, frame + frameLen);
    detail::closeRecord(out, at);
}

// Space a record of bodyLen takes in a message.
constexpr size_t recordSize(size_t bodyLen)
{
    return kRecordHeader + bodyLen;
}

} // namespace captureproto
