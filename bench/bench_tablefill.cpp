// How long the table helper takes to fill a device-sized table, with each kind of check cell, and to
// apply a search over it. The last line is the 16,000-row fill with check items, in ms.
#include "common/tablehelper.h"

#include "shortrun.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTableWidget>

#include <cstdio>
#include <vector>

namespace {

// Fills `rows` rows through the helper's fill callback, setting columns 1 to 4 of each row, and
// returns the time taken in ms.
qint64 fillOnce(CTableHelper &helper, int rows)
{
    QElapsedTimer t;
    t.start();
    helper.fill(rows, [&](int row) {
        helper.setText(row, 1, QStringLiteral("switch-%1").arg(row));
        helper.setText(row, 2, QStringLiteral("10.%1.%2.%3").arg(row >> 16).arg((row >> 8) & 255).arg(row & 255));
        helper.setText(row, 3, QStringLiteral("ZS-1008P"));
        // Padded to width 10 in base 10: row 42 gives SN0000000042.
        helper.setText(row, 4, QStringLiteral("SN%1").arg(row, 10, 10, QLatin1Char('0')));
    });
    return t.elapsed();
}

} // namespace

int main(int argc, char *argv[])
{
    const bool shortRun = takeShortRun(argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qint64 last = 0;
    for (auto cell : {CTableHelper::CheckCell::Widget, CTableHelper::CheckCell::Item}) {
        // --short keeps only the 1,000-row size.
        for (int rows : shortRun ? std::vector<int>{1000} : std::vector<int>{1000, 16000}) {
            QTableWidget table(0, 5);
            table.resize(1200, 800);
            table.show();
            CTableHelper::Options o;
            o.check = CTableHelper::CheckColumn::ThreeStatesVisibleRows;
            o.checkCell = cell;
            o.keyColumn = 2;
            CTableHelper helper(&table, o);
            const qint64 fillMs = fillOnce(helper, rows);
            QElapsedTimer t;
            t.start();
            helper.setSearchText(QStringLiteral("10.0.1"));
            // restart() returns the time so far and starts again, so searchMs, clearMs and checkMs
            // each time one step alone.
            const qint64 searchMs = t.restart();
            helper.setSearchText(QString());
            const qint64 clearMs = t.restart();
            helper.setAllChecked(true);
            const qint64 checkMs = t.elapsed();
            std::printf("%-7s %6d rows: fill %5lld ms, search %4lld ms, clear search %4lld ms, check all %4lld ms\n",
                        cell == CTableHelper::CheckCell::Item ? "items" : "widgets", rows, (long long)fillMs,
                        (long long)searchMs, (long long)clearMs, (long long)checkMs);
            // Item comes last and 16,000 rows last within it, so the final value of `last` is the
            // 16,000-row fill with check items (1,000 rows under --short).
            last = fillMs;
        }
    }
    std::printf("%lld\n", (long long)last);
    return 0;
}
