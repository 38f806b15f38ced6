// The conventions every list table shares: its settings, the check column kept in step with the header's
// box, the search, the no-data row, and rows found by their key.
#include "common/tablehelper.h"

#include "common/checkboxheaderview.h"

#include <algorithm>
#include <climits>

#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSet>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Where a row's own key is kept, on the item of the key column.
constexpr int kKeyRole = Qt::UserRole + 1;
// The check state of a row whose box is still to be made, on its stand-in item in the check column.
constexpr int kLaterCheckedRole = Qt::UserRole + 2;
constexpr int kLaterDisabledRole = Qt::UserRole + 3;

// Holds a flag up for one scope and puts back what it was.
class FlagUp
{
public:
    explicit FlagUp(bool &flag)
        : m_flag(flag)
        , m_was(flag)
    {
        m_flag = true;
    }
    ~FlagUp() { m_flag = m_was; }

private:
    bool &m_flag;
    bool m_was;
};

// Where the no-data label keeps its untranslated text, for a language change.
const char *const kNoDataContext = "noDataContext";
const char *const kNoDataSource = "noDataSource";

// The name of the no-data row's holder: one widget, left to the view's own release.
const char *const kNoDataHolder = "nodata_holder";

// The view's own delegate, but for the cell widgets it lets go of: the view hides each and hands it
// to its delegate, whose own release is a deleteLater, all of them deleted in one later turn. These
// go to the helper, which deletes them a slice at a time.
class KeepingDelegate : public QStyledItemDelegate
{
public:
    KeepingDelegate(QObject *parent, std::function<void(QWidget *)> keep)
        : QStyledItemDelegate(parent)
        , m_keep(std::move(keep))
    {
    }
    void destroyEditor(QWidget *editor, const QModelIndex &index) const override
    {
        if (editor->objectName() == QLatin1String(kNoDataHolder))
            QStyledItemDelegate::destroyEditor(editor, index);
        else
            m_keep(editor);
    }

private:
    std::function<void(QWidget *)> m_keep;
};

QTableWidgetItem *readOnlyItem(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

} // namespace

CTableHelper::NoDataLook CTableHelper::lightNoData(int rowHeight)
{
    return {QStringLiteral(":/res/images/nodata_1.png"), QStringLiteral("transparent"), rowHeight};
}

CTableHelper::NoDataLook CTableHelper::darkNoData(int rowHeight)
{
    return {QStringLiteral(":/res/images/nodata.png"), QStringLiteral("#1C222E"), rowHeight,
            QLatin1String(kNoDataOnDark)};
}

CTableHelper::NoDataLook CTableHelper::darkPageNoData(int rowHeight)
{
    NoDataLook look = lightNoData(rowHeight);
    look.textColour = QLatin1String(kNoDataOnDark);
    return look;
}

