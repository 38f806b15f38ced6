// One place for the frameless dialogs' shared look.
#include "common/dialoglook.h"

#include "common/waiting.h"
#include "platform/windowsystem.h"

#include <QApplication>
#include <QColor>
#include <QDialog>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QLayout>
#include <QMainWindow>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QToolButton>
#include <QWidget>
#include <QWindow>

namespace dialoglook {

const char *const kBlue = "#146EF5";

const char *const kTitleStrip = "border-top-left-radius:4px;border-top-right-radius:4px;min-height:34px;max-height:34px;"
                                "color:#FFFFFF;background-color: #146EF5;";

// A disabled button must not look like one that works.
#define ZARN_DISABLED_BUTTON "QAbstractButton:disabled{background: #EFEFEF;border: 1px solid #CBCBCB;color:rgba(0,0,0,0.25)}"

const char *const kPrimaryButton =
    "QAbstractButton{height:30px;width:80px;background: #146EF5;border-radius: 2px;color:#FFFFFF;font-weight:400}"
    ZARN_DISABLED_BUTTON;
const char *const kSecondaryButton = "QAbstractButton{height:30px;width:80px;background: #FFFFFF;border: 1px solid #C2C7CA;"
                                     "border-radius: 2px;color:#000000 85%;font-weight:400}" ZARN_DISABLED_BUTTON;

#undef ZARN_DISABLED_BUTTON

QString titleStrip()
{
    QString style = QLatin1String(kTitleStrip);
    if (!shadowed())
        style.replace(QLatin1String("border-top-left-radius:4px;border-top-right-radius:4px;"), QString());
    return style;
}

bool shadowed()
{
    return platform::compositing();
}

void apply(QWidget *frame, QWidget *titleWidget, const QList<QWidget *> &body)
{
    QWidget *window = frame->window();
    if (shadowed()) {
        window->setAttribute(Qt::WA_TranslucentBackground);
        auto *shadow = new QGraphicsDropShadowEffect(frame);
        shadow->setOffset(5, 5);
        shadow->setColor(QColor(0, 0, 0, 50));
        shadow->setBlurRadius(20);
        frame->setGraphicsEffect(shadow);
    } else {
        // The room around the frame was the shadow's, on whichever side a form keeps it.
        for (QWidget *around : {window, frame})
            if (around->layout())
                around->layout()->setContentsMargins(0, 0, 0, 0);
    }
    titleWidget->setStyleSheet(titleStrip());
    for (QWidget *widget : body)
        widget->setStyleSheet(QStringLiteral("background-color:#FFFFFF"));
}

namespace {

// The window the operator works in now, other than `self`.
QWidget *openerNow(const QWidget *self)
{
    QWidget *opener = QApplication::activeModalWidget();
    if (!opener || opener == self)
        opener = QApplication::activeWindow();
    // An overlay covers the window that waits; it goes when the work ends.
    while (qobject_cast<CWaiting *>(opener) && opener->parentWidget())
        opener = opener->parentWidget()->window();
    return opener == self ? nullptr : opener;
}

// Keeps a frameless dialog tied to the window it serves and its title to its title label.
class DialogTie : public QObject
{
public:
    DialogTie(QDialog *dialog, QLabel *title)
        : QObject(dialog)
        , m_dialog(dialog)
        , m_opener(openerNow(dialog))
        , m_title(title)
    {
        dialog->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_dialog)
            return false;
        if (event->type() == QEvent::Show) {
            serve();
            takeTitle();
        } else if (event->type() == QEvent::LanguageChange && m_title) {
            // The dialog retranslates its form after this filter (its windowTitle back to the form's):
            // the label's new text is there once that is done.
            QMetaObject::invokeMethod(this, [this] { takeTitle(); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    // Made transient for its opener before the window system shows it: a parent widget does that by
    // itself, a parentless dialog through its window.
    void serve()
    {
        QWindow *window = m_dialog->windowHandle();
        if (!window || m_dialog->parentWidget())
            return;
        QWidget *opener = m_opener && m_opener->isVisible() ? m_opener.data() : openerNow(m_dialog);
        QWindow *openerWindow = opener ? opener->window()->windowHandle() : nullptr;
        if (openerWindow && openerWindow != window)
            window->setTransientParent(openerWindow);
    }

    void takeTitle()
    {
        // "[*]" in a title is Qt's mark of unsaved changes; one in a switch's name is text.
        if (m_title && !m_title->text().isEmpty())
            m_dialog->setWindowTitle(QString(m_title->text()).replace(QLatin1String("[*]"), QLatin1String("[*][*]")));
    }

    QDialog *m_dialog;
    QPointer<QWidget> m_opener;
    QPointer<QLabel> m_title;
};

} // namespace

void frameless(QDialog *dialog, QLabel *title, Qt::WindowFlags extra)
{
    dialog->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | extra);
    serve(dialog, title);
}

void serve(QDialog *dialog, QLabel *title)
{
    new DialogTie(dialog, title);
}

void closeButton(QToolButton *button, int side, int iconSide)
{
    button->setFixedSize(side, side);
    button->setIconSize(QSize(iconSide, iconSide));
    button->setIcon(QIcon(QStringLiteral(":/res/images/close_dlg.png")));
    button->setStyleSheet(QStringLiteral("border-style:none; background:transparent;"));
}

namespace {

QScreen *screenOf(const QWidget *window, const QWidget *over)
{
    if (over) {
        if (QScreen *screen = QGuiApplication::screenAt(over->mapToGlobal(over->rect().center())))
            return screen;
        if (QScreen *screen = over->screen())
            return screen;
    }
    if (QScreen *screen = QGuiApplication::screenAt(window->geometry().center()))
        return screen;
    if (window->parentWidget())
        return window->parentWidget()->screen();
    return QGuiApplication::primaryScreen();
}

// The frame a window manager gave it, as the window system says now (a widget's own frameGeometry()
// learns it only from a move or resize that comes after the framing, which may never come).
QMargins frameMargins(const QWidget *window)
{
    const QWindow *handle = window->windowHandle();
    return handle ? handle->frameMargins() : QMargins();
}

QSize extraOf(const QMargins &frame)
{
    return QSize(frame.left() + frame.right(), frame.top() + frame.bottom());
}

void fitSize(QWidget *window, const QSize &room)
{
    if (window->minimumWidth() > room.width() || window->minimumHeight() > room.height())
        window->setMinimumSize(window->minimumSize().boundedTo(room));
    if (window->width() > room.width() || window->height() > room.height())
        window->resize(window->size().boundedTo(room));
}

// Its frame inside `room`, from `at` (the frame's top left) moved no further than needed. Moved even where
// it stays when `always`: the window is then one placed on purpose (WA_Moved).
void placeInside(QWidget *window, const QMargins &frame, QPoint at, const QRect &room, bool always)
{
    const QSize outer = window->size() + extraOf(frame);
    at.setX(qMax(room.left(), qMin(at.x(), room.right() + 1 - outer.width())));
    at.setY(qMax(room.top(), qMin(at.y(), room.bottom() + 1 - outer.height())));
    const QPoint client = at + QPoint(frame.left(), frame.top());
    // Through the widget's own idea of its frame, whatever it is: the window itself lands at `client`.
    if (always || client != window->geometry().topLeft())
        window->move(client - (window->geometry().topLeft() - window->pos()));
}

// Fitted to the screen it is on, with the frame it has now, from where it stands.
void fitFramed(QWidget *window, const QMargins &frame)
{
    QScreen *screen = screenOf(window, nullptr);
    if (!screen)
        return;
    const QRect room = screen->availableGeometry();
    fitSize(window, room.size() - extraOf(frame));
    placeInside(window, frame, window->geometry().topLeft() - QPoint(frame.left(), frame.top()), room, false);
}

// Set on a shown window's QWindow until its first Expose or activation: the events that follow a window
// manager's framing of it.
const char *const kAwaitsFrame = "zarnAwaitsFrame";
// On a shown window once framed: the frame margins it was last fitted with (left, top, right, bottom as
// a QRect's coordinates; QVariant holds no QMargins).
const char *const kFittedFrame = "zarnFittedFrame";

QRect marginsRect(const QMargins &m)
{
    return QRect(QPoint(m.left(), m.top()), QPoint(m.right(), m.bottom()));
}

// Fits each window as it shows. A dialog nobody placed is placed by its own show handling after this
// (centred on its parent, inside the screen), with the size fitted here. On X11 a window manager frames
// the window after it is shown, often without moving or resizing it: the window is fitted again, frame
// included, on the first Expose or activation after the show (both follow the framing), and again
// whenever its frame's margins change. Moves and resizes alone are the operator's (or the window
// manager's placement, which the frame's margins tell apart): never undone.
class ScreenFitter : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::Show:
            if (QWidget *window = fittedWindow(watched))
                shown(window);
            break;
        case QEvent::Expose:
            if (watched->property(kAwaitsFrame).toBool())
                if (QWidget *window = widgetOf(static_cast<QWindow *>(watched)))
                    framed(window);
            break;
        case QEvent::WindowActivate:
            if (QWidget *window = fittedWindow(watched)) {
                if (window->windowHandle() && window->windowHandle()->property(kAwaitsFrame).toBool())
                    framed(window);
                else if (window->property(kFittedFrame).isValid())
                    reframed(window);
            }
            break;
        case QEvent::Move:
        case QEvent::Resize:
            if (QWidget *window = fittedWindow(watched))
                if (window->property(kFittedFrame).isValid())
                    reframed(window);
            break;
        default:
            break;
        }
        return false;
    }

private:
    static QWidget *fittedWindow(QObject *watched)
    {
        if (!watched->isWidgetType())
            return nullptr;
        auto *window = static_cast<QWidget *>(watched);
        return window->isWindow() && fitted(window) ? window : nullptr;
    }

