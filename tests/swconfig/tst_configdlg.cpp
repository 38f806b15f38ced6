// The configuration window's frame: opening on the user page, page loads and their failures for every
// page of the page table, the navigation tree, the table conventions, the pictures it names and the
// login record handed back when it closes.
#include "configdlgfixture.h"
#include "support/scopedenglish.h"

#include "support/windowtexts.h"
#include "devicemanage/curlclient.h"
#include "swconfig/configpage.h"
#include "swconfig/subconfdlg.h"

#include <QComboBox>
#include <QHeaderView>
#include <QPixmap>
#include <QScopeGuard>
#include <QScreen>
#include <QTableWidget>
#include <QTranslator>

Q_DECLARE_METATYPE(FakeReply)

class TestConfigDlg : public QObject
{
    Q_OBJECT
    ConfigDlgFixture f;

private slots:
    void initTestCase()
    {
        QString why;
        if (!f.start(&why))
            QSKIP(qPrintable(why));
    }
    void init() { QVERIFY(f.reset()); }
    void cleanup()
    {
        ConfigDlgFixture::deleteWindows();
    }

    // Opened over the main window on a switch that does not answer: the window waits under one spinner,
    // centred on it where it was placed, until the switch answers.
    void oneSpinnerWhileTheSwitchIsSilent()
    {
        // On the screen as a whole: Qt keeps a dialog that would reach past the screen's edge on it.
        QWidget main;
        main.setGeometry(main.screen()->availableGeometry());
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        f.fake.holdAll(true);
        auto answerAgain = qScopeGuard([this] {
            f.fake.holdAll(false);
            f.fake.release();
        });
        QPointer<CConfigDlg> dlg = CConfigDlg::openConfigDlg(QString::fromStdString(f.ip), &main);
        QVERIFY(dlg);
        QTRY_VERIFY(f.fake.heldCount() >= 1);
        QTest::qWait(200);  // whatever else the opening starts starts meanwhile
        const auto shownOver = [&] {
            QList<CWaiting *> out;
            for (CWaiting *overlay : dlg->findChildren<CWaiting *>())
                if (overlay->isVisible())
                    out << overlay;
            return out;
        };
        const QList<CWaiting *> shown = shownOver();
        QCOMPARE(shown.size(), 1);
        const QPoint off = shown.first()->frameGeometry().center() - dlg->frameGeometry().center();
        QVERIFY2(qAbs(off.x()) <= 4 && qAbs(off.y()) <= 4, qPrintable(QStringLiteral("%1,%2 off the centre").arg(off.x()).arg(off.y())));
        answerAgain.dismiss();
        f.fake.holdAll(false);
        f.fake.release();
        QVERIFY(ConfigDlgFixture::waitIdle());
        QVERIFY(shownOver().isEmpty());
        QCOMPARE(dlg->portMap().size(), f.fake.state().ports.size());
    }

    // The port list cannot be read at opening: the switch takes the connection and then never answers
    // (its read runs into its time-out, shortened here from a minute), or it answers with an error code.
    // The window says what it could not read and closes, as a failed page load closes it, rather than
    // stay on its user page saying nothing while the pages that name ports show none. Only a switch that
    // did not answer is then shown offline.
    void unreadPortListClosesTheWindowWithItsReason_data()
    {
        QTest::addColumn<bool>("english");
        QTest::addColumn<bool>("silent");
        QTest::addColumn<QString>("text");
        const QString zh("无法读取交换机的端口列表。");
        const QString en("The switch's port list could not be read.");
        QTest::newRow("silent, zh") << false << true << zh;
        QTest::newRow("silent, en") << true << true << en;
        QTest::newRow("60002, zh") << false << false << zh;
        QTest::newRow("60002, en") << true << false << en;
    }
    void unreadPortListClosesTheWindowWithItsReason()
    {
        QFETCH(bool, english);
        QFETCH(bool, silent);
        QFETCH(QString, text);
        const ScopedEnglish language(english);
        QVERIFY(language.ok());
        CCurlClient::setTimeLimitForTests(300);
        if (silent)
            f.fake.holdAll(true);
        else
            f.fake.script("Device/PortList", FakeReply::withCode(60002));
        auto restore = qScopeGuard([&] {
            CCurlClient::setTimeLimitForTests(0);
            f.fake.holdAll(false);
            f.fake.release();
            f.fake.clearScripts();
        });
        MsgBoxAnswerer boxes;
        QPointer<CConfigDlg> dlg = CConfigDlg::openConfigDlg(QString::fromStdString(f.ip), nullptr);
        QVERIFY(dlg);
        QTRY_VERIFY_WITH_TIMEOUT(dlg.isNull(), 10000);
        QCOMPARE(boxes.boxes().size(), 1);
        QCOMPARE(boxes.boxes()[0].type, 2);
        QCOMPARE(boxes.boxes()[0].text, text);
        QCOMPARE(f.listed().auth.loginState, silent ? 0 : 1);
        QCOMPARE(f.fake.requestsTo("Device/PortList").size(), size_t(1));
    }

