// Capture, discovery, aging and the layer-2 commands on real frames: the client side in this test's
// own network namespace, a fake device behind a veth pair in another.
#include "support/silentswitch.h"
#include "support/discovered.h"
#include "core/localconfig.h"
#include "core/resultcode.h"
#include "core/utils.h"
#include "devicemanage/devicemanage.h"
#include "devicemanage/capturelink.h"
#include "platform/clock.h"
#include "platform/processstart.h"

#include "capturetest.h"
#include "l2rig.h"
#include "l2testframes.h"

#include <QtTest>

#include <arpa/inet.h>
#include <chrono>
#include <future>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Generous: these tests also run under sanitizers on two cores.
constexpr int kSeenMs = 15000;

const QString kSw1 = QStringLiteral("02:00:00:00:00:01");
const QString kSilent = QStringLiteral("02:00:00:00:00:02");
const QString kRefuser = QStringLiteral("02:00:00:00:00:03");
const QString kSilent2 = QStringLiteral("02:00:00:00:00:04");

std::atomic<int64_t> gFakeNow{0};
int64_t fakeNow()
{
    return gFakeNow.load();
}

QByteArray macBytes(const QString &mac)
{
    return QByteArray::fromHex(mac.toLatin1().replace(':', ""));
}

std::string toStd(const QString &text)
{
    return text.toStdString();
}

// The address the discovered list holds for mac, or "" where it is not listed.
std::string discoveredIp(const QString &mac)
{
    DISCOVERED_DEVICE_S d;
    return discovered(mac, &d) ? d.ip : std::string();
}


// Receive-queue bytes of each packet socket of this namespace bound to no interface (the send
// handles' sockets; the capture's are bound to their adapter), from /proc/net/packet.
QList<int> unboundPacketSocketQueues()
{
    QList<int> queues;
    QFile f(QStringLiteral("/proc/net/packet"));
    if (!f.open(QIODevice::ReadOnly))
        return queues;
    const QList<QByteArray> lines = f.readAll().split('\n');
    for (int i = 1; i < lines.size(); ++i) {
        // sk RefCnt Type Proto Iface R Rmem User Inode
        const QList<QByteArray> fields = lines.at(i).simplified().split(' ');
        if (fields.size() >= 7 && fields.at(4) == "0")
            queues << fields.at(6).toInt();
    }
    return queues;
}

int64_t elapsedMs(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count();
}

} // namespace

class TestL2Capture : public QObject
{
    Q_OBJECT
    L2Rig rig;
    std::shared_ptr<CCaptureLink> capture = std::make_shared<CCaptureLink>();
    QTemporaryDir tmp;

    // Makes sure ip is a discovered device (announced once) before a command is sent to it.
    void discover(const FakeDeviceSpec &spec)
    {
        QVERIFY(rig.addDevice(spec));
        QVERIFY(rig.announce(spec.mac, 0));
        QTRY_VERIFY_WITH_TIMEOUT(discovered(spec.mac), kSeenMs);
    }

    // The device's next received frame must be the one this command sent: nothing was sent before.
    void expectNextFrameSubType(const char *subType)
    {
        const QByteArray f = rig.waitFrame(kSeenMs);
        QVERIFY2(!f.isEmpty(), "no frame reached the device");
        QCOMPARE(f.mid(14, 2).toHex(), QByteArray(subType));
    }

private Q_SLOTS:
    void initTestCase()
    {
        const QString why = L2Rig::cannotRunReason();
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
        QVERIFY(tmp.isValid());
        QVERIFY(QDir().mkpath(tmp.path() + "/1.0.0.1"));
        CLocalConfig::setProgramDir(tmp.path() + "/1.0.0.1");
        QString error;
        QVERIFY2(rig.start(&error), qPrintable(error));
        QVERIFY2(useBuiltCaptureProgram(), "the build made no zarn-capture");
        QCOMPARE(capture->start(), 0);
        CDeviceManage::getInstance()->setCaptureLink(capture);
        discover({kSw1, "10.0.0.1", "SN1", "M1", "sw1", "t", "f"});
        discover({kSilent, "10.0.0.2", "SN2", "M2", "sw2", "", ""});
        discover({kRefuser, "10.0.0.3", "SN3", "M3", "sw3", "", ""});
        discover({kSilent2, "10.0.0.4", "", "", "", "", ""});
        QVERIFY(rig.setReply(kSilent, -1));
        QVERIFY(rig.setReply(kSilent2, -1));
        QVERIFY(rig.setReply(kRefuser, 3));
        rig.takeFrames();
    }

