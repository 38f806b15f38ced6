// Changes of what the switch list stores about a switch (its password, address, name) while the list
// cannot be saved: the password dialog, the edit page, an add with a name and the layer-2 password
// change send nothing to the switch and say why; where the disk fills between the save before the
// request and the one after it, the operator hears that the switch took what the list does not keep.
// Fake switches on 127.0.0.N:80, a fake layer-2 device behind a veth pair, the list's folder on a small
// tmpfs in the test's own mount namespace.
#include "core/clientfiles.h"
#include "core/localconfig.h"
#include "core/utils.h"
#include "devicemanage/capturelink.h"
#include "devicemanage/devicemanage.h"
#include "devicepage/commondlg.h"
#include "topo/topostates.h"
#include "swconfig/userconfdlg.h"

#include "capturetest.h"
#include "dialogtest.h"
#include "l2rig.h"
#include "support/capturelog.h"
#include "support/fullfs.h"
#include "support/msgboxanswerer.h"
#include "support/scopedenglish.h"
#include "support/discovered.h"
#include "switchrig.h"

#include <QApplication>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTextStream>
#include <QDeadlineTimer>
#include <QPointer>
#include <QScopeGuard>
#include <QSettings>
#include <QtTest>

#include <memory>

void zarnInitResources();

using namespace dialogtest;

namespace {

constexpr int kWaitMs = 20000;

// Switch 44 is both a managed switch (REST at 127.0.0.44) and a layer-2 device announcing that address.
const FakeDeviceSpec kLayer2{"02:00:00:00:00:2c", "127.0.0.44", "SN44", "ZS-8", "sw-44", "2026-12-16T07:00", "9f"};

QString qip(int n)
{
    return QString::fromStdString(SwitchRig::ip(n));
}


} // namespace

class TestListUnsaved : public QObject
{
    Q_OBJECT
    CaptureLog m_log;
    SwitchRig m_rig;
    L2Rig m_l2;
    QString m_l2Unavailable;
    std::shared_ptr<CCaptureLink> m_capture = std::make_shared<CCaptureLink>();

    std::shared_ptr<CDeviceManage> manager() { return CDeviceManage::getInstance(); }
    static QString listPath() { return CLocalConfig::getInstance()->localConfPath(); }

    ADDED_DEVICE_S record(int n)
    {
        ADDED_DEVICE_S d;
        manager()->findAddedDevice(SwitchRig::ip(n), &d);
        return d;
    }
    // Switch n listed and logged in with admin/admin, its own name, nothing scripted or logged.
    void ready(int n)
    {
        FakeSwitch &f = m_rig.fake(n);
        f.clearScripts();
        f.editState([n](FakeSwitchState &s) {
            s.ip = SwitchRig::ip(n);
            s.hostName = "sw-" + std::to_string(n);
            s.netMask = "255.0.0.0";
            s.gateWay = "127.0.0.1";
        });
        f.setPassword("admin");
        f.logoutAll();
        f.unlockAll();
        if (record(n).dev.ip.empty())
            QCOMPARE(SwitchRig::manage(n), 0);
        QCOMPARE(manager()->reloginDevice(SwitchRig::ip(n), "admin", md5Hex("admin")), 0);
        f.clearRequests();
    }

    // The password dialog of the user page for switch n: admin to admin-new.
    static QPointer<CUserConfDlg> passwordDialog(int n)
    {
        QPointer<CUserConfDlg> pw = new CUserConfDlg(qip(n), QStringLiteral("admin"));
        pw->show();
        pw->findChild<QLineEdit *>("old_edit")->setText("admin");
        pw->findChild<QLineEdit *>("new_edit")->setText("admin-new");
        pw->findChild<QLineEdit *>("confirm_edit")->setText("admin-new");
        clickOk(pw);
        return pw;
    }
    // The edit page of switch n: the name core-n, at address (its own when empty), logged in as admin.
    QPointer<CCommonDlg> editPage(int n, const QString &address = QString(), const QString &name = QString())
    {
        QPointer<CCommonDlg> dlg = new CCommonDlg(0, qip(n));
        dlg->setEditDevInfo(record(n));
        dlg->show();
        edit(dlg, "m_edit1")->setText(name.isEmpty() ? QStringLiteral("core-%1").arg(n) : name);
        edit(dlg, "m_edit2")->setText(address.isEmpty() ? qip(n) : address);
        edit(dlg, "m_edit3")->setText("255.0.0.0");
        edit(dlg, "m_edit4")->setText("127.0.0.1");
        edit(dlg, "m_edit6")->setText("admin");
        edit(dlg, "m_edit7")->setText("admin");
        clickOk(dlg);
        return dlg;
    }
    // The add page for switch n with the name core-n.
    static QPointer<CCommonDlg> addPage(int n)
    {
        QPointer<CCommonDlg> dlg = new CCommonDlg(3, QString());
        dlg->initAddDevPage();
        dlg->show();
        edit(dlg, "m_edit1")->setText(QStringLiteral("core-%1").arg(n));
        edit(dlg, "m_edit2")->setText(qip(n));
        edit(dlg, "m_edit6")->setText("admin");
        edit(dlg, "m_edit7")->setText("admin");
        clickOk(dlg);
        return dlg;
    }
    // The layer-2 password page for kLayer2's row (at ip, its own when empty): admin to 123456.
    static QPointer<CCommonDlg> layer2PasswordPage(const QString &ip = QString())
    {
        QPointer<CCommonDlg> dlg = new CCommonDlg(5, ip.isEmpty() ? kLayer2.ip : ip, kLayer2.mac);
        dlg->show();
        edit(dlg, "m_edit7")->setText("admin");
        edit(dlg, "m_edit2")->setText("123456");
        edit(dlg, "m_edit3")->setText("123456");
        clickOk(dlg);
        return dlg;
    }

