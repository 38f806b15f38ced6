// Stations on the LAN that announce at full speed, through zarn-capture on a veth pair (or a stand-in
// program that passes announces faster than the list takes them), with the client's own file log. A
// new MAC in every frame: the discovered list stops at its bound, a managed switch announcing
// meanwhile is still matched and listed, the client's memory stays within bounds, the log grows by a
// few kilobytes and what it held before the flood is still there. One MAC at a new address in every
// frame: ten address-change lines a second and a count. The announces the link drops: told in one
// line a second at most.
#include "core/boost_logger.h"
#include "core/localconfig.h"
#include "core/utils.h"
#include "devicemanage/capturelink.h"
#include "devicemanage/devicemanage.h"

#include "support/capturetest.h"

#include <QtTest>

#include <cstring>
#include <fstream>
#include <linux/if_packet.h>
#include <map>
#include <net/if.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kSeenMs = 15000;
// New MACs that fill the list before the measure begins (sent until as many have reached it), and
// then those measured.
constexpr int kWarmUp = 100000;
constexpr int kFlood = 200000;
// What the measured flood may add to the client's memory once the list is full (the seen table made
// and most of its pages in use); an unbounded list takes about 240 bytes a MAC.
constexpr qint64 kFloodMemory = 8 * 1000 * 1000;
// The log's growth over a row: the bounded lines of the flood's few seconds. A line for each device
// listed would already be 40 KB.
constexpr qint64 kRowLogBytes = 30 * 1000;
const char kManagedMac[] = "02:00:00:00:00:77";
const uint8_t kManagedBytes[6] = {0x02, 0, 0, 0, 0, 0x77};
const char kManagedIp[] = "127.0.0.7";
const QString kPair = QStringLiteral("zflood");
const char kMarker[] = "A line of the day before the flood";

bool runIp(const QStringList &args)
{
    QProcess ip;
    ip.start(QStringLiteral("ip"), args);
    return ip.waitForFinished(10000) && ip.exitStatus() == QProcess::NormalExit && ip.exitCode() == 0;
}

// The resident memory of this process, in bytes.
qint64 residentBytes()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            qint64 kb = 0;
            status >> kb;
            return kb * 1024;
        }
        std::string rest;
        std::getline(status, rest);
    }
    return -1;
}

std::vector<uint8_t> announceFrame(const uint8_t *mac, const uint8_t *ip)
{
    std::vector<uint8_t> f(180, 0);
    std::memset(f.data(), 0xff, 6);
    std::memcpy(f.data() + 6, mac, 6);
    f[12] = 0x8a, f[13] = 0x9a, f[14] = 0xaa, f[15] = 0x01;
    std::memcpy(f.data() + 16, mac, 6);
    std::memcpy(f.data() + 24, ip, 4);
    std::strcpy(reinterpret_cast<char *>(f.data()) + 28, "SN1");
    std::strcpy(reinterpret_cast<char *>(f.data()) + 60, "ZS-2008");
    return f;
}

// Sends frames out of an adapter as fast as the kernel takes them, in batches.
bool floodOut(const QString &adapter, const std::vector<std::vector<uint8_t>> &frames)
{
    const int fd = ::socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, 0);
    sockaddr_ll at{};
    at.sll_family = AF_PACKET;
    at.sll_ifindex = int(::if_nametoindex(adapter.toLatin1().constData()));
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&at), sizeof at) != 0) {
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    constexpr size_t kBatch = 64;
    size_t next = 0;
    while (next < frames.size()) {
        mmsghdr msgs[kBatch];
        iovec iov[kBatch];
        const size_t n = std::min(kBatch, frames.size() - next);
        for (size_t i = 0; i < n; ++i) {
            iov[i].iov_base = const_cast<uint8_t *>(frames[next + i].data());
            iov[i].iov_len = frames[next + i].size();
            std::memset(&msgs[i].msg_hdr, 0, sizeof msgs[i].msg_hdr);
            msgs[i].msg_hdr.msg_iov = &iov[i];
            msgs[i].msg_hdr.msg_iovlen = 1;
        }
        const int sent = ::sendmmsg(fd, msgs, unsigned(n), 0);
        if (sent > 0)
            next += size_t(sent);
        else if (errno != ENOBUFS && errno != EAGAIN && errno != EINTR)
            break;
    }
    ::close(fd);
    return next == frames.size();
}

