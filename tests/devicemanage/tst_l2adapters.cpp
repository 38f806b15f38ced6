// Adapters that change after start-up, and floods. A command still goes out on the adapters that are
// left when one goes away; an adapter deleted and made again under its name, or a new one brought up,
// is captured again, the log says so, and an announce on it is discovered. Announces that the busy
// device list or a zarn that does not read cannot take are dropped, counted and told.
#include "support/discovered.h"
#include "core/localconfig.h"
#include "core/utils.h"
#include "devicemanage/devicemanage.h"
#include "devicemanage/capturelink.h"
#include "platform/clock.h"

#include "capturelog.h"
#include "capturetest.h"
#include "l2rig.h"
#include "l2testframes.h"

#include <memory>
#include <QScopeGuard>
#include <QtTest>

#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <netinet/in.h>
#include <thread>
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


// Sends announces out of an adapter, as devices behind it would. One socket for many frames: each
// packet socket's close waits for the kernel's grace period.
class AnnounceSender
{
public:
    explicit AnnounceSender(const QString &adapter)
        : m_fd(::socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, 0)), m_index(int(::if_nametoindex(adapter.toLatin1().constData())))
    {
    }
    ~AnnounceSender()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    AnnounceSender(const AnnounceSender &) = delete;
    AnnounceSender &operator=(const AnnounceSender &) = delete;

    bool send(const QString &mac, const QByteArray &ip)
    {
        const QByteArray macBytes = QByteArray::fromHex(mac.toLatin1().replace(':', ""));
        QByteArray f(180, '\0');
        f.replace(0, 6, QByteArray(6, '\xff'));
        f.replace(6, 6, macBytes);
        f.replace(12, 4, hex("8a 9a aa 01"));
        f.replace(16, 6, macBytes);
        f.replace(24, 4, ip);
        sockaddr_ll to{};
        to.sll_family = AF_PACKET;
        to.sll_ifindex = m_index;
        to.sll_halen = 6;
        std::memset(to.sll_addr, 0xff, 6);
        return m_fd >= 0 && m_index > 0
            && ::sendto(m_fd, f.constData(), size_t(f.size()), 0, reinterpret_cast<sockaddr *>(&to), sizeof to) == f.size();
    }

private:
    int m_fd;
    int m_index;
};

bool announceOn(const QString &adapter, const QString &mac, const QByteArray &ip)
{
    return AnnounceSender(adapter).send(mac, ip);
}

// Makes a veth pair name / name + "1", both ends here and up.
bool makePair(const QString &name)
{
    return runIp({"link", "add", name, "type", "veth", "peer", "name", name + "1"}) && runIp({"link", "set", name, "up"})
        && runIp({"link", "set", name + "1", "up"});
}

// Passes every line on to a CaptureLog, but holds the thread that logs a line starting with the gate's
// text until the gate opens: a stand-in for a client that does not read its capture program for a while.
// Put in the log's path before any thread of the link logs (a pointer swapped under running threads is
// a race), and armed later.
class GatedLog : public logger_iface
{
public:
    explicit GatedLog(CaptureLog &to)
        : m_to(to), m_previous(gLogger)
    {
        gLogger = this;
    }
    ~GatedLog() override
    {
        open();
        gLogger = m_previous;
    }
    GatedLog(const GatedLog &) = delete;
    GatedLog &operator=(const GatedLog &) = delete;

    // From now on a line starting with gate is held until open().
    void arm(const std::string &gate)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_gate = gate;
        m_open = false;
    }

    bool holding() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_holding;
    }
    void open()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_open = true;
        }
        m_cond.notify_all();
    }

    void init() override {}
    void stop() override {}
    void set_level(int) override {}
    int get_level() override { return 0; }
    void debug(const std::string &line) override { add(line); }
    void info(const std::string &line) override { add(line); }
    void warn(const std::string &line) override { add(line); }
    void error(const std::string &line) override { add(line); }
    void critical(const std::string &line) override { add(line); }

