// The neighbour and linked-camera pages against the fake switch: their columns, the port a neighbour is
// seen on, device types the name table lacks, the search, and a refresh that clears the search.
#include "configdlgfixture.h"

#include <QLineEdit>
#include <QTableWidget>

namespace {

FakeNeighbour neighbour(const std::string &ip, const std::string &mac, const std::string &sn, int32_t inPort)
{
    FakeNeighbour n;
    n.Ip = ip;
    n.Mac = mac;
    n.SN = sn;
    n.Module = "ZS-1008P";
    n.HostName = "not shown";
    n.InPort = inPort;
    return n;
}

FakeOnvifDevice camera(const std::string &ip, const std::string &mac, int32_t type)
{
    FakeOnvifDevice d;
    d.Ip = ip;
    d.Mac = mac;
    d.DevSeqNumber = "SN-" + ip.substr(ip.rfind('.') + 1);
    d.DeviceFamily = "CAM-200";
    d.DeviceType = type;
    d.InPort = 2;
    return d;
}

} // namespace

class TestConfigLists : public QObject
{
    Q_OBJECT
    ConfigDlgFixture f;

    CConfigDlg *openPage(int page) { return f.openPage(page); }
    static QTableWidget *table(CConfigDlg *dlg, int page)
    {
        return dlg->findChild<QTableWidget *>(page == PAGE_NB ? "m_nbTable" : "m_onvifTable");
    }
    // Visible rows, their cells joined by "|".
    static QStringList rows(QTableWidget *t)
    {
        QStringList out;
        for (int r = 0; r < t->rowCount(); ++r) {
            if (t->isRowHidden(r))
                continue;
            QStringList cells;
            for (int c = 0; c < t->columnCount(); ++c)
                cells << (t->item(r, c) ? t->item(r, c)->text() : "<none>");
            out << cells.join('|');
        }
        return out;
    }
    static QStringList headers(QTableWidget *t)
    {
        QStringList out;
        for (int c = 0; c < t->columnCount(); ++c)
            out << t->horizontalHeaderItem(c)->text();
        return out;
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
            s.neighbours = {neighbour("10.1.0.2", "02:aa:00:00:00:12", "SN-a", 3),
                            neighbour("10.1.0.203", "02:aa:00:00:00:22", "SN-b", 99),
                            neighbour("10.1.0.4", "02:aa:00:00:10:03", "SN-c", 8)};
            s.onvifDevices = {camera("10.2.0.1", "02:bb:00:00:00:01", 1), camera("10.2.0.2", "02:bb:00:00:00:02", 15),
                              camera("10.2.0.3", "02:bb:00:00:00:03", 16), camera("10.2.0.105", "02:bb:00:00:00:04", -1),
                              camera("10.2.0.5", "02:bb:00:00:00:05", 4)};
        });
    }
    void cleanup() { ConfigDlgFixture::deleteWindows(); }

    // The port a neighbour is seen on by the switch's own port name; an id the switch does not list
    // leaves the cell empty.
    void neighbourTable()
    {
        QPointer<CConfigDlg> dlg = openPage(PAGE_NB);
        QVERIFY(dlg);
        QTableWidget *t = table(dlg, PAGE_NB);
        QCOMPARE(headers(t), QStringList({"IP地址", "MAC地址", "SN", "型号", "连接端口"}));
        QCOMPARE(rows(t), QStringList({"10.1.0.2|02:aa:00:00:00:12|SN-a|ZS-1008P|GE3",
                                       "10.1.0.203|02:aa:00:00:00:22|SN-b|ZS-1008P|",
                                       "10.1.0.4|02:aa:00:00:10:03|SN-c|ZS-1008P|GE8"}));
        ConfigDlgFixture::saveScreenshot(dlg, "configdlg-neighbour");
    }

    // Types 0 to 15 by the name table; any other code from the switch is an unknown device.
    void cameraTableWithUnknownTypes()
    {
        QPointer<CConfigDlg> dlg = openPage(PAGE_ONVIF);
        QVERIFY(dlg);
        QTableWidget *t = table(dlg, PAGE_ONVIF);
        QCOMPARE(headers(t), QStringList({"IP地址", "MAC地址", "SN", "型号", "类型"}));
        QCOMPARE(rows(t), QStringList({"10.2.0.1|02:bb:00:00:00:01|SN-1|CAM-200|IPC",
                                       "10.2.0.2|02:bb:00:00:00:02|SN-2|CAM-200|EC",
                                       "10.2.0.3|02:bb:00:00:00:03|SN-3|CAM-200|未知设备",
                                       "10.2.0.105|02:bb:00:00:00:04|SN-105|CAM-200|未知设备",
                                       "10.2.0.5|02:bb:00:00:00:05|SN-5|CAM-200|NVR备机"}));
        ConfigDlgFixture::saveScreenshot(dlg, "configdlg-onvif");
    }

    void searchAndRefresh_data()
    {
        QTest::addColumn<int>("page");
        QTest::addRow("neighbours") << int(PAGE_NB);
        QTest::addRow("cameras") << int(PAGE_ONVIF);
    }
    // A text found in a MAC address of one row and an IP address of another keeps both; a refresh
    // clears the search and shows the whole new list.
    void searchAndRefresh()
    {
        QFETCH(int, page);
        QPointer<CConfigDlg> dlg = openPage(page);
        QVERIFY(dlg);
        QTableWidget *t = table(dlg, page);
        QLineEdit *line = page == PAGE_NB ? dlg->form()->nb_line : dlg->form()->onvif_line;
        QToolButton *flush = page == PAGE_NB ? dlg->form()->nb_flush_btn : dlg->form()->onvif_flush_btn;
        // Neighbours: the second row's address and the third row's MAC; cameras: the fourth row's
        // address and the fifth row's MAC.
        const QString needle = page == PAGE_NB ? "03" : "05";
        QTest::keyClicks(line, needle);
        const QStringList found = rows(t);
        QCOMPARE(found.size(), 2);
        for (const QString &row : found)
            QVERIFY(row.contains(needle));

        f.fake.editState([](FakeSwitchState &s) {
            s.neighbours.push_back(neighbour("10.1.0.9", "02:aa:00:00:00:09", "SN-9", 1));
            s.onvifDevices.pop_back();
        });
        f.fake.clearRequests();
        QTest::mouseClick(flush, Qt::LeftButton);
        QVERIFY(ConfigDlgFixture::waitIdle());
        QCOMPARE(f.fake.requestsTo(page == PAGE_NB ? "Device/AllTopoInfo" : "Device/OnvifDeviceInfo").size(), size_t(1));
        QVERIFY(line->text().isEmpty());
        QCOMPARE(rows(t).size(), 4);
        QCOMPARE(t->rowCount(), 4);
    }

    // An empty list says so, as every other list does: one no-data row and no row of data.
    void emptyListsSayNoData()
    {
        f.fake.editState([](FakeSwitchState &s) {
            s.neighbours.clear();
            s.onvifDevices.clear();
        });
        QPointer<CConfigDlg> dlg = openPage(PAGE_NB);
        QVERIFY(dlg);
        const auto noDataOnly = [](QTableWidget *t) {
            QWidget *cell = t->rowCount() == 1 ? t->cellWidget(0, 0) : nullptr;
            return cell && cell->objectName() == QLatin1String("nodata_holder") && !t->isRowHidden(0);
        };
        QVERIFY(noDataOnly(table(dlg, PAGE_NB)));
        ConfigDlgFixture::click(dlg, ConfigDlgFixture::treeItem(dlg, PAGE_ONVIF));
        QVERIFY(noDataOnly(table(dlg, PAGE_ONVIF)));
    }
};

QTEST_MAIN(TestConfigLists)
#include "tst_configlists.moc"
