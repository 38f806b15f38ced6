// The maintenance and switch-feature endpoints beyond the endpoint table: the lock list and its counts,
// lock-outs and unlocks, storm kinds, empty lists, VLAN refusals after a new challenge, the lines each
// writes on success, and what one call changes being what the next call reads.
#include "restfixture.h"

#include "devicemanage/deviceconfig.h"
#include "devicemanage/digestauth.h"

#include <curl/curl.h>

namespace {

// Converts the library's std::string results so QCOMPARE can check them against QString literals.
QString text(const std::string &s)
{
    return QString::fromStdString(s);
}

// Keeps element order, so list comparisons also check the order the reader produced.
QStringList texts(const std::vector<std::string> &v)
{
    QStringList out;
    for (const auto &s : v)
        out << text(s);
    return out;
}

// One login attempt with a wrong password, sent from source address `from`; returns the ResponseCode.
int wrongLoginFrom(const FakeSwitch &fake, const std::string &from)
{
    // Only the password is wrong: realm, nonce, qop, nc and cnonce are taken from the server, so
    // the digest is well formed and fails only on the password check.
    SW_AUTH_INFO_S bad = freshAuth("not-the-password");
    bad.realm = fake.realm();
    bad.nonce = fake.currentNonce();
    bad.qop = "auth";
    bad.nc = 1;
    bad.cnonce = kDigestClientNonce;
    const std::string path = "/KELVOAPI/V1.0/System/Login";
    // The digest is built for the exact method and path sent below, so it fails only on the
    // password and on no other mismatch.
    const std::string header = "Authorization: " + buildDigestAuthorization(bad, "POST", path);
    const std::string url = "http://" + fake.address() + path;
    std::string body;
    CURL *curl = curl_easy_init();
    curl_slist *headers = curl_slist_append(nullptr, header.c_str());
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // The "host!" prefix makes libcurl bind the outgoing socket to that address, so the server
    // sees the request come from `from`; one process can play several clients this way.
    const std::string source = "host!" + from;
    curl_easy_setopt(curl, CURLOPT_INTERFACE, source.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, "");
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
    // The unary plus turns the captureless lambda into a plain function pointer, which
    // curl_easy_setopt's variadic argument needs; each chunk is appended to body.
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, +[](char *p, size_t size, size_t n, void *out) {
        static_cast<std::string *>(out)->append(p, size * n);
        return size * n;
    });
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    const CURLcode rc = curl_easy_perform(curl);
    // Headers and handle are freed before the result is checked, so both ways out release them.
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    // -1 keeps a transport failure apart from the ResponseCodes the tests compare against.
    if (rc != CURLE_OK)
        return -1;
    std::string data;
    // Only the envelope's code matters here, and the data part is discarded.
    return parseRestResponse(body, data);
}

} // namespace

// One server and one login serve every test, and init() puts the server back into a known state
// and logs in afresh before each one.
class TestRestSwitchFeatures : public QObject
{
    Q_OBJECT
private:
    FakeSwitch fake;
    std::string ip;
    QString url;
    // Installed as gLogger for the whole run, so the library's log lines land here, kept by
    // severity.
    CaptureLogger log;
    // Holds the challenge and login state; the calls under test update it in place, which is why
    // init() replaces it.
    SW_AUTH_INFO_S auth;

    // The texts of function's log lines at severity, prefix removed.
    QStringList linesOf(const QString &function, int severity) const
    {
        QStringList out;
        for (const QString &l : log.lines(severity)) {
            // The prefix ends at the first "] ", and its last part must be ":" plus the function
            // name; a line whose prefix ends ":addSwitchVlan] URL[x] exec success" yields "URL[x]
            // exec success", and a delSwitchVlan line is skipped.
            const int end = l.indexOf("] ");
            if (end >= 0 && l.left(end).endsWith(":" + function))
                out << l.mid(end + 2);
        }
        return out;
    }