// The bytes of the log files in folder.
qint64 logBytes(const QString &folder)
{
    qint64 bytes = 0;
    QDir dir(folder);
    for (const QFileInfo &file : dir.entryInfoList({QStringLiteral("*.log")}, QDir::Files))
        bytes += file.size();
    return bytes;
}

// Opens a file log of its own in folder for the row, as the client's: the logger lives as long as
// the process, since the manager's threads may log until it ends.
boost_logger *openLog(const QString &folder)
{
    // Each row's logger stays reachable (a leak checker would count the earlier ones lost), and is never
    // destroyed, not even by the exit's destructors.
    static auto *kept = new std::vector<boost_logger *>;
    auto *logger = new boost_logger(folder.toStdString());
    kept->push_back(logger);
    logger->init();
    logger->set_level(0);
    gLogger = logger;
    ZLOG_INFO(kMarker);
    return logger;
}

// The lines holding text, by the second of their time stamp ("[2026-12-15 22:10:01.123456]...").
std::map<QString, int> perSecond(const QStringList &lines, const QString &text)
{
    std::map<QString, int> seconds;
    for (const QString &line : lines.filter(text))
        ++seconds[line.left(20)];
    return seconds;
}

// The sum of the numbers that end the lines holding text.
qint64 countedIn(const QStringList &lines, const QString &text)
{
    qint64 sum = 0;
    for (const QString &line : lines.filter(text))
        sum += line.section(' ', -1).toLongLong();
    return sum;
}

// Every line of the log files in folder, in file order.
QStringList logLines(const QString &folder)
{
    QStringList lines;
    QDir dir(folder);
    for (const QString &name : dir.entryList({QStringLiteral("*.log")}, QDir::Files, QDir::Name)) {
        QFile f(dir.filePath(name));
        if (f.open(QIODevice::ReadOnly))
            lines += QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    return lines;
}

} // namespace

class TestDiscoveryFlood : public QObject
{
    Q_OBJECT
    QTemporaryDir tmp;

private Q_SLOTS:
    void initTestCase()
    {
        if (::geteuid() != 0)
            QSKIP("needs root in a network namespace of its own");
        QVERIFY(tmp.isValid());
        QVERIFY(QDir().mkpath(tmp.path() + "/1.0.0.1"));
        CLocalConfig::setProgramDir(tmp.path() + "/1.0.0.1");
        QVERIFY2(useBuiltCaptureProgram(), "the build made no zarn-capture");
        QVERIFY(runIp({"link", "set", "lo", "up"}));
        QVERIFY(runIp({"link", "add", kPair, "type", "veth", "peer", "name", kPair + "1"}));
        QVERIFY(runIp({"link", "set", kPair, "up"}));
        QVERIFY(runIp({"link", "set", kPair + "1", "up"}));
        // The aging thread, which also tells the held-back counts every second.
        CDeviceManage::getInstance()->init();
    }

    // A stand-in program passes announces of one MAC at a new address in each, as fast as the link
    // reads them: the list takes each through its slower way (an address change), the queue to it
    // overflows many times a second, and the drops are told in one line a second that add up to all.
    void dropsToldOncePerSecond()
    {
        const QString logDir = tmp.path() + "/log-drops";
        boost_logger *logger = openLog(logDir);
        auto m = CDeviceManage::getInstance();
        QVERIFY(useCaptureStandIn(tmp.path() + "/standin", QStringLiteral("announces 4")));
        auto capture = std::make_shared<CCaptureLink>();
        QCOMPARE(capture->start(), 0);
        m->setCaptureLink(capture);
        QTest::qWait(6000); // the program's 4 s, and the last second's counts
        const CCaptureLink::Counts counts = capture->counts();
        capture->stop();
        m->setCaptureLink(nullptr);
        QVERIFY(useBuiltCaptureProgram());
        logger->stop();
        qInfo("delivered %llu, dropped by the queue %llu", (unsigned long long)counts.announcesDelivered,
              (unsigned long long)counts.announcesDropped);
        QVERIFY2(counts.announcesDropped > 0, "the list kept up: nothing shows how drops are told");

        const QStringList lines = logLines(logDir);
        const QString dropped = QStringLiteral("Announces dropped while the device list was busy: ");
        for (const auto &second : perSecond(lines, dropped))
            QVERIFY2(second.second <= 1, qPrintable(second.first + ": " + QString::number(second.second)));
        QCOMPARE(countedIn(lines, dropped), qint64(counts.announcesDropped));
        for (const auto &second : perSecond(lines, "] ipaddr change ["))
            QVERIFY2(second.second <= 10, qPrintable(second.first + ": " + QString::number(second.second)));
        QVERIFY(!lines.filter("Device ipaddr change lines held back (over 10 a second): ").isEmpty());
    }