CTableHelper::CTableHelper(QTableWidget *table, const Options &options)
    : QObject(table)
    , m_table(table)
    , m_options(options)
{
    if (m_options.check != CheckColumn::None) {
        m_header = new CheckBoxHeaderView(0, m_options.headerStyle, QSize(20, 20), Qt::Horizontal, m_table);
        m_header->setObjectName(m_options.headerName);
        m_table->setHorizontalHeader(m_header);
        connect(m_header, &CheckBoxHeaderView::checkStatusChange, this,
                [this](int state) { setAllChecked(state != 0); });
        if (m_options.checkCell == CheckCell::Item) {
            connect(m_table, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
                if (!m_quiet && item->column() == 0)
                    onRowCheckChanged(item->row(), item->checkState() == Qt::Checked);
            });
        }
    }

    // The key index follows the model: any change to its rows or cells, by this helper or by the page
    // itself, has it made again at the next look-up.
    QAbstractItemModel *model = m_table->model();
    const auto stale = [this] { m_keyIndexStale = true; };
    connect(model, &QAbstractItemModel::dataChanged, this, stale);
    connect(model, &QAbstractItemModel::rowsInserted, this, stale);
    connect(model, &QAbstractItemModel::rowsRemoved, this, stale);
    connect(model, &QAbstractItemModel::rowsMoved, this, stale);
    connect(model, &QAbstractItemModel::modelReset, this, stale);
    connect(model, &QAbstractItemModel::layoutChanged, this, stale);

    QHeaderView *horizontal = m_table->horizontalHeader();
    if (m_options.fixedFirstColumn && m_table->columnCount() > 0)
        horizontal->setSectionResizeMode(0, QHeaderView::Fixed);
    horizontal->setStretchLastSection(true);
    m_table->verticalHeader()->setDefaultSectionSize(m_options.rowHeight);
    m_table->verticalHeader()->setVisible(false);
    for (int c = 0; c < m_options.columnWidths.size() && c < m_table->columnCount(); ++c) {
        if (m_options.columnWidths[c] >= 0)
            m_table->setColumnWidth(c, m_options.columnWidths[c]);
    }
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setShowGrid(false);
    m_table->setWordWrap(m_options.wordWrap);
    if (m_options.releasedWidgetsInSlices)
        m_table->setItemDelegate(new KeepingDelegate(this, [this](QWidget *cell) { keepReleased(cell); }));
}

CTableHelper::~CTableHelper() = default;

void CTableHelper::keepReleased(QWidget *cell)
{
    const bool noneWaited = !releasedWidgetsWaiting();
    if (noneWaited) {
        m_released.clear();
        m_releasedNext = 0;
    }
    m_released.append(cell);
    m_releasedInOrder = false;
    if (noneWaited)
        emit widgetsReleased();
}

void CTableHelper::deleteReleasedWidgets(int atLeast, qint64 budgetNs)
{
    if (!releasedWidgetsWaiting())
        return;
    QElapsedTimer clock;
    clock.start();
    if (!m_releasedInOrder) {
        // The oldest child first: a widget deleted is looked up in its parent's children from the
        // front, and the view released them in no order of its own.
        m_released.remove(0, m_releasedNext);
        m_releasedNext = 0;
        QHash<const QObject *, int> place;
        const QObjectList &siblings = m_table->viewport()->children();
        place.reserve(siblings.size());
        for (int i = 0; i < siblings.size(); ++i)
            place.insert(siblings[i], i);
        const auto before = [&place](const QPointer<QObject> &a, const QPointer<QObject> &b) {
            return place.value(a.data(), INT_MAX) < place.value(b.data(), INT_MAX);
        };
        std::stable_sort(m_released.begin(), m_released.end(), before);
        m_releasedInOrder = true;
    }
    int deleted = 0;
    while (m_releasedNext < m_released.size() && (deleted < atLeast || clock.nsecsElapsed() < budgetNs)) {
        delete m_released[m_releasedNext++].data();
        ++deleted;
    }
    if (!releasedWidgetsWaiting()) {
        m_released.clear();
        m_releasedNext = 0;
    }
}

void CTableHelper::fill(int rowCount, const std::function<void(int row)> &fillRow)
{
    beginFill(rowCount);
    for (int row = 0; row < rowCount; ++row)
        fillRow(row);
    endFill();
}

void CTableHelper::beginFill(int rowCount)
{
    m_quiet = true;
    // Cell widgets made while the viewport is hidden are shown all at once at the end; shown one by one,
    // each would walk all its siblings (thousands in a big table), which made a fill quadratic.
    m_viewportHeld = !m_table->viewport()->isHidden();
    if (m_viewportHeld)
        m_table->viewport()->hide();
    m_table->setUpdatesEnabled(false);
    m_table->blockSignals(true);
    m_table->clearSpans();
    m_table->clearContents();
    // Through zero rows: every row comes back at the default height and visible.
    m_table->setRowCount(0);
    m_table->setRowCount(rowCount);
    if (m_noData) {
        m_table->setStyleSheet(m_ownStyleSheet);
        m_table->setFocusPolicy(m_ownFocusPolicy);
    }
    m_noData = false;
    m_keptRows = 0;
    m_rowOfKey.clear();
    m_keyIndexStale = true;
    m_checked.clear();
    m_checksRetaken = false;
    m_uncheckableRows = 0;
    if (m_options.check != CheckColumn::None) {
        for (int row = 0; row < rowCount; ++row)
            makeCheckCell(row);
    }
}

