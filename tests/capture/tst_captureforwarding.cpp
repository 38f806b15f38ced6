// zarn-capture driven over its socket, a fake device behind a veth: what goes up is announces and
// command replies only; what goes out is the protocol's two command frames only, each refusal told.
#include "captureharness.h"
#include "l2rig.h"

#include <QDateTime>
#include <QtTest>

using namespace captureproto;

namespace {

const char kDeviceMac[] = "02:00:00:00:00:01";
const QByteArray kZeroMac(6, '\0');

bool isSubType(const QByteArray &f, uint16_t sub)
{
    return subTypeOf(reinterpret_cast<const uint8_t *>(f.constData()), size_t(f.size())) == sub;
}

// Whether frame (as requested, source zero) left the client's adapter: any outgoing frame with its
// bytes after the source address.
bool leftTheAdapter(const QList<QByteArray> &outgoing, const QByteArray &frame)
{
    for (const QByteArray &f : outgoing) {
        if (f.size() >= frame.size() && f.mid(12, frame.size() - 12) == frame.mid(12))
            return true;
    }
    return false;
}

} // namespace

class TestCaptureForwarding : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void firstReportListsTheAdapter();
    void announcesAndRepliesGoUp();
    void commandFramesReachTheDeviceWithTheAdaptersSource_data();
    void commandFramesReachTheDeviceWithTheAdaptersSource();
    void refusedRequestsLeaveNothingOnTheWire_data();
    void refusedRequestsLeaveNothingOnTheWire();
    void requestsOverThePaceAreRefusedAndCounted_data();
    void requestsOverThePaceAreRefusedAndCounted();
    void refusedRequestsTakeNoTurn();
    void aliveWhenNothingElseGoesUp_data();
    void aliveWhenNothingElseGoesUp();
    void commandFramesAndOtherTypesNeverGoUp();
    void framesDroppedAndCountedWhenZarnDoesNotRead();

private:
    bool startAll();

    L2Rig *rig = nullptr;
    CaptureProgram *program = nullptr;
    QList<AdapterReport> firstReport;
};

void TestCaptureForwarding::init()
{
    const QString why = L2Rig::cannotRunReason();
    if (!why.isEmpty())
        QSKIP(qPrintable(why));
    rig = new L2Rig;
    program = new CaptureProgram;
    QVERIFY(startAll());
}

void TestCaptureForwarding::cleanup()
{
    delete program;
    program = nullptr;
    delete rig;
    rig = nullptr;
}

bool TestCaptureForwarding::startAll()
{
    QString error;
    if (!rig->start(&error)) {
        qWarning("%s", qPrintable(error));
        return false;
    }
    if (!rig->addDevice({kDeviceMac, "10.0.0.1", "SN1", "M1", "sw1", "", ""}))
        return false;
    if (!program->start(CaptureStart(), &error)) {
        qWarning("%s", qPrintable(error));
        return false;
    }
    int failed = -1;
    if (!program->waitReady(10000, &firstReport, &failed) || failed != 0) {
        qWarning("no first report, or %d failed captures", failed);
        return false;
    }
    return true;
}

void TestCaptureForwarding::firstReportListsTheAdapter()
{
    QCOMPARE(firstReport.size(), 1);
    const AdapterReport &a = firstReport.first();
    QCOMPARE(QString::fromStdString(a.name), L2Rig::clientAdapter());
    QCOMPARE(a.event, uint8_t(ADAPTER_START));
    QVERIFY2(a.captureOk, a.captureText.c_str());
    QVERIFY2(a.sendOk, a.sendText.c_str());
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(a.mac), 6), L2Rig::clientMac());
}

void TestCaptureForwarding::announcesAndRepliesGoUp()
{
    QVERIFY(rig->announce(kDeviceMac, 0));
    QVERIFY(program->waitFrame([](const QByteArray &f) { return isSubType(f, kAnnounce); }, 5000));

    QVERIFY(rig->setReply(kDeviceMac, 0));
    const QByteArray command = protocolFrame(macBytes(kDeviceMac), kZeroMac, kSetNetInfo, int(kSetNetInfoLen));
    QVERIFY(program->send(7, command));
    uint16_t adapters = 0;
    uint8_t refusal = 0xFF;
    QVERIFY(program->waitSent(7, 5000, &adapters, &refusal));
    QCOMPARE(refusal, uint8_t(SEND_DONE));
    QCOMPARE(adapters, uint16_t(1));
    QVERIFY(program->waitFrame(
        [](const QByteArray &f) { return isSubType(f, kCommandReply) && f.mid(6, 6) == macBytes(kDeviceMac); }, 5000));
}

