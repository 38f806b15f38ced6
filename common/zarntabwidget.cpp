// A tab widget whose pages can be torn off into a window and put back by dropping it on the tabs.
#include "common/zarntabwidget.h"

#include "common/zarnpopuppage.h"
#include "common/zarntabbar.h"

#include <QCursor>

CZarnTabWidget::CZarnTabWidget(QWidget *parent)
    : QTabWidget(parent)
    , m_tabBar(new CZarnTabBar(this))
{
    // The custom bar is installed before the connection is made, so a tab dragged out of this
    // widget's own bar emits signalStartDragTab and tears off that page.
    setTabBar(m_tabBar);
    connect(m_tabBar, &CZarnTabBar::signalStartDragTab, this, &CZarnTabWidget::tearOff);
}

void CZarnTabWidget::tearOff(int index)
{
    // One page out at a time.
    if (m_popup != nullptr || index < 0 || index >= count())
        return;
    QWidget *page = widget(index);
    const QString text = tabText(index);
    // removeTab takes the tab out without deleting its page widget, which is then handed to the
    // popup.
    removeTab(index);
    m_popupIndex = index;

    m_popup = new CZarnPopupPage(this);
    m_popup->setAttribute(Qt::WA_DeleteOnClose);
    m_popup->setWindowTitle(text);
    m_popup->setPage(page);
    m_popup->move(QCursor::pos());
    // A drop reports the release point in screen coordinates, and addTabPage checks it against the
    // bar; signalAddTab puts the page back wherever the popup is.
    connect(m_popup, &CZarnPopupPage::signalDragRelease, this, &CZarnTabWidget::addTabPage);
    connect(m_popup, &CZarnPopupPage::signalAddTab, this, &CZarnTabWidget::restorePage);
    m_popup->show();
}

void CZarnTabWidget::addTabPage(const QPoint &pos)
{
    if (m_popup == nullptr)
        return;
    if (!tabBar()->contentsRect().contains(tabBar()->mapFromGlobal(pos)))
        return;
    restorePage();
}

void CZarnTabWidget::restorePage()
{
    if (m_popup == nullptr)
        return;
    CZarnPopupPage *popup = m_popup;
    // Cleared before the page is taken, so a call arriving while the popup closes finds no popup
    // and returns.
    m_popup = nullptr;
    if (QWidget *page = popup->takePage()) {
        // Tabs closed in the meantime can leave the old index past the end: index 5 with 3 tabs
        // left is inserted at 3, the end.
        const int index = insertTab(qBound(0, m_popupIndex, count()), page, popup->windowTitle());
        setCurrentIndex(index);
    }
    popup->disconnect();
    popup->close();
}
