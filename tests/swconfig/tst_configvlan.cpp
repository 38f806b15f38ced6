// The VLAN and port VLAN pages against the stateful fake switch: VLAN 1 by its id, deletes and adds with
// their messages, the port VLAN dialog preset from the port and what it sends, and no dialog without the
// switch's VLAN list.
#include "configdlgfixture.h"

#include "common/checkboxheaderview.h"

#include "common/multiselectcombobox.h"
#include "support/scopedenglish.h"
#include "swconfig/portvlanconfdlg.h"
#include "swconfig/vlanconfdlg.h"
#include "ui_sysconfdialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QToolButton>

#include <boost/json.hpp>

namespace {
// Returns the check box in column 0 of a row, found by the object name "checkbox_item" inside that
// cell's widget; the row must have a widget in column 0.
QCheckBox *rowBox(QTableWidget *t, int row)
{
    return t->cellWidget(row, 0)->findChild<QCheckBox *>("checkbox_item");
}
} // namespace

// Drives the VLAN and port VLAN pages through their widgets against the fixture's fake switch,
// then checks both what the table shows and what the fake recorded or now holds. Each case starts
// from a reset fake (init) and ends with every window deleted (cleanup), so state edits and
// scripted replies from one case never reach the next.
class TestConfigVlan : public QObject
{
    Q_OBJECT
    ConfigDlgFixture f;

    CConfigDlg *openPage(int page) { return f.openPage(page); }
    static QTableWidget *vlanTable(CConfigDlg *dlg) { return dlg->findChild<QTableWidget *>("m_vlanTable"); }
    static QTableWidget *portTable(CConfigDlg *dlg) { return dlg->findChild<QTableWidget *>("m_portVlanTable"); }
    // Renders each row as "column 1|column 2", plus "|del" when column 3 has a cell widget (the
    // row's delete button). For example, VLANs 10, 1, 20 give "1|10|del", "2|1", "3|20|del": VLAN
    // 1 gets no button.
    static QStringList vlanRows(CConfigDlg *dlg)
    {
        QStringList out;
        QTableWidget *t = vlanTable(dlg);
        for (int r = 0; r < t->rowCount(); ++r)
            out << t->item(r, 1)->text() + "|" + t->item(r, 2)->text() + (t->cellWidget(r, 3) ? "|del" : "");
        return out;
    }
    // Replaces the fake's whole VLAN list, keeping the given order, so a case can put VLAN 1 in
    // any row; cases call it before opening the page so the table is built from it.
    void setVlans(std::vector<int> ids)
    {
        f.fake.editState([&](FakeSwitchState &s) {
            s.vlans.clear();
            for (int id : ids)
                s.vlans.push_back(FakeVlan{id});
        });
    }
    // Reads the fake switch's state rather than the table, so it shows what the switch actually
    // holds after a delete or add.
    std::vector<int> vlansOnSwitch()
    {
        std::vector<int> ids;
        for (const FakeVlan &v : f.fake.state().vlans)
            ids.push_back(v.id);
        return ids;
    }

private slots:
    // Skips the whole class, with the fixture's reason, when the fake switch cannot be started.
    void initTestCase()
    {
        QString why;
        if (!f.start(&why))
            QSKIP(qPrintable(why));
    }
    // A failed reset fails the case at once instead of running it against leftover VLANs, ports or
    // scripted replies.
    void init() { QVERIFY(f.reset()); }
    void cleanup() { ConfigDlgFixture::deleteWindows(); }

