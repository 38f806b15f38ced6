// The per-port edit dialogs (port settings, rate limits, PoE, port VLANs) against the stateful fake
// switch: each opens with the ports' own settings, changes only what the operator changed, keeps each
// port's own value in every other field (as the switch has it at OK, not as the page read it), groups
// ports with equal results into one request, stops at a refused password, and sends nothing for an
// untouched OK.
#include "configdlgfixture.h"

#include "common/multiselectcombobox.h"
#include "swconfig/carconfdlg.h"
#include "swconfig/configtable.h"
#include "swconfig/poeconfdlg.h"
#include "swconfig/portconfdlg.h"
#include "swconfig/portvlanconfdlg.h"
#include "ui_sysconfdialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableWidget>
#include <QToolButton>

#include <chrono>
#include <functional>

namespace {

using StateEdit = std::function<void(FakeSwitchState &)>;
using DialogAction = std::function<void(QWidget *)>;

// Bundles what a test needs for one dialog: the page to open, the table's object name, the column
// of the row edit button, the set request whose bodies are collected and scripted, and a renderer
// of one port's share of the edited values.
struct PageOf
{
    int page;
    const char *table;
    int editColumn;  // -1: the page has no row edit button
    // Only requests to this path are compared, and any scripted answers are queued on it, so reads
    // made while the page opens never count.
    const char *setPath;
    // Its results for ports 1 to 4, joined by spaces, are compared with the data's "after" column.
    // Each lambda fixes its own field order.
    std::function<QString(const FakePort &)> summary;
};

// What each dialog changes, and how a port's share of it reads in the rows below.
PageOf pageOf(const QString &dialog)
{
    // Any dialog name other than port, car or poe gets the port VLAN page, so a misspelt name in
    // the data opens the VLAN page.
    if (dialog == "port")
        return {PAGE_PORTCONF, "m_portConfTable", 7, "Device/SetPortInfo", [](const FakePort &p) {
                    // The order is speed/duplex/flow control/shutdown. For example, "100/0/1/1" is
                    // speed 100, duplex 0, flow control 1 and shut down. portSet takes the same
                    // fields in a different order.
                    return QString("%1/%2/%3/%4").arg(p.speed).arg(p.duplex).arg(p.flowControl).arg(p.isShutdown);
                }};
    if (dialog == "car")
        return {PAGE_CAR, "m_carTable", 4, "Qos/SetPortCar",
                [](const FakePort &p) { return QString("%1/%2").arg(p.rxCar).arg(p.txCar); }};
    if (dialog == "poe")
        return {PAGE_POE, "m_poeTable", -1, "Device/SetPoe",
                [](const FakePort &p) { return QString::number(p.poeEnabled); }};
    // The VLAN type, the native VLAN, then the permitted list. A port with an empty list ends in a
    // slash, as "1/5/" does.
    return {PAGE_PORTVLAN, "m_portVlanTable", 5, "Vlan/SetPortVlan", [](const FakePort &p) {
                QStringList permit;
                // The permitted VLANs are joined in stored order, so {10, 20} reads "10,20" and
                // {20, 10} would not match it.
                for (int32_t id : p.permitVlan)
                    permit << QString::number(id);
                return QString("%1/%2/%3").arg(p.vlanType).arg(p.nativeVlan).arg(permit.join(','));
            }};
}

// Picks a combo entry by its visible text. Inside a void lambda a failed QVERIFY returns from the
// lambda only: the failure is recorded, but the caller's following steps still run.
DialogAction choose(const char *combo, const QString &text)
{
    return [=](QWidget *sub) {
        auto *box = sub->findChild<QComboBox *>(combo);
        QVERIFY(box);
        // findText returns -1 when no entry has this text, and the failure message then shows the
        // text that was sought.
        const int at = box->findText(text);
        QVERIFY2(at >= 0, qPrintable(text));
        box->setCurrentIndex(at);
    };
}

// Clicks the n-th check box named conf_chkbox (port: flow control, enable; rate limit: ingress, egress).
DialogAction clickCheck(int n)
{
    // value(n) yields a null pointer when there are fewer than n + 1 such boxes, and that null
    // pointer is what clickIndicator then gets.
    return [=](QWidget *sub) { ConfigDlgFixture::clickIndicator(sub->findChildren<QCheckBox *>("conf_chkbox").value(n)); };
}

DialogAction typeRate(const char *edit, const QString &rate)
{
    return [=](QWidget *sub) {
        auto *line = sub->findChild<QLineEdit *>(edit);
        // The field must already be enabled. A rate field can be disabled while its check box is
        // partly checked, so the data ticks the box first, as in both(clickCheck(1),
        // typeRate(...)).
        QVERIFY(line && line->isEnabled());
        // The field is cleared first so that the typed rate replaces the shown value instead of
        // being appended to it.
        line->clear();
        QTest::keyClicks(line, rate);
    };
}

// Ticks exactly these permitted VLANs, as the operator would in the box's list.
DialogAction permit(const QStringList &vlans)
{
    return [=](QWidget *sub) {
        auto *box = sub->findChild<MultiSelectComboBox *>("permitvlan_box");
        QVERIFY(box);
        for (QCheckBox *entry : box->findChildren<QCheckBox *>())
            entry->setChecked(vlans.contains(entry->property("entryText").toString()));
        // The box must then report exactly this list in the same order, so the data lists VLANs in
        // the box's own order.
        QCOMPARE(box->selectedItems(), vlans);
    };
}

// Runs a, then b, on the same sub dialog. The group rows use this order to set the VLAN type
// before the access VLAN.
DialogAction both(DialogAction a, DialogAction b)
{
    return [=](QWidget *sub) {
        a(sub);
        b(sub);
    };
}

// Builds an expected port settings body. The argument order (shutdown, speed, duplex, flow)
// differs from the summary's order. For example, portSet(ids({3}), 1, 100, 0, 1) gives
// "IsShutdown":1,"Speed":100,"Duplex":0,"FlowControl":1, which is the summary "100/0/1/1".
QString portSet(const QString &ids, int shutdown, int speed, int duplex, int flow)
{
    return QString(R"({"PortIdList":[%1],"IsShutdown":%2,"Speed":%3,"Duplex":%4,"FlowControl":%5})")
        .arg(ids)
        .arg(shutdown)
        .arg(speed)
        .arg(duplex)
        .arg(flow);
}

// Builds the port entries for PortIdList, each marked is_bond 0. For example, ids({1, 3}) gives
// {"id":1,"is_bond":0},{"id":3,"is_bond":0}. The rate limit and PoE bodies in the data list bare
// numbers instead.
QString ids(std::initializer_list<int> ports)
{
    QStringList out;
    for (int id : ports)
        out << QString(R"({"id":%1,"is_bond":0})").arg(id);
    return out.join(',');
}

} // namespace

