// The user page and its password dialog: the checks before anything is sent, a change the switch
// takes, refusals, the credentials the window and the device manager keep afterwards, the sub-dialog
// frame (size, flags, hand-back), and that no password or hash reaches any log.
#include "configdlgfixture.h"

#include "swconfig/configstyle.h"

#include "common/poolwork.h"
#include "core/logger_iface.h"
#include "core/transferabort.h"
#include "swconfig/userconfdlg.h"
#include "ui_sysconfdialog.h"

#include <QLineEdit>
#include <QTableWidget>
#include <QToolButton>

#include <functional>
#include <mutex>
#include <thread>

namespace {

// Every line the process logs, through the log interface or Qt's messages.
QStringList gLines;
std::mutex gLinesMutex;

class LineLogger : public logger_iface
{
public:
    void init() override {}
    void stop() override {}
    void set_level(int) override {}
    int get_level() override { return 0; }
    void debug(const std::string &s) override { add(s); }
    void info(const std::string &s) override { add(s); }
    void warn(const std::string &s) override { add(s); }
    void error(const std::string &s) override { add(s); }
    void critical(const std::string &s) override { add(s); }
    static void add(const std::string &s)
    {
        std::lock_guard<std::mutex> lock(gLinesMutex);
        gLines << QString::fromStdString(s);
    }
};

void qtMessages(QtMsgType, const QMessageLogContext &, const QString &text)
{
    LineLogger::add(text.toStdString());
}

} // namespace

class TestConfigUser : public QObject
{
    Q_OBJECT
    ConfigDlgFixture f;
    LineLogger logger;

    // Presses the user row's edit button; `inDialog` runs inside the password dialog's exec.
    void editPassword(CConfigDlg *dlg, const std::function<void(CUserConfDlg *)> &inDialog)
    {
        auto *table = dlg->findChild<QTableWidget *>("m_userTable");
        QVERIFY(table);
        auto *edit = table->cellWidget(0, 2)->findChild<QToolButton *>("edit_btn");
        QVERIFY(edit);
        bool ran = false;
        QTimer::singleShot(0, [&] {
            auto *pw = qobject_cast<CUserConfDlg *>(QApplication::activeModalWidget());
            QVERIFY(pw);
            ran = true;
            inDialog(pw);
            if (QApplication::activeModalWidget() == pw)
                QTest::mouseClick(pw->findChild<QToolButton *>("cancle_btn"), Qt::LeftButton);
        });
        QTest::mouseClick(edit, Qt::LeftButton);
        QVERIFY(ConfigDlgFixture::waitIdle());
        QVERIFY(ran);
    }

    // The password hash localconf.ini holds for the switch ("" when it is not saved).
    std::string savedPassword()
    {
        std::vector<ADDED_DEVICE_S> saved;
        CLocalConfig::getInstance()->loadSwList(saved);
        for (const ADDED_DEVICE_S &d : saved) {
            if (d.dev.ip == f.ip)
                return d.auth.password;
        }
        return std::string();
    }

    static void type(CUserConfDlg *pw, const QString &oldPw, const QString &newPw, const QString &confirm)
    {
        QTest::keyClicks(pw->findChild<QLineEdit *>("old_edit"), oldPw);
        QTest::keyClicks(pw->findChild<QLineEdit *>("new_edit"), newPw);
        QTest::keyClicks(pw->findChild<QLineEdit *>("confirm_edit"), confirm);
    }