    void opensOnTheUserPageAfterOnlyThePortList()
    {
        QPointer<CConfigDlg> dlg = f.open();
        QVERIFY(dlg);
        QCOMPARE(dlg->form()->stackedWidget->currentIndex(), int(PAGE_USER));
        QTreeWidgetItem *current = dlg->form()->treeWidget->currentItem();
        QVERIFY(current && current->parent());
        QCOMPARE(current->text(0), QString("用户管理"));
        QCOMPARE(current->parent()->text(0), QString("系统管理"));
        QVERIFY(current->parent()->isExpanded());
        auto *users = dlg->findChild<QTableWidget *>("m_userTable");
        QVERIFY(users);
        QCOMPARE(users->item(0, 0)->text(), QString("admin"));
        QCOMPARE(users->item(0, 1)->text(), QString("管理员"));
        QCOMPARE(dlg->form()->title_lbl->text(), QString("系统配置:") + QString::fromStdString(f.ip));
        // One load at opening: the port map, nothing of any page.
        for (const FakeRequest &r : f.fake.requests()) {
            const QString path = QString::fromStdString(r.target).section('/', -2);
            QVERIFY2(path == "Device/PortList" || path == "System/Login", qPrintable(path));
        }
        QCOMPARE(f.fake.requestsTo("Device/PortList").size(), size_t(1));
        QCOMPARE(dlg->portMap().size(), f.fake.state().ports.size());
        QCOMPARE(dlg->form()->treeWidget->width(), 240);
        dlg->resize(1400, 900);
        QCOMPARE(dlg->form()->treeWidget->width(), 240);
    }

