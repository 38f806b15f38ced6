// Stands in for zarn-capture where a test needs a program that behaves in one given way. Started as
// zarn starts the real one (its socket at descriptor 3, no argument, no environment), it reads what to
// do from the file "behaviour" beside its own file: a word and, for some, a number.
//   serve        reports one adapter and READY, then answers every send as put out on one adapter
//   adapters N   reports N adapters before READY, then serves
//   notices N    serves, after N notices sent at once
//   bignotices N serves, after N notices of 65,000 bytes each (longer than the real program writes)
//   bigadapter   serves, after an adapter that comes up with a name and texts of 20,000 bytes each
//   unasked N    serves, after N answers to sends that were never made
//   silent       takes every send and never answers (but says that it runs, as the real one does)
//   mute         reports READY, then sends nothing at all, not even that it runs; it is not stopped
//   overpace     answers every send as over the pace
//   paced        serves, but refuses a send over the pace (kPaceBurst at once, then kPacePerSecond a
//                second), as the real program does
//   slow N       takes each send N ms after it came, then answers as the real program does: refused
//                as expired when its deadline has passed, else put out on one adapter
//   answerslate N puts each send out at once but answers it only N ms later, whatever its deadline
//                (as a program stopped between the two would)
//   writeslate N takes each send at once, holds it N ms (as a program stopped between its look at the
//                deadline and its write would), then puts it out and answers it so: put out on one
//                adapter, the write's start and end now, marked past its deadline when it is
//   overclaims   serves, but answers every send as put out on two adapters (it reported one)
//   secondadapter reports one adapter and READY, then a second one that comes up (able to send), then
//                answers every send as put out on both
//   pastwrite    serves, but answers every send with both times of its write 5 s before it came
//   backwards    serves, but answers every send with its write's end before its start
//   untimed      serves, but answers every send as put out on one adapter with no times at all
//   future       serves, but answers every send with its write's end a minute from now
//   bytes N      for N seconds sends messages of one byte (unreadable) as fast as the socket takes
//                them, then serves
//   blinks N     N times: notices of 65,000 bytes, a hundred a second for a second, then nothing at
//                all (not even that it runs) for 7 s; then serves
//   twice        serves, and with each send answers the one before it once more, as done (an answer to
//                a send answered already)
//   adapterflood N sends adapter records with a name of 64 bytes and a text of 1,024 (as long as the
//                real program writes them), a hundred a second for N seconds, then serves
//   mixedflood N the same, every other record a notice of 65,000 bytes
//   shortflood N the same with a name of 8 bytes and a text of 16: lines whose log prefix is most of them
//   noticeflood N sends notices of 65,000 bytes, a hundred a second, for N seconds, then serves
//   announces N  for N seconds passes announces as fast as the socket takes them, each of one MAC
//                (02:7e:00:00:98:01) at a new address, then serves
// Except mute, each says that it runs (REC_ALIVE) when it sent nothing for a second, as the real
// program does. It ends when the socket closes.
#include "capture/captureproto.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>
#include <thread>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kSocket = 3;

std::chrono::steady_clock::time_point gLastPut = std::chrono::steady_clock::now();

bool put(const std::vector<uint8_t> &message)
{
    gLastPut = std::chrono::steady_clock::now();
    return ::send(kSocket, message.data(), message.size(), MSG_NOSIGNAL) == ssize_t(message.size());
}

bool reportAdapter(const std::string &name)
{
    captureproto::AdapterReport a;
    a.event = captureproto::ADAPTER_START;
    a.captureOk = true;
    a.sendOk = true;
    a.name = name;
    std::vector<uint8_t> message;
    captureproto::appendAdapter(message, a);
    return put(message);
}

// A record of type whose body is the texts, each its length and its bytes, written by hand: the
// program's writers cut texts to what the real program sends.
std::vector<uint8_t> rawRecord(uint8_t type, const std::vector<uint8_t> &head, const std::vector<std::string> &texts)
{
    std::vector<uint8_t> body = head;
    for (const std::string &t : texts) {
        body.push_back(uint8_t(t.size()));
        body.push_back(uint8_t(t.size() >> 8));
        body.insert(body.end(), t.begin(), t.end());
    }
    body.insert(body.begin(), {type, uint8_t(body.size()), uint8_t(body.size() >> 8)});
    return body;
}

