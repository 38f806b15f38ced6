// The switch web view against a fake switch's web server on 127.0.0.N:80 in the test's own network
// namespace: the page sees the login fragment, the log never sees the digest, downloads land where
// the operator said and nowhere when the operator said no.
#include "support/artifact.h"
#include "swconfig/swwebwidget.h"

#include "common/apptranslator.h"
#include "core/localconfig.h"
#include "core/utils.h"
#include "devicemanage/devicemanage.h"
#include "swconfig/requestgate.h"
#include "swconfig/swwebopen.h"
#include "support/capturelog.h"
#include "fakeswitch.h"
#include "support/filedialoganswerer.h"
#include "support/fullfs.h"
#include "support/msgboxanswerer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QPointer>
#include <QScopeGuard>
#include <QWebEngineDownloadItem>
#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QTranslator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QtTest>

#include <curl/curl.h>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include <functional>
#include <memory>

namespace {
const char kHost[] = "127.0.0.9";
const char kPage[] = R"(<!DOCTYPE html><html><head><meta charset="utf-8"><title>switch</title></head>
<body style="background:#203040;color:#e0e0e0;font:20px sans-serif">
<h1>Switch web interface</h1><p id="hash"></p>
<a id="dl" href="/download/backup.cfg" download>backup</a>
<script>document.getElementById('hash').textContent = location.hash;
document.title = 'ready';</script></body></html>)";
const char kBackup[] = "hostname sw-9\nvlan 10\n";

SW_AUTH_INFO_S auth()
{
    SW_AUTH_INFO_S a;
    a.username = "admin";
    a.password = md5Hex("secret-9");
    a.loginState = 1;
    return a;
}

QVariant runJs(QWebEnginePage *page, const QString &script)
{
    QVariant result;
    bool done = false;
    page->runJavaScript(script, [&](const QVariant &v) {
        result = v;
        done = true;
    });
    if (!QTest::qWaitFor([&] { return done; }, 20000))
        qWarning("script did not finish: %s", qPrintable(script));
    return result;
}
} // namespace

class TestSwWebWidget : public QObject
{
    Q_OBJECT
public:
    static void initMain() { QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); }

private slots:
    void initTestCase();
    void pageSeesTheLoginFragmentAndTheLogNeverSeesTheDigest();
    void onlyAPlainAddressIsOpened_data();
    void onlyAPlainAddressIsOpened();
    void mainFrameStaysOnTheSwitch_data();
    void mainFrameStaysOnTheSwitch();
    void addressIsOpenedInItsCanonicalForm();
    void downloadGoesWhereTheOperatorSaid();
    void chosenFileStaysWholeUntilTheDownloadIs_data();
    void chosenFileStaysWholeUntilTheDownloadIs();
    void cancelledDownloadWritesNothing();
    void failureReasonsAreOurOwn_data();
    void failureReasonsAreOurOwn();
    void longChosenNameIsSaved_data();
    void longChosenNameIsSaved();
    void rootSavesAsTheFolderOwner_data();
    void rootSavesAsTheFolderOwner();
    void unwritableFolderIsToldInOurWords_data();
    void unwritableFolderIsToldInOurWords();
    void runningDownloadIsShown_data();
    void runningDownloadIsShown();
    void noRootPartsFolderIsTold();
    void heldPairOpensOnlyAfterATypedLogin_data();
    void heldPairOpensOnlyAfterATypedLogin();
    void cleanupTestCase();

private:
    // Opens the switch's page in web and clicks its download link: item is the engine's download.
    // requested runs once the window has taken the download.
    void startDownload(CSwWebWidget &web, QPointer<QWebEngineDownloadItem> &item,
                       std::function<void()> requested = {});

    FakeSwitch m_switch;
    FakeSwitch m_elsewhere;  // another host, which the switch's page must not lead to
    QTemporaryDir m_dir;
};

void TestSwWebWidget::startDownload(CSwWebWidget &web, QPointer<QWebEngineDownloadItem> &item,
                                    std::function<void()> requested)
{
    QWebEngineView *view = web.findChild<QWebEngineView *>("webEngineView");
    QSignalSpy loaded(view, &QWebEngineView::loadFinished);
    QVERIFY(web.showWeb());
    QVERIFY(loaded.wait(30000));
    connect(view->page()->profile(), &QWebEngineProfile::downloadRequested, &web,
            [&item, requested](QWebEngineDownloadItem *download) {
                item = download;
                if (requested)
                    requested();
            });
    runJs(view->page(), "document.getElementById('dl').click(); true");
    QTRY_VERIFY_WITH_TIMEOUT(item, 20000);
}

