// The configuration window as an operator reads it, in Chinese and in English, on the virtual X server
// with the start-up fonts: every page filled from the fake switch, the neighbour and camera pages also
// empty, and every sub-dialog, closed and with each of its lists open. Each leaves name-zh.png and
// name-en.png.
#include "configdlgfixture.h"

#include "common/multiselectcombobox.h"
#include "support/readability.h"
#include "swconfig/carconfdlg.h"
#include "swconfig/mirrorconfdlg.h"
#include "swconfig/poeconfdlg.h"
#include "swconfig/portconfdlg.h"
#include "swconfig/portvlanconfdlg.h"
#include "swconfig/stormconfdlg.h"
#include "swconfig/trunkconfdlg.h"
#include "swconfig/userconfdlg.h"
#include "swconfig/vlanconfdlg.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QToolButton>

namespace {

// Screenshot names of the pages, by page id.
const char *const kPageNames[PAGE_COUNT] = {"user", "time",    "maintain", "safe",     "neighbour", "onvif",
                                            "flow", "stp",     "portconf", "mirror",   "mac",       "vlan",
                                            "portvlan", "trunk", "car",    "storm",    "poe"};

// QtTest cuts long messages: every fault goes to the log, the failure says how many there are.
QString faultsText(const QStringList &faults)
{
    for (const QString &f : faults)
        qWarning("%s", qPrintable(f));
    return QStringLiteral("%1 readability faults (%2), listed above").arg(faults.size()).arg(readability::currentLanguage());
}

// Whether the table shows its no-data row, in sight, with the text in the language shown.
bool showsNoData(QTableWidget *table)
{
    for (int r = 0; r < table->rowCount(); ++r) {
        QWidget *cell = table->cellWidget(r, 0);
        if (!cell || cell->objectName() != QLatin1String("nodata_holder") || table->isRowHidden(r))
            continue;
        const QString expected = readability::currentLanguage() == QLatin1String("en") ? QStringLiteral("No data")
                                                                                          : QStringLiteral("暂无数据");
        for (QLabel *label : cell->findChildren<QLabel *>())
            if (label->text() == expected)
                return true;
    }
    return false;
}

} // namespace

class TestReadableSwConfig : public QObject
{
    Q_OBJECT
    ConfigDlgFixture f;

    // What an operator meets: some ports switched off or down, a loop guard, a mirror group, MAC entries,
    // an aggregation group, VLANs, storm control on two kinds, neighbours and a camera.
    void fillSwitch()
    {
        f.fake.editState([](FakeSwitchState &s) {
            s.ports[1].isShutdown = 1;
            s.ports[2].linkStatus = 0;
            s.ports[3].loopbackEnabled = 1;
            s.ports[4].poeEnabled = 0;
            s.ports[5].flowControl = 1;
            s.mirrorSrc = {1, 2};
            s.mirrorObserve = {3};
            s.macTable = {{"00:11:22:33:44:55", 1, false}, {"00:11:22:33:44:66", 2, true}};
            s.trunks = {{1, {5, 6}}};
            s.vlans = {{1}, {10}, {20}};
            s.stormRate = 20;
            s.stormBc = {1, 2};
            s.stormUc = {3};
            FakeNeighbour n;
            n.Ip = "127.0.0.12";
            n.Mac = "02:00:00:00:00:12";
            n.SN = "SN000012";
            n.Module = "ZS-1008P";
            n.HostName = "neighbour-switch";
            n.InPort = 2;
            s.neighbours = {n};
            FakeOnvifDevice c;
            c.Mac = "02:00:00:00:00:21";
            c.HostName = "camera-1";
            c.Ip = "127.0.0.21";
            c.NetMask = "255.0.0.0";
            c.GateWay = "127.0.0.254";
            c.Manufactory = "Maker";
            c.DeviceFamily = "IPC";
            c.DevSeqNumber = "C0001";
            c.SoftwareVersion = "V2.0";
            c.UpdateTime = "2026-12-14 08:00:00";
            s.onvifDevices = {c};
        });
    }