    static QWidget *widgetOf(const QWindow *handle)
    {
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top->windowHandle() == handle)
                return fitted(top) ? top : nullptr;
        return nullptr;
    }

    static void shown(QWidget *window)
    {
        window->setProperty(kFittedFrame, QVariant());
        if (QWindow *handle = window->windowHandle())
            handle->setProperty(kAwaitsFrame, true);
        if (QScreen *screen = screenOf(window, nullptr))
            fitSize(window, screen->availableGeometry().size() - extraOf(frameMargins(window)));
        if (window->testAttribute(Qt::WA_Moved))
            fitToScreen(window);
    }

    // The first event after the framing: fitted with the frame it has now.
    static void framed(QWidget *window)
    {
        window->windowHandle()->setProperty(kAwaitsFrame, QVariant());
        const QMargins frame = frameMargins(window);
        window->setProperty(kFittedFrame, marginsRect(frame));
        if (!frame.isNull())
            fitFramed(window, frame);
    }

    // Fitted again only where its frame changed since.
    static void reframed(QWidget *window)
    {
        const QMargins frame = frameMargins(window);
        if (window->property(kFittedFrame).toRect() == marginsRect(frame))
            return;
        window->setProperty(kFittedFrame, marginsRect(frame));
        fitFramed(window, frame);
    }

