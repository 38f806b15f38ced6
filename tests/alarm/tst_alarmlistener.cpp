// The alarm listener over real loopback sockets: requests in, exact replies out, bounds, stop.
#include "alarm/alarmmanage.h"
#include "alarm/server.h"

#include "rawhttp.h"

#include <QtTest>

#include <boost/system/system_error.hpp>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace rawhttp;

class TestAlarmListener : public QObject
{
    Q_OBJECT

    std::unique_ptr<http::server::server> m_server;
    quint16 m_port = 0;

    static std::size_t storedCount()
    {
        std::shared_ptr<CAlarmManage> store = CAlarmManage::getInstance();
        std::lock_guard<std::mutex> lock(store->m_alarmMutex);
        return store->m_alarmList.size();
    }

private Q_SLOTS:
    void initTestCase()
    {
        CAlarmManage::getInstance()->m_senderCheck = [](const std::string &ip) { return ip == "127.0.0.1"; };
        m_server = std::make_unique<http::server::server>("127.0.0.1", "0", ".");
        m_server->run();
        m_port = m_server->port();
        QVERIFY(m_port != 0);
    }

    void cleanupTestCase()
    {
        m_server->stop();
        m_server.reset();
    }

    void init() { CAlarmManage::getInstance()->clearAlarms(); }

    void replies_data()
    {
        QTest::addColumn<QByteArrayList>("parts");
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<int>("stored");

        const QByteArray body = alarmBody(1, 3, "port 3 down");
        const QByteArray post = alarmPost(body);
        const QByteArray head = post.left(post.size() - body.size());
        const QByteArray ok = acceptedReply();
        const QByteArray bad = stockReply(400, "Bad Request");

        QTest::newRow("valid POST in one write") << QByteArrayList{post} << QByteArray() << ok << 1;
        QTest::newRow("POST without Content-Length") << QByteArrayList{
            "POST /AlarmIn HTTP/1.0\r\nContent-Type: application/json\r\n\r\n" + body}
                                                     << QByteArray() << ok << 1;
        QTest::newRow("method split after three letters")
            << QByteArrayList{post.left(3), post.mid(3)} << QByteArray() << ok << 1;
        QTest::newRow("head split inside a header")
            << QByteArrayList{post.left(30), post.mid(30)} << QByteArray() << ok << 1;
        QTest::newRow("body in a later segment") << QByteArrayList{head, body} << QByteArray() << ok << 1;
        QTest::newRow("body in three segments")
            << QByteArrayList{head, body.left(10), body.mid(10)} << QByteArray() << ok << 1;
        QTest::newRow("bytes past Content-Length ignored")
            << QByteArrayList{post + "garbage"} << QByteArray() << ok << 1;
        QTest::newRow("folded header line")
            << QByteArrayList{"POST /AlarmIn HTTP/1.0\r\nX-Note: one\r\n two\r\nContent-Length: "
                              + QByteArray::number(body.size()) + "\r\n\r\n" + body}
            << QByteArray() << ok << 1;
        QTest::newRow("lower-case path") << QByteArrayList{alarmPost(body, "/alarmin")} << QByteArray()
                                         << stockReply(404, "Not Found") << 0;
        QTest::newRow("path with a query") << QByteArrayList{alarmPost(body, "/AlarmIn?x=1")} << QByteArray()
                                           << stockReply(404, "Not Found") << 0;
        QTest::newRow("GET to the alarm path") << QByteArrayList{"GET /AlarmIn HTTP/1.0\r\n\r\n"} << QByteArray()
                                               << bad << 0;
        QTest::newRow("first header line starts with a blank")
            << QByteArrayList{"GET /AlarmIn HTTP/1.1\r\n xyz\r\n\r\n"} << QByteArray() << bad << 0;
        QTest::newRow("POST whose first header line starts with a blank")
            << QByteArrayList{"POST /AlarmIn HTTP/1.0\r\n\tContent-Length: 3\r\n\r\n" + body} << QByteArray() << bad
            << 0;
        QTest::newRow("GET with a header block in pieces")
            << QByteArrayList{"GET /other HTTP/1.0\r\nHost: x\r\n", "Accept: */*\r\n", "\r\n"} << QByteArray()
            << stockReply(404, "Not Found") << 0;
        QTest::newRow("lower-case version word")
            << QByteArrayList{"POST /AlarmIn http/1.0\r\n\r\n" + body} << QByteArray() << bad << 0;
        QTest::newRow("version without a digit")
            << QByteArrayList{"POST /AlarmIn HTTP/1.\r\n\r\n" + body} << QByteArray() << bad << 0;
        QTest::newRow("version number past the int range")
            << QByteArrayList{"POST /AlarmIn HTTP/1.99999999999\r\n\r\n" + body} << QByteArray() << bad << 0;
        QTest::newRow("separator in a header name")
            << QByteArrayList{"POST /AlarmIn HTTP/1.0\r\nBad(Name): x\r\n\r\n" + body} << QByteArray() << bad << 0;
        QTest::newRow("control byte in the path")
            << QByteArrayList{QByteArray("GET /Alarm\x01In HTTP/1.0\r\n\r\n")} << QByteArray() << bad << 0;
        QTest::newRow("head above 8 KiB")
            << QByteArrayList{"POST /AlarmIn HTTP/1.0\r\nX-Pad: " + QByteArray(9000, 'a') + "\r\n\r\n" + body}
            << QByteArray() << bad << 0;
        QTest::newRow("body above 64 KiB announced")
            << QByteArrayList{"POST /AlarmIn HTTP/1.0\r\nContent-Length: 70000\r\n\r\n" + body} << QByteArray()
            << bad << 0;
        QTest::newRow("unreadable Content-Length")
            << QByteArrayList{"POST /AlarmIn HTTP/1.0\r\nContent-Length: 1x\r\n\r\n" + body} << QByteArray()
            << bad << 0;
        QTest::newRow("two different Content-Lengths")
            << QByteArrayList{"POST /AlarmIn HTTP/1.0\r\nContent-Length: " + QByteArray::number(body.size())
                              + "\r\nContent-Length: 3\r\n\r\n" + body}
            << QByteArray() << bad << 0;
        QTest::newRow("empty body") << QByteArrayList{alarmPost(QByteArray())} << QByteArray() << bad << 0;
        QTest::newRow("sender not a managed switch")
            << QByteArrayList{post} << QByteArray("127.0.0.2") << stockReply(403, "Forbidden") << 0;
    }

