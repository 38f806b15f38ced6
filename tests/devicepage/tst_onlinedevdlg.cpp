// The devices-found-on-the-network dialog fed by real announce frames: the client side in this test's
// own network namespace, fake devices behind a veth pair in another, a fake switch for the add.
#include "common/checkboxheaderview.h"
#include "common/tablehelper.h"
#include "support/scopedenglish.h"
#include "core/localconfig.h"
#include "core/utils.h"
#include "devicemanage/devicemanage.h"
#include "devicemanage/capturelink.h"
#include "devicepage/commondlg.h"
#include "devicepage/onlinedevdlg.h"
#include "platform/clock.h"

#include "dialogtest.h"
#include "fakeswitch.h"
#include "support/filedialoganswerer.h"
#include "capturetest.h"
#include "l2rig.h"
#include "support/fullfs.h"
#include "support/capturelog.h"
#include "support/msgboxanswerer.h"
#include "support/windowtexts.h"
#include "support/discovered.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTranslator>
#include <QtTest>

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>

void zarnInitResources();

using namespace dialogtest;

namespace {

// Generous: these tests also run under sanitizers on two cores.
constexpr int kSeenMs = 15000;
// The dialog's refresh, shortened for the test; a device must show within one of them.
constexpr int kRefreshMs = 300;

// Announces every 300 ms; its address has a fake switch behind it for the add.
const FakeDeviceSpec kChatty{"02:00:00:00:00:21", "127.0.0.21", "SN21", "ZS-2008", "sw-21", "2026-12-14T09:00", "f21"};
// Announced once at a time.
const FakeDeviceSpec kOther{"02:00:00:00:00:22", "10.0.0.22", "SN22", "=1+1", "sw-22", "", ""};
// Another device at kOther's address.
const FakeDeviceSpec kTwin{"02:00:00:00:00:23", "10.0.0.22", "SN23", "ZS-1005", "sw-23", "t23", "f23"};
const FakeDeviceSpec kQuiet{"02:00:00:00:00:24", "10.0.0.24", "SN24", "ZS-1005", "sw-24", "", ""};
// Announced with markup in its texts (the device's marked mode).
const FakeDeviceSpec kMarked{"02:00:00:00:00:25", "10.0.0.25", "SN25", "ZS-1005", "sw-25", "", ""};
// Announced once, by the test of a capture that ends: it runs on its own as well as after the others.
const FakeDeviceSpec kLast{"02:00:00:00:00:26", "10.0.0.26", "SN26", "ZS-1005", "sw-26", "", ""};
// Announces all along while its capture program is stopped and started again.
const FakeDeviceSpec kHeld{"02:00:00:00:00:27", "10.0.0.27", "SN27", "ZS-1005", "sw-27", "", ""};

const QString kSilentText = QStringLiteral("设备发现已停止（采集程序没有响应），请重新启动客户端。");

int64_t msSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
}

std::atomic<int64_t> gFakeNow{0};
int64_t fakeNow()
{
    return gFakeNow.load();
}


} // namespace

class TestOnlinedevDlg : public QObject
{
    Q_OBJECT
    QTemporaryDir m_root;
    L2Rig m_rig;
    std::shared_ptr<CCaptureLink> m_capture = std::make_shared<CCaptureLink>();
    FakeSwitch m_switch;
    QPointer<COnlinedevDlg> m_dlg;

