// The mirror page and its dialog against the stateful fake switch: the group as the switch holds it,
// the one-group limit, adding (the dialog's lists, checks and request), and deleting with its answers.
#include "configdlgfixture.h"

#include "common/multiselectcombobox.h"
#include "swconfig/mirrorconfdlg.h"
#include "ui_sysconfdialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QTableWidget>
#include <QToolButton>

#include <boost/json.hpp>

// Registers std::vector<uint32_t> with Qt's meta-type system so the src and observe data columns
// can carry port id lists through QTest::addColumn and QFETCH.
Q_DECLARE_METATYPE(std::vector<uint32_t>)

namespace {

// Returns the body of the latest request the fake recorded to path, parsed and serialized again by
// boost::json so the comparison is on its compact form and not on the sender's spacing; with no
// request to that path it returns an empty string.
std::string lastBody(const FakeSwitch &fake, const std::string &path)
{
    const auto sets = fake.requestsTo(path);
    return sets.empty() ? std::string() : boost::json::serialize(boost::json::parse(sets.back().body));
}

// Writes one mirror group into the fake switch's state (source ids, observe ids and direction
// number, in the order given); tests call it inside editState before opening the page.
void mirrorGroup(FakeSwitchState &s, std::vector<uint32_t> src, std::vector<uint32_t> observe, uint32_t direction)
{
    s.mirrorSrc = std::move(src);
    s.mirrorObserve = std::move(observe);
    s.mirrorDirection = direction;
}

// Checks the entries of a multi-choice box as the operator ticks them in its list.
void tick(MultiSelectComboBox *box, const QStringList &names)
{
    // Starts at list row 1, so row 0 is never ticked. Ticks follow the list's row order, not the
    // order of names: tick(box, {"A3", "P9"}) clicks P9 first when P9 is listed first. Clicking
    // goes through the checkbox as a user's tick would.
    for (int row = 1; row < box->m_listWidget->count(); ++row) {
        auto *entry = qobject_cast<QCheckBox *>(box->m_listWidget->itemWidget(box->m_listWidget->item(row)));
        if (entry && names.contains(entry->text()))
            entry->click();
    }
}

// Collects every entry text of a combo box in index order, so a whole list can be compared at
// once.
QStringList items(QComboBox *box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

} // namespace

// Each case resets the fake switch in init, opens a configuration window on the mirror page
// through the fixture, and cleanup deletes the windows it left.
class TestConfigMirror : public QObject
{
    Q_OBJECT
    ConfigDlgFixture f;

    CConfigDlg *openMirrorPage() { return f.openPage(PAGE_MIRROR); }
    static QTableWidget *table(CConfigDlg *dlg) { return dlg->findChild<QTableWidget *>("m_mirrorTable"); }
    // Flattens each data row into "sources|direction|observe" from the first three columns,
    // skipping the placeholder row; a cell without an item becomes an empty field, so "|入方向|GE5"
    // means no source name was shown.
    static QStringList rows(CConfigDlg *dlg)
    {
        QStringList out;
        QTableWidget *t = table(dlg);
        for (int r = 0; r < t->rowCount(); ++r) {
            if (isNoDataRow(t, r))
                continue;
            QStringList cells;
            for (int c = 0; c < 3; ++c)
                cells << (t->item(r, c) ? t->item(r, c)->text() : QString());
            out << cells.join('|');
        }
        return out;
    }
    // A row is the placeholder only when its column-0 cell widget is named nodata_holder; a row
    // with no cell widget there counts as data.
    static bool isNoDataRow(QTableWidget *t, int r)
    {
        const QWidget *cell = t->cellWidget(r, 0);
        return cell && cell->objectName() == QLatin1String("nodata_holder");
    }
    // The page says it holds no group, rather than showing a blank table.
    static bool showsNoData(CConfigDlg *dlg)
    {
        QTableWidget *t = table(dlg);
        // True only for exactly one row that is the placeholder and not hidden; a hidden
        // placeholder or any extra row gives false.
        return t->rowCount() == 1 && isNoDataRow(t, 0) && !t->isRowHidden(0);
    }
    // Turns each captured message box into "title/text", in the order the boxes appeared.
    static QStringList texts(const MsgBoxAnswerer &boxes)
    {
        QStringList out;
        for (const MsgBoxAnswerer::Box &b : boxes.boxes())
            out << b.title + "/" + b.text;
        return out;
    }

private slots:
    void initTestCase()
    {
        QString why;
        // Without a running fixture every case is skipped, with the fixture's reason as the
        // message.
        if (!f.start(&why))
            QSKIP(qPrintable(why));
    }
    void init() { QVERIFY(f.reset()); }
    void cleanup() { ConfigDlgFixture::deleteWindows(); }

