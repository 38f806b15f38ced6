// The alarm store: order, clearing, the size bound, one instance across threads.
#include "alarm/alarmmanage.h"

#include "capturelog.h"

#include <QtTest>

#include <thread>

namespace {
SW_EVENT_INFO_S alarmNamed(const std::string &description)
{
    SW_EVENT_INFO_S a;
    a.description = description;
    return a;
}

std::vector<SW_EVENT_INFO_S> copyOfList()
{
    std::shared_ptr<CAlarmManage> store = CAlarmManage::getInstance();
    std::lock_guard<std::mutex> lock(store->m_alarmMutex);
    return store->m_alarmList;
}
} // namespace

class TestAlarmManage : public QObject
{
    Q_OBJECT
private Q_SLOTS:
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

    void oneInstanceAcrossThreads()
    {
        std::shared_ptr<CAlarmManage> fromThread;
        std::thread t([&] { fromThread = CAlarmManage::getInstance(); });
        std::shared_ptr<CAlarmManage> fromHere = CAlarmManage::getInstance();
        t.join();
        QCOMPARE(fromThread.get(), fromHere.get());
    }
};

QTEST_GUILESS_MAIN(TestAlarmManage)
#include "tst_alarmmanage.moc"
