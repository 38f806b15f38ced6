// The updater window against a loopback update server serving generated, signed packages: the whole
// run to the restart, progress figures, cancel, refused packages and failed transfers.
#include "update/packagefixture.h"
#include "support/artifact.h"
#include "update/updateserver.h"
#include "updaterootfixture.h"

#include "app/update/updatelock.h"
#include "app/update/versioninstaller.h"
#include "app/restartaftershutdown.h"
#include "app/updatedialog.h"
#include "common/waiting.h"
#include "platform/processstart.h"
#include "support/msgboxanswerer.h"

#include <QApplication>
#include <QDirIterator>
#include <QLabel>
#include <QNetworkReply>
#include <QPointer>
#include <QProgressBar>
#include <QTextEdit>
#include <QThread>
#include <QToolButton>
#include <QTranslator>
#include <QtTest>

#include <memory>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

void zarnInitResources();

namespace {

struct Started
{
    QString program;
    QStringList args;
    QString folder;
};


} // namespace

class TestUpdateDialog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void downloadUnpackInstallRestart();
    void restartQuestionWaitsForBusyWindows();
    void progressFigures_data();
    void progressFigures();
    void cancelMidDownload();
    void cancelDuringUnpack();
    void cancelAfterLastChunk();
    void twoUpdatersOneDownload();
    void refusedPackages_data();
    void refusedPackages();
    void failedTransfers_data();
    void failedTransfers();
    void packageFileOpenedFirst();
    void unsignedOfferNotDownloaded();
    void unfinishedRepairRefusesTheUpdate();
    void crashBeforeTheInstallationIsPutRight();
    void secondUpdaterRefusedDuringInstallation();
    void retranslatedAfterALanguageSwitch();
    void unfinishedRepairToldAtStart();
    void oneUpdaterTakesTheOffers();
    void rootRunKeepsTheOperatorsFiles();
    void quitStopsTheUpdate_data();
    void quitStopsTheUpdate();

private:
    UpdateDialog *makeDialog(const QString &path, const QString &sha, const QString &sig);
    // package served at /zarn-1.0.0.4.zip, the server holding the transfer once half of it is sent.
    void serveHeldPackage(const QByteArray &package)
    {
        QMutexLocker lock(&m_routesMutex);
        UpdateServer::Response &r = m_routes["/zarn-1.0.0.4.zip"];
        r.body = package;
        r.holdAt = package.size() / 2;
    }
    // A signed 1.0.0.4 package with a launcher of its own, served at /pkg/zarn-1.0.0.4.zip.
    QByteArray serveLauncherPackage();
    QString status() const { return m_dialog->findChild<QLabel *>("statusLabel")->text(); }
    QProgressBar *bar() const { return m_dialog->findChild<QProgressBar *>("progressBar"); }
    QToolButton *button(const char *name) const { return m_dialog->findChild<QToolButton *>(name); }
    bool waitStatus(const QString &text, int ms = 10000)
    {
        return QTest::qWaitFor([&] { return status() == text; }, ms);
    }

    SigningKey m_key;
    SigningKey m_otherKey;
    UpdateRootFixture m_root;
    std::unique_ptr<UpdateServer> m_server;
    // What the server serves next, by path.
    QMap<QByteArray, UpdateServer::Response> m_routes;
    QMutex m_routesMutex;
    QList<Started> m_started;
    std::unique_ptr<UpdateDialog> m_dialog;
};

void TestUpdateDialog::initTestCase()
{
    zarnInitResources();
    m_server.reset(new UpdateServer([this](const UpdateServer::Request &request) {
        QMutexLocker lock(&m_routesMutex);
        if (m_routes.contains(request.path))
            return m_routes.value(request.path);
        UpdateServer::Response missing;
        missing.status = 404;
        missing.body = "<html>404</html>";
        return missing;
    }));
    m_root.create(m_server->host(), m_key.publicBase64());
    platform::setStartDetachedFunction([this](const QString &program, const QStringList &args, const QString &folder) {
        m_started.append({program, args, folder});
        return true;
    });
}

void TestUpdateDialog::init()
{
    m_root.reset();
    m_started.clear();
    QMutexLocker lock(&m_routesMutex);
    m_routes.clear();
}

void TestUpdateDialog::cleanup()
{
    m_server->release();
    m_dialog.reset();
}

UpdateDialog *TestUpdateDialog::makeDialog(const QString &path, const QString &sha, const QString &sig)
{
    m_dialog.reset(new UpdateDialog(m_server->url(path), "1.0.0.4", "Faster topology.\n<b>not bold</b>", sha, sig));
    m_dialog->show();
    return m_dialog.get();
}

QByteArray TestUpdateDialog::serveLauncherPackage()
{
    QByteArray package;
    QTemporaryDir dir;
    if (!writeZip(dir.path() + "/p.zip", packageEntries("zarn-1.0.0.4", "1.0.0.4",
                                                        {{"zarn-1.0.0.4/launcher", "#!/bin/sh\n#new\n", S_IFREG | 0755}})))
        return package;
    QFile file(dir.path() + "/p.zip");
    if (file.open(QIODevice::ReadOnly))
        package = file.readAll();
    QMutexLocker lock(&m_routesMutex);
    m_routes["/pkg/zarn-1.0.0.4.zip"].body = package;
    return package;
}

