// The information window against fake switches on 127.0.0.N:80 in the test's own network namespace:
// what one load shows, what a switch without an answer shows, and the login record handed back.
#include "support/artifact.h"
#include "devicepage/devinfodlg.h"

#include "support/msgboxanswerer.h"
#include "support/switchrig.h"
#include "support/windowtexts.h"

#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QScopeGuard>
#include <QThreadPool>
#include <QTableWidget>
#include <QToolButton>
#include <QtTest>

void zarnInitResources();

namespace {
const int kTen = 11;      // 10 ports and an aggregation entry, a blocked port, neighbours and a camera
const int kTwentySix = 12;
const int kTwelve = 13;   // a model without a panel layout
const int kGone = 14;     // managed, then stopped

QPointer<CDevinfoDlg> openInfo(int n)
{
    // As the main window opens it: shown modal, then the 0 ms load timer.
    QPointer<CDevinfoDlg> dlg = new CDevinfoDlg(QString::fromStdString(SwitchRig::ip(n)));
    dlg->setModal(true);
    dlg->show();
    if (!dlg->m_loadTimer->isActive())
        dlg->m_loadTimer->start(0);
    return dlg;
}

bool loaded(CDevinfoDlg *dlg)
{
    // The uptime text is set by every load, reachable switch or not.
    return QTest::qWaitFor([&] { return !dlg->findChild<QLabel *>("uptime_lbl")->text().isEmpty(); }, 20000);
}

QString label(CDevinfoDlg *dlg, const char *name)
{
    return dlg->findChild<QLabel *>(name)->text();
}

QStringList peerRows(CDevinfoDlg *dlg)
{
    auto *table = dlg->findChild<QTableWidget *>("port_table");
    QStringList rows;
    for (int r = 0; r < table->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < 4; ++c)
            cells << (table->item(r, c) ? table->item(r, c)->text() : QString());
        rows << cells.join('|');
    }
    return rows;
}

void saveShot(CDevinfoDlg *w, const QString &name)
{
    // The panel joins a shown window: Qt shows it on the next pass of the event loop.
    QTRY_VERIFY(w->findChild<CDevFaceWidget *>()->isVisible());
    QVERIFY(saveArtifact(w, name));
}

void closeAndWait(QPointer<CDevinfoDlg> &dlg)
{
    QTest::mouseClick(dlg->findChild<QToolButton *>("info_close_btn"), Qt::LeftButton);
    QTRY_VERIFY(dlg.isNull());
}
} // namespace

class TestDevinfoDlg : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void tenPortSwitch();
    void twentySixPortSwitch();
    void panelOnlyForKnownModels();
    void unreachableSwitchStillOpensAndHandsBack();
    void closingHandsTheRenewedNonceBack();
    void switchTextIsPlain();
    void refusedPasswordIsNotSentAgain();
    void typedLoginOutlivesTheWindow();

private:
    SwitchRig m_rig;
};