    // VLAN 1 listed second: its box is disabled, it has no delete button, and checking every row leaves it out.
    void vlanOneIsKnownByItsId()
    {
        // VLAN 1 is placed second so that the check must go by the id and not by the row position.
        setVlans({10, 1, 20});
        QPointer<CConfigDlg> dlg = openPage(PAGE_VLAN);
        QVERIFY(dlg);
        QCOMPARE(vlanRows(dlg), QStringList({"1|10|del", "2|1", "3|20|del"}));
        QVERIFY(!rowBox(vlanTable(dlg), 1)->isEnabled());
        QVERIFY(rowBox(vlanTable(dlg), 0)->isEnabled());

        auto *header = vlanTable(dlg)->horizontalHeader();
        MsgBoxAnswerer boxes;
        // Clicks 24 pixels into the header's first section, at mid height, where the header's
        // check-all box is expected; VLAN 1's disabled box must stay unchecked.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionPosition(0) + 24, header->height() / 2));
        QVERIFY(rowBox(vlanTable(dlg), 0)->isChecked());
        QVERIFY(!rowBox(vlanTable(dlg), 1)->isChecked());
        QVERIFY(rowBox(vlanTable(dlg), 2)->isChecked());

        // Cleared just before the delete, so only requests made by the delete are counted.
        f.fake.clearRequests();
        QTest::mouseClick(dlg->form()->vlan_delete_btn, Qt::LeftButton);
        QVERIFY(ConfigDlgFixture::waitIdle());
        QCOMPARE(boxes.boxes().size(), 1);
        QCOMPARE(boxes.boxes().first().text, QString("确定删除选中的2个VLAN吗？"));
        const auto dels = f.fake.requestsTo("Vlan/DelVlan");
        QCOMPARE(int(dels.size()), 1);
        // One DelVlan carries both checked ids in table order; VLAN 1 is left out even though
        // every row was checked.
        QCOMPARE(ConfigDlgFixture::bodyOf(dels.back()), std::string(R"({"VlanIdList":[10,20]})"));
        QCOMPARE(vlansOnSwitch(), std::vector<int>({1}));
        // After the delete only VLAN 1 remains, now as row 1.
        QCOMPARE(vlanRows(dlg), QStringList({"1|1"}));
        ConfigDlgFixture::saveScreenshot(dlg, "configdlg-vlan");
    }

    // One checked VLAN is named as its row's own delete names it; cancelled, nothing goes.
    void deleteOneCheckedNamesIt_data()
    {
        QTest::addColumn<bool>("english");
        QTest::addColumn<QString>("question");
        // The same one-VLAN question in each language; the English row runs under ScopedEnglish.
        QTest::newRow("zh") << false << "确定删除VLAN20吗？";
        QTest::newRow("en") << true << "Delete VLAN 20?";
    }
    void deleteOneCheckedNamesIt()
    {
        QFETCH(bool, english);
        QFETCH(QString, question);
        // Switches the application's language for this case only; ok() confirms the switch took
        // before anything is checked.
        const ScopedEnglish language(english);
        QVERIFY(language.ok());
        setVlans({1, 10, 20});
        QPointer<CConfigDlg> dlg = openPage(PAGE_VLAN);
        QVERIFY(dlg);
        // Only row 2 (VLAN 20) is checked, so the batch delete's question must name that one VLAN.
        ConfigDlgFixture::clickIndicator(rowBox(vlanTable(dlg), 2));
        QVERIFY(rowBox(vlanTable(dlg), 2)->isChecked());
        f.fake.clearRequests();
        // Declines every box, so the confirmation's refusal must leave DelVlan unsent and the
        // switch unchanged.
        MsgBoxAnswerer boxes(QDialog::Rejected);
        QTest::mouseClick(dlg->form()->vlan_delete_btn, Qt::LeftButton);
        QVERIFY(ConfigDlgFixture::waitIdle());
        QCOMPARE(boxes.boxes().size(), 1);
        QCOMPARE(boxes.boxes().first().text, question);
        QVERIFY(f.fake.requestsTo("Vlan/DelVlan").empty());
        QCOMPARE(vlansOnSwitch(), std::vector<int>({1, 10, 20}));
    }

