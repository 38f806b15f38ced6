// The window that holds a page torn off a CZarnTabWidget until it goes back into the tabs.
#pragma once

#include <QDialog>
#include <QPoint>
#include <QPointer>

class QVBoxLayout;

class CZarnPopupPage : public QDialog
{
    Q_OBJECT
public:
    explicit CZarnPopupPage(QWidget *parent = nullptr);

    void setPage(QWidget *page);
    QWidget *page() const { return m_page; }
    // Hands the page back to the caller; the popup then holds none.
    QWidget *takePage();

Q_SIGNALS:
    // The popup was dragged by its body and let go at this screen position.
    void signalDragRelease(const QPoint &globalPos);
    // The popup is closing: its page wants to go back.
    void signalAddTab();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QVBoxLayout *m_layout = nullptr;
    QPointer<QWidget> m_page;
    QPoint m_grabOffset;
    bool m_dragging = false;
};