void TestCaptureForwarding::commandFramesReachTheDeviceWithTheAdaptersSource_data()
{
    QTest::addColumn<int>("subType");
    QTest::addColumn<int>("length");
    QTest::newRow("set network, 128 bytes") << int(kSetNetInfo) << int(kSetNetInfoLen);
    QTest::newRow("change password, 104 bytes") << int(kSetPasswd) << int(kSetPasswdLen);
}

void TestCaptureForwarding::commandFramesReachTheDeviceWithTheAdaptersSource()
{
    QFETCH(int, subType);
    QFETCH(int, length);
    const QByteArray command = protocolFrame(macBytes(kDeviceMac), kZeroMac, uint16_t(subType), length);
    QVERIFY(program->send(11, command));
    uint16_t adapters = 0;
    uint8_t refusal = 0xFF;
    QVERIFY(program->waitSent(11, 5000, &adapters, &refusal));
    QCOMPARE(refusal, uint8_t(SEND_DONE));
    QCOMPARE(adapters, uint16_t(1));

    const QByteArray got = rig->waitFrame(5000);
    QCOMPARE(got.size(), length);
    QCOMPARE(got.left(6), macBytes(kDeviceMac));
    QCOMPARE(got.mid(6, 6), L2Rig::clientMac());
    QCOMPARE(got.mid(12), command.mid(12));
}

void TestCaptureForwarding::refusedRequestsLeaveNothingOnTheWire_data()
{
    QTest::addColumn<QByteArray>("message"); // the whole message, as zarn would send it
    QTest::addColumn<QByteArray>("frame");   // the frame it asks for, to look for on the wire
    QTest::addColumn<int>("refusal");
    QTest::addColumn<uint>("id");

    const QByteArray dst = macBytes(kDeviceMac);
    auto request = [](uint32_t id, const QByteArray &frame, std::chrono::milliseconds deadline = std::chrono::seconds(10)) {
        std::vector<uint8_t> m;
        appendSend(m, id, SendClock::now() + deadline, reinterpret_cast<const uint8_t *>(frame.constData()),
                   size_t(frame.size()));
        return QByteArray(reinterpret_cast<const char *>(m.data()), int(m.size()));
    };
    auto row = [&](const char *name, const QByteArray &frame, SendRefusal refusal) {
        QTest::newRow(name) << request(21, frame) << frame << int(refusal) << 21u;
    };
    row("an announce", protocolFrame(dst, kZeroMac, kAnnounce, 128), SEND_NOT_COMMAND);
    row("a command reply", protocolFrame(dst, kZeroMac, kCommandReply, 60), SEND_NOT_COMMAND);
    QByteArray ipv4 = protocolFrame(dst, kZeroMac, kSetNetInfo, 128);
    ipv4[12] = 0x08;
    ipv4[13] = 0x00;
    row("another EtherType", ipv4, SEND_NOT_COMMAND);
    row("change password of 105 bytes", protocolFrame(dst, kZeroMac, kSetPasswd, 105), SEND_BAD_LENGTH);
    row("set network of 104 bytes", protocolFrame(dst, kZeroMac, kSetNetInfo, 104), SEND_BAD_LENGTH);
    row("another source address", protocolFrame(dst, macBytes("02:00:00:00:00:99"), kSetPasswd, 104),
        SEND_SOURCE_SET);
    row("broadcast destination", protocolFrame(macBytes("ff:ff:ff:ff:ff:ff"), kZeroMac, kSetPasswd, 104),
        SEND_NOT_UNICAST);
    row("group destination", protocolFrame(macBytes("01:00:5e:00:00:01"), kZeroMac, kSetNetInfo, 128),
        SEND_NOT_UNICAST);
    row("all-zero destination", protocolFrame(kZeroMac, kZeroMac, kSetPasswd, 104), SEND_NOT_UNICAST);

    // zarn has given up on a request past its deadline and told the operator it will not go out.
    const QByteArray valid = protocolFrame(dst, kZeroMac, kSetPasswd, 104);
    QTest::newRow("deadline passed") << request(25, valid, std::chrono::milliseconds(-1)) << valid
                                     << int(SEND_EXPIRED) << 25u;

    // A valid frame inside a message that is not one: nothing of it may go out.
    QTest::newRow("record running past the message") << request(22, valid).left(60) << valid
                                                     << int(SEND_MALFORMED) << 0u;
    QByteArray unknown = request(23, valid);
    unknown[0] = char(0x63);
    QTest::newRow("unknown record") << unknown << valid << int(SEND_MALFORMED) << 0u;
    QByteArray upward = request(24, valid);
    upward[0] = char(REC_FRAME);
    QTest::newRow("a record of the other direction") << upward << valid << int(SEND_MALFORMED) << 0u;
    QTest::newRow("request without its id") << QByteArray("\x10\x02\x00\x01\x02", 5) << valid
                                            << int(SEND_MALFORMED) << 0u;
}

