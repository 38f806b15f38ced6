// A pager: previous and next buttons around the page number.
#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

class PageControl : public QWidget
{
    Q_OBJECT
public:
    explicit PageControl(QWidget *parent = nullptr);

    // Pages count from 1; a count below 1 counts as 1. The current page stays within the count.
    void setPageCount(int count);
    int pageCount() const { return m_pageCount; }
    int currentPage() const { return m_currentPage; }
    void setCurrentPage(int page);

Q_SIGNALS:
    void pageChanged(int currentPage);

private:
    void updateView();

    QPushButton *m_prevBtn = nullptr;
    QLabel *m_pageLabel = nullptr;
    QPushButton *m_nextBtn = nullptr;
    int m_pageCount = 1;
    int m_currentPage = 1;
};