void TestSwWebWidget::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_switch.editState([](FakeSwitchState &s) {
        s.files["/"] = kPage;
        s.files["/download/backup.cfg"] = kBackup;
    });
    if (!m_switch.start(kHost, 80))
        QSKIP("cannot bind 127.0.0.9:80 (the test runs in its own network namespace as root)");
    m_elsewhere.editState([](FakeSwitchState &s) { s.files["/steal"] = "<html><body>elsewhere</body></html>"; });
    QVERIFY(m_elsewhere.start("127.0.0.10", 80));
}

void TestSwWebWidget::pageSeesTheLoginFragmentAndTheLogNeverSeesTheDigest()
{
    CaptureLog log;
    CSwWebWidget web(kHost, auth());
    QWebEngineView *view = web.findChild<QWebEngineView *>("webEngineView");
    QVERIFY(view);
    QCOMPARE(web.windowTitle(), QString(kHost));
    QCOMPARE(web.size(), QSize(1100, 650));
    QVERIFY(view->page()->profile()->isOffTheRecord());

    QSignalSpy loaded(view, &QWebEngineView::loadFinished);
    QVERIFY(web.showWeb());
    QVERIFY(loaded.wait(30000));
    QCOMPARE(loaded.first().first().toBool(), true);

    const QString expected = "#/userName=admin&passWord=" + QString::fromStdString(md5Hex("secret-9"));
    QCOMPARE(runJs(view->page(), "location.hash").toString(), expected);
    QVERIFY(web.progressText().startsWith(QString(kHost) + " loading:"));

    const QString logged = log.all();
    QVERIFY2(logged.contains("open web, url[http://127.0.0.9/#/userName=admin&passWord=***]"), qPrintable(logged));
    QVERIFY(!logged.contains(QString::fromStdString(md5Hex("secret-9"))));

    web.show();
    QTRY_COMPARE_WITH_TIMEOUT(runJs(view->page(), "document.title").toString(), QString("ready"), 20000);
    QTest::qWait(300);  // let the compositor hand over a frame before the picture is taken
    QVERIFY(saveArtifact(&web, "swwebwidget"));
}

void TestSwWebWidget::onlyAPlainAddressIsOpened_data()
{
    QTest::addColumn<QString>("address");
    QTest::newRow("host name") << "switch.example.com";
    QTest::newRow("address with port") << "127.0.0.9:80";
    QTest::newRow("address with path") << "127.0.0.9/evil";
    QTest::newRow("empty") << "";
}

void TestSwWebWidget::onlyAPlainAddressIsOpened()
{
    QFETCH(QString, address);
    CaptureLog log;
    CSwWebWidget web(address, auth());
    QWebEngineView *view = web.findChild<QWebEngineView *>("webEngineView");
    QVERIFY(!web.showWeb());
    QCOMPARE(view->url(), QUrl("about:blank"));
    QVERIFY(!log.all().contains(QString::fromStdString(md5Hex("secret-9"))));
    QVERIFY(log.all().contains("open web refused"));
}

// A redirect from the switch's page, or the page itself, may lead the main frame elsewhere on the switch,
// never to another host: that navigation is refused, and logged without the login fragment.
void TestSwWebWidget::mainFrameStaysOnTheSwitch_data()
{
    QTest::addColumn<bool>("redirect");   // else the page navigates by script
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("redirect to another host") << true << "http://127.0.0.10/steal" << false;
    QTest::newRow("redirect to another host, https") << true << "https://127.0.0.10/steal" << false;
    QTest::newRow("redirect on the switch") << true << "http://127.0.0.9/home" << true;
    QTest::newRow("page leads to another host") << false << "http://127.0.0.10/steal" << false;
    QTest::newRow("page leads elsewhere on the switch") << false << "http://127.0.0.9/home" << true;
}

