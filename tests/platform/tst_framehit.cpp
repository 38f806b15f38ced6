// Hit test and drag geometry of frameless windows, from tables.
#include "platform/framehit.h"

#include <QtTest>

using platform::FrameHit;

// Registers FrameHit with Qt's meta-type system so it can be a QTest data column and be fetched
// and compared in hitTest.
Q_DECLARE_METATYPE(platform::FrameHit)

class TestFrameHit : public QObject
{
    Q_OBJECT
private slots:
    void hitTest_data();
    void hitTest();
    void edgesAndCursors();
    void resized_data();
    void resized();
};

// Each row is one pointer position in a 1440 x 800 window with an 8-pixel band, and the boundary
// pairs pin each band's extent: the left and top bands take coordinates 0 to 7, while the right
// and bottom bands begin at 1433 and 793, which is the width or height minus 7.
void TestFrameHit::hitTest_data()
{
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<bool>("resizeEnable");
    QTest::addColumn<bool>("onCaption");
    QTest::addColumn<FrameHit>("expected");

    // A 1440 x 800 window with the 8-pixel band.
    QTest::newRow("x 7 left band") << QPoint(7, 400) << true << false << FrameHit::Left;
    QTest::newRow("x 8 client") << QPoint(8, 400) << true << false << FrameHit::Client;
    QTest::newRow("x 1433 right band") << QPoint(1433, 400) << true << false << FrameHit::Right;
    QTest::newRow("x 1432 client") << QPoint(1432, 400) << true << false << FrameHit::Client;
    QTest::newRow("y 792 client") << QPoint(700, 792) << true << false << FrameHit::Client;
    QTest::newRow("y 793 bottom band") << QPoint(700, 793) << true << false << FrameHit::Bottom;
    // Points outside the window still map to the nearest side band rather than to Client.
    QTest::newRow("outside left") << QPoint(-3, 400) << true << false << FrameHit::Left;
    QTest::newRow("outside right") << QPoint(1445, 400) << true << false << FrameHit::Right;
    // With resizing on, a corner or band wins over the caption: (0, 0) on the caption is TopLeft,
    // and only from y 8 down does the title read as Caption.
    QTest::newRow("top left") << QPoint(0, 0) << true << true << FrameHit::TopLeft;
    QTest::newRow("top right") << QPoint(1439, 7) << true << true << FrameHit::TopRight;
    QTest::newRow("bottom left") << QPoint(7, 799) << true << false << FrameHit::BottomLeft;
    QTest::newRow("bottom right") << QPoint(1439, 799) << true << false << FrameHit::BottomRight;
    QTest::newRow("top band over title") << QPoint(700, 7) << true << true << FrameHit::Top;
    QTest::newRow("title below band") << QPoint(700, 8) << true << true << FrameHit::Caption;
    QTest::newRow("left band over title") << QPoint(3, 30) << true << true << FrameHit::Left;
    // With onCaption false, a point over the title area belongs to a child and stays Client.
    QTest::newRow("title child") << QPoint(700, 30) << true << false << FrameHit::Client;
    // With resizeEnable false, no band or corner is reported: the same positions give Caption
    // where onCaption holds and Client elsewhere, even at (0, 0) and (1439, 799).
    QTest::newRow("maximised corner is caption") << QPoint(0, 0) << false << true << FrameHit::Caption;
    QTest::newRow("maximised top edge is caption") << QPoint(700, 2) << false << true << FrameHit::Caption;
    QTest::newRow("maximised left edge") << QPoint(0, 400) << false << false << FrameHit::Client;
    QTest::newRow("maximised bottom right") << QPoint(1439, 799) << false << false << FrameHit::Client;
}

void TestFrameHit::hitTest()
{
    QFETCH(QPoint, pos);
    QFETCH(bool, resizeEnable);
    QFETCH(bool, onCaption);
    QFETCH(FrameHit, expected);
    // Size and band are fixed, so each row varies only the position and the two flags.
    QCOMPARE(platform::frameHitTest(pos, QSize(1440, 800), 8, resizeEnable, onCaption), expected);
}