    QTableWidget *table() { return m_dlg->table(); }
    int rowOf(const FakeDeviceSpec &d)
    {
        for (int row = 0; row < table()->rowCount(); ++row) {
            const QTableWidgetItem *mac = table()->item(row, 2);
            if (mac && mac->text() == d.mac)
                return row;
        }
        return -1;
    }
    // The dialog opened anew over a capture link of its own (the program useBuiltCaptureProgram or
    // useCaptureStandIn chose), refreshing every refreshMs (0: at its own interval), once `listed`
    // shows. The row gives the manager its usual link back at its end.
    bool openOverOwnLink(const FakeDeviceSpec &listed, int refreshMs, std::shared_ptr<CCaptureLink> *link)
    {
        *link = std::make_shared<CCaptureLink>();
        if ((*link)->start() != 0)
            return false;
        CDeviceManage::getInstance()->setCaptureLink(*link);
        delete m_dlg;
        m_dlg = new COnlinedevDlg;
        if (refreshMs > 0)
            m_dlg->refreshTimer()->setInterval(refreshMs);
        m_dlg->onTimerExec();
        m_dlg->show();
        return QTest::qWaitFor([&] { return rowOf(listed) >= 0; }, kSeenMs);
    }
    // The no-data row in sight: the list, or what a search left of it, is empty.
    bool showsNoData()
    {
        for (int row = 0; row < table()->rowCount(); ++row) {
            const QWidget *holder = table()->cellWidget(row, 0);
            if (holder && holder->objectName() == QLatin1String("nodata_holder") && !table()->isRowHidden(row))
                return true;
        }
        return false;
    }
    QString cell(const FakeDeviceSpec &d, int column)
    {
        const int row = rowOf(d);
        const QTableWidgetItem *item = row >= 0 ? table()->item(row, column) : nullptr;
        return item ? item->text() : QString();
    }
    QCheckBox *checkOf(const FakeDeviceSpec &d)
    {
        const int row = rowOf(d);
        QWidget *holder = row >= 0 ? table()->cellWidget(row, 0) : nullptr;
        return holder ? holder->findChild<QCheckBox *>(QStringLiteral("checkSelect")) : nullptr;
    }
    QList<QToolButton *> buttonsOf(const FakeDeviceSpec &d)
    {
        const int row = rowOf(d);
        QWidget *cell = row >= 0 ? table()->cellWidget(row, 6) : nullptr;
        return cell ? cell->findChildren<QToolButton *>() : QList<QToolButton *>();
    }
    QToolButton *buttonOf(const FakeDeviceSpec &d, const QString &tip)
    {
        for (QToolButton *b : buttonsOf(d)) {
            if (b->toolTip() == tip)
                return b;
        }
        return nullptr;
    }
    QStringList selectedMacs()
    {
        QStringList out;
        for (const COnlinedevDlg::Selected &s : m_dlg->selection())
            out << QString::fromStdString(s.dev.mac);
        return out;
    }
    void announced(const FakeDeviceSpec &d, int periodMs)
    {
        QVERIFY(m_rig.addDevice(d));
        QVERIFY(m_rig.announce(d.mac, periodMs));
        QTRY_VERIFY_WITH_TIMEOUT(discovered(d.mac), kSeenMs);
    }
    // Gives d a new address through the network page; *told is what the message box said.
    static void changeAddress(const FakeDeviceSpec &d, const QString &address, QString *told)
    {
        MsgBoxAnswerer boxes;
        QPointer<CCommonDlg> dlg = new CCommonDlg(6, d.ip, d.mac);
        dlg->show();
        edit(dlg, "m_edit2")->setText(address);
        edit(dlg, "m_edit3")->setText("255.255.255.0");
        edit(dlg, "m_edit4")->setText(address.section('.', 0, 2) + ".1");
        edit(dlg, "m_edit6")->setText("admin");
        edit(dlg, "m_edit7")->setText("admin");
        clickOk(dlg);
        QTRY_COMPARE_WITH_TIMEOUT(boxes.boxes().size(), 1, kSeenMs);
        *told = boxes.boxes().at(0).text;
        QTRY_VERIFY(dlg.isNull());
    }
    // Clicks button, whose slot runs a dialog with exec(); answer() drives that dialog meanwhile.
    static void clickIntoModal(QToolButton *button, std::function<void(QWidget *modal)> answer)
    {
        QVERIFY(button);
        bool answered = false;
        QTimer::singleShot(0, [&] {
            QWidget *modal = QApplication::activeModalWidget();
            QVERIFY(modal);
            answered = true;
            answer(modal);
        });
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(answered);
    }

private Q_SLOTS:
    void initTestCase()
    {
        const QString why = L2Rig::cannotRunReason();
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
        zarnInitResources();
        QVERIFY(m_root.isValid());
        QVERIFY(QDir(m_root.path()).mkdir(QStringLiteral("app")));
        CLocalConfig::setProgramDir(m_root.filePath(QStringLiteral("app")));
        QVERIFY(CLocalConfig::getInstance());
        curl_global_init(CURL_GLOBAL_DEFAULT);
        m_switch.editState([](FakeSwitchState &s) {
            s.ip = kChatty.ip.toStdString();
            s.mac = kChatty.mac.toStdString();
            s.hostName = "sw-21";
        });
        m_switch.setPassword("admin");
        QVERIFY2(m_switch.start(kChatty.ip.toStdString(), 80), "cannot listen on 127.0.0.21:80");
        QString error;
        QVERIFY2(m_rig.start(&error), qPrintable(error));
        QVERIFY2(useBuiltCaptureProgram(), "the build made no zarn-capture");
        QCOMPARE(m_capture->start(), 0);
        CDeviceManage::getInstance()->setCaptureLink(m_capture);
        expectPictures({":/res/images/add.png", ":/res/images/editpasswd.png", ":/res/images/editnet.png",
                        ":/res/images/close_dlg.png"});

        m_dlg = new COnlinedevDlg;
        m_dlg->refreshTimer()->setInterval(kRefreshMs);
        m_dlg->onTimerExec();
        m_dlg->show();
    }