void TestSwWebWidget::mainFrameStaysOnTheSwitch()
{
    QFETCH(bool, redirect);
    QFETCH(QString, target);
    QFETCH(bool, allowed);
    m_switch.editState([](FakeSwitchState &s) { s.files["/home"] = "<html><body>home</body></html>"; });
    m_switch.clearRequests();
    m_elsewhere.clearRequests();
    if (redirect) {
        FakeReply moved = FakeReply::raw("", 302);
        moved.headers = {{"Location", target.toStdString()}};
        m_switch.script("/", moved);
    }
    CaptureLog log;
    CSwWebWidget web(kHost, auth());
    QWebEngineView *view = web.findChild<QWebEngineView *>("webEngineView");
    QSignalSpy loaded(view, &QWebEngineView::loadFinished);
    QVERIFY(web.showWeb());
    QVERIFY(loaded.wait(30000));
    if (!redirect) {
        loaded.clear();
        runJs(view->page(), "location.href = '" + target + "'; true");
        if (allowed)
            QVERIFY(loaded.wait(30000));
        else
            QTest::qWait(1500);
    }
    const QString digest = QString::fromStdString(md5Hex("secret-9"));
    if (allowed) {
        QTRY_COMPARE_WITH_TIMEOUT(m_switch.requestsTo("/home").size(), size_t(1), 20000);
        QVERIFY(!log.all().contains("web navigation refused"));
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(log.all().contains("web navigation refused"), 20000);
        QVERIFY2(log.all().contains(QUrl(target).toString()), qPrintable(log.all()));
        QVERIFY(m_elsewhere.requests().empty());
    }
    QVERIFY(!log.all().contains(digest));
}

// isValidIp lets leading zeros pass; a browser reads a part with one as octal, and "09" as no number at
// all (the address becomes a host name to look up). The view opens the address each part means in decimal.
void TestSwWebWidget::addressIsOpenedInItsCanonicalForm()
{
    QCOMPARE(CSwWebWidget::canonicalAddress("10.01.00.09"), QString("10.1.0.9"));
    QCOMPARE(CSwWebWidget::canonicalAddress("127.0.0.9:80"), QString());
    QVERIFY(CSwWebWidget::webUrl("10.01.00.09", auth()).startsWith("http://10.1.0.9/#/userName=admin&passWord="));
    m_switch.clearRequests();
    CaptureLog log;
    CSwWebWidget web("127.00.0.09", auth());
    QWebEngineView *view = web.findChild<QWebEngineView *>("webEngineView");
    QSignalSpy loaded(view, &QWebEngineView::loadFinished);
    QVERIFY(web.showWeb());
    QVERIFY(loaded.wait(30000));
    QCOMPARE(loaded.first().first().toBool(), true);
    QCOMPARE(view->url().host(), QString(kHost));
    QVERIFY(!m_switch.requestsTo("/").empty());
    QVERIFY(log.all().contains("open web, url[http://127.0.0.9/#/userName=admin&passWord=***]"));
}

void TestSwWebWidget::downloadGoesWhereTheOperatorSaid()
{
    const QString target = m_dir.filePath("saved/backup-copy.cfg");
    QVERIFY(QDir().mkpath(m_dir.filePath("saved")));
    FileDialogAnswerer answers({target});
    CSwWebWidget web(kHost, auth());
    QPointer<QWebEngineDownloadItem> item;
    startDownload(web, item);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(answers.questions().size(), 1);
    QCOMPARE(answers.questions().first().kind, FileDialog::Kind::Save);
    QVERIFY(answers.questions().first().startPath.endsWith("backup.cfg"));

    QTRY_VERIFY_WITH_TIMEOUT(item->isFinished(), 20000);
    QCOMPARE(item->state(), QWebEngineDownloadItem::DownloadCompleted);
    QFile saved(target);
    QTRY_VERIFY_WITH_TIMEOUT(saved.exists(), 5000);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), QByteArray(kBackup));
}

// The download runs under a hidden name beside the chosen file, which keeps its old content (and its
// mode) until the download is whole; a download cut off or cancelled leaves it as it was, leaves
// nothing else behind, and the operator hears why.
void TestSwWebWidget::chosenFileStaysWholeUntilTheDownloadIs_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("completed") << "completed";
    QTest::newRow("cut off once, resumed") << "resumed";
    QTest::newRow("cut off by the switch") << "cut";
    QTest::newRow("cancelled midway") << "cancelled";
    QTest::newRow("window closed midway") << "closed";
}

