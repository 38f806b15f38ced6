// The main window on a 1024x600 X screen, smaller than the window's form: it opens at the screen's size,
// with every title-bar button on the screen, and its pages scroll.
#include "app/mainwindow.h"
#include "core/localconfig.h"
#include "devicemanage/devicemanage.h"
#include "devicepage/devicetable.h"
#include "support/artifact.h"
#include "common/startuplook.h"

#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QTableWidget>
#include <QTranslator>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

void zarnInitResources();

class TestMainWindowScreen : public QObject
{
    Q_OBJECT
    QTemporaryDir m_root;

private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X server (run through xvfb-run)");
        zarnInitResources();
        // The fonts and style sheet the client starts with: they decide how wide the title bar is.
        QCOMPARE(loadStartupFonts(qEnvironmentVariable("ZARN_FONT_DIR")).size(), 3);
        QVERIFY(loadStartupStyleSheet(*qApp));
        QVERIFY(m_root.isValid());
        QVERIFY(QDir(m_root.path()).mkdir(QStringLiteral("app")));
        CLocalConfig::setProgramDir(m_root.filePath(QStringLiteral("app")));
        CDeviceManage::getInstance()->init();
    }

    // The window fits the screen: every title-bar button can be reached and the window can be made
    // no larger than the screen; what its pages cannot show scrolls. English texts are the wider.
    void fitsASmallScreen_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("zh") << QStringLiteral("zh");
        QTest::newRow("en") << QStringLiteral("en");
    }
    void fitsASmallScreen()
    {
        QFETCH(QString, language);
        QTranslator english;
        if (language == QLatin1String("en")) {
            QVERIFY(english.load(qEnvironmentVariable("ZARN_BIN_DIR") + "/lang_En.qm"));
            QCoreApplication::installTranslator(&english);
        }
        QScreen *screen = QGuiApplication::primaryScreen();
        QVERIFY(screen);
        QCOMPARE(screen->geometry().size(), QSize(1024, 600));
        const QRect available = screen->availableGeometry();
        MainWindow window;
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QString at = QStringLiteral("window at %1,%2 %3x%4")
                               .arg(window.x()).arg(window.y()).arg(window.width()).arg(window.height());
        QVERIFY2(available.contains(window.frameGeometry()), qPrintable(at));
        QCOMPARE(window.frameGeometry().size(), available.size());
        QVERIFY(window.minimumSize().width() <= available.width() && window.minimumSize().height() <= available.height());
        // Every button of the title bar, the window's own three included, lies whole on the screen and
        // inside its title bar.
        auto *titleBar = window.findChild<QWidget *>(QStringLiteral("titleBar"));
        QVERIFY(titleBar);
        const QList<QToolButton *> buttons = titleBar->findChildren<QToolButton *>();
        QVERIFY(buttons.size() >= 10);
        for (QToolButton *button : buttons) {
            // No text cut: a button shows its whole text, or its icon alone with the text as its tooltip.
            const bool named = !QStringList{"min_btn", "max_btn", "close_btn"}.contains(button->objectName());
            if (button->toolButtonStyle() == Qt::ToolButtonIconOnly && !button->icon().isNull())
                QVERIFY2(!named || button->toolTip() == button->text(),
                         qPrintable(button->objectName()));
            else
                QVERIFY2(button->width() >= button->sizeHint().width(),
                         qPrintable(button->objectName() + QStringLiteral(" cuts \"%1\"").arg(button->text())));
            const QRect onScreen(button->mapToGlobal(QPoint(0, 0)), button->size());
            QVERIFY2(available.contains(onScreen) && titleBar->rect().contains(QRect(button->mapTo(titleBar, QPoint(0, 0)), button->size())),
                     qPrintable(button->objectName() + QStringLiteral(" at %1,%2 %3x%4")
                                    .arg(onScreen.x()).arg(onScreen.y()).arg(onScreen.width()).arg(onScreen.height())));
        }
        auto *name = window.findChild<QLabel *>(QStringLiteral("name_lbl"));
        QVERIFY(name);
        QVERIFY2(name->isHidden() || name->width() >= name->sizeHint().width(), qPrintable(name->text()));
        // The device table keeps its columns and scrolls sideways to them; its page sits inside the window.
        auto *table = window.findChild<CDeviceTable *>();
        QVERIFY(table);
        QVERIFY(QRect(QPoint(0, 0), window.size()).contains(QRect(table->mapTo(&window, QPoint(0, 0)), table->size())));
        QTableWidget *rows = table->table();
        QVERIFY2(rows->horizontalScrollBar()->maximum() > 0 && rows->horizontalScrollBar()->isVisible(),
                 qPrintable(QStringLiteral("table %1 wide, columns %2").arg(rows->viewport()->width()).arg(rows->horizontalHeader()->length())));
        saveArtifact(&window, QStringLiteral("mainwindow-1024x600-") + language);
        window.close();
        QCoreApplication::removeTranslator(&english);
    }
};

QTEST_MAIN(TestMainWindowScreen)
#include "tst_mainwindowscreen.moc"
