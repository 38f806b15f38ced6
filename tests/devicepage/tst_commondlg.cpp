// The common dialog's frame and its add page, and the address-list add dialog, against fake switches
// reached by bare IPv4 in the test's own network namespace.
#include "core/localconfig.h"
#include "support/scopedenglish.h"
#include "core/utils.h"
#include "devicemanage/devicemanage.h"
#include "devicepage/commondlg.h"
#include "devicepage/deviceadddlg.h"

#include "dialogtest.h"
#include "fakeswitch.h"
#include "support/msgboxanswerer.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSettings>
#include <QTemporaryDir>
#include <QTranslator>
#include <QTimer>
#include <QtTest>

#include <curl/curl.h>

#include <memory>

void zarnInitResources();

using namespace dialogtest;

namespace {

// Fake switches at 127.0.0.N:80 for these N; nothing listens on 127.0.0.9x.
const int kSwitches[] = {11, 12, 13, 14, 15, 16, 17};

std::string ipOf(int n)
{
    return "127.0.0." + std::to_string(n);
}

DISCOVERED_DEVICE_S discovered(int n, const std::string &name)
{
    DISCOVERED_DEVICE_S d("02:00:00:00:00:" + std::to_string(n), ipOf(n), "SN-" + std::to_string(n), "ZS-8");
    d.name = name;
    return d;
}

} // namespace

class TestCommonDlg : public QObject
{
    Q_OBJECT
    QTemporaryDir m_root;
    std::map<int, std::unique_ptr<FakeSwitch>> m_fakes;
    std::shared_ptr<CDeviceManage> m_manager;

    FakeSwitch &fake(int n) { return *m_fakes.at(n); }

    bool listed(int n, ADDED_DEVICE_S *out = nullptr)
    {
        ADDED_DEVICE_S d;
        const bool found = m_manager->findAddedDevice(ipOf(n), &d) == 0;
        if (out)
            *out = d;
        return found;
    }
    int listSize()
    {
        std::vector<ADDED_DEVICE_S> all;
        m_manager->getAddedDevices(all);
        return int(all.size());
    }

    static CCommonDlg *addPage(const QList<QString> &ips = {}, const QList<DISCOVERED_DEVICE_S> &devs = {})
    {
        auto *dlg = new CCommonDlg(3, QString());
        dlg->m_ipList = ips;
        dlg->setDeviceList(devs);
        dlg->initAddDevPage();
        dlg->show();
        return dlg;
    }

private Q_SLOTS:
    void initTestCase()
    {
        zarnInitResources();
        QVERIFY(m_root.isValid());
        QVERIFY(QDir(m_root.path()).mkdir(QStringLiteral("app")));
        CLocalConfig::setProgramDir(m_root.filePath(QStringLiteral("app")));
        QVERIFY(CLocalConfig::getInstance());
        curl_global_init(CURL_GLOBAL_DEFAULT);
        for (int n : kSwitches) {
            auto f = std::make_unique<FakeSwitch>();
            f->editState([n](FakeSwitchState &s) {
                s.ip = ipOf(n);
                s.mac = "02:00:00:00:00:" + std::to_string(n);
                s.hostName = "sw-" + std::to_string(n);
                s.netMask = "255.0.0.0";
            });
            f->setPassword("admin");
            QVERIFY2(f->start(ipOf(n), 80), "cannot listen on 127.0.0.N:80 (needs a network namespace)");
            m_fakes[n] = std::move(f);
        }
        m_manager = CDeviceManage::getInstance();
        // Switch 11 is on the managed list before any dialog opens.
        ADDED_DEVICE_S d;
        d.devName = "sw-11";
        d.auth.username = "admin";
        d.auth.password = md5Hex("admin");
        d.dev.ip = ipOf(11);
        QCOMPARE(m_manager->addDevice(d), 0);
        QVERIFY(listed(11));
        expectPictures({":/res/images/close_dlg.png"});
    }

    void cleanupTestCase()
    {
        m_manager->shutdown();
        m_manager.reset();
        for (auto &f : m_fakes)
            f.second->stop();
    }