    // A change to "admin-new" with oldPw as the current password, which the switch refuses: the dialog
    // stays open with what was typed; `whileOpen` runs then, before the dialog is cancelled.
    void refusedChange(CConfigDlg *dlg, const QString &oldPw, const std::function<void()> &whileOpen = {})
    {
        editPassword(dlg, [&](CUserConfDlg *pw) {
            type(pw, oldPw, "admin-new", "admin-new");
            QTest::mouseClick(pw->findChild<QToolButton *>("ok_btn"), Qt::LeftButton);
            QVERIFY(ConfigDlgFixture::waitIdle());
            QCOMPARE(QApplication::activeModalWidget(), pw);
            if (whileOpen)
                whileOpen();
        });
    }

private slots:
    void initTestCase()
    {
        QString why;
        if (!f.start(&why))
            QSKIP(qPrintable(why));
        gLogger = &logger;
        qInstallMessageHandler(qtMessages);
    }
    void init()
    {
        QVERIFY(f.reset());
        std::lock_guard<std::mutex> lock(gLinesMutex);
        gLines.clear();
    }
    void cleanup()
    {
        // A case that played the quit leaves the client going on, whatever it checked, and the switch
        // answers what it still holds.
        transferabort::resetApplicationAbort();
        f.fake.release();
        ConfigDlgFixture::deleteWindows();
        // No password and no hash of one in anything logged during the case.
        std::lock_guard<std::mutex> lock(gLinesMutex);
        for (const QString &line : gLines) {
            for (const char *secret : {"admin-new", "wrong-old", "elsewhere"})
                QVERIFY2(!line.contains(secret), qPrintable(line));
            for (const char *plain : {"admin", "admin-new", "wrong-old", "elsewhere"})
                QVERIFY2(!line.contains(QString::fromStdString(md5Hex(plain))), qPrintable(line));
        }
    }

    // Nothing is sent until the three fields pass; the field at fault turns red.
    void refusedBeforeSending_data()
    {
        QTest::addColumn<QString>("oldPw");
        QTest::addColumn<QString>("newPw");
        QTest::addColumn<QString>("confirm");
        QTest::addColumn<QString>("refused");
        QTest::newRow("no current") << "" << "a" << "a" << "old_edit";
        QTest::newRow("no new") << "admin" << "" << "" << "new_edit";
        QTest::newRow("no confirmation") << "admin" << "a" << "" << "confirm_edit";
        QTest::newRow("confirmation differs") << "admin" << "a" << "b" << "confirm_edit";
        QTest::newRow("case differs") << "admin" << "Pass" << "pass" << "confirm_edit";
    }
    void refusedBeforeSending()
    {
        QFETCH(QString, oldPw);
        QFETCH(QString, newPw);
        QFETCH(QString, confirm);
        QFETCH(QString, refused);
        QPointer<CConfigDlg> dlg = f.open();
        QVERIFY(dlg);
        MsgBoxAnswerer boxes;
        editPassword(dlg, [&](CUserConfDlg *pw) {
            type(pw, oldPw, newPw, confirm);
            QTest::mouseClick(pw->findChild<QToolButton *>("ok_btn"), Qt::LeftButton);
            QVERIFY(ConfigDlgFixture::waitIdle());
            QCOMPARE(QApplication::activeModalWidget(), pw);
            for (const char *name : {"old_edit", "new_edit", "confirm_edit"}) {
                const bool red = pw->findChild<QLineEdit *>(name)->styleSheet() == QLatin1String(kLineRejectedStyle);
                QCOMPARE(red, refused == name);
            }
        });
        QVERIFY(f.fake.requestsTo("System/SetPasswd").empty());
        QVERIFY(boxes.boxes().isEmpty());
        QCOMPARE(f.fake.state().passwordHex, md5Hex("admin"));
        // Nothing changed, so nothing logs in again; the window takes the manager's record.
        QVERIFY(f.fake.requestsTo("System/Login").empty());
        QCOMPARE(dlg->authInfo().password, md5Hex("admin"));
        QCOMPARE(dlg->authInfo().loginState, 1);
    }