    static bool fitted(const QWidget *window)
    {
        if (qobject_cast<const QMainWindow *>(window))
            return false;
        const Qt::WindowType type = window->windowType();
        if (type != Qt::Window && type != Qt::Dialog)
            return false;
        return !(window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen));
    }
};

} // namespace

void keepWindowsOnScreen()
{
    static QPointer<ScreenFitter> fitter;
    if (fitter || !qApp)
        return;
    fitter = new ScreenFitter(qApp);
    qApp->installEventFilter(fitter);
}

void fitToScreen(QWidget *window, const QWidget *over)
{
    QScreen *screen = screenOf(window, over);
    if (!screen)
        return;
    const QRect room = screen->availableGeometry();
    const QMargins frame = frameMargins(window);
    fitSize(window, room.size() - extraOf(frame));
    QPoint at = window->geometry().topLeft() - QPoint(frame.left(), frame.top());
    if (over) {
        const QSize outer = window->size() + extraOf(frame);
        const QPoint overAt = over->mapToGlobal(QPoint(0, 0));
        at = QPoint(overAt.x() + (over->width() - outer.width()) / 2, overAt.y() + (over->height() - outer.height()) / 2);
    }
    placeInside(window, frame, at, room, over != nullptr);
}

QScrollArea *scrollBody(QWidget *body)
{
    QWidget *parent = body->parentWidget();
    QLayout *layout = parent ? parent->layout() : nullptr;
    if (!layout)
        return nullptr;
    auto *area = new QScrollArea(parent);
    area->setObjectName(body->objectName() + QStringLiteral("_scroll"));
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setSizePolicy(body->sizePolicy());
    // The body's own background shows, as it did without the area.
    area->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;border:none;}"));
    area->viewport()->setAutoFillBackground(false);
    QLayoutItem *old = layout->replaceWidget(body, area, Qt::FindChildrenRecursively);
    if (!old) {
        delete area;
        return nullptr;
    }
    delete old;
    area->setWidget(body);
    body->setAutoFillBackground(false);
    return area;
}

} // namespace dialoglook
