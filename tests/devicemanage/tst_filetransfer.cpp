// File transfer against the fake switch: uploads with their re-send after a challenge or a lost login,
// exports, and the downloader's resume, refusals, stalls and stale files.
#include "restfixture.h"

#include "devicemanage/batchdownload.h"
#include "devicemanage/deviceconfig.h"
#include "devicemanage/digestauth.h"
#include "devicemanage/filetransfer.h"

#include <curl/curl.h>

#include <random>
#include <thread>

namespace {

using UploadFn = int (*)(const std::string &, SW_AUTH_INFO_S &, std::string);
using ExportFn = int (*)(const std::string &, SW_AUTH_INFO_S &, std::string *);
using DownloadFn = int (*)(const std::string &, std::string, std::string);

// Returns n pseudo-random bytes, each the low 8 bits of one draw; a fixed seed gives the same
// bytes on every run, and each test uses its own seed (7 for the firmware, 9 and 11 for the big
// files).
std::string randomBytes(size_t n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::string out(n, '\0');
    for (char &c : out)
        c = char(gen() & 0xff);
    return out;
}

// Returns an empty array when the file cannot be opened, so a missing target never compares equal
// to non-empty content.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces the file's content; if it cannot be opened, QVERIFY records the failure and returns
// before anything is written.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

} // namespace

// Lets the three function-pointer types be test data columns, so one test body runs each operation
// through QFETCH.
Q_DECLARE_METATYPE(UploadFn)
Q_DECLARE_METATYPE(ExportFn)
Q_DECLARE_METATYPE(DownloadFn)

class TestFileTransfer : public QObject
{
    Q_OBJECT
private:
    // The fake switch every request goes to; initTestCase starts it, and its scripts, records,
    // logins, locks and uploads are reset before each row by init().
    FakeSwitch fake;
    // The fake's address as read back after start, used for every call and in the URLs the log
    // lines are matched against.
    std::string ip;
    // Installed as gLogger in initTestCase, so a test can read the lines written at one severity.
    CaptureLogger log;
    QTemporaryDir dir;
    std::string firmware;      // the local file's content
    // The folder and the name hold a space and a dot, so uploadArrivesWhole can check that the
    // name arrives unchanged and the folder does not arrive at all.
    QString firmwarePath;

    // Logs in with a fresh auth, then clears the fake's record so the caller counts only its own
    // requests.
    SW_AUTH_INFO_S loggedIn()
    {
        SW_AUTH_INFO_S auth = freshAuth();
        // QCOMPARE returns from the function it is in when it fails, which cannot compile in a
        // function that returns a value, so it sits in a void lambda; on failure the failure is
        // recorded and loggedIn still returns the auth.
        [&] { QCOMPARE(loginSwitch(ip, auth), 0); }();
        fake.clearRequests();
        return auth;
    }

    // The two columns every upload table starts with; a table that needs more adds them after
    // these, in the order its rows give their values.
    void addUploadRows()
    {
        QTest::addColumn<UploadFn>("fn");
        QTest::addColumn<QString>("path");
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Set up once before any transfer and undone in cleanupTestCase, after the fake has
        // stopped.
        curl_global_init(CURL_GLOBAL_ALL);
        gLogger = &log;
        QVERIFY(fake.start("127.0.0.1", 0));
        ip = fake.address();
        QVERIFY(dir.isValid());
        QDir(dir.path()).mkpath("images");
        firmwarePath = dir.path() + "/images/fw 1.2.bin";
        // 300 KiB, enough for the upload tests to compare a whole file byte for byte.
        firmware = randomBytes(300 * 1024, 7);
        writeFile(firmwarePath, QByteArray::fromStdString(firmware));
    }
    // Runs before each test row, so no row sees the scripts, requests, sessions, locks, uploads or
    // log lines of the one before.
    void init()
    {
        fake.clearScripts();
        fake.clearRequests();
        fake.logoutAll();
        fake.unlockAll();
        fake.editState([](FakeSwitchState &s) { s.uploads.clear(); });
        log.clear();
    }
    void cleanupTestCase()
    {
        gLogger = nullptr;
        fake.stop();
        curl_global_cleanup();
    }