void TestCaptureForwarding::refusedRequestsLeaveNothingOnTheWire()
{
    QFETCH(QByteArray, message);
    QFETCH(QByteArray, frame);
    QFETCH(int, refusal);
    QFETCH(uint, id);

    LinkSocket wire("zcli");
    QVERIFY(wire.ok());
    QVERIFY(program->sendMessage(message));
    uint16_t adapters = 0xFFFF;
    uint8_t got = 0xFF;
    QVERIFY(program->waitSent(id, 5000, &adapters, &got));
    QCOMPARE(int(got), refusal);
    QCOMPARE(adapters, uint16_t(0));
    // Counted, and told for zarn's log (the notice follows the answer).
    QVERIFY2(program->waitNotice("1 refused since the start", 5000),
             program->notices().isEmpty() ? "no notice" : program->notices().last().c_str());
    QVERIFY(!leftTheAdapter(wire.outgoingWithin(500), frame));
    QVERIFY(rig->takeFrames().isEmpty());

    // The program goes on serving: a valid request after the refusal is put out.
    const QByteArray valid = protocolFrame(macBytes(kDeviceMac), kZeroMac, kSetNetInfo, int(kSetNetInfoLen));
    QVERIFY(program->send(99, valid));
    QVERIFY(program->waitSent(99, 5000, &adapters, &got));
    QCOMPARE(got, uint8_t(SEND_DONE));
    QCOMPARE(rig->waitFrame(5000).mid(12), valid.mid(12));
}

void TestCaptureForwarding::requestsOverThePaceAreRefusedAndCounted_data()
{
    QTest::addColumn<bool>("oneMessage");
    QTest::newRow("50 messages at once") << false;
    QTest::newRow("one message of 50 requests") << true;
}

void TestCaptureForwarding::requestsOverThePaceAreRefusedAndCounted()
{
    QFETCH(bool, oneMessage);
    // Another caller than zarn, at a password guesser's rate: requests, however many adapters
    // each goes out on.
    QVERIFY(rig->setReply(kDeviceMac, -1));
    const QByteArray command = protocolFrame(macBytes(kDeviceMac), kZeroMac, kSetPasswd, int(kSetPasswdLen));
    const uint32_t burst = 50;
    std::vector<uint8_t> all;
    for (uint32_t id = 1; id <= burst; ++id) {
        if (oneMessage) {
            appendSend(all, id, SendClock::now() + std::chrono::seconds(10),
                       reinterpret_cast<const uint8_t *>(command.constData()), size_t(command.size()));
        } else {
            QVERIFY(program->send(id, command));
        }
    }
    if (oneMessage)
        QVERIFY(program->sendMessage(QByteArray(reinterpret_cast<const char *>(all.data()), int(all.size()))));
    QElapsedTimer sinceBurst;
    sinceBurst.start();

    QList<uint32_t> sent;
    for (uint32_t id = 1; id <= burst; ++id) {
        uint16_t adapters = 0xFFFF;
        uint8_t refusal = 0xFF;
        QVERIFY(program->waitSent(id, 5000, &adapters, &refusal));
        if (refusal == SEND_DONE) {
            sent.append(id);
        } else {
            QCOMPARE(int(refusal), int(SEND_OVER_PACE));
            QCOMPARE(adapters, uint16_t(0));
        }
    }
    // The first ones, in the order asked; no more than the bucket held: ten.
    QCOMPARE(sent.size(), 10);
    QCOMPARE(sent.last(), 10u);
    QVERIFY(program->waitNotice(std::to_string(burst - 10) + " refused since the start", 5000));
    const QString told = QString::fromStdString(program->notices().last());
    QVERIFY2(told.contains(QStringLiteral("over the pace")), qPrintable(told));

    // Later requests pass again, at the pace and no faster: a caller that keeps asking gets a
    // turn every half second (two a second).
    uint32_t id = 100;
    int passed = 0;
    QElapsedTimer trying;
    trying.start();
    while (trying.elapsed() < 2000) {
        QVERIFY(program->send(++id, command));
        uint16_t adapters = 0;
        uint8_t refusal = 0xFF;
        QVERIFY(program->waitSent(id, 5000, &adapters, &refusal));
        if (refusal == SEND_DONE)
            ++passed;
        else
            QCOMPARE(int(refusal), int(SEND_OVER_PACE));
        QTest::qWait(20);
    }
    const double mostTurns = 2.0 * double(sinceBurst.elapsed()) / 1000.0 + 1;
    QVERIFY2(passed >= 3 && passed <= mostTurns,
             qPrintable(QStringLiteral("%1 passed within %2 ms").arg(passed).arg(sinceBurst.elapsed())));

    // What the device got is what was answered as sent.
    int atTheDevice = 0;
    while (!rig->waitFrame(1000).isEmpty())
        ++atTheDevice;
    QCOMPARE(atTheDevice, 10 + passed);
}