// These declarations let QTest::addColumn and QFETCH carry the std::function types as data
// columns.
Q_DECLARE_METATYPE(StateEdit)
Q_DECLARE_METATYPE(DialogAction)

class TestConfigPortEdits : public QObject
{
    Q_OBJECT
    ConfigDlgFixture f;

private slots:
    // When the fixture cannot start, every test in the class is skipped with the fixture's reason,
    // not failed.
    void initTestCase()
    {
        QString why;
        if (!f.start(&why))
            QSKIP(qPrintable(why));
    }
    // Resets the fake switch before each data row, so stored values and earlier OKs do not leak
    // between rows.
    void init() { QVERIFY(f.reset()); }
    // Scripted answers are cleared after each row, so a refusal queued for one row cannot answer a
    // request in the next.
    void cleanup()
    {
        f.fake.clearScripts();
        ConfigDlgFixture::deleteWindows();
    }

    // dialog | ports' stored values | rows chosen (one: the row's edit button) | change at the switch while
    // the dialog is open | field changed | second request's answer | requests | values at the switch after
    // OK (ports 1 to 4) | boxes told
    void editChangesOnlyWhatTheOperatorChanged_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<StateEdit>("stored");
        QTest::addColumn<QList<int>>("rows");
        QTest::addColumn<StateEdit>("between");
        QTest::addColumn<DialogAction>("change");
        // 0 queues no answers. Any other value queues an immediate answer for the first request
        // and this code for the second.
        QTest::addColumn<int>("secondAnswer");
        QTest::addColumn<QStringList>("requests");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QStringList>("boxes");

