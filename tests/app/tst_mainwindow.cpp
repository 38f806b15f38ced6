// The main window: language at start and switched at run time, help, page buttons and window buttons.
#include "common/apptranslator.h"
#include "app/aboutdlg.h"
#include "app/updatedialog.h"
#include "app/writefailures.h"
#include "update/packagefixture.h"
#include "update/updateserver.h"
#include "app/mainwindow.h"
#include "core/localconfig.h"
#include "core/resultcode.h"
#include "devicemanage/capturelink.h"
#include "devicemanage/devicemanage.h"
#include "support/artifact.h"
#include "support/capturetest.h"
#include "support/msgboxanswerer.h"
#include "support/pipeprobe.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QDeadlineTimer>
#include <QImage>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsView>
#include <QLabel>
#include <QMenu>
#include <QScopeGuard>
#include <QSettings>
#include <QStackedWidget>
#include <QTimer>
#include <QTemporaryDir>
#include <QToolButton>
#include <QUrl>
#include <QWindow>
#include <QScreen>
#include <QtTest>

#include <csignal>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

void zarnInitResources();

// Stands in for the desktop's PDF viewer: keeps the URLs the client asks to open.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl &url) { urls.append(url); }
};

class TestMainWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void languageAtStart_data();
    void languageAtStart();
    void switchLanguage_data();
    void switchLanguage();
    void languageThatCannotBeSaved();
    void pageButtons();
    void remoteConfigOfflineBox();
    void windowButtons();
    void openingPosition_data();
    void openingPosition();
    void aboutButtonOpensAbout();
    void oneAboutBoxAndTheBusyUpdater();
    void brandPictures_data();
    void brandPictures();
    void captureEndIsToldOnce_data();
    void captureEndIsToldOnce();
    void lateSendIsTold_data();
    void lateSendIsTold();

private:
    // Starts a window as start-up does: LANGUAGE in lang.ini, the translator loaded from it.
    std::unique_ptr<MainWindow> startWith(const QString &language);
    QString langIniText() const;
    QStringList openHelp(MainWindow &window);

    template<typename T>
    static T *child(MainWindow &window, const char *name)
    {
        T *found = window.findChild<T *>(QString::fromLatin1(name));
        if (!found)
            qFatal("no child %s", name);
        return found;
    }

    QTemporaryDir m_root;
    UrlRecorder m_viewer;
};

void TestMainWindow::initTestCase()
{
    zarnInitResources();
    QVERIFY(m_root.isValid());
    QVERIFY(QDir(m_root.path()).mkdir(QStringLiteral("app")));
    CLocalConfig::setProgramDir(m_root.filePath(QStringLiteral("app")));
    CLocalConfig::getInstance();
    QVERIFY(QFile::exists(m_root.filePath(QStringLiteral("lang.ini"))));

    // The translations are loaded from the program's own folder, as in an installation.
    const QString binDir = qEnvironmentVariable("ZARN_BIN_DIR");
    for (const char *qm : {"lang_zh_Cn.qm", "lang_En.qm"}) {
        const QString target = QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(qm);
        QFile::remove(target);
        QVERIFY2(QFile::copy(binDir + QLatin1Char('/') + QLatin1String(qm), target), qm);
    }
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_viewer, "open");
}

