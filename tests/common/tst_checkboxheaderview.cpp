// The select-all table header: its check section, its other sections and its two colour schemes.
#include "common/checkboxheaderview.h"

#include <QSignalSpy>
#include <QTableWidget>
#include <QtTest>

namespace {

// A shown three-column table carrying the header, as the owning pages build it.
struct HeaderTable
{
    // The style point picks the colour scheme: in colourScheme's rows (0, 0) gives the dark fill
    // and (15, 5) or (2, 5) the light one. The check box is 20 x 20 in section 0, and exposed
    // records whether the window appeared, which every test checks before clicking or grabbing.
    explicit HeaderTable(QPoint style = QPoint(15, 5))
    {
        header = new CheckBoxHeaderView(0, style, QSize(20, 20), Qt::Horizontal, &table);
        table.setHorizontalHeader(header);
        table.setColumnCount(3);
        table.setHorizontalHeaderLabels({QString(), QStringLiteral("Port"), QStringLiteral("State")});
        table.setColumnWidth(0, 60);
        table.setColumnWidth(1, 120);
        table.setColumnWidth(2, 120);
        // clickSection presses at y 25 and lowHeaderKeepsTheBoxWhole shrinks from here, so both
        // rely on this 50-pixel height.
        header->setFixedHeight(50);
        table.resize(400, 200);
        table.show();
        exposed = QTest::qWaitForWindowExposed(&table);
    }
    void clickSection(int section)
    {
        // Clicks the middle of the section. With widths 60, 120 and 120, section 1 starts at 60 in
        // the viewport, so x = 60 + 120 / 2 = 120.
        const int x = header->sectionViewportPosition(section) + header->sectionSize(section) / 2;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, 25));
    }
    QImage boxImage()
    {
        // The box sits at (16, 15) and is 20 pixels square, so it spans 16..35 by 15..34, inside
        // this 32-pixel square starting at (10, 10).
        return header->grab(QRect(10, 10, 32, 32)).toImage();
    }

    QTableWidget table;
    CheckBoxHeaderView *header = nullptr;
    bool exposed = false;
};

} // namespace

// The emitted column holds a QList<int>, which QTest can store only as a declared metatype.
Q_DECLARE_METATYPE(QList<int>)

void zarnInitResources();