void CTableHelper::endFill()
{
    m_table->blockSignals(false);
    m_quiet = false;
    rebuildKeyIndex();
    setHeaderState(0);
    applySearch();
    // Updates first, while the cells are still hidden: turning them on updates every child widget.
    m_table->setUpdatesEnabled(true);
    if (m_viewportHeld)
        m_table->viewport()->show();
    m_viewportHeld = false;
}

void CTableHelper::setText(int row, int column, const QString &text)
{
    m_table->setItem(row, column, readOnlyItem(text));
}

void CTableHelper::setFreeText(int row, int column, const QString &text)
{
    QTableWidgetItem *item = readOnlyItem(text);
    item->setToolTip(QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() + QStringLiteral("</p>"));
    m_table->setItem(row, column, item);
}

void CTableHelper::setRowKey(int row, const QString &key)
{
    QTableWidgetItem *item = m_table->item(row, m_options.keyColumn);
    if (item == nullptr) {
        item = readOnlyItem(QString());
        m_table->setItem(row, m_options.keyColumn, item);
    }
    item->setData(kKeyRole, key);
}

void CTableHelper::makeCheckCell(int row)
{
    if (m_options.checkCell == CheckCell::Item) {
        auto *item = new QTableWidgetItem;
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        m_table->setItem(row, 0, item);
        return;
    }
    if (m_options.checkCell == CheckCell::WidgetLater) {
        makeCheckStandIn(row);
        return;
    }
    makeCheckWidget(row);
}

void CTableHelper::makeCheckStandIn(int row)
{
    QTableWidgetItem *item = readOnlyItem(QString());
    item->setData(kLaterCheckedRole, false);
    m_table->setItem(row, 0, item);
}

QTableWidgetItem *CTableHelper::laterCheckItem(int row) const
{
    if (m_options.checkCell != CheckCell::WidgetLater)
        return nullptr;
    QTableWidgetItem *item = m_table->item(row, 0);
    return item && item->data(kLaterCheckedRole).isValid() ? item : nullptr;
}

bool CTableHelper::hasCheckWidget(int row) const
{
    return m_table->cellWidget(row, 0) != nullptr;
}

void CTableHelper::makeCheckWidget(int row)
{
    if (m_options.check == CheckColumn::None || m_options.checkCell == CheckCell::Item || row < 0
        || row >= dataRowCount() || hasCheckWidget(row))
        return;
    bool checked = false, enabled = true;
    if (QTableWidgetItem *standIn = laterCheckItem(row)) {
        checked = standIn->data(kLaterCheckedRole).toBool();
        enabled = !standIn->data(kLaterDisabledRole).toBool();
        delete m_table->takeItem(row, 0);
    }
    auto *holder = new QWidget;
    holder->setFixedSize(50, 40);
    auto *layout = new QHBoxLayout(holder);
    layout->setSpacing(0);
    layout->setContentsMargins(15, 0, 0, 0);
    auto *box = new QCheckBox(holder);
    box->setObjectName(m_options.checkBoxName);
    layout->addWidget(box, 0, Qt::AlignLeft | Qt::AlignVCenter);
    box->setChecked(checked);
    box->setEnabled(enabled);
    // Rows can move (insertRow, removeRow): the box's row is looked up when it is clicked.
    connect(box, &QCheckBox::toggled, this, [this, holder](bool on) {
        if (m_quiet)
            return;
        const int at = rowOfCheckCell(holder);
        if (at >= 0)
            onRowCheckChanged(at, on);
    });
    m_table->setCellWidget(row, 0, holder);
}