    void cleanupTestCase()
    {
        delete m_dlg;
        m_capture->stop();
        m_rig.stop();
        m_switch.stop();
        CDeviceManage::getInstance()->shutdown();
    }

    void deviceAppearsWithinOneRefresh()
    {
        QCOMPARE(table()->rowCount(), 1);
        QVERIFY(showsNoData());
        announced(kChatty, 300);
        QTRY_VERIFY_WITH_TIMEOUT(rowOf(kChatty) >= 0, kRefreshMs * 3);
        QVERIFY(!showsNoData());
        QCOMPARE(cell(kChatty, 1), kChatty.ip);
        QCOMPARE(cell(kChatty, 3), kChatty.model);
        QCOMPARE(cell(kChatty, 4), kChatty.serial);
        QCOMPARE(cell(kChatty, 5), QString("否"));
        QCOMPARE(buttonsOf(kChatty).size(), 3);
        for (QToolButton *b : buttonsOf(kChatty))
            QVERIFY(!b->icon().isNull());
    }

    // A rebuild (a new device) keeps the rows that were checked; a poll that finds nothing shown
    // changed leaves the rows and their widgets alone.
    void checksSurviveRefresh()
    {
        QCheckBox *check = checkOf(kChatty);
        QVERIFY(check);
        QTest::mouseClick(check, Qt::LeftButton);
        QVERIFY(check->isChecked());
        QCOMPARE(selectedMacs(), QStringList{kChatty.mac});

        QWidget *widgetBefore = table()->cellWidget(rowOf(kChatty), 6);
        QTest::qWait(kRefreshMs * 2); // the chatty device announced again: nothing shown changed
        QCOMPARE(table()->cellWidget(rowOf(kChatty), 6), widgetBefore);

        announced(kOther, 0);
        QTRY_VERIFY_WITH_TIMEOUT(rowOf(kOther) >= 0, kRefreshMs * 3);
        QVERIFY(checkOf(kChatty)->isChecked());
        QVERIFY(!checkOf(kOther)->isChecked());
        QCOMPARE(selectedMacs(), QStringList{kChatty.mac});

        // Checked in this order, the selection keeps it.
        QTest::mouseClick(checkOf(kOther), Qt::LeftButton);
        QCOMPARE(selectedMacs(), (QStringList{kChatty.mac, kOther.mac}));
        QCOMPARE(m_dlg->findChild<CheckBoxHeaderView *>()->m_checkState, 2);
    }

    // The batch pages take address and record from the same selected pair, in the order of checking.
    void batchPageGetsTheSelection()
    {
        clickIntoModal(m_dlg->findChild<QToolButton *>("modify_btn"), [](QWidget *modal) {
            auto *dlg = qobject_cast<CCommonDlg *>(modal);
            QVERIFY(dlg);
            QCOMPARE(dlg->kind(), 7);
            QCOMPARE(dlg->m_batchList,
                     (QList<CCommonDlg::RowDevice>{{kChatty.mac, kChatty.ip}, {kOther.mac, kOther.ip}}));
            dlg->close();
        });
        clickIntoModal(m_dlg->findChild<QToolButton *>("add_btn"), [](QWidget *modal) {
            auto *dlg = qobject_cast<CCommonDlg *>(modal);
            QVERIFY(dlg);
            QCOMPARE(dlg->kind(), 3);
            QCOMPARE(dlg->m_ipList, (QList<QString>{kChatty.ip, kOther.ip}));
            QCOMPARE(dlg->findChild<QLabel *>("title_lbl")->text(), QString("批量添加"));
            dlg->close();
        });
    }

    void exportWritesCheckedRowsSafely()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("online_device.csv");
        {
            FileDialogAnswerer files({path});
            QTest::mouseClick(m_dlg->findChild<QToolButton *>("export_btn"), Qt::LeftButton);
            QCOMPARE(files.questions().size(), 1);
            QVERIFY(files.questions().at(0).startPath.endsWith("/online_device.csv"));
        }
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = f.readAll().split('\n');
        QCOMPARE(lines.value(0), QByteArray("IP地址,MAC地址,设备型号,序列号,是否添加,"));
        // A model from an announce that a spreadsheet would run as a formula is written as text.
        QVERIFY(lines.contains("127.0.0.21,02:00:00:00:00:21,ZS-2008,SN21,否,"));
        QVERIFY(lines.contains("10.0.0.22,02:00:00:00:00:22,'=1+1,SN22,否,"));