class TestCheckBoxHeaderView : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { zarnInitResources(); }

    void checkSectionCycles_data()
    {
        QTest::addColumn<int>("initial");
        QTest::addColumn<QList<int>>("emitted");
        // Each click on the check section emits the next state. Unchecked goes 0 → 2 → 0 → 2, and
        // checked goes 2 → 0 → 2, so a click never yields 1: partly checked (1) always moves to
        // checked.
        QTest::newRow("unchecked") << 0 << QList<int>{2, 0, 2};
        QTest::newRow("partly checked becomes checked") << 1 << QList<int>{2, 0};
        QTest::newRow("checked") << 2 << QList<int>{0, 2};
    }
    void checkSectionCycles()
    {
        QFETCH(int, initial);
        QFETCH(QList<int>, emitted);
        HeaderTable t;
        QVERIFY(t.exposed);
        // The state is written straight into the field, as the owning pages do, so the cycle
        // starts from it.
        t.header->m_checkState = initial;
        QSignalSpy states(t.header, &CheckBoxHeaderView::checkStatusChange);
        QSignalSpy clicked(t.header, &QHeaderView::sectionClicked);

        // Owners connect slots taking bool through a functor.
        QList<bool> received;
        connect(t.header, &CheckBoxHeaderView::checkStatusChange, this,
                [&received](int state) { received << (state != 0); });

        for (int expected : emitted) {
            t.clickSection(0);
            QCOMPARE(states.takeFirst().at(0).toInt(), expected);
            QCOMPARE(t.header->m_checkState, expected);
            // The functor turns the int into a bool, so 2 arrives as true and 0 as false.
            QCOMPARE(received.takeFirst(), expected == 2);
        }
        QVERIFY(states.isEmpty());
        // A click on the check section only changes the state: sectionClicked never fires for it.
        QCOMPARE(clicked.count(), 0);
    }

    void otherSectionEmitsSectionClickedOnce_data()
    {
        QTest::addColumn<int>("section");
        QTest::newRow("port") << 1;
        QTest::newRow("state") << 2;
    }
    void otherSectionEmitsSectionClickedOnce()
    {
        QFETCH(int, section);
        HeaderTable t;
        QVERIFY(t.exposed);
        // A partly checked state is set so the test can see that a click elsewhere leaves the
        // value and the signal alone.
        t.header->m_checkState = 1;
        QSignalSpy states(t.header, &CheckBoxHeaderView::checkStatusChange);
        QSignalSpy clicked(t.header, &QHeaderView::sectionClicked);
        t.clickSection(section);
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(clicked.first().at(0).toInt(), section);
        QCOMPARE(states.count(), 0);
        QCOMPARE(t.header->m_checkState, 1);
    }

    void colourScheme_data()
    {
        QTest::addColumn<QPoint>("style");
        QTest::addColumn<QColor>("fill");
        QTest::newRow("dark") << QPoint(0, 0) << QColor(40, 47, 61);
        QTest::newRow("light 15,5") << QPoint(15, 5) << QColor(247, 248, 250);
        QTest::newRow("light 2,5") << QPoint(2, 5) << QColor(247, 248, 250);
    }
    void colourScheme()
    {
        QFETCH(QPoint, style);
        QFETCH(QColor, fill);
        HeaderTable t(style);
        QVERIFY(t.exposed);
        const QImage image = t.header->grab().toImage();
        // The far end of a text section holds no text: only the section fill.
        const int x = t.header->sectionViewportPosition(2) + t.header->sectionSize(2) - 4;
        QCOMPARE(QColor(image.pixel(x, 46)), fill);
        QCOMPARE(QColor(image.pixel(x, 3)), fill);
        // The check box sits at (16, 15) in every scheme: it is not just fill there.
        const QImage box = t.boxImage();
        bool drawn = false;
        for (int y = 0; y < box.height() && !drawn; ++y)
            for (int bx = 0; bx < box.width() && !drawn; ++bx)
                drawn = QColor(box.pixel(bx, y)) != fill;
        QVERIFY(drawn);
    }

    // Owners write the state and repaint the section: the three states look different.
    void boxFollowsOwnerState()
    {
        HeaderTable t;
        QVERIFY(t.exposed);
        QImage images[3];
        for (int state = 0; state < 3; ++state) {
            t.header->m_checkState = state;
            // Writing the field does not repaint anything, so the check section is updated before
            // each grab.
            t.header->updateSection(t.header->m_checkColumn);
            images[state] = t.boxImage();
        }
        QVERIFY(images[0] != images[1]);
        QVERIFY(images[0] != images[2]);
        QVERIFY(images[1] != images[2]);
    }

    // A header lower than the box's usual place still shows the whole box, centred in its height.
    void lowHeaderKeepsTheBoxWhole()
    {
        HeaderTable t;
        QVERIFY(t.exposed);
        // The box (20 tall) no longer fits at y 15. Centred in 30 pixels it starts at (30 - 20) /
        // 2 = 5 and ends at 5 + 20 - 1 = 24. The short wait lets the new height be laid out and
        // painted.
        t.header->setFixedHeight(30);
        t.header->m_checkState = 2;
        QTest::qWait(20);
        const QImage image = t.header->grab().toImage();
        const QColor fill(247, 248, 250);
        int top = image.height();
        int bottom = -1;
        for (int y = 0; y < image.height(); ++y) {
            // Columns 10..44 cover the box's 16..35, and every non-fill pixel counts toward its
            // extent.
            for (int x = 10; x < 45; ++x) {
                if (QColor(image.pixel(x, y)) != fill) {
                    top = qMin(top, y);
                    bottom = qMax(bottom, y);
                }
            }
        }
        QCOMPARE(top, 5);
        QCOMPARE(bottom, 24);
    }
};

QTEST_MAIN(TestCheckBoxHeaderView)
#include "tst_checkboxheaderview.moc"