void TestDevinfoDlg::initTestCase()
{
    zarnInitResources();
    QVERIFY(m_rig.setUp());
    m_rig.startSwitch(kTen, [](FakeSwitchState &s) {
        s.productModel = "ZS-1010";
        s.systemSn = "SN-10";
        s.systemVersion = "2.1.0.7";
        s.upTime = 90061;
        s.cpuRate = 37;
        s.memRate = 5;
        s.ports = FakeSwitchState::defaultPorts(10);
        s.ports[2].linkStatus = 0;                     // port 3: no link
        s.ports[3].loopbackBlocked = 1;                // port 4: blocked on a loop
        FakePort bond;
        bond.id = 11;
        bond.name = "Agg1";
        bond.isBond = 1;
        s.ports.push_back(bond);
        s.neighbours = {{"127.0.0.21", "02:00:00:00:00:21", "SN21", "ZS-1008P", "edge-10", 10},
                        {"127.0.0.22", "02:00:00:00:00:22", "SN22", "ZS-1008P", "edge-9", 9},
                        {"127.0.0.23", "02:00:00:00:00:23", "SN23", "ZS-1008P", "behind-bond", 11},
                        {"127.0.0.24", "02:00:00:00:00:24", "SN24", "ZS-1008P", "nowhere", 50}};
        FakeOnvifDevice camera;
        camera.Ip = "127.0.0.31";
        camera.HostName = "gate-cam";
        camera.DeviceFamily = "IPC";
        camera.InPort = 9;
        s.onvifDevices = {camera};
    });
    m_rig.startSwitch(kTwentySix, [](FakeSwitchState &s) {
        s.ports = FakeSwitchState::defaultPorts(26);
        for (int i : {1, 6, 12, 20, 25})
            s.ports[size_t(i)].linkStatus = 0;
        s.ports[7].loopbackBlocked = 1;
        s.neighbours = {{"127.0.0.25", "02:00:00:00:00:25", "SN25", "ZS-1026", "floor-2", 25}};
    });
    m_rig.startSwitch(kTwelve, [](FakeSwitchState &s) { s.ports = FakeSwitchState::defaultPorts(12); });
    m_rig.startSwitch(kGone);
    // Adding gives the switch the managed name as its host name.
    QCOMPARE(SwitchRig::manage(kTen, "<b>core</b>"), 0);
    for (int n : {kTwentySix, kTwelve, kGone})
        QCOMPARE(SwitchRig::manage(n), 0);
    m_rig.fake(kGone).stop();
}

void TestDevinfoDlg::tenPortSwitch()
{
    QPointer<CDevinfoDlg> dlg = openInfo(kTen);
    QVERIFY(loaded(dlg));
    QCOMPARE(label(dlg, "devname_lbl"), QString("<b>core</b>"));
    QCOMPARE(dlg->findChild<QLabel *>("devname_lbl")->textFormat(), Qt::PlainText);
    QCOMPARE(label(dlg, "model_lbl"), QString("ZS-1010"));
    QCOMPARE(label(dlg, "sn_lbl"), QString("SN-10"));
    QCOMPARE(label(dlg, "version_lbl"), QString("2.1.0.7"));
    QCOMPARE(label(dlg, "infoip_lbl"), QString::fromStdString(SwitchRig::ip(kTen)));
    QCOMPARE(label(dlg, "uptime_lbl"), QString::fromStdString(formatUptime(90061)));
    QCOMPARE(label(dlg, "cpuusage_lbl"), QString("37%"));
    QCOMPARE(label(dlg, "memusage_lbl"), QString("5%"));
    QCOMPARE(dlg->findChild<QProgressBar *>("cpuProgressBar")->value(), 37);
    QCOMPARE(dlg->findChild<QProgressBar *>("memProgressBar")->value(), 5);

    // The aggregation entry gets no port: ten remain and the 10-port panel is drawn.
    auto *panel = dlg->findChild<CDevFaceWidget *>();
    QVERIFY(panel);
    QCOMPARE(panel->findChildren<QLabel *>(QRegularExpression("^faceNumber")).size(), 10);
    auto picture = [&](int i) {
        return panel->findChild<QLabel *>(QStringLiteral("facePicture%1").arg(i))->pixmap(Qt::ReturnByValue).toImage();
    };
    auto scaled = [](const char *path) {
        return QPixmap(path).scaled(40, 40, Qt::IgnoreAspectRatio, Qt::FastTransformation).toImage();
    };
    QCOMPARE(picture(1), scaled(":/res/images/port_normal.png"));
    QCOMPARE(picture(3), scaled(":/res/images/port.png"));
    QCOMPARE(picture(4), scaled(":/res/images/port_busy.png"));

    // Peers by port number (9 before 10), the neighbour before the camera on one port; none behind
    // the aggregation entry or a port the switch does not list.
    QCOMPARE(peerRows(dlg), QStringList({"9|ZS-1008P|127.0.0.22|edge-9", "9|IPC|127.0.0.31|gate-cam",
                                         "10|ZS-1008P|127.0.0.21|edge-10"}));
    saveShot(dlg, "devinfodlg-10");
    closeAndWait(dlg);
}