void TestMainWindow::cleanupTestCase()
{
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

void TestMainWindow::init()
{
    m_viewer.urls.clear();
}

std::unique_ptr<MainWindow> TestMainWindow::startWith(const QString &language)
{
    CLocalConfig::getInstance()->setLanguage(language);
    applyAppLanguage(language);
    auto window = std::make_unique<MainWindow>();
    QCoreApplication::processEvents();
    return window;
}

QString TestMainWindow::langIniText() const
{
    QFile file(m_root.filePath(QStringLiteral("lang.ini")));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

QStringList TestMainWindow::openHelp(MainWindow &window)
{
    m_viewer.urls.clear();
    QTest::mouseClick(child<QToolButton>(window, "help_btn"), Qt::LeftButton);
    QStringList names;
    for (const QUrl &url : m_viewer.urls) {
        // The guide is looked for in the program folder.
        if (QFileInfo(url.toLocalFile()).absolutePath() != QCoreApplication::applicationDirPath())
            names.append(QStringLiteral("elsewhere: ") + url.toString());
        else
            names.append(QFileInfo(url.toLocalFile()).fileName());
    }
    return names;
}

void TestMainWindow::languageAtStart_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("activeAction");
    QTest::addColumn<QString>("languageButton");
    QTest::addColumn<QString>("deviceButton");
    QTest::addColumn<QStringList>("guide");

    const QStringList none;
    QTest::newRow("zh-cn") << "zh-cn" << "zh-cn" << "简体中文" << "设备管理" << QStringList{"TAMO-UserGuide-CN.pdf"};
    QTest::newRow("en-us") << "en-us" << "en-us" << "English (US)" << "Device Management"
                           << QStringList{"TAMO-UserGuide-EN.pdf"};
    QTest::newRow("empty") << "" << "" << "简体中文" << "设备管理" << none;
    QTest::newRow("other case") << "EN-US" << "" << "简体中文" << "设备管理" << none;
    QTest::newRow("unknown") << "fr-fr" << "" << "简体中文" << "设备管理" << none;
}

void TestMainWindow::languageAtStart()
{
    QFETCH(QString, language);
    QFETCH(QString, activeAction);
    QFETCH(QString, languageButton);
    QFETCH(QString, deviceButton);
    QFETCH(QStringList, guide);

    auto window = startWith(language);
    QToolButton *languageBtn = child<QToolButton>(*window, "language_btn");
    QVERIFY(languageBtn->menu());
    QAction *active = languageBtn->menu()->activeAction();
    QCOMPARE(active ? active->data().toString() : QString(), activeAction);
    QCOMPARE(languageBtn->text(), languageButton);
    QCOMPARE(child<QToolButton>(*window, "dev_btn")->text(), deviceButton);
    QCOMPARE(openHelp(*window), guide);

    // The frame the window is built on.
    QVERIFY(window->windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(!(window->windowFlags() & Qt::WindowStaysOnTopHint));
    // The form's size, where the screen has room for it (the offscreen screen is smaller).
    QCOMPARE(window->minimumSize(), QSize(1440, 800).boundedTo(window->screen()->availableGeometry().size()));
    QVERIFY(!child<QLabel>(*window, "logo_lbl")->pixmap(Qt::ReturnByValue).isNull());
    QVERIFY(!window->windowIcon().isNull());
}

void TestMainWindow::switchLanguage_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("choose");
    QTest::addColumn<bool>("renamedActions");
    QTest::addColumn<bool>("switched");
    QTest::addColumn<QString>("deviceButton");
    QTest::addColumn<QString>("languageButton");
    QTest::addColumn<QString>("importEntry");
    QTest::addColumn<QString>("guide");

    QTest::newRow("zh to en") << "zh-cn" << "en-us" << false << true << "Device Management" << "English (US)"
                              << "Import Configuration" << "TAMO-UserGuide-EN.pdf";
    QTest::newRow("en to zh") << "en-us" << "zh-cn" << false << true << "设备管理" << "简体中文" << "导入配置"
                              << "TAMO-UserGuide-CN.pdf";
    QTest::newRow("unknown to en") << "xx" << "en-us" << false << true << "Device Management" << "English (US)"
                                   << "Import Configuration" << "TAMO-UserGuide-EN.pdf";
    // Language names that a translation changed still switch: the action's code decides, not its text.
    QTest::newRow("renamed zh to en") << "zh-cn" << "en-us" << true << true << "Device Management"
                                      << "English (US)" << "Import Configuration" << "TAMO-UserGuide-EN.pdf";
    QTest::newRow("renamed en to zh") << "en-us" << "zh-cn" << true << true << "设备管理" << "简体中文"
                                      << "导入配置" << "TAMO-UserGuide-CN.pdf";
    QTest::newRow("en again") << "en-us" << "en-us" << false << false << "Device Management" << "English (US)"
                              << "Import Configuration" << "TAMO-UserGuide-EN.pdf";
    QTest::newRow("zh again") << "zh-cn" << "zh-cn" << false << false << "设备管理" << "简体中文" << "导入配置"
                              << "TAMO-UserGuide-CN.pdf";
    // An unknown LANGUAGE shows the Chinese source texts.
    QTest::newRow("unknown to zh") << "xx" << "zh-cn" << false << false << "设备管理" << "简体中文" << "导入配置"
                                   << "";
}

void TestMainWindow::switchLanguage()
{
    QFETCH(QString, start);
    QFETCH(QString, choose);
    QFETCH(bool, renamedActions);
    QFETCH(bool, switched);
    QFETCH(QString, deviceButton);
    QFETCH(QString, languageButton);
    QFETCH(QString, importEntry);
    QFETCH(QString, guide);

    auto window = startWith(start);
    QToolButton *languageBtn = child<QToolButton>(*window, "language_btn");
    QAction *target = nullptr;
    for (QAction *action : languageBtn->menu()->actions()) {
        if (renamedActions)
            action->setText(QStringLiteral("renamed ") + action->data().toString());
        if (action->data().toString() == choose)
            target = action;
    }
    QVERIFY(target);
    const QString iniBefore = langIniText();
    const QString warning = QCoreApplication::translate("MainWindow", "警告");
    const QString sameLanguage = QCoreApplication::translate("MainWindow", "所选语言与当前客户端语言相同，无需切换");

    MsgBoxAnswerer boxes;
    target->trigger();

    if (switched) {
        QVERIFY(boxes.boxes().isEmpty());
        QTRY_COMPARE(child<QToolButton>(*window, "dev_btn")->text(), deviceButton);
        QCOMPARE(QSettings(m_root.filePath(QStringLiteral("lang.ini")), QSettings::IniFormat)
                     .value(QStringLiteral("LANGUAGE"))
                     .toString(),
                 choose);
        QString language, brand;
        CLocalConfig::getInstance()->getLanguage(language, brand);
        QCOMPARE(language, choose);
        if (!renamedActions)
            QCOMPARE(languageBtn->text(), languageButton);
        else
            QCOMPARE(languageBtn->text(), target->text());
    } else {
        QCOMPARE(boxes.boxes().size(), 1);
        QCOMPARE(boxes.boxes().at(0).type, 2);
        QCOMPARE(boxes.boxes().at(0).title, warning);
        QCOMPARE(boxes.boxes().at(0).text, sameLanguage);
        QCoreApplication::processEvents();
        QCOMPARE(langIniText(), iniBefore);
        QCOMPARE(child<QToolButton>(*window, "dev_btn")->text(), deviceButton);
        QCOMPARE(languageBtn->text(), languageButton);
    }

    // Every text of the window follows, the configuration menu included.
    QCOMPARE(child<QToolButton>(*window, "topo_btn")->text(),
             QCoreApplication::translate("MainWindow", "网络拓扑图"));
    QToolButton *settingBtn = child<QToolButton>(*window, "setting_btn");
    QCOMPARE(settingBtn->menu()->actions().value(0)->text(), importEntry);
    QVERIFY(!child<QLabel>(*window, "logo_lbl")->pixmap(Qt::ReturnByValue).isNull());
    QCOMPARE(openHelp(*window), guide.isEmpty() ? QStringList() : QStringList{guide});
}

// lang.ini cannot be replaced (a folder stands in its place): the window still switches, and says that
// the choice will not last, naming the file and the reason, in the language it now speaks; once until a
// save of it succeeds. The client goes on reading the language the file held.
void TestMainWindow::languageThatCannotBeSaved()
{
    auto window = startWith(QStringLiteral("zh-cn"));
    writefailures::showOn(qApp);
    const auto noTeller = qScopeGuard([] { writefailures::showOn(nullptr); });
    const QString path = m_root.filePath(QStringLiteral("lang.ini"));
    const QString kept = path + QStringLiteral(".kept");
    QVERIFY(QFile::rename(path, kept));
    QVERIFY(QDir().mkdir(path));
    QAction *english = nullptr, *chinese = nullptr;
    for (QAction *action : child<QToolButton>(*window, "language_btn")->menu()->actions()) {
        if (action->data().toString() == QStringLiteral("en-us"))
            english = action;
        if (action->data().toString() == QStringLiteral("zh-cn"))
            chinese = action;
    }
    QVERIFY(english && chinese);

    MsgBoxAnswerer boxes;
    english->trigger();
    QTRY_COMPARE(boxes.boxes().size(), 1);
    QCOMPARE(boxes.boxes().at(0).type, 2);
    QCOMPARE(boxes.boxes().at(0).text,
             QStringLiteral("The language setting could not be saved to %1: %2. The next start will use the previous "
                            "language.")
                 .arg(path, QStringLiteral("It is a folder")));
    QTRY_COMPARE(child<QToolButton>(*window, "dev_btn")->text(), QStringLiteral("Device Management"));
    // Told already: the next failure adds no box.
    chinese->trigger();
    QTest::qWait(200);
    QCOMPARE(boxes.boxes().size(), 1);
    QVERIFY(QDir().rmdir(path));
    QVERIFY(QFile::rename(kept, path));
    QString language, brand;
    CLocalConfig::getInstance()->getLanguage(language, brand);
    QCOMPARE(language, QStringLiteral("zh-cn"));
    QVERIFY(QFileInfo(path).isFile());
    QVERIFY(QDir(m_root.path()).entryList({QStringLiteral(".*.tmp")}, QDir::Hidden | QDir::Files).isEmpty());
    // A save that succeeds ends it.
    english->trigger();
    QTRY_COMPARE(child<QToolButton>(*window, "dev_btn")->text(), QStringLiteral("Device Management"));
    CLocalConfig::getInstance()->getLanguage(language, brand);
    QCOMPARE(language, QStringLiteral("en-us"));
    QCOMPARE(boxes.boxes().size(), 1);
}

void TestMainWindow::pageButtons()
{
    auto window = startWith(QStringLiteral("zh-cn"));
    auto *stack = child<QStackedWidget>(*window, "stackedWidget");
    const struct
    {
        const char *button;
        int index;
        const char *page;
    } pages[] = {
        {"dev_btn", 0, "device_page"},
        {"topo_btn", 1, "topo_page"},
        {"alarm_btn", 2, "alarm_page"},
    };
    // The topology page asks whether to draw while its drawing is empty: the test declines each time,
    // and the page's file goes to the test's own folder.
    MsgBoxAnswerer answerer(QDialog::Rejected);
    const QString cwd = QDir::currentPath();
    QDir::setCurrent(m_root.path());
    // The device page is up at start.
    QCOMPARE(stack->currentIndex(), 0);
    QVERIFY(child<QToolButton>(*window, "dev_btn")->isChecked());

    // Repeated clicks included: a checked page button clicked again stays checked.
    for (int i : {0, 1, 1, 2, 0, 2, 2, 1, 0, 0}) {
        QTest::mouseClick(child<QToolButton>(*window, pages[i].button), Qt::LeftButton);
        QCOMPARE(stack->currentIndex(), pages[i].index);
        QCOMPARE(stack->currentWidget()->objectName(), QLatin1String(pages[i].page));
        for (const auto &p : pages)
            QCOMPARE(child<QToolButton>(*window, p.button)->isChecked(), p.index == pages[i].index);
        if (pages[i].index == 1) {
            QVERIFY(stack->currentWidget()->findChild<QGraphicsView *>());
            QCOMPARE(answerer.boxes().size(), 1);
            QCOMPARE(answerer.boxes().first().text, QStringLiteral("网络拓扑图尚未绘制，是否绘制拓扑?"));
            answerer.clear();
        } else {
            QVERIFY(answerer.boxes().isEmpty());
        }
    }
    // The openings drew nothing, so they wrote no topology file.
    QVERIFY(!QFile::exists(m_root.filePath(QStringLiteral("tamo.topo"))));
    QDir::setCurrent(cwd);
}

void TestMainWindow::remoteConfigOfflineBox()
{
    // The topology's "device configuration" for an address that is not managed: the offline warning,
    // no web view.
    auto window = startWith(QStringLiteral("zh-cn"));
    MsgBoxAnswerer answerer;
    window->onOpenRemoteCfg(QStringLiteral("10.9.9.9"));
    QCOMPARE(answerer.boxes().size(), 1);
    QCOMPARE(answerer.boxes().at(0).type, 2);
    QCOMPARE(answerer.boxes().at(0).title, QStringLiteral("警告"));
    QCOMPARE(answerer.boxes().at(0).text, QStringLiteral("设备已离线，请检查网络！"));
}

// Centred where the screen holds the window; on a smaller screen its top-left corner stays in the
// area the desktop leaves free, and its size is not touched.
void TestMainWindow::openingPosition_data()
{
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QPoint>("expected");
    const QRect fullHd(0, 0, 1920, 1080);
    QTest::newRow("1920x1080") << fullHd << fullHd << QPoint(240, 140);
    QTest::newRow("1920x1080, panel on top") << fullHd << QRect(0, 40, 1920, 1040) << QPoint(240, 140);
    QTest::newRow("1920x830, panel on top") << QRect(0, 0, 1920, 830) << QRect(0, 30, 1920, 800) << QPoint(240, 30);
    QTest::newRow("1440x800") << QRect(0, 0, 1440, 800) << QRect(0, 0, 1440, 800) << QPoint(0, 0);
    QTest::newRow("1024x600") << QRect(0, 0, 1024, 600) << QRect(0, 0, 1024, 600) << QPoint(0, 0);
    QTest::newRow("1024x600, panel on the left") << QRect(0, 0, 1024, 600) << QRect(48, 0, 976, 600) << QPoint(48, 0);
    QTest::newRow("1024x600 right of a 1920 screen") << QRect(1920, 0, 1024, 600) << QRect(1920, 0, 1024, 600)
                                                     << QPoint(1920, 0);
    QTest::newRow("1280x1024 under another screen") << QRect(0, 1080, 1280, 1024) << QRect(0, 1080, 1280, 1024)
                                                    << QPoint(0, 1192);
}

void TestMainWindow::openingPosition()
{
    QFETCH(QRect, screen);
    QFETCH(QRect, available);
    QFETCH(QPoint, expected);
    QCOMPARE(MainWindow::openingPosition(screen, available, QSize(1440, 800)), expected);
}

void TestMainWindow::windowButtons()
{
    auto window = startWith(QStringLiteral("en-us"));
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QVERIFY(window->isMaximized());
    QToolButton *maxBtn = child<QToolButton>(*window, "max_btn");
    const auto iconIs = [&](const char *path) {
        return maxBtn->icon().pixmap(24, 24).toImage()
            == QIcon(QString::fromLatin1(path)).pixmap(24, 24).toImage();
    };
    QVERIFY(iconIs(":/res/images/fullscreen.png"));

    QTest::mouseClick(maxBtn, Qt::LeftButton);
    QVERIFY(!window->isMaximized());
    QVERIFY(iconIs(":/res/images/fullscreen_recover.png"));
    QTest::mouseClick(maxBtn, Qt::LeftButton);
    QVERIFY(window->isMaximized());
    QVERIFY(iconIs(":/res/images/fullscreen.png"));

    // The empty part of the title bar is the caption that moves the window.
    QWidget *titleBar = child<QWidget>(*window, "titleBar");
    QWidget *nameLbl = child<QLabel>(*window, "name_lbl");
    QWidget *logoLbl = child<QLabel>(*window, "logo_lbl");
    QWidget *topoBtn = child<QToolButton>(*window, "topo_btn");
    // The empty stretch between the product name (the logo where a narrow title bar leaves the name
    // out, as on the offscreen screen) and the page buttons.
    const auto emptyTitle = [&] {
        QWidget *before = nameLbl->isVisible() ? nameLbl : logoLbl;
        const int left = before->mapTo(window.get(), QPoint(before->width(), 0)).x();
        const int right = topoBtn->mapTo(window.get(), QPoint(0, 0)).x();
        return right - left > 4 ? QPoint((left + right) / 2, titleBar->height() / 2) : QPoint();
    };
    QPoint gap = emptyTitle();
    QVERIFY(!gap.isNull());
    QCOMPARE(window->hitTest(gap), platform::FrameHit::Caption);
    QCOMPARE(window->hitTest(topoBtn->mapTo(window.get(), QPoint(5, 5))), platform::FrameHit::Client);

    // Dragging that caption moves the normal window (here without a window manager, so the window moves
    // itself): the frame follows the native window the main window's flags left it with.
    QTest::mouseClick(maxBtn, Qt::LeftButton);
    QVERIFY(!window->isMaximized());
    window->move(10, 10);
    const QPoint before = window->pos();
    gap = emptyTitle();
    QVERIFY(!gap.isNull());
    QWindow *native = window->windowHandle();
    QVERIFY(native);
    const QPoint press = native->mapToGlobal(gap);
    const auto send = [&](QEvent::Type type, const QPoint &global, Qt::MouseButton button, Qt::MouseButtons buttons) {
        const QPointF local = native->mapFromGlobal(global);
        QMouseEvent event(type, local, local, global, button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(native, &event);
    };
    send(QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, press + QPoint(40, 25), Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, press + QPoint(40, 25), Qt::LeftButton, Qt::NoButton);
    QTRY_COMPARE(window->pos(), before + QPoint(40, 25));

    QTest::mouseClick(child<QToolButton>(*window, "min_btn"), Qt::LeftButton);
    QVERIFY(window->isMinimized());
    window->showNormal();
    QTest::mouseClick(child<QToolButton>(*window, "close_btn"), Qt::LeftButton);
    QVERIFY(!window->isVisible());
}

void TestMainWindow::aboutButtonOpensAbout()
{
    // A refused connection ends the about box's update check at once.
    {
        QSettings lang(m_root.filePath(QStringLiteral("lang.ini")), QSettings::IniFormat);
        lang.setValue(QStringLiteral("UPDATE_HOST"), QStringLiteral("127.0.0.1:1"));
    }
    auto window = startWith(QStringLiteral("en-us"));
    QString title, product, version;
    bool seen = false;
    // The box runs modally: read and close it from inside its own loop.
    std::function<void()> closeAbout = [&] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *about = qobject_cast<CAboutDlg *>(widget);
            if (!about || !about->isVisible())
                continue;
            seen = true;
            title = about->findChild<QLabel *>(QStringLiteral("title_lbl"))->text();
            product = about->findChild<QLabel *>(QStringLiteral("name_lbl"))->text();
            version = about->findChild<QLabel *>(QStringLiteral("version_lbl"))->text();
            about->close();
            return;
        }
        QTimer::singleShot(10, closeAbout);
    };
    QTimer::singleShot(0, closeAbout);
    QTest::mouseClick(child<QToolButton>(*window, "about_btn"), Qt::LeftButton);
    QVERIFY(seen);
    QCOMPARE(title, QStringLiteral("About"));
    QCOMPARE(product, QStringLiteral("Lightweight Managed Switch Manager"));
    QVERIFY(version.startsWith(QStringLiteral("  Version: ")));
}