int CTableHelper::rowOfCheckCell(const QWidget *holder) const
{
    for (int row = 0; row < m_table->rowCount(); ++row) {
        if (m_table->cellWidget(row, 0) == holder)
            return row;
    }
    return -1;
}

void CTableHelper::insertRow(int row)
{
    if (m_noData)
        return;
    FlagUp quiet(m_quiet);
    m_table->insertRow(row);
    if (m_options.check != CheckColumn::None)
        makeCheckCell(row);
}

void CTableHelper::removeRow(int row)
{
    if (m_noData || row < 0 || row >= m_table->rowCount())
        return;
    m_checked.removeOne(rowKey(row));
    if (!isRowCheckable(row))
        --m_uncheckableRows;
    m_table->removeRow(row);
}

void CTableHelper::insertRows(int row, int count)
{
    if (m_noData || count <= 0 || row < 0 || row > m_table->rowCount())
        return;
    FlagUp quiet(m_quiet);
    m_table->model()->insertRows(row, count);
    if (m_options.check != CheckColumn::None) {
        for (int r = row; r < row + count; ++r)
            makeCheckCell(r);
    }
}

void CTableHelper::removeRows(int row, int count)
{
    if (m_noData || row < 0 || row >= m_table->rowCount())
        return;
    count = std::min(count, m_table->rowCount() - row);
    if (count <= 0)
        return;
    for (int r = row; r < row + count; ++r) {
        if (!m_checked.isEmpty() && isRowChecked(r))
            m_checked.removeOne(rowKey(r));
        if (m_uncheckableRows > 0 && !isRowCheckable(r))
            --m_uncheckableRows;
    }
    if (m_viewportHeld && !m_options.releasedWidgetsInSlices) {
        // Many rows go at once: their widgets are deleted here, oldest first, where the view would
        // leave them to a later deletion one by one among all the widgets made meanwhile. (A page
        // that deletes them a slice at a time has them kept instead.)
        for (int r = row; r < row + count; ++r) {
            for (int c = 0; c < m_table->columnCount(); ++c)
                delete m_table->cellWidget(r, c);
        }
    }
    m_table->model()->removeRows(row, count);
}

void CTableHelper::holdViewport()
{
    if (m_viewportHeld || m_table->viewport()->isHidden())
        return;
    m_viewportHeld = true;
    m_table->viewport()->hide();
}

void CTableHelper::retakeRow(int row, bool checked)
{
    if (m_options.check == CheckColumn::None || m_noData || row < 0 || row >= m_table->rowCount())
        return;
    if (m_options.checkCell != CheckCell::Item) {
        if (QCheckBox *box = checkBoxAt(row))
            box->setDown(false);
    }
    const bool was = isRowChecked(row);
    if (was != checked)
        setCheckSilently(row, checked);
    // The key the row held leaves the checked keys, or the one it takes joins them.
    if (was || checked)
        m_checksRetaken = true;
}

void CTableHelper::endRowEdits()
{
    if (m_checksRetaken) {
        // Keys still checked keep the order they were checked in; rows newly checked follow, top down.
        m_checksRetaken = false;
        QStringList rowKeys;
        QSet<QString> checkedNow;
        for (int row = 0; row < dataRowCount(); ++row) {
            if (isRowChecked(row)) {
                const QString key = rowKey(row);
                if (!key.isEmpty() && !checkedNow.contains(key)) {
                    checkedNow.insert(key);
                    rowKeys.append(key);
                }
            }
        }
        QStringList checked;
        for (const QString &key : qAsConst(m_checked)) {
            if (checkedNow.remove(key))
                checked.append(key);
        }
        for (const QString &key : qAsConst(rowKeys)) {
            if (checkedNow.contains(key))
                checked.append(key);
        }
        m_checked = checked;
    }
    // Rows moved: the model marked the index stale, and it is made again on the next look-up, not for
    // every batch of edits (a table that takes rows often may never look one up).
    syncHeader();
    applySearch();
    if (m_viewportHeld) {
        m_table->viewport()->show();
        m_viewportHeld = false;
    }
}