    // A change the switch takes: the switch, the manager's list, the saved list and the window all carry
    // the new password, and the window's pages keep working with it.
    void changeTaken()
    {
        QPointer<CConfigDlg> dlg = f.open();
        QVERIFY(dlg);
        MsgBoxAnswerer boxes;
        editPassword(dlg, [&](CUserConfDlg *pw) {
            QCOMPARE(pw->width(), 500);
            QCOMPARE(pw->height(), 280);
            QVERIFY(pw->windowFlags() & Qt::WindowStaysOnTopHint);
            QVERIFY(pw->windowFlags() & Qt::FramelessWindowHint);
            QCOMPARE(pw->findChild<QLabel *>("title_lbl")->text(), QString("修改密码: admin"));
            type(pw, "admin", "admin-new", "admin-new");
            QTest::mouseClick(pw->findChild<QToolButton *>("ok_btn"), Qt::LeftButton);
            QVERIFY(ConfigDlgFixture::waitIdle());
        });
        QCOMPARE(boxes.boxes().size(), 1);
        QCOMPARE(boxes.boxes()[0].text, QString("密码修改成功!"));
        QCOMPARE(f.fake.state().passwordHex, md5Hex("admin-new"));
        const auto sets = f.fake.requestsTo("System/SetPasswd");
        QCOMPARE(sets.size(), size_t(1));
        QVERIFY(sets[0].body.find(md5Hex("admin")) != std::string::npos);
        QCOMPARE(f.listed().auth.password, md5Hex("admin-new"));
        QCOMPARE(f.listed().auth.loginState, 1);
        QCOMPARE(dlg->authInfo().password, md5Hex("admin-new"));
        boxes.clear();
        ConfigDlgFixture::click(dlg, ConfigDlgFixture::treeItem(dlg, PAGE_TIME));
        QVERIFY(boxes.boxes().isEmpty());
        QCOMPARE(dlg->form()->stackedWidget->currentIndex(), int(PAGE_TIME));
        QTest::mouseClick(dlg->form()->close_btn, Qt::LeftButton);
        QTRY_VERIFY(dlg.isNull());
        QCOMPARE(f.listed().auth.password, md5Hex("admin-new"));
        QCOMPARE(f.listed().auth.username, std::string("admin"));
    }

    // The re-read after a change fails (the switch gives no system information): the window keeps the
    // credentials that now work instead of an empty record, and closing does not blank the stored ones.
    void changeTakenButReReadFails()
    {
        QPointer<CConfigDlg> dlg = f.open();
        QVERIFY(dlg);
        MsgBoxAnswerer boxes;
        // The read the change makes first is answered; the one after it is not.
        FakeReply read;
        read.runHandler = true;
        f.fake.script("System/SystemInfo", read);
        f.fake.script("System/SystemInfo", FakeReply::withCode(60002));
        editPassword(dlg, [&](CUserConfDlg *pw) {
            type(pw, "admin", "admin-new", "admin-new");
            QTest::mouseClick(pw->findChild<QToolButton *>("ok_btn"), Qt::LeftButton);
            QVERIFY(ConfigDlgFixture::waitIdle());
        });
        QCOMPARE(f.fake.state().passwordHex, md5Hex("admin-new"));
        QCOMPARE(dlg->authInfo().username, std::string("admin"));
        QCOMPARE(dlg->authInfo().password, md5Hex("admin-new"));
        boxes.clear();
        ConfigDlgFixture::click(dlg, ConfigDlgFixture::treeItem(dlg, PAGE_TIME));
        QVERIFY(boxes.boxes().isEmpty());
        QVERIFY(dlg);
        QTest::mouseClick(dlg->form()->close_btn, Qt::LeftButton);
        QTRY_VERIFY(dlg.isNull());
        QCOMPARE(f.listed().auth.username, std::string("admin"));
        QCOMPARE(f.listed().auth.password, md5Hex("admin-new"));
    }

    // Refusals keep the dialog open with their own text and change no stored credential.
    void changeRefused_data()
    {
        QTest::addColumn<QString>("oldPw");
        QTest::addColumn<int>("scripted");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("state"); // the manager's afterwards
        QTest::newRow("wrong current password") << "wrong-old" << 0 << "密码修改失败，密码错误!" << 1;
        QTest::newRow("invalid parameter") << "admin" << 60002 << "密码修改失败，参数非法!" << 1;
        QTest::newRow("other code") << "admin" << 60105 << "密码修改失败，错误码[60105]" << 1;
        // A lock-out of this computer is told as such, with the login offered, and the stored credentials
        // are rejected until the operator logs in again, as a refused login leaves them.
        QTest::newRow("this computer locked out") << "admin" << 60094 << "127.0.0.11 已锁定本机的登录。锁定解除后才能登录。现在登录吗？" << 2;
    }
    void changeRefused()
    {
        QFETCH(QString, oldPw);
        QFETCH(int, scripted);
        QFETCH(QString, text);
        QFETCH(int, state);
        QPointer<CConfigDlg> dlg = f.open();
        QVERIFY(dlg);
        if (scripted)
            f.fake.script("System/SetPasswd", FakeReply::withCode(scripted));
        f.fake.clearRequests();
        const ADDED_DEVICE_S before = f.listed();
        MsgBoxAnswerer boxes;
        refusedChange(dlg, oldPw);
        QCOMPARE(boxes.boxes().size(), 1);
        // A refusal of the credentials is told the way every window tells it.
        QCOMPARE(boxes.boxes()[0].title, QString(state == 2 ? "提示" : "警告"));
        QCOMPARE(boxes.boxes()[0].text, text);
        QCOMPARE(f.fake.state().passwordHex, md5Hex("admin"));
        QCOMPARE(f.listed().auth.username, before.auth.username);
        QCOMPARE(f.listed().auth.password, before.auth.password);
        QCOMPARE(f.listed().auth.loginState, state);
        QCOMPARE(dlg->authInfo().password, md5Hex("admin"));
        QCOMPARE(dlg->authInfo().loginState, state);
        // The change went out once, and nothing logged in again after the dialog.
        QCOMPARE(f.fake.requestsTo("System/SetPasswd").size(), size_t(1));
        QVERIFY(f.fake.requestsTo("System/Login").empty());
    }