    // The next request to path is answered 60098 with a new challenge, then as given.
    void scriptRecall(const std::string &path, const FakeReply &then)
    {
        // Replies queued for one path are used in order: first a 60098 envelope carrying a fresh
        // challenge, which makes the caller repeat the request, then the given reply.
        FakeReply first = FakeReply::raw(codeEnvelope(60098));
        first.challenge = true;
        fake.script(path, first);
        fake.script(path, then);
    }

private Q_SLOTS:
    void initTestCase()
    {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        gLogger = &log;
        // Port 0 lets the system pick a free port; address() is what every call below uses as the
        // switch's address.
        QVERIFY(fake.start("127.0.0.1", 0));
        ip = fake.address();
        // Log lines name the full URL, so the expected lines are built from this prefix.
        url = "http://" + text(ip) + "/KELVOAPI/V1.0/";
    }
    void cleanupTestCase()
    {
        gLogger = nullptr;
        fake.stop();
        curl_global_cleanup();
    }
    void init()
    {
        // The order matters: scripts and locks are cleared and the state reset to four default
        // ports before the login, and the request list and log are emptied after it. Each test
        // then sees only its own traffic, which is why the later request counts start from zero.
        fake.clearScripts();
        fake.unlockAll();
        fake.editState([](FakeSwitchState &s) {
            s = FakeSwitchState();
            s.ports = FakeSwitchState::defaultPorts(4);
        });
        auth = freshAuth();
        QCOMPARE(loginSwitch(ip, auth), 0);
        fake.clearRequests();
        log.clear();
    }

    // IpNumber only says whether a list is there; the list is read whole after a first reply and after a
    // re-call alike, and the count line gives the vector's size.
    void lockListCounts_data()
    {
        QTest::addColumn<bool>("recall");
        QTest::addColumn<QString>("data");
        QTest::addColumn<int>("result");
        QTest::addColumn<QStringList>("list");
        QTest::addColumn<QString>("printed");
        // Three well-formed entries, used to show that the reader takes the whole list whatever
        // nonzero IpNumber says.
        const QString three = "[{\"Ip\":\"127.0.0.2\"},{\"Ip\":\"127.0.0.3\"},{\"Ip\":\"127.0.0.4\"}]";
        // The count line prints the vector's size, including the seeded "pre" entry: in "count
        // below list" three entries are appended, so it reads 4.
        const QString countLine = "/KELVOAPI/V1.0/System/IpLock, dev num: %1\n";
        const QString noList = "/KELVOAPI/V1.0/System/IpLockERR:%1\n";
        for (bool recall : {false, true}) {
            const QByteArray tag = recall ? " after re-call" : " first reply";
            // The "no list" error line quotes the first body received, which after a re-call is
            // the 60098 envelope and not the data that lacked a list.
            const QString firstBody = recall ? text(codeEnvelope(60098)) : text(dataEnvelope("{\"IpNumber\":1}"));
            // IpNumber 0 skips the list entirely, so "pre" stays alone and the count line reads 1.
            QTest::newRow("count zero" + tag) << recall << "{\"IpNumber\":0,\"IpList\":" + three + "}" << 0
                                              << QStringList{"pre"} << countLine.arg(1);
            QTest::newRow("count below list" + tag)
                << recall << "{\"IpNumber\":2,\"IpList\":" + three + "}" << 0
                << QStringList{"pre", "127.0.0.2", "127.0.0.3", "127.0.0.4"} << countLine.arg(4);
            QTest::newRow("count above list" + tag) << recall << "{\"IpNumber\":3,\"IpList\":[{\"Ip\":\"127.0.0.2\"}]}"
                                                    << 0 << QStringList{"pre", "127.0.0.2"} << countLine.arg(2);
            // A nonzero count with no IpList fails with 60001, while an empty list succeeds and
            // prints nothing.
            QTest::newRow("no list" + tag) << recall << "{\"IpNumber\":1}" << 60001 << QStringList{"pre"}
                                           << noList.arg(firstBody);
            QTest::newRow("empty list" + tag) << recall << "{\"IpNumber\":1,\"IpList\":[]}" << 0 << QStringList{"pre"}
                                              << QString();
            // Wrong JSON types and a missing count fail with 60002, print no count line and append
            // nothing.
            QTest::newRow("entry is a string" + tag)
                << recall << "{\"IpNumber\":1,\"IpList\":[\"127.0.0.2\"]}" << 60002 << QStringList{"pre"} << QString();
            QTest::newRow("Ip is a number" + tag) << recall << "{\"IpNumber\":1,\"IpList\":[{\"Ip\":2130706434}]}"
                                                  << 60002 << QStringList{"pre"} << QString();
            QTest::newRow("count missing" + tag) << recall << "{\"IpList\":" + three + "}" << 60002
                                                 << QStringList{"pre"} << QString();
        }
    }
    void lockListCounts()
    {
        QFETCH(bool, recall);
        QFETCH(QString, data);
        QFETCH(int, result);
        QFETCH(QStringList, list);
        QFETCH(QString, printed);
        const FakeReply reply = FakeReply::raw(dataEnvelope(data.toStdString()));
        if (recall)
            scriptRecall("System/IpLock", reply);
        else
            fake.script("System/IpLock", reply);
        // Seeding "pre" shows that the reader appends to the caller's vector and does not replace
        // it.
        std::vector<std::string> ips{"pre"};
        OutputCapture capture;
        QCOMPARE(getSwitchLockIP(ip, auth, &ips), result);
        // The re-call prints the challenge it read; only the endpoint's own lines count here.
        QString own;
        // take() returns everything printed since the capture began, so only lines starting with
        // the endpoint path are kept.
        for (const QString &line : QString::fromUtf8(capture.take()).split('\n', Qt::SkipEmptyParts)) {
            if (line.startsWith("/KELVOAPI/V1.0/System/IpLock"))
                own += line + '\n';
        }
        QCOMPARE(texts(ips), list);
        QCOMPARE(own, printed);
        // Neither a re-call nor a parse failure drops the login.
        QCOMPARE(auth.loginState, 1);
    }