    void deleteOneRemovesOnlyItsRow()
    {
        setVlans({1, 10, 20, 30});
        QPointer<CConfigDlg> dlg = openPage(PAGE_VLAN);
        QVERIFY(dlg);
        MsgBoxAnswerer boxes;
        // The row delete button in column 3 has the object name "edit_btn"; row 2 is VLAN 20.
        QTest::mouseClick(vlanTable(dlg)->cellWidget(2, 3)->findChild<QToolButton *>("edit_btn"), Qt::LeftButton);
        QVERIFY(ConfigDlgFixture::waitIdle());
        QCOMPARE(boxes.boxes().first().text, QString("确定删除VLAN20吗？"));
        QCOMPARE(vlansOnSwitch(), std::vector<int>({1, 10, 30}));
        // Not reloaded: the rows below keep their numbers.
        QCOMPARE(vlanRows(dlg), QStringList({"1|1", "2|10|del", "4|30|del"}));
    }

    void refusedDeletes()
    {
        // A VLAN a port uses cannot be deleted.
        setVlans({1, 10, 20});
        // Port 0 uses VLAN 10 as its native VLAN, so the fake refuses to delete it.
        f.fake.editState([](FakeSwitchState &s) { s.ports[0].nativeVlan = 10; });
        QPointer<CConfigDlg> dlg = openPage(PAGE_VLAN);
        QVERIFY(dlg);
        MsgBoxAnswerer boxes;
        // Row 1 is VLAN 10, the one port 0 uses.
        QTest::mouseClick(vlanTable(dlg)->cellWidget(1, 3)->findChild<QToolButton *>("edit_btn"), Qt::LeftButton);
        QVERIFY(ConfigDlgFixture::waitIdle());
        QCOMPARE(boxes.boxes().last().text, QString("删除VLAN失败"));
        // After the refusal the table still lists all three VLANs.
        QCOMPARE(vlanRows(dlg), QStringList({"1|1", "2|10|del", "3|20|del"}));

        // Nothing checked: asked to choose, nothing sent; a declined confirmation sends nothing either.
        boxes.clear();
        f.fake.clearRequests();
        QTest::mouseClick(dlg->form()->vlan_delete_btn, Qt::LeftButton);
        // With nothing checked, the box asking for a choice appears and nothing is sent.
        QCOMPARE(boxes.boxes().first().text, QString("请选择要删除的VLAN"));
        QTest::mouseClick(rowBox(vlanTable(dlg), 2), Qt::LeftButton);
        // An answer of 0 (the value of QDialog::Rejected) declines the confirmation for VLAN 20.
        boxes.setAnswer(0);
        QTest::mouseClick(dlg->form()->vlan_delete_btn, Qt::LeftButton);
        QVERIFY(ConfigDlgFixture::waitIdle());
        QVERIFY(f.fake.requestsTo("Vlan/DelVlan").empty());
    }