        // An empty StateEdit. The test checks it before calling it, so "none" leaves the switch's
        // stored values as reset.
        const StateEdit none;
        // Does nothing, so OK is clicked on the dialog exactly as it opened. Rows using it expect
        // no request at all.
        const DialogAction untouched = [](QWidget *) {};
        // GE1 with flow control on; GE3 with flow control on and shut down.
        const StateEdit flowAndShut = [](FakeSwitchState &s) {
            s.ports[0].flowControl = 1;
            s.ports[2].flowControl = 1;
            s.ports[2].isShutdown = 1;
        };
        // One row opens through its own edit button. With nothing changed, the state after OK is
        // just the stored state.
        QTest::newRow("port: untouched OK") << "port" << flowAndShut << QList<int>{0} << none << untouched << 0
                                            << QStringList() << "0/0/1/0 0/0/0/0 0/0/1/1 0/0/0/0" << QStringList();
        QTest::newRow("port: untouched batch OK") << "port" << flowAndShut << QList<int>{0, 1, 2} << none << untouched
                                                  << 0 << QStringList() << "0/0/1/0 0/0/0/0 0/0/1/1 0/0/0/0"
                                                  << QStringList();
        // Only the speed changes. GE3's shutdown 1 and flow control 1 travel in the same request
        // unchanged.
        QTest::newRow("port: speed of a shut port with flow control")
            << "port" << flowAndShut << QList<int>{2} << none << choose("speed_combobox", "100M") << 0
            << QStringList{portSet(ids({3}), 1, 100, 0, 1)} << "0/0/1/0 0/0/0/0 100/0/1/1 0/0/0/0" << QStringList();
        // Ports 1 and 3 share flow control 1 and port 2 has 0, so the new duplex goes out in two
        // requests: [1,3] with flow 1 and [2] with flow 0.
        QTest::newRow("port: batch differing in flow control, duplex changed")
            << "port" << StateEdit([](FakeSwitchState &s) {
                   s.ports[0].flowControl = 1;
                   s.ports[2].flowControl = 1;
               })
            << QList<int>{0, 1, 2} << none << choose("duplex_combobox", "全双工") << 0
            << QStringList{portSet(ids({1, 3}), 0, 0, 2, 1), portSet(ids({2}), 0, 0, 2, 0)}
            << "0/2/1/0 0/2/0/0 0/2/1/0 0/0/0/0" << QStringList();
        // Flow control is turned on at the switch after the dialog has read port 1. The request
        // still carries flow 1, so values are taken at OK and not from the page's read.
        QTest::newRow("port: change at the switch meanwhile kept")
            << "port" << none << QList<int>{0} << StateEdit([](FakeSwitchState &s) { s.ports[0].flowControl = 1; })
            << choose("speed_combobox", "10M") << 0 << QStringList{portSet(ids({1}), 0, 10, 0, 1)}
            << "10/0/1/0 0/0/0/0 0/0/0/0 0/0/0/0" << QStringList();
        // Ticking flow control gives both ports the same result, so one request covers ports 1 and
        // 2, and port 2's flow control reads 1 afterwards.
        QTest::newRow("port: flow control switched on for a batch that differs")
            << "port" << flowAndShut << QList<int>{0, 1} << none << clickCheck(0) << 0
            << QStringList{portSet(ids({1, 2}), 0, 0, 0, 2)} << "0/0/1/0 0/0/1/0 0/0/1/1 0/0/0/0" << QStringList();
        // Three groups (speeds 0, 10, 100, duplex changed); the second is refused: the first stays changed,
        // the operator hears so, and the third is not sent.
        QTest::newRow("port: second group refused")
            << "port" << StateEdit([](FakeSwitchState &s) {
                   s.ports[1].speed = 10;
                   s.ports[2].speed = 100;
               })
            << QList<int>{0, 1, 2} << none << choose("duplex_combobox", "半双工") << int(RC_WRONG_PASSWORD)
            << QStringList{portSet(ids({1}), 0, 0, 1, 0), portSet(ids({2}), 0, 10, 1, 0)}
            << "0/1/0/0 10/0/0/0 100/0/0/0 0/0/0/0" << QStringList{"提示/部分端口已修改。", "refusal"};

        // Ports that differ only in a field the operator leaves keep it each: one request per value.
        QTest::newRow("port: batch of an enabled and a shut port, speed changed")
            << "port" << StateEdit([](FakeSwitchState &s) { s.ports[1].isShutdown = 1; }) << QList<int>{0, 1} << none
            << choose("speed_combobox", "100M") << 0
            << QStringList{portSet(ids({1}), 0, 100, 0, 0), portSet(ids({2}), 1, 100, 0, 0)}
            << "100/0/0/0 100/0/0/1 0/0/0/0 0/0/0/0" << QStringList();

        // Ports 1 and 3 share ingress 100, while port 2 has 200 in and 30 out, so an egress change
        // splits into a [1,3] request and a [2] request.
        const StateEdit limits = [](FakeSwitchState &s) {
            s.ports[0].rxCar = 100;
            s.ports[1].rxCar = 200;
            s.ports[1].txCar = 30;
            s.ports[2].rxCar = 100;
        };
        QTest::newRow("car: untouched batch OK") << "car" << limits << QList<int>{0, 1, 2} << none << untouched << 0
                                                 << QStringList() << "100/0 200/30 100/0 0/0" << QStringList();
        // clickCheck(1) enables egress before the rate is typed. The ingress rates 100 and 200 set
        // the grouping.
        QTest::newRow("car: batch differing in ingress, egress set")
            << "car" << limits << QList<int>{0, 1, 2} << none << both(clickCheck(1), typeRate("txrate_edit", "50"))
            << 0
            << QStringList{R"({"PortIdList":[1,3],"IsRxEnable":1,"IsTxEnable":1,"RxRate":100,"TxRate":50})",
                           R"({"PortIdList":[2],"IsRxEnable":1,"IsTxEnable":1,"RxRate":200,"TxRate":50})"}
            << "100/50 200/50 100/50 0/0" << QStringList();
        // Here the egress rates differ (30 and 40). Setting ingress to 50 keeps each port's own
        // egress, one request per value.
        QTest::newRow("car: batch differing in egress, ingress set")
            << "car" << StateEdit([](FakeSwitchState &s) {
                   s.ports[0].txCar = 30;
                   s.ports[1].txCar = 40;
               })
            << QList<int>{0, 1} << none << both(clickCheck(0), typeRate("rxrate_edit", "50")) << 0
            << QStringList{R"({"PortIdList":[1],"IsRxEnable":1,"IsTxEnable":1,"RxRate":50,"TxRate":30})",
                           R"({"PortIdList":[2],"IsRxEnable":1,"IsTxEnable":1,"RxRate":50,"TxRate":40})"}
            << "50/30 50/40 0/0 0/0" << QStringList();
        // Ingress is raised to 300 at the switch while the dialog is open. The request carries
        // 300, not the 100 the page showed.
        QTest::newRow("car: change at the switch meanwhile kept")
            << "car" << limits << QList<int>{0} << StateEdit([](FakeSwitchState &s) { s.ports[0].rxCar = 300; })
            << both(clickCheck(1), typeRate("txrate_edit", "20")) << 0
            << QStringList{R"({"PortIdList":[1],"IsRxEnable":1,"IsTxEnable":1,"RxRate":300,"TxRate":20})"}
            << "300/20 200/30 100/0 0/0" << QStringList();

