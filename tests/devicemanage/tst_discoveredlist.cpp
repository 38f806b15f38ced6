// The device manager's discovered list in process: how announces insert and update entries, the
// look-ups of the add and delete operations, the copies the windows take, the aging pass, and which
// devices a full list keeps.
#include "core/localconfig.h"
#include "core/utils.h"
#include "devicemanage/devicemanage.h"
#include "platform/clock.h"

#include "support/capturelog.h"

#include <QtTest>

namespace {

constexpr int64_t kT = 1765692000;
std::atomic<int64_t> gNow{kT};
int64_t fakeNow()
{
    return gNow.load();
}

DISCOVERED_DEVICE_S announce(const std::string &mac, const std::string &ip, int64_t seen = kT)
{
    DISCOVERED_DEVICE_S d(mac, ip, "SN-" + mac, "ZS-2008");
    d.name = "sw-" + mac;
    d.deviceTime = "t0";
    d.dynamicFactor = "f0";
    d.lastSeen = seen;
    return d;
}

std::string numberedMac(int n)
{
    char mac[18];
    std::snprintf(mac, sizeof mac, "02:00:01:%02x:%02x:%02x", (n >> 16) & 0xff, (n >> 8) & 0xff, n & 0xff);
    return mac;
}

// The sum of the numbers that end the lines holding text.
qint64 countedIn(const QStringList &lines, const QString &text)
{
    qint64 sum = 0;
    for (const QString &line : lines.filter(text))
        sum += line.section(' ', -1).toLongLong();
    return sum;
}

std::vector<DISCOVERED_DEVICE_S> list()
{
    std::vector<DISCOVERED_DEVICE_S> out;
    CDeviceManage::getInstance()->getDiscoveredDevices(out);
    return out;
}

bool listed(const std::string &mac)
{
    for (const DISCOVERED_DEVICE_S &d : list()) {
        if (d.mac == mac)
            return true;
    }
    return false;
}

// The manager's monotonic clock, taken over from the real one's reading by the tests that need it
// (the last ones: stamps made with it lie ahead of the real clock) and moved on by them alone.
std::atomic<int64_t> gMs{0};
int64_t fakeMs()
{
    return gMs.load();
}
void holdSteadyClock()
{
    if (gMs.load() == 0) {
        gMs = platform::steadyMs();
        platform::setSteadyMsFunction(&fakeMs);
    }
}

// Announces of flood MACs numbered from *next on, each given twice (the same frame captured on both
// adapters), the manager's clock moving on by span over them.
void flood(int count, int64_t spanMs, int *next)
{
    auto m = CDeviceManage::getInstance();
    DISCOVERED_DEVICE_S d = announce("", "10.200.0.1");
    const int perMs = std::max<int>(1, int(count / std::max<int64_t>(spanMs, 1)));
    for (int i = 0; i < count; ++i, ++*next) {
        const int n = *next;
        d.mac = QString::asprintf("02:f1:%02x:%02x:%02x:%02x", (n >> 24) & 0xff, (n >> 16) & 0xff, (n >> 8) & 0xff, n & 0xff)
                    .toStdString();
        for (int twice = 0; twice < 2; ++twice) {
            DISCOVERED_DEVICE_S frame = d;
            m->newDeviceFound(frame);
        }
        if (i % perMs == perMs - 1)
            ++gMs;
    }
}

} // namespace

