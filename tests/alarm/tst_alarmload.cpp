// Many switches at once: the listener on its real port takes every alarm exactly once and still
// answers afterwards.
#include "alarm/alarmmanage.h"
#include "alarm/server.h"

#include "rawhttp.h"

#include <QtTest>

#include <atomic>
#include <set>
#include <thread>

using namespace rawhttp;

class TestAlarmLoad : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void fiveThousandAlarmsFromFiftyClients()
    {
        const int clients = 50;
        const int perClient = 100;
        std::shared_ptr<CAlarmManage> store = CAlarmManage::getInstance();
        // The sender check lets through only loopback, which is where every client thread connects
        // from, so all 5,000 posts pass it.
        store->m_senderCheck = [](const std::string &ip) { return ip == "127.0.0.1"; };
        std::atomic<int> notified{0};
        // The callback counts each alarm the store hands on. The counter is atomic so the count
        // holds whichever thread the store calls it from.
        store->m_alarmCallback = [&](tagEventInfo &) { ++notified; };

        http::server::server listener("0.0.0.0", "8091", ".");
        listener.run();

        std::atomic<int> failures{0};
        std::vector<std::thread> threads;
        for (int c = 0; c < clients; ++c) {
            // Fifty threads each post 100 alarms, for 5,000 in all. Each thread takes c by value,
            // since the loop variable changes while the threads run.
            threads.emplace_back([c, perClient, &failures] {
                for (int n = 0; n < perClient; ++n) {
                    // The description is unique per thread and post, for example "client 7 alarm
                    // 42", so the set below catches both a duplicate and a lost alarm.
                    const QByteArray description = "client " + QByteArray::number(c) + " alarm " + QByteArray::number(n);
                    if (exchange(8091, {alarmPost(alarmBody(1, 2, description))}) != acceptedReply())
                        ++failures;
                }
            });
        }
        for (std::thread &t : threads)
            t.join();
        QCOMPARE(failures.load(), 0);
        QCOMPARE(notified.load(), clients * perClient);

        std::set<std::string> seen;
        {
            // The store's mutex is held while the list is read, as the store's own code does.
            std::lock_guard<std::mutex> lock(store->m_alarmMutex);
            QCOMPARE(store->m_alarmList.size(), std::size_t(clients * perClient));
            for (const SW_EVENT_INFO_S &a : store->m_alarmList)
                QVERIFY2(seen.insert(a.description).second, a.description.c_str());
        }
        for (int c = 0; c < clients; ++c) {
            for (int n = 0; n < perClient; ++n)
                QVERIFY(seen.count("client " + std::to_string(c) + " alarm " + std::to_string(n)));
        }

        // One more post after the load shows the listener still answers.
        QCOMPARE(exchange(8091, {alarmPost(alarmBody(2, 1, "after the load"))}), acceptedReply());
        listener.stop();
        // The callback captures the local counter by reference, and the store instance outlives
        // this test, so the callback is removed before the counter goes out of scope.
        store->m_alarmCallback = nullptr;
    }
};

QTEST_GUILESS_MAIN(TestAlarmLoad)
#include "tst_alarmload.moc"
