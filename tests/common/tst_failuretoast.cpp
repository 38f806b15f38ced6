// The failure toast: shown at once over the window it reports on, dimmed after 300 ms, gone 1200 ms
// later.
#include "common/failuretoast.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QWindow>
#include <QPointer>
#include <QWidget>
#include <QtTest>

namespace {
// Centres agree to a pixel (odd sizes halve down on either side).
bool centredOver(QWidget *toast, const QRect &area)
{
    const QPoint d = toast->frameGeometry().center() - area.center();
    return qAbs(d.x()) <= 1 && qAbs(d.y()) <= 1;
}
} // namespace

class TestFailureToast : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Over the window of the widget whose work failed, wherever that window is.
    void centredOverItsWindow_data()
    {
        QTest::addColumn<bool>("fromChild");
        QTest::newRow("the window") << false;
        QTest::newRow("a widget inside it") << true;
    }
    void centredOverItsWindow()
    {
        QFETCH(bool, fromChild);
        QWidget window;
        window.setGeometry(120, 90, 520, 380);
        auto *inside = new QLabel(QStringLiteral("page"), &window);
        inside->setGeometry(10, 10, 100, 20);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QPointer<QWidget> toast = showFailureToast(fromChild ? static_cast<QWidget *>(inside) : &window);
        QVERIFY(toast && toast->isVisible());
        QVERIFY2(centredOver(toast, window.frameGeometry()),
                 qPrintable(QStringLiteral("toast at %1,%2").arg(toast->x()).arg(toast->y())));
        delete toast.data();
    }

    // A sub-dialog that closes with its failure leaves the toast over the window it was opened over:
    // its parent, or, for a parentless dialog, the window it is transient for.
    void followsToTheOwnerWhenTheDialogCloses_data()
    {
        QTest::addColumn<bool>("parented");
        QTest::newRow("parentless dialog over the window") << false;
        QTest::newRow("dialog with a parent") << true;
    }
    void followsToTheOwnerWhenTheDialogCloses()
    {
        QFETCH(bool, parented);
        QWidget owner;
        owner.setGeometry(40, 30, 700, 500);
        owner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&owner));
        auto *dialog = new QDialog(parented ? &owner : nullptr,
                                   Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setGeometry(420, 350, 300, 200);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        if (!parented)
            dialog->windowHandle()->setTransientParent(owner.windowHandle());
        QPointer<QWidget> toast = showFailureToast(dialog);
        QVERIFY(centredOver(toast, dialog->frameGeometry()));
        dialog->close();
        QVERIFY(toast);
        QVERIFY2(centredOver(toast, owner.frameGeometry()),
                 qPrintable(QStringLiteral("toast at %1,%2").arg(toast->x()).arg(toast->y())));
        delete toast.data();
    }

    // A window partly off its screen: the toast stays whole on the screen's free area, as near the
    // window's centre as that allows.
    void keptOnTheScreen_data()
    {
        QTest::addColumn<QRect>("window");   // relative to the screen's free area
        QTest::newRow("below the bottom") << QRect(100, -1, 600, 500);    // y: area's height - 233
        QTest::newRow("past the right edge") << QRect(-2, 40, 500, 300); // x: area's width - 100
        QTest::newRow("above and left") << QRect(-400, -300, 500, 400);
    }
    void keptOnTheScreen()
    {
        QFETCH(QRect, window);
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        QRect placed = window;
        if (window.y() == -1)
            placed.moveTop(area.bottom() - 233);
        else if (window.x() == -2)
            placed.moveLeft(area.right() - 100);
        else
            placed.translate(area.topLeft());
        QWidget over;
        over.setGeometry(placed);
        over.show();
        QVERIFY(QTest::qWaitForWindowExposed(&over));
        QVERIFY(!area.contains(over.frameGeometry().center()) || !area.contains(over.frameGeometry()));
        QPointer<QWidget> toast = showFailureToast(&over);
        QVERIFY(toast);
        QVERIFY2(area.contains(toast->frameGeometry()),
                 qPrintable(QStringLiteral("toast at %1,%2 %3x%4").arg(toast->x()).arg(toast->y())
                                .arg(toast->width()).arg(toast->height())));
        // Still over the window, as near its centre as the screen allows.
        QVERIFY(toast->frameGeometry().intersects(over.frameGeometry()));
        delete toast.data();
    }

    // Nothing to report on (a window already gone): the middle of the screen, not its corner.
    void withoutAWindowInTheMiddleOfTheScreen()
    {
        QPointer<QWidget> toast = showFailureToast(nullptr);
        QVERIFY(centredOver(toast, QGuiApplication::primaryScreen()->availableGeometry()));
        delete toast.data();
    }

    void textAndLook_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("usual text") << QString() << QStringLiteral("执行失败");
        QTest::newRow("own text, markup kept as text") << QStringLiteral("<b>x</b>") << QStringLiteral("<b>x</b>");
    }
    void textAndLook()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QPointer<QWidget> toast = showFailureToast(nullptr, text);
        QVERIFY(toast);
        QVERIFY(toast->isVisible());
        QVERIFY(toast->isWindow());
        // 140 x 50, or wider where a longer text needs it.
        QVERIFY(toast->width() >= 140);
        QCOMPARE(toast->height(), 50);
        QVERIFY(toast->windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(toast->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        auto *label = toast->findChild<QLabel *>(QStringLiteral("failureToastText"));
        QVERIFY(label);
        QCOMPARE(label->text(), shown);
        QCOMPARE(label->textFormat(), Qt::PlainText);
        delete toast.data();
    }

    void dimsThenGoes()
    {
        QElapsedTimer clock;
        clock.start();
        QPointer<QWidget> toast = showFailureToast(nullptr);
        QCOMPARE(toast->windowOpacity(), 1.0);
        QTRY_COMPARE_WITH_TIMEOUT(toast->windowOpacity(), 0.8, 5000);
        QVERIFY(clock.elapsed() >= 300);
        QVERIFY(toast);
        QTRY_VERIFY_WITH_TIMEOUT(toast.isNull(), 10000);
        QVERIFY(clock.elapsed() >= 1500);
    }
};

QTEST_MAIN(TestFailureToast)
#include "tst_failuretoast.moc"