    // The switch's password was changed from another address: the read the change makes first refuses
    // the stored pair (401), whatever current password was typed, and SetPasswd is not sent. The stored
    // credentials are rejected at once and the operator is told to log in: one refusal in all, neither
    // the window nor a pass sends the pair again. A current password mistyped is the operator's (200)
    // and changes no state, also after a new challenge.
    void storedPasswordRefusedToTheChange_data()
    {
        QTest::addColumn<QString>("switchPw");  // the switch's password when the change is sent
        QTest::addColumn<QString>("oldPw");     // typed as the current password
        QTest::addColumn<bool>("challenged");   // the switch asks for a new challenge first
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("state");         // the manager's afterwards
        QTest::addColumn<int>("refusals");      // after a status pass
        QTest::addColumn<int>("sets");          // SetPasswd requests
        const QString refused = "127.0.0.11 拒绝了保存的用户名或密码（密码可能已在别处修改）。现在登录吗？";
        QTest::newRow("changed elsewhere, its password typed")
            << "elsewhere" << "elsewhere" << false << refused << 2 << 1 << 0;
        QTest::newRow("changed elsewhere, the stored one typed")
            << "elsewhere" << "admin" << false << refused << 2 << 1 << 0;
        QTest::newRow("changed elsewhere, after a new challenge")
            << "elsewhere" << "elsewhere" << true << refused << 2 << 1 << 0;
        QTest::newRow("current mistyped, after a new challenge")
            << "admin" << "wrong-old" << true << "密码修改失败，密码错误!" << 1 << 0 << 1;
    }
    void storedPasswordRefusedToTheChange()
    {
        QFETCH(QString, switchPw);
        QFETCH(QString, oldPw);
        QFETCH(bool, challenged);
        QFETCH(QString, text);
        QFETCH(int, state);
        QFETCH(int, refusals);
        QFETCH(int, sets);
        QPointer<CConfigDlg> dlg = f.open();
        QVERIFY(dlg);
        f.fake.setPassword(switchPw.toStdString());
        if (challenged)
            f.fake.renewNonce();
        f.fake.clearRequests();
        MsgBoxAnswerer boxes;
        // Rejected at once, while the dialog still waits.
        refusedChange(dlg, oldPw, [&] { QCOMPARE(f.listed().auth.loginState, state); });
        QCOMPARE(boxes.boxes().size(), 1);
        QCOMPARE(boxes.boxes()[0].text, text);
        QCOMPARE(f.fake.state().passwordHex, md5Hex(switchPw.toStdString()));
        QCOMPARE(f.listed().auth.password, md5Hex("admin"));
        QCOMPARE(savedPassword(), md5Hex("admin"));
        QCOMPARE(dlg->authInfo().loginState, state);
        QCOMPARE(f.fake.requestsTo("System/SetPasswd").size(), size_t(sets));
        QVERIFY(f.fake.requestsTo("System/Login").empty());
        // A status pass after the dialog sends a pair held as refused no more; one not held so is tried
        // once, and then held.
        f.manager->deviceStatusAging();
        f.manager->deviceStatusAging();
        QCOMPARE(f.listed().auth.loginState, switchPw == "admin" ? 1 : 2);
        QCOMPARE(f.fake.refusals(), size_t(refusals));
    }

