// The libcurl wrapper against a real HTTP peer: headers, bodies, redirects, uploads.
#include "restfixture.h"

#include "devicemanage/curlclient.h"

#include "fakeswitchhandlers.h"
#include "support/pipeprobe.h"

#include <curl/curl.h>

#include <unistd.h>

// Drives CCurlClient against one FakeSwitch on the loopback address, started once for the whole
// run; init() empties its scripts and recorded requests before each case, so every check on
// fake.requests() sees only that case's traffic.
class TestCurlClient : public QObject
{
    Q_OBJECT
private:
    FakeSwitch fake;
    std::string base;     // "http://127.0.0.1:PORT"

    // Scripts one reply per call; the redirect-loop case scripts twenty for the same path so that
    // every repeated request finds one.
    void answer(const std::string &path, FakeReply reply)
    {
        reply.beforeAuth = true;
        fake.script(path, reply);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // libcurl's global state is set up before any CCurlClient makes a handle, and torn down in
        // cleanupTestCase only after the fake has stopped.
        curl_global_init(CURL_GLOBAL_DEFAULT);
        // Port 0 lets the system pick a free port; base is built from the address the fake
        // reports, so it carries the real port.
        QVERIFY(fake.start("127.0.0.1", 0));
        base = "http://" + fake.address();
    }
    void cleanupTestCase()
    {
        fake.stop();
        curl_global_cleanup();
    }
    void init()
    {
        fake.clearScripts();
        fake.clearRequests();
    }

    void headers()
    {
        CCurlClient client;
        // An empty or null name or value is refused, and the header list stays null until a valid
        // pair is added.
        QVERIFY(!client.addHeader("charset", ""));
        QVERIFY(!client.addHeader("", "UTF-8"));
        QVERIFY(!client.addHeader(nullptr, "UTF-8"));
        QVERIFY(!client.addHeader("charset", nullptr));
        QVERIFY(client.headers == nullptr);
        QVERIFY(client.addHeader("charset", "UTF-8"));
        // lastCode is 0 on a fresh client, before any transfer.
        QCOMPARE(client.lastCode, 0);
        answer("/a", FakeReply::raw("one"));
        QVERIFY(client.httpGet((base + "/a").c_str()));
        const auto sent = fake.requests();
        QCOMPARE(sent.size(), size_t(1));
        QCOMPARE(QString::fromStdString(sent[0].header("charset")), QStringLiteral("UTF-8"));
    }

    void postBodies()
    {
        CCurlClient client;
        QCOMPARE(client.requestKind, 0);
        // A null body is refused before anything is sent: the fake records no request.
        QVERIFY(!client.httpPost((base + "/p").c_str(), nullptr));
        QVERIFY(fake.requests().empty());
        answer("/p", FakeReply::raw("ok"));
        // An empty string, unlike null, is a real POST with Content-Length 0.
        QVERIFY(client.httpPost((base + "/p").c_str(), ""));
        // requestKind is 0 on a fresh client, 3 after a POST, 4 after a GET and 2 after an upload,
        // as these cases pin it.
        QCOMPARE(client.requestKind, 3);
        QCOMPARE(QString::fromStdString(client.body), QStringLiteral("ok"));
        const auto sent = fake.requests();
        QCOMPARE(sent.size(), size_t(1));
        QCOMPARE(QString::fromStdString(sent[0].method), QStringLiteral("POST"));
        QCOMPARE(QString::fromStdString(sent[0].header("Content-Length")), QStringLiteral("0"));
        QVERIFY(sent[0].body.empty());
    }

    void secondRequestStartsClean()
    {
        CCurlClient client;
        // A header added once stays for every later request on the same client; the second request
        // checks it arrives again.
        QVERIFY(client.addHeader("X-Kept", "1"));
        answer("/1", FakeReply::raw("first body"));
        answer("/2", FakeReply::raw(""));
        QVERIFY(client.httpPost((base + "/1").c_str(), "{}"));
        // headerText starts at the status line of the reply.
        QVERIFY(client.headerText.find("HTTP/1.1 200") == 0);
        QVERIFY(client.httpGet((base + "/2").c_str()));
        QCOMPARE(client.requestKind, 4);
        QVERIFY(client.body.empty());
        // The body and header text of the first request are gone: "first" could only appear if the
        // buffers were carried over.
        QCOMPARE(client.headerText.find("first"), std::string::npos);
        const auto sent = fake.requests();
        QCOMPARE(sent.size(), size_t(2));
        QCOMPARE(QString::fromStdString(sent[1].header("X-Kept")), QStringLiteral("1"));
        QCOMPARE(QString::fromStdString(sent[1].method), QStringLiteral("GET"));
    }