    void showsTheGroup()
    {
        // Sources 3 then 1, direction 1: the expected row keeps the switch's order, "GE3,GE1", so
        // the page does not sort source ids.
        f.fake.editState([](FakeSwitchState &s) { mirrorGroup(s, {3, 1}, {5}, 1); });
        QPointer<CConfigDlg> dlg = openMirrorPage();
        QVERIFY(dlg);
        QCOMPARE(rows(dlg), QStringList({"GE3,GE1|入方向|GE5"}));
        // Column 3 holds the row's action widget; its button named edit_btn carries the delete
        // tooltip.
        auto *del = table(dlg)->cellWidget(0, 3)->findChild<QToolButton *>("edit_btn");
        QVERIFY(del);
        QCOMPARE(del->toolTip(), QString("删除镜像组"));
        ConfigDlgFixture::saveScreenshot(dlg, "configdlg-mirror");
    }

    // What the row shows of a group the switch holds.
    void groupRow_data()
    {
        QTest::addColumn<std::vector<uint32_t>>("src");
        QTest::addColumn<std::vector<uint32_t>>("observe");
        QTest::addColumn<int>("direction");
        QTest::addColumn<QStringList>("shown");
        // A group with no sources gives no data row at all; groupRow ties an empty expected list
        // to the page showing its placeholder.
        QTest::newRow("no sources, an observe port") << std::vector<uint32_t>{} << std::vector<uint32_t>{5} << 0
                                                     << QStringList();
        QTest::newRow("both directions") << std::vector<uint32_t>{2} << std::vector<uint32_t>{8} << 0
                                         << QStringList{"GE2|双向|GE8"};
        QTest::newRow("egress") << std::vector<uint32_t>{2, 4} << std::vector<uint32_t>{1} << 2
                                << QStringList{"GE2,GE4|出方向|GE1"};
        // Id 99 matches no port of the fake: the page drops it and keeps the known source.
        QTest::newRow("unknown source left out") << std::vector<uint32_t>{99, 2} << std::vector<uint32_t>{5} << 1
                                                 << QStringList{"GE2|入方向|GE5"};
        QTest::newRow("no source known") << std::vector<uint32_t>{99} << std::vector<uint32_t>{5} << 1
                                         << QStringList{"|入方向|GE5"};
        QTest::newRow("unknown observe port") << std::vector<uint32_t>{2} << std::vector<uint32_t>{42} << 1
                                              << QStringList{"GE2|入方向|"};
        // A direction number with no label is shown as the number itself.
        QTest::newRow("direction the page does not know") << std::vector<uint32_t>{2} << std::vector<uint32_t>{5}
                                                          << 7 << QStringList{"GE2|7|GE5"};
    }
    void groupRow()
    {
        QFETCH(std::vector<uint32_t>, src);
        QFETCH(std::vector<uint32_t>, observe);
        QFETCH(int, direction);
        QFETCH(QStringList, shown);
        // The data column is int, so direction is cast to uint32_t for the fake's state.
        f.fake.editState([&](FakeSwitchState &s) { mirrorGroup(s, src, observe, uint32_t(direction)); });
        QPointer<CConfigDlg> dlg = openMirrorPage();
        QVERIFY(dlg);
        QCOMPARE(rows(dlg), shown);
        QCOMPARE(showsNoData(dlg), shown.isEmpty());
    }

