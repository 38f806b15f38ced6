// The device manager against fake switches reached by bare IPv4 (127.0.0.N:80 in the test's own
// network namespace): discovery matching, the operations on managed switches, the saved list they
// write, and the aging and status passes driven through the clock seam.
#include "restfixture.h"

#include "core/localconfig.h"
#include "core/transferabort.h"
#include "core/utils.h"
#include "devicemanage/deviceconfig.h"
#include "devicemanage/devicemanage.h"
#include "devicemanage/l2frame.h"
#include "platform/clock.h"

#include <curl/curl.h>
#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>

namespace {

std::atomic<int64_t> gNow{1700000000};
int64_t testNow()
{
    return gNow.load();
}

constexpr int kSwitches = 4; // fake switches at 127.0.0.11 .. 127.0.0.14

std::string ipOf(int n)
{
    return "127.0.0." + std::to_string(10 + n);
}
std::string macOf(int n)
{
    return "02:00:00:00:00:1" + std::to_string(n);
}
std::string hostOf(int n)
{
    return "sw-1" + std::to_string(n);
}

// What the operator types to add switch n.
ADDED_DEVICE_S request(int n, const std::string &name, const std::string &password = "admin")
{
    ADDED_DEVICE_S d;
    d.devName = name;
    d.auth = freshAuth(password);
    d.dev.ip = ipOf(n);
    return d;
}

// The last path element of each request, runs of the same element counted once: a login answered
// with a challenge first is still one "Login".
QString pathsOf(const std::vector<FakeRequest> &reqs)
{
    QStringList out;
    for (const FakeRequest &r : reqs) {
        const QString t = QString::fromStdString(r.target).section('/', -1);
        if (out.isEmpty() || out.last() != t)
            out << t;
    }
    return out.join(' ');
}

// A file's identity: its inode, and when that inode last changed. A save replaces the file, and two saves
// in a row may hand the first file's freed inode number to the second, so the number alone can repeat.
struct FileIdentity {
    ino_t inode = 0;
    long long changedNs = 0;
    bool operator!=(const FileIdentity &o) const { return inode != o.inode || changedNs != o.changedNs; }
};

FileIdentity inodeOf(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return {st.st_ino, (long long)st.st_ctim.tv_sec * 1000000000LL + st.st_ctim.tv_nsec};
}

} // namespace