// Refused requests cost the wire nothing, so they take no turn: a local caller's refused frames, or
// zarn's requests that waited past their deadline, must not leave the operator's next commands over
// the pace.
void TestCaptureForwarding::refusedRequestsTakeNoTurn()
{
    QVERIFY(rig->setReply(kDeviceMac, -1));
    const QByteArray broadcast
        = protocolFrame(macBytes("ff:ff:ff:ff:ff:ff"), kZeroMac, kSetPasswd, int(kSetPasswdLen));
    const QByteArray command = protocolFrame(macBytes(kDeviceMac), kZeroMac, kSetPasswd, int(kSetPasswdLen));
    for (uint32_t id = 1; id <= 20; ++id)
        QVERIFY(id <= 10 ? program->send(id, broadcast) : program->send(id, command, -1));
    for (uint32_t id = 1; id <= 20; ++id) {
        uint16_t adapters = 0xFFFF;
        uint8_t refusal = 0xFF;
        QVERIFY(program->waitSent(id, 5000, &adapters, &refusal));
        QCOMPARE(int(refusal), int(id <= 10 ? SEND_NOT_UNICAST : SEND_EXPIRED));
    }

    std::vector<uint8_t> all;
    for (uint32_t id = 101; id <= 110; ++id)
        appendSend(all, id, SendClock::now() + std::chrono::seconds(10),
                   reinterpret_cast<const uint8_t *>(command.constData()), size_t(command.size()));
    QVERIFY(program->sendMessage(QByteArray(reinterpret_cast<const char *>(all.data()), int(all.size()))));
    for (uint32_t id = 101; id <= 110; ++id) {
        uint16_t adapters = 0;
        uint8_t refusal = 0xFF;
        QVERIFY(program->waitSent(id, 5000, &adapters, &refusal));
        QVERIFY2(refusal == SEND_DONE, qPrintable(QStringLiteral("request %1: %2").arg(id).arg(refusalText(refusal))));
    }
    int atTheDevice = 0;
    while (!rig->waitFrame(1000).isEmpty())
        ++atTheDevice;
    QCOMPARE(atTheDevice, 10);
}

void TestCaptureForwarding::aliveWhenNothingElseGoesUp_data()
{
    QTest::addColumn<int>("announceMs"); // how often the device announces; 0: it is quiet
    QTest::newRow("quiet") << 0;
    QTest::newRow("announces every 300 ms") << 300;
}

// A program with nothing to send says that its loop turns, about once a second: zarn takes six
// seconds of silence for a stalled program. One whose frames go up says nothing more.
void TestCaptureForwarding::aliveWhenNothingElseGoesUp()
{
    QFETCH(int, announceMs);
    if (announceMs > 0) {
        QVERIFY(rig->announce(kDeviceMac, announceMs));
        QVERIFY(program->waitFrame([](const QByteArray &f) { return isSubType(f, kAnnounce); }, 5000));
    }
    const int alivesBefore = program->alives().size();
    const qint64 from = QDateTime::currentMSecsSinceEpoch();
    const QList<QByteArray> frames = program->framesWithin(5000);
    QList<qint64> at = program->alives().mid(alivesBefore);
    if (announceMs > 0) {
        QVERIFY(rig->announce(kDeviceMac, 0));
        QVERIFY2(frames.size() >= 10, qPrintable(QString::number(frames.size())));
        QCOMPARE(at, QList<qint64>());
        return;
    }
    QVERIFY(frames.isEmpty());
    QVERIFY2(at.size() >= 4 && at.size() <= 6, qPrintable(QString::number(at.size())));
    at.prepend(from);
    at.append(QDateTime::currentMSecsSinceEpoch());
    for (int i = 1; i < at.size(); ++i)
        QVERIFY2(at.at(i) - at.at(i - 1) <= 2000, qPrintable(QStringLiteral("%1 ms without a word").arg(at.at(i) - at.at(i - 1))));
    for (int i = 2; i < at.size() - 1; ++i)
        QVERIFY2(at.at(i) - at.at(i - 1) >= 900, qPrintable(QStringLiteral("%1 ms between two").arg(at.at(i) - at.at(i - 1))));
    QVERIFY(!program->endOfFile());
}

