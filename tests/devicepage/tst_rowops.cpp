// The device table's row operations against fake switches in the test's own network namespace: refresh
// with its messages and the re-login it leads to, the re-login dialog itself, the edit page (kind 0 of
// the common dialog) with its checks and the request the switch receives, and the web button's offline
// warning.
#include "common/identitytext.h"
#include "common/poolwork.h"
#include "common/tablehelper.h"
#include "core/localconfig.h"
#include "core/resultcode.h"
#include "core/transferabort.h"
#include "devicepage/commondlg.h"
#include "devicepage/devicetable.h"
#include "devicepage/loginswdlg.h"
#include "devicepage/onlinedevdlg.h"
#include "platform/clock.h"
#include "common/waiting.h"
#include "swconfig/configdlg.h"
#include "swconfig/userconfdlg.h"

#include "dialogtest.h"
#include "swconfig/configdlgfixture.h"
#include "support/capturelog.h"
#include "support/msgboxanswerer.h"
#include "support/scopedenglish.h"
#include "support/switchrig.h"
#include "support/windowtexts.h"
#include "support/whenmodal.h"

#include <QApplication>
#include <QCheckBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTableWidget>
#include <QScopeGuard>
#include <QTimer>
#include <QToolTip>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

void zarnInitResources();

using namespace dialogtest;

namespace {

constexpr int kStateColumn = 6;
constexpr int kOperationsColumn = 7;

QString qip(int n)
{
    return QString::fromStdString(SwitchRig::ip(n));
}

// A device announcing mac at ip, last heard at seen (the aging pass drops it 31 s after).
void found(const std::string &mac, const std::string &ip, int64_t seen)
{
    DISCOVERED_DEVICE_S d(mac, ip, "SN-" + mac.substr(12), "ZS-8");
    d.name = "found-" + mac.substr(15);
    d.lastSeen = seen;
    CDeviceManage::getInstance()->newDeviceFound(d);
}

int64_t farFuture()
{
    return int64_t(1) << 40;
}

// Switch n off the managed list and nothing found on the network, whatever a case before left.
void forgetSwitch(int n)
{
    CDeviceManage::getInstance()->deleteDevice(SwitchRig::ip(n));
    platform::setNowSecondsFunction(&farFuture);
    CDeviceManage::getInstance()->deviceAging();
    platform::setNowSecondsFunction(nullptr);
}

// Whether the found list holds mac, and its added flag.
bool foundAdded(const std::string &mac, int *added)
{
    std::vector<DISCOVERED_DEVICE_S> list;
    CDeviceManage::getInstance()->getDiscoveredDevices(list);
    for (const DISCOVERED_DEVICE_S &d : list) {
        if (d.mac == mac) {
            *added = d.added;
            return true;
        }
    }
    return false;
}

// Nothing found on the network any more, whatever a case before announced; the managed list stays.
void forgetFound()
{
    platform::setNowSecondsFunction(&farFuture);
    CDeviceManage::getInstance()->deviceAging();
    platform::setNowSecondsFunction(nullptr);
}

// The found list's record of mac (a default one where it holds none).
DISCOVERED_DEVICE_S foundRecord(const std::string &mac)
{
    std::vector<DISCOVERED_DEVICE_S> list;
    CDeviceManage::getInstance()->getDiscoveredDevices(list);
    for (const DISCOVERED_DEVICE_S &d : list) {
        if (d.mac == mac)
            return d;
    }
    return DISCOVERED_DEVICE_S();
}

// The add page of found rows, as the devices-found dialog opens it for a row or a selection, with
// admin/admin and OK; returns when the page has closed.
void addRows(const QList<DISCOVERED_DEVICE_S> &rows)
{
    auto *page = new CCommonDlg(3, QString());
    for (const DISCOVERED_DEVICE_S &row : rows)
        page->m_ipList.append(QString::fromStdString(row.ip));
    page->setDeviceList(rows);
    page->initAddDevPage();
    whenModal<CCommonDlg>([](CCommonDlg *shown) {
        edit(shown, "m_edit6")->setText("admin");
        edit(shown, "m_edit7")->setText("admin");
        clickOk(shown);
        QTimer::singleShot(20000, shown, [shown] { shown->reject(); });
    });
    page->exec();
}

void addFoundRows(const std::vector<std::string> &macs)
{
    QList<DISCOVERED_DEVICE_S> rows;
    for (const std::string &mac : macs)
        rows.append(foundRecord(mac));
    addRows(rows);
}

// Adds the device of mac's row in the devices-found dialog as the operator would: its add button, the
// add page with admin/admin, OK; returns when the add page has closed.
void addFromRow(COnlinedevDlg *dlg, const std::string &mac)
{
    dlg->onTimerExec();
    QToolButton *add = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (QToolButton *b : dlg->findChildren<QToolButton *>()) {
                if (b->property("mac").toString() == QString::fromStdString(mac) && b->toolTip() == "添加设备")
                    add = b;
            }
            return add != nullptr;
        }(),
        5000);
    bool filled = false;
    whenModal<CCommonDlg>([&filled, mac](CCommonDlg *page) {
        filled = true;
        QCOMPARE(page->kind(), 3);
        QVERIFY(!edit(page, "m_edit2")->isEnabled());
        edit(page, "m_edit6")->setText("admin");
        edit(page, "m_edit7")->setText("admin");
        clickOk(page);
        // A page the add left open (a case gone wrong) is not waited for.
        QTimer::singleShot(20000, page, [page] { page->reject(); });
    });
    add->click();
    QVERIFY(filled);
}

// What a box said and how wide it was made.
struct Box
{
    int type;
    QString title;
    QString text;
    int width;
};

// Answers every CMsgBox with answer (or answers in turn) and keeps what each one said, widths included.
class BoxLog
{
public:
    explicit BoxLog(QList<int> answers = {QDialog::Accepted})
        : m_answers(std::move(answers))
    {
        m_previous = CMsgBox::setExecInterceptor([this](CMsgBox &box) {
            m_boxes.append({box.type(), box.title(), box.text(), box.minimumWidth()});
            if (m_whileShown)
                m_whileShown();
            if (!m_shotName.isEmpty()) {
                box.show();
                saveArtifact(&box, m_shotName);
                box.hide();
                m_shotName.clear();
            }
            return m_answers.size() > 1 ? m_answers.takeFirst() : m_answers.first();
        });
    }
    ~BoxLog() { CMsgBox::setExecInterceptor(m_previous); }
    const QList<Box> &boxes() const { return m_boxes; }
    // The next box is shown and saved as a picture under that name before it is answered.
    void shootNext(const QString &name) { m_shotName = name; }
    // Runs while each box is up, before it is answered.
    void whileShown(std::function<void()> look) { m_whileShown = std::move(look); }
    QStringList texts() const
    {
        QStringList out;
        for (const Box &b : m_boxes)
            out << b.text;
        return out;
    }

private:
    QList<int> m_answers;
    QList<Box> m_boxes;
    CMsgBox::ExecInterceptor m_previous;
    QString m_shotName;
    std::function<void()> m_whileShown;
};

// The process log while it lives (installed as gLogger): a line holding `marker` throws, as a log that
// cannot be written might. What it throws is of no standard type, so no layer below the task that
// catches the standard ones turns it into a result code: the task itself ends with it.
class ThrowingLog : public logger_iface
{
public:
    struct LogFault
    {
    };

    explicit ThrowingLog(std::string marker)
        : m_marker(std::move(marker))
    {
        m_previous = gLogger;
        gLogger = this;
    }
    ~ThrowingLog() override { gLogger = m_previous; }
    ThrowingLog(const ThrowingLog &) = delete;
    ThrowingLog &operator=(const ThrowingLog &) = delete;
    bool thrown() const { return m_thrown; }

    void init() override {}
    void stop() override {}
    void set_level(int) override {}
    int get_level() override { return 0; }
    void debug(const std::string &line) override { check(line); }
    void info(const std::string &line) override { check(line); }
    void warn(const std::string &line) override { check(line); }
    void error(const std::string &line) override { check(line); }
    void critical(const std::string &line) override { check(line); }

private:
    void check(const std::string &line)
    {
        if (line.find(m_marker) == std::string::npos)
            return;
        m_thrown = true;
        throw LogFault{};
    }

    std::string m_marker;
    std::atomic<bool> m_thrown{false};
    logger_iface *m_previous = nullptr;
};


} // namespace

class TestRowOps : public QObject
{
    Q_OBJECT
    SwitchRig m_rig;
    std::unique_ptr<CDeviceTable> m_page;
    CDeviceTable::BuiltHook m_previousHook;

    std::shared_ptr<CDeviceManage> manager() { return CDeviceManage::getInstance(); }

    ADDED_DEVICE_S record(int n)
    {
        ADDED_DEVICE_S d;
        manager()->findAddedDevice(SwitchRig::ip(n), &d);
        return d;
    }
    void setState(int n, int state)
    {
        ADDED_DEVICE_S d = record(n);
        d.auth.loginState = state;
        QCOMPARE(manager()->updateDeviceAuth(SwitchRig::ip(n), d.auth), 0);
    }
    // Back to a listed, logged-in switch n answering admin/admin as itself.
    void reset(int n)
    {
        FakeSwitch &f = m_rig.fake(n);
        f.clearScripts();
        f.editState([n](FakeSwitchState &s) {
            s.ip = SwitchRig::ip(n);
            s.mac = SwitchRig::mac(n);
            s.netMask = "255.0.0.0";
            s.gateWay = "127.0.0.1";
            s.isDhcp = 0;
            s.isDns = 0;
            s.dns.clear();
            s.productModel = FakeSwitchState().productModel;
            s.systemSn = FakeSwitchState().systemSn;
            s.wrongPairCode = FakeSwitchState().wrongPairCode;
        });
        f.setUser("admin");
        f.setPassword("admin");
        f.unlockAll();
        f.clearRequests();
        if (record(n).dev.ip.empty())
            QCOMPARE(SwitchRig::manage(n), 0);
        QCOMPARE(manager()->reloginDevice(SwitchRig::ip(n), "admin", md5Hex("admin")), 0);
        f.clearRequests();
    }

    // Switch n as the saved list holds it (an empty address where it holds none).
    static ADDED_DEVICE_S saved(int n)
    {
        std::vector<ADDED_DEVICE_S> list;
        CLocalConfig::getInstance()->loadSwList(list);
        const auto entry = std::find_if(list.begin(), list.end(),
                                        [n](const ADDED_DEVICE_S &d) { return d.dev.ip == SwitchRig::ip(n); });
        return entry != list.end() ? *entry : ADDED_DEVICE_S();
    }

    int row(int n) { return m_page->rowOfIp(qip(n)); }
    QLabel *stateLabel(int n)
    {
        QWidget *cell = m_page->table()->cellWidget(row(n), kStateColumn);
        return cell ? cell->findChild<QLabel *>("online_lbl") : nullptr;
    }
    QString stateText(int n)
    {
        QLabel *label = stateLabel(n);
        return label ? label->text() : QString();
    }
    QString stateTip(int n)
    {
        QLabel *label = stateLabel(n);
        return label ? label->toolTip() : QString("no label");
    }
    // The device manager holds switch n in state with refusal, as a refused login leaves it.
    void hold(int n, int state, int refusal)
    {
        ADDED_DEVICE_S d = record(n);
        d.auth.loginState = state;
        d.auth.refusal = refusal;
        QCOMPARE(manager()->updateDeviceAuth(SwitchRig::ip(n), d.auth), 0);
    }
    QToolButton *rowButton(int n, const char *name)
    {
        QWidget *cell = m_page->table()->cellWidget(row(n), kOperationsColumn);
        return cell ? cell->findChild<QToolButton *>(name) : nullptr;
    }
    // Clicks the row's refresh button and waits until the refresh and whatever it opened are over.
    void refresh(int n)
    {
        QToolButton *button = rowButton(n, "flushBtn");
        QVERIFY(button && button->isEnabled());
        button->click();
        QTRY_VERIFY_WITH_TIMEOUT(!m_page->findChild<QDialog *>(), 20000);
    }

    // When the login dialog comes up, notes what the switch has received by then and logs in as the
    // operator would, with admin and `password`.
    struct LoginSeen
    {
        bool asked = false;
        size_t requestsBefore = 99;
    };
    static void logInWhenAsked(FakeSwitch &sw, const QString &password, LoginSeen &seen)
    {
        whenModal<CLoginSwDlg>([&sw, password, &seen](CLoginSwDlg *login) {
            seen.asked = true;
            seen.requestsBefore = sw.requests().size();
            edit(login, "m_userEdit")->setText("admin");
            edit(login, "m_passwdEdit")->setText(password);
            clickOk(login);
        });
    }