class TestDeviceManage : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir tmp;
    QString confPath;
    CaptureLogger log;
    std::unique_ptr<FakeSwitch> fakes[kSwitches + 1];
    std::shared_ptr<CDeviceManage> m;
    FileIdentity savedInode;

    FakeSwitch &fake(int n) { return *fakes[n]; }

    void resetFake(int n)
    {
        FakeSwitch &f = fake(n);
        f.clearScripts();
        f.editState([n](FakeSwitchState &s) {
            s = FakeSwitchState();
            s.mac = macOf(n);
            s.ip = ipOf(n);
            s.hostName = hostOf(n);
            s.systemSn = "SN-1" + std::to_string(n);
            s.productModel = "ZS-100" + std::to_string(n);
            s.netMask = "255.255.255.0";
            s.topoPriority = 20 + n;
        });
        f.setPassword("admin");
        f.logoutAll();
        f.unlockAll();
        f.clearRequests();
    }

    std::vector<FakeRequest> allRequests()
    {
        std::vector<FakeRequest> out;
        for (int n = 1; n <= kSwitches; ++n) {
            const auto r = fake(n).requests();
            out.insert(out.end(), r.begin(), r.end());
        }
        return out;
    }
    void clearRequests()
    {
        for (int n = 1; n <= kSwitches; ++n)
            fake(n).clearRequests();
    }

    // Marks the current localconf.ini: rewritten() tells whether a save replaced it since (every save
    // writes a new file and renames it over the old one).
    void markSaved() { savedInode = inodeOf(confPath); }
    QByteArray savedBytes() const
    {
        QFile file(confPath);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("unreadable");
    }
    bool rewritten() const { return inodeOf(confPath) != savedInode; }

    // The "refused" key of the saved entry at ip (0 when it has none), and its stored password hash.
    std::pair<int, std::string> savedRefusal(const std::string &ip) const
    {
        QSettings ini(confPath, QSettings::IniFormat);
        const int size = ini.beginReadArray("SwList");
        for (int i = 0; i < size; ++i) {
            ini.setArrayIndex(i);
            if (ini.value("IP").toString().toStdString() == ip)
                return {ini.value("refused").toInt(), ini.value("passwd").toString().toStdString()};
        }
        return {-1, std::string()};
    }

    QStringList savedIps() const
    {
        QSettings ini(confPath, QSettings::IniFormat);
        QStringList out;
        const int size = ini.beginReadArray("SwList");
        for (int i = 0; i < size; ++i) {
            ini.setArrayIndex(i);
            out << ini.value("IP").toString();
        }
        ini.endArray();
        return out;
    }

    ADDED_DEVICE_S listed(const std::string &ip)
    {
        ADDED_DEVICE_S out;
        out.auth.loginState = -1; // "not listed"
        m->findAddedDevice(ip, &out);
        return out;
    }
    // The edit dialog's change of the switch listed at ip: opened on its record, with name and net typed
    // (every field of net as the page would hold it).
    CDeviceManage::MgtEdit editOf(const std::string &ip, const std::string &name, const SW_NET_INFO_S &net,
                                  const std::string &password = "admin")
    {
        const ADDED_DEVICE_S d = listed(ip);
        CDeviceManage::MgtEdit e;
        e.openedName = d.devName;
        e.name = name;
        e.opened.IsDHCP = d.dev.isDhcp;
        e.opened.Ip = d.dev.ip;
        e.opened.NetMask = d.dev.netmask;
        e.opened.GateWay = d.dev.gateway;
        e.opened.IsDNS = d.dev.isDns;
        e.opened.DNS = d.dev.dns;
        e.typed = net;
        e.user = "admin";
        e.password = md5Hex(password);
        return e;
    }
    DISCOVERED_DEVICE_S discovered(const std::string &mac)
    {
        std::vector<DISCOVERED_DEVICE_S> list;
        m->getDiscoveredDevices(list);
        for (const DISCOVERED_DEVICE_S &d : list) {
            if (d.mac == mac)
                return d;
        }
        return DISCOVERED_DEVICE_S();
    }

    void addOnline(int n)
    {
        ADDED_DEVICE_S d = request(n, hostOf(n));
        QCOMPARE(m->addDevice(d), 0);
        QCOMPARE(listed(ipOf(n)).auth.loginState, 1);
    }
    // Hands back switch n's record with another state, as a window does when it closes.
    void setState(int n, int state)
    {
        ADDED_DEVICE_S d = listed(ipOf(n));
        d.auth.loginState = state;
        QCOMPARE(m->updateDeviceAuth(ipOf(n), d.auth), 0);
    }

    DISCOVERED_DEVICE_S announce(const std::string &mac, const std::string &ip, const std::string &name)
    {
        DISCOVERED_DEVICE_S rec(mac, ip, "SN-A", "ZS-A");
        rec.name = name;
        rec.lastSeen = gNow;
        for (size_t i = 0; i < 6; ++i)
            rec.macBytes[i] = uint8_t(std::stoi(mac.substr(i * 3, 2), nullptr, 16));
        m->newDeviceFound(rec);
        return rec;
    }


    // An announce frame as a switch sends it (cut to length), from a spec "MAC IP NAME TIME FACTOR";
    // a MAC or IP of one digit n stands for switch n's, a text "-" for an empty one.
    std::vector<uint8_t> frameOf(const QString &spec, size_t length = 200)
    {
        QStringList f = spec.split(' ');
        for (QString &text : f)
            text = text == "-" ? QString() : text;
        const std::string mac = f[0].size() == 1 ? macOf(f[0].toInt()) : f[0].toStdString();
        const std::string ip = f[1].size() == 1 ? ipOf(f[1].toInt()) : f[1].toStdString();
        std::vector<uint8_t> frame(200, 0);
        const uint8_t head[] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x02, 0, 0, 0, 0, 0x99, 0x8a, 0x9a, 0xaa, 0x01};
        std::memcpy(frame.data(), head, sizeof head);
        for (size_t i = 0; i < 6; ++i)
            frame[16 + i] = uint8_t(std::stoi(mac.substr(i * 3, 2), nullptr, 16));
        const QStringList octets = QString::fromStdString(ip).split('.');
        for (int i = 0; i < 4; ++i)
            frame[24 + size_t(i)] = uint8_t(octets[i].toInt());
        const auto put = [&frame](size_t at, size_t room, const QString &text) {
            const QByteArray bytes = text.toUtf8().left(int(room));
            std::memcpy(frame.data() + at, bytes.constData(), size_t(bytes.size()));
        };
        put(28, 32, "SN-A");
        put(60, 32, "ZS-A");
        put(92, 64, f[2]);
        put(156, 24, f[3]);
        put(180, 20, f[4]);
        frame.resize(length);
        return frame;
    }

    // Everything an announce can change: both lists, the saved file and the lines logged, with times
    // counted from since.
    QStringList listsAndLog(int64_t since)
    {
        QStringList out;
        std::vector<DISCOVERED_DEVICE_S> found;
        m->getDiscoveredDevices(found);
        for (const DISCOVERED_DEVICE_S &d : found)
            out << QString::fromStdString("found " + d.mac + " " + d.ip + " [" + d.serial + "] [" + d.model + "] ["
                                          + d.name + "] [" + d.deviceTime + "] [" + d.dynamicFactor + "] "
                                          + std::to_string(d.lastSeen - since) + " added " + std::to_string(d.added)
                                          + " " + l2frame::macText(d.macBytes.data()));
        std::vector<ADDED_DEVICE_S> added;
        m->getAddedDevices(added);
        for (const ADDED_DEVICE_S &a : added)
            out << QString::fromStdString("managed " + a.dev.mac + " " + a.dev.ip + " [" + a.devName + "] ["
                                          + a.dev.name + "] [" + a.dev.serial + "] "
                                          + (a.dev.lastSeen ? std::to_string(a.dev.lastSeen - since) : "never") + " state "
                                          + std::to_string(a.auth.loginState));
        QFile saved(confPath);
        out << (saved.open(QIODevice::ReadOnly) ? QString::fromUtf8(saved.readAll()) : QString("no file"));
        out << log.lines(CaptureLogger::Info) << log.lines(CaptureLogger::Warn) << log.lines(CaptureLogger::Error);
        return out;
    }

    // Sets up the managed switches of setup, then hands the announces to the device manager: read
    // in place (the capture's path) or decoded into records first.
    QStringList announceAll(const QString &setup, const QStringList &announces, const QList<int> &lengths,
                            bool inPlace)
    {
        init();
        if (setup == "logged in" || setup == "refused") {
            addOnline(1);
            if (setup == "refused")
                setState(1, 2);
        } else if (setup == "address only") {
            FakeReply drop = FakeReply::drop();
            drop.beforeAuth = true;
            fake(2).script("System/Login", drop);
            ADDED_DEVICE_S d = request(2, hostOf(2));
            if (m->addDevice(d) != 0 || !listed(ipOf(2)).dev.mac.empty())
                return {"the address-only switch was not set up"};
        }
        // Both runs start with the discovery lines of a new second: the runs before have had theirs,
        // and what they held back is told before the log is taken.
        m->tellDiscoveryCounts(true);
        QTest::qWait(1000);
        log.clear();
        const int64_t since = gNow;
        for (int i = 0; i < announces.size(); ++i) {
            const std::vector<uint8_t> frame = frameOf(announces[i], size_t(lengths.value(i, 200)));
            const int64_t at = since + i;
            if (inPlace) {
                l2frame::AnnounceView view;
                if (!l2frame::viewAnnounce(frame.data(), frame.size(), at, view))
                    return {"not an announce: " + announces[i]};
                m->newDeviceFound(view);
            } else {
                DISCOVERED_DEVICE_S rec;
                if (!l2frame::decodeAnnounce(frame.data(), frame.size(), at, rec))
                    return {"not an announce: " + announces[i]};
                m->newDeviceFound(rec);
            }
        }
        return listsAndLog(since);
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
        platform::setNowSecondsFunction(&testNow);
        for (int n = 1; n <= kSwitches; ++n) {
            fakes[n].reset(new FakeSwitch);
            QVERIFY2(fake(n).start(ipOf(n), 80), "cannot listen on 127.0.0.N:80 (needs a network namespace)");
        }
        // Switch 1 answers at the address the management-address rows give it, too.
        QVERIFY(fake(1).listenAlso("127.0.0.40"));
        m = CDeviceManage::getInstance();
        QVERIFY(CLocalConfig::getInstance());
        QVERIFY(QFileInfo::exists(confPath));
    }

    // Every case starts with no managed switch, nothing discovered and fresh fake switches.
    void init()
    {
        std::vector<ADDED_DEVICE_S> list;
        m->getAddedDevices(list);
        for (const ADDED_DEVICE_S &d : list)
            m->deleteDevice(d.dev.ip);
        gNow += 1000;
        m->deviceAging();
        for (int n = 1; n <= kSwitches; ++n)
            resetFake(n);
        log.clear();
    }

    void cleanupTestCase()
    {
        m->shutdown();
        m.reset();
        for (int n = 1; n <= kSwitches; ++n)
            fake(n).stop();
        platform::setNowSecondsFunction(nullptr);
        gLogger = nullptr;
    }

    void matching_data()
    {
        QTest::addColumn<int>("state");          // of managed switch 1 before the announce
        QTest::addColumn<bool>("seenBefore");    // announced once at its own address already
        QTest::addColumn<QString>("ip");         // announced address ("" = its own)
        QTest::addColumn<QString>("name");       // announced host name
        QTest::addColumn<int>("wantState");
        QTest::addColumn<QString>("wantDevName");
        QTest::addColumn<bool>("wantSaved");
        QTest::addColumn<int>("wantAdded");      // the discovered entry's flag
        QTest::addColumn<QString>("wantLine");   // an info line that must appear

        QTest::newRow("first announce at its address")
            << 1 << false << "" << "sw-11" << 1 << "sw-11" << false << 1 << "New Device detect, MAC[02:00:00:00:00:11]";
        QTest::newRow("logged in, announces a new address")
            << 1 << true << "127.0.0.99" << "sw-11" << 0 << "sw-11" << true << 0
            << "Added Device ipaddr[127.0.0.11] change, set device offline.";
        QTest::newRow("credentials refused, announces a new address")
            << 2 << true << "127.0.0.99" << "sw-11" << 2 << "sw-11" << false << 0
            << "Device[02:00:00:00:00:11] ipaddr change [127.0.0.11]->[127.0.0.99]";
        QTest::newRow("announces a new host name")
            << 1 << true << "" << "renamed" << 1 << "renamed" << true << 1 << "";
        QTest::newRow("announces the same host name") << 1 << true << "" << "sw-11" << 1 << "sw-11" << false << 1 << "";
    }
    void matching()
    {
        QFETCH(int, state);
        QFETCH(bool, seenBefore);
        QFETCH(QString, ip);
        QFETCH(QString, name);
        QFETCH(int, wantState);
        QFETCH(QString, wantDevName);
        QFETCH(bool, wantSaved);
        QFETCH(int, wantAdded);
        QFETCH(QString, wantLine);

        addOnline(1);
        if (state != 1)
            setState(1, state);
        if (seenBefore)
            announce(macOf(1), ipOf(1), hostOf(1));
        gNow += 3;
        markSaved();
        clearRequests();
        log.clear();

        const std::string at = ip.isEmpty() ? ipOf(1) : ip.toStdString();
        const DISCOVERED_DEVICE_S rec = announce(macOf(1), at, name.toStdString());

        const ADDED_DEVICE_S sw = listed(ipOf(1));
        QCOMPARE(sw.auth.loginState, wantState);
        QCOMPARE(QString::fromStdString(sw.devName), wantDevName);
        if (wantDevName != QString::fromStdString(hostOf(1)))
            QCOMPARE(QString::fromStdString(sw.dev.name), wantDevName);
        QCOMPARE(sw.dev.ip, ipOf(1)); // a managed switch keeps its address
        if (at == ipOf(1))
            QCOMPARE(sw.dev.lastSeen, gNow.load());
        // An announce only marks the list; the manager's timer saves it (one save a second at most,
        // however fast a station renames the switch), and a save clears the mark.
        QVERIFY(!rewritten());
        m->saveAnnouncedChanges();
        QCOMPARE(rewritten(), wantSaved);
        markSaved();
        m->saveAnnouncedChanges();
        QVERIFY(!rewritten());
        QCOMPARE(rec.added, ip.isEmpty() ? 1 : 0);
        const DISCOVERED_DEVICE_S d = discovered(macOf(1));
        QCOMPARE(d.ip, at);
        QCOMPARE(d.added, wantAdded);
        QCOMPARE(QString::fromStdString(d.name), name);
        if (!wantLine.isEmpty())
            QVERIFY2(log.lines(CaptureLogger::Info).join('\n').contains(wantLine), log.all().constData());
        // Matching a switch with a MAC never makes a request.
        QVERIFY(allRequests().empty());
    }

    // A switch added by its address while it did not answer has no MAC. An announce at its address,
    // which any station may send, gives it nothing, marks nothing and sends nothing; the status pass's
    // login that the switch accepts learns the MAC from the switch's own read, and that MAC's next
    // announce marks its found row.
    void addressOnlyEntryTakesNothingFromAnnounces()
    {
        FakeReply drop = FakeReply::drop();
        drop.beforeAuth = true;
        for (int i = 0; i < 2; ++i)
            fake(2).script("System/Login", drop);
        // Two entries for the same address, as a saved list may hold them.
        m->devInit({request(2, "first"), request(2, "second")});
        std::vector<ADDED_DEVICE_S> list;
        m->getAddedDevices(list);
        QCOMPARE(list.size(), size_t(2));
        QVERIFY(list[0].dev.mac.empty() && list[1].dev.mac.empty());
        fake(2).clearRequests();
        markSaved();

        for (int i = 0; i < 3; ++i)
            announce(macOf(2), ipOf(2), "announced");
        m->saveAnnouncedChanges(true);
        m->getAddedDevices(list);
        for (const ADDED_DEVICE_S &entry : list) {
            QVERIFY(entry.dev.mac.empty());
            QVERIFY(entry.dev.name.empty());
            QCOMPARE(entry.auth.loginState, 0);
        }
        QCOMPARE(list[0].devName, std::string("first"));
        QVERIFY(!rewritten());
        QVERIFY(fake(2).requests().empty());
        QCOMPARE(discovered(macOf(2)).added, 0);

        m->deviceStatusAging();
        m->getAddedDevices(list);
        QCOMPARE(list[0].dev.mac, macOf(2));
        QCOMPARE(list[0].auth.loginState, 1);
        QVERIFY(rewritten());
        announce(macOf(2), ipOf(2), "announced");
        QCOMPARE(discovered(macOf(2)).added, 1);
    }

    void operations_data()
    {
        QTest::addColumn<QString>("setup");     // switch 1 beforehand: none, online, offline, twice
        QTest::addColumn<QString>("script");    // what the fake switch does
        QTest::addColumn<QString>("op");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("state");         // switch 1's loginState afterwards, -1 not listed
        QTest::addColumn<bool>("saved");
        QTest::addColumn<QString>("requests");  // paths that reached the fake switches, in order
        QTest::addColumn<QString>("check");     // a further check of the row, "" none

        // addDevice
        QTest::newRow("add, unreachable") << "none" << "stopped" << "add" << 0 << 0 << true << "" << "warn";
        QTest::newRow("add, new switch") << "none" << "" << "add" << 0 << 1 << true << "Login SystemInfo PortList"
                                         << "fields";
        QTest::newRow("add, typed name differs from the host name")
            << "none" << "" << "add desk" << 0 << 1 << true << "Login SystemInfo SetHostname PortList" << "name desk";
        QTest::newRow("add, host name refused: the typed name stays")
            << "none" << "refuse SetHostname" << "add desk" << 0 << 1 << true
            << "Login SystemInfo SetHostname PortList" << "name desk";
        QTest::newRow("add, no name typed: nothing sent, the host name shown")
            << "none" << "" << "add " << 0 << 1 << true << "Login SystemInfo PortList" << "name sw-11";
        QTest::newRow("add, listed and online") << "online" << "" << "add" << 60500 << 1 << false << "" << "";
        QTest::newRow("add, listed and offline (start-up)")
            << "offline" << "" << "add" << 60500 << 1 << false << "Login SystemInfo PortList" << "fields";
        QTest::newRow("add, listed and offline, wrong password: the stored credentials stay")
            << "offline" << "" << "add bad" << 60500 << 0 << false << "Login" << "password admin";
        QTest::newRow("add, listed and offline, unreachable: the stored credentials stay")
            << "offline" << "stopped" << "add bad" << 60500 << 0 << false << "" << "password admin";
        // The switch took the typed pair: the list keeps it.
        QTest::newRow("add, listed and offline, new password accepted")
            << "offline" << "password new" << "add new" << 60500 << 1 << true << "Login SystemInfo PortList"
            << "password new";
        QTest::newRow("add, listed and offline, another MAC")
            << "offline" << "other mac" << "add" << 60500 << 0 << false << "Login SystemInfo" << "";
        QTest::newRow("add, listed and offline, information unreadable")
            << "offline" << "bad info" << "add" << 60500 << 0 << false << "Login SystemInfo" << "fields";
        // deleteDevice
        QTest::newRow("delete, listed twice") << "twice" << "" << "delete" << 0 << -1 << true << "" << "errors 2";
        QTest::newRow("delete, not listed") << "none" << "" << "delete" << 0 << -1 << true << "" << "";
        // reloginDevice
        QTest::newRow("relogin, wrong password: rejected, the stored pair kept")
            << "online" << "" << "relogin bad" << 60093 << 2 << true << "Login" << "password admin";
        QTest::newRow("relogin, MAC in another spelling")
            << "online" << "mac spelling" << "relogin" << 0 << 1 << true << "Login SystemInfo PortList" << "";
        QTest::newRow("refresh, MAC in another spelling")
            << "online" << "mac spelling" << "refresh" << 0 << 1 << false << "Login SystemInfo PortList" << "out";
        QTest::newRow("relogin by MAC") << "online" << "" << "relogin mac" << 0 << 1 << true
                                        << "Login SystemInfo PortList" << "";
        QTest::newRow("relogin, not listed") << "none" << "" << "relogin" << 60001 << -1 << false << "" << "";
        // A typed pair taken by another device, or a read that fails after it: the entry stays as it was.
        QTest::newRow("relogin, another MAC at the address")
            << "online" << "other mac" << "relogin" << 60502 << 1 << false << "Login SystemInfo" << "fields";
        QTest::newRow("relogin, information unreadable")
            << "online" << "bad info" << "relogin" << 60002 << 1 << false << "Login SystemInfo" << "fields";
        // refreshDevice
        QTest::newRow("refresh") << "online" << "" << "refresh" << 0 << 1 << false << "Login SystemInfo PortList"
                                 << "out";
        QTest::newRow("refresh, another MAC") << "online" << "other mac" << "refresh" << 60502 << 0 << false
                                              << "Login SystemInfo" << "no out";
        QTest::newRow("refresh, unreachable") << "online" << "stopped" << "refresh" << 60005 << 0 << false << ""
                                              << "out";
        QTest::newRow("refresh, information unreadable")
            << "online" << "bad info" << "refresh" << 60002 << 0 << false << "Login SystemInfo" << "no out";
        QTest::newRow("refresh, not listed") << "none" << "" << "refresh" << 60001 << -1 << false << "" << "no out";
        // setDeviceMgtIp
        QTest::newRow("management address, not listed")
            << "none" << "" << "mgtip static" << 60001 << -1 << false << "" << "";
        QTest::newRow("management address, DHCP with DNS")
            << "online" << "" << "mgtip dhcp" << 0 << 1 << true << "SystemInfo SetMgtIp" << "dhcp";
        QTest::newRow("management address, refused: credentials kept")
            << "online" << "refuse SetMgtIp" << "mgtip static" << 60002 << 1 << true << "SystemInfo SetMgtIp"
            << "password admin";
        QTest::newRow("management address, wrong password: credentials kept")
            << "online" << "" << "mgtip static typed" << 60093 << 1 << true << "SystemInfo" << "password admin";
        QTest::newRow("management address, static, a new name")
            << "online" << "" << "mgtip static" << 0 << -1 << true << "SystemInfo SetMgtIp SetHostname" << "moved";
        // updateDeviceAuth
        QTest::newRow("hand back, not listed") << "none" << "" << "auth" << 60001 << -1 << false << "" << "no stdout";
        QTest::newRow("hand back") << "online" << "" << "auth" << 0 << 2 << true << "" << "stdout";
    }
    void operations()
    {
        QFETCH(QString, setup);
        QFETCH(QString, script);
        QFETCH(QString, op);
        QFETCH(int, result);
        QFETCH(int, state);
        QFETCH(bool, saved);
        QFETCH(QString, requests);
        QFETCH(QString, check);

        const std::string ip = ipOf(1);
        if (setup == "online") {
            addOnline(1);
        } else if (setup == "offline") {
            addOnline(1);
            setState(1, 0);
        } else if (setup == "twice") {
            m->devInit({request(1, hostOf(1)), request(1, hostOf(1))});
        }
        const ADDED_DEVICE_S before = listed(ip);

        if (script == "stopped")
            fake(1).stop();
        else if (script == "other mac")
            fake(1).editState([](FakeSwitchState &s) { s.mac = "02:00:00:00:00:99"; });
        else if (script == "mac spelling")
            fake(1).editState([](FakeSwitchState &s) { s.mac = "02-00-00-00-00-11"; });
        else if (script == "bad info")
            fake(1).script("System/SystemInfo", FakeReply::raw("{\"Response\":"));
        else if (script.startsWith("password "))
            fake(1).setPassword(script.section(' ', 1).toStdString());
        else if (script.startsWith("refuse "))
            fake(1).script("System/" + script.section(' ', 1).toStdString(), FakeReply::withCode(60002));
        // Changed fields from the switch show which operation took them over.
        fake(1).editState([](FakeSwitchState &s) {
            s.netMask = "255.255.0.0";
            s.systemSn = "SN-NEW";
        });
        clearRequests();
        markSaved();
        log.clear();

        const QString verb = op.section(' ', 0, 0);
        const QString arg = op.section(' ', 1);
        int got = -1;
        ADDED_DEVICE_S out;
        out.devName = "untouched";
        SW_NET_INFO_S net;
        OutputCapture capture;
        if (verb == "add") {
            const bool password = arg == "bad" || arg == "new";
            ADDED_DEVICE_S d = request(1, password ? hostOf(1) : op.contains(' ') ? arg.toStdString() : hostOf(1),
                                       password ? arg.toStdString() : "admin");
            got = m->addDevice(d);
        } else if (verb == "delete") {
            got = m->deleteDevice(ip);
        } else if (verb == "relogin") {
            const std::string key = arg == "mac" ? macOf(1) : ip;
            got = m->reloginDevice(key, "admin", md5Hex(arg == "bad" ? "bad" : "admin"));
        } else if (verb == "refresh") {
            got = m->refreshDevice(ip, &out);
        } else if (verb == "mgtip") {
            net.IsDHCP = arg.startsWith("dhcp") ? 1 : 0;
            net.Ip = "127.0.0.40";
            net.NetMask = "255.255.255.0";
            net.GateWay = "127.0.0.1";
            net.IsDNS = 1;
            net.DNS = "127.0.0.53";
            net.Vlan = 1;
            const std::string password = arg.section(' ', 1).isEmpty() ? "admin" : arg.section(' ', 1).toStdString();
            got = m->setDeviceMgtIp(ip, editOf(ip, "moved", net, password));
        } else if (verb == "auth") {
            SW_AUTH_INFO_S auth = freshAuth("handed");
            auth.loginState = 2;
            got = m->updateDeviceAuth(ip, auth);
        }
        const QByteArray printed = capture.take();
        if (script == "stopped")
            QVERIFY(fake(1).start(ip, 80));

        QCOMPARE(got, result);
        const ADDED_DEVICE_S after = listed(ip);
        QCOMPARE(after.auth.loginState, state);
        // The alarm listener's set of managed addresses follows the list.
        QCOMPARE(m->isManagedAddress(ip), state != -1);
        QCOMPARE(rewritten(), saved);
        QCOMPARE(pathsOf(allRequests()), requests);
        if (saved)
            QCOMPARE(savedIps().contains(QString::fromStdString(ip)), state != -1);

        if (check == "warn") {
            QVERIFY(log.lines(CaptureLogger::Warn).join('\n').contains("New switch[127.0.0.11] added, but login failed[60005]."));
            QVERIFY(after.dev.mac.empty());
        } else if (check == "fields") {
            // Taken over only from a read that succeeded and named the stored MAC.
            const bool taken = state == 1 && (result == 0 || result == RC_ALREADY_ADDED);
            QCOMPARE(after.dev.netmask, std::string(taken ? "255.255.0.0" : "255.255.255.0"));
            QCOMPARE(after.dev.serial, std::string(taken ? "SN-NEW" : "SN-11"));
            QCOMPARE(after.dev.mac, macOf(1));
            QCOMPARE(after.dev.model, std::string("ZS-1001"));
            QCOMPARE(after.dev.topoPriority, 21);
            QCOMPARE(after.ports.size(), size_t(8));
        } else if (check.startsWith("name ")) {
            QCOMPARE(QString::fromStdString(after.devName), check.section(' ', 1));
            const bool sent = arg == "desk";
            QCOMPARE(fake(1).requestsTo("System/SetHostname").size(), size_t(sent ? 1 : 0));
        } else if (check.startsWith("password ")) {
            QCOMPARE(after.auth.password, md5Hex(check.section(' ', 1).toStdString()));
        } else if (check == "errors 2") {
            QCOMPARE(log.lines(CaptureLogger::Error).filter("Delete device[127.0.0.11].").size(), 2);
        } else if (check == "out") {
            QCOMPARE(out.dev.ip, ip);
            QCOMPARE(out.auth.loginState, state);
            QCOMPARE(out.dev.netmask, std::string(state == 1 ? "255.255.0.0" : "255.255.255.0"));
            QCOMPARE(out.dev.serial, std::string("SN-11")); // a refresh keeps the identity
        } else if (check == "no out") {
            QCOMPARE(out.devName, std::string("untouched"));
            if (state != -1)
                QCOMPARE(after.dev.netmask, std::string("255.255.255.0"));
        } else if (check == "dhcp") {
            QCOMPARE(after.dev.isDhcp, 1);
            QCOMPARE(after.dev.isDns, 1);
            QCOMPARE(after.dev.dns, std::string("127.0.0.53"));
            QCOMPARE(after.devName, before.devName);
        } else if (check == "moved") {
            const ADDED_DEVICE_S moved = listed("127.0.0.40");
            QCOMPARE(moved.devName, std::string("moved"));
            QCOMPARE(fake(1).state().hostName, std::string("moved"));
            QCOMPARE(moved.auth.loginState, 1);
            QCOMPARE(moved.dev.gateway, std::string("127.0.0.1"));
            QVERIFY(m->isManagedAddress("127.0.0.40"));
            QVERIFY(savedIps().contains("127.0.0.40"));
        } else if (check == "stdout") {
            QCOMPARE(after.auth.password, md5Hex("handed"));
            QVERIFY(printed.contains("!!!!!!update dev ip[127.0.0.11], username[admin]"));
            QVERIFY(!printed.contains(QByteArray::fromStdString(md5Hex("handed"))));
        } else if (check == "no stdout") {
            QVERIFY(!printed.contains("!!!!!!update"));
        }
    }

    // The saved names of the switches at a start: switch 1 was renamed at the switch since, switch 2 was
    // not. The start takes the switch's name into the list and the file and sends no name.
    void startTakesTheSwitchesOwnNames()
    {
        fake(1).editState([](FakeSwitchState &s) { s.hostName = "core-7-renamed"; });
        std::vector<ADDED_DEVICE_S> saved;
        for (int n : {1, 2}) {
            ADDED_DEVICE_S d = request(n, hostOf(n));
            d.dev.name = hostOf(n);
            d.dev.mac = macOf(n);
            saved.push_back(d);
        }
        markSaved();
        m->devInit(saved);
        QVERIFY(m->isInitDone());
        QCOMPARE(fake(1).state().hostName, std::string("core-7-renamed"));
        QCOMPARE(pathsOf(allRequests()).count("SetHostname"), 0);
        QCOMPARE(listed(ipOf(1)).devName, std::string("core-7-renamed"));
        QCOMPARE(listed(ipOf(1)).dev.name, std::string("core-7-renamed"));
        QCOMPARE(listed(ipOf(2)).devName, hostOf(2));
        QVERIFY(rewritten());
        QSettings ini(confPath, QSettings::IniFormat);
        QStringList names;
        const int size = ini.beginReadArray("SwList");
        for (int i = 0; i < size; ++i) {
            ini.setArrayIndex(i);
            names << ini.value("IP").toString() + " " + ini.value("devname").toString() + " "
                    + ini.value("name").toString();
        }
        ini.endArray();
        QCOMPARE(names, QStringList({"127.0.0.11 core-7-renamed core-7-renamed", "127.0.0.12 sw-12 sw-12"}));
    }

    // A name changed in the edit reaches the switch at its new address, and the next start, which takes
    // the switches' own names, finds it there and sends nothing.
    void editedNameOutlivesARestart()
    {
        addOnline(1);
        SW_NET_INFO_S net;
        net.Ip = "127.0.0.40";
        net.NetMask = "255.255.255.0";
        net.GateWay = "127.0.0.1";
        CDeviceManage::MgtEditResult res;
        QCOMPARE(m->setDeviceMgtIp(ipOf(1), editOf(ipOf(1), "core-7", net), &res), 0);
        QVERIFY(!res.nameNotSet);
        QCOMPARE(fake(1).state().hostName, std::string("core-7"));

        std::vector<ADDED_DEVICE_S> saved;
        CLocalConfig::getInstance()->loadSwList(saved);
        m->deleteDevice("127.0.0.40");
        clearRequests();
        m->devInit(saved);
        QCOMPARE(listed("127.0.0.40").auth.loginState, 1);
        QCOMPARE(listed("127.0.0.40").devName, std::string("core-7"));
        QCOMPARE(fake(1).state().hostName, std::string("core-7"));
        QCOMPARE(fake(1).requestsTo("System/SetHostname").size(), size_t(0));
    }

    // The name goes to the switch only when the operator changed it, and only where the switch's next
    // address is known; where it did not arrive the caller hears so, and the listed name stays until
    // the switch answers with its own.
    void editSendsTheNameOnlyWhenChanged_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("dhcp");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("requests");
        QTest::addColumn<bool>("nameNotSet");
        QTest::addColumn<QString>("listedName");
        QTest::newRow("unchanged: none sent") << "sw-11" << false << "" << "SystemInfo SetMgtIp" << false << "sw-11";
        QTest::newRow("changed") << "core-7" << false << "" << "SystemInfo SetMgtIp SetHostname" << false << "core-7";
        QTest::newRow("changed, refused by the switch")
            << "core-7" << false << "refuse" << "SystemInfo SetMgtIp SetHostname" << true << "sw-11";
        QTest::newRow("changed, DHCP: the new address is not known") << "core-7" << true << "" << "SystemInfo SetMgtIp" << true
                                                                    << "sw-11";
    }
    void editSendsTheNameOnlyWhenChanged()
    {
        QFETCH(QString, name);
        QFETCH(bool, dhcp);
        QFETCH(QString, script);
        QFETCH(QString, requests);
        QFETCH(bool, nameNotSet);
        QFETCH(QString, listedName);
        addOnline(1);
        if (script == "refuse")
            fake(1).script("System/SetHostname", FakeReply::withCode(60002));
        clearRequests();
        SW_NET_INFO_S net;
        net.IsDHCP = dhcp ? 1 : 0;
        if (!dhcp) {
            net.Ip = "127.0.0.40";
            net.NetMask = "255.255.255.0";
            net.GateWay = "127.0.0.1";
        }
        CDeviceManage::MgtEditResult res;
        QCOMPARE(m->setDeviceMgtIp(ipOf(1), editOf(ipOf(1), name.toStdString(), net), &res), 0);
        QCOMPARE(res.nameNotSet, nameNotSet);
        QCOMPARE(pathsOf(fake(1).requests()), requests);
        const ADDED_DEVICE_S after = listed(dhcp ? ipOf(1) : "127.0.0.40");
        QCOMPARE(QString::fromStdString(after.devName), listedName);
        QCOMPARE(after.nameUnset, nameNotSet);
        QCOMPARE(QString::fromStdString(fake(1).state().hostName), requests.contains("SetHostname") && !nameNotSet
                                                                       ? name : QString("sw-11"));
    }

    // A switch added by address while it did not answer has no MAC yet: an edit the switch then answers
    // logs in with the typed pair, reads the switch and takes the MAC it reports, whatever it changes.
    void editLearnsTheMacOfASwitchAddedUnreached_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("requests");
        QTest::newRow("name only") << "name" << "Login SystemInfo SetHostname";
        QTest::newRow("typed pair only") << "pair" << "Login SystemInfo";
    }
    void editLearnsTheMacOfASwitchAddedUnreached()
    {
        QFETCH(QString, change);
        QFETCH(QString, requests);
        fake(1).stop();
        ADDED_DEVICE_S d = request(1, hostOf(1));
        QCOMPARE(m->addDevice(d), 0);
        QVERIFY(fake(1).start(ipOf(1), 80));
        QVERIFY(listed(ipOf(1)).dev.mac.empty());
        const std::string password = change == "pair" ? "fresh" : "admin";
        fake(1).setPassword(password);
        CDeviceManage::MgtEdit e = editOf(ipOf(1), change == "name" ? "desk" : hostOf(1), SW_NET_INFO_S(), password);
        e.typed = e.opened;
        clearRequests();
        markSaved();
        QCOMPARE(m->setDeviceMgtIp(ipOf(1), e), 0);
        QCOMPARE(pathsOf(fake(1).requests()), requests);
        const ADDED_DEVICE_S after = listed(ipOf(1));
        QCOMPARE(after.dev.mac, macOf(1));
        QCOMPARE(after.auth.loginState, 1);
        QCOMPARE(after.auth.password, md5Hex(password));
        QVERIFY(rewritten());
    }

    // A name the switch never took (the add found no switch; the edit's name was refused) gives way to
    // the switch's own when the switch next answers the status pass.
    void unsetNameGivesWayToTheSwitchs_data()
    {
        QTest::addColumn<bool>("edit");
        QTest::newRow("add, nothing answered") << false;
        QTest::newRow("edit, the name refused") << true;
    }
    void unsetNameGivesWayToTheSwitchs()
    {
        QFETCH(bool, edit);
        std::string ip = ipOf(1);
        if (edit) {
            addOnline(1);
            fake(1).script("System/SetHostname", FakeReply::withCode(60002));
            SW_NET_INFO_S net;
            net.Ip = ip = "127.0.0.40";
            net.NetMask = "255.255.255.0";
            net.GateWay = "127.0.0.1";
            CDeviceManage::MgtEditResult res;
            QCOMPARE(m->setDeviceMgtIp(ipOf(1), editOf(ipOf(1), "desk", net), &res), 0);
            QVERIFY(res.nameNotSet);
        } else {
            fake(1).stop();
            ADDED_DEVICE_S d = request(1, "desk");
            QCOMPARE(m->addDevice(d), 0);
            QVERIFY(d.nameUnset);
            QVERIFY(fake(1).start(ip, 80));
        }
        QVERIFY(listed(ip).nameUnset);
        fake(1).clearScripts();
        fake(1).editState([](FakeSwitchState &s) { s.hostName = "core-7-renamed"; });
        clearRequests();
        m->deviceStatusAging();
        const ADDED_DEVICE_S after = listed(ip);
        QCOMPARE(after.auth.loginState, 1);
        QCOMPARE(after.devName, std::string("core-7-renamed"));
        QCOMPARE(after.dev.name, std::string("core-7-renamed"));
        QVERIFY(!after.nameUnset);
        QCOMPARE(fake(1).requestsTo("System/SetHostname").size(), size_t(0));
        QCOMPARE(fake(1).state().hostName, std::string("core-7-renamed"));
    }

    void getOnvifDevicesAndPortName()
    {
        addOnline(1);
        fake(1).editState([](FakeSwitchState &s) {
            FakeOnvifDevice cam;
            cam.Mac = "02:00:00:00:aa:01";
            cam.Ip = "127.0.0.200";
            cam.HostName = "cam";
            s.onvifDevices.push_back(cam);
        });
        std::vector<ONVIF_DEVICE_INFO_S> cams;
        QCOMPARE(m->getOnvifDevices(ipOf(1), cams), 0);
        QCOMPARE(cams.size(), size_t(1));
        QCOMPARE(cams[0].Ip, std::string("127.0.0.200"));
        QCOMPARE(m->getOnvifDevices("127.0.0.77", cams), 60001);

        QCOMPARE(m->getPortName(macOf(1), 3), std::string("GE3"));
        QCOMPARE(m->getPortName(macOf(1), 99), std::string());
        QCOMPARE(m->getPortName(macOf(2), 3), std::string());
    }

    void aging_data()
    {
        QTest::addColumn<int>("age");
        QTest::addColumn<bool>("kept");
        QTest::newRow("30 s") << 30 << true;
        QTest::newRow("31 s") << 31 << false;
        QTest::newRow("clock behind the announce") << -5 << true;
    }
    void aging()
    {
        QFETCH(int, age);
        QFETCH(bool, kept);
        addOnline(1);
        addOnline(2);
        announce(macOf(1), ipOf(1), hostOf(1));
        gNow += age;
        announce(macOf(2), ipOf(2), hostOf(2)); // heard just now
        markSaved();
        log.clear();
        m->deviceAging();
        QCOMPARE(discovered(macOf(1)).mac.empty(), !kept);
        QCOMPARE(discovered(macOf(2)).mac, macOf(2));
        QCOMPARE(listed(ipOf(1)).auth.loginState, kept ? 1 : 0);
        QCOMPARE(listed(ipOf(2)).auth.loginState, 1);
        QCOMPARE(log.lines(CaptureLogger::Debug).filter("aging, devtime").size(), kept ? 0 : 1);
        QVERIFY(!rewritten());
    }

    // A refused switch whose announces age out keeps its refusal and its code: state 0 would have the
    // next status pass send the refused pair again.
    void agingKeepsARefusal_data()
    {
        QTest::addColumn<int>("code");
        QTest::newRow("password refused") << 60093;
        QTest::newRow("locked out") << 60094;
    }
    void agingKeepsARefusal()
    {
        QFETCH(int, code);
        addOnline(1);
        announce(macOf(1), ipOf(1), hostOf(1));
        ADDED_DEVICE_S d = listed(ipOf(1));
        d.auth.loginState = 2;
        d.auth.refusal = code;
        QCOMPARE(m->updateDeviceAuth(ipOf(1), d.auth), 0);
        gNow += 31;
        m->deviceAging();
        QVERIFY(discovered(macOf(1)).mac.empty());
        QCOMPARE(listed(ipOf(1)).auth.loginState, 2);
        QCOMPARE(listed(ipOf(1)).auth.refusal, code);
        fake(1).logoutAll();
        clearRequests();
        m->deviceStatusAging();
        QCOMPARE(pathsOf(fake(1).requests()), QString());
        QCOMPARE(listed(ipOf(1)).auth.loginState, 2);
        QCOMPARE(listed(ipOf(1)).auth.refusal, code);
    }

    void statusPass_data()
    {
        QTest::addColumn<int>("state");       // switch 1 before the pass
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("wantState");
        QTest::addColumn<QString>("requests");
        QTest::addColumn<bool>("written");    // handed back: file rewritten and the stdout line
        QTest::addColumn<QString>("stdoutLine");
        QTest::addColumn<QString>("debugLine");

        QTest::newRow("credentials refused: left alone")
            << 2 << "" << 2 << "" << false << "127.0.0.11: login err" << "";
        QTest::newRow("online and still logging in") << 1 << "" << 1 << "Login" << false << "" << "";
        QTest::newRow("back online") << 0 << "" << 1 << "Login SystemInfo" << true
                                     << "!!!!!!update dev ip[127.0.0.11], username[admin]" << "";
        QTest::newRow("back, another MAC: stays offline and is written")
            << 0 << "other mac" << 0 << "Login SystemInfo" << true << "!!!!!!update dev ip[127.0.0.11]" << "";
        QTest::newRow("online, gone") << 1 << "stopped" << 0 << "" << true << "!!!!!!update"
                                      << "Device[127.0.0.11] login error, network error.";
        QTest::newRow("online, password changed on the switch")
            << 1 << "password other" << 2 << "Login" << true << "!!!!!!update"
            << "Device[127.0.0.11] login error, username or passwd error.";
        QTest::newRow("online, another web server answers: offline")
            << 1 << "page" << 0 << "Login" << true << "!!!!!!update"
            << "Device[127.0.0.11] login error, errorcode[60001].";
        QTest::newRow("online, refused with another code: rejected")
            << 1 << "code 60105" << 2 << "Login" << true << "!!!!!!update"
            << "Device[127.0.0.11] login error, username or passwd error.";
        QTest::newRow("online, this computer locked out: rejected")
            << 1 << "code 60094" << 2 << "Login" << true << "!!!!!!update"
            << "Device[127.0.0.11] login error, username or passwd error.";
        QTest::newRow("offline, locked out: rejected")
            << 0 << "code 60094" << 2 << "Login" << true << "!!!!!!update" << "";
        QTest::newRow("back, MAC in another spelling")
            << 0 << "mac spelling" << 1 << "Login SystemInfo" << true << "!!!!!!update" << "";
    }
    void statusPass()
    {
        QFETCH(int, state);
        QFETCH(QString, script);
        QFETCH(int, wantState);
        QFETCH(QString, requests);
        QFETCH(bool, written);
        QFETCH(QString, stdoutLine);
        QFETCH(QString, debugLine);

        addOnline(1);
        if (state != 1)
            setState(1, state);
        if (script == "stopped")
            fake(1).stop();
        else if (script == "other mac")
            fake(1).editState([](FakeSwitchState &s) { s.mac = "02:00:00:00:00:99"; });
        else if (script.startsWith("password "))
            fake(1).setPassword(script.section(' ', 1).toStdString());
        else if (script == "mac spelling")
            fake(1).editState([](FakeSwitchState &s) { s.mac = "02-00-00-00-00-11"; });
        if (script == "page" || script.startsWith("code ")) {
            FakeReply reply = script == "page"
                ? FakeReply::raw("<html><body>It works!</body></html>")
                : FakeReply::withCode(script.section(' ', 1).toInt());
            reply.beforeAuth = true;
            fake(1).script("System/Login", reply);
        }
        // The switch forgot the session, so a login needs a fresh challenge.
        fake(1).logoutAll();
        fake(1).renewNonce();
        clearRequests();
        markSaved();
        log.clear();

        OutputCapture capture;
        m->deviceStatusAging();
        const QByteArray printed = capture.take();
        if (script == "stopped")
            QVERIFY(fake(1).start(ipOf(1), 80));

        QCOMPARE(listed(ipOf(1)).auth.loginState, wantState);
        QCOMPARE(pathsOf(fake(1).requests()), requests);
        QCOMPARE(rewritten(), written);
        QCOMPARE(printed.contains("!!!!!!update"), written);
        if (!stdoutLine.isEmpty())
            QVERIFY2(printed.contains(stdoutLine.toUtf8()), printed.constData());
        QVERIFY(!printed.contains(QByteArray::fromStdString(md5Hex("admin"))));
        if (!debugLine.isEmpty())
            QVERIFY2(log.lines(CaptureLogger::Debug).join('\n').contains(debugLine), log.all().constData());
    }

    // A switch that is set offline by aging and comes back: the status pass logs it in again.
    void agedOutSwitchComesBack()
    {
        addOnline(1);
        QCOMPARE(listed(ipOf(1)).ports.size(), size_t(8));
        announce(macOf(1), ipOf(1), hostOf(1));
        gNow += 31;
        m->deviceAging();
        QCOMPARE(listed(ipOf(1)).auth.loginState, 0);
        fake(1).logoutAll();
        m->deviceStatusAging();
        QCOMPARE(listed(ipOf(1)).auth.loginState, 1);
        QVERIFY(savedIps().contains(QString::fromStdString(ipOf(1))));
    }

    // The status pass works on a copy; a re-login made while its request is under way stands.
    void staleStatusResultIsDropped()
    {
        addOnline(1);
        setState(1, 0);
        fake(1).logoutAll();
        fake(1).renewNonce();
        fake(1).clearRequests();
        // The login with the stored credentials is held back by the switch for a while.
        fake(1).script("System/Login", FakeReply::delayed(std::chrono::milliseconds(4000)));
        std::thread pass([this] { m->deviceStatusAging(); });
        // The second login request (after the challenge) is the held one.
        QTRY_VERIFY_WITH_TIMEOUT(fake(1).requestsTo("System/Login").size() >= 2, 30000);
        SW_AUTH_INFO_S fresh = freshAuth("elsewhere");
        fresh.loginState = 1;
        QCOMPARE(m->updateDeviceAuth(ipOf(1), fresh), 0);
        pass.join();
        const ADDED_DEVICE_S sw = listed(ipOf(1));
        QCOMPARE(sw.auth.password, md5Hex("elsewhere"));
        QCOMPARE(sw.auth.loginState, 1);
        // The pass did make its requests; only its write-back was dropped.
        QVERIFY(!fake(1).requestsTo("System/SystemInfo").empty());
    }

    // Switches that accept a connection and never answer hold up only their own slots: the status
    // pass reaches the healthy ones while those are still held.
    void statusPassDoesNotWaitForSilentSwitches()
    {
        for (int n = 1; n <= kSwitches; ++n) {
            addOnline(n);
            setState(n, 0);
        }
        fake(1).holdAll(true);
        fake(3).holdAll(true);
        std::thread pass([this] { m->deviceStatusAging(); });
        QTRY_VERIFY_WITH_TIMEOUT(listed(ipOf(2)).auth.loginState == 1 && listed(ipOf(4)).auth.loginState == 1, 20000);
        const bool heldMeanwhile = fake(1).heldCount() > 0 && fake(3).heldCount() > 0;
        for (int n : {1, 3}) {
            fake(n).holdAll(false);
            fake(n).release();
        }
        // Answers to the held requests may themselves be held once more before the flag fell.
        QTRY_VERIFY_WITH_TIMEOUT((fake(1).release(), fake(3).release(), listed(ipOf(1)).auth.loginState == 1
                                  && listed(ipOf(3)).auth.loginState == 1),
                                 30000);
        pass.join();
        QVERIFY(heldMeanwhile);
    }

    // The list, the look-up and the alarm sender check answer while a login is held open.
    void readersDoNotWaitForALogin()
    {
        addOnline(1);
        addOnline(2);
        fake(1).script("System/Login", FakeReply::held());
        std::thread relogin([this] { m->reloginDevice(ipOf(1), "admin", md5Hex("admin")); });
        QTRY_COMPARE_WITH_TIMEOUT(fake(1).heldCount(), size_t(1), 20000);
        std::vector<ADDED_DEVICE_S> list;
        QCOMPARE(m->getAddedDevices(list), 0);
        QCOMPARE(list.size(), size_t(2));
        QCOMPARE(listed(ipOf(2)).auth.loginState, 1);
        QVERIFY(m->isManagedAddress(ipOf(1)));
        // Operations on another switch go on too.
        QCOMPARE(m->refreshDevice(ipOf(2), nullptr), 0);
        fake(1).release();
        relogin.join();
        QCOMPARE(listed(ipOf(1)).auth.loginState, 1);
    }

    // A re-login and a status pass on the same switch take turns: the switch never sees two of
    // their requests at once. (Also run under ThreadSanitizer.)
    void reloginAndStatusPassTakeTurns()
    {
        addOnline(1);
        fake(1).resetMaxConcurrent();
        for (int round = 0; round < 8; ++round) {
            setState(1, 0);
            fake(1).logoutAll();
            for (int i = 0; i < 6; ++i)
                fake(1).script("System/Login", FakeReply::delayed(std::chrono::milliseconds(20)));
            std::thread pass([this] { m->deviceStatusAging(); });
            std::thread relogin([this] { m->reloginDevice(ipOf(1), "admin", md5Hex("admin")); });
            std::thread refresh([this] { m->refreshDevice(ipOf(1), nullptr); });
            pass.join();
            relogin.join();
            refresh.join();
            fake(1).clearScripts();
            QCOMPARE(listed(ipOf(1)).auth.loginState, 1);
        }
        QCOMPARE(fake(1).maxConcurrent(), size_t(1));
    }

    // A password changed elsewhere while the session's nonce stays valid: the first status pass
    // marks the switch rejected, and no later pass sends the wrong password again, so the switch
    // never locks this computer out.
    void changedPasswordIsTriedOnce()
    {
        addOnline(1);
        fake(1).setPassword("changed-elsewhere");
        fake(1).logoutAll();
        clearRequests();
        for (int pass = 0; pass < 6; ++pass)
            m->deviceStatusAging();
        QCOMPARE(listed(ipOf(1)).auth.loginState, 2);
        QCOMPARE(fake(1).requestsTo("System/Login").size(), size_t(1));
        // The operator's re-login with the new password is answered (not locked out).
        QCOMPARE(m->reloginDevice(ipOf(1), "admin", md5Hex("changed-elsewhere")), 0);
        QCOMPARE(listed(ipOf(1)).auth.loginState, 1);
    }

    // An offline switch (0) that refuses the stored pair with a code the client does not know, or with
    // 401 and nothing to read: the first status pass keeps the refusal (without a code, saved) and no
    // later pass sends the pair again. Any other refusal the client cannot read says nothing of the pair:
    // each pass tries it once.
    void refusalWithAnyCodeIsTriedOnce_data()
    {
        QTest::addColumn<int>("code");        // what the switch answers the wrong pair with
        QTest::addColumn<QByteArray>("body"); // or this body, where not empty
        QTest::addColumn<int>("status");      // with this HTTP status
        QTest::addColumn<int>("logins");      // wrong pairs the switch hears over three passes
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("saved");       // the entry's "refused" key, 0 for none
        QTest::newRow("a code the client does not know") << 60123 << QByteArray() << 401 << 1 << 2 << -1;
        QTest::newRow("401 and a reply that cannot be read") << 60093 << QByteArray("<html>denied</html>") << 401 << 1
                                                             << 2 << -1;
        QTest::newRow("500 and a reply that cannot be read") << 60093 << QByteArray("<html>denied</html>") << 500 << 3
                                                             << 0 << 0;
    }
    void refusalWithAnyCodeIsTriedOnce()
    {
        QFETCH(int, code);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(int, logins);
        QFETCH(int, state);
        QFETCH(int, saved);
        addOnline(1);
        setState(1, 0);
        fake(1).setPassword("changed-elsewhere");
        fake(1).editState([code, body, status](FakeSwitchState &s) {
            s.wrongPairCode = code;
            s.wrongPairBody = body.toStdString();
            s.wrongPairStatus = unsigned(status);
        });
        fake(1).logoutAll();
        clearRequests();
        for (int pass = 0; pass < 3; ++pass)
            m->deviceStatusAging();
        QCOMPARE(fake(1).refusals(), size_t(logins));
        QCOMPARE(listed(ipOf(1)).auth.loginState, state);
        QCOMPARE(listed(ipOf(1)).auth.refusal, 0);
        QCOMPARE(savedRefusal(ipOf(1)).first, saved);
        QCOMPARE(m->loginDecision(ipOf(1), CDeviceManage::LoginPath::Pass).cause,
                 state == 2 ? LoginCause::Refused : LoginCause::None);
    }

    // A switch added with a password it refuses is marked rejected: the status passes that follow never
    // send that password again.
    void refusedAddIsTriedOnce_data()
    {
        QTest::addColumn<bool>("announcedAfter");
        QTest::newRow("add") << false;
        // Refused before the switch's first announce: the announce at its address brings no second try
        // of the refused password, nor a MAC.
        QTest::newRow("announced after the refusal") << true;
    }
    void refusedAddIsTriedOnce()
    {
        QFETCH(bool, announcedAfter);
        ADDED_DEVICE_S d = request(1, hostOf(1), "wrong");
        QCOMPARE(m->addDevice(d), 0);
        QCOMPARE(listed(ipOf(1)).auth.loginState, 2);
        const size_t logins = fake(1).requestsTo("System/Login").size();
        QVERIFY(logins >= 1);
        if (announcedAfter) {
            QVERIFY(listed(ipOf(1)).dev.mac.empty());
            announce(macOf(1), ipOf(1), hostOf(1));
            QVERIFY(listed(ipOf(1)).dev.mac.empty());
            QCOMPARE(fake(1).requestsTo("System/Login").size(), logins);
            QCOMPARE(listed(ipOf(1)).auth.loginState, 2);
        }
        for (int pass = 0; pass < 3; ++pass)
            m->deviceStatusAging();
        QCOMPARE(fake(1).requestsTo("System/Login").size(), logins);
        QCOMPARE(listed(ipOf(1)).auth.loginState, 2);
        // The operator's login with the right password is answered.
        QCOMPARE(m->reloginDevice(ipOf(1), "admin", md5Hex("admin")), 0);
        QCOMPARE(listed(ipOf(1)).auth.loginState, 1);
    }

    // A window refused for its credentials tells the manager which pair was refused: the manager
    // marks the switch rejected only while it holds that pair, and either way gives its own record
    // back. A window's unchanged record handed back gives the nonce only: a newer password the
    // manager learnt meanwhile stays.
    void windowRecords_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("windowPassword");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("wantState");
        QTest::addColumn<QString>("wantPassword");   // the manager's afterwards
        QTest::newRow("refused, the manager holds that pair") << "refused" << "admin" << 0 << 2 << "admin";
        QTest::newRow("refused, the manager holds a newer one") << "refused" << "older" << 0 << 1 << "admin";
        QTest::newRow("refused, not listed") << "refused unlisted" << "admin" << 60001 << -1 << "";
        QTest::newRow("unchanged hand-back of an older record") << "keep" << "older" << 0 << 1 << "admin";
        QTest::newRow("changed hand-back") << "hand back" << "older" << 0 << 0 << "older";
    }
    void windowRecords()
    {
        QFETCH(QString, op);
        QFETCH(QString, windowPassword);
        QFETCH(int, result);
        QFETCH(int, wantState);
        QFETCH(QString, wantPassword);
        addOnline(1);
        SW_AUTH_INFO_S window = freshAuth(windowPassword.toStdString());
        window.nonce = "window-nonce";
        window.loginState = 0;
        const std::string ip = op.endsWith("unlisted") ? ipOf(2) : ipOf(1);
        SW_AUTH_INFO_S current;
        current.nonce = "untouched";
        clearRequests();
        int got = -1;
        if (op.startsWith("refused"))
            got = m->credentialsRefused(ip, window, RC_WRONG_PASSWORD, &current);
        else
            got = m->updateDeviceAuth(ip, window, op == "keep");
        QCOMPARE(got, result);
        const ADDED_DEVICE_S after = listed(ipOf(1));
        if (wantState >= 0) {
            QCOMPARE(after.auth.loginState, wantState);
            QCOMPARE(after.auth.password, md5Hex(wantPassword.toStdString()));
        }
        if (op.startsWith("refused")) {
            // The window takes the manager's record; nothing is sent to the switch.
            QCOMPARE(current.nonce, result == 0 ? after.auth.nonce : std::string("untouched"));
            if (result == 0) {
                QCOMPARE(current.password, after.auth.password);
                QCOMPARE(current.loginState, after.auth.loginState);
            }
            QCOMPARE(after.auth.nonce == "window-nonce", false);
        } else {
            QCOMPARE(after.auth.nonce, std::string("window-nonce"));
        }
        QVERIFY(allRequests().empty());
    }

    // The quit cuts a login short while the switch does not answer (holds its answer): the typed
    // password was never answered, so nothing is stored and localconf.ini stays as it was, byte for
    // byte. A re-login keeps the stored pair; an add lists nothing.
    void loginCutByTheQuitStoresNothing_data()
    {
        QTest::addColumn<bool>("relogin");
        QTest::newRow("re-login") << true;
        QTest::newRow("add") << false;
    }
    void loginCutByTheQuitStoresNothing()
    {
        QFETCH(bool, relogin);
        addOnline(1);
        setState(1, 0);
        const int n = relogin ? 1 : 2;
        const QByteArray before = savedBytes();
        markSaved();
        fake(n).holdAll(true);
        std::atomic<int> got{-1};
        std::thread login([&] {
            // As a window's pool task runs it: under the application's abort flag.
            transferabort::setThreadFlag(transferabort::applicationFlag());
            if (relogin) {
                got = m->reloginDevice(ipOf(n), "admin", md5Hex("guess999"));
            } else {
                ADDED_DEVICE_S d = request(n, hostOf(n), "guess999");
                got = m->addDevice(d);
            }
            transferabort::setThreadFlag(nullptr);
        });
        const bool held = QTest::qWaitFor([&] { return fake(n).heldCount() >= 1; }, 10000);
        transferabort::abortApplication();
        login.join();
        transferabort::resetApplicationAbort();
        fake(n).holdAll(false);
        fake(n).release();
        QVERIFY(held);
        QVERIFY(got != 0);
        QVERIFY(!rewritten());
        QCOMPARE(savedBytes(), before);
        QCOMPARE(listed(ipOf(1)).auth.password, md5Hex("admin"));
        QCOMPARE(listed(ipOf(1)).auth.loginState, 0);
        if (!relogin) {
            QCOMPARE(listed(ipOf(n)).auth.loginState, -1);
            QVERIFY(!m->isManagedAddress(ipOf(n)));
        }
    }

    // A switch that locks this computer out refuses before it looks at the password: a login answered
    // 60094 says nothing of the typed pair, so none of it is stored and localconf.ini stays byte for
    // byte. A re-login takes the state only and keeps the stored pair, which no pass sends again once
    // the lock-out ends: only a login the operator types does. An add lists nothing, and the
    // discovered device is not marked added.
    void lockedOutLoginStoresOnlyTheState_data()
    {
        QTest::addColumn<bool>("relogin");
        QTest::newRow("re-login") << true;
        QTest::newRow("add") << false;
    }
    void lockedOutLoginStoresOnlyTheState()
    {
        QFETCH(bool, relogin);
        if (relogin)
            addOnline(1);
        else
            announce(macOf(1), ipOf(1), hostOf(1));
        const QByteArray before = savedBytes();
        markSaved();
        FakeReply locked = FakeReply::withCode(RC_LOCKED);
        locked.beforeAuth = true;
        fake(1).script("System/Login", locked);
        int got = -1;
        if (relogin) {
            got = m->reloginDevice(ipOf(1), "admin", md5Hex("typo123"));
        } else {
            ADDED_DEVICE_S d = request(1, hostOf(1), "typo123");
            got = m->addDevice(d);
        }
        QCOMPARE(got, int(RC_LOCKED));
        if (relogin) {
            // Only the mark is stored, with its code: the next start sends the stored pair no more.
            QCOMPARE(savedRefusal(ipOf(1)), std::make_pair(int(RC_LOCKED), md5Hex("admin")));
        } else {
            QVERIFY(!rewritten());
            QCOMPARE(savedBytes(), before);
        }
        if (!relogin) {
            QCOMPARE(listed(ipOf(1)).auth.loginState, -1);
            QVERIFY(!m->isManagedAddress(ipOf(1)));
            QCOMPARE(discovered(macOf(1)).added, 0);
            return;
        }
        QCOMPARE(listed(ipOf(1)).auth.password, md5Hex("admin"));
        QCOMPARE(listed(ipOf(1)).auth.loginState, 2);
        // The lock-out is over: the status pass still sends nothing.
        fake(1).logoutAll();
        clearRequests();
        m->deviceStatusAging();
        QVERIFY(allRequests().empty());
        QCOMPARE(listed(ipOf(1)).auth.loginState, 2);
        QCOMPARE(m->reloginDevice(ipOf(1), "admin", md5Hex("admin")), 0);
        QCOMPARE(listed(ipOf(1)).auth.loginState, 1);
        QCOMPARE(savedRefusal(ipOf(1)), std::make_pair(0, md5Hex("admin")));
    }

    // A re-login the switch did not accept stores no typed pair: localconf.ini keeps the stored one.
    // A refusal or a lock-out is kept with its code (no later start sends the stored pair); no answer
    // keeps nothing. The right login typed afterwards clears the mark, in memory and in the file.
    void reloginNotAcceptedKeepsTheStoredPair_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("mark");
        QTest::newRow("typed wrong") << "refused" << int(RC_WRONG_PASSWORD) << 2 << int(RC_WRONG_PASSWORD);
        QTest::newRow("locked out") << "locked" << int(RC_LOCKED) << 2 << int(RC_LOCKED);
        QTest::newRow("the switch silent") << "silent" << int(RC_NETWORK) << 0 << 0;
        QTest::newRow("the switch silent, refused before") << "silent after refusal" << int(RC_NETWORK) << 2
                                                           << int(RC_WRONG_PASSWORD);
    }
    void reloginNotAcceptedKeepsTheStoredPair()
    {
        QFETCH(QString, answer);
        QFETCH(int, result);
        QFETCH(int, state);
        QFETCH(int, mark);
        addOnline(1);
        setState(1, 0);
        if (answer == "silent after refusal") {
            fake(1).setPassword("other999");
            fake(1).logoutAll();
            QCOMPARE(m->refreshDevice(ipOf(1), nullptr), int(RC_WRONG_PASSWORD));
            QCOMPARE(savedRefusal(ipOf(1)), std::make_pair(int(RC_WRONG_PASSWORD), md5Hex("admin")));
        }
        if (answer == "locked") {
            FakeReply locked = FakeReply::withCode(RC_LOCKED);
            locked.beforeAuth = true;
            fake(1).script("System/Login", locked);
        } else if (answer.startsWith("silent")) {
            fake(1).stop();
        }
        clearRequests();
        const int got = m->reloginDevice(ipOf(1), "admin", md5Hex("typo123"));
        if (answer.startsWith("silent"))
            QVERIFY(fake(1).start(ipOf(1), 80));
        QCOMPARE(got, result);
        QCOMPARE(listed(ipOf(1)).auth.password, md5Hex("admin"));
        QCOMPARE(listed(ipOf(1)).auth.loginState, state);
        QCOMPARE(listed(ipOf(1)).auth.refusal, mark);
        QCOMPARE(savedRefusal(ipOf(1)), std::make_pair(mark, md5Hex("admin")));
        // The right pair typed clears the mark and is saved.
        fake(1).clearScripts();
        fake(1).setPassword("right456");
        QCOMPARE(m->reloginDevice(ipOf(1), "admin", md5Hex("right456")), 0);
        QCOMPARE(listed(ipOf(1)).auth.loginState, 1);
        QCOMPARE(listed(ipOf(1)).auth.refusal, 0);
        QCOMPARE(savedRefusal(ipOf(1)), std::make_pair(0, md5Hex("right456")));
    }

    // A password change the switch answers 401 with 60093 while a window handed the manager a newer
    // pair meanwhile (the one the switch really holds): the refusal was of the older pair, and the
    // newer one is not held as refused.
    void refusedPasswordChangeKeepsANewerPair()
    {
        addOnline(1);
        FakeReply refused = FakeReply::withCode(RC_WRONG_PASSWORD);
        refused.httpStatus = 401;
        refused.hold = true;
        fake(1).script("System/SetPasswd", refused);
        CDeviceManage::PasswdChange change;
        std::atomic<int> got{-1};
        std::thread setter([&] { got = m->changeSwitchPasswd(ipOf(1), md5Hex("admin"), md5Hex("next789"), &change); });
        const bool held = QTest::qWaitFor([&] { return fake(1).heldCount() >= 1; }, 10000);
        SW_AUTH_INFO_S real = listed(ipOf(1)).auth;
        real.password = md5Hex("real555");
        real.loginState = 1;
        const int handed = m->updateDeviceAuth(ipOf(1), real);
        fake(1).release();
        setter.join();
        QVERIFY(held);
        QCOMPARE(handed, 0);
        QCOMPARE(got.load(), int(RC_WRONG_PASSWORD));
        QVERIFY(change.pairRefused);
        QCOMPARE(listed(ipOf(1)).auth.password, md5Hex("real555"));
        QCOMPARE(listed(ipOf(1)).auth.loginState, 1);
        QCOMPARE(savedRefusal(ipOf(1)), std::make_pair(0, md5Hex("real555")));
    }

    // An announce read in place (the capture's path) changes the lists, the saved file and the log
    // exactly as the record decoded from it does, whether the device is new, known, renamed, moved or
    // managed, and whatever its texts do from one announce to the next.
    void announceReadInPlaceActsAsItsRecord_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QStringList>("announces");
        QTest::addColumn<QList<int>>("lengths"); // of the frames, 200 where not given

        QTest::newRow("known devices, their texts growing, shrinking and emptied")
            << "" << QStringList{"02:00:00:00:0a:01 10.0.0.1 one 12:00:00 f1", "02:00:00:00:0a:02 10.0.0.2 two 12:00:00 f1",
                                 "02:00:00:00:0a:01 10.0.0.1 one-renamed-much-longer 2026-12-15_12:00:01 factor-22",
                                 "02:00:00:00:0a:01 10.0.0.1 o 1 f", "02:00:00:00:0a:02 10.0.0.2 - - -",
                                 "02:00:00:00:0a:01 10.0.0.1 one 12:00:03 f3"}
            << QList<int>();
        QTest::newRow("a device moves, stays and comes back")
            << "" << QStringList{"02:00:00:00:0b:01 10.0.0.1 one t f", "02:00:00:00:0b:01 10.0.0.9 one t f",
                                 "02:00:00:00:0b:01 10.0.0.9 one t2 f", "02:00:00:00:0b:01 10.0.0.1 one t3 f"}
            << QList<int>();
        QTest::newRow("frames cut in the texts")
            << "" << QStringList{"02:00:00:00:0c:01 10.0.0.1 name time factor", "02:00:00:00:0c:01 10.0.0.1 name time factor",
                                 "02:00:00:00:0c:01 10.0.0.1 name time factor", "02:00:00:00:0c:01 10.0.0.1 name time factor"}
            << QList<int>{200, 184, 160, 28};
        QTest::newRow("a managed switch announces again, then renamed")
            << "logged in" << QStringList{"1 1 sw-11 t f", "1 1 sw-11 t2 f", "1 1 renamed t3 f"} << QList<int>();
        QTest::newRow("a managed switch moves, stays and comes back")
            << "logged in" << QStringList{"1 1 sw-11 t f", "1 127.0.0.99 sw-11 t2 f", "1 127.0.0.99 sw-11 t3 f",
                                          "1 1 sw-11 t4 f", "1 1 sw-11 t5 f"}
            << QList<int>();
        QTest::newRow("a managed switch whose credentials were refused moves")
            << "refused" << QStringList{"1 1 sw-11 t f", "1 127.0.0.99 sw-11 t f", "1 127.0.0.99 sw-11 t2 f"}
            << QList<int>();
        QTest::newRow("a switch known by its address only takes nothing, renamed or not")
            << "address only" << QStringList{"2 2 announced t f", "2 2 announced t2 f", "2 2 renamed t3 f"}
            << QList<int>();
    }
    void announceReadInPlaceActsAsItsRecord()
    {
        QFETCH(QString, setup);
        QFETCH(QStringList, announces);
        QFETCH(QList<int>, lengths);
        const QStringList decoded = announceAll(setup, announces, lengths, false);
        const QStringList inPlace = announceAll(setup, announces, lengths, true);
        QVERIFY2(decoded.size() > 1 && decoded.first().startsWith("found "), qPrintable(decoded.join('\n')));
        QCOMPARE(inPlace.join('\n'), decoded.join('\n'));
    }

    // A switch added by address while it could not be identified keeps an empty MAC: the first
    // operation that reads the switch learns it (and saves it) instead of calling it another device.
    void emptyMacIsLearnt_data()
    {
        QTest::addColumn<QString>("op");
        QTest::newRow("re-login") << "relogin";
        QTest::newRow("refresh") << "refresh";
        QTest::newRow("status pass") << "status";
        QTest::newRow("start-up pass") << "add";
    }
    void emptyMacIsLearnt()
    {
        QFETCH(QString, op);
        fake(1).stop();
        ADDED_DEVICE_S d = request(1, hostOf(1));
        QCOMPARE(m->addDevice(d), 0);
        QVERIFY(fake(1).start(ipOf(1), 80));
        QVERIFY(listed(ipOf(1)).dev.mac.empty());
        QCOMPARE(listed(ipOf(1)).auth.loginState, 0);
        markSaved();

        int got = -1;
        if (op == "relogin") {
            got = m->reloginDevice(ipOf(1), "admin", md5Hex("admin"));
        } else if (op == "refresh") {
            got = m->refreshDevice(ipOf(1), nullptr);
        } else if (op == "status") {
            m->deviceStatusAging();
            got = 0;
        } else {
            ADDED_DEVICE_S again = listed(ipOf(1));
            QCOMPARE(m->addDevice(again), 60500);
            got = 0;
        }
        QCOMPARE(got, 0);
        QCOMPARE(listed(ipOf(1)).auth.loginState, 1);
        QCOMPARE(listed(ipOf(1)).dev.mac, macOf(1));
        QVERIFY(rewritten());
        QSettings ini(confPath, QSettings::IniFormat);
        ini.beginReadArray("SwList");
        ini.setArrayIndex(0);
        QCOMPARE(ini.value("MAC").toString(), QString::fromStdString(macOf(1)));
        ini.endArray();

        // Learnt once: the next status pass finds the switch as it left it and writes nothing.
        markSaved();
        m->deviceStatusAging();
        QCOMPARE(listed(ipOf(1)).auth.loginState, 1);
        QVERIFY(!rewritten());
    }
};

QTEST_GUILESS_MAIN(TestDeviceManage)
#include "tst_devicemanage.moc"
