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

// Fits each window as it shows. A dialog nobody placed is placed by its own show handling after this
// (centred on its parent, inside the screen), with the size fitted here.
class ScreenFitter : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Show || !watched->isWidgetType())
            return false;
        auto *window = static_cast<QWidget *>(watched);
        if (!window->isWindow() || qobject_cast<QMainWindow *>(window))
            return false;
        const Qt::WindowType type = window->windowType();
        if (type != Qt::Window && type != Qt::Dialog)
            return false;
        if (window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
            return false;
        fitSize(window, screenOf(window, nullptr));
        if (window->testAttribute(Qt::WA_Moved))
            fitToScreen(window);
        return false;
    }

    static void fitSize(QWidget *window, QScreen *screen)
    {
        if (!screen)
            return;
        const QSize room = screen->availableGeometry().size();
        if (window->minimumWidth() > room.width() || window->minimumHeight() > room.height())
            window->setMinimumSize(window->minimumSize().boundedTo(room));
        if (window->width() > room.width() || window->height() > room.height())
            window->resize(window->size().boundedTo(room));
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
    ScreenFitter::fitSize(window, screen);
    const QRect room = screen->availableGeometry();
    // A frame the window manager adds counts: the title and its close button must be on the screen too.
    const QRect frame = window->frameGeometry();
    const QSize extra(frame.width() - window->width(), frame.height() - window->height());
    const QSize outer = window->size() + extra;
    QPoint at = frame.topLeft();
    if (over) {
        const QPoint overAt = over->mapToGlobal(QPoint(0, 0));
        at = QPoint(overAt.x() + (over->width() - outer.width()) / 2, overAt.y() + (over->height() - outer.height()) / 2);
    }
    at.setX(qMax(room.left(), qMin(at.x(), room.right() + 1 - outer.width())));
    at.setY(qMax(room.top(), qMin(at.y(), room.bottom() + 1 - outer.height())));
    if (at != frame.topLeft() || over)
        window->move(at);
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
