// The port configuration page and its settings dialog against the stateful fake switch: what the page
// shows, each toggle set and seen after the reload, the refusals and failures each shown, the selection,
// and the dialog's choices, codes and port lookup.
#include "configdlgfixture.h"

#include "core/resultcode.h"

#include "swconfig/configtable.h"
#include "swconfig/portconfdlg.h"
#include "ui_sysconfdialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QRadioButton>
#include <QTableWidget>
#include <QToolButton>

#include "common/checkboxheaderview.h"

#include <boost/json.hpp>

namespace {

// GE1 plain; GE2 down; GE3 1000M full duplex with flow control; GE4 100M half; GE5 codes the page does
// not know; GE6 shut down; FE7 a 100M port at 10M; Agg1 an aggregation entry (id 8).
void variedPorts(FakeSwitchState &s)
{
    s.ports[1].linkStatus = 0;
    s.ports[2].speed = 1000;
    s.ports[2].duplex = 2;
    s.ports[2].flowControl = 1;
    s.ports[3].speed = 100;
    s.ports[3].duplex = 1;
    s.ports[4].speed = 2500;
    s.ports[4].duplex = 3;
    s.ports[5].isShutdown = 1;
    s.ports[6].name = "FE7";
    s.ports[6].speed = 10;
    // An aggregation group's entry carries the group's id, which GE1 has too.
    s.ports[7].id = 1;
    s.ports[7].name = "Agg1";
    s.ports[7].isBond = 1;
}

const QStringList kVariedRows = {
    "GE1|UP|自协商|自协商|off|on",   "GE2|DOWN|自协商|自协商|off|on", "GE3|UP|1000M|全双工|on|on",
    "GE4|UP|100M|半双工|off|on",     "GE5|UP|未知|未知|off|on",       "GE6|DOWN|自协商|自协商|off|off",
    "FE7|UP|10M|自协商|off|on",      "Agg1|UP|自协商|自协商|off|on",
};

std::string lastBody(const FakeSwitch &fake, const std::string &path)
{
    const auto sets = fake.requestsTo(path);
    return sets.empty() ? std::string() : boost::json::serialize(boost::json::parse(sets.back().body));
}

std::string portSet(const std::string &ids, int shutdown, int speed, int duplex, int flow)
{
    return R"({"PortIdList":[)" + ids + R"(],"IsShutdown":)" + std::to_string(shutdown) + R"(,"Speed":)"
           + std::to_string(speed) + R"(,"Duplex":)" + std::to_string(duplex) + R"(,"FlowControl":)"
           + std::to_string(flow) + "}";
}

void dropToasts()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->objectName() == "failureToast")
            delete w;
    }
}

} // namespace

class TestConfigPort : public QObject
{
    Q_OBJECT
    ConfigDlgFixture f;

    CConfigDlg *openPortPage() { return f.openPage(PAGE_PORTCONF); }
    static QTableWidget *table(CConfigDlg *dlg) { return dlg->findChild<QTableWidget *>("m_portConfTable"); }
    static QRadioButton *flowRadio(CConfigDlg *dlg, int row)
    {
        return cellChild<QRadioButton>(table(dlg), row, 5, "port_flowctrl_radio_btn");
    }
    static QRadioButton *enableRadio(CConfigDlg *dlg, int row)
    {
        return cellChild<QRadioButton>(table(dlg), row, 6, "port_shutdown_radio_btn");
    }
    static QCheckBox *rowBox(CConfigDlg *dlg, int row)
    {
        return cellChild<QCheckBox>(table(dlg), row, 0, "checkbox_item");
    }
    static QToolButton *editButton(CConfigDlg *dlg, int row)
    {
        return cellChild<QToolButton>(table(dlg), row, 7, "edit_btn");
    }
    static QStringList rows(CConfigDlg *dlg)
    {
        QStringList out;
        QTableWidget *t = table(dlg);
        for (int r = 0; r < t->rowCount(); ++r) {
            QStringList cells;
            for (int c = 1; c <= 4; ++c)
                cells << (t->item(r, c) ? t->item(r, c)->text() : QString());
            cells << (flowRadio(dlg, r)->isChecked() ? "on" : "off") << (enableRadio(dlg, r)->isChecked() ? "on" : "off");
            out << cells.join('|');
        }
        return out;
    }
    FakePort port(int id) { return f.fake.state().ports[size_t(id - 1)]; }
    static QStringList texts(const MsgBoxAnswerer &boxes)
    {
        QStringList out;
        for (const MsgBoxAnswerer::Box &b : boxes.boxes())
            out << b.title + "/" + b.text;
        return out;
    }
    static QStringList items(QComboBox *box)
    {
        QStringList out;
        for (int i = 0; i < box->count(); ++i)
            out << box->itemText(i);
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
        f.fake.editState(variedPorts);
        dropToasts();
    }
    void cleanup() { ConfigDlgFixture::deleteWindows(); }

