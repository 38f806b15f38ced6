// The device table page against the device manager and fake switches on 127.0.0.N:80: when a poll
// rebuilds the rows and when it refreshes them in place, the no-data row, the filters, the header box
// over visible rows, delete, and the device.csv export byte for byte.
#include "devicetablefixture.h"

#include "common/checkboxheaderview.h"
#include "common/tablehelper.h"
#include "core/resultcode.h"
#include "devicemanage/devicemanage.h"
#include "support/filedialoganswerer.h"
#include "support/fullfs.h"
#include "support/msgboxanswerer.h"
#include "support/scopedenglish.h"
#include "support/windowtexts.h"
#include "common/waiting.h"
#include "swconfig/configdlg.h"

#include <QHeaderView>
#include <QLayout>
#include <QLineEdit>
#include <QPixmap>
#include <QSettings>
#include <QToolTip>
#include <QTranslator>

#include <curl/curl.h>

using namespace devtable;

namespace {

// Fake switches are numbered 1 to 5. Switch 6 is added in some cases but has no fake, so it reads
// as offline.
constexpr int kSwitches = 5;
// Name of a dynamic property put on state cell widgets. It survives only while the same widget
// object stays in the table.
const char *const kMarker = "zarnTestMarker";

// Returns the column-3 text (the address) of each row that is not hidden. It returns nothing while
// the no-data row shows, since that row is not a switch.
QStringList visibleIps(CDeviceTable &page)
{
    QStringList out;
    if (page.tableHelper()->showsNoData())
        return out;
    for (int row = 0; row < page.table()->rowCount(); ++row) {
        if (!page.table()->isRowHidden(row))
            out << cellText(page, row, 3);
    }
    return out;
}

QString ip(int n)
{
    return QString::fromStdString(ipOf(n));
}

} // namespace

class TestDeviceTable : public QObject
{
    Q_OBJECT
private:
    // Install root whose confPath holds the ini file that savedIps reads back.
    InstallRoot root;
    // Sized kSwitches + 1 so that fakes[n] serves switch n; slot 0 is left empty.
    std::unique_ptr<FakeSwitch> fakes[kSwitches + 1];
    // The manager singleton, kept for the whole run and shut down only in cleanupTestCase.
    std::shared_ptr<CDeviceManage> m;
    std::unique_ptr<CDeviceTable> page;
    // The hook in place before initTestCase replaced it, so that cleanupTestCase can put it back.
    CDeviceTable::BuiltHook previousHook;

