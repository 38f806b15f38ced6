// The table helper: settings, the check column and its header, search after refills, the no-data row and
// rows found by key.
#include "common/checkboxheaderview.h"
#include "common/tablehelper.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QtTest>

void zarnInitResources();

namespace {

using Mode = CTableHelper::CheckColumn;
using Cell = CTableHelper::CheckCell;

struct Row
{
    QString name;
    QString ip;
};

const QList<Row> kSwitches = {
    {QStringLiteral("Core"), QStringLiteral("192.168.1.20")},
    {QStringLiteral("core-b"), QStringLiteral("192.168.10.5")},
    {QStringLiteral("Edge"), QStringLiteral("10.0.0.7")},
    {QStringLiteral("Lab"), QStringLiteral("172.16.1.1")},
};

// A table shaped like the device tables: check, name, ip.
struct Fixture
{
    explicit Fixture(Mode mode, Cell cell = Cell::Item)
    {
        table.setColumnCount(3);
        CTableHelper::Options o;
        o.check = mode;
        o.checkCell = cell;
        o.checkBoxName = QStringLiteral("checkSelect");
        o.keyColumn = 2;
        o.columnWidths = {80, 150, 180};
        helper = new CTableHelper(&table, o);
    }
    void fill(const QList<Row> &rows)
    {
        helper->fill(rows.size(), [&](int r) {
            helper->setText(r, 1, rows[r].name);
            helper->setText(r, 2, rows[r].ip);
        });
    }
    QStringList visibleKeys() const
    {
        QStringList keys;
        for (int r = 0; r < helper->dataRowCount(); ++r)
            if (!table.isRowHidden(r))
                keys << helper->rowKey(r);
        return keys;
    }
    QTableWidget table;
    CTableHelper *helper = nullptr;
};

} // namespace