    // Five wrong logins from one address put it on the lock list; unlocking it takes it off and lets it
    // try again; "all" does the same for every listed address.
    void lockOutsAndUnlocks()
    {
        // The first four wrong passwords answer 60093; the fifth from the same address answers
        // 60094, and so does every later attempt while it is locked.
        for (int i = 0; i < 4; ++i)
            QCOMPARE(wrongLoginFrom(fake, "127.0.0.2"), 60093);
        QCOMPARE(wrongLoginFrom(fake, "127.0.0.2"), 60094);
        QCOMPARE(wrongLoginFrom(fake, "127.0.0.2"), 60094);
        std::vector<std::string> ips;
        // The valid login's calls still succeed, and the list holds only the address that was
        // locked.
        QCOMPARE(getSwitchLockIP(ip, auth, &ips), 0);
        QCOMPARE(texts(ips), QStringList{"127.0.0.2"});

        // Mode 0 unlocks the listed addresses; afterwards a wrong login is counted from the start
        // again and answers 60093, not 60094.
        QCOMPARE(unlockSwitchIP(ip, auth, {"127.0.0.2"}, 0), 0);
        // The reader appends, so the vector is emptied before each re-read.
        ips.clear();
        QCOMPARE(getSwitchLockIP(ip, auth, &ips), 0);
        QVERIFY(ips.empty());
        QCOMPARE(wrongLoginFrom(fake, "127.0.0.2"), 60093);

        // Return codes are not checked here, because five attempts each are enough to lock both
        // addresses.
        for (const char *from : {"127.0.0.3", "127.0.0.4"}) {
            for (int i = 0; i < 5; ++i)
                wrongLoginFrom(fake, from);
        }
        QCOMPARE(getSwitchLockIP(ip, auth, &ips), 0);
        QCOMPARE(texts(ips), (QStringList{"127.0.0.3", "127.0.0.4"}));
        // Mode 1 is the "all" unlock, and the list read just before is passed along with it.
        QCOMPARE(unlockSwitchIP(ip, auth, ips, 1), 0);
        ips.clear();
        QCOMPARE(getSwitchLockIP(ip, auth, &ips), 0);
        QVERIFY(ips.empty());
        QCOMPARE(wrongLoginFrom(fake, "127.0.0.4"), 60093);
    }

