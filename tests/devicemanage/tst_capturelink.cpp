// The link when the program misbehaves: one that never reports its adapters is given 10 s and then
// taken down, one that ends at once fails the start at once; either way the log says why and nothing
// is left running. What it reads is kept within bounds, sends keep the program's pace, and a send
// that is not answered, or that no program takes, is never told as done.
#include "core/boost_logger.h"
#include "core/resultcode.h"
#include "devicemanage/capturelink.h"
#include "platform/captureprogram.h"

#include "support/capturelog.h"
#include "support/capturetest.h"

#include <QDateTime>
#include <QDir>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <future>
#include <thread>

namespace {

// A set-password frame to a single station, as the device manager builds it.
std::vector<uint8_t> commandFrame()
{
    std::vector<uint8_t> frame(104, 0);
    const uint8_t head[] = {0x02, 0, 0, 0, 0, 0x31, 0, 0, 0, 0, 0, 0, 0x8a, 0x9a, 0xaa, 0x03};
    std::copy(std::begin(head), std::end(head), frame.begin());
    return frame;
}

int64_t msSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
}

// The numbers at the end of the lines that contain text.
QList<qint64> countsIn(const QStringList &lines, const QString &text)
{
    QList<qint64> out;
    for (const QString &line : lines.filter(text))
        out << line.section(' ', -1).toLongLong();
    return out;
}

// A line of the file log: when it was made (microseconds), the bytes it took in the file (with its
// line end) and its text past the logger's marks.
struct FileLine {
    qint64 us = 0;
    qint64 bytes = 0;
    QString text;
};

// The lines of the file log in folder that the link wrote ("[devicemanage/capturelink.cpp:..."), in
// file order.
QList<FileLine> linkLines(const QString &folder)
{
    QList<FileLine> out;
    QDir dir(folder);
    for (const QString &name : dir.entryList({QStringLiteral("*.log")}, QDir::Files, QDir::Name)) {
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &raw : f.readAll().split('\n')) {
            const QString line = QString::fromUtf8(raw);
            const int place = line.indexOf(QLatin1String("] [devicemanage/capturelink.cpp:"));
            if (place < 0)
                continue;
            FileLine l;
            // "[2026-12-16 14:19:27.123456]..."
            const QDateTime at = QDateTime::fromString(line.mid(1, 19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            l.us = at.toMSecsSinceEpoch() * 1000 + line.mid(21, 6).toLongLong();
            l.bytes = raw.size() + 1;
            l.text = line.mid(line.indexOf(QLatin1String("] "), place + 2) + 2);
            out << l;
        }
    }
    std::stable_sort(out.begin(), out.end(), [](const FileLine &a, const FileLine &b) { return a.us < b.us; });
    return out;
}

// The most of what lines add up to (by what) within any stretch of the log of 3/4 s: the log's time
// is read a moment after the budget's, later still on a busy machine, so a second by the log's times
// may hold lines of two of the budget's.
template <typename Measure>
qint64 mostInAStretch(const QList<FileLine> &lines, Measure what)
{
    qint64 most = 0;
    for (int i = 0; i < lines.size(); ++i) {
        qint64 sum = 0;
        for (int j = i; j < lines.size() && lines[j].us - lines[i].us < 750000; ++j)
            sum += what(lines[j]);
        most = std::max(most, sum);
    }
    return most;
}

} // namespace

