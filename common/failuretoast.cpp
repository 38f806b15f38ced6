// The small dark box that tells the operator a change on a switch failed, and goes away by itself.
#include "common/failuretoast.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QSpacerItem>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace {

// The window `window` belongs to: its parent's window, or the window it was opened over (its
// transient parent, as a parentless dialog keeps it); null when it stands alone.
QWidget *ownerOf(QWidget *window)
{
    if (QWidget *parent = window->parentWidget())
        return parent->window();
    QWindow *handle = window->windowHandle();
    QWindow *transient = handle ? handle->transientParent() : nullptr;
    if (!transient)
        return nullptr;
    for (QWidget *top : QApplication::topLevelWidgets())
        if (top->windowHandle() == transient)
            return top;
    return nullptr;
}

// Keeps the toast centred over the window it reports on; when that window closes first (a sub-dialog
// that ends with its failure), over the window that opened it.
class ToastPlacer : public QObject
{
public:
    ToastPlacer(QWidget *toast, QWidget *over)
        : QObject(toast)
        , m_toast(toast)
    {
        follow(over ? over->window() : nullptr);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window && (event->type() == QEvent::Hide || event->type() == QEvent::Close))
            follow(ownerOf(m_window));
        return false;
    }

private:
    void follow(QWidget *window)
    {
        if (m_window)
            m_window->removeEventFilter(this);
        // A window that is already gone from the screen says nothing about where the operator looks.
        while (window && !window->isVisible())
            window = ownerOf(window);
        m_window = window;
        if (m_window)
            m_window->installEventFilter(this);
        place();
    }

    void place()
    {
        QScreen *screen = m_window ? m_window->screen() : QGuiApplication::primaryScreen();
        const QRect screenArea = screen ? screen->availableGeometry() : QRect();
        const QRect area = m_window ? m_window->frameGeometry() : screenArea;
        if (!area.isValid())
            return;
        QPoint at = area.center() - QPoint(m_toast->width() / 2, m_toast->height() / 2);
        // A window partly off the screen would take its message with it: the toast stays where it can
        // be read, as near the window's centre as the screen allows.
        if (screenArea.isValid()) {
            at.setX(qBound(screenArea.left(), at.x(), qMax(screenArea.left(), screenArea.right() + 1 - m_toast->width())));
            at.setY(qBound(screenArea.top(), at.y(), qMax(screenArea.top(), screenArea.bottom() + 1 - m_toast->height())));
        }
        m_toast->move(at);
    }

    QWidget *m_toast;
    QPointer<QWidget> m_window;
};

} // namespace

QWidget *showFailureToast(QWidget *over, const QString &text)
{
    auto *toast = new QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    toast->setObjectName(QStringLiteral("failureToast"));
    toast->setAttribute(Qt::WA_DeleteOnClose);
    toast->resize(140, 50);
    toast->setStyleSheet(QStringLiteral("background-color: rgb(0, 0, 0); color: rgb(255, 255, 255);"));
    auto *layout = new QGridLayout(toast);
    auto *icon = new QLabel(toast);
    icon->setFixedSize(18, 18);
    auto *label = new QLabel(toast);
    label->setObjectName(QStringLiteral("failureToastText"));
    label->setTextFormat(Qt::PlainText);
    label->setText(text.isEmpty() ? QCoreApplication::translate("FailureToast", "执行失败") : text);
    layout->addWidget(icon, 0, 0);
    layout->addWidget(label, 0, 1);
    layout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 2);
    // Its final size first (a longer text widens it), then its place.
    toast->ensurePolished();
    layout->activate();
    new ToastPlacer(toast, over);
    toast->show();
    QTimer::singleShot(300, toast, [toast] {
        toast->setWindowOpacity(0.8);
        QTimer::singleShot(1200, toast, [toast] { toast->deleteLater(); });
    });
    return toast;
}
