// Fuzz target: any message on the socket between zarn and zarn-capture through the message reader,
// every record reader and the program's two frame filters.
#include "capture/captureproto.h"
#include "fuzz/fuzzcheck.h"

#include <cstring>

using namespace captureproto;

namespace {

bool sameBytes(const std::vector<uint8_t> &encoded, const uint8_t *data, size_t size)
{
    return encoded.size() == size && std::memcmp(encoded.data(), data, size) == 0;
}

// What checkSend lets out is exactly the protocol's two commands, to one station, source zero.
void checkFilters(const uint8_t *frame, size_t len)
{
    const uint16_t sub = subTypeOf(frame, len);
    FUZZ_CHECK(len >= 16 || sub == 0);
    FUZZ_CHECK(passesUp(frame, len) == (sub == kAnnounce || sub == kCommandReply));
    const SendRefusal refusal = checkSend(frame, len);
    if (refusal == SEND_DONE) {
        FUZZ_CHECK((sub == kSetNetInfo && len == kSetNetInfoLen) || (sub == kSetPasswd && len == kSetPasswdLen));
        FUZZ_CHECK((frame[0] & 0x01) == 0);
        FUZZ_CHECK(std::memcmp(frame, "\0\0\0\0\0\0", 6) != 0);
        for (int i = 6; i < 12; ++i)
            FUZZ_CHECK(frame[i] == 0);
        FUZZ_CHECK(!passesUp(frame, len));
    }
    FUZZ_CHECK(std::strlen(refusalText(refusal)) > 0);
}

void checkRecord(const Record &r)
{
    // Each reader takes its own type only; and what it reads, written again, is the record.
    int readers = 0;
    std::vector<uint8_t> again;

    AdapterReport a;
    if (readAdapter(r, a)) {
        ++readers;
        // The two flags read any non-zero byte as set; written again they are 1.
        if (a.name.size() <= 64 && a.captureText.size() <= 1024 && a.sendText.size() <= 1024 && r.body[1] <= 1
            && r.body[2] <= 1) {
            appendAdapter(again, a);
            FUZZ_CHECK(sameBytes(again, r.body - kRecordHeader, recordSize(r.length)));
        }
    }
    uint8_t failed = 0;
    if (readReady(r, failed)) {
        ++readers;
        again.clear();
        appendReady(again, failed);
        FUZZ_CHECK(sameBytes(again, r.body - kRecordHeader, recordSize(r.length)));
    }
    uint32_t seconds = 0;
    const uint8_t *frame = nullptr;
    size_t frameLen = 0;
    if (readFrame(r, seconds, frame, frameLen)) {
        ++readers;
        FUZZ_CHECK(frameLen <= kMaxFrame && frame == r.body + 4 && frameLen == r.length - 4);
        checkFilters(frame, frameLen);
    }
    uint32_t count = 0;
    if (readDropped(r, count)) {
        ++readers;
        again.clear();
        appendDropped(again, count);
        FUZZ_CHECK(sameBytes(again, r.body - kRecordHeader, recordSize(r.length)));
    }
    SendAnswer answer;
    if (readSent(r, answer)) {
        ++readers;
        again.clear();
        appendSent(again, answer);
        FUZZ_CHECK(sameBytes(again, r.body - kRecordHeader, recordSize(r.length)));
        FUZZ_CHECK(std::strlen(refusalText(answer.refusal)) > 0);
    }
    std::string text;
    if (readNotice(r, text)) {
        ++readers;
        if (text.size() <= 4096) {
            again.clear();
            appendNotice(again, text);
            FUZZ_CHECK(sameBytes(again, r.body - kRecordHeader, recordSize(r.length)));
        }
    }
    if (readAlive(r)) {
        ++readers;
        again.clear();
        appendAlive(again);
        FUZZ_CHECK(sameBytes(again, r.body - kRecordHeader, recordSize(r.length)));
    }
    uint32_t id = 0;
    SendDeadline deadline;
    if (readSend(r, id, deadline, frame, frameLen)) {
        ++readers;
        FUZZ_CHECK(frame == r.body + kSendHead && frameLen == r.length - kSendHead);
        checkFilters(frame, frameLen);
        // The deadline, whatever its eight bytes, is written again as it came.
        again.clear();
        appendSend(again, id, deadline, frame, frameLen);
        FUZZ_CHECK(sameBytes(again, r.body - kRecordHeader, recordSize(r.length)));
    }
    FUZZ_CHECK(readers <= 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<Record> records;
    if (splitRecords(data, size, records)) {
        // The records fill the message exactly, in order, each inside it.
        size_t pos = 0;
        for (const Record &r : records) {
            FUZZ_CHECK(r.body == data + pos + kRecordHeader);
            FUZZ_CHECK(r.type == data[pos]);
            pos += recordSize(r.length);
            FUZZ_CHECK(pos <= size);
            checkRecord(r);
        }
        FUZZ_CHECK(pos == size);
        FUZZ_CHECK(!records.empty());
    } else {
        FUZZ_CHECK(records.empty());
    }
    // The input as a frame, as the capture and the send check see one.
    checkFilters(data, size);
    return 0;
}
