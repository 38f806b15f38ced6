// A main window without the window system's frame that still moves, resizes and maximises like a framed one.
#pragma once

#include "platform/framehit.h"

#include <QMainWindow>
#include <QPointer>
#include <QRect>

class QMouseEvent;
class QWindow;

// The `padding` pixels inside each edge resize the window while it is in the normal state; the empty area
// of the widget given to setTitleBar moves it and maximises or restores it on a double click. Drags go to
// the window manager; where there is none (offscreen, a bare X server) the window moves itself.
class FramelessMainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit FramelessMainWindow(QWidget *parent = nullptr);
    ~FramelessMainWindow() override;

    // What a press at `pos` (the frame's coordinates) would grab.
    platform::FrameHit hitTest(const QPoint &pos) const;

signals:
    // Every window-state change; `max` is true for any state but the normal one.
    void windowStateChange(bool max);

public slots:
    void setPadding(int padding);
    void setResizeEnable(bool resizeEnable);
    void setTitleBar(QWidget *titleBar);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void watchWindowHandle();
    bool windowMouseEvent(QMouseEvent *event);
    void updateCursor(platform::FrameHit hit);
    void endDrag();

    int padding;
    bool resizeEnable;
    QWidget *titleBar;

    QPointer<QWindow> m_watchedWindow;
    // A drag this window carries out itself (the window manager refused it or has not been asked yet).
    platform::FrameHit m_dragHit = platform::FrameHit::Client;
    bool m_dragMoved = false;
    QPoint m_pressGlobal;
    QRect m_pressGeometry;
    bool m_edgeCursor = false;
};
