// The main window and the message box on a real X server, in Chinese and in English: screenshots kept as
// artifacts, checked for size, content and readability.
#include "common/apptranslator.h"
#include "app/mainwindow.h"
#include "common/msgbox.h"
#include "core/clientlock.h"
#include "core/localconfig.h"
#include "devicemanage/devicemanage.h"
#include "support/readability.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <cerrno>

void zarnInitResources();

class TestScreenshot : public QObject
{
    Q_OBJECT
    QTemporaryDir m_root;

private slots:
    void initTestCase();
    void mainWindow_data() { readability::addLanguageRows(); }
    void mainWindow();
    void messageBox_data() { readability::addLanguageRows(); }
    void messageBox();
    void lockFileWarning_data() { readability::addLanguageRows(); }
    void lockFileWarning();
    void titleBarMenus_data();
    void titleBarMenus();
};

void TestScreenshot::initTestCase()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X server (run through xvfb-run)");
    zarnInitResources();
    // The fonts and the style sheet start-up applies, the translations beside the program.
    QVERIFY_READY_TO_READ();
    // As at start-up: the device manager has read the (empty) saved list, so the device table fills
    // instead of waiting for it behind its busy overlay.
    QVERIFY(m_root.isValid());
    QVERIFY(QDir(m_root.path()).mkdir(QStringLiteral("app")));
    CLocalConfig::setProgramDir(m_root.filePath(QStringLiteral("app")));
    CDeviceManage::getInstance()->init();
}

void TestScreenshot::mainWindow()
{
    // The language as the main window reads it at start-up, and the translator loaded from it.
    readability::useLanguage();
    const QString language = readability::currentLanguage() == QLatin1String("en") ? QStringLiteral("en-us")
                                                                                   : QStringLiteral("zh-cn");
    QCOMPARE(CLocalConfig::getInstance()->setLanguage(language), 0);
    MainWindow window;
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Without a window manager "maximised" leaves the size alone: show the whole window at its least size.
    window.showNormal();
    window.setGeometry(QRect(QPoint(0, 0), window.minimumSize()));
    QTest::qWait(300);
    QCoreApplication::processEvents();

    // What the X server shows, not what the widget would paint.
    QScreen *screen = window.screen();
    QVERIFY(screen);
    const QRect area = window.frameGeometry();
    const QImage shot = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();

    const QString dir = qEnvironmentVariable("ZARN_ARTIFACT_DIR", QDir::tempPath());
    QDir().mkpath(dir);
    const QString path = dir + QStringLiteral("/mainwindow-screen-%1.png").arg(readability::currentLanguage());
    QVERIFY2(shot.save(path), qPrintable(path));
    qInfo("screenshot: %s", qPrintable(path));

    QCOMPARE(shot.size(), QSize(1440, 800));
    // Not blank: many colours, and no single colour covering almost everything.
    QHash<QRgb, int> colours;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            ++colours[shot.pixel(x, y)];
    int most = 0;
    for (int n : colours)
        most = qMax(most, n);
    QVERIFY2(colours.size() >= 32, qPrintable(QString::number(colours.size())));
    QVERIFY2(most < shot.width() * shot.height() * 98 / 100, qPrintable(QString::number(most)));
    // The title bar carries the drawing: it is not one flat colour either.
    QHash<QRgb, int> titleColours;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < shot.width(); ++x)
            ++titleColours[shot.pixel(x, y)];
    QVERIFY2(titleColours.size() >= 16, qPrintable(QString::number(titleColours.size())));

    QVERIFY_READABLE(&window, "mainwindow");
}

void TestScreenshot::messageBox()
{
    readability::useLanguage();
    CMsgBox box(1, QStringLiteral("提示 Notice"), QStringLiteral("设备已离线，请检查网络！ The device is offline."));
    QImage shot;
    QStringList faults;
    QTimer::singleShot(0, &box, [&] {
        QTest::qWait(300);
        const QRect area = box.frameGeometry();
        shot = box.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
        faults = readability::checkAndSave(&box, QStringLiteral("msgbox"));
        box.reject();
    });
    box.exec();
    QVERIFY(!shot.isNull());
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));

    // The message is dark on the white body: readable.
    auto *msg = box.findChild<QLabel *>(QStringLiteral("msg_lbl"));
    QVERIFY(msg);
    const QRect text(msg->mapTo(&box, QPoint(0, 0)), msg->size());
    int dark = 0;
    int light = 0;
    for (int y = text.top(); y <= text.bottom(); ++y) {
        for (int x = text.left(); x <= text.right(); ++x) {
            const int grey = qGray(shot.pixel(x, y));
            dark += grey < 100;
            light += grey > 230;
        }
    }
    QVERIFY2(dark > 50, qPrintable(QString::number(dark)));
    QVERIFY2(light > dark, qPrintable(QStringLiteral("%1 light, %2 dark").arg(light).arg(dark)));
}

// The start-up's warning for lock files that cannot keep a second client out, with the longest path an
// installation root is likely to have: wrapped whole inside the box.
void TestScreenshot::lockFileWarning()
{
    readability::useLanguage();
    clientlock::Take unfit;
    unfit.result = clientlock::Result::Unfit;
    unfit.path = QStringLiteral("/opt/zarn-network-management/installation-root-of-the-operators/zarn.lock");
    unfit.unfit.path = unfit.path;
    unfit.unfit.kind = clientfiles::SetAside::OtherOwner;
    clientlock::Take stuck = unfit;
    stuck.error = EBUSY;
    stuck.unfit.kind = clientfiles::SetAside::NotPlain;
    stuck.unfit.owner = 4242;
    CMsgBox box(2, QCoreApplication::translate("main", "警告"), unfit.notKeptOut() + '\n' + stuck.notKeptOut());
    QStringList faults;
    QTimer::singleShot(0, &box, [&] {
        QTest::qWait(300);
        faults = readability::checkAndSave(&box, QStringLiteral("lockwarning"));
        box.reject();
    });
    box.exec();
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

void TestScreenshot::titleBarMenus_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("button");
    for (const char *lang : {"zh", "en"}) {
        QTest::addRow("setting-%s", lang) << QString(lang) << QStringLiteral("setting_btn");
        QTest::addRow("language-%s", lang) << QString(lang) << QStringLiteral("language_btn");
    }
}

void TestScreenshot::titleBarMenus()
{
    QFETCH(QString, language);
    QFETCH(QString, button);
    readability::useLanguage(language);
    QCOMPARE(CLocalConfig::getInstance()->setLanguage(language == QLatin1String("en") ? QStringLiteral("en-us")
                                                                                     : QStringLiteral("zh-cn")),
             0);
    MainWindow window;
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.showNormal();
    window.setGeometry(QRect(QPoint(0, 0), window.minimumSize()));
    auto *opener = window.findChild<QToolButton *>(button);
    QVERIFY(opener);
    QMenu *menu = opener->menu();
    QVERIFY(menu);
    // Open, as the operator sees it below its button.
    menu->popup(opener->mapToGlobal(QPoint(0, opener->height())));
    QVERIFY(QTest::qWaitForWindowExposed(menu));
    QVERIFY_READABLE(menu, QStringLiteral("mainwindow-menu-") + button.section(QLatin1Char('_'), 0, 0));
    menu->hide();
}

QTEST_MAIN(TestScreenshot)
#include "tst_screenshot.moc"