    // What localconf.ini holds under key for the switch saved at ip (its address itself for "IP"), or
    // a null string where no entry has that address.
    static QString saved(const std::string &ip, const char *key)
    {
        QSettings ini(listPath(), QSettings::IniFormat);
        const int size = ini.beginReadArray("SwList");
        for (int i = 0; i < size; ++i) {
            ini.setArrayIndex(i);
            if (ini.value("IP").toString() == QString::fromStdString(ip))
                return ini.value(key).toString();
        }
        return QString();
    }
    int linesContaining(const QString &text) const { return m_log.lines().filter(text).size(); }

    static void closeLeftOpen(QWidget *dlg)
    {
        if (dlg)
            delete dlg;
    }

    // The list's folder on a tmpfs of its own with room for the saves, until fs->failAt() fills it.
    static std::unique_ptr<FullFs> listOnTmpfs()
    {
        auto fs = std::make_unique<FullFs>(CLocalConfig::getInstance()->getOwnFilesDir());
        return fs;
    }
    // Switch n listed, then offline (it drops the login, so the relogin fails), and from then on taking
    // newPassword at the switch where one is given; the list saved onto a tmpfs as it stands, and every
    // later write there failing. fs is left null where any of that did not come about.
    void offlineWithListUnsaveable(int n, std::unique_ptr<FullFs> &fs, const char *newPassword = nullptr)
    {
        ready(n);
        FakeSwitch &f = m_rig.fake(n);
        f.script("System/Login", FakeReply::drop());
        QCOMPARE(manager()->reloginDevice(SwitchRig::ip(n), "admin", md5Hex("admin")), int(RC_NETWORK));
        QCOMPARE(record(n).auth.loginState, 0);
        if (newPassword)
            f.setPassword(newPassword);
        auto tmpfs = listOnTmpfs();
        QVERIFY2(tmpfs->ok(), qPrintable(tmpfs->error()));
        std::vector<ADDED_DEVICE_S> listed;
        manager()->getAddedDevices(listed);
        QCOMPARE(CLocalConfig::getInstance()->saveSwList(listed), 0);
        QVERIFY(tmpfs->failAt(FullFs::Write, 0));
        fs = std::move(tmpfs);
    }

private Q_SLOTS:
    void initTestCase()
    {
        zarnInitResources();
        QVERIFY(m_rig.setUp());
        for (int n : {41, 42, 43, 44})
            m_rig.startSwitch(n, [n](FakeSwitchState &s) {
                s.netMask = "255.0.0.0";
                s.gateWay = "127.0.0.1";
                if (n == 44)
                    s.mac = kLayer2.mac.toStdString();
            });
        m_l2Unavailable = L2Rig::cannotRunReason();
        if (m_l2Unavailable.isEmpty()) {
            QString error;
            QVERIFY2(m_l2.start(&error), qPrintable(error));
            QVERIFY2(useBuiltCaptureProgram(), "the build made no zarn-capture");
            QCOMPARE(m_capture->start(), 0);
            manager()->setCaptureLink(m_capture);
            QVERIFY(m_l2.addDevice(kLayer2));
            QVERIFY(m_l2.setReply(kLayer2.mac, 0));
            // Announced all along: the aging pass drops a device not heard for 31 s.
            QVERIFY(m_l2.announce(kLayer2.mac, 1000));
            QTRY_VERIFY_WITH_TIMEOUT(discovered(kLayer2.mac), kWaitMs);
            m_l2.takeFrames();
        }
    }

    // A case that failed halfway leaves no switch holding its answers for the next.
    void cleanup()
    {
        for (int n : {41, 42, 43, 44}) {
            m_rig.fake(n).holdAll(false);
            m_rig.fake(n).release();
        }
    }

    void cleanupTestCase()
    {
        if (m_l2Unavailable.isEmpty()) {
            m_capture->stop();
            m_l2.stop();
        }
    }

