// The configuration window and its sub-dialogs once the device manager holds the switch's credentials as
// refused: nothing more reaches the switch, the operator hears why and is offered a new login, and only
// that login brings the window back to work. A refusal the switch answers is told in the same words.
#include "configdlgfixture.h"
#include "support/scopedenglish.h"
#include "core/resultcode.h"

#include "swconfig/carconfdlg.h"
#include "swconfig/poeconfdlg.h"
#include "swconfig/requestgate.h"
#include "swconfig/userconfdlg.h"
#include "swconfig/vlanconfdlg.h"

#include <QCheckBox>
#include <QRadioButton>
#include <QSettings>
#include <QLineEdit>
#include <QTableWidget>
#include <QTranslator>

namespace {

// The texts at 127.0.0.11, the fixture's switch, in the shown language.
QString refusedText(bool english)
{
    return english ? QStringLiteral("127.0.0.11 refused the saved user name or password (it may have been changed "
                                    "elsewhere). Log in now?")
                   : QStringLiteral("127.0.0.11 拒绝了保存的用户名或密码（密码可能已在别处修改）。现在登录吗？");
}
QString lockedText(bool english)
{
    return english ? QStringLiteral("127.0.0.11 has locked this computer out. A login works only once the switch lifts "
                                    "the lock. Log in now?")
                   : QStringLiteral("127.0.0.11 已锁定本机的登录。锁定解除后才能登录。现在登录吗？");
}
const QString kRefused = refusedText(false);
const QString kRefusedWithoutCode = QStringLiteral("127.0.0.11 拒绝了登录。现在登录吗？");
const QString kLocked = lockedText(false);

} // namespace

class TestConfigRefused : public QObject
{
    Q_OBJECT
    ConfigDlgFixture f;
    // What each offer of a new login said, and what the operator then does in the login dialog.
    QStringList m_offers;
    std::function<void()> m_login;
    LoginOffer m_previousOffer;

    // Held as refused by the device manager, as after another window was refused: no request is made
    // to get there. A lock-out is heard by a status pass, as the manager hears one on its own.
    void holdRefused(int code = RC_WRONG_PASSWORD)
    {
        if (code == RC_LOCKED) {
            FakeReply locked = FakeReply::withCode(RC_LOCKED);
            locked.beforeAuth = true;
            f.fake.script("System/Login", locked);
            f.manager->deviceStatusAging();
            f.fake.clearScripts();
        } else {
            QCOMPARE(f.manager->credentialsRefused(f.ip, f.listed().auth, code, nullptr), 0);
        }
        QCOMPARE(f.listed().auth.loginState, 2);
        QCOMPARE(f.listed().auth.refusal, code);
        f.fake.clearRequests();
    }

    // The saved "refused" key of the fixture's switch (0 when it has none).
    int savedRefusal() const
    {
        QSettings ini(CLocalConfig::getInstance()->localConfPath(), QSettings::IniFormat);
        const int n = ini.beginReadArray("SwList");
        for (int i = 0; i < n; ++i) {
            ini.setArrayIndex(i);
            if (ini.value("IP").toString() == QString::fromStdString(f.ip))
                return ini.value("refused").toInt();
        }
        return -99;
    }

    static QAbstractButton *shownButton(CConfigDlg *dlg, int page, const QString &name)
    {
        for (QAbstractButton *b : dlg->form()->stackedWidget->widget(page)->findChildren<QAbstractButton *>(name)) {
            if (b->isVisible())
                return b;
        }
        return nullptr;
    }

    // The page a sub-dialog is opened from, and what the operator does before opening it.
    static int pageOf(const QString &dialog)
    {
        if (dialog == "PoE batch")
            return PAGE_POE;
        if (dialog == "VLAN add")
            return PAGE_VLAN;
        if (dialog == "rate limit")
            return PAGE_CAR;
        return PAGE_USER;
    }

