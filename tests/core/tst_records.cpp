// The shared device records: every field starts defined, copies stand alone, equality looks only at
// what the tables show.
#include "core/records.h"

#include <QtTest>

#include <cstring>
#include <functional>
#include <new>

namespace {

// Builds T by default-initialisation on memory full of garbage, so a field without an initialiser
// shows up as garbage rather than as a lucky zero.
template <typename T, typename Check>
void onDirtyMemory(Check check)
{
    // Aligned for T so that the placement new below is valid. The buffer lives on the stack, so
    // nothing is freed: only the destructor is run.
    alignas(T) unsigned char buf[sizeof(T)];
    // Every byte gets the same non-zero value, so an int or flag that nothing sets will not
    // compare equal to 0.
    std::memset(buf, 0xA5, sizeof buf);
    // Without parentheses this default-initialises: members with neither an initialiser nor a
    // constructor keep the filled bytes. Writing T() would value-initialise and zero them, and the
    // test could then pass even when a field has no initialiser.
    T *t = new (buf) T;
    check(*t);
    // Placement new needs this explicit destructor call so that the strings and vectors inside
    // release what they own.
    t->~T();
}

void checkFreshDevice(const DISCOVERED_DEVICE_S &d)
{
    // Pointers rather than copies, so each check reads the field in place. The list must name
    // every string member for the test to cover them all.
    for (const std::string *s : {&d.mac, &d.ip, &d.netmask, &d.gateway, &d.dns, &d.serial, &d.name, &d.model,
                                 &d.deviceTime, &d.dynamicFactor})
        QVERIFY(s->empty());
    // The one non-zero default: a fresh device starts at priority 50. The braced and four-text
    // constructions are checked for the same value.
    QCOMPARE(d.topoPriority, 50);
    QCOMPARE(d.added, 0);
    QCOMPARE(d.lastSeen, int64_t(0));
    // Compared against a value-initialised array, that is, six zero bytes. The extra parentheses
    // keep the comma inside the braces from splitting the macro arguments.
    QCOMPARE(d.macBytes, (std::array<uint8_t, 6>{}));
    QCOMPARE(d.isDhcp, 0);
    QCOMPARE(d.isDns, 0);
}

void checkFreshAuth(const SW_AUTH_INFO_S &a)
{
    for (const std::string *s : {&a.username, &a.password, &a.nonce, &a.realm, &a.qop, &a.cnonce})
        QVERIFY(s->empty());
    QCOMPARE(a.nc, 0);
    QCOMPARE(a.loginState, 0);
}

// Starts from the four-text constructor, then gives non-default values to fields that equality is
// expected to ignore. Each row in equality_data therefore changes something real.
DISCOVERED_DEVICE_S sample()
{
    DISCOVERED_DEVICE_S d("00:11:22:33:44:55", "127.0.0.2", "SN1", "M1");
    d.name = "sw";
    d.netmask = "255.0.0.0";
    d.lastSeen = 1000;
    d.deviceTime = "2026-01-01 00:00:00";
    d.dynamicFactor = "f";
    d.macBytes = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
    return d;
}

} // namespace

using Mutation = std::function<void(DISCOVERED_DEVICE_S &)>;
// Registers the std::function type with the meta-type system so that QTest::addColumn and QFETCH
// can carry one mutation per row.
Q_DECLARE_METATYPE(Mutation)