    void uploadArrivesWhole_data()
    {
        addUploadRows();
        QTest::newRow("upgrade") << UploadFn(&upgradeSwitch) << "System/Upgrade";
        QTest::newRow("configuration") << UploadFn(&importSwitchConfig) << "System/ConfigImport";
    }
    void uploadArrivesWhole()
    {
        QFETCH(UploadFn, fn);
        QFETCH(QString, path);
        SW_AUTH_INFO_S auth = loggedIn();
        // Each row sends the same firmware file through its own operation and expects 0.
        QCOMPARE(fn(ip, auth, firmwarePath.toStdString()), 0);
        const auto sent = fake.requestsTo(path.toStdString());
        QCOMPARE(sent.size(), size_t(1));
        const auto uploads = fake.state().uploads;
        QCOMPARE(uploads.size(), size_t(1));
        QCOMPARE(uploads[0].path, path.toStdString());
        QCOMPARE(uploads[0].fileName, std::string("fw 1.2.bin"));
        // The fake stores one upload, with the row's path, the bare file name and the exact
        // content.
        QVERIFY(uploads[0].content == firmware);
        // Only the Authorization: the multipart Content-Type is the library's.
        QVERIFY(!sent[0].hasHeader("charset"));
        // No part of the request body holds the local folder: only the bare name is sent.
        QVERIFY(sent[0].body.find(dir.path().toStdString()) == std::string::npos);
    }

    // A challenge answered by exactly one re-upload whose Digest the switch accepts.
    void challengeGivesOneReupload_data()
    {
        addUploadRows();
        // Added after the shared columns, so each row gives the function, the path and then this
        // flag.
        QTest::addColumn<bool>("stale");
        // Stale: the fake renews its nonce after the login, so the held Digest is answered with a
        // challenge; no challenge yet: the auth is replaced by a fresh one that never logged in.
        QTest::newRow("upgrade, stale nonce") << UploadFn(&upgradeSwitch) << "System/Upgrade" << true;
        QTest::newRow("upgrade, no challenge yet") << UploadFn(&upgradeSwitch) << "System/Upgrade" << false;
        QTest::newRow("configuration, stale nonce") << UploadFn(&importSwitchConfig) << "System/ConfigImport" << true;
        QTest::newRow("configuration, no challenge yet")
            << UploadFn(&importSwitchConfig) << "System/ConfigImport" << false;
    }
    void challengeGivesOneReupload()
    {
        QFETCH(UploadFn, fn);
        QFETCH(QString, path);
        QFETCH(bool, stale);
        SW_AUTH_INFO_S auth = loggedIn();
        // Both branches make the first request fail with a challenge, from opposite sides: a nonce
        // the switch has dropped, or none at all.
        if (stale)
            fake.renewNonce();
        else
            auth = freshAuth();
        QCOMPARE(fn(ip, auth, firmwarePath.toStdString()), 0);
        const auto sent = fake.requestsTo(path.toStdString());
        // Exactly two requests: the one answered with the challenge and a single re-upload; a loop
        // of re-sends would show more.
        QCOMPARE(sent.size(), size_t(2));
        const std::string digest = sent[1].header("Authorization");
        // The re-upload's Digest counts its first use of the nonce, carries the fixed client nonce
        // and names the nonce the fake now holds.
        QVERIFY(digest.find(",nc=1,") != std::string::npos);
        QVERIFY(digest.find(std::string("cnonce=\"") + kDigestClientNonce + "\"") != std::string::npos);
        QVERIFY(digest.find(fake.currentNonce()) != std::string::npos);
        QVERIFY(!sent[1].hasHeader("charset"));
        // The challenged first request stored nothing: one upload, with the whole content.
        QCOMPARE(fake.state().uploads.size(), size_t(1));
        QVERIFY(fake.state().uploads[0].content == firmware);
    }

    void lostLoginLogsInAndUploadsAgain_data()
    {
        addUploadRows();
        QTest::newRow("upgrade") << UploadFn(&upgradeSwitch) << "System/Upgrade";
        QTest::newRow("configuration") << UploadFn(&importSwitchConfig) << "System/ConfigImport";
    }
    void lostLoginLogsInAndUploadsAgain()
    {
        QFETCH(UploadFn, fn);
        QFETCH(QString, path);
        SW_AUTH_INFO_S auth = loggedIn();
        // The fake forgets the session the client still holds, so the first upload is refused.
        fake.logoutAll();
        QCOMPARE(fn(ip, auth, firmwarePath.toStdString()), 0);
        // One login and two uploads: the function logs in again by itself, sends the file once
        // more, and leaves loginState at 1.
        QCOMPARE(fake.requestsTo("System/Login").size(), size_t(1));
        QCOMPARE(fake.requestsTo(path.toStdString()).size(), size_t(2));
        QCOMPARE(fake.state().uploads.size(), size_t(1));
        QCOMPARE(auth.loginState, 1);
    }

