// Frames of the private layer-2 protocol, byte by byte: golden commands, announce and reply decoding,
// and frames that are short or unterminated.
#include "devicemanage/l2frame.h"

#include "l2testframes.h"

#include <QtTest>

namespace {

// The switch's address, which the command builders put first in the frame (destination) and which
// the reply rows carry second, as their Ethernet source.
const l2frame::MacBytes kDevMac{0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e};
// This computer's address: source of each built command, destination of each reply row.
const l2frame::MacBytes kOurMac{0x02, 0x00, 0x00, 0x00, 0x00, 0x01};
// Sent as its 32 text characters, not as 16 binary bytes: frames compare bytes 32-63 with the
// string itself.
const std::string kHash = "21232f297a57a5a743894a0e4a801fc3"; // md5Hex("admin")

QByteArray bytes(const std::vector<uint8_t> &v)
{
    // Copies the builder's output so that QByteArray's left, mid and comparison can check fields
    // by offset.
    return QByteArray(reinterpret_cast<const char *>(v.data()), int(v.size()));
}

// An announce as a device sends it, with each text placed at its offset.
QByteArray announce(const QByteArray &mac, const QByteArray &ip, const QByteArray &serial,
                    const QByteArray &model, const QByteArray &name, const QByteArray &time,
                    const QByteArray &factor)
{
    // Texts sit at fixed offsets: serial at 28 (32 bytes up to the model), model at 60 (32), name
    // at 92 (64), time at 156 (24) and factor at 180. One extra byte after the factor leaves it
    // NUL-terminated, so a frame with factor "f00d" has 185 bytes.
    QByteArray f(180 + factor.size() + 1, '\0');
    f.replace(0, 6, QByteArray(6, '\xff'));
    f.replace(6, 6, hex("0a 0b 0c 0d 0e 0f"));
    f.replace(12, 4, hex("8a 9a aa 01"));
    f.replace(16, 6, mac);
    f.replace(22, 2, hex("55 66"));
    f.replace(24, 4, ip);
    f.replace(28, serial.size(), serial);
    f.replace(60, model.size(), model);
    f.replace(92, name.size(), name);
    f.replace(156, time.size(), time);
    f.replace(180, factor.size(), factor);
    return f;
}

// Passes the capture length as given, so a short QByteArray tests a short frame; when becomes the
// record's lastSeen.
bool decode(const QByteArray &f, DISCOVERED_DEVICE_S &out, int64_t when = 1700000000)
{
    return l2frame::decodeAnnounce(reinterpret_cast<const uint8_t *>(f.constData()), size_t(f.size()), when, out);
}

} // namespace

