// The horizontal table header with a select-all check box drawn in section 0.
#include "common/checkboxheaderview.h"

#include <QCheckBox>
#include <QDebug>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>

CheckBoxHeaderView::CheckBoxHeaderView(int column, QPoint style, QSize indicatorSize,
                                       Qt::Orientation orientation, QWidget *parent)
    : QHeaderView(Qt::Horizontal, parent)
    , m_style(style)
    , m_indicatorSize(indicatorSize)
    , m_styleBox(std::make_unique<QCheckBox>())
{
    Q_UNUSED(column)
    Q_UNUSED(orientation)
    qDebug() << "pos " << m_boxPos;
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setStyleSheet(QStringLiteral("QHeaderView::section{padding-left: 20px;}"));
    // A bordered indicator is drawn by the style sheet alone, which has no tick of its own: without the
    // picture a checked box would look exactly like an empty one.
    m_styleBox->setStyleSheet(
        QStringLiteral("QCheckBox::indicator {border: 1px solid black;width: %1px;  height: %2px;}"
                       "QCheckBox::indicator:checked {image: url(:/res/images/header_checked.png);}")
            .arg(m_indicatorSize.width())
            .arg(m_indicatorSize.height()));
}

CheckBoxHeaderView::~CheckBoxHeaderView() = default;

void CheckBoxHeaderView::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    painter->save();
    const bool dark = m_style == QPoint(0, 0);
    const QColor pen = dark ? QColor(204, 204, 204, 255) : QColor(0, 0, 0, 200);
    const QColor fill = dark ? QColor(40, 47, 61) : QColor(247, 248, 250);
    painter->fillRect(rect, fill);

    QFont font(QStringLiteral("Source Han Sans CN Regular"));
    font.setPixelSize(14);
    font.setWeight(QFont::Normal);
    painter->setFont(font);
    painter->setPen(pen);
    if (model() != nullptr) {
        const QString text =
            model()->headerData(visualIndex(logicalIndex), Qt::Horizontal, Qt::DisplayRole).toString();
        painter->drawText(rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, text);
    }
    painter->restore();

    if (logicalIndex != m_checkColumn)
        return;
    QStyleOptionButton option;
    option.rect = QRect(m_boxPos, m_indicatorSize);
    if (m_checkState == Qt::Checked)
        option.state = QStyle::State_On;
    else if (m_checkState == Qt::Unchecked)
        option.state = QStyle::State_Off;
    m_styleBox->setCheckState(static_cast<Qt::CheckState>(m_checkState));
    m_styleBox->style()->drawControl(QStyle::CE_CheckBox, &option, painter, m_styleBox.get());
}

void CheckBoxHeaderView::mousePressEvent(QMouseEvent *event)
{
    const int visual = visualIndexAt(event->pos().x());
    if (visual == m_checkColumn) {
        m_checkState = m_checkState == Qt::Checked ? Qt::Unchecked : Qt::Checked;
        updateSection(m_checkColumn);
        emit checkStatusChange(m_checkState);
    } else {
        emit sectionClicked(visual);
    }
    QHeaderView::mousePressEvent(event);
}
