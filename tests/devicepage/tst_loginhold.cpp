// A start whose switch list cannot be saved (the root on a full file system): the pairs read from
// localconf.ini are held back, since a refusal of them could not be kept and each start would send it
// again. No path sends them: the row's Refresh asks for a typed login instead, an announce at the
// address of a saved entry without a MAC logs nothing in; a typed login the switch accepts is the
// switch's pair from then on (the status pass logs in with it); and once the list is saved again, the
// next click sends the stored pair.
#include "devicepage/devicetable.h"
#include "devicepage/loginswdlg.h"

#include "dialogtest.h"
#include "platform/clock.h"
#include "support/fullfs.h"
#include "support/msgboxanswerer.h"
#include "support/scopedenglish.h"
#include "support/switchrig.h"
#include "support/whenmodal.h"

#include <QApplication>
#include <QLabel>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

#include <functional>

void zarnInitResources();

using namespace dialogtest;

namespace {

constexpr int kRefresh = 51;  // the stored pair is admin; the switch's password is now other999
constexpr int kAnnounce = 52; // saved without its MAC: an announce at its address gives it nothing
constexpr int kLater = 53;    // refreshed once the list is saved again

const QString kHeldQuestion = QStringLiteral("设备列表无法保存：为免保存的用户名和密码再次被拒绝，请输入用户名和密码登录。现在登录吗？");

QString qip(int n)
{
    return QString::fromStdString(SwitchRig::ip(n));
}

QByteArray entry(int index, int n, bool withMac)
{
    const QByteArray i = QByteArray::number(index);
    return i + "\\user=admin\n" + i + "\\passwd=" + md5Hex("admin").c_str() + "\n" + i + "\\IP=" + SwitchRig::ip(n).c_str()
        + "\n" + (withMac ? i + "\\MAC=" + SwitchRig::mac(n).c_str() + "\n" : QByteArray());
}


} // namespace

class TestLoginHold : public QObject
{
    Q_OBJECT
    QTemporaryDir m_rootDir;
    std::unique_ptr<FullFs> m_fs;
    std::map<int, std::unique_ptr<FakeSwitch>> m_fakes;
    std::unique_ptr<CDeviceTable> m_page;

