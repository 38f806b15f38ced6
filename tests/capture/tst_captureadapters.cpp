// Adapters that change under zarn-capture: one that goes away and comes back, and one that comes
// up later, are each told once and captured; an adapter whose capture or send socket cannot be
// set up is told and left out.
#include "captureharness.h"
#include "l2rig.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <net/if.h>
#include <unistd.h>

using namespace captureproto;

namespace {

const char kDeviceMac[] = "02:00:00:00:00:01";

// Socket filters are charged to the option memory of their socket; below their size the kernel
// refuses them and libpcap quietly filters in user space instead. The limit belongs to the test's
// own network namespace.
const char kOptmemMax[] = "/proc/sys/net/core/optmem_max";

QByteArray readOptmem()
{
    QFile f(kOptmemMax);
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray();
}

bool writeOptmem(const QByteArray &value)
{
    QFile f(kOptmemMax);
    return f.open(QIODevice::WriteOnly) && f.write(value + '\n') > 0;
}

bool ip(const QString &args)
{
    return QProcess::execute(QStringLiteral("ip"), args.split(' ')) == 0;
}

bool isAnnounce(const QByteArray &f)
{
    return subTypeOf(reinterpret_cast<const uint8_t *>(f.constData()), size_t(f.size())) == kAnnounce;
}

// The packet sockets of pid bound to an interface (its captures): inode -> interface index.
QMap<QString, unsigned> capturesOf(pid_t pid)
{
    QMap<QString, unsigned> indexOfInode;
    QFile packet(QStringLiteral("/proc/%1/net/packet").arg(pid));
    if (!packet.open(QIODevice::ReadOnly))
        return {};
    const QList<QByteArray> lines = packet.readAll().split('\n');
    for (int i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> cols = lines[i].simplified().split(' ');
        if (cols.size() >= 9 && cols[4].toUInt() != 0)
            indexOfInode.insert(QString::fromLatin1(cols.last()), cols[4].toUInt());
    }
    return indexOfInode;
}

// The bytes of the capture ring the kernel maps into pid for each adapter it captures: the
// mapping of each packet socket bound to an interface.
QMap<QString, qint64> ringBytesOf(pid_t pid)
{
    const QMap<QString, unsigned> indexOfInode = capturesOf(pid);
    QMap<QString, qint64> out;
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!maps.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const QList<QByteArray> cols = line.simplified().split(' ');
        if (cols.size() < 6 || !cols[5].startsWith("socket:["))
            continue;
        const QString inode = QString::fromLatin1(cols[5].mid(8, cols[5].size() - 9));
        if (!indexOfInode.contains(inode))
            continue;
        const QList<QByteArray> range = cols[0].split('-');
        char name[IF_NAMESIZE] = {0};
        if (range.size() == 2 && ::if_indextoname(indexOfInode.value(inode), name))
            out[QString::fromLatin1(name)] += range[1].toLongLong(nullptr, 16) - range[0].toLongLong(nullptr, 16);
    }
    return out;
}

// Whether pid captures on every interface of indexes (all true) or on none of them (all false),
// within ms.
bool capturesWithin(pid_t pid, const QList<unsigned> &indexes, bool all, int ms)
{
    QElapsedTimer t;
    t.start();
    for (;;) {
        const QList<unsigned> held = capturesOf(pid).values();
        bool done = true;
        for (unsigned index : indexes)
            done = done && held.contains(index) == all;
        if (done)
            return true;
        if (t.elapsed() > ms)
            return false;
        ::usleep(5 * 1000);
    }
}

// The program's heap and other private memory, in KiB (RssAnon of its status).
qint64 anonKiBOf(pid_t pid)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith("RssAnon:"))
            return line.mid(8).simplified().split(' ').value(0).toLongLong();
    }
    return -1;
}

bool ipBatch(const QStringList &commands)
{
    QProcess p;
    p.start(QStringLiteral("ip"), {"-batch", "-"});
    if (!p.waitForStarted())
        return false;
    p.write(commands.join('\n').toLatin1() + '\n');
    p.closeWriteChannel();
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QStringList describe(const QList<AdapterReport> &reports)
{
    QStringList out;
    for (const AdapterReport &a : reports)
        out << QStringLiteral("%1 event %2 (%3)").arg(QString::fromStdString(a.name)).arg(a.event).arg(QString::fromStdString(a.captureText));
    return out;
}

} // namespace

