// The shared helpers, each from a table of cases.
#include "core/utils.h"

#include <QtTest>

class TestUtils : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void md5Hex_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("hex");
        QTest::newRow("empty") << QByteArray("") << "d41d8cd98f00b204e9800998ecf8427e";
        QTest::newRow("admin") << QByteArray("admin") << "21232f297a57a5a743894a0e4a801fc3";
        // The length is given explicitly so the QByteArray keeps the zero byte and the byte after
        // it.
        QTest::newRow("embedded NUL") << QByteArray("a\0b", 3) << "70350f6027bce3713f6b76473084309b";
        // Digest bytes from 0x80 up (e2, 9d, 96, ...) come out as two digits, never sign-extended.
        QTest::newRow("high digest bytes") << QByteArray("123456") << "e10adc3949ba59abbe56e057f20f883e";
        // The bytes are hashed exactly as given; md5Hex applies no text encoding.
        QTest::newRow("UTF-8 text") << QByteArray("\xe5\xaf\x86\xe7\xa0\x81") << "a8105204604a0b11e916f3879aae3b0b";
    }
    void md5Hex()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, hex);
        // Built from a pointer and a size so embedded zero bytes reach md5Hex; building from
        // constData alone would stop at the first zero.
        const std::string got = ::md5Hex(std::string(text.constData(), size_t(text.size())));
        QCOMPARE(QString::fromStdString(got), hex);
    }

    void formatUptime_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << qint64(0) << QStringLiteral("0时0分");
        // Seconds are dropped, not rounded, so 59 s still shows 0 minutes.
        QTest::newRow("59 s drops the seconds") << qint64(59) << QStringLiteral("0时0分");
        QTest::newRow("3599") << qint64(3599) << QStringLiteral("0时59分");
        // Below a day, the text has no day part and no spaces between hours and minutes.
        QTest::newRow("86399") << qint64(86399) << QStringLiteral("23时59分");
        // From one full day on, a day count appears and the parts are separated by spaces.
        QTest::newRow("86400") << qint64(86400) << QStringLiteral("1天 0时 0分");
        // 90061 = 86400 + 3600 + 60 + 1: one day, one hour and one minute, with the last second
        // dropped.
        QTest::newRow("90061") << qint64(90061) << QStringLiteral("1天 1时 1分");
        QTest::newRow("88200") << qint64(88200) << QStringLiteral("1天 0时 30分");
        // There is no unit above days, so 400 days stay as a day count.
        QTest::newRow("400 days") << qint64(400 * 86400 + 7200) << QStringLiteral("400天 2时 0分");
    }
    void formatUptime()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        const int64_t s = seconds;
        // The helper's bytes are decoded as UTF-8, so the expected strings with non-ASCII unit
        // characters match only if it produces UTF-8.
        QCOMPARE(QString::fromUtf8(::formatUptime(s).c_str()), text);
    }

    void isValidIp_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("192.168.1.1") << QByteArray("192.168.1.1") << true;
        QTest::newRow("0.0.0.0") << QByteArray("0.0.0.0") << true;
        QTest::newRow("255.255.255.255") << QByteArray("255.255.255.255") << true;
        // Two-digit parts with a leading zero are accepted; three-digit ones are not.
        QTest::newRow("two-digit leading zero") << QByteArray("01.2.3.4") << true;
        QTest::newRow("199.249.250.100") << QByteArray("199.249.250.100") << true;
        QTest::newRow("256") << QByteArray("256.1.1.1") << false;
        QTest::newRow("260") << QByteArray("1.1.1.260") << false;
        QTest::newRow("three-digit leading zero") << QByteArray("001.2.3.4") << false;
        QTest::newRow("three parts") << QByteArray("1.2.3") << false;
        QTest::newRow("five parts") << QByteArray("1.2.3.4.5") << false;
        QTest::newRow("trailing dot") << QByteArray("1.2.3.4.") << false;
        // Surrounding blanks are not trimmed; the whole string must be the address.
        QTest::newRow("blank before") << QByteArray(" 1.2.3.4") << false;
        QTest::newRow("blank after") << QByteArray("1.2.3.4 ") << false;
        QTest::newRow("empty part") << QByteArray("1..3.4") << false;
        QTest::newRow("letters") << QByteArray("a.b.c.d") << false;
        QTest::newRow("empty") << QByteArray("") << false;
    }
    void isValidIp()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, valid);
        // QByteArray::constData ends with a zero byte, so the C string that isValidIp reads stops
        // at the end of the text.
        QCOMPARE(::isValidIp(text.constData()), valid);
    }

    void isValidMask_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("255.255.255.0") << QByteArray("255.255.255.0") << true;
        QTest::newRow("255.255.255.255") << QByteArray("255.255.255.255") << true;
        QTest::newRow("255.0.0.0") << QByteArray("255.0.0.0") << true;
        QTest::newRow("128.0.0.0") << QByteArray("128.0.0.0") << true;
        QTest::newRow("0.0.0.0") << QByteArray("0.0.0.0") << true;
        QTest::newRow("255.255.254.0") << QByteArray("255.255.254.0") << true;
        // A mask must be ones followed by zeros across all 32 bits; here a zero byte sits before a
        // 255.
        QTest::newRow("hole") << QByteArray("255.255.0.255") << false;
        QTest::newRow("last bit only") << QByteArray("255.255.255.1") << false;
        QTest::newRow("255.0.255.0") << QByteArray("255.0.255.0") << false;
        QTest::newRow("trailing blank") << QByteArray("255.255.255.0 ") << false;
        // 253 has a zero bit before its last one bit, so it cannot appear in a mask.
        QTest::newRow("not a mask byte") << QByteArray("255.255.253.0") << false;
        QTest::newRow("three parts") << QByteArray("255.255.255") << false;
        QTest::newRow("empty") << QByteArray("") << false;
    }
    void isValidMask()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, valid);
        QCOMPARE(::isValidMask(text.constData()), valid);
    }

    // Every prefix length gives an accepted mask; moving one bit out of place never does.
    void isValidMaskEveryPrefix()
    {
        auto text = [](quint32 m) {
            // Prints the four bytes of m from the top down as dotted decimal, in Latin-1 for the
            // const char * that the helper takes.
            return QStringLiteral("%1.%2.%3.%4").arg(m >> 24).arg((m >> 16) & 255).arg((m >> 8) & 255).arg(m & 255).toLatin1();
        };
        for (int len = 0; len <= 32; ++len) {
            // Length 0 is a special case because shifting a 32-bit value by 32 is undefined. For
            // len 24 this gives 0xFFFFFF00.
            const quint32 mask = len == 0 ? 0 : ~quint32(0) << (32 - len);
            QVERIFY2(::isValidMask(text(mask).constData()), text(mask).constData());
            if (len > 0 && len < 32) {
                // Clears the lowest one bit and sets the zero bit below it, moving a one out of
                // place. For len 24, 0xFFFFFF00 becomes 0xFFFFFE80, printed as 255.255.254.128.
                const quint32 broken = mask ^ (quint32(1) << (32 - len)) ^ (quint32(1) << (31 - len));
                QVERIFY2(!::isValidMask(text(broken).constData()), text(broken).constData());
            }
        }
    }

    void parseIpv4_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<quint32>("start");
        QTest::addColumn<quint32>("result");
        QTest::newRow("192.168.1.10") << "192.168.1.10" << 0u << 3232235786u;
        QTest::newRow("missing parts count as 0") << "10.1" << 0u << 0x0A010000u;
        QTest::newRow("not a number") << "switch" << 0u << 0u;
        QTest::newRow("empty") << "" << 0u << 0u;
        // The parsed address is added to what value already holds: here 41 + 1 = 42.
        QTest::newRow("adds to the value") << "0.0.0.1" << 41u << 42u;
        // Parts are not range-checked. 1<<24 + 2<<16 + 3<<8 + 256 carries into the third byte,
        // giving 0x01020400.
        QTest::newRow("part above 255 spills") << "1.2.3.256" << 0u << 0x01020400u;
        // The sum is 32-bit, so all ones plus 1 wraps to 0.
        QTest::newRow("sum wraps") << "255.255.255.255" << 1u << 0u;
    }
    void parseIpv4()
    {
        QFETCH(QString, text);
        QFETCH(quint32, start);
        QFETCH(quint32, result);
        uint32_t value = start;
        // parseIpv4 is required to return true for every row, including the non-numeric and empty
        // ones, whose result is 0.
        QVERIFY(::parseIpv4(text.toStdString(), &value));
        QCOMPARE(value, uint32_t(result));
    }

    void devTypeName_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("name");
        QTest::newRow("0") << 0 << QStringLiteral("未知设备");
        QTest::newRow("1") << 1 << QStringLiteral("IPC");
        QTest::newRow("8") << 8 << QStringLiteral("经济型鱼眼IPC");
        QTest::newRow("10") << 10 << QStringLiteral("VMS一体机");
        QTest::newRow("15 repeats 6") << 15 << QStringLiteral("EC");
        // Codes outside 0 to 15 give an empty QString instead of an entry.
        QTest::newRow("16 is outside") << 16 << QString();
        QTest::newRow("-1 is outside") << -1 << QString();
        QTest::newRow("large") << 1000000 << QString();
    }
    void devTypeName()
    {
        QFETCH(int, code);
        QFETCH(QString, name);
        QCOMPARE(::devTypeName(code), name);
        // devTypeNames is indexed only within 0 to 15, the range where the function and the table
        // must agree.
        if (code >= 0 && code < 16)
            QCOMPARE(devTypeNames[code], name);
    }
};

QTEST_GUILESS_MAIN(TestUtils)
#include "tst_utils.moc"
