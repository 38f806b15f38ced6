// The conventions every list table shares: its settings, the check column kept in step with the header's
// box, the search, the no-data row, and rows found by their key.
#pragma once

#include <QHash>
#include <QObject>
#include <QPair>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

class CheckBoxHeaderView;
class QCheckBox;
class QLineEdit;
class QTableWidget;
class QTableWidgetItem;
class QWidget;

// Usage (a configuration page with a check column and a live search):
//
//     CTableHelper::Options o;
//     o.check = CTableHelper::CheckColumn::TwoStatesAllRows;
//     o.keyColumn = 1;
//     o.columnWidths = {60, 100, 80};
//     m_helper = new CTableHelper(m_table, o);           // after setColumnCount; owned by the table
//     m_helper->setLiveSearch(ui->lock_line);
//     ...
//     m_helper->fill(int(list.size()), [&](int row) {    // check cells are made by the helper
//         m_helper->setText(row, 1, QString::fromStdString(list[row].ip));
//     });
//     if (list.empty()) m_helper->showNoData(CTableHelper::lightNoData());
//     ...
//     for (const QString &ip : m_helper->checkedKeys()) ...;      // what the operator selected
//     int row = m_helper->rowOf(ip);                      // after a wait: -1 when the row is gone
//
// Everything runs on the GUI thread. A fill replaces every row, empties the selection, puts the
// header's box to 0 and applies the search again, so a refilled table never shows rows that do not
// match the search it displays. Code that changes single cells between fills (a light refresh) keeps
// checks, hidden rows and the header as they are.
class CTableHelper : public QObject
{
    Q_OBJECT
public:
    // The check column (column 0) and how the header's box follows the rows.
    enum class CheckColumn {
        None,
        // Header 2 when every row (hidden ones too) is checked, else 0; the header's box checks or
        // unchecks every row. The configuration pages and the alarm views.
        TwoStatesAllRows,
        // Header 0 with nothing selected, 2 when every visible row is, else 1; the header's box acts on
        // the visible rows only. The device tables.
        ThreeStatesVisibleRows,
    };
    // What column 0 holds: a checkable item (light: tables of thousands of rows), or a QCheckBox named
    // `checkBoxName` in a 50 x 40 holder where a window needs a real check box widget. WidgetLater is
    // the box of Widget made when the page asks (makeCheckWidget), so that a fill of thousands of rows
    // can give them their widgets a slice at a time: until then the row holds its check state in a
    // light stand-in item and reads as checked or not, checkable or not, as a box would.
    enum class CheckCell { Item, Widget, WidgetLater };

    struct Options
    {
        CheckColumn check = CheckColumn::None;
        CheckCell checkCell = CheckCell::Item;
        QString checkBoxName = QStringLiteral("checkbox_item");
        // The header made for a check column: (0, 0) paints the dark scheme, any other point the light.
        QPoint headerStyle{15, 5};
        QString headerName = QStringLiteral("m_checkFoundedView");
        // The column whose text is the row's key (IP address, port name), unless setRowKey() says else.
        int keyColumn = 1;
        int rowHeight = 40;
        // Widths from column 0 on; a negative width leaves that column as it is.
        QVector<int> columnWidths;
        bool fixedFirstColumn = true;
        bool wordWrap = false;
        // The cell widgets the view lets go of (rows taken out, a fill, the no-data row replacing the
        // rows) are kept, hidden, and deleted when the page asks, a slice at a time
        // (deleteReleasedWidgets). The view itself leaves them all to one later turn of the event
        // loop: for a table of thousands of rows with widgets, one that empties held the window for
        // well over the tenth of a second an operator notices. A page that sets this deletes them.
        bool releasedWidgetsInSlices = false;
    };

    // The no-data row's look: a picture over the translated "暂无数据", the row spanning every column.
    struct NoDataLook
    {
        QString picture;
        QString background;  // colour of the row and the table, e.g. "transparent" or "#1C222E"
        int rowHeight = 210;
        // The text's colour: the dark blue reads on light pages; on a dark one it is lightened to read.
        QString textColour = QStringLiteral("#284071");
        // The text, untranslated, and its translation context (marked with QT_TRANSLATE_NOOP where
        // it is set): a table with something else to say than "暂无数据".
        const char *textContext = "TableHelper";
        const char *textSource = QT_TRANSLATE_NOOP("TableHelper", "暂无数据");
    };
    static NoDataLook lightNoData(int rowHeight = 210);
    static NoDataLook darkNoData(int rowHeight = 200);
    // A row without a fill of its own over a dark page (the device table): the light look's picture
    // and transparent row, the text as on dark. Every no-data row of such a page takes this one.
    static NoDataLook darkPageNoData(int rowHeight = 200);
    // The blue of the no-data text lightened to read on a dark page (4.5:1 on #1C222E and #1F2329).
    static constexpr const char *kNoDataOnDark = "#6C8BCB";