void TestSwWebWidget::chosenFileStaysWholeUntilTheDownloadIs()
{
    QFETCH(QString, how);
    m_switch.clearScripts();
    const QByteArray old = "the operator's old backup\n";
    QTemporaryDir dir;
    const QString target = dir.filePath("backup.cfg");
    {
        QFile f(target);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(old);
    }
    QCOMPARE(::chmod(QFile::encodeName(target).constData(), 0640), 0);
    const auto oldContent = [&] {
        QFile f(target);
        return f.open(QIODevice::ReadOnly) && f.readAll() == old;
    };
    const auto others = [&] {
        return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot).filter(QRegularExpression("^(?!backup\\.cfg$)"));
    };
    if (how == "resumed" || how == "cut")
        m_switch.script("/download/backup.cfg", FakeReply::cut(5));
    // The engine tries again a few times where it was cut off: a switch that stays silent ends it.
    for (int i = 0; how == "cut" && i < 10; ++i)
        m_switch.script("/download/backup.cfg", FakeReply::drop());
    if (how == "cancelled" || how == "closed")
        m_switch.script("/download/backup.cfg", FakeReply::cut(5, true));

    FileDialogAnswerer answers({target});
    MsgBoxAnswerer boxes;
    auto web = std::make_unique<CSwWebWidget>(kHost, auth());
    QPointer<QWebEngineDownloadItem> item;
    startDownload(*web, item);
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(QRegularExpression("^\\.backup\\.cfg\\.[A-Za-z0-9]{8}\\.part$").match(item->downloadFileName()).hasMatch(),
             qPrintable(item->downloadFileName()));
    const QString parts = item->downloadDirectory();
    if (::geteuid() == 0) {
        // Run as root, the engine writes in a private folder of root's, never in the operator's.
        struct stat folder {};
        QCOMPARE(::lstat(QFile::encodeName(parts).constData(), &folder), 0);
        QCOMPARE(folder.st_uid, uid_t(0));
        QCOMPARE(int(folder.st_mode & 07777), 0700);
        QVERIFY(QDir(parts).canonicalPath() != QDir(dir.path()).canonicalPath());
    } else {
        QCOMPARE(QDir(parts).canonicalPath(), QDir(dir.path()).canonicalPath());
    }

    if (how == "cancelled" || how == "closed") {
        // Midway: the first bytes are in the hidden file, the chosen one is as it was.
        QTRY_VERIFY_WITH_TIMEOUT(item->receivedBytes() > 0, 20000);
        QVERIFY(oldContent());
        if (how == "closed") {
            // Closed as the operator closes it: the download goes, and the operator hears so.
            web->show();
            QVERIFY(web->close());
            QCOMPARE(boxes.boxes().size(), 1);
            QCOMPARE(boxes.boxes().first().text, QStringLiteral("文件下载失败: 下载已取消"));
            web.reset();
            QVERIFY(oldContent());
            QTRY_COMPARE_WITH_TIMEOUT(others(), QStringList(), 5000);
            QVERIFY(::geteuid() != 0 || !QFileInfo::exists(parts));
            QCOMPARE(boxes.boxes().size(), 1);
            m_switch.clearScripts();
            return;
        }
        item->cancel();
    }
    // Cut off for good, the download ends as the window says it did.
    QTRY_VERIFY_WITH_TIMEOUT(item->isFinished(), 20000);
    if (how == "completed" || how == "resumed") {
        QCOMPARE(item->state(), QWebEngineDownloadItem::DownloadCompleted);
        QTRY_VERIFY_WITH_TIMEOUT(!oldContent(), 5000);
        QFile saved(target);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), QByteArray(kBackup));
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(target).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, mode_t(0640));
        QVERIFY(boxes.boxes().isEmpty());
    } else {
        QVERIFY(item->state() != QWebEngineDownloadItem::DownloadCompleted);
        QTRY_COMPARE_WITH_TIMEOUT(boxes.boxes().size(), 1, 5000);
        // Told in the client's own words, whatever the engine's English says.
        QCOMPARE(boxes.boxes().first().text,
                 QStringLiteral("文件下载失败: ") + (how == "cancelled" ? QStringLiteral("下载已取消") : QStringLiteral("网络连接中断")));
        QVERIFY(oldContent());
    }
    QTRY_COMPARE_WITH_TIMEOUT(others(), QStringList(), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(QDir(parts).entryList(QDir::Files | QDir::Hidden), QStringList(), 5000);
    m_switch.clearScripts();
}