QCheckBox *CTableHelper::checkBoxAt(int row) const
{
    QWidget *holder = m_table->cellWidget(row, 0);
    return holder ? holder->findChild<QCheckBox *>(m_options.checkBoxName) : nullptr;
}

bool CTableHelper::isRowChecked(int row) const
{
    if (m_options.check == CheckColumn::None || row < 0 || row >= dataRowCount())
        return false;
    if (m_options.checkCell == CheckCell::Item) {
        QTableWidgetItem *item = m_table->item(row, 0);
        return item && item->checkState() == Qt::Checked;
    }
    if (QCheckBox *box = checkBoxAt(row))
        return box->isChecked();
    const QTableWidgetItem *standIn = laterCheckItem(row);
    return standIn && standIn->data(kLaterCheckedRole).toBool();
}

void CTableHelper::setRowCheckable(int row, bool checkable)
{
    if (m_options.check == CheckColumn::None || row < 0 || row >= dataRowCount() || isRowCheckable(row) == checkable)
        return;
    if (!checkable && isRowChecked(row)) {
        m_checked.removeOne(rowKey(row));
        setCheckSilently(row, false);
    }
    if (m_options.checkCell == CheckCell::Item) {
        if (QTableWidgetItem *item = m_table->item(row, 0))
            item->setFlags(checkable ? Qt::ItemIsEnabled | Qt::ItemIsUserCheckable : Qt::NoItemFlags);
    } else if (QCheckBox *box = checkBoxAt(row)) {
        box->setEnabled(checkable);
    } else if (QTableWidgetItem *standIn = laterCheckItem(row)) {
        const QSignalBlocker quietModel(m_table->model());
        standIn->setData(kLaterDisabledRole, !checkable);
    }
    m_uncheckableRows += checkable ? -1 : 1;
    syncHeader();
}

bool CTableHelper::isRowCheckable(int row) const
{
    if (m_options.check == CheckColumn::None || row < 0 || row >= dataRowCount())
        return false;
    if (m_options.checkCell == CheckCell::Item) {
        QTableWidgetItem *item = m_table->item(row, 0);
        return item && (item->flags() & Qt::ItemIsUserCheckable);
    }
    if (QCheckBox *box = checkBoxAt(row))
        return box->isEnabled();
    const QTableWidgetItem *standIn = laterCheckItem(row);
    return standIn && !standIn->data(kLaterDisabledRole).toBool();
}

bool CTableHelper::rowInSight(int row) const
{
    const int first = m_table->rowAt(0);
    int last = m_table->rowAt(m_table->viewport()->height() - 1);
    if (last < 0)
        last = m_table->rowCount() - 1;
    return first >= 0 && row >= first && row <= last;
}

void CTableHelper::setCheckSilently(int row, bool checked)
{
    FlagUp quiet(m_quiet);
    if (m_options.checkCell == CheckCell::Item) {
        if (QTableWidgetItem *item = m_table->item(row, 0))
            item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    } else if (QCheckBox *box = checkBoxAt(row)) {
        // Only a box in sight is repainted. The view keeps its cell widgets shown even out of sight,
        // and every box marked for repainting is clipped against all its siblings: for the thousands
        // of rows of the devices-found window that took longer than the operator waits for a click.
        // A box out of sight is painted as it stands when it is scrolled into view.
        if (box->isChecked() == checked)
            return;
        if (!box->testAttribute(Qt::WA_UpdatesDisabled) && !rowInSight(row)) {
            box->setAttribute(Qt::WA_UpdatesDisabled, true);
            box->setChecked(checked);
            box->setAttribute(Qt::WA_UpdatesDisabled, false);
        } else {
            box->setChecked(checked);
        }
    } else if (QTableWidgetItem *standIn = laterCheckItem(row)) {
        // Not shown: the view need not hear of it.
        const QSignalBlocker quietModel(m_table->model());
        standIn->setData(kLaterCheckedRole, checked);
    }
}

