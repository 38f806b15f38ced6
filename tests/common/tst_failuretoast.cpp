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