// Messages as full of announces as they can be, one MAC with the address counting up, for seconds.
void passAnnounces(long seconds)
{
    std::vector<uint8_t> frame(180, 0);
    const uint8_t head[] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x02, 0x7e, 0, 0, 0x98, 0x01, 0x8a, 0x9a, 0xaa, 0x01};
    std::copy(head, head + sizeof head, frame.begin());
    std::copy(head + 6, head + 12, frame.begin() + 16);
    const char serial[] = "SN1", model[] = "ZS-2008";
    std::copy(serial, serial + sizeof serial, frame.begin() + 28);
    std::copy(model, model + sizeof model, frame.begin() + 60);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    uint32_t address = 0x0a000001; // 10.0.0.1
    std::vector<uint8_t> message;
    while (std::chrono::steady_clock::now() < until) {
        message.clear();
        while (message.size() + frame.size() + 16 <= captureproto::kMaxMessage) {
            ++address;
            for (int i = 0; i < 4; ++i)
                frame[24 + size_t(i)] = uint8_t(address >> (24 - 8 * i));
            captureproto::appendFrame(message, uint32_t(::time(nullptr)), frame.data(), frame.size());
        }
        if (!put(message) && errno != EAGAIN && errno != EINTR && errno != ENOBUFS)
            return;
    }
}

// An answer as the real program gives it: a send put out carries its write's times (now).
bool answer(uint32_t id, uint16_t adapters, uint8_t refusal,
            captureproto::SendClock::time_point end = captureproto::SendClock::now())
{
    captureproto::SendAnswer a;
    a.id = id;
    a.adapters = adapters;
    a.refusal = refusal;
    if (adapters > 0) {
        a.writeStart = std::min(end, captureproto::SendClock::now());
        a.writeEnd = end;
    }
    std::vector<uint8_t> message;
    captureproto::appendSent(message, a);
    return put(message);
}

// Notices of 65,000 bytes, a hundred a second, for seconds.
bool noticeFlood(long seconds)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (long i = 0; std::chrono::steady_clock::now() < until; ++i) {
        if (!put(rawRecord(captureproto::REC_NOTICE, {}, {std::string(65000, char('a' + i % 26))})))
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The real program's brake: a bucket that starts full.
class Pace
{
public:
    bool take()
    {
        const auto now = std::chrono::steady_clock::now();
        turns = std::min<double>(captureproto::kPaceBurst,
                                 turns + std::chrono::duration<double>(now - stamp).count() * captureproto::kPacePerSecond);
        stamp = now;
        if (turns < 1.0)
            return false;
        turns -= 1.0;
        return true;
    }

private:
    double turns = captureproto::kPaceBurst;
    std::chrono::steady_clock::time_point stamp = std::chrono::steady_clock::now();
};

} // namespace