    // After a challenge: the firmware's own re-send leaves the login state as it was, whatever it meets;
    // the configuration's is a re-sent request, with its login state and its recall line.
    void reuploadLoginStateAndLines_data()
    {
        addUploadRows();
        QTest::addColumn<int>("second");      // the re-upload's answer: 0 the switch's own, else a code
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("loginState");  // from 5, a value no outcome writes
        QTest::addColumn<int>("severity");    // of the recall line, -1 none
        QTest::addColumn<QString>("line");
        const QString upgrade = "System/Upgrade";
        const QString config = "System/ConfigImport";
        // Upgrade rows keep loginState at 5 and write no recall line; configuration rows set it to
        // 1, or 2 for the credentials row, and log one recall line.
        QTest::newRow("upgrade, taken") << UploadFn(&upgradeSwitch) << upgrade << 0 << 0 << 5 << -1 << "";
        QTest::newRow("upgrade, refused") << UploadFn(&upgradeSwitch) << upgrade << 60105 << 60105 << 5 << -1 << "";
        QTest::newRow("upgrade, credentials refused")
            << UploadFn(&upgradeSwitch) << upgrade << 60093 << 60093 << 5 << -1 << "";
        QTest::newRow("configuration, taken") << UploadFn(&importSwitchConfig) << config << 0 << 0 << 1
                                              << int(CaptureLogger::Warn) << "] recall success";
        QTest::newRow("configuration, refused") << UploadFn(&importSwitchConfig) << config << 60105 << 60105 << 1
                                                << int(CaptureLogger::Error) << "] recall failed, error[scripted]";
        QTest::newRow("configuration, credentials refused")
            << UploadFn(&importSwitchConfig) << config << 60093 << 60093 << 2 << int(CaptureLogger::Error)
            << "] recall failed, error[scripted]";
    }
    void reuploadLoginStateAndLines()
    {
        QFETCH(UploadFn, fn);
        QFETCH(QString, path);
        QFETCH(int, second);
        QFETCH(int, result);
        QFETCH(int, loginState);
        QFETCH(int, severity);
        QFETCH(QString, line);
        SW_AUTH_INFO_S auth = loggedIn();
        // 5 is the value no outcome writes, so any change shows which outcome wrote the state.
        auth.loginState = 5;
        // The first answer to the upload is a scripted challenge; a second scripted answer, when
        // the row has one, goes to the re-upload, otherwise the fake answers it itself.
        FakeReply first = FakeReply::withCode(60098, true);
        first.beforeAuth = true;
        fake.script(path.toStdString(), first);
        if (second != 0) {
            FakeReply again = FakeReply::withCode(second);
            again.beforeAuth = true;
            fake.script(path.toStdString(), again);
        }
        // Drops the lines of the login in loggedIn, so only the upload's recall lines are looked
        // at.
        log.clear();
        OutputCapture out;
        QCOMPARE(fn(ip, auth, firmwarePath.toStdString()), result);
        const QString printed = QString::fromUtf8(out.take());
        QCOMPARE(fake.requestsTo(path.toStdString()).size(), size_t(2));
        QCOMPARE(auth.loginState, loginState);
        // A recall line starts with the request's URL, and the row's text follows it directly.
        const QString url = "URL[http://" + QString::fromStdString(ip) + "/KELVOAPI/V1.0/" + path;
        const QString recallLines = QString::fromUtf8(log.all());
        // With no recall line expected, no line of the captured log may mention "recall" at all.
        if (severity < 0) {
            QVERIFY2(!recallLines.contains("recall"), qPrintable(recallLines));
        } else {
            // Exactly one line at the row's severity holds the URL followed by the row's text.
            QVERIFY2(log.lines(severity).filter(url + line).size() == 1, qPrintable(recallLines));
        }
        const QString stdoutLine = "http://" + QString::fromStdString(ip) + "/KELVOAPI/V1.0/" + path + " recall success";
        // The URL with " recall success" is printed to standard output only in the row whose line
        // is a warning, the configuration that was taken.
        QCOMPARE(printed.contains(stdoutLine), severity == int(CaptureLogger::Warn));
    }

