// The main window and the message box on a real X server: screenshots kept as artifacts, checked for size
// and content.
#include "common/apptranslator.h"
#include "app/mainwindow.h"
#include "common/msgbox.h"
#include "core/localconfig.h"
#include "devicemanage/devicemanage.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

void zarnInitResources();

class TestScreenshot : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void mainWindow();
    void messageBox();
};

void TestScreenshot::initTestCase()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X server (run through xvfb-run)");
    zarnInitResources();
    // The style sheet start-up applies.
    QFile qss(QStringLiteral(":/res/qss/psblack.qss"));
    QVERIFY(qss.open(QIODevice::ReadOnly));
    qApp->setStyleSheet(QString::fromLatin1(qss.readAll()));
}

void TestScreenshot::mainWindow()
{

    QTemporaryDir root;
    QVERIFY(root.isValid());
    QVERIFY(QDir(root.path()).mkdir(QStringLiteral("app")));
    CLocalConfig::setProgramDir(root.filePath(QStringLiteral("app")));
    const QString binDir = qEnvironmentVariable("ZARN_BIN_DIR");
    for (const char *qm : {"lang_zh_Cn.qm", "lang_En.qm"}) {
        const QString target = QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(qm);
        QFile::remove(target);
        QVERIFY2(QFile::copy(binDir + QLatin1Char('/') + QLatin1String(qm), target), qm);
    }
    QString language, brand;
    CLocalConfig::getInstance()->getLanguage(language, brand);
    applyAppLanguage(language);
    // As at start-up: the device manager has read the (empty) saved list, so the device table fills
    // instead of waiting for it behind its busy overlay.
    CDeviceManage::getInstance()->init();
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
    const QString path = dir + QStringLiteral("/mainwindow.png");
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
}

void TestScreenshot::messageBox()
{
    CMsgBox box(1, QStringLiteral("提示 Notice"), QStringLiteral("设备已离线，请检查网络！ The device is offline."));
    QImage shot;
    QTimer::singleShot(0, &box, [&] {
        QTest::qWait(300);
        const QRect area = box.frameGeometry();
        shot = box.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
        box.reject();
    });
    box.exec();
    QVERIFY(!shot.isNull());
    const QString dir = qEnvironmentVariable("ZARN_ARTIFACT_DIR", QDir::tempPath());
    QVERIFY(shot.save(dir + QStringLiteral("/msgbox.png")));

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

QTEST_MAIN(TestScreenshot)
#include "tst_screenshot.moc"