class TestCaptureAdapters : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void adapterThatComesBackIsToldAndCaptured_data();
    void adapterThatComesBackIsToldAndCaptured();
    void adapterBroughtUpLaterIsToldOnceAndCaptured();
    void startsWithNothingToCaptureThenTakesTheFirstAdapter();
    void sendSocketWithoutItsFilterIsLeftOut();
    void captureThatCannotOpenCountsAsFailed();
    void captureTheKernelCannotFilterCountsAsFailed();
    void laterAdapterTheKernelCannotFilterIsLeftOut();
    void largeRingsForEightAdaptersOnly();
    void reportsWaitingForZarnStayBounded();

private:
    bool startProgram(const CaptureStart &how, int expectFailed);

    L2Rig *rig = nullptr;
    CaptureProgram *program = nullptr;
    QList<AdapterReport> firstReport;
    QByteArray optmem; // the namespace's limit, to put back
    QStringList made;  // interfaces a test made, to delete
};

void TestCaptureAdapters::init()
{
    const QString why = L2Rig::cannotRunReason();
    if (!why.isEmpty())
        QSKIP(qPrintable(why));
    rig = new L2Rig;
    program = new CaptureProgram;
    QString error;
    QVERIFY2(rig->start(&error), qPrintable(error));
    QVERIFY(rig->addDevice({kDeviceMac, "10.0.0.1", "SN1", "M1", "sw1", "", ""}));
}

void TestCaptureAdapters::cleanup()
{
    delete program;
    program = nullptr;
    delete rig;
    rig = nullptr;
    QProcess::execute(QStringLiteral("ip"), {"link", "del", "zcl2"});
    for (const QString &name : made)
        QProcess::execute(QStringLiteral("ip"), {"link", "del", name});
    made.clear();
    if (!optmem.isEmpty())
        writeOptmem(optmem);
    optmem.clear();
}

bool TestCaptureAdapters::startProgram(const CaptureStart &how, int expectFailed)
{
    QString error;
    if (!program->start(how, &error)) {
        qWarning("%s", qPrintable(error));
        return false;
    }
    int failed = -1;
    if (!program->waitReady(10000, &firstReport, &failed)) {
        qWarning("no first report");
        return false;
    }
    if (failed != expectFailed) {
        qWarning("%d failed captures: %s", failed, qPrintable(describe(firstReport).join("; ")));
        return false;
    }
    return true;
}

void TestCaptureAdapters::adapterThatComesBackIsToldAndCaptured_data()
{
    QTest::addColumn<bool>("recreate");
    // A USB adapter replugged, a bridge made again: a new interface under the old name.
    QTest::newRow("deleted and made again under its name") << true;
    QTest::newRow("down and up") << false;
}

void TestCaptureAdapters::adapterThatComesBackIsToldAndCaptured()
{
    QFETCH(bool, recreate);
    QVERIFY(startProgram(CaptureStart(), 0));

    if (recreate) {
        rig->stop(); // the device's namespace goes, and with it both ends of the pair
        QString error;
        QVERIFY2(rig->start(&error), qPrintable(error));
        QVERIFY(rig->addDevice({kDeviceMac, "10.0.0.1", "SN1", "M1", "sw1", "", ""}));
    } else {
        QVERIFY(ip("link set zcli down"));
        QVERIFY(ip("link set zcli up"));
    }

    AdapterReport ended;
    QVERIFY(program->waitAdapter(ADAPTER_ENDED, "zcli", 10000, &ended));
    QVERIFY(!ended.captureOk);
    QVERIFY(!ended.captureText.empty());
    AdapterReport up;
    QVERIFY(program->waitAdapter(ADAPTER_UP, "zcli", 10000, &up));
    QVERIFY2(up.captureOk, up.captureText.c_str());
    QVERIFY2(up.sendOk, up.sendText.c_str());
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(up.mac), 6), L2Rig::clientMac());

    QVERIFY(rig->announce(kDeviceMac, 0));
    QVERIFY(program->waitFrame(isAnnounce, 5000));
    // Once each, whatever the kernel repeats.
    const QList<AdapterReport> more = program->adapterReports(700);
    QVERIFY2(more.isEmpty(), qPrintable(describe(more).join("; ")));
}