    // The edit page of switch n as the network button opens it, shown but not run.
    CCommonDlg *editPage(int n)
    {
        auto *dlg = new CCommonDlg(0, qip(n));
        dlg->setEditDevInfo(record(n));
        dlg->show();
        return dlg;
    }
    // An edit typed into dlg: the name edge-26 or the gateway 127.0.0.2 where change names one, and the
    // pair admin/password.
    static void typeEdit(CCommonDlg *dlg, const QString &change, const QString &password)
    {
        if (change == "name")
            edit(dlg, "m_edit1")->setText("edge-26");
        if (change == "gateway")
            edit(dlg, "m_edit4")->setText("127.0.0.2");
        edit(dlg, "m_edit6")->setText("admin");
        edit(dlg, "m_edit7")->setText(password);
    }
    // The last part of each path sw was asked for, in order.
    static QStringList requestedPaths(FakeSwitch &sw)
    {
        QStringList paths;
        for (const FakeRequest &r : sw.requests())
            paths << QString::fromStdString(r.target).section('/', -1);
        return paths;
    }

private Q_SLOTS:
    void initTestCase()
    {
        zarnInitResources();
        QVERIFY(m_rig.setUp());
        for (int n : {21, 22, 23, 24, 25, 26, 27}) {
            m_rig.startSwitch(n, [](FakeSwitchState &s) {
                s.netMask = "255.0.0.0";
                s.gateWay = "127.0.0.1";
            });
            QCOMPARE(SwitchRig::manage(n), 0);
        }
        // Switch 27 is managed, then goes silent for good.
        m_rig.fake(27).stop();
        // Switch 28 is not managed: the adds from the devices-found dialog list it.
        m_rig.startSwitch(28, [](FakeSwitchState &s) {
            s.netMask = "255.0.0.0";
            s.gateWay = "127.0.0.1";
        });
        // Switch 29 is switched off until a case adds it.
        m_rig.startSwitch(29).stop();
        m_previousHook = CDeviceTable::setOperationBuiltHook({});
        expectPictures({":/res/images/close_dlg.png"});
    }

    void cleanupTestCase()
    {
        m_page.reset();
        CDeviceTable::setOperationBuiltHook(m_previousHook);
    }

    void init()
    {
        for (int n : {21, 22, 23, 24, 25, 26})
            reset(n);
        m_page.reset(new CDeviceTable);
        m_page->resize(1400, 600);
        m_page->show();
        QCOMPARE(m_page->updateTable(), 0);
    }
    void cleanup()
    {
        // A case that played the quit leaves the client going on, whatever it checked.
        transferabort::resetApplicationAbort();
        m_page.reset();
    }

    void rowButtonsOfThisIssueAreBuilt()
    {
        QVERIFY(CDeviceTable::operationBuilt(CDeviceTable::Operation::WebInterface));
        QVERIFY(CDeviceTable::operationBuilt(CDeviceTable::Operation::Network));
        QVERIFY(CDeviceTable::operationBuilt(CDeviceTable::Operation::Refresh));
        QVERIFY(rowButton(21, "detailBtn")->isEnabled());
        QVERIFY(rowButton(21, "modifyBtn")->isEnabled());
        QVERIFY(rowButton(21, "flushBtn")->isEnabled());
    }

