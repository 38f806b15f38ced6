// The device page's windows as an operator reads them, in Chinese and in English, on the virtual X
// server with the start-up fonts: the device table, the add, edit, batch, import and export dialogs,
// the devices-found dialog, the information window and the login dialog; the table also with a switch
// offline, with the tip of a switch whose address another device answers, with a search that finds
// nothing, empty, and after a language change. Fake switches on
// 127.0.0.N:80 in the test's own network namespace fill them; each leaves name-zh.png and name-en.png.
#include "common/tablehelper.h"
#include "devicemanage/capturelink.h"
#include "devicemanage/devicemanage.h"
#include "devicepage/commondlg.h"
#include "devicepage/devicetable.h"
#include "devicepage/devinfodlg.h"
#include "devicepage/loginswdlg.h"
#include "devicepage/onlinedevdlg.h"

#include "support/readability.h"
#include "support/switchrig.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTableWidget>
#include <QTimer>
#include <QToolTip>
#include <QToolButton>
#include <QtTest>

#include <ctime>
#include <memory>

void zarnInitResources();

namespace {

const int kCore = 11;
const int kAccess = 12;
const int kGone = 13;

// A window shown at its own size, exposed on the screen.
bool shown(QWidget *w)
{
    w->show();
    return QTest::qWaitForWindowExposed(w);
}

// The device table at its size in the main window at its start size, shown, after its first load.
bool loaded(CDeviceTable &page)
{
    page.resize(1400, 640);
    if (!shown(&page))
        return false;
    QSignalSpy finished(&page, &CDeviceTable::initialLoadFinished);
    page.startInitialLoad();
    return finished.wait(20000);
}

// A search by switch name, as the operator types it and clicks the search button.
void searchName(CDeviceTable &page, const QString &name)
{
    page.findChild<QLineEdit *>("name_edit")->setText(name);
    QTest::mouseClick(page.findChild<QToolButton *>("search_btn"), Qt::LeftButton);
}

} // namespace

class TestReadableDevicePage : public QObject
{
    Q_OBJECT
    SwitchRig m_rig;

private Q_SLOTS:
    void initTestCase()
    {
        zarnInitResources();
        QVERIFY_READY_TO_READ();
        QVERIFY(m_rig.setUp());
        // Start-up's reading of the (empty) saved list: the table's first load then waits for nothing.
        CDeviceManage::getInstance()->init();
        m_rig.startSwitch(kCore, [](FakeSwitchState &s) {
            s.productModel = "ZS-1010";
            s.systemSn = "SN-CORE-0001";
            s.ports = FakeSwitchState::defaultPorts(10);
            s.ports[2].linkStatus = 0;
            s.ports[3].loopbackBlocked = 1;
            s.cpuRate = 37;
            s.memRate = 64;
            s.upTime = 90061;
            // What the information window's port table lists: a neighbour and a camera.
            s.neighbours = {{"127.0.0.21", "02:00:00:00:00:21", "SN21", "ZS-1008P", "edge-switch-of-the-lobby", 10}};
            FakeOnvifDevice camera;
            camera.Ip = "127.0.0.31";
            camera.HostName = "gate-cam";
            camera.DeviceFamily = "IPC";
            camera.InPort = 9;
            s.onvifDevices = {camera};
        });
        m_rig.startSwitch(kAccess, [](FakeSwitchState &s) { s.productModel = "ZS-1008G"; });
        m_rig.startSwitch(kGone);
        QCOMPARE(SwitchRig::manage(kCore, "core-switch-of-the-second-floor-east-wing"), 0);
        QCOMPARE(SwitchRig::manage(kAccess, "access-12"), 0);
        QCOMPARE(SwitchRig::manage(kGone, "lab-13"), 0);
        m_rig.fake(kGone).stop();
        // The stopped switch as the next status pass leaves it: offline.
        ADDED_DEVICE_S gone;
        QCOMPARE(CDeviceManage::getInstance()->findAddedDevice(SwitchRig::ip(kGone), &gone), 0);
        gone.auth.loginState = 2;
        QCOMPARE(CDeviceManage::getInstance()->updateDeviceAuth(SwitchRig::ip(kGone), gone.auth), 0);
        // Devices found on the network, as the capture reports them.
        const char *models[] = {"ZS-1008G", "ZS-2026PF", "ZS-1005"};
        for (int n = 0; n < 3; ++n) {
            DISCOVERED_DEVICE_S d("02:00:00:00:00:3" + std::to_string(n), "10.0.0." + std::to_string(30 + n),
                                  "SN-FOUND-000" + std::to_string(n), models[n]);
            d.name = "found-" + std::to_string(n);
            d.deviceTime = "2026-12-14 18:0" + std::to_string(n) + ":00";
            d.dynamicFactor = "5F3A9C0" + std::to_string(n);
            d.lastSeen = std::time(nullptr);
            QCOMPARE(CDeviceManage::getInstance()->newDeviceFound(d), 0);
        }
    }

