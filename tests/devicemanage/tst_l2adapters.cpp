// Adapters that change after start-up. A command still goes out on the adapters that are left when
// one goes away; an adapter deleted and made again under its name, or a new one brought up, is
// captured again, the log says so, and an announce on it is discovered.
#include "devicemanage/devicemanage.h"
#include "devicemanage/capturelink.h"

#include "capturelog.h"
#include "capturetest.h"
#include "l2rig.h"
#include "l2testframes.h"

#include <QtTest>

#include <cstring>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kSeenMs = 15000;
const QString kSw = QStringLiteral("02:00:00:00:00:61");
// A second Ethernet adapter of the client, up at start-up and deleted afterwards (a VPN, a USB
// adapter, a container's bridge).
const QString kGone = QStringLiteral("zgone");

bool runIp(const QStringList &args)
{
    QProcess ip;
    ip.start(QStringLiteral("ip"), args);
    return ip.waitForFinished(10000) && ip.exitStatus() == QProcess::NormalExit && ip.exitCode() == 0;
}

bool discovered(const QString &mac)
{
    std::vector<DISCOVERED_DEVICE_S> list;
    CDeviceManage::getInstance()->getDiscoveredDevices(list);
    for (const DISCOVERED_DEVICE_S &d : list) {
        if (d.mac == mac.toStdString())
            return true;
    }
    return false;
}

// Sends an announce of mac at ip out of adapter, as a device behind it would.
bool announceOn(const QString &adapter, const QString &mac, const QByteArray &ip)
{
    const QByteArray macBytes = QByteArray::fromHex(mac.toLatin1().replace(':', ""));
    QByteArray f(180, '\0');
    f.replace(0, 6, QByteArray(6, '\xff'));
    f.replace(6, 6, macBytes);
    f.replace(12, 4, hex("8a 9a aa 01"));
    f.replace(16, 6, macBytes);
    f.replace(24, 4, ip);
    const int fd = ::socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_ll to{};
    to.sll_family = AF_PACKET;
    to.sll_ifindex = int(::if_nametoindex(adapter.toLatin1().constData()));
    to.sll_halen = 6;
    std::memset(to.sll_addr, 0xff, 6);
    const bool sent = to.sll_ifindex > 0
        && ::sendto(fd, f.constData(), size_t(f.size()), 0, reinterpret_cast<sockaddr *>(&to), sizeof to) == f.size();
    ::close(fd);
    return sent;
}

// Makes a veth pair name / name + "1", both ends here and up.
bool makePair(const QString &name)
{
    return runIp({"link", "add", name, "type", "veth", "peer", "name", name + "1"}) && runIp({"link", "set", name, "up"})
        && runIp({"link", "set", name + "1", "up"});
}

} // namespace

class TestL2Adapters : public QObject
{
    Q_OBJECT
    CaptureLog log;
    L2Rig rig;
    std::shared_ptr<CCaptureLink> capture = std::make_shared<CCaptureLink>();

private Q_SLOTS:
    void initTestCase()
    {
        const QString why = L2Rig::cannotRunReason();
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
        QString error;
        QVERIFY2(rig.start(&error), qPrintable(error));
        // A veth pair with both ends here: two more adapters, both gone with one delete.
        QVERIFY(makePair(kGone));
        QVERIFY2(useBuiltCaptureProgram(), "the build made no zarn-capture");
        QCOMPARE(capture->start(), 0);
        CDeviceManage::getInstance()->setCaptureLink(capture);
        QVERIFY(rig.addDevice({kSw, "10.0.0.97", "", "", "", "", ""}));
        QVERIFY(rig.announce(kSw, 0));
        QTRY_VERIFY_WITH_TIMEOUT(discovered(kSw), kSeenMs);
    }

    void cleanupTestCase()
    {
        capture->stop();
        rig.stop();
    }

    void commandsAfterAnAdapterWentAway_data()
    {
        QTest::addColumn<bool>("password");
        QTest::newRow("set network") << false;
        QTest::newRow("password") << true;
    }
    void commandsAfterAnAdapterWentAway()
    {
        QFETCH(bool, password);
        if (runIp({"link", "show", kGone}))
            QVERIFY(runIp({"link", "del", kGone}));
        auto m = CDeviceManage::getInstance();
        rig.takeFrames();
        const int r = password ? m->editDevicePasswdPrivate("10.0.0.97", "admin", "admin", "admin")
                               : m->editDeviceInfoPrivate("10.0.0.97", "admin", "admin", exampleNet());
        QCOMPARE(r, 0);
        const QByteArray f = rig.waitFrame(kSeenMs);
        QVERIFY2(!f.isEmpty(), "nothing went out on the adapter that is left");
        QCOMPARE(f.mid(6, 6), L2Rig::clientMac());
    }

    // A USB adapter replugged, a bridge made again: the capture of the old adapter ends, the new one
    // under the same name is opened, the log tells both, and its announces are discovered.
    void adapterMadeAgainUnderItsName()
    {
        const auto count = [this](const QString &text) { return log.lines().filter(text).size(); };
        const QString ended = "Capture on " + kGone + " ended: ", came = "Capture on " + kGone + " came up";
        if (!runIp({"link", "show", kGone})) {
            // The test before deleted it: made here and opened first.
            const int cameBefore = count(came);
            QVERIFY(makePair(kGone));
            QTRY_COMPARE_WITH_TIMEOUT(count(came), cameBefore + 1, kSeenMs);
        }
        const int endedBefore = count(ended), cameBefore = count(came);
        QVERIFY(runIp({"link", "del", kGone}));
        QTRY_COMPARE_WITH_TIMEOUT(count(ended), endedBefore + 1, kSeenMs);
        QVERIFY(makePair(kGone));
        QTRY_COMPARE_WITH_TIMEOUT(count(came), cameBefore + 1, kSeenMs);
        const QString mac = QStringLiteral("02:00:00:00:00:62");
        QVERIFY(announceOn(kGone + "1", mac, hex("0a 00 00 62")));
        QTRY_VERIFY_WITH_TIMEOUT(discovered(mac), kSeenMs);
        // Told once, however often the kernel repeats its events.
        QTest::qWait(300);
        QCOMPARE(count(ended), endedBefore + 1);
        QCOMPARE(count(came), cameBefore + 1);
    }

    // An adapter that first comes up after the start is captured too.
    void newAdapterAfterTheStart()
    {
        const QString name = QStringLiteral("znew");
        QVERIFY(makePair(name));
        QTRY_VERIFY_WITH_TIMEOUT(!log.lines().filter("Capture on " + name + " came up").isEmpty(), kSeenMs);
        const QString mac = QStringLiteral("02:00:00:00:00:63");
        QVERIFY(announceOn(name + "1", mac, hex("0a 00 00 63")));
        QTRY_VERIFY_WITH_TIMEOUT(discovered(mac), kSeenMs);
    }
};

QTEST_GUILESS_MAIN(TestL2Adapters)
#include "tst_l2adapters.moc"