class TestCaptureLink : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

    // Starts link with the stand-in program doing behaviour ("notices 200").
    bool startStandIn(CCaptureLink &link, const QString &behaviour)
    {
        return useCaptureStandIn(m_dir.path() + "/" + QTest::currentTestFunction(), behaviour) && link.start() == 0;
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    void cleanupTestCase() { platform::setCaptureProgramForTests(std::string()); }

    void startFails_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<int>("minMs");
        QTest::addColumn<int>("maxMs");
        // Reports something else and waits: the start gives up after its 10 s.
        QTest::newRow("never reports") << QStringLiteral(ZARN_FDLISTER)
                                       << "the capture program did not report its adapters within 10 s" << 9500 << 14000;
        QTest::newRow("ends at once") << QStringLiteral("/bin/true")
                                      << "the capture program ended before it reported its adapters" << 0 << 3000;
    }
    void startFails()
    {
        QFETCH(QString, program);
        QFETCH(QString, reason);
        QFETCH(int, minMs);
        QFETCH(int, maxMs);
        const QString copy = m_dir.path() + "/" + QTest::currentDataTag() + "/zarn-capture";
        QVERIFY(QDir().mkpath(QFileInfo(copy).path()));
        QVERIFY(QFile::copy(program, copy));
        platform::setCaptureProgramForTests(QFile::encodeName(copy).toStdString());

        CaptureLog log;
        CCaptureLink link;
        const auto t0 = std::chrono::steady_clock::now();
        QCOMPARE(link.start(), int(RC_CLIENT));
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
        QVERIFY2(ms >= minMs && ms <= maxMs, qPrintable(QString::number(ms)));
        QCOMPARE(log.lines().filter("Capture not started: " + reason).size(), 1);
        QVERIFY(!link.running());
        QCOMPARE(link.programPid(), pid_t(-1));
        QCOMPARE(link.send(std::vector<uint8_t>(128, 0)), int(RC_NO_CAPTURE));
    }

    // 1000 adapters reported at start: 256 names kept, the rest counted in one line.
    void adapterReportBounded()
    {
        CaptureLog log;
        CCaptureLink link;
        QVERIFY(startStandIn(link, "adapters 1000"));
        const QStringList open = log.lines().filter("Adapters open: capture on [");
        QCOMPARE(open.size(), 1);
        const QString from = QStringLiteral("capture on [");
        const int at = open.at(0).indexOf(from) + from.size();
        const QString captured = open.at(0).mid(at, open.at(0).indexOf(']', at) - at);
        QCOMPARE(captured.split(' ').size(), int(CCaptureLink::kAdapterRecords));
        QVERIFY(captured.endsWith(" standin255"));
        QCOMPARE(log.lines().filter("Capture program reported 1000 adapters; the first 256 were kept, 744 left out").size(), 1);
        link.stop();
    }

    // Short lines from the program: as many a second as the byte budget holds with the log's own part
    // of each line charged (six of these), one line says how many were held back, and every line is
    // either logged or counted.
    void programLinesBounded()
    {
        CaptureLog log;
        CCaptureLink link;
        QVERIFY(startStandIn(link, "notices 200"));
        const QString held = QStringLiteral("Capture program lines held back (over 1024 bytes a second): ");
        const auto accounted = [&] {
            qint64 n = log.lines().filter("Capture program: notice ").size();
            for (qint64 c : countsIn(log.lines(), held))
                n += c;
            return n;
        };
        QTRY_COMPARE_WITH_TIMEOUT(accounted(), qint64(200), 10000);
        const int shown = log.lines().filter("Capture program: notice ").size();
        // Sent in one burst, they may straddle two seconds at most.
        QVERIFY2(shown >= 6 && shown <= 12, qPrintable(QString::number(shown)));
        QVERIFY(countsIn(log.lines(), held).size() <= 2);
        link.stop();
    }

    // Lines held back in the link's last second are counted when it ends, not lost with it.
    void heldCountToldAtTheEnd()
    {
        CaptureLog log;
        CCaptureLink link;
        QVERIFY(startStandIn(link, "notices 200"));
        QTRY_VERIFY_WITH_TIMEOUT(!log.lines().filter("Capture program: notice 199").isEmpty()
                                     || !countsIn(log.lines(), "lines held back").isEmpty(),
                                 10000);
        QTest::qWait(200);
        link.stop();
        qint64 n = log.lines().filter("Capture program: notice ").size();
        for (qint64 c : countsIn(log.lines(), "Capture program lines held back (over 1024 bytes a second): "))
            n += c;
        QCOMPARE(n, qint64(200));
    }

    // What the program's lines add to the log file, measured in the file: in any second at most the
    // byte budget (the log's own part of a line, charged at 128 bytes, may take a few bytes more; the
    // log's times are looked at in stretches of 3/4 s, see mostInAStretch),
    // whatever the program sends: notices of 64 KB, adapter records with texts as long as the real
    // program writes, both, messages of one byte that cannot be read, or a flood that alternates with
    // silence (the silence and the answering again are program lines too). The lines that count what
    // was held back stand outside it: two a second at most, each text at most 128 bytes.
    void programNoticeBytesBounded_data()
    {
        QTest::addColumn<QString>("behaviour");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<int>("records"); // a second at least, logged or counted (-1: not counted)
        QTest::addColumn<QString>("seen"); // a line that must be there
        QTest::newRow("notices") << "noticeflood 10" << 10 << 50 << "Capture program: a";
        QTest::newRow("adapter records") << "adapterflood 5" << 5 << 50 << "Capture on nnn";
        QTest::newRow("notices and adapter records") << "mixedflood 5" << 5 << 50 << "Capture on nnn";
        // Lines of a few dozen bytes, whose cost is mostly what the log writes in front of them.
        QTest::newRow("short adapter records") << "shortflood 5" << 5 << 50
                                               << "Capture on nnnnnnnn came up, layer-2 commands not: ssss";
        QTest::newRow("messages of one byte") << "bytes 5" << 5 << -1
                                              << "Capture program message unreadable (1 bytes), dropped";
        QTest::newRow("silence and answers") << "blinks 2" << 17 << -1 << "Capture program answers again after ";
    }
    void programNoticeBytesBounded()
    {
        QFETCH(QString, behaviour);
        QFETCH(int, seconds);
        QFETCH(int, records);
        QFETCH(QString, seen);
        const QString folder = m_dir.path() + "/log-" + QTest::currentDataTag();
        auto *logger = new boost_logger(folder.toStdString());
        logger->init();
        logger->set_level(0);
        gLogger = logger;
        CCaptureLink link;
        const auto t0 = std::chrono::steady_clock::now();
        QVERIFY(startStandIn(link, behaviour));
        // The flood, and the count line of its last second.
        QTest::qWait(int(seconds * 1000 + 1500 - msSince(t0)));
        const int64_t flood = msSince(t0);
        link.stop();
        gLogger = nullptr;
        logger->stop();
        delete logger;

        const auto isCount = [](const FileLine &l) {
            return l.text.startsWith(QLatin1String("Capture program lines held back"))
                || l.text.startsWith(QLatin1String("Capture program answered sends"));
        };
        // The link's own lines (its start and stop) are not the program's.
        const auto isOwn = [](const FileLine &l) {
            return l.text.startsWith(QLatin1String("Adapters open: ")) || l.text.startsWith(QLatin1String("Capture program stopped: "));
        };
        QList<FileLine> program, counts;
        qint64 accounted = 0;
        for (const FileLine &l : linkLines(folder)) {
            if (isOwn(l))
                continue;
            (isCount(l) ? counts : program) << l;
            accounted += isCount(l) ? l.text.section(' ', -1).toLongLong() : 1;
        }
        QVERIFY2(std::any_of(program.begin(), program.end(), [&](const FileLine &l) { return l.text.startsWith(seen); }),
                 qPrintable(seen));
        // The log's part of a line is a few bytes more than the 128 charged for it in this test's
        // process: 1/16 more at most.
        const qint64 most = CCaptureLink::kNoticeBytesPerSecond * 17 / 16;
        const qint64 bytes = mostInAStretch(program, [](const FileLine &l) { return l.bytes; });
        qint64 total = 0;
        for (const FileLine &l : program)
            total += l.bytes;
        qInfo("program lines: %lld bytes, at most %lld within 3/4 s", total, bytes);
        QVERIFY2(bytes <= most, qPrintable(QString::number(bytes)));
        QVERIFY2(total <= (flood / 1000 + 1) * most, qPrintable(QString::number(total)));
        const qint64 countsAtOnce = mostInAStretch(counts, [](const FileLine &) { return 1; });
        QVERIFY2(countsAtOnce <= 2, qPrintable(QString::number(countsAtOnce)));
        for (const FileLine &l : counts)
            QVERIFY2(l.text.toUtf8().size() <= 128, qPrintable(l.text));
        // A hundred a second, the stand-in's own pace, give or take its sleeps.
        if (records > 0)
            QVERIFY2(accounted >= seconds * records, qPrintable(QString::number(accounted)));
    }

    // Texts longer than the real program writes (a record may carry 64 KB) are logged only as far as
    // the log's budget for them: an adapter's name 64 bytes, each of its texts 1,024, and every line
    // 1,024 with the log's part of it (128).
    void programTextsCut_data()
    {
        QTest::addColumn<QString>("behaviour");
        QTest::addColumn<QString>("line");   // a pattern of the logged line, its texts captured
        QTest::addColumn<QList<int>>("most"); // the longest each captured text may be
        QTest::newRow("notices") << "bignotices 3" << "Capture program: ([a-z]+)$"
                                 << QList<int>{int(CCaptureLink::kNoticeBytesPerSecond - CCaptureLink::kLineOverhead) - 17};
        QTest::newRow("adapter") << "bigadapter"
                                 << "Capture on (n+) came up, layer-2 commands not: (s+)$"
                                 << QList<int>{64, int(CCaptureLink::kNoticeBytesPerSecond - CCaptureLink::kLineOverhead) - 11 - 64 - 32};
    }
    void programTextsCut()
    {
        QFETCH(QString, behaviour);
        QFETCH(QString, line);
        QFETCH(QList<int>, most);
        CaptureLog log;
        CCaptureLink link;
        QVERIFY(startStandIn(link, behaviour));
        const QRegularExpression pattern(line);
        QTRY_VERIFY_WITH_TIMEOUT(!log.lines().filter(pattern).isEmpty(), 10000);
        QTest::qWait(300);
        const QStringList lines = log.lines().filter(pattern);
        for (const QString &l : lines) {
            const QRegularExpressionMatch m = pattern.match(l);
            for (int i = 0; i < most.size(); ++i)
                QCOMPARE(m.captured(i + 1).size(), most[i]);
        }
        for (const QString &l : log.lines())
            QVERIFY2(l.size() <= 4096 + 200, qPrintable(QString::number(l.size())));
        link.stop();
    }

    // Answers to sends this side never made are counted and told in one line for the burst.
    void unaskedAnswersTold()
    {
        CaptureLog log;
        CCaptureLink link;
        QVERIFY(startStandIn(link, "unasked 100"));
        const QString line = QStringLiteral("Capture program answered sends this client never made: ");
        QTRY_VERIFY_WITH_TIMEOUT(!countsIn(log.lines(), line).isEmpty(), 10000);
        QTest::qWait(1500);
        QCOMPARE(countsIn(log.lines(), line), QList<qint64>{100});
        // The link's own sends are still answered.
        QCOMPARE(link.send(commandFrame()), 0);
        link.stop();
    }

    // A program that takes a send and never answers: the send fails once its deadline and the grace
    // after it are over, never "done", and as the program's silence, not as a refusal.
    void unansweredSendFails()
    {
        CaptureLog log;
        CCaptureLink link;
        QVERIFY(startStandIn(link, "silent"));
        const auto t0 = std::chrono::steady_clock::now();
        QCOMPARE(link.send(commandFrame()), int(RC_CAPTURE_SILENT));
        QVERIFY2(msSince(t0) >= 1400 && msSince(t0) < 2500, qPrintable(QString::number(msSince(t0))));
        QCOMPARE(log.lines()
                     .filter("Layer-2 frame not confirmed: the capture program did not answer by its deadline; "
                             "should it turn out to have gone out, that is told")
                     .size(),
                 1);
        link.stop();
    }

    // The answer to a send given up on comes later: the log says what became of it, and one that
    // went out (put out before the deadline and its answer held up, or written after the deadline by
    // a program stopped before its write) is kept for the operator with its command and device.
    void lateAnswerTold_data()
    {
        QTest::addColumn<QString>("behaviour");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<int>("lateSends");
        QTest::newRow("taken after its deadline") << "slow 2500" << "expired, not sent" << 0;
        QTest::newRow("put out, answered late") << "answerslate 2500" << "went out at [0-9:]+, before its deadline, on 1 adapters$" << 1;
        QTest::newRow("written past its deadline") << "writeslate 2500" << "went out at [0-9:]+, [1-9][0-9]* ms after its deadline, on 1 adapters$" << 1;
    }
    void lateAnswerTold()
    {
        QFETCH(QString, behaviour);
        QFETCH(QString, outcome);
        QFETCH(int, lateSends);
        CaptureLog log;
        CCaptureLink link;
        QVERIFY(startStandIn(link, behaviour));
        QCOMPARE(link.send(commandFrame()), int(RC_CAPTURE_SILENT));
        const QString given = QStringLiteral("Layer-2 change-password frame to 02:00:00:00:00:31 given up on, answered ");
        QTRY_COMPARE_WITH_TIMEOUT(log.lines().filter(given).size(), 1, 5000);
        const QString line = log.lines().filter(given).first();
        QVERIFY2(line.contains(QRegularExpression(" s after it was handed over: " + outcome)), qPrintable(line));
        QCOMPARE(link.lateSends(), uint64_t(lateSends));
        const std::vector<CCaptureLink::LateSend> late = link.lateSendsAfter(0);
        QCOMPARE(int(late.size()), lateSends);
        for (const CCaptureLink::LateSend &l : late) {
            QCOMPARE(l.number, uint64_t(1));
            QCOMPARE(l.command, uint16_t(0xAA03));
            QCOMPARE(QString::fromStdString(l.device), QStringLiteral("02:00:00:00:00:31"));
        }
        // Expected, so not a stranger's answer.
        QTest::qWait(1200);
        QCOMPARE(log.lines().filter("answered sends this client never made").size(), 0);
        link.stop();
    }

    // A write that ends past the deadline while the link still waits (within the grace after it): the
    // command went out and is told as sent, and the log says it was late.
    void lateWriteWithinTheWaitIsSent()
    {
        CaptureLog log;
        CCaptureLink link;
        QVERIFY(startStandIn(link, "writeslate 1200"));
        QCOMPARE(link.send(commandFrame()), 0);
        const QStringList late = log.lines().filter(
            QRegularExpression("Layer-2 frame sent late: its write started [1-9][0-9]* ms past its deadline, on 1 adapters$"));
        QVERIFY2(late.size() == 1, qPrintable(log.all()));
        QCOMPARE(log.lines().filter("not confirmed").size(), 0);
        QCOMPARE(link.lateSends(), uint64_t(0));
        link.stop();
    }

    // An answer is checked before it is believed: one that names more adapters than the program
    // reported, whose write's times are not in order between the hand-over and its reading, that was
    // put out without them, or that answers a send answered already, is logged as unreadable and
    // changes nothing: the send it names is not confirmed by it, and nothing is counted or told to
    // the operator as a late send.
    void answersNotBelieved_data()
    {
        QTest::addColumn<QString>("behaviour");
        QTest::addColumn<int>("result"); // of each of two sends
        QTest::addColumn<QString>("fault");
        QTest::newRow("more adapters than reported") << "overclaims" << int(RC_CAPTURE_SILENT)
                                                     << "it names 2 adapters, 1 reported";
        QTest::newRow("a write in the future") << "future" << int(RC_CAPTURE_SILENT)
                                               << "its write's times are not between the hand-over and now";
        QTest::newRow("a send answered twice") << "twice" << int(RC_OK) << "request 1 is not awaited";
        QTest::newRow("both times before the hand-over") << "pastwrite" << int(RC_CAPTURE_SILENT)
                                                         << "its write's times are not between the hand-over and now";
        QTest::newRow("an end before its start") << "backwards" << int(RC_CAPTURE_SILENT)
                                                 << "its write's times are not between the hand-over and now";
        QTest::newRow("put out without times") << "untimed" << int(RC_CAPTURE_SILENT) << "no time for its write";
    }
    void answersNotBelieved()
    {
        QFETCH(QString, behaviour);
        QFETCH(int, result);
        QFETCH(QString, fault);
        CaptureLog log;
        CCaptureLink link;
        QVERIFY(startStandIn(link, behaviour));
        QCOMPARE(link.send(commandFrame()), result);
        QCOMPARE(link.send(commandFrame()), result);
        QTest::qWait(1500);
        const QString line = "Capture program answer unreadable (" + fault + "), dropped";
        QVERIFY2(!log.lines().filter(line).isEmpty(), qPrintable(log.all()));
        QCOMPARE(link.lateSends(), uint64_t(0));
        QCOMPARE(log.lines().filter("went out").size(), 0);
        QCOMPARE(log.lines().filter("Capture program answered sends").size(), 0);
        link.stop();
    }

    // An adapter that came up after the start sends too: an answer that names it as well as the first
    // is believed, and the command is done.
    void adapterThatCameUpCounts()
    {
        CaptureLog log;
        CCaptureLink link;
        QVERIFY(startStandIn(link, "secondadapter"));
        QTRY_COMPARE_WITH_TIMEOUT(log.lines().filter("Capture on standin1 came up, layer-2 commands on it too").size(), 1,
                                  5000);
        QCOMPARE(link.send(commandFrame()), 0);
        QTest::qWait(200);
        QVERIFY2(log.lines().filter("unreadable").isEmpty(), qPrintable(log.all()));
        link.stop();
    }

    // Sends heaped up at once: the first ten go, then two a second, so the program (which holds the
    // same pace) refuses none; those whose turn would come later than the limit are not sent.
    void sendsKeepThePace()
    {
        CaptureLog log;
        CCaptureLink link;
        QVERIFY(startStandIn(link, "paced"));
        constexpr int kSends = 24;
        std::vector<std::future<int>> sends;
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < kSends; ++i)
            sends.push_back(std::async(std::launch::async, [&link] { return link.send(commandFrame()); }));
        int done = 0, heldBack = 0;
        for (std::future<int> &f : sends) {
            const int r = f.get();
            QVERIFY2(r == RC_OK || r == RC_L2_PACE, qPrintable(QString::number(r)));
            (r == RC_OK ? done : heldBack)++;
        }
        const int64_t ms = msSince(t0);
        QCOMPARE(log.lines().filter("over the pace of one program").size(), 0);
        // 10 at once and 2 a second over the 5 s limit: about 20 go, the rest are held back.
        QVERIFY2(done >= 18 && done <= 21, qPrintable(QString::number(done)));
        QCOMPARE(heldBack, kSends - done);
        QCOMPARE(log.lines().filter("Layer-2 frame not sent: held back by the pace of the capture program for 5 s").size(),
                 heldBack);
        QVERIFY2(ms >= 4500 && ms < 8000, qPrintable(QString::number(ms)));
        link.stop();
    }

    // A program whose process is there but that sends nothing (mute after its report, or stopped by
    // a signal): within 8 s the link takes it as stopped and hands it no send; once it speaks again
    // the link runs on, and the log says so once.
    void silentProgramStopsTheLink_data()
    {
        QTest::addColumn<QString>("behaviour");
        QTest::addColumn<bool>("signalled");
        QTest::newRow("mute after its report") << "mute" << false;
        QTest::newRow("stopped by a signal") << "serve" << true;
    }
    void silentProgramStopsTheLink()
    {
        QFETCH(QString, behaviour);
        QFETCH(bool, signalled);
        CaptureLog log;
        CCaptureLink link;
        QVERIFY(useCaptureStandIn(m_dir.path() + "/silent-" + QTest::currentDataTag(), behaviour));
        auto t0 = std::chrono::steady_clock::now();
        QCOMPARE(link.start(), 0);
        QTest::qWait(2500);
        QVERIFY(!link.silent());
        if (signalled) {
            QCOMPARE(::kill(link.programPid(), SIGSTOP), 0);
            t0 = std::chrono::steady_clock::now();
        }
        // Told within 8 s, and not before the program could have said that it runs.
        QTRY_VERIFY_WITH_TIMEOUT(link.silent(), 10000);
        QVERIFY2(msSince(t0) >= 4500 && msSince(t0) <= 8000, qPrintable(QString::number(msSince(t0))));
        QVERIFY(link.running());
        QCOMPARE(::kill(link.programPid(), 0), 0);
        QCOMPARE(log.lines().filter("Capture program silent for ").size(), 1);

        const auto t1 = std::chrono::steady_clock::now();
        QCOMPARE(link.send(commandFrame()), int(RC_CAPTURE_STALLED));
        QVERIFY(msSince(t1) < 500);
        QCOMPARE(log.lines().filter("Layer-2 frame not sent: the capture program has not answered for 6 s or more").size(), 1);
        if (signalled) {
            QCOMPARE(::kill(link.programPid(), SIGCONT), 0);
            QTRY_VERIFY_WITH_TIMEOUT(!link.silent(), 5000);
            QCOMPARE(link.send(commandFrame()), 0);
            QTest::qWait(2500);
            QCOMPARE(log.lines().filter("Capture program answers again after ").size(), 1);
        }
        link.stop();
    }

    // A program that ended: the link says it has stopped, and a send is not attempted.
    void endedProgramStopsTheLink()
    {
        CaptureLog log;
        CCaptureLink link;
        QVERIFY(startStandIn(link, "serve"));
        QVERIFY(link.running());
        QCOMPARE(link.send(commandFrame()), 0);
        QCOMPARE(::kill(link.programPid(), SIGKILL), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!link.running(), 5000);
        QCOMPARE(link.send(commandFrame()), int(RC_NO_CAPTURE));
        QCOMPARE(log.lines().filter("Layer-2 frame not sent: the capture program is not running").size(), 1);
        link.stop();
    }
};

QTEST_GUILESS_MAIN(TestCaptureLink)
#include "tst_capturelink.moc"
