// The device manager's own threads: the start-up pass over the saved switches, the aging timer that
// outlives a failed pass, and a shutdown that stops and joins them while a pass is making a request.
#include "restfixture.h"

#include "core/localconfig.h"
#include "devicemanage/devicemanage.h"
#include "platform/clock.h"

#include <curl/curl.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <stdexcept>

namespace {

// The first reading of the clock fails, as a pass's first step might.
std::atomic<int> gClockFailures{1};
int64_t failingOnceClock()
{
    if (gClockFailures.fetch_sub(1) > 0)
        throw std::runtime_error("clock unreadable");
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

ino_t inodeOf(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

ADDED_DEVICE_S saved(int n)
{
    ADDED_DEVICE_S d;
    d.devName = "desk " + std::to_string(n);
    d.auth = freshAuth();
    d.dev.ip = "127.0.0." + std::to_string(10 + n);
    d.dev.mac = "02:00:00:00:00:1" + std::to_string(n);
    return d;
}

} // namespace

class TestDeviceManageStart : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir tmp;
    QString confPath;
    CaptureLogger log;
    FakeSwitch sw1; // 127.0.0.11
    FakeSwitch sw3; // 127.0.0.13; nothing answers at 127.0.0.12
    FakeSwitch sw4; // 127.0.0.14, deleted while the start-up pass logs in to it
    ino_t savedInode = 0;

    static void prepare(FakeSwitch &f, int n)
    {
        f.editState([n](FakeSwitchState &s) {
            s.mac = "02:00:00:00:00:1" + std::to_string(n);
            s.hostName = "desk " + std::to_string(n);
        });
    }

    // The host name of the saved switch at ip in localconf.ini as it is on disk.
    QString savedName(const QString &ip) const
    {
        QSettings ini(confPath, QSettings::IniFormat);
        const int size = ini.beginReadArray("SwList");
        for (int i = 0; i < size; ++i) {
            ini.setArrayIndex(i);
            if (ini.value("IP").toString() == ip)
                return ini.value("devname").toString();
        }
        return QString();
    }

    // Switch 3 announces its own MAC and address with a new host name, as often as it likes.
    static void announceName(const std::string &name)
    {
        DISCOVERED_DEVICE_S rec("02:00:00:00:00:13", "127.0.0.13", "SN-3", "ZS-3");
        rec.name = name;
        rec.lastSeen = platform::nowSeconds();
        CDeviceManage::getInstance()->newDeviceFound(rec);
    }

    int stateOf(int n)
    {
        ADDED_DEVICE_S d;
        d.auth.loginState = -1;
        CDeviceManage::getInstance()->findAddedDevice("127.0.0." + std::to_string(10 + n), &d);
        return d.auth.loginState;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(tmp.isValid());
        const QString program = tmp.path() + "/1.0.0.1";
        QVERIFY(QDir().mkpath(program));
        CLocalConfig::setProgramDir(program);
        confPath = tmp.path() + "/localconf.ini";
        gLogger = &log;
        curl_global_init(CURL_GLOBAL_DEFAULT);
        prepare(sw1, 1);
        prepare(sw3, 3);
        prepare(sw4, 4);
        QVERIFY2(sw1.start("127.0.0.11", 80), "cannot listen on 127.0.0.N:80 (needs a network namespace)");
        QVERIFY(sw3.start("127.0.0.13", 80));
        QVERIFY(sw4.start("127.0.0.14", 80));
        CLocalConfig::getInstance()->saveSwList({saved(1), saved(2), saved(3), saved(4)});
        savedInode = inodeOf(confPath);

        platform::setNowSecondsFunction(&failingOnceClock);
        // A device last heard long ago: the first aging pass that works drops it.
        DISCOVERED_DEVICE_S old("02:00:00:00:00:77", "127.0.0.77");
        old.lastSeen = 1000;
        CDeviceManage::getInstance()->newDeviceFound(old);
    }

    void cleanupTestCase()
    {
        CDeviceManage::getInstance()->shutdown();
        sw1.stop();
        sw3.stop();
        sw4.stop();
        platform::setNowSecondsFunction(nullptr);
        gLogger = nullptr;
    }

    // The saved switches are logged in one after the other; an unreachable one stays listed offline.
    // Every saved address is a managed one for the alarm listener before any login has ended. A switch
    // the operator deletes while the pass is on its way to it stays deleted, in the list and the file.
    void startUpPassLogsInSavedSwitches()
    {
        const auto m = CDeviceManage::getInstance();
        sw1.script("System/Login", FakeReply::held());
        sw4.script("System/Login", FakeReply::held());
        const QByteArray before = readAll(confPath);
        m->init();
        // Saved as loaded before the first login, to learn whether a refusal could be kept.
        QVERIFY(inodeOf(confPath) != savedInode);
        QCOMPARE(readAll(confPath), before);
        savedInode = inodeOf(confPath);
        QVERIFY(!m->savedPairsHeldBack());
        QTRY_COMPARE_WITH_TIMEOUT(sw1.heldCount(), size_t(1), 60000);
        for (const char *ip : {"127.0.0.11", "127.0.0.12", "127.0.0.13", "127.0.0.14"})
            QVERIFY2(m->isManagedAddress(ip), ip);
        QVERIFY(!m->isManagedAddress("127.0.0.15"));
        QTRY_COMPARE_WITH_TIMEOUT(sw4.heldCount(), size_t(1), 60000);
        QCOMPARE(m->deleteDevice("127.0.0.14"), 0);
        savedInode = inodeOf(confPath);
        sw4.release();
        sw1.release();
        QTRY_VERIFY_WITH_TIMEOUT(m->isInitDone(), 120000);
        QCOMPARE(stateOf(4), -1);
        QVERIFY(!m->isManagedAddress("127.0.0.14"));
        QVERIFY(!readAll(confPath).contains("127.0.0.14"));
        // Switches are logged in side by side: each switch's own lines keep their order.
        const QStringList info = log.lines(CaptureLogger::Info);
        for (const char *ip : {"127.0.0.11", "127.0.0.12", "127.0.0.13"}) {
            QStringList order;
            for (const QString &line : info) {
                const QString text = line.mid(line.indexOf("] ") + 2);
                if (text == QString("Device init ") + ip || text == QString("Switch[") + ip + "] is already exists.")
                    order << text;
            }
            QCOMPARE(order, QStringList({QString("Device init ") + ip, QString("Switch[") + ip + "] is already exists."}));
        }
        QCOMPARE(stateOf(1), 1);
        QCOMPARE(stateOf(2), 0);
        QCOMPARE(stateOf(3), 1);
        // Logging in the saved switches changes nothing that is saved.
        QCOMPARE(inodeOf(confPath), savedInode);
    }

    // The first aging pass fails; the timer is armed again and the next pass ages the list.
    void agingGoesOnAfterAFailedPass()
    {
        QTRY_VERIFY_WITH_TIMEOUT(log.lines(CaptureLogger::Error).join('\n').contains("CDeviceManage start error:clock unreadable"),
                                 60000);
        std::vector<DISCOVERED_DEVICE_S> list;
        QTRY_VERIFY_WITH_TIMEOUT((CDeviceManage::getInstance()->getDiscoveredDevices(list), list.empty()), 60000);
    }

    // A switch renamed by its announces is saved by the manager's own timer, within a second or two
    // of the last one, and not by the announces themselves.
    void announcedRenamesSavedByTheTimer()
    {
        for (int i = 0; i < 50; ++i)
            announceName("desk 3 renamed " + std::to_string(i));
        QTRY_COMPARE_WITH_TIMEOUT(savedName("127.0.0.13"), QStringLiteral("desk 3 renamed 49"), 3000);
    }

    // Shutdown while the status pass waits for a switch that never answers: the pass gives up its
    // transfer, and every thread is joined. A rename announced just before is saved on the way out.
    void shutdownReturnsWhileALoginIsHeld()
    {
        const auto m = CDeviceManage::getInstance();
        sw1.holdAll(true);
        for (int n : {1, 3}) {
            ADDED_DEVICE_S d;
            QCOMPARE(m->findAddedDevice("127.0.0.1" + std::to_string(n), &d), 0);
            d.auth.loginState = 0;
            QCOMPARE(m->updateDeviceAuth(d.dev.ip, d.auth), 0);
        }
        sw1.clearRequests();
        QTRY_VERIFY_WITH_TIMEOUT(sw1.heldCount() > 0, 60000);
        announceName("desk 3 at the quit");
        m->shutdown();
        QCOMPARE(savedName("127.0.0.13"), QStringLiteral("desk 3 at the quit"));
        QVERIFY(sw1.heldCount() > 0); // never answered
        // Nothing runs any more: a switch set offline now stays so.
        ADDED_DEVICE_S d;
        QCOMPARE(m->findAddedDevice("127.0.0.13", &d), 0);
        d.auth.loginState = 0;
        QCOMPARE(m->updateDeviceAuth(d.dev.ip, d.auth), 0);
        QCOMPARE(stateOf(3), 0);
        sw1.holdAll(false);
    }
};

QTEST_GUILESS_MAIN(TestDeviceManageStart)
#include "tst_devicemanage_start.moc"
