// One place for the frameless dialogs' shared look.
#include "common/dialoglook.h"

#include <QApplication>
#include <QColor>
#include <QDialog>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QGuiApplication>
#include <QIcon>
#include <QLayout>
#include <QMainWindow>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QToolButton>
#include <QWidget>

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

void apply(QWidget *frame, QWidget *titleWidget, const QList<QWidget *> &body)
{
    auto *shadow = new QGraphicsDropShadowEffect(frame);
    shadow->setOffset(5, 5);
    shadow->setColor(QColor(0, 0, 0, 50));
    shadow->setBlurRadius(20);
    frame->setGraphicsEffect(shadow);
    titleWidget->setStyleSheet(QLatin1String(kTitleStrip));
    for (QWidget *widget : body)
        widget->setStyleSheet(QStringLiteral("background-color:#FFFFFF"));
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

// The room a window's frame leaves of the screen's available geometry: a frame the window manager adds
// counts, so the title bar and its close button are on the screen too.
QSize frameExtra(const QWidget *window)
{
    const QRect frame = window->frameGeometry();
    return QSize(qMax(0, frame.width() - window->width()), qMax(0, frame.height() - window->height()));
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
void placeInside(QWidget *window, QPoint at, const QRect &room, bool always)
{
    const QSize outer = window->size() + frameExtra(window);
    at.setX(qMax(room.left(), qMin(at.x(), room.right() + 1 - outer.width())));
    at.setY(qMax(room.top(), qMin(at.y(), room.bottom() + 1 - outer.height())));
    if (always || at != window->frameGeometry().topLeft())
        window->move(at);
}

// Set on a window that showed and has no frame yet.
const char *const kAwaitsFrame = "zarnAwaitsFrame";

// Fits each window as it shows. A dialog nobody placed is placed by its own show handling after this
// (centred on its parent, inside the screen), with the size fitted here. On X11 a window manager frames
// the window only after it is shown, and Qt learns the frame from its first move or resize after that:
// the window is then fitted again, frame included.
class ScreenFitter : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if ((type != QEvent::Show && type != QEvent::Move && type != QEvent::Resize) || !watched->isWidgetType())
            return false;
        auto *window = static_cast<QWidget *>(watched);
        if (!window->isWindow())
            return false;
        if (type != QEvent::Show) {
            if (window->property(kAwaitsFrame).toBool() && window->frameGeometry() != window->geometry()) {
                window->setProperty(kAwaitsFrame, QVariant());
                if (fitted(window))
                    fitToScreen(window);
            }
            return false;
        }
        if (!fitted(window))
            return false;
        if (window->frameGeometry() == window->geometry())
            window->setProperty(kAwaitsFrame, true);
        if (QScreen *screen = screenOf(window, nullptr))
            fitSize(window, screen->availableGeometry().size() - frameExtra(window));
        if (window->testAttribute(Qt::WA_Moved))
            fitToScreen(window);
        return false;
    }

private:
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
    fitSize(window, room.size() - frameExtra(window));
    QPoint at = window->frameGeometry().topLeft();
    if (over) {
        const QSize outer = window->size() + frameExtra(window);
        const QPoint overAt = over->mapToGlobal(QPoint(0, 0));
        at = QPoint(overAt.x() + (over->width() - outer.width()) / 2, overAt.y() + (over->height() - outer.height()) / 2);
    }
    placeInside(window, at, room, over != nullptr);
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