private:
    void add(const std::string &line)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_gate.empty() && line.find("] " + m_gate) != std::string::npos) {
            m_holding = true;
            m_cond.wait(lock, [this] { return m_open; });
            m_holding = false;
        }
        lock.unlock();
        m_to.info(line);
    }

    CaptureLog &m_to;
    std::string m_gate;
    logger_iface *m_previous;
    mutable std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_holding = false;
    bool m_open = false;
};

} // namespace

class TestL2Adapters : public QObject
{
    Q_OBJECT
    CaptureLog log;
    // The gate stays in the log's path until the link has stopped: the reader may still be on its way
    // through it with a later line when the test that opened it ends.
    std::unique_ptr<GatedLog> gated = std::make_unique<GatedLog>(log);
    QTemporaryDir tmp;
    L2Rig rig;
    std::shared_ptr<CCaptureLink> capture = std::make_shared<CCaptureLink>();

    // The program's lines share a byte budget a second (about six short lines): lines of the start,
    // of an adapter's removal and of its making again would not all fit one second, and those over it
    // are only counted. Waits for a second of the budget of its own.
    static void waitLineBudget() { QTest::qWait(1100); }

    // True once no announce has reached the device list, or been dropped on its way, for a second.
    bool waitQuiet()
    {
        QElapsedTimer overall;
        overall.start();
        CCaptureLink::Counts last = capture->counts();
        QElapsedTimer still;
        still.start();
        while (overall.elapsed() < 4 * kSeenMs) {
            QTest::qWait(100);
            const CCaptureLink::Counts now = capture->counts();
            if (now.announcesDelivered != last.announcesDelivered || now.announcesDropped != last.announcesDropped) {
                last = now;
                still.restart();
            } else if (still.elapsed() >= 1000) {
                return true;
            }
        }
        return false;
    }

private Q_SLOTS:
    void initTestCase()
    {
        const QString why = L2Rig::cannotRunReason();
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
        // Where the managed list is saved: never the build tree.
        QVERIFY(tmp.isValid());
        QVERIFY(QDir().mkpath(tmp.path() + "/1.0.0.1"));
        CLocalConfig::setProgramDir(tmp.path() + "/1.0.0.1");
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
        gated.reset();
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
        const std::string mac = kSw.toStdString();
        const int r = password ? m->editDevicePasswdPrivate(mac, "10.0.0.97", "admin", "admin", "admin")
                               : m->editDeviceInfoPrivate(mac, "10.0.0.97", "admin", "admin", exampleNet());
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
            waitLineBudget();
            QVERIFY(makePair(kGone));
            QTRY_COMPARE_WITH_TIMEOUT(count(came), cameBefore + 1, kSeenMs);
        }
        const int endedBefore = count(ended), cameBefore = count(came);
        waitLineBudget();
        QVERIFY(runIp({"link", "del", kGone}));
        QTRY_COMPARE_WITH_TIMEOUT(count(ended), endedBefore + 1, kSeenMs);
        waitLineBudget();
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