    void oneGroupAtMost()
    {
        // With one group present the add button only warns: no CMirrorConfDlg becomes modal and
        // the table keeps its row.
        f.fake.editState([](FakeSwitchState &s) { mirrorGroup(s, {1}, {2}, 0); });
        QPointer<CConfigDlg> dlg = openMirrorPage();
        QVERIFY(dlg);
        // Created before the click so it captures the box the click raises; texts(boxes) reads it
        // afterwards.
        MsgBoxAnswerer boxes;
        QTest::mouseClick(dlg->form()->mirror_add_btn, Qt::LeftButton);
        QCOMPARE(texts(boxes), QStringList({"警告/无法添加镜像组，镜像组最大数量1个！"}));
        QVERIFY(!qobject_cast<CMirrorConfDlg *>(QApplication::activeModalWidget()));
        QCOMPARE(rows(dlg), QStringList({"GE1|双向|GE2"}));
    }

    // Adding: the dialog lists the ports by id, sends the ticked sources in list order, and the page
    // shows the group the switch then holds. A group without sources does not count as one.
    void addRoundTrip()
    {
        f.fake.editState([](FakeSwitchState &s) {
            // No sources with observe port 5 counts as no group, so adding is allowed; the
            // placeholder check below confirms it.
            mirrorGroup(s, {}, {5}, 0);
            // Names out of id order: the lists follow the ids.
            s.ports[0].name = "P9";
            s.ports[1].name = "P10";
            s.ports[2].name = "A3";
        });
        QPointer<CConfigDlg> dlg = openMirrorPage();
        QVERIFY(dlg);
        QVERIFY(showsNoData(dlg));
        // Clears the load requests so lastBody sees only what the dialog sends.
        f.fake.clearRequests();
        ConfigDlgFixture::inSubDialog<CMirrorConfDlg>(dlg->form()->mirror_add_btn, [&](CMirrorConfDlg *sub) {
            QCOMPARE(sub->findChild<QLabel *>("title_lbl")->text(), QString("添加镜像"));
            QCOMPARE(sub->height(), 260);
            auto *dest = sub->findChild<QComboBox *>("dest_combobox");
            auto *source = sub->findChild<MultiSelectComboBox *>("source_combobox");
            auto *direction = sub->findChild<QComboBox *>("direction_combobox");
            const QStringList byId = {"P9", "P10", "A3", "GE4", "GE5", "GE6", "GE7", "GE8"};
            QCOMPARE(items(dest), byId);
            QCOMPARE(dest->currentText(), QString("P9"));
            QCOMPARE(items(direction), QStringList({"双向", "入方向", "出方向"}));
            QVERIFY(source->selectedItems().isEmpty());
            // P9 is ticked before A3 because it is listed first, so the body carries SrcPortIdList
            // [1,3] and the row shows "P9,A3".
            tick(source, {"A3", "P9"});
            dest->setCurrentText("GE5");
            // Index 2 is the third direction entry and is sent as Direction 2.
            direction->setCurrentIndex(2);
            QTest::mouseClick(sub->findChild<QToolButton *>("ok_btn"), Qt::LeftButton);
            // Lets the add request and the page's reload finish before the dialog's callback
            // returns.
            QVERIFY(ConfigDlgFixture::waitIdle());
        });
        QCOMPARE(lastBody(f.fake, "Device/AddMirror"), std::string(R"({"SrcPortIdList":[1,3],"ObservePortIdList":[5],"Direction":2})"));
        // The page reloads and shows the group the switch now holds, with GE5 as its observe port.
        QCOMPARE(rows(dlg), QStringList({"P9,A3|出方向|GE5"}));
    }

