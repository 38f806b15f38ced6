// The device manager's discovered list in process: how announces insert and update entries, the
// look-ups of the add and delete operations, the copies the windows take, the aging pass, and which
// devices a full list keeps.
#include "core/localconfig.h"
#include "core/utils.h"
#include "devicemanage/devicemanage.h"
#include "devicemanage/l2frame.h"
#include "platform/clock.h"

#include "support/capturelog.h"

#include <QtTest>

#include <map>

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

// An announce read in place, as the capture link hands it over: the view and the bytes it points into.
struct InPlace {
    uint8_t mac[6];
    uint8_t ip[4];
    l2frame::AnnounceView view;
    InPlace(uint64_t macValue, uint32_t ipValue)
    {
        for (int i = 0; i < 6; ++i)
            mac[i] = uint8_t(macValue >> (40 - 8 * i));
        for (int i = 0; i < 4; ++i)
            ip[i] = uint8_t(ipValue >> (24 - 8 * i));
        view.mac = mac;
        view.ip = ip;
        view.serial = "SN-FLOOD";
        view.model = "ZS-2008";
        view.name = "flood";
        view.lastSeen = gNow.load();
    }
    InPlace(const InPlace &) = delete;
    InPlace &operator=(const InPlace &) = delete;
};

void announceInPlace(uint64_t mac, uint32_t ip)
{
    InPlace frame(mac, ip);
    CDeviceManage::getInstance()->newDeviceFound(frame.view);
}

// MACs from 02:ee:00:00:00:00 on that fall in mac's slot of the seen table under key, each with a
// fingerprint of its own there: the frames of a station that knows the key.
std::vector<uint64_t> sharingSlotOf(uint64_t mac, const CDeviceManage::SeenKey &key, int count)
{
    const uint64_t mask = CDeviceManage::kSeenSlots - 1;
    const uint64_t target = CDeviceManage::seenHash(mac, key);
    std::vector<uint64_t> out;
    for (uint64_t candidate = 0x02ee00000000ull; int(out.size()) < count; ++candidate) {
        const uint64_t hash = CDeviceManage::seenHash(candidate, key);
        if ((hash & mask) == (target & mask) && hash >> 32 != target >> 32)
            out.push_back(candidate);
    }
    return out;
}

