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
        QTest::newRow("embedded NUL") << QByteArray("a\0b", 3) << "70350f6027bce3713f6b76473084309b";
    }
    void md5Hex()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, hex);
        const std::string got = ::md5Hex(std::string(text.constData(), size_t(text.size())));
        QCOMPARE(QString::fromStdString(got), hex);
    }
};

QTEST_GUILESS_MAIN(TestUtils)
#include "tst_utils.moc"