    // Opens the sub-dialog on the page shown, fills it as it must be filled to be sent, presses OK and
    // runs `after` with the dialog (still inside its exec); whatever stays open is cancelled.
    void okInSubDialog(CConfigDlg *dlg, const QString &dialog, const std::function<void(CSubConfDlg *)> &after)
    {
        QAbstractButton *open = nullptr;
        if (dialog == "PoE batch") {
            auto *table = dlg->findChild<QTableWidget *>("m_poeTable");
            QTest::mouseClick(table->cellWidget(0, 0)->findChild<QCheckBox *>("checkbox_item"), Qt::LeftButton);
            open = dlg->form()->poe_btn;
        } else if (dialog == "VLAN add") {
            open = dlg->form()->vlan_add_btn;
        } else if (dialog == "rate limit") {
            open = shownButton(dlg, PAGE_CAR, "edit_btn");
        } else {
            open = dlg->findChild<QTableWidget *>("m_userTable")->cellWidget(0, 2)->findChild<QToolButton *>("edit_btn");
        }
        ConfigDlgFixture::inSubDialog<CSubConfDlg>(open, [&](CSubConfDlg *sub) {
            // A change to send: an untouched OK sends nothing.
            if (dialog == "PoE batch")
                ConfigDlgFixture::clickIndicator(sub->findChild<QRadioButton *>("poe_radio"));
            if (dialog == "rate limit") {
                ConfigDlgFixture::clickIndicator(sub->findChildren<QCheckBox *>("conf_chkbox").value(0));
                QTest::keyClicks(sub->findChild<QLineEdit *>("rxrate_edit"), "50");
            }
            if (dialog == "VLAN add")
                QTest::keyClicks(sub->findChild<QLineEdit *>("vlanid_edit"), "100");
            if (dialog == "password") {
                QTest::keyClicks(sub->findChild<QLineEdit *>("old_edit"), "admin");
                QTest::keyClicks(sub->findChild<QLineEdit *>("new_edit"), "admin-new");
                QTest::keyClicks(sub->findChild<QLineEdit *>("confirm_edit"), "admin-new");
            }
            QTest::mouseClick(sub->findChild<QToolButton *>("ok_btn"), Qt::LeftButton);
            QVERIFY(ConfigDlgFixture::waitIdle());
            after(sub);
        });
    }

private slots:
    void initTestCase()
    {
        QString why;
        if (!f.start(&why))
            QSKIP(qPrintable(why));
    }
    void init()
    {
        QVERIFY(f.reset());
        f.fake.editState([](FakeSwitchState &s) {
            for (FakePort &p : s.ports)
                p.isPoeSupport = 1;
        });
        m_offers.clear();
        m_login = nullptr;
        m_previousOffer = setLoginOffer([this](const QString &ip, const QString &question) {
            [&] { QCOMPARE(ip.toStdString(), f.ip); }();
            m_offers << question;
            if (!m_login)
                return false;
            m_login();
            return f.listed().auth.loginState == 1;
        });
    }
    void cleanup()
    {
        setLoginOffer(m_previousOffer);
        f.fake.clearScripts();
        ConfigDlgFixture::deleteWindows();
    }