    void refusalsAndFailures_data()
    {
        addUploadRows();
        QTest::addColumn<int>("scripted");   // 0: a dropped connection, -1: an unreadable body, -2: no file
        QTest::addColumn<int>("expected");
        // Both operations get the same four rows: a locked switch, a refusal, an unreadable reply
        // and a missing local file.
        for (const auto &row : {std::make_pair("upgrade", "System/Upgrade"),
                                std::make_pair("configuration", "System/ConfigImport")}) {
            const UploadFn fn =
                QString(row.first) == "upgrade" ? UploadFn(&upgradeSwitch) : UploadFn(&importSwitchConfig);
            QTest::addRow("%s, locked", row.first) << fn << row.second << 60094 << 60094;
            QTest::addRow("%s, refused", row.first) << fn << row.second << 60105 << 60105;
            QTest::addRow("%s, unreadable reply", row.first) << fn << row.second << -1 << 60002;
            QTest::addRow("%s, missing local file", row.first) << fn << row.second << -2 << 60005;
        }
        // The switch took the whole file and restarts before it answers.
        QTest::newRow("upgrade, closed after the file") << UploadFn(&upgradeSwitch) << "System/Upgrade" << 0 << 0;
        // A connection dropped after the whole file counts as success for the upgrade (0) but as
        // 60002 for the configuration.
        QTest::newRow("configuration, closed after the file")
            << UploadFn(&importSwitchConfig) << "System/ConfigImport" << 0 << 60002;
    }
    void refusalsAndFailures()
    {
        QFETCH(UploadFn, fn);
        QFETCH(QString, path);
        QFETCH(int, scripted);
        QFETCH(int, expected);
        SW_AUTH_INFO_S auth = loggedIn();
        std::string file = firmwarePath.toStdString();
        // A positive value is a code the fake answers with; 0, -1 and -2 pick a dropped
        // connection, an HTML body or a local path that does not exist.
        if (scripted > 0)
            fake.script(path.toStdString(), FakeReply::withCode(scripted));
        else if (scripted == 0)
            fake.script(path.toStdString(), FakeReply::drop());
        else if (scripted == -1)
            fake.script(path.toStdString(), FakeReply::raw("<html>busy</html>"));
        else
            file = dir.path().toStdString() + "/no such firmware.bin";
        QCOMPARE(fn(ip, auth, file), expected);
        // The missing file sends nothing; each other case sends exactly one request and does not
        // repeat it after the failure.
        QCOMPARE(fake.requestsTo(path.toStdString()).size(), size_t(scripted == -2 ? 0 : 1));
    }

    // An upload the switch breaks off half-way is a failure, never "upload success, no reply"; one
    // above 1 MiB (sent after "100 Continue") arrives whole.
    void bigUploads_data()
    {
        addUploadRows();
        QTest::addColumn<bool>("brokenOff");
        QTest::newRow("upgrade, whole") << UploadFn(&upgradeSwitch) << "System/Upgrade" << false;
        QTest::newRow("upgrade, broken off") << UploadFn(&upgradeSwitch) << "System/Upgrade" << true;
        QTest::newRow("configuration, whole") << UploadFn(&importSwitchConfig) << "System/ConfigImport" << false;
        QTest::newRow("configuration, broken off")
            << UploadFn(&importSwitchConfig) << "System/ConfigImport" << true;
    }
    void bigUploads()
    {
        QFETCH(UploadFn, fn);
        QFETCH(QString, path);
        QFETCH(bool, brokenOff);
        // 3 MiB, above the 1 MiB past which the upload waits for "100 Continue".
        const std::string big = randomBytes(3 * 1024 * 1024, 9);
        const QString bigPath = dir.path() + "/big.bin";
        writeFile(bigPath, QByteArray::fromStdString(big));
        SW_AUTH_INFO_S auth = loggedIn();
        if (brokenOff)
            fake.script(path.toStdString(), FakeReply::closeAfterBody(512 * 1024));
        OutputCapture capture;
        const int r = fn(ip, auth, bigPath.toStdString());
        const QByteArray printed = capture.take();
        const auto sent = fake.requestsTo(path.toStdString());
        QCOMPARE(sent.size(), size_t(1));
        // The single request asked for "100 Continue" in both rows.
        QCOMPARE(sent[0].header("Expect"), std::string("100-continue"));
        if (brokenOff) {
            // Broken off: 60005, no line holding "success" printed and no upload stored by the
            // fake.
            QCOMPARE(r, 60005);
            QVERIFY(!printed.contains("success"));
            QVERIFY(fake.state().uploads.empty());
        } else {
            QCOMPARE(r, 0);
            QCOMPARE(fake.state().uploads.size(), size_t(1));
            QVERIFY(fake.state().uploads[0].content == big);
        }
        // The big file is removed so it does not stay in the shared temporary folder.
        QFile::remove(bigPath);
    }

