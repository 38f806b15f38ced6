// The device manager's discovered list in process: how announces insert and update entries, the
// look-ups of the add and delete operations, the copies the windows take, and the aging pass.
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

} // namespace

class TestDiscoveredList : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { platform::setNowSecondsFunction(&fakeNow); }
    void cleanupTestCase() { platform::setNowSecondsFunction(nullptr); }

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
        QCOMPARE(countedIn(log.lines().filter(full).replaceInStrings(" new devices not listed in the last second", ""), full),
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
};

QTEST_GUILESS_MAIN(TestDiscoveredList)
#include "tst_discoveredlist.moc"