void TestCaptureAdapters::adapterBroughtUpLaterIsToldOnceAndCaptured()
{
    QVERIFY(startProgram(CaptureStart(), 0));
    // Both ends stay in this namespace: zdv2 counts too, and is the far end's stand-in.
    QVERIFY(ip("link add zcl2 type veth peer name zdv2"));
    QVERIFY(ip("link set zdv2 up"));
    QVERIFY(ip("link set zcl2 up"));
    AdapterReport up;
    QVERIFY(program->waitAdapter(ADAPTER_UP, "zcl2", 10000, &up));
    QVERIFY2(up.captureOk, up.captureText.c_str());
    QVERIFY(program->waitAdapter(ADAPTER_UP, "zdv2", 10000));

    LinkSocket far("zdv2");
    QVERIFY(far.ok());
    QByteArray announce = protocolFrame(QByteArray(6, '\xff'), QByteArray::fromHex("020000000077"), kAnnounce, 200);
    QVERIFY(far.send(announce));
    QVERIFY(program->waitFrame([](const QByteArray &f) { return isAnnounce(f) && f.mid(6, 6) == QByteArray::fromHex("020000000077"); }, 5000));

    // Link events that change nothing D2 looks at are not told again.
    QVERIFY(ip("link set zcl2 mtu 1400"));
    QVERIFY(ip("link set zcl2 up"));
    QVERIFY(ip("link set zcl2 promisc on"));
    const QList<AdapterReport> more = program->adapterReports(700);
    QVERIFY2(more.isEmpty(), qPrintable(describe(more).join("; ")));
}

void TestCaptureAdapters::startsWithNothingToCaptureThenTakesTheFirstAdapter()
{
    rig->stop(); // the pair goes with the device's namespace, a moment later
    for (int i = 0; i < 200 && ip("link show zcli"); ++i)
        ::usleep(50 * 1000);
    QVERIFY(!ip("link show zcli"));
    // Only loopback: nothing to capture, and nothing failed.
    QVERIFY(startProgram(CaptureStart(), 0));
    QVERIFY(firstReport.isEmpty());

    QString error;
    QVERIFY2(rig->start(&error), qPrintable(error));
    QVERIFY(rig->addDevice({kDeviceMac, "10.0.0.1", "SN1", "M1", "sw1", "", ""}));
    AdapterReport up;
    QVERIFY(program->waitAdapter(ADAPTER_UP, "zcli", 10000, &up));
    QVERIFY2(up.captureOk, up.captureText.c_str());
    QVERIFY(rig->announce(kDeviceMac, 0));
    QVERIFY(program->waitFrame(isAnnounce, 5000));
}

void TestCaptureAdapters::sendSocketWithoutItsFilterIsLeftOut()
{
    CaptureStart how;
    how.program = QStringLiteral(ZARN_CAPTURE_TESTFILTER_PATH);
    // The send socket's trouble does not fail the capture.
    QVERIFY(startProgram(how, 0));
    QCOMPARE(firstReport.size(), 1);
    QVERIFY(firstReport.first().captureOk);
    QVERIFY(!firstReport.first().sendOk);
    QVERIFY2(QString::fromStdString(firstReport.first().sendText).contains("filter"), firstReport.first().sendText.c_str());

    LinkSocket wire("zcli");
    QVERIFY(wire.ok());
    const QByteArray command = protocolFrame(QByteArray::fromHex("020000000001"), QByteArray(6, '\0'), kSetPasswd, int(kSetPasswdLen));
    QVERIFY(program->send(5, command));
    uint16_t adapters = 0xFFFF;
    uint8_t refusal = 0xFF;
    QVERIFY(program->waitSent(5, 5000, &adapters, &refusal));
    QCOMPARE(refusal, uint8_t(SEND_NO_ADAPTER));
    QCOMPARE(adapters, uint16_t(0));
    for (const QByteArray &f : wire.outgoingWithin(500))
        QVERIFY2(f.mid(12, 4) != command.mid(12, 4), "the command left the adapter");
    QVERIFY(rig->takeFrames().isEmpty());
}

void TestCaptureAdapters::captureThatCannotOpenCountsAsFailed()
{
    // A copy without the capture capability, run by a user: the adapter cannot be opened, the
    // first report says why and counts it.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    CaptureStart how;
    how.program = dir.path() + "/zarn-capture";
    QVERIFY(QFile::copy(QStringLiteral(ZARN_CAPTURE_PATH), how.program));
    const auto rx = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
        | QFile::ReadOther | QFile::ExeOther;
    QVERIFY(QFile::setPermissions(dir.path(), rx));
    QVERIFY(QFile::setPermissions(how.program, rx));
    how.uid = 4242;
    QVERIFY(startProgram(how, 1));
    QCOMPARE(firstReport.size(), 1);
    QVERIFY(!firstReport.first().captureOk);
    QVERIFY2(QString::fromStdString(firstReport.first().captureText).contains("ermission"),
             firstReport.first().captureText.c_str());
}