    void addVlan_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("modeAnswer");    // 0: as the switch answers, -1: no answer
        QTest::addColumn<QString>("message");   // empty: none
        QTest::addColumn<int>("modeSets");
        QTest::addColumn<int>("adds");
        // "0", "4095" and "abc" are all refused by the dialog itself: no SetVlan or AddVlan goes
        // out.
        QTest::newRow("0") << "0" << 0 << "VLAN ID范围不合法，请重新输入" << 0 << 0;
        QTest::newRow("4095") << "4095" << 0 << "VLAN ID范围不合法，请重新输入" << 0 << 0;
        QTest::newRow("not a number") << "abc" << 0 << "VLAN ID范围不合法，请重新输入" << 0 << 0;
        // 4094 passes the dialog's check and is added with no message box.
        QTest::newRow("4094") << "4094" << 0 << "" << 1 << 1;
        // An existing id is sent: SetVlan and AddVlan each go out once, and only then does the
        // existing-VLAN message appear.
        QTest::newRow("1 exists") << "1" << 0 << "VLAN ID已存在" << 1 << 1;
        // The switch refuses the VLAN mode while its ports are isolated; a switch that does not
        // answer has nothing to do with isolation.
        QTest::newRow("isolation on") << "30" << 60002 << "端口隔离模式，添加VLAN失败" << 1 << 0;
        // A dropped SetVlan reply gives the network error and no AddVlan.
        QTest::newRow("switch stopped") << "30" << -1 << "网络错误" << 1 << 0;
        // A lock-out is told in the words every window uses for it, and the dialog stays open.
        QTest::newRow("mode locked out") << "30" << 60094 << "127.0.0.11 已锁定本机的登录。锁定解除后才能登录。现在登录吗？" << 1 << 0;
    }
    // Every row sends SetVlan before AddVlan, and AddVlan only follows a SetVlan the switch
    // accepted.
    void addVlan()
    {
        QFETCH(QString, typed);
        QFETCH(int, modeAnswer);
        QFETCH(QString, message);
        QFETCH(int, modeSets);
        QFETCH(int, adds);
        setVlans({1, 10});
        QPointer<CConfigDlg> dlg = openPage(PAGE_VLAN);
        QVERIFY(dlg);
        // A positive modeAnswer makes SetVlan answer with that code, a negative one drops the
        // reply, and 0 leaves the fake to answer from its own state.
        if (modeAnswer > 0)
            f.fake.script("Vlan/SetVlan", FakeReply::withCode(modeAnswer));
        else if (modeAnswer < 0)
            f.fake.script("Vlan/SetVlan", FakeReply::drop());
        f.fake.clearRequests();
        MsgBoxAnswerer boxes;
        // Opens CVlanConfDlg from the add button and runs the lambda while that dialog is modal.
        ConfigDlgFixture::inSubDialog<CVlanConfDlg>(dlg->form()->vlan_add_btn, [&](CVlanConfDlg *sub) {
            QCOMPARE(sub->height(), 240);
            auto *edit = sub->findChild<QLineEdit *>("vlanid_edit");
            QTest::keyClicks(edit, typed);
            QTest::mouseClick(sub->findChild<QToolButton *>("ok_btn"), Qt::LeftButton);
            QVERIFY(ConfigDlgFixture::waitIdle());
            // The range rows clear the field for a new try; the lock-out row keeps what was typed.
            // Both keep the dialog visible.
            if (message.startsWith("VLAN ID范围") || modeAnswer == 60094) {
                QVERIFY(sub->isVisible());       // stays open for another try
                QCOMPARE(edit->text().isEmpty(), modeAnswer != 60094);
            }
        });
        QCOMPARE(int(f.fake.requestsTo("Vlan/SetVlan").size()), modeSets);
        QCOMPARE(int(f.fake.requestsTo("Vlan/AddVlan").size()), adds);
        // With no box shown the compared text is an empty QString, which matches rows whose
        // message is "".
        QCOMPARE(boxes.boxes().isEmpty() ? QString() : boxes.boxes().last().text, message);
        // Only the 4094 row adds a table row, appended as row 3.
        if (typed == "4094")
            QCOMPARE(vlanRows(dlg), QStringList({"1|1", "2|10|del", "3|4094|del"}));
    }

    void portVlanTable()
    {
        // Port 0 has no VLAN type, port 1 is access on 5, port 2 is trunk with native 10 and
        // permits 10 and 20, and port 3 is a group member.
        f.fake.editState([](FakeSwitchState &s) {
            s.vlans = {{1}, {5}, {10}, {20}};
            s.ports[0].vlanType = 0;
            s.ports[1].vlanType = 1;
            s.ports[1].nativeVlan = 5;
            s.ports[2].vlanType = 2;
            s.ports[2].nativeVlan = 10;
            s.ports[2].permitVlan = {10, 20};
            s.ports[3].bondType = 1;   // a group member: hidden
        });
        QPointer<CConfigDlg> dlg = openPage(PAGE_PORTVLAN);
        QVERIFY(dlg);
        QTableWidget *t = portTable(dlg);
        // Joins columns 1 to 4 with '|'; a port with no permitted VLANs ends in a bare '|', as in
        // "GE2|access|5|".
        auto row = [&](int r) {
            return QStringList({t->item(r, 1)->text(), t->item(r, 2)->text(), t->item(r, 3)->text(), t->item(r, 4)->text()})
                .join('|');
        };
        QCOMPARE(row(0), QString("GE1|未配置|1|"));
        QCOMPARE(row(1), QString("GE2|access|5|"));
        QCOMPARE(row(2), QString("GE3|trunk|10|10,20"));
        QVERIFY(t->isRowHidden(3));
        // Row 4 stays visible, so only the member row is hidden and nothing shifts after it.
        QVERIFY(!t->isRowHidden(4));
        ConfigDlgFixture::saveScreenshot(dlg, "configdlg-portvlan");
    }

    void portVlanDialog_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("shownCombo");
        QTest::addColumn<QString>("comboValue");
        QTest::addColumn<QStringList>("permitted");
        QTest::addColumn<QString>("choose");   // picked in the shown combo before OK ("" keeps it)
        QTest::addColumn<QString>("sent");
        // An untouched OK sends nothing.
        QTest::newRow("unset port opens as trunk") << 0 << "trunk" << "nativevlan_combo" << "1" << QStringList() << ""
                                                   << QString();
        QTest::newRow("access 5") << 1 << "access" << "accessvlan_combo" << "5" << QStringList() << "" << QString();
        QTest::newRow("trunk 10,20") << 2 << "trunk" << "nativevlan_combo" << "10" << QStringList({"10", "20"}) << ""
                                     << QString();
        QTest::newRow("unset port given a native VLAN") << 0 << "trunk" << "nativevlan_combo" << "1" << QStringList()
            << "10" << QString(R"({"PortIdList":[{"id":1,"is_bond":0}],"VlanType":2,"NativeVlan":10,"PermitVlan":[]})");
        // Row 4 is the group's own entry (bondType 2), sent as id 5 with is_bond 1.
        QTest::newRow("aggregation entry") << 4 << "trunk" << "nativevlan_combo" << "1" << QStringList() << "5"
            << QString(R"({"PortIdList":[{"id":5,"is_bond":1}],"VlanType":2,"NativeVlan":5,"PermitVlan":[]})");
        // The value sent is the shown combo's, not the hidden one's (which still holds the old VLAN).
        QTest::newRow("access 5 moved to 20") << 1 << "access" << "accessvlan_combo" << "5" << QStringList() << "20"
            << QString(R"({"PortIdList":[{"id":2,"is_bond":0}],"VlanType":1,"NativeVlan":20,"PermitVlan":[]})");
        QTest::newRow("trunk native 10 moved to 20") << 2 << "trunk" << "nativevlan_combo" << "10"
            << QStringList({"10", "20"}) << "20"
            << QString(R"({"PortIdList":[{"id":3,"is_bond":0}],"VlanType":2,"NativeVlan":20,"PermitVlan":[10,20]})");
    }
    void portVlanDialog()
    {
        QFETCH(int, row);
        QFETCH(QString, type);
        QFETCH(QString, shownCombo);
        QFETCH(QString, comboValue);
        QFETCH(QStringList, permitted);
        QFETCH(QString, choose);
        QFETCH(QString, sent);
        // Port 4 is a group entry of type 0, which the aggregation row opens from.
        f.fake.editState([](FakeSwitchState &s) {
            s.vlans = {{1}, {5}, {10}, {20}};
            s.ports[0].vlanType = 0;
            s.ports[1].vlanType = 1;
            s.ports[1].nativeVlan = 5;
            s.ports[2].vlanType = 2;
            s.ports[2].nativeVlan = 10;
            s.ports[2].permitVlan = {10, 20};
            s.ports[4].bondType = 2;
            s.ports[4].vlanType = 0;
        });
        QPointer<CConfigDlg> dlg = openPage(PAGE_PORTVLAN);
        QVERIFY(dlg);
        f.fake.clearRequests();
        // Column 5 holds each port row's edit button.
        QToolButton *edit = portTable(dlg)->cellWidget(row, 5)->findChild<QToolButton *>("edit_btn");
        ConfigDlgFixture::inSubDialog<CPortVlanConfDlg>(edit, [&](CPortVlanConfDlg *sub) {
            QCOMPARE(sub->findChild<QComboBox *>("vlantype_combo")->currentText(), type);
            auto *combo = sub->findChild<QComboBox *>(shownCombo);
            QVERIFY(combo->isVisible());
            QCOMPARE(combo->currentText(), comboValue);
            const bool trunk = type == "trunk";
            QCOMPARE(sub->findChild<QComboBox *>("accessvlan_combo")->isVisible(), !trunk);
            QCOMPARE(sub->findChild<MultiSelectComboBox *>("permitvlan_box")->isVisible(), trunk);
            QCOMPARE(sub->findChild<MultiSelectComboBox *>("permitvlan_box")->selectedItems(), permitted);
            if (!choose.isEmpty()) {
                combo->setFocus();
                // Presses Down once per step from the current index to choose's index, so the
                // combo changes as it would under the keyboard. Every row's choice lies below the
                // preset, for example 5 to 20 in the access combo.
                for (int i = combo->currentIndex(); i < combo->findText(choose); ++i)
                    QTest::keyClick(combo, Qt::Key_Down);
                QCOMPARE(combo->currentText(), choose);
            }
            QTest::mouseClick(sub->findChild<QToolButton *>("ok_btn"), Qt::LeftButton);
        });
        const auto sets = f.fake.requestsTo("Vlan/SetPortVlan");
        // An empty expected body means no SetPortVlan may go out.
        if (sent.isEmpty()) {
            QVERIFY(sets.empty());
            return;
        }
        // Exactly one SetPortVlan, whose body must match the expected JSON byte for byte.
        QCOMPARE(int(sets.size()), 1);
        QCOMPARE(QString::fromStdString(ConfigDlgFixture::bodyOf(sets.back())), sent);
    }

    // The header's box checks the hidden members of an aggregation group too; the group's own entry
    // stands for them (the switch refuses a member addressed as a port of its own), so the batch
    // neither sends nor counts them.
    void batchLeavesGroupMembersOut()
    {
        f.fake.editState([](FakeSwitchState &s) {
            s.vlans = {{1}, {10}};
            // Five ports: 2 and 3 are members of the group whose entry is port 4.
            s.ports.resize(5);
            s.ports[2].bondType = 1;
            s.ports[3].bondType = 1;
            s.ports[4].bondType = 2;
        });
        QPointer<CConfigDlg> dlg = openPage(PAGE_PORTVLAN);
        QVERIFY(dlg);
        QTableWidget *t = portTable(dlg);
        QVERIFY(t->isRowHidden(2) && t->isRowHidden(3));
        auto *header = qobject_cast<CheckBoxHeaderView *>(t->horizontalHeader());
        QVERIFY(header);
        // Clicks the check-all box near the left of the header; m_checkState 2 is the value of
        // Qt::Checked.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(25, header->height() / 2));
        QCOMPARE(header->m_checkState, 2);
        // The hidden member row is checked too, yet the dialog counts only rows 0, 1 and the group
        // entry: 3.
        QVERIFY(rowBox(t, 2)->isChecked());
        f.fake.clearRequests();
        MsgBoxAnswerer boxes;
        ConfigDlgFixture::inSubDialog<CPortVlanConfDlg>(dlg->form()->portvlan_btn, [&](CPortVlanConfDlg *sub) {
            QCOMPARE(sub->findChild<QLabel *>("selected_lbl")->text(), QString("已选3"));
            auto *access = sub->findChild<QComboBox *>("accessvlan_combo");
            access->setCurrentIndex(access->findText("10"));
            QTest::mouseClick(sub->findChild<QToolButton *>("ok_btn"), Qt::LeftButton);
        });
        QVERIFY(boxes.boxes().isEmpty());
        const auto sets = f.fake.requestsTo("Vlan/SetPortVlan");
        QCOMPARE(int(sets.size()), 1);
        // Ports 1 and 2 go as themselves and the group goes once as id 5 with is_bond 1; members 3
        // and 4 are absent.
        QCOMPARE(QString::fromStdString(ConfigDlgFixture::bodyOf(sets.back())),
                 QString(R"({"PortIdList":[{"id":1,"is_bond":0},{"id":2,"is_bond":0},{"id":5,"is_bond":1}],)"
                         R"("VlanType":1,"NativeVlan":10,"PermitVlan":[]})"));
        // Both a plain port and the group entry now carry native VLAN 10.
        const FakeSwitchState s = f.fake.state();
        QCOMPARE(s.ports[0].nativeVlan, 10);
        QCOMPARE(s.ports[4].nativeVlan, 10);
    }

    void batchTitleAndTypeSwitch()
    {
        QPointer<CConfigDlg> dlg = openPage(PAGE_PORTVLAN);
        QVERIFY(dlg);
        QTest::mouseClick(rowBox(portTable(dlg), 0), Qt::LeftButton);
        QTest::mouseClick(rowBox(portTable(dlg), 2), Qt::LeftButton);
        // Two checked rows open the dialog as a batch: its title and a count of 2.
        ConfigDlgFixture::inSubDialog<CPortVlanConfDlg>(dlg->form()->portvlan_btn, [&](CPortVlanConfDlg *sub) {
            QCOMPARE(sub->findChild<QLabel *>("selected_lbl")->text(), QString("已选2"));
            QCOMPARE(sub->findChild<QLabel *>("title_lbl")->text(), QString("批量配置"));
            auto *typeCombo = sub->findChild<QComboBox *>("vlantype_combo");
            // Index 0 shows only the access combo and index 1 only the native combo; going 1, 0, 1
            // checks each change of type in both directions.
            for (int index : {1, 0, 1}) {
                typeCombo->setCurrentIndex(index);
                QCOMPARE(sub->findChild<QComboBox *>("accessvlan_combo")->isVisible(), index == 0);
                QCOMPARE(sub->findChild<QComboBox *>("nativevlan_combo")->isVisible(), index == 1);
            }
        });
        // Cancelled: nothing sent, the page reloaded and its checks cleared.
        QVERIFY(f.fake.requestsTo("Vlan/SetPortVlan").empty());
        // After the cancel the reload has cleared row 0's check box.
        QVERIFY(!rowBox(portTable(dlg), 0)->isChecked());
    }

    void noDialogWithoutTheVlanList()
    {
        QPointer<CConfigDlg> dlg = openPage(PAGE_PORTVLAN);
        QVERIFY(dlg);
        // Scripted after the page has loaded, so only the VLAN list fetched for the dialog fails.
        f.fake.script("Vlan/VlanInfo", FakeReply::withCode(60002));
        MsgBoxAnswerer boxes;
        QTest::mouseClick(portTable(dlg)->cellWidget(0, 5)->findChild<QToolButton *>("edit_btn"), Qt::LeftButton);
        QVERIFY(ConfigDlgFixture::waitIdle());
        QCOMPARE(boxes.boxes().size(), 1);
        // No port VLAN dialog may be modal; the one box left is the error message.
        QVERIFY(!QApplication::activeModalWidget() || !qobject_cast<CPortVlanConfDlg *>(QApplication::activeModalWidget()));
        QVERIFY(f.fake.requestsTo("Vlan/SetPortVlan").empty());
    }
};

// Generates main(), which creates the application and runs every private slot of TestConfigVlan in
// turn.
QTEST_MAIN(TestConfigVlan)
#include "tst_configvlan.moc"