    // Type 0 is broadcast, 1 unicast, 2 multicast; the record lists broadcast, multicast, unicast.
    void stormKinds()
    {
        SW_SET_STORM_S uc;
        // uc asks for unicast control on port 2 at rate 30; mc copies it, so it too is enabled at
        // rate 30, and it changes only the ports and the type.
        uc.PortIdList = {2};
        uc.Type = 1;
        uc.IsEnable = 1;
        uc.Rate = 30;
        QCOMPARE(setSwitchPortStorm(ip, auth, uc), 0);
        SW_SET_STORM_S mc = uc;
        mc.PortIdList = {1, 3};
        mc.Type = 2;
        QCOMPARE(setSwitchPortStorm(ip, auth, mc), 0);
        // A default-constructed request sends an empty port list with every number 0, as the body
        // check shows, and turns broadcast off.
        SW_SET_STORM_S bcOff;
        bcOff.Type = 0;
        QCOMPARE(setSwitchPortStorm(ip, auth, bcOff), 0);
        QCOMPARE(QByteArray::fromStdString(fake.requests().back().body),
                 QByteArray("{\"PortIdList\":[],\"Type\":0,\"IsEnable\":0,\"Rate\":0}"));

        SW_STORM_INFO_S st;
        // The reply has one Rate for all kinds, then each kind's count and list; PortMcList keeps
        // the order 1, 3 of the request, and the entry for port 3 is named GE3.
        QCOMPARE(getSwitchPortStorm(ip, auth, &st), 0);
        QCOMPARE(st.Rate, 30);
        QCOMPARE(st.PortBcNumber, 0);
        QVERIFY(st.PortBcList.empty());
        QCOMPARE(st.PortMcNumber, 2);
        QCOMPARE(st.PortMcList.size(), size_t(2));
        QCOMPARE(st.PortMcList[1].PortId, 3);
        QCOMPARE(text(st.PortMcList[1].PortName), QStringLiteral("GE3"));
        QCOMPARE(st.PortUcNumber, 1);
        QCOMPARE(st.PortUcList.size(), size_t(1));
        QCOMPARE(st.PortUcList[0].PortId, 2);
    }

    // Storm Data read kind by kind: each count is written before its list, and a fault keeps what came before.
    void stormData_data()
    {
        QTest::addColumn<QString>("data");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("decoded");
        // decoded reads "Rate|Bc count|Mc count|Uc count|" followed by the broadcast ids joined by
        // commas.
        const QString bc = "\"PortBcNumber\":1,\"PortBcList\":[{\"PortId\":4,\"PortName\":\"GE4\"}]";
        QTest::newRow("one broadcast port")
            << "{\"Rate\":30," + bc + ",\"PortMcNumber\":0,\"PortMcList\":[],\"PortUcNumber\":0,\"PortUcList\":[]}" << 0
            << "30|1|0|0|4";
        // PortUcNumber 2 is stored even though its list is missing; the call fails with 60002, but
        // the broadcast port read earlier stays.
        QTest::newRow("unicast list missing")
            << "{\"Rate\":30," + bc + ",\"PortMcNumber\":0,\"PortMcList\":[],\"PortUcNumber\":2}" << 60002
            << "30|1|0|2|4";
        // Two broadcast entries with a count of 1: only the first is read, so the id list is just
        // 4.
        QTest::newRow("count below list")
            << "{\"Rate\":5,\"PortBcNumber\":1,\"PortBcList\":[{\"PortId\":4,\"PortName\":\"GE4\"},{\"PortId\":5,\"PortName\":"
               "\"GE5\"}],\"PortMcNumber\":0,\"PortMcList\":[],\"PortUcNumber\":0,\"PortUcList\":[]}"
            << 0 << "5|1|0|0|4";
        // The broadcast count is set before its list fails on PortName, so no id is kept and the
        // later counts stay 0 as constructed.
        QTest::newRow("port name a number")
            << "{\"Rate\":5,\"PortBcNumber\":1,\"PortBcList\":[{\"PortId\":4,\"PortName\":4}],\"PortMcNumber\":0,"
               "\"PortMcList\":[],\"PortUcNumber\":0,\"PortUcList\":[]}"
            << 60002 << "5|1|0|0|";
    }
    void stormData()
    {
        QFETCH(QString, data);
        QFETCH(int, result);
        QFETCH(QString, decoded);
        fake.script("Qos/StormControlInfo", FakeReply::raw(dataEnvelope(data.toStdString())));
        // st is new for each row, so every value in decoded came from this reply.
        SW_STORM_INFO_S st;
        QCOMPARE(getSwitchPortStorm(ip, auth, &st), result);
        QStringList bcIds;
        for (const auto &p : st.PortBcList)
            bcIds << QString::number(p.PortId);
        // For "one broadcast port" this gives "30|1|0|0|4".
        QCOMPARE(QString("%1|%2|%3|%4|").arg(st.Rate).arg(st.PortBcNumber).arg(st.PortMcNumber).arg(st.PortUcNumber)
                     + bcIds.join(','),
                 decoded);
    }