// One about box at a time; while the updater downloads (closed or not), the about button brings it back
// instead of a second offer.
void TestMainWindow::oneAboutBoxAndTheBusyUpdater()
{
    const QByteArray package(400000, 'x');
    UpdateServer server([&](const UpdateServer::Request &request) {
        UpdateServer::Response r;
        if (request.path == "/zarn-1.0.0.4.zip") {
            r.body = package;
            r.holdAt = package.size() / 2;
        } else {
            r.contentType = "application/xml";
            r.body = "<root><uf>false</uf></root>";
        }
        return r;
    });
    SigningKey key;
    {
        QSettings lang(m_root.filePath(QStringLiteral("lang.ini")), QSettings::IniFormat);
        lang.setValue(QStringLiteral("UPDATE_HOST"), server.host());
        lang.setValue(QStringLiteral("UPDATE_PUBKEY"), key.publicBase64());
    }
    auto window = startWith(QStringLiteral("zh-cn"));
    auto aboutBoxes = [] {
        int n = 0;
        for (QWidget *widget : QApplication::topLevelWidgets())
            n += qobject_cast<CAboutDlg *>(widget) != nullptr;
        return n;
    };
    int boxesInside = 0;
    QTimer::singleShot(0, [&] {
        QVERIFY(QTest::qWaitFor([&] { return aboutBoxes() == 1; }, 5000));
        // A second opening (from anywhere) raises the box that shows.
        window->onOpenAbout();
        boxesInside = aboutBoxes();
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *about = qobject_cast<CAboutDlg *>(widget))
                about->close();
    });
    QTest::mouseClick(child<QToolButton>(*window, "about_btn"), Qt::LeftButton);
    QCOMPARE(boxesInside, 1);
    QCOMPARE(aboutBoxes(), 0);

    QPointer<UpdateDialog> updater = UpdateDialog::offer(server.url("/zarn-1.0.0.4.zip"), "1.0.0.4", "",
                                                         SigningKey::sha256Hex(package), key.signDigestOf(package));
    QTest::mouseClick(updater->findChild<QToolButton *>("download_btn"), Qt::LeftButton);
    QVERIFY(server.waitHeld(10000));
    updater->close();
    QVERIFY(!updater->isVisible());
    // The box would wait in its own loop: none opens, and the click returns.
    QTest::mouseClick(child<QToolButton>(*window, "about_btn"), Qt::LeftButton);
    QCOMPARE(aboutBoxes(), 0);
    QVERIFY(updater->isVisible());
    QVERIFY(updater->isBusy());

    QTest::mouseClick(updater->findChild<QToolButton *>("stop_btn"), Qt::LeftButton);
    server.release();
    QTRY_VERIFY_WITH_TIMEOUT(!updater->isBusy(), 10000);
    delete updater.data();
    {
        QSettings lang(m_root.filePath(QStringLiteral("lang.ini")), QSettings::IniFormat);
        lang.setValue(QStringLiteral("UPDATE_PUBKEY"), QString());
    }
}

