// The link aggregation page against the stateful fake switch: the groups it shows, a new group on the
// lowest free id, the member box, deleting groups from their rows or checked, and refusals shown.
#include "configdlgfixture.h"

#include "common/multiselectcombobox.h"
#include "common/tablehelper.h"
#include "swconfig/trunkconfdlg.h"
#include "ui_sysconfdialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QTableWidget>
#include <QToolButton>

#include <boost/json.hpp>

namespace {

// The entries a member box offers, in row order (row 0 is its search line).
QStringList entries(MultiSelectComboBox *box)
{
    QStringList out;
    // Starts at row 1 because row 0 holds the search line, and assumes every later row's widget is
    // a QCheckBox whose text is the port name.
    for (int row = 1; row < box->m_listWidget->count(); ++row)
        out << qobject_cast<QCheckBox *>(box->m_listWidget->itemWidget(box->m_listWidget->item(row)))->text();
    return out;
}

// Checks the entries as a click in the box's pop-up does.
void choose(MultiSelectComboBox *box, const QStringList &names)
{
    const QStringList offered = entries(box);
    for (const QString &name : names) {
        // The position is 0-based over the entries, while the list row is one higher because of
        // the search line, hence at + 1.
        const int at = offered.indexOf(name);
        // A failed check returns from choose only; QTest then marks the case failed, and the
        // caller is expected to check for that itself.
        QVERIFY2(at >= 0, qPrintable(name));
        box->itemClicked(at + 1);
    }
}

} // namespace

// Needed so the data columns can carry std::vector<uint32_t>.
Q_DECLARE_METATYPE(std::vector<uint32_t>)

class TestConfigTrunk : public QObject
{
    Q_OBJECT
    ConfigDlgFixture f;