    // The switch stops answering during the change, before or after carrying it out: one login with
    // the new password tells which, and the client keeps the password the switch holds. When that login
    // goes unanswered too, the old password stays and the operator hears that it may have changed; a
    // login answered without telling (this computer locked out, a garbled reply) keeps the old one too
    // and says what the switch answered.
    void changeReplyLost_data()
    {
        QTest::addColumn<bool>("applied");
        QTest::addColumn<QString>("login"); // how the switch answers the login with the new password
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("kept"); // the client keeps the new password
        const QString unsure = "交换机未应答，密码可能已被修改，请确认后重试!";
        const QString unconfirmed = "无法确认密码是否已修改，仍保留原密码。";
        QTest::newRow("taken, login with the new one works") << true << "answers" << "密码修改成功!" << true;
        QTest::newRow("not taken, the new one refused") << false << "answers" << "密码修改失败，错误码[60005]" << false;
        QTest::newRow("taken, login unanswered") << true << "silent" << unsure << false;
        QTest::newRow("not taken, login unanswered") << false << "silent" << unsure << false;
        QTest::newRow("taken, this computer locked out")
            << true << "locked" << "127.0.0.11 已锁定本机的登录。锁定解除后才能登录。\n" + unconfirmed << false;
        QTest::newRow("not taken, this computer locked out")
            << false << "locked" << "127.0.0.11 已锁定本机的登录。锁定解除后才能登录。\n" + unconfirmed << false;
        QTest::newRow("taken, login answer garbled") << true << "garbled" << "操作失败\n" + unconfirmed << false;
    }
    void changeReplyLost()
    {
        QFETCH(bool, applied);
        QFETCH(QString, login);
        QFETCH(QString, text);
        QFETCH(bool, kept);
        QPointer<CConfigDlg> dlg = f.open();
        QVERIFY(dlg);
        f.fake.script("System/SetPasswd", applied ? FakeReply::dropAfterApplying() : FakeReply::drop());
        if (login != "answers") {
            FakeReply answer = login == "silent"   ? FakeReply::drop()
                               : login == "locked" ? FakeReply::withCode(RC_LOCKED)
                                                   : FakeReply::raw("{\"Response\":");
            answer.beforeAuth = true; // whichever password it carries
            f.fake.script("System/Login", answer);
        }
        f.fake.clearRequests();
        MsgBoxAnswerer boxes;
        editPassword(dlg, [&](CUserConfDlg *pw) {
            type(pw, "admin", "admin-new", "admin-new");
            QTest::mouseClick(pw->findChild<QToolButton *>("ok_btn"), Qt::LeftButton);
            QVERIFY(ConfigDlgFixture::waitIdle());
            // One login, never a loop: each refusal counts toward the switch's lock-out.
            QCOMPARE(f.fake.requestsTo("System/Login").size(), size_t(1));
            QCOMPARE(QApplication::activeModalWidget() == pw, !kept);
        });
        QCOMPARE(boxes.boxes().size(), 1);
        QCOMPARE(boxes.boxes()[0].text, text);
        QCOMPARE(f.fake.state().passwordHex, md5Hex(applied ? "admin-new" : "admin"));
        const std::string held = md5Hex(kept ? "admin-new" : "admin");
        QCOMPARE(f.listed().auth.password, held);
        QCOMPARE(dlg->authInfo().password, held);
        // The saved list holds what the manager holds.
        std::vector<ADDED_DEVICE_S> saved;
        QCOMPARE(CLocalConfig::getInstance()->loadSwList(saved), 0);
        const auto entry = std::find_if(saved.begin(), saved.end(), [&](const ADDED_DEVICE_S &d) { return d.dev.ip == f.ip; });
        QVERIFY(entry != saved.end());
        QCOMPARE(entry->auth.password, held);
        if (kept) {
            QCOMPARE(f.listed().auth.loginState, 1);
            boxes.clear();
            ConfigDlgFixture::click(dlg, ConfigDlgFixture::treeItem(dlg, PAGE_TIME));
            QVERIFY(boxes.boxes().isEmpty());
        }
    }

