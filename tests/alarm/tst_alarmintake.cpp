// Alarm bodies into records and replies: what is stored, what is refused, the bytes answered.
#include "alarm/alarminhandler.h"
#include "alarm/alarmmanage.h"
#include "alarm/reply.h"
#include "alarm/request.h"

#include "capturelog.h"

#include <QtTest>

namespace {

// Joins the reply's buffers in the order to_buffers gives them, so status line, headers and body
// can be compared byte for byte against one expected array.
QByteArray wholeReply(const http::server::reply &rep)
{
    QByteArray all;
    for (const std::string_view &part : rep.to_buffers())
        all.append(part.data(), int(part.size()));
    return all;
}

http::server::request alarmRequest(const QByteArray &body, const char *peer = "192.168.1.1")
{
    http::server::request req;
    req.method = "POST";
    req.uri = "/AlarmIn";
    req.http_version_major = 1;
    // The body goes in behind a newline, so even the "empty" row reaches the handler as one byte.
    // The accepted rows show that this leading newline does not stop a body from being read.
    req.content = "\n" + body.toStdString();
    req.remote_address = peer;
    return req;
}

const QByteArray kValid = "{\"Type\":1,\"Level\":3,\"AlarmTime\":\"2026-12-14 08:00:00\","
                          "\"Description\":\"port 3 down\",\"ClientIp\":16885952}";

} // namespace