    // Each result of the refresh: its message (or none), the box's width, and the row's state after.
    void refreshResults_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width"); // 0: the box's own
        QTest::addColumn<QString>("state");
        QTest::newRow("0 logged in") << 21 << "" << -1 << "" << 0 << "在线";
        QTest::newRow("60005 silent switch") << 27 << "" << 2 << "网络错误，请检查交换机网络！" << 400 << "离线";
        QTest::newRow("60502 another device") << 22 << "other mac" << 2
                                              << "网络中可能存在相同IP地址的交换机。可先在发现列表中为该设备设置其他IP地址。"
                                              << 450 << "离线";
        QTest::newRow("60094 locked, Cancel") << 23 << "locked" << 0
                                              << "127.0.0.23 已锁定本机的登录。锁定解除后才能登录。现在登录吗？" << 0 << "离线";
        QTest::newRow("60093 wrong password, Cancel")
            << 24 << "password" << 0 << "127.0.0.24 拒绝了保存的用户名或密码（密码可能已在别处修改）。现在登录吗？" << 0
            << "离线";
        QTest::newRow("60001 login answer unreadable, Cancel") << 24 << "garbled" << 0
                                                               << "设备已离线，用户名密码或错误！要重新登陆吗？" << 0
                                                               << "离线";
    }
    void refreshResults()
    {
        QFETCH(int, n);
        QFETCH(QString, failure);
        QFETCH(int, type);
        QFETCH(QString, text);
        QFETCH(int, width);
        QFETCH(QString, state);
        if (failure == "other mac")
            m_rig.fake(n).editState([](FakeSwitchState &s) { s.mac = "02:00:00:00:99:99"; });
        else if (failure == "locked")
            m_rig.fake(n).script("System/Login", [] {
                FakeReply r = FakeReply::withCode(RC_LOCKED);
                r.beforeAuth = true;
                return r;
            }());
        else if (failure == "password")
            m_rig.fake(n).setPassword("changed");
        else if (failure == "garbled")
            m_rig.fake(n).script("System/Login", [] {
                FakeReply r = FakeReply::raw("{\"Response\":");
                r.beforeAuth = true;
                return r;
            }());
        m_page->updateTable();
        BoxLog boxes({QDialog::Rejected});
        // Whatever a box asks, the row behind it already shows what the refresh left.
        QStringList shownBehind;
        boxes.whileShown([&] { shownBehind << stateText(n); });
        refresh(n);
        for (const QString &shown : shownBehind)
            QCOMPARE(shown, state);
        if (type < 0) {
            QVERIFY(boxes.boxes().isEmpty());
        } else {
            QCOMPARE(boxes.boxes().size(), 1);
            QCOMPARE(boxes.boxes().at(0).type, type);
            QCOMPARE(boxes.boxes().at(0).title, QString("警告"));
            QCOMPARE(boxes.boxes().at(0).text, text);
            if (width != 0)
                QCOMPARE(boxes.boxes().at(0).width, width);
        }
        QCOMPARE(stateText(n), state);
        QCOMPARE(rowButton(n, "detailBtn")->isEnabled(), state == "在线");
        // Nothing but the question leads to the login dialog, and Cancel does not open it.
        QVERIFY(!qobject_cast<CLoginSwDlg *>(QApplication::activeModalWidget()));
    }

    // A refresh that breaks off in the client (here the log refuses a line the login writes) is told
    // with the failure toast: nothing asks for credentials the switch never refused.
    void refreshThatThrows()
    {
        QCOMPARE(stateText(21), QString("在线"));
        // The login's first request meets a retired nonce, and the line that says so throws.
        m_rig.fake(21).renewNonce();
        ThrowingLog log("login failed (first)");
        BoxLog boxes({QDialog::Rejected});
        const QList<QWidget *> before = QApplication::topLevelWidgets();
        refresh(21);
        QVERIFY(log.thrown());
        QVERIFY2(boxes.boxes().isEmpty(), qPrintable(boxes.texts().join('|')));
        QVERIFY(!qobject_cast<CLoginSwDlg *>(QApplication::activeModalWidget()));
        bool toast = false;
        for (QWidget *w : QApplication::topLevelWidgets())
            toast = toast || (w->objectName() == QLatin1String("failureToast") && !before.contains(w));
        QVERIFY(toast);
        QCOMPARE(stateText(21), QString("在线"));
    }

    // A wrong password, then OK: the login dialog logs in with what the operator types, and the row
    // shows what the manager then holds, the model and serial number the login read included.
    void refreshLeadsToLogin()
    {
        m_rig.fake(24).setPassword("changed");
        m_rig.fake(24).editState([](FakeSwitchState &s) {
            s.productModel = "ZS-2424";
            s.systemSn = "SN-2424";
        });
        BoxLog boxes;
        bool asked = false;
        whenModal<CLoginSwDlg>([&](CLoginSwDlg *dlg) {
            asked = true;
            edit(dlg, "m_userEdit")->setText("admin");
            edit(dlg, "m_passwdEdit")->setText("changed");
            screenshot(dlg, QStringLiteral("loginswdlg"));
            clickOk(dlg);
        });
        refresh(24);
        QVERIFY(asked);
        QCOMPARE(boxes.texts(), QStringList{"127.0.0.24 拒绝了保存的用户名或密码（密码可能已在别处修改）。现在登录吗？"});
        QCOMPARE(stateText(24), QString("在线"));
        QCOMPARE(record(24).auth.password, md5Hex("changed"));
        QCOMPARE(record(24).auth.loginState, 1);
        QCOMPARE(m_page->table()->item(row(24), 4)->text(), QString("ZS-2424"));
        QCOMPARE(m_page->table()->item(row(24), 5)->text(), QString("SN-2424"));
    }

    // A switch whose credentials were refused (rejected, 2): the refresh asks the question at once and
    // opens the login dialog without sending the refused password first; Cancel sends nothing at all.
    void rejectedSwitchIsAskedFirst_data()
    {
        QTest::addColumn<bool>("answer");
        QTest::newRow("question answered, new password typed") << true;
        QTest::newRow("question cancelled") << false;
    }
    void rejectedSwitchIsAskedFirst()
    {
        QFETCH(bool, answer);
        m_rig.fake(24).setPassword("changed");
        hold(24, 2, int(RC_WRONG_PASSWORD));
        m_page->updateTable();
        m_rig.fake(24).clearRequests();
        BoxLog boxes({answer ? QDialog::Accepted : QDialog::Rejected});
        LoginSeen login;
        // Cancel opens no login dialog: nothing is left waiting for one.
        if (answer)
            logInWhenAsked(m_rig.fake(24), "changed", login);
        refresh(24);
        QCOMPARE(boxes.texts(), QStringList{"127.0.0.24 拒绝了保存的用户名或密码（密码可能已在别处修改）。现在登录吗？"});
        QCOMPARE(login.asked, answer);
        QCOMPARE(m_rig.fake(24).refusals(), size_t(0));
        if (answer) {
            QCOMPARE(login.requestsBefore, size_t(0));
            QCOMPARE(record(24).auth.password, md5Hex("changed"));
            QCOMPARE(record(24).auth.loginState, 1);
            QCOMPARE(stateText(24), QString("在线"));
        } else {
            QVERIFY(m_rig.fake(24).requests().empty());
            QCOMPARE(record(24).auth.loginState, 2);
            QCOMPARE(stateText(24), QString("离线"));
        }
    }

    // An offline switch's chip keeps its word and says why in its tip, when the manager knows more than
    // its silence: from the page's poll, and from the row's own refresh.
    void stateChipTellsTheCause_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("refusal");
        QTest::addColumn<bool>("english");
        QTest::addColumn<QString>("chip");
        QTest::addColumn<QString>("tip");
        QTest::newRow("saved pair refused") << 2 << int(RC_WRONG_PASSWORD) << false << "离线"
                                            << "127.0.0.24 拒绝了保存的用户名或密码。";
        QTest::newRow("saved pair refused, en") << 2 << int(RC_WRONG_PASSWORD) << true << "Offline"
                                                << "127.0.0.24 refused the saved user name or password.";
        QTest::newRow("locked out") << 2 << int(RC_LOCKED) << false << "离线" << "127.0.0.24 已锁定本机的登录。锁定解除后才能登录。";
        QTest::newRow("locked out, en") << 2 << int(RC_LOCKED) << true << "Offline"
                                        << "127.0.0.24 has locked this computer out. A login works only once the switch lifts the lock.";
        QTest::newRow("refused, no code") << 2 << 0 << false << "离线" << "127.0.0.24 拒绝了登录。";
        QTest::newRow("refused, no code, en") << 2 << 0 << true << "Offline" << "127.0.0.24 refused the login.";
        QTest::newRow("silent: no tip") << 0 << 0 << false << "离线" << "";
        QTest::newRow("online: no tip") << 1 << 0 << false << "在线" << "";
        // Met by the status pass: another device (another MAC) takes the pair at the switch's address.
        QTest::newRow("another device answers") << 0 << int(RC_OTHER_MAC) << false << "离线"
                                                << "127.0.0.24 上应答的是另一台设备（MAC 02:00:00:00:99:24）";
        QTest::newRow("another device answers, en") << 0 << int(RC_OTHER_MAC) << true << "Offline"
                                                    << "Another device (MAC 02:00:00:00:99:24) answers at 127.0.0.24";
    }
    void stateChipTellsTheCause()
    {
        QFETCH(int, state);
        QFETCH(int, refusal);
        QFETCH(bool, english);
        QFETCH(QString, chip);
        QFETCH(QString, tip);
        const ScopedEnglish language(english);
        QVERIFY(language.ok());
        // A tip the row had before goes when the cause does.
        hold(24, 2, int(RC_LOCKED));
        m_page->updateTable();
        const bool otherDevice = refusal == int(RC_OTHER_MAC);
        CaptureLog log;
        if (otherDevice) {
            m_rig.fake(24).editState([](FakeSwitchState &s) { s.mac = "02:00:00:00:99:24"; });
            hold(24, 0, 0);
            // Every pass logs in and meets it again; the log says so once.
            for (int pass = 0; pass < 3; ++pass)
                manager()->deviceStatusAging();
            QCOMPARE(log.lines().filter("another device (MAC 02:00:00:00:99:24) answers at").size(), 1);
        } else {
            hold(24, state, refusal);
        }
        m_page->updateTable();
        QCOMPARE(stateText(24), chip);
        QCOMPARE(stateTip(24), tip);
        if (tip.isEmpty())
            return;
        // The tip as the operator sees it (drawn whole at once, not faded in).
        QApplication::setEffectEnabled(Qt::UI_FadeTooltip, false);
        QApplication::setEffectEnabled(Qt::UI_AnimateTooltip, false);
        QToolTip::showText(stateLabel(24)->mapToGlobal(QPoint(4, 4)), tip, stateLabel(24));
        QPointer<QWidget> shown;
        for (QWidget *w : QApplication::topLevelWidgets())
            shown = w->inherits("QTipLabel") && w->isVisible() ? w : shown.data();
        QVERIFY(shown);
        QVERIFY(saveArtifact(shown, QStringLiteral("devicetable-state-tip-") + QTest::currentDataTag()));
        QToolTip::hideText();
        // The refresh of a held switch sends nothing and leaves the chip and its tip as they were; that of
        // a switch whose address another device answers meets it again and says so.
        m_rig.fake(24).clearRequests();
        {
            BoxLog boxes({QDialog::Rejected});
            refresh(24);
            QCOMPARE(boxes.boxes().size(), 1);
            if (otherDevice)
                QCOMPARE(boxes.boxes().at(0).text, otherDeviceAtAddressText());
        }
        QCOMPARE(stateText(24), chip);
        QCOMPARE(stateTip(24), tip);
        QCOMPARE(m_rig.fake(24).requests().empty(), !otherDevice);
        if (!otherDevice)
            return;
        // The listed switch answering there again clears the note: its read is accepted, and the row
        // offline later has no tip of the device met before.
        m_rig.fake(24).editState([](FakeSwitchState &s) { s.mac = SwitchRig::mac(24); });
        refresh(24);
        QCOMPARE(stateText(24), chip == "Offline" ? QString("Online") : QString("在线"));
        hold(24, 0, 0);
        m_page->updateTable();
        QCOMPARE(stateTip(24), QString());
        QCOMPARE(log.lines().filter("answers as the listed switch").size(), 1);
    }

    // The refresh of a held switch asks the question of its cause and sends nothing: a lock-out too
    // (whether the switch lifted it, the client cannot tell), and a refusal without a code in the chip's
    // words; a pair the operator typed at the add in this run and the switch refused is asked about as
    // typed, not as a saved pair changed elsewhere.
    void heldSwitchRefreshSays_data()
    {
        QTest::addColumn<QString>("held");
        QTest::addColumn<bool>("english");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("text");
        QTest::newRow("locked out") << "locked" << false << 0 << "127.0.0.24 已锁定本机的登录。锁定解除后才能登录。现在登录吗？";
        QTest::newRow("locked out, en") << "locked" << true << 0
                                        << "127.0.0.24 has locked this computer out. A login works only once the switch "
                                           "lifts the lock. Log in now?";
        QTest::newRow("refused without a code") << "nocode" << false << 0 << "127.0.0.24 拒绝了登录。现在登录吗？";
        QTest::newRow("refused without a code, en") << "nocode" << true << 0 << "127.0.0.24 refused the login. Log in now?";
        QTest::newRow("typed pair refused at the add") << "typed" << false << 0
                                                       << "127.0.0.24 拒绝了用户名或密码。现在登录吗？";
        QTest::newRow("typed pair refused at the add, en") << "typed" << true << 0
                                                           << "127.0.0.24 refused the user name or password. Log in now?";
    }
    void heldSwitchRefreshSays()
    {
        QFETCH(QString, held);
        QFETCH(bool, english);
        QFETCH(int, type);
        QFETCH(QString, text);
        const ScopedEnglish language(english);
        QVERIFY(language.ok());
        if (held == "locked") {
            hold(24, 2, int(RC_LOCKED));
        } else if (held == "nocode") {
            hold(24, 2, 0);
        } else {
            QCOMPARE(manager()->deleteDevice(SwitchRig::ip(24)), 0);
            QCOMPARE(SwitchRig::manage(24, std::string(), "typo"), 0);
            QCOMPARE(record(24).auth.refusal, int(RC_WRONG_PASSWORD));
        }
        m_page->updateTable();
        m_rig.fake(24).clearRequests();
        BoxLog boxes({QDialog::Rejected});
        boxes.shootNext(QStringLiteral("devicetable-refresh-held-%1-%2").arg(held, english ? "en" : "zh"));
        refresh(24);
        QCOMPARE(boxes.boxes().size(), 1);
        QCOMPARE(boxes.boxes().at(0).type, type);
        QCOMPARE(boxes.boxes().at(0).text, text);
        QVERIFY(!qobject_cast<CLoginSwDlg *>(QApplication::activeModalWidget()));
        QVERIFY(m_rig.fake(24).requests().empty());
        QCOMPARE(record(24).auth.loginState, 2);
        QCOMPARE(stateText(24), english ? QString("Offline") : QString("离线"));
        // The row's login stays for the operator to try.
        QVERIFY(rowButton(24, "flushBtn")->isEnabled());
    }

    // A switch that locked this computer out: its row's Refresh asks, and OK opens the login dialog
    // without sending the stored pair. Once the switch has lifted the lock the typed login works and ends
    // the hold; while the lock holds, the typed login's 60094 is told as a statement (a question would
    // loop) and the hold stays.
    void lockedRowLeadsToLogin_data()
    {
        QTest::addColumn<bool>("lifted");
        QTest::newRow("lock lifted at the switch") << true;
        QTest::newRow("lock still on") << false;
    }
    void lockedRowLeadsToLogin()
    {
        QFETCH(bool, lifted);
        hold(24, 2, int(RC_LOCKED));
        if (!lifted) {
            FakeReply locked = FakeReply::withCode(RC_LOCKED);
            locked.beforeAuth = true;
            m_rig.fake(24).script("System/Login", locked);
        }
        m_page->updateTable();
        m_rig.fake(24).clearRequests();
        BoxLog boxes;
        LoginSeen login;
        logInWhenAsked(m_rig.fake(24), "admin", login);
        refresh(24);
        QVERIFY(login.asked);
        QCOMPARE(login.requestsBefore, size_t(0));
        QStringList told{"127.0.0.24 已锁定本机的登录。锁定解除后才能登录。现在登录吗？"};
        if (!lifted)
            told << "127.0.0.24 已锁定本机的登录。锁定解除后才能登录。";
        QCOMPARE(boxes.texts(), told);
        QCOMPARE(record(24).auth.loginState, lifted ? 1 : 2);
        QCOMPARE(record(24).auth.refusal, lifted ? 0 : int(RC_LOCKED));
        QCOMPARE(stateText(24), lifted ? QString("在线") : QString("离线"));
    }

    // From a password change that cannot be confirmed to the operator's new login, against a switch
    // that counts refusals: the switch carried the change out, its reply was lost and the check login
    // met a lock-out, so the old password is kept; the status pass sends it once (refused, rejected);
    // closing the password dialog and the row's refresh send it no more, and the login dialog the
    // refresh leads to brings the new one. One refusal in all.
    void unconfirmedChangeToNewLogin()
    {
        const int n = 25;
        FakeSwitch &sw = m_rig.fake(n);
        QPointer<CConfigDlg> dlg = CConfigDlg::openConfigDlg(qip(n), nullptr);
        QVERIFY(ConfigDlgFixture::waitIdle());
        sw.script("System/SetPasswd", FakeReply::dropAfterApplying());
        FakeReply locked = FakeReply::withCode(RC_LOCKED);
        locked.beforeAuth = true;
        sw.script("System/Login", locked);
        sw.clearRequests();
        BoxLog boxes;
        bool changed = false;
        whenModal<CUserConfDlg>([&](CUserConfDlg *pw) {
            edit(pw, "old_edit")->setText("admin");
            edit(pw, "new_edit")->setText("admin-new");
            edit(pw, "confirm_edit")->setText("admin-new");
            clickOk(pw);
            QVERIFY(ConfigDlgFixture::waitIdle());
            changed = sw.state().passwordHex == md5Hex("admin-new");
            manager()->deviceStatusAging();
            QTest::mouseClick(pw->findChild<QToolButton *>("cancle_btn"), Qt::LeftButton);
        });
        auto *table = dlg->findChild<QTableWidget *>("m_userTable");
        QVERIFY(table);
        QTest::mouseClick(table->cellWidget(0, 2)->findChild<QToolButton *>("edit_btn"), Qt::LeftButton);
        QVERIFY(ConfigDlgFixture::waitIdle());
        QVERIFY(changed);
        QCOMPARE(record(n).auth.loginState, 2);
        QCOMPARE(sw.refusals(), size_t(1));
        delete dlg.data();

        bool asked = false;
        whenModal<CLoginSwDlg>([&](CLoginSwDlg *login) {
            asked = true;
            edit(login, "m_userEdit")->setText("admin");
            edit(login, "m_passwdEdit")->setText("admin-new");
            clickOk(login);
        });
        m_page->updateTable();
        refresh(n);
        QVERIFY(asked);
        QCOMPARE(boxes.texts().size(), 2);
        QVERIFY(boxes.texts().at(0).startsWith(qip(n) + " 已锁定本机的登录。锁定解除后才能登录。"));
        QCOMPARE(boxes.texts().at(1), qip(n) + " 拒绝了保存的用户名或密码（密码可能已在别处修改）。现在登录吗？");
        QCOMPARE(sw.refusals(), size_t(1));
        QCOMPARE(record(n).auth.password, md5Hex("admin-new"));
        QCOMPARE(record(n).auth.loginState, 1);
        QCOMPARE(stateText(n), QString("在线"));
    }

    // Another device answers at the listed address with the stored pair (a replaced unit, a twin with the
    // factory pair): the password change reads the switch first and sends nothing more, the operator
    // hears why, the list keeps what it had and the row names the other device. Where the listed switch
    // answers, the change goes out and the read's network settings are the list's, even where the switch
    // refuses the change (no refresh follows then).
    void passwordChangeReachesOnlyTheListedSwitch_data()
    {
        QTest::addColumn<bool>("otherDevice");
        QTest::newRow("another device answers") << true;
        QTest::newRow("the listed switch, the current password typed wrong") << false;
    }
    void passwordChangeReachesOnlyTheListedSwitch()
    {
        QFETCH(bool, otherDevice);
        const int n = 25;
        FakeSwitch &sw = m_rig.fake(n);
        QPointer<CConfigDlg> dlg = CConfigDlg::openConfigDlg(qip(n), nullptr);
        QVERIFY(ConfigDlgFixture::waitIdle());
        const std::string mask = "255.255.255.0"; // the rig's switches start with 255.0.0.0
        sw.editState([&](FakeSwitchState &s) {
            if (otherDevice)
                s.mac = "02:00:00:00:00:99";
            s.netMask = mask;
        });
        BoxLog boxes;
        QStringList sent;
        whenModal<CUserConfDlg>([&](CUserConfDlg *pw) {
            sw.clearRequests();
            edit(pw, "old_edit")->setText(otherDevice ? "admin" : "not-the-current");
            edit(pw, "new_edit")->setText("admin-new");
            edit(pw, "confirm_edit")->setText("admin-new");
            clickOk(pw);
            QVERIFY(ConfigDlgFixture::waitIdle());
            sent = requestedPaths(sw);
            QVERIFY2(pw->isVisible(), "nothing was changed: the dialog stays open");
            QTest::mouseClick(pw->findChild<QToolButton *>("cancle_btn"), Qt::LeftButton);
        });
        auto *table = dlg->findChild<QTableWidget *>("m_userTable");
        QVERIFY(table);
        QTest::mouseClick(table->cellWidget(0, 2)->findChild<QToolButton *>("edit_btn"), Qt::LeftButton);
        QVERIFY(ConfigDlgFixture::waitIdle());
        delete dlg.data();
        const ADDED_DEVICE_S after = record(n);
        QCOMPARE(after.dev.mac, SwitchRig::mac(n));
        QCOMPARE(saved(n).dev.mac, SwitchRig::mac(n));
        if (!otherDevice) {
            QCOMPARE(sent, (QStringList{"SystemInfo", "SetPasswd"}));
            QCOMPARE(sw.state().passwordHex, md5Hex("admin"));
            QCOMPARE(after.auth.loginState, 1);
            QCOMPARE(after.dev.netmask, mask);
            QVERIFY(after.otherMac.empty());
            return;
        }
        QCOMPARE(sent, QStringList{"SystemInfo"});
        QCOMPARE(boxes.texts(), QStringList{"网络中可能存在相同IP地址的交换机。可先在发现列表中为该设备设置其他IP地址。"});
        QCOMPARE(sw.state().passwordHex, md5Hex("admin"));
        QCOMPARE(after.auth.password, md5Hex("admin"));
        QCOMPARE(after.auth.loginState, 1);
        QCOMPARE(after.otherMac, std::string("02:00:00:00:00:99"));
        QCOMPARE(saved(n).auth.password, md5Hex("admin"));
        QVERIFY(after.dev.netmask != mask);
    }

    // A configuration window of a switch whose pair the manager holds as refused, with this page up as
    // it is in the client: a page's load sends nothing and asks the row's question, the refusal's text
    // first. The login dialog it opens is the road back; the window's next load goes out with the pair
    // typed there. Cancel leaves the switch refused and the window sending nothing.
    void configWindowOffersTheLogin_data()
    {
        QTest::addColumn<bool>("answer");
        QTest::newRow("question answered, new password typed") << true;
        QTest::newRow("question cancelled") << false;
    }
    void configWindowOffersTheLogin()
    {
        QFETCH(bool, answer);
        const int n = 26;
        FakeSwitch &sw = m_rig.fake(n);
        QPointer<CConfigDlg> dlg = CConfigDlg::openConfigDlg(qip(n), nullptr);
        QVERIFY(dlg);
        QVERIFY(ConfigDlgFixture::waitIdle());
        sw.setPassword("changed");
        hold(n, 2, int(RC_WRONG_PASSWORD));
        sw.clearRequests();
        BoxLog boxes({answer ? QDialog::Accepted : QDialog::Rejected});
        LoginSeen login;
        if (answer)
            logInWhenAsked(sw, "changed", login);
        ConfigDlgFixture::click(dlg, ConfigDlgFixture::treeItem(dlg, PAGE_VLAN));
        QTRY_VERIFY_WITH_TIMEOUT(!qobject_cast<CLoginSwDlg *>(QApplication::activeModalWidget()), 20000);
        QCOMPARE(boxes.texts(), QStringList{"127.0.0.26 拒绝了保存的用户名或密码（密码可能已在别处修改）。现在登录吗？"});
        QCOMPARE(login.asked, answer);
        QCOMPARE(sw.refusals(), size_t(0));
        if (answer) {
            QCOMPARE(login.requestsBefore, size_t(0));
            QCOMPARE(record(n).auth.password, md5Hex("changed"));
            QCOMPARE(record(n).auth.loginState, 1);
            // The window works again, with the pair the operator typed, and asks nothing more.
            sw.clearRequests();
            ConfigDlgFixture::click(dlg, ConfigDlgFixture::treeItem(dlg, PAGE_PORTCONF));
            QVERIFY(!sw.requests().empty());
            QCOMPARE(sw.refusals(), size_t(0));
            QCOMPARE(boxes.texts().size(), 1);
        } else {
            QVERIFY(sw.requests().empty());
            QCOMPARE(record(n).auth.loginState, 2);
        }
        delete dlg.data();
    }

    // The table is rebuilt while the refresh waits on the switch: the outcome lands on the switch's row
    // where it is now.
    void rebuildDuringRefresh()
    {
        // Switch 24 is offline and takes 23's old row in the rebuild: it must stay offline.
        setState(23, 0);
        setState(24, 0);
        m_page->updateTable();
        QCOMPARE(stateText(23), QString("离线"));
        const int expected = row(23) - (row(21) < row(23) ? 1 : 0);
        m_rig.fake(23).script("System/Login", FakeReply::held());
        BoxLog boxes;
        rowButton(23, "flushBtn")->click();
        QTRY_COMPARE(m_rig.fake(23).heldCount(), size_t(1));
        // The manager holds its list while it talks to the switch: the delete waits on another thread.
        std::thread remove([this] { manager()->deleteDevice(SwitchRig::ip(21)); });
        m_rig.fake(23).release();
        remove.join();
        m_page->updateTable();
        QCOMPARE(row(23), expected);
        QTRY_COMPARE(stateText(23), QString("在线"));
        QCOMPARE(stateText(24), QString("离线"));
        QVERIFY(boxes.boxes().isEmpty());
        QCOMPARE(SwitchRig::manage(21), 0);
    }

    void webButtonOfOfflineSwitch()
    {
        // Offline since the table's last look: the button is still enabled, the warning comes instead.
        setState(22, 0);
        BoxLog boxes;
        rowButton(22, "detailBtn")->click();
        QCOMPARE(boxes.boxes().size(), 1);
        QCOMPARE(boxes.boxes().at(0).type, 2);
        QCOMPARE(boxes.boxes().at(0).title, QString("警告"));
        QCOMPARE(boxes.boxes().at(0).text, QString("设备已离线，请检查网络！"));
        m_page->updateTable();
        QVERIFY(!rowButton(22, "detailBtn")->isEnabled());
    }

    // The network button opens the edit page filled from the manager's record of the row's switch.
    // Two stations announce one address (identical switches share their factory address): an add from
    // the second one's row is refused before any request, since nothing tells which of the two would
    // take it, and neither row reads added. Once the first is gone, the add from that row is bound to
    // its MAC and marks that row.
    void addFromTheSecondOfTwoAtOneAddress()
    {
        const int n = 28;
        const std::string ip = SwitchRig::ip(n), station = "02:00:00:00:00:a8";
        forgetSwitch(n);
        auto forget = qScopeGuard([n] { forgetSwitch(n); });
        FakeSwitch &sw = m_rig.fake(n);
        sw.clearRequests();
        const int64_t now = platform::nowSeconds();
        found(station, ip, now);
        found(SwitchRig::mac(n), ip, now);
        std::unique_ptr<COnlinedevDlg> dlg(new COnlinedevDlg);
        dlg->show();
        BoxLog boxes;
        boxes.shootNext("commondlg-add-other-device");

        addFromRow(dlg.get(), SwitchRig::mac(n));
        QCOMPARE(boxes.texts(),
                 QStringList{qip(n) + " 未添加。网络中可能存在相同IP地址的交换机。可先在发现列表中为该设备设置其他IP地址。"});
        QVERIFY(sw.requests().empty());
        ADDED_DEVICE_S listed;
        QVERIFY(manager()->findAddedDevice(ip, &listed) != 0);
        int added = -1;
        QVERIFY(foundAdded(station, &added) && added == 0);
        QVERIFY(foundAdded(SwitchRig::mac(n), &added) && added == 0);

        // The station is no longer heard.
        found(station, ip, now - 100);
        manager()->deviceAging();
        QVERIFY(!foundAdded(station, &added));
        addFromRow(dlg.get(), SwitchRig::mac(n));
        QCOMPARE(boxes.texts().size(), 1);
        QCOMPARE(manager()->findAddedDevice(ip, &listed), 0);
        QCOMPARE(listed.dev.mac, SwitchRig::mac(n));
        QCOMPARE(listed.auth.loginState, 1);
        QVERIFY(foundAdded(SwitchRig::mac(n), &added) && added == 1);
    }

    // The row's device alone announces the address, but another device takes the login there: it tells
    // its MAC, and nothing is stored; the row does not read added.
    void addFromARowReachesAnotherDevice()
    {
        const int n = 28;
        const std::string ip = SwitchRig::ip(n);
        forgetSwitch(n);
        FakeSwitch &sw = m_rig.fake(n);
        sw.editState([](FakeSwitchState &s) { s.mac = "02:00:00:00:00:b8"; });
        auto restore = qScopeGuard([n, &sw] {
            sw.editState([n](FakeSwitchState &s) { s.mac = SwitchRig::mac(n); });
            forgetSwitch(n);
        });
        sw.clearRequests();
        const int64_t now = platform::nowSeconds();
        found(SwitchRig::mac(n), ip, now);
        std::unique_ptr<COnlinedevDlg> dlg(new COnlinedevDlg);
        dlg->show();
        BoxLog boxes;

        addFromRow(dlg.get(), SwitchRig::mac(n));
        QCOMPARE(boxes.texts(),
                 QStringList{qip(n) + " 未添加。网络中可能存在相同IP地址的交换机。可先在发现列表中为该设备设置其他IP地址。"});
        QStringList paths;
        for (const FakeRequest &r : sw.requests())
            paths << QString::fromStdString(r.target).section('/', -2);
        paths.removeDuplicates(); // the login's challenge and its answer
        QCOMPARE(paths, (QStringList{"System/Login", "System/SystemInfo"}));
        ADDED_DEVICE_S listed;
        QVERIFY(manager()->findAddedDevice(ip, &listed) != 0);
        int added = -1;
        QVERIFY(foundAdded(SwitchRig::mac(n), &added) && added == 0);
    }

    // A batch add of found rows where two sit at listed switches' addresses (the third, switch 28, is
    // not listed). Where other devices announce those addresses (the listed units replaced), the list's
    // MACs tell them apart before anything is sent: no typed pair reaches them, their rows stay unmarked,
    // and each is told. Where the listed switches announce themselves, they are the ones listed: the
    // offline ones are logged in, their rows read added, and each is told as already added.
    void batchAddAtListedAddresses_data()
    {
        QTest::addColumn<bool>("otherDevices");
        QTest::addColumn<bool>("english");
        QTest::addColumn<QString>("told"); // after each address
        const QString other = " 未添加。网络中可能存在相同IP地址的交换机。可先在发现列表中为该设备设置其他IP地址。";
        QTest::newRow("other devices at the listed addresses") << true << false << other;
        QTest::newRow("other devices, in English")
            << true << true
            << " was not added. Another device may use the same IP address. Give the device an address of its "
               "own from its row in the found list first.";
        QTest::newRow("the listed switches themselves") << false << false << "：设备已添加，请勿重复添加设备!";
        QTest::newRow("the listed switches, in English") << false << true << ": the device is already added.";
    }
    void batchAddAtListedAddresses()
    {
        QFETCH(bool, otherDevices);
        QFETCH(bool, english);
        QFETCH(QString, told);
        const ScopedEnglish language(english);
        QVERIFY(language.ok());
        forgetSwitch(28);
        auto forget = qScopeGuard([] {
            forgetSwitch(28);
            forgetFound();
        });
        const int64_t now = platform::nowSeconds();
        std::vector<std::string> macs;
        for (int n : {21, 22}) {
            setState(n, 0);
            m_rig.fake(n).clearRequests();
            DISCOVERED_DEVICE_S d(otherDevices ? "02:00:00:00:00:" + std::to_string(120 - n) : SwitchRig::mac(n),
                                  SwitchRig::ip(n), "SN-" + std::to_string(n), "ZS-8");
            // The listed name: an announce of the listed switch under another would rename it.
            d.name = record(n).devName;
            d.lastSeen = now;
            manager()->newDeviceFound(d);
            macs.push_back(d.mac);
        }
        found(SwitchRig::mac(28), SwitchRig::ip(28), now);
        macs.push_back(SwitchRig::mac(28));
        BoxLog boxes;

        addFoundRows(macs);
        QCOMPARE(boxes.texts(), QStringList{qip(21) + told + "\n" + qip(22) + told});
        for (int n : {21, 22}) {
            int added = -1;
            QVERIFY(foundAdded(macs[size_t(n - 21)], &added));
            QCOMPARE(added, otherDevices ? 0 : 1);
            QCOMPARE(m_rig.fake(n).requests().empty(), otherDevices);
            QCOMPARE(record(n).dev.mac, SwitchRig::mac(n));
            QCOMPARE(record(n).auth.loginState, otherDevices ? 0 : 1);
        }
        QCOMPARE(record(28).auth.loginState, 1);
        int added = -1;
        QVERIFY(foundAdded(SwitchRig::mac(28), &added) && added == 1);
    }

    // The single add from the row of another device found at a listed switch's address: the listed
    // switch's MAC tells them apart before anything is sent.
    void singleAddAtAListedAddress()
    {
        const int n = 21;
        const std::string station = "02:00:00:00:00:99";
        auto forget = qScopeGuard([] { forgetFound(); });
        setState(n, 0);
        m_rig.fake(n).clearRequests();
        DISCOVERED_DEVICE_S d(station, SwitchRig::ip(n), "SN-99", "ZS-8");
        d.name = "found-99";
        d.lastSeen = platform::nowSeconds();
        manager()->newDeviceFound(d);
        std::unique_ptr<COnlinedevDlg> dlg(new COnlinedevDlg);
        dlg->show();
        BoxLog boxes;

        addFromRow(dlg.get(), station);
        QCOMPARE(boxes.texts(),
                 QStringList{qip(n) + " 未添加。网络中可能存在相同IP地址的交换机。可先在发现列表中为该设备设置其他IP地址。"});
        QVERIFY(m_rig.fake(n).requests().empty());
        QCOMPARE(record(n).dev.mac, SwitchRig::mac(n));
        int added = -1;
        QVERIFY(foundAdded(station, &added) && added == 0);
    }

    // A switch listed by its address while it refused the pair has no MAC yet; the operator adds
    // another device's row at that address. The switch there takes the typed pair but reports its own
    // MAC: the entry learns nothing and keeps what it had, and the operator is told.
    void addAtAListedAddressWithoutAMac()
    {
        const int n = 28;
        const std::string ip = SwitchRig::ip(n), station = "02:00:00:00:00:97";
        FakeSwitch &sw = m_rig.fake(n);
        forgetSwitch(n);
        auto forget = qScopeGuard([n, &sw] {
            sw.setPassword("admin");
            forgetSwitch(n);
        });
        sw.setPassword("other");
        ADDED_DEVICE_S typed;
        typed.dev.ip = ip;
        typed.auth.username = "admin";
        typed.auth.password = md5Hex("admin");
        QCOMPARE(manager()->addDevice(typed), 0);
        QVERIFY(record(n).dev.mac.empty());
        sw.setPassword("admin");
        hold(n, 0, 0);
        const ADDED_DEVICE_S before = record(n);
        sw.clearRequests();
        BoxLog boxes;

        // The row as the devices-found dialog hands it over.
        DISCOVERED_DEVICE_S row(station, ip, "SN-97", "ZS-8");
        row.name = "found-97";
        addRows({row});
        QCOMPARE(boxes.texts(),
                 QStringList{qip(n) + " 未添加。网络中可能存在相同IP地址的交换机。可先在发现列表中为该设备设置其他IP地址。"});
        QVERIFY(!sw.requestsTo("System/Login").empty());
        const ADDED_DEVICE_S after = record(n);
        QVERIFY(after.dev.mac.empty());
        QCOMPARE(after.auth.loginState, 0);
        QCOMPARE(after.auth.username, before.auth.username);
        QCOMPARE(after.auth.password, before.auth.password);
        QVERIFY(manager()->listedAt(ip, station) == CDeviceManage::ListedAt::NotKnown);
    }

    // An add by a typed address where a station of another MAC announces that address, with a pair the
    // switch refuses: the entry keeps the typed address alone. The station's announces give it nothing,
    // mark nothing and log nothing in; the typed login the switch accepts learns the switch's own MAC and
    // brings the row online, and the switch's announce marks its found row.
    void addByAddressTakesNothingFromAStation()
    {
        const int n = 28;
        const std::string ip = SwitchRig::ip(n);
        const std::string station = "02:00:00:00:00:a6";
        forgetSwitch(n);
        auto restore = qScopeGuard([n] { forgetSwitch(n); });
        FakeSwitch &sw = m_rig.fake(n);
        found(station, ip, platform::nowSeconds());
        sw.clearRequests();

        ADDED_DEVICE_S typed; // as the add page makes it from an address typed
        typed.dev.ip = ip;
        typed.auth.username = "admin";
        typed.auth.password = md5Hex("mistyped");
        QCOMPARE(manager()->addDevice(typed), 0);
        QCOMPARE(record(n).auth.loginState, 2);
        QVERIFY(record(n).dev.mac.empty());
        int added = -1;
        QVERIFY(foundAdded(station, &added) && added == 0);

        sw.clearRequests();
        for (int i = 0; i < 10; ++i)
            found(station, ip, platform::nowSeconds());
        QTest::qWait(200);
        QVERIFY(record(n).dev.mac.empty());
        QCOMPARE(record(n).dev.name, std::string());
        QCOMPARE(record(n).auth.loginState, 2);
        QVERIFY(foundAdded(station, &added) && added == 0);
        QVERIFY(sw.requestsTo("System/Login").empty());

        // The row's Refresh leads to the typed login.
        m_page->updateTable();
        LoginSeen seen;
        logInWhenAsked(sw, "admin", seen);
        BoxLog boxes({QDialog::Accepted});
        refresh(n);
        QVERIFY(seen.asked);
        QCOMPARE(record(n).dev.mac, SwitchRig::mac(n));
        QCOMPARE(record(n).auth.loginState, 1);
        QCOMPARE(stateText(n), QString("在线"));
        QVERIFY(foundAdded(station, &added) && added == 0);
        found(SwitchRig::mac(n), ip, platform::nowSeconds());
        QVERIFY(foundAdded(SwitchRig::mac(n), &added) && added == 1);
        QVERIFY(foundAdded(station, &added) && added == 0);
    }

    void networkButtonOpensEditPage()
    {
        bool seen = false;
        whenModal<CCommonDlg>([&](CCommonDlg *dlg) {
            seen = true;
            QCOMPARE(dlg->kind(), 0);
            QCOMPARE(dlg->findChild<QLabel *>("title_lbl")->text(), QString("编辑"));
            QCOMPARE(edit(dlg, "m_edit1")->text(), QString("sw-22"));
            QCOMPARE(edit(dlg, "m_edit2")->text(), qip(22));
            QCOMPARE(edit(dlg, "m_edit3")->text(), QString("255.0.0.0"));
            QVERIFY(edit(dlg, "m_edit6")->text().isEmpty());
            QVERIFY(edit(dlg, "m_edit7")->text().isEmpty());
            QCOMPARE(dlg->size(), QSize(800, 550));
            QTest::mouseClick(button(dlg, "cancle_btn"), Qt::LeftButton);
        });
        m_page->tableHelper()->setAllChecked(true);
        rowButton(22, "modifyBtn")->click();
        QVERIFY(seen);
        QVERIFY(m_page->selectedIps().isEmpty());
        QVERIFY(m_rig.fake(22).requestsTo("System/SetMgtIp").empty());
    }

    void loginDialogEmptyFields()
    {
        QPointer<CLoginSwDlg> dlg = new CLoginSwDlg(qip(25));
        dlg->show();
        QCOMPARE(dlg->height(), 260);
        QCOMPARE(edit(dlg, "m_passwdEdit")->echoMode(), QLineEdit::Password);
        QVERIFY(!dlg->findChild<QWidget *>("poe_radio")->isVisible());
        edit(dlg, "m_userEdit")->clear();
        clickOk(dlg);
        QCOMPARE(QToolTip::text(), QString("用户名不能为空"));
        QVERIFY(markedRed(edit(dlg, "m_userEdit")));
        edit(dlg, "m_userEdit")->setText("admin");
        clickOk(dlg);
        QCOMPARE(QToolTip::text(), QString("密码不能为空"));
        QVERIFY(markedRed(edit(dlg, "m_passwdEdit")));
        // The first mark stays.
        QVERIFY(markedRed(edit(dlg, "m_userEdit")));
        QVERIFY(dlg->isVisible());
        QVERIFY(m_rig.fake(25).requests().empty());
        delete dlg;
    }

    // The login dialog a held row opens names the switch and brings the stored user name, never the
    // password: the operator types the password alone.
    void loginDialogFromAHeldRow()
    {
        ADDED_DEVICE_S d = record(24);
        d.auth.username = "ops";
        d.auth.loginState = 2;
        d.auth.refusal = int(RC_WRONG_PASSWORD);
        QCOMPARE(manager()->updateDeviceAuth(SwitchRig::ip(24), d.auth), 0);
        m_page->updateTable();
        BoxLog boxes({QDialog::Accepted});
        QString title, user, password;
        whenModal<CLoginSwDlg>([&](CLoginSwDlg *dlg) {
            title = dlg->findChild<QLabel *>("title_lbl")->text();
            user = edit(dlg, "m_userEdit")->text();
            password = edit(dlg, "m_passwdEdit")->text();
            QTest::mouseClick(button(dlg, "cancle_btn"), Qt::LeftButton);
        });
        refresh(24);
        QCOMPARE(title, QString("登录 127.0.0.24"));
        QCOMPARE(user, QString("ops"));
        QVERIFY(password.isEmpty());
        QVERIFY(m_rig.fake(24).requests().empty());
    }

    // The dialog against the switch: its message per result, and it closes after any login attempt.
    void loginDialogResults_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width"); // 0: the box's own
        QTest::addColumn<int>("loginState");
        QTest::newRow("logged in") << "admin" << "fresh" << "" << "" << 0 << 1;
        QTest::newRow("wrong password") << "admin" << "nope" << "" << "登录失败!" << 400 << 2;
        QTest::newRow("user of blanks is sent") << "  " << "fresh" << "" << "登录失败!" << 400 << 2;
        // The typed pair taken by another device changes nothing of the entry (logged in before).
        QTest::newRow("another device") << "admin" << "fresh" << "other mac"
                                        << "网络中可能存在相同IP地址的交换机。可先在发现列表中为该设备设置其他IP地址。" << 450
                                        << 1;
        QTest::newRow("removed meanwhile") << "admin" << "fresh" << "removed" << "登录失败!" << 400 << -1;
        // The lock-out is told as the row refresh tells it, not as a wrong password.
        QTest::newRow("this computer locked out") << "admin" << "fresh" << "locked" << "127.0.0.25 已锁定本机的登录。锁定解除后才能登录。"
                                                  << 400 << 2;
    }
    void loginDialogResults()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, change);
        QFETCH(QString, text);
        QFETCH(int, width);
        QFETCH(int, loginState);
        FakeSwitch &f = m_rig.fake(25);
        f.setPassword("fresh");
        QPointer<CLoginSwDlg> dlg = new CLoginSwDlg(qip(25));
        dlg->show();
        if (change == "other mac")
            f.editState([](FakeSwitchState &s) { s.mac = "02:00:00:00:99:25"; });
        else if (change == "removed")
            QCOMPARE(manager()->deleteDevice(SwitchRig::ip(25)), 0);
        if (change == "locked") {
            FakeReply locked = FakeReply::withCode(RC_LOCKED);
            locked.beforeAuth = true;
            f.script("System/Login", locked);
        }
        CaptureLog log;
        BoxLog boxes;
        edit(dlg, "m_userEdit")->setText(user);
        edit(dlg, "m_passwdEdit")->setText(password);
        clickOk(dlg);
        QTRY_VERIFY_WITH_TIMEOUT(dlg.isNull(), 20000);
        if (text.isEmpty()) {
            QVERIFY(boxes.boxes().isEmpty());
        } else {
            QCOMPARE(boxes.boxes().size(), 1);
            QCOMPARE(boxes.boxes().at(0).type, 2);
            QCOMPARE(boxes.boxes().at(0).title, QString("警告"));
            QCOMPARE(boxes.boxes().at(0).text, text);
            if (width != 0)
                QCOMPARE(boxes.boxes().at(0).width, width);
        }
        if (change != "removed")
            QVERIFY(!f.requestsTo("System/Login").empty());
        if (loginState >= 0)
            QCOMPARE(record(25).auth.loginState, loginState);
        // Neither the password nor its digest is ever written to the log.
        QVERIFY(!log.all().contains(password));
        QVERIFY(!log.all().contains(QString::fromStdString(md5Hex(password.toStdString()))));
    }

    // The edit page's checks, in their order: the field marked, its tool tip or the box, nothing sent.
    void editChecks_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("dhcp");
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("mask");
        QTest::addColumn<QString>("gateway");
        QTest::addColumn<bool>("dns");
        QTest::addColumn<QString>("dnsText");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("red");     // the field marked red; "" none
        QTest::addColumn<QString>("tip");     // the tool tip; "" none
        QTest::addColumn<QString>("box");     // the box's text; "" none
        const QString ip = qip(26);
        QTest::newRow("name empty, not red") << "" << false << ip << "255.0.0.0" << "127.0.0.1" << false << ""
                                             << "admin" << "admin" << "" << "交换机名称不能为空" << "";
        QTest::newRow("ip empty") << "sw" << false << "" << "255.0.0.0" << "127.0.0.1" << false << ""
                                  << "admin" << "admin" << "m_edit2" << "IP地址不能为空" << "";
        QTest::newRow("ip invalid") << "sw" << false << "127.0.0.256" << "255.0.0.0" << "127.0.0.1" << false << ""
                                    << "admin" << "admin" << "m_edit2" << "IP地址不合法" << "";
        QTest::newRow("ip of another added switch") << "sw" << false << qip(21) << "255.0.0.0" << "127.0.0.1" << false
                                                    << "" << "admin" << "admin" << "m_edit2" << ""
                                                    << "设备列表中有相同IP的设备，请更换IP地址!";
        QTest::newRow("mask empty, not red") << "sw" << false << ip << "" << "127.0.0.1" << false << ""
                                             << "admin" << "admin" << "" << "子网掩码不能为空" << "";
        QTest::newRow("mask not contiguous") << "sw" << false << ip << "255.0.255.0" << "127.0.0.1" << false << ""
                                             << "admin" << "admin" << "m_edit3" << "子网掩码不合法" << "";
        QTest::newRow("gateway empty") << "sw" << false << ip << "255.0.0.0" << "" << false << ""
                                       << "admin" << "admin" << "m_edit4" << "网关地址不能为空" << "";
        QTest::newRow("gateway invalid") << "sw" << false << ip << "255.0.0.0" << "1.2.3" << false << ""
                                         << "admin" << "admin" << "m_edit4" << "网关地址不合法" << "";
        // The subnet is checked here where the operator typed address, mask and gateway alike; with any
        // of them left as it was, the switch's own takes its place and the manager checks the result.
        QTest::newRow("gateway in another subnet") << "sw" << false << "127.0.0.126" << "255.255.0.0" << "10.0.0.1"
                                                   << false << "" << "admin" << "admin" << "m_edit4"
                                                   << "网关地址与IP地址不在同一网段!" << "";
        QTest::newRow("gateway 0.0.0.00 is tested") << "sw" << false << "127.0.0.126" << "255.255.0.0" << "0.0.0.00"
                                                    << false << "" << "admin" << "admin" << "m_edit4"
                                                    << "网关地址与IP地址不在同一网段!" << "";
        QTest::newRow("dns empty") << "sw" << false << ip << "255.0.0.0" << "0.0.0.0" << true << ""
                                   << "admin" << "admin" << "m_dnsEdit" << "DNS地址不能为空" << "";
        QTest::newRow("dns invalid") << "sw" << false << ip << "255.0.0.0" << "0.0.0.0" << true << "8.8.8"
                                     << "admin" << "admin" << "m_dnsEdit" << "DNS地址不合法" << "";
        QTest::newRow("user empty") << "sw" << false << ip << "255.0.0.0" << "127.0.0.1" << false << ""
                                    << "" << "admin" << "m_edit6" << "用户名不能为空" << "";
        QTest::newRow("password empty") << "sw" << false << ip << "255.0.0.0" << "127.0.0.1" << false << ""
                                        << "admin" << "" << "m_edit7" << "密码不能为空!" << "";
        QTest::newRow("dhcp skips address checks, then password") << "sw" << true << "" << "bad" << "" << false
                                                                  << "" << "admin" << "" << "m_edit7"
                                                                  << "密码不能为空!" << "";
        QTest::newRow("dhcp question declined") << "sw" << true << "" << "" << "" << false << "" << "admin" << "admin"
                                                << "" << ""
                                                << "开启DHCP后，设备IP可能会变更\n已添加设备将离线，需重新添加设备，确定配置吗？";
    }
    void editChecks()
    {
        QFETCH(QString, name);
        QFETCH(bool, dhcp);
        QFETCH(QString, ip);
        QFETCH(QString, mask);
        QFETCH(QString, gateway);
        QFETCH(bool, dns);
        QFETCH(QString, dnsText);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, red);
        QFETCH(QString, tip);
        QFETCH(QString, box);
        QPointer<CCommonDlg> dlg = editPage(26);
        edit(dlg, "m_edit1")->setText(name);
        dlg->findChild<QCheckBox *>("m_dhcpCheck")->setChecked(dhcp);
        edit(dlg, "m_edit2")->setText(ip);
        edit(dlg, "m_edit3")->setText(mask);
        edit(dlg, "m_edit4")->setText(gateway);
        dlg->findChild<QCheckBox *>("m_dnsCheck")->setChecked(dns);
        edit(dlg, "m_dnsEdit")->setText(dnsText);
        edit(dlg, "m_edit6")->setText(user);
        edit(dlg, "m_edit7")->setText(password);
        BoxLog boxes({QDialog::Rejected});
        QToolTip::hideText();
        clickOk(dlg);
        // Read at once: the tip goes away with the next window event.
        const QString shownTip = QToolTip::text();
        QTest::qWait(20);
        QVERIFY2(dlg && dlg->isVisible(), "a refused edit keeps the dialog open");
        QCOMPARE(redField(dlg), red);
        if (!tip.isEmpty())
            QCOMPARE(shownTip, tip);
        QCOMPARE(boxes.texts(), box.isEmpty() ? QStringList() : QStringList{box});
        QVERIFY(m_rig.fake(26).requestsTo("System/SetMgtIp").empty());
        // What was typed stays.
        QCOMPARE(edit(dlg, "m_edit2")->text(), ip);
        QCOMPARE(edit(dlg, "m_edit7")->text(), password);
        delete dlg;
    }

    // The switch's name, markup and all, reads as typed in the edit page.
    void editPageShowsNamePlain()
    {
        ADDED_DEVICE_S d = record(26);
        d.devName = std::string("core ") + kFakeMark;
        std::unique_ptr<CCommonDlg> dlg(new CCommonDlg(0, qip(26)));
        dlg->setEditDevInfo(d);
        dlg->show();
        VERIFY_SWITCH_TEXT_PLAIN(dlg.get());
    }

    // Fields greyed by the boxes, and what a record with the DHCP flag opens with.
    void editCheckBoxes()
    {
        std::unique_ptr<CCommonDlg> dlg(editPage(26));
        QCheckBox *dhcp = dlg->findChild<QCheckBox *>("m_dhcpCheck");
        QCheckBox *dns = dlg->findChild<QCheckBox *>("m_dnsCheck");
        QVERIFY(!dhcp->isChecked() && !dns->isChecked());
        QVERIFY(edit(dlg.get(), "m_edit2")->isEnabled());
        QVERIFY(!edit(dlg.get(), "m_dnsEdit")->isEnabled());
        dhcp->setChecked(true);
        for (const char *name : {"m_edit2", "m_edit3", "m_edit4"})
            QVERIFY(!edit(dlg.get(), name)->isEnabled());
        QVERIFY(edit(dlg.get(), "m_edit2")->styleSheet().contains("#EFEFEF"));
        // OK takes the grey look off, the field stays disabled.
        BoxLog boxes;
        clickOk(dlg.get());
        QVERIFY(!edit(dlg.get(), "m_edit2")->styleSheet().contains("#EFEFEF"));
        QVERIFY(!edit(dlg.get(), "m_edit2")->isEnabled());
        dhcp->setChecked(false);
        QVERIFY(edit(dlg.get(), "m_edit2")->isEnabled());
        QVERIFY(edit(dlg.get(), "m_edit2")->styleSheet().contains("#FFFFFF"));
        dns->setChecked(true);
        QVERIFY(edit(dlg.get(), "m_dnsEdit")->isEnabled());

        ADDED_DEVICE_S flagged = record(26);
        flagged.dev.isDhcp = 1;
        flagged.dev.isDns = 1;
        flagged.dev.dns = "127.0.0.53";
        std::unique_ptr<CCommonDlg> second(new CCommonDlg(0, qip(26)));
        second->setEditDevInfo(flagged);
        QVERIFY(second->findChild<QCheckBox *>("m_dhcpCheck")->isChecked());
        QVERIFY(!edit(second.get(), "m_edit2")->isEnabled());
        QCOMPARE(edit(second.get(), "m_edit2")->text(), qip(26));
        QVERIFY(edit(second.get(), "m_dnsEdit")->isEnabled());
        QCOMPARE(edit(second.get(), "m_dnsEdit")->text(), QString("127.0.0.53"));
    }

    // An accepted edit: the request the switch received, and the client's record of the switch. The page
    // has no VLAN field: the switch, managed on VLAN 20 here, stays there.
    void editSent_data()
    {
        QTest::addColumn<bool>("dhcp");
        QTest::addColumn<QString>("gateway");
        QTest::addColumn<QString>("dns"); // "" static DNS off
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("fixed address, static DNS")
            << false << "127.0.0.1" << "127.0.0.53"
            << QByteArray(R"({"IsDHCP":0,"Ip":"127.0.0.26","NetMask":"255.0.0.0","GateWay":"127.0.0.1","IsDNS":1,)"
                          R"("DNS":"127.0.0.53","Vlan":0})");
        QTest::newRow("gateway 0.0.0.0 skips the subnet test")
            << false << "0.0.0.0" << ""
            << QByteArray(R"({"IsDHCP":0,"Ip":"127.0.0.26","NetMask":"255.0.0.0","GateWay":"0.0.0.0","IsDNS":0,)"
                          R"("DNS":"","Vlan":0})");
        QTest::newRow("dhcp sends no address")
            << true << "" << ""
            << QByteArray(R"({"IsDHCP":1,"Ip":"","NetMask":"","GateWay":"","IsDNS":0,"DNS":"","Vlan":0})");
    }
    void editSent()
    {
        QFETCH(bool, dhcp);
        QFETCH(QString, gateway);
        QFETCH(QString, dns);
        QFETCH(QByteArray, body);
        m_rig.fake(26).editState([](FakeSwitchState &s) { s.vlan = 20; });
        QPointer<CCommonDlg> dlg = editPage(26);
        edit(dlg, "m_edit1")->setText("core-26");
        dlg->findChild<QCheckBox *>("m_dhcpCheck")->setChecked(dhcp);
        edit(dlg, "m_edit4")->setText(gateway);
        dlg->findChild<QCheckBox *>("m_dnsCheck")->setChecked(!dns.isEmpty());
        edit(dlg, "m_dnsEdit")->setText(dns);
        edit(dlg, "m_edit6")->setText("admin");
        edit(dlg, "m_edit7")->setText("admin");
        // With DHCP the address field goes unused, whatever it holds: the switch answered at its own
        // address, and the box below names that one.
        if (dhcp)
            edit(dlg, "m_edit2")->setText("127.0.0.99");
        BoxLog boxes;
        clickOk(dlg);
        QTRY_VERIFY_WITH_TIMEOUT(dlg.isNull(), 20000);
        // With DHCP the switch's next address is not known: the name is not sent, and the operator hears so.
        const QStringList told{"开启DHCP后，设备IP可能会变更\n已添加设备将离线，需重新添加设备，确定配置吗？",
                               "127.0.0.26 的名称未能写入交换机。"};
        QCOMPARE(boxes.texts(), dhcp ? told : QStringList());
        const std::vector<FakeRequest> sent = m_rig.fake(26).requestsTo("System/SetMgtIp");
        QCOMPARE(sent.size(), size_t(1));
        QCOMPARE(QJsonDocument::fromJson(QByteArray::fromStdString(sent.at(0).body)).object(),
                 QJsonDocument::fromJson(body).object());
        const ADDED_DEVICE_S after = record(26);
        QCOMPARE(after.dev.isDhcp, dhcp ? 1 : 0);
        QCOMPARE(after.devName, dhcp ? std::string("sw-26") : std::string("core-26"));
        if (!dhcp)
            QCOMPARE(QString::fromStdString(after.dev.gateway), gateway);
        if (!dns.isEmpty())
            QCOMPARE(QString::fromStdString(after.dev.dns), dns);
        // A name the operator changed reaches the switch, after its address.
        QCOMPARE(m_rig.fake(26).state().hostName, dhcp ? std::string("sw-26") : std::string("core-26"));
        if (!dhcp) {
            const std::string last = m_rig.fake(26).requests().back().target;
            QCOMPARE(QString::fromStdString(last).section('/', -1), QString("SetHostname"));
        }
        QCOMPARE(m_rig.fake(26).state().vlan, 20);
        manager()->deleteDevice(SwitchRig::ip(26));
    }

    // The client quits while the switch carries the edit out and holds its answer: the edit is seen
    // through, and the manager and the saved list hold what the switch now has.
    void editSeenThroughTheQuit()
    {
        QPointer<CCommonDlg> dlg = editPage(26);
        edit(dlg, "m_edit1")->setText("core-26");
        edit(dlg, "m_edit6")->setText("admin");
        edit(dlg, "m_edit7")->setText("admin");
        m_rig.fake(26).script("System/SetHostname", FakeReply::held());
        BoxLog boxes;
        clickOk(dlg);
        QTRY_COMPARE_WITH_TIMEOUT(m_rig.fake(26).heldCount(), size_t(1), 20000);
        // The quit, as main makes it when the event loop ends.
        abortPoolWork();
        // An aborted transfer would have given up by now.
        QTest::qWait(1500);
        m_rig.fake(26).release();
        QVERIFY(waitForPoolWork(20000));
        QCOMPARE(record(26).devName, std::string("core-26"));
        std::vector<ADDED_DEVICE_S> saved;
        QCOMPARE(CLocalConfig::getInstance()->loadSwList(saved), 0);
        const auto entry = std::find_if(saved.begin(), saved.end(),
                                        [](const ADDED_DEVICE_S &d) { return d.dev.ip == SwitchRig::ip(26); });
        QVERIFY(entry != saved.end());
        QCOMPARE(entry->devName, std::string("core-26"));
        transferabort::resetApplicationAbort();
        QTRY_VERIFY_WITH_TIMEOUT(dlg.isNull(), 20000);
        QVERIFY(boxes.boxes().isEmpty());
        manager()->deleteDevice(SwitchRig::ip(26));
    }

    // A refused edit: what the box says, the dialog open, and the login that worked kept. A refused typed
    // pair is named as such, with the password field to retype it, whatever code the switch refused it
    // with; a lock-out is told as everywhere; a switch that left the list meanwhile is a failure too, not
    // a success. Where the switch refused the stored pair itself (its password changed at the switch,
    // the stored one typed), or locked this computer out, the manager holds the switch as a refused login
    // would: saved, and no pass sends the pair again. A typo says nothing of the stored pair.
    void editRefused_data()
    {
        QTest::addColumn<QString>("cause");
        QTest::addColumn<int>("state");   // the manager's before the edit: 1 logged in, 0 offline
        QTest::addColumn<QString>("told");
        QTest::addColumn<int>("held");    // the refusal held afterwards (state 2); -1: the state as it was
        const QString refused = "127.0.0.26 拒绝了用户名或密码。";
        QTest::newRow("typo typed") << "typo" << 1 << refused << -1;
        QTest::newRow("password changed at the switch, stored pair typed, logged in")
            << "changed" << 1 << refused << int(RC_WRONG_PASSWORD);
        QTest::newRow("password changed at the switch, stored pair typed, offline")
            << "changed" << 0 << refused << int(RC_WRONG_PASSWORD);
        QTest::newRow("stored pair refused with another code, offline") << "other code" << 0 << refused << 0;
        QTest::newRow("locked") << "locked" << 1 << "127.0.0.26 已锁定本机的登录。锁定解除后才能登录。"
                                << int(RC_LOCKED);
        QTest::newRow("switch silent") << "silent" << 1 << "网络信息编辑失败!" << -1;
        QTest::newRow("switch left the list") << "removed" << 1 << "网络信息编辑失败!" << -1;
    }
    void editRefused()
    {
        QFETCH(QString, cause);
        QFETCH(int, state);
        QFETCH(QString, told);
        QFETCH(int, held);
        FakeSwitch &sw = m_rig.fake(26);
        if (state != 1)
            setState(26, state);
        QPointer<CCommonDlg> dlg = editPage(26);
        edit(dlg, "m_edit1")->setText("renamed");
        edit(dlg, "m_edit6")->setText("admin");
        edit(dlg, "m_edit7")->setText(cause == "typo" ? "typo" : "admin");
        if (cause == "changed" || cause == "other code")
            sw.setPassword("changed");
        if (cause == "other code")
            sw.editState([](FakeSwitchState &s) { s.wrongPairCode = 60123; });
        if (cause == "locked")
            sw.script("System/SystemInfo", FakeReply::withCode(RC_LOCKED));
        if (cause == "silent")
            sw.script("System/SetHostname", FakeReply::drop());
        if (cause == "removed")
            QCOMPARE(manager()->deleteDevice(SwitchRig::ip(26)), 0);
        // Focus elsewhere, so that the password field's is the dialog's doing.
        edit(dlg, "m_edit1")->setFocus();
        BoxLog boxes;
        clickOk(dlg);
        QTRY_COMPARE_WITH_TIMEOUT(boxes.boxes().size(), 1, 20000);
        QCOMPARE(boxes.boxes().at(0).type, 2);
        QCOMPARE(boxes.boxes().at(0).title, QString("警告"));
        QCOMPARE(boxes.boxes().at(0).text, told);
        QTest::qWait(20);
        QVERIFY(dlg && dlg->isVisible());
        QCOMPARE(edit(dlg, "m_edit1")->text(), QString("renamed"));
        if (told == "127.0.0.26 拒绝了用户名或密码。")
            QCOMPARE(dlg->focusWidget(), edit(dlg, "m_edit7"));
        delete dlg;
        if (cause != "silent")
            QVERIFY(sw.requestsTo("System/SetHostname").empty());
        if (cause == "removed")
            return;
        const ADDED_DEVICE_S after = record(26);
        QCOMPARE(after.auth.password, md5Hex("admin"));
        QCOMPARE(after.devName, std::string("sw-26"));
        if (held < 0) {
            QCOMPARE(after.auth.loginState, state);
            return;
        }
        QCOMPARE(after.auth.loginState, 2);
        QCOMPARE(after.auth.refusal, held);
        QCOMPARE(saved(26).auth.loginState, 2);
        QCOMPARE(saved(26).auth.refusal, held);
        // The next status pass leaves the held pair unsent.
        sw.clearRequests();
        manager()->deviceStatusAging();
        QVERIFY(sw.requestsTo("System/Login").empty());
        QCOMPARE(record(26).auth.loginState, 2);
    }

    // The edit sends what the operator changed and nothing else, signed with the typed pair.
    void editSendsWhatChanged_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("password"); // typed, and the switch's
        QTest::addColumn<QStringList>("sent");
        QTest::newRow("nothing changed") << "" << "admin" << QStringList();
        // Every edit reads the switch first: the read is also the typed pair's proof.
        QTest::newRow("name only") << "name" << "admin" << QStringList{"SystemInfo", "SetHostname"};
        QTest::newRow("typed pair only") << "" << "fresh" << QStringList{"SystemInfo"};
        QTest::newRow("name and a new pair") << "name" << "fresh" << QStringList{"SystemInfo", "SetHostname"};
        QTest::newRow("gateway") << "gateway" << "admin" << QStringList{"SystemInfo", "SetMgtIp"};
    }
    void editSendsWhatChanged()
    {
        QFETCH(QString, change);
        QFETCH(QString, password);
        QFETCH(QStringList, sent);
        m_rig.fake(26).setPassword(password.toStdString());
        QPointer<CCommonDlg> dlg = editPage(26);
        typeEdit(dlg, change, password);
        BoxLog boxes;
        clickOk(dlg);
        QTRY_VERIFY_WITH_TIMEOUT(dlg.isNull(), 20000);
        QCOMPARE(boxes.texts(), QStringList());
        QCOMPARE(requestedPaths(m_rig.fake(26)), sent);
        const ADDED_DEVICE_S after = record(26);
        QCOMPARE(after.auth.password, md5Hex(password.toStdString()));
        QCOMPARE(after.auth.loginState, 1);
        QCOMPARE(after.devName, change == "name" ? std::string("edge-26") : std::string("sw-26"));
        QCOMPARE(m_rig.fake(26).state().hostName, after.devName);
        QCOMPARE(after.dev.gateway, change == "gateway" ? std::string("127.0.0.2") : std::string("127.0.0.1"));
        QCOMPARE(m_rig.fake(26).state().ip, SwitchRig::ip(26));
        m_rig.fake(26).editState([](FakeSwitchState &s) { s.hostName = "sw-26"; });
        manager()->deleteDevice(SwitchRig::ip(26));
    }

    // Another device answers at the listed address to the pair typed (a replaced unit, a twin with the
    // factory pair): the edit's read finds another MAC and nothing further is sent, whatever the edit;
    // the list keeps what it had, and the operator hears why.
    void editReachesOnlyTheListedSwitch_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("password"); // typed, and the device's
        QTest::newRow("name only") << "name" << "admin";
        QTest::newRow("typed pair only") << "" << "fresh";
        QTest::newRow("gateway") << "gateway" << "admin";
    }
    void editReachesOnlyTheListedSwitch()
    {
        QFETCH(QString, change);
        QFETCH(QString, password);
        QPointer<CCommonDlg> dlg = editPage(26);
        m_rig.fake(26).setPassword(password.toStdString());
        m_rig.fake(26).editState([](FakeSwitchState &s) { s.mac = "02:00:00:00:00:99"; });
        typeEdit(dlg, change, password);
        BoxLog boxes;
        clickOk(dlg);
        QTRY_COMPARE_WITH_TIMEOUT(boxes.texts(),
                                  QStringList{"网络中可能存在相同IP地址的交换机。可先在发现列表中为该设备设置其他IP地址。"},
                                  20000);
        QTest::qWait(20);
        QVERIFY2(dlg && dlg->isVisible(), "nothing was set: the dialog stays open");
        QCOMPARE(requestedPaths(m_rig.fake(26)), QStringList{"SystemInfo"});
        QCOMPARE(m_rig.fake(26).state().hostName, std::string("sw-26"));
        const ADDED_DEVICE_S after = record(26);
        QCOMPARE(after.dev.mac, SwitchRig::mac(26));
        QCOMPARE(after.devName, std::string("sw-26"));
        QCOMPARE(after.auth.password, md5Hex("admin"));
        QCOMPARE(after.dev.gateway, std::string("127.0.0.1"));
        std::vector<ADDED_DEVICE_S> saved;
        QCOMPARE(CLocalConfig::getInstance()->loadSwList(saved), 0);
        const auto entry = std::find_if(saved.begin(), saved.end(),
                                        [](const ADDED_DEVICE_S &d) { return d.dev.ip == SwitchRig::ip(26); });
        QVERIFY(entry != saved.end());
        QCOMPARE(entry->devName, std::string("sw-26"));
        QCOMPARE(entry->auth.password, md5Hex("admin"));
        delete dlg;
    }

    // The switch's settings were changed elsewhere after the dialog opened (the switch still answering at
    // the listed address). An edit is laid over what the switch has now, and where that took settings
    // the dialog showed otherwise, the operator hears what was sent. Where the merge fails the dialog's
    // check, or the field changed is one the switch's own setting leaves unused (DHCP on, static DNS
    // off), nothing is sent: the operator hears why, and the dialog shows the switch's settings and
    // measures the next edit against them (its second OK here: with the box turned, or, where nothing
    // more is changed, the name alone).
    void editMergesOverTheSwitchsSettings_data()
    {
        // "address", "dhcp" (turned on), "dns" (static DNS off) or "dns address" (static DNS kept, another
        // address)
        QTest::addColumn<QString>("elsewhere");
        QTest::addColumn<QString>("switchIp");
        QTest::addColumn<QString>("switchMask");
        QTest::addColumn<QString>("switchGateway");
        QTest::addColumn<QByteArray>("body");   // the first OK's SetMgtIp; empty: nothing sent
        QTest::addColumn<QString>("told");      // the box's text
        QTest::addColumn<QByteArray>("second"); // the second OK's SetMgtIp; empty: none
        QTest::newRow("address changed at the switch")
            << "address" << "127.0.0.126" << "255.255.0.0" << "127.0.0.1"
            << QByteArray(R"({"IsDHCP":0,"Ip":"127.0.0.126","NetMask":"255.255.0.0","GateWay":"127.0.0.2","IsDNS":0,)"
                          R"("DNS":"","Vlan":0})")
            << "127.0.0.26 的设置已在别处更改，未更改的项取自交换机当前的设置。已发送：IP地址 127.0.0.126，"
               "子网掩码 255.255.0.0，网关地址 127.0.0.2，不使用静态DNS。\n"
               // The name goes to where the switch now is, where nothing answers here.
               "127.0.0.126 的名称未能写入交换机。"
            << QByteArray();
        QTest::newRow("static DNS address changed at the switch")
            << "dns address" << "127.0.0.26" << "255.0.0.0" << "127.0.0.1"
            << QByteArray(R"({"IsDHCP":0,"Ip":"127.0.0.26","NetMask":"255.0.0.0","GateWay":"127.0.0.2","IsDNS":1,)"
                          R"("DNS":"127.0.0.55","Vlan":0})")
            << "127.0.0.26 的设置已在别处更改，未更改的项取自交换机当前的设置。已发送：IP地址 127.0.0.26，"
               "子网掩码 255.0.0.0，网关地址 127.0.0.2，DNS地址 127.0.0.55。"
            << QByteArray();
        QTest::newRow("the gateway leaves the switch's subnet")
            << "address" << "127.1.0.26" << "255.255.0.0" << "127.1.0.1" << QByteArray()
            << "交换机现在的IP地址为 127.1.0.26，子网掩码为 255.255.0.0，与本次更改合并后的网络设置不合法"
               "（网关地址须与IP地址在同一网段）。未发送任何更改。"
            << QByteArray();
        QTest::newRow("DHCP turned on at the switch")
            << "dhcp" << "127.0.0.126" << "255.0.0.0" << "127.0.0.1" << QByteArray()
            << "127.0.0.26 现在通过DHCP获取地址（可能已在别处更改），未发送任何更改。对话框已显示交换机当前的设置。"
            << QByteArray(R"({"IsDHCP":0,"Ip":"127.0.0.26","NetMask":"255.0.0.0","GateWay":"127.0.0.2","IsDNS":0,)"
                          R"("DNS":"","Vlan":0})");
        QTest::newRow("static DNS turned off at the switch")
            << "dns" << "127.0.0.26" << "255.0.0.0" << "127.0.0.1" << QByteArray()
            << "127.0.0.26 现在未使用静态DNS（可能已在别处更改），未发送任何更改。对话框已显示交换机当前的设置。"
            << QByteArray(R"({"IsDHCP":0,"Ip":"127.0.0.26","NetMask":"255.0.0.0","GateWay":"127.0.0.1","IsDNS":1,)"
                          R"("DNS":"127.0.0.54","Vlan":0})");
    }
    void editMergesOverTheSwitchsSettings()
    {
        QFETCH(QString, elsewhere);
        QFETCH(QString, switchIp);
        QFETCH(QString, switchMask);
        QFETCH(QString, switchGateway);
        QFETCH(QByteArray, body);
        QFETCH(QString, told);
        QFETCH(QByteArray, second);
        ADDED_DEVICE_S listed = record(26);
        if (elsewhere.startsWith("dns")) {
            listed.dev.isDns = 1;
            listed.dev.dns = "127.0.0.53";
        }
        QPointer<CCommonDlg> dlg = new CCommonDlg(0, qip(26));
        dlg->setEditDevInfo(listed);
        dlg->show();
        m_rig.fake(26).editState([&](FakeSwitchState &s) {
            s.ip = switchIp.toStdString();
            s.netMask = switchMask.toStdString();
            s.gateWay = switchGateway.toStdString();
            s.isDhcp = elsewhere == "dhcp" ? 1 : 0;
            s.isDns = elsewhere == "dns address" ? 1 : 0;
            s.dns = elsewhere == "dns address" ? "127.0.0.55" : "";
        });
        edit(dlg, "m_edit1")->setText("edge-26");
        if (elsewhere == "dns")
            edit(dlg, "m_dnsEdit")->setText("127.0.0.54");
        else
            edit(dlg, "m_edit4")->setText("127.0.0.2");
        edit(dlg, "m_edit6")->setText("admin");
        edit(dlg, "m_edit7")->setText("admin");
        BoxLog boxes;
        if (elsewhere == "dhcp")
            boxes.shootNext("edit_unused_by_dhcp");
        if (elsewhere == "address" && !body.isEmpty())
            boxes.shootNext("edit_sent_switch_settings");
        clickOk(dlg);
        QTRY_COMPARE_WITH_TIMEOUT(boxes.texts(), QStringList{told}, 20000);
        const std::vector<FakeRequest> sent = m_rig.fake(26).requestsTo("System/SetMgtIp");
        if (!body.isEmpty()) {
            QTRY_VERIFY_WITH_TIMEOUT(dlg.isNull(), 20000);
            QCOMPARE(sent.size(), size_t(1));
            QCOMPARE(QJsonDocument::fromJson(QByteArray::fromStdString(sent.at(0).body)).object(),
                     QJsonDocument::fromJson(body).object());
            ADDED_DEVICE_S moved;
            QCOMPARE(manager()->findAddedDevice(switchIp.toStdString(), &moved), 0);
            QCOMPARE(moved.dev.mac, SwitchRig::mac(26));
            QCOMPARE(moved.dev.netmask, switchMask.toStdString());
            QCOMPARE(moved.dev.gateway, std::string("127.0.0.2"));
            manager()->deleteDevice(switchIp.toStdString());
            return;
        }
        QTest::qWait(20);
        QVERIFY2(dlg && dlg->isVisible(), "nothing was set: the dialog stays open");
        QVERIFY(sent.empty());
        QVERIFY(m_rig.fake(26).requestsTo("System/SetHostname").empty());
        // The list took the switch's settings from the edit's read: the dialog opened again shows them.
        QCOMPARE(record(26).dev.isDhcp, elsewhere == "dhcp" ? 1 : 0);
        QCOMPARE(record(26).dev.isDns, 0);
        QCOMPARE(record(26).dev.netmask, switchMask.toStdString());
        QCOMPARE(record(26).dev.gateway, switchGateway.toStdString());
        {
            std::unique_ptr<CCommonDlg> reopened(editPage(26));
            QCOMPARE(reopened->findChild<QCheckBox *>("m_dhcpCheck")->isChecked(), elsewhere == "dhcp");
            QCOMPARE(edit(reopened.get(), "m_edit3")->text(), switchMask);
        }
        QCOMPARE(record(26).auth.password, md5Hex("admin"));
        // The switch's settings now; the name and the pair as typed.
        QCOMPARE(dlg->findChild<QCheckBox *>("m_dhcpCheck")->isChecked(), elsewhere == "dhcp");
        QCOMPARE(edit(dlg, "m_edit2")->isEnabled(), elsewhere != "dhcp");
        QCOMPARE(edit(dlg, "m_edit2")->text(), switchIp);
        QCOMPARE(edit(dlg, "m_edit3")->text(), switchMask);
        QCOMPARE(edit(dlg, "m_edit4")->text(), switchGateway);
        QVERIFY(!dlg->findChild<QCheckBox *>("m_dnsCheck")->isChecked());
        QVERIFY(!edit(dlg, "m_dnsEdit")->isEnabled());
        QCOMPARE(edit(dlg, "m_edit1")->text(), QString("edge-26"));
        QCOMPARE(edit(dlg, "m_edit7")->text(), QString("admin"));

        m_rig.fake(26).clearRequests();
        if (elsewhere == "dhcp") {
            dlg->findChild<QCheckBox *>("m_dhcpCheck")->setChecked(false);
            edit(dlg, "m_edit2")->setText(qip(26));
            edit(dlg, "m_edit4")->setText("127.0.0.2");
        } else if (elsewhere == "dns") {
            dlg->findChild<QCheckBox *>("m_dnsCheck")->setChecked(true);
            edit(dlg, "m_dnsEdit")->setText("127.0.0.54");
        }
        clickOk(dlg);
        QTRY_VERIFY_WITH_TIMEOUT(dlg.isNull(), 20000);
        QCOMPARE(boxes.texts(), QStringList{told});
        const std::vector<FakeRequest> again = m_rig.fake(26).requestsTo("System/SetMgtIp");
        if (second.isEmpty()) {
            QVERIFY(again.empty());
        } else {
            QCOMPARE(again.size(), size_t(1));
            QCOMPARE(QJsonDocument::fromJson(QByteArray::fromStdString(again.at(0).body)).object(),
                     QJsonDocument::fromJson(second).object());
        }
        QCOMPARE(m_rig.fake(26).state().hostName, std::string("edge-26"));
        QCOMPARE(record(26).devName, std::string("edge-26"));
        m_rig.fake(26).editState([](FakeSwitchState &s) { s.hostName = "sw-26"; });
        manager()->deleteDevice(SwitchRig::ip(26));
    }

    // The manager learnt elsewhere that the switch refuses its saved pair, and the page has not caught up
    // (its row still reads online): the row's Refresh shows what the manager holds behind its question,
    // and sends nothing.
    void heldElsewhereShowsBehindTheQuestion()
    {
        hold(24, 2, int(RC_WRONG_PASSWORD));
        QCOMPARE(stateText(24), QString("在线"));
        m_rig.fake(24).clearRequests();
        BoxLog boxes({QDialog::Rejected});
        QStringList shownBehind;
        boxes.whileShown([&] { shownBehind << stateText(24); });
        refresh(24);
        QCOMPARE(boxes.texts(), QStringList{"127.0.0.24 拒绝了保存的用户名或密码（密码可能已在别处修改）。现在登录吗？"});
        QCOMPARE(shownBehind, QStringList{"离线"});
        QCOMPARE(stateText(24), QString("离线"));
        QVERIFY(m_rig.fake(24).requests().empty());
    }

    // A switch added while switched off, then switched on. Once the status pass has found it online,
    // the list holds its settings as for any read switch: the network button's dialog shows them, and a
    // new name goes alone. Before the pass the list never had them: the empty mask and gateway the
    // dialog shows are no fields of the operator's, an edit takes the switch's own in their place, and
    // nothing is told as changed elsewhere.
    void editOfASwitchAddedWhileOff_data()
    {
        QTest::addColumn<bool>("passRun");
        QTest::addColumn<QString>("change");   // "name", or "address" (127.0.0.129)
        QTest::addColumn<QStringList>("sent"); // the paths the switch received from the edit
        QTest::addColumn<QByteArray>("body");  // its SetMgtIp; empty: none
        QTest::newRow("read by the pass, name only") << true << "name" << QStringList{"SystemInfo", "SetHostname"}
                                                     << QByteArray();
        QTest::newRow("never read, name only") << false << "name" << QStringList{"Login", "SystemInfo", "SetHostname"}
                                               << QByteArray();
        QTest::newRow("never read, address only")
            << false << "address" << QStringList{"Login", "SystemInfo", "SetMgtIp"}
            << QByteArray(R"({"IsDHCP":0,"Ip":"127.0.0.129","NetMask":"255.255.0.0","GateWay":"127.0.0.1","IsDNS":0,)"
                          R"("DNS":"","Vlan":0})");
    }
    void editOfASwitchAddedWhileOff()
    {
        QFETCH(bool, passRun);
        QFETCH(QString, change);
        QFETCH(QStringList, sent);
        QFETCH(QByteArray, body);
        FakeSwitch &sw = m_rig.fake(29);
        sw.editState([](FakeSwitchState &s) {
            s.ip = SwitchRig::ip(29);
            s.hostName = "sw-29";
            s.netMask = "255.255.0.0";
            s.gateWay = "127.0.0.1";
        });
        const auto off = qScopeGuard([&sw] {
            CDeviceManage::getInstance()->deleteDevice(SwitchRig::ip(29));
            CDeviceManage::getInstance()->deleteDevice("127.0.0.129");
            sw.stop();
            sw.clearRequests();
        });
        QCOMPARE(SwitchRig::manage(29), 0);
        QCOMPARE(record(29).auth.loginState, 0);
        QVERIFY(record(29).dev.netmask.empty());
        QVERIFY(sw.start(SwitchRig::ip(29), 80));
        if (passRun) {
            manager()->deviceStatusAging();
            QCOMPARE(record(29).auth.loginState, 1);
            QCOMPARE(record(29).dev.mac, SwitchRig::mac(29));
        }
        sw.clearRequests();
        QCOMPARE(m_page->updateTable(), 0);

        BoxLog boxes;
        bool shown = false;
        whenModal<CCommonDlg>([&](CCommonDlg *dlg) {
            shown = true;
            // A dialog the edit left open (a case gone wrong) is not waited for.
            QTimer::singleShot(20000, dlg, [dlg] { dlg->reject(); });
            QCOMPARE(edit(dlg, "m_edit3")->text(), passRun ? QString("255.255.0.0") : QString());
            QCOMPARE(edit(dlg, "m_edit4")->text(), passRun ? QString("127.0.0.1") : QString());
            if (change == "name")
                edit(dlg, "m_edit1")->setText("edge-29");
            else
                edit(dlg, "m_edit2")->setText("127.0.0.129");
            edit(dlg, "m_edit6")->setText("admin");
            edit(dlg, "m_edit7")->setText("admin");
            clickOk(dlg);
        });
        rowButton(29, "modifyBtn")->click();
        QVERIFY(shown);
        QCOMPARE(boxes.texts(), QStringList());
        // Each path once, in order: a request the switch answered with a new challenge goes again.
        QStringList paths = requestedPaths(sw);
        paths.removeDuplicates();
        QCOMPARE(paths, sent);
        const std::vector<FakeRequest> mgt = sw.requestsTo("System/SetMgtIp");
        QCOMPARE(mgt.size(), size_t(body.isEmpty() ? 0 : 1));
        if (!body.isEmpty()) {
            QCOMPARE(QJsonDocument::fromJson(QByteArray::fromStdString(mgt.at(0).body)).object(),
                     QJsonDocument::fromJson(body).object());
        }
        if (change == "name")
            QCOMPARE(sw.state().hostName, std::string("edge-29"));
    }
};

QTEST_MAIN(TestRowOps)
#include "tst_rowops.moc"
