// A combo box whose pop-up offers a search line and a check box per entry, to choose several entries.
#pragma once

#include <QComboBox>
#include <QStringList>

class QLabel;
class QLineEdit;
class QListWidget;

// Row 0 of m_listWidget holds the search line; every later row holds a QCheckBox whose text is the entry.
// The checked entries, in row order, are joined by ";" in the read-only display line m_lineEdit, which
// holds the text, and shown whole in m_display, which wraps them over as many lines as the box's width
// needs (the box grows in height; give it a fixed width, never a fixed height). Owners may reach
// m_listWidget and m_lineEdit directly to preset or clear the checks; checking a box updates the display.
class MultiSelectComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit MultiSelectComboBox(QWidget *parent = nullptr);

    void addItems(const QStringList &texts);
    // Checks every entry whose text is in `texts` (case-sensitive); other entries keep their state.
    void setSelectedItems(const QStringList &texts);
    // The checked entries in row order; an entry whose text holds ";" comes back whole.
    QStringList selectedItems() const;
    // What the box shows while no entry is checked (nothing by default).
    void setEmptyText(const QString &text);

    void hidePopup() override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    QListWidget *m_listWidget = nullptr;
    QLineEdit *m_lineEdit = nullptr;
    QLineEdit *m_searchEdit = nullptr;
    QLabel *m_display = nullptr;

Q_SIGNALS:
    void selectionChange(const QString &data);

public Q_SLOTS:
    void stateChange(int row);
    void onSearch(const QString &text);
    void itemClicked(int _index);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QRect displayRect() const;
    // The height the wrapped list needs beyond one line, at the box's present width.
    int extraHeight() const;
    void showList(const QString &text);

    int m_extra = 0;
    int m_fixedHeight = 0;
    QString m_emptyText;   // the owner's fixed height, once the list has outgrown it
};
