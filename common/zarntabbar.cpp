// The tab bar whose tabs can be dragged off to become windows of their own.
#include "common/zarntabbar.h"

#include <QMouseEvent>

CZarnTabBar::CZarnTabBar(QWidget *parent)
    : QTabBar(parent)
{
}

void CZarnTabBar::mousePressEvent(QMouseEvent *event)
{
    m_pressedIndex = event->button() == Qt::LeftButton ? tabAt(event->pos()) : -1;
    m_dragging = false;
    QTabBar::mousePressEvent(event);
}

void CZarnTabBar::mouseMoveEvent(QMouseEvent *event)
{
    // A tab leaves the bar once the cursor is dragged clear of it, above or below.
    if (!m_dragging && m_pressedIndex >= 0 && (event->buttons() & Qt::LeftButton)
        && (event->pos().y() < -height() / 2 || event->pos().y() > height() * 3 / 2)) {
        m_dragging = true;
        const int index = m_pressedIndex;
        m_pressedIndex = -1;
        emit signalStartDragTab(index);
        return;
    }
    QTabBar::mouseMoveEvent(event);
}

void CZarnTabBar::mouseReleaseEvent(QMouseEvent *event)
{
    m_pressedIndex = -1;
    if (m_dragging) {
        m_dragging = false;
        emit signalStopDragTab();
        return;
    }
    QTabBar::mouseReleaseEvent(event);
}