void TestMainWindow::brandPictures_data()
{
    // ICON or LOGO; what stands at the name: "pipe", "root's secret" (root 0600), "readable" (0644, in a
    // folder anyone may pass); whose lang.ini names it; whether the picture is shown (else the built-in one).
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("planted");
    QTest::addColumn<int>("langOwner");
    QTest::addColumn<bool>("shown");
    QTest::newRow("ICON a pipe") << "ICON" << "pipe" << 0 << false;
    QTest::newRow("LOGO root's 0600 picture in 4242's lang.ini") << "LOGO" << "root's secret" << 4242 << false;
    QTest::newRow("LOGO a picture 4242 may read") << "LOGO" << "readable" << 4242 << true;
    QTest::newRow("LOGO root's 0600 picture in root's lang.ini") << "LOGO" << "root's secret" << 0 << true;
}

// lang.ini's pictures are read as the file's owner, who chose them, and only from plain files: a pipe at
// ICON is never opened (it held the start before the window), and a client run as root shows no picture
// that owner could not read. The about box takes its logo the same way.
void TestMainWindow::brandPictures()
{
    QFETCH(QString, key);
    QFETCH(QString, planted);
    QFETCH(int, langOwner);
    QFETCH(bool, shown);
    if (langOwner != 0 && ::geteuid() != 0)
        QSKIP("a lang.ini of another user needs root to make, and a root run to matter");
    QTemporaryDir pictures;
    QVERIFY(::chmod(QFile::encodeName(pictures.path()).constData(), 0755) == 0);
    const QString path = pictures.filePath(QStringLiteral("brand.png"));
    QImage red(64, 64, QImage::Format_RGB32);
    red.fill(Qt::red);
    QByteArray png;
    {
        QBuffer buffer(&png);
        QVERIFY(buffer.open(QIODevice::WriteOnly));
        QVERIFY(red.save(&buffer, "PNG"));
    }
    std::unique_ptr<PipeProbe> probe;
    if (planted == QLatin1String("pipe")) {
        probe.reset(new PipeProbe(path, png));
        QVERIFY(probe->made());
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(png), qint64(png.size()));
        file.close();
        QVERIFY(::chmod(QFile::encodeName(path).constData(), planted == QLatin1String("readable") ? 0644 : 0600) == 0);
    }
    const QString langIni = m_root.filePath(QStringLiteral("lang.ini"));
    {
        QSettings lang(langIni, QSettings::IniFormat);
        lang.setValue(key, path);
    }
    QVERIFY(::chown(QFile::encodeName(langIni).constData(), uid_t(langOwner), gid_t(langOwner)) == 0);
    std::unique_ptr<MainWindow> window = startWith(QStringLiteral("en-us"));
    QVERIFY(window->isVisible());
    const bool pipeOpened = probe && probe->opened();
    // The about box, built but not shown (showing it starts its update check).
    std::unique_ptr<CAboutDlg> about;
    if (key == QLatin1String("LOGO"))
        about.reset(new CAboutDlg("About", "product", "1.0", "NonBrand", path, QString()));
    {
        QSettings lang(langIni, QSettings::IniFormat);
        lang.remove(key);
    }
    QVERIFY(::chown(QFile::encodeName(langIni).constData(), 0, 0) == 0);

    QVERIFY2(!pipeOpened, "the pipe was opened");
    if (key == QLatin1String("ICON")) {
        const QImage icon = window->windowIcon().pixmap(64, 64).toImage();
        QVERIFY(!icon.isNull());
        QCOMPARE(icon.pixelColor(32, 32) == QColor(Qt::red), shown);
        return;
    }
    const QImage logo = child<QLabel>(*window, "logo_lbl")->pixmap(Qt::ReturnByValue).toImage();
    QVERIFY(!logo.isNull());
    QCOMPARE(logo.pixelColor(logo.width() / 2, logo.height() / 2) == QColor(Qt::red), shown);
    const QImage aboutLogo = about->findChild<QLabel *>(QStringLiteral("img_lbl"))->pixmap(Qt::ReturnByValue).toImage();
    QVERIFY(!aboutLogo.isNull());
    QCOMPARE(aboutLogo.pixelColor(aboutLogo.width() / 2, aboutLogo.height() / 2) == QColor(Qt::red), shown);
}