void CTableHelper::setRowChecked(int row, bool checked)
{
    // Kept rows under the no-data row are out of sight: nothing selects them.
    if (m_options.check == CheckColumn::None || m_noData || row < 0 || row >= m_table->rowCount())
        return;
    setCheckSilently(row, checked);
    onRowCheckChanged(row, checked);
}

void CTableHelper::onRowCheckChanged(int row, bool checked)
{
    const QString key = rowKey(row);
    if (!key.isEmpty()) {
        if (checked && !m_checked.contains(key))
            m_checked.append(key);
        else if (!checked)
            m_checked.removeOne(key);
    }
    syncHeader();
    emit checkedKeysChanged();
}

void CTableHelper::setAllChecked(bool checked)
{
    if (m_options.check == CheckColumn::None)
        return;
    const int rows = dataRowCount();
    if (rows == 0 || m_noData) {
        setHeaderState(0);
        return;
    }
    const bool visibleOnly = m_options.check == CheckColumn::ThreeStatesVisibleRows;
    {
        // Boxes out of sight are not repainted (setCheckSilently).
        FlagUp quiet(m_quiet);
        // Check items repaint through the view, once for the whole batch.
        const bool items = m_options.checkCell == CheckCell::Item;
        if (items)
            m_table->setUpdatesEnabled(false);
        m_checked.clear();
        QSet<QString> taken;
        for (int row = 0; row < rows; ++row) {
            if ((visibleOnly && m_table->isRowHidden(row)) || !isRowCheckable(row))
                continue;
            setCheckSilently(row, checked);
            const QString key = rowKey(row);
            if (checked && !key.isEmpty() && !taken.contains(key)) {
                taken.insert(key);
                m_checked.append(key);
            }
        }
        if (items)
            m_table->setUpdatesEnabled(true);
    }
    if (visibleOnly)
        syncHeader();
    else
        setHeaderState(checked && !m_checked.isEmpty() ? 2 : 0);
    emit checkedKeysChanged();
}

int CTableHelper::headerState() const
{
    return m_header ? m_header->m_checkState : 0;
}

void CTableHelper::syncHeader()
{
    if (m_header == nullptr)
        return;
    int state = 0;
    if (m_options.check == CheckColumn::TwoStatesAllRows) {
        state = (!m_checked.isEmpty() && m_checked.size() == dataRowCount() - m_uncheckableRows) ? 2 : 0;
    } else if (!m_checked.isEmpty()) {
        int visible = 0;
        for (int row = 0; row < dataRowCount(); ++row)
            visible += m_table->isRowHidden(row) ? 0 : 1;
        state = (visible != 0 && m_checked.size() == visible) ? 2 : 1;
    }
    setHeaderState(state);
}

void CTableHelper::setHeaderState(int state)
{
    if (m_header && m_header->m_checkState != state) {
        m_header->m_checkState = state;
        m_header->updateSection(m_header->m_checkColumn);
    }
}

void CTableHelper::showNoData(const NoDataLook &look)
{
    m_table->setUpdatesEnabled(false);
    m_table->clearSpans();
    m_table->clearContents();
    m_table->setRowCount(0);
    m_table->setRowCount(1);
    m_keptRows = 0;
    placeNoDataRow(0, look);

    m_noData = true;
    m_uncheckableRows = 0;
    m_rowOfKey.clear();
    m_keyIndexStale = true;
    m_checked.clear();
    setHeaderState(0);
    m_table->setUpdatesEnabled(true);
}

