// A send's deadline under a program that is stopped or slowed in the middle of it: zarn-capture
// built with its send points held on request (zarn-capture-testhook), two sending adapters (the two
// ends of a veth pair in the test's own namespace). An adapter the deadline has passed for gets
// nothing, a write that starts past the deadline is marked so in the answer (one that only ends
// past it is not: the frame may have gone out at its start), the answer carries the first write's
// start and the last one's end, and each request of a message is answered as soon as it is done. zarn's link logs what the answer knows.
#include "captureharness.h"
#include "l2rig.h"

#include "core/resultcode.h"
#include "devicemanage/capturelink.h"
#include "platform/captureprogram.h"
#include "support/capturelog.h"

#include <QProcess>
#include <QtTest>

#include <memory>

using namespace captureproto;

namespace {

const char kDeviceMac[] = "02:00:00:00:00:01";
const char *const kEnds[] = {"zdla", "zdlb"};

bool ip(const QString &args)
{
    return QProcess::execute(QStringLiteral("ip"), args.split(' ')) == 0;
}

// A change-password command to the device, holding the program as hold says ("hold before 0 700",
// see sendhook_hold.cpp), or not at all when hold is empty.
QByteArray command(const QByteArray &hold)
{
    QByteArray f = protocolFrame(macBytes(kDeviceMac), QByteArray(6, '\0'), kSetPasswd, int(kSetPasswdLen));
    f.replace(16, hold.size() + 1, hold + '\0');
    return f;
}

QByteArray request(uint32_t id, const QByteArray &frame, SendDeadline deadline)
{
    std::vector<uint8_t> m;
    appendSend(m, id, deadline, reinterpret_cast<const uint8_t *>(frame.constData()), size_t(frame.size()));
    return QByteArray(reinterpret_cast<const char *>(m.data()), int(m.size()));
}

// How many times frame (as requested, source zero) left through the adapters watched.
int timesOut(const std::vector<std::unique_ptr<LinkSocket>> &watch, const QByteArray &frame, int withinMs)
{
    int n = 0;
    for (const auto &socket : watch) {
        for (const QByteArray &f : socket->outgoingWithin(withinMs)) {
            if (f.size() >= frame.size() && f.mid(12, frame.size() - 12) == frame.mid(12))
                ++n;
        }
    }
    return n;
}

qint64 msBetween(SendClock::time_point from, SendClock::time_point to)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

} // namespace

class TestCaptureDeadline : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void deadlineHoldsPerAdapter_data();
    void deadlineHoldsPerAdapter();
    void eachRequestAnsweredWhenDone();
    void linkLogsWhatTheAnswerKnows_data();
    void linkLogsWhatTheAnswerKnows();

private:
    CaptureProgram *program = nullptr;
    std::vector<std::unique_ptr<LinkSocket>> watch;
};

void TestCaptureDeadline::init()
{
    const QString why = L2Rig::cannotRunReason();
    if (!why.isEmpty())
        QSKIP(qPrintable(why));
    QVERIFY(ip(QStringLiteral("link add %1 type veth peer name %2").arg(kEnds[0], kEnds[1])));
    for (const char *end : kEnds)
        QVERIFY(ip(QStringLiteral("link set %1 up").arg(end)));
    for (const char *end : kEnds) {
        watch.push_back(std::make_unique<LinkSocket>(end));
        QVERIFY(watch.back()->ok());
    }
    program = new CaptureProgram;
    CaptureStart how;
    how.program = QStringLiteral(ZARN_CAPTURE_TESTHOOK_PATH);
    QString error;
    QVERIFY2(program->start(how, &error), qPrintable(error));
    QList<AdapterReport> report;
    int failed = -1;
    QVERIFY(program->waitReady(10000, &report, &failed));
    QCOMPARE(failed, 0);
    int sending = 0;
    for (const AdapterReport &a : report)
        sending += a.sendOk ? 1 : 0;
    QCOMPARE(sending, 2);
}

void TestCaptureDeadline::cleanup()
{
    delete program;
    program = nullptr;
    watch.clear();
    QProcess::execute(QStringLiteral("ip"), {"link", "del", kEnds[0]});
}

void TestCaptureDeadline::deadlineHoldsPerAdapter_data()
{
    QTest::addColumn<QByteArray>("hold");
    QTest::addColumn<int>("adapters");  // that put it out
    QTest::addColumn<int>("marks");     // SentMarks of the answer
    QTest::addColumn<bool>("startsAfter"); // the first write started after the deadline
    QTest::addColumn<bool>("endsAfter");   // the last write ended after the deadline
    // The deadline is 300 ms after the hand-over; each hold is 700 ms.
    QTest::newRow("stopped between the look and the write")
        << QByteArray("hold before 0 700") << 1 << int(SENT_PAST_DEADLINE | SENT_CUT_SHORT) << true << true;
    QTest::newRow("first write blocks across the deadline")
        << QByteArray("hold in 0 700") << 1 << int(SENT_CUT_SHORT) << false << true;
    QTest::newRow("deadline passes between the adapters")
        << QByteArray("hold after 0 700") << 1 << int(SENT_CUT_SHORT) << false << false;
    // Out on the first adapter in time, on the second late: the answer spans both writes.
    QTest::newRow("second adapter stopped before its write")
        << QByteArray("hold before 1 700") << 2 << int(SENT_PAST_DEADLINE) << false << true;
    QTest::newRow("not held") << QByteArray() << 2 << 0 << false << false;
}

