// Keeps an alarm table in step with the alarm store.
#include "alarm/alarmtablesync.h"

#include "alarm/alarmrow.h"
#include "common/tablehelper.h"

#include <QSignalBlocker>
#include <QTableWidget>

namespace {

// The row number of an alarm, worked out when the cell is read: rows are the store's alarms without
// a gap, newest first, so the number is how far the alarm lies behind the one in row 0.
class CAlarmNumberItem : public QTableWidgetItem
{
public:
    CAlarmNumberItem(const QString &prefix, std::shared_ptr<const std::uint64_t> headSeq, std::uint64_t seq)
        : m_prefix(prefix)
        , m_headSeq(std::move(headSeq))
        , m_seq(seq)
    {
        setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    }

    QVariant data(int role) const override
    {
        // A text set on the cell wins, as on any other item.
        const QVariant own = QTableWidgetItem::data(role);
        if (!own.isValid() && (role == Qt::DisplayRole || role == Qt::EditRole))
            return m_prefix + QString::number(*m_headSeq - m_seq + 1);
        return own;
    }

    QTableWidgetItem *clone() const override { return new CAlarmNumberItem(*this); }

private:
    QString m_prefix;
    std::shared_ptr<const std::uint64_t> m_headSeq;
    std::uint64_t m_seq;
};

} // namespace

CAlarmTableSync::CAlarmTableSync(CTableHelper *helper, const QString &numberPrefix)
    : m_helper(helper)
    , m_numberPrefix(numberPrefix)
    , m_headSeq(std::make_shared<std::uint64_t>(0))
{
}

void CAlarmTableSync::fillRow(int row, const SW_EVENT_INFO_S &alarm, std::uint64_t seq)
{
    fillAlarmRow(m_helper, row, alarm);
    m_helper->table()->setItem(row, 1, new CAlarmNumberItem(m_numberPrefix, m_headSeq, seq));
}

void CAlarmTableSync::fillAll(const std::vector<SW_EVENT_INFO_S> &alarms)
{
    *m_headSeq = m_cursor.seq;
    m_helper->fill(int(alarms.size()), [&](int row) { fillRow(row, alarms[std::size_t(row)], m_cursor.seq - row); });
}

int CAlarmTableSync::rebuild()
{
    const std::vector<SW_EVENT_INFO_S> alarms = CAlarmManage::getInstance()->snapshot(&m_cursor);
    fillAll(alarms);
    return int(alarms.size());
}

CAlarmTableSync::Taken CAlarmTableSync::update()
{
    Taken taken;
    AlarmDelta delta = CAlarmManage::getInstance()->takeNewer(m_cursor);
    if (delta.alarms.empty() && !delta.whole) {
        taken.rows = m_helper->dataRowCount();
        return taken;
    }
    if (!delta.alarms.empty()) {
        taken.any = true;
        taken.newest = delta.alarms.front();
    }
    QTableWidget *table = m_helper->table();
    if (m_helper->showsNoData() && m_helper->dataRowCount() > 0 && !delta.whole) {
        // A search that matched none keeps the rows under the no-data row, which takes no edits: the
        // table is made again whole, and the search applied to it again.
        taken.rows = rebuild();
        return taken;
    }
    if (delta.whole || m_helper->showsNoData() || m_helper->dataRowCount() == 0) {
        fillAll(delta.alarms);
        taken.rows = int(delta.alarms.size());
        return taken;
    }

    const int count = int(delta.alarms.size());
    const std::uint64_t head = m_cursor.seq;
    table->setUpdatesEnabled(false);
    // The selection was made by row number; every number just moved, so it goes, as with a rebuild.
    if (!m_helper->checkedKeys().isEmpty())
        m_helper->setAllChecked(false);
    m_helper->insertRows(0, count);
    {
        // The new rows repaint with the table below; a change notice per cell would only queue
        // thousands of repaints of the same rows.
        const QSignalBlocker quiet(table->model());
        for (int row = 0; row < count; ++row)
            fillRow(row, delta.alarms[std::size_t(row)], head - std::uint64_t(row));
    }
    const int cap = int(CAlarmManage::kMaxAlarms);
    if (table->rowCount() > cap)
        m_helper->removeRows(cap, table->rowCount() - cap);
    *m_headSeq = head;
    m_helper->endRowEdits();
    table->setUpdatesEnabled(true);
    taken.rows = table->rowCount();
    return taken;
}