    // First, while the manager is fresh: a start whose list could not be saved holds the saved pairs
    // back. An edit that types its login saves the list before its request, and that save ends the
    // hold before anything reaches the switch.
    void successEndsTheHold()
    {
        FULLFS_REQUIRE();
        auto fs = listOnTmpfs();
        QVERIFY2(fs->ok(), qPrintable(fs->error()));
        ADDED_DEVICE_S saved;
        saved.devName = "sw-41";
        saved.dev.ip = SwitchRig::ip(41);
        saved.dev.mac = SwitchRig::mac(41);
        saved.auth.username = "admin";
        saved.auth.password = md5Hex("admin");
        // Saved with a pair the switch refuses: handed a working one by a window, it goes out.
        ADDED_DEVICE_S stale = saved;
        stale.devName = "sw-42";
        stale.dev.ip = SwitchRig::ip(42);
        stale.dev.mac = SwitchRig::mac(42);
        stale.auth.password = md5Hex("stale");
        QCOMPARE(CLocalConfig::getInstance()->saveSwList({saved, stale}), 0);
        QVERIFY(fs->failAt(FullFs::Write, 0));
        manager()->init();
        QVERIFY(manager()->savedPairsHeldBack());
        QTRY_VERIFY_WITH_TIMEOUT(manager()->isInitDone(), kWaitMs);
        QVERIFY(m_rig.fake(41).requestsTo("System/Login").empty());
        // Nor does a refresh (the Users page asks for it directly) or the topology's state refresh.
        ADDED_DEVICE_S refreshed;
        QCOMPARE(manager()->refreshDevice(SwitchRig::ip(41), &refreshed), int(RC_LOGIN_HELD));
        QCOMPARE(fetchNodeStates({SwitchRig::ip(41)}).addedSwitches.size(), size_t(1));
        QVERIFY(m_rig.fake(41).requests().empty());
        // A pair a window hands back that is not the file's is the operator's: the hold is not for it.
        const auto pass = CDeviceManage::LoginPath::Pass;
        QVERIFY(manager()->loginDecision(SwitchRig::ip(42), pass).cause == LoginCause::ListUnsaved);
        SW_AUTH_INFO_S typed = record(42).auth;
        typed.password = md5Hex("admin");
        QCOMPARE(manager()->handBackAuth(SwitchRig::ip(42), typed, true), 0);
        QVERIFY(manager()->loginDecision(SwitchRig::ip(42), pass).sendStored);
        QVERIFY(manager()->loginDecision(SwitchRig::ip(41), pass).cause == LoginCause::ListUnsaved);

        QVERIFY(fs->release());
        // Whatever reaches the switch first waits there: by then the hold has ended.
        m_rig.fake(41).holdAll(true);
        MsgBoxAnswerer boxes;
        QPointer<CCommonDlg> dlg = editPage(41, QString(), QStringLiteral("sw-41"));
        QTRY_VERIFY_WITH_TIMEOUT(m_rig.fake(41).heldCount() > 0, kWaitMs);
        QVERIFY(!manager()->savedPairsHeldBack());
        m_rig.fake(41).holdAll(false);
        m_rig.fake(41).release();
        // The edit's own outcome is not this case's: the status pass may log in meanwhile.
        QTRY_VERIFY_WITH_TIMEOUT(dlg.isNull() || !boxes.boxes().isEmpty(), kWaitMs);
        closeLeftOpen(dlg);
    }