    // The progress a window shows while a firmware file goes up: the whole request once it has gone,
    // the first upload's count started again by the re-send after a challenge.
    void upgradeReportsItsProgress_data()
    {
        QTest::addColumn<bool>("challenged");
        QTest::newRow("one upload") << false;
        QTest::newRow("re-sent after a challenge") << true;
    }
    void upgradeReportsItsProgress()
    {
        QFETCH(bool, challenged);
        const std::string big = randomBytes(2 * 1024 * 1024, 11);
        const QString bigPath = dir.path() + "/progress.bin";
        writeFile(bigPath, QByteArray::fromStdString(big));
        SW_AUTH_INFO_S auth = loggedIn();
        if (challenged)
            fake.renewNonce();
        // Filled by upgradeSwitch while it sends; read here only after the call has returned.
        UPLOAD_PROGRESS_S progress;
        OutputCapture capture;
        QCOMPARE(upgradeSwitch(ip, auth, bigPath.toStdString(), &progress), 0);
        capture.take();
        QCOMPARE(fake.requestsTo("System/Upgrade").size(), size_t(challenged ? 2 : 1));
        // The total covers the whole request, so it is above the 2 MiB of file content alone.
        QVERIFY(progress.total.load() > int64_t(big.size()));
        // At the end the sent count equals the total in both rows: after a challenge the re-send
        // starts the count again rather than adding to the first upload's.
        QCOMPARE(progress.sent.load(), progress.total.load());
        QCOMPARE(fake.state().uploads.size(), size_t(1));
        QVERIFY(fake.state().uploads[0].content == big);
        QFile::remove(bigPath);
    }

    void exportAndDownload_data()
    {
        QTest::addColumn<ExportFn>("exportFn");
        QTest::addColumn<DownloadFn>("downloadFn");
        QTest::addColumn<bool>("log");
        QTest::newRow("log") << ExportFn(&exportSwitchLog) << DownloadFn(&downloadSwitchLogFile) << true;
        QTest::newRow("configuration") << ExportFn(&exportSwitchConfig) << DownloadFn(&downloadSwitchConfigFile)
                                       << false;
    }
    void exportAndDownload()
    {
        QFETCH(ExportFn, exportFn);
        QFETCH(DownloadFn, downloadFn);
        QFETCH(bool, log);
        // 700 KiB, with seed 1 for the log and 2 for the configuration, so the two rows serve
        // different content.
        const std::string content = randomBytes(700 * 1024, log ? 1 : 2);
        // Puts the content on the fake's web server under the name it hands out for a log or a
        // configuration export.
        fake.editState([&](FakeSwitchState &s) { s.files[log ? s.logFileName : s.configFileName] = content; });
        SW_AUTH_INFO_S auth = loggedIn();
        std::string remote;
        QCOMPARE(exportFn(ip, auth, &remote), 0);
        // The export gives back that name, which the download then fetches from the web server
        // into a local file.
        QCOMPARE(remote, log ? fake.state().logFileName : fake.state().configFileName);
        const QString target = dir.path() + "/export.temp";
        QCOMPARE(downloadFn(ip, remote, target.toStdString()), 0);
        QVERIFY(readFile(target) == QByteArray::fromStdString(content));
        // The web server is asked without credentials.
        QVERIFY(!fake.requestsTo(remote).at(0).hasHeader("Authorization"));
        QFile::remove(target);
    }