class TestAlarmIntake : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // Only these two addresses pass. The refusal tests use 10.1.2.x, and
        // noCheckSetRefusesEveryone clears this function and then puts it back.
        CAlarmManage::getInstance()->m_senderCheck = [](const std::string &ip) {
            return ip == "192.168.1.1" || ip == "127.0.0.1";
        };
    }

    void init()
    {
        // Each test starts with no stored alarms and no callback, so the counts of 0 or 1 below
        // hold whatever ran before.
        CAlarmManage::getInstance()->clearAlarms();
        CAlarmManage::getInstance()->m_alarmCallback = nullptr;
    }

    void bodies_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("level");
        QTest::addColumn<uint>("clientIp");
        QTest::addColumn<QByteArray>("description");

        const uint ip = 0xC0A80101u;
        // The replace works on a copy of kValid, and each from string occurs once in it: one "{",
        // one "16885952}" and so on. So each row changes exactly one spot.
        auto with = [](const char *from, const char *to) {
            QByteArray b = kValid;
            return b.replace(from, to);
        };
        QTest::newRow("valid") << kValid << true << 1 << 3 << ip << QByteArray("port 3 down");
        QTest::newRow("extra key ignored") << with("{", "{\"Extra\":[1,{\"a\":null}],") << true << 1 << 3 << ip
                                           << QByteArray("port 3 down");
        QTest::newRow("type out of range kept") << with("\"Type\":1", "\"Type\":7") << true << 7 << 3 << ip
                                                << QByteArray("port 3 down");
        QTest::newRow("negative type kept") << with("\"Type\":1", "\"Type\":-1") << true << -1 << 3 << ip
                                            << QByteArray("port 3 down");
        QTest::newRow("level out of range kept") << with("\"Level\":3", "\"Level\":99") << true << 1 << 99 << ip
                                                 << QByteArray("port 3 down");
        // 4294967298 is 2^32 + 2. It fits in signed 64 bits, and only its low 32 bits are kept,
        // giving 2.
        QTest::newRow("type keeps its low 32 bits") << with("\"Type\":1", "\"Type\":4294967298") << true << 2 << 3
                                                    << ip << QByteArray("port 3 down");
        // 4311853248 is 2^32 + 16885952. The bits above 32 are dropped, and the stored address is
        // the same as in the valid row.
        QTest::newRow("ClientIp above 32 bits") << with("16885952", "4311853248") << true << 1 << 3 << ip
                                                << QByteArray("port 3 down");
        // 33663168 is 0x0201A8C0. Its bytes come out reversed, as 0xC0A80102, which shows the
        // stored address is the byte-swapped wire value.
        QTest::newRow("ClientIp byte order") << with("16885952", "33663168") << true << 1 << 3 << 0xC0A80102u
                                             << QByteArray("port 3 down");
        QTest::newRow("embedded NUL ends the text") << with("port 3 down", "port 3\\u0000 down") << true << 1 << 3
                                                    << ip << QByteArray("port 3");
        QTest::newRow("Chinese text in UTF-8") << with("port 3 down", "端口3断开") << true << 1 << 3 << ip
                                               << QByteArray("端口3断开");
        QTest::newRow("markup kept as text") << with("port 3 down", "<b>x</b>") << true << 1 << 3 << ip
                                             << QByteArray("<b>x</b>");

        // Refused rows carry zeros only to fill the columns; bodies() returns before it reads
        // them.
        const QByteArray none;
        QTest::newRow("type with a fraction") << with("\"Type\":1", "\"Type\":1.0") << false << 0 << 0 << 0u << none;
        QTest::newRow("type with an exponent") << with("\"Type\":1", "\"Type\":1e0") << false << 0 << 0 << 0u << none;
        QTest::newRow("type as text") << with("\"Type\":1", "\"Type\":\"1\"") << false << 0 << 0 << 0u << none;
        // 2^63 does not fit in signed 64 bits, so here the whole body is refused rather than
        // truncated.
        QTest::newRow("type past signed 64 bits") << with("\"Type\":1", "\"Type\":9223372036854775808") << false << 0
                                                  << 0 << 0u << none;
        QTest::newRow("missing Description") << with(",\"Description\":\"port 3 down\"", "") << false << 0 << 0 << 0u
                                             << none;
        // Key names are matched case-sensitively, so clientIp counts as a missing ClientIp.
        QTest::newRow("key in another case") << with("\"ClientIp\"", "\"clientIp\"") << false << 0 << 0 << 0u
                                             << none;
        QTest::newRow("AlarmTime as a number") << with("\"2026-12-14 08:00:00\"", "20261214") << false << 0 << 0
                                               << 0u << none;
        QTest::newRow("array") << QByteArray("[" + kValid + "]") << false << 0 << 0 << 0u << none;
        QTest::newRow("null") << QByteArray("null") << false << 0 << 0 << 0u << none;
        QTest::newRow("empty") << QByteArray() << false << 0 << 0 << 0u << none;
        QTest::newRow("not JSON") << QByteArray("Type=1") << false << 0 << 0 << 0u << none;
        QTest::newRow("trailing comma") << with("16885952}", "16885952,}") << false << 0 << 0 << 0u << none;
        QTest::newRow("comment") << with("{", "{/* c */") << false << 0 << 0 << 0u << none;
        QTest::newRow("two values") << QByteArray(kValid + kValid) << false << 0 << 0 << 0u << none;
        // These bytes are not valid UTF-8, and a text that is not valid UTF-8 gets the body
        // refused.
        QTest::newRow("GBK text") << with("port 3 down", "\xB6\xCB\xBF\xDA") << false << 0 << 0 << 0u << none;
        QTest::newRow("raw NUL byte in a text") << QByteArray(kValid).replace("port 3 down", QByteArray("port\0 3", 7))
                                                << false << 0 << 0 << 0u << none;
        // The outer object is depth 1 and 31 brackets bring it to 32, which is accepted. The next
        // row reaches 33 and is refused.
        QTest::newRow("nested 32 deep") << with("{", QByteArray("{\"Deep\":" + QByteArray(31, '[')
                                                                 + QByteArray(31, ']') + ",").constData())
                                        << true << 1 << 3 << ip << QByteArray("port 3 down");
        QTest::newRow("nested 33 deep") << with("{", QByteArray("{\"Deep\":" + QByteArray(32, '[')
                                                                 + QByteArray(32, ']') + ",").constData())
                                        << false << 0 << 0 << 0u << none;
    }

    void bodies()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, accepted);
        QFETCH(int, type);
        QFETCH(int, level);
        QFETCH(uint, clientIp);
        QFETCH(QByteArray, description);

        int notified = 0;
        // The counter shows the callback runs once per stored alarm and never for a refused body.
        CAlarmManage::getInstance()->m_alarmCallback = [&](tagEventInfo &) { ++notified; };
        http::server::reply rep;
        alarmInHandler(alarmRequest(body), rep);

        std::shared_ptr<CAlarmManage> store = CAlarmManage::getInstance();
        // The store's list is read under its mutex.
        std::lock_guard<std::mutex> lock(store->m_alarmMutex);
        if (!accepted) {
            QCOMPARE(rep.status, http::server::reply::bad_request);
            // A refused body gets the stock 400 reply, identical to stock_reply(bad_request).
            QCOMPARE(wholeReply(rep), wholeReply(http::server::reply::stock_reply(http::server::reply::bad_request)));
            QCOMPARE(store->m_alarmList.size(), std::size_t(0));
            QCOMPARE(notified, 0);
            return;
        }
        QCOMPARE(rep.status, http::server::reply::ok);
        QCOMPARE(store->m_alarmList.size(), std::size_t(1));
        QCOMPARE(notified, 1);
        // front() is the alarm just stored; secondAlarmStandsFirst shows new alarms go to the
        // front.
        const SW_EVENT_INFO_S &a = store->m_alarmList.front();
        QCOMPARE(a.type, type);
        QCOMPARE(a.level, level);
        QCOMPARE(a.clientIp, clientIp);
        QCOMPARE(QByteArray::fromStdString(a.description), description);
        // AlarmTime is the same in every row, so it is checked against the constant.
        QCOMPARE(QByteArray::fromStdString(a.alarmTime), QByteArray("2026-12-14 08:00:00"));
    }

    void replyBytes()
    {
        http::server::reply rep;
        alarmInHandler(alarmRequest(kValid), rep);
        // The 99 in Content-Length is the JSON body's length in bytes, with each escaped byte of
        // ResponseString counted as one.
        QCOMPARE(wholeReply(rep),
                 QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 99\r\nContent-Type: application/json\r\n\r\n"
                            "{\"Response\":{\"ResponseURL\":\"/AlarmIn\",\"ResponseCode\":0,"
                            "\"ResponseString\":\"\xD6\xB4\xD0\xD0\xB3\xC9\xB9\xA6\",\"StatusCode\":0}}"));

        // A body that cannot be used is the sender's error.
        http::server::reply refused;
        // A body of null is refused, and the reply is the HTML 400 page below.
        alarmInHandler(alarmRequest("null"), refused);
        const QByteArray page = "<html><head><title>Bad Request</title></head><body><h1>400 Bad Request</h1></body></html>";
        // Pins the page length so the Content-Length: 89 in the expected header is checked along
        // with it.
        QCOMPARE(page.size(), 89);
        QCOMPARE(wholeReply(refused), "HTTP/1.0 400 Bad Request\r\nContent-Length: 89\r\nContent-Type: text/html\r\n\r\n" + page);
    }

    void unmanagedSenderIsRefused()
    {
        AlarmCaptureLog log;
        int notified = 0;
        CAlarmManage::getInstance()->m_alarmCallback = [&](tagEventInfo &) { ++notified; };
        http::server::reply rep;
        // The body is valid, so forbidden can only come from the sender address.
        alarmInHandler(alarmRequest(kValid, "10.1.2.3"), rep);
        QCOMPARE(rep.status, http::server::reply::forbidden);
        QCOMPARE(notified, 0);
        // Exactly one log line is written for the refusal, and it names the refused address.
        QCOMPARE(log.lines().size(), 1);
        QVERIFY(log.lines()[0].contains(QStringLiteral("10.1.2.3")));
        std::shared_ptr<CAlarmManage> store = CAlarmManage::getInstance();
        std::lock_guard<std::mutex> lock(store->m_alarmMutex);
        QVERIFY(store->m_alarmList.empty());
    }

    // A host that keeps sending fills the log with one line per thousand refusals, not one each.
    void refusalLineIsThrottled()
    {
        http::server::reply rep;
        // This first refusal comes before the log capture exists, so its line is not counted. Of
        // the 2000 refusals after it, the expected two lines are one per thousand.
        alarmInHandler(alarmRequest(kValid, "10.1.2.4"), rep);
        AlarmCaptureLog log;
        for (int i = 0; i < 2000; ++i)
            alarmInHandler(alarmRequest(kValid, "10.1.2.4"), rep);
        // rep is reused, so only the last refusal's status is checked.
        QCOMPARE(rep.status, http::server::reply::forbidden);
        QCOMPARE(log.lines().size(), 2);
        QVERIFY(log.lines()[0].contains(QStringLiteral("10.1.2.4")));
    }

    void noCheckSetRefusesEveryone()
    {
        std::shared_ptr<CAlarmManage> store = CAlarmManage::getInstance();
        // The check is put back before the compare, so a failing compare cannot leave later tests
        // with no check set.
        const auto saved = store->m_senderCheck;
        store->m_senderCheck = nullptr;
        http::server::reply rep;
        alarmInHandler(alarmRequest(kValid), rep);
        store->m_senderCheck = saved;
        QCOMPARE(rep.status, http::server::reply::forbidden);
    }

    // Whoever is told of an alarm finds it already stored.
    void storedBeforeNotified()
    {
        std::shared_ptr<CAlarmManage> store = CAlarmManage::getInstance();
        bool seen = false;
        // The callback takes m_alarmMutex itself, so the handler must have let go of that mutex
        // before calling it; otherwise the lock would deadlock.
        store->m_alarmCallback = [&](tagEventInfo &alarm) {
            std::lock_guard<std::mutex> lock(store->m_alarmMutex);
            seen = !store->m_alarmList.empty() && store->m_alarmList.front().description == alarm.description;
        };
        http::server::reply rep;
        alarmInHandler(alarmRequest(kValid), rep);
        QVERIFY(seen);
    }

    void secondAlarmStandsFirst()
    {
        http::server::reply rep;
        // With two alarms stored, the newer one must be at index 0.
        alarmInHandler(alarmRequest(QByteArray(kValid).replace("port 3 down", "first")), rep);
        alarmInHandler(alarmRequest(QByteArray(kValid).replace("port 3 down", "second")), rep);
        std::shared_ptr<CAlarmManage> store = CAlarmManage::getInstance();
        std::lock_guard<std::mutex> lock(store->m_alarmMutex);
        QCOMPARE(store->m_alarmList.size(), std::size_t(2));
        QCOMPARE(store->m_alarmList[0].description, std::string("second"));
        QCOMPARE(store->m_alarmList[1].description, std::string("first"));
    }

    void recordTravelsInAVariant()
    {
        // After registration, looking the type up by name must give the same id as qMetaTypeId.
        registerEventInfoMetaType();
        QCOMPARE(QMetaType::type("SW_EVENT_INFO_S"), qMetaTypeId<SW_EVENT_INFO_S>());
        SW_EVENT_INFO_S a;
        a.clientIp = 0x0A000001;
        a.description = "d";
        const QVariant v = QVariant::fromValue(a);
        QCOMPARE(v.value<SW_EVENT_INFO_S>().clientIp, 0x0A000001u);
        // A QVariant holding an int does not convert to the record, so value() gives a default
        // record: zero address, zero type, empty description.
        const SW_EVENT_INFO_S fromOther = QVariant(42).value<SW_EVENT_INFO_S>();
        QCOMPARE(fromOther.clientIp, 0u);
        QCOMPARE(fromOther.type, 0);
        QVERIFY(fromOther.description.empty());
    }
};

// The runner needs no GUI. The moc include is required because the Q_OBJECT class is declared in
// this .cpp.
QTEST_GUILESS_MAIN(TestAlarmIntake)
#include "tst_alarmintake.moc"