// Run as root, the chosen file is written as the user who owns its folder: it is that user's, and a
// link of theirs at the chosen name reaches only what they could reach (here nothing of root's).
void TestSwWebWidget::rootSavesAsTheFolderOwner_data()
{
    QTest::addColumn<bool>("linkToRoots");
    QTest::newRow("a new file in 4242's folder") << false;
    QTest::newRow("4242's link at the name, into root's folder") << true;
}

void TestSwWebWidget::rootSavesAsTheFolderOwner()
{
    QFETCH(bool, linkToRoots);
    if (::geteuid() != 0)
        QSKIP("needs root to act as another user");
    m_switch.clearScripts();
    QTemporaryDir home, vault;
    const QByteArray homePath = QFile::encodeName(home.path());
    QCOMPARE(::chown(homePath.constData(), 4242, 4242), 0);
    QCOMPARE(::chmod(homePath.constData(), 0755), 0);
    const QString target = home.filePath("backup.cfg");
    if (linkToRoots) {
        QVERIFY(QFile::link(vault.filePath("backup.cfg"), target));
        QCOMPARE(::lchown(QFile::encodeName(target).constData(), 4242, 4242), 0);
    }
    FileDialogAnswerer answers({target});
    MsgBoxAnswerer boxes;
    CSwWebWidget web(kHost, auth());
    QPointer<QWebEngineDownloadItem> item;
    startDownload(web, item);
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY_WITH_TIMEOUT(item->isFinished(), 20000);
    if (linkToRoots) {
        // 4242 could not write where the link leads: known before the download, which never starts.
        QCOMPARE(item->state(), QWebEngineDownloadItem::DownloadCancelled);
        QCOMPARE(boxes.boxes().size(), 1);
        QCOMPARE(boxes.boxes().first().text, QStringLiteral("文件保存失败: 文件无法写入，请检查保存位置和磁盘空间"));
        QCOMPARE(QDir(vault.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
        QVERIFY(QFileInfo(target).isSymLink());
    } else {
        QCOMPARE(item->state(), QWebEngineDownloadItem::DownloadCompleted);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(target), 5000);
        QFile saved(target);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), QByteArray(kBackup));
        struct stat st {};
        QCOMPARE(::lstat(QFile::encodeName(target).constData(), &st), 0);
        QCOMPARE(st.st_uid, uid_t(4242));
        QCOMPARE(st.st_gid, gid_t(4242));
        QVERIFY(boxes.boxes().isEmpty());
    }
    QCOMPARE(QDir(home.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{"backup.cfg"});
}

// Run as root, a folder its owner cannot write in is found before the download starts; one that turns
// unwritable while the download runs fails the save at the end. Either way the box says it in the
// client's words, never the system's English.
void TestSwWebWidget::unwritableFolderIsToldInOurWords_data()
{
    QTest::addColumn<bool>("beforeTheDownload");
    QTest::newRow("read-only folder") << true;
    QTest::newRow("folder turned read-only midway") << false;
}

