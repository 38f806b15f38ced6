// The main window on a 1024x600 X screen, smaller than the window: it opens at its own size with its
// top-left corner, and so its title bar and page buttons, on the screen.
#include "app/mainwindow.h"
#include "core/localconfig.h"
#include "devicemanage/devicemanage.h"
#include "support/artifact.h"

#include <QDir>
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
        QVERIFY(m_root.isValid());
        QVERIFY(QDir(m_root.path()).mkdir(QStringLiteral("app")));
        CLocalConfig::setProgramDir(m_root.filePath(QStringLiteral("app")));
        CDeviceManage::getInstance()->init();
    }

    void opensReachableOnASmallScreen()
    {
        QScreen *screen = QGuiApplication::primaryScreen();
        QVERIFY(screen);
        QCOMPARE(screen->geometry().size(), QSize(1024, 600));
        MainWindow window;
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QRect available = screen->availableGeometry();
        // The size the window always has; the screen shows its top-left part.
        QVERIFY2(window.width() >= 1440 && window.height() >= 800,
                 qPrintable(QStringLiteral("%1x%2").arg(window.width()).arg(window.height())));
        QVERIFY2(available.contains(window.frameGeometry().topLeft()),
                 qPrintable(QStringLiteral("window at %1,%2").arg(window.x()).arg(window.y())));
        // The page buttons in the title bar are on the screen.
        for (const char *name : {"dev_btn", "topo_btn", "alarm_btn"}) {
            auto *button = window.findChild<QToolButton *>(QLatin1String(name));
            QVERIFY(button);
            const QRect onScreen(button->mapToGlobal(QPoint(0, 0)), button->size());
            QVERIFY2(available.contains(onScreen), name);
        }
        saveArtifact(&window, QStringLiteral("mainwindow-1024x600"));
        window.close();
    }
};

QTEST_MAIN(TestMainWindowScreen)
#include "tst_mainwindowscreen.moc"
