// The alarm store: order, clearing, the size bound, one instance across threads.
#include "alarm/alarmmanage.h"

#include "capturelog.h"

#include <QtTest>

#include <thread>

namespace {
// Alarms built here carry only a description, and every check below tells alarms apart by that
// alone.
SW_EVENT_INFO_S alarmNamed(const std::string &description)
{
    SW_EVENT_INFO_S a;
    a.description = description;
    return a;
}

// The copy is taken under the store's mutex, so later inserts cannot change it;
// newestFirstAndCopiesStayPut relies on this.
std::vector<SW_EVENT_INFO_S> copyOfList()
{
    std::shared_ptr<CAlarmManage> store = CAlarmManage::getInstance();
    std::lock_guard<std::mutex> lock(store->m_alarmMutex);
    return std::vector<SW_EVENT_INFO_S>(store->m_alarmList.begin(), store->m_alarmList.end());
}

// The descriptions are joined with single spaces, newest first as given, so an empty vector gives
// "", which matches the "empty" data row.
std::string descriptions(const std::vector<SW_EVENT_INFO_S> &alarms)
{
    std::string all;
    for (const SW_EVENT_INFO_S &a : alarms)
        all += (all.empty() ? "" : " ") + a.description;
    return all;
}

// n alarms named from "1" up, the newest last.
void insertNumbered(int from, int to)
{
    // The range is inclusive, so from greater than to inserts nothing. For example,
    // insertNumbered(1, 0) runs when before is 0.
    for (int i = from; i <= to; ++i)
        CAlarmManage::getInstance()->insertAlarm(alarmNamed(std::to_string(i)));
}
} // namespace

