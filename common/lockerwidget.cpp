// A side panel of buttons, each opening and closing a page, that collapses to a narrow strip.
#include "common/lockerwidget.h"

#include "common/lockerbutton.h"

#include <QLabel>
#include <QMenu>
#include <QPropertyAnimation>
#include <QVBoxLayout>

// The layout starts with only the title label and a closing stretch, so every added locker lands
// between them. setFixLength applies the starting width of 150.
LockerWidget::LockerWidget(const QString &title, QWidget *parent)
    : QWidget(parent)
    , m_titleLabel(new QLabel(title, this))
    , m_layout(new QVBoxLayout(this))
{
    m_titleLabel->setTextFormat(Qt::PlainText);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_layout->addWidget(m_titleLabel);
    m_layout->addStretch();
    setFixLength(m_fixLength);
}

LockerButton *LockerWidget::addLocker(const QString &text, QWidget *page)
{
    auto *button = new LockerButton(text, this);
    page->setParent(this);
    page->hide();
    // Above the closing stretch.
    const int at = m_layout->count() - 1;
    // For example, with only the title and the stretch, count is 2 and at is 1: the button goes in
    // at 1, the page at 2, and the stretch moves to 3.
    m_layout->insertWidget(at, button);
    m_layout->insertWidget(at + 1, page);
    // These three lists must grow together. m_entries drives collapsing, while slot_btn finds a
    // button in m_buttons and uses that index into m_pages.
    m_entries.append(qMakePair(button, page));
    m_buttons.append(button);
    m_pages.append(page);
    connect(button, &QPushButton::clicked, this, &LockerWidget::slot_btn);
    connect(button, &QWidget::customContextMenuRequested, this, &LockerWidget::on_btn_customContextMenuRequested);
    return button;
}

void LockerWidget::setFixLength(int length)
{
    m_fixLength = length;
    setFixedWidth(length);
}

void LockerWidget::openControlClicked()
{
    m_titleLabel->hide();
    // Animating fixLength steps setFixLength, and so the fixed width, over 500 ms, and the
    // animation deletes itself when it stops. A width of 50 or less counts as collapsed and grows
    // to 150; any wider width shrinks to 50.
    auto *animation = new QPropertyAnimation(this, "fixLength", this);
    animation->setDuration(500);
    animation->setEasingCurve(QEasingCurve::Linear);
    if (width() <= 50) {
        animation->setStartValue(50);
        animation->setEndValue(150);
        m_expanded = true;
    } else {
        animation->setStartValue(150);
        animation->setEndValue(50);
        m_expanded = false;
        // Collapsing flips each button's flag, clears its text label and hides its page.
        for (const auto &entry : qAsConst(m_entries)) {
            entry.first->setFlag(!entry.first->flag());
            entry.first->textLabel()->clear();
            entry.second->hide();
        }
    }
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void LockerWidget::slot_btn(bool checked)
{
    Q_UNUSED(checked)
    auto *button = qobject_cast<LockerButton *>(sender());
    const int index = m_buttons.indexOf(button);
    // A sender that is not a listed LockerButton is ignored. So is a direct call, where sender()
    // is null and indexOf returns -1.
    if (button == nullptr || index < 0)
        return;
    // The flag tracks whether the page is shown: it flips, and the page becomes visible only if
    // the flag was off before.
    const bool wasOn = button->flag();
    button->setFlag(!wasOn);
    if (index < m_pages.size())
        m_pages.at(index)->setVisible(!wasOn);
}

void LockerWidget::on_btn_customContextMenuRequested(const QPoint &pos)
{
    Q_UNUSED(pos)
    auto *button = qobject_cast<LockerButton *>(sender());
    if (button == nullptr)
        return;
    auto *menu = new QMenu(button);
    // button->pos() is in the panel's coordinates, so mapToGlobal on the panel opens the menu 50
    // pixels right of the button's top-left corner.
    menu->exec(mapToGlobal(button->pos() + QPoint(50, 0)));
    menu->deleteLater();
}