    // Applies the settings to `table` (whose column count is set) and, for a check column, installs a
    // CheckBoxHeaderView as its horizontal header. The helper is a child of the table.
    CTableHelper(QTableWidget *table, const Options &options);
    ~CTableHelper() override;

    QTableWidget *table() const { return m_table; }
    // Null without a check column.
    CheckBoxHeaderView *header() const { return m_header; }

    // Filling. fill() is beginFill(), fillRow(row) for every row, then endFill(). The table's signals
    // and repaints are held during the fill; check cells are made by beginFill().
    void fill(int rowCount, const std::function<void(int row)> &fillRow);
    void beginFill(int rowCount);
    void endFill();
    // Row edits between fills, for a table that follows a list which mostly stays as it was (the
    // devices found on the network, polled every few seconds): the other rows keep their widgets,
    // checks and hidden state. insertRow() makes the row's check cell; fill its other cells as in a
    // fill. removeRow() takes a checked row's key out of the checked keys without emitting. After the
    // edits, endRowEdits() brings the key index, the header's box and the search up to date.
    void insertRow(int row);
    void removeRow(int row);
    // The same for `count` rows at once: a table of thousands that takes a batch of rows at its top
    // moves its rows once, not once per new row.
    void insertRows(int row, int count);
    void removeRows(int row, int count);
    // Before edits that take or bring more than a few dozen rows with cell widgets (a flood's devices
    // aging out together and as many new ones listed): the viewport is hidden, as in a fill, until
    // endRowEdits(), so the edits cost no more than a fill of the rows they bring.
    void holdViewport();
    // A row whose cells are taken over by another key between fills (many rows turned over at once:
    // the cells of the rows that went serve the rows that came, rather than being deleted and made
    // again). Its box is put to `checked` without emitting, and a press begun on it is dropped, so a
    // click meant for the row before is not taken for this one. Set the row's new key as in a fill;
    // the checked keys follow the rows at endRowEdits().
    void retakeRow(int row, bool checked);
    void endRowEdits();
    // CheckCell::WidgetLater: whether the row has its box yet, and making it (checked and enabled as the
    // row's stand-in said). Rows made by a fill or an insert have none until then.
    bool hasCheckWidget(int row) const;
    void makeCheckWidget(int row);
    // Options::releasedWidgetsInSlices: whether released cell widgets wait, and deleting them, the
    // oldest first: at least `atLeast`, then more until the call has taken budgetNs.
    bool releasedWidgetsWaiting() const { return m_releasedNext < m_released.size(); }
    void deleteReleasedWidgets(int atLeast, qint64 budgetNs);
    // A plain read-only text item (texts are never rendered as markup in an item).
    void setText(int row, int column, const QString &text);
    // The same for free text that may not fit its column (a name): the whole text, escaped, is the
    // item's tooltip, so an elided cell can still be read.
    void setFreeText(int row, int column, const QString &text);
    // A key of the row's own where the key column's text is not it (a port id behind a port name).
    void setRowKey(int row, const QString &key);

    // Replaces every row with the no-data row. The selection is emptied and the header's box put to 0.
    // The row borrows the table's style sheet and focus policy; the next fill gives them back.
    void showNoData(const NoDataLook &look);
    // Shows the no-data row after the data rows, which stay, hidden, for a search that matches none of
    // them: a table polled often refreshes them in place instead of building them all again. The
    // selection is emptied and the header's box put to 0; the data rows keep their keys and cells.
    // The no-data row goes when a search leaves a row visible, and with the next fill.
    void showNoDataOverRows(const NoDataLook &look);
    bool showsNoData() const { return m_noData; }
    // A table that says "no data" by itself: from now on a fill of no rows shows the no-data row in
    // this look, and so does a search that leaves no row visible (over the rows it hides, as
    // showNoDataOverRows()).
    void setNoDataLook(const NoDataLook &look);
    // Rows that hold data: 0 while the no-data row stands alone, the kept rows while it stands over
    // them. They come first; the no-data row follows them.
    int dataRowCount() const;