    // The success line says whether the name came with the first request or the re-sent one.
    void exportSuccessLines_data()
    {
        QTest::addColumn<ExportFn>("exportFn");
        QTest::addColumn<bool>("recall");
        QTest::addColumn<QString>("line");
        // %1 takes the fake's address and %2 the name the export returned (filled in at the
        // comparison below).
        const QString logUrl = "URL[http://%1/KELVOAPI/V1.0/System/SysLogDownload]";
        const QString cfgUrl = "URL[http://%1/KELVOAPI/V1.0/System/ConfigDownload]";
        QTest::newRow("log, first try") << ExportFn(&exportSwitchLog) << false << logUrl + ": filename:[%2]";
        // The wording differs between log and configuration and between first try and re-send, so
        // each of the four rows has its own line.
        QTest::newRow("log, re-sent") << ExportFn(&exportSwitchLog) << true
                                      << logUrl + " exec success, filename[%2], with auth";
        QTest::newRow("configuration, first try") << ExportFn(&exportSwitchConfig) << false
                                                  << cfgUrl + " exec success, filename[%2]";
        QTest::newRow("configuration, re-sent") << ExportFn(&exportSwitchConfig) << true
                                                << cfgUrl + " exec success with auth, filename[%2]";
    }
    void exportSuccessLines()
    {
        QFETCH(ExportFn, exportFn);
        QFETCH(bool, recall);
        QFETCH(QString, line);
        SW_AUTH_INFO_S auth = loggedIn();
        // A renewed nonce makes the first request fail with a challenge, so the name comes with
        // the re-sent one.
        if (recall)
            fake.renewNonce();
        log.clear();
        std::string remote;
        QCOMPARE(exportFn(ip, auth, &remote), 0);
        const QString want = line.arg(QString::fromStdString(ip), QString::fromStdString(remote));
        const QStringList info = log.lines(CaptureLogger::Info);
        QVERIFY2(info.filter(want).size() == 1, qPrintable(info.join('\n')));
        // Since loggedIn cleared the record, these are all of the export's requests: one, or two
        // with the re-send.
        QCOMPARE(fake.requests().size(), size_t(recall ? 2 : 1));
    }