void TestDevinfoDlg::twentySixPortSwitch()
{
    QPointer<CDevinfoDlg> dlg = openInfo(kTwentySix);
    QVERIFY(loaded(dlg));
    auto *panel = dlg->findChild<CDevFaceWidget *>();
    QVERIFY(panel);
    QCOMPARE(panel->findChildren<QLabel *>(QRegularExpression("^faceNumber")).size(), 26);
    QCOMPARE(peerRows(dlg), QStringList({"25|ZS-1026|127.0.0.25|floor-2"}));
    saveShot(dlg, "devinfodlg-26");
    closeAndWait(dlg);
}

void TestDevinfoDlg::panelOnlyForKnownModels()
{
    QPointer<CDevinfoDlg> dlg = openInfo(kTwelve);
    QVERIFY(loaded(dlg));
    QCOMPARE(label(dlg, "model_lbl"), QString("ZS-1008P"));
    auto *panel = dlg->findChild<CDevFaceWidget *>();
    QVERIFY(panel);
    QVERIFY(panel->findChildren<QLabel *>().isEmpty());
    closeAndWait(dlg);
}

void TestDevinfoDlg::unreachableSwitchStillOpensAndHandsBack()
{
    ADDED_DEVICE_S before;
    QCOMPARE(CDeviceManage::getInstance()->findAddedDevice(SwitchRig::ip(kGone), &before), 0);
    QPointer<CDevinfoDlg> dlg = openInfo(kGone);
    QVERIFY(loaded(dlg));
    QCOMPARE(label(dlg, "devname_lbl"), QString());
    QCOMPARE(label(dlg, "cpuusage_lbl"), QString("0%"));
    QCOMPARE(label(dlg, "memusage_lbl"), QString("0%"));
    QCOMPARE(label(dlg, "uptime_lbl"), QString::fromStdString(formatUptime(0)));
    QVERIFY(peerRows(dlg).isEmpty());
    QVERIFY(dlg->findChild<CDevFaceWidget *>()->findChildren<QLabel *>().isEmpty());
    closeAndWait(dlg);
    ADDED_DEVICE_S after;
    QCOMPARE(CDeviceManage::getInstance()->findAddedDevice(SwitchRig::ip(kGone), &after), 0);
    QCOMPARE(after.auth.username, before.auth.username);
    QCOMPARE(after.auth.password, before.auth.password);
}

void TestDevinfoDlg::closingHandsTheRenewedNonceBack()
{
    // The switch retires its nonces: the window's first read is re-sent with a new one, which the
    // device manager must have once the window is closed.
    m_rig.fake(kTen).renewNonce();
    const std::string fresh = m_rig.fake(kTen).currentNonce();
    ADDED_DEVICE_S before;
    QCOMPARE(CDeviceManage::getInstance()->findAddedDevice(SwitchRig::ip(kTen), &before), 0);
    QVERIFY(before.auth.nonce != fresh);

    QPointer<CDevinfoDlg> dlg = openInfo(kTen);
    QVERIFY(loaded(dlg));
    closeAndWait(dlg);
    ADDED_DEVICE_S after;
    QCOMPARE(CDeviceManage::getInstance()->findAddedDevice(SwitchRig::ip(kTen), &after), 0);
    QCOMPARE(after.auth.nonce, m_rig.fake(kTen).currentNonce());
    QCOMPARE(after.auth.loginState, 1);
}

// Everything the switch reports (model, serial, version, its peers' models and names) reads as plain text.
void TestDevinfoDlg::switchTextIsPlain()
{
    m_rig.fake(kTen).setMarkedTexts(true);
    QPointer<CDevinfoDlg> dlg = openInfo(kTen);
    QVERIFY(loaded(dlg));
    VERIFY_SWITCH_TEXT_PLAIN(dlg.data());
    m_rig.fake(kTen).setMarkedTexts(false);
    closeAndWait(dlg);
}