// Set in the environment of a copy of this binary that only prints the key it drew.
const char kPrintKeyVariable[] = "ZARN_TEST_PRINT_SEEN_KEY";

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
        // What announces changed is saved now, while the configuration it is saved by still exists.
        CDeviceManage::getInstance()->shutdown();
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
        // Without a MAC (an address typed, a delete): the first at the address. With one (a found row, a
        // saved switch): that device, only while it is found at the address.
        QTest::newRow("by address, first of two") << "10.0.3.1" << "" << "02:00:00:00:03:01";
        QTest::newRow("by MAC, the second at its address") << "10.0.3.1" << "02:00:00:00:03:02" << "02:00:00:00:03:02";
        QTest::newRow("by MAC, another spelling") << "10.0.3.3" << "02-00-00-00-03-0A" << "02:00:00:00:03:0a";
        QTest::newRow("its MAC found at another address") << "10.9.9.9" << "02:00:00:00:03:02" << "";
        QTest::newRow("another device's address") << "10.0.3.3" << "02:00:00:00:03:02" << "";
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
    // on, and then listed where the entry with the oldest last announce has announced over a shorter
    // time (listSpanMs, 0 for an entry seen once) than the newcomer.
    void secondSightingOfUnlistedMac_data()
    {
        QTest::addColumn<int>("gapMs");
        QTest::addColumn<int>("listSpanMs");
        QTest::addColumn<bool>("wantListed");
        QTest::newRow("the same frame on two adapters") << 0 << 0 << false;
        QTest::newRow("repeated within a second") << 999 << 0 << false;
        QTest::newRow("a second later") << 1000 << 0 << true;
        QTest::newRow("listed devices announced over a longer time") << 1200 << 1500 << false;
        QTest::newRow("as long a time") << 1500 << 1500 << false;
        QTest::newRow("listed devices announced over a shorter time") << 5000 << 1500 << true;
    }
    void secondSightingOfUnlistedMac()
    {
        QFETCH(int, gapMs);
        QFETCH(int, listSpanMs);
        QFETCH(bool, wantListed);
        holdSteadyClock();
        auto m = CDeviceManage::getInstance();
        const int bound = int(CDeviceManage::kMaxDiscovered);
        for (int round = 0; round < (listSpanMs > 0 ? 2 : 1); ++round) {
            for (int i = 0; i < bound; ++i) {
                DISCOVERED_DEVICE_S d = announce(numberedMac(i), "10.3.0.1");
                m->newDeviceFound(d);
            }
            gMs += listSpanMs;
        }
        gMs += 1500;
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

    // A sender of new MACs that repeats each of them 1.5 s later, 3,000 new ones a second, and two
    // devices announcing every 5 s: once the list is full, every entry is a flood MAC that announced
    // twice. Each device is listed at its second announce (or its third, where the seen table lost its
    // first) and keeps its place for the rest of the flood.
    void repeatingFloodLetsAnnouncingDevicesIn()
    {
        holdSteadyClock();
        auto m = CDeviceManage::getInstance();
        constexpr int kPerMs = 3, kRepeatMs = 1500, kEveryMs = 5000, kFloodMs = 25000;
        const std::string devices[2] = {"02:7e:00:00:02:01", "02:7e:00:00:02:02"};
        const int firstAt[2] = {1000, 3500};
        int announces[2] = {0, 0}, listedAt[2] = {0, 0};
        const auto floodMac = [](uint32_t n) { return uint64_t(0x02f2) << 32 | n; };
        for (int ms = 0; ms < kFloodMs; ++ms) {
            for (int i = 0; i < kPerMs; ++i) {
                announceInPlace(floodMac(uint32_t(ms * kPerMs + i)), 0x0a0a0000u | uint32_t(ms * kPerMs + i) % 65536);
                if (ms >= kRepeatMs) {
                    const uint32_t n = uint32_t((ms - kRepeatMs) * kPerMs + i);
                    announceInPlace(floodMac(n), 0x0a0a0000u | n % 65536);
                }
            }
            for (int d = 0; d < 2; ++d) {
                if (ms < firstAt[d] || (ms - firstAt[d]) % kEveryMs != 0)
                    continue;
                if (listedAt[d])
                    QVERIFY2(listed(devices[d]), qPrintable(QString("device %1 gone before announce %2").arg(d).arg(announces[d] + 1)));
                DISCOVERED_DEVICE_S a = announce(devices[d], "10.0.8." + std::to_string(d + 1));
                m->newDeviceFound(a);
                ++announces[d];
                if (!listedAt[d] && listed(devices[d]))
                    listedAt[d] = announces[d];
            }
            ++gMs;
        }
        QCOMPARE(list().size(), CDeviceManage::kMaxDiscovered);
        for (int d = 0; d < 2; ++d) {
            QVERIFY2(listedAt[d] == 2 || listedAt[d] == 3, qPrintable(QString("device %1 listed at announce %2").arg(d).arg(listedAt[d])));
            QVERIFY(listed(devices[d]));
        }
    }

    // A give-way takes one entry out of the middle of the list: every other entry still answers its
    // own MAC, so an announce (and a command chosen on its row) reaches that device and no other.
    void giveWayKeepsEveryOtherEntryItsOwn()
    {
        holdSteadyClock();
        auto m = CDeviceManage::getInstance();
        const int bound = int(CDeviceManage::kMaxDiscovered);
        std::map<std::string, std::string> ipOfMac;
        for (int i = 0; i < bound; ++i) {
            const std::string ip = "10.6." + std::to_string(i / 250) + "." + std::to_string(i % 250);
            ipOfMac[numberedMac(i)] = ip;
            DISCOVERED_DEVICE_S d = announce(numberedMac(i), ip);
            m->newDeviceFound(d);
        }
        gMs += 1500;
        // The first ten announce again: the eleventh has the oldest last announce now.
        for (int i = 0; i < 10; ++i) {
            DISCOVERED_DEVICE_S d = announce(numberedMac(i), ipOfMac[numberedMac(i)]);
            m->newDeviceFound(d);
        }
        const std::string newcomer = "02:7e:00:00:03:01";
        ipOfMac[newcomer] = "10.7.0.1";
        for (int twice = 0; twice < 2; ++twice) {
            DISCOVERED_DEVICE_S d = announce(newcomer, "10.7.0.1");
            m->newDeviceFound(d);
            gMs += 2000;
        }
        auto l = list();
        QCOMPARE(l.size(), size_t(bound));
        QVERIFY(!listed(numberedMac(10)));
        QCOMPARE(l[10].mac, numberedMac(11));
        QCOMPARE(l.back().mac, newcomer);

        // Half of them as the capture link hands announces over, half as records.
        for (size_t i = 0; i < l.size(); ++i) {
            if (i % 2) {
                DISCOVERED_DEVICE_S d = announce(l[i].mac, l[i].ip);
                d.name = "own " + l[i].mac;
                m->newDeviceFound(d);
                continue;
            }
            uint8_t mac[6], ip[4];
            for (int k = 0; k < 6; ++k)
                mac[k] = uint8_t(std::stoi(l[i].mac.substr(size_t(k) * 3, 2), nullptr, 16));
            QVERIFY(std::sscanf(l[i].ip.c_str(), "%hhu.%hhu.%hhu.%hhu", &ip[0], &ip[1], &ip[2], &ip[3]) == 4);
            const std::string name = "own " + l[i].mac;
            l2frame::AnnounceView view;
            view.mac = mac;
            view.ip = ip;
            view.name = name;
            view.lastSeen = kT;
            m->newDeviceFound(view);
        }
        l = list();
        QCOMPARE(l.size(), size_t(bound));
        for (const DISCOVERED_DEVICE_S &e : l) {
            QCOMPARE(e.name, "own " + e.mac);
            QCOMPARE(e.ip, ipOfMac[e.mac]);
        }
        DISCOVERED_DEVICE_S byAddress("", ipOfMac[numberedMac(11)]);
        m->updateDiscoveredInfo(byAddress);
        QCOMPARE(byAddress.mac, numberedMac(11));
        // The entry that gave way, announcing again, is a newcomer once more: no row is taken for it.
        DISCOVERED_DEVICE_S gone = announce(numberedMac(10), ipOfMac[numberedMac(10)]);
        m->newDeviceFound(gone);
        QCOMPARE(list().back().mac, newcomer);
        QCOMPARE(list().back().ip, std::string("10.7.0.1"));
    }

    // A device listed while the list had room (the operator's own, before any flood) announces through
    // the capture link's path; having announced over a longer time than a flood MAC seen again, it
    // keeps its place, and the next entry in line gives way instead.
    void inPlaceAnnouncerKeepsItsPlace()
    {
        holdSteadyClock();
        auto m = CDeviceManage::getInstance();
        const uint64_t device = 0x027e00000401ull;
        announceInPlace(device, 0x0a000401u);
        gMs += 3000;
        announceInPlace(device, 0x0a000401u);
        const int bound = int(CDeviceManage::kMaxDiscovered);
        for (int i = 0; i < bound - 1; ++i) {
            DISCOVERED_DEVICE_S d = announce(numberedMac(i), "10.9.0.1");
            m->newDeviceFound(d);
        }
        const std::string flood = "02:7e:00:00:04:02";
        for (int twice = 0; twice < 2; ++twice) {
            DISCOVERED_DEVICE_S d = announce(flood, "10.9.9.9");
            m->newDeviceFound(d);
            gMs += 2000;
        }
        QVERIFY(listed("02:7e:00:00:04:01"));
        QVERIFY(!listed(flood)); // 2 s against the device's 3 s
        DISCOVERED_DEVICE_S d = announce(flood, "10.9.9.9");
        m->newDeviceFound(d);
        QVERIFY(listed(flood));
        QVERIFY(listed("02:7e:00:00:04:01"));
        QVERIFY(!listed(numberedMac(0)));
        QCOMPARE(list().size(), size_t(bound));
    }

    // The seen table's key is drawn per process: two runs of this binary print different ones. The
    // hash is SipHash-2-4 (the published answer for the key and message 00 01 02 ...).
    void seenTableKeyedPerProcess()
    {
        const CDeviceManage::SeenKey key = CDeviceManage::getInstance()->seenTableKey();
        if (qEnvironmentVariableIsSet(kPrintKeyVariable)) {
            std::printf("seen key %016llx%016llx\n", (unsigned long long)key.k0, (unsigned long long)key.k1);
            std::fflush(stdout);
            return;
        }
        const CDeviceManage::SeenKey published{0x0706050403020100ull, 0x0f0e0d0c0b0a0908ull};
        QCOMPARE(CDeviceManage::seenHash(0x0706050403020100ull, published), 0x93f5f5799a932462ull);

        QStringList keys;
        for (int run = 0; run < 2; ++run) {
            QProcess copy;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(kPrintKeyVariable, "1");
            copy.setProcessEnvironment(env);
            copy.start(QCoreApplication::applicationFilePath(), {"seenTableKeyedPerProcess"});
            QVERIFY(copy.waitForFinished(30000));
            const QRegularExpressionMatch m =
                QRegularExpression("^seen key ([0-9a-f]{32})$", QRegularExpression::MultilineOption)
                    .match(QString::fromLatin1(copy.readAllStandardOutput()));
            QVERIFY2(m.hasMatch(), "no key printed");
            keys << m.captured(1);
        }
        QVERIFY2(keys[0] != keys[1], qPrintable(keys.join(' ')));
        QVERIFY(keys[0] != QString(32, '0'));
    }

    // A station that sees device A's announces sends, once a second, a new MAC computed to fall in
    // A's slot of the seen table under a key it knows (K1), into a full list: each of A's announces,
    // every 5 s, would find a stranger there and start its span afresh. Under a key of the manager's
    // own (K2) the MACs land elsewhere and A is listed within 10 s; the first row shows that the
    // station's MACs do keep A out where it knows the key.
    void targetedSlotKeepsNoDeviceOut_data()
    {
        QTest::addColumn<bool>("stationKnowsKey");
        QTest::addColumn<bool>("wantListed");
        QTest::newRow("the station's key is the manager's") << true << false;
        QTest::newRow("the manager's key is its own") << false << true;
    }
    void targetedSlotKeepsNoDeviceOut()
    {
        QFETCH(bool, stationKnowsKey);
        QFETCH(bool, wantListed);
        holdSteadyClock();
        auto m = CDeviceManage::getInstance();
        const CDeviceManage::SeenKey drawn = m->seenTableKey();
        const CDeviceManage::SeenKey k1{0x0123456789abcdefull, 0xfedcba9876543210ull};
        const CDeviceManage::SeenKey k2{0x1111111122222222ull, 0x3333333344444444ull};
        m->setSeenKeyForTests(stationKnowsKey ? k1 : k2);
        const uint64_t device = 0x027e00000501ull;
        static const std::vector<uint64_t> targeted = sharingSlotOf(device, k1, 10);

        for (int i = 0; i < int(CDeviceManage::kMaxDiscovered); ++i) {
            DISCOVERED_DEVICE_S d = announce(numberedMac(i), "10.5.0.1");
            m->newDeviceFound(d);
        }
        gMs += 1500;
        int listedAt = 0;
        for (int s = 0; s <= 10; ++s) {
            if (s % 5 == 0) {
                announceInPlace(device, 0x0a000501u);
                if (!listedAt && listed("02:7e:00:00:05:01"))
                    listedAt = s;
            }
            gMs += 500;
            if (s < 10)
                announceInPlace(targeted[size_t(s)], 0x0a000502u);
            gMs += 500;
        }
        m->setSeenKeyForTests(drawn);
        QVERIFY2((listedAt > 0) == wantListed,
                 qPrintable(listedAt ? QString("listed %1 s after its first announce").arg(listedAt) : QString("never listed")));
        QCOMPARE(list().size(), CDeviceManage::kMaxDiscovered);
    }

    // A flood of new MACs, each sent once, against a full list of devices that have announced over
    // 20 s: two million at once, then two million more 21 s later, which meet many of the first ones'
    // slots in the seen table. A sighting is taken for a MAC's own only where its whole fingerprint
    // matches, so no stranger inherits a span of 21 s and no flood MAC is listed. Under a key of the
    // test's own, so that the run is the same every time.
    void floodInheritsNoSpan()
    {
        holdSteadyClock();
        auto m = CDeviceManage::getInstance();
        const CDeviceManage::SeenKey drawn = m->seenTableKey();
        m->setSeenKeyForTests({0x5eed5eed01234567ull, 0x89abcdef5eed5eedull});
        const int bound = int(CDeviceManage::kMaxDiscovered);
        for (int round = 0; round < 2; ++round) {
            for (int i = 0; i < bound; ++i) {
                DISCOVERED_DEVICE_S d = announce(numberedMac(i), "10.6.0.1");
                m->newDeviceFound(d);
            }
            gMs += round == 0 ? 20000 : 1;
        }
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        // A sanitizer's run checks what the flood leaves, on a flood too small to meet the slots.
        constexpr uint32_t kWave = 100000;
#else
        constexpr uint32_t kWave = 2000000;
#endif
        const auto floodMac = [](uint32_t n) { return uint64_t(0x02f3) << 32 | n; };
        uint32_t n = 0;
        for (; n < kWave; ++n)
            announceInPlace(floodMac(n), 0x0a0b0000u | n % 65536);
        gMs += 21000;
        for (; n < 2 * kWave; ++n) {
            announceInPlace(floodMac(n), 0x0a0b0000u | n % 65536);
            if (n % 1000 == 0)
                ++gMs;
        }
        m->setSeenKeyForTests(drawn);
        const auto l = list();
        QCOMPARE(l.size(), size_t(bound));
        for (const DISCOVERED_DEVICE_S &d : l)
            QVERIFY2(d.mac.rfind("02:00:01:", 0) == 0, d.mac.c_str());
    }

    // A device that announces every 20 s into a full list whose entries have announced over 30 s: its
    // span runs from its first sighting for as long as it keeps announcing (only 31 s of silence
    // starts it afresh), so it weighs 20 s at its second sighting and 40 s at its third, and is listed.
    void slowAnnouncerListedAtThirdSighting()
    {
        holdSteadyClock();
        auto m = CDeviceManage::getInstance();
        for (int round = 0; round < 2; ++round) {
            for (int i = 0; i < int(CDeviceManage::kMaxDiscovered); ++i) {
                DISCOVERED_DEVICE_S d = announce(numberedMac(i), "10.8.0.1");
                m->newDeviceFound(d);
            }
            gMs += round == 0 ? 30000 : 1000;
        }
        const std::string device = "02:7e:00:00:06:01";
        for (int sighting = 1; sighting <= 3; ++sighting) {
            DISCOVERED_DEVICE_S d = announce(device, "10.0.6.1");
            m->newDeviceFound(d);
            QVERIFY2(listed(device) == (sighting == 3), qPrintable(QString("sighting %1").arg(sighting)));
            gMs += 20000;
        }
        QCOMPARE(list().size(), CDeviceManage::kMaxDiscovered);
    }

    // A managed switch listed while the list had room, or added while listed, never gives way to a
    // newcomer: the flood's first entry does.
    void managedSwitchNeverGivesWay_data()
    {
        QTest::addColumn<bool>("addedWhileListed");
        QTest::newRow("managed when listed") << false;
        QTest::newRow("added while listed") << true;
    }
    void managedSwitchNeverGivesWay()
    {
        QFETCH(bool, addedWhileListed);
        holdSteadyClock();
        auto m = CDeviceManage::getInstance();
        ADDED_DEVICE_S managed; // nothing listens at its address: added offline
        managed.dev.ip = "127.0.0.9";
        managed.dev.mac = "02:7e:00:00:07:01";
        managed.auth.username = "admin";
        managed.auth.password = md5Hex("admin");
        if (!addedWhileListed)
            m->addDevice(managed);
        DISCOVERED_DEVICE_S own = announce(managed.dev.mac, managed.dev.ip);
        m->newDeviceFound(own);
        if (addedWhileListed)
            m->addDevice(managed);
        QVERIFY(listed(managed.dev.mac));
        for (int i = 0; i < int(CDeviceManage::kMaxDiscovered) - 1; ++i) {
            DISCOVERED_DEVICE_S d = announce(numberedMac(i), "10.9.1.1");
            m->newDeviceFound(d);
        }
        gMs += 1500;
        const std::string newcomer = "02:7e:00:00:07:02";
        for (int twice = 0; twice < 2; ++twice) {
            DISCOVERED_DEVICE_S d = announce(newcomer, "10.9.1.2");
            m->newDeviceFound(d);
            gMs += 1500;
        }
        const bool managedKept = listed(managed.dev.mac), newcomerListed = listed(newcomer), firstKept = listed(numberedMac(0));
        QCOMPARE(m->deleteDevice(managed.dev.ip), 0);
        QVERIFY(managedKept);
        QVERIFY(newcomerListed);
        QVERIFY(!firstKept);
    }

    // The bound the devices-found window is measured at (bench_onlinedevdlg): 2,000 distinct MACs are
    // all listed, and no more.
    void twoThousandDevicesListed()
    {
        auto m = CDeviceManage::getInstance();
        for (int i = 0; i < 2100; ++i) {
            DISCOVERED_DEVICE_S d = announce(numberedMac(i), "10.10.0.1");
            m->newDeviceFound(d);
        }
        QCOMPARE(list().size(), size_t(2000));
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