    // The dialog's refusals: nothing is sent and it stays open.
    void dialogRefuses_data()
    {
        QTest::addColumn<QStringList>("sources");
        QTest::addColumn<QString>("dest");
        QTest::addColumn<QString>("box");
        QTest::newRow("no source") << QStringList() << "GE2" << "警告/请选择镜像源端口";
        // GE2 is both a ticked source and the destination, which the dialog refuses.
        QTest::newRow("destination among the sources") << QStringList{"GE1", "GE2"} << "GE2"
                                                       << "警告/源端口、镜像端口不可重复";
    }
    void dialogRefuses()
    {
        QFETCH(QStringList, sources);
        QFETCH(QString, dest);
        QFETCH(QString, box);
        QPointer<CConfigDlg> dlg = openMirrorPage();
        QVERIFY(dlg);
        MsgBoxAnswerer boxes;
        ConfigDlgFixture::inSubDialog<CMirrorConfDlg>(dlg->form()->mirror_add_btn, [&](CMirrorConfDlg *sub) {
            tick(sub->findChild<MultiSelectComboBox *>("source_combobox"), sources);
            sub->findChild<QComboBox *>("dest_combobox")->setCurrentText(dest);
            QTest::mouseClick(sub->findChild<QToolButton *>("ok_btn"), Qt::LeftButton);
            QCOMPARE(texts(boxes), QStringList{box});
            // After OK the dialog is still the active modal widget, so it stayed open.
            QCOMPARE(QApplication::activeModalWidget(), sub);
        });
        QVERIFY(f.fake.requestsTo("Device/AddMirror").empty());
        // The fake's state still has no sources: no group was created.
        QVERIFY(f.fake.state().mirrorSrc.empty());
    }

    // A refused set is shown; the dialog closes and the page shows what the switch holds.
    void dialogFailureShown()
    {
        QPointer<CConfigDlg> dlg = openMirrorPage();
        QVERIFY(dlg);
        // AddMirror is scripted to reply with code 60002 instead of applying the group.
        f.fake.script("Device/AddMirror", FakeReply::withCode(60002));
        ConfigDlgFixture::inSubDialog<CMirrorConfDlg>(dlg->form()->mirror_add_btn, [&](CMirrorConfDlg *sub) {
            tick(sub->findChild<MultiSelectComboBox *>("source_combobox"), {"GE2"});
            QTest::mouseClick(sub->findChild<QToolButton *>("ok_btn"), Qt::LeftButton);
            QVERIFY(ConfigDlgFixture::waitIdle());
            // The failure toast is already shown while the dialog's callback is still running.
            QVERIFY(ConfigDlgFixture::toastShown());
        });
        // The page shows no data, matching the switch, which still holds no sources.
        QVERIFY(showsNoData(dlg));
        QVERIFY(f.fake.state().mirrorSrc.empty());
    }

    // A group handed to the dialog is checked in it: its sources and its destination.
    void dialogPresetFromAGroup()
    {
        // Builds the name-to-port map the dialog's constructor takes, one PORT_INFO_S per fake
        // port, keyed by port name.
        std::map<QString, PORT_INFO_S> map;
        for (const FakePort &p : f.fake.state().ports) {
            PORT_INFO_S info;
            info.PortId = int32_t(p.id);
            info.PortName = p.name;
            map[QString::fromStdString(p.name)] = info;
        }
        SW_MIRROR_INFO_S group;
        // Ids 4, 2 and 77: the selected items come back as GE2, GE4, in list order, and id 77,
        // which has no port, is dropped.
        group.SrcPortIdList = {4, 2, 77};
        group.ObservePortIdList = {6};
        group.Direction = 2;
        // Built directly without being shown, and deleted by hand at the end since it has no
        // parent.
        auto *sub = new CMirrorConfDlg(QString::fromStdString(f.ip), group, map);
        QCOMPARE(sub->findChild<MultiSelectComboBox *>("source_combobox")->selectedItems(), QStringList({"GE2", "GE4"}));
        QCOMPARE(sub->findChild<QComboBox *>("dest_combobox")->currentText(), QString("GE6"));
        // For this group's direction 2 the check expects index 0 in the direction box.
        QCOMPARE(sub->findChild<QComboBox *>("direction_combobox")->currentIndex(), 0);
        delete sub;
    }