class TestDiscoveredList : public QObject
{
    Q_OBJECT
    QTemporaryDir tmp;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(tmp.isValid());
        QVERIFY(QDir().mkpath(tmp.path() + "/1.0.0.1"));
        CLocalConfig::setProgramDir(tmp.path() + "/1.0.0.1");
        platform::setNowSecondsFunction(&fakeNow);
    }
    void cleanupTestCase()
    {
        platform::setNowSecondsFunction(nullptr);
        platform::setSteadyMsFunction(nullptr);
    }

    // Every test starts from an empty discovered list: the aging pass with the clock far ahead.
    void init()
    {
        gNow = kT + 100000;
        CDeviceManage::getInstance()->deviceAging();
        gNow = kT;
        QVERIFY(list().empty());
    }

    void announceUpdatesItsEntry()
    {
        auto m = CDeviceManage::getInstance();
        DISCOVERED_DEVICE_S first = announce("02:00:00:00:01:01", "10.0.1.1");
        QCOMPARE(m->newDeviceFound(first), 0);

        DISCOVERED_DEVICE_S again = announce("02:00:00:00:01:01", "10.0.1.1", kT + 5);
        again.serial = "other serial";
        again.model = "other model";
        again.name = "renamed";
        again.deviceTime = "t1";
        again.dynamicFactor = "f1";
        again.macBytes = {9, 9, 9, 9, 9, 9};
        m->newDeviceFound(again);
        auto l = list();
        QCOMPARE(l.size(), size_t(1));
        // Taken from every announce: name, the two texts, lastSeen; the rest stays as first seen.
        QCOMPARE(l[0].name, std::string("renamed"));
        QCOMPARE(l[0].deviceTime, std::string("t1"));
        QCOMPARE(l[0].dynamicFactor, std::string("f1"));
        QCOMPARE(l[0].lastSeen, kT + 5);
        QCOMPARE(l[0].serial, first.serial);
        QCOMPARE(l[0].model, first.model);
        QCOMPARE(l[0].macBytes, first.macBytes);
    }

    // The added flag follows an announce only together with a changed address.
    void addedFlagChangesWithAddressOnly()
    {
        auto m = CDeviceManage::getInstance();
        DISCOVERED_DEVICE_S d = announce("02:00:00:00:02:01", "10.0.2.1");
        m->newDeviceFound(d);
        DISCOVERED_DEVICE_S mark = announce("", "10.0.2.1");
        mark.added = 1;
        m->updateDiscoveredInfo(mark);
        QCOMPARE(list()[0].added, 1);

        DISCOVERED_DEVICE_S same = announce("02:00:00:00:02:01", "10.0.2.1");
        m->newDeviceFound(same); // added 0 from the frame, same address: flag kept
        QCOMPARE(list()[0].added, 1);

        DISCOVERED_DEVICE_S moved = announce("02:00:00:00:02:01", "10.0.2.9");
        m->newDeviceFound(moved);
        QCOMPARE(list()[0].ip, std::string("10.0.2.9"));
        QCOMPARE(list()[0].added, 0);
    }

    void updateDiscoveredInfo_data()
    {
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("mac");
        QTest::addColumn<QString>("matched"); // MAC of the entry taken, empty for none
        QTest::newRow("by address, first of two") << "10.0.3.1" << "" << "02:00:00:00:03:01";
        QTest::newRow("by MAC") << "10.9.9.9" << "02:00:00:00:03:02" << "02:00:00:00:03:02";
        QTest::newRow("either, earlier entry wins") << "10.0.3.3" << "02:00:00:00:03:02" << "02:00:00:00:03:02";
        QTest::newRow("upper-case MAC is another key") << "10.9.9.9" << "02:00:00:00:03:0A" << "";
        QTest::newRow("no match") << "10.9.9.9" << "02:00:00:00:03:99" << "";
    }
    void updateDiscoveredInfo()
    {
        QFETCH(QString, ip);
        QFETCH(QString, mac);
        QFETCH(QString, matched);
        auto m = CDeviceManage::getInstance();
        for (auto d : {announce("02:00:00:00:03:01", "10.0.3.1"), announce("02:00:00:00:03:02", "10.0.3.1"),
                       announce("02:00:00:00:03:0a", "10.0.3.3")})
            m->newDeviceFound(d);

        DISCOVERED_DEVICE_S rec(mac.toStdString(), ip.toStdString());
        rec.added = 1;
        QCOMPARE(m->updateDiscoveredInfo(rec), 0);
        const auto l = list();
        for (const DISCOVERED_DEVICE_S &e : l)
            QCOMPARE(e.added, e.mac == matched.toStdString() ? 1 : 0);
        if (matched.isEmpty()) {
            QCOMPARE(rec.mac, mac.toStdString()); // untouched
            QCOMPARE(rec.ip, ip.toStdString());
            QVERIFY(rec.serial.empty());
        } else {
            // The caller's record becomes a copy of the entry, with the new flag.
            QCOMPARE(rec.mac, matched.toStdString());
            QCOMPARE(rec.serial, "SN-" + matched.toStdString());
            QCOMPARE(rec.added, 1);
        }
    }

    void agingBoundary()
    {
        auto m = CDeviceManage::getInstance();
        for (auto d : {announce("02:00:00:00:04:01", "10.0.4.1", kT - 31), announce("02:00:00:00:04:02", "10.0.4.2", kT - 30),
                       announce("02:00:00:00:04:03", "10.0.4.3", kT + 50), announce("02:00:00:00:04:04", "10.0.4.4", kT - 40)})
            m->newDeviceFound(d);
        m->deviceAging();
        auto l = list();
        QCOMPARE(l.size(), size_t(2));
        QCOMPARE(l[0].mac, std::string("02:00:00:00:04:02")); // 30 s behind: kept, order kept
        QCOMPARE(l[1].mac, std::string("02:00:00:00:04:03")); // ahead of the clock: kept
        // The entries left are still found by their MAC after the erase.
        DISCOVERED_DEVICE_S again = announce("02:00:00:00:04:03", "10.0.4.3", kT + 60);
        m->newDeviceFound(again);
        l = list();
        QCOMPARE(l.size(), size_t(2));
        QCOMPARE(l[1].lastSeen, kT + 60);
    }

    // A flood of new MACs: the list stops at its bound, devices already listed are still updated,
    // and each device left out is counted. Of the lines, at most ten a second are written for new
    // devices and for aged ones; the rest are counted in one line a second, so every device is
    // accounted for. Once the flood has aged out, new devices are listed again.
    void fullListTurnsNewDevicesAway()
    {
        auto m = CDeviceManage::getInstance();
        // The lines and counts of the tests before are told and their second is over.
        m->tellDiscoveryCounts(true);
        QTest::qWait(1100);
        CaptureLog log;
        const int bound = int(CDeviceManage::kMaxDiscovered), over = 300;
        QElapsedTimer took;
        took.start();
        for (int i = 0; i < bound + over; ++i) {
            DISCOVERED_DEVICE_S d = announce(numberedMac(i), "10.1." + std::to_string(i / 250) + "." + std::to_string(i % 250));
            m->newDeviceFound(d);
        }
        QCOMPARE(list().size(), size_t(bound));
        QCOMPARE(list().back().mac, numberedMac(bound - 1));
        DISCOVERED_DEVICE_S again = announce(numberedMac(7), "10.1.0.7", kT + 3);
        m->newDeviceFound(again);
        QCOMPARE(list()[7].lastSeen, kT + 3);
        QCOMPARE(m->unlistedAnnounces(), uint64_t(over));
        QVERIFY(m->discoveredListOverflowing());
        m->tellDiscoveryCounts(true);
        qint64 seconds = took.elapsed() / 1000 + 1;

        const QString detect = QStringLiteral("New Device detect, MAC[");
        const int detected = log.lines().filter(detect).size();
        QVERIFY2(detected >= 10 && detected <= 10 * seconds, qPrintable(QString::number(detected)));
        QCOMPARE(detected + countedIn(log.lines(), "New Device detect lines held back (over 10 a second): "), qint64(bound));
        const QString full = QStringLiteral("Discovered devices: list full at %1; ").arg(bound);
        QCOMPARE(countedIn(log.lines().filter(full).replaceInStrings(" announces of devices not listed in the last second", ""), full),
                 qint64(over));
        QVERIFY(log.lines().filter(full).size() <= seconds + 1); // the last one forced

        took.restart();
        gNow = kT + 100;
        m->deviceAging();
        m->tellDiscoveryCounts(true);
        seconds = took.elapsed() / 1000 + 1;
        QVERIFY(list().empty());
        const int aged = log.lines().filter(QRegularExpression("\\] aging, devtime \\[")).size();
        QVERIFY2(aged >= 10 && aged <= 10 * seconds, qPrintable(QString::number(aged)));
        QCOMPARE(aged + countedIn(log.lines(), "Device aging lines held back (over 10 a second): "), qint64(bound));

        DISCOVERED_DEVICE_S later = announce(numberedMac(bound + over), "10.2.0.1", kT + 100);
        m->newDeviceFound(later);
        QCOMPARE(list().size(), size_t(1));
    }

    void copiesReplaceTheCallersContents()
    {
        auto m = CDeviceManage::getInstance();
        DISCOVERED_DEVICE_S d = announce("02:00:00:00:05:01", "10.0.5.1");
        m->newDeviceFound(d);
        std::vector<DISCOVERED_DEVICE_S> out(3, announce("stale", "stale"));
        m->getDiscoveredDevices(out);
        QCOMPARE(out.size(), size_t(1));
        QCOMPARE(out[0].mac, d.mac);

        std::vector<ADDED_DEVICE_S> added(2);
        QCOMPARE(m->getAddedDevices(added), 0);
        QVERIFY(added.empty());
        ADDED_DEVICE_S probe;
        probe.devName = "untouched";
        QCOMPARE(m->findAddedDevice("10.0.5.1", &probe), 60002);
        QCOMPARE(probe.devName, std::string("untouched"));
    }

    // A device announcing every 2 s into a full list while 100,000 new MACs a second come between its
    // announces, each frame of the flood captured twice: it takes a place at its second or third
    // announce, the oldest of the flood's entries giving way, and keeps it while a million more come.
    void announcingDeviceIsListedThroughFlood()
    {
        holdSteadyClock();
        auto m = CDeviceManage::getInstance();
        const std::string device = "02:7e:00:00:00:05";
        int next = 0;
        flood(int(CDeviceManage::kMaxDiscovered) * 2, 10, &next);
        QCOMPARE(list().size(), CDeviceManage::kMaxDiscovered);
        int listedAt = 0;
        for (int announces = 1; announces <= 13; ++announces) {
            DISCOVERED_DEVICE_S d = announce(device, "10.0.6.5");
            m->newDeviceFound(d);
            if (!listedAt && listed(device)) {
                listedAt = announces;
                const auto l = list();
                // The flood's first entry gave way where it stood; the device came at the end.
                QCOMPARE(l.front().mac, std::string("02:f1:00:00:00:01"));
                QCOMPARE(l.back().mac, device);
            }
            if (listedAt)
                QVERIFY2(listed(device), qPrintable(QString("gone after announce %1").arg(announces)));
            flood(100000, 2000, &next);
            QCOMPARE(list().size(), CDeviceManage::kMaxDiscovered);
        }
        QVERIFY2(listedAt == 2 || listedAt == 3, qPrintable(QString("listed at announce %1").arg(listedAt)));
        QVERIFY(listed(device));
    }

    // A MAC turned away by the full list comes again after gapMs: a second sighting only from a second
    // on, and then only where an entry seen once can give way.
    void secondSightingOfUnlistedMac_data()
    {
        QTest::addColumn<int>("gapMs");
        QTest::addColumn<bool>("listAnnouncesAgain"); // every listed device announced again meanwhile
        QTest::addColumn<bool>("wantListed");
        QTest::newRow("the same frame on two adapters") << 0 << false << false;
        QTest::newRow("repeated within a second") << 999 << false << false;
        QTest::newRow("a second later") << 1000 << false << true;
        QTest::newRow("every listed device announces") << 5000 << true << false;
    }
    void secondSightingOfUnlistedMac()
    {
        QFETCH(int, gapMs);
        QFETCH(bool, listAnnouncesAgain);
        QFETCH(bool, wantListed);
        holdSteadyClock();
        auto m = CDeviceManage::getInstance();
        const int bound = int(CDeviceManage::kMaxDiscovered);
        for (int round = 0; round < (listAnnouncesAgain ? 2 : 1); ++round) {
            for (int i = 0; i < bound; ++i) {
                DISCOVERED_DEVICE_S d = announce(numberedMac(i), "10.3.0.1");
                m->newDeviceFound(d);
            }
            gMs += 1500;
        }
        // A MAC of its own per row: the seen table remembers the rows before.
        static int row = 0;
        const std::string mac = QString::asprintf("02:7e:00:00:01:%02x", ++row).toStdString();
        DISCOVERED_DEVICE_S first = announce(mac, "10.0.7.7");
        m->newDeviceFound(first);
        QVERIFY(!listed(mac));
        gMs += gapMs;
        DISCOVERED_DEVICE_S again = announce(mac, "10.0.7.7");
        m->newDeviceFound(again);
        QCOMPARE(listed(mac), wantListed);
        QCOMPARE(list().size(), size_t(bound));
        QCOMPARE(list().front().mac, numberedMac(wantListed ? 1 : 0));
    }

    // A managed switch that announces another address than its saved one (DHCP, a change made
    // elsewhere) into a full list is listed there, so the operator can find it.
    void managedSwitchAtNewAddressIsListed()
    {
        holdSteadyClock();
        auto m = CDeviceManage::getInstance();
        ADDED_DEVICE_S managed; // nothing listens at its address: added offline
        managed.dev.ip = "127.0.0.9";
        managed.dev.mac = "02:7e:00:00:00:09";
        managed.auth.username = "admin";
        managed.auth.password = md5Hex("admin");
        m->addDevice(managed);
        for (int i = 0; i < int(CDeviceManage::kMaxDiscovered) + 5; ++i) {
            DISCOVERED_DEVICE_S d = announce(numberedMac(i), "10.4.0.1");
            m->newDeviceFound(d);
        }
        QCOMPARE(list().size(), CDeviceManage::kMaxDiscovered);
        DISCOVERED_DEVICE_S moved = announce("02:7e:00:00:00:09", "10.0.9.9");
        m->newDeviceFound(moved);
        const auto l = list();
        QCOMPARE(l.back().mac, std::string("02:7e:00:00:00:09"));
        QCOMPARE(l.back().ip, std::string("10.0.9.9"));
        QCOMPARE(l.size(), CDeviceManage::kMaxDiscovered + 1); // no other device gave way for it
        QCOMPARE(m->deleteDevice("127.0.0.9"), 0);
    }
};

QTEST_GUILESS_MAIN(TestDiscoveredList)
#include "tst_discoveredlist.moc"
