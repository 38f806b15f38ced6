// The dimming layer: which dialogs raise it, where it goes, and a main window that goes away first.
#include "common/maskwidget.h"

#include <QDialog>
#include <QtTest>

#include <memory>

class TestMaskWidget : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs before each test function: the mask is a shared instance, so it is hidden and its
    // dialog name list is reset so no earlier row's state carries over.
    void init()
    {
        MaskWidget *mask = MaskWidget::getInstance();
        mask->hide();
        mask->setDialogNames({"InfoDialog", "configDialog", "OnlinedevDialog"});
    }

    void followsNamedDialogs_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("masks");
        QTest::newRow("configuration window") << "configDialog" << true;
        QTest::newRow("information window") << "InfoDialog" << true;
        // Names match case by case: "ConfigDialog" differs from the listed "configDialog" only in
        // its first letter and must leave the mask hidden.
        QTest::newRow("other case") << "ConfigDialog" << false;
        QTest::newRow("unnamed") << "" << false;
        QTest::newRow("other dialog") << "MsgBox" << false;
    }
    void followsNamedDialogs()
    {
        QFETCH(QString, name);
        QFETCH(bool, masks);
        MaskWidget *mask = MaskWidget::getInstance();
        // Each call must return the same object, so the filter installed below is the mask being
        // checked.
        QCOMPARE(MaskWidget::getInstance(), mask);

        QWidget main;
        main.setObjectName("MainWindow");
        main.setGeometry(40, 50, 640, 480);
        main.show();
        mask->setMainWidget(&main);

        QDialog dialog(&main);
        dialog.setObjectName(name);
        // The mask sees this dialog's show and hide through the event filter installed here.
        dialog.installEventFilter(mask);
        dialog.show();
        QCOMPARE(mask->isVisible(), masks);
        if (masks)
            QCOMPARE(mask->geometry(), main.geometry());
        dialog.hide();
        QVERIFY(!mask->isVisible());
    }

    void mainWidgetGoneFirst()
    {
        MaskWidget *mask = MaskWidget::getInstance();
        auto main = std::make_unique<QWidget>();
        main->setGeometry(10, 10, 300, 200);
        mask->setMainWidget(main.get());
        // The main widget is destroyed while still set on the mask; a listed dialog shown
        // afterwards must still raise and drop the mask.
        main.reset();

        QDialog dialog;
        dialog.setObjectName("OnlinedevDialog");
        dialog.installEventFilter(mask);
        dialog.show();
        QVERIFY(mask->isVisible());
        dialog.hide();
        QVERIFY(!mask->isVisible());
    }
};

QTEST_MAIN(TestMaskWidget)
#include "tst_maskwidget.moc"