    void replies()
    {
        QFETCH(QByteArrayList, parts);
        QFETCH(QByteArray, source);
        QFETCH(QByteArray, expected);
        QFETCH(int, stored);

        const QByteArray got = exchange(m_port, parts, source.isEmpty() ? nullptr : source.constData());
        QCOMPARE(got, expected);
        QCOMPARE(storedCount(), std::size_t(stored));
    }

    void storedAlarmCarriesTheBody()
    {
        QCOMPARE(exchange(m_port, {alarmPost(alarmBody(2, 4, "loop on port 7"))}), acceptedReply());
        std::shared_ptr<CAlarmManage> store = CAlarmManage::getInstance();
        std::lock_guard<std::mutex> lock(store->m_alarmMutex);
        QCOMPARE(store->m_alarmList.size(), std::size_t(1));
        const SW_EVENT_INFO_S &a = store->m_alarmList.front();
        QCOMPARE(a.clientIp, 0xC0A80101u);
        QCOMPARE(a.type, 2);
        QCOMPARE(a.level, 4);
        QCOMPARE(QString::fromStdString(a.description), QString("loop on port 7"));
    }

    // The connection ends as soon as the reply is out, whatever the client does with its own side:
    // the listener does not wait for the client's end of the stream, and the slot is free for the
    // next switch at once. What the client sent past its request and has already arrived is read
    // away first, so that the close is orderly and no reset follows the reply.
    void closesAfterTheReplyWithoutWaiting_data()
    {
        QTest::addColumn<int>("trailing");
        QTest::newRow("nothing after the request") << 0;
        QTest::newRow("a line end after the body") << 2;
        QTest::newRow("more than one read's worth after the body") << 20000;
    }
    void closesAfterTheReplyWithoutWaiting()
    {
        QFETCH(int, trailing);
        // One slot, and a deadline far beyond the client's own time-out.
        http::server::limits bounds;
        bounds.max_connections = 1;
        bounds.request_timeout = std::chrono::seconds(300);
        http::server::server single("127.0.0.1", "0", ".", bounds);
        single.run();
        const int fd = connectTo(single.port());
        QVERIFY(fd >= 0);
        // The client neither closes nor shuts down its sending side.
        QVERIFY(sendAll(fd, alarmPost(alarmBody(1, 3, "port 3 down")) + QByteArray(trailing, '\n')));
        int endError = -1;
        QCOMPARE(readToEnd(fd, &endError), acceptedReply());
        QCOMPARE(endError, 0);
        // A reset would come right behind the close.
        QThread::msleep(200);
        int socketError = -1;
        socklen_t length = sizeof(socketError);
        QCOMPARE(::getsockopt(fd, SOL_SOCKET, SO_ERROR, &socketError, &length), 0);
        QCOMPARE(socketError, 0);
        // The one slot is free while the first client still holds its socket.
        QCOMPARE(exchange(single.port(), {alarmPost(alarmBody(1, 3, "port 4 down"))}), acceptedReply());
        ::close(fd);
        QCOMPARE(storedCount(), std::size_t(2));
        single.stop();
    }