void TestCaptureAdapters::captureTheKernelCannotFilterCountsAsFailed()
{
    optmem = readOptmem();
    QVERIFY(!optmem.isEmpty());
    QVERIFY(writeOptmem("1"));
    QVERIFY(startProgram(CaptureStart(), 1));
    QCOMPARE(firstReport.size(), 1);
    QVERIFY(!firstReport.first().captureOk);
    QVERIFY2(QString::fromStdString(firstReport.first().captureText).contains("cannot be filtered"),
             firstReport.first().captureText.c_str());
}

void TestCaptureAdapters::laterAdapterTheKernelCannotFilterIsLeftOut()
{
    QVERIFY(startProgram(CaptureStart(), 0));
    optmem = readOptmem();
    QVERIFY(!optmem.isEmpty());
    QVERIFY(writeOptmem("1"));
    QVERIFY(ip("link add zcl2 type veth peer name zdv2"));
    QVERIFY(ip("link set zdv2 up"));
    QVERIFY(ip("link set zcl2 up"));
    AdapterReport up;
    QVERIFY(program->waitAdapter(ADAPTER_UP, "zcl2", 10000, &up));
    QVERIFY(!up.captureOk);
    QVERIFY2(QString::fromStdString(up.captureText).contains("cannot be filtered"), up.captureText.c_str());

    // Left out: nothing it carries comes up, and the kernel's repeated events do not retry it.
    LinkSocket far("zdv2");
    QVERIFY(far.ok());
    QVERIFY(far.send(protocolFrame(QByteArray(6, '\xff'), QByteArray::fromHex("020000000077"), kAnnounce, 200)));
    QVERIFY(ip("link set zcl2 mtu 1400"));
    QVERIFY(program->framesWithin(700).isEmpty());
    for (const AdapterReport &a : program->adapterReports(0))
        QVERIFY2(a.name != "zcl2", qPrintable(describe({a}).join("")));
    // The adapter present at the start goes on.
    QVERIFY(rig->announce(kDeviceMac, 0));
    QVERIFY(program->waitFrame(isAnnounce, 5000));
}

void TestCaptureAdapters::largeRingsForEightAdaptersOnly()
{
    // Twelve adapters: zcli and eleven more, whose peers stay down and do not count.
    for (int i = 0; i < 11; ++i) {
        const QString name = QStringLiteral("zring%1").arg(i);
        QVERIFY(ip(QStringLiteral("link add %1 type veth peer name zpeer%2").arg(name).arg(i)));
        made << name;
        QVERIFY(ip(QStringLiteral("link set %1 up").arg(name)));
    }
    QVERIFY(startProgram(CaptureStart(), 0));
    QCOMPARE(firstReport.size(), 12);

    // Each choice is told for zarn's log, and is what the kernel holds.
    const qint64 large = qint64(6) << 20;
    auto check = [&](QStringList *withLarge) {
        const QMap<QString, qint64> rings = ringBytesOf(program->pid());
        QMap<QString, bool> told;
        for (const std::string &n : program->notices()) {
            const QString line = QString::fromStdString(n);
            const QRegularExpression ring(QStringLiteral("^Adapter (\\S+): capture ring of (.*)$"));
            const QRegularExpressionMatch m = ring.match(line);
            if (m.hasMatch())
                told[m.captured(1)] = m.captured(2) == QStringLiteral("6 MiB"); // the last word on each
        }
        withLarge->clear();
        for (auto it = rings.begin(); it != rings.end(); ++it) {
            QVERIFY2(told.contains(it.key()), qPrintable(it.key() + " was not told"));
            // libpcap's default is 2 MiB; the large ring maps 6 MiB and more.
            const bool isLarge = it.value() >= large;
            QVERIFY2(isLarge || it.value() < large / 2,
                     qPrintable(QStringLiteral("%1 maps %2 bytes").arg(it.key()).arg(it.value())));
            QVERIFY2(told.value(it.key()) == isLarge, qPrintable(it.key() + ": the log and the kernel differ"));
            if (isLarge)
                *withLarge << it.key();
        }
        QCOMPARE(rings.size(), 12);
    };
    QStringList withLarge;
    check(&withLarge);
    QVERIFY(!QTest::currentTestFailed());
    QCOMPARE(withLarge.size(), 8);

    // One that goes leaves its place to the next that comes, and no more than eight hold one.
    const QString gone = withLarge.filter(QStringLiteral("zring")).first();
    QVERIFY(ip(QStringLiteral("link del %1").arg(gone)));
    made.removeAll(gone);
    QVERIFY(program->waitAdapter(ADAPTER_ENDED, gone, 10000));
    QVERIFY(ip(QStringLiteral("link add zring11 type veth peer name zpeer11")));
    made << QStringLiteral("zring11");
    QVERIFY(ip(QStringLiteral("link set zring11 up")));
    QVERIFY(program->waitAdapter(ADAPTER_UP, "zring11", 10000));
    program->pumpFor(300);
    check(&withLarge);
    QVERIFY(!QTest::currentTestFailed());
    QCOMPARE(withLarge.size(), 8);
    QVERIFY(withLarge.contains("zring11"));
}