    // Deleting, from the toolbar or the row: each answer and what the page shows afterwards.
    void deleteGroup_data()
    {
        // group: the fake holds a group; fromRow: the row's button instead of the toolbar's;
        // confirm: the answer given to the question; refused: DelMirror is scripted to fail; sent:
        // a DelMirror request is expected.
        QTest::addColumn<bool>("group");
        QTest::addColumn<bool>("fromRow");
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<int>("rowsAfter");
        const QString ask = "警告/确定删除端口镜像组吗？";
        // Without a group the page warns and asks nothing, so the confirm answer plays no part.
        QTest::newRow("no group") << false << false << true << false << QStringList{"警告/没有可删除的镜像组"} << false
                                  << 0;
        QTest::newRow("cancelled") << true << false << false << false << QStringList{ask} << false << 1;
        QTest::newRow("deleted") << true << false << true << false << QStringList{ask, "警告/删除端口镜像组成功"} << true
                                 << 0;
        QTest::newRow("deleted from the row") << true << true << true << false
                                              << QStringList{ask, "警告/删除端口镜像组成功"} << true << 0;
        QTest::newRow("refused") << true << false << true << true << QStringList{ask, "警告/删除端口镜像组失败"} << true
                                 << 1;
    }
    void deleteGroup()
    {
        QFETCH(bool, group);
        QFETCH(bool, fromRow);
        QFETCH(bool, confirm);
        QFETCH(bool, refused);
        QFETCH(QStringList, boxes);
        QFETCH(bool, sent);
        QFETCH(int, rowsAfter);
        if (group)
            f.fake.editState([](FakeSwitchState &s) { mirrorGroup(s, {1, 2}, {3}, 0); });
        QPointer<CConfigDlg> dlg = openMirrorPage();
        QVERIFY(dlg);
        if (refused)
            f.fake.script("Device/DelMirror", FakeReply::withCode(60002));
        f.fake.clearRequests();
        // Every box raised while the answerer lives gets this answer, Accepted for confirm and
        // Rejected otherwise.
        MsgBoxAnswerer answers(confirm ? QDialog::Accepted : QDialog::Rejected);
        // fromRow is true only with a group present, so cellWidget(0, 3) is always a data row's
        // action widget, never the placeholder.
        QToolButton *button = fromRow ? table(dlg)->cellWidget(0, 3)->findChild<QToolButton *>("edit_btn")
                                      : dlg->form()->mirror_delete_btn;
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(ConfigDlgFixture::waitIdle());
        QCOMPARE(texts(answers), boxes);
        QCOMPARE(f.fake.requestsTo("Device/DelMirror").size(), size_t(sent ? 1 : 0));
        // The earlier clearRequests drops the page's first load, so a MirrorInfo request here is
        // the reload that follows a sent delete.
        QCOMPARE(f.fake.requestsTo("Device/MirrorInfo").size(), size_t(sent ? 1 : 0));  // reloaded after a request
        QCOMPARE(rows(dlg).size(), rowsAfter);
        QCOMPARE(showsNoData(dlg), rowsAfter == 0);
        // A refused or cancelled delete leaves both sources in the fake; a done or impossible one
        // leaves none.
        QCOMPARE(int(f.fake.state().mirrorSrc.size()), rowsAfter ? 2 : 0);
    }
};

// QTEST_MAIN supplies main; the moc include is needed because the Q_OBJECT class is declared in
// this .cpp.
QTEST_MAIN(TestConfigMirror)
#include "tst_configmirror.moc"
