// The client on a 1024x600 X screen, smaller than the main window's form: the main window opens at the
// screen's size, with every title-bar button on the screen, and its pages scroll; every window and dialog
// it opens lies inside the screen, readable. Run again on a 1600x900 screen (tst_mainwindowscreen_1600):
// a fresh English start at 1440x800 shows the title bar's texts whole. Run under a window manager
// (openbox) at 1024x600 whole, and at 1280x720 and 1366x768 for the frames and the operator's moves.
#include "app/aboutdlg.h"
#include "app/mainwindow.h"
#include "app/updatedialog.h"
#include "common/waiting.h"
#include "devicepage/commondlg.h"
#include "devicepage/devinfodlg.h"
#include "devicepage/loginswdlg.h"
#include "devicepage/onlinedevdlg.h"
#include "support/msgboxanswerer.h"
#include "support/readability.h"
#include "swconfig/configdlgfixture.h"
#include "swconfig/subconfdlg.h"
#include "swconfig/swwebwidget.h"
#include "topo/topomodel.h"
#include "core/localconfig.h"
#include "devicemanage/devicemanage.h"
#include "devicepage/devicetable.h"
#include "support/artifact.h"
#include "common/startuplook.h"
#include "common/dialoglook.h"
#include "common/msgbox.h"

#include <QCheckBox>
#include <QDir>
#include <QDockWidget>
#include <QGraphicsView>
#include <QHeaderView>
#include <QProcess>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QTranslator>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QToolButton>
#include <QX11Info>
#include <QtTest>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace {

bool onScreenOf(int width, int height)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    return screen && screen->geometry().size() == QSize(width, height);
}

