// The window that holds a page torn off a CZarnTabWidget until it goes back into the tabs.
#include "common/zarnpopuppage.h"

#include <QCloseEvent>
#include <QMouseEvent>
#include <QVBoxLayout>

CZarnPopupPage::CZarnPopupPage(QWidget *parent)
    : QDialog(parent)
    , m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
}

void CZarnPopupPage::setPage(QWidget *page)
{
    // m_page is a QPointer: if the page is deleted elsewhere, page() and takePage() give null
    // rather than a dangling pointer.
    m_page = page;
    m_layout->addWidget(page);
    page->show();
}

QWidget *CZarnPopupPage::takePage()
{
    QWidget *page = m_page;
    m_page = nullptr;
    if (page != nullptr) {
        m_layout->removeWidget(page);
        // Unparented so the page survives the popup's deletion; takePage() on an empty popup
        // returns null.
        page->setParent(nullptr);
    }
    return page;
}

void CZarnPopupPage::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_dragging = true;
        // Offset from the frame's corner to the cursor: pressed at (500,300) with the frame at
        // (400,280) gives (100,20), so a move to (600,350) puts the frame at (500,330).
        m_grabOffset = event->globalPos() - frameGeometry().topLeft();
    }
    QDialog::mousePressEvent(event);
}

void CZarnPopupPage::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragging && (event->buttons() & Qt::LeftButton))
        move(event->globalPos() - m_grabOffset);
    QDialog::mouseMoveEvent(event);
}

void CZarnPopupPage::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_dragging && event->button() == Qt::LeftButton) {
        m_dragging = false;
        emit signalDragRelease(event->globalPos());
    }
    QDialog::mouseReleaseEvent(event);
}

void CZarnPopupPage::closeEvent(QCloseEvent *event)
{
    // Sent for every close, ahead of the base handler; this handler never ignores the close.
    emit signalAddTab();
    QDialog::closeEvent(event);
}