    void emptyCarListSendsNothing()
    {
        // before keeps the nonce, so the test can show that no challenge was used.
        const SW_AUTH_INFO_S before = auth;
        OutputCapture capture;
        // An empty PortIdList returns 0 after one debug line, sends nothing and leaves auth as it
        // was.
        QCOMPARE(setSwitchPortCar(ip, auth, SW_SET_CAR_S()), 0);
        QCOMPARE(capture.take(), QByteArray("Debug setSwitchPortCar port id list zero.\n"));
        QVERIFY(fake.requests().empty());
        QCOMPARE(text(auth.nonce), text(before.nonce));

        // Three ports: one line per id, in order, before the request.
        SW_SET_CAR_S car;
        // The unsorted order shows that the debug lines follow the list as given, one per id,
        // before the success line.
        car.PortIdList = {3, 1, 2};
        car.IsTxEnable = 1;
        car.TxRate = 50;
        OutputCapture again;
        QCOMPARE(setSwitchPortCar(ip, auth, car), 0);
        QCOMPARE(again.take(), QByteArray("Debug setSwitchPortCar to set port:3\nDebug setSwitchPortCar to set port:1\n"
                                          "Debug setSwitchPortCar to set port:2\nSucceed to set port car\n"));
        std::vector<SW_PORT_CAR_S> cars;
        // The reader returns one entry per port of the four-port default state; an entry set here
        // has TxCar 50 and RxCar 0 because only Tx was enabled, and the last entry stays 0.
        QCOMPARE(getSwitchPortCar(ip, auth, &cars), 0);
        QCOMPARE(cars.size(), size_t(4));
        QCOMPARE(cars[2].TxCar, 50);
        QCOMPARE(cars[2].RxCar, 0);
        QCOMPARE(cars[3].TxCar, 0);
    }

    // A VLAN refused after a new challenge is returned as the switch's code, and the login stays good.
    void vlanAddAfterNonceChange()
    {
        unsigned id = 1;
        // renewNonce makes the stored challenge stale, so the first request is refused and then
        // repeated with the new one.
        fake.renewNonce();
        QCOMPARE(addSwitchVlan(ip, auth, &id), 60105);
        QCOMPARE(auth.loginState, 1);
        const auto sent = fake.requests();
        // There are two requests, the stale one and the repeat, and the repeat's body carries the
        // requested id.
        QCOMPARE(sent.size(), size_t(2));
        QCOMPARE(QByteArray::fromStdString(sent[1].body), QByteArray("{\"VlanId\":1}"));
        const QStringList errors = linesOf("addSwitchVlan", CaptureLogger::Error);
        QCOMPARE(errors.size(), 1);
        // The failure after the repeat is logged once, at Error level, with the switch's code
        // inside ret[...].
        QVERIFY2(errors[0].startsWith("URL[" + url + "Vlan/AddVlan] exec FAILED with auth, ret[60105], resp["), qPrintable(errors[0]));

        // The same refusal on a first reply leaves the state as it was, and a new VLAN goes in afterwards.
        auth.loginState = 1;
        QCOMPARE(addSwitchVlan(ip, auth, &id), 60105);
        QCOMPARE(auth.loginState, 1);
        // 4094 is accepted and read back after the state's one existing VLAN.
        id = 4094;
        QCOMPARE(addSwitchVlan(ip, auth, &id), 0);
        SW_VLAN_INFO_S vlans;
        QCOMPARE(getSwitchVlan(ip, auth, &vlans), 0);
        QCOMPARE(vlans.VlanIdList.size(), size_t(2));
        QCOMPARE(vlans.VlanIdList[1].VlanId, 4094);
    }