    // The client quits while the change waits for the switch, which carries it out: the change is
    // seen through, and the device manager and the saved list hold the new password before anything
    // is shown, so the next start logs in with the password that works. The quit takes the password
    // dialog down before or after the answer comes: either way nothing puts the old password back, and
    // no login with it goes out while the client ends.
    void quitDuringChange_data()
    {
        QTest::addColumn<bool>("replyLost");     // the change's reply lost, the check login held instead
        QTest::addColumn<bool>("downFirst");     // the dialog taken down before the answer comes
        QTest::newRow("dialog down, then the change answered") << false << true;
        QTest::newRow("change answered, then dialog down") << false << false;
        QTest::newRow("change unanswered, check login answered, then dialog down") << true << false;
    }
    void quitDuringChange()
    {
        QFETCH(bool, replyLost);
        QFETCH(bool, downFirst);
        QPointer<CConfigDlg> dlg = f.open();
        QVERIFY(dlg);
        if (replyLost) {
            f.fake.script("System/SetPasswd", FakeReply::dropAfterApplying());
            f.fake.script("System/Login", FakeReply::held());
        } else {
            f.fake.script("System/SetPasswd", FakeReply::held());
        }
        // The quit, as main makes it when the event loop ends; an aborted transfer has given up after
        // the wait. The answer comes after that.
        const auto quitThenAnswer = [this] {
            abortPoolWork();
            QTest::qWait(1500);
            f.fake.release();
            QVERIFY(waitForPoolWork(15000));
        };
        MsgBoxAnswerer boxes;
        size_t loginsBefore = 0;
        editPassword(dlg, [&](CUserConfDlg *pw) {
            type(pw, "admin", "admin-new", "admin-new");
            QTest::mouseClick(pw->findChild<QToolButton *>("ok_btn"), Qt::LeftButton);
            QTRY_COMPARE_WITH_TIMEOUT(f.fake.heldCount(), size_t(1), 15000);
            QCOMPARE(f.fake.state().passwordHex, md5Hex("admin-new"));
            loginsBefore = f.fake.requestsTo("System/Login").size();
            if (!downFirst) {
                quitThenAnswer();
                // Before the dialog takes anything back: the change's own task handed it over.
                QCOMPARE(f.listed().auth.password, md5Hex("admin-new"));
                QCOMPARE(savedPassword(), md5Hex("admin-new"));
            }
            // The quit ends the dialog's exec() without closing it: its copy of the record still holds
            // the old password, and it hands back nothing.
            delete pw;
            QCOMPARE(f.listed().auth.password, md5Hex(downFirst ? "admin" : "admin-new"));
        });
        // The user page logged nothing in after the dialog went down.
        QTest::qWait(500);
        QCOMPARE(f.fake.requestsTo("System/Login").size(), loginsBefore);
        if (downFirst)
            quitThenAnswer();
        QCOMPARE(f.listed().auth.password, md5Hex("admin-new"));
        QCOMPARE(savedPassword(), md5Hex("admin-new"));
        QVERIFY(boxes.boxes().isEmpty());
        transferabort::resetApplicationAbort();
    }

    // While the "changed" box waits for OK, a status pass logs in with the new password: the switch
    // refuses nothing, and the list does not turn the switch offline behind the box.
    void statusPassWhileBoxWaits()
    {
        QPointer<CConfigDlg> dlg = f.open();
        QVERIFY(dlg);
        int stateDuringBox = -1;
        std::string passwordDuringBox;
        const CMsgBox::ExecInterceptor previous = CMsgBox::setExecInterceptor([&](CMsgBox &box) {
            if (box.text() == QStringLiteral("密码修改成功!")) {
                f.manager->deviceStatusAging();
                stateDuringBox = f.listed().auth.loginState;
                passwordDuringBox = f.listed().auth.password;
            }
            return int(QDialog::Accepted);
        });
        editPassword(dlg, [&](CUserConfDlg *pw) {
            type(pw, "admin", "admin-new", "admin-new");
            QTest::mouseClick(pw->findChild<QToolButton *>("ok_btn"), Qt::LeftButton);
            QVERIFY(ConfigDlgFixture::waitIdle());
        });
        CMsgBox::setExecInterceptor(previous);
        QCOMPARE(QString::fromStdString(passwordDuringBox), QString::fromStdString(md5Hex("admin-new")));
        QCOMPARE(stateDuringBox, 1);
        QCOMPARE(f.listed().auth.loginState, 1);
    }