    // Each shown list of `owner`, open in turn (named name-list1, name-list2, ...), then closed again.
    static QStringList readLists(QWidget *owner, const QString &name)
    {
        QStringList faults;
        int n = 0;
        for (QComboBox *box : owner->findChildren<QComboBox *>()) {
            if (!box->isVisible())
                continue;
            const QString listName = name + QStringLiteral("-list%1").arg(++n);
            // On a busy X server a list now and then closes again as it opens: it is opened again,
            // and told only when it never stays open.
            QStringList read;
            for (int attempt = 0; attempt < 3; ++attempt) {
                box->showPopup();
                QWidget *popup = box->view()->window();
                bool stayed = false;
                if (!QTest::qWaitForWindowExposed(popup)) {
                    read = QStringList{QStringLiteral("not shown")};
                } else {
                    read = readability::checkAndSave(popup, listName);
                    stayed = popup->isVisible();
                    if (!stayed)
                        read = QStringList{QStringLiteral("closed while it was read")};
                }
                // The multi-select list stays open while the cursor is near its box: closed as the base does.
                box->QComboBox::hidePopup();
                if (stayed)
                    break;
            }
            for (const QString &fault : read)
                faults << listName + QStringLiteral(": ") + fault;
        }
        return faults;
    }

    // The dialog shown as exec() shows it, then each of its lists open in turn; the dialog is closed.
    QStringList readSubDialog(CSubConfDlg *sub, const QString &name)
    {
        QStringList faults;
        sub->show();
        if (!QTest::qWaitForWindowExposed(sub))
            return {name + QStringLiteral(": not shown")};
        for (const QString &fault : readability::checkAndSave(sub, name))
            faults << name + QStringLiteral(": ") + fault;
        faults << readLists(sub, name);
        sub->close();
        return faults;
    }

private slots:
    void initTestCase()
    {
        QString why;
        if (!f.start(&why))
            QSKIP(qPrintable(why));
        QVERIFY_READY_TO_READ();
    }
    void init()
    {
        QVERIFY(f.reset());
        fillSwitch();
    }
    void cleanup() { ConfigDlgFixture::deleteWindows(); }