QTEST_MAIN(TestDevinfoDlg)
// The switch's password was changed elsewhere: the window's load stops at the first refusal (not one
// refusal per part it reads, each a count toward the switch locking this computer out) and says so;
// once the device manager holds the pair as refused, the next opening sends nothing.
void TestDevinfoDlg::refusedPasswordIsNotSentAgain()
{
    FakeSwitch &sw = m_rig.fake(kTwelve);
    sw.setPassword("changed");
    sw.clearRequests();
    MsgBoxAnswerer boxes;
    const QString refused("127.0.0.13 拒绝了保存的用户名或密码（密码可能已在别处修改）。现在登录吗？");
    for (int opening = 1; opening <= 2; ++opening) {
        QPointer<CDevinfoDlg> dlg = openInfo(kTwelve);
        QTRY_COMPARE_WITH_TIMEOUT(boxes.boxes().size(), opening, 20000);
        QCOMPARE(boxes.boxes().last().text, refused);
        closeAndWait(dlg);
        // Counted once the window's work has ended: a load started after the box would send later.
        QVERIFY(QThreadPool::globalInstance()->waitForDone(20000));
        QCoreApplication::processEvents();
        QCOMPARE(sw.requests().size(), size_t(1));
        QCOMPARE(sw.refusals(), size_t(1));
        ADDED_DEVICE_S after;
        QCOMPARE(CDeviceManage::getInstance()->findAddedDevice(SwitchRig::ip(kTwelve), &after), 0);
        QCOMPARE(after.auth.loginState, 2);
    }
    sw.setPassword("admin");
    QCOMPARE(CDeviceManage::getInstance()->reloginDevice(SwitchRig::ip(kTwelve), "admin", md5Hex("admin")), 0);
}

// The window finds the saved pair refused and tells so; the operator logs in there with the switch's
// new password. Closing the window afterwards leaves the manager that login, not the refused pair the
// window copied when it opened.
void TestDevinfoDlg::typedLoginOutlivesTheWindow()
{
    FakeSwitch &sw = m_rig.fake(kTwelve);
    const std::string ip = SwitchRig::ip(kTwelve);
    const auto manager = CDeviceManage::getInstance();
    ADDED_DEVICE_S listed;
    QCOMPARE(manager->findAddedDevice(ip, &listed), 0);
    SW_AUTH_INFO_S held;
    QCOMPARE(manager->credentialsRefused(ip, listed.auth, RC_WRONG_PASSWORD, &held), 0);
    QCOMPARE(held.loginState, 2);
    sw.setPassword("typed");
    sw.clearRequests();
    // The gate's box stands for its offer: the operator logs in while it shows.
    int told = 0;
    int loggedIn = -1;
    const CMsgBox::ExecInterceptor previous = CMsgBox::setExecInterceptor([&](CMsgBox &) {
        ++told;
        loggedIn = manager->reloginDevice(ip, "admin", md5Hex("typed"));
        return int(QDialog::Accepted);
    });
    const auto restore = qScopeGuard([&] {
        CMsgBox::setExecInterceptor(previous);
        sw.setPassword("admin");
        QCOMPARE(manager->reloginDevice(ip, "admin", md5Hex("admin")), 0);
    });
    QPointer<CDevinfoDlg> dlg = openInfo(kTwelve);
    QTRY_COMPARE_WITH_TIMEOUT(told, 1, 20000);
    QCOMPARE(loggedIn, 0);
    closeAndWait(dlg);
    QVERIFY(QThreadPool::globalInstance()->waitForDone(20000));
    ADDED_DEVICE_S after;
    QCOMPARE(manager->findAddedDevice(ip, &after), 0);
    QCOMPARE(after.auth.password, md5Hex("typed"));
    QCOMPARE(after.auth.loginState, 1);
    QCOMPARE(sw.refusals(), size_t(0));
}

#include "tst_devinfodlg.moc"
