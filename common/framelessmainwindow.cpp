// A main window without the window system's frame: hit test, drags and window-state tracking.
#include "common/framelessmainwindow.h"

#include "platform/windowsystem.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWindow>

using platform::FrameHit;

// Starts with an 8-pixel resize band, resizing on and no title bar; the filter on itself tracks
// state changes and native-window changes, while the one on the native window takes the mouse.
FramelessMainWindow::FramelessMainWindow(QWidget *parent)
    : QMainWindow(parent)
    , padding(8)
    , resizeEnable(true)
    , titleBar(nullptr)
{
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    installEventFilter(this);
    // Mouse events are taken from the native window, before any child widget sees them, so that the
    // bands at the edges work over whatever the window shows there.
    winId();
    // Creating the native window here gives windowHandle() a value, so the filter is on it before
    // the first show.
    watchWindowHandle();
}

FramelessMainWindow::~FramelessMainWindow() = default;

void FramelessMainWindow::setPadding(int padding)
{
    this->padding = padding;
}

void FramelessMainWindow::setResizeEnable(bool resizeEnable)
{
    this->resizeEnable = resizeEnable;
}

// Null means no caption area: presses in the top band can then only resize or fall through to the
// client.
void FramelessMainWindow::setTitleBar(QWidget *titleBar)
{
    this->titleBar = titleBar;
    if (titleBar)
        titleBar->installEventFilter(this);
}

// `pos` is in window coordinates. It is caption only on the visible title bar and where no child
// widget lies, so its buttons keep their clicks; e.g. a press on a button in the bar gets
// onCaption false and leaves the rest to frameHitTest.
FrameHit FramelessMainWindow::hitTest(const QPoint &pos) const
{
    bool onCaption = false;
    if (titleBar && titleBar->isVisible()) {
        const QPoint inTitle = titleBar->mapFromGlobal(mapToGlobal(pos));
        onCaption = titleBar->rect().contains(inTitle) && !titleBar->childAt(inTitle);
    }
    return platform::frameHitTest(pos, size(), padding, resizeEnable, onCaption);
}

void FramelessMainWindow::showEvent(QShowEvent *event)
{
    setAttribute(Qt::WA_Mapped);
    // The native window may have been replaced since construction, so the filter is moved to the
    // current one.
    watchWindowHandle();
    QMainWindow::showEvent(event);
}

void FramelessMainWindow::watchWindowHandle()
{
    // Calling this with an unchanged handle does nothing; on a new handle the filter leaves the
    // old one first, so events are never filtered twice.
    QWindow *window = windowHandle();
    if (window == m_watchedWindow)
        return;
    if (m_watchedWindow)
        m_watchedWindow->removeEventFilter(this);
    m_watchedWindow = window;
    if (window)
        window->installEventFilter(this);
}

bool FramelessMainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == this) {
        // Resizing is allowed only in the normal state, any drag in progress ends, and the signal
        // carries true when the window is minimised, maximised or full screen.
        if (event->type() == QEvent::WindowStateChange) {
            const bool normal = !(windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
            resizeEnable = normal;
            endDrag();
            emit windowStateChange(!normal);
        } else if (event->type() == QEvent::WinIdChange) {
            watchWindowHandle();
        }
    } else if (watched == m_watchedWindow && m_watchedWindow) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
            if (windowMouseEvent(static_cast<QMouseEvent *>(event)))
                return true;
            break;
        // With no drag in progress, leaving the window clears an edge cursor rather than leaving
        // it set.
        case QEvent::Leave:
            if (m_dragHit == FrameHit::Client)
                updateCursor(FrameHit::Client);
            break;
        default:
            break;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// Returns true when the event is consumed, so no child widget sees it. A left press outside the
// client first asks the window system to resize; otherwise it records the press point and geometry
// for a drag done here.
bool FramelessMainWindow::windowMouseEvent(QMouseEvent *event)
{
    const QPoint pos = event->pos();
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        if (event->button() != Qt::LeftButton)
            return false;
        const FrameHit hit = hitTest(pos);
        if (hit == FrameHit::Client)
            return false;
        const Qt::Edges edges = platform::frameHitEdges(hit);
        if (edges && platform::beginSystemResize(m_watchedWindow, edges))
            return true;
        // A caption press becomes a move only once the pointer travels, so double clicks still arrive.
        m_dragHit = hit;
        m_dragMoved = false;
        m_pressGlobal = event->globalPos();
        m_pressGeometry = geometry();
        return true;
    }
    case QEvent::MouseMove: {
        if (m_dragHit == FrameHit::Client) {
            if (event->buttons() == Qt::NoButton)
                updateCursor(hitTest(pos));
            return false;
        }
        if (!(event->buttons() & Qt::LeftButton)) {
            endDrag();
            return false;
        }
        // Each move is computed from the saved press geometry, not step by step: press at (100,10)
        // with top left (50,50), pointer now at (130,25), gives delta (30,15) and top left
        // (80,65).
        const QPoint delta = event->globalPos() - m_pressGlobal;
        if (m_dragHit == FrameHit::Caption) {
            if (!m_dragMoved) {
                // Below the drag distance the press stays pending, so a second click still arrives
                // as a double click.
                if (delta.manhattanLength() < QApplication::startDragDistance())
                    return true;
                m_dragMoved = true;
                // The window manager decides what a drag of a maximised window does.
                if (platform::beginSystemMove(m_watchedWindow)) {
                    endDrag();
                    return true;
                }
            }
            // Moving it ourselves, a maximised window stays where it is.
            if (!(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
                move(m_pressGeometry.topLeft() + delta);
        } else {
            m_dragMoved = true;
            // The resize takes the edges of the band pressed, and the window's minimum and maximum
            // sizes are passed along as its limits.
            setGeometry(platform::resizedGeometry(m_pressGeometry, platform::frameHitEdges(m_dragHit), delta,
                                                  minimumSize(), maximumSize()));
        }
        return true;
    }
    case QEvent::MouseButtonRelease:
        // Only a release that ends a drag of ours is consumed.
        if (m_dragHit == FrameHit::Client || event->button() != Qt::LeftButton)
            return false;
        endDrag();
        return true;
    case QEvent::MouseButtonDblClick:
        // A double click on the caption toggles between maximised (or full screen) and normal.
        if (event->button() != Qt::LeftButton || hitTest(pos) != FrameHit::Caption)
            return false;
        endDrag();
        if (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
            showNormal();
        else
            showMaximized();
        return true;
    default:
        return false;
    }
}

// The cursor is unset only if this method set an edge cursor, so a cursor set elsewhere stays.
void FramelessMainWindow::updateCursor(FrameHit hit)
{
    const bool edge = platform::frameHitEdges(hit) != Qt::Edges();
    if (edge) {
        setCursor(platform::frameHitCursor(hit));
        m_edgeCursor = true;
    } else if (m_edgeCursor) {
        unsetCursor();
        m_edgeCursor = false;
    }
}

void FramelessMainWindow::endDrag()
{
    // Client here means no drag in progress.
    m_dragHit = FrameHit::Client;
    m_dragMoved = false;
}
