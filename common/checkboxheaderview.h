// The horizontal table header with a select-all check box drawn in section 0.
#pragma once

#include <QHeaderView>
#include <QPoint>
#include <QSize>

#include <memory>

class QCheckBox;

// Owners keep the box in step with their row check boxes: they write m_checkState (0 none, 1 some,
// 2 all rows checked) and call updateSection(m_checkColumn). A click on section 0 toggles the box
// between 0 and 2 and emits checkStatusChange with the new state; owner slots that take a bool are
// connected with a functor, e.g.
//     connect(header, &CheckBoxHeaderView::checkStatusChange, this, [this](int s) { onHeaderStateChange(s != 0); });
// A click on any other section emits sectionClicked for that section.
class CheckBoxHeaderView : public QHeaderView
{
    Q_OBJECT
public:
    // `column` and `orientation` are accepted for the owners' sake: the box is always in section 0 of a
    // horizontal header. `style` (0, 0) paints the dark scheme, any other point the light one.
    CheckBoxHeaderView(int column, QPoint style, QSize indicatorSize,
                       Qt::Orientation orientation = Qt::Horizontal, QWidget *parent = nullptr);
    ~CheckBoxHeaderView() override;

    // Owners repaint the check section after writing m_checkState.
    using QHeaderView::updateSection;

    int m_checkColumn = 0;
    int m_checkState = 0;

Q_SIGNALS:
    void checkStatusChange(int state);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;

private:
    QPoint m_boxPos{16, 15};
    QPoint m_style;
    QSize m_indicatorSize;
    // Never shown: gives the style the look of the box (its indicator style sheet).
    std::unique_ptr<QCheckBox> m_styleBox;
};