void CTableHelper::showNoDataOverRows(const NoDataLook &look)
{
    if (m_noData)
        return;
    const int rows = m_table->rowCount();
    if (rows == 0) {
        showNoData(look);
        return;
    }
    m_table->setUpdatesEnabled(false);
    for (int row = 0; row < rows; ++row) {
        if (isRowChecked(row))
            setCheckSilently(row, false);
        if (!m_table->isRowHidden(row))
            m_table->setRowHidden(row, true);
    }
    m_table->insertRow(rows);
    m_keptRows = rows;
    placeNoDataRow(rows, look);
    m_noData = true;
    m_checked.clear();
    setHeaderState(0);
    m_table->setUpdatesEnabled(true);
}

void CTableHelper::dropKeptNoDataRow()
{
    if (!m_noData || m_keptRows == 0)
        return;
    m_table->removeRow(m_keptRows);
    m_table->setStyleSheet(m_ownStyleSheet);
    m_table->setFocusPolicy(m_ownFocusPolicy);
    m_noData = false;
    m_keptRows = 0;
}

void CTableHelper::placeNoDataRow(int row, const NoDataLook &look)
{
    m_table->setRowHeight(row, look.rowHeight);
    if (m_table->columnCount() > 1)
        m_table->setSpan(row, 0, 1, m_table->columnCount());

    auto *holder = new QWidget;
    holder->setObjectName(QLatin1String(kNoDataHolder));
    holder->setStyleSheet(QStringLiteral("background-color: %1;").arg(look.background));
    auto *layout = new QVBoxLayout(holder);
    layout->setContentsMargins(50, 50, 50, 50);
    layout->setSpacing(0);
    auto *picture = new QLabel(holder);
    picture->setPixmap(QPixmap(look.picture));
    picture->setAlignment(Qt::AlignCenter);
    picture->setStyleSheet(QStringLiteral("background-color: %1; border: 0px solid #EFEFEF;").arg(look.background));
    auto *text = new QLabel(QCoreApplication::translate(look.textContext, look.textSource), holder);
    text->setObjectName(QStringLiteral("nodata_lbl"));
    text->setProperty(kNoDataContext, QByteArray(look.textContext));
    text->setProperty(kNoDataSource, QByteArray(look.textSource));
    // Kept rows keep their no-data row across a language change: its text follows the language.
    text->installEventFilter(this);
    text->setAlignment(Qt::AlignCenter);
    text->setStyleSheet(
        QStringLiteral("font-family: SourceHanSansCN-Regular; font-size: 14px; color: %1; font-weight: 400;")
            .arg(look.textColour));
    layout->addWidget(picture);
    layout->addWidget(text);
    m_table->setCellWidget(row, 0, holder);

    // The table's own look comes back with the next fill.
    if (!m_noData) {
        m_ownStyleSheet = m_table->styleSheet();
        m_ownFocusPolicy = m_table->focusPolicy();
    }
    const QString gap = QStringLiteral(" \t\t\t\t\t\t\t\t\t");
    m_table->setStyleSheet(QStringLiteral("QTableWidget{background-color: %1; border: 0px solid #EFEFEF;}").arg(look.background)
                           + gap + QStringLiteral("QTableWidget::item{border-bottom: 0px solid #EFEFEF;}") + gap
                           + QStringLiteral("QTableWidget::item:hover{background-color: %1;}").arg(look.background)
                           + gap + QStringLiteral("QTableWidget::item:selected{background-color: transparent;}"));
    m_table->setFocusPolicy(Qt::NoFocus);
}

bool CTableHelper::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        if (auto *text = qobject_cast<QLabel *>(watched))
            text->setText(QCoreApplication::translate(text->property(kNoDataContext).toByteArray().constData(),
                                                      text->property(kNoDataSource).toByteArray().constData()));
    }
    return QObject::eventFilter(watched, event);
}

int CTableHelper::dataRowCount() const
{
    return m_noData ? m_keptRows : m_table->rowCount();
}

