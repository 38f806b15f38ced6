// The request frame against the fake switch: reply envelope, re-call after a challenge, login and the
// login state they leave behind.
#include "restfixture.h"

#include "devicemanage/curlclient.h"
#include "devicemanage/deviceconfig.h"

#include <curl/curl.h>

class TestRestFrame : public QObject
{
    Q_OBJECT
private:
    FakeSwitch fake;
    std::string ip;
    CaptureLogger log;

    // A record that has logged in to the fake.
    SW_AUTH_INFO_S loggedIn()
    {
        SW_AUTH_INFO_S auth = freshAuth();
        [&] { QCOMPARE(loginSwitch(ip, auth), 0); }();
        fake.clearRequests();
        log.clear();
        return auth;
    }

    // Logins with a wrong password until the switch answers 60094; how many it took.
    int failuresUntilLocked(SW_AUTH_INFO_S &wrong)
    {
        int tries = 0;
        while (tries < 10) {
            ++tries;
            if (loginSwitch(ip, wrong) == 60094)
                break;
        }
        return tries;
    }

private Q_SLOTS:
    void initTestCase()
    {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        gLogger = &log;
        QVERIFY(fake.start("127.0.0.1", 0));
        ip = fake.address();
    }
    void init()
    {
        fake.clearScripts();
        fake.clearRequests();
        fake.logoutAll();
        fake.unlockAll();
        fake.setPassword("admin");
        log.clear();
    }
    void cleanupTestCase()
    {
        gLogger = nullptr;
        fake.stop();
        curl_global_cleanup();
    }

