// The device manager's one decision of which pair a path may send: the table of paths and states, then
// the paths that live in the manager and the REST layer against a fake switch (a held pair never reaches
// it; a pair the operator types does).
#include "restfixture.h"

#include "core/localconfig.h"
#include "devicemanage/devicemanage.h"
#include "devicemanage/deviceconfig.h"

#include <QScopeGuard>
#include <QSettings>

#include <curl/curl.h>

using Path = CDeviceManage::LoginPath;
Q_DECLARE_METATYPE(LoginCause)

namespace {

const char kIp[] = "127.0.0.41";

// The paths an operator drives, who can be offered a typed login, and those that run by themselves.
const QList<Path> kOperatorPaths{Path::Refresh, Path::Window, Path::Web};
const QList<Path> kUnattendedPaths{Path::Pass, Path::RestRelogin, Path::Draw, Path::HandBack};

ADDED_DEVICE_S record(int state, int refusal, bool pairFromFile)
{
    ADDED_DEVICE_S sw;
    sw.dev.ip = kIp;
    sw.auth = freshAuth();
    sw.auth.loginState = state;
    sw.auth.refusal = refusal;
    sw.pairFromFile = pairFromFile;
    return sw;
}

} // namespace

class TestLoginDecision : public QObject
{
    Q_OBJECT
    QTemporaryDir m_tmp;
    FakeSwitch m_fake;

    static std::shared_ptr<CDeviceManage> manager() { return CDeviceManage::getInstance(); }
    static ADDED_DEVICE_S listed()
    {
        ADDED_DEVICE_S d;
        d.auth.loginState = -1;
        manager()->findAddedDevice(kIp, &d);
        return d;
    }
    // The switch listed alone and logged in with admin/admin.
    void loggedIn()
    {
        manager()->deleteDevice(kIp);
        m_fake.clearScripts();
        m_fake.setPassword("admin");
        m_fake.unlockAll();
        ADDED_DEVICE_S d;
        d.dev.ip = kIp;
        d.auth = freshAuth();
        QCOMPARE(manager()->addDevice(d), 0);
        QCOMPARE(listed().auth.loginState, 1);
        m_fake.clearRequests();
    }
    // The saved "refused" key of the entry (0 when it has none).
    static int savedMark()
    {
        QSettings ini(CLocalConfig::getInstance()->localConfPath(), QSettings::IniFormat);
        if (ini.beginReadArray("SwList") != 1)
            return -99;
        ini.setArrayIndex(0);
        return ini.value("refused").toInt();
    }
    // The switch listed and logged in with admin/admin, then its pair held as refused with code.
    void holdRefused(int code)
    {
        loggedIn();
        SW_AUTH_INFO_S current;
        QCOMPARE(manager()->credentialsRefused(kIp, freshAuth(), code, &current), 0);
        QCOMPARE(current.loginState, 2);
        // The switch has dropped this computer's session: the next request needs a login.
        m_fake.logoutAll();
        m_fake.clearRequests();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        QVERIFY(QDir().mkpath(m_tmp.path() + "/app"));
        CLocalConfig::setProgramDir(m_tmp.path() + "/app");
        curl_global_init(CURL_GLOBAL_DEFAULT);
        m_fake.editState([](FakeSwitchState &s) {
            s.ip = kIp;
            s.mac = "02:00:00:00:00:41";
        });
        QVERIFY2(m_fake.start(kIp, 80), "cannot listen on 127.0.0.41:80 (needs a network namespace)");
    }
    void cleanupTestCase()
    {
        manager()->shutdown();
        m_fake.stop();
    }