void TestUpdateDialog::downloadUnpackInstallRestart()
{
    const QByteArray package = serveLauncherPackage();
    QVERIFY(!package.isEmpty());
    // What an updater that died left: a part file of a package, an unpack's staging folder, and the
    // journal of an installation cut short after its launcher was replaced.
    QVERIFY(QDir().mkpath(m_root.root() + "/.unpack-Ab12Cd/zarn-1.0.0.3"));
    QFile part(m_root.root() + "/.zarn-1.0.0.3.zip.Xy12Ab34.tmp");
    QVERIFY(part.open(QIODevice::WriteOnly));
    part.close();
    QVERIFY(QFile::rename(m_root.root() + "/launcher", m_root.root() + "/.launcher.kept-1-1"));
    {
        QFile replaced(m_root.root() + "/launcher");
        QVERIFY(replaced.open(QIODevice::WriteOnly));
        replaced.write("#!/bin/sh\n#half-installed\n");
        QFile journal(m_root.root() + "/.install-journal");
        QVERIFY(journal.open(QIODevice::WriteOnly));
        journal.write("version\t1.0.0.9\nprevious\t1.0.0.3\npackage\tzarn-1.0.0.9.zip\nfile\tlauncher\t.launcher.kept-1-1\n");
    }
    MsgBoxAnswerer answerer(QDialog::Accepted);
    makeDialog("/pkg/zarn-1.0.0.4.zip", SigningKey::sha256Hex(package), m_key.signDigestOf(package));
    QCOMPARE(m_dialog->findChild<QLabel *>("version_lbl")->text(), QStringLiteral("1.0.0.4"));
    QCOMPARE(m_dialog->findChild<QTextEdit *>("version_text")->toPlainText(),
             QStringLiteral("Faster topology.\n<b>not bold</b>"));
    QVERIFY(!bar()->isVisible());

    // The download button stays off while the package is unpacked.
    bool downloadEnabledAtUnpack = true;
    connect(m_dialog.get(), &UpdateDialog::startUnzip, this,
            [&] { downloadEnabledAtUnpack = button("download_btn")->isEnabled(); }, Qt::DirectConnection);
    QTest::mouseClick(button("download_btn"), Qt::LeftButton);
    QVERIFY(!button("download_btn")->isEnabled());
    // Put right under the lock, before the download: the old launcher is back, the leftovers gone.
    QCOMPARE(m_root.read("launcher"), QByteArray("#!/bin/sh\n"));
    QCOMPARE(m_root.strayEntries().filter(QRegularExpression("^\\.(unpack-|zarn-1\\.0\\.0\\.3|install|launcher)")), QStringList());
    QTRY_VERIFY_WITH_TIMEOUT(restartaftershutdown::requested(), 10000);
    QVERIFY(!downloadEnabledAtUnpack);
    // The launcher starts only when main has shut this client down, never beside it.
    QCOMPARE(m_started.size(), 0);
    restartaftershutdown::startRequested();
    QCOMPARE(m_started.size(), 1);
    QVERIFY(!restartaftershutdown::requested());

    QCOMPARE(status(), QStringLiteral("状态：版本更新完成"));
    QCOMPARE(bar()->value(), 100);
    QCOMPARE(answerer.boxes().size(), 1);
    QCOMPARE(answerer.boxes().first().type, 1);
    QCOMPARE(answerer.boxes().first().text, QStringLiteral("版本更新完成，\n是否重启？"));
    // The launcher from the root, with the root as its folder.
    QCOMPARE(m_started.first().program, m_root.root() + "/launcher");
    QCOMPARE(m_started.first().args, QStringList());
    QCOMPARE(m_started.first().folder, m_root.root());
    QCOMPARE(m_root.read("launcher"), QByteArray("#!/bin/sh\n#new\n"));
    QCOMPARE(m_root.read("version.ini"), QByteArray("Client version: 1.0.0.4\nExterior version: 1.0.0.4\n"));
    QCOMPARE(m_root.read("version_old.ini"), QByteArray("Client version: 1.0.0.3\n"));
    QVERIFY(QFileInfo(m_root.root() + "/1.0.0.4/zarn").isExecutable());
    // 1.0.0.1 and 1.0.0.2 are below the two highest and not in use; 1.0.0.3 runs.
    QCOMPARE(m_root.strayEntries(), (QStringList{"1.0.0.4", "version_old.ini"}));
    QVERIFY(!QFileInfo::exists(m_root.root() + "/1.0.0.1"));
    QVERIFY(!QFileInfo::exists(m_root.root() + "/1.0.0.2"));
    QVERIFY(button("download_btn")->isEnabled());
}

// The question never comes over a busy overlay: it waits for the last one to end, and a Cancel there
// asks nothing more.
void TestUpdateDialog::restartQuestionWaitsForBusyWindows()
{
    const QByteArray package = serveLauncherPackage();
    QVERIFY(!package.isEmpty());
    MsgBoxAnswerer answerer(QDialog::Rejected);
    QWidget busyWindow;
    busyWindow.show();
    auto *first = new CWaiting(&busyWindow);
    first->show();
    auto *second = new CWaiting(&busyWindow);
    second->show();
    QCOMPARE(CWaiting::shownCount(), 2);

    makeDialog("/pkg/zarn-1.0.0.4.zip", SigningKey::sha256Hex(package), m_key.signDigestOf(package));
    QTest::mouseClick(button("download_btn"), Qt::LeftButton);
    QVERIFY(waitStatus(QStringLiteral("状态：版本更新完成")));
    QTest::qWait(100);
    QCOMPARE(answerer.boxes().size(), 0);
    first->finish();
    QTest::qWait(100);
    QCOMPARE(answerer.boxes().size(), 0);
    // Shown and gone again while the last one still runs: it holds the question back as well.
    delete second;
    auto *third = new CWaiting(&busyWindow);
    third->show();
    QTest::qWait(100);
    QCOMPARE(answerer.boxes().size(), 0);
    third->finish();
    QTRY_COMPARE(answerer.boxes().size(), 1);
    QCOMPARE(answerer.boxes().first().text, QStringLiteral("版本更新完成，\n是否重启？"));
    QVERIFY(!restartaftershutdown::requested());

    // Overlays that come and go later do not ask again.
    auto *later = new CWaiting(&busyWindow);
    later->show();
    later->finish();
    QTest::qWait(100);
    QCOMPARE(answerer.boxes().size(), 1);
    QCOMPARE(m_started.size(), 0);
    QCOMPARE(CWaiting::shownCount(), 0);
}

void TestUpdateDialog::progressFigures_data()
{
    QTest::addColumn<QString>("slot");
    QTest::addColumn<qlonglong>("a");
    QTest::addColumn<qlonglong>("b");
    QTest::addColumn<int>("bar");
    QTest::addColumn<QString>("text");
    QTest::newRow("50 of 100") << "download" << 50LL << 100LL << 25 << "状态：已下载 50 / 100 字节";
    QTest::newRow("all") << "download" << 100LL << 100LL << 50 << "状态：已下载 100 / 100 字节";
    QTest::newRow("size unknown keeps the bar") << "download" << 70LL << -1LL << 10 << "状态：已下载 70 / -1 字节";
    QTest::newRow("total 0: text only") << "download" << 0LL << 0LL << 10 << "状态：已下载 0 / 0 字节";
    QTest::newRow("large counts") << "download" << 3000000000LL << 4000000000LL << 37
                                  << "状态：已下载 3000000000 / 4000000000 字节";
    QTest::newRow("unpack 33") << "unzip" << 33LL << 0LL << 66 << "状态：正在解压 66%";
    QTest::newRow("unpack 66") << "unzip" << 66LL << 0LL << 83 << "状态：正在解压 83%";
    QTest::newRow("unpack 100") << "unzip" << 100LL << 0LL << 100 << "状态：正在解压 100%";
}