// Whatever holds the program, no adapter's write starts after it has seen the deadline pass; the
// answer marks a write that started after the deadline (not one that only ended after it), carries
// the first write's start and the last one's end, and tells an adapter that got nothing.
void TestCaptureDeadline::deadlineHoldsPerAdapter()
{
    QFETCH(QByteArray, hold);
    QFETCH(int, adapters);
    QFETCH(int, marks);
    QFETCH(bool, startsAfter);
    QFETCH(bool, endsAfter);
    const QByteArray frame = command(hold);
    const SendDeadline deadline = SendClock::now() + std::chrono::milliseconds(300);
    QVERIFY(program->sendMessage(request(5, frame, deadline)));
    SendAnswer answer;
    QVERIFY(program->waitAnswer(5, 5000, &answer));
    QCOMPARE(answer.refusal, uint8_t(SEND_DONE));
    QCOMPARE(int(answer.adapters), adapters);
    QCOMPARE(int(answer.marks), marks);
    // The first write's start and the last one's end, as the program read them, each on its side of
    // the deadline, the end after the start.
    const qint64 startMs = msBetween(deadline, answer.writeStart);
    const qint64 endMs = msBetween(deadline, answer.writeEnd);
    QVERIFY2(startsAfter ? answer.writeStart > deadline : answer.writeStart <= deadline,
             qPrintable(QString::number(startMs)));
    QVERIFY2(endsAfter ? answer.writeEnd > deadline : answer.writeEnd <= deadline, qPrintable(QString::number(endMs)));
    QVERIFY(answer.writeStart <= answer.writeEnd);
    QCOMPARE(timesOut(watch, frame, 300), adapters);
    QCOMPARE(program->waitNotice("the frame was not sent: its deadline passed", 500), (marks & SENT_CUT_SHORT) != 0);
}

// A message of two requests, the second held 800 ms before its write: the first one's answer comes
// up before that write, not with the second's.
void TestCaptureDeadline::eachRequestAnsweredWhenDone()
{
    const SendDeadline deadline = SendClock::now() + std::chrono::seconds(5);
    QVERIFY(program->sendMessage(request(1, command(QByteArray()), deadline)
                                 + request(2, command("hold before 0 800"), deadline)));
    SendAnswer first, second;
    QVERIFY(program->waitAnswer(1, 5000, &first));
    const SendClock::time_point firstRead = SendClock::now();
    QVERIFY(program->waitAnswer(2, 5000, &second));
    QCOMPARE(first.adapters, uint16_t(2));
    QCOMPARE(second.adapters, uint16_t(2));
    QCOMPARE(second.marks, uint8_t(0));
    QVERIFY2(firstRead < second.writeEnd, qPrintable(QString::number(msBetween(second.writeEnd, firstRead))));
}

void TestCaptureDeadline::linkLogsWhatTheAnswerKnows_data()
{
    QTest::addColumn<QByteArray>("hold");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("line"); // a pattern of the line that tells the write
    const auto between = [](int adapters) {
        return QStringLiteral("written between [0-9:]{8}\\.[0-9]{3} \\(before its deadline\\) and "
                              "[0-9:]{8}\\.[0-9]{3}, on %1 adapters$")
            .arg(adapters);
    };
    // The link's deadline is 1 s after the hand-over, its wait for the answer 0.5 s longer.
    QTest::newRow("write blocks across the deadline") << QByteArray("hold in 0 1200") << int(RC_OK)
                                                      << "Layer-2 frame " + between(1);
    // Out on the first adapter in time: not late, though the second adapter's write started late.
    QTest::newRow("second adapter stopped before its write") << QByteArray("hold before 1 1200") << int(RC_OK)
                                                             << "Layer-2 frame " + between(2);
    QTest::newRow("write blocks across the deadline, answered after the wait")
        << QByteArray("hold in 0 2200") << int(RC_CAPTURE_SILENT)
        << "Layer-2 change-password frame to 02:00:00:00:00:01 given up on, answered [0-9.]+ s after it was handed "
           "over: " + between(1);
    QTest::newRow("stopped before its write") << QByteArray("hold before 0 1200") << int(RC_OK)
                                              << "Layer-2 frame sent late: its write started [1-9][0-9]* ms past its "
                                                 "deadline, on 1 adapters$";
}

// zarn's link over the program: a write that blocked across the deadline is not told as late, but
// with the two times between which it went out; one that started past the deadline is late.
void TestCaptureDeadline::linkLogsWhatTheAnswerKnows()
{
    QFETCH(QByteArray, hold);
    QFETCH(int, result);
    QFETCH(QString, line);
    CaptureLog log;
    platform::setCaptureProgramForTests(ZARN_CAPTURE_TESTHOOK_PATH);
    CCaptureLink link;
    QCOMPARE(link.start(), 0);
    const QByteArray frame = command(hold);
    QCOMPARE(link.send(std::vector<uint8_t>(frame.begin(), frame.end())), result);
    const QRegularExpression pattern(line);
    QTRY_COMPARE_WITH_TIMEOUT(log.lines().filter(pattern).size(), 1, 3000);
    QVERIFY2(result != RC_OK || log.lines().filter("not confirmed").isEmpty(), qPrintable(log.all()));
    if (line.contains(QLatin1String("written between")))
        QCOMPARE(log.lines().filter(QRegularExpression("sent late|ms after its deadline")).size(), 0);
    link.stop();
    platform::setCaptureProgramForTests(std::string());
}

QTEST_MAIN(TestCaptureDeadline)
#include "tst_capturedeadline.moc"