    CConfigDlg *openTrunkPage() { return f.openPage(PAGE_TRUNK); }
    static QTableWidget *table(CConfigDlg *dlg) { return dlg->findChild<QTableWidget *>("m_trunkTable"); }
    static QStringList rows(CConfigDlg *dlg)
    {
        QStringList out;
        QTableWidget *t = table(dlg);
        for (int r = 0; r < t->rowCount(); ++r) {
            // Skips rows without a column-1 item, such as the no-data row, so an empty switch
            // gives an empty list.
            if (t->item(r, 1))
                out << t->item(r, 1)->text() + "|" + t->item(r, 2)->text();
        }
        return out;
    }
    static QCheckBox *checkBox(CConfigDlg *dlg, int row)
    {
        return table(dlg)->cellWidget(row, 0)->findChild<QCheckBox *>("checkbox_item");
    }
    static QToolButton *deleteButton(CConfigDlg *dlg, int row)
    {
        return table(dlg)->cellWidget(row, 3)->findChild<QToolButton *>("delete_btn");
    }
    std::vector<uint32_t> groupIds()
    {
        std::vector<uint32_t> ids;
        // Sorted, so comparisons ignore the order in which the fake stores its groups.
        for (const FakeTrunk &t : f.fake.state().trunks)
            ids.push_back(t.aggId);
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    void setGroups(const std::vector<FakeTrunk> &groups)
    {
        f.fake.editState([&](FakeSwitchState &s) { s.trunks = groups; });
    }

private slots:
    void initTestCase()
    {
        QString why;
        if (!f.start(&why))
            QSKIP(qPrintable(why));
    }
    void init() { QVERIFY(f.reset()); }
    void cleanup() { ConfigDlgFixture::deleteWindows(); }

    void showsGroupsWithMemberNames()
    {
        // Port 99 is no port of the switch: it is left out of the names.
        setGroups({{1, {1, 2}}, {3, {4, 99, 5}}});
        QPointer<CConfigDlg> dlg = openTrunkPage();
        QVERIFY(dlg);
        // Group 3's member 99 is dropped from the names, leaving GE4 and GE5.
        QCOMPARE(rows(dlg), QStringList({"1|GE1,GE2", "3|GE4,GE5"}));
        QCOMPARE(deleteButton(dlg, 0)->toolTip(), QString("删除聚合组"));
        ConfigDlgFixture::saveScreenshot(dlg, "configdlg-trunk");
    }

    void noGroupsShowsTheNoDataRow()
    {
        QPointer<CConfigDlg> dlg = openTrunkPage();
        QVERIFY(dlg);
        // The single row is the no-data row, which rows() skips.
        QCOMPARE(table(dlg)->rowCount(), 1);
        QVERIFY(rows(dlg).isEmpty());
        MsgBoxAnswerer boxes;
        QTest::mouseClick(dlg->form()->trunk_delete_btn, Qt::LeftButton);
        QCOMPARE(boxes.boxes().size(), 1);
        QCOMPARE(boxes.boxes()[0].text, QString("请选择聚合组"));
    }

    // A new group never replaces one the switch has: it takes the lowest id no group holds.
    void newGroupTakesTheLowestFreeId_data()
    {
        QTest::addColumn<std::vector<uint32_t>>("existing");
        QTest::addColumn<int>("sent");
        QTest::newRow("none") << std::vector<uint32_t>{} << 1;
        // With groups 1 and 3, the lowest free id is 2; with only group 2, it is 1.
        QTest::newRow("1 and 3") << std::vector<uint32_t>{1, 3} << 2;
        QTest::newRow("1 and 2") << std::vector<uint32_t>{1, 2} << 3;
        QTest::newRow("2 only") << std::vector<uint32_t>{2} << 1;
    }
    void newGroupTakesTheLowestFreeId()
    {
        QFETCH(std::vector<uint32_t>, existing);
        QFETCH(int, sent);
        std::vector<FakeTrunk> groups;
        for (uint32_t id : existing)
            groups.push_back({id, {id * 2 - 1, id * 2}});  // group n holds ports 2n-1 and 2n
        setGroups(groups);
        QPointer<CConfigDlg> dlg = openTrunkPage();
        QVERIFY(dlg);
        f.fake.clearRequests();
        // The lambda runs against the CTrunkConfDlg that the add button opens.
        ConfigDlgFixture::inSubDialog<CTrunkConfDlg>(dlg->form()->trunk_add_btn, [&](CTrunkConfDlg *sub) {
            QCOMPARE(sub->findChild<QLabel *>("title_lbl")->text(), QString("添加"));
            // Checked in reverse order on purpose: the body must still list 7 before 8.
            choose(sub->findChild<MultiSelectComboBox *>("member_box"), {"GE8", "GE7"});
            QTest::mouseClick(sub->findChild<QToolButton *>("ok_btn"), Qt::LeftButton);
            QVERIFY(ConfigDlgFixture::waitIdle());
            // The dialog closes only when the switch accepts the group.
            QVERIFY(!sub->isVisible());
        });
        const auto adds = f.fake.requestsTo("Device/AddAgg");
        QCOMPARE(int(adds.size()), 1);
        // Members in the box's row order, not the order they were checked.
        QCOMPARE(ConfigDlgFixture::bodyOf(adds[0]), R"({"AggId":)" + std::to_string(sent) + R"(,"MemberPortList":[7,8]})");
        std::vector<uint32_t> expected = existing;
        expected.push_back(uint32_t(sent));
        std::sort(expected.begin(), expected.end());
        QCOMPARE(groupIds(), expected);
        // The groups that existed before must keep their members, so the add did not overwrite any
        // of them.
        for (const FakeTrunk &t : f.fake.state().trunks) {
            if (t.aggId != uint32_t(sent))
                QCOMPARE(t.members, (std::vector<uint32_t>{t.aggId * 2 - 1, t.aggId * 2}));
        }
        // The page reloads and shows the new group.
        QVERIFY(rows(dlg).contains(QString::number(sent) + "|GE7,GE8"));
    }

    void memberBoxOffersAggregablePortsInNameOrder()
    {
        f.fake.editState([](FakeSwitchState &s) {
            s.ports = FakeSwitchState::defaultPorts(11);
            // Index 2 is GE3, so after this only ten ports can be aggregated.
            s.ports[2].isBondSupport = 0;  // GE3
        });
        QPointer<CConfigDlg> dlg = openTrunkPage();
        QVERIFY(dlg);
        ConfigDlgFixture::inSubDialog<CTrunkConfDlg>(dlg->form()->trunk_add_btn, [&](CTrunkConfDlg *sub) {
            // The names are sorted as text, so GE10 and GE11 come before GE2, and GE3 is absent.
            QCOMPARE(entries(sub->findChild<MultiSelectComboBox *>("member_box")),
                     QStringList({"GE1", "GE10", "GE11", "GE2", "GE4", "GE5", "GE6", "GE7", "GE8", "GE9"}));
            QVERIFY(sub->findChild<MultiSelectComboBox *>("member_box")->selectedItems().isEmpty());
        });
        QVERIFY(f.fake.requestsTo("Device/AddAgg").empty());
    }

    // The switch refuses a group (no members, or a port already in a group): the operator is told and
    // keeps the dialog with the choice, to change it or cancel.
    void refusedGroupIsShownAndTheDialogStays_data()
    {
        QTest::addColumn<QStringList>("members");
        QTest::addColumn<QString>("body");
        // With group 1 present, the new group is given id 2; an empty choice is still sent, and
        // the fake refuses it without any scripted reply.
        QTest::newRow("no member") << QStringList() << QString(R"({"AggId":2,"MemberPortList":[]})");
        // GE2 already belongs to group 1, so the fake refuses the group.
        QTest::newRow("port of group 1") << QStringList({"GE2", "GE3"})
                                         << QString(R"({"AggId":2,"MemberPortList":[2,3]})");
    }
    void refusedGroupIsShownAndTheDialogStays()
    {
        QFETCH(QStringList, members);
        QFETCH(QString, body);
        setGroups({{1, {1, 2}}});
        QPointer<CConfigDlg> dlg = openTrunkPage();
        QVERIFY(dlg);
        ConfigDlgFixture::inSubDialog<CTrunkConfDlg>(dlg->form()->trunk_add_btn, [&](CTrunkConfDlg *sub) {
            auto *box = sub->findChild<MultiSelectComboBox *>("member_box");
            choose(box, members);
            QTest::mouseClick(sub->findChild<QToolButton *>("ok_btn"), Qt::LeftButton);
            QVERIFY(ConfigDlgFixture::waitIdle());
            QVERIFY(ConfigDlgFixture::toastShown());
            // The dialog stays the active modal window and keeps the operator's choice.
            QCOMPARE(QApplication::activeModalWidget(), sub);
            QCOMPARE(box->selectedItems(), members);
        });
        const auto adds = f.fake.requestsTo("Device/AddAgg");
        QCOMPARE(int(adds.size()), 1);
        QCOMPARE(ConfigDlgFixture::bodyOf(adds[0]), body.toStdString());
        // No group was added by either refusal.
        QCOMPARE(groupIds(), std::vector<uint32_t>{1});
    }

    void cancelledDialogReloadsAndClearsChecks()
    {
        setGroups({{1, {1, 2}}});
        QPointer<CConfigDlg> dlg = openTrunkPage();
        QVERIFY(dlg);
        // This check must be cleared by the reload that follows the cancel.
        QTest::mouseClick(checkBox(dlg, 0), Qt::LeftButton);
        f.fake.clearRequests();
        // The empty lambda leaves the dialog without pressing OK, which the case treats as a
        // cancel.
        ConfigDlgFixture::inSubDialog<CTrunkConfDlg>(dlg->form()->trunk_add_btn, [](CTrunkConfDlg *) {});
        QVERIFY(f.fake.requestsTo("Device/AddAgg").empty());
        // Closing the dialog triggers exactly one reload of the groups even though nothing was
        // added.
        QCOMPARE(f.fake.requestsTo("Device/AggInfo").size(), size_t(1));
        QVERIFY(!checkBox(dlg, 0)->isChecked());
    }

    // Checked groups go in one request, in the order they were checked, after a confirmation.
    void deleteCheckedGroups_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("refusal");
        QTest::newRow("confirmed") << int(QDialog::Accepted) << 0;
        QTest::newRow("cancelled") << int(QDialog::Rejected) << 0;
        QTest::newRow("refused") << int(QDialog::Accepted) << 60002;
    }
    void deleteCheckedGroups()
    {
        QFETCH(int, answer);
        QFETCH(int, refusal);
        setGroups({{1, {1, 2}}, {2, {3, 4}}, {3, {5, 6}}});
        QPointer<CConfigDlg> dlg = openTrunkPage();
        QVERIFY(dlg);
        // Row 2 (group 3) is checked before row 0 (group 1), so the body lists [3,1].
        QTest::mouseClick(checkBox(dlg, 2), Qt::LeftButton);
        QTest::mouseClick(checkBox(dlg, 0), Qt::LeftButton);
        if (refusal)
            f.fake.script("Device/DelAgg", FakeReply::withCode(refusal));
        // Answers the confirmation with the given result.
        MsgBoxAnswerer boxes(answer);
        QTest::mouseClick(dlg->form()->trunk_delete_btn, Qt::LeftButton);
        QVERIFY(ConfigDlgFixture::waitIdle());
        QCOMPARE(boxes.boxes().size(), 1);
        QCOMPARE(boxes.boxes()[0].type, 1);
        QCOMPARE(boxes.boxes()[0].text, QString("确定删除聚合组吗？"));
        const auto dels = f.fake.requestsTo("Device/DelAgg");
        if (answer != QDialog::Accepted) {
            QVERIFY(dels.empty());
            QCOMPARE(groupIds(), (std::vector<uint32_t>{1, 2, 3}));
            return;
        }
        QCOMPARE(int(dels.size()), 1);
        QCOMPARE(ConfigDlgFixture::bodyOf(dels[0]), std::string(R"({"AggList":[3,1]})"));
        if (refusal) {
            QVERIFY(ConfigDlgFixture::toastShown());
            // After a refusal the reload shows all three groups, still held by the switch.
            QCOMPARE(rows(dlg), QStringList({"1|GE1,GE2", "2|GE3,GE4", "3|GE5,GE6"}));
        } else {
            QCOMPARE(groupIds(), std::vector<uint32_t>{2});
            QCOMPARE(rows(dlg), QStringList({"2|GE3,GE4"}));
        }
    }