// Pairs each of the ten FrameHit values with the edges and cursor it must map to. Single sides get
// the horizontal or vertical size cursor, top-left and bottom-right get SizeFDiagCursor, and the
// other diagonal gets SizeBDiagCursor. Client and Caption get no edges and the arrow.
void TestFrameHit::edgesAndCursors()
{
    const struct
    {
        FrameHit hit;
        Qt::Edges edges;
        Qt::CursorShape cursor;
    } cases[] = {
        {FrameHit::Client, {}, Qt::ArrowCursor},
        {FrameHit::Caption, {}, Qt::ArrowCursor},
        {FrameHit::Left, Qt::LeftEdge, Qt::SizeHorCursor},
        {FrameHit::Right, Qt::RightEdge, Qt::SizeHorCursor},
        {FrameHit::Top, Qt::TopEdge, Qt::SizeVerCursor},
        {FrameHit::Bottom, Qt::BottomEdge, Qt::SizeVerCursor},
        {FrameHit::TopLeft, Qt::TopEdge | Qt::LeftEdge, Qt::SizeFDiagCursor},
        {FrameHit::BottomRight, Qt::BottomEdge | Qt::RightEdge, Qt::SizeFDiagCursor},
        {FrameHit::TopRight, Qt::TopEdge | Qt::RightEdge, Qt::SizeBDiagCursor},
        {FrameHit::BottomLeft, Qt::BottomEdge | Qt::LeftEdge, Qt::SizeBDiagCursor},
    };
    for (const auto &c : cases) {
        QCOMPARE(platform::frameHitEdges(c.hit), c.edges);
        QCOMPARE(platform::frameHitCursor(c.hit), c.cursor);
    }
}

// Every row starts from the same rectangle. The named edges follow the delta, the opposite edge
// stays put, the size is held between minimum and maximum, and the part of the delta on an axis
// with no named edge is ignored, as the dy of 9 in the first row shows.
void TestFrameHit::resized_data()
{
    // Edges are stored as an int and turned back into Qt::Edges at the call; 0 means no edge.
    QTest::addColumn<int>("edges");
    QTest::addColumn<QPoint>("delta");
    QTest::addColumn<QRect>("expected");

    // Start (100, 100) 1500 x 850; minimum 1440 x 800; maximum 2000 x 1000.
    QTest::newRow("left outwards") << int(Qt::LeftEdge) << QPoint(-50, 9) << QRect(50, 100, 1550, 850);
    // 1500 - 200 = 1300 is below 1440, so the width is held at 1440 and the left edge lands at
    // 1600 - 1440 = 160, keeping the right edge at 1600.
    QTest::newRow("left inwards stops at minimum") << int(Qt::LeftEdge) << QPoint(200, 0) << QRect(160, 100, 1440, 850);
    // 1500 + 900 = 2400 is over 2000, so the width is cut to 2000 while x stays at 100.
    QTest::newRow("right outwards stops at maximum") << int(Qt::RightEdge) << QPoint(900, 0) << QRect(100, 100, 2000, 850);
    QTest::newRow("top inwards") << int(Qt::TopEdge) << QPoint(0, 20) << QRect(100, 120, 1500, 830);
    // 850 - 500 = 350 is held at 800, so the top lands at 950 - 800 = 150 and the bottom stays at
    // 950.
    QTest::newRow("top inwards stops at minimum") << int(Qt::TopEdge) << QPoint(0, 500) << QRect(100, 150, 1500, 800);
    QTest::newRow("bottom right") << int(Qt::BottomEdge | Qt::RightEdge) << QPoint(30, 40) << QRect(100, 100, 1530, 890);
    QTest::newRow("top left") << int(Qt::TopEdge | Qt::LeftEdge) << QPoint(-10, -20) << QRect(90, 80, 1510, 870);
    // Each axis follows its own edge: the left edge moves in by 30 (x 130, width 1470) while the
    // bottom moves up by 30 (height 820).
    QTest::newRow("bottom left shrinks") << int(Qt::BottomEdge | Qt::LeftEdge) << QPoint(30, -30) << QRect(130, 100, 1470, 820);
    QTest::newRow("no edge") << 0 << QPoint(30, 30) << QRect(100, 100, 1500, 850);
}

void TestFrameHit::resized()
{
    QFETCH(int, edges);
    QFETCH(QPoint, delta);
    QFETCH(QRect, expected);
    QCOMPARE(platform::resizedGeometry(QRect(100, 100, 1500, 850), Qt::Edges(edges), delta, QSize(1440, 800),
                                       QSize(2000, 1000)),
             expected);
}

// Runs the tests without an application object; the functions under test take only plain values.
QTEST_APPLESS_MAIN(TestFrameHit)
#include "tst_framehit.moc"