    // One MAC at 1,000 addresses, through the real program at full speed, a few times over: at most
    // ten address-change lines a second, and the rest counted.
    void oneMacAtManyAddresses()
    {
        const QString logDir = tmp.path() + "/log-addresses";
        boost_logger *logger = openLog(logDir);
        auto m = CDeviceManage::getInstance();
        auto capture = std::make_shared<CCaptureLink>();
        QCOMPARE(capture->start(), 0);
        m->setCaptureLink(capture);
        const uint8_t mac[6] = {0x02, 0x7e, 0, 0, 0x99, 0x01};
        std::vector<std::vector<uint8_t>> frames;
        for (int i = 0; i < 1000; ++i) {
            const uint8_t ip[4] = {10, 99, uint8_t(i >> 8), uint8_t(i)};
            frames.push_back(announceFrame(mac, ip));
        }
        const uint64_t before = capture->counts().announcesDelivered;
        for (int pass = 0; pass < 5; ++pass) {
            QVERIFY(floodOut(kPair + "1", frames));
            QTest::qWait(400);
        }
        QTest::qWait(1500); // the last counts
        const uint64_t delivered = capture->counts().announcesDelivered - before;
        capture->stop();
        m->setCaptureLink(nullptr);
        logger->stop();
        QVERIFY2(delivered > 1000, qPrintable(QString::number(delivered)));

        const QStringList lines = logLines(logDir);
        const QString change = QStringLiteral("Device[02:7e:00:00:99:01] ipaddr change [");
        for (const auto &second : perSecond(lines, change))
            QVERIFY2(second.second <= 10, qPrintable(second.first + ": " + QString::number(second.second)));
        const qint64 held = countedIn(lines, "Device ipaddr change lines held back (over 10 a second): ");
        QVERIFY2(held > 0, qPrintable(QString::number(lines.filter(change).size())));
        QVERIFY2(logBytes(logDir) < kRowLogBytes, qPrintable(QString::number(logBytes(logDir))));
    }