        // Ports 2 and 4 unpowered; ports 1 and 3 keep their powered default.
        const StateEdit someUnpowered = [](FakeSwitchState &s) {
            s.ports[1].poeEnabled = 0;
            s.ports[3].poeEnabled = 0;
        };
        QTest::newRow("poe: untouched batch of powered and unpowered")
            << "poe" << someUnpowered << QList<int>{0, 1, 2, 3} << none << untouched << 0 << QStringList() << "1 0 1 0"
            << QStringList();
        // Port 3 is unpowered at the switch while the dialog is open. An untouched OK sends
        // nothing, so that change survives as "1 0 0 0".
        QTest::newRow("poe: untouched batch of powered ports")
            << "poe" << someUnpowered << QList<int>{0, 2} << StateEdit([](FakeSwitchState &s) { s.ports[2].poeEnabled = 0; })
            << untouched << 0 << QStringList() << "1 0 0 0" << QStringList();
        // Clicking the radio powers both selected ports in one request. Port 2 goes from 0 to 1,
        // and the unselected port 4 stays 0.
        QTest::newRow("poe: batch that differs switched on")
            << "poe" << someUnpowered << QList<int>{0, 1} << none
            << DialogAction([](QWidget *sub) { ConfigDlgFixture::clickIndicator(sub->findChild<QRadioButton *>("poe_radio")); })
            << 0 << QStringList{R"({"PortIdList":[1,2],"IsPoe":1})"} << "1 1 1 0" << QStringList();