void TestUpdateDialog::progressFigures()
{
    QFETCH(QString, slot);
    QFETCH(qlonglong, a);
    QFETCH(qlonglong, b);
    QFETCH(int, bar);
    QFETCH(QString, text);
    makeDialog("/p.zip", "", "");
    this->bar()->setValue(10);
    if (slot == "download")
        QVERIFY(QMetaObject::invokeMethod(m_dialog.get(), "on_download_progress", Q_ARG(qlonglong, a), Q_ARG(qlonglong, b)));
    else
        QVERIFY(QMetaObject::invokeMethod(m_dialog.get(), "on_unzip_progress", Q_ARG(int, int(a))));
    QCOMPARE(this->bar()->value(), bar);
    QCOMPARE(status(), text);
}

void TestUpdateDialog::cancelMidDownload()
{
    const QByteArray package(400000, 'x');
    serveHeldPackage(package);
    makeDialog("/zarn-1.0.0.4.zip", SigningKey::sha256Hex(package), m_key.signDigestOf(package));
    QTest::mouseClick(button("download_btn"), Qt::LeftButton);
    QVERIFY(m_server->waitHeld(10000));
    // The transfer reports progress at most every 100 ms: the server sent the half in two parts.
    QTRY_VERIFY_WITH_TIMEOUT(bar()->value() > 0 && bar()->value() <= 25 && status().contains(" / 400000 "), 10000);
    // The download's own temporary file, hidden beside the package's name.
    const QStringList partial = m_root.strayEntries();
    QCOMPARE(partial.size(), 1);
    QVERIFY2(partial.first().startsWith(".zarn-1.0.0.4.zip."), qPrintable(partial.first()));
    QVERIFY(!button("download_btn")->isEnabled());
    QCOMPARE(button("stop_btn")->text(), QStringLiteral("取消"));

    QVERIFY(saveArtifact(m_dialog.get(), "UpdateDialog"));

    QTest::mouseClick(button("stop_btn"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("状态：已取消"), 10000);
    QVERIFY(button("download_btn")->isEnabled());
    QCOMPARE(button("stop_btn")->text(), QStringLiteral("关闭"));
    QVERIFY(m_dialog->isVisible());
    QCOMPARE(m_root.strayEntries(), QStringList());
}

void TestUpdateDialog::cancelDuringUnpack()
{
    // Big enough that the unpack is still running when the cancel arrives.
    QByteArray package;
    {
        QTemporaryDir dir;
        QList<ZipEntrySpec> extra;
        QByteArray noise(4 << 20, Qt::Uninitialized);
        quint32 x = 1;
        for (int i = 0; i < noise.size(); ++i) {
            x = x * 1103515245u + 12345u;
            noise[i] = char(x >> 24);
        }
        for (int i = 0; i < 12; ++i)
            extra.append({QStringLiteral("zarn-1.0.0.4/1.0.0.4/res/blob%1").arg(i), noise});
        QVERIFY(writeZip(dir.path() + "/p.zip", packageEntries("zarn-1.0.0.4", "1.0.0.4", extra)));
        QFile file(dir.path() + "/p.zip");
        QVERIFY(file.open(QIODevice::ReadOnly));
        package = file.readAll();
    }
    {
        QMutexLocker lock(&m_routesMutex);
        m_routes["/zarn-1.0.0.4.zip"].body = package;
    }
    MsgBoxAnswerer answerer(QDialog::Accepted);
    makeDialog("/zarn-1.0.0.4.zip", SigningKey::sha256Hex(package), m_key.signDigestOf(package));
    // Cancel as the unpack starts: the task sees it between two chunks.
    connect(m_dialog.get(), &UpdateDialog::startUnzip, this,
            [&] { QTest::mouseClick(button("stop_btn"), Qt::LeftButton); }, Qt::DirectConnection);
    QTest::mouseClick(button("download_btn"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!m_dialog->isBusy(), 20000);
    QCOMPARE(status(), QStringLiteral("状态：已取消"));
    QCOMPARE(m_started.size(), 0);
    QCOMPARE(m_root.read("version.ini"), QByteArray("Client version: 1.0.0.3\n"));
    QCOMPARE(m_root.strayEntries(), QStringList());
}

namespace {

// A package of version 1.0.0.4 as the server ships it, with extra entries of size bytes.
QByteArray packageBytes(int extraEntries = 0, int size = 0)
{
    QTemporaryDir dir;
    QList<ZipEntrySpec> extra;
    QByteArray noise(size, Qt::Uninitialized);
    quint32 x = 1;
    for (int i = 0; i < noise.size(); ++i) {
        x = x * 1103515245u + 12345u;
        noise[i] = char(x >> 24);
    }
    for (int i = 0; i < extraEntries; ++i)
        extra.append({QStringLiteral("zarn-1.0.0.4/1.0.0.4/res/blob%1").arg(i), noise});
    if (!writeZip(dir.path() + "/p.zip", packageEntries("zarn-1.0.0.4", "1.0.0.4", extra)))
        return QByteArray();
    QFile file(dir.path() + "/p.zip");
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

void TestUpdateDialog::cancelAfterLastChunk()
{
    const QByteArray package = packageBytes();
    QVERIFY(!package.isEmpty());
    {
        QMutexLocker lock(&m_routesMutex);
        m_routes["/zarn-1.0.0.4.zip"].body = package;
    }
    MsgBoxAnswerer answerer(QDialog::Accepted);
    makeDialog("/zarn-1.0.0.4.zip", SigningKey::sha256Hex(package), m_key.signDigestOf(package));
    // The last progress report: every chunk has been read when the cancel arrives.
    connect(bar(), &QProgressBar::valueChanged, this, [&](int value) {
        if (value == 100 && m_dialog->isBusy())
            QTest::mouseClick(button("stop_btn"), Qt::LeftButton);
    });
    QTest::mouseClick(button("download_btn"), Qt::LeftButton);
    QVERIFY(waitStatus(QStringLiteral("状态：已取消")));
    QTRY_VERIFY_WITH_TIMEOUT(!m_dialog->isBusy(), 10000);
    QTest::qWait(100);
    QCOMPARE(status(), QStringLiteral("状态：已取消"));
    QCOMPARE(answerer.boxes().size(), 0);
    QCOMPARE(m_started.size(), 0);
    QCOMPARE(m_root.read("version.ini"), QByteArray("Client version: 1.0.0.3\n"));
    QCOMPARE(m_root.strayEntries(), QStringList());
}

void TestUpdateDialog::twoUpdatersOneDownload()
{
    // Large enough that the second updater's start comes while the first still writes.
    const QByteArray package = packageBytes(2, 300000);
    QVERIFY(!package.isEmpty());
    serveHeldPackage(package);
    MsgBoxAnswerer answerer(QDialog::Rejected);
    const QString sha = SigningKey::sha256Hex(package);
    answerer.clear();
    const QString sig = m_key.signDigestOf(package);
    auto first = std::make_unique<UpdateDialog>(m_server->url("/zarn-1.0.0.4.zip"), "1.0.0.4", "", sha, sig);
    first->show();
    QTest::mouseClick(first->findChild<QToolButton *>("download_btn"), Qt::LeftButton);
    QVERIFY(m_server->waitHeld(10000));
    QTRY_VERIFY_WITH_TIMEOUT(first->findChild<QProgressBar *>("progressBar")->value() > 0, 10000);
    // Closed while it downloads (the download goes on); a second updater of the same root is told
    // that an update is running, and touches nothing of the first's.
    first->close();
    const QStringList partFiles = m_root.strayEntries();
    makeDialog("/zarn-1.0.0.4.zip", sha, sig);
    const int requests = m_server->requests().size();
    QTest::mouseClick(button("download_btn"), Qt::LeftButton);
    QCOMPARE(status(), QStringLiteral("状态：已有更新正在进行"));
    QCOMPARE(answerer.boxes().size(), 1);
    QCOMPARE(answerer.boxes().first().text, QStringLiteral("另一个更新正在进行，请等待它完成。"));
    QVERIFY(button("download_btn")->isEnabled());
    QVERIFY(!m_dialog->isBusy());
    QCOMPARE(m_server->requests().size(), requests);
    QCOMPARE(m_root.strayEntries(), partFiles);
    m_server->release();

    // The first installs what it downloaded and verified.
    QLabel *firstStatus = first->findChild<QLabel *>("statusLabel");
    QTRY_COMPARE_WITH_TIMEOUT(firstStatus->text(), QStringLiteral("状态：版本更新完成"), 20000);
    QCOMPARE(m_root.read("version.ini"), QByteArray("Client version: 1.0.0.4\nExterior version: 1.0.0.4\n"));
    QVERIFY(QFileInfo(m_root.root() + "/1.0.0.4/zarn").isExecutable());
    QCOMPARE(m_root.strayEntries(), (QStringList{"1.0.0.4", "version_old.ini"}));
    first.reset();
    // Its lock ended with its installation.
    UpdateLock lock;
    QCOMPARE(int(lock.take(m_root.root())), int(UpdateLock::Taken));
}

void TestUpdateDialog::refusedPackages_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    QTest::newRow("signed by another key") << "other key" << "状态：更新包无法验证，未安装";
    QTest::newRow("digest of another package") << "digest" << "状态：更新包无法验证，未安装";
    QTest::newRow("package changed on the way") << "tampered" << "状态：更新包无法验证，未安装";
    QTest::newRow("zip-slip entry, signed") << "slip" << "状态：解压失败";
    QTest::newRow("symlink entry, signed") << "symlink" << "状态：解压失败";
    QTest::newRow("not a zip, signed") << "html" << "状态：解压失败";
}

void TestUpdateDialog::refusedPackages()
{
    QFETCH(QString, kind);
    QFETCH(QString, text);
    QTemporaryDir dir;
    QList<ZipEntrySpec> entries = packageEntries("zarn-1.0.0.4", "1.0.0.4");
    if (kind == "slip")
        entries.append(ZipEntrySpec{"zarn-1.0.0.4/../../escaped", "x"});
    if (kind == "symlink")
        entries.append(ZipEntrySpec{"zarn-1.0.0.4/1.0.0.4/lib", "/etc", S_IFLNK | 0777});
    QVERIFY(writeZip(dir.path() + "/p.zip", entries));
    QFile file(dir.path() + "/p.zip");
    QVERIFY(file.open(QIODevice::ReadOnly));
    QByteArray package = kind == "html" ? QByteArray("<html>moved</html>") : file.readAll();
    QString sha = SigningKey::sha256Hex(package);
    QString sig = m_key.signDigestOf(package);
    if (kind == "other key")
        sig = m_otherKey.signDigestOf(package);
    if (kind == "digest")
        sha = SigningKey::sha256Hex("another package");
    if (kind == "tampered")
        package[package.size() / 2] = char(package[package.size() / 2] ^ 1);
    {
        QMutexLocker lock(&m_routesMutex);
        m_routes["/zarn-1.0.0.4.zip"].body = package;
    }
    MsgBoxAnswerer answerer(QDialog::Accepted);
    makeDialog("/zarn-1.0.0.4.zip", sha, sig);
    QTest::mouseClick(button("download_btn"), Qt::LeftButton);
    QVERIFY(waitStatus(text));
    QVERIFY(!m_dialog->isBusy());
    QVERIFY(button("download_btn")->isEnabled());
    if (text == QStringLiteral("状态：更新包无法验证，未安装")) {
        // Refused once the whole package was fetched: the bar stays where the transfer took it.
        QVERIFY(!bar()->isHidden());
        QCOMPARE(bar()->value(), 50);
    }
    QCOMPARE(m_started.size(), 0);
    QCOMPARE(m_root.read("version.ini"), QByteArray("Client version: 1.0.0.3\n"));
    QCOMPARE(m_root.strayEntries(), QStringList());
    QVERIFY(!QFileInfo::exists(QDir::cleanPath(m_root.root() + "/../escaped")));
}

void TestUpdateDialog::failedTransfers_data()
{
    QTest::addColumn<int>("httpStatus");
    QTest::addColumn<QByteArray>("location");
    QTest::addColumn<bool>("serverUp");
    QTest::addColumn<QStringList>("texts");  // the status texts from the request on
    const QStringList networkError{"状态：正在下载", "状态：下载错误", "状态：网络错误，下载失败"};
    QTest::newRow("404 page") << 404 << QByteArray() << true << networkError;
    // Not an error for the transfer: the reply is refused, never stored.
    QTest::newRow("redirect") << 302 << QByteArray("/elsewhere.zip") << true
                              << QStringList{"状态：正在下载", "状态：下载失败"};
    QTest::newRow("connection refused") << 200 << QByteArray() << false << networkError;
}

void TestUpdateDialog::failedTransfers()
{
    QFETCH(int, httpStatus);
    QFETCH(QByteArray, location);
    QFETCH(bool, serverUp);
    QFETCH(QStringList, texts);
    const QByteArray package(1000, 'p');
    {
        QMutexLocker lock(&m_routesMutex);
        UpdateServer::Response &r = m_routes["/zarn-1.0.0.4.zip"];
        r.status = httpStatus;
        r.body = httpStatus == 200 ? package : QByteArray("<html>error page</html>");
        if (!location.isEmpty())
            r.headers.append({"Location", m_server->url(QString::fromLatin1(location)).toLatin1()});
        m_routes["/elsewhere.zip"].body = package;
    }
    QString url = m_server->url("/zarn-1.0.0.4.zip");
    quint16 closedPort = 0;
    if (!serverUp) {
        UpdateServer gone([](const UpdateServer::Request &) { return UpdateServer::Response(); });
        closedPort = gone.port();
    }
    if (closedPort)
        url = QStringLiteral("http://127.0.0.1:%1/zarn-1.0.0.4.zip").arg(closedPort);
    const int before = m_server->requests().size();
    m_dialog.reset(new UpdateDialog(url, "1.0.0.4", "", SigningKey::sha256Hex(package), m_key.signDigestOf(package)));
    m_dialog->show();
    QTest::mouseClick(button("download_btn"), Qt::LeftButton);
    // The text the transfer's error leaves is replaced at once by the end of the transfer: read it
    // right after the window's own handler.
    QStringList seen{status()};
    auto *reply = m_dialog->findChild<QNetworkReply *>();
    QVERIFY(reply);
    connect(reply, &QNetworkReply::errorOccurred, this, [&] { seen << status(); });
    QTRY_VERIFY_WITH_TIMEOUT(!m_dialog->isBusy(), 10000);
    seen << status();
    QCOMPARE(seen, texts);
    QVERIFY(button("download_btn")->isEnabled());
    QCOMPARE(m_root.strayEntries(), QStringList());
    // The redirect's target is never fetched.
    for (const UpdateServer::Request &request : m_server->requests().mid(before))
        QCOMPARE(request.path, QByteArray("/zarn-1.0.0.4.zip"));
}

void TestUpdateDialog::packageFileOpenedFirst()
{
    // A folder where the package file goes: it cannot be opened, and nothing is requested.
    QVERIFY(QDir().mkpath(m_root.root() + "/zarn-1.0.0.4.zip"));
    const int before = m_server->requests().size();
    MsgBoxAnswerer answerer(QDialog::Accepted);
    makeDialog("/zarn-1.0.0.4.zip", SigningKey::sha256Hex("p"), m_key.signDigestOf("p"));
    QTest::mouseClick(button("download_btn"), Qt::LeftButton);
    QCOMPARE(answerer.boxes().size(), 1);
    QCOMPARE(answerer.boxes().first().text, QStringLiteral("无法打开文件进行写入"));
    QCOMPARE(status(), QStringLiteral("状态：下载失败"));
    QVERIFY(bar()->isHidden());
    QVERIFY(button("download_btn")->isEnabled());
    QTest::qWait(50);
    QCOMPARE(m_server->requests().size(), before);
}

void TestUpdateDialog::unsignedOfferNotDownloaded()
{
    const int before = m_server->requests().size();
    MsgBoxAnswerer answerer(QDialog::Accepted);
    // An offer without a signature, and one whose URL would name a path out of the root.
    makeDialog("/zarn-1.0.0.4.zip", SigningKey::sha256Hex("p"), QString());
    QTest::mouseClick(button("download_btn"), Qt::LeftButton);
    QCOMPARE(status(), QStringLiteral("状态：更新包无法验证，未安装"));
    // Nothing was fetched: no bar at 0% beside the refusal.
    QVERIFY(bar()->isHidden());
    m_dialog.reset(new UpdateDialog(m_server->url("/x/.."), "1.0.0.4", "", "ab", "cd"));
    QTest::mouseClick(button("download_btn"), Qt::LeftButton);
    QCOMPARE(answerer.boxes().size(), 1);
    QVERIFY(answerer.boxes().first().text.startsWith(QStringLiteral("无效的URL")));
    QTest::qWait(50);
    QCOMPARE(m_server->requests().size(), before);
    QCOMPARE(m_root.strayEntries(), QStringList());
}


// The about box's offers go to one updater. While it downloads (hidden or not), a new offer shows and
// raises it and leaves its package alone; once idle, it takes the next offer.
void TestUpdateDialog::oneUpdaterTakesTheOffers()
{
    const QByteArray package(400000, 'x');
    serveHeldPackage(package);
    QPointer<UpdateDialog> updater = UpdateDialog::offer(m_server->url("/zarn-1.0.0.4.zip"), "1.0.0.4", "four",
                                                         SigningKey::sha256Hex(package), m_key.signDigestOf(package));
    QVERIFY(updater);
    QCOMPARE(UpdateDialog::instance(), updater.data());
    QVERIFY(updater->isVisible());
    QTest::mouseClick(updater->findChild<QToolButton *>("download_btn"), Qt::LeftButton);
    QVERIFY(m_server->waitHeld(10000));
    QVERIFY(updater->isBusy());
    // Closed by its title bar while it downloads: hidden, still at work.
    QTest::mouseClick(updater->findChild<QToolButton *>("close_btn"), Qt::LeftButton);
    QVERIFY(!updater->isVisible());
    QVERIFY(updater->isBusy());

    QCOMPARE(UpdateDialog::offer(m_server->url("/zarn-1.0.0.5.zip"), "1.0.0.5", "five", "ab", "cd"), updater.data());
    QVERIFY(updater->isVisible());
    QCOMPARE(updater->findChild<QLabel *>("version_lbl")->text(), QStringLiteral("1.0.0.4"));
    QVERIFY(updater->isBusy());
    int updaters = 0;
    for (QWidget *w : QApplication::topLevelWidgets())
        updaters += qobject_cast<UpdateDialog *>(w) != nullptr;
    QCOMPARE(updaters, 1);

    QTest::mouseClick(updater->findChild<QToolButton *>("stop_btn"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(updater->findChild<QLabel *>("statusLabel")->text(), QStringLiteral("状态：已取消"), 10000);
    QVERIFY(!updater->isBusy());
    QCOMPARE(UpdateDialog::offer(m_server->url("/zarn-1.0.0.5.zip"), "1.0.0.5", "five", "ab", "cd"), updater.data());
    QCOMPARE(updater->findChild<QLabel *>("version_lbl")->text(), QStringLiteral("1.0.0.5"));
    QCOMPARE(updater->findChild<QTextEdit *>("version_text")->toPlainText(), QStringLiteral("five"));
    QVERIFY(!updater->findChild<QLabel *>("statusLabel")->isVisible());
    delete updater.data();
    QVERIFY(!UpdateDialog::instance());
    QCOMPARE(m_root.strayEntries(), QStringList());
}

namespace {

QString ownerOf(const QString &path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return QStringLiteral("<missing>");
    return QStringLiteral("%1:%2").arg(info.st_uid).arg(info.st_gid);
}

void chownTree(const QString &root, uid_t uid, gid_t gid)
{
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    QStringList paths{root};
    while (it.hasNext())
        paths << it.next();
    for (const QString &path : paths)
        ::lchown(QFile::encodeName(path).constData(), uid, gid);
}

} // namespace

// The client run as root in an operator's installation root (sudo, or the launcher's fallback), started
// from a folder of root's: the package it downloads, and everything the update makes or replaces, are
// the operator's.
void TestUpdateDialog::rootRunKeepsTheOperatorsFiles()
{
    if (::geteuid() != 0)
        QSKIP("needs root");
    const QByteArray package = packageBytes(2, 300000);
    QVERIFY(!package.isEmpty());
    serveHeldPackage(package);
    chownTree(m_root.root(), 4242, 4243);
    const QString cwd = QDir::currentPath();
    QVERIFY(QDir::setCurrent(QDir::rootPath()));
    MsgBoxAnswerer answerer(QDialog::Rejected);
    makeDialog("/zarn-1.0.0.4.zip", SigningKey::sha256Hex(package), m_key.signDigestOf(package));
    QTest::mouseClick(button("download_btn"), Qt::LeftButton);
    const bool held = m_server->waitHeld(10000);
    QStringList owners{".update.lock " + ownerOf(m_root.root() + "/.update.lock")};
    for (const QString &name : m_root.strayEntries())
        owners << name + " " + ownerOf(m_root.root() + "/" + name);
    m_server->release();
    const bool installed = waitStatus(QStringLiteral("状态：版本更新完成"), 20000);
    for (const char *name : {"version.ini", "version_old.ini", "launcher", "1.0.0.4", "1.0.0.4/zarn"})
        owners << QString(name) + " " + ownerOf(m_root.root() + "/" + name);
    QDir::setCurrent(cwd);
    chownTree(m_root.root(), 0, 0);
    QVERIFY(held);
    QVERIFY(installed);
    // The lock and the package's part file while it downloads, then the installed files.
    QCOMPARE(owners.filter(QRegularExpression("^\\.zarn-1\\.0\\.0\\.4\\.zip\\..*\\.tmp 4242:4243$")).size(), 1);
    QVERIFY(owners.contains(".update.lock 4242:4243"));
    QCOMPARE(owners.filter(QRegularExpression(" (?!4242:4243$)")), QStringList());
}

// A journal whose files could not all be put back is not installed over: the updater says why, downloads
// nothing and leaves the journal and the root's lock as it found them.
void TestUpdateDialog::unfinishedRepairRefusesTheUpdate()
{
    const QByteArray package = serveLauncherPackage();
    QVERIFY(!package.isEmpty());
    QTemporaryDir outside;
    QFile kept(outside.path() + "/.a.so.kept-1-1");
    QVERIFY(kept.open(QIODevice::WriteOnly));
    kept.close();
    QVERIFY(QFile::link(outside.path(), m_root.root() + "/lib"));
    const QByteArray journal = "version\t1.0.0.9\nprevious\t1.0.0.3\npackage\tzarn-1.0.0.9.zip\n"
                               "file\tlib/a.so\tlib/.a.so.kept-1-1\n";
    {
        QFile file(m_root.root() + "/.install-journal");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(journal);
    }
    MsgBoxAnswerer answerer(QDialog::Accepted);
    makeDialog("/pkg/zarn-1.0.0.4.zip", SigningKey::sha256Hex(package), m_key.signDigestOf(package));
    const int requests = m_server->requests().size();
    QTest::mouseClick(button("download_btn"), Qt::LeftButton);
    QCOMPARE(status(), QStringLiteral("状态：上次中断的更新未能复原"));
    QVERIFY(bar()->isHidden());
    QCOMPARE(answerer.boxes().size(), 1);
    // The box names what stayed and where the log is.
    const QString told = answerer.boxes().first().text;
    QVERIFY2(told.contains(m_root.root() + "/lib/a.so") && told.contains(QDir::currentPath() + "/log"), qPrintable(told));
    QVERIFY(button("download_btn")->isEnabled());
    QVERIFY(!m_dialog->isBusy());
    QCOMPARE(m_server->requests().size(), requests);
    QCOMPARE(m_root.read(".install-journal"), journal);
    QVERIFY(QFileInfo::exists(outside.path() + "/.a.so.kept-1-1"));
    QCOMPARE(m_root.read("version.ini"), QByteArray("Client version: 1.0.0.3\n"));
    UpdateLock lock;
    QCOMPARE(int(lock.take(m_root.root())), int(UpdateLock::Taken));
}

// A crash once the verified package has its name (before the unpack) or once it is unpacked (before the
// installation changes anything) leaves a root that the next start's repair brings back to the
// installed state: the package and its folder are named in a journal by then. Each moment is seen on a
// copy of the root taken there.
void TestUpdateDialog::crashBeforeTheInstallationIsPutRight()
{
    const QByteArray package = serveLauncherPackage();
    QVERIFY(!package.isEmpty());
    MsgBoxAnswerer answerer(QDialog::Rejected);
    const auto copyRoot = [this](const QString &to) {
        return QProcess::execute("cp", {"-a", m_root.root() + "/.", to}) == 0;
    };
    QTemporaryDir atName, atInstall;
    bool namedCopied = false, unpackedCopied = false;
    // The order in which names arrive in the root: the journal must be there before the package.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    QVERIFY(watch >= 0);
    QVERIFY(::inotify_add_watch(watch, QFile::encodeName(m_root.root()).constData(), IN_MOVED_TO) >= 0);
    makeDialog("/pkg/zarn-1.0.0.4.zip", SigningKey::sha256Hex(package), m_key.signDigestOf(package));
    connect(m_dialog.get(), &UpdateDialog::startUnzip, this, [&] { namedCopied = copyRoot(atName.path()); },
            Qt::DirectConnection);
    // The installation's first step (the download's journal is written through the same hook).
    VersionInstaller::setFileStepHook([&](const char *, const QString &) {
        if (!unpackedCopied && status() == QStringLiteral("状态：更新文件"))
            unpackedCopied = copyRoot(atInstall.path());
    });
    QTest::mouseClick(button("download_btn"), Qt::LeftButton);
    const bool installed = waitStatus(QStringLiteral("状态：版本更新完成"), 20000);
    VersionInstaller::setFileStepHook(nullptr);
    QVERIFY(installed);
    QVERIFY(namedCopied && unpackedCopied);
    QStringList arrived;
    alignas(inotify_event) char events[16384];
    ssize_t n;
    while ((n = ::read(watch, events, sizeof events)) > 0)
        for (char *p = events; p < events + n; p += sizeof(inotify_event) + reinterpret_cast<inotify_event *>(p)->len)
            arrived << QString::fromLocal8Bit(reinterpret_cast<inotify_event *>(p)->name);
    ::close(watch);
    QVERIFY2(arrived.contains("zarn-1.0.0.4.zip"), qPrintable(arrived.join(' ')));
    QVERIFY2(arrived.indexOf(".install-journal") >= 0
                 && arrived.indexOf(".install-journal") < arrived.indexOf("zarn-1.0.0.4.zip"),
             qPrintable(arrived.join(' ')));

    for (const QString &copy : {atName.path(), atInstall.path()}) {
        QVERIFY(QFileInfo(copy + "/zarn-1.0.0.4.zip").isFile());
        QCOMPARE(QFileInfo(copy + "/zarn-1.0.0.4").isDir(), copy == atInstall.path());
        QCOMPARE(int(VersionInstaller::recover(copy)), int(VersionInstaller::RolledBack));
        QStringList stray = QDir(copy).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        for (const char *known : {"lang.ini", "localconf.ini", "launcher", "version.ini", "1.0.0.1", "1.0.0.2",
                                  "1.0.0.3", ".update.lock"})
            stray.removeAll(QString(known));
        QCOMPARE(stray, QStringList());
        QFile ini(copy + "/version.ini");
        QVERIFY(ini.open(QIODevice::ReadOnly));
        QCOMPARE(ini.readAll(), QByteArray("Client version: 1.0.0.3\n"));
    }
}

// The lock holds from the download's journal to the end of the installation. It is tried at every file
// step of a whole download, unpack and installation (the unpacker's on its worker thread): from the
// journal's first write on, every try finds it busy. A second updater started on the GUI thread while
// the installation writes its journal is told an update is running and touches nothing.
void TestUpdateDialog::secondUpdaterRefusedDuringInstallation()
{
    const QByteArray package = serveLauncherPackage();
    QVERIFY(!package.isEmpty());
    MsgBoxAnswerer answerer(QDialog::Rejected);
    const QString sha = SigningKey::sha256Hex(package), sig = m_key.signDigestOf(package);
    makeDialog("/pkg/zarn-1.0.0.4.zip", sha, sig);
    struct Try
    {
        QString step;
        bool onGuiThread;
        UpdateLock::Outcome lock;
    };
    QMutex triesMutex;
    QList<Try> tries;
    std::unique_ptr<UpdateDialog> second;
    QString secondStatus;
    int requests = -1, journalWrites = 0;
    const QString journal = m_root.root() + "/.install-journal";
    VersionInstaller::setFileStepHook([&](const char *operation, const QString &path) {
        const bool onGuiThread = QThread::currentThread() == qApp->thread();
        UpdateLock lock;
        const UpdateLock::Outcome outcome = lock.take(m_root.root());
        lock.release();
        {
            QMutexLocker locked(&triesMutex);
            tries.append({QString::fromLatin1(operation) + " " + path, onGuiThread, outcome});
        }
        // The installation's own journal (the download wrote the first one).
        if (!onGuiThread || path != journal || QByteArray(operation) != "write" || ++journalWrites != 2)
            return;
        requests = m_server->requests().size();
        second.reset(new UpdateDialog(m_server->url("/pkg/zarn-1.0.0.4.zip"), "1.0.0.4", "", sha, sig));
        QTest::mouseClick(second->findChild<QToolButton *>("download_btn"), Qt::LeftButton);
        secondStatus = second->findChild<QLabel *>("statusLabel")->text();
    });
    QTest::mouseClick(button("download_btn"), Qt::LeftButton);
    const bool done = waitStatus(QStringLiteral("状态：版本更新完成"), 20000) || waitStatus(QStringLiteral("状态：版本更新失败"), 100);
    VersionInstaller::setFileStepHook(nullptr);
    QVERIFY(done);

    QMutexLocker locked(&triesMutex);
    int from = -1;
    for (int i = 0; i < tries.size() && from < 0; ++i)
        if (tries[i].step == "write " + journal)
            from = i;
    QVERIFY2(from >= 0, "the download wrote no journal");
    QStringList free;
    int onWorker = 0, installing = 0;
    for (int i = from; i < tries.size(); ++i) {
        if (tries[i].lock != UpdateLock::Busy)
            free << tries[i].step;
        onWorker += !tries[i].onGuiThread;
        installing += tries[i].onGuiThread && i > from;
    }
    QVERIFY2(free.isEmpty(), qPrintable("the lock was free at: " + free.join(", ")));
    // The whole run was tried: the unpack's steps and the installation's, after the download's journal.
    QVERIFY(onWorker > 0);
    QVERIFY2(installing >= 5, qPrintable(QString::number(installing)));
    QCOMPARE(journalWrites, 2);

    QVERIFY(second);
    QCOMPARE(secondStatus, QStringLiteral("状态：已有更新正在进行"));
    QCOMPARE(m_server->requests().size(), requests);
    QVERIFY(!second->isBusy());
    // The first ran to its end, untouched, and let the lock go.
    QCOMPARE(status(), QStringLiteral("状态：版本更新完成"));
    QCOMPARE(m_root.read("version.ini"), QByteArray("Client version: 1.0.0.4\nExterior version: 1.0.0.4\n"));
    QCOMPARE(m_root.read("launcher"), QByteArray("#!/bin/sh\n#new\n"));
    QCOMPARE(m_root.strayEntries(), (QStringList{"1.0.0.4", "version_old.ini"}));
    UpdateLock after;
    QCOMPARE(int(after.take(m_root.root())), int(UpdateLock::Taken));
}

// The updater kept across a language switch speaks the new language: its title, buttons and status line,
// the one with figures included; the offer's own texts stay as the server gave them. Back again the same.
void TestUpdateDialog::retranslatedAfterALanguageSwitch()
{
    const QByteArray package(400000, 'x');
    serveHeldPackage(package);
    makeDialog("/zarn-1.0.0.4.zip", SigningKey::sha256Hex(package), m_key.signDigestOf(package));
    QTest::mouseClick(button("download_btn"), Qt::LeftButton);
    QVERIFY(m_server->waitHeld(10000));
    QTRY_VERIFY_WITH_TIMEOUT(status().contains(" / 400000 "), 10000);
    const auto title = [this] { return m_dialog->findChild<QLabel *>("title_lbl")->text(); };
    // The window's own title (a task list shows it) is its title strip's, in either language.
    QCOMPARE(m_dialog->windowTitle(), QStringLiteral("版本更新"));

    QTranslator english;
    QVERIFY(english.load(qEnvironmentVariable("ZARN_BIN_DIR") + "/lang_En.qm"));
    QCoreApplication::installTranslator(&english);
    QTRY_COMPARE(title(), QStringLiteral("Version update"));
    QTRY_COMPARE(m_dialog->windowTitle(), QStringLiteral("Version update"));
    QCOMPARE(button("download_btn")->text(), QStringLiteral("Download"));
    QCOMPARE(button("stop_btn")->text(), QStringLiteral("Cancel"));
    QVERIFY2(QRegularExpression("^Status: downloaded [1-9]\\d* / 400000 bytes$").match(status()).hasMatch(),
             qPrintable(status()));
    QCOMPARE(m_dialog->findChild<QLabel *>("version_lbl")->text(), QStringLiteral("1.0.0.4"));
    QCOMPARE(m_dialog->findChild<QTextEdit *>("version_text")->toPlainText(),
             QStringLiteral("Faster topology.\n<b>not bold</b>"));
    QVERIFY(saveArtifact(m_dialog.get(), "UpdateDialog-en"));

    QTest::mouseClick(button("stop_btn"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Status: cancelled"), 10000);
    QCOMPARE(button("stop_btn")->text(), QStringLiteral("Close"));
    QCoreApplication::removeTranslator(&english);
    QTRY_COMPARE(title(), QStringLiteral("版本更新"));
    QTRY_COMPARE(m_dialog->windowTitle(), QStringLiteral("版本更新"));
    QCOMPARE(status(), QStringLiteral("状态：已取消"));
    QCOMPARE(button("download_btn")->text(), QStringLiteral("下载"));
    QCOMPARE(button("stop_btn")->text(), QStringLiteral("关闭"));
}

// At start, a repair that could not finish is told in a box before the window: it names what stayed
// and the log's folder, in the operator's language.
void TestUpdateDialog::unfinishedRepairToldAtStart()
{
    MsgBoxAnswerer answerer(QDialog::Accepted);
    const QStringList left{m_root.root() + "/.install-journal"};
    UpdateDialog::reportUnfinishedRepair(left);
    QCOMPARE(answerer.boxes().size(), 1);
    QCOMPARE(answerer.boxes().first().type, 2);
    const QString told = answerer.boxes().first().text;
    QVERIFY2(told.contains(left.first() + "。") && told.contains(QDir::currentPath() + "/log"), qPrintable(told));
    {
        CMsgBox shown(2, answerer.boxes().first().title, told);
        shown.show();
        QVERIFY(saveArtifact(&shown, "UpdateRepairBox"));
    }

    QTranslator english;
    QVERIFY(english.load(qEnvironmentVariable("ZARN_BIN_DIR") + "/lang_En.qm"));
    QCoreApplication::installTranslator(&english);
    UpdateDialog::reportUnfinishedRepair(left);
    {
        CMsgBox shown(2, answerer.boxes().last().title, answerer.boxes().last().text);
        shown.show();
        QVERIFY(saveArtifact(&shown, "UpdateRepairBox-en"));
    }
    QCoreApplication::removeTranslator(&english);
    QCOMPARE(answerer.boxes().size(), 2);
    QCOMPARE(answerer.boxes().last().title, QStringLiteral("Warning"));
    QVERIFY2(answerer.boxes().last().text.startsWith("An interrupted update could not be put right: " + left.first() + ". ")
                 && answerer.boxes().last().text.contains("the log folder " + QDir::currentPath() + "/log"),
             qPrintable(answerer.boxes().last().text));
}

void TestUpdateDialog::quitStopsTheUpdate_data()
{
    QTest::addColumn<bool>("duringUnpack");
    QTest::newRow("download") << false;
    QTest::newRow("unpack") << true;
}

// The client quits while the updater downloads or unpacks: the updater goes with the event loop, its
// transfer or unpack stops, its files are removed, nothing is installed and the root's lock is free.
void TestUpdateDialog::quitStopsTheUpdate()
{
    QFETCH(bool, duringUnpack);
    const QByteArray package = duringUnpack ? packageBytes(12, 4 << 20) : packageBytes(2, 300000);
    QVERIFY(!package.isEmpty());
    {
        QMutexLocker lock(&m_routesMutex);
        UpdateServer::Response &r = m_routes["/zarn-1.0.0.4.zip"];
        r.body = package;
        if (!duringUnpack)
            r.holdAt = package.size() / 2;
    }
    MsgBoxAnswerer answerer(QDialog::Accepted);
    QPointer<UpdateDialog> updater = UpdateDialog::offer(m_server->url("/zarn-1.0.0.4.zip"), "1.0.0.4", "",
                                                         SigningKey::sha256Hex(package), m_key.signDigestOf(package));
    QVERIFY(updater);
    bool quitAsked = false;
    if (duringUnpack) {
        connect(updater.data(), &UpdateDialog::startUnzip, qApp, [&] {
            quitAsked = true;
            QCoreApplication::quit();
        });
    } else {
        connect(updater->findChild<QProgressBar *>("progressBar"), &QProgressBar::valueChanged, qApp, [&](int value) {
            if (value > 0 && !quitAsked) {
                quitAsked = true;
                QCoreApplication::quit();
            }
        });
    }
    QTimer::singleShot(0, updater.data(), [&] { QTest::mouseClick(updater->findChild<QToolButton *>("download_btn"), Qt::LeftButton); });
    QTimer guard;
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, qApp, &QCoreApplication::quit);
    guard.start(20000);
    QCoreApplication::exec();
    guard.stop();
    m_server->release();
    QVERIFY(quitAsked);
    QVERIFY(!updater);
    QVERIFY(!UpdateDialog::instance());
    QCOMPARE(m_started.size(), 0);
    QCOMPARE(m_root.read("version.ini"), QByteArray("Client version: 1.0.0.3\n"));
    QCOMPARE(m_root.strayEntries(), QStringList());
    UpdateLock lock;
    QCOMPARE(int(lock.take(m_root.root())), int(UpdateLock::Taken));
}

QTEST_MAIN(TestUpdateDialog)
#include "tst_updatedialog.moc"