void TestCaptureForwarding::commandFramesAndOtherTypesNeverGoUp()
{
    const QByteArray device = macBytes(kDeviceMac);
    const QByteArray client = L2Rig::clientMac();
    // The device stays silent: the only reply is the one sent below.
    QVERIFY(rig->setReply(kDeviceMac, -1));
    // A third process on the client's side puts command frames out on the adapter.
    LinkSocket third("zcli");
    QVERIFY(third.ok());
    QVERIFY(third.send(protocolFrame(device, client, kSetPasswd, int(kSetPasswdLen))));
    QVERIFY(third.send(protocolFrame(device, client, kSetNetInfo, int(kSetNetInfoLen))));
    // The peer sends command frames and frames of other types to the client.
    QVERIFY(rig->sendRaw(protocolFrame(client, device, kSetPasswd, int(kSetPasswdLen))));
    QVERIFY(rig->sendRaw(protocolFrame(client, device, kSetNetInfo, int(kSetNetInfoLen))));
    QByteArray ipv4 = protocolFrame(client, device, kAnnounce, 60);
    ipv4[12] = 0x08;
    ipv4[13] = 0x00;
    QVERIFY(rig->sendRaw(ipv4));
    QByteArray neighbour = protocolFrame(client, device, kAnnounce, 60);
    neighbour[13] = char(0x9B);
    QVERIFY(rig->sendRaw(neighbour));
    QVERIFY(rig->sendRaw(protocolFrame(client, device, 0xAA04, 60)));
    // Then what zarn reads: an announce and a command reply.
    QVERIFY(rig->announce(kDeviceMac, 0));
    QVERIFY(rig->sendRaw(protocolFrame(client, device, kCommandReply, 60)));

    QList<QByteArray> before;
    QVERIFY(program->waitFrame([](const QByteArray &f) { return isSubType(f, kCommandReply); }, 5000, &before));
    before += program->framesWithin(500);
    QCOMPARE(before.size(), 1);
    QVERIFY(isSubType(before.first(), kAnnounce));
}

void TestCaptureForwarding::framesDroppedAndCountedWhenZarnDoesNotRead()
{
    // Announces put out on the client's adapter are captured like received ones; the test reads
    // nothing while they come.
    LinkSocket flood("zcli");
    QVERIFY(flood.ok());
    const QByteArray announce = protocolFrame(QByteArray(6, '\xff'), L2Rig::clientMac(), kAnnounce, 200);
    const int sent = 20000;
    for (int i = 0; i < sent; ++i)
        QVERIFY(flood.send(announce));

    // The program answers at once all the same: its loop never waited on the full socket.
    const QByteArray command = protocolFrame(macBytes(kDeviceMac), kZeroMac, kSetPasswd, int(kSetPasswdLen));
    QVERIFY(program->send(31, command));
    uint16_t adapters = 0;
    uint8_t refusal = 0xFF;
    QVERIFY(program->waitSent(31, 5000, &adapters, &refusal));
    QCOMPARE(refusal, uint8_t(SEND_DONE));

    const int arrived = program->framesWithin(1500).size();
    QVERIFY2(program->dropped() > 0, qPrintable(QString::number(arrived)));
    QVERIFY2(quint64(arrived) + program->dropped() <= quint64(sent),
             qPrintable(QStringLiteral("%1 up, %2 dropped").arg(arrived).arg(program->dropped())));
    // Frames that come once zarn reads again go up.
    QVERIFY(flood.send(announce));
    QVERIFY(program->waitFrame([](const QByteArray &f) { return isSubType(f, kAnnounce); }, 5000));
}

QTEST_GUILESS_MAIN(TestCaptureForwarding)
#include "tst_captureforwarding.moc"
