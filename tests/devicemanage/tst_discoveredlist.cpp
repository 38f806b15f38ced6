// The device manager's discovered list in process: how announces insert and update entries, the
// look-ups of the add and delete operations, the copies the windows take, and the aging pass.
#include "devicemanage/devicemanage.h"
#include "platform/clock.h"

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