    // The lines the writers leave on success, at their level, and the ones a re-call changes.
    void successLines()
    {
        // Three VLANs, so that both ids deleted here exist.
        fake.editState([](FakeSwitchState &s) { s.vlans = {{1}, {10}, {20}}; });
        std::vector<uint32_t> ids{10, 20};
        QCOMPARE(delSwitchVlan(ip, auth, ids), 0);
        // The ids are listed space-separated inside brackets, with a space at each end.
        QCOMPARE(linesOf("delSwitchVlan", CaptureLogger::Info),
                 QStringList{"URL[" + url + "Vlan/DelVlan] exec success, delete vlan[ 10 20 ]"});

        fake.editState([](FakeSwitchState &s) { s.vlans = {{1}, {20}}; });
        // After a re-call the same success is logged at Error level, and its text gains "with
        // relogin" and a space before the bracket.
        fake.renewNonce();
        QCOMPARE(delSwitchVlan(ip, auth, {20}), 0);
        QCOMPARE(linesOf("delSwitchVlan", CaptureLogger::Error),
                 QStringList{"URL[" + url + "Vlan/DelVlan] exec success with relogin, delete vlan [ 20 ]"});

        // Each of these writers logs exactly one Info line on success, checked after all five have
        // run.
        int on = 1;
        QCOMPARE(setSwitchVlan(ip, auth, &on), 0);
        unsigned vlan = 30;
        QCOMPARE(addSwitchVlan(ip, auth, &vlan), 0);
        SW_TRUNK_INFO_S trunk;
        trunk.AggId = 2;
        trunk.MemberPortList = {3, 4};
        QCOMPARE(addSwitchTrunk(ip, auth, trunk), 0);
        QCOMPARE(setSwitchPortIsolate(ip, auth, 1), 0);
        QCOMPARE(rebootSwitch(ip, auth), 0);
        QCOMPARE(linesOf("setSwitchVlan", CaptureLogger::Info),
                 QStringList{"URL[" + url + "Vlan/SetVlan] exec success, set vlan status[1]"});
        QCOMPARE(linesOf("addSwitchVlan", CaptureLogger::Info),
                 QStringList{"URL[" + url + "Vlan/AddVlan] exec success, add vlan[30]"});
        QCOMPARE(linesOf("addSwitchTrunk", CaptureLogger::Info),
                 QStringList{"URL[" + url + "Device/AddAgg] exec success, add trunk id[2]"});
        QCOMPARE(linesOf("setSwitchPortIsolate", CaptureLogger::Info),
                 QStringList{"URL[" + url + "Device/SetIsolate] exec success, set port isolate [1]"});
        QCOMPARE(linesOf("rebootSwitch", CaptureLogger::Info),
                 QStringList{"URL[" + url + "System/Reboot] exec success, reboot switch."});

        // After a re-call: the warn lines, the loopback reader's only once its Data has been read.
        fake.renewNonce();
        std::vector<SW_PORT_LOOPBACK_S> loops;
        QCOMPARE(getSwitchPortLoopback(ip, auth, &loops), 0);
        QCOMPARE(loops.size(), size_t(4));
        fake.renewNonce();
        int enable = 1;
        QCOMPARE(setSwitchPortLoopback(ip, auth, {1}, &enable), 0);
        fake.renewNonce();
        QCOMPARE(rebootSwitch(ip, auth), 0);
        QCOMPARE(linesOf("getSwitchPortLoopback", CaptureLogger::Warn),
                 QStringList{"URL[" + url + "Device/LoopbackDetection] exec success with relogin"});
        QCOMPARE(linesOf("setSwitchPortLoopback", CaptureLogger::Warn),
                 QStringList{"URL[" + url + "Device/SetLoopbackDetection] exec success with relogin."});
        // The reboot after a re-call adds no Info line, yet the server counted both reboots.
        QCOMPARE(linesOf("rebootSwitch", CaptureLogger::Info).size(), 1);
        QCOMPARE(fake.state().reboots, 2);

        log.clear();
        // The re-call's reply lacks the port list, so the read fails with 60002 before the warn
        // line is written.
        scriptRecall("Device/LoopbackDetection", FakeReply::raw(dataEnvelope("{\"PortNumber\":1}")));
        QCOMPARE(getSwitchPortLoopback(ip, auth, &loops), 60002);
        QVERIFY(linesOf("getSwitchPortLoopback", CaptureLogger::Warn).isEmpty());

        // Console lines: the extend-mode and storm writers name what they set; the clock reader prints
        // its line after a first reply only.
        OutputCapture capture;
        // OutputCapture collects stdout, and both writers' lines name the value they set.
        QCOMPARE(setSwitchExtendMode(ip, auth, 1), 0);
        SW_SET_STORM_S off;
        QCOMPARE(setSwitchPortStorm(ip, auth, off), 0);
        SW_TIME_INFO_S t;
        QCOMPARE(getSwitchTime(ip, auth, &t), 0);
        fake.renewNonce();
        // Only the first getSwitchTime, answered on the first reply, prints the time line; the
        // second, after a re-call, prints none, so the line appears once.
        QCOMPARE(getSwitchTime(ip, auth, &t), 0);
        const QString out = QString::fromUtf8(capture.take());
        QVERIFY2(out.contains("Succeed to set extend mode 1\n"), qPrintable(out));
        QVERIFY2(out.contains("Succeed to set port storm stats:0\n"), qPrintable(out));
        QCOMPARE(out.count("/KELVOAPI/V1.0/System/Time, time: 2026-12-14 08:00:00, is ntp: 0\n"), 1);
    }