QString CTableHelper::rowKey(int row) const
{
    if (row < 0 || row >= dataRowCount())
        return QString();
    QTableWidgetItem *item = m_table->item(row, m_options.keyColumn);
    if (item == nullptr)
        return QString();
    const QVariant own = item->data(kKeyRole);
    return own.isValid() ? own.toString() : item->text();
}

void CTableHelper::rebuildKeyIndex() const
{
    m_keyIndexStale = false;
    m_rowOfKey.clear();
    const int rows = dataRowCount();
    m_rowOfKey.reserve(rows);
    for (int row = 0; row < rows; ++row) {
        const QString key = rowKey(row);
        if (!key.isEmpty() && !m_rowOfKey.contains(key))
            m_rowOfKey.insert(key, row);
    }
}

int CTableHelper::rowOf(const QString &key) const
{
    if (key.isEmpty() || dataRowCount() == 0)
        return -1;
    // A key that is not there costs no pass over the rows: the index is made again only after a change.
    if (m_keyIndexStale)
        rebuildKeyIndex();
    return m_rowOfKey.value(key, -1);
}

void CTableHelper::setLiveSearch(QLineEdit *edit)
{
    m_search = Search::Live;
    m_searchText = edit->text();
    connect(edit, &QLineEdit::textChanged, this, &CTableHelper::setSearchText);
}

void CTableHelper::setSearchText(const QString &text)
{
    m_search = Search::Live;
    m_searchText = text;
    applySearch();
}

void CTableHelper::setFieldFilters(const QVector<QPair<int, QString>> &filters)
{
    m_search = Search::Fields;
    m_fieldFilters = filters;
}

bool CTableHelper::rowMatchesLive(int row) const
{
    // Only text items count: a cell that holds only a widget never matches, and the check column is
    // not searched.
    const int first = m_options.check == CheckColumn::None ? 0 : 1;
    for (int column = first; column < m_table->columnCount(); ++column) {
        const QTableWidgetItem *item = m_table->item(row, column);
        if (item && item->text().contains(m_searchText, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

int CTableHelper::applySearch()
{
    // The no-data row is not searched: it stands for nothing found, or nothing there.
    const int rows = dataRowCount();
    // Updates are held only once a row really changes: turning them back on walks every child widget
    // and repaints the whole table, which a search that changes nothing (a timer's re-apply) need not pay.
    const bool wereEnabled = m_table->updatesEnabled();
    bool held = false;
    // An empty live search matches every row: no cell need be read.
    const bool showAll = m_search == Search::Live && m_searchText.isEmpty();
    for (int row = 0; row < rows && m_search != Search::None; ++row) {
        bool hide = false;
        if (showAll) {
            hide = false;
        } else if (m_search == Search::Live) {
            hide = !rowMatchesLive(row);
        } else {
            bool complete = true;
            for (const auto &filter : m_fieldFilters) {
                const QTableWidgetItem *item = m_table->item(row, filter.first);
                if (item == nullptr) {
                    complete = false;
                    break;
                }
                if (!item->text().contains(filter.second, Qt::CaseSensitive))
                    hide = true;
            }
            if (!complete)
                continue;
        }
        if (m_table->isRowHidden(row) != hide) {
            if (!held && wereEnabled) {
                m_table->setUpdatesEnabled(false);
                held = true;
            }
            m_table->setRowHidden(row, hide);
        }
    }
    if (held)
        m_table->setUpdatesEnabled(true);

    int visible = 0;
    for (int row = 0; row < dataRowCount(); ++row)
        visible += m_table->isRowHidden(row) ? 0 : 1;
    if (visible > 0)
        dropKeptNoDataRow();
    else if (m_ownNoData && !m_noData)
        showNoDataOverRows(m_noDataLook);
    return visible;
}

void CTableHelper::setNoDataLook(const NoDataLook &look)
{
    m_ownNoData = true;
    m_noDataLook = look;
    if (!m_noData && dataRowCount() == 0)
        showNoData(look);
}