    void exportRefusals_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("expected");
        // Every malformed name gives 60002, while a code from the switch passes through unchanged.
        QTest::newRow("no FileName") << QByteArray::fromStdString(dataEnvelope("{}")) << 60002;
        QTest::newRow("FileName no string") << QByteArray::fromStdString(dataEnvelope("{\"FileName\":5}")) << 60002;
        QTest::newRow("another host") << QByteArray::fromStdString(dataEnvelope("{\"FileName\":\"@10.0.0.1/x\"}"))
                                      << 60002;
        QTest::newRow("relative") << QByteArray::fromStdString(dataEnvelope("{\"FileName\":\"x.conf\"}")) << 60002;
        QTest::newRow("blank") << QByteArray::fromStdString(dataEnvelope("{\"FileName\":\"/a b\"}")) << 60002;
        // A CR LF inside the name, with text after it.
        QTest::newRow("line break")
            << QByteArray::fromStdString(dataEnvelope("{\"FileName\":\"/a\\r\\nHost: x\"}")) << 60002;
        QTest::newRow("refused") << QByteArray::fromStdString(codeEnvelope(60093)) << 60093;
    }
    void exportRefusals()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, expected);
        // Each reply goes to both exports in turn, with a new login for each.
        for (ExportFn fn : {ExportFn(&exportSwitchLog), ExportFn(&exportSwitchConfig)}) {
            SW_AUTH_INFO_S auth = loggedIn();
            // Both endpoints are scripted, so the reply reaches whichever one the function asks.
            fake.script("System/SysLogDownload", FakeReply::raw(reply.toStdString()));
            fake.script("System/ConfigDownload", FakeReply::raw(reply.toStdString()));
            // A refused reply must leave the out-parameter as it was.
            std::string remote = "untouched";
            QCOMPARE(fn(ip, auth, &remote), expected);
            QCOMPARE(remote, std::string("untouched"));
            // Clears the script the other export did not use, so none is left over for the next
            // pass.
            fake.clearScripts();
        }
    }

    void downloadResumesAfterADroppedConnection()
    {
        const std::string content = randomBytes(512 * 1024, 3);
        fake.editState([&](FakeSwitchState &s) { s.files["/d/big.bin"] = content; });
        // The fake breaks off the first response after 100000 bytes.
        fake.script("/d/big.bin", FakeReply::cut(100000));
        const QString target = dir.path() + "/resume.temp";
        QCOMPARE(downloadSwitchConfigFile(ip, "/d/big.bin", target.toStdString()), 0);
        QVERIFY(readFile(target) == QByteArray::fromStdString(content));
        const auto sent = fake.requestsTo("/d/big.bin");
        QCOMPARE(sent.size(), size_t(2));
        // The second request asks only for the rest, from the first byte that did not arrive.
        QCOMPARE(sent[1].header("Range"), std::string("bytes=100000-"));
        QFile::remove(target);
    }

    // A web server that ignores Range answers the resumed request with the whole file: the download
    // starts again from the first byte and the file comes out whole.
    void downloadRestartsWhenRangeIsIgnored()
    {
        const std::string content = randomBytes(512 * 1024, 8);
        fake.editState([&](FakeSwitchState &s) {
            s.files["/d/norange.bin"] = content;
            // The fake answers every request for this file with the whole file, even one that
            // carries a Range.
            s.filesIgnoreRange = true;
        });
        fake.script("/d/norange.bin", FakeReply::cut(100000));
        const QString target = dir.path() + "/norange.temp";
        const int r = downloadSwitchConfigFile(ip, "/d/norange.bin", target.toStdString());
        // Reset before any check, because a failing QCOMPARE returns at once and init() does not
        // reset this flag.
        fake.editState([](FakeSwitchState &s) { s.filesIgnoreRange = false; });
        QCOMPARE(r, 0);
        QVERIFY(readFile(target) == QByteArray::fromStdString(content));
        const auto sent = fake.requestsTo("/d/norange.bin");
        // Three requests: the one cut off, the resumed one answered in full, and a new one from
        // the start without a Range.
        QCOMPARE(sent.size(), size_t(3));
        QCOMPARE(sent[1].header("Range"), std::string("bytes=100000-"));
        QVERIFY(!sent[2].hasHeader("Range"));
        QFile::remove(target);
    }

    // Whatever lies at the target from an earlier run is not part of this download.
    void staleTempIsReplaced_data()
    {
        QTest::addColumn<QByteArray>("stale");
        // Longer, shorter and exactly as long as the 5000-byte file; the last is a file that
        // matches by length alone.
        QTest::newRow("longer than the file") << QByteArray(9000, 'x');
        QTest::newRow("shorter than the file") << QByteArray(1000, 'x');
        QTest::newRow("as long as the file") << QByteArray(5000, 'x');
    }
    void staleTempIsReplaced()
    {
        QFETCH(QByteArray, stale);
        const std::string content = randomBytes(5000, 4);
        fake.editState([&](FakeSwitchState &s) { s.files["/d/small.bin"] = content; });
        const QString target = dir.path() + "/stale.temp";
        writeFile(target, stale);
        QCOMPARE(downloadSwitchLogFile(ip, "/d/small.bin", target.toStdString()), 0);
        QVERIFY(readFile(target) == QByteArray::fromStdString(content));
        QFile::remove(target);
    }

    // A link planted at the ".temp" (in a folder others may write) is removed, never written through,
    // whether it points to a file or to nothing; a failed download leaves the linked file alone too.
    void plantedTempLinkIsNotFollowed_data()
    {
        QTest::addColumn<bool>("dangling");
        QTest::addColumn<QString>("remote");
        QTest::newRow("link to a file") << false << "/d/small.bin";
        QTest::newRow("dangling link") << true << "/d/small.bin";
        QTest::newRow("link to a file, 404") << false << "/d/missing.bin";
    }
    void plantedTempLinkIsNotFollowed()
    {
        QFETCH(bool, dangling);
        QFETCH(QString, remote);
        const std::string content = randomBytes(5000, 5);
        fake.editState([&](FakeSwitchState &s) { s.files["/d/small.bin"] = content; });
        QTemporaryDir victims;
        const QString victim = victims.path() + "/victim";
        if (!dangling)
            writeFile(victim, "the operator's file");
        const QString target = dir.path() + "/planted.temp";
        // Removes whatever an earlier row left at the target, so the link can be made.
        QFile::remove(target);
        // Makes the target a symbolic link that points at the victim; in the dangling row the
        // victim does not exist.
        QVERIFY(QFile::link(victim, target));
        const int r = downloadSwitchLogFile(ip, remote.toStdString(), target.toStdString());
        // The victim exists only where the row wrote it: the download never creates it through the
        // link.
        QCOMPARE(QFileInfo::exists(victim), !dangling);
        if (!dangling)
            QCOMPARE(readFile(victim), QByteArray("the operator's file"));
        // The file served: 0, and the target is now a regular file with the content; the 404:
        // 60005, and neither a link nor a file is left.
        if (remote == "/d/small.bin") {
            QCOMPARE(r, 0);
            QVERIFY(!QFileInfo(target).isSymLink());
            QVERIFY(readFile(target) == QByteArray::fromStdString(content));
        } else {
            QCOMPARE(r, 60005);
            QVERIFY(!QFileInfo(target).isSymLink() && !QFileInfo::exists(target));
        }
        QFile::remove(target);
    }

    void failedDownloadLeavesNoFile_data()
    {
        QTest::addColumn<QString>("remote");
        QTest::addColumn<bool>("staleFile");
        QTest::addColumn<int>("expected");
        // The third row gives a path with no leading slash, which is turned away with 60002 before
        // any transfer.
        QTest::newRow("404") << "/d/missing.bin" << false << 60005;
        QTest::newRow("404 over a stale file") << "/d/missing.bin" << true << 60005;
        QTest::newRow("unusable remote path") << "d/small.bin" << true << 60002;
    }
    void failedDownloadLeavesNoFile()
    {
        QFETCH(QString, remote);
        QFETCH(bool, staleFile);
        QFETCH(int, expected);
        const QString target = dir.path() + "/missing.temp";
        if (staleFile)
            writeFile(target, "an error page must never pass for the file");
        QCOMPARE(downloadSwitchLogFile(ip, remote.toStdString(), target.toStdString()), expected);
        // After a 60005 nothing lies at the target, not even the stale file that was there before.
        if (expected == 60005)
            QVERIFY(!QFileInfo::exists(target));
        QFile::remove(target);
    }

    void unwritableTargetIsAFileError()
    {
        fake.editState([&](FakeSwitchState &s) { s.files["/d/small.bin"] = "data"; });
        const std::string target = dir.path().toStdString() + "/no such folder/x.temp";
        // The target's folder does not exist, so the download fails with 60201.
        QCOMPARE(downloadSwitchConfigFile(ip, "/d/small.bin", target), 60201);
    }

    // While the file comes in, the progress has the file's size (the progress line showed 0.00%).
    void progressKnowsTheSizeDuringTheTransfer()
    {
        fake.editState([&](FakeSwitchState &s) { s.files["/d/slow.bin"] = randomBytes(100000, 6); });
        // The fake stops this file after 40000 bytes.
        fake.script("/d/slow.bin", FakeReply::cut(40000, true));
        DOWNLOAD_TASK_LIST_S list;
        // A low-speed time of 1, so an attempt that stops receiving gives up soon.
        list.lowSpeedTime = 1;
        const QString target = dir.path() + "/slow.temp";
        const DOWNLOAD_TASK_S task{"http://" + ip + "/d/slow.bin", target.toStdString()};
        addDownloadEntry(&list, &task);
        // The download runs on its own thread while this one reads the list's shared counters.
        std::thread worker(downloadAllByCurl, &list);
        // Waits until 40000 bytes have come in or the list has reached state 1, so the total is
        // read during the transfer where possible.
        QTRY_VERIFY_WITH_TIMEOUT(list.downloaded.load() >= 40000.0 || list.state.load() == 1, 30000);
        const double total = list.totalSize.load();
        const double done = list.downloaded.load();
        worker.join();
        // The total is the file's full size, already known while the file is coming in.
        QCOMPARE(total, 100000.0);
        QVERIFY(done >= 40000.0);
        // After the cut the download goes on and finishes with 0.
        QCOMPARE(list.result.load(), 0);
        QFile::remove(target);
    }

    void stallEndsWithinTheTimeout()
    {
        fake.editState([&](FakeSwitchState &s) { s.files["/d/stall.bin"] = randomBytes(100000, 5); });
        // Five scripted cuts, so every attempt stops after 1000 bytes.
        for (int i = 0; i < 5; ++i)
            fake.script("/d/stall.bin", FakeReply::cut(1000, true));
        DOWNLOAD_TASK_LIST_S list;
        list.lowSpeedTime = 1;
        const QString target = dir.path() + "/stall.temp";
        const DOWNLOAD_TASK_S task{"http://" + ip + "/d/stall.bin", target.toStdString()};
        addDownloadEntry(&list, &task);
        QElapsedTimer timer;
        timer.start();
        std::thread worker(downloadAllByCurl, &list);
        // join waits for the whole download, retries included; the timer then measures all of it.
        worker.join();
        QCOMPARE(list.state.load(), 1);
        QCOMPARE(list.result.load(), 60005);
        // The list ends in state 1 with 60005, and no partial file is left at the target.
        QVERIFY(!QFileInfo::exists(target));
        // Every attempt gives up after the low-speed time; nothing waits for the stalled server.
        QVERIFY2(timer.elapsed() < 60000, qPrintable(QString::number(timer.elapsed())));
        // At least two requests: an attempt that stalls is made again before the download gives
        // up.
        QVERIFY(fake.requestsTo("/d/stall.bin").size() >= 2);
    }
};

// Runs the tests in an application without a GUI; the moc include is needed because the Q_OBJECT
// class is declared in this file.
QTEST_GUILESS_MAIN(TestFileTransfer)
#include "tst_filetransfer.moc"
