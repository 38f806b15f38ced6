// The update query over real HTTP against a loopback update server, and the reply reader's table.
#include "updateserver.h"

#include "app/update/updatequery.h"
#include "app/update/updatereplyreader.h"

#include <QTextCodec>
#include <QtTest>

#include <curl/curl.h>

// Each test either runs UpdateQuery::post against a loopback UpdateServer, whose handler builds
// the reply and which records the requests it got, or feeds bytes straight to
// UpdateReplyReader::read.
class TestUpdateQuery : public QObject
{
    Q_OBJECT
private slots:
    // libcurl needs its global setup before any transfer, so it is done once for the whole run and
    // undone after the last test.
    void initTestCase() { curl_global_init(CURL_GLOBAL_DEFAULT); }
    void cleanupTestCase() { curl_global_cleanup(); }
    void bodyAndHeaders();
    void hostChoice_data();
    void hostChoice();
    void replies_data();
    void replies();
    void repliesKeepEarlierTexts();
    void itemTraces();
    void connectionRefused();
};

void TestUpdateQuery::bodyAndHeaders()
{
    UpdateServer server([](const UpdateServer::Request &) {
        UpdateServer::Response r;
        r.body = "<root><uf>false</uf></root>";
        return r;
    });
    // requestBody takes the client version. A curlCode of 0 is CURLE_OK, and body holds the
    // response bytes.
    const UpdateQuery::Reply reply =
        UpdateQuery::post(UpdateQuery::requestUrl(server.host()), UpdateQuery::requestBody("1.0.0.3"));
    QCOMPARE(reply.curlCode, 0);
    QCOMPARE(reply.body, QByteArray("<root><uf>false</uf></root>"));

    const QList<UpdateServer::Request> requests = server.requests();
    QCOMPARE(requests.size(), 1);
    const UpdateServer::Request &request = requests.first();
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.path, QByteArray("/u"));
    QCOMPARE(request.header("Content-Type"), QByteArray("application/xml"));
    // The charset goes as a header of its own rather than as a parameter of Content-Type, and no
    // User-Agent header is sent at all.
    QCOMPARE(request.header("charset"), QByteArray("UTF-8"));
    QCOMPARE(request.header("User-Agent"), QByteArray());
    // Only ev carries the version given; every other field of the request body is fixed text or
    // left empty.
    QCOMPARE(request.body,
             QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                        "<root>\n"
                        "    <t>Update</t>\n"
                        "    <sn>TAMOClient1.0</sn>\n"
                        "    <dt>TAMOClient1.0</dt>\n"
                        "    <ev>1.0.0.3</ev>\n"
                        "    <ct></ct>\n"
                        "    <uv></uv>\n"
                        "    <hv></hv>\n"
                        "    <rn></rn>\n"
                        "</root>\n"));
}

void TestUpdateQuery::hostChoice_data()
{
    QTest::addColumn<QString>("configured");
    QTest::addColumn<QString>("brand");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("host");
    // A configured host is used as is. Without one, the brand picks the domain (Brevoni and
    // KOLVANE share one, any other brand gets the other). A zh-cn language picks the -cn host, and
    // an empty language takes the plain one.
    QTest::newRow("setting wins") << "10.0.0.9:8080" << "Brevoni" << "zh-cn" << "10.0.0.9:8080";
    QTest::newRow("Brevoni cn") << "" << "Brevoni" << "zh-cn" << "update-cn.zarn.invalid";
    QTest::newRow("KOLVANE en") << "" << "KOLVANE" << "en-us" << "update.zarn.invalid";
    QTest::newRow("NonBrand cn") << "" << "NonBrand" << "zh-cn" << "update-cn.nonbrand.invalid";
    QTest::newRow("other, no language") << "" << "Acme" << "" << "update.nonbrand.invalid";
}

void TestUpdateQuery::hostChoice()
{
    QFETCH(QString, configured);
    QFETCH(QString, brand);
    QFETCH(QString, language);
    QFETCH(QString, host);
    QCOMPARE(UpdateQuery::chooseHost(configured, brand, language), host);
}

void TestUpdateQuery::replies_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("hasUpdate");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("sha256");
    QTest::addColumn<QString>("signature");
    QTest::addColumn<bool>("xmlError");

    QTest::newRow("update offered")
        << 200
        << QByteArray("<?xml version=\"1.0\"?><root><uf>true</uf><item><ev>1.0.0.4</ev>"
                      "<url>http://h/pkg.zip</url><vd>fixes</vd><date>2026</date><size>9</size>"
                      "<sha256>ab12</sha256><sig>c2ln</sig></item></root>")
        << true << "1.0.0.4" << "http://h/pkg.zip" << "fixes" << "ab12" << "c2ln" << false;
    QTest::newRow("none") << 200 << QByteArray("<root><uf>false</uf></root>") << false << "" << "" << ""
                          << "" << "" << false;
    // uf must be exactly the text true, so TRUE and 1 both mean no update. Item children such as
    // ev are still read, and uf is found even when nested.
    QTest::newRow("uf TRUE is no update")
        << 200 << QByteArray("<root><uf>TRUE</uf><item><ev>9.9.9.9</ev></item></root>") << false << "9.9.9.9"
        << "" << "" << "" << "" << false;
    QTest::newRow("uf 1 and nested")
        << 200 << QByteArray("<a><b><uf>1</uf></b></a>") << false << "" << "" << "" << "" << "" << false;
    // Item children overwrite field by field: the second item has no url, so u1 from the first
    // stays while ev and vd come from the second.
    QTest::newRow("two items, last wins per child")
        << 200
        << QByteArray("<root><uf>true</uf><item><ev>1.0.0.4</ev><url>u1</url><vd>d1</vd></item>"
                      "<item><ev>1.0.0.5</ev><vd>d2</vd></item></root>")
        << true << "1.0.0.5" << "u1" << "d2" << "" << "" << false;
    // Fields read before the XML broke off are kept, the url included although its closing tag is
    // cut, and xmlError reports the break.
    QTest::newRow("truncated XML keeps what was read")
        << 200 << QByteArray("<root><uf>true</uf><item><ev>1.0.0.4</ev><url>http://h/p.zip</u")
        << true << "1.0.0.4" << "http://h/p.zip" << "" << "" << "" << true;
    // post does not turn a 404 into a failure: curlCode stays 0, and the HTML simply holds no uf,
    // which is not an XML error.
    QTest::newRow("404 page") << 404 << QByteArray("<html><body><h1>404 Not Found</h1></body></html>") << false
                              << "" << "" << "" << "" << "" << false;
    QTest::newRow("not XML") << 200 << QByteArray("uf=true") << false << "" << "" << "" << "" << "" << true;
    QTest::newRow("empty uf") << 200 << QByteArray("<root><uf/></root>") << false << "" << "" << "" << "" << ""
                              << false;
    // The same reply encoded as GBK bytes must give the description back as the original Chinese
    // text.
    const QByteArray gbk = QTextCodec::codecForName("GBK")->fromUnicode(
        QStringLiteral("<root><uf>true</uf><item><ev>2.0.0.0</ev><vd>修复告警</vd></item></root>"));
    QTest::newRow("GBK reply") << 200 << gbk << true << "2.0.0.0" << "" << QStringLiteral("修复告警") << ""
                               << "" << false;
}

