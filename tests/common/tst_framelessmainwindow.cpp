// The frameless frame over real widgets: caption and bands, window states, and the drags it does itself.
#include "common/framelessmainwindow.h"

#include <QHBoxLayout>
#include <QSignalSpy>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>
#include <QtTest>

using platform::FrameHit;

// FrameHit is a column type in the test data, so QTest needs it declared as a metatype.
Q_DECLARE_METATYPE(platform::FrameHit)

namespace {

// A frame laid out like the main window: a 60-pixel title bar with one button, a body below.
struct Frame
{
    FramelessMainWindow window;
    QWidget *title = nullptr;
    QToolButton *button = nullptr;

    // In window coordinates the title covers rows 0..59. Its 20-pixel left margin and 6-pixel top
    // margin place the button at x 20..119 and y 6..45, and the body fills the rest of the 1000 x
    // 700 window.
    Frame()
    {
        auto *central = new QWidget;
        auto *layout = new QVBoxLayout(central);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        title = new QWidget;
        title->setFixedHeight(60);
        auto *titleLayout = new QHBoxLayout(title);
        titleLayout->setContentsMargins(20, 6, 0, 0);
        button = new QToolButton;
        button->setFixedSize(100, 40);
        titleLayout->addWidget(button);
        titleLayout->addStretch();
        layout->addWidget(title);
        layout->addWidget(new QWidget, 1);
        window.setCentralWidget(central);
        // Tells the frame which widget is its caption. The hit tests below expect its empty parts
        // to be Caption and its button Client.
        window.setTitleBar(title);
        window.setMinimumSize(600, 400);
        window.setGeometry(50, 40, 1000, 700);
        window.show();
    }