    // The change holds the switch's turn: a status pass that comes while the switch holds SetPasswd's
    // reply (having carried it out) waits for the change and logs in with the new password, so the
    // switch refuses nothing.
    void statusPassWaitsForTheChange()
    {
        QPointer<CConfigDlg> dlg = f.open();
        QVERIFY(dlg);
        f.fake.script("System/SetPasswd", FakeReply::held());
        f.fake.clearRequests();
        MsgBoxAnswerer boxes;
        std::thread pass;
        size_t loginsWhileHeld = 0;
        editPassword(dlg, [&](CUserConfDlg *pw) {
            type(pw, "admin", "admin-new", "admin-new");
            QTest::mouseClick(pw->findChild<QToolButton *>("ok_btn"), Qt::LeftButton);
            QTRY_COMPARE_WITH_TIMEOUT(f.fake.heldCount(), size_t(1), 15000);
            QCOMPARE(f.fake.state().passwordHex, md5Hex("admin-new"));
            const size_t loginsBefore = f.fake.requestsTo("System/Login").size();
            pass = std::thread([this] { f.manager->deviceStatusAging(); });
            QTest::qWait(600);
            loginsWhileHeld = f.fake.requestsTo("System/Login").size() - loginsBefore;
            f.fake.release();
            QVERIFY(ConfigDlgFixture::waitIdle());
        });
        pass.join();
        QCOMPARE(loginsWhileHeld, size_t(0));
        QCOMPARE(f.fake.refusals(), size_t(0));
        QCOMPARE(boxes.boxes().size(), 1);
        QCOMPARE(boxes.boxes()[0].text, QString("密码修改成功!"));
        QCOMPARE(f.listed().auth.password, md5Hex("admin-new"));
        QCOMPARE(f.listed().auth.loginState, 1);
    }

    // A change that cannot be confirmed (the switch carried it out, its reply was lost and the check
    // login met a lock-out) keeps the old password. The status pass then sends it once (refused: the
    // switch is marked rejected); closing the dialog sends nothing more, and the window takes the
    // manager's rejected record: one refusal in all.
    void unconfirmedChangeCostsOneRefusal()
    {
        QPointer<CConfigDlg> dlg = f.open();
        QVERIFY(dlg);
        f.fake.script("System/SetPasswd", FakeReply::dropAfterApplying());
        FakeReply locked = FakeReply::withCode(RC_LOCKED);
        locked.beforeAuth = true;
        f.fake.script("System/Login", locked);
        f.fake.clearRequests();
        MsgBoxAnswerer boxes;
        size_t loginsBeforeClose = 0;
        editPassword(dlg, [&](CUserConfDlg *pw) {
            type(pw, "admin", "admin-new", "admin-new");
            QTest::mouseClick(pw->findChild<QToolButton *>("ok_btn"), Qt::LeftButton);
            QVERIFY(ConfigDlgFixture::waitIdle());
            QCOMPARE(f.listed().auth.password, md5Hex("admin"));
            f.fake.logoutAll();
            f.manager->deviceStatusAging();
            QCOMPARE(f.listed().auth.loginState, 2);
            loginsBeforeClose = f.fake.requestsTo("System/Login").size();
        });
        QCOMPARE(boxes.boxes().size(), 1);
        QVERIFY(boxes.boxes()[0].text.startsWith("127.0.0.11 已锁定本机的登录。锁定解除后才能登录。"));
        QTest::qWait(300);
        QCOMPARE(f.fake.requestsTo("System/Login").size(), loginsBeforeClose);
        QCOMPARE(f.fake.refusals(), size_t(1));
        QCOMPARE(dlg->authInfo().loginState, 2);
        QCOMPARE(f.listed().auth.loginState, 2);
        // Nor does a pass after it.
        f.manager->deviceStatusAging();
        QCOMPARE(f.fake.refusals(), size_t(1));
    }

    void screenshot()
    {
        QPointer<CConfigDlg> dlg = f.open();
        QVERIFY(dlg);
        ConfigDlgFixture::saveScreenshot(dlg, "configDialog_user");
    }
};

QTEST_MAIN(TestConfigUser)
#include "tst_configuser.moc"