    // The list cannot be saved: nothing that would change the switch reaches it, the box says why, and
    // the manager keeps what it had.
    void nothingSentWhileListUnsaveable_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::newRow("password dialog") << "password";
        QTest::newRow("edit page") << "edit";
        QTest::newRow("add with a name") << "add";
        QTest::newRow("layer-2 password of a listed switch") << "layer2";
        // The switch is found by its MAC, not by the address it now announces.
        QTest::newRow("layer-2 password of a listed switch at a new address") << "layer2 moved";
    }
    void nothingSentWhileListUnsaveable()
    {
        QFETCH(QString, operation);
        FULLFS_REQUIRE();
        const bool layer2 = operation.startsWith(QLatin1String("layer2"));
        if (layer2 && !m_l2Unavailable.isEmpty())
            QSKIP(qPrintable(m_l2Unavailable));
        const int n = operation == "password" ? 41 : operation == "edit" ? 42 : operation == "add" ? 43 : 44;
        if (operation == "add")
            manager()->deleteDevice(SwitchRig::ip(43));
        else
            ready(n);
        FakeSwitch &f = m_rig.fake(n);
        // The managed switch's device announces an address the list does not know it by.
        const QString moved = QStringLiteral("127.0.0.45");
        const auto announceAt = [this](const QString &ip) {
            FakeDeviceSpec spec = kLayer2;
            spec.ip = ip;
            return m_l2.addDevice(spec) && m_l2.announce(spec.mac, 1000);
        };
        // The rows after this one find the device where the list has it.
        const auto backHome = qScopeGuard([&] {
            if (operation != "layer2 moved" || !announceAt(kLayer2.ip))
                return;
            (void)QTest::qWaitFor([] {
                DISCOVERED_DEVICE_S d;
                return discovered(kLayer2.mac, &d) && d.ip == kLayer2.ip.toStdString();
            }, kWaitMs);
        });
        if (operation == "layer2 moved") {
            QVERIFY(announceAt(moved));
            DISCOVERED_DEVICE_S d;
            QTRY_VERIFY_WITH_TIMEOUT(discovered(kLayer2.mac, &d) && d.ip == moved.toStdString(), kWaitMs);
            QCOMPARE(record(n).dev.ip, SwitchRig::ip(n));
        }
        f.clearRequests();
        m_l2.takeFrames();
        auto fs = listOnTmpfs();
        QVERIFY2(fs->ok(), qPrintable(fs->error()));
        QVERIFY(fs->failAt(FullFs::Write, 0));

        MsgBoxAnswerer boxes;
        QPointer<QWidget> dlg = operation == "password" ? static_cast<QWidget *>(passwordDialog(n))
            : operation == "edit"                       ? editPage(n, qip(n)).data()
            : operation == "add"                        ? addPage(n).data()
            : operation == "layer2"                     ? layer2PasswordPage().data()
                                                        : layer2PasswordPage(moved).data();
        QTRY_COMPARE_WITH_TIMEOUT(boxes.boxes().size(), 1, kWaitMs);
        QCOMPARE(boxes.boxes().at(0).type, 2);
        const QString notChanged =
            "设备列表无法保存到 " + listPath() + "：磁盘空间已满。为使交换机与设备列表保持一致，未修改交换机。";
        // The add lists the switch all the same, which the box says first.
        QCOMPARE(boxes.boxes().at(0).text,
                 operation == "add" ? qip(n) + " 已添加，但设备列表无法保存到 " + listPath()
                                          + "：磁盘空间已满。能够保存后会自动写入；在此之前退出客户端，该交换机不会保留。\n"
                                          + notChanged
                                    : notChanged);
        for (const char *path : {"System/SetPasswd", "System/SetMgtIp", "System/SetHostname"})
            QVERIFY2(f.requestsTo(path).empty(), path);
        if (layer2)
            QVERIFY(m_l2.waitFrame(300).isEmpty());
        QCOMPARE(f.state().passwordHex, md5Hex("admin"));
        QCOMPARE(f.state().hostName, "sw-" + std::to_string(n));
        QCOMPARE(record(n).auth.password, md5Hex("admin"));
        closeLeftOpen(dlg);
    }

    // The save before the request succeeds, the disk fills while the switch carries the change out: the
    // box says the switch changed and the list did not, and what the next start will do; the manager
    // holds what the switch now has.
    void changedButNotSaved_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<bool>("english");
        QTest::addColumn<QString>("text"); // %1 the list's path
        const QString password = "密码已修改，但设备列表无法保存到 %1：磁盘空间已满。能够保存后会自动写入；在此之前退出客户端，"
                                 "下次启动时客户端会发送旧密码并被拒绝，请在该行输入新密码登录。";
        QTest::newRow("password dialog") << "password" << false << password;
        QTest::newRow("password dialog, en")
            << "password" << true
            << "The password was changed, but the switch list cannot be saved to %1: The disk is full. It is written "
               "as soon as it can be; if the client ends before that, the next start sends the old password, which "
               "the switch refuses: log in from its row with the new one.";
        QTest::newRow("password dialog, reply lost, new one logs in") << "lost" << false << password;
        QTest::newRow("edit page, new name")
            << "name" << false
            << "名称已修改，但设备列表无法保存到 %1：磁盘空间已满。能够保存后会自动写入；在此之前退出客户端，"
               "下次启动时客户端会显示旧名称，登录该交换机后改用其新名称。";
        QTest::newRow("edit page, new address")
            << "address" << false
            << "地址已修改，但设备列表无法保存到 %1：磁盘空间已满。能够保存后会自动写入；在此之前退出客户端，"
               "下次启动时客户端会在旧地址查找该交换机，若该行保持离线，请按新地址重新添加。";
    }
    void changedButNotSaved()
    {
        QFETCH(QString, operation);
        QFETCH(bool, english);
        QFETCH(QString, text);
        FULLFS_REQUIRE();
        const ScopedEnglish language(english);
        QVERIFY(language.ok());
        const bool passwordChange = operation == "password" || operation == "lost";
        const int n = passwordChange ? 41 : 42;
        ready(n);
        FakeSwitch &f = m_rig.fake(n);
        // The step the disk fills at: the switch holds its answer there.
        const char *heldAt = operation == "password" ? "System/SetPasswd"
            : operation == "lost"                    ? "System/Login"
            : operation == "name"                    ? "System/SetHostname"
                                                     : "System/SetMgtIp";
        if (operation == "lost")
            f.script("System/SetPasswd", FakeReply::dropAfterApplying());
        f.script(heldAt, FakeReply::held());
        const QString moved = QStringLiteral("127.0.0.142");
        if (operation == "address")
            QVERIFY(f.listenAlso(moved.toStdString()));
        auto fs = listOnTmpfs();
        QVERIFY2(fs->ok(), qPrintable(fs->error()));

        MsgBoxAnswerer boxes;
        QPointer<QWidget> dlg = passwordChange ? static_cast<QWidget *>(passwordDialog(n))
            : operation == "name"              ? editPage(n).data()
                                               : editPage(n, moved).data();
        QTRY_COMPARE_WITH_TIMEOUT(f.heldCount(), size_t(1), kWaitMs);
        QVERIFY(fs->failAt(FullFs::Write, 0));
        f.release();
        QTRY_COMPARE_WITH_TIMEOUT(boxes.boxes().size(), 1, kWaitMs);
        QCOMPARE(boxes.boxes().at(0).text, text.arg(listPath()));
        QTRY_VERIFY_WITH_TIMEOUT(dlg.isNull(), kWaitMs);
        // Room again: the next status pass writes what the switch took, and says so once.
        const int savedAgain = linesContaining("switch list saved again");
        QVERIFY(fs->release());
        manager()->deviceStatusAging();
        if (passwordChange)
            QCOMPARE(saved(SwitchRig::ip(n), "passwd"), QString::fromStdString(md5Hex("admin-new")));
        else if (operation == "name")
            QCOMPARE(saved(SwitchRig::ip(n), "devname"), QStringLiteral("core-42"));
        else
            QCOMPARE(saved(moved.toStdString(), "IP"), moved);
        manager()->deviceStatusAging();
        QCOMPARE(linesContaining("switch list saved again"), savedAgain + 1);
        if (passwordChange) {
            QCOMPARE(f.state().passwordHex, md5Hex("admin-new"));
            QCOMPARE(record(n).auth.password, md5Hex("admin-new"));
            // Back to the password the other cases start from.
            f.setPassword("admin");
            QCOMPARE(manager()->reloginDevice(SwitchRig::ip(n), "admin", md5Hex("admin")), 0);
        } else if (operation == "name") {
            QCOMPARE(f.state().hostName, std::string("core-42"));
            QCOMPARE(record(n).devName, std::string("core-42"));
        } else {
            QCOMPARE(QString::fromStdString(f.state().ip), moved);
            ADDED_DEVICE_S atNew;
            QCOMPARE(manager()->findAddedDevice(moved.toStdString(), &atNew), 0);
            manager()->deleteDevice(moved.toStdString());
        }
    }

    // The layer-2 password change of a listed switch: the device takes it while the disk fills, and the
    // box says that the password changed and the list does not keep it yet.
    void layer2PasswordChangedButNotSaved_data()
    {
        QTest::addColumn<bool>("english");
        QTest::addColumn<QString>("text"); // %1 the list's path
        QTest::newRow("zh") << false
                            << "密码已修改，但设备列表无法保存到 %1：磁盘空间已满。能够保存后会自动写入；在此之前退出客户端，"
                               "下次启动时客户端会发送旧密码并被拒绝，请在该行输入新密码登录。";
        QTest::newRow("en")
            << true
            << "The password was changed, but the switch list cannot be saved to %1: The disk is full. It is written "
               "as soon as it can be; if the client ends before that, the next start sends the old password, which "
               "the switch refuses: log in from its row with the new one.";
    }
    void layer2PasswordChangedButNotSaved()
    {
        QFETCH(bool, english);
        QFETCH(QString, text);
        FULLFS_REQUIRE();
        if (!m_l2Unavailable.isEmpty())
            QSKIP(qPrintable(m_l2Unavailable));
        const ScopedEnglish language(english);
        QVERIFY(language.ok());
        ready(44);
        // The device keeps its answer until the disk is full; the client waits long enough for it.
        QVERIFY(m_l2.setReply(kLayer2.mac, -1));
        CDeviceManage::setReplyWaitForTests(std::chrono::seconds(10));
        const auto restore = qScopeGuard([this] {
            CDeviceManage::setReplyWaitForTests(std::chrono::milliseconds(0));
            m_l2.setReply(kLayer2.mac, 0);
        });
        m_l2.takeFrames();
        auto fs = listOnTmpfs();
        QVERIFY2(fs->ok(), qPrintable(fs->error()));

        MsgBoxAnswerer boxes;
        QPointer<CCommonDlg> dlg = layer2PasswordPage();
        QByteArray command;
        for (QDeadlineTimer until(kWaitMs); command.isEmpty() && !until.hasExpired();) {
            const QByteArray frame = m_l2.waitFrame(500);
            if (frame.size() > 16 && quint8(frame[14]) == 0xaa)
                command = frame;
        }
        QVERIFY(!command.isEmpty());
        QVERIFY(fs->failAt(FullFs::Write, 0));
        const QByteArray device = QByteArray::fromHex(kLayer2.mac.toLatin1().replace(':', ""));
        QVERIFY(m_l2.sendRaw(command.mid(6, 6) + device + QByteArray::fromHex("8a9aa00200")));
        QTRY_COMPARE_WITH_TIMEOUT(boxes.boxes().size(), 1, kWaitMs);
        QCOMPARE(boxes.boxes().at(0).text, text.arg(listPath()));
        QCOMPARE(record(44).auth.password, md5Hex("123456"));
        closeLeftOpen(dlg);
    }

    // An add on a full disk lists the switch and says that the file does not hold it yet; once there is
    // room, the next status pass writes it.
    // Where nothing is saved in this run (localconf.ini could not be read at start, the folder cannot be
    // used), the add says the switch is listed until the client ends, not that it is written later. Such
    // a start is made in a client of its own (this program, started again), adding the same switch.
    void addOnAFullDisk_data()
    {
        QTest::addColumn<QString>("cause"); // "full disk", or what makes a client of its own save nothing
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("english");
        QTest::addColumn<QString>("text"); // %1 the address, %2 the list's path
        const QString zh = "%1 已添加，但设备列表无法保存到 %2：磁盘空间已满。能够保存后会自动写入；在此之前退出客户端，"
                           "该交换机不会保留。";
        QTest::newRow("its own name") << "full disk" << "sw-43" << false << zh;
        QTest::newRow("its own name, en")
            << "full disk" << "sw-43" << true
            << "%1 was added, but the switch list cannot be saved to %2: The disk is full. It is written as soon as "
               "it can be; if the client ends before that, the switch is not kept.";
        QTest::newRow("a new name")
            << "full disk" << "core-43" << false
            << zh + "\n设备列表无法保存到 %2：磁盘空间已满。为使交换机与设备列表保持一致，未修改交换机。";
        QTest::newRow("list unreadable at start")
            << "unreadable" << "sw-43" << false
            << "%1 已添加，但本次运行无法保存设备列表（它是一个文件夹）：在客户端退出前，该交换机会一直列出。";
        QTest::newRow("list unreadable at start, en")
            << "unreadable" << "sw-43" << true
            << "%1 was added, but the switch list cannot be saved in this run (It is a folder): the switch is "
               "listed until the client ends.";
        QTest::newRow("folder cannot be used")
            << "unusable" << "sw-43" << false
            << "%1 已添加，但本次运行无法保存设备列表（它是一个符号链接）：在客户端退出前，该交换机会一直列出。";
        QTest::newRow("folder cannot be used, en")
            << "unusable" << "sw-43" << true
            << "%1 was added, but the switch list cannot be saved in this run (it is a symbolic link): the switch is "
               "listed until the client ends.";
    }
    void addOnAFullDisk()
    {
        QFETCH(QString, cause);
        QFETCH(QString, name);
        QFETCH(bool, english);
        QFETCH(QString, text);
        if (cause != "full disk") {
            manager()->deleteDevice(SwitchRig::ip(43));
            QProcess client;
            client.start(QCoreApplication::applicationFilePath(),
                         {"--add-saving-nothing", cause, english ? "en" : "zh"});
            QVERIFY(client.waitForFinished(kWaitMs * 2));
            const QString out = QString::fromUtf8(client.readAllStandardOutput());
            QVERIFY2(client.exitCode() == 0, qPrintable(out + client.readAllStandardError()));
            // The client's own chatter on standard output aside.
            const QStringList said = out.split('\n').filter(QRegularExpression("^(box|listed)="));
            QCOMPARE(said, (QStringList{"box=" + text.arg(qip(43)), "listed=1"}));
            QCOMPARE(m_rig.fake(43).state().hostName, std::string("sw-43"));
            return;
        }
        FULLFS_REQUIRE();
        const ScopedEnglish language(english);
        QVERIFY(language.ok());
        manager()->deleteDevice(SwitchRig::ip(43));
        FakeSwitch &f = m_rig.fake(43);
        f.clearRequests();
        auto fs = listOnTmpfs();
        QVERIFY2(fs->ok(), qPrintable(fs->error()));
        QVERIFY(fs->failAt(FullFs::Write, 0));

        MsgBoxAnswerer boxes;
        QPointer<CCommonDlg> dlg = new CCommonDlg(3, QString());
        dlg->initAddDevPage();
        dlg->show();
        edit(dlg, "m_edit1")->setText(name);
        edit(dlg, "m_edit2")->setText(qip(43));
        edit(dlg, "m_edit6")->setText("admin");
        edit(dlg, "m_edit7")->setText("admin");
        clickOk(dlg);
        QTRY_COMPARE_WITH_TIMEOUT(boxes.boxes().size(), 1, kWaitMs);
        QCOMPARE(boxes.boxes().at(0).text, text.arg(qip(43), listPath()));
        QVERIFY(f.requestsTo("System/SetHostname").empty());
        QCOMPARE(record(43).auth.loginState, 1);
        QVERIFY(saved(SwitchRig::ip(43), "IP").isNull());

        QVERIFY(fs->release());
        manager()->deviceStatusAging();
        QCOMPARE(saved(SwitchRig::ip(43), "IP"), qip(43));
        closeLeftOpen(dlg);
    }

    // An add that logs a listed offline switch in with another pair than the stored one: the switch took
    // it, so the list keeps it; where the disk is full, that is told as a password the list does not
    // keep, and written once there is room.
    void addKeepsANewPair()
    {
        FULLFS_REQUIRE();
        std::unique_ptr<FullFs> fs;
        offlineWithListUnsaveable(41, fs, "admin-typed");
        QVERIFY(fs);
        FakeSwitch &f = m_rig.fake(41);

        ADDED_DEVICE_S typed;
        typed.dev.ip = SwitchRig::ip(41);
        typed.auth.username = "admin";
        typed.auth.password = md5Hex("admin-typed");
        CDeviceManage::ListSave listSave;
        QCOMPARE(manager()->addDevice(typed, &listSave), int(RC_ALREADY_ADDED));
        QVERIFY(listSave.changedNotSaved);
        QVERIFY(listSave.pairNotSaved);
        QCOMPARE(record(41).auth.password, md5Hex("admin-typed"));
        QCOMPARE(saved(SwitchRig::ip(41), "passwd"), QString::fromStdString(md5Hex("admin")));

        QVERIFY(fs->release());
        manager()->deviceStatusAging();
        QCOMPARE(saved(SwitchRig::ip(41), "passwd"), QString::fromStdString(md5Hex("admin-typed")));
        f.setPassword("admin");
        QCOMPARE(manager()->reloginDevice(SwitchRig::ip(41), "admin", md5Hex("admin")), 0);
    }

    // The same through a batch add from found rows, the one add page that takes a listed address: the box
    // names the stored user name and password the typed ones replaced, not a change at the switch.
    void addTellsTheStoredPairReplaced_data()
    {
        QTest::addColumn<bool>("english");
        QTest::addColumn<QString>("added"); // after each listed switch's address
        QTest::addColumn<QString>("text"); // %1 the list's path
        QTest::newRow("zh") << false << "：设备已添加，请勿重复添加设备!"
                            << "保存的用户名和密码已换为本次输入的，但设备列表无法保存到 %1：磁盘空间已满。能够保存后会自动写入；"
                               "在此之前退出客户端，下次启动时客户端会发送原先保存的用户名和密码，若被拒绝，"
                               "请在该行输入新的用户名和密码登录。";
        QTest::newRow("en") << true << ": the device is already added."
                            << "The stored user name and password were replaced by the ones typed, but the switch list "
                               "cannot be saved to %1: The disk is full. It is written as soon as it can be; if the "
                               "client ends before that, the next start sends the ones stored before: if the switch "
                               "refuses them, log in from its row with the new ones.";
    }
    void addTellsTheStoredPairReplaced()
    {
        QFETCH(bool, english);
        QFETCH(QString, added);
        QFETCH(QString, text);
        FULLFS_REQUIRE();
        const ScopedEnglish language(english);
        QVERIFY(language.ok());
        ready(42);
        std::unique_ptr<FullFs> fs;
        offlineWithListUnsaveable(41, fs, "admin-typed");
        QVERIFY(fs);
        FakeSwitch &f = m_rig.fake(41);

        MsgBoxAnswerer boxes;
        QPointer<CCommonDlg> dlg = new CCommonDlg(3, QString());
        dlg->m_ipList = {qip(41), qip(42)};
        dlg->setDeviceList({DISCOVERED_DEVICE_S(SwitchRig::mac(41), SwitchRig::ip(41)),
                            DISCOVERED_DEVICE_S(SwitchRig::mac(42), SwitchRig::ip(42))});
        dlg->initAddDevPage();
        dlg->show();
        edit(dlg, "m_edit6")->setText("admin");
        edit(dlg, "m_edit7")->setText("admin-typed");
        clickOk(dlg);
        QTRY_COMPARE_WITH_TIMEOUT(boxes.boxes().size(), 1, kWaitMs);
        QCOMPARE(boxes.boxes().at(0).text, qip(41) + added + "\n" + text.arg(listPath()) + "\n" + qip(42) + added);
        QCOMPARE(record(41).auth.password, md5Hex("admin-typed"));
        QCOMPARE(record(42).auth.password, md5Hex("admin"));

        QVERIFY(fs->release());
        manager()->deviceStatusAging();
        QCOMPARE(saved(SwitchRig::ip(41), "passwd"), QString::fromStdString(md5Hex("admin-typed")));
        f.setPassword("admin");
        QCOMPARE(manager()->reloginDevice(SwitchRig::ip(41), "admin", md5Hex("admin")), 0);
        closeLeftOpen(dlg);
    }

    // An add of a listed offline switch with a new name, while the list cannot be saved: the login and
    // the reads go out, the name does not.
    void addToAListedSwitchSendsNoName()
    {
        FULLFS_REQUIRE();
        std::unique_ptr<FullFs> fs;
        offlineWithListUnsaveable(41, fs);
        QVERIFY(fs);
        FakeSwitch &f = m_rig.fake(41);

        ADDED_DEVICE_S named;
        named.devName = "core-41";
        named.dev.ip = SwitchRig::ip(41);
        named.auth.username = "admin";
        named.auth.password = md5Hex("admin");
        CDeviceManage::ListSave listSave;
        QCOMPARE(manager()->addDevice(named, &listSave), int(RC_ALREADY_ADDED));
        QVERIFY(listSave.notSent);
        QVERIFY(!f.requestsTo("System/SystemInfo").empty());
        QVERIFY(f.requestsTo("System/SetHostname").empty());
        QCOMPARE(f.state().hostName, std::string("sw-41"));
        QCOMPARE(record(41).devName, std::string("sw-41"));
    }

    // Last, since an import holds every later save back: a list that could not be written is not
    // written again after an import, whose file stands until the restart, and nothing more is logged
    // of it at the status passes, the disk full or not.
    void importEndsTheRetry()
    {
        FULLFS_REQUIRE();
        std::vector<ADDED_DEVICE_S> listed;
        manager()->getAddedDevices(listed);
        for (const ADDED_DEVICE_S &d : listed)
            manager()->deleteDevice(d.dev.ip);
        const auto config = CLocalConfig::getInstance();
        auto fs = listOnTmpfs();
        QVERIFY2(fs->ok(), qPrintable(fs->error()));
        QCOMPARE(config->saveSwList({}), 0);
        QTemporaryDir out;
        const QString zip = out.path() + "/client.zip";
        QCOMPARE(config->exportClientConfig(zip, QStringLiteral("zip-password")), 0);
        QVERIFY(fs->failAt(FullFs::Write, 0));
        QVERIFY(config->saveSwList({}) != 0);
        QVERIFY(config->swListUnsaved());
        QVERIFY(fs->release());
        QCOMPARE(config->importClientConfig(zip, QStringLiteral("zip-password")), 0);
        QVERIFY(!config->swListUnsaved());

        QVERIFY(fs->failAt(FullFs::Write, 0));
        const QStringList before = m_log.lines();
        manager()->deviceStatusAging();
        QVERIFY(fs->release());
        manager()->deviceStatusAging();
        const QStringList after = m_log.lines().mid(before.size());
        QVERIFY2(after.filter("switch list").isEmpty(), qPrintable(after.join('\n')));
        QVERIFY(!config->swListUnsaved());
    }
};

