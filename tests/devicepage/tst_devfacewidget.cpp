// Front panel: where each port goes and what number it shows on the 10-, 18- and 26-port panels, and
// that the drawn labels follow that plan.
#include "devicepage/devfacewidget.h"

#include <QGridLayout>
#include <QLabel>
#include <QtTest>

void zarnInitResources();

namespace {
// Builds count ports with consecutive ids from firstId, named GE1 upward by place rather than by
// id, all with the same picture; for example, ports(3, 101) gives ids 101, 102 and 103 named GE1,
// GE2 and GE3.
QList<FACE_PORT_S> ports(int count, int firstId, const QString &icon = QStringLiteral(":/res/images/port.png"))
{
    QList<FACE_PORT_S> list;
    for (int i = 0; i < count; ++i)
        list.append({firstId + i, QStringLiteral("GE%1").arg(i + 1), icon});
    return list;
}
} // namespace

class TestDevFaceWidget : public QObject
{
    Q_OBJECT
private slots:
    // Runs once before any case, so the :/res/images pictures that the cases load and compare are
    // available.
    void initTestCase() { zarnInitResources(); }
    void placement_data();
    void placement();
    void drawnLabelsFollowThePlan_data();
    void drawnLabelsFollowThePlan();
    void otherCountsDrawNothing();
};

// Each row gives a panel size, a zero-based position and a port id, followed by where
// facePortPlace must put that port. In the two-row panels, positions pair up in one column (column
// = position / 2), and blocks hold eight positions (block = position / 8). For example, position
// 16 on the 18-port panel lands in column 8 of block 2. The last two positions of every panel
// carry the box.
void TestDevFaceWidget::placement_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("portId");
    QTest::addColumn<int>("block");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("numberRow");
    QTest::addColumn<int>("pictureRow");
    QTest::addColumn<int>("number");
    QTest::addColumn<bool>("upsideDown");
    QTest::addColumn<int>("box");

    // One row: the number is the port's own id.
    QTest::newRow("10: first, id 1") << 10 << 0 << 1 << 0 << 0 << 0 << 1 << 1 << false << int(FacePortPlace::NoBox);
    // The number follows the id even when the ids start at 0, so it is not derived from the
    // position.
    QTest::newRow("10: ids from 0") << 10 << 0 << 0 << 0 << 0 << 0 << 1 << 0 << false << int(FacePortPlace::NoBox);
    QTest::newRow("10: ninth boxed") << 10 << 8 << 9 << 0 << 8 << 0 << 1 << 9 << false << int(FacePortPlace::BoxFirst);
    QTest::newRow("10: tenth boxed") << 10 << 9 << 10 << 0 << 9 << 0 << 1 << 10 << false << int(FacePortPlace::BoxSecond);
    // Two rows: the number is the position, odd numbers below and upside down.
    QTest::newRow("18: port 1 below") << 18 << 0 << 77 << 0 << 0 << 3 << 2 << 1 << true << int(FacePortPlace::NoBox);
    QTest::newRow("18: port 2 above") << 18 << 1 << 78 << 0 << 0 << 0 << 1 << 2 << false << int(FacePortPlace::NoBox);
    QTest::newRow("18: port 8 above") << 18 << 7 << 84 << 0 << 3 << 0 << 1 << 8 << false << int(FacePortPlace::NoBox);
    QTest::newRow("18: port 9 second block") << 18 << 8 << 85 << 1 << 4 << 3 << 2 << 9 << true << int(FacePortPlace::NoBox);
    // On two-row panels the number is position + 1 whatever the id, so id 1 at position 16 shows
    // 17.
    QTest::newRow("18: port 17 boxed below") << 18 << 16 << 1 << 2 << 8 << 3 << 2 << 17 << true << int(FacePortPlace::BoxFirst);
    QTest::newRow("18: port 18 boxed above") << 18 << 17 << 2 << 2 << 8 << 0 << 1 << 18 << false << int(FacePortPlace::BoxSecond);
    QTest::newRow("26: port 24 third block") << 26 << 23 << 24 << 2 << 11 << 0 << 1 << 24 << false << int(FacePortPlace::NoBox);
    // Position 24 starts block 3 because 24 / 8 = 3, so the 26-port panel's last pair sits alone
    // in a fourth block.
    QTest::newRow("26: port 25 fourth block") << 26 << 24 << 25 << 3 << 12 << 3 << 2 << 25 << true << int(FacePortPlace::BoxFirst);
    QTest::newRow("26: port 26 fourth block") << 26 << 25 << 26 << 3 << 12 << 0 << 1 << 26 << false << int(FacePortPlace::BoxSecond);
}

