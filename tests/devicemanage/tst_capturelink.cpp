// The link's start when the program misbehaves: one that never reports its adapters is given 10 s
// and then taken down, one that ends at once fails the start at once; either way the log says why
// and nothing is left running.
#include "core/resultcode.h"
#include "devicemanage/capturelink.h"
#include "platform/captureprogram.h"

#include "support/capturelog.h"

#include <QtTest>

#include <cerrno>
#include <chrono>
#include <csignal>

class TestCaptureLink : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    void cleanupTestCase() { platform::setCaptureProgramForTests(std::string()); }

    void startFails_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<int>("minMs");
        QTest::addColumn<int>("maxMs");
        // Reports something else and waits: the start gives up after its 10 s.
        QTest::newRow("never reports") << QStringLiteral(ZARN_FDLISTER)
                                       << "the capture program did not report its adapters within 10 s" << 9500 << 14000;
        QTest::newRow("ends at once") << QStringLiteral("/bin/true")
                                      << "the capture program ended before it reported its adapters" << 0 << 3000;
    }
    void startFails()
    {
        QFETCH(QString, program);
        QFETCH(QString, reason);
        QFETCH(int, minMs);
        QFETCH(int, maxMs);
        const QString copy = m_dir.path() + "/" + QTest::currentDataTag() + "/zarn-capture";
        QVERIFY(QDir().mkpath(QFileInfo(copy).path()));
        QVERIFY(QFile::copy(program, copy));
        platform::setCaptureProgramForTests(QFile::encodeName(copy).toStdString());

        CaptureLog log;
        CCaptureLink link;
        const auto t0 = std::chrono::steady_clock::now();
        QCOMPARE(link.start(), int(RC_CLIENT));
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
        QVERIFY2(ms >= minMs && ms <= maxMs, qPrintable(QString::number(ms)));
        QCOMPARE(log.lines().filter("Capture not started: " + reason).size(), 1);
        QVERIFY(!link.running());
        QCOMPARE(link.programPid(), pid_t(-1));
        QCOMPARE(link.send(std::vector<uint8_t>(128, 0)), int(RC_PARAM));
    }
};

QTEST_GUILESS_MAIN(TestCaptureLink)
#include "tst_capturelink.moc"
