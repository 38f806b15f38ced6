// The subnet arithmetic, the one-device check and the batch address plan of the layer-2 network
// pages, from tables.
#include "devicepage/netplan.h"

#include <QtTest>

using netplan::Field;

// Registers the Field enum with Qt's meta-type system so it can serve as a QTest data column and
// be read back with QFETCH.
Q_DECLARE_METATYPE(netplan::Field)

namespace {

// A refusal with no message (a null pointer) becomes an empty string, so accepted rows can compare
// their message with "".
QString messageOf(const netplan::Refusal &r)
{
    return r.message ? QString::fromUtf8(r.message) : QString();
}

} // namespace

// Every table-driven test pairs a _data slot that builds named rows with a body slot that QTest
// runs once per row.
class TestNetPlan : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void arithmetic_data()
    {
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("mask");
        QTest::addColumn<QString>("network");
        QTest::addColumn<QString>("broadcast");
        QTest::newRow("/24") << "192.168.1.10" << "255.255.255.0" << "192.168.1.0" << "192.168.1.255";
        QTest::newRow("/20") << "172.16.37.9" << "255.255.240.0" << "172.16.32.0" << "172.16.47.255";
        QTest::newRow("/30") << "10.0.0.6" << "255.255.255.252" << "10.0.0.4" << "10.0.0.7";
        // A top byte of 200 has its high bit set, so this row shows the 32-bit value keeps that
        // bit through the mask and back to text.
        QTest::newRow("/8, top byte set") << "200.1.2.3" << "255.0.0.0" << "200.0.0.0" << "200.255.255.255";
        // The padded byte "08" is accepted rather than refused; with a /24 mask it reaches neither
        // result, so this row checks that it does not disturb the first three bytes.
        QTest::newRow("leading zero reads decimal") << "10.0.0.08" << "255.255.255.0" << "10.0.0.0" << "10.0.0.255";
    }
    void arithmetic()
    {
        QFETCH(QString, ip);
        QFETCH(QString, mask);
        QFETCH(QString, network);
        QFETCH(QString, broadcast);
        // ipValue turns dotted text into a 32-bit value and ipText turns such a value back into
        // text; the subnet helpers work on those values.
        const uint32_t x = netplan::ipValue(ip.toStdString());
        const uint32_t m = netplan::ipValue(mask.toStdString());
        QCOMPARE(QString::fromStdString(netplan::ipText(netplan::networkAddress(x, m))), network);
        QCOMPARE(QString::fromStdString(netplan::ipText(netplan::broadcastAddress(x, m))), broadcast);
        QVERIFY(netplan::sameSubnet(x, netplan::broadcastAddress(x, m), m));
        QVERIFY(!netplan::sameSubnet(x, netplan::broadcastAddress(x, m) + 1, m));
    }

    // Each row breaks one input from an otherwise valid set; field names the input that is
    // refused, and message the exact text shown for it.
    void checkNetwork_data()
    {
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("mask");
        QTest::addColumn<QString>("gateway");
        QTest::addColumn<QString>("user");
        QTest::addColumn<Field>("field");
        QTest::addColumn<QString>("message");
        // A valid address, mask and gateway in one /24, which the rows below alter one at a time.
        const QString ip = "192.168.1.20", mask = "255.255.255.0", gw = "192.168.1.1";
        QTest::newRow("accepted") << ip << mask << gw << "admin" << Field::None << "";
        QTest::newRow("ip empty") << "" << mask << gw << "admin" << Field::Ip << "IP地址不能为空";
        QTest::newRow("ip 256") << "192.168.1.256" << mask << gw << "admin" << Field::Ip << "IP地址不合法";
        // The all-zero and all-ones addresses are refused as device addresses even though they are
        // well-formed quads.
        QTest::newRow("ip 0.0.0.0") << "0.0.0.0" << mask << gw << "admin" << Field::Ip << "IP地址不合法";
        QTest::newRow("ip all ones") << "255.255.255.255" << mask << gw << "admin" << Field::Ip << "IP地址不合法";
        // A trailing blank is not trimmed, so the text is refused as a whole.
        QTest::newRow("ip with a blank") << "192.168.1.20 " << mask << gw << "admin" << Field::Ip << "IP地址不合法";
        QTest::newRow("mask empty") << ip << "" << gw << "admin" << Field::Mask << "子网掩码不能为空";
        QTest::newRow("mask all ones") << ip << "255.255.255.255" << gw << "admin" << Field::Mask << "子网掩码不合法";
        QTest::newRow("mask zero") << ip << "0.0.0.0" << gw << "admin" << Field::Mask << "子网掩码不合法";
        // A dotted quad whose one-bits have a gap is no mask.
        QTest::newRow("mask not contiguous") << ip << "255.0.255.0" << gw << "admin" << Field::Mask << "子网掩码不合法";
        QTest::newRow("gateway empty") << ip << mask << "" << "admin" << Field::Gateway << "网关地址不能为空";
        QTest::newRow("gateway bad") << ip << mask << "192.168.1" << "admin" << Field::Gateway << "网关地址不合法";
        QTest::newRow("gateway other subnet")
            << ip << mask << "192.168.2.1" << "admin" << Field::Gateway << "网关地址与IP地址不在同一网段!";
        QTest::newRow("gateway network")
            << ip << mask << "192.168.1.0" << "admin" << Field::Gateway << "网关地址不可设置为网段地址!";
        QTest::newRow("gateway broadcast")
            << ip << mask << "192.168.1.255" << "admin" << Field::Gateway << "网关地址不可设置为广播地址!";
        QTest::newRow("ip network") << "192.168.1.0" << mask << gw << "admin" << Field::Ip << "IP地址不可设置为网段地址!";
        QTest::newRow("ip broadcast")
            << "192.168.1.255" << mask << gw << "admin" << Field::Ip << "IP地址不可设置为广播地址!";
        // No gateway: no subnet test at all.
        QTest::newRow("gateway 0.0.0.0 skips subnet tests") << "192.168.1.0" << mask << "0.0.0.0" << "admin" << Field::None
                                                            << "";
        QTest::newRow("gateway 0.0.0.00 does not skip")
            << "192.168.1.0" << mask << "0.0.0.00" << "admin" << Field::Gateway << "网关地址与IP地址不在同一网段!";
        QTest::newRow("user empty") << ip << mask << gw << "" << Field::User << "用户名不能为空";
        // Every input here is bad, and the IP is reported, so the IP is checked before the mask,
        // gateway and user.
        QTest::newRow("first failure wins") << "" << "255.0.255.0" << "" << "" << Field::Ip << "IP地址不能为空";
    }
    // The password is fixed at "pw" so that only the tabled inputs vary; its own case follows
    // separately.
    void checkNetwork()
    {
        QFETCH(QString, ip);
        QFETCH(QString, mask);
        QFETCH(QString, gateway);
        QFETCH(QString, user);
        QFETCH(Field, field);
        QFETCH(QString, message);
        const netplan::Refusal r = netplan::checkNetwork(
            {ip.toStdString(), mask.toStdString(), gateway.toStdString(), user.toStdString(), "pw"});
        QCOMPARE(r.field, field);
        QCOMPARE(messageOf(r), message);
        // ok() must agree with the refused field: true exactly when no field is named.
        QCOMPARE(r.ok(), field == Field::None);
    }
    void checkNetworkWantsPassword()
    {
        const netplan::Refusal r =
            netplan::checkNetwork({"192.168.1.20", "255.255.255.0", "192.168.1.1", "admin", ""});
        QCOMPARE(r.field, Field::Password);
        QCOMPARE(messageOf(r), QString("密码不能为空"));
    }

    // Rows give the start address, mask, step, gateway and device count; an accepted plan is
    // checked by its first and last address and by the loop in planBatch.
    void planBatch_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("mask");
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("gateway");
        QTest::addColumn<int>("count");
        QTest::addColumn<Field>("field");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("addresses"); // first and last, when accepted

        const QString m24 = "255.255.255.0", gw = "192.168.1.1";
        QTest::newRow("25 devices, step 10, ends at .250")
            << "192.168.1.10" << m24 << "10" << gw << 25 << Field::None << ""
            << QStringList{"192.168.1.10", "192.168.1.250"};
        QTest::newRow("26 devices do not fit")
            << "192.168.1.10" << m24 << "10" << gw << 26 << Field::Step << "步长过大，IP地址数量不足!" << QStringList();
        QTest::newRow("last address is the broadcast")
            << "192.168.1.200" << m24 << "55" << gw << 2 << Field::Step
            << "将要配置交换机的IP地址中包含广播地址，请修改步长或掩码!" << QStringList();
        // A step of zero is refused even for a single device, where it would never be used.
        QTest::newRow("one device, step 0") << "192.168.1.10" << m24 << "0" << gw << 1 << Field::Step << "步长不能为0"
                                            << QStringList();
        QTest::newRow("three devices, step 0") << "192.168.1.10" << m24 << "0" << gw << 3 << Field::Step << "步长不能为0"
                                               << QStringList();
        QTest::newRow("one device gets the start")
            << "192.168.1.10" << m24 << "7" << gw << 1 << Field::None << ""
            << QStringList{"192.168.1.10", "192.168.1.10"};
        QTest::newRow("two devices in order") << "192.168.1.10" << m24 << "10" << gw << 2 << Field::None << ""
                                              << QStringList{"192.168.1.10", "192.168.1.20"};
        QTest::newRow("step empty") << "192.168.1.10" << m24 << "" << gw << 2 << Field::Step << "步长不能为空"
                                    << QStringList();
        // "1x" is not refused as malformed; it reads as 0 and gets the zero-step message.
        QTest::newRow("step not a number reads 0")
            << "192.168.1.10" << m24 << "1x" << gw << 2 << Field::Step << "步长不能为0" << QStringList();
        // 4294967296 is 2^32, which would wrap to 0 in 32 bits; the row shows it is refused as too
        // large, not as zero.
        QTest::newRow("huge step does not wrap")
            << "192.168.1.10" << m24 << "4294967296" << gw << 2 << Field::Step << "步长过大，IP地址数量不足!" << QStringList();
        QTest::newRow("/16 across third byte")
            << "10.0.0.1" << "255.255.0.0" << "256" << "10.0.255.254" << 255 << Field::None << ""
            << QStringList{"10.0.0.1", "10.0.254.1"};
        QTest::newRow("start empty") << "" << m24 << "10" << gw << 2 << Field::Start << "起始IP地址非法" << QStringList();
        QTest::newRow("start 0.0.0.0") << "0.0.0.0" << m24 << "10" << gw << 2 << Field::Start << "起始IP地址非法"
                                       << QStringList();
        QTest::newRow("mask empty") << "192.168.1.10" << "" << "10" << gw << 2 << Field::Mask << "子网掩码非法"
                                    << QStringList();
        QTest::newRow("mask not contiguous") << "192.168.1.10" << "255.0.255.0" << "10" << gw << 2 << Field::Mask
                                             << "子网掩码非法" << QStringList();
        QTest::newRow("gateway empty") << "192.168.1.10" << m24 << "10" << "" << 2 << Field::Gateway << "网关地址非法"
                                       << QStringList();
        QTest::newRow("start is the network") << "192.168.1.0" << m24 << "10" << gw << 2 << Field::Start
                                              << "起始IP地址不可为网段地址" << QStringList();
        // Unlike checkNetwork, the batch plan gives an all-zero gateway no special meaning and
        // refuses it as outside the subnet.
        QTest::newRow("gateway 0.0.0.0 is in no subnet")
            << "192.168.1.10" << m24 << "10" << "0.0.0.0" << 2 << Field::Gateway << "网关地址与起始IP地址不在同一网段!"
            << QStringList();
        QTest::newRow("gateway network") << "192.168.1.10" << m24 << "10" << "192.168.1.0" << 2 << Field::Gateway
                                         << "网关地址不可设置为网段地址!" << QStringList();
        QTest::newRow("gateway broadcast") << "192.168.1.10" << m24 << "10" << "192.168.1.255" << 2 << Field::Gateway
                                           << "网关地址不可设置为广播地址!" << QStringList();
        QTest::newRow("start is the broadcast") << "192.168.1.255" << m24 << "10" << gw << 2 << Field::Start
                                                << "IP地址不可为广播地址" << QStringList();
        // The gateway's address is never handed to a device.
        QTest::newRow("start is the gateway") << "192.168.1.1" << m24 << "10" << gw << 2 << Field::Start
                                              << "起始IP地址不可为网关地址" << QStringList();
        // With step 1 the plan is .2, .3, .4, .5, .6, and its fourth address is the gateway .5.
        QTest::newRow("plan runs over the gateway")
            << "192.168.1.2" << m24 << "1" << "192.168.1.5" << 5 << Field::Step
            << "将要配置交换机的IP地址中包含网关地址，请修改起始IP地址或步长!" << QStringList();
        // With step 2 the plan is .2, .4, .6, .8, .10, so the gateway .5 is skipped and the plan
        // is accepted.
        QTest::newRow("plan steps over the gateway")
            << "192.168.1.2" << m24 << "2" << "192.168.1.5" << 5 << Field::None << ""
            << QStringList{"192.168.1.2", "192.168.1.10"};
        // The plan .2 to .6 ends just short of the gateway .7, so a gateway one past the last
        // address does not count as a clash.
        QTest::newRow("gateway just after the plan")
            << "192.168.1.2" << m24 << "1" << "192.168.1.7" << 5 << Field::None << ""
            << QStringList{"192.168.1.2", "192.168.1.6"};
    }
    void planBatch()
    {
        QFETCH(QString, start);
        QFETCH(QString, mask);
        QFETCH(QString, step);
        QFETCH(QString, gateway);
        QFETCH(int, count);
        QFETCH(Field, field);
        QFETCH(QString, message);
        QFETCH(QStringList, addresses);
        netplan::BatchInput in;
        in.start = start.toStdString();
        in.mask = mask.toStdString();
        in.step = step.toStdString();
        in.gateway = gateway.toStdString();
        in.user = "admin";
        in.password = "pw";
        in.count = count;
        const netplan::BatchPlan plan = netplan::planBatch(in);
        QCOMPARE(plan.refusal.field, field);
        QCOMPARE(messageOf(plan.refusal), message);
        // A refused plan must carry no addresses at all; the return skips the checks that only
        // make sense for an accepted one.
        if (field != Field::None) {
            QVERIFY(plan.addresses.empty());
            return;
        }
        QCOMPARE(int(plan.addresses.size()), count);
        QCOMPARE(QString::fromStdString(plan.addresses.front()), addresses.at(0));
        QCOMPARE(QString::fromStdString(plan.addresses.back()), addresses.at(1));
        // Whatever the plan, no device gets the network, broadcast or gateway address, nor another's.
        const uint32_t s = netplan::ipValue(in.start), m = netplan::ipValue(in.mask);
        QSet<QString> seen;
        for (const std::string &a : plan.addresses) {
            const uint32_t x = netplan::ipValue(a);
            QVERIFY(netplan::sameSubnet(x, s, m));
            QVERIFY(x != netplan::networkAddress(s, m));
            QVERIFY(x != netplan::broadcastAddress(s, m));
            // The gateway is compared as text, which suffices here because every accepted row
            // writes it in plain dotted form.
            QVERIFY(a != in.gateway);
            // The set catches any address handed to two devices, e.g. from a step that wrapped
            // around.
            QVERIFY(!seen.contains(QString::fromStdString(a)));
            seen.insert(QString::fromStdString(a));
        }
    }

    // Each row leaves one login field empty while the address inputs stay valid, so only the login
    // check can refuse.
    void planBatchWantsLogin_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<Field>("field");
        QTest::newRow("user empty") << "" << "pw" << Field::User;
        QTest::newRow("password empty") << "admin" << "" << Field::Password;
    }
    void planBatchWantsLogin()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(Field, field);
        // Aggregate order is start, mask, step, gateway, user, password, count: a valid plan of
        // two devices.
        netplan::BatchInput in{"192.168.1.10", "255.255.255.0", "10", "192.168.1.1",
                               user.toStdString(), password.toStdString(), 2};
        QCOMPARE(netplan::planBatch(in).refusal.field, field);
    }
};

// The test runs without an application object, since it only calls functions and builds no
// widgets.
QTEST_APPLESS_MAIN(TestNetPlan)
#include "tst_netplan.moc"