    // The peer's address is the one the accept gave: a switch whose connection is reset while it
    // waits in the backlog is still checked by its own address, though the socket can no longer
    // name its peer by then.
    void peerAddressComesFromTheAccept()
    {
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<std::string> asked;
        bool release = false;
        http::server::limits bounds;
        bounds.admit = [&](const std::string &peer) {
            std::unique_lock<std::mutex> lock(mutex);
            asked.push_back(peer);
            changed.notify_all();
            // The first peer holds the listener's thread until the second one has come and gone.
            if (asked.size() == 1)
                changed.wait(lock, [&] { return release; });
            return true;
        };
        http::server::server held("127.0.0.1", "0", ".", bounds);
        held.run();
        const int first = connectTo(held.port(), "127.0.0.1");
        QVERIFY(first >= 0);
        QVERIFY(sendAll(first, alarmPost(alarmBody(1, 3, "first"))));
        {
            std::unique_lock<std::mutex> lock(mutex);
            QVERIFY(changed.wait_for(lock, std::chrono::seconds(10), [&] { return asked.size() == 1; }));
        }
        const int second = connectTo(held.port(), "127.0.0.3");
        QVERIFY(second >= 0);
        QVERIFY(sendAll(second, alarmPost(alarmBody(1, 3, "second"))));
        const linger reset{1, 0};
        ::setsockopt(second, SOL_SOCKET, SO_LINGER, &reset, sizeof(reset));
        ::close(second);
        {
            std::lock_guard<std::mutex> lock(mutex);
            release = true;
        }
        changed.notify_all();
        QCOMPARE(readToEnd(first), acceptedReply());
        ::close(first);
        std::unique_lock<std::mutex> lock(mutex);
        QVERIFY(changed.wait_for(lock, std::chrono::seconds(10), [&] { return asked.size() == 2; }));
        QCOMPARE(asked[0], std::string("127.0.0.1"));
        QCOMPARE(asked[1], std::string("127.0.0.3"));
        lock.unlock();
        held.stop();
    }

    // A client that opens a connection and goes quiet is closed without a reply.
    void idleClientIsClosed()
    {
        http::server::limits bounds;
        bounds.request_timeout = std::chrono::milliseconds(200);
        http::server::server quick("127.0.0.1", "0", ".", bounds);
        quick.run();
        const int fd = connectTo(quick.port());
        QVERIFY(fd >= 0);
        QVERIFY(sendAll(fd, "POST /AlarmIn HTTP/1.0\r\nContent-Length: 10\r\n"));
        QCOMPARE(readToEnd(fd), QByteArray());
        ::close(fd);
        // The listener still serves afterwards.
        QCOMPARE(exchange(quick.port(), {alarmPost(alarmBody(1, 1, "after idle"))}), acceptedReply());
        quick.stop();
    }