QString rectText(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

QRect globalRect(const QWidget *w)
{
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

// The run under a window manager (tests/support/wm-run.sh) names it; the screen is then managed.
bool windowManagerRun()
{
    return !qEnvironmentVariableIsEmpty("ZARN_WINDOW_MANAGER");
}

bool screenManaged()
{
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
    return xprop.waitForFinished(5000) && xprop.readAllStandardOutput().contains("window id");
}

// The screen's work area as a window manager or a panel sets it on the root window.
bool setWorkArea(const QRect &area)
{
    QStringList args{QStringLiteral("-root")};
    if (area.isNull())
        args << QStringLiteral("-remove") << QStringLiteral("_NET_WORKAREA");
    else
        args << QStringLiteral("-f") << QStringLiteral("_NET_WORKAREA") << QStringLiteral("32c")
             << QStringLiteral("-set") << QStringLiteral("_NET_WORKAREA")
             << QStringLiteral("%1, %2, %3, %4").arg(area.x()).arg(area.y()).arg(area.width()).arg(area.height());
    return QProcess::execute(QStringLiteral("xprop"), args) == 0;
}

// What the X server and the window manager say, asked over the test's own connection.

// The X window of a shown window: its QWindow's (QWidget::winId() may still name one that a change of
// window flags replaced).
xcb_window_t xid(const QWidget *w)
{
    return w->windowHandle() ? xcb_window_t(w->windowHandle()->winId()) : xcb_window_t(w->winId());
}

xcb_atom_t atom(const char *name)
{
    xcb_connection_t *c = QX11Info::connection();
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return value;
}

QVector<quint32> property32(xcb_window_t window, const char *name, xcb_atom_t type)
{
    xcb_connection_t *c = QX11Info::connection();
    QVector<quint32> values;
    xcb_get_property_reply_t *reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, atom(name), type, 0, 4096), nullptr);
    if (reply && reply->format == 32) {
        const auto *data = static_cast<const quint32 *>(xcb_get_property_value(reply));
        values = QVector<quint32>(data, data + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return values;
}

// The window's frame as the X server has it: the window's own rectangle on the root window, grown by
// the frame extents its window manager set on it (none without a frame).
QRect serverFrame(const QWidget *w)
{
    xcb_connection_t *c = QX11Info::connection();
    const xcb_window_t window = xid(w);
    xcb_get_geometry_reply_t *geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
    xcb_translate_coordinates_reply_t *at = xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, window, xcb_window_t(QX11Info::appRootWindow()), 0, 0), nullptr);
    QRect frame;
    if (geometry && at)
        frame = QRect(at->dst_x, at->dst_y, geometry->width, geometry->height);
    std::free(geometry);
    std::free(at);
    const QVector<quint32> e = property32(window, "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL);   // l, r, t, b
    if (e.size() == 4)
        frame.adjust(-int(e[0]), -int(e[2]), int(e[1]), int(e[3]));
    return frame;
}

bool hasFrameExtents(const QWidget *w)
{
    return property32(xid(w), "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL).size() == 4;
}

// A request to the window manager as a pager or the operator makes it (source indication 2).
void toWindowManager(const QWidget *w, const char *message, quint32 d0, quint32 d1 = 0, quint32 d2 = 0)
{
    xcb_client_message_event_t event;
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = xid(w);
    event.type = atom(message);
    event.data.data32[0] = d0;
    event.data.data32[1] = d1;
    event.data.data32[2] = d2;
    xcb_connection_t *c = QX11Info::connection();
    xcb_send_event(c, 0, xcb_window_t(QX11Info::appRootWindow()),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&event));
    xcb_flush(c);
}

// The operator moves the window's frame to `at` (an Alt-drag, a pager).
void operatorMoves(const QWidget *w, const QPoint &at)
{
    const quint32 northWestXY = 1 | (1 << 8) | (1 << 9) | (2 << 12);
    toWindowManager(w, "_NET_MOVERESIZE_WINDOW", northWestXY, quint32(at.x()), quint32(at.y()));
}

// The operator clicks the window: the window manager activates and raises it.
void operatorActivates(const QWidget *w)
{
    toWindowManager(w, "_NET_ACTIVE_WINDOW", 2, XCB_CURRENT_TIME);
}

// The managed windows from the bottom of the stack to its top.
QVector<quint32> stacking()
{
    return property32(xcb_window_t(QX11Info::appRootWindow()), "_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW);
}

quint32 transientFor(const QWidget *w)
{
    const QVector<quint32> v = property32(xid(w), "WM_TRANSIENT_FOR", XCB_ATOM_WINDOW);
    return v.isEmpty() ? 0 : v.first();
}

// Close enough to `want` for a colour drawn through the style (no anti-aliasing at a corner).
bool nearColour(QRgb got, QColor want)
{
    return qAbs(qRed(got) - want.red()) <= 8 && qAbs(qGreen(got) - want.green()) <= 8 && qAbs(qBlue(got) - want.blue()) <= 8;
}

} // namespace

class TestMainWindowScreen : public QObject
{
    Q_OBJECT
    ConfigDlgFixture f;
    QStringList m_faults;

public:
    // The web view shares its contexts, as the client's main sets it.
    static void initMain() { QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); }

private:

    static QRect available() { return QGuiApplication::primaryScreen()->availableGeometry(); }

    // The frame as the X server has it under a window manager; Qt's otherwise.
    static QRect frameOf(const QWidget *window)
    {
        return windowManagerRun() ? serverFrame(window) : window->frameGeometry();
    }

    // Under a window manager: until it has framed `window` (set its frame extents) and the client had the
    // time to place the frame inside the screen. False when no frame comes.
    static bool framed(QWidget *window)
    {
        if (!windowManagerRun())
            return true;
        if (!QTest::qWaitFor([window] { return hasFrameExtents(window); }, 5000))
            return false;
        (void)QTest::qWaitFor([window] { return available().contains(serverFrame(window)); }, 3000);
        return true;
    }

    // Shown on this screen, with a window manager's frame where there is one: its frame inside the
    // available geometry, and where it draws its own title bar, that bar and its close button too.
    void onScreen(QWidget *window, const QString &name, bool ownTitle)
    {
        if (!available().contains(frameOf(window)))
            m_faults << name + QStringLiteral(": frame %1 outside %2").arg(rectText(frameOf(window)), rectText(available()));
        if (!ownTitle)
            return;
        for (const char *part : {"titleWidget", "close_btn"}) {
            auto *w = window->findChild<QWidget *>(QLatin1String(part));
            if (!w || !w->isVisible())
                m_faults << name + QStringLiteral(": no %1").arg(QLatin1String(part));
            else if (!available().contains(globalRect(w)))
                m_faults << name + QStringLiteral(": %1 at %2").arg(QLatin1String(part), rectText(globalRect(w)));
        }
    }

    // A window as the operator meets it on this screen: its frame inside the screen's available geometry,
    // and readable (name-1024x600-<language>.png is left).
    void look(QWidget *window, const QString &name)
    {
        if (!available().contains(window->frameGeometry()))
            m_faults << name + QStringLiteral(": frame %1 outside %2").arg(rectText(window->frameGeometry()), rectText(available()));
        for (const QString &fault : readability::checkAndSave(window, name + QStringLiteral("-1024x600")))
            m_faults << name + QStringLiteral(": ") + fault;
    }

    // Clicks `button`; the modal dialog it opens (any but `owner`) is looked at once its work is done,
    // then rejected.
    void inModal(QAbstractButton *button, QWidget *owner, const QString &name)
    {
        if (!button || !button->isVisible()) {
            m_faults << name + QStringLiteral(": no button to open it");
            return;
        }
        bool seen = false;
        QTimer poll;
        poll.setInterval(20);
        connect(&poll, &QTimer::timeout, this, [&] {
            auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (seen || !dialog || dialog == owner || qobject_cast<CWaiting *>(dialog) || !dialog->isVisible())
                return;
            seen = true;
            poll.stop();
            if (!QTest::qWaitForWindowExposed(dialog))
                m_faults << name + QStringLiteral(": not shown");
            ConfigDlgFixture::waitIdle();
            look(dialog, name);
            if (QApplication::activeModalWidget() == dialog)
                dialog->reject();
        });
        poll.start();
        QTest::mouseClick(button, Qt::LeftButton);
        if (!QTest::qWaitFor([&] { return seen; }, 15000))
            m_faults << name + QStringLiteral(": did not open");
        ConfigDlgFixture::waitIdle();
    }

    // A dialog shown as its opener shows it, looked at, then gone.
    void shownDialog(QWidget *dialog, const QString &name)
    {
        dialog->show();
        if (!QTest::qWaitForWindowExposed(dialog))
            m_faults << name + QStringLiteral(": not shown");
        else
            look(dialog, name);
        delete dialog;
    }

    // The first rows of the page's table chosen by their check boxes, for a batch dialog.
    static void chooseRows(QWidget *page, int count)
    {
        auto *table = page->findChild<QTableWidget *>();
        if (!table)
            return;
        for (QCheckBox *box : table->viewport()->findChildren<QCheckBox *>()) {
            if (count == 0)
                break;
            if (!box->isVisible() || box->isChecked())
                continue;
            ConfigDlgFixture::clickIndicator(box);
            --count;
        }
    }

    QString faultsText() const
    {
        for (const QString &fault : m_faults)
            qWarning("%s", qPrintable(fault));
        return QStringLiteral("%1 faults (%2), listed above").arg(m_faults.size()).arg(readability::currentLanguage());
    }

private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X server (run through xvfb-run)");
        QString why;
        if (!f.start(&why))
            QSKIP(qPrintable(why));
        // The fonts and style sheet the client starts with: they decide how wide the title bar is.
        const QSize screen = QGuiApplication::primaryScreen()->size();
        // The window manager's runs at 1280x720 and 1366x768 read no window: only their frames count.
        const bool frameRun = windowManagerRun() && (onScreenOf(1280, 720) || onScreenOf(1366, 768));
        const QString notReady = readability::prepare(onScreenOf(1024, 600) || frameRun ? screen : QSize(1600, 900));
        QVERIFY2(notReady.isEmpty(), qPrintable(notReady));
        CDeviceManage::getInstance()->init();
        QVERIFY(f.reset());
    }
    void cleanup()
    {
        ConfigDlgFixture::deleteWindows();
        m_faults.clear();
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
        if (!onScreenOf(1024, 600))
            QSKIP("the 1024x600 run");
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

    // The main window's least size follows the screen's work area when a panel takes part of it.
    void followsTheWorkArea()
    {
        if (!onScreenOf(1024, 600))
            QSKIP("the 1024x600 run");
        MainWindow window;
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(setWorkArea(QRect(0, 40, 1024, 500)));
        QTRY_COMPARE(available(), QRect(0, 40, 1024, 500));
        QTRY_VERIFY2(window.minimumHeight() <= 500 && available().contains(window.frameGeometry()),
                     qPrintable(QStringLiteral("minimum %1x%2, window %3")
                                    .arg(window.minimumWidth()).arg(window.minimumHeight()).arg(rectText(window.frameGeometry()))));
        // A window opened on a lower work area still is no higher than it; its page scrolls rather than
        // being squeezed.
        QVERIFY(setWorkArea(QRect(0, 40, 1024, 360)));
        QTRY_COMPARE(available(), QRect(0, 40, 1024, 360));
        QVERIFY(f.reset());
        QPointer<CConfigDlg> dlg = CConfigDlg::openConfigDlg(QString::fromStdString(f.ip), &window);
        QVERIFY(ConfigDlgFixture::waitIdle());
        ConfigDlgFixture::click(dlg, ConfigDlgFixture::treeItem(dlg, PAGE_PORTCONF));
        QWidget *page = dlg->form()->stackedWidget->currentWidget();
        QVERIFY2(available().contains(dlg->frameGeometry()), qPrintable(rectText(dlg->frameGeometry())));
        QVERIFY2(page->height() >= page->minimumSizeHint().height(),
                 qPrintable(QStringLiteral("page %1 high, needs %2").arg(page->height()).arg(page->minimumSizeHint().height())));
        // The next page opens at its top, not where the operator left the one before.
        auto *area = dlg->findChild<QScrollArea *>(QStringLiteral("stackedWidget_scroll"));
        QVERIFY(area);
        QScrollBar *bar = area->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        bar->setValue(bar->maximum());
        ConfigDlgFixture::click(dlg, ConfigDlgFixture::treeItem(dlg, PAGE_MAINTAIN));
        QTest::qWait(200);
        QVERIFY(bar->maximum() > 0);
        QCOMPARE(bar->value(), 0);
        delete dlg;
        QVERIFY(setWorkArea(QRect()));
        QTRY_COMPARE(available(), QRect(0, 0, 1024, 600));
        QTRY_COMPARE(window.minimumSize(), QSize(1024, 600));
    }

    // The switch's web page (a window of fixed size larger than this screen, with the window manager's
    // own title bar), the configuration window and the devices found, each as its opener shows it: under
    // a window manager (the openbox run) the frame it adds counts, and each lies inside the screen with
    // its title bar and close button.
    void windowsInsideTheScreenWithTheirFrames_data() { readability::addLanguageRows(); }
    void windowsInsideTheScreenWithTheirFrames()
    {
        if (!onScreenOf(1024, 600) && !windowManagerRun())
            QSKIP("the 1024x600 and window-manager runs");
        if (windowManagerRun())
            QVERIFY2(screenManaged(), "no window manager manages the screen");
        readability::useLanguage();
        QVERIFY(f.reset());
        MainWindow window;
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QString ip = QString::fromStdString(f.ip);

        {
            CSwWebWidget web(ip, f.listed().auth);
            QVERIFY(web.showWeb());
            web.show();
            QVERIFY(QTest::qWaitForWindowExposed(&web));
            QVERIFY2(framed(&web), "the web page's window got no frame");
            onScreen(&web, QStringLiteral("web"), false);
            if (windowManagerRun()) {
                // Its frame is the window manager's title bar above it.
                if (web.geometry().top() <= serverFrame(&web).top())
                    m_faults << QStringLiteral("web: no title bar above %1").arg(rectText(web.geometry()));
            }
            saveArtifact(&web, QStringLiteral("swwebwidget-1024x600-") + readability::currentLanguage());
            // The screen as a whole shows the window manager's frame.
            if (windowManagerRun()) {
                const QString dir = qEnvironmentVariable("ZARN_ARTIFACT_DIR", QDir::tempPath());
                const QSize size = QGuiApplication::primaryScreen()->size();
                QGuiApplication::primaryScreen()->grabWindow(0).save(
                    dir + QStringLiteral("/swwebwidget-openbox-%1x%2-").arg(size.width()).arg(size.height())
                    + readability::currentLanguage() + QStringLiteral(".png"));
            }
        }

        QPointer<CConfigDlg> dlg = CConfigDlg::openConfigDlg(ip, &window);
        QVERIFY(dlg);
        QVERIFY(QTest::qWaitForWindowExposed(dlg));
        QVERIFY(ConfigDlgFixture::waitIdle());
        QTest::qWait(300);
        onScreen(dlg, QStringLiteral("configdlg"), true);
        delete dlg;

        auto *found = new COnlinedevDlg;
        found->refreshTimer()->stop();
        found->show();
        QVERIFY(QTest::qWaitForWindowExposed(found));
        QTest::qWait(300);
        onScreen(found, QStringLiteral("onlinedevdlg"), true);
        delete found;
        QVERIFY2(m_faults.isEmpty(), qPrintable(faultsText()));
    }

    // Under a window manager the operator's move stays where the operator put it, past the screen's edge
    // too: only the window manager's framing is fitted to the screen, never a move.
    void operatorMoveStays()
    {
        if (!windowManagerRun())
            QSKIP("the window-manager runs");
        QVERIFY2(screenManaged(), "no window manager manages the screen");
        dialoglook::keepWindowsOnScreen();
        QVERIFY(f.reset());
        CSwWebWidget web(QString::fromStdString(f.ip), f.listed().auth);
        web.show();
        QVERIFY(QTest::qWaitForWindowExposed(&web));
        QVERIFY2(framed(&web), "the web page's window got no frame");
        const QRect before = serverFrame(&web);
        const QPoint inFrame = web.geometry().topLeft() - before.topLeft();
        const QPoint target = before.topLeft() + QPoint(300, 10);
        operatorMoves(&web, target);
        // The window manager moved it, and the client heard of it (its Move event, where any refit would
        // start).
        QTRY_COMPARE(serverFrame(&web).topLeft(), target);
        QTRY_COMPARE(web.geometry().topLeft(), target + inFrame);
        // A refit would be on its way to the window manager by now: one more round trip, and the frame is
        // still where the operator put it.
        QTest::qWait(300);
        QCOMPARE(serverFrame(&web).topLeft(), target);
    }

    // A window the window manager does not activate (a notice shown without taking the focus), placed
    // whole on the screen by itself but not with the frame it then gets: no activation follows its
    // framing, and it is fitted, frame included, all the same.
    void unactivatedWindowFittedWithItsFrame()
    {
        if (!windowManagerRun())
            QSKIP("the window-manager runs");
        QVERIFY2(screenManaged(), "no window manager manages the screen");
        dialoglook::keepWindowsOnScreen();
        const QRect room = available();
        QWidget notice;
        notice.setAttribute(Qt::WA_ShowWithoutActivating);
        notice.resize(320, 200);
        notice.move(room.right() + 1 - 320 - 2, room.bottom() + 1 - 200 - 2);
        notice.show();
        QVERIFY(QTest::qWaitForWindowExposed(&notice));
        QVERIFY2(framed(&notice), "the window got no frame");
        QTRY_VERIFY2(room.contains(serverFrame(&notice)), qPrintable(rectText(serverFrame(&notice))));
        QVERIFY(!notice.isActiveWindow());
    }

    // A box over a dialog over the main window, then a click on the main window: the window manager keeps
    // the dialog and the box above it, each transient for the window it serves. With no compositing
    // manager (this X server has none) the box draws no shadow margin: its corners are its own colours.
    void boxOverDialogStaysAbove()
    {
        if (!windowManagerRun())
            QSKIP("the window-manager runs");
        QVERIFY2(screenManaged(), "no window manager manages the screen");
        readability::useLanguage(QStringLiteral("zh"));
        QVERIFY(f.reset());
        MainWindow window;
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QStringList faults;
        // The add dialog as the device page opens it, over the main window.
        QPointer<CCommonDlg> add = new CCommonDlg(3, QString());
        add->initAddDevPage();
        bool ran = false;
        QTimer::singleShot(0, add, [&] {
            ran = true;
            if (!QTest::qWaitForWindowActive(add))
                faults << QStringLiteral("the add dialog never became active");
            CMsgBox box(1, QStringLiteral("提示"), QStringLiteral("确定删除吗？"));
            QTimer::singleShot(0, &box, [&] {
                if (!QTest::qWaitForWindowActive(&box))
                    faults << QStringLiteral("the box never became active");
                if (!QTest::qWaitFor([&] { return stacking().contains(quint32(xid(&box))); }, 5000))
                    faults << QStringLiteral("the window manager never managed the box");
                if (transientFor(add) != xid(&window))
                    faults << QStringLiteral("the add dialog is transient for %1, not the main window %2")
                                  .arg(transientFor(add)).arg(xid(&window));
                if (transientFor(&box) != xid(add))
                    faults << QStringLiteral("the box is transient for %1, not the add dialog %2")
                                  .arg(transientFor(&box)).arg(xid(add));
                if (add->windowTitle() != QStringLiteral("添加") || box.windowTitle() != QStringLiteral("提示"))
                    faults << QStringLiteral("titles \"%1\", \"%2\"").arg(add->windowTitle(), box.windowTitle());
                const QRect frame = serverFrame(&box);
                operatorActivates(&window);
                // The window manager takes its requests in order: once it has moved the box by a pixel,
                // it has handled the click on the main window.
                const QPoint nudged = frame.topLeft() + QPoint(1, 1);
                operatorMoves(&box, nudged);
                if (!QTest::qWaitFor([&] { return serverFrame(&box).topLeft() == nudged; }, 5000))
                    faults << QStringLiteral("the window manager did not move the box");
                const QVector<quint32> stack = stacking();
                const int mainAt = stack.indexOf(quint32(xid(&window)));
                const int addAt = stack.indexOf(quint32(xid(add)));
                const int boxIn = stack.indexOf(quint32(xid(&box)));
                if (!(mainAt >= 0 && mainAt < addAt && addAt < boxIn))
                    faults << QStringLiteral("stacked main %1, dialog %2, box %3 (bottom to top)").arg(mainAt).arg(addAt).arg(boxIn);
                const QString dir = qEnvironmentVariable("ZARN_ARTIFACT_DIR", QDir::tempPath());
                QGuiApplication::primaryScreen()->grabWindow(0).save(dir + QStringLiteral("/msgbox-over-dialog-openbox.png"));
                // The screen as the operator sees it, once the box has painted: its four corners.
                const auto cornerFaults = [&] {
                    QStringList found;
                    const QRect boxAt = serverFrame(&box);
                    const QImage shot = QGuiApplication::primaryScreen()
                                            ->grabWindow(0, boxAt.x(), boxAt.y(), boxAt.width(), boxAt.height()).toImage();
                    const QColor blue(QLatin1String(dialoglook::kBlue));
                    const struct { QPoint at; QColor colour; const char *name; } corners[] = {
                        {QPoint(0, 0), blue, "top left"}, {QPoint(shot.width() - 1, 0), blue, "top right"},
                        {QPoint(0, shot.height() - 1), Qt::white, "bottom left"},
                        {QPoint(shot.width() - 1, shot.height() - 1), Qt::white, "bottom right"}};
                    for (const auto &corner : corners) {
                        const QRgb got = shot.isNull() ? 0 : shot.pixel(corner.at);
                        if (!nearColour(got, corner.colour))
                            found << QStringLiteral("box's %1 corner %2, not %3")
                                         .arg(QLatin1String(corner.name), QColor(got).name(), corner.colour.name());
                    }
                    return found;
                };
                (void)QTest::qWaitFor([&] { return cornerFaults().isEmpty(); }, 3000);
                faults << cornerFaults();
                box.reject();
            });
            box.exec();
            add->reject();
        });
        add->exec();
        QVERIFY2(ran, "the add dialog did not run");
        for (const QString &fault : faults)
            qWarning("%s", qPrintable(fault));
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
    }

    // The configuration window opened from the device table's row, on every page, with the port dialog,
    // the batch dialogs and the password dialog its pages open.
    void configWindow_data() { readability::addLanguageRows(); }
    void configWindow()
    {
        if (!onScreenOf(1024, 600))
            QSKIP("the 1024x600 run");
        readability::useLanguage();
        QVERIFY(f.reset());
        f.fake.editState([](FakeSwitchState &s) {
            // A neighbour's address as wide as they come: shown whole, never elided.
            s.neighbours = {{"127.0.0.122", "0A:5C:DD:EE:0B:0D", "SN000122", "ZS-1008P", "neighbour", 2}};
            s.mirrorSrc = {1};
            s.mirrorObserve = {2};
            s.stormRate = 20;
            s.stormBc = {1};
        });
        MainWindow window;
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QToolButton *open = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((open = window.findChild<QToolButton *>("settingBtn")) && open->isEnabled(), 20000);
        QTest::mouseClick(open, Qt::LeftButton);
        QPointer<CConfigDlg> dlg;
        QTRY_VERIFY((dlg = qobject_cast<CConfigDlg *>(QApplication::activeModalWidget())));
        QVERIFY(ConfigDlgFixture::waitIdle());
        static const char *const pageNames[PAGE_COUNT] = {"user", "time", "maintain", "safe", "neighbour", "onvif",
                                                          "flow", "stp", "portconf", "mirror", "mac", "vlan",
                                                          "portvlan", "trunk", "car", "storm", "poe"};
        // The batch button of the pages that have one, by page.
        const QMap<int, QString> batch{{PAGE_PORTCONF, "port_conf_btn"}, {PAGE_CAR, "car_btn"},
                                       {PAGE_POE, "poe_btn"}, {PAGE_PORTVLAN, "portvlan_btn"}};
        for (const CONFIG_PAGE_ROW_S &row : configPageTable()) {
            ConfigDlgFixture::click(dlg, ConfigDlgFixture::treeItem(dlg, row.id));
            QCOMPARE(dlg->form()->stackedWidget->currentIndex(), row.id);
            const QString name = QStringLiteral("configdlg-") + QLatin1String(pageNames[row.id]);
            look(dlg, name);
            QWidget *page = dlg->form()->stackedWidget->currentWidget();
            // A row's own dialog: the port's, its rate limit, VLAN, storm control, the mirror group, the
            // user's password.
            if (QList<int>{PAGE_USER, PAGE_PORTCONF, PAGE_MIRROR, PAGE_PORTVLAN, PAGE_CAR, PAGE_STORM}.contains(row.id))
                inModal(page->findChild<QToolButton *>("edit_btn"), dlg, name + QStringLiteral("-edit"));
            if (batch.contains(row.id)) {
                chooseRows(page, 3);
                inModal(page->findChild<QToolButton *>(batch.value(row.id)), dlg, name + QStringLiteral("-batch"));
            }
        }
        QVERIFY2(m_faults.isEmpty(), qPrintable(faultsText()));
    }

    // The device page's dialogs: the devices found (30 of them), add, edit, batch, password and login.
    void devicePageDialogs_data() { readability::addLanguageRows(); }
    void devicePageDialogs()
    {
        if (!onScreenOf(1024, 600))
            QSKIP("the 1024x600 run");
        readability::useLanguage();
        QVERIFY(f.reset());
        for (int n = 0; n < 30; ++n) {
            DISCOVERED_DEVICE_S d(QStringLiteral("02:5c:00:00:02:%1").arg(n, 2, 16, QLatin1Char('0')).toStdString(),
                                  "10.0.1." + std::to_string(10 + n), "SN-FOUND-" + std::to_string(1000 + n), "ZS-2026PF");
            d.name = "found-" + std::to_string(n);
            d.deviceTime = "2026-12-14 18:00:00";
            d.dynamicFactor = "5F3A9C00";
            d.lastSeen = std::time(nullptr);
            QCOMPARE(CDeviceManage::getInstance()->newDeviceFound(d), 0);
        }
        MainWindow window;
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QToolButton *find = window.findChild<QToolButton *>("add_btn");
        QVERIFY(find);
        bool seen = false;
        QTimer poll;
        poll.setInterval(20);
        connect(&poll, &QTimer::timeout, this, [&] {
            auto *found = qobject_cast<COnlinedevDlg *>(QApplication::activeModalWidget());
            if (seen || !found)
                return;
            seen = true;
            poll.stop();
            found->refreshTimer()->stop();
            if (!QTest::qWaitFor([&] { return found->table()->rowCount() >= 30; }, 15000))
                m_faults << QStringLiteral("onlinedevdlg: %1 rows").arg(found->table()->rowCount());
            if (!QTest::qWaitForWindowExposed(found))
                m_faults << QStringLiteral("onlinedevdlg: not shown");
            look(found, QStringLiteral("onlinedevdlg"));
            // Its last row and the table's lower scroll arrow can be reached.
            QTableWidget *table = found->table();
            table->scrollToBottom();
            const QRect lastRow = table->visualRect(table->model()->index(table->rowCount() - 1, 1));
            const QRect rowOnScreen(table->viewport()->mapToGlobal(lastRow.topLeft()), lastRow.size());
            if (!available().contains(rowOnScreen) || !globalRect(table->viewport()).contains(rowOnScreen))
                m_faults << QStringLiteral("onlinedevdlg: last row at %1").arg(rectText(rowOnScreen));
            found->reject();
        });
        poll.start();
        QTest::mouseClick(find, Qt::LeftButton);
        QVERIFY(seen);
        const QString ip = QString::fromStdString(f.ip);
        shownDialog(new CCommonDlg(3, QString()), QStringLiteral("commondlg-add"));
        shownDialog(new CCommonDlg(0, ip), QStringLiteral("commondlg-edit"));
        shownDialog(new CCommonDlg(7, QString()), QStringLiteral("commondlg-batch"));
        shownDialog(new CCommonDlg(5, QStringLiteral("10.0.1.10")), QStringLiteral("commondlg-password"));
        shownDialog(new CLoginSwDlg(ip), QStringLiteral("loginswdlg"));
        QVERIFY2(m_faults.isEmpty(), qPrintable(faultsText()));
    }

    // The device table's operations and the topology page drawn, in the window at the screen's size.
    void pages_data() { readability::addLanguageRows(); }
    void pages()
    {
        if (!onScreenOf(1024, 600))
            QSKIP("the 1024x600 run");
        readability::useLanguage();
        QVERIFY(f.reset());
        // No tree saved: the page offers to draw one.
        QFile::remove(QLatin1String(CTopoModel::kDefaultFile));
        MainWindow window;
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QToolButton *refresh = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((refresh = window.findChild<QToolButton *>("flushBtn")), 20000);
        // Scrolled to the far right, the row's last button lies whole inside the table's view.
        auto *table = window.findChild<CDeviceTable *>()->table();
        table->horizontalScrollBar()->setValue(table->horizontalScrollBar()->maximum());
        QVERIFY2(globalRect(table->viewport()).contains(globalRect(refresh)),
                 qPrintable(QStringLiteral("refresh at %1, table view %2").arg(rectText(globalRect(refresh)), rectText(globalRect(table->viewport())))));
        QWidget *operations = refresh->parentWidget();
        QVERIFY2(table->columnWidth(table->columnCount() - 1) >= operations->minimumSizeHint().width(),
                 qPrintable(QStringLiteral("operations column %1 wide, its buttons need %2")
                                .arg(table->columnWidth(table->columnCount() - 1)).arg(operations->minimumSizeHint().width())));

        // The draw asks the switches that are logged in: the status pass may have found this one slow
        // to answer under load and be logging it in again.
        QTRY_COMPARE_WITH_TIMEOUT(f.listed().auth.loginState, 1, 30000);
        // The page offers to draw; the click returns once the draw has ended (the page waits in place
        // under its overlay) with a tree, or with a box telling why there is none. Any box but the
        // offer is a failed draw, and fails the row with its text.
        MsgBoxAnswerer draw(QDialog::Accepted);
        QTest::mouseClick(window.findChild<QToolButton *>("topo_btn"), Qt::LeftButton);
        const QString offer = QCoreApplication::translate("CTopoView", "网络拓扑图尚未绘制，是否绘制拓扑?");
        for (const MsgBoxAnswerer::Box &box : draw.boxes())
            QVERIFY2(box.text == offer, qPrintable(QStringLiteral("the draw failed: ") + box.text));
        QVERIFY2(draw.boxes().size() == 1, "the page did not offer to draw");
        auto *time = window.findChild<QLabel *>("topo_time_lbl");
        QVERIFY(time);
        QVERIFY2(!time->text().isEmpty(), "the draw ended without its time");
        QTest::qWait(100);   // the page's layout after the drawing
        // The zoom buttons and the scroll bars are on the page, none under the alarm dock.
        auto *dock = window.findChild<QDockWidget *>();
        QVERIFY(dock);
        auto *view = window.findChild<QGraphicsView *>();
        QVERIFY(view);
        const QRect page = globalRect(view).intersected(globalRect(&window));
        QList<QWidget *> controls;
        for (const char *name : {"locate_btn", "zoomin_btn", "zoomout_btn"})
            controls << window.findChild<QToolButton *>(name);
        for (QScrollBar *bar : {view->horizontalScrollBar(), view->verticalScrollBar()})
            if (bar->isVisible())
                controls << bar;
        for (QWidget *control : controls) {
            QVERIFY(control);
            const QRect at = globalRect(control);
            QVERIFY2(page.contains(at) && !at.intersects(globalRect(dock)) && available().contains(at),
                     qPrintable(control->objectName() + QStringLiteral(" at %1, dock %2").arg(rectText(at), rectText(globalRect(dock)))));
        }
        // The draw time whole, the legend beside or below it, never over it.
        QVERIFY2(time->width() >= time->sizeHint().width(), qPrintable(time->text()));
        auto *legend = window.findChild<QWidget *>("tips_widget");
        QVERIFY(legend);
        QVERIFY2(!globalRect(legend).intersects(globalRect(time)),
                 qPrintable(QStringLiteral("legend %1, time %2").arg(rectText(globalRect(legend)), rectText(globalRect(time)))));
        look(&window, QStringLiteral("mainwindow-topology"));
        // A switch's information window, as the topology opens it.
        window.onOpenDevinfoDlg(QString::fromStdString(f.ip));
        QPointer<CDevinfoDlg> info;
        QTRY_VERIFY((info = window.findChild<CDevinfoDlg *>()) || (info = qobject_cast<CDevinfoDlg *>(QApplication::activeModalWidget())));
        QVERIFY(QTest::qWaitForWindowExposed(info));
        QVERIFY(ConfigDlgFixture::waitIdle());
        look(info, QStringLiteral("devinfodlg"));
        delete info;
        QVERIFY2(m_faults.isEmpty(), qPrintable(faultsText()));
    }

    // The about box and the update offer.
    void aboutAndUpdate_data() { readability::addLanguageRows(); }
    void aboutAndUpdate()
    {
        if (!onScreenOf(1024, 600))
            QSKIP("the 1024x600 run");
        readability::useLanguage();
        MainWindow window;
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *about = new CAboutDlg(QCoreApplication::translate("MainWindow", "关于"),
                                    QCoreApplication::translate("MainWindow", "轻管理交换机管理软件"), "V1.0.0.3",
                                    "Brevoni", QString(), QString());
        about->show();
        QVERIFY(QTest::qWaitForWindowExposed(about));
        QVERIFY(ConfigDlgFixture::waitIdle());
        look(about, QStringLiteral("aboutdlg"));
        delete about;
        delete UpdateDialog::instance();
        QPointer<UpdateDialog> update = UpdateDialog::offer("http://127.0.0.1:9/zarn-1.0.0.4.zip", "1.0.0.4",
                                                            "Faster start-up.\nPort names in the topology.", "00", "AA==");
        QVERIFY(QTest::qWaitForWindowExposed(update));
        look(update, QStringLiteral("updatedlg"));
        delete update;
        QVERIFY2(m_faults.isEmpty(), qPrintable(faultsText()));
    }

    // A fresh start in English on a 1600x900 screen: the window at its form's 1440x800 has room for every
    // text of its title bar, and shows them.
    void titleBarWhole()
    {
        if (!onScreenOf(1600, 900))
            QSKIP("the 1600x900 run");
        QVERIFY(CLocalConfig::getInstance()->setLanguage(QStringLiteral("en-us")) == 0);
        readability::useLanguage(QStringLiteral("en"));
        MainWindow window;
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::qWait(200);
        QCOMPARE(window.size(), QSize(1440, 800));
        for (const char *name : {"language_btn", "setting_btn", "about_btn", "help_btn"}) {
            auto *button = window.findChild<QToolButton *>(name);
            QVERIFY(button);
            QVERIFY2(button->toolButtonStyle() == Qt::ToolButtonTextBesideIcon && button->width() >= button->sizeHint().width(),
                     qPrintable(QStringLiteral("%1 shows \"%2\" %3").arg(name, button->text())
                                    .arg(button->toolButtonStyle() == Qt::ToolButtonIconOnly ? "as its icon alone" : "cut")));
        }
        auto *name = window.findChild<QLabel *>("name_lbl");
        QVERIFY(name);
        QVERIFY2(name->isVisible() && name->width() >= name->sizeHint().width(), qPrintable(name->text()));
        saveArtifact(&window, QStringLiteral("mainwindow-1440x800-en-fresh"));
        QVERIFY(CLocalConfig::getInstance()->setLanguage(QStringLiteral("zh-cn")) == 0);
    }
};

QTEST_MAIN(TestMainWindowScreen)
#include "tst_mainwindowscreen.moc"