namespace {

// A client of its own that saves nothing in this run (cause: "unreadable", its localconf.ini a folder;
// "unusable", its folder a link) adds switch 43 with its own name from the add page, and prints the box
// it was told and whether the switch is listed.
int addSavingNothing(const QString &cause, bool english)
{
    zarnInitResources();
    QTemporaryDir root;
    if (!root.isValid() || !QDir(root.path()).mkpath(QStringLiteral("app")))
        return 2;
    if (cause == "unreadable") {
        if (!QDir(root.path()).mkpath(QStringLiteral("localconf.ini")))
            return 2;
    } else {
        clientfiles::Choice files;
        files.ownsRoot = false;
        files.folder = root.filePath(QStringLiteral("own"));
        files.refusal = clientfiles::Refusal::Link;
        clientfiles::setCurrent(files);
    }
    CLocalConfig::setProgramDir(root.filePath(QStringLiteral("app")));
    CLocalConfig::getInstance();
    curl_global_init(CURL_GLOBAL_DEFAULT);
    const ScopedEnglish language(english);
    if (!language.ok())
        return 3;
    MsgBoxAnswerer boxes;
    {
        QPointer<CCommonDlg> dlg = new CCommonDlg(3, QString());
        dlg->initAddDevPage();
        dlg->show();
        edit(dlg, "m_edit1")->setText(QStringLiteral("sw-43"));
        edit(dlg, "m_edit2")->setText(qip(43));
        edit(dlg, "m_edit6")->setText("admin");
        edit(dlg, "m_edit7")->setText("admin");
        clickOk(dlg);
        QDeadlineTimer deadline(kWaitMs);
        while (!dlg.isNull() && !deadline.hasExpired())
            QTest::qWait(20);
        delete dlg;
    }
    ADDED_DEVICE_S listed;
    const bool isListed = CDeviceManage::getInstance()->findAddedDevice(SwitchRig::ip(43), &listed) == 0;
    QTextStream out(stdout);
    out.setCodec("UTF-8");
    for (const MsgBoxAnswerer::Box &box : boxes.boxes())
        out << "box=" << box.text << "\n";
    out << "listed=" << (isListed ? 1 : 0) << "\n";
    out.flush();
    CDeviceManage::getInstance()->shutdown();
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    if (argc == 4 && qstrcmp(argv[1], "--add-saving-nothing") == 0)
        return addSavingNothing(QString::fromLocal8Bit(argv[2]), qstrcmp(argv[3], "en") == 0);
    TestListUnsaved test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_listunsaved.moc"