    // A 302 with a relative Location is followed, and headerText keeps the header lines of both
    // replies.
    void redirectIsFollowed()
    {
        FakeReply moved = FakeReply::raw("", 302);
        moved.headers = {{"Location", "/there"}, {"X-Hop", "first"}};
        answer("/here", moved);
        answer("/there", FakeReply::raw("arrived"));
        CCurlClient client;
        QVERIFY(client.httpGet((base + "/here").c_str()));
        QCOMPARE(QString::fromStdString(client.body), QStringLiteral("arrived"));
        // The header lines of both replies, in the order received.
        const size_t hop = client.headerText.find("X-Hop: first");
        const size_t second = client.headerText.find("HTTP/1.1 200");
        QVERIFY(client.headerText.find("HTTP/1.1 302") == 0);
        QVERIFY(hop != std::string::npos && second != std::string::npos && hop < second);
    }

    // For each target outside plain HTTP, the client stops at the redirect with
    // CURLE_UNSUPPORTED_PROTOCOL.
    void redirectsStayOnHttpAndEnd()
    {
        CCurlClient client;
        // Nothing listens on port 1: a followed redirect would fail to connect instead.
        for (const char *target : {"https://127.0.0.1:1/x", "ftp://127.0.0.1:1/x", "file:///etc/passwd"}) {
            FakeReply away = FakeReply::raw("", 302);
            away.headers = {{"Location", target}};
            answer("/away", away);
            QVERIFY(!client.httpGet((base + "/away").c_str()));
            QCOMPARE(client.lastCode, int(CURLE_UNSUPPORTED_PROTOCOL));
        }

        FakeReply loop = FakeReply::raw("", 302);
        loop.headers = {{"Location", "/loop"}};
        for (int i = 0; i < 20; ++i)
            answer("/loop", loop);
        // Twenty scripted self-redirects end in CURLE_TOO_MANY_REDIRECTS, with at most six
        // requests reaching /loop: the first plus at most five followed.
        QVERIFY(!client.httpGet((base + "/loop").c_str()));
        QCOMPARE(client.lastCode, int(CURLE_TOO_MANY_REDIRECTS));
        QVERIFY(fake.requestsTo("/loop").size() <= 6);
    }

    void uploads()
    {
        QTemporaryFile file;
        QVERIFY(file.open());
        file.write("firmware bytes");
        file.flush();
        const std::string path = file.fileName().toStdString();

        answer("/up", FakeReply::raw("{\"ok\":1}"));
        CCurlClient client;
        // A null URL fails before any transfer.
        QVERIFY(!client.uploadFile(nullptr, path.c_str()));
        QVERIFY(client.uploadFile((base + "/up").c_str(), path.c_str()));
        QCOMPARE(client.requestKind, 2);
        const auto sent = fake.requestsTo("/up");
        QCOMPARE(sent.size(), size_t(1));
        QVERIFY(QString::fromStdString(sent[0].header("Content-Type")).startsWith("multipart/form-data"));
        // The switch is told the file's name, not the folders it lies in.
        const std::string baseName = QFileInfo(file.fileName()).fileName().toStdString();
        QVERIFY(sent[0].body.find("name=\"file\"; filename=\"" + baseName + "\"") != std::string::npos);
        QVERIFY(sent[0].body.find(QFileInfo(file.fileName()).path().toStdString()) == std::string::npos);
        const boost::json::object noJson;
        FakeRawReply raw;
        // Rebuilds the recorded request as a FakeCall, so the fake's own multipart reader can take
        // the "file" part apart.
        const FakeCall call{sent[0].method, noJson, sent[0].body, sent[0].header("Content-Type"), raw};
        std::string filename, content;
        QVERIFY(fakeMultipartPart(call, "file", filename, content));
        QCOMPARE(filename, baseName);
        QCOMPARE(QString::fromStdString(content), QStringLiteral("firmware bytes"));

        // A switch that restarts without replying has taken the file.
        answer("/gone", FakeReply::drop());
        CCurlClient quiet;
        // The upload counts as sent even though the reply was empty: lastCode still records
        // CURLE_GOT_NOTHING.
        QVERIFY(quiet.uploadFile((base + "/gone").c_str(), path.c_str()));
        QVERIFY(quiet.body.empty());
        QCOMPARE(quiet.lastCode, int(CURLE_GOT_NOTHING));

        CCurlClient missing;
        // A path that does not exist fails with CURLE_READ_ERROR and sends nothing.
        QVERIFY(!missing.uploadFile((base + "/up").c_str(), "/nonexistent/firmware.bin"));
        QCOMPARE(missing.lastCode, int(CURLE_READ_ERROR));

        // A pipe in the chosen file's place is not opened: the transfer would wait on it for ever.
        {
            QTemporaryDir folder;
            // The same path in the system's 8-bit encoding, as uploadFile takes a C string.
            const std::string pipe = QFile::encodeName(folder.filePath("firmware.bin")).toStdString();
            PipeProbe probe(folder.filePath("firmware.bin"), "firmware from a pipe");
            QVERIFY(probe.made());
            answer("/up-pipe", FakeReply::raw("{\"ok\":1}"));
            CCurlClient fromPipe;
            const bool sent = fromPipe.uploadFile((base + "/up-pipe").c_str(), pipe.c_str());
            QVERIFY2(!probe.opened(), "the pipe was opened");
            QVERIFY(!sent);
            QCOMPARE(fromPipe.lastCode, int(CURLE_READ_ERROR));
            // Refused before any connection: the fake never sees /up-pipe.
            QCOMPARE(fake.requestsTo("/up-pipe").size(), size_t(0));
        }

        // Run as root, the file is opened as the user its path gives: a link of 4242's in 4242's folder
        // to a file of root's sends nothing.
        if (::geteuid() == 0) {
            QTemporaryDir home, vault;
            QFile secret(vault.filePath("secret.bin"));
            QVERIFY(secret.open(QIODevice::WriteOnly));
            secret.write("root's own");
            secret.close();
            const QByteArray homePath = QFile::encodeName(home.path());
            // The folder belongs to 4242.
            QVERIFY(::chown(homePath.constData(), 4242, 4242) == 0);
            const QString link = home.filePath("firmware.bin");
            QVERIFY(QFile::link(secret.fileName(), link));
            // lchown changes the owner of the link itself, not of its target, so the link is
            // 4242's while secret.bin stays root's.
            QVERIFY(::lchown(QFile::encodeName(link).constData(), 4242, 4242) == 0);
            answer("/up-root", FakeReply::raw("{\"ok\":1}"));
            CCurlClient asRoot;
            // Opened as 4242, the link's target, which is root's own file, cannot be read; the
            // upload fails with CURLE_READ_ERROR and nothing reaches /up-root.
            QVERIFY(!asRoot.uploadFile((base + "/up-root").c_str(), link.toStdString().c_str()));
            QCOMPARE(asRoot.lastCode, int(CURLE_READ_ERROR));
            QCOMPARE(fake.requestsTo("/up-root").size(), size_t(0));
        }
    }

