// Keeps Qt's idea of where each window stands in step with where the X server shows it.
#include "common/shownplace.h"

#include "platform/windowsystem.h"

#include <QApplication>
#include <QEvent>
#include <QPoint>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <QWindow>

namespace shownplace {

namespace {

const char *const kPlacedAt = "zarnPlacedAt";

class Follower : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::Show && watched->isWidgetType())
            placedFromItsParent(static_cast<QWidget *>(watched));
        if (!((type == QEvent::Move && event->spontaneous()) || type == QEvent::WindowActivate)
            || !watched->isWidgetType())
            return false;
        auto *window = static_cast<QWidget *>(watched);
        if (!window->isWindow() || !window->isVisible())
            return false;
        const Qt::WindowType kind = window->windowType();
        if (kind != Qt::Window && kind != Qt::Dialog)
            return false;
        // After the event: the place it reports is the one to check.
        QPointer<QWidget> guard(window);
        QMetaObject::invokeMethod(
            this, [guard] { putRight(guard); }, Qt::QueuedConnection);
        return false;
    }

private:
    // A list or overlay about to show was placed from its parent window's place as Qt holds it: where
    // the X server shows that window elsewhere, it goes along (before it maps, so it never shows apart).
    static void placedFromItsParent(QWidget *shown)
    {
        if (!shown->isWindow() || !shown->parentWidget())
            return;
        // Qt may tell a show twice; the second finds it placed already.
        if (shown->property(kPlacedAt).toPoint() == shown->pos() && shown->property(kPlacedAt).isValid())
            return;
        const Qt::WindowType kind = shown->windowType();
        if (kind != Qt::Popup && kind != Qt::Dialog)
            return;
        QWidget *parent = shown->parentWidget()->window();
        QPoint at;
        if (!parent->windowHandle() || !platform::shownPosition(parent->windowHandle(), &at))
            return;
        // Lists and overlays are placed through mapToGlobal(), which follows the native window's place.
        const QPoint off = at - parent->mapToGlobal(QPoint(0, 0));
        if (off.isNull())
            return;
        shown->move(shown->pos() + off);
        shown->setProperty(kPlacedAt, shown->pos());
        parent->windowHandle()->setPosition(at);
    }

    static void putRight(QWidget *window)
    {
        if (!window || !window->isVisible())
            return;
        QWindow *handle = window->windowHandle();
        QPoint shown;
        if (!handle || !platform::shownPosition(handle, &shown))
            return;
        if (shown == window->mapToGlobal(QPoint(0, 0)))
            return;
        // The client area where it stands: the window does not move, Qt learns its place.
        handle->setPosition(shown);
    }
};

} // namespace

void follow()
{
    static QPointer<Follower> follower;
    if (follower || !qApp)
        return;
    follower = new Follower(qApp);
    qApp->installEventFilter(follower);
}

} // namespace shownplace