    // The row's key; empty for the no-data row and rows without one.
    QString rowKey(int row) const;
    // The row that holds `key` now, or -1. Take the key before a wait and look its row up after.
    int rowOf(const QString &key) const;

    // The keys of the checked rows, in the order they were checked.
    QStringList checkedKeys() const { return m_checked; }
    bool isRowChecked(int row) const;
    // A row whose box is disabled (VLAN 1 on the VLAN page): the header's box passes it by, and the
    // header shows checked when every row that can be checked is. Set during or after a fill.
    void setRowCheckable(int row, bool checkable);
    bool isRowCheckable(int row) const;
    // As a click on the row's box, or on the header's box.
    void setRowChecked(int row, bool checked);
    void setAllChecked(bool checked);
    int headerState() const;

    // Live search over every text column, not case-sensitive, on every change of `edit`'s text.
    void setLiveSearch(QLineEdit *edit);
    void setSearchText(const QString &text);
    QString searchText() const { return m_searchText; }
    // Search by fields: a row stays visible when, for every (column, text), that column's text contains
    // the text (case-sensitive; an empty text matches). Rows that lack one of the columns (the no-data
    // row) are left as they are. Takes effect at the next applySearch() or fill.
    void setFieldFilters(const QVector<QPair<int, QString>> &filters);
    // Hides the rows that do not match; returns the number of data rows left visible.
    int applySearch();

Q_SIGNALS:
    // The operator (or setRowChecked/setAllChecked) changed the selection.
    void checkedKeysChanged();
    // Options::releasedWidgetsInSlices: the view let go of cell widgets while none waited.
    void widgetsReleased();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class Search { None, Live, Fields };

    void makeCheckCell(int row);
    QCheckBox *checkBoxAt(int row) const;
    // The stand-in of a row whose box is still to be made (CheckCell::WidgetLater), or null.
    QTableWidgetItem *laterCheckItem(int row) const;
    void makeCheckStandIn(int row);
    int rowOfCheckCell(const QWidget *holder) const;
    void setCheckSilently(int row, bool checked);
    bool rowInSight(int row) const;
    void onRowCheckChanged(int row, bool checked);
    void syncHeader();
    void setHeaderState(int state);
    bool rowMatchesLive(int row) const;
    void rebuildKeyIndex() const;
    void placeNoDataRow(int row, const NoDataLook &look);
    void dropKeptNoDataRow();
    void keepReleased(QWidget *cell);

    QTableWidget *m_table = nullptr;
    CheckBoxHeaderView *m_header = nullptr;
    Options m_options;
    bool m_noData = false;
    bool m_ownNoData = false;  // setNoDataLook() was called
    NoDataLook m_noDataLook;
    int m_keptRows = 0;  // data rows kept under the no-data row (showNoDataOverRows)
    // The table's own style sheet and focus policy from before the no-data row borrowed them, put back
    // by the next fill or when the no-data row over kept rows goes.
    QString m_ownStyleSheet;
    Qt::FocusPolicy m_ownFocusPolicy = Qt::StrongFocus;
    bool m_quiet = false;  // during fills and bulk checks: box changes are not the operator's
    bool m_viewportHeld = false;  // beginFill() hid the viewport; endFill() shows it again
    bool m_checksRetaken = false;  // retakeRow() moved checks: endRowEdits() reads them off the rows
    QStringList m_checked;
    Search m_search = Search::None;
    QString m_searchText;
    QVector<QPair<int, QString>> m_fieldFilters;
    mutable QHash<QString, int> m_rowOfKey;
    mutable bool m_keyIndexStale = true;  // the model changed since m_rowOfKey was made
    int m_uncheckableRows = 0;  // rows of the current fill that setRowCheckable(row, false) disabled
    // Released cell widgets still to be deleted (Options::releasedWidgetsInSlices), from m_releasedNext
    // on; in their parent's order of children once m_releasedInOrder.
    QVector<QPointer<QObject>> m_released;
    int m_releasedNext = 0;
    bool m_releasedInOrder = true;
};
