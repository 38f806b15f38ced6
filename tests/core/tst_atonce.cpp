// Work over many switches at once: the bound on how many items run together, and an item's exception
// carried back to the caller once every item begun has ended.
#include "core/atonce.h"

#include <QtTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

class TestAtOnce : public QObject
{
    Q_OBJECT
private slots:
    // 100 items of 40 ms: never more than the bound at once (the passes and draws rely on it to keep
    // the threads and connections of a large list in check), yet side by side (a silent switch must
    // not hold up the others), and each item exactly once.
    void boundedAndSideBySide()
    {
        constexpr size_t count = 100;
        std::atomic<int> running{0};
        std::atomic<int> most{0};
        std::vector<std::atomic<int>> runs(count);
        forEachAtOnce(count, nullptr, [&](size_t i) {
            const int now = ++running;
            int seen = most.load();
            while (now > seen && !most.compare_exchange_weak(seen, now)) {
            }
            ++runs[i];
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
            --running;
        });
        QVERIFY2(most.load() <= int(kMaxTransfersAtOnce), qPrintable(QString::number(most.load())));
        QVERIFY2(most.load() >= 2, qPrintable(QString::number(most.load())));
        QVERIFY(std::all_of(runs.begin(), runs.end(), [](const std::atomic<int> &r) { return r.load() == 1; }));
        QCOMPARE(running.load(), 0);
    }

    // One item throws: the call throws it again, after the other items ran to their end (a caller that
    // went on without it would take a result with a hole in it for a whole one).
    void anItemsExceptionReachesTheCaller()
    {
        constexpr size_t count = 100;
        std::atomic<int> ended{0};
        std::atomic<int> running{0};
        bool caught = false;
        try {
            forEachAtOnce(count, nullptr, [&](size_t i) {
                ++running;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                --running;
                if (i == 37)
                    throw std::runtime_error("item 37");
                ++ended;
            });
        } catch (const std::runtime_error &e) {
            caught = QByteArray(e.what()) == "item 37";
        }
        QVERIFY(caught);
        QCOMPARE(running.load(), 0);
        QCOMPARE(ended.load(), int(count) - 1);
    }
};

QTEST_GUILESS_MAIN(TestAtOnce)
#include "tst_atonce.moc"