int main()
{
    char self[512] = {0};
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    std::string folder = n > 0 ? std::string(self, size_t(n)) : std::string();
    folder = folder.substr(0, folder.rfind('/'));
    std::ifstream file(folder + "/behaviour");
    std::string behaviour;
    long count = 0;
    file >> behaviour >> count;

    const long adapters = behaviour == "adapters" ? count : 1;
    for (long i = 0; i < adapters; ++i) {
        if (!reportAdapter("standin" + std::to_string(i)))
            return 1;
    }
    std::vector<uint8_t> message;
    captureproto::appendReady(message, 0);
    if (!put(message))
        return 1;
    for (long i = 0; behaviour == "notices" && i < count; ++i) {
        message.clear();
        captureproto::appendNotice(message, "notice " + std::to_string(i));
        if (!put(message))
            return 1;
    }
    for (long i = 0; behaviour == "bignotices" && i < count; ++i) {
        if (!put(rawRecord(captureproto::REC_NOTICE, {}, {std::string(65000, char('a' + i % 26))})))
            return 1;
    }
    if (behaviour == "secondadapter") {
        captureproto::AdapterReport a;
        a.event = captureproto::ADAPTER_UP;
        a.captureOk = true;
        a.sendOk = true;
        a.name = "standin1";
        message.clear();
        captureproto::appendAdapter(message, a);
        if (!put(message))
            return 1;
    }
    if (behaviour == "bigadapter") {
        const std::vector<uint8_t> head{captureproto::ADAPTER_UP, 1, 0, 2, 0, 0, 0, 0, 1};
        if (!put(rawRecord(captureproto::REC_ADAPTER, head,
                           {std::string(20000, 'n'), std::string(20000, 'c'), std::string(20000, 's')})))
            return 1;
    }
    if (behaviour == "adapterflood" || behaviour == "mixedflood" || behaviour == "shortflood") {
        const bool shortTexts = behaviour == "shortflood";
        captureproto::AdapterReport a;
        a.event = captureproto::ADAPTER_UP;
        a.captureOk = true;
        a.name = std::string(shortTexts ? 8 : captureproto::kAdapterNameMax, 'n');
        a.sendText = std::string(shortTexts ? 16 : captureproto::kAdapterTextMax, 's');
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(count);
        for (long i = 0; std::chrono::steady_clock::now() < until; ++i) {
            message.clear();
            captureproto::appendAdapter(message, a);
            const bool notice = behaviour == "mixedflood" && i % 2 == 1;
            if (!put(notice ? rawRecord(captureproto::REC_NOTICE, {}, {std::string(65000, char('a' + i % 26))}) : message))
                return 1;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    if (behaviour == "noticeflood" && !noticeFlood(count))
        return 1;
    for (long i = 0; behaviour == "blinks" && i < count; ++i) {
        if (!noticeFlood(1))
            return 1;
        std::this_thread::sleep_for(std::chrono::seconds(7));
    }
    if (behaviour == "bytes") {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(count);
        const uint8_t one = 0;
        while (std::chrono::steady_clock::now() < until) {
            if (::send(kSocket, &one, 1, MSG_NOSIGNAL) != 1 && errno != EAGAIN && errno != EINTR && errno != ENOBUFS)
                return 1;
        }
        gLastPut = std::chrono::steady_clock::now();
    }
    for (long i = 0; behaviour == "unasked" && i < count; ++i) {
        if (!answer(uint32_t(1000000 + i), 1, captureproto::SEND_DONE))
            return 1;
    }

    if (behaviour == "announces")
        passAnnounces(count);

    Pace pace;
    uint32_t previous = 0;
    std::vector<uint8_t> buf(captureproto::kMaxMessage);
    for (;;) {
        if (behaviour != "mute" && std::chrono::steady_clock::now() - gLastPut >= std::chrono::seconds(1)) {
            message.clear();
            captureproto::appendAlive(message);
            put(message);
        }
        struct pollfd p = {kSocket, POLLIN, 0};
        const int ready = ::poll(&p, 1, 250);
        if (ready == 0 || (ready < 0 && errno == EINTR))
            continue;
        const ssize_t got = ::recv(kSocket, buf.data(), buf.size(), 0);
        if (got <= 0)
            return 0;
        std::vector<captureproto::Record> records;
        if (!captureproto::splitRecords(buf.data(), size_t(got), records))
            continue;
        for (const captureproto::Record &r : records) {
            uint32_t id = 0;
            captureproto::SendDeadline deadline;
            const uint8_t *frame = nullptr;
            size_t frameLen = 0;
            if (!captureproto::readSend(r, id, deadline, frame, frameLen) || behaviour == "silent" || behaviour == "mute")
                continue;
            const auto taken = captureproto::SendClock::now();
            if (behaviour == "slow" || behaviour == "answerslate" || behaviour == "writeslate")
                std::this_thread::sleep_for(std::chrono::milliseconds(count));
            if (behaviour == "writeslate") {
                captureproto::SendAnswer a;
                a.id = id;
                a.adapters = 1;
                a.refusal = captureproto::SEND_DONE;
                a.writeStart = a.writeEnd = captureproto::SendClock::now();
                a.marks = a.writeStart > deadline ? captureproto::SENT_PAST_DEADLINE : 0;
                message.clear();
                captureproto::appendSent(message, a);
                put(message);
            } else if (behaviour == "pastwrite" || behaviour == "backwards" || behaviour == "untimed") {
                captureproto::SendAnswer a;
                a.id = id;
                a.adapters = 1;
                a.refusal = captureproto::SEND_DONE;
                if (behaviour == "pastwrite") {
                    a.writeStart = taken - std::chrono::seconds(5);
                    a.writeEnd = a.writeStart + std::chrono::milliseconds(1);
                } else if (behaviour == "backwards") {
                    // Both after the request came: only their order is wrong.
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    a.writeStart = captureproto::SendClock::now();
                    a.writeEnd = taken;
                }
                message.clear();
                captureproto::appendSent(message, a);
                put(message);
            } else if (behaviour == "overclaims" || behaviour == "secondadapter")
                answer(id, 2, captureproto::SEND_DONE);
            else if (behaviour == "future")
                answer(id, 1, captureproto::SEND_DONE, captureproto::SendClock::now() + std::chrono::minutes(1));
            else if (behaviour == "slow" && captureproto::SendClock::now() > deadline)
                answer(id, 0, captureproto::SEND_EXPIRED);
            else if (behaviour == "answerslate")
                answer(id, 1, captureproto::SEND_DONE, taken);
            else if (behaviour == "overpace" || (behaviour == "paced" && !pace.take()))
                answer(id, 0, captureproto::SEND_OVER_PACE);
            else
                answer(id, 1, captureproto::SEND_DONE);
            if (behaviour == "twice" && previous != 0)
                answer(previous, 1, captureproto::SEND_DONE);
            previous = id;
        }
    }
}