class TestTableHelper : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { zarnInitResources(); }

    void settings()
    {
        Fixture f(Mode::TwoStatesAllRows);
        QCOMPARE(f.table.horizontalHeader(), f.helper->header());
        QCOMPARE(f.helper->header()->objectName(), QStringLiteral("m_checkFoundedView"));
        QCOMPARE(f.table.verticalHeader()->defaultSectionSize(), 40);
        QVERIFY(!f.table.verticalHeader()->isVisible());
        QCOMPARE(f.table.editTriggers(), QAbstractItemView::NoEditTriggers);
        QCOMPARE(f.table.selectionBehavior(), QAbstractItemView::SelectRows);
        QVERIFY(!f.table.showGrid());
        QVERIFY(!f.table.wordWrap());
        QCOMPARE(f.table.horizontalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
        QVERIFY(f.table.horizontalHeader()->stretchLastSection());
        QCOMPARE(f.table.columnWidth(1), 150);
        f.fill(kSwitches);
        QCOMPARE(f.table.rowCount(), 4);
        QCOMPARE(f.table.item(0, 2)->text(), QStringLiteral("192.168.1.20"));
        QVERIFY(!(f.table.item(0, 2)->flags() & Qt::ItemIsEditable));
        QCOMPARE(f.table.item(0, 0)->checkState(), Qt::Unchecked);
    }

    // Row boxes and the header's box kept in step, both ways, in each way a table can count.
    void checkColumn_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("cell");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QList<int>>("rowsChecked");   // clicked in this order
        QTest::addColumn<QList<int>>("rowsUnchecked"); // then these
        QTest::addColumn<int>("headerClick");          // then: -1 none, 0 uncheck, 2 check
        QTest::addColumn<int>("header");
        QTest::addColumn<QStringList>("keys");

        const QString ip0 = kSwitches[0].ip, ip1 = kSwitches[1].ip, ip2 = kSwitches[2].ip, ip3 = kSwitches[3].ip;
        const int two = int(Mode::TwoStatesAllRows), three = int(Mode::ThreeStatesVisibleRows);
        const int item = int(Cell::Item), widget = int(Cell::Widget);
        QTest::newRow("two: every row one by one checks the header")
            << two << item << QString() << QList<int>{2, 0, 3, 1} << QList<int>{} << -1 << 2
            << QStringList{ip2, ip0, ip3, ip1};
        QTest::newRow("two: unchecking one row unchecks the header")
            << two << widget << QString() << QList<int>{0, 1, 2, 3} << QList<int>{1} << -1 << 0
            << QStringList{ip0, ip2, ip3};
        QTest::newRow("two: some rows leave the header unchecked")
            << two << item << QString() << QList<int>{1} << QList<int>{} << -1 << 0 << QStringList{ip1};
        QTest::newRow("three: some rows give the partial state")
            << three << item << QString() << QList<int>{1} << QList<int>{} << -1 << 1 << QStringList{ip1};
        QTest::newRow("three: nothing checked is 0")
            << three << widget << QString() << QList<int>{1} << QList<int>{1} << -1 << 0 << QStringList{};
        QTest::newRow("three: every visible row checks the header")
            << three << widget << QStringLiteral("192.168.1") << QList<int>{0, 1} << QList<int>{} << -1 << 2
            << QStringList{ip0, ip1};
        QTest::newRow("two: header selects hidden rows too")
            << two << item << QStringLiteral("192.168.1") << QList<int>{} << QList<int>{} << 2 << 2
            << QStringList{ip0, ip1, ip2, ip3};
        QTest::newRow("three: header selects visible rows only")
            << three << widget << QStringLiteral("192.168.1") << QList<int>{} << QList<int>{} << 2 << 2
            << QStringList{ip0, ip1};
        QTest::newRow("two: header unchecks every row")
            << two << widget << QString() << QList<int>{0, 3} << QList<int>{} << 0 << 0 << QStringList{};
    }
    void checkColumn()
    {
        QFETCH(int, mode);
        QFETCH(int, cell);
        QFETCH(QString, search);
        QFETCH(QList<int>, rowsChecked);
        QFETCH(QList<int>, rowsUnchecked);
        QFETCH(int, headerClick);
        QFETCH(int, header);
        QFETCH(QStringList, keys);

        Fixture f{Mode(mode), Cell(cell)};
        f.fill(kSwitches);
        if (!search.isEmpty())
            f.helper->setSearchText(search);
        for (int r : rowsChecked)
            f.helper->setRowChecked(r, true);
        for (int r : rowsUnchecked)
            f.helper->setRowChecked(r, false);
        if (headerClick >= 0) {
            // As the header does on a click: it toggles itself, then tells its owner.
            f.helper->header()->m_checkState = headerClick;
            emit f.helper->header()->checkStatusChange(headerClick);
        }
        QCOMPARE(f.helper->headerState(), header);
        QCOMPARE(f.helper->checkedKeys(), keys);
        for (int r = 0; r < f.table.rowCount(); ++r)
            QCOMPARE(f.helper->isRowChecked(r), keys.contains(f.helper->rowKey(r)));
    }

    // The operator's own clicks reach the selection, for both kinds of check cell.
    void operatorClicks()
    {
        {
            Fixture f(Mode::ThreeStatesVisibleRows, Cell::Widget);
            f.fill(kSwitches);
            f.table.resize(600, 400);
            f.table.show();
            QVERIFY(QTest::qWaitForWindowExposed(&f.table));
            auto *box = f.table.cellWidget(1, 0)->findChild<QCheckBox *>(QStringLiteral("checkSelect"));
            QVERIFY(box);
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() / 2, box->height() / 2));
            QCOMPARE(f.helper->checkedKeys(), QStringList{kSwitches[1].ip});
            QCOMPARE(f.helper->headerState(), 1);
        }
        {
            Fixture f(Mode::TwoStatesAllRows, Cell::Item);
            f.fill(kSwitches);
            QSignalSpy changed(f.helper, &CTableHelper::checkedKeysChanged);
            // An item's box changed by the view (a click or the space key) comes as itemChanged.
            f.table.item(3, 0)->setCheckState(Qt::Checked);
            QCOMPARE(f.helper->checkedKeys(), QStringList{kSwitches[3].ip});
            QCOMPARE(changed.count(), 1);
        }
    }

    // Rows inserted and removed between fills: the other rows keep their boxes and checks, a box
    // whose row moved reports its own key, a removed checked row leaves the checked keys, and the
    // search and the header follow the new rows.
    void rowEdits()
    {
        Fixture f(Mode::ThreeStatesVisibleRows, Cell::Widget);
        f.fill(kSwitches);
        f.helper->setFieldFilters({{1, QStringLiteral("e")}}); // hides Lab
        f.helper->applySearch();
        auto box = [&](int row) { return f.table.cellWidget(row, 0)->findChild<QCheckBox *>(QStringLiteral("checkSelect")); };
        QCheckBox *edgeBox = box(2);
        f.helper->setRowChecked(0, true);
        f.helper->setRowChecked(2, true);
        QSignalSpy changed(f.helper, &CTableHelper::checkedKeysChanged);

        f.helper->removeRow(0);
        f.helper->insertRow(0);
        f.helper->setText(0, 1, QStringLiteral("Lee"));
        f.helper->setText(0, 2, QStringLiteral("10.1.1.1"));
        f.helper->insertRow(4);
        f.helper->setText(4, 1, QStringLiteral("Dee"));
        f.helper->setText(4, 2, QStringLiteral("10.2.2.2"));
        f.helper->endRowEdits();
        QCOMPARE(changed.count(), 0);
        QCOMPARE(f.helper->checkedKeys(), QStringList{kSwitches[2].ip});
        QCOMPARE(box(2), edgeBox);
        QVERIFY(edgeBox->isChecked());
        QVERIFY(!f.helper->isRowChecked(0));
        QCOMPARE(f.visibleKeys(), (QStringList{QStringLiteral("10.1.1.1"), kSwitches[1].ip, kSwitches[2].ip,
                                               QStringLiteral("10.2.2.2")}));
        QCOMPARE(f.helper->rowOf(QStringLiteral("10.2.2.2")), 4);
        QCOMPARE(f.helper->headerState(), 1);

        // The box of a row that moved (Core-b was row 1 before the edits, and is again) and of a new row.
        box(4)->click();
        box(1)->click();
        QCOMPARE(f.helper->checkedKeys(), (QStringList{kSwitches[2].ip, QStringLiteral("10.2.2.2"), kSwitches[1].ip}));
        box(0)->click();
        QCOMPARE(f.helper->headerState(), 2);
    }

    // A row that cannot be checked (VLAN 1 on the VLAN page) wherever it stands: the header's box
    // passes it by, and the header shows checked once every other row is.
    void uncheckableRow_data()
    {
        QTest::addColumn<int>("cell");
        QTest::addColumn<int>("locked");
        QTest::newRow("item, first row") << int(Cell::Item) << 0;
        QTest::newRow("widget, third row") << int(Cell::Widget) << 2;
    }
    void uncheckableRow()
    {
        QFETCH(int, cell);
        QFETCH(int, locked);
        Fixture f(Mode::TwoStatesAllRows, Cell(cell));
        f.fill(kSwitches);
        f.helper->setRowCheckable(locked, false);
        QVERIFY(!f.helper->isRowCheckable(locked));
        f.helper->setAllChecked(true);
        QCOMPARE(f.helper->checkedKeys().size(), kSwitches.size() - 1);
        QVERIFY(!f.helper->checkedKeys().contains(kSwitches[locked].ip));
        QVERIFY(!f.helper->isRowChecked(locked));
        QCOMPARE(f.helper->headerState(), 2);

        // One by one: the header follows the rows that can be checked.
        f.helper->setAllChecked(false);
        for (int r = 0; r < kSwitches.size(); ++r) {
            QCOMPARE(f.helper->headerState(), 0);
            if (r != locked)
                f.helper->setRowChecked(r, true);
        }
        QCOMPARE(f.helper->headerState(), 2);
        f.helper->setRowChecked(locked == 0 ? 1 : 0, false);
        QCOMPARE(f.helper->headerState(), 0);

        // Only the locked row left: the header's box selects nothing.
        f.fill({kSwitches[0]});
        f.helper->setRowCheckable(0, false);
        f.helper->setAllChecked(true);
        QVERIFY(f.helper->checkedKeys().isEmpty());
        QCOMPARE(f.helper->headerState(), 0);
    }

    // A refill empties the selection, puts the header to 0 and applies the search it shows again.
    void refillAppliesSearchAgain()
    {
        Fixture f(Mode::TwoStatesAllRows);
        QLineEdit line;
        f.helper->setLiveSearch(&line);
        f.fill(kSwitches);
        line.setText(QStringLiteral("core"));
        QCOMPARE(f.visibleKeys(), (QStringList{kSwitches[0].ip, kSwitches[1].ip}));
        f.helper->setAllChecked(true);
        QCOMPARE(f.helper->headerState(), 2);

        // The same switches in another order, and one more: row numbers no longer match the old ones.
        QList<Row> next = {kSwitches[3], kSwitches[2], kSwitches[1], {QStringLiteral("Core-2"), QStringLiteral("10.9.9.9")},
                           kSwitches[0]};
        f.fill(next);
        QCOMPARE(f.visibleKeys(), (QStringList{kSwitches[1].ip, QStringLiteral("10.9.9.9"), kSwitches[0].ip}));
        QVERIFY(f.helper->checkedKeys().isEmpty());
        QCOMPARE(f.helper->headerState(), 0);
        for (int r = 0; r < f.table.rowCount(); ++r)
            QVERIFY(!f.helper->isRowChecked(r));

        line.clear();
        QCOMPARE(f.visibleKeys().size(), 5);
    }

    void liveSearch_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("visible");
        QTest::newRow("part of an address") << QStringLiteral("168.1") << QStringList{kSwitches[0].ip, kSwitches[1].ip};
        QTest::newRow("case does not matter") << QStringLiteral("CORE") << QStringList{kSwitches[0].ip, kSwitches[1].ip};
        QTest::newRow("any column") << QStringLiteral("lab") << QStringList{kSwitches[3].ip};
        QTest::newRow("nothing matches") << QStringLiteral("zzz") << QStringList{};
        QTest::newRow("empty shows all") << QString()
                                         << QStringList{kSwitches[0].ip, kSwitches[1].ip, kSwitches[2].ip, kSwitches[3].ip};
    }
    void liveSearch()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, visible);
        Fixture f(Mode::TwoStatesAllRows);
        f.fill(kSwitches);
        f.helper->setSearchText(QStringLiteral("x"));
        f.helper->setSearchText(text);
        QCOMPARE(f.visibleKeys(), visible);
        QCOMPARE(f.helper->applySearch(), visible.size());
    }

    void fieldFilters_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QStringList>("visible");
        QTest::newRow("none") << QString() << QString()
                              << QStringList{kSwitches[0].ip, kSwitches[1].ip, kSwitches[2].ip, kSwitches[3].ip};
        QTest::newRow("name is case-sensitive") << QStringLiteral("Core") << QString() << QStringList{kSwitches[0].ip};
        QTest::newRow("address is a substring, not a subnet")
            << QString() << QStringLiteral("192.168.1") << QStringList{kSwitches[0].ip, kSwitches[1].ip};
        QTest::newRow("both must match") << QStringLiteral("core") << QStringLiteral("192.168.1")
                                         << QStringList{kSwitches[1].ip};
        QTest::newRow("no row") << QStringLiteral("Edge") << QStringLiteral("192") << QStringList{};
    }
    void fieldFilters()
    {
        QFETCH(QString, name);
        QFETCH(QString, ip);
        QFETCH(QStringList, visible);
        Fixture f(Mode::ThreeStatesVisibleRows, Cell::Widget);
        f.helper->setFieldFilters({{1, name}, {2, ip}});
        f.fill(kSwitches);
        QCOMPARE(f.visibleKeys(), visible);
        QCOMPARE(f.helper->applySearch(), visible.size());
    }

    void noDataRow_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("height");
        QTest::newRow("light") << false << 210;
        QTest::newRow("dark") << true << 200;
    }
    void noDataRow()
    {
        QFETCH(bool, dark);
        QFETCH(int, height);
        Fixture f(Mode::ThreeStatesVisibleRows);
        // The table's own look, which the no-data row borrows only while it shows.
        const QString ownStyle = QStringLiteral("QTableWidget{background-color: #102030;}");
        f.table.setStyleSheet(ownStyle);
        f.table.setFocusPolicy(Qt::StrongFocus);
        f.fill(kSwitches);
        f.helper->setRowChecked(0, true);
        // Shown twice in a row, as a page with nothing twice does: the table's own look is kept once.
        f.helper->showNoData(CTableHelper::lightNoData());
        f.helper->showNoData(dark ? CTableHelper::darkNoData() : CTableHelper::lightNoData());
        QVERIFY(f.helper->showsNoData());
        QCOMPARE(f.table.rowCount(), 1);
        QCOMPARE(f.helper->dataRowCount(), 0);
        QCOMPARE(f.table.rowHeight(0), height);
        QCOMPARE(f.table.columnSpan(0, 0), 3);
        QVERIFY(!f.table.isRowHidden(0));
        auto *text = f.table.cellWidget(0, 0)->findChild<QLabel *>(QStringLiteral("nodata_lbl"));
        QVERIFY(text);
        QCOMPARE(text->text(), QStringLiteral("暂无数据"));
        QVERIFY(f.table.styleSheet().contains(dark ? QStringLiteral("#1C222E") : QStringLiteral("transparent")));
        QCOMPARE(f.table.focusPolicy(), Qt::NoFocus);
        QVERIFY(f.helper->checkedKeys().isEmpty());
        QCOMPARE(f.helper->headerState(), 0);
        QCOMPARE(f.helper->rowOf(kSwitches[0].ip), -1);

        // The header's box over the no-data row selects nothing and stays unchecked.
        f.helper->header()->m_checkState = 2;
        emit f.helper->header()->checkStatusChange(2);
        QCOMPARE(f.helper->headerState(), 0);
        QVERIFY(f.helper->checkedKeys().isEmpty());

        // Neither field filters nor a live search hide the no-data row: it is no row of data, and a
        // table that hid it would show nothing at all.
        f.helper->setFieldFilters({{1, QStringLiteral("x")}});
        QCOMPARE(f.helper->applySearch(), 0);
        QVERIFY(!f.table.isRowHidden(0));
        f.helper->setSearchText(QStringLiteral("x"));
        QVERIFY(!f.table.isRowHidden(0));
        QVERIFY(f.helper->showsNoData());

        // The next fill leaves the no-data state: normal rows at the normal height.
        f.helper->setSearchText(QString());
        f.fill(kSwitches);
        QVERIFY(!f.helper->showsNoData());
        QCOMPARE(f.table.rowHeight(0), 40);
        QCOMPARE(f.table.columnSpan(0, 0), 1);
        // ...and the table's own style sheet and focus, so its rows look and take the keyboard as before.
        QCOMPARE(f.table.styleSheet(), ownStyle);
        QCOMPARE(f.table.focusPolicy(), Qt::StrongFocus);
    }

    // Over kept rows: the rows stay, hidden, with their keys and cells; the no-data row after them is
    // no data row, and nothing selects a hidden row meanwhile. A search that finds a row again takes it
    // away and gives the table its own look back.
    void noDataRowOverKeptRows_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("live");
        QTest::newRow("device table: fields, three states") << int(Mode::ThreeStatesVisibleRows) << false;
        QTest::newRow("live search, two states") << int(Mode::TwoStatesAllRows) << true;
    }
    void noDataRowOverKeptRows()
    {
        QFETCH(int, mode);
        QFETCH(bool, live);
        Fixture f(Mode(mode), Cell::Widget);
        f.table.setStyleSheet(QStringLiteral("QTableWidget{color: #123456;}"));
        f.table.setFocusPolicy(Qt::StrongFocus);
        auto search = [&](const QString &text) {
            if (live)
                f.helper->setSearchText(text);
            else
                f.helper->setFieldFilters({{1, text}});
            return f.helper->applySearch();
        };
        f.fill(kSwitches);
        f.helper->setRowChecked(1, true);
        QCOMPARE(search(QStringLiteral("nothing")), 0);
        f.helper->showNoDataOverRows(CTableHelper::lightNoData());
        QVERIFY(f.helper->showsNoData());
        QCOMPARE(f.helper->dataRowCount(), 4);
        QCOMPARE(f.table.rowCount(), 5);
        for (int r = 0; r < 4; ++r)
            QVERIFY(f.table.isRowHidden(r));
        QVERIFY(!f.table.isRowHidden(4));
        QCOMPARE(f.table.rowHeight(4), 210);
        QCOMPARE(f.table.columnSpan(4, 0), 3);
        QVERIFY(f.table.cellWidget(4, 0)->findChild<QLabel *>(QStringLiteral("nodata_lbl")));
        QCOMPARE(f.table.focusPolicy(), Qt::NoFocus);
        QCOMPARE(f.helper->rowKey(2), kSwitches[2].ip);
        QCOMPARE(f.helper->rowKey(4), QString());
        QCOMPARE(f.helper->rowOf(kSwitches[3].ip), 3);
        QVERIFY(f.helper->checkedKeys().isEmpty());
        QVERIFY(!f.helper->isRowChecked(1));
        QCOMPARE(f.helper->headerState(), 0);

        // Nothing selects the hidden rows; the same search again leaves the no-data row in place.
        f.helper->header()->m_checkState = 2;
        emit f.helper->header()->checkStatusChange(2);
        QCOMPARE(f.helper->headerState(), 0);
        QVERIFY(f.helper->checkedKeys().isEmpty());
        f.helper->setRowChecked(0, true);
        QVERIFY(f.helper->checkedKeys().isEmpty());
        QCOMPARE(search(QStringLiteral("nothing")), 0);
        QVERIFY(f.helper->showsNoData());
        QVERIFY(!f.table.isRowHidden(4));

        QCOMPARE(search(QStringLiteral("Edge")), 1);
        QVERIFY(!f.helper->showsNoData());
        QCOMPARE(f.table.rowCount(), 4);
        QCOMPARE(f.visibleKeys(), QStringList{kSwitches[2].ip});
        QCOMPARE(f.table.rowHeight(2), 40);
        QCOMPARE(f.table.styleSheet(), QStringLiteral("QTableWidget{color: #123456;}"));
        QCOMPARE(f.table.focusPolicy(), Qt::StrongFocus);
        f.helper->setRowChecked(2, true);
        QCOMPARE(f.helper->checkedKeys(), QStringList{kSwitches[2].ip});

        // A fill ends it as well.
        QCOMPARE(search(QStringLiteral("nothing")), 0);
        f.helper->showNoDataOverRows(CTableHelper::lightNoData());
        search(QString());
        f.fill(kSwitches);
        QVERIFY(!f.helper->showsNoData());
        QCOMPARE(f.table.rowCount(), 4);
    }

    void rowFoundByKey()
    {
        Fixture f(Mode::TwoStatesAllRows);
        f.fill(kSwitches);
        const QString key = kSwitches[2].ip;
        QCOMPARE(f.helper->rowOf(key), 2);
        // A refill during a wait moves the switch to another row, or removes it.
        f.fill({kSwitches[3], kSwitches[2]});
        QCOMPARE(f.helper->rowOf(key), 1);
        f.fill({kSwitches[3]});
        QCOMPARE(f.helper->rowOf(key), -1);
        QCOMPARE(f.helper->rowOf(QString()), -1);

        // A key of the row's own (a port id behind a port name).
        f.helper->fill(2, [&](int r) {
            f.helper->setText(r, 2, QStringLiteral("GE%1").arg(r + 1));
            f.helper->setRowKey(r, QString::number(r + 101));
        });
        QCOMPARE(f.helper->rowOf(QStringLiteral("102")), 1);
        f.helper->setAllChecked(true);
        QCOMPARE(f.helper->checkedKeys(), (QStringList{QStringLiteral("101"), QStringLiteral("102")}));

        // A page that rewrites a key cell after the fill is still found.
        f.table.item(0, 2)->setData(Qt::UserRole + 1, QStringLiteral("777"));
        QCOMPARE(f.helper->rowOf(QStringLiteral("777")), 0);
        QCOMPARE(f.helper->rowOf(QStringLiteral("101")), -1);
        // A key looked up in vain is found once a change brings it, whoever makes the change.
        QCOMPARE(f.helper->rowOf(QStringLiteral("888")), -1);
        f.table.item(1, 2)->setData(Qt::UserRole + 1, QStringLiteral("888"));
        QCOMPARE(f.helper->rowOf(QStringLiteral("888")), 1);
        f.table.removeRow(0);
        QCOMPARE(f.helper->rowOf(QStringLiteral("888")), 0);
        QCOMPARE(f.helper->rowOf(QStringLiteral("777")), -1);
    }
};

QTEST_MAIN(TestTableHelper)
#include "tst_tablehelper.moc"