void TestMainWindow::captureEndIsToldOnce_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("killed");
    QTest::addColumn<QString>("text");
    QTest::newRow("zh-cn") << "zh-cn" << true << QStringLiteral("设备发现已停止，请重新启动客户端。");
    QTest::newRow("en-us") << "en-us" << true << QStringLiteral("Device discovery has stopped. Start the client again.");
    QTest::newRow("zh-cn, mute") << "zh-cn" << false
                                 << QStringLiteral("设备发现已停止（采集程序没有响应），请重新启动客户端。");
    QTest::newRow("en-us, mute") << "en-us" << false
                                 << QStringLiteral("Device discovery has stopped (the capture program does not answer). "
                                                   "Start the client again.");
}

// The texts of the failure toasts in sight.
static QStringList toasts()
{
    QStringList texts;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QLatin1String("failureToast") && w->isVisible())
            texts << w->findChild<QLabel *>(QStringLiteral("failureToastText"))->text();
    }
    return texts;
}

// The capture program ends while the window is up, or its process stays and it says nothing after
// its report: the failure toast tells it, once (the silence within 8 s).
void TestMainWindow::captureEndIsToldOnce()
{
    QFETCH(QString, language);
    QFETCH(bool, killed);
    QFETCH(QString, text);
    QVERIFY(useCaptureStandIn(m_root.filePath(QStringLiteral("standin-") + QTest::currentDataTag()),
                              killed ? QStringLiteral("serve") : QStringLiteral("mute")));
    auto link = std::make_shared<CCaptureLink>();
    const QDeadlineTimer eightSeconds(8000);
    QCOMPARE(link->start(), 0);
    CDeviceManage::getInstance()->setCaptureLink(link);
    auto window = startWith(language);
    QTest::qWait(1500);
    QVERIFY(toasts().isEmpty());

    if (killed) {
        QCOMPARE(::kill(link->programPid(), SIGKILL), 0);
        QTRY_COMPARE_WITH_TIMEOUT(toasts(), QStringList{text}, 5000);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(toasts(), QStringList{text}, 10000);
        QVERIFY(!eightSeconds.hasExpired());
    }
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QLatin1String("failureToast"))
            QVERIFY(saveArtifact(w, QStringLiteral("failuretoast-capture-") + QString(QTest::currentDataTag()).replace(", ", "-")));
    }
    QTRY_VERIFY_WITH_TIMEOUT(toasts().isEmpty(), 5000);
    for (int i = 0; i < 25; ++i) {
        QTest::qWait(100);
        QVERIFY(toasts().isEmpty());
    }
    window.reset();
    CDeviceManage::getInstance()->setCaptureLink(nullptr);
    link->stop();
}