    // Every page of the page table: filled on a good answer; on a failure a box that tells what
    // happened ("offline" only when nothing answered) and the window closes. A page that reads nothing
    // switches whatever the switch says. The credential answers are told the same way on every page,
    // so one page carries their rows.
    void pageLoadAnswers_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("text");
        const QString offline("当前设备已离线，请检查网络连接");
        const QString unreadable("参数错误或应答无法解析");
        for (const CONFIG_PAGE_ROW_S &row : configPageTable()) {
            QTest::addRow("%s 0", row.caption) << row.id << 0 << QString();
            QTest::addRow("%s 60005", row.caption) << row.id << 60005 << offline;
            QTest::addRow("%s 60002", row.caption) << row.id << 60002 << unreadable;
        }
        QTest::addRow("refused password") << int(PAGE_TIME) << 60093
                                          << QString("127.0.0.11 拒绝了保存的用户名或密码（密码可能已在别处修改）。现在登录吗？");
        QTest::addRow("locked out") << int(PAGE_TIME) << 60094 << QString("127.0.0.11 已锁定本机的登录。锁定解除后才能登录。现在登录吗？");
    }
    void pageLoadAnswers()
    {
        QFETCH(int, page);
        QFETCH(int, answer);
        QFETCH(QString, text);
        QPointer<CConfigDlg> dlg = f.open();
        QVERIFY(dlg);
        const bool reads = bool(dlg->page(page)->loader());
        if (answer == 60005)
            f.fake.scriptEveryPath(FakeReply::drop());
        else if (answer != 0)
            f.fake.scriptEveryPath(FakeReply::withCode(answer));
        f.fake.clearRequests();
        MsgBoxAnswerer boxes;
        CNaviTreeItem *item = ConfigDlgFixture::treeItem(dlg, page);
        QVERIFY(item);
        ConfigDlgFixture::click(dlg, item);
        if (answer == 0 || !reads) {
            QVERIFY(boxes.boxes().isEmpty());
            QVERIFY(dlg);
            QCOMPARE(dlg->form()->stackedWidget->currentIndex(), page);
            QCOMPARE(f.fake.requests().empty(), !reads);
            return;
        }
        QCOMPARE(boxes.boxes().size(), 1);
        QCOMPARE(boxes.boxes()[0].type, 2);
        QCOMPARE(boxes.boxes()[0].title, QString("提示"));
        QCOMPARE(boxes.boxes()[0].text, text);
        QTRY_VERIFY(dlg.isNull());
        // The window's record went back to the manager: a network failure shows the switch offline,
        // refused credentials as refused.
        const int state = answer == 60005 ? 0 : (answer == 60093 || answer == 60094) ? 2 : 1;
        QCOMPARE(f.listed().auth.loginState, state);
    }

    void groupClickLoadsItsFirstPageAndACurrentPageReloads()
    {
        QPointer<CConfigDlg> dlg = f.open();
        QVERIFY(dlg);
        MsgBoxAnswerer boxes;
        CNaviTreeItem *time = ConfigDlgFixture::treeItem(dlg, PAGE_TIME);
        QVERIFY(time);
        ConfigDlgFixture::click(dlg, time);
        ConfigDlgFixture::click(dlg, time);
        QCOMPARE(f.fake.requestsTo("System/Time").size(), size_t(2));
        QCOMPARE(dlg->form()->stackedWidget->currentIndex(), int(PAGE_TIME));
        ConfigDlgFixture::click(dlg, time->parent());
        QCOMPARE(dlg->form()->stackedWidget->currentIndex(), int(PAGE_USER));
        QCOMPARE(dlg->form()->treeWidget->currentItem()->text(0), QString("用户管理"));
        QVERIFY(boxes.boxes().isEmpty());
    }

    // Only pages that exist are in the tree, each once under its group, and a group without pages
    // is not there at all.
    void treeHoldsExactlyThePagesOfTheTable()
    {
        QPointer<CConfigDlg> dlg = f.open();
        QVERIFY(dlg);
        QList<int> inTree;
        QTreeWidget *tree = dlg->form()->treeWidget;
        for (int g = 0; g < tree->topLevelItemCount(); ++g) {
            auto *group = static_cast<CNaviTreeItem *>(tree->topLevelItem(g));
            QCOMPARE(group->m_pageId, 0);
            QVERIFY(group->childCount() > 0);
            for (int c = 0; c < group->childCount(); ++c)
                inTree << static_cast<CNaviTreeItem *>(group->child(c))->m_pageId;
        }
        QList<int> inTable;
        for (const CONFIG_PAGE_ROW_S &row : configPageTable())
            inTable << row.id;
        QCOMPARE(inTree, inTable);
        // An id outside the table shows the maintenance page and fills nothing.
        dlg->showPageInfo(PAGE_COUNT);
        QCOMPARE(dlg->form()->stackedWidget->currentIndex(), int(PAGE_MAINTAIN));
        dlg->showPageInfo(-1);
        QCOMPARE(dlg->form()->stackedWidget->currentIndex(), int(PAGE_MAINTAIN));
    }

    // The conventions every page table follows, one row per table of the pages that exist.
    void tableConventions_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<int>("page");
        // Column 0 keeps its width in every table but the user table (its own settings) and statistics.
        QTest::addColumn<bool>("fixedFirst");
        QTest::newRow("user") << "m_userTable" << int(PAGE_USER) << false;
        QTest::newRow("poe") << "m_poeTable" << int(PAGE_POE) << true;
        QTest::newRow("portconf") << "m_portConfTable" << int(PAGE_PORTCONF) << true;
        QTest::newRow("mirror") << "m_mirrorTable" << int(PAGE_MIRROR) << true;
        QTest::newRow("vlan") << "m_vlanTable" << int(PAGE_VLAN) << true;
        QTest::newRow("port vlan") << "m_portVlanTable" << int(PAGE_PORTVLAN) << true;
        QTest::newRow("safe") << "m_safeTable" << int(PAGE_SAFE) << true;
        QTest::newRow("neighbours") << "m_nbTable" << int(PAGE_NB) << true;
        QTest::newRow("cameras") << "m_onvifTable" << int(PAGE_ONVIF) << true;
        QTest::newRow("flow") << "m_flowTable" << int(PAGE_FLOW) << false;
        QTest::newRow("stp") << "m_stpTable" << int(PAGE_STP) << true;
        QTest::newRow("mac") << "m_macTable" << int(PAGE_MAC) << true;
        QTest::newRow("trunk") << "m_trunkTable" << int(PAGE_TRUNK) << true;
        QTest::newRow("car") << "m_carTable" << int(PAGE_CAR) << true;
        QTest::newRow("storm") << "m_stormTable" << int(PAGE_STORM) << true;
    }
    void tableConventions()
    {
        QFETCH(QString, table);
        QFETCH(int, page);
        QFETCH(bool, fixedFirst);
        QPointer<CConfigDlg> dlg = f.open();
        QVERIFY(dlg);
        if (!dlg->page(page))
            QSKIP("page not built");
        MsgBoxAnswerer boxes;
        ConfigDlgFixture::click(dlg, ConfigDlgFixture::treeItem(dlg, page));
        auto *t = dlg->findChild<QTableWidget *>(table);
        QVERIFY(t);
        QVERIFY(dlg->form()->stackedWidget->widget(page)->isAncestorOf(t));
        QVERIFY(!t->verticalHeader()->isVisible());
        QCOMPARE(t->verticalHeader()->defaultSectionSize(), 40);
        QCOMPARE(t->editTriggers(), QAbstractItemView::NoEditTriggers);
        QCOMPARE(t->selectionBehavior(), QAbstractItemView::SelectRows);
        QVERIFY(!t->showGrid());
        // Only the storm page wraps: its port lists are read whole.
        QCOMPARE(t->wordWrap(), table == "m_stormTable");
        QVERIFY(t->horizontalHeader()->stretchLastSection());
        QCOMPARE(t->horizontalHeader()->defaultAlignment(), Qt::AlignLeft | Qt::AlignVCenter);
        QCOMPARE(t->horizontalHeader()->sectionResizeMode(0), fixedFirst ? QHeaderView::Fixed : QHeaderView::Interactive);
        for (int c = 1; c < t->columnCount() - 1; ++c)
            QCOMPARE(t->horizontalHeader()->sectionResizeMode(c), QHeaderView::Interactive);
    }

    // Switch texts read as plain text on every page that shows them, markup and all.
    void switchTextIsPlain_data()
    {
        QTest::addColumn<int>("page");
        const QList<QPair<const char *, int>> pages = {
            {"time", PAGE_TIME},       {"poe", PAGE_POE},       {"portconf", PAGE_PORTCONF}, {"mirror", PAGE_MIRROR},
            {"port vlan", PAGE_PORTVLAN}, {"neighbours", PAGE_NB}, {"cameras", PAGE_ONVIF},   {"flow", PAGE_FLOW},
            {"stp", PAGE_STP},         {"mac", PAGE_MAC},       {"trunk", PAGE_TRUNK},       {"car", PAGE_CAR},
            {"storm", PAGE_STORM}};
        for (const auto &p : pages)
            QTest::newRow(p.first) << p.second;
    }
    void switchTextIsPlain()
    {
        QFETCH(int, page);
        f.markTexts();
        QPointer<CConfigDlg> dlg = f.open();
        QVERIFY(dlg);
        if (!dlg->page(page))
            QSKIP("page not built");
        MsgBoxAnswerer boxes;
        ConfigDlgFixture::click(dlg, ConfigDlgFixture::treeItem(dlg, page));
        QCOMPARE(dlg->form()->stackedWidget->currentIndex(), page);
        VERIFY_SWITCH_TEXT_PLAIN(dlg);
    }

    // ...and in the sub-dialogs that name ports, opened by a row's edit button or the page's add
    // button: titles name the row's port, port lists and combos (walked open, one by one) the
    // switch's ports.
    void switchTextIsPlainInSubDialogs_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("button");
        QTest::newRow("rate limit") << int(PAGE_CAR) << "edit_btn";
        QTest::newRow("port VLAN") << int(PAGE_PORTVLAN) << "edit_btn";
        QTest::newRow("storm control") << int(PAGE_STORM) << "edit_btn";
        QTest::newRow("mirror add") << int(PAGE_MIRROR) << "mirror_add_btn";
        QTest::newRow("aggregation add") << int(PAGE_TRUNK) << "trunk_add_btn";
    }
    void switchTextIsPlainInSubDialogs()
    {
        QFETCH(int, page);
        QFETCH(QString, button);
        f.markTexts();
        // One mirror group at most: none yet, so that the add button opens its dialog.
        f.fake.editState([](FakeSwitchState &s) { s.mirrorSrc.clear(); });
        QPointer<CConfigDlg> dlg = f.open();
        QVERIFY(dlg);
        if (!dlg->page(page))
            QSKIP("page not built");
        MsgBoxAnswerer boxes;
        ConfigDlgFixture::click(dlg, ConfigDlgFixture::treeItem(dlg, page));
        QWidget *pageWidget = dlg->form()->stackedWidget->widget(page);
        QAbstractButton *open = nullptr;
        for (QAbstractButton *b : pageWidget->findChildren<QAbstractButton *>(button)) {
            if (b->isVisible()) {
                open = b;
                break;
            }
        }
        QVERIFY(open);
        bool walked = false;
        ConfigDlgFixture::inSubDialog<CSubConfDlg>(open, [&](CSubConfDlg *sub) {
            walked = true;
            int marked = 0;
            QStringList rendered = switchMarkupRendered(sub, &marked);
            for (QComboBox *combo : sub->findChildren<QComboBox *>()) {
                if (!combo->isVisible())
                    continue;
                combo->showPopup();
                QApplication::processEvents();
                int inList = 0;
                rendered += switchMarkupRendered(sub, &inList);
                marked += inList;
                combo->hidePopup();
            }
            QVERIFY2(marked > 0, "the dialog shows no text marked by the fake switch");
            QVERIFY2(rendered.isEmpty(), qPrintable(rendered.join('\n')));
        });
        QVERIFY(walked);
    }

    // The window's record goes back to the manager when it closes: the manager then holds the nonce
    // the switch gave the window.
    void loginRecordHandedBackOnClose()
    {
        f.fake.renewNonce();
        const std::string before = f.listed().auth.nonce;
        QPointer<CConfigDlg> dlg = f.open();
        QVERIFY(dlg);
        MsgBoxAnswerer boxes;
        ConfigDlgFixture::click(dlg, ConfigDlgFixture::treeItem(dlg, PAGE_TIME));
        const std::string windowNonce = dlg->authInfo().nonce;
        QVERIFY(!windowNonce.empty());
        QVERIFY(windowNonce != before);
        QCOMPARE(f.listed().auth.nonce, before);
        QTest::mouseClick(dlg->form()->close_btn, Qt::LeftButton);
        QTRY_VERIFY(dlg.isNull());
        QCOMPARE(f.listed().auth.nonce, windowNonce);
        QCOMPARE(f.listed().auth.loginState, 1);
        QCOMPARE(f.listed().auth.password, md5Hex("admin"));
    }

    // The manager learns a newer password while the window is open (the switch's password changed, the
    // operator logged in again from the device table). The window's older copy never replaces it: not
    // when the window closes unchanged, and not when the window reads once more, which it does with the
    // manager's record: its older copy is never sent.
    void olderWindowRecordNeverReplacesTheManagers_data()
    {
        QTest::addColumn<bool>("request"); // the window reads once more
        QTest::newRow("closed unchanged") << false;
        QTest::newRow("read, then closed") << true;
    }
    void olderWindowRecordNeverReplacesTheManagers()
    {
        QFETCH(bool, request);
        QPointer<CConfigDlg> dlg = f.open();
        QVERIFY(dlg);
        f.fake.setPassword("newer");
        QCOMPARE(f.manager->reloginDevice(f.ip, "admin", md5Hex("newer")), 0);
        QCOMPARE(dlg->authInfo().password, md5Hex("admin"));
        f.fake.clearRequests();
        MsgBoxAnswerer boxes;
        if (request) {
            ConfigDlgFixture::click(dlg, ConfigDlgFixture::treeItem(dlg, PAGE_TIME));
            QCOMPARE(f.fake.refusals(), size_t(0));
            QCOMPARE(f.fake.requestsTo("System/Time").size(), size_t(1));
            QCOMPARE(dlg->form()->stackedWidget->currentIndex(), int(PAGE_TIME));
            QCOMPARE(f.listed().auth.loginState, 1);
        }
        if (dlg)
            QTest::mouseClick(dlg->form()->close_btn, Qt::LeftButton);
        QTRY_VERIFY(dlg.isNull());
        QCOMPARE(f.listed().auth.password, md5Hex("newer"));
        QCOMPARE(f.listed().auth.loginState, 1);
        f.fake.clearRequests();
        f.manager->deviceStatusAging();
        QCOMPARE(f.fake.refusals(), size_t(0));
    }

    // The reload after a set reads with the record the device manager holds by then: a newer password
    // it learnt while the set waited is used (nothing refused), and credentials it holds as rejected are
    // not sent at all.
    void reloadTakesTheManagersRecord_data()
    {
        QTest::addColumn<bool>("rejected");
        QTest::newRow("the manager logged in with a newer password") << false;
        QTest::newRow("the manager holds the credentials as rejected") << true;
    }
    void reloadTakesTheManagersRecord()
    {
        QFETCH(bool, rejected);
        QPointer<CConfigDlg> dlg = f.open();
        QVERIFY(dlg);
        MsgBoxAnswerer boxes;
        ConfigDlgFixture::click(dlg, ConfigDlgFixture::treeItem(dlg, PAGE_TIME));
        QCOMPARE(dlg->form()->stackedWidget->currentIndex(), int(PAGE_TIME));
        f.fake.script("System/TimeSet", FakeReply::held());
        QTest::mouseClick(dlg->form()->save_btn, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(f.fake.heldCount(), size_t(1), 15000);
        // From here on, only the reload reads the clock (the OK read it before its set).
        f.fake.clearRequests();
        if (rejected) {
            SW_AUTH_INFO_S auth = f.listed().auth;
            auth.loginState = 2;
            auth.refusal = RC_WRONG_PASSWORD;
            QCOMPARE(f.manager->updateDeviceAuth(f.ip, auth), 0);
        } else {
            f.fake.setPassword("newer");
            QCOMPARE(f.manager->reloginDevice(f.ip, "admin", md5Hex("newer")), 0);
        }
        f.fake.release();
        QVERIFY(ConfigDlgFixture::waitIdle());
        // Held as rejected, the reload says why it does not read.
        QCOMPARE(boxes.boxes().size(), rejected ? 2 : 1);
        QCOMPARE(boxes.boxes()[0].text, QString("时间配置成功!"));
        if (rejected)
            QCOMPARE(boxes.boxes()[1].text, QString("127.0.0.11 拒绝了保存的用户名或密码（密码可能已在别处修改）。现在登录吗？"));
        QCOMPARE(f.fake.refusals(), size_t(0));
        QCOMPARE(f.fake.requestsTo("System/Time").size(), size_t(rejected ? 0 : 1));
        QCOMPARE(dlg->authInfo().password, md5Hex(rejected ? "admin" : "newer"));
        QCOMPARE(f.listed().auth.loginState, rejected ? 2 : 1);
    }

    // While the window stays open the status pass learns that the switch refuses the password (changed
    // elsewhere) or no longer answers. The window, which asked nothing meanwhile, hands back its nonce
    // but not the state it copied: a refused password is not sent again by the next pass, and an
    // offline switch is not shown online.
    void handBackKeepsWhatThePassLearnt_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::newRow("password changed elsewhere") << true;
        QTest::newRow("switch gone silent") << false;
    }
    void handBackKeepsWhatThePassLearnt()
    {
        QFETCH(bool, refused);
        QPointer<CConfigDlg> dlg = f.open();
        QVERIFY(dlg);
        if (refused) {
            f.fake.setPassword("changed-elsewhere");
        } else {
            FakeReply drop = FakeReply::drop();
            drop.beforeAuth = true;
            f.fake.scriptEveryPath(drop);
            f.fake.script("System/Login", drop);
        }
        f.manager->deviceStatusAging();
        QCOMPARE(f.listed().auth.loginState, refused ? 2 : 0);
        QTest::mouseClick(dlg->form()->close_btn, Qt::LeftButton);
        QTRY_VERIFY(dlg.isNull());
        QCOMPARE(f.listed().auth.loginState, refused ? 2 : 0);
        f.fake.clearScripts();
        f.fake.clearRequests();
        f.manager->deviceStatusAging();
        if (refused)
            QVERIFY(f.fake.requests().empty());
    }

    void picturesItLoadsExist()
    {
        for (const char *path : {":/res/images/system.png", ":/res/images/swconfig.png", ":/res/images/qos.png",
                                 ":/res/images/poe.png", ":/res/images/close_dlg.png",
                                 ":/res/images/clear.png", ":/res/images/start.png", ":/res/images/close_1.png",
                                 ":/res/images/editpasswd.png", ":/res/images/nodata_1.png",
                                 ":/res/images/search.png", ":/res/images/config.png",
                                 ":/res/images/unlock.png", ":/res/images/folder_open.png",
                                 ":/res/images/flush.png", ":/res/images/selected.png",
                                 ":/res/images/add.png", ":/res/images/delete.png", ":/res/images/edit.png",
                                 ":/res/images/checkbox_disable.png"})
            QVERIFY2(!QPixmap(path).isNull(), path);
    }
};

QTEST_MAIN(TestConfigDlg)
#include "tst_configdlg.moc"