        // VLANs 1, 5, 10 and 20 exist. Ports 1 and 3 are type 1 with their own native VLAN, and
        // port 2 is type 2 with native 10 and permitted 10,20. Port 4 keeps the reset default that
        // reads "1/1/".
        const StateEdit vlans = [](FakeSwitchState &s) {
            s.vlans = {{1}, {5}, {10}, {20}};
            s.ports[0].vlanType = 1;
            s.ports[0].nativeVlan = 5;
            s.ports[1].vlanType = 2;
            s.ports[1].nativeVlan = 10;
            s.ports[1].permitVlan = {10, 20};
            s.ports[2].vlanType = 1;
            s.ports[2].nativeVlan = 1;
        };
        QTest::newRow("vlan: untouched batch OK") << "vlan" << vlans << QList<int>{0, 1, 2} << none << untouched << 0
                                                  << QStringList() << "1/5/ 2/10/10,20 1/1/ 1/1/" << QStringList();
        // Types differ: the access VLAN goes to the access ports only; the trunk keeps its VLANs.
        QTest::newRow("vlan: access VLAN of a mixed batch")
            << "vlan" << vlans << QList<int>{0, 1, 2} << none << choose("accessvlan_combo", "20") << 0
            << QStringList{R"({"PortIdList":[{"id":1,"is_bond":0},{"id":3,"is_bond":0}],"VlanType":1,"NativeVlan":20,)"
                           R"("PermitVlan":[]})"}
            << "1/20/ 2/10/10,20 1/20/ 1/1/" << QStringList();
        // A permitted list is a trunk's: the access ports of the batch are left as they are.
        QTest::newRow("vlan: permitted VLANs of a mixed batch")
            << "vlan" << vlans << QList<int>{0, 1, 2} << none << permit({"5", "10"}) << 0
            << QStringList{R"({"PortIdList":[{"id":2,"is_bond":0}],"VlanType":2,"NativeVlan":10,"PermitVlan":[5,10]})"}
            << "1/5/ 2/10/5,10 1/1/ 1/1/" << QStringList();
        // Two trunks share native 10 but differ in permitted lists. The new native 20 goes out
        // once per list, [10] for port 1 and [10,20] for port 2.
        QTest::newRow("vlan: trunks differing in permitted VLANs, native changed")
            << "vlan" << StateEdit([](FakeSwitchState &s) {
                   s.vlans = {{1}, {10}, {20}};
                   s.ports[0].vlanType = 2;
                   s.ports[0].nativeVlan = 10;
                   s.ports[0].permitVlan = {10};
                   s.ports[1].vlanType = 2;
                   s.ports[1].nativeVlan = 10;
                   s.ports[1].permitVlan = {10, 20};
               })
            << QList<int>{0, 1} << none << choose("nativevlan_combo", "20") << 0
            << QStringList{R"({"PortIdList":[{"id":1,"is_bond":0}],"VlanType":2,"NativeVlan":20,"PermitVlan":[10]})",
                           R"({"PortIdList":[{"id":2,"is_bond":0}],"VlanType":2,"NativeVlan":20,"PermitVlan":[10,20]})"}
            << "2/20/10 2/20/10,20 1/1/ 1/1/" << QStringList();
        // VLAN 5 is added to port 2's permitted list at the switch while the dialog is open. The
        // native VLAN change carries [5,10,20], so the added VLAN is kept.
        QTest::newRow("vlan: change at the switch meanwhile kept")
            << "vlan" << vlans << QList<int>{1}
            << StateEdit([](FakeSwitchState &s) { s.ports[1].permitVlan = {5, 10, 20}; })
            << choose("nativevlan_combo", "20") << 0
            << QStringList{R"({"PortIdList":[{"id":2,"is_bond":0}],"VlanType":2,"NativeVlan":20,"PermitVlan":[5,10,20]})"}
            << "1/5/ 2/20/5,10,20 1/1/ 1/1/" << QStringList();
    }
    void editChangesOnlyWhatTheOperatorChanged()
    {
        QFETCH(QString, dialog);
        QFETCH(StateEdit, stored);
        QFETCH(QList<int>, rows);
        QFETCH(StateEdit, between);
        QFETCH(DialogAction, change);
        QFETCH(int, secondAnswer);
        QFETCH(QStringList, requests);
        QFETCH(QString, after);
        QFETCH(QStringList, boxes);
        const PageOf page = pageOf(dialog);
        // stored is applied before the page opens, so the page reads the stored values.
        if (stored)
            f.fake.editState(stored);
        // A QPointer reads null once the dialog is deleted, so a page that closes itself fails the
        // check instead of leaving a dangling pointer.
        QPointer<CConfigDlg> dlg = f.openPage(page.page);
        QVERIFY(dlg);
        auto *table = dlg->findChild<QTableWidget *>(page.table);
        QVERIFY(table);
        QAbstractButton *opener = nullptr;
        // A single row on a page with an edit column is opened through that row's button. Every
        // other case ticks the rows and uses the page's batch button, which includes one PoE row,
        // since PoE has column -1.
        if (rows.size() == 1 && page.editColumn >= 0) {
            opener = cellChild<QToolButton>(table, rows.first(), page.editColumn, "edit_btn");
        } else {
            for (int row : rows)
                ConfigDlgFixture::clickIndicator(cellChild<QCheckBox>(table, row, 0, "checkbox_item"));
            opener = dialog == "port" ? dlg->form()->port_conf_btn
                     : dialog == "car" ? dlg->form()->car_btn
                     : dialog == "poe" ? dlg->form()->poe_btn
                                       : dlg->form()->portvlan_btn;
        }
        // Two answers are queued in order on the set path: the first request is answered at once
        // and the second gets the refusal code.
        if (secondAnswer) {
            f.fake.script(page.setPath, FakeReply::delayed(std::chrono::milliseconds(0)));
            f.fake.script(page.setPath, FakeReply::withCode(secondAnswer));
        }
        // Requests are cleared only once the page is open and the scripts are queued, so only what
        // the sub dialog sends afterwards is compared.
        f.fake.clearRequests();
        // Both must exist before the sub dialog opens, so they see every box and toast shown while
        // it runs.
        MsgBoxAnswerer told;
        ToastCounter toasts;
        bool stayed = false;
        ConfigDlgFixture::inSubDialog<CSubConfDlg>(opener, [&](CSubConfDlg *sub) {
            // Applied inside the open dialog, after it has read the ports and before the
            // operator's change, to show that OK uses the switch's current values.
            if (between)
                f.fake.editState(between);
            change(sub);
            QTest::mouseClick(sub->findChild<QToolButton *>("ok_btn"), Qt::LeftButton);
            // Waits until the requests triggered by OK have finished before the sub dialog's state
            // is judged.
            QVERIFY(ConfigDlgFixture::waitIdle());
            // True only if the sub dialog is still the active modal widget after OK, which is
            // expected only when a request was refused.
            stayed = QApplication::activeModalWidget() == sub;
        });
        QStringList sent;
        // Bodies are kept in sending order, so grouping order matters as much as content.
        for (const FakeRequest &r : f.fake.requestsTo(page.setPath))
            sent << QString::fromStdString(ConfigDlgFixture::bodyOf(r));
        QCOMPARE(sent, requests);
        const FakeSwitchState s = f.fake.state();
        QStringList values;
        // Only the first four ports are compared, so later ports are outside every "after" string.
        for (size_t i = 0; i < 4; ++i)
            values << page.summary(s.ports[i]);
        QCOMPARE(values.join(' '), after);
        QStringList texts;
        for (const MsgBoxAnswerer::Box &b : told.boxes())
            texts << b.title + "/" + b.text;
        // After a refusal the first box names the partial change, the last box must not repeat it,
        // and the sub dialog stays open.
        if (boxes.contains("refusal")) {
            // The refusal itself is told in the gate's words, after what was changed.
            QCOMPARE(texts.size(), boxes.size());
            QCOMPARE(texts.first(), boxes.first());
            QVERIFY(!texts.last().contains("部分端口"));
            QVERIFY(stayed);
        } else {
            // Without a refusal the boxes must match exactly (usually none), the sub dialog must
            // have closed, and no toast may appear.
            QCOMPARE(texts, boxes);
            QVERIFY(!stayed);
            QCOMPARE(toasts.count(), 0);
        }
    }

    // An aggregation group's entry has the id of its group, which FE1 has too: the switch tells them apart
    // by is_bond. An edit of the group reaches the group alone, also where FE1 already has what the group
    // is given, and a batch of both changes each from its own values. Where FE1 and FE2 are the group's
    // members, the switch lists them with BondType 1 (hidden rows), FE1 under the group's id.
    void groupEditReachesTheGroup_data()
    {
        QTest::addColumn<QString>("dialog");
        // Row 8 is the aggregation group's row. When FE1 and FE2 are members their rows are hidden
        // but still counted.
        QTest::addColumn<QList<int>>("rows");   // 0: FE1, 8: Agg1
        QTest::addColumn<DialogAction>("change");
        QTest::addColumn<QStringList>("requests");
        QTest::addColumn<QString>("after");     // FE1 and Agg1 at the switch afterwards
        QTest::addColumn<bool>("members");      // FE1 and FE2 are the group's members
        // Same id as FE1; only is_bond 1 marks the entry as the group.
        const QString group = R"({"id":1,"is_bond":1})";
        // The group becomes type 1 with VLAN 20. FE1, which shares id 1, keeps "1/10/".
        QTest::newRow("vlan: group made access 20")
            << "vlan" << QList<int>{8} << both(choose("vlantype_combo", "access"), choose("accessvlan_combo", "20"))
            << QStringList{R"({"PortIdList":[)" + group + R"(],"VlanType":1,"NativeVlan":20,"PermitVlan":[]})"}
            << "1/10/ 1/20/" << false;
        // The group keeps type 2 and native 1, and only its permitted list becomes 10,20.
        QTest::newRow("vlan: group's permitted VLANs")
            << "vlan" << QList<int>{8} << permit({"10", "20"})
            << QStringList{R"({"PortIdList":[)" + group + R"(],"VlanType":2,"NativeVlan":1,"PermitVlan":[10,20]})"}
            << "1/10/ 2/1/10,20" << false;
        // A request is still sent although FE1 already holds 1/10, because the change is the
        // group's and the group was 2/1.
        QTest::newRow("vlan: group made what FE1 is")
            << "vlan" << QList<int>{8} << both(choose("vlantype_combo", "access"), choose("accessvlan_combo", "10"))
            << QStringList{R"({"PortIdList":[)" + group + R"(],"VlanType":1,"NativeVlan":10,"PermitVlan":[]})"}
            << "1/10/ 1/10/" << false;
        // In a mixed batch the access VLAN reaches FE1 only and the native VLAN reaches the group
        // only, each in its own request keeping its other values.
        QTest::newRow("vlan: batch of FE1 and the group")
            << "vlan" << QList<int>{0, 8} << both(choose("accessvlan_combo", "20"), choose("nativevlan_combo", "20"))
            << QStringList{R"({"PortIdList":[{"id":1,"is_bond":0}],"VlanType":1,"NativeVlan":20,"PermitVlan":[]})",
                           R"({"PortIdList":[)" + group + R"(],"VlanType":2,"NativeVlan":20,"PermitVlan":[1,10,20]})"}
            << "1/20/ 2/20/1,10,20" << false;
        // The port settings body carries the group entry in place of ids(), so the group alone
        // gets speed 100.
        QTest::newRow("port: group's speed")
            << "port" << QList<int>{8} << choose("speed_combobox", "100M")
            << QStringList{portSet(group, 0, 100, 0, 0)} << "0/0/0/0 100/0/0/0" << false;
        // The same edit with FE1 and FE2 as members still names only the group in the request.
        QTest::newRow("vlan: group of FE1 and FE2 made access 20")
            << "vlan" << QList<int>{8} << both(choose("vlantype_combo", "access"), choose("accessvlan_combo", "20"))
            << QStringList{R"({"PortIdList":[)" + group + R"(],"VlanType":1,"NativeVlan":20,"PermitVlan":[]})"}
            << "1/10/ 1/20/" << true;
        QTest::newRow("vlan: group of FE1 and FE2 made what FE1 is")
            << "vlan" << QList<int>{8} << both(choose("vlantype_combo", "access"), choose("accessvlan_combo", "10"))
            << QStringList{R"({"PortIdList":[)" + group + R"(],"VlanType":1,"NativeVlan":10,"PermitVlan":[]})"}
            << "1/10/ 1/10/" << true;
    }
    void groupEditReachesTheGroup()
    {
        QFETCH(QString, dialog);
        QFETCH(QList<int>, rows);
        QFETCH(DialogAction, change);
        QFETCH(QStringList, requests);
        QFETCH(QString, after);
        QFETCH(bool, members);
        // The lambda copies members, so the state it builds depends on the row's flag.
        f.fake.editState([members](FakeSwitchState &s) {
            s.vlans = {{1}, {10}, {20}};
            s.trunks.clear();
            s.ports[0].name = "FE1";
            s.ports[0].vlanType = 1;
            s.ports[0].nativeVlan = 10;
            s.ports[1].name = "FE2";
            // With members set, ports 1 and 2 are handed to the group. Otherwise the group has no
            // members. The returned reference is then given the group's VLAN values.
            FakePort &agg = s.aggregate(1, members ? std::vector<uint32_t>{1, 2} : std::vector<uint32_t>{}, "Agg1");
            agg.vlanType = 2;
            agg.nativeVlan = 1;
            agg.permitVlan = {1, 10, 20};
        });
        const PageOf page = pageOf(dialog);
        QPointer<CConfigDlg> dlg = f.openPage(page.page);
        QVERIFY(dlg);
        auto *table = dlg->findChild<QTableWidget *>(page.table);
        QVERIFY(table);
        // Nine rows whether or not the members are hidden, since rowCount counts hidden rows too.
        QCOMPARE(table->rowCount(), 9);
        QAbstractButton *opener = nullptr;
        // The column is used without checking for -1, so only port and VLAN rows may use a single
        // row here.
        if (rows.size() == 1) {
            opener = cellChild<QToolButton>(table, rows.first(), page.editColumn, "edit_btn");
        } else {
            for (int row : rows)
                ConfigDlgFixture::clickIndicator(cellChild<QCheckBox>(table, row, 0, "checkbox_item"));
            // Only the port and VLAN batch buttons can be picked, matching the dialogs this data
            // uses.
            opener = dialog == "port" ? dlg->form()->port_conf_btn : dlg->form()->portvlan_btn;
        }
        f.fake.clearRequests();
        MsgBoxAnswerer told;
        ConfigDlgFixture::inSubDialog<CSubConfDlg>(opener, [&](CSubConfDlg *sub) {
            change(sub);
            QTest::mouseClick(sub->findChild<QToolButton *>("ok_btn"), Qt::LeftButton);
            QVERIFY(ConfigDlgFixture::waitIdle());
        });
        QStringList sent;
        for (const FakeRequest &r : f.fake.requestsTo(page.setPath))
            sent << QString::fromStdString(ConfigDlgFixture::bodyOf(r));
        QCOMPARE(sent, requests);
        const FakeSwitchState s = f.fake.state();
        // The first port is FE1 and the last entry is read as Agg1, giving the two summaries that
        // "after" names.
        QCOMPARE(page.summary(s.ports.front()) + " " + page.summary(s.ports.back()), after);
        // No message box may appear for any group edit.
        QCOMPARE(told.boxes().size(), 0);
    }

    // What the dialogs show for a batch whose ports differ, and for one whose ports agree.
    void batchShowsSharedValuesOrUnchanged()
    {
        // Ports 1 and 2 agree on speed 100 and ingress 100. They differ in flow control, shutdown,
        // egress and PoE, which covers both cases on each page.
        f.fake.editState([](FakeSwitchState &s) {
            s.ports[0].flowControl = 1;
            s.ports[0].speed = 100;
            s.ports[1].speed = 100;
            s.ports[1].isShutdown = 1;
            s.ports[0].rxCar = 100;
            s.ports[1].rxCar = 100;
            s.ports[1].txCar = 40;
            s.ports[1].poeEnabled = 0;
        });
        QPointer<CConfigDlg> dlg = f.openPage(PAGE_PORTCONF);
        QVERIFY(dlg);
        auto *table = dlg->findChild<QTableWidget *>("m_portConfTable");
        ConfigDlgFixture::clickIndicator(cellChild<QCheckBox>(table, 0, 0, "checkbox_item"));
        ConfigDlgFixture::clickIndicator(cellChild<QCheckBox>(table, 1, 0, "checkbox_item"));
        ConfigDlgFixture::inSubDialog<CPortConfDlg>(dlg->form()->port_conf_btn, [&](CPortConfDlg *sub) {
            // The shared speed shows as its value.
            QCOMPARE(sub->findChild<QComboBox *>("speed_combobox")->currentText(), QString("100M"));
            QCOMPARE(sub->findChild<QComboBox *>("duplex_combobox")->currentText(), QString("自协商"));
            const auto checks = sub->findChildren<QCheckBox *>("conf_chkbox");
            // Differing flow control and differing shutdown show as partly checked boxes, which
            // leave both fields as they are at OK.
            QCOMPARE(checks[0]->checkState(), Qt::PartiallyChecked);
            QCOMPARE(checks[1]->checkState(), Qt::PartiallyChecked);
            ConfigDlgFixture::saveScreenshot(sub, "portconfdlg-batch-unchanged");
        });
        // Waits for the page to settle, then deletes it so the next page opens as a fresh window.
        QVERIFY(ConfigDlgFixture::waitIdle());
        delete dlg.data();

        dlg = f.openPage(PAGE_CAR);
        QVERIFY(dlg);
        table = dlg->findChild<QTableWidget *>("m_carTable");
        ConfigDlgFixture::clickIndicator(cellChild<QCheckBox>(table, 0, 0, "checkbox_item"));
        ConfigDlgFixture::clickIndicator(cellChild<QCheckBox>(table, 1, 0, "checkbox_item"));
        ConfigDlgFixture::inSubDialog<CCarConfDlg>(dlg->form()->car_btn, [&](CCarConfDlg *sub) {
            const auto checks = sub->findChildren<QCheckBox *>("conf_chkbox");
            // Equal ingress shows checked with its rate. Differing egress shows partly checked,
            // with the rate field disabled and showing the placeholder instead of a number.
            QCOMPARE(checks[0]->checkState(), Qt::Checked);
            QCOMPARE(sub->findChild<QLineEdit *>("rxrate_edit")->text(), QString("100"));
            QCOMPARE(checks[1]->checkState(), Qt::PartiallyChecked);
            QVERIFY(!sub->findChild<QLineEdit *>("txrate_edit")->isEnabled());
            QCOMPARE(sub->findChild<QLineEdit *>("txrate_edit")->placeholderText(), QString("不变"));
            ConfigDlgFixture::saveScreenshot(sub, "carconfdlg-batch-unchanged");
        });
        delete dlg.data();

        dlg = f.openPage(PAGE_POE);
        QVERIFY(dlg);
        table = dlg->findChild<QTableWidget *>("m_poeTable");
        ConfigDlgFixture::clickIndicator(cellChild<QCheckBox>(table, 0, 0, "checkbox_item"));
        ConfigDlgFixture::clickIndicator(cellChild<QCheckBox>(table, 1, 0, "checkbox_item"));
        ConfigDlgFixture::inSubDialog<CPoeConfDlg>(dlg->form()->poe_btn, [&](CPoeConfDlg *sub) {
            // Differing PoE states show the radio with the same placeholder text.
            QCOMPARE(sub->findChild<QRadioButton *>("poe_radio")->text(), QString("不变"));
            ConfigDlgFixture::saveScreenshot(sub, "poeconfdlg-batch-unchanged");
        });
        delete dlg.data();

        // Port 2 is made a trunk and port 1 stays as reset, so the VLAN type differs within the
        // batch.
        f.fake.editState([](FakeSwitchState &s) {
            s.vlans = {{1}, {10}};
            s.ports[1].vlanType = 2;
            s.ports[1].nativeVlan = 10;
            s.ports[1].permitVlan = {10};
        });
        dlg = f.openPage(PAGE_PORTVLAN);
        QVERIFY(dlg);
        table = dlg->findChild<QTableWidget *>("m_portVlanTable");
        ConfigDlgFixture::clickIndicator(cellChild<QCheckBox>(table, 0, 0, "checkbox_item"));
        ConfigDlgFixture::clickIndicator(cellChild<QCheckBox>(table, 1, 0, "checkbox_item"));
        ConfigDlgFixture::inSubDialog<CPortVlanConfDlg>(dlg->form()->portvlan_btn, [&](CPortVlanConfDlg *sub) {
            // With the type differing, both combos show the placeholder, and both the access and
            // native combos stay visible because either may apply.
            QCOMPARE(sub->findChild<QComboBox *>("vlantype_combo")->currentText(), QString("不变"));
            QCOMPARE(sub->findChild<QComboBox *>("accessvlan_combo")->currentText(), QString("不变"));
            QVERIFY(sub->findChild<QComboBox *>("accessvlan_combo")->isVisible());
            QVERIFY(sub->findChild<QComboBox *>("nativevlan_combo")->isVisible());
            QCOMPARE(sub->findChild<MultiSelectComboBox *>("permitvlan_box")->m_display->text(), QString("不变"));
            ConfigDlgFixture::saveScreenshot(sub, "portvlanconfdlg-batch-unchanged");
        });
    }
};

// QTEST_MAIN supplies main(). The moc include must follow, because the class is declared in this
// .cpp file with Q_OBJECT.
QTEST_MAIN(TestConfigPortEdits)
#include "tst_configportedits.moc"
