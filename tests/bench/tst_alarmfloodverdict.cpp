// The alarm flood benchmark's verdict: each goal at its edge, and each figure that misses one missing
// the whole.
#include "bench/alarmfloodverdict.h"

#include <QtTest>

#include <cmath>
#include <functional>

// Registering the lambda type lets the data table carry it in a column and QFETCH read it back.
Q_DECLARE_METATYPE(std::function<void(AlarmFloodFigures &)>)

namespace {

// A run that meets every goal with nothing to spare where a goal has an edge.
AlarmFloodFigures goodRun()
{
    // Each figure sits just inside its goal: the reference use is above 0.90 and the ratio above
    // 0.55. 5000 stored plus 1200 dropped equals the 6200 accepted. All 8 clients are on top, and
    // the dock at 120 ms and the probe at 40 ms are under their 500 ms and 100 ms limits.
    AlarmFloodFigures f;
    f.referenceUse = 0.97;
    f.ratio = 0.76;
    f.stored = 5000;
    f.dropped = 1200;
    f.accepted = 6200;
    f.pageHoldsNewest = true;
    f.clientsOnTop = 8;
    f.clients = 8;
    f.dockShown = true;
    f.dockMs = 120;
    f.probeMaxMs = 40;
    return f;
}

} // namespace

class TestAlarmFloodVerdict : public QObject
{
    Q_OBJECT

private slots:
    // Each row applies one change to goodRun(). The edges come in pairs, where one value passes
    // and the next step past it fails, for example a reference use of 0.90 against 0.89 and a dock
    // time of 500 ms against 501 ms.
    void verdict_data()
    {
        using Change = std::function<void(AlarmFloodFigures &)>;
        QTest::addColumn<Change>("change");
        QTest::addColumn<bool>("saturated");
        QTest::addColumn<bool>("countsAgree");
        // The missed goal names are joined with ", " in the order judgeAlarmFlood() reports them,
        // as in the last row.
        QTest::addColumn<QString>("missed");  // empty: every goal met
        QTest::newRow("good run") << Change([](AlarmFloodFigures &) {}) << true << true << QString();
        QTest::newRow("reference at 90%") << Change([](AlarmFloodFigures &f) { f.referenceUse = 0.90; }) << true
                                          << true << QString();
        QTest::newRow("reference at 89%") << Change([](AlarmFloodFigures &f) { f.referenceUse = 0.89; }) << false
                                          << true << "reference saturated";
        QTest::newRow("ratio 0.55") << Change([](AlarmFloodFigures &f) { f.ratio = 0.55; }) << true << true
                                    << QString();
        QTest::newRow("ratio 0.549") << Change([](AlarmFloodFigures &f) { f.ratio = 0.549; }) << true << true
                                     << "ratio";
        // Each of these three rows breaks stored + dropped == accepted by one: 5001 + 1200, 5000 +
        // 1199, or 6201 accepted.
        QTest::newRow("one stored too many") << Change([](AlarmFloodFigures &f) { ++f.stored; }) << true << false
                                             << "counts";
        QTest::newRow("one dropped too few") << Change([](AlarmFloodFigures &f) { --f.dropped; }) << true << false
                                             << "counts";
        QTest::newRow("one answered 200 not kept") << Change([](AlarmFloodFigures &f) { ++f.accepted; }) << true
                                                   << false << "counts";
        QTest::newRow("a non-200 of the listener") << Change([](AlarmFloodFigures &f) { f.listenerRefused = 1; })
                                                   << true << true << "non-200 replies";
        QTest::newRow("a non-200 of the reference") << Change([](AlarmFloodFigures &f) { f.referenceRefused = 1; })
                                                    << true << true << "non-200 replies";
        QTest::newRow("a connect error") << Change([](AlarmFloodFigures &f) { f.connectErrors = 1; }) << true << true
                                         << "connect errors";
        QTest::newRow("probe 100 ms") << Change([](AlarmFloodFigures &f) { f.probeMaxMs = 100.0; }) << true << true
                                      << QString();
        QTest::newRow("probe 100.1 ms") << Change([](AlarmFloodFigures &f) { f.probeMaxMs = 100.1; }) << true
                                        << true << "GUI probe";
        QTest::newRow("page not up to date") << Change([](AlarmFloodFigures &f) { f.pageHoldsNewest = false; })
                                             << true << true << "alarm page";
        QTest::newRow("a client not on top") << Change([](AlarmFloodFigures &f) { f.clientsOnTop = 7; }) << true
                                             << true << "clients on top";
        QTest::newRow("dock at 500 ms") << Change([](AlarmFloodFigures &f) { f.dockMs = 500; }) << true << true
                                        << QString();
        QTest::newRow("dock at 501 ms") << Change([](AlarmFloodFigures &f) { f.dockMs = 501; }) << true << true
                                        << "dock";
        QTest::newRow("dock never shown") << Change([](AlarmFloodFigures &f) { f.dockShown = false; }) << true
                                          << true << "dock";
        // NaN must count as a miss. Every comparison with NaN is false, so a plain "ratio < 0.55"
        // test would let it pass.
        QTest::newRow("no ratio measured") << Change([](AlarmFloodFigures &f) { f.ratio = std::nan(""); }) << true
                                           << true << "ratio";
        // Two goals are missed at once, which checks that both are listed and in order.
        QTest::newRow("idle reference, low ratio")
            << Change([](AlarmFloodFigures &f) {
                   f.referenceUse = 0.5;
                   f.ratio = 0.3;
               })
            << false << true << "reference saturated, ratio";
    }
    void verdict()
    {
        QFETCH(std::function<void(AlarmFloodFigures &)>, change);
        QFETCH(bool, saturated);
        QFETCH(bool, countsAgree);
        QFETCH(QString, missed);
        // Every row starts from the same good figures, so only its own change can cause a miss.
        AlarmFloodFigures figures = goodRun();
        change(figures);
        const AlarmFloodVerdict v = judgeAlarmFlood(figures);
        QCOMPARE(v.saturated, saturated);
        QCOMPARE(v.countsAgree, countsAgree);
        QStringList names;
        for (const std::string &goal : v.missed)
            names << QString::fromStdString(goal);
        QCOMPARE(names.join(QStringLiteral(", ")), missed);
        // met must be true exactly when no goal name was reported.
        QCOMPARE(v.met, missed.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestAlarmFloodVerdict)
#include "tst_alarmfloodverdict.moc"