    void pages_data() { readability::addLanguageRows(); }
    void pages()
    {
        readability::useLanguage();
        QPointer<CConfigDlg> dlg = f.open();
        QVERIFY(dlg);
        // Its own size in either language: no page may need more than the window gives it.
        QCOMPARE(dlg->size(), QSize(959, 645));
        QStringList faults;
        // The close control has no text: its picture must stand out from the title (3:1).
        const double close = readability::pictureContrast(dlg, dlg->form()->close_btn);
        if (close < 3.0)
            faults << QStringLiteral("close_btn: picture contrast %1 < 3").arg(close, 0, 'f', 2);
        for (const CONFIG_PAGE_ROW_S &row : configPageTable()) {
            ConfigDlgFixture::click(dlg, ConfigDlgFixture::treeItem(dlg, row.id));
            QCOMPARE(dlg->form()->stackedWidget->currentIndex(), row.id);
            const QString name = QStringLiteral("configdlg-") + QLatin1String(kPageNames[row.id]);
            for (const QString &fault : readability::checkAndSave(dlg, name))
                faults << name + QStringLiteral(": ") + fault;
            faults << readLists(dlg->form()->stackedWidget->currentWidget(), name);
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faultsText(faults)));
    }

    // A row of each page whose rows hold pictures (edit, delete), chosen by a click: its texts on the
    // row's colour, and the pictures of every row against what is behind them (a row the pointer is
    // over looks as one it is not over: the tables draw no hover).
    void selectedRows_data() { readability::addLanguageRows(); }
    void selectedRows()
    {
        readability::useLanguage();
        QPointer<CConfigDlg> dlg = f.open();
        QVERIFY(dlg);
        QStringList faults;
        const int pages[] = {PAGE_USER, PAGE_PORTCONF, PAGE_MIRROR, PAGE_VLAN, PAGE_PORTVLAN,
                             PAGE_TRUNK, PAGE_CAR, PAGE_STORM};
        for (const int page : pages) {
            ConfigDlgFixture::click(dlg, ConfigDlgFixture::treeItem(dlg, page));
            QCOMPARE(dlg->form()->stackedWidget->currentIndex(), page);
            auto *table = dlg->form()->stackedWidget->currentWidget()->findChild<QTableWidget *>();
            QVERIFY(table);
            // The last row with a picture: VLAN 1's row has none.
            int row = -1;
            for (int r = table->rowCount() - 1; r >= 0 && row < 0; --r) {
                for (int c = 0; c < table->columnCount() && row < 0; ++c) {
                    QWidget *cell = table->cellWidget(r, c);
                    for (QToolButton *b : cell ? cell->findChildren<QToolButton *>() : QList<QToolButton *>())
                        if (!b->icon().isNull() && b->isVisible())
                            row = r;
                }
            }
            QVERIFY2(row >= 0, kPageNames[page]);
            const QPoint inRow = table->visualRect(table->model()->index(row, 1)).center();
            table->clearSelection();
            QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, inRow);
            QVERIFY(table->selectionModel()->isRowSelected(row, QModelIndex()));
            QTest::mouseMove(dlg->form()->titleWidget);
            QTest::qWait(100);
            readability::Options o;
            o.icons(table->viewport());
            const QString name = QStringLiteral("configdlg-") + QLatin1String(kPageNames[page]) + QStringLiteral("-selected");
            for (const QString &fault : readability::checkAndSave(dlg, name, o))
                faults << name + QStringLiteral(": ") + fault;
            table->clearSelection();
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faultsText(faults)));
    }

    // A 24-port switch with every port in one storm-control kind: the list wraps in its cell, whole.
    void stormLongPortList_data() { readability::addLanguageRows(); }
    void stormLongPortList()
    {
        readability::useLanguage();
        f.fake.editState([](FakeSwitchState &s) {
            s.ports = FakeSwitchState::defaultPorts(24);
            s.stormBc.clear();
            for (uint32_t id = 1; id <= 24; ++id)
                s.stormBc.push_back(id);
            s.stormMc = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
        });
        QPointer<CConfigDlg> dlg = f.open();
        QVERIFY(dlg);
        ConfigDlgFixture::click(dlg, ConfigDlgFixture::treeItem(dlg, PAGE_STORM));
        QCOMPARE(dlg->form()->stackedWidget->currentIndex(), int(PAGE_STORM));
        QStringList faults;
        const QString name = QStringLiteral("configdlg-storm-long");
        for (const QString &fault : readability::checkAndSave(dlg, name))
            faults << name + QStringLiteral(": ") + fault;
        QVERIFY2(faults.isEmpty(), qPrintable(faultsText(faults)));
    }

    // A switch that sees no neighbour and no camera, holds no mirror group and has learned no address:
    // the pages' empty lists.
    void emptyPages_data() { readability::addLanguageRows(); }
    void emptyPages()
    {
        readability::useLanguage();
        f.fake.editState([](FakeSwitchState &s) {
            s.neighbours.clear();
            s.onvifDevices.clear();
            s.mirrorSrc.clear();
            s.mirrorObserve.clear();
            s.macTable.clear();
        });
        QPointer<CConfigDlg> dlg = f.open();
        QVERIFY(dlg);
        QStringList faults;
        for (const int page : {int(PAGE_NB), int(PAGE_ONVIF), int(PAGE_MIRROR), int(PAGE_MAC)}) {
            ConfigDlgFixture::click(dlg, ConfigDlgFixture::treeItem(dlg, page));
            QCOMPARE(dlg->form()->stackedWidget->currentIndex(), page);
            auto *table = dlg->form()->stackedWidget->currentWidget()->findChild<QTableWidget *>();
            QVERIFY(table);
            QVERIFY(showsNoData(table));
            const QString name = QStringLiteral("configdlg-") + QLatin1String(kPageNames[page]) + QStringLiteral("-empty");
            for (const QString &fault : readability::checkAndSave(dlg, name))
                faults << name + QStringLiteral(": ") + fault;
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faultsText(faults)));
    }

    // The pages with a search, with their rows, searched for something none of them holds: they say so
    // as the empty lists do; the rows come back when the search is emptied.
    void searchMatchingNothing_data() { readability::addLanguageRows(); }
    void searchMatchingNothing()
    {
        readability::useLanguage();
        QPointer<CConfigDlg> dlg = f.open();
        QVERIFY(dlg);
        QStringList faults;
        const QList<QPair<int, QLineEdit *>> pages{{int(PAGE_NB), dlg->form()->nb_line},
                                                   {int(PAGE_ONVIF), dlg->form()->onvif_line},
                                                   {int(PAGE_MAC), dlg->form()->mac_line}};
        for (const auto &page : pages) {
            ConfigDlgFixture::click(dlg, ConfigDlgFixture::treeItem(dlg, page.first));
            auto *table = dlg->form()->stackedWidget->currentWidget()->findChild<QTableWidget *>();
            QVERIFY(table);
            QVERIFY(!showsNoData(table));
            QTest::keyClicks(page.second, QStringLiteral("zzz"));
            QVERIFY(showsNoData(table));
            const QString name = QStringLiteral("configdlg-") + QLatin1String(kPageNames[page.first]) + QStringLiteral("-nomatch");
            for (const QString &fault : readability::checkAndSave(dlg, name))
                faults << name + QStringLiteral(": ") + fault;
            page.second->clear();
            QVERIFY(!showsNoData(table));
            QVERIFY(!table->isRowHidden(0));
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faultsText(faults)));
    }

    void subDialogs_data() { readability::addLanguageRows(); }
    void subDialogs()
    {
        readability::useLanguage();
        QPointer<CConfigDlg> dlg = f.open();
        QVERIFY(dlg);
        const QString ip = QString::fromStdString(f.ip);
        const std::map<QString, PORT_INFO_S> ports = dlg->portMap();
        SW_MIRROR_INFO_S mirror;
        mirror.SrcPortIdList = {1, 2};
        mirror.ObservePortIdList = {3};
        SW_PORT_VLAN_S portVlan;
        portVlan.Id = 1;
        portVlan.PortName = "GE1";
        portVlan.VlanType = 2;
        portVlan.NativeVlan = 1;
        portVlan.PermitVlan = {1, 10};
        SW_STORM_INFO_S storm;
        storm.Rate = 20;
        storm.PortBcList = {{1, "GE1"}, {2, "GE2"}};

        QStringList faults;
        faults << readSubDialog(new CPoeConfDlg(ip, {1, 2}), "poeconfdlg");
        faults << readSubDialog(new CPortConfDlg(ip, {"GE1", "GE2"}, ports, {}), "portconfdlg");
        faults << readSubDialog(new CMirrorConfDlg(ip, mirror, ports), "mirrorconfdlg");
        faults << readSubDialog(new CUserConfDlg(ip, "admin"), "userconfdlg");
        faults << readSubDialog(new CVlanConfDlg(ip), "vlanconfdlg");
        faults << readSubDialog(new CPortVlanConfDlg(ip, {portVlan}, {"1", "10", "20"}), "portvlanconfdlg");
        faults << readSubDialog(new CTrunkConfDlg(ip, -1, QString(), ports), "trunkconfdlg");
        faults << readSubDialog(new CCarConfDlg(ip, {"GE1", "GE2"}, ports), "carconfdlg");
        faults << readSubDialog(new CStormConfDlg(ip, {0, 1, 2}, storm, ports), "stormconfdlg");
        faults << readSubDialog(new CStormConfDlg(ip, {1}, storm, ports), "stormconfdlg-one");
        // Every port chosen: each multi-select field shows its whole list.
        SW_STORM_INFO_S every = storm;
        SW_MIRROR_INFO_S wide;
        for (const auto &port : ports) {
            every.PortBcList.push_back({port.second.PortId, port.second.PortName});
            every.PortMcList.push_back({port.second.PortId, port.second.PortName});
            wide.SrcPortIdList.push_back(uint32_t(port.second.PortId));
        }
        every.PortBcList.erase(every.PortBcList.begin(), every.PortBcList.begin() + 2);
        faults << readSubDialog(new CStormConfDlg(ip, {0, 1, 2}, every, ports), "stormconfdlg-every");
        faults << readSubDialog(new CMirrorConfDlg(ip, wide, ports), "mirrorconfdlg-every");
        QVERIFY2(faults.isEmpty(), qPrintable(faultsText(faults)));
    }
};

QTEST_MAIN(TestReadableSwConfig)
#include "tst_readable_swconfig.moc"