// QTEST compares each field of the computed place against the column of the same name; box is cast
// to int because the data column holds the enum as an int.
void TestDevFaceWidget::placement()
{
    QFETCH(int, count);
    QFETCH(int, position);
    QFETCH(int, portId);
    const FacePortPlace p = facePortPlace(count, position, portId);
    QTEST(p.block, "block");
    QTEST(p.column, "column");
    QTEST(p.numberRow, "numberRow");
    QTEST(p.pictureRow, "pictureRow");
    QTEST(p.number, "number");
    QTEST(p.upsideDown, "upsideDown");
    QTEST(int(p.box), "box");
}

// numbers lists the labels faceNumber1 to faceNumberN in that order, and blocks is the expected
// number of grid layouts. These are 1, 3 and 4, which is one more than the highest block in
// placement_data for each size.
void TestDevFaceWidget::drawnLabelsFollowThePlan_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("firstId");
    QTest::addColumn<QString>("numbers");
    QTest::addColumn<int>("blocks");
    QTest::newRow("10 ids 1..10") << 10 << 1 << "1 2 3 4 5 6 7 8 9 10" << 1;
    QTest::newRow("10 ids 0..9") << 10 << 0 << "0 1 2 3 4 5 6 7 8 9" << 1;
    // Ids starting at 101 still show 1 to 18, since two-row panels number by position.
    QTest::newRow("18 any ids") << 18 << 101 << "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18" << 3;
    QTest::newRow("26") << 26 << 1 << "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26" << 4;
}

void TestDevFaceWidget::drawnLabelsFollowThePlan()
{
    QFETCH(int, count);
    QFETCH(int, firstId);
    QFETCH(QString, numbers);
    QFETCH(int, blocks);
    // The panel is built for one size, and the draw call matching that size is chosen below.
    CDevFaceWidget panel(count);
    QList<FACE_PORT_S> list = ports(count, firstId);
    // Only position 2 gets the busy picture, so the picture check further down can tell it apart
    // from the plain ones.
    list[2].iconPath = QStringLiteral(":/res/images/port_busy.png");
    if (count == 10)
        panel.drawPanel10(list);
    else if (count == 18)
        panel.drawPanel18(list);
    else
        panel.drawPanel26(list);

    QStringList shown;
    // Labels are named by position + 1, so this loop reads them in panel order, not in grid order.
    for (int i = 1; i <= count; ++i) {
        auto *number = panel.findChild<QLabel *>(QStringLiteral("faceNumber%1").arg(i));
        QVERIFY(number);
        shown << number->text();
    }
    QCOMPARE(shown.join(' '), numbers);
    // Each block is laid out in its own QGridLayout, so counting layouts counts blocks.
    QCOMPARE(panel.findChildren<QGridLayout *>().size(), blocks);

    // The last pair carries the dashed box; every other picture the plain style.
    auto *first = panel.findChild<QLabel *>(QStringLiteral("facePicture1"));
    // Positions count - 1 and count form the last pair, the one placement_data expects to carry
    // BoxFirst and BoxSecond.
    auto *beforeLast = panel.findChild<QLabel *>(QStringLiteral("facePicture%1").arg(count - 1));
    auto *last = panel.findChild<QLabel *>(QStringLiteral("facePicture%1").arg(count));
    QVERIFY(!first->styleSheet().contains("dashed"));
    QVERIFY(beforeLast->styleSheet().contains("dashed"));
    QVERIFY(last->styleSheet().contains("dashed"));

    // A blocked port's picture is the busy one; in a two-row panel the lower row is drawn turned over.
    const QImage busy = QPixmap(QStringLiteral(":/res/images/port_busy.png")).toImage();
    QVERIFY(!busy.isNull());
    // Pictures are 40 by 40 on the one-row panel and 35 by 35 on the two-row panels.
    const QSize size = count == 10 ? QSize(40, 40) : QSize(35, 35);
    QImage third = panel.findChild<QLabel *>(QStringLiteral("facePicture3"))->pixmap(Qt::ReturnByValue).toImage();
    // The expected image is built the way the panel draws it: scaled ignoring the aspect ratio
    // with a fast transformation, and turned by 180 degrees for the lower row. Both images are
    // converted to ARGB32 so that a difference in pixel format alone cannot fail the comparison.
    QImage expected = busy.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    if (count != 10)  // position 2 is in the lower row
        expected = expected.transformed(QTransform().rotate(180), Qt::SmoothTransformation);
    QCOMPARE(third.convertToFormat(QImage::Format_ARGB32), expected.convertToFormat(QImage::Format_ARGB32));
}

// 12 is none of 10, 18 or 26, so drawPanel10 given 12 ports must create no label at all.
void TestDevFaceWidget::otherCountsDrawNothing()
{
    CDevFaceWidget panel(12);
    panel.drawPanel10(ports(12, 1));
    QVERIFY(panel.findChildren<QLabel *>().isEmpty());
}

QTEST_MAIN(TestDevFaceWidget)
#include "tst_devfacewidget.moc"
