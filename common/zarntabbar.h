// The tab bar whose tabs can be dragged off to become windows of their own.
#pragma once

#include <QPoint>
#include <QTabBar>

class CZarnTabBar : public QTabBar
{
    Q_OBJECT
public:
    explicit CZarnTabBar(QWidget *parent = nullptr);

Q_SIGNALS:
    // A tab was dragged out of the bar.
    void signalStartDragTab(int index);
    // The mouse was released after such a drag.
    void signalStopDragTab();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    int m_pressedIndex = -1;
    bool m_dragging = false;
};