    // A row's button deletes its own group at once, without asking.
    void rowButtonDeletesItsOwnGroup_data()
    {
        QTest::addColumn<int>("refusal");
        QTest::newRow("done") << 0;
        QTest::newRow("refused") << 60002;
    }
    void rowButtonDeletesItsOwnGroup()
    {
        QFETCH(int, refusal);
        setGroups({{1, {1, 2}}, {4, {3, 4}}, {6, {5, 6}}});
        QPointer<CConfigDlg> dlg = openTrunkPage();
        QVERIFY(dlg);
        // This check must play no part: only the clicked row's group is sent.
        QTest::mouseClick(checkBox(dlg, 0), Qt::LeftButton);  // checked rows play no part
        if (refusal)
            f.fake.script("Device/DelAgg", FakeReply::withCode(refusal));
        MsgBoxAnswerer boxes;
        // Row 1 holds group 4, so the row's own id, not the row index, must be sent.
        QTest::mouseClick(deleteButton(dlg, 1), Qt::LeftButton);
        QVERIFY(ConfigDlgFixture::waitIdle());
        QVERIFY(boxes.boxes().isEmpty());
        const auto dels = f.fake.requestsTo("Device/DelAgg");
        QCOMPARE(int(dels.size()), 1);
        QCOMPARE(ConfigDlgFixture::bodyOf(dels[0]), std::string(R"({"AggList":[4]})"));
        if (refusal) {
            QVERIFY(ConfigDlgFixture::toastShown());
            QCOMPARE(rows(dlg), QStringList({"1|GE1,GE2", "4|GE3,GE4", "6|GE5,GE6"}));
        } else {
            QCOMPARE(groupIds(), (std::vector<uint32_t>{1, 6}));
            QCOMPARE(rows(dlg), QStringList({"1|GE1,GE2", "6|GE5,GE6"}));
        }
    }

    void headerFollowsTheRows()
    {
        setGroups({{1, {1, 2}}, {2, {3, 4}}});
        QPointer<CConfigDlg> dlg = openTrunkPage();
        QVERIFY(dlg);
        // The helper is found as a child of the table.
        auto *helper = table(dlg)->findChild<CTableHelper *>();
        QTest::mouseClick(checkBox(dlg, 0), Qt::LeftButton);
        // With one of the two rows checked, the header state is 0; it becomes 2 once both rows are
        // checked.
        QCOMPARE(helper->headerState(), 0);
        QTest::mouseClick(checkBox(dlg, 1), Qt::LeftButton);
        QCOMPARE(helper->headerState(), 2);
        // The keys are the group ids as text, in the order they were checked.
        QCOMPARE(helper->checkedKeys(), QStringList({"1", "2"}));
    }
};

QTEST_MAIN(TestConfigTrunk)
#include "tst_configtrunk.moc"