    void add(int n, const std::string &name)
    {
        // Builds the request for switch n and requires the manager to accept it with 0.
        ADDED_DEVICE_S d = addRequest(n, name);
        QCOMPARE(m->addDevice(d), 0);
    }
    // Reads the added record for switch n, changes only auth.loginState and writes it back. In
    // these cases 1 reads as online, while 0 and 2 read as offline.
    void setState(int n, int state)
    {
        ADDED_DEVICE_S d;
        QCOMPARE(m->findAddedDevice(ipOf(n), &d), 0);
        d.auth.loginState = state;
        QCOMPARE(m->updateDeviceAuth(ipOf(n), d.auth), 0);
    }
    // As the switch's announce carries a new host name: the manager renames the managed switch.
    void announceName(int n, const std::string &name)
    {
        // Same MAC and address as switch n, with serial SN plus 7000 + n (SN7001 for switch 1),
        // which is what the rows case reads in column 5.
        DISCOVERED_DEVICE_S rec(macOf(n), ipOf(n), "SN" + std::to_string(7000 + n), "ZS-1008G");
        rec.name = name;
        m->newDeviceFound(rec);
    }
    void check(int row)
    {
        // Clicks the row's box with the mouse at x 5 and mid height. The case fails if the row has
        // no box.
        QCheckBox *box = checkBox(*page, row);
        QVERIFY(box);
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, box->height() / 2));
    }
    void clickHeaderBox()
    {
        // x 20 falls inside section 0, where the header's box sits. headerState then reads 0 when
        // no box is checked, 1 when some are, and 2 when every visible row is checked.
        QHeaderView *header = page->table()->horizontalHeader();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(20, header->height() / 2));
    }
    int headerState() const { return page->tableHelper()->headerState(); }
    void search(const QString &name, const QString &address)
    {
        page->findChild<QLineEdit *>("name_edit")->setText(name);
        page->findChild<QLineEdit *>("ip_edit")->setText(address);
        // The filters take effect on the search click, not while the text is typed.
        QTest::mouseClick(page->findChild<QToolButton *>("search_btn"), Qt::LeftButton);
    }
    // Marks every row's state cell: a rebuild replaces the cells, a refresh in place keeps them.
    void markRows()
    {
        for (int row = 0; row < page->table()->rowCount(); ++row) {
            if (QWidget *cell = page->table()->cellWidget(row, kStateColumn))
                cell->setProperty(kMarker, true);
        }
    }
    bool rowsMarked()
    {
        for (int row = 0; row < page->table()->rowCount(); ++row) {
            QWidget *cell = page->table()->cellWidget(row, kStateColumn);
            // A missing cell or a missing mark means the row was rebuilt.
            if (!cell || !cell->property(kMarker).toBool())
                return false;
        }
        // An empty table counts as not marked, so a rebuild down to zero rows cannot pass as a
        // refresh in place.
        return page->table()->rowCount() > 0;
    }
    QStringList savedIps() const
    {
        // Reads the IP key of each SwList entry from the ini file, that is, the list the manager
        // saved.
        QSettings ini(root.confPath(), QSettings::IniFormat);
        QStringList out;
        const int size = ini.beginReadArray("SwList");
        for (int i = 0; i < size; ++i) {
            ini.setArrayIndex(i);
            out << ini.value("IP").toString();
        }
        ini.endArray();
        return out;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(root.isValid());
        zarnInitResources();
        // Initialised once, before any fake switch or the manager is set up.
        curl_global_init(CURL_GLOBAL_DEFAULT);
        for (int n = 1; n <= kSwitches; ++n) {
            fakes[n].reset(new FakeSwitch);
            // Binding port 80 on 127.0.0.N needs a network namespace or the rights to do so;
            // without one the whole run stops here.
            QVERIFY2(fakes[n]->start(ipOf(n), 80), "cannot listen on 127.0.0.N:80 (needs a network namespace)");
        }
        m = CDeviceManage::getInstance();
        QVERIFY(CLocalConfig::getInstance());
        // Every row operation counts as built here, so the buttons' enabling can be seen.
        previousHook = CDeviceTable::setOperationBuiltHook([](CDeviceTable::Operation) { return true; });
    }
    void cleanupTestCase()
    {
        // Order matters: the page goes first, then the hook is restored, the manager is shut down,
        // and the fakes stop last, after the manager that polls them.
        page.reset();
        CDeviceTable::setOperationBuiltHook(previousHook);
        m->shutdown();
        m.reset();
        for (int n = 1; n <= kSwitches; ++n)
            fakes[n]->stop();
    }

    // Every case starts with no managed switch, fresh fake switches and a new page.
    void init()
    {
        // Deletes every added switch so that no case sees the list another case left behind.
        std::vector<ADDED_DEVICE_S> list;
        m->getAddedDevices(list);
        for (const ADDED_DEVICE_S &d : list)
            m->deleteDevice(d.dev.ip);
        for (int n = 1; n <= kSwitches; ++n)
            resetFake(*fakes[n], n);
        // A new page for each case, sized and shown so that the header sections, buttons and check
        // boxes have real positions for the mouse clicks.
        page.reset(new CDeviceTable);
        page->resize(1400, 600);
        page->show();
    }
    void cleanup() { page.reset(); }

    void pictures()
    {
        for (const char *name : {"sysinfo", "config", "edit", "flush", "nodata_1", "search", "add", "delete", "export"}) {
            const QString path = QStringLiteral(":/res/images/%1.png").arg(QLatin1String(name));
            QVERIFY2(!QPixmap(path).isNull(), qPrintable(path));
        }
    }

    // Which changes between two lists still count as the same list. State, network settings, ports
    // and device time leave the rows in place; name, address, MAC, serial, model, host name, the
    // added flag and the length count as a different list.
    void sameList_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("same");
        QTest::newRow("nothing") << "" << true;
        QTest::newRow("login state") << "state" << true;
        QTest::newRow("netmask") << "netmask" << true;
        QTest::newRow("gateway") << "gateway" << true;
        QTest::newRow("dns") << "dns" << true;
        QTest::newRow("ports") << "ports" << true;
        QTest::newRow("device time") << "time" << true;
        QTest::newRow("name") << "devName" << false;
        QTest::newRow("address") << "ip" << false;
        QTest::newRow("mac") << "mac" << false;
        QTest::newRow("serial") << "serial" << false;
        QTest::newRow("model") << "model" << false;
        QTest::newRow("host name") << "host" << false;
        QTest::newRow("added flag") << "added" << false;
        QTest::newRow("one more") << "count" << false;
    }
    void sameList()
    {
        QFETCH(QString, change);
        QFETCH(bool, same);
        std::vector<ADDED_DEVICE_S> a(2);
        for (int i = 0; i < 2; ++i) {
            a[i].devName = "sw" + std::to_string(i);
            a[i].dev = DISCOVERED_DEVICE_S(macOf(i), ipOf(i), "SN", "ZS");
            a[i].dev.added = 1;
        }
        // b starts as an exact copy, and only its second record gets the one change.
        std::vector<ADDED_DEVICE_S> b = a;
        ADDED_DEVICE_S &e = b[1];
        if (change == "state") e.auth.loginState = 1;
        if (change == "netmask") e.dev.netmask = "255.255.0.0";
        if (change == "gateway") e.dev.gateway = "10.0.0.1";
        if (change == "dns") e.dev.dns = "8.8.8.8";
        if (change == "ports") e.ports.resize(3);
        if (change == "time") e.dev.deviceTime = "2026-12-14";
        if (change == "devName") e.devName = "other";
        if (change == "ip") e.dev.ip = "127.0.0.99";
        if (change == "mac") e.dev.mac = "02:00:00:00:00:99";
        if (change == "serial") e.dev.serial = "SN2";
        if (change == "model") e.dev.model = "ZS2";
        if (change == "host") e.dev.name = "host";
        if (change == "added") e.dev.added = 0;
        // Appending a copy of a[0] makes the lengths 2 and 3, with no field changed.
        if (change == "count") b.push_back(a[0]);
        QCOMPARE(CDeviceTable::sameList(a, b), same);
    }

    void emptyList()
    {
        // With nothing added, updateTable returns RC_EMPTY_LIST and leaves a single row holding
        // the no-data label. needRebuild stays true so that the first switch added is built as a
        // new row set.
        QCOMPARE(page->updateTable(), int(RC_EMPTY_LIST));
        QVERIFY(page->tableHelper()->showsNoData());
        QVERIFY(page->needRebuild());
        QCOMPARE(page->table()->rowCount(), 1);
        QVERIFY(page->table()->findChild<QLabel *>("nodata_lbl"));
        // A tick on a list that is still empty keeps the no-data row.
        page->onTimerRefresh();
        QVERIFY(page->tableHelper()->showsNoData());
        // The first switch rebuilds the rows.
        add(1, "sw-1");
        page->onTimerRefresh();
        QVERIFY(!page->tableHelper()->showsNoData());
        QCOMPARE(visibleIps(*page), QStringList{ip(1)});
    }

    void rows()
    {
        // Columns are 1 name, 2 connection type, 3 address, 4 model and 5 serial. Switch 6 has no
        // fake, so it is offline and its model stays empty.
        add(1, "core");
        add(2, "edge");
        add(6, "gone"); // nothing answers at 127.0.0.16
        QCOMPARE(page->updateTable(), 0);
        QCOMPARE(page->table()->rowCount(), 3);
        QCOMPARE(cellText(*page, 0, 1), QStringLiteral("core"));
        QCOMPARE(cellText(*page, 0, 2), QStringLiteral("IP/域名"));
        QCOMPARE(cellText(*page, 0, 3), ip(1));
        QCOMPARE(cellText(*page, 0, 4), QStringLiteral("ZS-1008G"));
        QCOMPARE(cellText(*page, 0, 5), QStringLiteral("SN7001"));
        QCOMPARE(stateLabel(*page, 0)->text(), QStringLiteral("在线"));
        QCOMPARE(stateLabel(*page, 2)->text(), QStringLiteral("离线"));
        QCOMPARE(cellText(*page, 2, 4), QString());
        // The four buttons in order; the two that need a login follow the state.
        QWidget *ops = page->table()->cellWidget(0, kOperationsColumn);
        QCOMPARE(ops->objectName(), QStringLiteral("operBtnGroup"));
        QStringList order;
        for (QToolButton *b : ops->findChildren<QToolButton *>())
            order << b->objectName();
        QCOMPARE(order, (QStringList{"detailBtn", "settingBtn", "modifyBtn", "flushBtn"}));
        // The layout's items run left to right in the same order as the buttons.
        for (int i = 0; i < 3; ++i)
            QVERIFY(ops->layout()->itemAt(i)->widget()->x() < ops->layout()->itemAt(i + 1)->widget()->x());
        QVERIFY(rowButton(*page, 0, "detailBtn")->isEnabled());
        QVERIFY(rowButton(*page, 0, "settingBtn")->isEnabled());
        // An offline row disables detail and configuration but keeps modify and refresh enabled.
        QVERIFY(!rowButton(*page, 2, "detailBtn")->isEnabled());
        QVERIFY(!rowButton(*page, 2, "settingBtn")->isEnabled());
        QVERIFY(rowButton(*page, 2, "modifyBtn")->isEnabled());
        QVERIFY(rowButton(*page, 2, "flushBtn")->isEnabled());

        // Credentials refused (state 2): offline, in place and after a rebuild.
        setState(2, 2);
        // A state change alone is refreshed in place; the rename below forces a rebuild, and the
        // offline label must survive both.
        page->onTimerRefresh();
        QCOMPARE(stateLabel(*page, 1)->text(), QStringLiteral("离线"));
        QVERIFY(!rowButton(*page, 1, "settingBtn")->isEnabled());
        announceName(1, "core-renamed");
        page->onTimerRefresh();
        QCOMPARE(cellText(*page, 0, 1), QStringLiteral("core-renamed"));
        QCOMPARE(stateLabel(*page, 1)->text(), QStringLiteral("离线"));
    }

    // An operation whose window is not built has its button disabled, whatever the switch's state.
    void unbuiltOperationsDisabled()
    {
        // The hook lets only Refresh count as built. The earlier hook is restored before the
        // checks run, so a failing check cannot leave the narrowed hook in place for later cases.
        // The buttons keep the enabling they got when the rows were built.
        CDeviceTable::BuiltHook all = CDeviceTable::setOperationBuiltHook(
            [](CDeviceTable::Operation op) { return op == CDeviceTable::Operation::Refresh; });
        // A separate page, built while the narrowed hook is in force; the case's own page was
        // built before it.
        CDeviceTable fresh;
        add(1, "sw-1");
        fresh.updateTable();
        CDeviceTable::setOperationBuiltHook(all);
        QVERIFY(!rowButton(fresh, 0, "detailBtn")->isEnabled());
        QVERIFY(!rowButton(fresh, 0, "settingBtn")->isEnabled());
        QVERIFY(!rowButton(fresh, 0, "modifyBtn")->isEnabled());
        QVERIFY(rowButton(fresh, 0, "flushBtn")->isEnabled());
        // The tool-row buttons follow the same hook.
        QVERIFY(!fresh.findChild<QToolButton *>("add_btn")->isEnabled());
        QVERIFY(!fresh.findChild<QToolButton *>("create_btn")->isEnabled());
    }

    // Changes to a name or to the list itself rebuild the rows, while login state changes refresh
    // them in place.
    void listChanges_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("rebuilt");
        QTest::newRow("rename") << "rename" << true;
        QTest::newRow("add") << "add" << true;
        QTest::newRow("delete") << "delete" << true;
        QTest::newRow("goes offline") << "offline" << false;
        QTest::newRow("comes online") << "online" << false;
        QTest::newRow("nothing") << "" << false;
    }
    void listChanges()
    {
        QFETCH(QString, change);
        QFETCH(bool, rebuilt);
        add(1, "sw-1");
        add(2, "sw-2");
        add(3, "sw-3");
        // The "online" case starts with switch 2 offline, so the later setState(2, 1) is a real
        // change.
        if (change == "online")
            setState(2, 0);
        page->updateTable();
        check(0);
        check(1);
        QCOMPARE(page->selectedIps(), (QStringList{ip(1), ip(2)}));
        // Two of the three rows are checked, so the header reads 1.
        QCOMPARE(headerState(), 1);
        markRows();

        if (change == "rename")
            announceName(3, "renamed");
        else if (change == "add")
            add(4, "sw-4");
        else if (change == "delete")
            m->deleteDevice(ipOf(3));
        else if (change == "offline")
            setState(2, 0);
        else if (change == "online")
            setState(2, 1);
        page->onTimerRefresh();

        // The marks survive exactly when no rebuild happened.
        QCOMPARE(rowsMarked(), !rebuilt);
        if (rebuilt) {
            // A rebuild drops every check and returns the header to 0.
            QCOMPARE(page->selectedIps(), QStringList());
            QCOMPARE(headerState(), 0);
            QVERIFY(!checkBox(*page, 0)->isChecked());
            QVERIFY(!checkBox(*page, 1)->isChecked());
        } else {
            QCOMPARE(page->selectedIps(), (QStringList{ip(1), ip(2)}));
            QCOMPARE(headerState(), 1);
            QVERIFY(checkBox(*page, 0)->isChecked());
        }
        // Only the "offline" case ends with switch 2 offline; in the others it stays online or, in
        // "online", comes back.
        const bool online = change != "offline";
        QCOMPARE(stateLabel(*page, 1)->text(), online ? QStringLiteral("在线") : QStringLiteral("离线"));
        // Online labels carry #74c237 in their style sheet and offline labels #ADADAD.
        QVERIFY(stateLabel(*page, 1)->styleSheet().contains(online ? "#74c237" : "#ADADAD"));
        QCOMPARE(rowButton(*page, 1, "detailBtn")->isEnabled(), online);
        // Mended: the configuration button follows the state too, not only on the next rebuild.
        QCOMPARE(rowButton(*page, 1, "settingBtn")->isEnabled(), online);
        if (change == "rename")
            QCOMPARE(cellText(*page, 2, 1), QStringLiteral("renamed"));
    }

    void filters_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QStringList>("visible");
        QTest::newRow("none") << "" << "" << QStringList{ip(1), ip(2), ip(3)};
        QTest::newRow("name, case-sensitive") << "Core" << "" << QStringList{ip(1)};
        QTest::newRow("name, lower case") << "core" << "" << QStringList{ip(2)};
        QTest::newRow("address is a substring, not a subnet") << "" << "127.0.0.1" << QStringList{ip(1), ip(2), ip(3)};
        QTest::newRow("address") << "" << ".13" << QStringList{ip(3)};
        QTest::newRow("both must match") << "e" << "0.0.12" << QStringList{ip(2)};
        QTest::newRow("nothing matches") << "Core" << ".12" << QStringList();
    }
    void filters()
    {
        QFETCH(QString, name);
        QFETCH(QString, address);
        QFETCH(QStringList, visible);
        add(1, "Core-A");
        add(2, "core-b");
        add(3, "Edge");
        page->updateTable();
        search(name, address);
        QCOMPARE(visibleIps(*page), visible);
        // The no-data row appears exactly when no row matches.
        QCOMPARE(page->tableHelper()->showsNoData(), visible.isEmpty());
        // A search does not ask for a rebuild; it hides rows.
        QVERIFY(!page->needRebuild());
        // The next tick applies the filters again.
        page->onTimerRefresh();
        QCOMPARE(visibleIps(*page), visible);
        // Reset shows every row again.
        QTest::mouseClick(page->findChild<QToolButton *>("reset_btn"), Qt::LeftButton);
        QCOMPARE(visibleIps(*page), (QStringList{ip(1), ip(2), ip(3)}));
        // Reset also empties the name field, so the next tick does not filter again.
        QVERIFY(page->findChild<QLineEdit *>("name_edit")->text().isEmpty());
    }

    // A search that matches nothing keeps the rows, hidden under the no-data row: a tick refreshes them in
    // place instead of building every row again, and nothing sees them as selectable meanwhile.
    void searchMatchingNothingKeepsTheRows()
    {
        add(1, "Core-A");
        add(2, "Edge");
        page->updateTable();
        check(0);
        search("nothing", "");
        CTableHelper *h = page->tableHelper();
        QVERIFY(h->showsNoData());
        QVERIFY(!page->needRebuild());
        QCOMPARE(h->dataRowCount(), 2);
        // Two hidden data rows plus the no-data row at index 2.
        QCOMPARE(page->table()->rowCount(), 3);
        QVERIFY(page->table()->isRowHidden(0) && page->table()->isRowHidden(1));
        QVERIFY(!page->table()->isRowHidden(2));
        QVERIFY(page->table()->cellWidget(2, 0)->findChild<QLabel *>("nodata_lbl"));
        // Each data row is keyed by its address, while the no-data row has an empty key.
        QCOMPARE(h->rowKey(1), ip(2));
        QCOMPARE(h->rowKey(2), QString());
        // The search unchecked row 0, and hidden rows give no selection.
        QVERIFY(page->selectedIps().isEmpty());
        QCOMPARE(headerState(), 0);
        QVERIFY(!checkBox(*page, 0)->isChecked());
        // The marks go straight onto the two hidden rows, since markRows is not used here.
        for (int row = 0; row < 2; ++row)
            page->table()->cellWidget(row, kStateColumn)->setProperty(kMarker, true);

        setState(2, 0);
        // A state change under the no-data row is refreshed in place; the row count and the marks
        // show that nothing was rebuilt.
        page->onTimerRefresh();
        QVERIFY(h->showsNoData());
        QCOMPARE(page->table()->rowCount(), 3);
        for (int row = 0; row < 2; ++row)
            QVERIFY(page->table()->cellWidget(row, kStateColumn)->property(kMarker).toBool());
        QCOMPARE(stateLabel(*page, 1)->text(), QStringLiteral("离线"));

        // The header's box and the export find nothing to select.
        clickHeaderBox();
        QCOMPARE(headerState(), 0);
        QVERIFY(page->selectedIps().isEmpty());
        {
            MsgBoxAnswerer answers;
            FileDialogAnswerer files;
            // Export with nothing selectable warns once; the file answerer stands by so that no
            // real dialog can block the case.
            QTest::mouseClick(page->findChild<QToolButton *>("exportdev_btn"), Qt::LeftButton);
            QCOMPARE(answers.boxes().size(), 1);
            QCOMPARE(answers.boxes().at(0).text, QStringLiteral("请选择要导出的设备！"));
        }

        // A search that finds a row takes the no-data row away and gives the table its own look back.
        const QString ownStyle = page->table()->styleSheet();
        search("Edge", "");
        QVERIFY(!h->showsNoData());
        // Removing the no-data row leaves just the two data rows, one of them visible.
        QCOMPARE(page->table()->rowCount(), 2);
        QCOMPARE(visibleIps(*page), QStringList{ip(2)});
        QCOMPARE(stateLabel(*page, 1)->text(), QStringLiteral("离线"));
        QCOMPARE(page->table()->focusPolicy(), Qt::StrongFocus);
        QVERIFY(page->table()->styleSheet() != ownStyle);
        // Row 1 still carries its mark, so finding a row did not rebuild it either.
        QVERIFY(page->table()->cellWidget(1, kStateColumn)->property(kMarker).toBool());
    }

    // Mended: a rebuild applies the search the page shows, instead of showing every row until the next tick.
    void searchSurvivesRebuild()
    {
        add(1, "Core-A");
        add(2, "Edge");
        page->updateTable();
        search("Core", "");
        QCOMPARE(visibleIps(*page), QStringList{ip(1)});
        // The rename rebuilds the rows, and Core-B now matches "Core" under the search the page
        // still shows.
        announceName(2, "Core-B");
        QCOMPARE(page->updateTable(), 0);
        QCOMPARE(visibleIps(*page), (QStringList{ip(1), ip(2)}));
        add(3, "Edge-3");
        // After Edge-3 is added and the table reloaded, the search still hides the non-matching
        // rows.
        page->reloadTable();
        QCOMPARE(visibleIps(*page), (QStringList{ip(1), ip(2)}));
    }

    void headerWithFilter()
    {
        add(1, "Core-A");
        add(2, "Core-B");
        add(3, "Edge-1");
        add(4, "Edge-2");
        add(5, "Core-C");
        page->updateTable();
        check(2); // Edge-1, then hidden by the search, which unchecks every box
        search("Core", "");
        QCOMPARE(visibleIps(*page), (QStringList{ip(1), ip(2), ip(5)}));
        // The search unchecked Edge-1, so nothing is checked.
        QCOMPARE(headerState(), 0);

        // The header's box checks only the visible rows: 1, 2 and 5 become checked and the header
        // reads 2, while the hidden rows 2 and 3 stay unchecked.
        clickHeaderBox();
        QCOMPARE(headerState(), 2);
        QCOMPARE(page->selectedIps(), (QStringList{ip(1), ip(2), ip(5)}));
        QVERIFY(!checkBox(*page, 2)->isChecked());
        QVERIFY(!checkBox(*page, 3)->isChecked());

        // Unchecking one visible row drops the header to 1, and unchecking the other two drops it
        // to 0.
        check(1);
        QCOMPARE(headerState(), 1);
        check(0);
        check(4);
        QCOMPARE(headerState(), 0);
        QCOMPARE(page->selectedIps(), QStringList());
        // By hand, one after the other: the order of checking is kept.
        check(4);
        check(0);
        QCOMPARE(headerState(), 1);
        check(1);
        QCOMPARE(headerState(), 2);
        // selectedIps follows the order of checking (5, 1, 2), not the row order.
        QCOMPARE(page->selectedIps(), (QStringList{ip(5), ip(1), ip(2)}));
        // With every visible row checked, the header click unchecks them all.
        clickHeaderBox();
        QCOMPARE(headerState(), 0);
        QCOMPARE(page->selectedIps(), QStringList());
    }

    void headerSortIndicator()
    {
        add(1, "sw-1");
        page->updateTable();
        QHeaderView *header = page->table()->horizontalHeader();
        QSignalSpy clicked(header, &QHeaderView::sectionClicked);
        // The click lands 10 pixels into section 3, the address column.
        const int x = header->sectionViewportPosition(3) + 10;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
        const Qt::SortOrder first = header->sortIndicatorOrder();
        QVERIFY(header->isSortIndicatorShown());
        QCOMPARE(header->sortIndicatorSection(), 3);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
        // The second click on the same section turns the order over, and each click emits
        // sectionClicked once.
        QVERIFY(header->sortIndicatorOrder() != first);
        QCOMPARE(clicked.count(), 2);
        // With a single row, sorting leaves switch 1 in row 0.
        QCOMPARE(cellText(*page, 0, 3), ip(1));
    }

    void deleteThree()
    {
        for (int n = 1; n <= 5; ++n)
            add(n, "sw-" + std::to_string(n));
        page->updateTable();
        check(0);
        check(2);
        check(4);
        // The first answer is Rejected, so the question is asked but nothing is deleted.
        MsgBoxAnswerer answers(QDialog::Rejected);
        QTest::mouseClick(page->findChild<QToolButton *>("delete_btn"), Qt::LeftButton);
        QCOMPARE(answers.boxes().size(), 1);
        QCOMPARE(answers.boxes().at(0).text, QStringLiteral("删除选中的3个设备吗？"));
        QCOMPARE(answers.boxes().at(0).type, 0);
        std::vector<ADDED_DEVICE_S> list;
        m->getAddedDevices(list);
        // A refused delete keeps all five switches and the three checks.
        QCOMPARE(list.size(), size_t(5));
        QCOMPARE(page->selectedIps().size(), 3);

        answers.setAnswer(QDialog::Accepted);
        QTest::mouseClick(page->findChild<QToolButton *>("delete_btn"), Qt::LeftButton);
        // QTRY_COMPARE keeps the event loop running until only switches 2 and 4 are shown, or its
        // timeout ends.
        QTRY_COMPARE(visibleIps(*page), (QStringList{ip(2), ip(4)}));
        m->getAddedDevices(list);
        QCOMPARE(list.size(), size_t(2));
        // The saved ini file lists only the two remaining switches too.
        QCOMPARE(savedIps(), (QStringList{ip(2), ip(4)}));
        QCOMPARE(page->selectedIps(), QStringList());
        QCOMPARE(headerState(), 0);
    }

    // One checked switch is named in the question, by its name and address, or by its address alone;
    // cancelled, nothing goes.
    void deleteOneNamesIt_data()
    {
        QTest::addColumn<bool>("english");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("question");  // %1 the switch's address
        QTest::newRow("named") << false << "sw-2" << "删除 sw-2（%1）吗？";
        QTest::newRow("named, English") << true << "sw-2" << "Delete sw-2 (%1)?";
        QTest::newRow("no name") << false << QString() << "删除 %1 吗？";
        QTest::newRow("no name, English") << true << QString() << "Delete %1?";
    }
    void deleteOneNamesIt()
    {
        QFETCH(bool, english);
        QFETCH(QString, name);
        QFETCH(QString, question);
        // Switches the language for this case only.
        const ScopedEnglish language(english);
        QVERIFY(language.ok());
        // The manager takes the switch's own name where it reports one.
        fakes[2]->editState([&](FakeSwitchState &s) { s.hostName = name.toStdString(); });
        add(1, "sw-1");
        add(2, name.toStdString());
        add(3, "sw-3");
        page->updateTable();
        QCOMPARE(cellText(*page, 1, 3), ip(2));
        QCOMPARE(cellText(*page, 1, 1), name);
        check(1);
        MsgBoxAnswerer answers(QDialog::Rejected);
        QTest::mouseClick(page->findChild<QToolButton *>("delete_btn"), Qt::LeftButton);
        QCOMPARE(answers.boxes().size(), 1);
        QCOMPARE(answers.boxes().at(0).text, question.arg(ip(2)));
        std::vector<ADDED_DEVICE_S> list;
        m->getAddedDevices(list);
        // The question was refused, so all three switches remain.
        QCOMPARE(list.size(), size_t(3));
    }

    void nothingSelected_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("text");
        QTest::newRow("delete") << "delete_btn" << "请选择要删除的设备！";
        QTest::newRow("export") << "exportdev_btn" << "请选择要导出的设备！";
    }
    // With no row checked, either button shows one box of type 2, asks for no file and deletes
    // nothing.
    void nothingSelected()
    {
        QFETCH(QString, button);
        QFETCH(QString, text);
        add(1, "sw-1");
        page->updateTable();
        MsgBoxAnswerer answers;
        FileDialogAnswerer files;
        QTest::mouseClick(page->findChild<QToolButton *>(button), Qt::LeftButton);
        QCOMPARE(answers.boxes().size(), 1);
        QCOMPARE(answers.boxes().at(0).type, 2);
        QCOMPARE(answers.boxes().at(0).text, text);
        QCOMPARE(files.questions().size(), 0);
        std::vector<ADDED_DEVICE_S> list;
        m->getAddedDevices(list);
        QCOMPARE(list.size(), size_t(1));
    }

    // Two checked rows out of three, with a name that holds a comma and one that starts a formula.
    void exportTwo()
    {
        add(1, "a,b");
        add(2, "plain");
        add(6, "=1+1"); // offline: nothing answers at 127.0.0.16
        page->updateTable();
        check(0);
        check(2);
        QTemporaryDir out;
        const QString path = out.filePath("device.csv");
        // The answerer gives path to the save dialog.
        FileDialogAnswerer files({path});
        MsgBoxAnswerer answers;
        QTest::mouseClick(page->findChild<QToolButton *>("exportdev_btn"), Qt::LeftButton);
        QCOMPARE(answers.boxes().size(), 0);
        QCOMPARE(files.questions().size(), 1);
        QCOMPARE(files.questions().at(0).kind, FileDialog::Kind::Save);
        // The dialog starts in the current directory with device.csv as the file name.
        QCOMPARE(files.questions().at(0).startPath, QDir::currentPath() + "/device.csv");
        QCOMPARE(files.questions().at(0).filter, QStringLiteral("csv File(*.csv)"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The header line ends with a comma and the data lines do not. The name holding a comma is
        // quoted, and the name starting with = gets a leading apostrophe. The offline switch has
        // empty model and serial, and the unchecked "plain" row is absent. Each line ends in a
        // bare \n, and the text is written as UTF-8.
        const QByteArray expected = QStringLiteral("交换机名称,连接类型,连接参数,设备类型,序列号,网络状态,\n"
                                                   "\"a,b\",IP/域名,127.0.0.11,ZS-1008G,SN7001,在线\n"
                                                   "'=1+1,IP/域名,127.0.0.16,,,离线\n")
                                        .toUtf8();
        QCOMPARE(file.readAll(), expected);
    }

    void exportCancelledOrFailing()
    {
        add(1, "sw-1");
        page->updateTable();
        check(0);
        QTemporaryDir out;
        MsgBoxAnswerer answers;
        {
            // An answerer given no path cancels the dialog; the dialog is asked once and then
            // neither a box nor a file follows.
            FileDialogAnswerer cancelled;
            QTest::mouseClick(page->findChild<QToolButton *>("exportdev_btn"), Qt::LeftButton);
            QCOMPARE(cancelled.questions().size(), 1);
        }
        QCOMPARE(answers.boxes().size(), 0);
        QCOMPARE(QDir(out.path()).entryList(QDir::Files), QStringList());
        // Mended: a file that cannot be written is reported, not only traced.
        FileDialogAnswerer failing({out.filePath("missing/device.csv")});
        // A path inside a directory that does not exist cannot be written, and the box names it.
        QTest::mouseClick(page->findChild<QToolButton *>("exportdev_btn"), Qt::LeftButton);
        QCOMPARE(answers.boxes().size(), 1);
        QCOMPARE(answers.boxes().at(0).type, 2);
        QVERIFY(answers.boxes().at(0).text.contains("missing/device.csv"));
    }

    // A full disk: the box names the file and the reason, the old export stays whole, nothing else
    // is left.
    void exportOnFullDisk_data()
    {
        // One data row for each failure point FullFs offers.
        FullFs::addPointRows();
    }
    void exportOnFullDisk()
    {
        QFETCH(int, point);
        FULLFS_REQUIRE();
        add(1, "sw-1");
        page->updateTable();
        check(0);
        QTemporaryDir out;
        FullFs fs(out.path());
        QVERIFY2(fs.ok(), qPrintable(fs.error()));
        // An older export already sits at the target path before the disk fails.
        QVERIFY(fs.put("device.csv", "an older export\n"));
        QVERIFY(fs.failAt(FullFs::Point(point), 0));
        FileDialogAnswerer files({fs.path("device.csv")});
        MsgBoxAnswerer answers;
        QTest::mouseClick(page->findChild<QToolButton *>("exportdev_btn"), Qt::LeftButton);
        QCOMPARE(answers.boxes().size(), 1);
        QCOMPARE(answers.boxes().at(0).type, 2);
        // The message carries the file path and the ENOSPC error text.
        QCOMPARE(answers.boxes().at(0).text, QString("导出失败，无法写入文件：%1\n%2")
                                                  .arg(fs.path("device.csv"), qt_error_string(ENOSPC)));
        // The older content is still whole, and no other file was left behind.
        QCOMPARE(fs.read("device.csv"), QByteArray("an older export\n"));
        QCOMPARE(fs.files(), QStringList{"device.csv"});
    }

    // Names and serial numbers are shown as text in the cell tooltip, never as markup.
    void tooltipPlainText()
    {
        add(1, "<b>core</b>");
        page->updateTable();
        // The tooltip for column 1 shows the name with its markup escaped.
        page->onShowToolTip(page->table()->model()->index(0, 1));
        QTRY_VERIFY(QToolTip::isVisible());
        QVERIFY(QToolTip::text().contains("&lt;b&gt;core&lt;/b&gt;"));
        QVERIFY(!QToolTip::text().contains("<b>"));
        // Column kStateColumn gives no tooltip, so the shown tip goes away.
        page->onShowToolTip(page->table()->model()->index(0, kStateColumn));
        QTRY_VERIFY(!QToolTip::isVisible());
    }

    // What the switches report (model, serial) and what the operator named them read as plain text,
    // in the cells and in the row's tooltip.
    void switchTextIsPlain()
    {
        // The fake reports its texts with the mark, and the operator's name carries kFakeMark too,
        // so every kind of switch text is checked.
        fakes[1]->setMarkedTexts(true);
        add(1, std::string("core") + kFakeMark);
        QCOMPARE(page->updateTable(), 0);
        VERIFY_SWITCH_TEXT_PLAIN(page.get());
        page->onShowToolTip(page->table()->model()->index(0, 1));
        QTRY_VERIFY(QToolTip::isVisible());
        QWidget *tip = nullptr;
        // The shown tooltip is found as the visible top-level widget named qtooltip_label.
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w->objectName() == "qtooltip_label" && w->isVisible())
                tip = w;
        }
        QVERIFY(tip);
        VERIFY_SWITCH_TEXT_PLAIN(tip);
        // Hidden again so that no later case starts with a tooltip on screen.
        QToolTip::hideText();
    }

    // A language change reaches the headers, the tool row, column 2, the state labels and the row tooltips
    // at once, without a rebuild: checks stay.
    void languageChange()
    {
        add(1, "sw-1");
        add(6, "sw-6"); // offline
        page->updateTable();
        check(1);
        markRows();
        QTranslator english;
        // The translation file is loaded from the directory given by ZARN_BIN_DIR.
        QVERIFY(english.load(qEnvironmentVariable("ZARN_BIN_DIR") + "/lang_En.qm"));
        QCoreApplication::installTranslator(&english);
        // retranslateUi is called by hand after the translator is installed.
        page->retranslateUi();
        QCOMPARE(page->table()->horizontalHeaderItem(1)->text(), QStringLiteral("Switch name"));
        QCOMPARE(page->findChild<QToolButton *>("exportdev_btn")->text(), QStringLiteral("Export"));
        QCOMPARE(cellText(*page, 0, 2), QStringLiteral("IP/domain name"));
        QCOMPARE(stateLabel(*page, 0)->text(), QStringLiteral("Online"));
        QCOMPARE(stateLabel(*page, 1)->text(), QStringLiteral("Offline"));
        QCOMPARE(rowButton(*page, 0, "flushBtn")->toolTip(), QStringLiteral("Refresh"));
        // The marks stayed, so the language change did not rebuild the rows, and the check on the
        // offline row is kept.
        QVERIFY(rowsMarked());
        QCOMPARE(page->selectedIps(), QStringList{ip(6)});
        // The translator is a local, so it is removed before the case returns; QCoreApplication
        // keeps only a pointer to it.
        QCoreApplication::removeTranslator(&english);
        page->retranslateUi();
        QCOMPARE(stateLabel(*page, 0)->text(), QStringLiteral("在线"));
        QCOMPARE(page->table()->horizontalHeaderItem(1)->text(), QStringLiteral("交换机名称"));
    }

    // A row operation finds its switch by the IP its button carries, and its row again by that IP,
    // also after a rebuild moved or removed the row.
    // The configuration button opens the switch's configuration window on its user page; a switch that
    // went offline since the row was drawn gets the offline warning instead.
    void configurationButton()
    {
        add(1, "sw-1");
        add(2, "sw-2");
        page->updateTable();
        MsgBoxAnswerer boxes;
        // Row 1's button opens a dialog for switch 2's address.
        rowButton(*page, 1, "settingBtn")->click();
        QPointer<CConfigDlg> dlg;
        // The dialog is found among the top-level widgets.
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *c = qobject_cast<CConfigDlg *>(w))
                dlg = c;
        }
        QVERIFY(dlg);
        QCOMPARE(dlg->ip(), ip(2));
        QVERIFY(dlg->isModal());
        // Its loads ended, and their overlay with them (deleted by the load that ended it last).
        QTRY_VERIFY(!dlg->m_waiting || dlg->m_waiting->isHidden());
        for (CWaiting *overlay : dlg->findChildren<CWaiting *>())
            QVERIFY(overlay->isHidden());
        QVERIFY(boxes.boxes().isEmpty());
        dlg->close();
        // The QPointer turns null once the dialog is deleted after closing.
        QTRY_VERIFY(dlg.isNull());

        // Switch 1 goes offline after its row was drawn, and its button is still enabled when
        // clicked.
        setState(1, 0);
        rowButton(*page, 0, "settingBtn")->click();
        QCOMPARE(boxes.boxes().size(), 1);
        QCOMPARE(boxes.boxes()[0].title, QStringLiteral("警告"));
        QCOMPARE(boxes.boxes()[0].text, QStringLiteral("设备已离线，请检查网络！"));
        for (QWidget *w : QApplication::topLevelWidgets())
            QVERIFY(!qobject_cast<CConfigDlg *>(w));
        // After the warning, the row's configuration button is disabled.
        QVERIFY(!rowButton(*page, 0, "settingBtn")->isEnabled());
    }

    void rowsFoundByIp()
    {
        add(1, "sw-1");
        add(2, "sw-2");
        add(3, "sw-3");
        page->updateTable();
        QToolButton *button = rowButton(*page, 1, "flushBtn");
        QString seen;
        // A direct connection runs the lambda inside the click, while senderIp can still read the
        // address the button carries.
        QObject::connect(button, &QToolButton::clicked, page.get(), [&] { seen = page->senderIp(); },
                         Qt::DirectConnection);
        button->click();
        QCOMPARE(seen, ip(2));
        // rowOfIp finds the row by address.
        QCOMPARE(page->rowOfIp(ip(2)), 1);
        m->deleteDevice(ipOf(1));
        page->updateTable();
        // After switch 1 is deleted and the rows rebuilt, switch 2 moves up to row 0.
        QCOMPARE(page->rowOfIp(ip(2)), 0);
        m->deleteDevice(ipOf(2));
        page->updateTable();
        // rowOfIp gives -1 once the address has no row.
        QCOMPARE(page->rowOfIp(ip(2)), -1);
    }
};

QTEST_MAIN(TestDeviceTable)
#include "tst_devicetable.moc"
