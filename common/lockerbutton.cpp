// A button of the collapsible side panel: an on/off flag and a text label of its own.
#include "common/lockerbutton.h"

#include <QHBoxLayout>
#include <QLabel>

LockerButton::LockerButton(const QString &text, QWidget *parent)
    : QPushButton(parent)
    , m_textLabel(new QLabel(text, this))
{
    m_textLabel->setTextFormat(Qt::PlainText);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 0, 8, 0);
    layout->addWidget(m_textLabel);
    setContextMenuPolicy(Qt::CustomContextMenu);
}