        // A full disk, at create and at the final write: the box names the file and the reason, the
        // old export stays whole, nothing else is left.
        if (FullFs::unavailable().isEmpty()) {
            for (FullFs::Point point : {FullFs::Create, FullFs::Write}) {
                QTemporaryDir full;
                FullFs fs(full.path());
                QVERIFY2(fs.ok(), qPrintable(fs.error()));
                QVERIFY(fs.put("online_device.csv", "an older export\n"));
                QVERIFY(fs.failAt(point, 0));
                MsgBoxAnswerer boxes;
                FileDialogAnswerer files({fs.path("online_device.csv")});
                QTest::mouseClick(m_dlg->findChild<QToolButton *>("export_btn"), Qt::LeftButton);
                QCOMPARE(boxes.boxes().size(), 1);
                QCOMPARE(boxes.boxes().at(0).type, 2);
                QCOMPARE(boxes.boxes().at(0).text, QString("导出失败，无法写入文件：%1\n%2")
                                                       .arg(fs.path("online_device.csv"), qt_error_string(ENOSPC)));
                QCOMPARE(fs.read("online_device.csv"), QByteArray("an older export\n"));
                QCOMPARE(fs.files(), QStringList{"online_device.csv"});
            }
        } else {
            qWarning("full-disk export rows not run: %s", qPrintable(FullFs::unavailable()));
        }