    QWindow *handle() const { return window.windowHandle(); }
};

// Maps the global point into the window and sends the event straight to the QWindow, so the
// frame's own handling runs synchronously in the test's thread.
void sendMouse(QWindow *window, QEvent::Type type, const QPoint &global, Qt::MouseButton button,
               Qt::MouseButtons buttons)
{
    const QPointF local = window->mapFromGlobal(global);
    QMouseEvent event(type, local, local, global, button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &event);
}

// Press, two moves with the left button held (halfway, then the full delta), then release at the
// end point. The frame sees the drag in steps, as it would from a real mouse.
void drag(QWindow *window, const QPoint &fromLocal, const QPoint &delta)
{
    const QPoint from = window->mapToGlobal(fromLocal);
    sendMouse(window, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    sendMouse(window, QEvent::MouseMove, from + delta / 2, Qt::NoButton, Qt::LeftButton);
    sendMouse(window, QEvent::MouseMove, from + delta, Qt::NoButton, Qt::LeftButton);
    sendMouse(window, QEvent::MouseButtonRelease, from + delta, Qt::LeftButton, Qt::NoButton);
}

} // namespace

class TestFramelessMainWindow : public QObject
{
    Q_OBJECT
private slots:
    void hitsOverWidgets_data();
    void hitsOverWidgets();
    void windowStatesSwitchTheBands();
    void edgeDragResizes_data();
    void edgeDragResizes();
    void captionDragMoves();
    void captionDoubleClickMaximises();
    void childrenStillGetTheirClicks();
};

void TestFramelessMainWindow::hitsOverWidgets_data()
{
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<FrameHit>("expected");

    // Rows are in window coordinates. (70, 30) lands on the button, and (70, 3) lies above it, in
    // the button's columns. The bands win over the title at y 7 and x 7, while y 59 is the title's
    // last row. (999, 699) is the window's last pixel.
    QTest::newRow("title empty area") << QPoint(600, 30) << FrameHit::Caption;
    QTest::newRow("title button") << QPoint(70, 30) << FrameHit::Client;
    QTest::newRow("top band over the title") << QPoint(600, 7) << FrameHit::Top;
    QTest::newRow("top band over the button row") << QPoint(70, 3) << FrameHit::Top;
    QTest::newRow("left band over the title") << QPoint(7, 30) << FrameHit::Left;
    QTest::newRow("title bottom row") << QPoint(600, 59) << FrameHit::Caption;
    QTest::newRow("body") << QPoint(600, 300) << FrameHit::Client;
    QTest::newRow("bottom right corner") << QPoint(999, 699) << FrameHit::BottomRight;
}

void TestFramelessMainWindow::hitsOverWidgets()
{
    QFETCH(QPoint, pos);
    QFETCH(FrameHit, expected);
    Frame f;
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    // hitTest takes a point in window coordinates, matching the data rows.
    QCOMPARE(f.window.hitTest(pos), expected);
}

void TestFramelessMainWindow::windowStatesSwitchTheBands()
{
    Frame f;
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    QVERIFY(f.window.windowFlags() & Qt::FramelessWindowHint);
    // The signal's bool is true for both maximised and minimised and false after showNormal, as
    // the comparisons below check.
    QSignalSpy spy(&f.window, &FramelessMainWindow::windowStateChange);

    f.window.showMaximized();
    QVERIFY(!spy.isEmpty());
    QCOMPARE(spy.last().at(0).toBool(), true);
    // Maximised: the edges no longer resize, the caption still answers.
    QCOMPARE(f.window.hitTest(QPoint(2, 300)), FrameHit::Client);
    QCOMPARE(f.window.hitTest(QPoint(600, 3)), FrameHit::Caption);

    f.window.showNormal();
    QCOMPARE(spy.last().at(0).toBool(), false);
    QCOMPARE(f.window.hitTest(QPoint(2, 300)), FrameHit::Left);

    // Minimising and restoring has to bring the bands back just as leaving the maximised state
    // does.
    f.window.showMinimized();
    QCOMPARE(spy.last().at(0).toBool(), true);
    f.window.showNormal();
    QCOMPARE(spy.last().at(0).toBool(), false);
    QCOMPARE(f.window.hitTest(QPoint(2, 300)), FrameHit::Left);
}

void TestFramelessMainWindow::edgeDragResizes_data()
{
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("delta");
    QTest::addColumn<QRect>("expected");

    // Geometry before: (50, 40) 1000 x 700, minimum 600 x 400.
    QTest::newRow("left out") << QPoint(3, 300) << QPoint(-30, 0) << QRect(20, 40, 1030, 700);
    QTest::newRow("right in") << QPoint(996, 300) << QPoint(-100, 10) << QRect(50, 40, 900, 700);
    QTest::newRow("top down, over the title") << QPoint(500, 2) << QPoint(0, 50) << QRect(50, 90, 1000, 650);
    QTest::newRow("bottom right out") << QPoint(998, 698) << QPoint(40, 20) << QRect(50, 40, 1040, 720);
    QTest::newRow("left in past the minimum") << QPoint(3, 300) << QPoint(700, 0) << QRect(450, 40, 600, 700);
}

void TestFramelessMainWindow::edgeDragResizes()
{
    QFETCH(QPoint, from);
    QFETCH(QPoint, delta);
    QFETCH(QRect, expected);
    Frame f;
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    QCOMPARE(f.window.geometry(), QRect(50, 40, 1000, 700));
    drag(f.handle(), from, delta);
    // QTRY waits for the new geometry, which may be applied after the events return.
    QTRY_COMPARE(f.window.geometry(), expected);
}

void TestFramelessMainWindow::captionDragMoves()
{
    Frame f;
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    const QPoint start = f.window.pos();

    // A wobble under the drag distance is still a click.
    drag(f.handle(), QPoint(600, 30), QPoint(2, 1));
    QCOMPARE(f.window.pos(), start);

    // A drag beyond the distance moves the window by exactly the delta and keeps its 1000 x 700
    // size.
    drag(f.handle(), QPoint(600, 30), QPoint(70, 45));
    QTRY_COMPARE(f.window.pos(), start + QPoint(70, 45));
    QCOMPARE(f.window.size(), QSize(1000, 700));

    // The body is no caption.
    drag(f.handle(), QPoint(600, 300), QPoint(70, 45));
    // The window keeps its position from the caption drag, so the body drag moved nothing.
    QCOMPARE(f.window.pos(), start + QPoint(70, 45));

    // Without a window manager to hand it to, a maximised window stays put.
    f.window.showMaximized();
    const QRect maximised = f.window.geometry();
    drag(f.handle(), QPoint(600, 30), QPoint(70, 45));
    QCOMPARE(f.window.geometry(), maximised);
    QVERIFY(f.window.isMaximized());
}

void TestFramelessMainWindow::captionDoubleClickMaximises()
{
    Frame f;
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    const QPoint caption = f.handle()->mapToGlobal(QPoint(600, 30));
    // Each double click on the caption toggles the maximised state: the first maximises and the
    // second restores.
    sendMouse(f.handle(), QEvent::MouseButtonDblClick, caption, Qt::LeftButton, Qt::LeftButton);
    QVERIFY(f.window.windowState() & Qt::WindowMaximized);
    sendMouse(f.handle(), QEvent::MouseButtonDblClick, f.handle()->mapToGlobal(QPoint(600, 30)), Qt::LeftButton,
              Qt::LeftButton);
    QVERIFY(!(f.window.windowState() & Qt::WindowMaximized));

    // A double click on a title bar child is the child's.
    sendMouse(f.handle(), QEvent::MouseButtonDblClick, f.handle()->mapToGlobal(QPoint(70, 30)), Qt::LeftButton,
              Qt::LeftButton);
    QVERIFY(!(f.window.windowState() & Qt::WindowMaximized));
}

void TestFramelessMainWindow::childrenStillGetTheirClicks()
{
    Frame f;
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    QSignalSpy clicked(f.button, &QToolButton::clicked);
    // The button's point (50, 20) maps to (70, 26) in the window, inside the button's area. The
    // click must reach it exactly once, and the press must not move or resize the frame.
    QTest::mouseClick(f.handle(), Qt::LeftButton, Qt::NoModifier, f.button->mapTo(&f.window, QPoint(50, 20)));
    QCOMPARE(clicked.count(), 1);
    const QRect before = f.window.geometry();
    QCOMPARE(before, QRect(50, 40, 1000, 700));
}

QTEST_MAIN(TestFramelessMainWindow)
#include "tst_framelessmainwindow.moc"