    void envelope_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("result");
        QTest::addColumn<QByteArray>("dataText");
        QTest::newRow("empty") << QByteArray() << 60002 << QByteArray();
        QTest::newRow("not JSON") << QByteArray("<html>busy</html>") << 60002 << QByteArray();
        QTest::newRow("array") << QByteArray("[{\"Response\":{}}]") << 60002 << QByteArray();
        QTest::newRow("trailing comma") << QByteArray("{\"Response\":{\"ResponseCode\":0,\"Data\":{}},}") << 60002
                                        << QByteArray();
        QTest::newRow("comment") << QByteArray("{\"Response\":{\"ResponseCode\":0,\"Data\":{}}/* x */}") << 60002
                                 << QByteArray();
        QTest::newRow("invalid UTF-8") << QByteArray("{\"Response\":{\"ResponseCode\":1,\"ResponseString\":\"\xff\"}}")
                                       << 60002 << QByteArray();
        QTest::newRow("no Response") << QByteArray("{\"Data\":{}}") << 60002 << QByteArray();
        QTest::newRow("Response not an object") << QByteArray("{\"Response\":0}") << 60002 << QByteArray();
        QTest::newRow("code as float") << QByteArray("{\"Response\":{\"ResponseCode\":0.0,\"Data\":{}}}") << 60002
                                       << QByteArray();
        QTest::newRow("code as string") << QByteArray("{\"Response\":{\"ResponseCode\":\"0\",\"Data\":{}}}") << 60002
                                        << QByteArray();
        QTest::newRow("code as boolean") << QByteArray("{\"Response\":{\"ResponseCode\":false,\"Data\":{}}}") << 60002
                                         << QByteArray();
        QTest::newRow("code null") << QByteArray("{\"Response\":{\"ResponseCode\":null,\"Data\":{}}}") << 60002
                                   << QByteArray();
        QTest::newRow("code above 64 bits signed")
            << QByteArray("{\"Response\":{\"ResponseCode\":9223372036854775808,\"ResponseString\":\"x\"}}") << 60002
            << QByteArray();
        // Taken as 32 bits this would read as success.
        QTest::newRow("code 2^32") << QByteArray("{\"Response\":{\"ResponseCode\":4294967296,\"Data\":{}}}") << 60002
                                   << QByteArray();
        QTest::newRow("code 2^32 + 60093")
            << QByteArray("{\"Response\":{\"ResponseCode\":4295027389,\"ResponseString\":\"x\"}}") << 60002
            << QByteArray();
        QTest::newRow("code 0, empty Data") << QByteArray("{\"Response\":{\"ResponseCode\":0,\"Data\":{}}}") << 0
                                            << QByteArray("{}");
        QTest::newRow("code 0, Data compacted")
            << QByteArray("{ \"Response\" : { \"ResponseCode\" : 0 , \"Data\" : { \"A\" : [ 1 , \"b\" ] } } }") << 0
            << QByteArray("{\"A\":[1,\"b\"]}");
        QTest::newRow("refusal with text")
            << QByteArray("{\"Response\":{\"ResponseCode\":60093,\"ResponseString\":\"wrong\",\"Data\":{}}}") << 60093
            << QByteArray("wrong");
        QTest::newRow("refusal without text") << QByteArray("{\"Response\":{\"ResponseCode\":60093}}") << 60002
                                              << QByteArray();
        QTest::newRow("code 0 with StatusCode 5")
            << QByteArray("{\"Response\":{\"ResponseCode\":0,\"ResponseString\":\"ok\",\"StatusCode\":5}}") << 5
            << QByteArray("ok");
        QTest::newRow("code 0 with StatusCode 0")
            << QByteArray("{\"Response\":{\"ResponseCode\":0,\"ResponseString\":\"ok\",\"StatusCode\":0}}") << 0
            << QByteArray("ok");
        QTest::newRow("Data not an object")
            << QByteArray("{\"Response\":{\"ResponseCode\":0,\"ResponseString\":\"ok\",\"StatusCode\":0,\"Data\":[]}}")
            << 0 << QByteArray("ok");
        QTest::newRow("code 0 without StatusCode") << QByteArray("{\"Response\":{\"ResponseCode\":0,\"ResponseString\":\"ok\"}}")
                                                   << 60002 << QByteArray("ok");
        QTest::newRow("StatusCode as string")
            << QByteArray("{\"Response\":{\"ResponseCode\":0,\"ResponseString\":\"ok\",\"StatusCode\":\"5\"}}") << 60002
            << QByteArray("ok");
        QTest::newRow("StatusCode 2^32")
            << QByteArray("{\"Response\":{\"ResponseCode\":0,\"ResponseString\":\"ok\",\"StatusCode\":4294967296}}")
            << 60002 << QByteArray("ok");
        QTest::newRow("negative code") << QByteArray("{\"Response\":{\"ResponseCode\":-1,\"ResponseString\":\"x\"}}") << -1
                                       << QByteArray("x");
        const QByteArray deep = QByteArray(40, '[') + QByteArray(40, ']');
        QTest::newRow("nested too deep")
            << QByteArray("{\"Response\":{\"ResponseCode\":0,\"Data\":{\"x\":" + deep + "}}}") << 60002 << QByteArray();
    }
    void envelope()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, result);
        QFETCH(QByteArray, dataText);
        std::string data = "left over";
        QCOMPARE(parseRestResponse(body.toStdString(), data), result);
        if (result == 60002 && dataText.isEmpty())
            QVERIFY(data.empty() || data == "ok");
        else
            QCOMPARE(QByteArray::fromStdString(data), dataText);
    }

    // The same replies from a real peer, through a writing endpoint that passes the code on.
    void envelopeOverHttp_data() { envelope_data(); }
    void envelopeOverHttp()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, result);
        FakeReply reply = FakeReply::raw(body.toStdString());
        reply.beforeAuth = true;
        fake.script("System/SetHostname", reply);
        SW_AUTH_INFO_S auth = freshAuth();
        QCOMPARE(editSwitchName(ip, auth, "sw-1"), result);
        QCOMPARE(fake.requests().size(), size_t(1));
    }

    // A success is read as one whatever the HTTP status: only a refusal's 401 is looked at.
    void successWithUnauthorizedIsSuccess()
    {
        FakeReply reply = FakeReply::raw(dataEnvelope("{}"), 401);
        reply.beforeAuth = true;
        fake.script("System/SetHostname", reply);
        SW_AUTH_INFO_S auth = freshAuth();
        QCOMPARE(editSwitchName(ip, auth, "sw-1"), 0);
    }

    void loginWithFreshRecord()
    {
        SW_AUTH_INFO_S auth = freshAuth();
        QCOMPARE(loginSwitch(ip, auth), 0);
        QCOMPARE(auth.loginState, 1);
        QCOMPARE(auth.nonce, fake.currentNonce());
        QCOMPARE(QString::fromStdString(auth.realm), QString::fromStdString(fake.realm()));
        QCOMPARE(QString::fromStdString(auth.qop), QStringLiteral("auth"));
        QCOMPARE(auth.nc, 1);
        const auto sent = fake.requests();
        QCOMPARE(sent.size(), size_t(2));
        for (const FakeRequest &r : sent) {
            QCOMPARE(QString::fromStdString(r.method), QStringLiteral("POST"));
            QCOMPARE(QString::fromStdString(r.target), QStringLiteral("/KELVOAPI/V1.0/System/Login"));
            QVERIFY(r.body.empty());
            QCOMPARE(QString::fromStdString(r.header("Content-Type")), QStringLiteral("application/json"));
            QCOMPARE(QString::fromStdString(r.header("charset")), QStringLiteral("UTF-8"));
        }
        // The cached challenge serves the next call without a further round.
        fake.clearRequests();
        QCOMPARE(loginSwitch(ip, auth), 0);
        QCOMPARE(fake.requests().size(), size_t(1));
    }

    void freshRecordOfLoggedInPeer()
    {
        loggedIn();
        SW_AUTH_INFO_S other = freshAuth();
        SW_SYSTEM_INFO_S info;
        QCOMPARE(getSwitchInfo(ip, other, &info), 0);
        QCOMPARE(other.loginState, 1);
        QCOMPARE(QString::fromStdString(info.HostName), QStringLiteral("fake-switch"));
        const auto sent = fake.requests();
        QCOMPARE(sent.size(), size_t(2));
        // The first request carries no JSON headers; every re-call does.
        QVERIFY(!sent[0].hasHeader("Content-Type"));
        QVERIFY(sent[0].header("Authorization").rfind("Digest username=\"admin\",realm=\"\",", 0) == 0);
        QCOMPARE(QString::fromStdString(sent[1].header("Content-Type")), QStringLiteral("application/json"));
        QCOMPARE(QString::fromStdString(sent[1].header("charset")), QStringLiteral("UTF-8"));
    }

    void loggedOutPeerLogsInThenResends()
    {
        SW_AUTH_INFO_S auth = loggedIn();
        fake.logoutAll();
        auth.loginState = 0;
        int cpu = -1, mem = -1;
        QCOMPARE(getSwitchSystemStatus(ip, auth, &cpu, &mem), 0);
        QCOMPARE(cpu, 7);
        QCOMPARE(mem, 41);
        QCOMPARE(auth.loginState, 1);
        const auto sent = fake.requests();
        QCOMPARE(sent.size(), size_t(3));
        QVERIFY(QString::fromStdString(sent[0].target).endsWith("System/SystemStatus"));
        QVERIFY(QString::fromStdString(sent[1].target).endsWith("System/Login"));
        QVERIFY(QString::fromStdString(sent[2].target).endsWith("System/SystemStatus"));
    }

    void wrongPasswordIsRejected()
    {
        SW_AUTH_INFO_S auth = freshAuth("not-the-password");
        QCOMPARE(loginSwitch(ip, auth), 60093);
        QCOMPARE(auth.loginState, 2);
    }

    void repeatedFailuresLockThePeer()
    {
        SW_AUTH_INFO_S right = freshAuth();
        QCOMPARE(loginSwitch(ip, right), 0);
        // Five wrong answers in a row lock the peer; while locked even the right password is refused.
        fake.setLockTime(std::chrono::minutes(10));
        SW_AUTH_INFO_S wrong = right;
        wrong.password = md5Hex("not-the-password");
        QCOMPARE(failuresUntilLocked(wrong), 5);
        QCOMPARE(loginSwitch(ip, right), 60094);
        SW_SYSTEM_INFO_S info;
        QCOMPARE(getSwitchInfo(ip, right, &info), 60094);

        // A lock ends by itself.
        fake.unlockAll();
        fake.setLockTime(std::chrono::milliseconds(200));
        QCOMPARE(failuresUntilLocked(wrong), 5);
        QTRY_COMPARE_WITH_TIMEOUT(loginSwitch(ip, right), 0, 20000);
        QCOMPARE(right.loginState, 1);
    }

    void closedPortIsNetworkFailure()
    {
        const ClosedPort port;
        const std::string closed = port.address();
        QVERIFY(!closed.empty());
        SW_AUTH_INFO_S auth = freshAuth();
        auth.loginState = 1;
        QCOMPARE(loginSwitch(closed, auth), 60005);
        QCOMPARE(auth.loginState, 0);
        const QStringList errors = log.lines(CaptureLogger::Error);
        QCOMPARE(errors.size(), 1);
        QVERIFY(errors[0].startsWith("[devicemanage/restrequest.cpp:"));
        QVERIFY(errors[0].endsWith(":loginSwitch] URL[http://" + QString::fromStdString(closed)
                                   + "/KELVOAPI/V1.0/System/Login] exec failed, network error"));
        auth.loginState = 1;
        SW_SYSTEM_INFO_S info;
        QCOMPARE(getSwitchInfo(closed, auth, &info), 60005);
        QCOMPARE(auth.loginState, 1);
        QCOMPARE(editSwitchName(closed, auth, "x"), 60005);
        QCOMPARE(auth.loginState, 1);
    }

    // What the re-sent request leaves in loginState, by method and answer.
    void recallLoginState_data()
    {
        QTest::addColumn<bool>("post");
        QTest::addColumn<int>("answer");      // the re-call's answer; 0 lets the endpoint answer
        QTest::addColumn<int>("status");      // its HTTP status
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("loginState");
        QTest::newRow("POST succeeds") << true << 0 << 200 << 0 << 1;
        QTest::newRow("GET succeeds") << false << 0 << 200 << 0 << 1;
        // Past authentication: the switch accepted the login, it refused the request.
        QTest::newRow("POST functional refusal") << true << 60105 << 200 << 60105 << 1;
        QTest::newRow("GET functional refusal") << false << 60105 << 200 << 60105 << 1;
        QTest::newRow("POST unreadable reply") << true << -1 << 200 << 60002 << 1;
        // 60093 with 200: a setter refused a password of its own; the pair went through.
        QTest::newRow("POST wrong password, 200") << true << 60093 << 200 << 60093 << 1;
        QTest::newRow("GET wrong password, 200") << false << 60093 << 200 << 60093 << 1;
        QTest::newRow("POST locked") << true << 60094 << 200 << 60094 << 2;
        QTest::newRow("GET challenged again") << false << 60097 << 200 << 60097 << 0;
        QTest::newRow("POST dropped") << true << -2 << 200 << 60005 << 0;
        QTest::newRow("GET dropped") << false << -2 << 200 << 60005 << 5;
        // With 401 a code of the switch's own refuses the pair the request was signed with.
        QTest::newRow("GET refused with a code the client does not know, 401")
            << false << 60123 << 401 << int(RC_REFUSED) << 2;
        QTest::newRow("POST refused with a code the client does not know, 401")
            << true << 60123 << 401 << int(RC_REFUSED) << 2;
        QTest::newRow("POST unreadable reply, 401") << true << -1 << 401 << 60002 << 1;
    }
    void recallLoginState()
    {
        QFETCH(bool, post);
        QFETCH(int, answer);
        QFETCH(int, status);
        QFETCH(int, result);
        QFETCH(int, loginState);
        SW_AUTH_INFO_S auth = loggedIn();
        auth.loginState = 5; // a value no outcome writes
        const std::string path = post ? "System/SetHostname" : "System/SystemInfo";
        FakeReply first = FakeReply::withCode(60098, true);
        first.beforeAuth = true;
        fake.script(path, first);
        if (answer != 0) {
            FakeReply second = answer == -1 ? FakeReply::raw("garbage")
                : answer == -2              ? FakeReply::drop()
                                            : FakeReply::withCode(answer);
            second.httpStatus = unsigned(status);
            second.beforeAuth = true;
            fake.script(path, second);
            // libcurl sends once more on a fresh connection when a reused one closes without a reply.
            if (answer == -2)
                fake.script(path, second);
        }
        SW_SYSTEM_INFO_S info;
        const int got = post ? editSwitchName(ip, auth, "sw-2") : getSwitchInfo(ip, auth, &info);
        QCOMPARE(got, result);
        QCOMPARE(auth.loginState, loginState);
        QCOMPARE(fake.requests().size(), size_t(answer == -2 ? 3 : 2));
        QCOMPARE(auth.nc, 1);
        QCOMPARE(QString::fromLatin1(auth.cnonce.c_str()).size(), 10);
        if (result == 0) {
            // A re-sent POST is worth a warning in the log; a re-sent GET is not.
            const QStringList warns = log.lines(CaptureLogger::Warn);
            QCOMPARE(warns.size(), post ? 1 : 0);
            if (post)
                QVERIFY(warns[0].endsWith("] URL[http://" + QString::fromStdString(ip)
                                          + "/KELVOAPI/V1.0/System/SetHostname] recall success"));
        }
    }

    // A request's first answer: with HTTP 401 a code of the switch's own (one it does not name as an
    // answer to the credentials) refuses the pair the request was signed with, a setter's too, so that
    // the caller holds it; with 200 it is the endpoint's answer. 60093 and 60094 keep their codes.
    void firstAnswerRefusesThePair_data()
    {
        QTest::addColumn<bool>("post");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("loginState");
        const QByteArray unknown = QByteArray::fromStdString(codeEnvelope(60123));
        QTest::newRow("GET, 401 and a code the client does not know") << false << 401 << unknown << int(RC_REFUSED) << 2;
        QTest::newRow("GET, 200 and a code the client does not know") << false << 200 << unknown << 60123 << 1;
        QTest::newRow("POST, 401 and a code the client does not know") << true << 401 << unknown << int(RC_REFUSED) << 2;
        QTest::newRow("POST, 200 and a code the client does not know") << true << 200 << unknown << 60123 << 1;
        QTest::newRow("GET, 401 and a code without its text")
            << false << 401 << QByteArray(R"({"Response":{"ResponseCode":60105}})") << int(RC_REFUSED) << 2;
        QTest::newRow("GET, 401 and 60093") << false << 401 << QByteArray::fromStdString(codeEnvelope(60093)) << 60093
                                           << 2;
        QTest::newRow("GET, 401 and 60094") << false << 401 << QByteArray::fromStdString(codeEnvelope(60094)) << 60094
                                           << 1;
        QTest::newRow("GET, 401 and a web page") << false << 401 << QByteArray("<html>401</html>") << 60002 << 1;
    }
    void firstAnswerRefusesThePair()
    {
        QFETCH(bool, post);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, result);
        QFETCH(int, loginState);
        SW_AUTH_INFO_S auth = loggedIn();
        auth.refusal = 60094;
        const std::string path = post ? "System/SetHostname" : "System/SystemInfo";
        fake.script(path, FakeReply::raw(body.toStdString(), unsigned(status)));
        SW_SYSTEM_INFO_S info;
        QCOMPARE(post ? editSwitchName(ip, auth, "sw-3") : getSwitchInfo(ip, auth, &info), result);
        QCOMPARE(auth.loginState, loginState);
        if (result == RC_REFUSED)
            QCOMPARE(auth.refusal, 0);
        QCOMPARE(fake.requests().size(), size_t(1));
    }

    // A 60093 with 401 is the switch refusing the pair the request was signed with; one with 200 is a
    // setter refusing a password of its own (SetPasswd's current one). The fake switch answers as a
    // switch does: its Digest check with 401 (a refusal it counts), SetPasswd's own check with 200.
    void wrongPasswordByStatus_data()
    {
        QTest::addColumn<bool>("changedElsewhere"); // else the current password sent is wrong
        QTest::addColumn<bool>("challenged");       // the first reply asks for a new challenge
        QTest::addColumn<int>("loginState");
        QTest::addColumn<int>("refusals");
        QTest::newRow("password changed at the switch") << true << false << 2 << 1;
        QTest::newRow("password changed at the switch, re-call") << true << true << 2 << 1;
        QTest::newRow("current password wrong") << false << false << 1 << 0;
        QTest::newRow("current password wrong, re-call") << false << true << 1 << 0;
    }
    void wrongPasswordByStatus()
    {
        QFETCH(bool, changedElsewhere);
        QFETCH(bool, challenged);
        QFETCH(int, loginState);
        QFETCH(int, refusals);
        SW_AUTH_INFO_S auth = loggedIn();
        auth.loginState = 5; // a value no outcome writes
        if (challenged)
            fake.renewNonce();
        if (changedElsewhere)
            fake.setPassword("elsewhere");
        const std::string current = md5Hex(changedElsewhere ? "elsewhere" : "typo");
        QCOMPARE(editSwitchPasswd(ip, auth, current, md5Hex("admin-new")), 60093);
        QCOMPARE(auth.loginState, loginState);
        QCOMPARE(fake.refusals(), size_t(refusals));
        QCOMPARE(fake.state().passwordHex, md5Hex(changedElsewhere ? "elsewhere" : "admin"));
        QCOMPARE(fake.requests().size(), size_t(challenged ? 2 : 1));
    }

    void staleNonceIsRenewed()
    {
        SW_AUTH_INFO_S auth = loggedIn();
        const std::string old = auth.nonce;
        fake.renewNonce();
        QCOMPARE(editSwitchName(ip, auth, "renamed"), 0);
        QVERIFY(auth.nonce != old);
        QCOMPARE(auth.nonce, fake.currentNonce());
        const auto sent = fake.requests();
        QCOMPARE(sent.size(), size_t(2));
        QCOMPARE(sent[0].body, sent[1].body);
        QCOMPARE(QString::fromStdString(fake.state().hostName), QStringLiteral("renamed"));
    }

    void incompleteChallengeSendsNothingMore()
    {
        SW_AUTH_INFO_S auth = loggedIn();
        auth.loginState = 1;
        const std::string nonce = auth.nonce;
        FakeReply reply = FakeReply::withCode(60097);
        reply.headers = {{"WWW-Authenticate", "Digest realm=\"sw\", qop=\"auth\""}};
        reply.beforeAuth = true;
        fake.script("System/SetHostname", reply);
        QCOMPARE(editSwitchName(ip, auth, "x"), 60002);
        QCOMPARE(fake.requests().size(), size_t(1));
        QCOMPARE(auth.loginState, 1);
        QCOMPARE(auth.nonce, nonce);

        // A window's request needs a login, whose challenge cannot be answered: the pair was never put
        // to the switch's test, and the record no longer says logged in.
        fake.clearRequests();
        FakeReply notLoggedIn = FakeReply::withCode(RC_NOT_LOGGED_IN, true);
        notLoggedIn.beforeAuth = true;
        fake.script("System/SystemInfo", notLoggedIn);
        fake.script("System/Login", reply);
        SW_SYSTEM_INFO_S info;
        QCOMPARE(getSwitchInfo(ip, auth, &info), 60002);
        QCOMPARE(fake.requests().size(), size_t(2));
        QCOMPARE(auth.loginState, 0);
    }

    void notLoggedInForeverStopsAfterOneLogin()
    {
        SW_AUTH_INFO_S auth = loggedIn();
        for (const char *path : {"System/SystemInfo", "System/Login", "System/Login"}) {
            FakeReply reply = FakeReply::withCode(60092, true);
            reply.beforeAuth = true;
            fake.script(path, reply);
        }
        SW_SYSTEM_INFO_S info;
        // The login's answer refuses the pair without a code the client knows: told as such.
        QCOMPARE(getSwitchInfo(ip, auth, &info), int(RC_REFUSED));
        QCOMPARE(fake.requests().size(), size_t(3));
        QCOMPARE(auth.loginState, 2);
        const QString relogin = "Device[" + QString::fromStdString(ip)
            + "] call [/KELVOAPI/V1.0/System/SystemInfo] and relogin failed, errorcode[60092]";
        QVERIFY(log.lines(CaptureLogger::Error).filter(relogin).size() == 1);
    }

    // Any code the switch answers a login with refuses the pair (2), so that nobody retries it unasked:
    // 60093 and 60094 keep theirs, any other is a refusal without a code. A 401 without a code to read is
    // answered once with the challenge it carries (a nonce saved by an earlier start) and refuses the
    // pair without a code when the switch answers so again, or gives no challenge. Any other reply
    // without a code to read says nothing of the pair: offline (0), tried again later. The same goes for
    // the re-call of a login after a challenge.
    void loginAnsweredOtherwise_data()
    {
        QTest::addColumn<QByteArray>("first");  // the first reply's body
        QTest::addColumn<int>("firstStatus");   // its HTTP status
        QTest::addColumn<bool>("challenge");    // it carries a WWW-Authenticate
        QTest::addColumn<QByteArray>("recall"); // the re-call's body ("" no re-call expected)
        QTest::addColumn<int>("recallStatus");  // its HTTP status; 0: the switch answers as itself
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("refusal");
        const QByteArray none;
        const QByteArray challenge = QByteArray::fromStdString(codeEnvelope(60097));
        const QByteArray page("<html><body>401 Unauthorized</body></html>");
        auto code = [](int c) { return QByteArray::fromStdString(codeEnvelope(c)); };
        QTest::newRow("locked") << code(60094) << 200 << false << none << 0 << 60094 << 2 << 60094;
        QTest::newRow("wrong password on the first try") << code(60093) << 200 << false << none << 0 << 60093 << 2
                                                         << 60093;
        QTest::newRow("another code") << code(60105) << 200 << false << none << 0 << 60001 << 2 << 0;
        QTest::newRow("a code the client does not know") << code(60123) << 200 << false << none << 0 << 60001 << 2 << 0;
        QTest::newRow("a code without its text") << QByteArray(R"({"Response":{"ResponseCode":60123}})") << 200 << false
                                                << none << 0 << 60001 << 2 << 0;
        QTest::newRow("code 0 with a status code")
            << QByteArray(R"({"Response":{"ResponseCode":0,"ResponseString":"no","StatusCode":7}})") << 200 << false
            << none << 0 << 60001 << 2 << 0;
        QTest::newRow("unreadable") << QByteArray("nonsense") << 200 << false << none << 0 << 60001 << 0 << 0;
        QTest::newRow("a web page with 500") << page << 500 << true << none << 0 << 60001 << 0 << 0;
        QTest::newRow("no Response object") << QByteArray(R"({"Response":[60093]})") << 200 << false << none << 0
                                            << 60001 << 0 << 0;
        QTest::newRow("a code that is no integer") << QByteArray(R"({"Response":{"ResponseCode":"60093"}})") << 200
                                                  << false << none << 0 << 60001 << 0 << 0;
        QTest::newRow("code 0 without a status code") << QByteArray(R"({"Response":{"ResponseCode":0}})") << 200
                                                     << false << none << 0 << 60001 << 0 << 0;
        QTest::newRow("401 page without a challenge") << page << 401 << false << none << 0 << 60001 << 2 << 0;
        QTest::newRow("401 page, re-call 401 page") << page << 401 << true << page << 401 << 60001 << 2 << 0;
        QTest::newRow("401 page, re-call accepted") << page << 401 << true << QByteArray("-") << 0 << 0 << 1 << 0;
        QTest::newRow("re-call: a code the client does not know")
            << challenge << 200 << true << code(60123) << 401 << 60123 << 2 << 0;
        QTest::newRow("re-call: wrong password") << challenge << 200 << true << code(60093) << 401 << 60093 << 2
                                                << 60093;
        QTest::newRow("re-call: unreadable") << challenge << 200 << true << page << 401 << 60001 << 2 << 0;
        QTest::newRow("re-call: a code as a string") << challenge << 200 << true
                                                    << QByteArray(R"({"Response":{"ResponseCode":"60093"}})") << 401
                                                    << 60001 << 2 << 0;
        // A complete reply whose JSON breaks off, not a transfer broken off.
        QTest::newRow("re-call: truncated JSON") << challenge << 200 << true
                                                << QByteArray(R"({"Response":{"ResponseCode":600)") << 401 << 60001
                                                << 2 << 0;
        QTest::newRow("re-call: a web page with 500") << challenge << 200 << true << page << 500 << 60002 << 0 << 0;
    }
    void loginAnsweredOtherwise()
    {
        QFETCH(QByteArray, first);
        QFETCH(int, firstStatus);
        QFETCH(bool, challenge);
        QFETCH(QByteArray, recall);
        QFETCH(int, recallStatus);
        QFETCH(int, result);
        QFETCH(int, state);
        QFETCH(int, refusal);
        FakeReply reply = FakeReply::raw(first.toStdString(), unsigned(firstStatus));
        reply.beforeAuth = true;
        reply.challenge = challenge;
        fake.script("System/Login", reply);
        if (recallStatus != 0) {
            FakeReply again = FakeReply::raw(recall.toStdString(), unsigned(recallStatus));
            again.beforeAuth = true;
            fake.script("System/Login", again);
        }
        SW_AUTH_INFO_S auth = freshAuth();
        auth.loginState = 1;
        auth.refusal = 60094;
        QCOMPARE(loginSwitch(ip, auth), result);
        QCOMPARE(auth.loginState, state);
        if (state == 2)
            QCOMPARE(auth.refusal, refusal);
        if (state == 1)
            QCOMPARE(auth.nonce, fake.currentNonce());
        QCOMPARE(fake.requests().size(), size_t(recall.isEmpty() ? 1 : 2));
    }

    // A client restarted with a saved nonce (realm and qop are not saved) whose password was changed
    // on the switch: the switch answers the first login with 60093, and the login says so.
    void savedNonceAfterPasswordChange()
    {
        SW_AUTH_INFO_S saved = loggedIn();
        saved.realm.clear();
        saved.qop.clear();
        saved.cnonce.clear();
        saved.nc = 0;
        saved.loginState = 0;
        fake.setPassword("changed-elsewhere");
        QCOMPARE(loginSwitch(ip, saved), 60093);
        QCOMPARE(saved.loginState, 2);
        QCOMPARE(fake.requests().size(), size_t(1));

        // The right password with the same saved nonce is challenged and then logged in.
        SW_AUTH_INFO_S right = saved;
        right.password = md5Hex("changed-elsewhere");
        QCOMPARE(loginSwitch(ip, right), 0);
        QCOMPARE(right.loginState, 1);
    }

    void noSecretInAnyOutput()
    {
        SW_AUTH_INFO_S auth = freshAuth("Wm730918");
        fake.setPassword("Wm730918");
        OutputCapture capture;
        loginSwitch(ip, auth);
        fake.renewNonce();
        SW_SYSTEM_INFO_S info;
        getSwitchInfo(ip, auth, &info);
        editSwitchName(ip, auth, "n");
        SW_AUTH_INFO_S wrong = freshAuth("bad");
        loginSwitch(ip, wrong);
        const QByteArray out = capture.take() + log.all();
        QVERIFY(!out.isEmpty());
        QVERIFY(!out.contains("Wm730918"));
        QVERIFY(!out.contains(QByteArray::fromStdString(auth.password)));
        QVERIFY(!out.contains(QByteArray::fromStdString(wrong.password)));
        QVERIFY(!out.contains("response="));
        for (const FakeRequest &r : fake.requests()) {
            const std::string value = r.header("Authorization");
            const size_t at = value.find("response=\"");
            QVERIFY(at != std::string::npos);
            QVERIFY(!out.contains(QByteArray::fromStdString(value.substr(at + 10, 32))));
        }
        fake.setPassword("admin");
    }
};

QTEST_GUILESS_MAIN(TestRestFrame)
#include "tst_restframe.moc"
