// The horizontal table header with a select-all check box drawn in section 0.
#include "common/checkboxheaderview.h"

#include <QCheckBox>
#include <QDebug>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>

namespace {
// The item delegate's text margin (focus frame margin + 1).
constexpr int kTextInset = 3;
} // namespace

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
    // One picture per state: a border drawn by the style sheet alone has no tick and no partial mark, so
    // the box would look the same empty, partly and fully checked, and black vanishes on the dark header.
    m_styleBox->setStyleSheet(
        QStringLiteral("QCheckBox::indicator {width: %1px; height: %2px;}"
                       "QCheckBox::indicator:unchecked {image: url(:/res/images/checkbox_off.png);}"
                       "QCheckBox::indicator:indeterminate {image: url(:/res/images/checkbox_some.png);}"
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
        // Inset as the cells' texts are, so a title does not touch the section before it.
        painter->drawText(rect.adjusted(kTextInset, 0, -kTextInset, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap,
                          text);
    }
    painter->restore();

    if (logicalIndex != m_checkColumn)
        return;
    QStyleOptionButton option;
    // Centred in the section's height: a header lower than the box's usual place would cut it.
    option.rect = QRect(QPoint(rect.left() + m_boxPos.x(), rect.top() + (rect.height() - m_indicatorSize.height()) / 2),
                        m_indicatorSize);
    option.state = QStyle::State_Enabled;
    if (m_checkState == Qt::Checked)
        option.state |= QStyle::State_On;
    else if (m_checkState == Qt::Unchecked)
        option.state |= QStyle::State_Off;
    else
        option.state |= QStyle::State_NoChange;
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