    // Every page's load, every refresh button (pressed three times) and the OK of sub-dialogs with the
    // pair held as refused: not one request reaches the switch, and each press is answered with the
    // refusal's text naming the switch and the offer of a new login. A lock-out a status pass heard is
    // told as a lock-out of this computer, in a box that offers no login. Both languages.
    void heldRefusalSendsNothing_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("what");
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("english");
        for (const CONFIG_PAGE_ROW_S &row : configPageTable())
            QTest::addRow("load %s", row.caption) << "load" << row.id << QString() << int(RC_WRONG_PASSWORD) << false;
        QTest::newRow("refresh PoE") << "refresh" << int(PAGE_POE) << "poe_flush_btn" << int(RC_WRONG_PASSWORD) << false;
        QTest::newRow("refresh port statistics")
            << "refresh" << int(PAGE_FLOW) << "flow_flush_btn" << int(RC_WRONG_PASSWORD) << false;
        QTest::newRow("refresh neighbours") << "refresh" << int(PAGE_NB) << "nb_flush_btn" << int(RC_WRONG_PASSWORD) << false;
        QTest::newRow("refresh cameras")
            << "refresh" << int(PAGE_ONVIF) << "onvif_flush_btn" << int(RC_WRONG_PASSWORD) << false;
        for (const char *dialog : {"PoE batch", "VLAN add", "rate limit", "password"})
            QTest::addRow("OK in %s", dialog) << "dialog" << pageOf(dialog) << QString(dialog) << int(RC_WRONG_PASSWORD)
                                              << false;
        for (int code : {int(RC_WRONG_PASSWORD), int(RC_LOCKED)}) {
            for (bool english : {false, true}) {
                if (code == RC_WRONG_PASSWORD && !english)
                    continue;
                const char *how = code == RC_LOCKED ? "locked out" : "refused";
                const char *language = english ? "en" : "zh";
                QTest::addRow("page click, %s, %s", how, language) << "load" << int(PAGE_POE) << QString() << code << english;
                QTest::addRow("refresh, %s, %s", how, language)
                    << "refresh" << int(PAGE_POE) << "poe_flush_btn" << code << english;
                QTest::addRow("sub-dialog OK, %s, %s", how, language)
                    << "dialog" << int(PAGE_POE) << "PoE batch" << code << english;
            }
        }
    }
    void heldRefusalSendsNothing()
    {
        QFETCH(QString, action);
        QFETCH(int, page);
        QFETCH(QString, what);
        QFETCH(int, code);
        QFETCH(bool, english);
        const ScopedEnglish language(english);
        QVERIFY(language.ok());
        QPointer<CConfigDlg> dlg = f.open();
        QVERIFY(dlg);
        if (!dlg->page(page))
            QSKIP("page not built");
        MsgBoxAnswerer boxes;
        ToastCounter toasts;
        QStringList told;
        const QString text = code == RC_LOCKED ? lockedText(english) : refusedText(english);
        if (action == "load") {
            const bool reads = bool(dlg->page(page)->loader());
            holdRefused(code);
            ConfigDlgFixture::click(dlg, ConfigDlgFixture::treeItem(dlg, page));
            if (reads)
                told << text;
            else
                QCOMPARE(dlg->form()->stackedWidget->currentIndex(), page);
        } else if (action == "refresh") {
            ConfigDlgFixture::click(dlg, ConfigDlgFixture::treeItem(dlg, page));
            QCOMPARE(dlg->form()->stackedWidget->currentIndex(), page);
            holdRefused(code);
            for (int press = 0; press < 3; ++press) {
                QTest::mouseClick(shownButton(dlg, page, what), Qt::LeftButton);
                QVERIFY(ConfigDlgFixture::waitIdle());
                told << text;
            }
        } else {
            ConfigDlgFixture::click(dlg, ConfigDlgFixture::treeItem(dlg, page));
            holdRefused(code);
            okInSubDialog(dlg, what, [&](CSubConfDlg *sub) {
                // Open with what was typed, for an OK after a login.
                QCOMPARE(QApplication::activeModalWidget(), sub);
                if (what == "VLAN add")
                    QCOMPARE(sub->findChild<QLineEdit *>("vlanid_edit")->text(), QString("100"));
            });
            told << text;
        }
        QCOMPARE(f.fake.requests().size(), size_t(0));
        QStringList boxTexts;
        for (const MsgBoxAnswerer::Box &box : boxes.boxes())
            boxTexts << box.text;
        // Each in the offer of a login, a lock-out too (the client cannot tell when the switch lifts
        // it). Never as a bare failure.
        QCOMPARE(m_offers, told);
        QCOMPARE(boxTexts, QStringList());
        QCOMPARE(toasts.count(), 0);
        QCOMPARE(f.listed().auth.loginState, 2);
    }

    // After the refusal's question is answered with a login the switch accepts, from a page click, the
    // window stays open on the chosen page and shows that page's data, read from the switch with the
    // pair just typed.
    void acceptedLoginGoesOnInTheOpenWindow_data()
    {
        QTest::addColumn<bool>("answered"); // the switch refused the load (else the gate kept it back)
        QTest::newRow("held as refused") << false;
        QTest::newRow("refused by the switch") << true;
    }
    void acceptedLoginGoesOnInTheOpenWindow()
    {
        QFETCH(bool, answered);
        QPointer<CConfigDlg> dlg = f.open();
        QVERIFY(dlg);
        f.fake.setPassword("other999");
        if (answered)
            f.fake.logoutAll();
        else
            holdRefused();
        f.fake.editState([](FakeSwitchState &s) { s.ports[2].poeEnabled = 1; s.ports[2].poePower = 4321; });
        m_login = [this] { QCOMPARE(f.manager->reloginDevice(f.ip, "admin", md5Hex("other999")), 0); };
        MsgBoxAnswerer boxes;
        ConfigDlgFixture::click(dlg, ConfigDlgFixture::treeItem(dlg, PAGE_POE));
        QVERIFY(ConfigDlgFixture::waitIdle());
        QCOMPARE(m_offers, QStringList({kRefused}));
        QVERIFY(dlg);
        QVERIFY(dlg->isVisible());
        QCOMPARE(dlg->form()->stackedWidget->currentIndex(), int(PAGE_POE));
        QVERIFY(!f.fake.requestsTo("Device/PoeInfo").empty());
        auto *table = dlg->findChild<QTableWidget *>("m_poeTable");
        QVERIFY(table);
        QString shown;
        for (int c = 0; c < table->columnCount(); ++c)
            if (table->item(2, c))
                shown += table->item(2, c)->text() + QLatin1Char('|');
        QVERIFY2(shown.contains("4.3") || shown.contains("4321"), qPrintable(shown));
        QCOMPARE(f.listed().auth.loginState, 1);
        QVERIFY(boxes.boxes().isEmpty());
        saveArtifact(dlg, "configrefused-after-login");
    }

    // The switch answers a request of the operator with a refusal (the password changed elsewhere, or
    // this computer locked out): it went out once, the answer is told in its own words with the login
    // offered, and pressing again sends nothing until the operator has logged in. A login the switch accepts, typed in the offer, lets the OK that asked go through.
    void answeredRefusalIsTold_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("dialog"); // the batch dialog's OK, else the page's refresh
        QTest::addColumn<bool>("answered"); // the request itself answered 401 with a code of the switch's own
        QTest::newRow("refresh, wrong password") << int(RC_WRONG_PASSWORD) << false << false;
        QTest::newRow("refresh, locked out") << int(RC_LOCKED) << false << false;
        QTest::newRow("dialog OK, wrong password") << int(RC_WRONG_PASSWORD) << true << false;
        QTest::newRow("dialog OK, locked out") << int(RC_LOCKED) << true << false;
        // The request needs a login, and the switch refuses it with a code of its own.
        QTest::newRow("refresh, re-login refused without a known code") << int(RC_REFUSED) << false << false;
        QTest::newRow("dialog OK, re-login refused without a known code") << int(RC_REFUSED) << true << false;
        // The request itself is refused so, with 401.
        QTest::newRow("refresh, answered 401 with a code the client does not know") << int(RC_REFUSED) << false << true;
        QTest::newRow("dialog OK, answered 401 with a code the client does not know") << int(RC_REFUSED) << true << true;
    }
    void answeredRefusalIsTold()
    {
        QFETCH(int, code);
        QFETCH(bool, dialog);
        QFETCH(bool, answered);
        QPointer<CConfigDlg> dlg = f.openPage(PAGE_POE);
        QVERIFY(dlg);
        if (code == RC_WRONG_PASSWORD) {
            f.fake.setPassword("changed-elsewhere");
        } else if (answered) {
            FakeReply refused = FakeReply::withCode(60123);
            refused.httpStatus = 401;
            refused.beforeAuth = true;
            f.fake.scriptEveryPath(refused);
        } else if (code == RC_REFUSED) {
            FakeReply notLoggedIn = FakeReply::withCode(RC_NOT_LOGGED_IN, true);
            notLoggedIn.beforeAuth = true;
            f.fake.scriptEveryPath(notLoggedIn);
            FakeReply refused = FakeReply::withCode(60123, true);
            refused.httpStatus = 401;
            refused.beforeAuth = true;
            f.fake.script("System/Login", refused);
        } else {
            FakeReply locked = FakeReply::withCode(RC_LOCKED);
            locked.beforeAuth = true;
            f.fake.scriptEveryPath(locked);
        }
        f.fake.clearRequests();
        const bool lockOut = code == RC_LOCKED;
        const QString text = lockOut ? kLocked : code == RC_REFUSED ? kRefusedWithoutCode : kRefused;
        MsgBoxAnswerer boxes;
        ToastCounter toasts;
        auto boxTexts = [&] {
            QStringList texts;
            for (const MsgBoxAnswerer::Box &box : boxes.boxes())
                texts << box.text;
            return texts;
        };
        if (!dialog) {
            for (int press = 0; press < 3; ++press) {
                QTest::mouseClick(dlg->form()->poe_flush_btn, Qt::LeftButton);
                QVERIFY(ConfigDlgFixture::waitIdle());
            }
            QCOMPARE(f.fake.requestsTo("Device/PoeInfo").size(), size_t(1));
            QCOMPARE(m_offers, QStringList({text, text, text}));
            QCOMPARE(boxTexts(), QStringList());
        } else {
            // Typed in the offer: the switch's new password; or, after a lock-out, the old one once the
            // switch lifted the lock.
            auto logIn = [&] {
                f.fake.clearScripts();
                const std::string typed = code == RC_WRONG_PASSWORD ? "changed-elsewhere" : "admin";
                QCOMPARE(f.manager->reloginDevice(f.ip, "admin", md5Hex(typed)), 0);
            };
            bool closed = false;
            okInSubDialog(dlg, "PoE batch", [&](CSubConfDlg *sub) {
                QCOMPARE(QApplication::activeModalWidget(), sub);
                QTest::mouseClick(sub->findChild<QToolButton *>("ok_btn"), Qt::LeftButton);
                QVERIFY(ConfigDlgFixture::waitIdle());
                // The request went out once (with its re-login where it needed one).
                QCOMPARE(f.fake.requestsTo("Device/SetPoe").size(), size_t(1));
                QCOMPARE(f.fake.requests().size(), size_t(code == RC_REFUSED && !answered ? 2 : 1));
                m_login = logIn;
                f.fake.clearRequests();
                QTest::mouseClick(sub->findChild<QToolButton *>("ok_btn"), Qt::LeftButton);
                QVERIFY(ConfigDlgFixture::waitIdle());
                m_login = nullptr;
                QCOMPARE(f.fake.requestsTo("Device/SetPoe").size(), size_t(1));
                closed = !sub->isVisible();
            });
            QVERIFY(closed);
            QCOMPARE(m_offers, QStringList({text, text, text}));
            QCOMPARE(boxTexts(), QStringList());
            QCOMPARE(f.listed().auth.loginState, 1);
        }
        QCOMPARE(toasts.count(), 0);
        if (!dialog) {
            QCOMPARE(f.listed().auth.loginState, 2);
            // Kept with its code; a code the client does not know is kept as a refusal without one.
            QCOMPARE(f.listed().auth.refusal, code == RC_REFUSED ? 0 : code);
            // Saved so, as the next start must hold it too.
            QCOMPARE(savedRefusal(), code == RC_REFUSED ? -1 : code);
            // Held as refused: the status pass does not send the pair either.
            f.fake.clearRequests();
            f.manager->deviceStatusAging();
            QVERIFY(f.fake.requests().empty());
        }
    }

    // SetPasswd answered 60093 with HTTP 401 (a switch that answers its own "current password wrong" so).
    // With a current password typed that is not the stored one, the answer may be either cause: both are
    // said, the login is offered and the stored pair is not held as refused. With the stored one typed,
    // the stored pair is refused, as a refused login marks it: the read the change makes first meets the
    // refusal, and SetPasswd is not sent. With HTTP 200 it is the dialog's own text.
    void passwordChangeRefusedWithUnauthorized_data()
    {
        QTest::addColumn<bool>("unauthorized");
        QTest::addColumn<QString>("typedCurrent");
        QTest::addColumn<QString>("atSwitch");   // the switch's password
        QTest::addColumn<QString>("offered");    // what the offer of a login said, "" none
        QTest::addColumn<QString>("boxed");      // what a box said, "" none
        QTest::addColumn<int>("state");
        QTest::newRow("401, typed differs from the stored")
            << true << "wrong123" << "admin"
            << QString("当前密码错误，或交换机已不再接受保存的密码。\n现在登录吗？") << QString() << 1;
        QTest::newRow("401, typed equals the stored") << true << "admin" << "other999" << kRefused << QString() << 2;
        QTest::newRow("200, typed differs from the stored")
            << false << "wrong123" << "admin" << QString() << QString("密码修改失败，密码错误!") << 1;
    }
    void passwordChangeRefusedWithUnauthorized()
    {
        QFETCH(bool, unauthorized);
        QFETCH(QString, typedCurrent);
        QFETCH(QString, atSwitch);
        QFETCH(QString, offered);
        QFETCH(QString, boxed);
        QFETCH(int, state);
        QPointer<CConfigDlg> dlg = f.openPage(PAGE_USER);
        QVERIFY(dlg);
        f.fake.editState([unauthorized](FakeSwitchState &s) { s.setterRefusalUnauthorized = unauthorized; });
        f.fake.setPassword(atSwitch.toStdString());
        f.fake.clearRequests();
        MsgBoxAnswerer boxes;
        QToolButton *open = dlg->findChild<QTableWidget *>("m_userTable")->cellWidget(0, 2)->findChild<QToolButton *>("edit_btn");
        ConfigDlgFixture::inSubDialog<CSubConfDlg>(open, [&](CSubConfDlg *sub) {
            QTest::keyClicks(sub->findChild<QLineEdit *>("old_edit"), typedCurrent);
            QTest::keyClicks(sub->findChild<QLineEdit *>("new_edit"), "admin-new");
            QTest::keyClicks(sub->findChild<QLineEdit *>("confirm_edit"), "admin-new");
            QTest::mouseClick(sub->findChild<QToolButton *>("ok_btn"), Qt::LeftButton);
            QVERIFY(ConfigDlgFixture::waitIdle());
        });
        QCOMPARE(f.fake.requestsTo("System/SetPasswd").size(), size_t(atSwitch == "admin" ? 1 : 0));
        QCOMPARE(m_offers, offered.isEmpty() ? QStringList() : QStringList({offered}));
        QStringList texts;
        for (const MsgBoxAnswerer::Box &box : boxes.boxes())
            texts << box.text;
        QCOMPARE(texts, boxed.isEmpty() ? QStringList() : QStringList({boxed}));
        QCOMPARE(f.listed().auth.loginState, state);
        QCOMPARE(f.listed().auth.password, md5Hex("admin"));
        f.fake.editState([](FakeSwitchState &s) { s.setterRefusalUnauthorized = false; });
    }
};

QTEST_MAIN(TestConfigRefused)
#include "tst_configrefused.moc"