    // What one call changes is what the next call reads.
    void setThenGet()
    {
        fake.editState([](FakeSwitchState &s) {
            // The first entry is flagged true and the others false; only the true one survives
            // clearSwitchDynamicMac below.
            s.macTable = {{"02:00:00:00:00:aa", 1, true}, {"02:00:00:00:00:bb", 2, false},
                          {"02:00:00:00:00:cc", 3, false}};
        });
        SW_TIME_INFO_S clock;
        clock.time = "2027-01-02 03:04:05";
        QCOMPARE(editSwitchClock(ip, auth, clock), 0);
        // A time in another format is refused with 60002 and leaves the stored time as it was set
        // before.
        clock.time = "02.01.2027";
        QCOMPARE(editSwitchClock(ip, auth, clock), 60002);
        clock.IsNtpEnable = 1;
        clock.NtpServer = "127.0.0.123";
        // Turning NTP on with a server keeps the time stored earlier, as the read-back shows.
        QCOMPARE(editSwitchClock(ip, auth, clock), 0);
        SW_TIME_INFO_S readBack;
        QCOMPARE(getSwitchTime(ip, auth, &readBack), 0);
        QCOMPARE(readBack.IsNtpEnable, 1);
        QCOMPARE(text(readBack.NtpServer), QStringLiteral("127.0.0.123"));
        QCOMPARE(text(readBack.time), QStringLiteral("2027-01-02 03:04:05"));

        int enable = 1;
        // Ports 2 and 4 are enabled: the entries at index 1 and 3 read 1, and index 2 stays 0.
        QCOMPARE(setSwitchPortLoopback(ip, auth, {2, 4}, &enable), 0);
        std::vector<SW_PORT_LOOPBACK_S> loops;
        QCOMPARE(getSwitchPortLoopback(ip, auth, &loops), 0);
        QCOMPARE(loops[1].IsEnable, 1);
        QCOMPARE(loops[2].IsEnable, 0);
        QCOMPARE(loops[3].IsEnable, 1);

        SW_MIRROR_INFO_S mirror;
        mirror.SrcPortIdList = {3, 1};
        mirror.ObservePortIdList = {4};
        mirror.Direction = 2;
        QCOMPARE(setSwitchMirror(ip, auth, mirror), 0);
        SW_MIRROR_INFO_S got;
        QCOMPARE(getSwitchMirror(ip, auth, &got), 0);
        // Source ports come back in the order sent, not sorted.
        QCOMPARE(got.SrcPortIdList, (std::vector<uint32_t>{3, 1}));
        QCOMPARE(got.ObservePortIdList, std::vector<uint32_t>{4});
        QCOMPARE(got.Direction, 2u);
        // Read twice without emptying: each list twice, the direction overwritten.
        QCOMPARE(getSwitchMirror(ip, auth, &got), 0);
        QCOMPARE(got.SrcPortIdList.size(), size_t(4));
        // Deleting the mirror empties both lists on the next read.
        QCOMPARE(delSwitchMirror(ip, auth), 0);
        SW_MIRROR_INFO_S none;
        QCOMPARE(getSwitchMirror(ip, auth, &none), 0);
        QVERIFY(none.SrcPortIdList.empty() && none.ObservePortIdList.empty());

        // Seeding -1 shows that each read really wrote flag.
        int flag = -1;
        QCOMPARE(setSwitchPortIsolate(ip, auth, 1), 0);
        QCOMPARE(getSwitchPortIsolate(ip, auth, &flag), 0);
        QCOMPARE(flag, 1);
        QCOMPARE(setSwitchExtendMode(ip, auth, 1), 0);
        QCOMPARE(getSwitchExtendMode(ip, auth, &flag), 0);
        QCOMPARE(flag, 1);
        QCOMPARE(setSwitchExtendMode(ip, auth, 0), 0);
        QCOMPARE(getSwitchExtendMode(ip, auth, &flag), 0);
        QCOMPARE(flag, 0);

        std::vector<SW_MAC_INFO_S> macs;
        QCOMPARE(getSwitchMacTable(ip, auth, &macs), 0);
        QCOMPARE(macs.size(), size_t(3));
        QCOMPARE(clearSwitchDynamicMac(ip, auth), 0);
        // Emptied first, so the size counts only the second read.
        macs.clear();
        QCOMPARE(getSwitchMacTable(ip, auth, &macs), 0);
        QCOMPARE(macs.size(), size_t(1));
        QCOMPARE(text(macs[0].Mac), QStringLiteral("02:00:00:00:00:aa"));
        // The surviving entry has no device name or IP address filled in.
        QVERIFY(macs[0].DevName.empty() && macs[0].Ip.empty());

        SW_TRUNK_INFO_S trunk;
        trunk.AggId = 1;
        trunk.MemberPortList = {1, 2};
        QCOMPARE(addSwitchTrunk(ip, auth, trunk), 0);
        trunk.AggId = 2;
        trunk.MemberPortList = {3, 4};
        QCOMPARE(addSwitchTrunk(ip, auth, trunk), 0);
        std::vector<SW_TRUNK_INFO_S> trunks;
        QCOMPARE(getSwitchTrunk(ip, auth, &trunks), 0);
        QCOMPARE(trunks.size(), size_t(2));
        QCOMPARE(trunks[1].MemberPortList, (std::vector<uint32_t>{3, 4}));
        // A port already in another group is refused, and the refusal now comes back as the switch's code.
        trunk.AggId = 3;
        trunk.MemberPortList = {2, 3};
        QCOMPARE(addSwitchTrunk(ip, auth, trunk), 60002);
        QCOMPARE(delSwitchTrunk(ip, auth, {1}), 0);
        // Deleting a group that no longer exists also gives 60002.
        QCOMPARE(delSwitchTrunk(ip, auth, {1}), 60002);
        trunks.clear();
        QCOMPARE(getSwitchTrunk(ip, auth, &trunks), 0);
        QCOMPARE(trunks.size(), size_t(1));
        QCOMPARE(trunks[0].AggId, 2u);

        unsigned vlan = 10;
        QCOMPARE(addSwitchVlan(ip, auth, &vlan), 0);
        SW_SET_PORT_VLAN_S pv;
        // Ports 2 and 3 become type 2 with native VLAN 1 and permit 10, while port 1 keeps type 1
        // with an empty permit list.
        pv.PortIdList = {{2, 0}, {3, 0}};
        pv.VlanType = 2;
        pv.NativeVlan = 1;
        pv.PermitVlan = {10};
        QCOMPARE(setSwitchPortVlan(ip, auth, pv), 0);
        std::vector<SW_PORT_VLAN_S> ports;
        QCOMPARE(getSwitchPortVlan(ip, auth, &ports), 0);
        QCOMPARE(ports[2].VlanType, 2);
        QCOMPARE(ports[2].PermitVlan, std::vector<int32_t>{10});
        QCOMPARE(ports[0].VlanType, 1);
        QVERIFY(ports[0].PermitVlan.empty());
        // A VLAN a port lets through shows as used and cannot be deleted.
        SW_VLAN_INFO_S vlans;
        QCOMPARE(getSwitchVlan(ip, auth, &vlans), 0);
        QCOMPARE(vlans.VlanIdList.back().VlanId, 10);
        QCOMPARE(vlans.VlanIdList.back().IsUsed, 1);
        // VLAN 10 is permitted on ports, so it shows IsUsed 1 and its delete is refused with
        // 60002.
        QCOMPARE(delSwitchVlan(ip, auth, {10}), 60002);

        // The factory reset is counted once, empties the trunk groups and leaves one VLAN.
        QCOMPARE(recoverSwitch(ip, auth), 0);
        const FakeSwitchState after = fake.state();
        QCOMPARE(after.factoryResets, 1);
        QVERIFY(after.trunks.empty());
        QCOMPARE(after.vlans.size(), size_t(1));
    }
};

QTEST_GUILESS_MAIN(TestRestSwitchFeatures)
#include "tst_restswitchfeatures.moc"