    void addPageFieldChecks_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("field"); // the edit marked red; empty: a message box instead
        QTest::addColumn<QString>("message");
        const QString cjk21(21, QChar(0x4E2D)); // 63 bytes of UTF-8
        const QString cjk22(22, QChar(0x4E2D)); // 66 bytes
        QTest::newRow("name empty") << "" << "127.0.0.90" << "admin" << "admin" << "m_edit1" << "交换机名称不能为空";
        QTest::newRow("name of 63 bytes passes") << cjk21 << "127.0.0.90" << "" << "admin" << "m_edit6" << "用户名不能为空";
        QTest::newRow("name of 64 bytes") << cjk21 + "a" << "127.0.0.90" << "admin" << "admin" << "m_edit1" << "交换机名称过长";
        QTest::newRow("name of 66 bytes") << cjk22 << "127.0.0.90" << "admin" << "admin" << "m_edit1" << "交换机名称过长";
        QTest::newRow("ip empty") << "sw" << "" << "admin" << "admin" << "m_edit2" << "IP地址不能为空";
        QTest::newRow("ip 256") << "sw" << "127.0.0.256" << "admin" << "admin" << "m_edit2" << "IP地址不合法";
        QTest::newRow("ip three parts") << "sw" << "127.0.0" << "admin" << "admin" << "m_edit2" << "IP地址不合法";
        QTest::newRow("ip 0.0.0.0") << "sw" << "0.0.0.0" << "admin" << "admin" << "m_edit2" << "IP地址不合法";
        QTest::newRow("ip all ones") << "sw" << "255.255.255.255" << "admin" << "admin" << "m_edit2" << "IP地址不合法";
        QTest::newRow("ip with a blank") << "sw" << "127.0.0.90 " << "admin" << "admin" << "m_edit2" << "IP地址不合法";
        QTest::newRow("already added") << "sw" << "127.0.0.11" << "admin" << "admin" << ""
                                       << "设备已添加，请勿重复添加设备!";
        QTest::newRow("user empty") << "sw" << "127.0.0.90" << "" << "admin" << "m_edit6" << "用户名不能为空";
        QTest::newRow("password empty") << "sw" << "127.0.0.90" << "admin" << "" << "m_edit7" << "密码不能为空";
    }
    void addPageFieldChecks()
    {
        QFETCH(QString, name);
        QFETCH(QString, ip);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, field);
        QFETCH(QString, message);
        MsgBoxAnswerer boxes;
        const int before = listSize();
        QPointer<CCommonDlg> dlg = addPage();
        edit(dlg, "m_edit1")->setText(name);
        edit(dlg, "m_edit2")->setText(ip);
        edit(dlg, "m_edit6")->setText(user);
        edit(dlg, "m_edit7")->setText(password);
        clickOk(dlg);
        // Read at once: the tip goes away with the next window event.
        const QString tip = QToolTip::text();
        QTest::qWait(20);
        QVERIFY2(dlg && dlg->isVisible(), "a refused add keeps the dialog open");
        QCOMPARE(redField(dlg), field);
        if (field.isEmpty()) {
            QCOMPARE(boxes.boxes().size(), 1);
            QCOMPARE(boxes.boxes().at(0).type, 2);
            QCOMPARE(boxes.boxes().at(0).title, QString("警告"));
            QCOMPARE(boxes.boxes().at(0).text, message);
        } else {
            QVERIFY(boxes.boxes().isEmpty());
            QCOMPARE(tip, message);
        }
        // What was typed stays for correction, and nothing was added.
        QCOMPARE(edit(dlg, "m_edit1")->text(), name);
        QCOMPARE(listSize(), before);
        delete dlg;
    }

    void nameFieldRefusesPathCharacters()
    {
        std::unique_ptr<CCommonDlg> dlg(addPage());
        QLineEdit *name = edit(dlg.get(), "m_edit1");
        QTest::keyClicks(name, QStringLiteral("a\\b/c:d*e?f\"g<h>i|j"));
        QCOMPARE(name->text(), QStringLiteral("abcdefghij"));
        QCOMPARE(name->maxLength(), 32);
        QCOMPARE(edit(dlg.get(), "m_edit7")->echoMode(), QLineEdit::Password);
    }

    // A second OK first takes the marks of the first off: a corrected field is no longer red.
    void secondOkResetsMarks()
    {
        QPointer<CCommonDlg> dlg = addPage();
        clickOk(dlg);
        QCOMPARE(redField(dlg), QString("m_edit1"));
        edit(dlg, "m_edit1")->setText("sw");
        clickOk(dlg);
        QCOMPARE(redField(dlg), QString("m_edit2"));
        delete dlg;
    }

    void addOneSwitchByHand()
    {
        QPointer<CCommonDlg> dlg = addPage();
        QSignalSpy added(dlg.data(), &CCommonDlg::add_dev_sig);
        QCOMPARE(dlg->findChild<QLabel *>("title_lbl")->text(), QString("添加"));
        QTest::keyClicks(edit(dlg, "m_edit1"), "core-12");
        QTest::keyClicks(edit(dlg, "m_edit2"), "127.0.0.12");
        QTest::keyClicks(edit(dlg, "m_edit6"), "admin");
        QTest::keyClicks(edit(dlg, "m_edit7"), "admin");
        clickOk(dlg);
        QTRY_VERIFY_WITH_TIMEOUT(dlg.isNull(), 20000);
        ADDED_DEVICE_S d;
        QVERIFY(listed(12, &d));
        QCOMPARE(d.auth.loginState, 1);
        QCOMPARE(d.devName, std::string("core-12"));
        QCOMPARE(fake(12).state().hostName, std::string("core-12"));
        // Name, address and user as typed; the password goes nowhere.
        QCOMPARE(added.size(), 1);
        QCOMPARE(added.at(0), (QVariantList{"core-12", "127.0.0.12", "admin", ""}));
    }

    // Nothing answers: the switch is listed offline, and the operator hears that and that the name typed
    // has not reached the switch.
    void unreachableSwitchIsAddedOffline_data()
    {
        QTest::addColumn<bool>("english");
        QTest::addColumn<QString>("text");
        QTest::newRow("zh") << false << "127.0.0.99 没有应答，已按离线加入。\n127.0.0.99 的名称未能写入交换机。";
        QTest::newRow("en") << true
                            << "127.0.0.99 did not answer; it was added as offline.\nThe name could not be set on "
                               "127.0.0.99.";
    }
    void unreachableSwitchIsAddedOffline()
    {
        QFETCH(bool, english);
        QFETCH(QString, text);
        const ScopedEnglish language(english);
        QVERIFY(language.ok());
        m_manager->deleteDevice(ipOf(99));
        MsgBoxAnswerer boxes;
        boxes.shootNext(QStringLiteral("commondlg-add-no-answer-") + (english ? "en" : "zh"));
        QPointer<CCommonDlg> dlg = addPage();
        edit(dlg, "m_edit1")->setText("far");
        edit(dlg, "m_edit2")->setText("127.0.0.99");
        edit(dlg, "m_edit6")->setText("admin");
        edit(dlg, "m_edit7")->setText("admin");
        clickOk(dlg);
        QTRY_VERIFY_WITH_TIMEOUT(dlg.isNull(), 30000);
        ADDED_DEVICE_S d;
        QVERIFY(listed(99, &d));
        QCOMPARE(d.auth.loginState, 0);
        QCOMPARE(boxes.boxes().size(), 1);
        QCOMPARE(boxes.boxes().at(0).text, text);
    }

    // A switch that has locked this computer out refuses before it looks at the password: the typed one
    // proved nothing, so the switch is not added, and the operator is told why and where. A switch that
    // refuses the typed pair is listed offline with the refusal kept (saved, so no start logs in with the
    // pair), and the operator is told so: the row alone does not say why. Both languages.
    void refusedAddIsTold_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("english");
        QTest::addColumn<QString>("text");
        QTest::newRow("locked out") << int(RC_LOCKED) << false << "127.0.0.16 已锁定本机的登录。锁定解除后才能登录。";
        QTest::newRow("locked out, en") << int(RC_LOCKED) << true
                                        << "127.0.0.16 has locked this computer out. A login works only once the switch lifts the lock.";
        QTest::newRow("refused") << int(RC_WRONG_PASSWORD) << false
                                 << "127.0.0.16 拒绝了用户名或密码，已按离线加入；请在该行登录。";
        QTest::newRow("refused, en") << int(RC_WRONG_PASSWORD) << true
                                     << "127.0.0.16 refused the user name or password; it is listed offline: log in "
                                        "from its row.";
        // A code the client does not know: a refusal all the same, kept without a code.
        QTest::newRow("refused with another code") << 60123 << false << "127.0.0.16 拒绝了登录，已按离线加入；请在该行登录。";
        QTest::newRow("refused with another code, en")
            << 60123 << true << "127.0.0.16 refused the login; it is listed offline: log in from its row.";
    }
    void refusedAddIsTold()
    {
        QFETCH(int, code);
        QFETCH(bool, english);
        QFETCH(QString, text);
        const ScopedEnglish language(english);
        QVERIFY(language.ok());
        m_manager->deleteDevice(ipOf(16));
        fake(16).unlockAll();
        if (code == RC_LOCKED) {
            FakeReply locked = FakeReply::withCode(RC_LOCKED);
            locked.beforeAuth = true;
            fake(16).script("System/Login", locked);
        }
        fake(16).editState([code](FakeSwitchState &s) { s.wrongPairCode = code == RC_LOCKED ? 60093 : code; });
        const int size = listSize();
        MsgBoxAnswerer boxes;
        QPointer<CCommonDlg> dlg = addPage();
        edit(dlg, "m_edit1")->setText("sw-16");
        edit(dlg, "m_edit2")->setText("127.0.0.16");
        edit(dlg, "m_edit6")->setText("admin");
        edit(dlg, "m_edit7")->setText("typo123");
        clickOk(dlg);
        QTRY_VERIFY_WITH_TIMEOUT(dlg.isNull(), 20000);
        fake(16).clearScripts();
        fake(16).editState([](FakeSwitchState &s) { s.wrongPairCode = 60093; });
        QCOMPARE(boxes.boxes().size(), 1);
        QCOMPARE(boxes.boxes()[0].text, text);
        QSettings ini(m_root.path() + "/localconf.ini", QSettings::IniFormat);
        QStringList saved;
        const int entries = ini.beginReadArray("SwList");
        for (int i = 0; i < entries; ++i) {
            ini.setArrayIndex(i);
            saved << ini.value("IP").toString() + " " + ini.value("refused").toString();
        }
        ini.endArray();
        if (code == RC_LOCKED) {
            QVERIFY(!listed(16));
            QCOMPARE(listSize(), size);
            QVERIFY(!saved.join(',').contains("127.0.0.16"));
            return;
        }
        ADDED_DEVICE_S d;
        QVERIFY(listed(16, &d));
        const bool known = code == RC_WRONG_PASSWORD;
        QCOMPARE(d.auth.loginState, 2);
        QCOMPARE(d.auth.refusal, known ? code : 0);
        QVERIFY2(saved.contains(known ? "127.0.0.16 60093" : "127.0.0.16 -1"), qPrintable(saved.join(',')));
        m_manager->deleteDevice(ipOf(16));
    }

    // A switch that takes its time answering does not freeze the window: the busy overlay covers the
    // dialog and events keep being handled until the add is done.
    void slowSwitchKeepsWindowResponsive()
    {
        fake(15).script("System/Login", FakeReply::delayed(std::chrono::milliseconds(1500)));
        QPointer<CCommonDlg> dlg = addPage();
        edit(dlg, "m_edit1")->setText("slow-15");
        edit(dlg, "m_edit2")->setText("127.0.0.15");
        edit(dlg, "m_edit6")->setText("admin");
        edit(dlg, "m_edit7")->setText("admin");
        int ticks = 0;
        bool overlaySeen = false;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, this, [&] {
            ++ticks;
            if (dlg) {
                for (QDialog *d : dlg->findChildren<QDialog *>())
                    overlaySeen = overlaySeen || d->isVisible();
            }
        });
        ticker.start(50);
        clickOk(dlg);
        QTRY_VERIFY_WITH_TIMEOUT(dlg.isNull(), 20000);
        QVERIFY2(ticks >= 10, qPrintable(QString::number(ticks)));
        QVERIFY(overlaySeen);
        QVERIFY(listed(15));
    }

    // Three discovered devices with one user and password; the middle one is managed already. Each new
    // switch gets the name of its own discovered record; the managed one keeps its entry and name.
    void batchOfThreeWithOneAdded()
    {
        ADDED_DEVICE_S before;
        QVERIFY(listed(11, &before));
        const int size = listSize();
        QPointer<CCommonDlg> dlg = addPage({"127.0.0.13", "127.0.0.11", "127.0.0.14"},
                                           {discovered(13, "edge-13"), discovered(11, "renamed"), discovered(14, "edge-14")});
        QCOMPARE(dlg->findChild<QLabel *>("title_lbl")->text(), QString("批量添加"));
        QVERIFY(!edit(dlg, "m_edit1")->isVisible());
        QVERIFY(!edit(dlg, "m_edit2")->isVisible());
        QSignalSpy added(dlg.data(), &CCommonDlg::add_dev_sig);
        MsgBoxAnswerer boxes;
        edit(dlg, "m_edit6")->setText("admin");
        edit(dlg, "m_edit7")->setText("admin");
        clickOk(dlg);
        QTRY_VERIFY_WITH_TIMEOUT(dlg.isNull(), 30000);
        // The listed switch is told as already added, in the one box of the batch.
        QCOMPARE(boxes.boxes().size(), 1);
        QCOMPARE(boxes.boxes().at(0).text, QString("127.0.0.11：设备已添加，请勿重复添加设备!"));
        QCOMPARE(listSize(), size + 2);
        ADDED_DEVICE_S d;
        QVERIFY(listed(13, &d));
        QCOMPARE(d.devName, std::string("edge-13"));
        QCOMPARE(d.auth.loginState, 1);
        QCOMPARE(fake(13).state().hostName, std::string("edge-13"));
        QVERIFY(listed(14, &d));
        QCOMPARE(d.devName, std::string("edge-14"));
        QCOMPARE(fake(14).state().hostName, std::string("edge-14"));
        QVERIFY(listed(11, &d));
        QCOMPARE(d.devName, before.devName);
        QCOMPARE(fake(11).state().hostName, std::string("sw-11"));
        QCOMPARE(added.size(), 1);
        QCOMPARE(added.at(0), (QVariantList{"", "", "admin", ""}));
    }

    void oneDiscoveredDeviceProposesItsName()
    {
        std::unique_ptr<CCommonDlg> dlg(addPage({"127.0.0.16"}, {discovered(16, "edge-16")}));
        QCOMPARE(edit(dlg.get(), "m_edit2")->text(), QString("127.0.0.16"));
        QVERIFY(!edit(dlg.get(), "m_edit2")->isEnabled());
        QCOMPARE(edit(dlg.get(), "m_edit1")->text(), QString("edge-16"));
        // No record for the address: nothing is proposed.
        std::unique_ptr<CCommonDlg> bare(addPage({"127.0.0.16"}, {}));
        QCOMPARE(edit(bare.get(), "m_edit1")->text(), QString());
        QCOMPARE(edit(bare.get(), "m_edit2")->text(), QString("127.0.0.16"));
    }

    // Kinds with a page stay open on a refused OK (an export closes whatever came of it); a kind
    // without one closes at once.
    void dispatch_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("hasPage");
        QTest::addColumn<bool>("staysOpen");
        QTest::addColumn<QString>("firstRed");
        QTest::newRow("0 edit, no user") << 0 << true << true << "m_edit6";
        QTest::newRow("1 import, no path") << 1 << true << true << "";
        QTest::newRow("2 export, no path") << 2 << true << false << "";
        QTest::newRow("3 add") << 3 << true << true << "m_edit1";
        QTest::newRow("4 add, other number") << 4 << true << true << "m_edit1";
        QTest::newRow("5 password") << 5 << true << true << "m_edit7";
        QTest::newRow("6 network") << 6 << true << true << "m_edit2";
        QTest::newRow("7 batch addresses") << 7 << true << true << "m_edit1";
        QTest::newRow("8 unknown") << 8 << false << false << "";
    }
    void dispatch()
    {
        QFETCH(int, kind);
        QFETCH(bool, hasPage);
        QFETCH(bool, staysOpen);
        QFETCH(QString, firstRed);
        QCOMPARE(CCommonDlg::hasKind(kind), hasPage);
        QPointer<CCommonDlg> dlg = new CCommonDlg(kind, QStringLiteral("127.0.0.90"));
        dlg->m_ipList = {QStringLiteral("127.0.0.90")};
        if (kind == 3 || kind == 4)
            dlg->initAddDevPage();
        dlg->show();
        if (kind == 3 || kind == 4)
            edit(dlg, "m_edit1")->clear();
        clickOk(dlg);
        QTest::qWait(20);
        if (!staysOpen) {
            QTRY_VERIFY(dlg.isNull());
            return;
        }
        QVERIFY(dlg && dlg->isVisible());
        QCOMPARE(redField(dlg), firstRed);
        QTest::mouseClick(button(dlg, "cancle_btn"), Qt::LeftButton);
        QTRY_VERIFY(dlg.isNull());
    }

    // Built hidden by the online dialog and never shown there; shown here. Three addresses, the second
    // managed already: all are tried in order, and only that one comes back as failed. A typed name is
    // not given to several switches at once.
    void deviceAddDlgReportsManagedAddress()
    {
        QPointer<CDeviceAddDlg> dlg = new CDeviceAddDlg;
        connect(dlg->buttonBox(), &QDialogButtonBox::accepted, dlg.data(), &CDeviceAddDlg::onOKClicked);
        QSignalSpy result(dlg.data(), &CDeviceAddDlg::dev_add_sig);
        dlg->m_ipList = {"127.0.0.17", "127.0.0.11", "127.0.0.98"};
        dlg->show();
        dlg->findChild<QLineEdit *>("lineEdit")->setText("shared");
        auto *password = dlg->findChild<QLineEdit *>("lineEdit_4");
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        dlg->findChild<QLineEdit *>("lineEdit_3")->setText("admin");
        password->setText("admin");
        QTest::mouseClick(dlg->buttonBox()->button(QDialogButtonBox::Ok), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(result.size(), 1, 30000);
        QCOMPARE(result.at(0).at(0).value<QList<QString>>(), QList<QString>{"127.0.0.11"});
        QVERIFY(!dlg->isVisible());
        ADDED_DEVICE_S d;
        QVERIFY(listed(17, &d));
        QCOMPARE(d.auth.loginState, 1);
        // The switch keeps its own name, and the list shows it.
        QCOMPARE(fake(17).state().hostName, std::string("sw-17"));
        QCOMPARE(d.devName, std::string("sw-17"));
        QVERIFY(listed(98, &d));
        QCOMPARE(d.devName, std::string());
        delete dlg;

        // A lone address takes the typed name.
        QCOMPARE(m_manager->deleteDevice(ipOf(17)), 0);
        CDeviceAddDlg lone;
        connect(lone.buttonBox(), &QDialogButtonBox::accepted, &lone, &CDeviceAddDlg::onOKClicked);
        QSignalSpy loneResult(&lone, &CDeviceAddDlg::dev_add_sig);
        lone.m_ipList = {"127.0.0.17"};
        lone.show();
        lone.findChild<QLineEdit *>("lineEdit")->setText("lone-17");
        lone.findChild<QLineEdit *>("lineEdit_3")->setText("admin");
        lone.findChild<QLineEdit *>("lineEdit_4")->setText("admin");
        QTest::mouseClick(lone.buttonBox()->button(QDialogButtonBox::Ok), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(loneResult.size(), 1, 30000);
        QVERIFY(listed(17, &d));
        QCOMPARE(d.devName, std::string("lone-17"));
        QCOMPARE(fake(17).state().hostName, std::string("lone-17"));

        // Cancel adds nothing.
        const int size = listSize();
        CDeviceAddDlg cancelled;
        connect(cancelled.buttonBox(), &QDialogButtonBox::accepted, &cancelled, &CDeviceAddDlg::onOKClicked);
        cancelled.m_ipList = {"127.0.0.97"};
        cancelled.show();
        QTest::mouseClick(cancelled.buttonBox()->button(QDialogButtonBox::Cancel), Qt::LeftButton);
        QTest::qWait(50);
        QCOMPARE(listSize(), size);
        QVERIFY(!cancelled.isVisible());
    }

    // The edit page gives the switch a changed name after its address (tst_rowops: the name taken); where
    // the switch does not take it, the operator hears so and the row keeps the name it had.
    void editGivesTheSwitchAChangedName_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::addColumn<bool>("english");
        QTest::addColumn<QString>("text"); // empty: no box
        QTest::newRow("refused") << true << false << "127.0.0.12 的名称未能写入交换机。";
        QTest::newRow("refused, en") << true << true << "The name could not be set on 127.0.0.12.";
    }
    void editGivesTheSwitchAChangedName()
    {
        QFETCH(bool, refused);
        QFETCH(bool, english);
        QFETCH(QString, text);
        const ScopedEnglish language(english);
        QVERIFY(language.ok());
        m_manager->deleteDevice(ipOf(12));
        // The gateway typed below differs from the switch's: the edit sets the address, then the name.
        fake(12).editState([](FakeSwitchState &s) {
            s.hostName = "sw-12";
            s.gateWay = "127.0.0.254";
        });
        ADDED_DEVICE_S d;
        d.devName = "sw-12";
        d.auth.username = "admin";
        d.auth.password = md5Hex("admin");
        d.dev.ip = ipOf(12);
        QCOMPARE(m_manager->addDevice(d), 0);
        if (refused)
            fake(12).script("System/SetHostname", FakeReply::withCode(60002));
        fake(12).clearRequests();
        QVERIFY(listed(12, &d));

        MsgBoxAnswerer boxes;
        QPointer<CCommonDlg> dlg = new CCommonDlg(0, QString::fromStdString(ipOf(12)));
        dlg->setEditDevInfo(d);
        dlg->show();
        edit(dlg, "m_edit1")->setText("core-12");
        edit(dlg, "m_edit2")->setText("127.0.0.12");
        edit(dlg, "m_edit3")->setText("255.0.0.0");
        edit(dlg, "m_edit4")->setText("127.0.0.1");
        edit(dlg, "m_edit6")->setText("admin");
        edit(dlg, "m_edit7")->setText("admin");
        clickOk(dlg);
        QTRY_VERIFY_WITH_TIMEOUT(dlg.isNull(), 20000);
        fake(12).clearScripts();
        QCOMPARE(fake(12).requestsTo("System/SetHostname").size(), size_t(1));
        QVERIFY(listed(12, &d));
        QCOMPARE(d.devName, std::string(refused ? "sw-12" : "core-12"));
        QCOMPARE(fake(12).state().hostName, std::string(refused ? "sw-12" : "core-12"));
        if (text.isEmpty()) {
            QVERIFY(boxes.boxes().isEmpty());
        } else {
            QCOMPARE(boxes.boxes().size(), 1);
            QCOMPARE(boxes.boxes().at(0).text, text);
        }
    }
};

QTEST_MAIN(TestCommonDlg)
#include "tst_commondlg.moc"
