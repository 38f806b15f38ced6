// Layer-2 commands when an adapter goes away after start-up: the frame still goes out on the
// adapters that are left, and the command is answered as usual.
#include "devicemanage/devicemanage.h"
#include "devicemanage/capturelink.h"

#include "capturetest.h"
#include "l2rig.h"
#include "l2testframes.h"

#include <QtTest>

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

} // namespace

class TestL2Adapters : public QObject
{
    Q_OBJECT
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
        QVERIFY(runIp({"link", "add", kGone, "type", "veth", "peer", "name", kGone + "1"}));
        QVERIFY(runIp({"link", "set", kGone, "up"}));
        QVERIFY(runIp({"link", "set", kGone + "1", "up"}));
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
};

QTEST_GUILESS_MAIN(TestL2Adapters)
#include "tst_l2adapters.moc"