    void showsThePortTable()
    {
        f.fake.editState([](FakeSwitchState &s) {
            s.portIsolate = 1;
            s.extendMode = 0;
        });
        QPointer<CConfigDlg> dlg = openPortPage();
        QVERIFY(dlg);
        QCOMPARE(rows(dlg), kVariedRows);
        QVERIFY(dlg->form()->isolate_chkbox->isChecked());
        QVERIFY(!dlg->form()->extend_chkbox->isChecked());
        QCOMPARE(table(dlg)->horizontalHeaderItem(7)->text(), QString("操作"));
        QCOMPARE(editButton(dlg, 0)->toolTip(), QString("配置端口"));
        ConfigDlgFixture::saveScreenshot(dlg, "configdlg-portconf");
    }

    // A flow-control toggle sends the port back with only its flow control changed, and the reload shows
    // what the switch then holds.
    void flowToggleRoundTrip_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("shown");
        QTest::newRow("GE1 on") << 0 << QString::fromStdString(portSet(R"({"id":1,"is_bond":0})", 0, 0, 0, 1))
                                << "GE1|UP|自协商|自协商|on|on";
        QTest::newRow("GE3 off, speed and duplex kept")
            << 2 << QString::fromStdString(portSet(R"({"id":3,"is_bond":0})", 0, 1000, 2, 0)) << "GE3|UP|1000M|全双工|off|on";
        QTest::newRow("GE6 shut stays shut") << 5 << QString::fromStdString(portSet(R"({"id":6,"is_bond":0})", 1, 0, 0, 1))
                                             << "GE6|DOWN|自协商|自协商|on|off";
        QTest::newRow("aggregation keeps its bond flag")
            << 7 << QString::fromStdString(portSet(R"({"id":1,"is_bond":1})", 0, 0, 0, 1)) << "Agg1|UP|自协商|自协商|on|on";
    }
    void flowToggleRoundTrip()
    {
        QFETCH(int, row);
        QFETCH(QString, body);
        QFETCH(QString, shown);
        QPointer<CConfigDlg> dlg = openPortPage();
        QVERIFY(dlg);
        f.fake.clearRequests();
        ConfigDlgFixture::clickIndicator(flowRadio(dlg, row));
        QVERIFY(ConfigDlgFixture::waitIdle());
        QCOMPARE(f.fake.requestsTo("Device/SetPortInfo").size(), size_t(1));
        QCOMPARE(QString::fromStdString(lastBody(f.fake, "Device/SetPortInfo")), body);
        QCOMPARE(f.fake.requestsTo("Device/PortInfo").size(), size_t(2));  // the read at the click, the reload
        QStringList expected = kVariedRows;
        expected[row] = shown;
        QCOMPARE(rows(dlg), expected);
    }

    void flowToggleFailureClosesTheWindow()
    {
        QPointer<CConfigDlg> dlg = openPortPage();
        QVERIFY(dlg);
        f.fake.script("Device/SetPortInfo", FakeReply::withCode(60002));
        MsgBoxAnswerer boxes;
        ConfigDlgFixture::clickIndicator(flowRadio(dlg, 0));
        QVERIFY(ConfigDlgFixture::waitIdle());
        QCOMPARE(texts(boxes), QStringList({"警告/配置超时，连接可能已断开"}));
        QTRY_VERIFY(dlg.isNull());
        QCOMPARE(port(1).flowControl, 0u);
    }

    // The enable toggle: switching off asks first; the last enabled port is refused by the switch.
    void enableToggle_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<bool>("onlyThisUp");
        QTest::addColumn<int>("scripted");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("checkedAfter");
        QTest::addColumn<bool>("windowOpen");
        const QString ask = "警告/关闭端口可能导致客户端与交换机连接失败！\n确定关闭端口吗？";
        QTest::newRow("off, confirmed") << 0 << true << false << 0 << QStringList{ask}
                                        << QString::fromStdString(portSet(R"({"id":1,"is_bond":0})", 1, 0, 0, 0)) << false
                                        << true;
        QTest::newRow("off, cancelled") << 0 << false << false << 0 << QStringList{ask} << QString() << true << true;
        QTest::newRow("on, no question") << 5 << true << false << 0 << QStringList()
                                         << QString::fromStdString(portSet(R"({"id":6,"is_bond":0})", 0, 0, 0, 0)) << true
                                         << true;
        QTest::newRow("last enabled port") << 0 << true << true << 0 << QStringList{ask, "警告/禁止关闭所有端口!"}
                                           << QString::fromStdString(portSet(R"({"id":1,"is_bond":0})", 1, 0, 0, 0)) << true
                                           << true;
        QTest::newRow("other failure closes") << 0 << true << false << 60002
                                              << QStringList{ask, "警告/配置已下发，连接可能已断开，本窗口将关闭"}
                                              << QString::fromStdString(portSet(R"({"id":1,"is_bond":0})", 1, 0, 0, 0))
                                              << true << false;
    }
    void enableToggle()
    {
        QFETCH(int, row);
        QFETCH(bool, confirm);
        QFETCH(bool, onlyThisUp);
        QFETCH(int, scripted);
        QFETCH(QStringList, boxes);
        QFETCH(QString, body);
        QFETCH(bool, checkedAfter);
        QFETCH(bool, windowOpen);
        if (onlyThisUp) {
            f.fake.editState([](FakeSwitchState &s) {
                for (size_t i = 1; i < s.ports.size(); ++i)
                    s.ports[i].isShutdown = 1;
            });
        }
        QPointer<CConfigDlg> dlg = openPortPage();
        QVERIFY(dlg);
        if (scripted)
            f.fake.script("Device/SetPortInfo", FakeReply::withCode(scripted));
        f.fake.clearRequests();
        MsgBoxAnswerer answers(confirm ? QDialog::Accepted : QDialog::Rejected);
        ConfigDlgFixture::clickIndicator(enableRadio(dlg, row));
        QVERIFY(ConfigDlgFixture::waitIdle());
        QCOMPARE(texts(answers), boxes);
        QCOMPARE(QString::fromStdString(lastBody(f.fake, "Device/SetPortInfo")), body.isEmpty() ? QString() : body);
        if (!windowOpen) {
            QTRY_VERIFY(dlg.isNull());
            return;
        }
        QVERIFY(dlg);
        QCOMPARE(enableRadio(dlg, row)->isChecked(), checkedAfter);
        QCOMPARE(port(row + 1).isShutdown == 0, checkedAfter);
        if (body.isEmpty())
            QCOMPARE(f.fake.requestsTo("Device/PortInfo").size(), size_t(0));
        else
            QCOMPARE(f.fake.requestsTo("Device/PortInfo").size(), size_t(2));  // read at the click, reloaded
    }

    // A row switch reads the port again when it is clicked and changes only its own field: what the switch
    // changed since the page loaded stays, and a group is told from the port that shares its id. A refusal
    // of the read or of the set is told in the gate's words, the row turns back, nothing more is sent. A
    // port given the switch's value at the switch after the load is not sent it again.
    void rowSwitchKeepsTheSwitchsOtherSettings_data()
    {
        QTest::addColumn<bool>("flow");         // else the enable switch (switching off is confirmed)
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("refusedAt");  // the path answered 60093, or none
        QTest::addColumn<QStringList>("sent");   // the port requests after the click, in order
        QTest::addColumn<QString>("body");       // what SetPortInfo carried
        QTest::addColumn<QString>("port");       // speed/duplex/flow/shutdown at the switch afterwards
        QTest::addColumn<bool>("already");       // the switch was given the clicked value after the load
        const QStringList readSetReload{"GET Device/PortInfo", "POST Device/SetPortInfo", "GET Device/PortInfo"};
        const QStringList readReload{"GET Device/PortInfo", "GET Device/PortInfo"};
        QTest::newRow("flow on, GE1") << true << 0 << QString() << readSetReload
                                      << QString::fromStdString(portSet(R"({"id":1,"is_bond":0})", 0, 10, 2, 1))
                                      << "10/2/1/0" << false;
        QTest::newRow("flow off, GE3") << true << 2 << QString() << readSetReload
                                       << QString::fromStdString(portSet(R"({"id":3,"is_bond":0})", 0, 10, 2, 0))
                                       << "10/2/0/0" << false;
        QTest::newRow("enable off, GE1") << false << 0 << QString() << readSetReload
                                         << QString::fromStdString(portSet(R"({"id":1,"is_bond":0})", 1, 10, 2, 0))
                                         << "10/2/0/1" << false;
        QTest::newRow("enable on, GE6") << false << 5 << QString() << readSetReload
                                        << QString::fromStdString(portSet(R"({"id":6,"is_bond":0})", 0, 10, 2, 0))
                                        << "10/2/0/0" << false;
        QTest::newRow("flow on, Agg1") << true << 7 << QString() << readSetReload
                                       << QString::fromStdString(portSet(R"({"id":1,"is_bond":1})", 0, 10, 2, 1))
                                       << "10/2/1/0" << false;
        QTest::newRow("flow, read refused") << true << 0 << "Device/PortInfo" << QStringList{"GET Device/PortInfo"}
                                            << QString() << "10/2/0/0" << false;
        QTest::newRow("enable off, set refused")
            << false << 0 << "Device/SetPortInfo" << QStringList{"GET Device/PortInfo", "POST Device/SetPortInfo"}
            << QString::fromStdString(portSet(R"({"id":1,"is_bond":0})", 1, 10, 2, 0)) << "10/2/0/0" << false;
        QTest::newRow("flow on, GE1 already on") << true << 0 << QString() << readReload << QString() << "10/2/1/0"
                                                 << true;
        QTest::newRow("flow off, GE3 already off") << true << 2 << QString() << readReload << QString() << "10/2/0/0"
                                                   << true;
        QTest::newRow("enable off, GE1 already off") << false << 0 << QString() << readReload << QString()
                                                     << "10/2/0/1" << true;
        QTest::newRow("enable on, GE6 already on") << false << 5 << QString() << readReload << QString() << "10/2/0/0"
                                                   << true;
    }

    void rowSwitchKeepsTheSwitchsOtherSettings()
    {
        QFETCH(bool, flow);
        QFETCH(int, row);
        QFETCH(QString, refusedAt);
        QFETCH(QStringList, sent);
        QFETCH(QString, body);
        QFETCH(QString, port);
        QFETCH(bool, already);
        QPointer<CConfigDlg> dlg = openPortPage();
        QVERIFY(dlg);
        const size_t at = size_t(row);
        QRadioButton *radio = flow ? flowRadio(dlg, row) : enableRadio(dlg, row);
        const bool wasOn = radio->isChecked();
        // At the switch, after the page's load: the port's speed and duplex (and GE3's flow control), and
        // where `already`, the value the click asks for.
        f.fake.editState([at, flow, wasOn, already](FakeSwitchState &s) {
            s.ports[at].speed = 10;
            s.ports[at].duplex = 2;
            s.ports[at].flowControl = 0;
            if (at == 2)
                s.ports[at].flowControl = 1;
            if (already && flow)
                s.ports[at].flowControl = wasOn ? 0 : 1;
            else if (already)
                s.ports[at].isShutdown = wasOn ? 1 : 0;
        });
        if (!refusedAt.isEmpty())
            f.fake.script(refusedAt.toStdString(), FakeReply::withCode(RC_WRONG_PASSWORD));
        f.fake.clearRequests();
        const FakeSwitchState before = f.fake.state();
        MsgBoxAnswerer answers;
        ConfigDlgFixture::clickIndicator(radio);
        QVERIFY(ConfigDlgFixture::waitIdle());
        QStringList paths;
        for (const FakeRequest &r : f.fake.requests()) {
            const QString target = QString::fromStdString(r.target);
            if (target.endsWith("Device/PortInfo") || target.endsWith("Device/SetPortInfo"))
                paths << QString::fromStdString(r.method) + " " + target.mid(target.indexOf("Device/"));
        }
        QCOMPARE(paths, sent);
        QCOMPARE(QString::fromStdString(lastBody(f.fake, "Device/SetPortInfo")), body);
        const FakePort &p = f.fake.state().ports[at];
        QCOMPARE(QString("%1/%2/%3/%4").arg(p.speed).arg(p.duplex).arg(p.flowControl).arg(p.isShutdown), port);
        // Every other entry as it was, the one sharing the port's id included.
        for (size_t i = 0; i < before.ports.size(); ++i) {
            if (i != at)
                QCOMPARE(f.fake.state().ports[i].speed, before.ports[i].speed);
        }
        QStringList told;
        for (const MsgBoxAnswerer::Box &b : answers.boxes())
            told << b.text;
        if (!flow && wasOn)
            told.removeFirst();  // the question before a port is switched off
        if (refusedAt.isEmpty()) {
            QCOMPARE(told, QStringList());
            QCOMPARE((flow ? flowRadio(dlg, row) : enableRadio(dlg, row))->isChecked(), !wasOn);
        } else {
            QCOMPARE(told, QStringList{"127.0.0.11 拒绝了保存的用户名或密码（密码可能已在别处修改）。现在登录吗？"});
            QVERIFY(dlg);
            QCOMPARE(radio->isChecked(), wasOn);
        }
    }

    // Isolation and extend mode: the value sent, a refusal named with what was being done, and the box
    // showing the switch's state afterwards.
    void switchFlags_data()
    {
        QTest::addColumn<bool>("extend");
        QTest::addColumn<bool>("startOn");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QStringList>("boxes");
        QTest::newRow("isolate on") << false << false << false << R"({"IsPortIsolate":1})" << QStringList();
        QTest::newRow("isolate off") << false << true << false << R"({"IsPortIsolate":0})" << QStringList();
        QTest::newRow("isolate on refused") << false << false << true << R"({"IsPortIsolate":1})"
                                            << QStringList{"提示/开启端口一键隔离失败"};
        QTest::newRow("isolate off refused") << false << true << true << R"({"IsPortIsolate":0})"
                                             << QStringList{"提示/关闭端口一键隔离失败"};
        QTest::newRow("extend on") << true << false << false << R"({"IsEnable":1})" << QStringList();
        QTest::newRow("extend off") << true << true << false << R"({"IsEnable":0})" << QStringList();
        QTest::newRow("extend on refused") << true << false << true << R"({"IsEnable":1})"
                                           << QStringList{"提示/开启端口延长模式失败"};
    }
    void switchFlags()
    {
        QFETCH(bool, extend);
        QFETCH(bool, startOn);
        QFETCH(bool, refused);
        QFETCH(QString, body);
        QFETCH(QStringList, boxes);
        f.fake.editState([&](FakeSwitchState &s) { (extend ? s.extendMode : s.portIsolate) = startOn ? 1 : 0; });
        QPointer<CConfigDlg> dlg = openPortPage();
        QVERIFY(dlg);
        QCheckBox *box = extend ? dlg->form()->extend_chkbox : dlg->form()->isolate_chkbox;
        QCOMPARE(box->isChecked(), startOn);
        const std::string path = extend ? "Device/SetExtendMode" : "Device/SetIsolate";
        if (refused)
            f.fake.script(path, FakeReply::withCode(60002));
        MsgBoxAnswerer answers;
        ConfigDlgFixture::clickIndicator(box);
        QVERIFY(ConfigDlgFixture::waitIdle());
        QCOMPARE(QString::fromStdString(lastBody(f.fake, path)), body);
        QCOMPARE(texts(answers), boxes);
        const bool on = refused ? startOn : !startOn;
        const FakeSwitchState s = f.fake.state();
        QCOMPARE((extend ? s.extendMode : s.portIsolate) != 0, on);
        QCOMPARE(box->isChecked(), on);
    }

    // The header follows the rows; any reload empties the selection, so the batch then asks for ports.
    void selectionFollowsTheRows()
    {
        QPointer<CConfigDlg> dlg = openPortPage();
        QVERIFY(dlg);
        auto *header = qobject_cast<CheckBoxHeaderView *>(table(dlg)->horizontalHeader());
        QVERIFY(header);
        for (int r = 0; r < table(dlg)->rowCount(); ++r) {
            QCOMPARE(header->objectName(), QString("m_checkFoundedView"));
            ConfigDlgFixture::clickIndicator(rowBox(dlg, r));
        }
        QCOMPARE(header->m_checkState, 2);
        ConfigDlgFixture::clickIndicator(rowBox(dlg, 3));
        QCOMPARE(header->m_checkState, 0);

        ConfigDlgFixture::clickIndicator(flowRadio(dlg, 3));
        QVERIFY(ConfigDlgFixture::waitIdle());
        for (int r = 0; r < table(dlg)->rowCount(); ++r)
            QVERIFY(!rowBox(dlg, r)->isChecked());
        QCOMPARE(header->m_checkState, 0);
        MsgBoxAnswerer boxes;
        QTest::mouseClick(dlg->form()->port_conf_btn, Qt::LeftButton);
        QCOMPARE(texts(boxes), QStringList({"提示/请选择要配置的端口!"}));
    }

    void noPorts()
    {
        f.fake.editState([](FakeSwitchState &s) { s.ports.clear(); });
        QPointer<CConfigDlg> dlg = openPortPage();
        QVERIFY(dlg);
        auto *header = qobject_cast<CheckBoxHeaderView *>(table(dlg)->horizontalHeader());
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(25, header->height() / 2));
        QCOMPARE(header->m_checkState, 0);
        MsgBoxAnswerer boxes;
        QTest::mouseClick(dlg->form()->port_conf_btn, Qt::LeftButton);
        QCOMPARE(texts(boxes), QStringList({"提示/请选择要配置的端口!"}));
    }

    // The batch dialog for the checked ports, in the order they were checked; the page then shows the
    // switch's new settings with nothing checked.
    void batchDialogSetsTheCheckedPorts()
    {
        QPointer<CConfigDlg> dlg = openPortPage();
        QVERIFY(dlg);
        ConfigDlgFixture::clickIndicator(rowBox(dlg, 6));  // FE7
        ConfigDlgFixture::clickIndicator(rowBox(dlg, 0));  // GE1
        ConfigDlgFixture::clickIndicator(rowBox(dlg, 3));  // GE4
        f.fake.clearRequests();
        ConfigDlgFixture::inSubDialog<CPortConfDlg>(dlg->form()->port_conf_btn, [&](CPortConfDlg *sub) {
            QCOMPARE(sub->findChild<QLabel *>("title_lbl")->text(), QString("批量配置"));
            QCOMPARE(sub->findChild<QLabel *>("selected_lbl")->text(), QString("已选3"));
            // The three differ in speed and duplex: "unchanged" is offered first and shown.
            auto *speed = sub->findChild<QComboBox *>("speed_combobox");
            QCOMPARE(items(speed), QStringList({"不变", "自协商", "10M", "100M", "1000M"}));
            QCOMPARE(speed->currentText(), QString("不变"));
            speed->setCurrentIndex(speed->findText("100M"));
            auto *duplex = sub->findChild<QComboBox *>("duplex_combobox");
            duplex->setCurrentIndex(duplex->findText("全双工"));
            const auto boxes = sub->findChildren<QCheckBox *>("conf_chkbox");
            QCOMPARE(boxes.size(), 2);
            ConfigDlgFixture::clickIndicator(boxes[0]);  // flow control on
            QTest::mouseClick(sub->findChild<QToolButton *>("ok_btn"), Qt::LeftButton);
            QVERIFY(ConfigDlgFixture::waitIdle());
        });
        QCOMPARE(lastBody(f.fake, "Device/SetPortInfo"),
                 portSet(R"({"id":7,"is_bond":0},{"id":1,"is_bond":0},{"id":4,"is_bond":0})", 0, 100, 2, 2));
        QStringList expected = kVariedRows;
        expected[0] = "GE1|UP|100M|全双工|on|on";
        expected[3] = "GE4|UP|100M|全双工|on|on";
        expected[6] = "FE7|UP|100M|全双工|on|on";
        QCOMPARE(rows(dlg), expected);
        for (int r = 0; r < table(dlg)->rowCount(); ++r)
            QVERIFY(!rowBox(dlg, r)->isChecked());
    }

    // The dialog opens with the row's own settings and sends the fields changed, each other field as the
    // switch holds it; an untouched OK sends nothing.
    void dialogCodes_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("speed");   // chosen by text; "" leaves it
        QTest::addColumn<QString>("duplex");
        QTest::addColumn<bool>("clickFlow");
        QTest::addColumn<bool>("clickEnable");
        QTest::addColumn<QString>("body");    // "": nothing sent
        QTest::addColumn<QString>("after");   // speed/duplex/flow/shutdown at the switch
        QTest::newRow("untouched sends nothing") << 2 << "" << "" << false << false << QString() << "1000/2/1/0";
        QTest::newRow("flow control sends 2") << 0 << "" << "" << true << false
                                              << QString::fromStdString(portSet(R"({"id":1,"is_bond":0})", 0, 0, 0, 2))
                                              << "0/0/1/0";
        QTest::newRow("flow control off keeps speed and duplex")
            << 2 << "" << "" << true << false << QString::fromStdString(portSet(R"({"id":3,"is_bond":0})", 0, 1000, 2, 0))
            << "1000/2/0/0";
        QTest::newRow("1000M half duplex") << 0 << "1000M" << "半双工" << false << false
                                           << QString::fromStdString(portSet(R"({"id":1,"is_bond":0})", 0, 1000, 1, 0))
                                           << "1000/1/0/0";
        QTest::newRow("disabled") << 1 << "10M" << "全双工" << false << true
                                  << QString::fromStdString(portSet(R"({"id":2,"is_bond":0})", 1, 10, 2, 0)) << "10/2/0/1";
        QTest::newRow("speed of a shut port") << 5 << "100M" << "" << false << false
                                              << QString::fromStdString(portSet(R"({"id":6,"is_bond":0})", 1, 100, 0, 0))
                                              << "100/0/0/1";
        QTest::newRow("aggregation entry") << 7 << "100M" << "" << false << false
                                           << QString::fromStdString(portSet(R"({"id":1,"is_bond":1})", 0, 100, 0, 0))
                                           << "100/0/0/0";
    }
    void dialogCodes()
    {
        QFETCH(int, row);
        QFETCH(QString, speed);
        QFETCH(QString, duplex);
        QFETCH(bool, clickFlow);
        QFETCH(bool, clickEnable);
        QFETCH(QString, body);
        QFETCH(QString, after);
        QPointer<CConfigDlg> dlg = openPortPage();
        QVERIFY(dlg);
        const QString name = table(dlg)->item(row, 1)->text();
        const QStringList shown = rows(dlg)[row].split('|');
        f.fake.clearRequests();
        ConfigDlgFixture::inSubDialog<CPortConfDlg>(editButton(dlg, row), [&](CPortConfDlg *sub) {
            QCOMPARE(sub->findChild<QLabel *>("title_lbl")->text(), QString("配置:127.0.0.11"));
            QCOMPARE(sub->findChild<QLabel *>("selected_lbl")->text(), QString("已选1"));
            // The row's own values.
            auto *speedBox = sub->findChild<QComboBox *>("speed_combobox");
            auto *duplexBox = sub->findChild<QComboBox *>("duplex_combobox");
            QCOMPARE(speedBox->currentText(), shown[2]);
            QCOMPARE(duplexBox->currentText(), shown[3]);
            const auto boxes = sub->findChildren<QCheckBox *>("conf_chkbox");
            QCOMPARE(boxes[0]->isChecked(), shown[4] == "on");
            QCOMPARE(boxes[1]->isChecked(), shown[5] == "on");
            if (!speed.isEmpty())
                speedBox->setCurrentIndex(speedBox->findText(speed));
            if (!duplex.isEmpty())
                duplexBox->setCurrentIndex(duplexBox->findText(duplex));
            if (clickFlow)
                ConfigDlgFixture::clickIndicator(boxes[0]);
            if (clickEnable)
                ConfigDlgFixture::clickIndicator(boxes[1]);
            QTest::mouseClick(sub->findChild<QToolButton *>("ok_btn"), Qt::LeftButton);
            QVERIFY(ConfigDlgFixture::waitIdle());
            QVERIFY(!ConfigDlgFixture::toastShown());
        });
        QCOMPARE(QString::fromStdString(lastBody(f.fake, "Device/SetPortInfo")), body);
        // The switch took it (an aggregation entry sent as a port would be refused), and the page shows it.
        const FakePort p = port(row + 1);
        QCOMPARE(QString("%1/%2/%3/%4").arg(p.speed).arg(p.duplex).arg(p.flowControl).arg(p.isShutdown), after);
        QCOMPARE(enableRadio(dlg, row)->isChecked(), p.isShutdown == 0);
        QCOMPARE(table(dlg)->item(row, 1)->text(), name);
    }

    // 1000M is offered when any chosen port is a gigabit ("GE") one.
    void gigabitChoice_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<int>("speeds");
        QTest::newRow("one GE port") << QStringList{"GE1"} << 4;
        QTest::newRow("GE and FE") << QStringList{"FE7", "GE3"} << 4;
        QTest::newRow("FE only") << QStringList{"FE7"} << 3;
        QTest::newRow("aggregation and FE") << QStringList{"Agg1", "FE7"} << 3;
        QTest::newRow("name not in the map") << QStringList{"XGE9"} << 3;
    }
    void gigabitChoice()
    {
        QFETCH(QStringList, names);
        QFETCH(int, speeds);
        std::map<QString, PORT_INFO_S> map;
        for (const FakePort &p : f.fake.state().ports) {
            PORT_INFO_S info;
            info.PortId = int32_t(p.id);
            info.PortName = p.name;
            map[QString::fromStdString(p.name)] = info;
        }
        // The ports' records as the page has them: all at auto speed, so no "unchanged" entry is added.
        std::vector<SW_PORT_CONFIG_S> records;
        for (const QString &name : names) {
            SW_PORT_CONFIG_S rec;
            rec.PortName = name.toStdString();
            records.push_back(rec);
        }
        auto *dlg = new CPortConfDlg(QString::fromStdString(f.ip), names, map, records);
        QCOMPARE(dlg->findChild<QComboBox *>("speed_combobox")->count(), speeds);
        QCOMPARE(dlg->height(), 290);
        delete dlg;
    }

    // Shutting every port the switch has left up is refused; the dialog stays for another choice.
    void dialogLastPortsRefused()
    {
        f.fake.editState([](FakeSwitchState &s) {
            for (size_t i = 2; i < s.ports.size(); ++i)
                s.ports[i].isShutdown = 1;
        });
        QPointer<CConfigDlg> dlg = openPortPage();
        QVERIFY(dlg);
        ConfigDlgFixture::clickIndicator(rowBox(dlg, 0));
        ConfigDlgFixture::clickIndicator(rowBox(dlg, 1));
        MsgBoxAnswerer boxes;
        ConfigDlgFixture::inSubDialog<CPortConfDlg>(dlg->form()->port_conf_btn, [&](CPortConfDlg *sub) {
            ConfigDlgFixture::clickIndicator(sub->findChildren<QCheckBox *>("conf_chkbox")[1]);
            QTest::mouseClick(sub->findChild<QToolButton *>("ok_btn"), Qt::LeftButton);
            QVERIFY(ConfigDlgFixture::waitIdle());
            QCOMPARE(texts(boxes), QStringList({"提示/禁止关闭所有端口!"}));
            QCOMPARE(QApplication::activeModalWidget(), sub);  // still open
        });
        QCOMPARE(port(1).isShutdown, 0);
        QCOMPARE(port(2).isShutdown, 0);
    }

    // Any other refusal is shown and the dialog closes; the page shows the unchanged settings.
    void dialogFailureShown()
    {
        QPointer<CConfigDlg> dlg = openPortPage();
        QVERIFY(dlg);
        f.fake.script("Device/SetPortInfo", FakeReply::withCode(60002));
        ConfigDlgFixture::inSubDialog<CPortConfDlg>(editButton(dlg, 0), [&](CPortConfDlg *sub) {
            sub->findChild<QComboBox *>("speed_combobox")->setCurrentIndex(2);
            QTest::mouseClick(sub->findChild<QToolButton *>("ok_btn"), Qt::LeftButton);
            QVERIFY(ConfigDlgFixture::waitIdle());
        });
        QVERIFY(ConfigDlgFixture::toastShown());
        QCOMPARE(port(1).speed, 0u);
        QCOMPARE(rows(dlg), kVariedRows);
    }

    // A chosen port the switch no longer lists when OK reads the ports again is named, nothing is sent,
    // and the dialog stays.
    void portGoneRefused()
    {
        QPointer<CConfigDlg> dlg = openPortPage();
        QVERIFY(dlg);
        f.fake.clearRequests();
        MsgBoxAnswerer boxes;
        ConfigDlgFixture::inSubDialog<CPortConfDlg>(editButton(dlg, 0), [&](CPortConfDlg *sub) {
            f.fake.editState([](FakeSwitchState &s) { s.ports[0].name = "GE1-gone"; });
            auto *speed = sub->findChild<QComboBox *>("speed_combobox");
            speed->setCurrentIndex(speed->findText("100M"));
            QTest::mouseClick(sub->findChild<QToolButton *>("ok_btn"), Qt::LeftButton);
            QVERIFY(ConfigDlgFixture::waitIdle());
            QCOMPARE(boxes.boxes().size(), 1);
            QCOMPARE(boxes.boxes()[0].text, QString("未找到端口: GE1"));
            QCOMPARE(QApplication::activeModalWidget(), sub);
        });
        QVERIFY(f.fake.requestsTo("Device/SetPortInfo").empty());
        QCOMPARE(port(1).speed, 0u);
    }
};

QTEST_MAIN(TestConfigPort)
#include "tst_configport.moc"
