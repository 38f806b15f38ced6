// A combo box whose pop-up offers a search line and a check box per entry, to choose several entries.
#pragma once

#include <QComboBox>
#include <QStringList>

class QLineEdit;
class QListWidget;

// Row 0 of m_listWidget holds the search line; every later row holds a QCheckBox whose text is the entry.
// The checked entries, in row order, are shown joined by ";" in the read-only display line. Owners may
// reach m_listWidget and m_lineEdit directly to preset or clear the checks; checking a box updates the
// display.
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

    void hidePopup() override;

    QListWidget *m_listWidget = nullptr;
    QLineEdit *m_lineEdit = nullptr;
    QLineEdit *m_searchEdit = nullptr;

Q_SIGNALS:
    void selectionChange(const QString &data);

public Q_SLOTS:
    void stateChange(int row);
    void onSearch(const QString &text);
    void itemClicked(int _index);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
};