    // The deadline covers the whole request: a client that keeps sending a byte now and then is
    // closed all the same.
    void tricklingClientIsClosed()
    {
        http::server::limits bounds;
        bounds.request_timeout = std::chrono::milliseconds(300);
        http::server::server quick("127.0.0.1", "0", ".", bounds);
        quick.run();
        const int fd = connectTo(quick.port());
        QVERIFY(fd >= 0);
        QVERIFY(sendAll(fd, "POST /AlarmIn HTTP/1.0\r\nX-Pad: "));
        // Far more bytes than the deadline lets through, each well within any idle time.
        bool closed = false;
        for (int i = 0; i < 400 && !closed; ++i) {
            closed = !sendAll(fd, "a") || readableWithin(fd, 50);
        }
        QVERIFY(closed);
        QCOMPARE(readToEnd(fd), QByteArray());
        ::close(fd);
        quick.stop();
    }

    // A peer that is not a managed switch is answered 403 as soon as it connects, before it sends
    // anything, and holds no slot.
    void unmanagedPeerIsRefusedAtAccept()
    {
        const int fd = connectTo(m_port, "127.0.0.2");
        QVERIFY(fd >= 0);
        QCOMPARE(readToEnd(fd), stockReply(403, "Forbidden"));
        ::close(fd);
    }

    // Many connections from one unmanaged host, kept open and fed a byte at a time, do not keep a
    // managed switch's alarm from being answered.
    void unmanagedFloodLeavesRoomForSwitches()
    {
        std::vector<int> flood;
        for (int i = 0; i < 260; ++i) {
            const int fd = connectTo(m_port, "127.0.0.2");
            QVERIFY(fd >= 0);
            flood.push_back(fd);
        }
        std::atomic<bool> answered{false};
        std::thread trickle([&] {
            while (!answered) {
                for (int fd : flood)
                    ::send(fd, "P", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
                QThread::msleep(100);
            }
        });
        const QByteArray got = exchange(m_port, {alarmPost(alarmBody(1, 1, "through the flood"))});
        answered = true;
        trickle.join();
        for (int fd : flood)
            ::close(fd);
        QCOMPARE(got, acceptedReply());
    }

    // At the connection cap a further client waits, and is served once a slot frees up.
    void connectionCapQueuesClients()
    {
        http::server::limits bounds;
        bounds.max_connections = 3;
        http::server::server capped("127.0.0.1", "0", ".", bounds);
        capped.run();
        // Three connections that never finish their request fill the cap.
        std::vector<int> idle;
        for (int i = 0; i < 3; ++i) {
            const int fd = connectTo(capped.port());
            QVERIFY(fd >= 0);
            QVERIFY(sendAll(fd, "GET /x HTTP/1.0\r\n"));
            idle.push_back(fd);
        }
        const int waiting = connectTo(capped.port());
        QVERIFY(waiting >= 0);
        QVERIFY(sendAll(waiting, alarmPost(alarmBody(1, 1, "queued"))));
        QVERIFY(!readableWithin(waiting, 300));

        ::close(idle.front());
        QCOMPARE(readToEnd(waiting), acceptedReply());
        ::close(waiting);
        for (std::size_t i = 1; i < idle.size(); ++i)
            ::close(idle[i]);
        capped.stop();
    }

    void stopFreesThePortAndIsIdempotent()
    {
        auto first = std::make_unique<http::server::server>("127.0.0.1", "0", ".");
        first->run();
        const std::string port = std::to_string(first->port());
        QVERIFY_EXCEPTION_THROWN(http::server::server("127.0.0.1", port, "."), boost::system::system_error);
        // Stopping with a connection still open must not wait for it.
        const int fd = connectTo(first->port());
        QVERIFY(fd >= 0);
        QVERIFY(sendAll(fd, "GET /x HTTP/1.0\r\n"));
        first->stop();
        first->stop();
        first.reset();
        QCOMPARE(readToEnd(fd), QByteArray());
        ::close(fd);
        http::server::server second("127.0.0.1", port, ".");
        QCOMPARE(std::to_string(second.port()), port);
    }
};

QTEST_GUILESS_MAIN(TestAlarmListener)
#include "tst_alarmlistener.moc"