        // Nothing selected: a notice, and no file.
        m_dlg->resetSearchInfo();
        QVERIFY(m_dlg->selection().isEmpty());
        MsgBoxAnswerer boxes;
        FileDialogAnswerer files({dir.filePath("none.csv")});
        QTest::mouseClick(m_dlg->findChild<QToolButton *>("export_btn"), Qt::LeftButton);
        QCOMPARE(boxes.boxes().size(), 1);
        QCOMPARE(boxes.boxes().at(0).text, QString("当前未选中设备"));
        QVERIFY(files.questions().isEmpty());
        QVERIFY(!QFile::exists(dir.filePath("none.csv")));
    }

    // Two devices at one address: each row's buttons act on the row's own device.
    void rowsOfOneAddressKeepTheirOwnRecords()
    {
        announced(kTwin, 0);
        QTRY_VERIFY_WITH_TIMEOUT(rowOf(kTwin) >= 0, kRefreshMs * 3);
        QVERIFY(rowOf(kOther) >= 0);
        for (const FakeDeviceSpec *d : {&kOther, &kTwin}) {
            clickIntoModal(buttonOf(*d, "修改设备密码"), [d](QWidget *modal) {
                auto *dlg = qobject_cast<CCommonDlg *>(modal);
                QVERIFY(dlg);
                QCOMPARE(dlg->kind(), 5);
                QCOMPARE(dlg->findChild<QLabel *>("title_lbl")->text(), "修改密码：" + d->mac + "（" + d->ip + "）");
                QCOMPARE(dlg->findChild<QLabel *>("m_label10")->text(), d->serial);
                QCOMPARE(dlg->findChild<QLabel *>("m_label8")->text(), d->deviceTime);
                QCOMPARE(dlg->findChild<QLabel *>("m_label5")->text(), d->dynamicFactor);
                dlg->close();
            });
        }
        clickIntoModal(buttonOf(kTwin, "添加设备"), [](QWidget *modal) {
            auto *dlg = qobject_cast<CCommonDlg *>(modal);
            QVERIFY(dlg);
            QCOMPARE(edit(dlg, "m_edit1")->text(), kTwin.name);
            QCOMPARE(edit(dlg, "m_edit2")->text(), kTwin.ip);
            dlg->close();
        });
    }

    // Two devices at one address: each row's password and address commands reach the row's own device,
    // whichever of them announced last.
    void rowCommandsReachTheRowsDevice_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QByteArray>("subType");
        QTest::newRow("password") << "修改设备密码" << QByteArray("aa03");
        QTest::newRow("address") << "修改网络信息" << QByteArray("aa02");
    }
    void rowCommandsReachTheRowsDevice()
    {
        QFETCH(QString, button);
        QFETCH(QByteArray, subType);
        QVERIFY(rowOf(kOther) >= 0 && rowOf(kTwin) >= 0);
        for (const FakeDeviceSpec *d : {&kOther, &kTwin}) {
            m_rig.takeFrames();
            MsgBoxAnswerer boxes;
            clickIntoModal(buttonOf(*d, button), [](QWidget *modal) {
                QPointer<CCommonDlg> dlg = qobject_cast<CCommonDlg *>(modal);
                QVERIFY(dlg);
                // A page that stays open after a failure is closed, so the click returns.
                struct CloseAtEnd
                {
                    QPointer<CCommonDlg> page;
                    ~CloseAtEnd()
                    {
                        if (page)
                            page->close();
                    }
                } closer{dlg};
                if (dlg->kind() == 5) {
                    edit(modal, "m_edit7")->setText("admin");
                    edit(modal, "m_edit2")->setText("123456");
                    edit(modal, "m_edit3")->setText("123456");
                } else {
                    edit(modal, "m_edit2")->setText("192.168.1.20");
                    edit(modal, "m_edit3")->setText("255.255.255.0");
                    edit(modal, "m_edit4")->setText("192.168.1.1");
                    edit(modal, "m_edit6")->setText("admin");
                    edit(modal, "m_edit7")->setText("admin");
                }
                clickOk(modal);
                // Its work ended: the message shown, the page closed.
                QTRY_VERIFY_WITH_TIMEOUT(!dlg || !dlg->isVisible(), kSeenMs);
            });
            QCOMPARE(boxes.boxes().size(), 1);
            const QByteArray f = m_rig.waitFrame(kSeenMs);
            QCOMPARE(f.mid(14, 2).toHex(), subType);
            QCOMPARE(f.left(6).toHex(':'), d->mac.toLatin1());
            QVERIFY2(m_rig.waitFrame(300).isEmpty(), "a second frame went out");
        }
    }

    // The selection names devices: one that moves to another address is commanded at its new one.
    void selectedDeviceFollowsItsAddress()
    {
        m_dlg->resetSearchInfo();
        QTest::mouseClick(checkOf(kTwin), Qt::LeftButton);
        FakeDeviceSpec moved = kTwin;
        moved.ip = QStringLiteral("10.0.0.23");
        QVERIFY(m_rig.addDevice(moved));
        QVERIFY(m_rig.announce(moved.mac, 0));
        QTRY_COMPARE_WITH_TIMEOUT(cell(kTwin, 1), moved.ip, kSeenMs);
        QVERIFY(checkOf(kTwin)->isChecked());
        QCOMPARE(m_dlg->selection().size(), 1);
        QCOMPARE(m_dlg->selection().at(0).ip, moved.ip);
        clickIntoModal(m_dlg->findChild<QToolButton *>("modify_btn"), [&](QWidget *modal) {
            auto *dlg = qobject_cast<CCommonDlg *>(modal);
            QVERIFY(dlg);
            QCOMPARE(dlg->m_batchList, (QList<CCommonDlg::RowDevice>{{moved.mac, moved.ip}}));
            dlg->close();
        });
        m_dlg->resetSearchInfo();
    }

    // The row's add button, through the add page, to the managed list; the row then shows "added".
    void addedDeviceShowsAsAdded()
    {
        QSignalSpy reload(m_dlg.data(), &COnlinedevDlg::reloadDevSig);
        clickIntoModal(buttonOf(kChatty, "添加设备"), [](QWidget *modal) {
            auto *dlg = qobject_cast<CCommonDlg *>(modal);
            QVERIFY(dlg);
            QCOMPARE(edit(dlg, "m_edit1")->text(), kChatty.name);
            QVERIFY(!edit(dlg, "m_edit2")->isEnabled());
            edit(dlg, "m_edit6")->setText("admin");
            edit(dlg, "m_edit7")->setText("admin");
            clickOk(dlg);
        });
        QTRY_COMPARE_WITH_TIMEOUT(reload.size(), 1, kSeenMs);
        QTRY_COMPARE_WITH_TIMEOUT(cell(kChatty, 5), QString("是"), kRefreshMs * 3);
        QCOMPARE(buttonsOf(kChatty).size(), 2);
        QVERIFY(!buttonOf(kChatty, "添加设备"));
        ADDED_DEVICE_S d;
        QCOMPARE(CDeviceManage::getInstance()->findAddedDevice(kChatty.ip.toStdString(), &d), 0);
        QCOMPARE(d.auth.loginState, 1);
    }

    // A device that stops announcing leaves at the aging pass 31 s after it was last seen; the others
    // stay. A selected device that leaves stays selected until the operator empties the selection.
    void silentDeviceLeavesAfterAging()
    {
        announced(kQuiet, 0);
        QTRY_VERIFY_WITH_TIMEOUT(rowOf(kQuiet) >= 0, kRefreshMs * 3);
        QTest::mouseClick(checkOf(kQuiet), Qt::LeftButton);
        DISCOVERED_DEVICE_S quiet;
        QVERIFY(discovered(kQuiet.mac, &quiet));
        // The chatty device has been heard after the quiet one.
        DISCOVERED_DEVICE_S chatty;
        QTRY_VERIFY_WITH_TIMEOUT(discovered(kChatty.mac, &chatty) && chatty.lastSeen > quiet.lastSeen, kSeenMs);

        platform::setNowSecondsFunction(&fakeNow);
        gFakeNow = quiet.lastSeen + 30;
        CDeviceManage::getInstance()->deviceAging();
        QTest::qWait(kRefreshMs * 2);
        QVERIFY(rowOf(kQuiet) >= 0);
        gFakeNow = quiet.lastSeen + 31;
        CDeviceManage::getInstance()->deviceAging();
        platform::setNowSecondsFunction(nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(rowOf(kQuiet) < 0, kRefreshMs * 3);
        QVERIFY(rowOf(kChatty) >= 0);
        QVERIFY(selectedMacs().contains(kQuiet.mac));
        m_dlg->resetSearchInfo();
        QVERIFY(m_dlg->selection().isEmpty());
    }

    void filterShowsMatchingAddresses()
    {
        QTest::mouseClick(checkOf(kChatty), Qt::LeftButton);
        auto *line = m_dlg->findChild<QLineEdit *>("ip_line");
        line->setText("10.0.0");
        QTest::mouseClick(m_dlg->findChild<QToolButton *>("search_btn"), Qt::LeftButton);
        QVERIFY(m_dlg->selection().isEmpty());
        QVERIFY(!checkOf(kChatty)->isChecked());
        QVERIFY(table()->isRowHidden(rowOf(kChatty)));
        QVERIFY(!table()->isRowHidden(rowOf(kOther)));
        QTest::mouseClick(m_dlg->findChild<QToolButton *>("reset_btn"), Qt::LeftButton);
        QVERIFY(line->text().isEmpty());
        QVERIFY(!table()->isRowHidden(rowOf(kChatty)));

        // A search that finds nothing says so; the rows come back with the reset.
        line->setText("192.168.");
        QTest::mouseClick(m_dlg->findChild<QToolButton *>("search_btn"), Qt::LeftButton);
        QVERIFY(table()->isRowHidden(rowOf(kChatty)));
        QVERIFY(showsNoData());
        QTest::mouseClick(m_dlg->findChild<QToolButton *>("reset_btn"), Qt::LeftButton);
        QVERIFY(!showsNoData());
        QVERIFY(!table()->isRowHidden(rowOf(kChatty)));
    }

    // What a device announces reads as plain text, markup and all.
    void announcedTextIsPlain()
    {
        QVERIFY(m_rig.setMarked(true));
        announced(kMarked, 0);
        QVERIFY(m_rig.setMarked(false));
        QTRY_VERIFY_WITH_TIMEOUT(rowOf(kMarked) >= 0, kRefreshMs * 3);
        VERIFY_SWITCH_TEXT_PLAIN(m_dlg.data());
    }

    void closeAsksForReload()
    {
        QSignalSpy reload(m_dlg.data(), &COnlinedevDlg::reloadDevSig);
        QTest::mouseClick(m_dlg->findChild<QToolButton *>("close_btn"), Qt::LeftButton);
        QCOMPARE(reload.size(), 1);
        QTRY_VERIFY(m_dlg.isNull());
    }

    // The capture program ends while the dialog is open, or its process stays but it says nothing
    // more: at the next refresh the rows go and the table says discovery has stopped, not that no
    // device is there; in either language. A silent program is told within 8 s of its last word.
    void captureEndedIsTold_data()
    {
        QTest::addColumn<bool>("killed");
        QTest::addColumn<bool>("english");
        QTest::addColumn<QString>("text");
        QTest::newRow("killed, Chinese") << true << false << QStringLiteral("设备发现已停止，请重新启动客户端。");
        QTest::newRow("killed, English") << true << true
                                         << QStringLiteral("Device discovery has stopped. Start the client again.");
        QTest::newRow("mute, Chinese") << false << false << kSilentText;
        QTest::newRow("mute, English") << false << true
                                       << QStringLiteral("Device discovery has stopped (the capture program does not "
                                                         "answer). Start the client again.");
    }
    void captureEndedIsTold()
    {
        QFETCH(bool, killed);
        QFETCH(bool, english);
        QFETCH(QString, text);
        if (!discovered(kLast.mac))
            announced(kLast, 0);
        // The stand-in serves and says that it runs, or reports and then says nothing at all.
        QVERIFY(useCaptureStandIn(m_root.path() + "/standin-" + QTest::currentDataTag(), killed ? "serve" : "mute"));
        const ScopedEnglish language(english);
        QVERIFY(language.ok());
        std::shared_ptr<CCaptureLink> standIn;
        const auto started = std::chrono::steady_clock::now();
        QVERIFY(openOverOwnLink(kLast, kRefreshMs, &standIn));

        if (killed) {
            QCOMPARE(::kill(standIn->programPid(), SIGKILL), 0);
            QTRY_VERIFY_WITH_TIMEOUT(rowOf(kLast) < 0, kSeenMs);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(rowOf(kLast) < 0, 10000);
            QVERIFY2(msSince(started) <= 8000, qPrintable(QString::number(msSince(started))));
            QCOMPARE(::kill(standIn->programPid(), 0), 0);
        }
        QCOMPARE(table()->rowCount(), 1);
        auto *label = table()->findChild<QLabel *>(QStringLiteral("nodata_lbl"));
        QVERIFY(label);
        QCOMPARE(label->text(), text);
        // Later refreshes keep saying so.
        QTest::qWait(kRefreshMs * 2);
        QCOMPARE(table()->findChild<QLabel *>(QStringLiteral("nodata_lbl"))->text(), text);

        saveArtifact(m_dlg.data(), QStringLiteral("onlinedevdlg-stopped-") + QString(QTest::currentDataTag()).replace(", ", "-"));
        delete m_dlg;
        CDeviceManage::getInstance()->setCaptureLink(m_capture);
        standIn->stop();
    }

    // The real program stopped by a signal (run as root it runs as uid 65534, which every "nobody"
    // daemon shares, so any of them may stop it): an address change within its first seconds, before
    // the link takes it as silent, is told as not confirmed and never going out later. Going on 3 s
    // after the stop, the program finds the request past its deadline: nothing reaches the device,
    // and the log says it expired.
    void stoppedProgramIsTold()
    {
        QVERIFY2(useBuiltCaptureProgram(), "the build made no zarn-capture");
        if (!discovered(kHeld.mac))
            announced(kHeld, 300);
        QVERIFY(m_rig.setReply(kHeld.mac, -1));
        CaptureLog log;
        std::shared_ptr<CCaptureLink> real;
        QVERIFY(openOverOwnLink(kHeld, kRefreshMs, &real));
        QTRY_VERIFY_WITH_TIMEOUT(real->counts().announcesDelivered > 0, kSeenMs);
        m_rig.takeFrames();
        QCOMPARE(::kill(real->programPid(), SIGSTOP), 0);
        const auto stopped = std::chrono::steady_clock::now();
        QString told;
        changeAddress(kHeld, "192.168.1.20", &told);
        QCOMPARE(told, QStringLiteral("采集程序没有响应；命令未确认发送。如果之后发现它已发出，客户端会另行提示。"));
        QVERIFY2(msSince(stopped) < 3000, qPrintable(QString::number(msSince(stopped))));
        QVERIFY(!real->silent());
        QCOMPARE(log.lines()
                     .filter("Layer-2 frame not confirmed: the capture program did not answer by its deadline; "
                             "should it turn out to have gone out, that is told")
                     .size(),
                 1);

        QTest::qWait(int(3000 - msSince(stopped)));
        QCOMPARE(::kill(real->programPid(), SIGCONT), 0);
        QTRY_COMPARE_WITH_TIMEOUT(log.lines().filter(" s after it was handed over: expired, not sent").size(), 1, 5000);
        QTest::qWait(1000);
        QCOMPARE(m_rig.takeFrames(), QList<QByteArray>());
        QCOMPARE(real->lateSends(), uint64_t(0));
        QVERIFY(rowOf(kHeld) >= 0);

        delete m_dlg;
        CDeviceManage::getInstance()->setCaptureLink(m_capture);
        real->stop();
    }

    // The dialog at its own intervals (the list every 5 s, the capture every second): a program
    // stopped by a signal is told within a second of the link taking it as silent, and no command is
    // handed to it; once it runs again the list comes back, and a search that finds nothing says "no
    // data", not that discovery has stopped. A second stop in the same open dialog is told again.
    void silenceToldWithinASecond()
    {
        QVERIFY2(useBuiltCaptureProgram(), "the build made no zarn-capture");
        if (!discovered(kHeld.mac))
            announced(kHeld, 300);
        QVERIFY(m_rig.announce(kHeld.mac, 300));
        CaptureLog log;
        std::shared_ptr<CCaptureLink> real;
        QVERIFY(openOverOwnLink(kHeld, 0, &real));
        auto *line = m_dlg->findChild<QLineEdit *>("ip_line");
        const CTableHelper::NoDataLook plain = CTableHelper::lightNoData();
        const QString noData = QCoreApplication::translate(plain.textContext, plain.textSource);
        const auto noDataText = [this] {
            const QLabel *label = table()->findChild<QLabel *>(QStringLiteral("nodata_lbl"));
            return label && showsNoData() ? label->text() : QString();
        };

        for (int stop = 1; stop <= 2; ++stop) {
            QCOMPARE(::kill(real->programPid(), SIGSTOP), 0);
            QTRY_VERIFY_WITH_TIMEOUT(real->silent(), 10000);
            const auto silent = std::chrono::steady_clock::now();
            QTRY_COMPARE_WITH_TIMEOUT(noDataText(), kSilentText, 3000);
            // A second, and the slack of a timer on a loaded machine.
            QVERIFY2(msSince(silent) <= 1500, qPrintable(QString::number(msSince(silent))));
            QCOMPARE(rowOf(kHeld), -1);
            QString told;
            changeAddress(kHeld, "192.168.1.22", &told);
            QCOMPARE(told, kSilentText);
            if (stop == 1)
                saveArtifact(m_dlg.data(), QStringLiteral("onlinedevdlg-silent"));

            QCOMPARE(::kill(real->programPid(), SIGCONT), 0);
            QTRY_VERIFY_WITH_TIMEOUT(!real->silent(), 5000);
            QTRY_VERIFY_WITH_TIMEOUT(rowOf(kHeld) >= 0, 3000);
            // No device matches: the table says no data, as before the stop.
            line->setText(QStringLiteral("172.31."));
            QTest::mouseClick(m_dlg->findChild<QToolButton *>("search_btn"), Qt::LeftButton);
            QCOMPARE(noDataText(), noData);
            QTest::mouseClick(m_dlg->findChild<QToolButton *>("reset_btn"), Qt::LeftButton);
            QVERIFY(rowOf(kHeld) >= 0);
        }
        QCOMPARE(log.lines().filter("Capture program silent for ").size(), 2);
        QCOMPARE(log.lines().filter("Capture program answers again after ").size(), 2);

        delete m_dlg;
        CDeviceManage::getInstance()->setCaptureLink(m_capture);
        real->stop();
        QVERIFY(m_rig.announce(kHeld.mac, 0));
    }

    // More devices than the list holds: the dialog says, below its table, that some are not listed and
    // cannot be commanded; in either language. The rows do not move when it comes, so a click aimed at
    // one does not land on the next. Last: the list stays full meanwhile.
    void fullListIsTold_data()
    {
        QTest::addColumn<bool>("english");
        QTest::addColumn<QString>("text");
        const QString bound = QString::number(CDeviceManage::kMaxDiscovered);
        QTest::newRow("Chinese") << false << QStringLiteral("设备过多，部分设备未列出，未列出的设备无法接收命令。反复通告的设备优先列出；超过%1台设备都在通告时，仍有设备无法列出。").arg(bound);
        QTest::newRow("English") << true << QStringLiteral("Too many devices; some are not listed, and those cannot be sent a command. Devices that announce again are listed first; where more than %1 devices all announce, some stay unlisted.").arg(bound);
    }
    void fullListIsTold()
    {
        QFETCH(bool, english);
        QFETCH(QString, text);
        auto m = CDeviceManage::getInstance();
        const ScopedEnglish language(english);
        QVERIFY(language.ok());
        m_dlg = new COnlinedevDlg;
        m_dlg->refreshTimer()->stop();
        m_dlg->onTimerExec();
        m_dlg->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_dlg));
        const QPoint tableAt = table()->mapTo(m_dlg, QPoint());
        auto *label = m_dlg->findChild<QLabel *>(QStringLiteral("overflow_lbl"));
        QVERIFY(label);
        QCOMPARE(label->text(), text);
        if (!m->discoveredListOverflowing()) {
            QVERIFY(!label->isVisible());
            // Devices of a station that announces a new MAC in every frame, one more than the list holds.
            const int64_t seen = platform::nowSeconds();
            for (int i = 0; i <= int(CDeviceManage::kMaxDiscovered); ++i) {
                DISCOVERED_DEVICE_S d(QString::asprintf("02:00:01:%02x:%02x:%02x", (i >> 16) & 0xff, (i >> 8) & 0xff, i & 0xff)
                                          .toStdString(),
                                      QString::asprintf("10.1.%d.%d", i / 250, i % 250).toStdString(), "SN", "ZS-2008");
                d.lastSeen = seen;
                m->newDeviceFound(d);
            }
        }
        QVERIFY(m->discoveredListOverflowing());
        m_dlg->onTimerExec();
        QVERIFY(label->isVisible());
        QVERIFY(table()->rowCount() >= int(CDeviceManage::kMaxDiscovered) - 1);
        QApplication::processEvents(); // laid out
        QCOMPARE(table()->mapTo(m_dlg, QPoint()), tableAt);
        QVERIFY(label->mapTo(m_dlg, QPoint()).y() >= tableAt.y() + table()->height());
        screenshot(m_dlg, QStringLiteral("onlinedevdlg-full-") + QTest::currentDataTag());
        delete m_dlg;
    }
};

QTEST_MAIN(TestOnlinedevDlg)
#include "tst_onlinedevdlg.moc"
