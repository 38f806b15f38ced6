// A pager: previous and next buttons around the page number.
#include "common/pagecontrol.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

PageControl::PageControl(QWidget *parent)
    : QWidget(parent)
    , m_prevBtn(new QPushButton(QStringLiteral("<"), this))
    , m_pageLabel(new QLabel(this))
    , m_nextBtn(new QPushButton(QStringLiteral(">"), this))
{
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(m_prevBtn);
    layout->addWidget(m_pageLabel);
    layout->addWidget(m_nextBtn);
    // Both steps go through setCurrentPage, which clamps to the page range, so a step past either
    // end does nothing.
    connect(m_prevBtn, &QPushButton::clicked, this, [this] { setCurrentPage(m_currentPage - 1); });
    connect(m_nextBtn, &QPushButton::clicked, this, [this] { setCurrentPage(m_currentPage + 1); });
    updateView();
}

void PageControl::setPageCount(int count)
{
    // A count of 0 or less becomes 1, so there is always at least one page.
    m_pageCount = qMax(1, count);
    if (m_currentPage > m_pageCount)
        setCurrentPage(m_pageCount);
    // The label must show the new count even when the current page stays the same, since
    // setCurrentPage refreshes only when the page changes.
    updateView();
}

void PageControl::setCurrentPage(int page)
{
    // With 5 pages, page 9 becomes 5 and page 0 becomes 1; a clamped page equal to the current one
    // emits nothing.
    page = qBound(1, page, m_pageCount);
    if (page == m_currentPage)
        return;
    m_currentPage = page;
    updateView();
    emit pageChanged(m_currentPage);
}

void PageControl::updateView()
{
    m_pageLabel->setText(QStringLiteral("%1 / %2").arg(m_currentPage).arg(m_pageCount));
    // On page 1 of 1, both buttons are disabled.
    m_prevBtn->setEnabled(m_currentPage > 1);
    m_nextBtn->setEnabled(m_currentPage < m_pageCount);
}