    void deviceTable_data() { readability::addLanguageRows(); }
    void deviceTable()
    {
        readability::useLanguage();
        CDeviceTable page;
        QVERIFY(loaded(page));
        QTRY_COMPARE(page.tableHelper()->dataRowCount(), 3);
        QCOMPARE(page.table()->cellWidget(2, 6)->findChild<QLabel *>("online_lbl")->text(),
                 QCoreApplication::translate("CDeviceTable", "离线"));
        page.tableHelper()->setRowChecked(0, true);
        QTest::qWait(100);
        readability::Options o;
        o.freeText(page.table(), 1);
        QVERIFY_READABLE(&page, "devicetable", o);
    }

    // A row chosen by a click: its texts on the row's colour and the pictures of its operations (and of
    // every other row) against what is behind them.
    void deviceTableSelectedRow_data() { readability::addLanguageRows(); }
    void deviceTableSelectedRow()
    {
        readability::useLanguage();
        CDeviceTable page;
        QVERIFY(loaded(page));
        QTRY_COMPARE(page.tableHelper()->dataRowCount(), 3);
        QTableWidget *table = page.table();
        const QPoint inRow = table->visualRect(table->model()->index(0, 3)).center();
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, inRow);
        QVERIFY(table->selectionModel()->isRowSelected(0, QModelIndex()));
        QTest::mouseMove(page.findChild<QLineEdit *>("name_edit"));
        QTest::qWait(100);
        readability::Options o;
        o.freeText(table, 1);
        o.icons(table->viewport());
        QVERIFY_READABLE(&page, "devicetable-selected", o);
    }

    // A search that finds no switch: the no-data row stands over the hidden rows.
    void deviceTableNoMatch_data() { readability::addLanguageRows(); }
    void deviceTableNoMatch()
    {
        readability::useLanguage();
        CDeviceTable page;
        QVERIFY(loaded(page));
        QTRY_COMPARE(page.tableHelper()->dataRowCount(), 3);
        searchName(page, QStringLiteral("no-such-switch"));
        QVERIFY(page.tableHelper()->showsNoData());
        QVERIFY_READABLE(&page, "devicetable-nomatch");
    }

    // The language changed while the page shows, both ways: rows, the offline state and the search
    // that finds nothing.
    void deviceTableSwitched_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::newRow("zh-to-en") << QStringLiteral("zh") << QStringLiteral("en");
        QTest::newRow("en-to-zh") << QStringLiteral("en") << QStringLiteral("zh");
    }
    void deviceTableSwitched()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        readability::useLanguage(from);
        CDeviceTable page;
        QVERIFY(loaded(page));
        QTRY_COMPARE(page.tableHelper()->dataRowCount(), 3);
        // As the main window passes the change on.
        readability::useLanguage(to);
        page.retranslateUi();
        readability::Options o;
        o.freeText(page.table(), 1);
        QVERIFY_READABLE(&page, "devicetable-switched", o);
        searchName(page, QStringLiteral("no-such-switch"));
        QVERIFY(page.tableHelper()->showsNoData());
        readability::useLanguage(from);
        page.retranslateUi();
        searchName(page, QStringLiteral("no-such-switch"));
        QVERIFY(page.tableHelper()->showsNoData());
        QVERIFY_READABLE(&page, "devicetable-nomatch-switched");
    }

    void addDialog_data() { readability::addLanguageRows(); }
    void addDialog()
    {
        readability::useLanguage();
        QPointer<CCommonDlg> dlg = new CCommonDlg(3, QString());
        dlg->initAddDevPage();
        QVERIFY(shown(dlg));
        dlg->findChild<QLineEdit *>("m_edit1")->setText("core-12");
        dlg->findChild<QLineEdit *>("m_edit2")->setText("127.0.0.12");
        QVERIFY_READABLE(dlg.data(), "commondlg-add");
        delete dlg;
    }

    void editDialog_data() { readability::addLanguageRows(); }
    void editDialog()
    {
        readability::useLanguage();
        ADDED_DEVICE_S d;
        QCOMPARE(CDeviceManage::getInstance()->findAddedDevice(SwitchRig::ip(kAccess), &d), 0);
        QPointer<CCommonDlg> dlg = new CCommonDlg(0, QString::fromStdString(d.dev.ip));
        dlg->setEditDevInfo(d);
        QVERIFY(shown(dlg));
        QVERIFY_READABLE(dlg.data(), "commondlg-edit");
        delete dlg;
    }

    void batchDialog_data() { readability::addLanguageRows(); }
    void batchDialog()
    {
        readability::useLanguage();
        QPointer<CCommonDlg> dlg = new CCommonDlg(7, QString());
        dlg->m_batchList = {{"02:00:00:00:00:30", "10.0.0.30"}, {"02:00:00:00:00:31", "10.0.0.31"}};
        QVERIFY(shown(dlg));
        QVERIFY_READABLE(dlg.data(), "commondlg-batch");
        delete dlg;
    }

    void configDialogs_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("kind");
        for (const char *lang : {"zh", "en"}) {
            QTest::addRow("import-%s", lang) << QString(lang) << 1;
            QTest::addRow("export-%s", lang) << QString(lang) << 2;
        }
    }
    void configDialogs()
    {
        QFETCH(QString, language);
        QFETCH(int, kind);
        readability::useLanguage(language);
        QPointer<CCommonDlg> dlg = new CCommonDlg(kind, QString());
        QVERIFY(shown(dlg));
        QVERIFY_READABLE(dlg.data(), kind == 1 ? "commondlg-import" : "commondlg-export");
        delete dlg;
    }

    // What the devices-found dialog opens for found devices: a batch add, a password and the address.
    void foundDeviceDialogs_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("kind");
        for (const char *lang : {"zh", "en"}) {
            QTest::addRow("add-batch-%s", lang) << QString(lang) << 3;
            QTest::addRow("password-%s", lang) << QString(lang) << 5;
            QTest::addRow("network-%s", lang) << QString(lang) << 6;
        }
    }
    void foundDeviceDialogs()
    {
        QFETCH(QString, language);
        QFETCH(int, kind);
        readability::useLanguage(language);
        std::vector<DISCOVERED_DEVICE_S> all;
        CDeviceManage::getInstance()->getDiscoveredDevices(all);
        QList<DISCOVERED_DEVICE_S> found;
        for (const std::string ip : {"10.0.0.30", "10.0.0.31"})
            for (const DISCOVERED_DEVICE_S &d : all)
                if (d.ip == ip)
                    found.append(d);
        QCOMPARE(found.size(), 2);
        QPointer<CCommonDlg> dlg = kind == 3
            ? new CCommonDlg(kind, QString())
            : new CCommonDlg(kind, QStringLiteral("10.0.0.30"), QString::fromStdString(found[0].mac));
        if (kind == 3) {
            dlg->m_ipList = {QStringLiteral("10.0.0.30"), QStringLiteral("10.0.0.31")};
            dlg->setDeviceList(found);
            dlg->initAddDevPage();
        } else if (kind == 5) {
            dlg->setPasswdDevInfo(QStringLiteral("10.0.0.30"), QString::fromStdString(found[0].mac),
                                  QString::fromStdString(found[0].serial),
                                  QString::fromStdString(found[0].deviceTime),
                                  QString::fromStdString(found[0].dynamicFactor));
        }
        QVERIFY(shown(dlg));
        const char *names[] = {"", "", "", "commondlg-addbatch", "", "commondlg-password", "commondlg-network"};
        QVERIFY_READABLE(dlg.data(), names[kind]);
        delete dlg;
    }

    void devicesFound_data() { readability::addLanguageRows(); }
    void devicesFound()
    {
        readability::useLanguage();
        QPointer<COnlinedevDlg> dlg = new COnlinedevDlg;
        dlg->refreshTimer()->stop();
        dlg->onTimerExec();
        QVERIFY(shown(dlg));
        QTRY_VERIFY(dlg->table()->rowCount() >= 3);
        QVERIFY_READABLE(dlg.data(), "onlinedevdlg");
        delete dlg;
    }

    // The row the operator clicked, or points at: its texts on the row's colour, and its operations'
    // pictures (add, password, address) against what is behind them. The clicked cell also in the
    // active dialog after the operator used the keyboard in it, where it has the focus and shows it.
    void devicesFoundPointedRow_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<bool>("focusShown");
        for (const char *lang : {"zh", "en"}) {
            QTest::addRow("selected-%s", lang) << QString(lang) << true << false;
            QTest::addRow("clicked-focus-shown-%s", lang) << QString(lang) << true << true;
            QTest::addRow("hovered-%s", lang) << QString(lang) << false << false;
        }
    }
    void devicesFoundPointedRow()
    {
        QFETCH(QString, language);
        QFETCH(bool, selected);
        QFETCH(bool, focusShown);
        readability::useLanguage(language);
        QPointer<COnlinedevDlg> dlg = new COnlinedevDlg;
        dlg->refreshTimer()->stop();
        dlg->onTimerExec();
        QVERIFY(shown(dlg));
        QTableWidget *table = dlg->table();
        QTRY_VERIFY(table->rowCount() >= 3);
        const int row = 1;
        // A device not yet added: its row has all three pictures.
        QWidget *operations = table->cellWidget(row, table->columnCount() - 1);
        QVERIFY(operations);
        QCOMPARE(operations->findChildren<QToolButton *>().size(), 3);
        const QPoint inRow = table->visualRect(table->model()->index(row, 2)).center();
        if (focusShown) {
            dlg->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(dlg.data()));
            dlg->setAttribute(Qt::WA_KeyboardFocusChange);
        }
        if (selected) {
            QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, inRow);
            QVERIFY(table->selectionModel()->isRowSelected(row, QModelIndex()));
            if (focusShown) {
                QTRY_VERIFY(table->hasFocus());
                QCOMPARE(table->currentIndex(), table->model()->index(row, 2));
            }
            // The pointer leaves the table: the row shows as selected alone.
            QTest::mouseMove(dlg->findChild<QWidget *>("titleWidget"));
        } else {
            QVERIFY(!table->selectionModel()->hasSelection());
            QTest::mouseMove(table->viewport(), inRow);
            QTRY_VERIFY(table->viewport()->underMouse());
        }
        QTest::qWait(100);
        readability::Options o;
        o.icons(operations);
        const char *name = focusShown ? "onlinedevdlg-clicked-focus" : selected ? "onlinedevdlg-selected" : "onlinedevdlg-hovered";
        QVERIFY_READABLE(dlg.data(), name, o);
        delete dlg;
    }

    // A search for an address none of the found devices has: the no-data row over the hidden rows.
    void devicesFoundNoMatch_data() { readability::addLanguageRows(); }
    void devicesFoundNoMatch()
    {
        readability::useLanguage();
        QPointer<COnlinedevDlg> dlg = new COnlinedevDlg;
        dlg->refreshTimer()->stop();
        dlg->onTimerExec();
        QVERIFY(shown(dlg));
        QTRY_VERIFY(dlg->table()->rowCount() >= 3);
        dlg->findChild<QLineEdit *>("ip_line")->setText(QStringLiteral("192.168.99."));
        QTest::mouseClick(dlg->findChild<QToolButton *>("search_btn"), Qt::LeftButton);
        bool noData = false;
        for (int row = 0; row < dlg->table()->rowCount(); ++row) {
            const QWidget *holder = dlg->table()->cellWidget(row, 0);
            noData = noData || (holder && holder->objectName() == QLatin1String("nodata_holder")
                                && !dlg->table()->isRowHidden(row));
        }
        QVERIFY(noData);
        QVERIFY_READABLE(dlg.data(), "onlinedevdlg-nomatch");
        delete dlg;
    }

    // A capture that stopped: the table says so in place of its no-data row.
    void devicesFoundStopped_data() { readability::addLanguageRows(); }
    void devicesFoundStopped()
    {
        readability::useLanguage();
        // A link that never reported its adapters counts as stopped.
        CDeviceManage::getInstance()->setCaptureLink(std::make_shared<CCaptureLink>());
        QPointer<COnlinedevDlg> dlg = new COnlinedevDlg;
        dlg->refreshTimer()->stop();
        dlg->onTimerExec();
        QVERIFY(shown(dlg));
        CDeviceManage::getInstance()->setCaptureLink(nullptr);
        auto *text = dlg->table()->findChild<QLabel *>("nodata_lbl");
        QVERIFY(text);
        QCOMPARE(text->text(), COnlinedevDlg::discoveryStoppedText(CDeviceManage::CaptureState::Ended));
        QVERIFY_READABLE(dlg.data(), "onlinedevdlg-stopped");
        delete dlg;
    }

    void infoWindow_data() { readability::addLanguageRows(); }
    void infoWindow()
    {
        readability::useLanguage();
        // As the main window opens it: shown modal, then the 0 ms load timer.
        QPointer<CDevinfoDlg> dlg = new CDevinfoDlg(QString::fromStdString(SwitchRig::ip(kCore)));
        dlg->setModal(true);
        QVERIFY(shown(dlg));
        dlg->m_loadTimer->start(0);
        auto *table = dlg->findChild<QTableWidget *>("port_table");
        QTRY_VERIFY_WITH_TIMEOUT(table->rowCount() == 2, 20000);
        // The front panel joins the shown window on the next pass of the event loop.
        QTRY_VERIFY(dlg->findChild<CDevFaceWidget *>() && dlg->findChild<CDevFaceWidget *>()->isVisible());
        QTest::qWait(100);
        readability::Options o;
        o.freeText(table, 3);
        QVERIFY_READABLE(dlg.data(), "devinfodlg", o);
        // The close cross, the window's only control, shows on the white body.
        auto *close = dlg->findChild<QToolButton *>("info_close_btn");
        QVERIFY2(readability::pictureContrast(dlg, close) >= 3.0,
                 qPrintable(QString::number(readability::pictureContrast(dlg, close))));
        // The uptime's unit words are the window's language too.
        QCOMPARE(dlg->findChild<QLabel *>("uptime_lbl")->text(),
                 readability::currentLanguage() == "en" ? QStringLiteral("1 d 1 h 1 min") : QStringLiteral("1天 1时 1分"));
        delete dlg;
    }

    void loginDialog_data() { readability::addLanguageRows(); }
    void loginDialog()
    {
        readability::useLanguage();
        QPointer<CLoginSwDlg> dlg = new CLoginSwDlg(QString::fromStdString(SwitchRig::ip(kAccess)));
        QVERIFY(shown(dlg));
        dlg->findChild<QLineEdit *>("m_userEdit")->setText("admin");
        dlg->findChild<QLineEdit *>("m_passwdEdit")->setText("admin");
        QVERIFY_READABLE(dlg.data(), "loginswdlg");
        delete dlg;
    }

    // The access switch's address answers with another device's MAC, as the status pass meets it: the
    // offline chip's tip names that device, readable as the operator hovers over it.
    void otherDeviceChipTip_data() { readability::addLanguageRows(); }
    void otherDeviceChipTip()
    {
        readability::useLanguage();
        auto m = CDeviceManage::getInstance();
        const QString ip = QString::fromStdString(SwitchRig::ip(kAccess));
        m_rig.fake(kAccess).editState([](FakeSwitchState &s) { s.mac = "02:00:00:00:99:12"; });
        ADDED_DEVICE_S access;
        QCOMPARE(m->findAddedDevice(SwitchRig::ip(kAccess), &access), 0);
        access.auth.loginState = 0;
        QCOMPARE(m->updateDeviceAuth(SwitchRig::ip(kAccess), access.auth), 0);
        m->deviceStatusAging();
        CDeviceTable page;
        QVERIFY(loaded(page));
        QTRY_VERIFY(page.rowOfIp(ip) >= 0);
        QLabel *chip = page.table()->cellWidget(page.rowOfIp(ip), 6)->findChild<QLabel *>("online_lbl");
        QVERIFY(chip);
        const QString tip = QString::fromLatin1(QTest::currentDataTag()) == "en"
            ? "Another device (MAC 02:00:00:00:99:12) answers at 127.0.0.12"
            : "127.0.0.12 上应答的是另一台设备（MAC 02:00:00:00:99:12）";
        QCOMPARE(chip->text(), QCoreApplication::translate("CDeviceTable", "离线"));
        QCOMPARE(chip->toolTip(), tip);
        // Drawn whole at once, not faded in.
        QApplication::setEffectEnabled(Qt::UI_FadeTooltip, false);
        QApplication::setEffectEnabled(Qt::UI_AnimateTooltip, false);
        QToolTip::showText(chip->mapToGlobal(QPoint(4, 4)), chip->toolTip(), chip);
        QWidget *shownTip = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets())
            shownTip = w->inherits("QTipLabel") && w->isVisible() ? w : shownTip;
        QVERIFY(shownTip);
        QVERIFY_READABLE(shownTip, "devicetable-othertip");
        QToolTip::hideText();
    }

    // Last: no switch is managed any more.
    void emptyDeviceTable_data() { readability::addLanguageRows(); }
    void emptyDeviceTable()
    {
        readability::useLanguage();
        for (const int n : {kCore, kAccess, kGone})
            CDeviceManage::getInstance()->deleteDevice(SwitchRig::ip(n));
        CDeviceTable page;
        QVERIFY(loaded(page));
        QTRY_VERIFY(page.tableHelper()->showsNoData());
        QCOMPARE(page.tableHelper()->dataRowCount(), 0);
        QVERIFY_READABLE(&page, "devicetable-empty");
    }
};

QTEST_MAIN(TestReadableDevicePage)
#include "tst_readable_devicepage.moc"
