// The configuration window and its sub-dialogs once the device manager holds the switch's credentials as
// refused: nothing more reaches the switch, the operator hears why and is offered a new login, and only
// that login brings the window back to work. A refusal the switch answers is told in the same words.
#include "configdlgfixture.h"
#include "core/resultcode.h"

#include "swconfig/carconfdlg.h"
#include "swconfig/poeconfdlg.h"
#include "swconfig/requestgate.h"
#include "swconfig/userconfdlg.h"
#include "swconfig/vlanconfdlg.h"

#include <QCheckBox>
#include <QRadioButton>
#include <QLineEdit>
#include <QTableWidget>

namespace {

const QString kRefused = QStringLiteral("交换机拒绝了用户名或密码，请重新登录。");
const QString kLocked = QStringLiteral("本设备已被锁定，无法登录！");

} // namespace

class TestConfigRefused : public QObject
{
    Q_OBJECT
    ConfigDlgFixture f;
    // What each offer of a new login said, and what the operator then does in the login dialog.
    QStringList m_offers;
    std::function<void()> m_login;
    LoginOffer m_previousOffer;

    // Held as refused by the device manager, as after a status pass or another window was refused: no
    // request is made to get there.
    void holdRefused()
    {
        QCOMPARE(f.manager->credentialsRefused(f.ip, f.listed().auth, nullptr), 0);
        QCOMPARE(f.listed().auth.loginState, 2);
        f.fake.clearRequests();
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
        m_previousOffer = setLoginOffer([this](const QString &ip, const QString &why) {
            QCOMPARE(ip.toStdString(), f.ip);
            m_offers << why;
            if (m_login)
                m_login();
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
    // refusal's text and the offer of a new login.
    void heldRefusalSendsNothing_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("what");
        for (const CONFIG_PAGE_ROW_S &row : configPageTable())
            QTest::addRow("load %s", row.caption) << "load" << row.id << QString();
        QTest::newRow("refresh PoE") << "refresh" << int(PAGE_POE) << "poe_flush_btn";
        QTest::newRow("refresh port statistics") << "refresh" << int(PAGE_FLOW) << "flow_flush_btn";
        QTest::newRow("refresh neighbours") << "refresh" << int(PAGE_NB) << "nb_flush_btn";
        QTest::newRow("refresh cameras") << "refresh" << int(PAGE_ONVIF) << "onvif_flush_btn";
        for (const char *dialog : {"PoE batch", "VLAN add", "rate limit", "password"})
            QTest::addRow("OK in %s", dialog) << "dialog" << pageOf(dialog) << QString(dialog);
    }
    void heldRefusalSendsNothing()
    {
        QFETCH(QString, action);
        QFETCH(int, page);
        QFETCH(QString, what);
        QPointer<CConfigDlg> dlg = f.open();
        QVERIFY(dlg);
        if (!dlg->page(page))
            QSKIP("page not built");
        MsgBoxAnswerer boxes;
        ToastCounter toasts;
        QStringList expected;
        if (action == "load") {
            const bool reads = bool(dlg->page(page)->loader());
            holdRefused();
            ConfigDlgFixture::click(dlg, ConfigDlgFixture::treeItem(dlg, page));
            if (reads)
                expected << kRefused;
            else
                QCOMPARE(dlg->form()->stackedWidget->currentIndex(), page);
        } else if (action == "refresh") {
            ConfigDlgFixture::click(dlg, ConfigDlgFixture::treeItem(dlg, page));
            QCOMPARE(dlg->form()->stackedWidget->currentIndex(), page);
            holdRefused();
            for (int press = 0; press < 3; ++press) {
                QTest::mouseClick(shownButton(dlg, page, what), Qt::LeftButton);
                QVERIFY(ConfigDlgFixture::waitIdle());
                expected << kRefused;
            }
        } else {
            ConfigDlgFixture::click(dlg, ConfigDlgFixture::treeItem(dlg, page));
            holdRefused();
            okInSubDialog(dlg, what, [&](CSubConfDlg *sub) {
                // Open with what was typed, for an OK after a login.
                QCOMPARE(QApplication::activeModalWidget(), sub);
                if (what == "VLAN add")
                    QCOMPARE(sub->findChild<QLineEdit *>("vlanid_edit")->text(), QString("100"));
            });
            expected << kRefused;
        }
        QCOMPARE(f.fake.requests().size(), size_t(0));
        QCOMPARE(m_offers, expected);
        // Never told as a bare failure.
        QCOMPARE(toasts.count(), 0);
        QVERIFY(boxes.boxes().isEmpty());
        QCOMPARE(f.listed().auth.loginState, 2);
    }

    // The switch answers a request of the operator with a refusal (the password changed elsewhere, or
    // this computer locked out): it went out once, the answer is told in its own words with the login
    // offered, and pressing again sends nothing until the operator has logged in.
    void answeredRefusalIsTold_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("dialog"); // the batch dialog's OK, else the page's refresh
        QTest::newRow("refresh, wrong password") << int(RC_WRONG_PASSWORD) << false;
        QTest::newRow("refresh, locked out") << int(RC_LOCKED) << false;
        QTest::newRow("dialog OK, wrong password") << int(RC_WRONG_PASSWORD) << true;
        QTest::newRow("dialog OK, locked out") << int(RC_LOCKED) << true;
    }
    void answeredRefusalIsTold()
    {
        QFETCH(int, code);
        QFETCH(bool, dialog);
        QPointer<CConfigDlg> dlg = f.openPage(PAGE_POE);
        QVERIFY(dlg);
        if (code == RC_WRONG_PASSWORD) {
            f.fake.setPassword("changed-elsewhere");
        } else {
            FakeReply locked = FakeReply::withCode(RC_LOCKED);
            locked.beforeAuth = true;
            f.fake.scriptEveryPath(locked);
        }
        f.fake.clearRequests();
        const QString text = code == RC_LOCKED ? kLocked : kRefused;
        MsgBoxAnswerer boxes;
        ToastCounter toasts;
        if (!dialog) {
            for (int press = 0; press < 3; ++press) {
                QTest::mouseClick(dlg->form()->poe_flush_btn, Qt::LeftButton);
                QVERIFY(ConfigDlgFixture::waitIdle());
            }
            QCOMPARE(f.fake.requestsTo("Device/PoeInfo").size(), size_t(1));
            QCOMPARE(m_offers, QStringList({text, text, text}));
        } else {
            // Typed at the third press: the switch's new password, or the old one once the lock-out ended.
            auto logIn = [&] {
                f.fake.clearScripts();
                const std::string typed = code == RC_LOCKED ? "admin" : "changed-elsewhere";
                QCOMPARE(f.manager->reloginDevice(f.ip, "admin", md5Hex(typed)), 0);
            };
            bool closed = false;
            okInSubDialog(dlg, "PoE batch", [&](CSubConfDlg *sub) {
                QCOMPARE(QApplication::activeModalWidget(), sub);
                QTest::mouseClick(sub->findChild<QToolButton *>("ok_btn"), Qt::LeftButton);
                QVERIFY(ConfigDlgFixture::waitIdle());
                QCOMPARE(f.fake.requests().size(), size_t(1));
                m_login = logIn;
                QTest::mouseClick(sub->findChild<QToolButton *>("ok_btn"), Qt::LeftButton);
                QVERIFY(ConfigDlgFixture::waitIdle());
                m_login = nullptr;
                QCOMPARE(f.fake.requestsTo("Device/SetPoe").size(), size_t(1));
                // The login is the road back: OK once more, and the change goes through.
                f.fake.clearRequests();
                QTest::mouseClick(sub->findChild<QToolButton *>("ok_btn"), Qt::LeftButton);
                QVERIFY(ConfigDlgFixture::waitIdle());
                QCOMPARE(f.fake.requestsTo("Device/SetPoe").size(), size_t(1));
                closed = !sub->isVisible();
            });
            QVERIFY(closed);
            QCOMPARE(m_offers, QStringList({text, text, text}));
            QCOMPARE(f.listed().auth.loginState, 1);
            QCOMPARE(f.fake.refusals(), size_t(0));
        }
        QCOMPARE(toasts.count(), 0);
        QVERIFY(boxes.boxes().isEmpty());
        if (!dialog) {
            QCOMPARE(f.listed().auth.loginState, 2);
            // Held as refused: the status pass does not send the pair either.
            f.fake.clearRequests();
            f.manager->deviceStatusAging();
            QVERIFY(f.fake.requests().empty());
        }
    }
};

QTEST_MAIN(TestConfigRefused)
#include "tst_configrefused.moc"