void TestUpdateQuery::replies()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, hasUpdate);
    QFETCH(QString, version);
    QFETCH(QString, url);
    QFETCH(QString, description);
    QFETCH(QString, sha256);
    QFETCH(QString, signature);
    QFETCH(bool, xmlError);

    // The handler captures the row's status and body by reference; both live until this function
    // ends, past the post.
    UpdateServer server([&](const UpdateServer::Request &) {
        UpdateServer::Response r;
        r.status = status;
        r.contentType = "application/xml";
        r.body = body;
        return r;
    });
    const UpdateQuery::Reply reply =
        UpdateQuery::post(UpdateQuery::requestUrl(server.host()), UpdateQuery::requestBody(QString()));
    QCOMPARE(reply.curlCode, 0);
    UpdateOffer offer;
    // read fills the offer in place and reports a parse failure only through a non-empty
    // result.xmlError.
    const UpdateReplyReader::Result result = UpdateReplyReader::read(reply.body, offer);
    QCOMPARE(offer.hasUpdate, hasUpdate);
    QCOMPARE(offer.newVersion, version);
    QCOMPARE(offer.downloadUrl, url);
    QCOMPARE(offer.description, description);
    QCOMPARE(offer.sha256, sha256);
    QCOMPARE(offer.signature, signature);
    QCOMPARE(!result.xmlError.isEmpty(), xmlError);
}

// The offer passes from reply to reply already filled, and only what each reply contains is
// overwritten: uf of no clears hasUpdate while the version read earlier stays.
void TestUpdateQuery::repliesKeepEarlierTexts()
{
    UpdateOffer offer;
    UpdateReplyReader::read("<root><uf>true</uf><item><ev>1.0.0.4</ev><url>u</url><vd>d</vd></item></root>", offer);
    // A later reply without item keeps the texts; one without uf keeps hasUpdate.
    UpdateReplyReader::read("<root><uf>true</uf></root>", offer);
    QCOMPARE(offer.downloadUrl, QStringLiteral("u"));
    UpdateReplyReader::read("<root/>", offer);
    QVERIFY(offer.hasUpdate);
    UpdateReplyReader::read("<root><uf>no</uf></root>", offer);
    QVERIFY(!offer.hasUpdate);
    QCOMPARE(offer.newVersion, QStringLiteral("1.0.0.4"));
}

// Each listed debug line must appear or the test fails; the traces come as name, colon, value.
void TestUpdateQuery::itemTraces()
{
    // Each child of item the server describes goes to the debug output as its name and value; our
    // digest and signature do not.
    for (const char *line : {"ev: 1.0.0.4", "url: http://h/pkg.zip", "vd: fixes", "date: 2026-01-05", "uc: 3",
                             "size: 9", "ev: "})
        QTest::ignoreMessage(QtDebugMsg, line);
    UpdateOffer offer;
    UpdateReplyReader::read("<root><uf>true</uf><item><ev>1.0.0.4</ev><url>http://h/pkg.zip</url><vd>fixes</vd>"
                            "<date>2026-01-05</date><uc>3</uc><size>9</size><sha256>ab</sha256><sig>cd</sig>"
                            "</item><item><ev/></item></root>",
                            offer);
    QCOMPARE(offer.newVersion, QString());
}

void TestUpdateQuery::connectionRefused()
{
    // The server is built in an inner scope only to get a port, then destroyed so nothing listens
    // there when post connects.
    quint16 closedPort = 0;
    {
        UpdateServer gone([](const UpdateServer::Request &) { return UpdateServer::Response(); });
        closedPort = gone.port();
    }
    const UpdateQuery::Reply reply = UpdateQuery::post(
        UpdateQuery::requestUrl(QStringLiteral("127.0.0.1:%1").arg(closedPort)), UpdateQuery::requestBody("1"));
    // A refused connection comes back as libcurl's CURLE_COULDNT_CONNECT in curlCode, with an
    // empty body.
    QCOMPARE(reply.curlCode, int(CURLE_COULDNT_CONNECT));
    QVERIFY(reply.body.isEmpty());
}

QTEST_GUILESS_MAIN(TestUpdateQuery)
#include "tst_updatequery.moc"