class TestL2Frame : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void setNetInfoGolden()
    {
        SW_NET_INFO_S net = exampleNet();
        net.Vlan = 7; // has no field in the frame
        std::vector<uint8_t> out;
        QVERIFY(l2frame::buildSetNetInfo(kDevMac, kOurMac, "admin", kHash, net, out));
        const QByteArray f = bytes(out);
        // 128 bytes = 16 header + 16 user + 32 hash + 20 address bytes + 44 zero bytes of padding.
        QCOMPARE(f.size(), 128);
        QCOMPARE(f.left(16), hex("00 1a 2b 3c 4d 5e 02 00 00 00 00 01 8a 9a aa 02"));
        QCOMPARE(f.mid(16, 16), QByteArray("admin") + QByteArray(11, '\0'));
        QCOMPARE(f.mid(32, 32), QByteArray::fromStdString(kHash));
        QCOMPARE(f.mid(64), hex("00 01 0b 00 c0 a8 01 14 ff ff ff 00 c0 a8 01 01 c0 a8 01 02") + QByteArray(44, '\0'));
    }

    void setPasswdGolden()
    {
        const std::string newHash = "e10adc3949ba59abbe56e057f20f883e"; // md5Hex("123456")
        const QByteArray f = bytes(l2frame::buildSetPasswd(kDevMac, kOurMac, "admin", kHash, newHash));
        // 104 bytes = 16 header + 16 user + 32 old hash + 32 new hash + 8 zero bytes.
        QCOMPARE(f.size(), 104);
        QCOMPARE(f.left(16), hex("00 1a 2b 3c 4d 5e 02 00 00 00 00 01 8a 9a aa 03"));
        QCOMPARE(f.mid(16, 16), QByteArray("admin") + QByteArray(11, '\0'));
        QCOMPARE(f.mid(32, 32), QByteArray::fromStdString(kHash));
        QCOMPARE(f.mid(64, 32), QByteArray::fromStdString(newHash));
        QCOMPARE(f.mid(96), QByteArray(8, '\0'));
    }

    void userNameCut_data()
    {
        QTest::addColumn<QByteArray>("user");
        QTest::addColumn<QByteArray>("field");
        // The name field is a fixed 16 bytes that is zero-filled, so a terminator is present only
        // when the name is shorter than 16; longer names are cut, not rejected.
        QTest::newRow("15 bytes keep a NUL") << QByteArray("abcdefghijklmno") << QByteArray("abcdefghijklmno\0", 16);
        QTest::newRow("16 bytes, no terminator") << QByteArray("abcdefghijklmnop") << QByteArray("abcdefghijklmnop");
        QTest::newRow("longer is cut at 16") << QByteArray("abcdefghijklmnopqrstu") << QByteArray("abcdefghijklmnop");
        QTest::newRow("empty") << QByteArray() << QByteArray(16, '\0');
    }
    void userNameCut()
    {
        QFETCH(QByteArray, user);
        QFETCH(QByteArray, field);
        SW_NET_INFO_S net;
        std::vector<uint8_t> out;
        // A default SW_NET_INFO_S is accepted by the builder, so only the name decides this row.
        QVERIFY(l2frame::buildSetNetInfo(kDevMac, kOurMac, user.toStdString(), kHash, net, out));
        QCOMPARE(bytes(out).mid(16, 16), field);
        // The hash that follows is never overwritten by a long name.
        QCOMPARE(bytes(out).mid(32, 32), QByteArray::fromStdString(kHash));
        // The same cut is checked in the password frame, which shares the layout up to byte 64.
        const QByteArray p = bytes(l2frame::buildSetPasswd(kDevMac, kOurMac, user.toStdString(), kHash, kHash));
        QCOMPARE(p.mid(16, 16), field);
        QCOMPARE(p.mid(32, 32), QByteArray::fromStdString(kHash));
    }

    // Which address texts go into the frame, which become FF FF FF FF, and which stop the command.
    void setNetInfoAddresses_data()
    {
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("dns");
        QTest::addColumn<int>("isDns");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QByteArray>("addresses"); // offsets 68-83
        const QByteArray ff4 = hex("ff ff ff ff");
        const QByteArray mask = hex("ff ff ff 00"), gw = hex("0a 00 00 01");
        QTest::newRow("empty address") << "" << "" << 0 << true << ff4 + mask + gw + ff4;
        QTest::newRow("leading zero is decimal") << "10.0.0.010" << "" << 0 << true << hex("0a 00 00 0a") + mask + gw + ff4;
        QTest::newRow("all ones is an address") << "255.255.255.255" << "" << 0 << true << ff4 + mask + gw + ff4;
        QTest::newRow("host name") << "localhost" << "" << 0 << false << QByteArray();
        QTest::newRow("three parts") << "10.0.1" << "" << 0 << false << QByteArray();
        QTest::newRow("part over 255") << "10.0.0.256" << "" << 0 << false << QByteArray();
        QTest::newRow("trailing blank") << "10.0.0.5 " << "" << 0 << false << QByteArray();
        // With IsDNS 0 an unparsable DNS text is written as FF FF FF FF and does not fail the
        // build, while a parsable one is still written.
        QTest::newRow("unused bad DNS") << "10.0.0.5" << "dns.example" << 0 << true << hex("0a 00 00 05") + mask + gw + ff4;
        QTest::newRow("unused good DNS") << "10.0.0.5" << "10.0.0.53" << 0 << true << hex("0a 00 00 05") + mask + gw + hex("0a 00 00 35");
        // With IsDNS 1 the same text fails the whole command.
        QTest::newRow("used bad DNS") << "10.0.0.5" << "dns.example" << 1 << false << QByteArray();
        QTest::newRow("used empty DNS") << "10.0.0.5" << "" << 1 << true << hex("0a 00 00 05") + mask + gw + ff4;
    }
    void setNetInfoAddresses()
    {
        QFETCH(QString, ip);
        QFETCH(QString, dns);
        QFETCH(int, isDns);
        QFETCH(bool, ok);
        QFETCH(QByteArray, addresses);
        SW_NET_INFO_S net;
        net.Ip = ip.toStdString();
        net.NetMask = "255.255.255.0";
        net.GateWay = "10.0.0.1";
        net.DNS = dns.toStdString();
        net.IsDNS = isDns;
        // Filled in advance so that a failed build is seen to clear the output rather than leave
        // old bytes.
        std::vector<uint8_t> out{1, 2, 3};
        QCOMPARE(l2frame::buildSetNetInfo(kDevMac, kOurMac, "admin", kHash, net, out), ok);
        if (!ok) {
            QVERIFY(out.empty());
            return;
        }
        QCOMPARE(bytes(out).mid(68, 16), addresses);
    }

    void parseIpv4Strict_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("plain") << "192.168.1.10" << true << hex("c0 a8 01 0a");
        QTest::newRow("zeros") << "0.0.0.0" << true << hex("00 00 00 00");
        // Each part is one to three decimal digits, and leading zeros do not switch to octal: 010
        // gives 0x0a, 001 gives 0x01.
        QTest::newRow("not octal") << "010.001.1.1" << true << hex("0a 01 01 01");
        // Four digits fail even when the value is small.
        QTest::newRow("four digits") << "0001.1.1.1" << false << QByteArray();
        QTest::newRow("hex") << "0x7f.0.0.1" << false << QByteArray();
        QTest::newRow("empty part") << "1..2.3" << false << QByteArray();
        QTest::newRow("five parts") << "1.2.3.4.5" << false << QByteArray();
        QTest::newRow("sign") << "1.2.3.-4" << false << QByteArray();
        QTest::newRow("leading blank") << " 1.2.3.4" << false << QByteArray();
        QTest::newRow("short form") << "127.1" << false << QByteArray();
        QTest::newRow("empty") << "" << false << QByteArray();
    }
    void parseIpv4Strict()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(QByteArray, value);
        // Filled with 9s; its contents are checked only when parsing succeeds.
        std::array<uint8_t, 4> a{9, 9, 9, 9};
        QCOMPARE(l2frame::parseIpv4Strict(text.toStdString(), a), ok);
        if (ok)
            QCOMPARE(QByteArray(reinterpret_cast<const char *>(a.data()), 4), value);
    }

    void announceDecode()
    {
        const QByteArray f = announce(hex("00 1a 2b 3c 4d 5e"), hex("c0 a8 01 0a"), "SN0001", "ZS-2008",
                                      "core-sw", "2026-12-14 06:00:00", "f00d");
        DISCOVERED_DEVICE_S d;
        // The value passed as when must come back unchanged in lastSeen.
        QVERIFY(decode(f, d, 1765692000));
        QCOMPARE(d.mac, std::string("00:1a:2b:3c:4d:5e"));
        QCOMPARE(d.ip, std::string("192.168.1.10"));
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(d.macBytes.data()), 6), hex("00 1a 2b 3c 4d 5e"));
        QCOMPARE(d.serial, std::string("SN0001"));
        QCOMPARE(d.model, std::string("ZS-2008"));
        QCOMPARE(d.name, std::string("core-sw"));
        QCOMPARE(d.deviceTime, std::string("2026-12-14 06:00:00"));
        QCOMPARE(d.dynamicFactor, std::string("f00d"));
        QCOMPARE(d.lastSeen, int64_t(1765692000));
        // A decoded announce is always a fresh record: not added, priority 50, and no mask,
        // gateway or DNS, since the frame has no field for them.
        QCOMPARE(d.added, 0);
        QCOMPARE(d.topoPriority, 50);
        QVERIFY(d.netmask.empty() && d.gateway.empty() && d.dns.empty());

        // Bytes 22-23 and the Ethernet addresses do not influence the record.
        QByteArray g = f;
        // Overwrites both Ethernet addresses; the device MAC is read from bytes 16-21 instead.
        g.replace(0, 12, QByteArray(12, '\x77'));
        g.replace(22, 2, hex("00 00"));
        DISCOVERED_DEVICE_S e;
        QVERIFY(decode(g, e, 1765692000));
        QVERIFY(e == d);
        QCOMPARE(e.macBytes, d.macBytes);
        QCOMPARE(e.deviceTime, d.deviceTime);
    }

    void announceEmptyTexts()
    {
        DISCOVERED_DEVICE_S d;
        QVERIFY(decode(announce(hex("02 00 00 00 00 09"), hex("0a 00 00 09"), "", "", "", "", ""), d));
        QVERIFY(d.serial.empty() && d.model.empty() && d.name.empty() && d.deviceTime.empty()
                && d.dynamicFactor.empty());
    }

    // Short and unterminated frames: never read past the captured bytes.
    void announceShort_data()
    {
        QTest::addColumn<int>("len");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("factor");
        // Minimum lengths: a frame is accepted only once the address at 24-27 is whole, so 27
        // bytes fail and 28 succeed with every text empty.
        QTest::newRow("header only") << 16 << false << "" << "";
        QTest::newRow("address cut") << 27 << false << "" << "";
        QTest::newRow("address whole") << 28 << true << "" << "";
        // 31 bytes hold only the first three serial bytes (28-30), which are returned as they are.
        QTest::newRow("serial cut, no NUL") << 31 << true << "SNA" << "";
        // 182 bytes end after two factor bytes, 180 and 181.
        QTest::newRow("factor cut, no NUL") << 182 << true << "SNABCDEF" << "xy";
    }
    void announceShort()
    {
        QFETCH(int, len);
        QFETCH(bool, ok);
        QFETCH(QString, serial);
        QFETCH(QString, factor);
        const QByteArray full = announce(hex("02 00 00 00 00 0a"), hex("0a 00 00 0a"), "SNABCDEF", "M", "N", "T",
                                         "xyz");
        // A copy on the heap of exactly len bytes, so a sanitizer sees any read beyond it.
        std::vector<uint8_t> cut(full.constData(), full.constData() + len);
        DISCOVERED_DEVICE_S d;
        // A marker to prove that a rejected frame leaves the output record as it was.
        d.mac = "untouched";
        QCOMPARE(l2frame::decodeAnnounce(cut.data(), cut.size(), 1, d), ok);
        if (!ok) {
            QCOMPARE(d.mac, std::string("untouched"));
            return;
        }
        QCOMPARE(d.ip, std::string("10.0.0.10"));
        QCOMPARE(QString::fromStdString(d.serial), serial);
        QCOMPARE(QString::fromStdString(d.dynamicFactor), factor);
    }

    void announceUnterminatedText()
    {
        // A serial that fills its 32 bytes runs on to its NUL, as devices have always been read.
        QByteArray f = announce(hex("02 00 00 00 00 0b"), hex("0a 00 00 0b"), QByteArray(32, 'S'), "MODEL", "", "", "");
        DISCOVERED_DEVICE_S d;
        QVERIFY(decode(f, d));
        // With no NUL in its 32 bytes the serial reads on through the model until the model's NUL
        // at byte 65, so it holds both texts.
        QCOMPARE(d.serial, std::string(32, 'S') + "MODEL");
        QCOMPARE(d.model, std::string("MODEL"));
        // The last text without any NUL up to the end of the capture.
        f.chop(1);
        QVERIFY(decode(f + "zz", d));
        QCOMPARE(d.dynamicFactor, std::string("zz"));
    }

    void notAnnounce_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::newRow("other ethertype") << hex("08 00 aa 01");
        QTest::newRow("reply sub-type") << hex("8a 9a a0 02");
        QTest::newRow("own command") << hex("8a 9a aa 02");
    }
    void notAnnounce()
    {
        QFETCH(QByteArray, head);
        QByteArray f = announce(hex("02 00 00 00 00 0c"), hex("0a 00 00 0c"), "S", "M", "N", "T", "F");
        // Bytes 12-15 decide the frame kind; any head but the announce one fails even when every
        // other byte is a valid announce.
        f.replace(12, 4, head);
        DISCOVERED_DEVICE_S d;
        QVERIFY(!decode(f, d));
    }

    void reply_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<int>("extra1");
        // Header of a reply: destination is this computer, source the switch, then the reply kind;
        // the result byte follows at offset 16.
        const QByteArray head = hex("02 00 00 00 00 01 00 1a 2b 3c 4d 5e 8a 9a a0 02");
        // A zero result byte means done; extra1 is taken from byte 17.
        QTest::newRow("done") << head + hex("00 05 06") + QByteArray(41, '\x11') << true << false << 5;
        QTest::newRow("refused") << head + hex("03 00 00") << true << true << 0;
        // One result byte is enough: a nonzero value means refused, and missing later bytes give
        // extra1 0.
        QTest::newRow("result byte only") << head + hex("01") << true << true << 0;
        // Without byte 16 there is no result, so the frame is rejected.
        QTest::newRow("no result byte") << head << false << false << 0;
        // An announce head is not a reply, even though the frame is long enough.
        QTest::newRow("announce") << hex("02 00 00 00 00 01 00 1a 2b 3c 4d 5e 8a 9a aa 01 00 00 00") << false << false << 0;
    }
    void reply()
    {
        QFETCH(QByteArray, frame);
        QFETCH(bool, ok);
        QFETCH(bool, refused);
        QFETCH(int, extra1);
        // Copied to an exactly sized heap buffer so that the decoder can only read the frame's own
        // bytes.
        std::vector<uint8_t> v(frame.constData(), frame.constData() + frame.size());
        l2frame::CmdReply r;
        QCOMPARE(l2frame::decodeReply(v.data(), v.size(), r), ok);
        if (!ok)
            return;
        // The sender is the Ethernet source address.
        QCOMPARE(r.mac, std::string("00:1a:2b:3c:4d:5e"));
        QCOMPARE(r.refused, refused);
        QCOMPARE(int(r.extra1), extra1);
    }
};

// Builds a QCoreApplication with no GUI and runs every private slot as a test, once for each row
// of its _data table.
QTEST_GUILESS_MAIN(TestL2Frame)
#include "tst_l2frame.moc"
