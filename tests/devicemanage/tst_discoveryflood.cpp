// A station on the LAN that announces a new MAC in every frame, at full speed, through zarn-capture on
// a veth pair, with the client's own file log: the discovered list stops at its bound, a managed
// switch announcing meanwhile is still matched and listed, the client's memory stays within bounds,
// the log gets at most ten "New Device detect" lines a second and the counts, and what the log held
// before the flood is still there.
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
constexpr int kFlood = 50000;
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
    }

    void floodOfNewMacs()
    {
        const QString logDir = tmp.path() + "/log";
        // Lives as long as the process: the manager's threads may log until it ends.
        auto *logger = new boost_logger(logDir.toStdString());
        logger->init();
        logger->set_level(0);
        gLogger = logger;
        ZLOG_INFO(kMarker);

        auto m = CDeviceManage::getInstance();
        m->init(); // the aging thread, which also tells the held-back counts every second
        ADDED_DEVICE_S managed; // nothing listens at its address: listed offline at once
        managed.dev.ip = kManagedIp;
        managed.dev.mac = kManagedMac;
        managed.auth.username = "admin";
        managed.auth.password = md5Hex("admin");
        m->addDevice(managed);
        auto capture = std::make_shared<CCaptureLink>();
        QCOMPARE(capture->start(), 0);
        m->setCaptureLink(capture);

        // A new MAC in every frame; in the second half, once the list is full, now and then the
        // managed switch's own announce, as it sends them whatever else the network carries.
        const uint8_t managedIp[4] = {127, 0, 0, 7};
        std::vector<std::vector<uint8_t>> first, second;
        for (int i = 0; i < kFlood; ++i) {
            const uint8_t mac[6] = {0x02, 0x01, 0, uint8_t(i >> 16), uint8_t(i >> 8), uint8_t(i)};
            const uint8_t ip[4] = {10, uint8_t(i >> 16), uint8_t(i >> 8), uint8_t(i)};
            std::vector<std::vector<uint8_t>> &half = i < kFlood / 2 ? first : second;
            half.push_back(announceFrame(mac, ip));
            if (i >= kFlood / 2 && i % 500 == 0)
                half.push_back(announceFrame(kManagedBytes, managedIp));
        }
        const auto listSize = [&m] {
            std::vector<DISCOVERED_DEVICE_S> l;
            m->getDiscoveredDevices(l);
            return l.size();
        };
        const qint64 before = residentBytes();
        QVERIFY(before > 0);
        qint64 most = before;
        // At full speed most frames of a burst are dropped on the way (counted): the first half goes
        // again until the list is full.
        for (int pass = 0; pass < 20 && listSize() < CDeviceManage::kMaxDiscovered; ++pass) {
            QVERIFY(floodOut(kPair + "1", first));
            QTest::qWait(300);
            most = std::max(most, residentBytes());
        }
        QTRY_VERIFY_WITH_TIMEOUT(listSize() >= CDeviceManage::kMaxDiscovered, kSeenMs);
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
        qInfo("delivered %llu, dropped by the queue %llu and the program %llu; resident %.1f MB before, at most %.1f MB",
              (unsigned long long)counts.announcesDelivered, (unsigned long long)counts.announcesDropped,
              (unsigned long long)counts.programDropped, double(before) / 1e6, double(most) / 1e6);
        QVERIFY2(counts.announcesDelivered > uint64_t(CDeviceManage::kMaxDiscovered) + 1000,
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
        QVERIFY2(most - before < 100 * 1000 * 1000, qPrintable(QString::number(double(most - before) / 1e6) + " MB"));

        capture->stop();
        m->setCaptureLink(nullptr);
        m->deleteDevice(kManagedIp);
        logger->stop(); // writes what is queued; later lines are dropped
        const QStringList lines = logLines(logDir);
        QVERIFY(!lines.filter(kMarker).isEmpty());
        // "[2026-12-15 22:10:01.123456]...": at most ten lines a second about new devices.
        std::map<QString, int> perSecond;
        for (const QString &line : lines.filter("New Device detect, MAC["))
            ++perSecond[line.left(20)];
        for (const auto &second : perSecond)
            QVERIFY2(second.second <= 10, qPrintable(second.first + ": " + QString::number(second.second)));
        // The announces the queue could not take: one line a second at most, which add up to all.
        const QString dropped = QStringLiteral("Announces dropped while the device list was busy: ");
        std::map<QString, int> dropLines;
        qint64 droppedTold = 0;
        for (const QString &line : lines.filter(dropped)) {
            ++dropLines[line.left(20)];
            droppedTold += line.section(' ', -1).toLongLong();
        }
        for (const auto &second : dropLines)
            QVERIFY2(second.second <= 1, qPrintable(second.first + ": " + QString::number(second.second)));
        QCOMPARE(droppedTold, qint64(counts.announcesDropped));
        QVERIFY(!lines.filter(QStringLiteral("Discovered devices: list full at %1; ").arg(CDeviceManage::kMaxDiscovered)).isEmpty());
        QVERIFY(!lines.filter("New Device detect lines held back (over 10 a second): ").isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestDiscoveryFlood)
#include "tst_discoveryflood.moc"