    void floodOfNewMacs()
    {
        const QString logDir = tmp.path() + "/log";
        boost_logger *logger = openLog(logDir);
        auto m = CDeviceManage::getInstance();
        ADDED_DEVICE_S managed; // nothing listens at its address: listed offline at once
        managed.dev.ip = kManagedIp;
        managed.dev.mac = kManagedMac;
        managed.auth.username = "admin";
        managed.auth.password = md5Hex("admin");
        m->addDevice(managed);
        auto capture = std::make_shared<CCaptureLink>();
        QCOMPARE(capture->start(), 0);
        m->setCaptureLink(capture);

        // A new MAC in every frame; in the measured part, once the list is full, now and then the
        // managed switch's own announce, as it sends them whatever else the network carries.
        const uint8_t managedIp[4] = {127, 0, 0, 7};
        std::vector<std::vector<uint8_t>> first, second;
        for (int i = 0; i < kWarmUp + kFlood; ++i) {
            const uint8_t mac[6] = {0x02, 0x01, 0, uint8_t(i >> 16), uint8_t(i >> 8), uint8_t(i)};
            const uint8_t ip[4] = {10, uint8_t(i >> 16), uint8_t(i >> 8), uint8_t(i)};
            std::vector<std::vector<uint8_t>> &part = i < kWarmUp ? first : second;
            part.push_back(announceFrame(mac, ip));
            if (i >= kWarmUp && i % 500 == 0)
                part.push_back(announceFrame(kManagedBytes, managedIp));
        }
        const auto listSize = [&m] {
            std::vector<DISCOVERED_DEVICE_S> l;
            m->getDiscoveredDevices(l);
            return l.size();
        };
        // At full speed most frames of a burst are dropped on the way (counted): the first part goes
        // again until the list is full and the MACs it turned away have taken most pages of the seen
        // table (about 8 for each of its 8,192 pages).
        for (int pass = 0; pass < 20
                           && (listSize() < CDeviceManage::kMaxDiscovered || capture->counts().announcesDelivered < kWarmUp);
             ++pass) {
            QVERIFY(floodOut(kPair + "1", first));
            QTest::qWait(300);
        }
        QTRY_VERIFY_WITH_TIMEOUT(listSize() >= CDeviceManage::kMaxDiscovered, kSeenMs);
        const uint64_t warmedUp = capture->counts().announcesDelivered;
        const qint64 before = residentBytes();
        QVERIFY(before > 0);
        qint64 most = before;
        QVERIFY(floodOut(kPair + "1", second));
        // Until nothing more reaches the list for a second.
        uint64_t seen = capture->counts().announcesDelivered;
        QElapsedTimer still, overall;
        still.start();
        overall.start();
        while (still.elapsed() < 1500 && overall.elapsed() < 4 * kSeenMs) {
            QTest::qWait(100);
            most = std::max(most, residentBytes());
            const uint64_t now = capture->counts().announcesDelivered;
            if (now != seen) {
                seen = now;
                still.restart();
            }
        }
        most = std::max(most, residentBytes());
        QTest::qWait(1500); // the last counts of the flood
        const CCaptureLink::Counts counts = capture->counts();
        qInfo("delivered %llu (%llu measured), dropped by the queue %llu and the program %llu; resident %.1f MB "
              "before, at most %.1f MB",
              (unsigned long long)counts.announcesDelivered, (unsigned long long)(counts.announcesDelivered - warmedUp),
              (unsigned long long)counts.announcesDropped, (unsigned long long)counts.programDropped,
              double(before) / 1e6, double(most) / 1e6);
        // A sanitizer's program keeps freed memory in quarantine and shadows the rest: its figure says
        // nothing of the list.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
        QVERIFY2(most - before < kFloodMemory, qPrintable(QString::number(double(most - before) / 1e6) + " MB"));
#endif
        // Fewer would leave an unbounded list within the memory budget.
        QVERIFY2(counts.announcesDelivered - warmedUp > uint64_t(kFloodMemory / 200),
                 "the flood did not reach the list: nothing is shown");

        std::vector<DISCOVERED_DEVICE_S> list;
        m->getDiscoveredDevices(list);
        size_t unmanaged = 0;
        bool managedListed = false;
        for (const DISCOVERED_DEVICE_S &d : list) {
            if (d.mac == kManagedMac)
                managedListed = d.added == 1;
            else
                ++unmanaged;
        }
        QCOMPARE(unmanaged, CDeviceManage::kMaxDiscovered);
        QVERIFY2(managedListed, "the managed switch announced during the flood is not listed as added");

        capture->stop();
        m->setCaptureLink(nullptr);
        m->deleteDevice(kManagedIp);
        logger->stop(); // writes what is queued; later lines are dropped
        const QStringList lines = logLines(logDir);
        QVERIFY(!lines.filter(kMarker).isEmpty());
        qInfo("log %lld bytes", logBytes(logDir));
        QVERIFY2(logBytes(logDir) < kRowLogBytes, qPrintable(QString::number(logBytes(logDir))));
        // At most ten lines a second about new devices.
        for (const auto &second : perSecond(lines, "New Device detect, MAC["))
            QVERIFY2(second.second <= 10, qPrintable(second.first + ": " + QString::number(second.second)));
        // The announces the queue could not take: one line a second at most, which add up to all.
        const QString dropped = QStringLiteral("Announces dropped while the device list was busy: ");
        for (const auto &second : perSecond(lines, dropped))
            QVERIFY2(second.second <= 1, qPrintable(second.first + ": " + QString::number(second.second)));
        QCOMPARE(countedIn(lines, dropped), qint64(counts.announcesDropped));
        QVERIFY(!lines.filter(QStringLiteral("Discovered devices: list full at %1; ").arg(CDeviceManage::kMaxDiscovered)).isEmpty());
        QVERIFY(!lines.filter("New Device detect lines held back (over 10 a second): ").isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestDiscoveryFlood)
#include "tst_discoveryflood.moc"