    // Each state a switch's pair can be in, asked by the paths an operator drives and by those that run
    // by themselves (every path of a kind answers alike): whether the stored pair may go, whether a typed
    // login is offered, and the cause the windows tell.
    void decisionTable_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("refusal");
        QTest::addColumn<bool>("pairFromFile");
        QTest::addColumn<bool>("listUnsaved");
        QTest::addColumn<bool>("operatorPaths");
        QTest::addColumn<bool>("send");
        QTest::addColumn<bool>("offer");
        QTest::addColumn<LoginCause>("cause");
        const struct {
            const char *name;
            int state, refusal;
            bool fromFile, unsaved, send;
            LoginCause cause;
        } states[] = {
            {"online", 1, 0, true, false, true, LoginCause::None},
            {"offline, silent", 0, 0, true, false, true, LoginCause::None},
            {"refused 60093", 2, int(RC_WRONG_PASSWORD), false, false, false, LoginCause::PairRefused},
            {"refused without a code", 2, 0, false, false, false, LoginCause::Refused},
            {"locked out 60094", 2, int(RC_LOCKED), true, false, false, LoginCause::LockedOut},
            {"locked out while the list cannot be saved", 2, int(RC_LOCKED), true, true, false, LoginCause::LockedOut},
            {"held back: the list cannot be saved", 0, 0, true, true, false, LoginCause::ListUnsaved},
            {"the list saved again", 0, 0, true, false, true, LoginCause::None},
            {"typed login accepted while held back", 1, 0, false, true, true, LoginCause::None},
        };
        for (const auto &s : states) {
            for (bool op : {true, false}) {
                QTest::addRow("%s, %s", s.name, op ? "operator's paths" : "unattended paths")
                    << s.state << s.refusal << s.fromFile << s.unsaved << op << s.send << (op && !s.send) << s.cause;
            }
        }
    }
    void decisionTable()
    {
        QFETCH(int, state);
        QFETCH(int, refusal);
        QFETCH(bool, pairFromFile);
        QFETCH(bool, listUnsaved);
        QFETCH(bool, operatorPaths);
        QFETCH(bool, send);
        QFETCH(bool, offer);
        QFETCH(LoginCause, cause);
        const ADDED_DEVICE_S sw = record(state, refusal, pairFromFile);
        for (Path path : operatorPaths ? kOperatorPaths : kUnattendedPaths) {
            const CDeviceManage::LoginDecision d = CDeviceManage::decideLogin(sw, listUnsaved, path);
            const QByteArray at = "path " + QByteArray::number(int(path));
            QVERIFY2(d.sendStored == send, at.constData());
            QVERIFY2(d.offerLogin == offer, at.constData());
            QVERIFY2(d.cause == cause, at.constData());
        }
    }

    // A request that meets "not logged in" logs in with the caller's copy of the pair: not where the
    // manager holds that pair back (the copy was taken before the refusal), whatever the cause. A pair
    // the operator typed is not the stored one and goes.
    void requestReloginAsksTheDecision_data()
    {
        QTest::addColumn<int>("code");
        QTest::newRow("refused 60093") << int(RC_WRONG_PASSWORD);
        QTest::newRow("locked out 60094") << int(RC_LOCKED);
    }
    void requestReloginAsksTheDecision()
    {
        QFETCH(int, code);
        holdRefused(code);
        // A window's copy from before the refusal: its nonce is one the switch issued, so the switch
        // reads the request and answers that it needs a login.
        SW_AUTH_INFO_S copy = listed().auth;
        copy.loginState = 1;
        SW_SYSTEM_INFO_S info;
        QCOMPARE(getSwitchInfo(kIp, copy, &info), int(RC_LOGIN_HELD));
        QVERIFY(m_fake.requestsTo("System/Login").empty());
        QCOMPARE(m_fake.refusals(), size_t(0));
        QCOMPARE(listed().auth.loginState, 2);
        QCOMPARE(listed().auth.refusal, code);

        // What the operator types is no stored pair: its login goes out.
        m_fake.setPassword("typed");
        SW_AUTH_INFO_S typed = copy;
        typed.password = md5Hex("typed");
        QCOMPARE(getSwitchInfo(kIp, typed, &info), 0);
        QCOMPARE(m_fake.requestsTo("System/Login").size(), size_t(1));
    }

    // The refresh of a held switch sends nothing, whoever asks it (a row, the Users page), and gives the
    // entry back as it is; a typed login clears the hold, and the refresh then goes out.
    void refreshDeviceRefusesAHeldPair()
    {
        holdRefused(RC_LOCKED);
        ADDED_DEVICE_S out;
        QCOMPARE(manager()->refreshDevice(kIp, &out), int(RC_LOGIN_HELD));
        QCOMPARE(out.auth.loginState, 2);
        QCOMPARE(out.auth.refusal, int(RC_LOCKED));
        QVERIFY(m_fake.requests().empty());

        QCOMPARE(manager()->reloginDevice(kIp, "admin", md5Hex("admin")), 0);
        m_fake.clearRequests();
        QCOMPARE(manager()->refreshDevice(kIp, &out), 0);
        QCOMPARE(out.auth.loginState, 1);
        QVERIFY(!m_fake.requests().empty());
    }

    // A refusal of the stored pair met by a window, told the manager as it met it or handed back as the
    // window closes: kept with its own cause (a code other than 60093 and 60094 is none), and saved so
    // that the next start holds it too.
    void refusalKeptWithItsCause_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("handedBack");
        QTest::addColumn<LoginCause>("cause");
        QTest::addColumn<int>("saved"); // the entry's "refused" key in localconf.ini
        QTest::newRow("60093") << int(RC_WRONG_PASSWORD) << false << LoginCause::PairRefused << int(RC_WRONG_PASSWORD);
        QTest::newRow("60094") << int(RC_LOCKED) << false << LoginCause::LockedOut << int(RC_LOCKED);
        QTest::newRow("60092") << int(RC_NOT_LOGGED_IN) << false << LoginCause::Refused << -1;
        QTest::newRow("60098 handed back") << int(RC_STALE_NONCE) << true << LoginCause::Refused << -1;
    }
    void refusalKeptWithItsCause()
    {
        QFETCH(int, code);
        QFETCH(bool, handedBack);
        QFETCH(LoginCause, cause);
        QFETCH(int, saved);
        holdRefused(RC_WRONG_PASSWORD);
        QCOMPARE(manager()->reloginDevice(kIp, "admin", md5Hex("admin")), 0);
        QCOMPARE(listed().auth.loginState, 1);
        SW_AUTH_INFO_S refused = freshAuth();
        if (handedBack) {
            refused.loginState = 2;
            refused.refusal = 0;
            QCOMPARE(manager()->handBackAuth(kIp, refused, true), 0);
        } else {
            QCOMPARE(manager()->credentialsRefused(kIp, refused, code, nullptr), 0);
        }
        QCOMPARE(listed().auth.loginState, 2);
        QCOMPARE(manager()->loginDecision(kIp, Path::Pass).cause, cause);
        QSettings ini(CLocalConfig::getInstance()->localConfPath(), QSettings::IniFormat);
        QCOMPARE(ini.beginReadArray("SwList"), 1);
        ini.setArrayIndex(0);
        QCOMPARE(ini.value("refused").toInt(), saved);
    }

    // A Refresh whose login the switch refuses with any code but 60093 and 60094 (a re-call code answered
    // again, or one the client does not know) holds the pair as refused without a code, and saves it so
    // that the next start holds it too.
    void refreshKeepsARefusalWithoutACode_data()
    {
        QTest::addColumn<int>("code"); // what the switch answers the wrong pair with
        QTest::newRow("60092") << int(RC_NOT_LOGGED_IN);
        QTest::newRow("60097") << int(RC_CHALLENGE);
        QTest::newRow("60098") << int(RC_STALE_NONCE);
        QTest::newRow("a code the client does not know") << 60123;
    }
    void refreshKeepsARefusalWithoutACode()
    {
        QFETCH(int, code);
        loggedIn();
        m_fake.setPassword("changed");
        m_fake.editState([code](FakeSwitchState &s) { s.wrongPairCode = code; });
        m_fake.logoutAll();
        ADDED_DEVICE_S out;
        const int r = manager()->refreshDevice(kIp, &out);
        m_fake.editState([](FakeSwitchState &s) { s.wrongPairCode = 60093; });
        QVERIFY(r != 0);
        QVERIFY(m_fake.refusals() >= 1);
        QCOMPARE(out.auth.loginState, 2);
        QCOMPARE(out.auth.refusal, 0);
        QCOMPARE(manager()->loginDecision(kIp, Path::Pass).cause, LoginCause::Refused);
        QCOMPARE(savedMark(), -1);
    }

    // A window's request meets "not logged in", and the switch refuses its login with a code the client
    // does not know: the window's record comes back refused, and told to the manager (as the window does
    // with a result that refuses the pair) or handed back as the window closes, it holds the pair (without
    // a code), so that no pass sends it again. A lock-out is held as one. A login that meets no answer, or
    // a reply without a code that is no 401, refuses nothing: the window is told a failure, the manager
    // holds nothing and a later pass tries again.
    void windowReloginRefusedWithAnyCode_data()
    {
        QTest::addColumn<int>("login");    // the login's answer: a code, or -1 dropped, or an HTTP status with a page
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("state");    // the window's record afterwards
        QTest::addColumn<LoginCause>("cause"); // the manager's afterwards
        QTest::addColumn<int>("saved");
        QTest::newRow("a code the client does not know") << 60123 << int(RC_REFUSED) << 2 << LoginCause::Refused << -1;
        QTest::newRow("a lock-out") << int(RC_LOCKED) << int(RC_LOCKED) << 2 << LoginCause::LockedOut
                                    << int(RC_LOCKED);
        QTest::newRow("no answer") << -1 << int(RC_NETWORK) << 0 << LoginCause::None << 0;
        QTest::newRow("a page with 200") << 200 << int(RC_CLIENT) << 0 << LoginCause::None << 0;
        QTest::newRow("a page with 500") << 500 << int(RC_CLIENT) << 0 << LoginCause::None << 0;
    }
    void windowReloginRefusedWithAnyCode()
    {
        QFETCH(int, login);
        QFETCH(int, result);
        QFETCH(int, state);
        QFETCH(LoginCause, cause);
        QFETCH(int, saved);
        loggedIn();
        // The window's copy, taken when it opened.
        SW_AUTH_INFO_S copy = listed().auth;
        FakeReply notLoggedIn = FakeReply::withCode(RC_NOT_LOGGED_IN, true);
        notLoggedIn.beforeAuth = true;
        m_fake.script("System/SystemInfo", notLoggedIn);
        FakeReply answer = login == -1 ? FakeReply::drop()
            : login < 1000             ? FakeReply::raw("<html><body>busy</body></html>", unsigned(login))
                                       : FakeReply::withCode(login, true);
        if (login >= 1000)
            answer.httpStatus = 401;
        answer.beforeAuth = true;
        m_fake.script("System/Login", answer);
        // libcurl sends once more on a fresh connection when a reused one closes without a reply.
        if (login == -1)
            m_fake.script("System/Login", answer);
        SW_SYSTEM_INFO_S info;
        const int got = getSwitchInfo(kIp, copy, &info);
        QCOMPARE(got, result);
        QCOMPARE(copy.loginState, state);
        if (login != -1)
            QCOMPARE(m_fake.requestsTo("System/Login").size(), size_t(1));
        // Told to the manager at once where it refuses the pair, as a window tells it; the window then
        // takes the manager's record, and hands that back as it closes.
        if (refusesPair(got, copy.loginState))
            QCOMPARE(manager()->credentialsRefused(kIp, copy, got, &copy), 0);
        QCOMPARE(manager()->handBackAuth(kIp, copy, true), 0);
        QCOMPARE(listed().auth.loginState, state);
        QCOMPARE(manager()->loginDecision(kIp, Path::Pass).cause, cause);
        QCOMPARE(savedMark(), saved);
        m_fake.clearScripts();
        m_fake.clearRequests();
        manager()->deviceStatusAging();
        QCOMPARE(m_fake.requests().empty(), state == 2);
    }

    // The switch whose pair is held is replaced by another device at its address, which takes the pair
    // the operator types: the entry stays as it was (pair, hold, session, saved mark), so no pass logs in
    // to that device with the typed pair.
    void typedLoginMeetingAnotherDeviceStoresNothing()
    {
        holdRefused(RC_WRONG_PASSWORD);
        const ADDED_DEVICE_S before = listed();
        QCOMPARE(savedMark(), int(RC_WRONG_PASSWORD));
        m_fake.editState([](FakeSwitchState &s) { s.mac = "02:00:00:00:00:99"; });
        m_fake.setPassword("admin123");
        auto restore = qScopeGuard([this] {
            m_fake.editState([](FakeSwitchState &s) { s.mac = "02:00:00:00:00:41"; });
            m_fake.setPassword("admin");
        });

        QCOMPARE(manager()->reloginDevice(kIp, "admin", md5Hex("admin123")), int(RC_OTHER_MAC));
        QVERIFY(!m_fake.requestsTo("System/Login").empty());
        const ADDED_DEVICE_S after = listed();
        QCOMPARE(after.auth.username, before.auth.username);
        QCOMPARE(after.auth.password, before.auth.password);
        QCOMPARE(after.auth.nonce, before.auth.nonce);
        QCOMPARE(after.auth.loginState, 2);
        QCOMPARE(after.auth.refusal, int(RC_WRONG_PASSWORD));
        QCOMPARE(after.pairFromFile, before.pairFromFile);
        QCOMPARE(after.dev.mac, before.dev.mac);
        QCOMPARE(savedMark(), int(RC_WRONG_PASSWORD));
        m_fake.clearRequests();
        manager()->deviceStatusAging();
        QVERIFY(m_fake.requestsTo("System/Login").empty());
    }

    // The manager's own read after a login the switch accepted meets a refusal of the pair (HTTP 401 with
    // 60093, a lock-out, a re-login within the read refused): the switch is held as a refused login holds
    // it, saved, and no pass sends the pair again. A typed pair that differs from the stored one says
    // nothing of it, and is not stored; another device at the address leaves the switch offline.
    void managersReadKeepsARefusal_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("reply"); // what the read meets
        QTest::addColumn<int>("state");     // the manager's afterwards
        QTest::addColumn<int>("refusal");
        QTest::addColumn<int>("saved");     // the entry's "refused" key (0: none)
        const int pw = RC_WRONG_PASSWORD;
        QTest::newRow("refresh, 401 with 60093") << "refresh" << "401" << 2 << pw << pw;
        QTest::newRow("refresh, a lock-out") << "refresh" << "locked" << 2 << int(RC_LOCKED) << int(RC_LOCKED);
        QTest::newRow("refresh, another device") << "refresh" << "other mac" << 0 << 0 << 0;
        QTest::newRow("status pass of an offline switch") << "pass" << "401" << 2 << pw << pw;
        QTest::newRow("add of a listed offline switch") << "add" << "401" << 2 << pw << pw;
        QTest::newRow("re-login, stored pair typed") << "relogin" << "401" << 2 << pw << pw;
        QTest::newRow("re-login, another pair typed") << "relogin typed" << "401" << 1 << 0 << 0;
        QTest::newRow("linked devices, the re-login's own code") << "linked" << "relogin refused" << 2 << pw << pw;
    }
    void managersReadKeepsARefusal()
    {
        QFETCH(QString, path);
        QFETCH(QString, reply);
        QFETCH(int, state);
        QFETCH(int, refusal);
        QFETCH(int, saved);
        loggedIn();
        if (path == "pass" || path == "add") {
            SW_AUTH_INFO_S offline = listed().auth;
            offline.loginState = 0;
            QCOMPARE(manager()->updateDeviceAuth(kIp, offline), 0);
        }
        auto scripted = [](FakeReply r) {
            r.beforeAuth = true;
            return r;
        };
        if (reply == "401") {
            FakeReply refused = FakeReply::withCode(RC_WRONG_PASSWORD);
            refused.httpStatus = 401;
            m_fake.script("System/SystemInfo", scripted(refused));
        } else if (reply == "locked") {
            m_fake.script("System/SystemInfo", scripted(FakeReply::withCode(RC_LOCKED)));
        } else if (reply == "other mac") {
            m_fake.editState([](FakeSwitchState &s) { s.mac = "02:00:00:00:00:99"; });
        } else {
            // The read needs a login, whose challenged second reply carries 60093 in an envelope the
            // reader cannot take whole: the request ends as a refusal without a code, the login read
            // the code.
            m_fake.script("Device/OnvifDeviceInfo", scripted(FakeReply::withCode(RC_NOT_LOGGED_IN, true)));
            m_fake.script("System/Login", scripted(FakeReply::withCode(RC_CHALLENGE, true)));
            m_fake.script("System/Login", scripted(FakeReply::raw(R"({"Response":{"ResponseCode":60093}})", 401)));
        }
        ADDED_DEVICE_S out;
        std::vector<ONVIF_DEVICE_INFO_S> linked;
        if (path == "refresh")
            QVERIFY(manager()->refreshDevice(kIp, &out) != 0);
        if (path == "pass")
            manager()->deviceStatusAging();
        if (path == "add") {
            ADDED_DEVICE_S d;
            d.dev.ip = kIp;
            d.auth = freshAuth();
            QCOMPARE(manager()->addDevice(d), int(RC_ALREADY_ADDED));
        }
        if (path == "relogin")
            QVERIFY(manager()->reloginDevice(kIp, "admin", md5Hex("admin")) != 0);
        if (path == "relogin typed") {
            m_fake.setPassword("typed");
            QVERIFY(manager()->reloginDevice(kIp, "admin", md5Hex("typed")) != 0);
        }
        if (path == "linked")
            QVERIFY(manager()->getOnvifDevices(kIp, linked) != 0);
        m_fake.editState([](FakeSwitchState &s) { s.mac = "02:00:00:00:00:41"; });
        m_fake.clearScripts();
        QCOMPARE(listed().auth.loginState, state);
        QCOMPARE(listed().auth.refusal, refusal);
        QCOMPARE(listed().auth.password, md5Hex("admin"));
        QCOMPARE(savedMark(), saved);
        if (state != 2)
            return;
        m_fake.clearRequests();
        manager()->deviceStatusAging();
        QVERIFY(m_fake.requests().empty());
    }

    // A window hands back what it saw of a pair the manager holds as refused (its record from before
    // the refusal, an offline read): the hold stays, with its code. A refusal it met is kept with its own.
    void handBackKeepsTheHold_data()
    {
        QTest::addColumn<int>("handedState");
        QTest::addColumn<int>("handedRefusal");
        QTest::addColumn<int>("refusal"); // the manager's afterwards
        QTest::newRow("a record from before the refusal") << 1 << 0 << int(RC_WRONG_PASSWORD);
        QTest::newRow("an offline read") << 0 << 0 << int(RC_WRONG_PASSWORD);
        QTest::newRow("a lock-out the window met") << 2 << int(RC_LOCKED) << int(RC_LOCKED);
    }
    void handBackKeepsTheHold()
    {
        QFETCH(int, handedState);
        QFETCH(int, handedRefusal);
        QFETCH(int, refusal);
        holdRefused(RC_WRONG_PASSWORD);
        SW_AUTH_INFO_S handed = freshAuth();
        handed.loginState = handedState;
        handed.refusal = handedRefusal;
        QCOMPARE(manager()->handBackAuth(kIp, handed, true), 0);
        QCOMPARE(listed().auth.loginState, 2);
        QCOMPARE(listed().auth.refusal, refusal);
        // Nothing the status pass would send.
        manager()->deviceStatusAging();
        QVERIFY(m_fake.requests().empty());
    }
};

QTEST_GUILESS_MAIN(TestLoginDecision)
#include "tst_logindecision.moc"