    void cleanupTestCase()
    {
        capture->stop();
        rig.stop();
    }

    void announceIsDiscovered()
    {
        const QString mac = QStringLiteral("02:00:00:00:00:10");
        QVERIFY(rig.addDevice({mac, "10.0.0.16", "SN16", "ZS-2008", "edge-16", "2026-12-14", "abc"}));
        const int64_t before = platform::nowSeconds();
        QVERIFY(rig.announce(mac, 0));
        DISCOVERED_DEVICE_S d;
        QTRY_VERIFY_WITH_TIMEOUT(discovered(mac, &d), kSeenMs);
        QCOMPARE(d.ip, std::string("10.0.0.16"));
        QCOMPARE(d.serial, std::string("SN16"));
        QCOMPARE(d.model, std::string("ZS-2008"));
        QCOMPARE(d.name, std::string("edge-16"));
        QCOMPARE(d.deviceTime, std::string("2026-12-14"));
        QCOMPARE(d.dynamicFactor, std::string("abc"));
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(d.macBytes.data()), 6), macBytes(mac));
        QCOMPARE(d.added, 0);
        // The capture time, in whole seconds.
        QVERIFY(d.lastSeen >= before - 1 && d.lastSeen <= platform::nowSeconds() + 1);

        // A new address and name from the same device update the one entry.
        QVERIFY(rig.addDevice({mac, "10.0.0.17", "SN16", "ZS-2008", "edge-17", "", ""}));
        QVERIFY(rig.announce(mac, 0));
        QTRY_VERIFY_WITH_TIMEOUT(discovered(mac, &d) && d.ip == "10.0.0.17", kSeenMs);
        QCOMPARE(d.name, std::string("edge-17"));
        std::vector<DISCOVERED_DEVICE_S> list;
        CDeviceManage::getInstance()->getDiscoveredDevices(list);
        QCOMPARE(std::count_if(list.begin(), list.end(), [&](const DISCOVERED_DEVICE_S &e) { return e.mac == mac.toStdString(); }),
                 long(1));
    }

    // The send handles only send: frames of every kind that pass the adapter are never queued on
    // their sockets, however long the client runs.
    void sendSocketsQueueNothing()
    {
        QVERIFY2(!unboundPacketSocketQueues().isEmpty(), "no send socket found");
        const QString mac = QStringLiteral("02:00:00:00:00:11");
        QVERIFY(rig.addDevice({mac, "10.0.0.18", "", "", "", "", ""}));
        for (int i = 0; i < 20; ++i) {
            QVERIFY(rig.announce(mac, 0));
            // Another protocol's broadcast as well: the capture's filter keeps it out, nothing else would.
            QVERIFY(rig.sendRaw(hex("ff ff ff ff ff ff") + macBytes(mac) + hex("08 06 00 01 08 00 06 04 00 01")));
        }
        QTRY_VERIFY_WITH_TIMEOUT(discovered(mac), kSeenMs);
        QTest::qWait(200);
        for (const int queued : unboundPacketSocketQueues())
            QCOMPARE(queued, 0);
    }

    void setNetworkFrameIsByteExact()
    {
        rig.takeFrames();
        QCOMPARE(CDeviceManage::getInstance()->editDeviceInfoPrivate(toStd(kSw1), "10.0.0.1", "admin", "admin", exampleNet()), 0);
        const QByteArray f = rig.waitFrame(kSeenMs);
        QCOMPARE(f.size(), 128);
        QCOMPARE(f.left(6), macBytes(kSw1));
        QCOMPARE(f.mid(6, 6), L2Rig::clientMac());
        QCOMPARE(f.mid(12, 4), hex("8a 9a aa 02"));
        QCOMPARE(f.mid(16, 16), QByteArray("admin") + QByteArray(11, '\0'));
        QCOMPARE(f.mid(32, 32), QByteArray("21232f297a57a5a743894a0e4a801fc3"));
        QCOMPARE(f.mid(64), hex("00 01 0b 00 c0 a8 01 14 ff ff ff 00 c0 a8 01 01 c0 a8 01 02") + QByteArray(44, '\0'));
    }

    void passwordFrameIsByteExact()
    {
        rig.takeFrames();
        QCOMPARE(CDeviceManage::getInstance()->editDevicePasswdPrivate(toStd(kSw1), "10.0.0.1", "admin", "admin", "123456"), 0);
        const QByteArray f = rig.waitFrame(kSeenMs);
        QCOMPARE(f.size(), 104);
        QCOMPARE(f.left(6), macBytes(kSw1));
        QCOMPARE(f.mid(6, 6), L2Rig::clientMac());
        QCOMPARE(f.mid(12, 4), hex("8a 9a aa 03"));
        QCOMPARE(f.mid(16, 16), QByteArray("admin") + QByteArray(11, '\0'));
        QCOMPARE(f.mid(32, 32), QByteArray("21232f297a57a5a743894a0e4a801fc3"));
        QCOMPARE(f.mid(64, 32), QByteArray("e10adc3949ba59abbe56e057f20f883e"));
        QCOMPARE(f.mid(96), QByteArray(8, '\0'));
    }

    void commandResults_data()
    {
        QTest::addColumn<bool>("password");
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("ip");
        QTest::addColumn<int>("result");
        QTest::newRow("network, reply 0") << false << kSw1 << "10.0.0.1" << 0;
        QTest::newRow("network, reply 3") << false << kRefuser << "10.0.0.3" << 1;
        QTest::newRow("network, no reply") << false << kSilent << "10.0.0.2" << 60005;
        QTest::newRow("password, reply 0") << true << kSw1 << "10.0.0.1" << 0;
        QTest::newRow("password, reply 3") << true << kRefuser << "10.0.0.3" << 1;
        QTest::newRow("password, no reply") << true << kSilent << "10.0.0.2" << 60005;
    }
    void commandResults()
    {
        QFETCH(bool, password);
        QFETCH(QString, device);
        QFETCH(QString, ip);
        QFETCH(int, result);
        auto m = CDeviceManage::getInstance();
        const auto t0 = std::chrono::steady_clock::now();
        const int r = password ? m->editDevicePasswdPrivate(toStd(device), ip.toStdString(), "admin", "old", "new")
                               : m->editDeviceInfoPrivate(toStd(device), ip.toStdString(), "admin", "admin", exampleNet());
        QCOMPARE(r, result);
        if (result == 60005)
            QVERIFY(elapsedMs(t0) >= 2000); // the whole wait ran
        // Nothing is left awaited: a second wait (the batch dialog makes one) returns at once.
        const auto t1 = std::chrono::steady_clock::now();
        QCOMPARE(m->waitModifyNetResp(), result);
        QVERIFY(elapsedMs(t1) < 1000);
    }

    // After a time-out the next command is answered by its own device only: neither the late reply
    // of the device that timed out nor a reply from any other device ends its wait.
    void lateReplyDoesNotAnswerNextCommand()
    {
        auto m = CDeviceManage::getInstance();
        QCOMPARE(m->editDeviceInfoPrivate(toStd(kSilent), "10.0.0.2", "admin", "admin", exampleNet()), 60005);
        // The device that timed out is no longer awaited: a prompt answer ends the next wait.
        QCOMPARE(m->editDevicePasswdPrivate(toStd(kRefuser), "10.0.0.3", "admin", "a", "b"), 1);
        QCOMPARE(m->editDeviceInfoPrivate(toStd(kSilent), "10.0.0.2", "admin", "admin", exampleNet()), 60005);
        rig.takeFrames();
        std::future<int> next = std::async(std::launch::async, [m] {
            return m->editDeviceInfoPrivate(toStd(kSilent2), "10.0.0.4", "admin", "admin", exampleNet());
        });
        QVERIFY(!rig.waitFrame(kSeenMs).isEmpty());
        const QByteArray client = L2Rig::clientMac();
        QVERIFY(rig.sendRaw(client + macBytes(kSilent) + hex("8a 9a a0 02 00 00 00")));
        QVERIFY(rig.sendRaw(client + macBytes(kSw1) + hex("8a 9a a0 02 00 00 00")));
        QVERIFY(rig.sendRaw(client + macBytes(kSilent2) + hex("8a 9a a0 02 03 00 00")));
        QCOMPARE(next.get(), 1);
    }

    // Two devices announce one address: each row's command reaches the device of that row, whichever
    // of them announced last.
    void twoDevicesAtOneAddress_data()
    {
        QTest::addColumn<bool>("password");
        QTest::addColumn<QString>("target");
        QTest::newRow("set network, the first") << false << "02:00:00:00:00:50";
        QTest::newRow("set network, the last") << false << "02:00:00:00:00:51";
        QTest::newRow("password, the first") << true << "02:00:00:00:00:50";
        QTest::newRow("password, the last") << true << "02:00:00:00:00:51";
    }
    void twoDevicesAtOneAddress()
    {
        QFETCH(bool, password);
        QFETCH(QString, target);
        if (!discovered(QStringLiteral("02:00:00:00:00:51"))) {
            discover({"02:00:00:00:00:50", "10.0.0.80", "", "", "", "", ""});
            discover({"02:00:00:00:00:51", "10.0.0.80", "", "", "", "", ""});
        }
        auto m = CDeviceManage::getInstance();
        rig.takeFrames();
        const int r = password ? m->editDevicePasswdPrivate(toStd(target), "10.0.0.80", "admin", "a", "b")
                               : m->editDeviceInfoPrivate(toStd(target), "10.0.0.80", "admin", "admin", exampleNet());
        QCOMPARE(r, 0);
        const QByteArray f = rig.waitFrame(kSeenMs);
        QCOMPARE(f.left(6).toHex(':'), target.toLatin1());
        QVERIFY2(rig.waitFrame(300).isEmpty(), "a second frame went out");
    }

    // A row whose device is no longer listed where the row showed it (never listed, moved to another
    // address, or the row's MAC now belongs to nothing announced) sends nothing: its own code, at once.
    void goneDeviceIsNotSent_data()
    {
        QTest::addColumn<bool>("password");
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("ip");
        for (const bool password : {false, true}) {
            const char *kind = password ? "password, " : "set network, ";
            QTest::addRow("%snever listed", kind) << password << "02:00:00:00:00:5f" << "10.0.0.1";
            QTest::addRow("%smoved away", kind) << password << "02:00:00:00:00:52" << "10.0.0.82";
            QTest::addRow("%sanother device's address", kind) << password << kSw1 << "10.0.0.3";
        }
    }
    void goneDeviceIsNotSent()
    {
        QFETCH(bool, password);
        QFETCH(QString, device);
        QFETCH(QString, ip);
        const QString moving = QStringLiteral("02:00:00:00:00:52");
        if (!discovered(moving) || discoveredIp(moving) != "10.0.0.83") {
            discover({moving, "10.0.0.82", "", "", "", "", ""});
            QVERIFY(rig.addDevice({moving, "10.0.0.83", "", "", "", "", ""}));
            QVERIFY(rig.announce(moving, 0));
            QTRY_COMPARE_WITH_TIMEOUT(discoveredIp(moving), std::string("10.0.0.83"), kSeenMs);
        }
        auto m = CDeviceManage::getInstance();
        rig.takeFrames();
        const auto t0 = std::chrono::steady_clock::now();
        const int r = password ? m->editDevicePasswdPrivate(toStd(device), ip.toStdString(), "admin", "a", "b")
                               : m->editDeviceInfoPrivate(toStd(device), ip.toStdString(), "admin", "admin", exampleNet());
        QCOMPARE(r, int(RC_L2_GONE));
        QVERIFY(elapsedMs(t0) < 1500); // no wait for a reply
        // The next frame on the wire is a later command's: nothing went out before it.
        QCOMPARE(m->editDevicePasswdPrivate(toStd(kSw1), "10.0.0.1", "admin", "admin", "admin"), 0);
        expectNextFrameSubType("aa03");
    }

    // A password changed through a device that is also a managed switch (its MAC): the managed entry
    // keeps the user and takes the new hash, with no nonce and offline, so the next login starts afresh.
    // A managed switch at the device's address with another MAC, or with none learnt yet, keeps the pair
    // it had.
    void passwordChangeReachesManagedEntry_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("managedMac");
        QTest::addColumn<bool>("stored");
        // Listed with the device's own MAC.
        QTest::newRow("the device's own switch") << kSw1 << "10.0.0.1" << kSw1 << true;
        // Added by its address alone while the device is listed: the entry takes nothing from the found
        // row, so the device named by its MAC is not known to be it.
        QTest::newRow("an entry known by its address only") << kSw1 << "10.0.0.1" << "" << false;
        // Listed with the MAC as the switch spelt it, before the device announced it in its own way.
        QTest::newRow("the MAC spelt otherwise") << "02:00:00:00:00:5a" << "10.0.0.90" << "02-00-00-00-00-5A" << true;
        // Added with its own MAC before the stranger announced the address.
        QTest::newRow("another MAC at the address") << "02:00:00:00:00:58" << "10.0.0.88" << "02:00:00:00:00:59"
                                                    << false;
    }
    void passwordChangeReachesManagedEntry()
    {
        QFETCH(QString, device);
        QFETCH(QString, ip);
        QFETCH(QString, managedMac);
        QFETCH(bool, stored);
        auto m = CDeviceManage::getInstance();
        ADDED_DEVICE_S managed;
        managed.dev.ip = ip.toStdString();
        managed.dev.mac = managedMac.toStdString();
        managed.auth.username = "keeper";
        managed.auth.password = md5Hex("admin");
        m->addDevice(managed); // unreachable over REST here: listed offline
        SW_AUTH_INFO_S online = managed.auth;
        online.nonce = "0123456789abcdef";
        online.loginState = 1;
        QCOMPARE(m->updateDeviceAuth(ip.toStdString(), online), 0);
        if (!discovered(device))
            discover({device, ip, "", "", "", "", ""});

        QCOMPARE(m->editDevicePasswdPrivate(toStd(device), ip.toStdString(), "admin", "admin", "s3cret"), 0);
        ADDED_DEVICE_S after;
        QCOMPARE(m->findAddedDevice(ip.toStdString(), &after), 0);
        m->deleteDevice(ip.toStdString());
        if (stored) {
            QCOMPARE(after.auth.username, std::string("admin"));
            QCOMPARE(after.auth.password, md5Hex("s3cret"));
            QCOMPARE(after.auth.nonce, std::string());
            QCOMPARE(after.auth.loginState, 0);
        } else {
            QCOMPARE(after.dev.mac, managedMac.toStdString());
            QCOMPARE(after.auth.username, std::string("keeper"));
            QCOMPARE(after.auth.password, md5Hex("admin"));
            QCOMPARE(after.auth.nonce, online.nonce);
            QCOMPARE(after.auth.loginState, 1);
        }
    }

    void refusedBeforeSending_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("host name as address") << "localhost";
        QTest::newRow("octet over 255") << "192.168.1.256";
    }
    void refusedBeforeSending()
    {
        QFETCH(QString, address);
        auto m = CDeviceManage::getInstance();
        rig.takeFrames();
        SW_NET_INFO_S net = exampleNet();
        net.Ip = address.toStdString();
        const auto t0 = std::chrono::steady_clock::now();
        QCOMPARE(m->editDeviceInfoPrivate(toStd(kSw1), "10.0.0.1", "admin", "admin", net), 60002);
        QVERIFY(elapsedMs(t0) < 1500); // no wait for a reply
        // The next frame on the wire is a later command's: nothing went out before it.
        QCOMPARE(m->editDevicePasswdPrivate(toStd(kSw1), "10.0.0.1", "admin", "admin", "admin"), 0);
        expectNextFrameSubType("aa03");
    }

    // A program the client starts (the restart, the user guide's opener) inherits neither the
    // socket to the capture program nor any packet socket: it lists what it was given.
    void startedProgramsInheritNoSocket()
    {
        QVERIFY(capture->running());
        const QString listing = tmp.path() + "/inherited";
        QVERIFY(platform::startDetached(QStringLiteral(ZARN_FDLISTER), {listing}, tmp.path()));
        const auto listed = [&listing] {
            QFile f(listing);
            return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
        };
        QTRY_VERIFY_WITH_TIMEOUT(listed().contains(QStringLiteral("\nenv ")), kSeenMs);
        QVERIFY2(listed().contains(QStringLiteral("fd 2 ")), qPrintable(listed()));
        QVERIFY2(!listed().contains(QStringLiteral("socket:")), qPrintable(listed()));
    }

    // Stopping right after starting never hangs, whether or not the loops have begun to wait.
    void stopRightAfterStart()
    {
        for (int i = 0; i < 20; ++i) {
            CCaptureLink other;
            QCOMPARE(other.start(), 0);
            other.stop();
            other.stop(); // twice is harmless
        }
        // The test's own capture still delivers.
        const QString mac = QStringLiteral("02:00:00:00:00:40");
        QVERIFY(rig.addDevice({mac, "10.0.0.64", "", "", "", "", ""}));
        QVERIFY(rig.announce(mac, 0));
        QTRY_VERIFY_WITH_TIMEOUT(discovered(mac), kSeenMs);
    }

    // A frame that cannot be written (the adapter went down after it was opened) fails the command at
    // once instead of leaving it to wait for a reply to a frame that never left.
    void failedWriteIsRefused()
    {
        QProcess ip;
        ip.start(QStringLiteral("ip"), {"link", "set", L2Rig::clientAdapter(), "down"});
        QVERIFY(ip.waitForFinished(10000) && ip.exitCode() == 0);
        const auto t0 = std::chrono::steady_clock::now();
        const int r = CDeviceManage::getInstance()->editDeviceInfoPrivate(toStd(kSw1), "10.0.0.1", "admin", "admin", exampleNet());
        const int64_t ms = elapsedMs(t0);
        ip.start(QStringLiteral("ip"), {"link", "set", L2Rig::clientAdapter(), "up"});
        QVERIFY(ip.waitForFinished(10000) && ip.exitCode() == 0);
        QCOMPARE(r, int(RC_NO_CAPTURE)); // told as not sent, not as the device's refusal
        QVERIFY(ms < 1500);
    }

    void announcesFlowWhileCommandWaits()
    {
        auto m = CDeviceManage::getInstance();
        rig.takeFrames();
        const QString newcomer = QStringLiteral("02:00:00:00:00:30");
        QVERIFY(rig.addDevice({newcomer, "10.0.0.48", "", "", "", "", ""}));
        // The command waits until this test answers it, however slow the machine: no race with its
        // time-out.
        CDeviceManage::setReplyWaitForTests(std::chrono::seconds(60));
        std::future<int> waiting = std::async(std::launch::async, [m] {
            return m->editDeviceInfoPrivate(toStd(kSilent), "10.0.0.2", "admin", "admin", exampleNet());
        });
        QVERIFY(!rig.waitFrame(kSeenMs).isEmpty());
        QVERIFY(rig.announce(newcomer, 0));
        QTRY_VERIFY_WITH_TIMEOUT(discovered(newcomer), kSeenMs);
        QVERIFY2(waiting.wait_for(std::chrono::seconds(0)) != std::future_status::ready,
                 "the announce was only taken in after the command had ended");
        QVERIFY(rig.sendRaw(L2Rig::clientMac() + macBytes(kSilent) + hex("8a 9a a0 02 00 00 00")));
        const int result = waiting.get();
        CDeviceManage::setReplyWaitForTests(std::chrono::milliseconds(0));
        QCOMPARE(result, 0);
    }

    // An announce at the address of a managed switch known by its address only (any station may send
    // one) logs nothing in and gives the entry nothing: the switch's own read after an accepted login
    // names it.
    void announceAtAnAddressOnlySwitchStartsNoLogin()
    {
        auto m = CDeviceManage::getInstance();
        const char *ip = "127.0.0.9";
        ADDED_DEVICE_S managed; // known by its address only
        managed.dev.ip = ip;
        managed.auth.username = "admin";
        managed.auth.password = md5Hex("admin");
        m->addDevice(managed); // nothing listens yet: listed offline at once

        // Where a login would connect.
        const int silent = listenSilently(ip);
        QVERIFY(silent >= 0);

        const QString mac = QStringLiteral("02:00:00:00:00:90");
        QVERIFY(rig.addDevice({mac, ip, "", "", "", "", ""}));
        QVERIFY(rig.announce(mac, 0));
        QTRY_VERIFY_WITH_TIMEOUT(discovered(mac), kSeenMs);
        pollfd pending{silent, POLLIN, 0};
        const int connected = ::poll(&pending, 1, 500);
        ::close(silent);
        ADDED_DEVICE_S listed;
        QCOMPARE(m->findAddedDevice(ip, &listed), 0);
        m->deleteDevice(ip);
        QCOMPARE(connected, 0);
        QVERIFY(listed.dev.mac.empty());
        QCOMPARE(listed.auth.loginState, 0);
    }

    // Last: the pass may also drop the devices announced once at the start.
    void silentDeviceAgesOut()
    {
        const QString quiet = QStringLiteral("02:00:00:00:00:20");
        const QString chatty = QStringLiteral("02:00:00:00:00:21");
        QVERIFY(rig.addDevice({quiet, "10.0.0.32", "", "", "", "", ""}));
        QVERIFY(rig.addDevice({chatty, "10.0.0.33", "", "", "", "", ""}));
        QVERIFY(rig.announce(quiet, 0));
        QVERIFY(rig.announce(chatty, 200));
        DISCOVERED_DEVICE_S q, c;
        QTRY_VERIFY_WITH_TIMEOUT(discovered(quiet, &q), kSeenMs);
        // Wait until the chatty device has been seen in a later second than the quiet one.
        QTRY_VERIFY_WITH_TIMEOUT(discovered(chatty, &c) && c.lastSeen > q.lastSeen, kSeenMs);
        QVERIFY(rig.announce(chatty, 0));

        platform::setNowSecondsFunction(&fakeNow);
        gFakeNow = q.lastSeen + 30; // 30 s behind: kept
        CDeviceManage::getInstance()->deviceAging();
        QVERIFY(discovered(quiet));
        gFakeNow = q.lastSeen + 31; // 31 s: dropped; the chatty one is at most 30 s behind
        CDeviceManage::getInstance()->deviceAging();
        platform::setNowSecondsFunction(nullptr);
        QVERIFY(!discovered(quiet));
        QVERIFY(discovered(chatty));

        // Announcing again brings it back.
        QVERIFY(rig.announce(quiet, 0));
        QTRY_VERIFY_WITH_TIMEOUT(discovered(quiet), kSeenMs);
    }
};

QTEST_GUILESS_MAIN(TestL2Capture)
#include "tst_l2capture.moc"
