// The MAC table page's table with 16,000 entries: the fill the page runs after a load, and each
// keystroke of a search typed into its search line (the live search over every column). Goals: fill
// <= 200 ms, keystroke <= 30 ms. The last line is the fill, in ms (the best of three).
#include "swconfig/configdlg_mac.h"
#include "swconfig/configtable.h"

#include "shortrun.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTableWidget>

#include <algorithm>
#include <cstdio>

void zarnInitResources();

int main(int argc, char *argv[])
{
    const bool shortRun = takeShortRun(argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    zarnInitResources();

    std::vector<SW_MAC_INFO_S> macs(shortRun ? 1000 : 16000);
    for (size_t i = 0; i < macs.size(); ++i) {
        char mac[18];
        std::snprintf(mac, sizeof mac, "00:1A:%02X:%02X:%02X:%02X", unsigned(i >> 24) & 255, unsigned(i >> 16) & 255,
                      unsigned(i >> 8) & 255, unsigned(i) & 255);
        macs[i].Id = int32_t(i + 1);
        macs[i].Mac = mac;
        macs[i].PortId = int32_t(i % 24 + 1);
        macs[i].PortName = "GE" + std::to_string(i % 24 + 1);
    }

    QWidget page;
    page.resize(1000, 700);
    auto *line = new QLineEdit(&page);
    auto *table = new QTableWidget(&page);
    table->setGeometry(0, 40, 1000, 660);
    CTableHelper *helper = setupMacTable(table);
    setupSearchLine(line);
    helper->setLiveSearch(line);
    page.show();
    app.processEvents();

    qint64 fill = -1;
    for (int round = 0; round < (shortRun ? 1 : 3); ++round) {
        QElapsedTimer t;
        t.start();
        fillMacTable(helper, macs);
        app.processEvents();
        const qint64 ms = t.elapsed();
        std::printf("fill %zu entries: %lld ms\n", macs.size(), (long long)ms);
        fill = fill < 0 ? ms : std::min(fill, ms);
    }

    // Typed one key at a time, then erased: every keystroke re-applies the search.
    qint64 worstKey = 0;
    const QString typed = QStringLiteral("00:1a:00:00:3e");
    for (int n = 1; n <= typed.size(); ++n) {
        QElapsedTimer t;
        t.start();
        line->setText(typed.left(n));
        app.processEvents();
        worstKey = std::max(worstKey, t.elapsed());
    }
    int shown = 0;
    for (int r = 0; r < table->rowCount(); ++r)
        shown += table->isRowHidden(r) ? 0 : 1;
    for (int n = typed.size() - 1; n >= 0; --n) {
        QElapsedTimer t;
        t.start();
        line->setText(typed.left(n));
        app.processEvents();
        worstKey = std::max(worstKey, t.elapsed());
    }
    std::printf("search keystroke, worst of %d: %lld ms (\"%s\" shows %d rows)\n", int(typed.size()) * 2,
                (long long)worstKey, qPrintable(typed), shown);
    std::printf("fill %zu entries, best of %d (ms):\n%lld\n", macs.size(), shortRun ? 1 : 3, (long long)fill);
    return 0;
}