void TestCaptureAdapters::reportsWaitingForZarnStayBounded()
{
    // zarn stops reading (hung, or busy) while adapters come and go: the reports for it must not
    // take the program's memory with them. The kernel holds only a few of them meanwhile.
    CaptureStart how;
    how.sendBuffer = 1;
    const int pairs = 20;
    QStringList add;
    QStringList down;
    QStringList up;
    for (int i = 0; i < pairs; ++i) {
        add << QStringLiteral("link add zq%1 type veth peer name zqp%1").arg(i);
        made << QStringLiteral("zq%1").arg(i);
        for (const QString &name : {QStringLiteral("zq%1").arg(i), QStringLiteral("zqp%1").arg(i)}) {
            down << QStringLiteral("link set %1 down").arg(name);
            up << QStringLiteral("link set %1 up").arg(name);
        }
    }
    QVERIFY(ipBatch(add));
    QVERIFY(ipBatch(up));
    QVERIFY(startProgram(how, 0));
    QList<unsigned> indexes;
    for (int i = 0; i < pairs; ++i) {
        indexes << ::if_nametoindex(qPrintable(QStringLiteral("zq%1").arg(i)))
                << ::if_nametoindex(qPrintable(QStringLiteral("zqp%1").arg(i)));
    }
    const int noticesBefore = program->notices().size();
    const qint64 anonBefore = anonKiBOf(program->pid());
    QVERIFY(anonBefore > 0);

    // Each adapter that goes down and comes up again is three messages: its report ended, its
    // report up, the line on its ring. Each round is seen by the program before the next.
    const int queueBound = 1024;
    int sent = 0;
    for (int round = 0; sent < 3 * queueBound / 2; ++round) {
        QVERIFY(ipBatch(down));
        QVERIFY(capturesWithin(program->pid(), indexes, false, 20000));
        QVERIFY(ipBatch(up));
        QVERIFY2(capturesWithin(program->pid(), indexes, true, 20000),
                 qPrintable(QStringLiteral("round %1").arg(round)));
        sent += 2 * pairs * 3;
    }
    const qint64 anonAfter = anonKiBOf(program->pid());

    // Now zarn reads again: what waited is there, at most the bound and the few the kernel held.
    // Each message kept lived in the program until now: their number is its memory's bound.
    const QList<AdapterReport> waited = program->adapterReports(1500);
    const int received = waited.size() + program->notices().size() - noticesBefore;
    QVERIFY2(received >= queueBound && received <= queueBound + 32,
             qPrintable(QStringLiteral("%1 of %2 messages kept").arg(received).arg(sent)));
    // Nor did the adapters that came and went leave anything behind (a megabyte: thousands of
    // messages over the bound, or two kilobytes for each of the some five hundred captures opened).
    // A sanitizer's program keeps freed memory in quarantine: its figure says nothing of ours.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    QVERIFY2(anonAfter - anonBefore < 1024,
             qPrintable(QStringLiteral("%1 KiB more after %2 messages").arg(anonAfter - anonBefore).arg(sent)));
#else
    Q_UNUSED(anonAfter)
#endif

    // And the program serves zarn's requests again.
    const QByteArray command
        = protocolFrame(macBytes(kDeviceMac), QByteArray(6, '\0'), kSetPasswd, int(kSetPasswdLen));
    QVERIFY(program->send(41, command));
    uint16_t adapters = 0;
    uint8_t refusal = 0xFF;
    QVERIFY(program->waitSent(41, 5000, &adapters, &refusal));
    QCOMPARE(refusal, uint8_t(SEND_DONE));
}

QTEST_GUILESS_MAIN(TestCaptureAdapters)
#include "tst_captureadapters.moc"