    // A download resumed from a byte offset, as the switch's web server serves its files.
    void rangedDownload()
    {
        // The fake serves the files of its state at their paths.
        fake.editState([](FakeSwitchState &s) { s.files["/tmp/sys.log"] = "0123456789"; });
        CCurlClient whole;
        QVERIFY(whole.httpGet((base + "/tmp/sys.log").c_str()));
        QCOMPARE(QString::fromStdString(whole.body), QStringLiteral("0123456789"));
        CCurlClient rest;
        // From offset 4 of the ten bytes "0123456789", the reply holds bytes 4 to 9, "456789", as
        // 206 with Content-Range 4-9/10.
        QVERIFY(rest.addHeader("Range", "bytes=4-"));
        QVERIFY(rest.httpGet((base + "/tmp/sys.log").c_str()));
        QCOMPARE(QString::fromStdString(rest.body), QStringLiteral("456789"));
        QVERIFY(rest.headerText.find("206") != std::string::npos);
        QVERIFY(rest.headerText.find("Content-Range: bytes 4-9/10") != std::string::npos);
        CCurlClient past;
        // Offset 10 lies past the last byte (index 9), so the server answers 416.
        QVERIFY(past.addHeader("Range", "bytes=10-"));
        // httpGet still returns true: an HTTP error status is left in headerText, not reported as
        // a failed transfer.
        QVERIFY(past.httpGet((base + "/tmp/sys.log").c_str()));
        QVERIFY(past.headerText.find("416") != std::string::npos);
        CCurlClient missing;
        QVERIFY(missing.httpGet((base + "/tmp/none.log").c_str()));
        QVERIFY(missing.headerText.find("404") != std::string::npos);
    }

    // Callers may run a transfer on the handle themselves; without a request kind the body is refused.
    void bodyRefusedWithoutRequestKind()
    {
        answer("/raw", FakeReply::raw("some body"));
        CCurlClient client;
        // Only the URL is set on the raw handle; the client's own callbacks stay attached from
        // construction.
        curl_easy_setopt(client.handle, CURLOPT_URL, (base + "/raw").c_str());
        // The write step refuses the body while requestKind is 0, so perform ends with
        // CURLE_WRITE_ERROR. The header lines were still collected.
        QCOMPARE(curl_easy_perform(client.handle), CURLE_WRITE_ERROR);
        QVERIFY(client.body.empty());
        QVERIFY(!client.headerText.empty());
    }
};

// The test runs without a GUI application. The moc include is needed because the Q_OBJECT class is
// declared in this .cpp.
QTEST_GUILESS_MAIN(TestCurlClient)
#include "tst_curlclient.moc"