    static std::shared_ptr<CDeviceManage> manager() { return CDeviceManage::getInstance(); }
    FakeSwitch &fake(int n) { return *m_fakes.at(n); }
    static ADDED_DEVICE_S record(int n)
    {
        ADDED_DEVICE_S d;
        d.auth.loginState = -1;
        manager()->findAddedDevice(SwitchRig::ip(n), &d);
        return d;
    }
    QString stateText(int n)
    {
        QWidget *cell = m_page->table()->cellWidget(m_page->rowOfIp(qip(n)), 6);
        QLabel *label = cell ? cell->findChild<QLabel *>("online_lbl") : nullptr;
        return label ? label->text() : QString();
    }
    void refresh(int n)
    {
        m_page->updateTable();
        QWidget *cell = m_page->table()->cellWidget(m_page->rowOfIp(qip(n)), 7);
        QToolButton *button = cell ? cell->findChild<QToolButton *>("flushBtn") : nullptr;
        QVERIFY(button && button->isEnabled());
        button->click();
        QTRY_VERIFY_WITH_TIMEOUT(!m_page->findChild<QDialog *>() && !QApplication::activeModalWidget(), 20000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        FULLFS_REQUIRE();
        zarnInitResources();
        QVERIFY(m_rootDir.isValid());
        m_fs.reset(new FullFs(m_rootDir.path()));
        QVERIFY2(m_fs->ok(), qPrintable(m_fs->error()));
        QVERIFY(QDir(m_fs->dir()).mkdir("app"));
        QVERIFY(m_fs->put("localconf.ini",
                          "[SwList]\n" + entry(1, kRefresh, true) + entry(2, kAnnounce, false) + entry(3, kLater, true)
                              + "size=3\n",
                          0600));
        CLocalConfig::setProgramDir(m_fs->path("app"));
        CLocalConfig::getInstance();
        curl_global_init(CURL_GLOBAL_DEFAULT);
        for (int n : {kRefresh, kAnnounce, kLater}) {
            auto sw = std::make_unique<FakeSwitch>();
            sw->editState([n](FakeSwitchState &s) {
                s.ip = SwitchRig::ip(n);
                s.mac = SwitchRig::mac(n);
            });
            sw->setPassword(n == kRefresh ? "other999" : "admin");
            QVERIFY2(sw->start(SwitchRig::ip(n), 80), "cannot listen on 127.0.0.N:80 (needs a network namespace)");
            m_fakes[n] = std::move(sw);
        }
        QVERIFY(m_fs->failAt(FullFs::Create, 0));
        MsgBoxAnswerer boxes;
        manager()->init();
        QTRY_VERIFY_WITH_TIMEOUT(manager()->isInitDone(), 60000);
        QVERIFY(manager()->savedPairsHeldBack());
        m_page.reset(new CDeviceTable);
        m_page->resize(1400, 600);
        m_page->show();
        QCOMPARE(m_page->updateTable(), 0);
    }
    void cleanupTestCase()
    {
        m_page.reset();
        manager()->shutdown();
        for (auto &f : m_fakes)
            f.second->stop();
        m_fs.reset();
    }

    // Neither the start nor a status pass sends a held pair.
    void passesSendNothing()
    {
        manager()->deviceStatusAging();
        for (int n : {kRefresh, kAnnounce, kLater})
            QVERIFY2(fake(n).requests().empty(), qPrintable(qip(n)));
    }

    // The row's Refresh sends nothing and asks for a typed login; Cancel leaves the row as it is.
    void refreshAsksForATypedLogin()
    {
        MsgBoxAnswerer boxes(QDialog::Rejected);
        refresh(kRefresh);
        QCOMPARE(boxes.boxes().size(), 1);
        QCOMPARE(boxes.boxes().at(0).text, kHeldQuestion);
        QVERIFY(fake(kRefresh).requests().empty());
        QCOMPARE(record(kRefresh).auth.loginState, 0);
        QCOMPARE(stateText(kRefresh), QString("离线"));
    }

    // A held row's chip says why it is offline, naming the switch list as every other text does.
    void heldChipNamesTheSwitchList_data()
    {
        QTest::addColumn<bool>("english");
        QTest::addColumn<QString>("tip");
        QTest::newRow("zh") << false << QStringLiteral("设备列表无法保存，未自动登录。");
        QTest::newRow("en") << true << QStringLiteral("The switch list cannot be saved; not logged in automatically.");
    }
    void heldChipNamesTheSwitchList()
    {
        QFETCH(bool, english);
        QFETCH(QString, tip);
        QString shown;
        {
            const ScopedEnglish language(english);
            QVERIFY(language.ok());
            m_page->retranslateUi();
            QWidget *cell = m_page->table()->cellWidget(m_page->rowOfIp(qip(kLater)), 6);
            QLabel *label = cell ? cell->findChild<QLabel *>("online_lbl") : nullptr;
            QVERIFY(label);
            shown = label->toolTip();
        }
        // The page in the source language again for the rows after.
        m_page->retranslateUi();
        QCOMPARE(shown, tip);
    }

    // An announce at the address of the entry saved without its MAC sends the pair read from the file
    // nowhere, and gives the entry nothing.
    void announceAtAnAddressOnlyEntrySendsNoLogin()
    {
        DISCOVERED_DEVICE_S rec(SwitchRig::mac(kAnnounce), SwitchRig::ip(kAnnounce), "SN-52", "ZS-52");
        rec.lastSeen = platform::nowSeconds();
        manager()->newDeviceFound(rec);
        QTest::qWait(300);
        QVERIFY(fake(kAnnounce).requests().empty());
        QVERIFY(record(kAnnounce).dev.mac.empty());
        QCOMPARE(record(kAnnounce).auth.loginState, 0);
    }

    // OK on the question opens the login dialog; the pair typed there, accepted, is the switch's from then
    // on: after the switch dropped the session, the status pass logs in with it.
    void typedLoginEndsTheHoldForItsSwitch()
    {
        MsgBoxAnswerer boxes(QDialog::Accepted);
        bool asked = false;
        size_t before = 99;
        whenModal<CLoginSwDlg>([&](CLoginSwDlg *login) {
            asked = true;
            before = fake(kRefresh).requests().size();
            edit(login, "m_userEdit")->setText("admin");
            edit(login, "m_passwdEdit")->setText("other999");
            clickOk(login);
        });
        refresh(kRefresh);
        QVERIFY(asked);
        QCOMPARE(before, size_t(0));
        QCOMPARE(boxes.boxes().size(), 1);
        QCOMPARE(boxes.boxes().at(0).text, kHeldQuestion);
        QCOMPARE(record(kRefresh).auth.loginState, 1);
        QCOMPARE(record(kRefresh).auth.password, md5Hex("other999"));
        QCOMPARE(fake(kRefresh).refusals(), size_t(0));

        fake(kRefresh).logoutAll();
        fake(kRefresh).clearRequests();
        manager()->deviceStatusAging();
        // The manager's own timer may run a pass of its own meanwhile: at least one login, none refused.
        QVERIFY(!fake(kRefresh).requestsTo("System/Login").empty());
        QCOMPARE(fake(kRefresh).refusals(), size_t(0));
        QCOMPARE(record(kRefresh).auth.loginState, 1);
        // The others stay held.
        QVERIFY(fake(kLater).requests().empty());
    }

    // The hold is looked at at the click: once a save of the list has succeeded (here a delete's), the
    // row drawn while it was held refreshes with the stored pair, and no question is asked.
    void holdLookedAtAtTheClick()
    {
        m_page->updateTable();
        QVERIFY(m_fs->release());
        QCOMPARE(manager()->deleteDevice(SwitchRig::ip(kAnnounce)), 0);
        QVERIFY(!manager()->savedPairsHeldBack());
        MsgBoxAnswerer boxes(QDialog::Rejected);
        QWidget *cell = m_page->table()->cellWidget(m_page->rowOfIp(qip(kLater)), 7);
        QToolButton *button = cell ? cell->findChild<QToolButton *>("flushBtn") : nullptr;
        QVERIFY(button);
        button->click();
        QTRY_VERIFY_WITH_TIMEOUT(record(kLater).auth.loginState == 1, 20000);
        QVERIFY(boxes.boxes().isEmpty());
        QVERIFY(!fake(kLater).requestsTo("System/Login").empty());
    }
};

QTEST_MAIN(TestLoginHold)
#include "tst_loginhold.moc"
