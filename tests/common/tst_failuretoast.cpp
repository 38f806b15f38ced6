// The failure toast: shown at once, dimmed after 300 ms, gone 1200 ms later.
#include "common/failuretoast.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QWidget>
#include <QtTest>

class TestFailureToast : public QObject
{
    Q_OBJECT
private Q_SLOTS:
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
        QPointer<QWidget> toast = showFailureToast(text);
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
        QPointer<QWidget> toast = showFailureToast();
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