void TestSwWebWidget::unwritableFolderIsToldInOurWords()
{
    QFETCH(bool, beforeTheDownload);
    if (::geteuid() != 0)
        QSKIP("needs root to act as another user");
    m_switch.clearScripts();
    QTemporaryDir home;
    const QByteArray homePath = QFile::encodeName(home.path());
    QCOMPARE(::chown(homePath.constData(), 4242, 4242), 0);
    QCOMPARE(::chmod(homePath.constData(), beforeTheDownload ? 0555 : 0755), 0);
    const QString target = home.filePath("backup.cfg");
    FileDialogAnswerer answers({target});
    MsgBoxAnswerer boxes;
    CSwWebWidget web(kHost, auth());
    QPointer<QWebEngineDownloadItem> item;
    startDownload(web, item, [&] { ::chmod(homePath.constData(), 0555); });
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY_WITH_TIMEOUT(item->isFinished(), 20000);
    QCOMPARE(item->state(), beforeTheDownload ? QWebEngineDownloadItem::DownloadCancelled
                                              : QWebEngineDownloadItem::DownloadCompleted);
    QTRY_COMPARE_WITH_TIMEOUT(boxes.boxes().size(), 1, 5000);
    QCOMPARE(boxes.boxes().first().text, QStringLiteral("文件保存失败: 文件无法写入，请检查保存位置和磁盘空间"));
    QCOMPARE(QDir(home.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

// While a download runs, a line under the page names the file, how far it is, and that a close ends it;
// the line goes with the download. In the client's language.
void TestSwWebWidget::runningDownloadIsShown_data()
{
    QTest::addColumn<bool>("english");
    QTest::addColumn<QString>("line");
    // Sizes in the shown language's words, not the system's (English here).
    QTest::newRow("zh") << false << QStringLiteral("正在下载 backup.cfg：5 字节 / 22 字节（22%）。关闭窗口将取消下载。");
    QTest::newRow("en") << true
                        << QStringLiteral("Downloading backup.cfg: 5 bytes of 22 bytes (22%). Closing the window cancels the download.");
}

void TestSwWebWidget::runningDownloadIsShown()
{
    QFETCH(bool, english);
    QFETCH(QString, line);
    // The client's own translator, as the start or a language switch loads it.
    QTranslator *translator = appTranslator();
    QVERIFY(translator->load(qEnvironmentVariable("ZARN_BIN_DIR") + (english ? "/lang_En.qm" : "/lang_zh_Cn.qm")));
    QCoreApplication::installTranslator(translator);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const auto restore = qScopeGuard([&] {
        QCoreApplication::removeTranslator(translator);
        (void)translator->load(QString());
        QLocale::setDefault(QLocale::system());
        m_switch.clearScripts();
    });
    m_switch.clearScripts();
    m_switch.script("/download/backup.cfg", FakeReply::cut(5, true));  // held after 5 of its 22 bytes
    QTemporaryDir dir;
    FileDialogAnswerer answers({dir.filePath("backup.cfg")});
    MsgBoxAnswerer boxes;
    CSwWebWidget web(kHost, auth());
    auto *shown = web.findChild<QLabel *>("download_lbl");
    QVERIFY(shown);
    QVERIFY(shown->isHidden());
    QPointer<QWebEngineDownloadItem> item;
    startDownload(web, item);
    if (QTest::currentTestFailed())
        return;
    QTRY_COMPARE_WITH_TIMEOUT(shown->text(), line, 20000);
    QVERIFY(!shown->isHidden());
    web.show();
    QTest::qWait(300);
    saveArtifact(&web, QStringLiteral("swwebwidget-downloading-") + (english ? "en" : "zh"));
    item->cancel();
    QTRY_VERIFY_WITH_TIMEOUT(shown->isHidden(), 20000);
}

// Run as root, a download whose private folder cannot be made (here /tmp is full) does not start, and
// the operator hears why instead of nothing.
void TestSwWebWidget::noRootPartsFolderIsTold()
{
    FULLFS_REQUIRE();
    m_switch.clearScripts();
    // Saved outside /tmp, which the full file system hides (a build folder may lie there too).
    QTemporaryDir saved(QStringLiteral("/var/tmp/web-XXXXXX"));
    QVERIFY(saved.isValid());
    const QString target = saved.filePath("backup.cfg");
    FullFs fullTmp(QStringLiteral("/tmp"));
    QVERIFY2(fullTmp.ok(), qPrintable(fullTmp.error()));
    QVERIFY(fullTmp.failAt(FullFs::Create));
    FileDialogAnswerer answers({target});
    MsgBoxAnswerer boxes;
    CSwWebWidget web(kHost, auth());
    QPointer<QWebEngineDownloadItem> item;
    startDownload(web, item);
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY_WITH_TIMEOUT(item->isFinished(), 20000);
    QCOMPARE(item->state(), QWebEngineDownloadItem::DownloadCancelled);
    QTRY_COMPARE_WITH_TIMEOUT(boxes.boxes().size(), 1, 5000);
    QCOMPARE(boxes.boxes().first().text, QStringLiteral("文件下载失败: 无法在 /tmp 中建立下载用的临时文件夹"));
    QVERIFY(web.findChild<QLabel *>("download_lbl")->isHidden());
    QCOMPARE(QDir(saved.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

void TestSwWebWidget::cancelledDownloadWritesNothing()
{
    QTemporaryDir downloads;
    FileDialogAnswerer answers({QString()});
    CSwWebWidget web(kHost, auth());
    web.findChild<QWebEngineView *>("webEngineView")->page()->profile()->setDownloadPath(downloads.path());
    QPointer<QWebEngineDownloadItem> item;
    startDownload(web, item);
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY_WITH_TIMEOUT(item->isFinished(), 20000);
    QCOMPARE(item->state(), QWebEngineDownloadItem::DownloadCancelled);
    QCOMPARE(QDir(downloads.path()).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList());
}

// The engine's interrupt reasons come as a few texts of the client's own.
void TestSwWebWidget::failureReasonsAreOurOwn_data()
{
    QTest::addColumn<int>("reason");
    QTest::addColumn<bool>("cancelled");
    QTest::addColumn<QString>("text");
    const QString file = QStringLiteral("文件无法写入，请检查保存位置和磁盘空间");
    const QString network = QStringLiteral("网络连接中断");
    const QString server = QStringLiteral("交换机拒绝或中断了下载");
    const QString cancelled = QStringLiteral("下载已取消");
    QTest::newRow("access denied") << int(QWebEngineDownloadItem::FileAccessDenied) << false << file;
    QTest::newRow("disk full") << int(QWebEngineDownloadItem::FileNoSpace) << false << file;
    QTest::newRow("name too long") << int(QWebEngineDownloadItem::FileNameTooLong) << false << file;
    QTest::newRow("file too short") << int(QWebEngineDownloadItem::FileTooShort) << false << file;
    QTest::newRow("network failed") << int(QWebEngineDownloadItem::NetworkFailed) << false << network;
    QTest::newRow("network timeout") << int(QWebEngineDownloadItem::NetworkTimeout) << false << network;
    QTest::newRow("invalid request") << int(QWebEngineDownloadItem::NetworkInvalidRequest) << false << network;
    QTest::newRow("server failed") << int(QWebEngineDownloadItem::ServerFailed) << false << server;
    QTest::newRow("server unauthorised") << int(QWebEngineDownloadItem::ServerUnauthorized) << false << server;
    QTest::newRow("server unreachable") << int(QWebEngineDownloadItem::ServerUnreachable) << false << server;
    QTest::newRow("cancelled by the operator") << int(QWebEngineDownloadItem::UserCanceled) << false << cancelled;
    QTest::newRow("cancelled without a reason") << int(QWebEngineDownloadItem::NoReason) << true << cancelled;
    QTest::newRow("no reason") << int(QWebEngineDownloadItem::NoReason) << false << QStringLiteral("原因未知");
}

void TestSwWebWidget::failureReasonsAreOurOwn()
{
    QFETCH(int, reason);
    QFETCH(bool, cancelled);
    QFETCH(QString, text);
    QCOMPARE(CSwWebWidget::downloadFailureReason(reason, cancelled), text);
}

// A chosen name near the file system's limit on a name: the hidden name beside it is shortened, keeps
// its random tag and its ending, and the download lands under the name chosen.
void TestSwWebWidget::longChosenNameIsSaved_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("255 bytes") << QString(251, QLatin1Char('b')) + ".cfg";
    QTest::newRow("241 bytes, one over") << QString(237, QLatin1Char('b')) + ".cfg";
    // Three bytes a character: cut between characters, never inside one.
    QTest::newRow("Chinese, 253 bytes") << QString(83, QChar(0x914D)) + ".cfg";
    QTest::newRow("short stays as it was") << QStringLiteral("backup.cfg");
}

void TestSwWebWidget::longChosenNameIsSaved()
{
    QFETCH(QString, name);
    QCOMPARE(QFile::encodeName(name).size() <= NAME_MAX, true);
    for (const QString &tag : {QStringLiteral("Ab12Cd34"), QStringLiteral("zzzzzzzz")}) {
        const QString part = CSwWebWidget::partFileName(name, tag);
        QVERIFY2(QFile::encodeName(part).size() <= NAME_MAX, qPrintable(part));
        QVERIFY(part.startsWith(QLatin1Char('.')));
        QVERIFY(part.endsWith(QLatin1Char('.') + tag + ".part"));
        QVERIFY(QString::fromLocal8Bit(QFile::encodeName(part)) == part);  // whole characters only
        // With the engine's ".crdownload" (11 bytes) it still fits.
        QVERIFY2(QFile::encodeName(part).size() + 11 <= NAME_MAX, qPrintable(part));
        if (QFile::encodeName(name).size() + 15 + 11 <= NAME_MAX)
            QCOMPARE(part, "." + name + "." + tag + ".part");
    }

    m_switch.clearScripts();
    QTemporaryDir dir;
    const QString target = dir.filePath(name);
    FileDialogAnswerer answers({target});
    MsgBoxAnswerer boxes;
    CSwWebWidget web(kHost, auth());
    QPointer<QWebEngineDownloadItem> item;
    startDownload(web, item);
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY_WITH_TIMEOUT(item->isFinished(), 20000);
    QVERIFY2(item->state() == QWebEngineDownloadItem::DownloadCompleted,
             qPrintable(item->interruptReasonString() + " " + item->downloadFileName()));
    QFile saved(target);
    QTRY_VERIFY_WITH_TIMEOUT(saved.exists(), 5000);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), QByteArray(kBackup));
    QVERIFY(boxes.boxes().isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
                              QStringList{name}, 5000);
}

// The view carries the pair in its address, and the switch's page logs in with it: where the device manager
// holds the stored pair back (here the switch refused it at the add), the view opens only after a login the
// operator types, offered with the cause's question; declined, nothing is opened and nothing is sent.
void TestSwWebWidget::heldPairOpensOnlyAfterATypedLogin_data()
{
    QTest::addColumn<bool>("typed");
    QTest::newRow("login declined") << false;
    QTest::newRow("typed login accepted") << true;
}

void TestSwWebWidget::heldPairOpensOnlyAfterATypedLogin()
{
    QFETCH(bool, typed);
    const auto manager = CDeviceManage::getInstance();
    if (!QDir().mkpath(m_dir.filePath("app")))
        QFAIL("no program folder");
    CLocalConfig::setProgramDir(m_dir.filePath("app"));
    curl_global_init(CURL_GLOBAL_DEFAULT);
    m_switch.setPassword("at-switch");
    m_switch.unlockAll();
    manager->deleteDevice(kHost);
    ADDED_DEVICE_S dev;
    dev.dev.ip = kHost;
    dev.auth = auth();
    QCOMPARE(manager->addDevice(dev), 0);
    ADDED_DEVICE_S held;
    QCOMPARE(manager->findAddedDevice(kHost, &held), 0);
    QCOMPARE(held.auth.loginState, 2);
    m_switch.clearRequests();

    QStringList asked;
    const LoginOffer previous = setLoginOffer([&](const QString &ip, const QString &question) {
        asked << ip + ": " + question;
        return typed && manager->reloginDevice(kHost, "admin", md5Hex("at-switch")) == 0;
    });
    auto restore = qScopeGuard([previous] { setLoginOffer(previous); });
    bool opened = false;
    QUrl loaded;
    QTimer closer;
    QElapsedTimer shown;
    connect(&closer, &QTimer::timeout, [&opened, &loaded, &shown] {
        if (auto *web = qobject_cast<CSwWebWidget *>(QApplication::activeModalWidget())) {
            if (!opened)
                shown.start();
            opened = true;
            // Closed once the view has taken the address (the page may come later), or given up on.
            const QUrl url = web->findChild<QWebEngineView *>()->url();
            if (url.scheme() == QLatin1String("http"))
                loaded = url;
            if (!loaded.isEmpty() || shown.hasExpired(15000))
                web->reject();
        }
    });
    closer.start(20);
    openSwitchWeb(kHost);
    QCOMPARE(asked, QStringList{QString(kHost) + ": " + QString(kHost) + " 拒绝了用户名或密码。现在登录吗？"});
    QCOMPARE(opened, typed);
    // The page signs in with the pair in the address: the one just typed, never the one refused.
    if (typed)
        QCOMPARE(loaded.fragment(), "/userName=admin&passWord=" + QString::fromStdString(md5Hex("at-switch")));
    if (!typed)
        QVERIFY(m_switch.requests().empty());
    QCOMPARE(m_switch.refusals(), size_t(0));
}

void TestSwWebWidget::cleanupTestCase()
{
    CDeviceManage::getInstance()->shutdown();
}

QTEST_MAIN(TestSwWebWidget)
#include "tst_swwebwidget.moc"