void TestMainWindow::lateSendIsTold_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("text");
    QTest::newRow("zh-cn") << "zh-cn"
                           << QStringLiteral("采集程序的应答迟到：\n发往设备 02:00:00:00:00:31 的密码修改命令曾提示未确认发送，"
                                             "实际已发出。");
    QTest::newRow("en-us") << "en-us"
                           << QStringLiteral("A late answer from the capture program: the password change command\nto "
                                             "device 02:00:00:00:00:31, told as not confirmed, did go out.");
}

// A command told as not confirmed whose answer comes later and says it went out (the program put
// it out in time, its answer was held up): the failure toast tells it, once, naming the command and
// its device.
void TestMainWindow::lateSendIsTold()
{
    QFETCH(QString, language);
    QFETCH(QString, text);
    QVERIFY(useCaptureStandIn(m_root.filePath(QStringLiteral("standin-late-") + QTest::currentDataTag()),
                              QStringLiteral("answerslate 2500")));
    auto link = std::make_shared<CCaptureLink>();
    QCOMPARE(link->start(), 0);
    CDeviceManage::getInstance()->setCaptureLink(link);
    auto window = startWith(language);
    std::vector<uint8_t> frame(104, 0);
    const uint8_t head[] = {0x02, 0, 0, 0, 0, 0x31, 0, 0, 0, 0, 0, 0, 0x8a, 0x9a, 0xaa, 0x03};
    std::copy(std::begin(head), std::end(head), frame.begin());
    std::future<int> sent = std::async(std::launch::async, [&link, &frame] { return link->send(frame); });
    QTRY_VERIFY_WITH_TIMEOUT(sent.wait_for(std::chrono::seconds(0)) == std::future_status::ready, 5000);
    QCOMPARE(sent.get(), int(RC_CAPTURE_SILENT));
    QVERIFY(toasts().isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(toasts(), QStringList{text}, 5000);
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QLatin1String("failureToast"))
            QVERIFY(saveArtifact(w, QStringLiteral("failuretoast-latesend-") + QTest::currentDataTag()));
    }
    QTRY_VERIFY_WITH_TIMEOUT(toasts().isEmpty(), 5000);
    for (int i = 0; i < 25; ++i) {
        QTest::qWait(100);
        QVERIFY(toasts().isEmpty());
    }
    window.reset();
    CDeviceManage::getInstance()->setCaptureLink(nullptr);
    link->stop();
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
