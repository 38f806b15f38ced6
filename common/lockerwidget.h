// A side panel of buttons, each opening and closing a page, that collapses to a narrow strip.
#pragma once

#include <QList>
#include <QPair>
#include <QWidget>

class LockerButton;
class QLabel;
class QVBoxLayout;

class LockerWidget : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int fixLength READ fixLength WRITE setFixLength)
public:
    explicit LockerWidget(const QString &title = QString(), QWidget *parent = nullptr);

    // Appends a button with its page; the page starts hidden and is owned by the panel.
    LockerButton *addLocker(const QString &text, QWidget *page);

    int fixLength() const { return m_fixLength; }
    void setFixLength(int length);
    bool isExpanded() const { return m_expanded; }

public Q_SLOTS:
    void openControlClicked();
    void slot_btn(bool checked);
    void on_btn_customContextMenuRequested(const QPoint &pos);

private:
    QLabel *m_titleLabel = nullptr;
    QVBoxLayout *m_layout = nullptr;
    QList<QPair<LockerButton *, QWidget *>> m_entries;
    QList<LockerButton *> m_buttons;
    QList<QWidget *> m_pages; // index for index with m_buttons
    bool m_expanded = true;
    int m_fixLength = 150;
};