class TestRecords : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void defaults()
    {
        onDirtyMemory<DISCOVERED_DEVICE_S>(checkFreshDevice);
        onDirtyMemory<SW_AUTH_INFO_S>(checkFreshAuth);
        // ADDED_DEVICE_S nests both records, so their checks run again here to show the nested
        // members are default-constructed as well.
        onDirtyMemory<ADDED_DEVICE_S>([](const ADDED_DEVICE_S &a) {
            QVERIFY(a.devName.empty());
            checkFreshAuth(a.auth);
            checkFreshDevice(a.dev);
            QVERIFY(a.ports.empty());
        });
        onDirtyMemory<PORT_INFO_S>([](const PORT_INFO_S &p) {
            QCOMPARE(p.PortId, 0);
            QVERIFY(p.PortName.empty());
            QCOMPARE(p.BondType, 0);
            QCOMPARE(p.PortType, 0);
            QCOMPARE(p.IsUpLink, 0);
            QCOMPARE(p.IsBondSupport, 0);
            QCOMPARE(p.IsPoeSupport, 0);
        });
        onDirtyMemory<SW_NET_INFO_S>([](const SW_NET_INFO_S &n) {
            QCOMPARE(n.IsDHCP, 0);
            QVERIFY(n.Ip.empty() && n.NetMask.empty() && n.GateWay.empty() && n.DNS.empty());
            QCOMPARE(n.IsDNS, 0);
            QCOMPARE(n.Vlan, 0);
        });
        // Brace initialisation takes the value-initialisation route rather than the
        // default-initialisation above, and must still give the nested device priority 50.
        ADDED_DEVICE_S braced{};
        QCOMPARE(braced.dev.topoPriority, 50);
    }

    void fourTextConstructor()
    {
        const DISCOVERED_DEVICE_S d("aa:bb:cc:dd:ee:ff", "127.0.0.9", "SN", "MODEL");
        QCOMPARE(d.mac, std::string("aa:bb:cc:dd:ee:ff"));
        QCOMPARE(d.ip, std::string("127.0.0.9"));
        QCOMPARE(d.serial, std::string("SN"));
        QCOMPARE(d.model, std::string("MODEL"));
        QVERIFY(d.name.empty() && d.netmask.empty() && d.deviceTime.empty());
        QCOMPARE(d.topoPriority, 50);
        QCOMPARE(d.macBytes, (std::array<uint8_t, 6>{}));
    }

    void copiesAreIndependent()
    {
        // Holds a vector, nested structs and an array, so each kind of member is seen to be copied
        // deeply.
        ADDED_DEVICE_S entry;
        entry.devName = "core";
        entry.auth.loginState = 1;
        entry.dev = sample();
        PORT_INFO_S port;
        port.PortId = 1;
        port.PortName = "GE1";
        entry.ports.push_back(port);

        ADDED_DEVICE_S copy = entry;
        QCOMPARE(copy.dev.macBytes, entry.dev.macBytes);
        QCOMPARE(copy.dev.lastSeen, entry.dev.lastSeen);
        copy.ports[0].PortName = "GE9";
        copy.ports.push_back(port);
        copy.auth.loginState = 2;
        // Every change here lands on the copy. The checks after it read the original, which must
        // keep one port named GE1, login state 1 and first MAC byte 0.
        copy.dev.macBytes[0] = 0xff;
        QCOMPARE(entry.ports.size(), size_t(1));
        QCOMPARE(entry.ports[0].PortName, std::string("GE1"));
        QCOMPARE(entry.auth.loginState, 1);
        QCOMPARE(entry.dev.macBytes[0], uint8_t(0x00));

        ADDED_DEVICE_S assigned;
        assigned = entry;
        // Assigning through a reference makes this a self-assignment at run time. The port list
        // and MAC must come through it unchanged.
        const ADDED_DEVICE_S &self = assigned;
        assigned = self;
        QCOMPARE(assigned.ports.size(), size_t(1));
        QCOMPARE(assigned.ports[0].PortName, std::string("GE1"));
        QCOMPARE(assigned.dev.mac, entry.dev.mac);
    }

    void equality_data()
    {
        QTest::addColumn<Mutation>("change");
        QTest::addColumn<bool>("equal");
        // Rows marked true change a field that equality ignores; rows marked false change one it
        // compares.
        QTest::newRow("lastSeen") << Mutation([](auto &d) { d.lastSeen += 5; }) << true;
        QTest::newRow("deviceTime") << Mutation([](auto &d) { d.deviceTime = "later"; }) << true;
        QTest::newRow("dynamicFactor") << Mutation([](auto &d) { d.dynamicFactor = "g"; }) << true;
        QTest::newRow("netmask") << Mutation([](auto &d) { d.netmask = "255.255.0.0"; }) << true;
        QTest::newRow("gateway, dns") << Mutation([](auto &d) { d.gateway = "1"; d.dns = "2"; }) << true;
        QTest::newRow("topoPriority") << Mutation([](auto &d) { d.topoPriority = 1; }) << true;
        QTest::newRow("flags") << Mutation([](auto &d) { d.isDhcp = 1; d.isDns = 1; }) << true;
        QTest::newRow("macBytes") << Mutation([](auto &d) { d.macBytes[5] = 0; }) << true;
        QTest::newRow("ip") << Mutation([](auto &d) { d.ip = "127.0.0.3"; }) << false;
        // The same address with a different letter case counts as different, so the MAC is
        // compared as text, not as a normalised address.
        QTest::newRow("mac in upper case") << Mutation([](auto &d) { d.mac = "00:11:22:33:44:AA"; }) << false;
        QTest::newRow("serial") << Mutation([](auto &d) { d.serial = "SN2"; }) << false;
        QTest::newRow("model") << Mutation([](auto &d) { d.model = "M2"; }) << false;
        QTest::newRow("name") << Mutation([](auto &d) { d.name = "sw2"; }) << false;
        // std::string equality compares lengths too, so an appended zero byte makes the name
        // differ even though a C-string reading would look the same.
        QTest::newRow("name with a trailing zero byte")
            << Mutation([](auto &d) { d.name.push_back('\0'); }) << false;
        // Changing only added breaks equality, so that field is part of the comparison.
        QTest::newRow("added alone") << Mutation([](auto &d) { d.added = 1; }) << false;
    }
    void equality()
    {
        QFETCH(Mutation, change);
        QFETCH(bool, equal);
        // a is const, so operator== must accept const operands. Both orders are checked for
        // symmetry, and != must be the exact negation.
        const DISCOVERED_DEVICE_S a = sample();
        DISCOVERED_DEVICE_S b = sample();
        change(b);
        QCOMPARE(a == b, equal);
        QCOMPARE(b == a, equal);
        QCOMPARE(a != b, !equal);
    }
};

QTEST_GUILESS_MAIN(TestRecords)
#include "tst_records.moc"