    // While the device list is busy (here held in the log line of a new device's announce) at most a
    // bounded queue of announces waits for it; the rest are counted and told in one line once it has
    // caught up.
    void announceFloodWhileTheListIsBusy()
    {
        // Room in the found list for the device whose line holds it.
        platform::setNowSecondsFunction([] { return int64_t(4000000000); });
        CDeviceManage::getInstance()->deviceAging();
        platform::setNowSecondsFunction(nullptr);
        GatedLog &gate = *gated;
        auto opened = qScopeGuard([&gate] { gate.open(); });
        if (!runIp({"link", "show", kGone}))
            QVERIFY(makePair(kGone));
        QTRY_VERIFY_WITH_TIMEOUT(!log.lines().filter(QRegularExpression("capture on \\[.*" + kGone + "|Capture on " + kGone + " came up")).isEmpty(),
                                 kSeenMs);

        gate.arm("New Device detect, MAC[02:00:00:00:00:99]");
        QVERIFY(announceOn(kGone + "1", QStringLiteral("02:00:00:00:00:99"), hex("7f 00 00 09")));
        QTRY_VERIFY_WITH_TIMEOUT(gate.holding(), kSeenMs);
        const uint64_t droppedBefore = capture->counts().announcesDropped;
        // Half again as many announces as may wait, paced so that the capture itself keeps up.
        const int flood = int(CCaptureLink::kAnnounceQueue) * 3 / 2;
        AnnounceSender sender(kGone + "1");
        for (int i = 0; i < flood; ++i) {
            const QString mac = QStringLiteral("02:00:00:01:%1:%2").arg(i >> 8, 2, 16, QLatin1Char('0')).arg(i & 0xff, 2, 16, QLatin1Char('0'));
            QVERIFY(sender.send(mac, hex("0a 01 00 00")));
            if (i % 20 == 19)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const QString line = QStringLiteral("Announces dropped while the device list was busy: ");
        QTest::qWait(500);
        QCOMPARE(log.lines().filter(line).size(), 0); // not while the burst lasts
        gate.open(); // the list catches up
        QTRY_COMPARE_WITH_TIMEOUT(log.lines().filter(line).size(), 1, kSeenMs);
        const uint64_t dropped = capture->counts().announcesDropped - droppedBefore;
        QVERIFY2(dropped >= uint64_t(flood) / 4, qPrintable(QString::number(dropped)));
        QCOMPARE(log.lines().filter(line).first().section(line, 1).toULongLong(), dropped);
    }

    // Frames the program could not hand over while zarn did not read are counted by the program and
    // told in zarn's log once zarn reads again, with their number.
    void dropsWhileNotReadAreTold()
    {
        const QString name = QStringLiteral("zgate");
        {
            GatedLog &gate = *gated;
            gate.arm("Capture on " + name.toStdString() + " came up");
            QVERIFY(makePair(name));
            // The link's reader is held in its log line about the new adapter: it reads nothing now.
            QTRY_VERIFY_WITH_TIMEOUT(gate.holding(), kSeenMs);
            const uint64_t before = capture->counts().programDropped;
            AnnounceSender sender(name + "1");
            // Far more than the socket between them holds.
            for (int i = 0; i < 300000; ++i)
                QVERIFY(sender.send(QStringLiteral("02:00:00:02:%1:%2").arg((i >> 8) & 0xff, 2, 16, QLatin1Char('0')).arg(i & 0xff, 2, 16, QLatin1Char('0')),
                                    hex("0a 02 00 00")));
            QTest::qWait(300);
            QCOMPARE(capture->counts().programDropped, before);
            gate.open();
            QTRY_VERIFY_WITH_TIMEOUT(capture->counts().programDropped > before, kSeenMs);
        }
        const QString line = QStringLiteral("Capture program dropped ");
        const auto told = [this, &line] {
            uint64_t sum = 0;
            for (const QString &l : log.lines().filter(line))
                sum += l.section(line, 1).section(' ', 0, 0).toULongLong();
            return sum;
        };
        // Told within a second or so of the last count that came.
        QTRY_COMPARE_WITH_TIMEOUT(told(), capture->counts().programDropped, kSeenMs);
        QVERIFY(runIp({"link", "del", name}));
        // The frames that got through are still on their way to the device list (thousands under a
        // sanitizer); an announce of the next test would be dropped in that queue.
        QVERIFY2(waitQuiet(), "the device list was still taking this test's announces");
    }

    // An adapter that first comes up after the start is captured too.
    void newAdapterAfterTheStart()
    {
        // The floods before left the discovered list full, and a full list takes no new device: it
        // is emptied by an aging pass with the clock far ahead.
        platform::setNowSecondsFunction([] { return int64_t(4000000000); });
        CDeviceManage::getInstance()->deviceAging();
        platform::setNowSecondsFunction(nullptr);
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