class TestAlarmManage : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The store is one shared instance, so each test starts from a clear. The dropped count
    // checked in newerThanACursor also counts only from this clear.
    void init() { CAlarmManage::getInstance()->clearAlarms(); }

    void newestFirstAndCopiesStayPut()
    {
        std::shared_ptr<CAlarmManage> store = CAlarmManage::getInstance();
        store->insertAlarm(alarmNamed("a"));
        const std::vector<SW_EVENT_INFO_S> before = copyOfList();
        store->insertAlarm(alarmNamed("b"));
        const std::vector<SW_EVENT_INFO_S> after = copyOfList();
        QCOMPARE(before.size(), std::size_t(1));
        QCOMPARE(after.size(), std::size_t(2));
        // Index 0 holds the newest alarm: "b" was inserted after "a".
        QCOMPARE(after[0].description, std::string("b"));
        QCOMPARE(after[1].description, std::string("a"));
    }

    void clearOnEmptyReturnsZero()
    {
        QCOMPARE(CAlarmManage::getInstance()->clearAlarms(), 0);
        QVERIFY(copyOfList().empty());
    }

    void keepsTheNewestTenThousand()
    {
        AlarmCaptureLog log;
        std::shared_ptr<CAlarmManage> store = CAlarmManage::getInstance();
        // The alarms "0" to "total-1" go in. The five oldest, "0" to "4", are let go for the cap,
        // so the front is total-1 and the back is "5".
        const std::size_t total = CAlarmManage::kMaxAlarms + 5;
        for (std::size_t i = 0; i < total; ++i)
            store->insertAlarm(alarmNamed(std::to_string(i)));
        const std::vector<SW_EVENT_INFO_S> list = copyOfList();
        QCOMPARE(list.size(), CAlarmManage::kMaxAlarms);
        QCOMPARE(list.front().description, std::to_string(total - 1));
        QCOMPARE(list.back().description, std::to_string(5));
        // Said in the log, once for the first drop rather than once per alarm.
        QCOMPARE(log.lines().size(), 1);
        QVERIFY(log.lines()[0].contains(QStringLiteral("dropped")));
        // After a clear the store fills again from empty.
        store->clearAlarms();
        store->insertAlarm(alarmNamed("fresh"));
        QCOMPARE(copyOfList().size(), std::size_t(1));
    }

    // A small ring shows the order and the drop at every fill level, around the wrap and after a clear.
    void ringOrderAndDrop_data()
    {
        QTest::addColumn<int>("pushes");
        QTest::addColumn<bool>("clearAfterTwo");
        QTest::addColumn<QString>("newestFirst");
        QTest::addColumn<int>("drops");
        QTest::newRow("empty") << 0 << false << "" << 0;
        QTest::newRow("below capacity") << 2 << false << "2 1" << 0;
        QTest::newRow("full") << 3 << false << "3 2 1" << 0;
        // A ring of three that takes a fourth push lets "1" go, leaving "4 3 2" and one drop.
        QTest::newRow("one over: the oldest goes") << 4 << false << "4 3 2" << 1;
        // Seven pushes into three places: pushes 4 to 7 each let the oldest go, so four drops,
        // leaving "7 6 5".
        QTest::newRow("twice round") << 7 << false << "7 6 5" << 4;
        // Pushes 1 and 2 are cleared away. Pushes 3 to 6 then fill the empty ring and go one past
        // it, so only "3" drops, leaving "6 5 4".
        QTest::newRow("cleared, then filled past the end") << 6 << true << "6 5 4" << 1;
    }
    void ringOrderAndDrop()
    {
        QFETCH(int, pushes);
        QFETCH(bool, clearAfterTwo);
        QFETCH(QString, newestFirst);
        QFETCH(int, drops);
        CAlarmRing ring(3);
        int dropped = 0;
        for (int i = 1; i <= pushes; ++i) {
            // pushFront returns true when the push let the oldest alarm go, and each such push
            // counts as one drop.
            dropped += ring.pushFront(alarmNamed(std::to_string(i))) ? 1 : 0;
            if (clearAfterTwo && i == 2) {
                ring.clear();
                QVERIFY(ring.empty());
            }
        }
        const std::vector<SW_EVENT_INFO_S> all = ring.newest(ring.size());
        QCOMPARE(QString::fromStdString(descriptions(all)), newestFirst);
        // Walking begin to end must give the same newest-first order as newest(size).
        QCOMPARE(QString::fromStdString(descriptions(std::vector<SW_EVENT_INFO_S>(ring.begin(), ring.end()))),
                 newestFirst);
        QCOMPARE(dropped, drops);
        QVERIFY(ring.size() <= ring.capacity());
        if (!ring.empty()) {
            QCOMPARE(ring.front().description, all.front().description);
            QCOMPARE(ring.back().description, all.back().description);
            // section(' ', 0, 1) keeps the first two words, for example "4 3 2" becomes "4 3".
            // Every non-empty row has at least two alarms.
            QCOMPARE(QString::fromStdString(descriptions(ring.newest(2))), newestFirst.section(' ', 0, 1));
        }
    }

    // What a view takes after its last look: only the new alarms, or the whole store when its rows are
    // all gone (a clear, or more new alarms than the store keeps).
    void newerThanACursor_data()
    {
        QTest::addColumn<int>("before");
        QTest::addColumn<bool>("clearBetween");
        QTest::addColumn<int>("after");
        QTest::addColumn<bool>("whole");
        QTest::addColumn<int>("taken");
        QTest::addColumn<int>("newest");
        // Traced for "more than the cap since": before 3 and after cap+7 give a newest of 3+cap+7.
        // The store keeps only cap alarms, and alarm "3", where the cursor stood, is gone, so the
        // whole store is taken.
        const int cap = int(CAlarmManage::kMaxAlarms);
        QTest::newRow("nothing new") << 3 << false << 0 << false << 0 << 0;
        QTest::newRow("two new") << 3 << false << 2 << false << 2 << 5;
        // With before 0 the cursor is never set by a snapshot, and a default cursor takes the
        // whole store.
        QTest::newRow("first look at a filled store") << 0 << false << 4 << true << 4 << 4;
        QTest::newRow("cleared, nothing since") << 3 << true << 0 << true << 0 << 0;
        QTest::newRow("cleared, one since") << 3 << true << 1 << true << 1 << 4;
        QTest::newRow("exactly the cap since") << 3 << false << cap << true << cap << 3 + cap;
        QTest::newRow("more than the cap since") << 3 << false << cap + 7 << true << cap << 3 + cap + 7;
    }
    void newerThanACursor()
    {
        QFETCH(int, before);
        QFETCH(bool, clearBetween);
        QFETCH(int, after);
        QFETCH(bool, whole);
        QFETCH(int, taken);
        QFETCH(int, newest);
        std::shared_ptr<CAlarmManage> store = CAlarmManage::getInstance();
        AlarmCaptureLog quiet;
        insertNumbered(1, before);
        AlarmCursor cursor;
        // A snapshot given a cursor moves it to the newest alarm, here alarm "before".
        if (before > 0)
            store->snapshot(&cursor);
        if (clearBetween)
            store->clearAlarms();
        insertNumbered(before + 1, before + after);

        const AlarmDelta delta = store->takeNewer(cursor);
        QCOMPARE(delta.whole, whole);
        QCOMPARE(int(delta.alarms.size()), taken);
        if (taken > 0) {
            QCOMPARE(delta.alarms.front().description, std::to_string(newest));
            // The oldest taken is newest-taken+1. For "two new": newest 5, taken 2, so the back is
            // "4".
            QCOMPARE(delta.alarms.back().description, std::to_string(newest - taken + 1));
        }
        // The cursor now stands at the newest alarm: asked again, nothing is new.
        const AlarmDelta again = store->takeNewer(cursor);
        QVERIFY(!again.whole);
        QVERIFY(again.alarms.empty());
        // The alarms let go for the cap are counted until the next clear.
        QCOMPARE(store->droppedCount(), std::uint64_t(std::max(0, (clearBetween ? after : before + after) - int(CAlarmManage::kMaxAlarms))));
    }

    // Only the first alarm after a view's take is told; a plain copy is no take.
    void noticeIsDueAfterEachTake()
    {
        std::shared_ptr<CAlarmManage> store = CAlarmManage::getInstance();
        AlarmCursor cursor;
        store->snapshot(&cursor);
        // After a take, the first claim succeeds and a second finds nothing due.
        QVERIFY(store->claimNotice());
        QVERIFY(!store->claimNotice());
        // A snapshot without a cursor is no take, so no notice becomes due.
        store->snapshot();
        QVERIFY(!store->claimNotice());
        // A takeNewer counts as a take, so one notice is due again.
        store->takeNewer(cursor);
        QVERIFY(store->claimNotice());
        QVERIFY(!store->claimNotice());
        // A snapshot given a cursor counts as a take as well.
        store->snapshot(&cursor);
        QVERIFY(store->claimNotice());
    }

    void oneInstanceAcrossThreads()
    {
        std::shared_ptr<CAlarmManage> fromThread;
        // getInstance is called from two threads at once, and both must get the same object.
        std::thread t([&] { fromThread = CAlarmManage::getInstance(); });
        std::shared_ptr<CAlarmManage> fromHere = CAlarmManage::getInstance();
        t.join();
        QCOMPARE(fromThread.get(), fromHere.get());
    }
};

QTEST_GUILESS_MAIN(TestAlarmManage)
#include "tst_alarmmanage.moc"
