// The about box: logo and copyright by brand, the update query's outcome in its label, and the
// hand-over to the updater window.
#include "update/updateserver.h"
#include "support/scopedenglish.h"
#include "support/artifact.h"
#include "updaterootfixture.h"

#include "app/aboutdlg.h"
#include "app/updatedialog.h"
#include "core/clientfiles.h"
#include "common/waiting.h"
#include "support/msgboxanswerer.h"

#include <QApplication>
#include <QLabel>
#include <QScopeGuard>
#include <QStyle>
#include <QTranslator>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <curl/curl.h>

#include <memory>

void zarnInitResources();

// QtTest runs these private slots in the order they are declared, so networkError, which destroys
// the one update server every case shares, has to stay last; init runs before each case and resets
// what the server answers.
class TestAboutDlg : public QObject
{
    Q_OBJECT
private slots:
    // Starts the shared update server and the installation root once for all cases; each case only
    // changes the reply fields under m_mutex.
    void initTestCase();
    void cleanupTestCase();
    void init();
    void copyrightAndLogo_data();
    void copyrightAndLogo();
    void replyShownInLabel_data();
    void replyShownInLabel();
    void updateButtonOpensUpdater();
    void updateButtonAsksAgain();
    void updateLeftToTheAdministrator_data();
    void updateLeftToTheAdministrator();
    void failedCheckSaysSo_data();
    void failedCheckSaysSo();
    void slowHostKeepsWindowsResponsive();
    void spinnerLeavesTheTextsFree_data();
    void spinnerLeavesTheTextsFree();
    void queryWithoutExteriorVersion();
    // Last: it takes the update server away.
    void networkError();

private:
    std::unique_ptr<CAboutDlg> makeDialog(const QString &brand = "NonBrand", const QString &logo = QString(),
                                          const QString &copyright = QString())
    {
        return std::make_unique<CAboutDlg>("关于", "轻管理交换机管理软件", "1.0.0.3", brand, logo, copyright);
    }
    // The named label must exist: findChild gives null otherwise, and the text is read from it
    // without a check.
    QString labelText(CAboutDlg &dialog, const char *name)
    {
        return dialog.findChild<QLabel *>(name)->text();
    }
    // Until the box's update check has ended: its overlay is gone and the label shows the answer.
    static bool checked(CAboutDlg &dialog)
    {
        // Polls for at most 15000 ms and returns false on timeout, so callers wrap it in QVERIFY.
        // Both conditions are required: the label already holds the waiting text while the overlay
        // is still shown, so the label alone does not mean the query has ended.
        return QTest::qWaitFor(
            [&] {
                for (CWaiting *overlay : dialog.findChildren<CWaiting *>())
                    if (overlay->isVisible())
                        return false;
                return dialog.findChild<QLabel *>("update_lbl")->isVisible();
            },
            15000);
    }

    // The fixture's root holds the client's version folders and version.ini;
    // queryWithoutExteriorVersion rewrites one and then resets it.
    UpdateRootFixture m_root;
    // Owned here so networkError can destroy it with reset(); the handler captures this and reads
    // the fields below.
    std::unique_ptr<UpdateServer> m_server;
    // Guards m_reply, m_status and m_holdAt, which the server's handler reads under the same lock.
    QMutex m_mutex;
    QByteArray m_reply;
    int m_status = 200;
    // -1 makes the server answer at once; the slow cases set 0, wait for waitHeld(0), and later
    // call release().
    qint64 m_holdAt = -1;
};

void TestAboutDlg::initTestCase()
{
    zarnInitResources();
    // Paired with curl_global_cleanup in cleanupTestCase; it runs before the first dialog, and so
    // before any query is sent.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    // Each request is answered with a copy of the current fields, taken under the lock, so a
    // case's change applies to the next request.
    m_server.reset(new UpdateServer([this](const UpdateServer::Request &) {
        QMutexLocker lock(&m_mutex);
        UpdateServer::Response r;
        r.contentType = "application/xml";
        r.body = m_reply;
        r.status = m_status;
        r.holdAt = m_holdAt;
        return r;
    }));
    // Points the installation root at this server's host, so the dialogs' update queries reach it.
    m_root.create(m_server->host(), "");
}

void TestAboutDlg::cleanupTestCase()
{
    curl_global_cleanup();
}

void TestAboutDlg::init()
{
    QMutexLocker lock(&m_mutex);
    // The default is a well-formed "nothing newer" answer with status 200 and no hold, so each
    // case starts with a server that replies at once.
    m_reply = "<root><uf>false</uf></root>";
    m_status = 200;
    m_holdAt = -1;
}

void TestAboutDlg::copyrightAndLogo_data()
{
    QTest::addColumn<QString>("brand");
    QTest::addColumn<QString>("copyright");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QString>("text");
    QTest::newRow("Brevoni, none configured") << "Brevoni" << "" << true << "版权所有 © 2024 Brevoni 保留所有权利。";
    QTest::newRow("KOLVANE, empty hides") << "KOLVANE" << "" << false << "";
    QTest::newRow("other brand shows its own") << "Acme" << "© Acme <b>2026</b>" << true << "© Acme <b>2026</b>";
    QTest::newRow("NonBrand keeps the form's") << "NonBrand" << "© someone" << true
                                               << "版权所有 © 2023 Brevoni 保留所有权利。";
}

void TestAboutDlg::copyrightAndLogo()
{
    QFETCH(QString, brand);
    QFETCH(QString, copyright);
    QFETCH(bool, shown);
    QFETCH(QString, text);
    // The logo path does not exist, so the check below shows that the built-in image is used
    // instead.
    auto dialog = makeDialog(brand, "/no/such/logo.png", copyright);
    dialog->show();
    QLabel *label = dialog->findChild<QLabel *>("copyright_lbl");
    QCOMPARE(label->isVisible(), shown);
    if (shown) {
        QCOMPARE(label->text(), text);
        // Plain text, so the third row's tags appear as characters rather than as bold.
        QCOMPARE(label->textFormat(), Qt::PlainText);
    } else {
        QCOMPARE(dialog->findChild<QWidget *>("btn_widget")->height(), 40);
    }
    // A logo that does not load falls back to the built-in one.
    QVERIFY(!dialog->findChild<QLabel *>("img_lbl")->pixmap(Qt::ReturnByValue).isNull());
    QCOMPARE(labelText(*dialog, "version_lbl"), QStringLiteral("  版本: 1.0.0.3"));
    QCOMPARE(labelText(*dialog, "title_lbl"), QStringLiteral("关于"));
}

void TestAboutDlg::replyShownInLabel_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("hasUpdate");
    QTest::addColumn<QString>("text");
    // Only uf true together with an item counts as an offer. uf false with an item is "none",
    // while a truncated document, a root without uf, or an offer cut short inside its item all
    // read as a failed check.
    QTest::newRow("offered") << QByteArray("<root><uf>true</uf><item><ev>1.0.0.4</ev></item></root>") << true
                             << "  发现新版本:1.0.0.4";
    QTest::newRow("none, with an item") << QByteArray("<root><uf>false</uf><item><ev>1.0.0.4</ev></item></root>")
                                        << false << "  无可用更新";
    QTest::newRow("truncated") << QByteArray("<root><uf>tr") << false << "  检查更新失败";
    QTest::newRow("no answer in it") << QByteArray("<root><item><ev>1.0.0.4</ev></item></root>") << false
                                     << "  检查更新失败";
    QTest::newRow("offer cut short") << QByteArray("<root><uf>true</uf><item><ev>1.0.0.4</ev><url>http://x/")
                                     << false << "  检查更新失败";
}

void TestAboutDlg::replyShownInLabel()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, hasUpdate);
    QFETCH(QString, text);
    {
        QMutexLocker lock(&m_mutex);
        m_reply = reply;
    }
    // The server keeps every request across cases, so the count is taken first; showing the dialog
    // must add exactly one.
    const int before = m_server->requests().size();
    auto dialog = makeDialog();
    dialog->show();
    QVERIFY(checked(*dialog));
    QCOMPARE(m_server->requests().size(), before + 1);
    // The version shown to the operator, not the folder's name.
    QCOMPARE(m_server->requests().last().body.contains("<ev>V1.0.0.3</ev>"), true);
    QCOMPARE(dialog->hasUpdate(), hasUpdate);
    QCOMPARE(labelText(*dialog, "update_lbl"), text);
    QVERIFY(dialog->findChild<QLabel *>("update_lbl")->isVisible());
}

void TestAboutDlg::updateButtonOpensUpdater()
{
    {
        QMutexLocker lock(&m_mutex);
        // A complete offer; the updater is only expected to show its version and notes.
        m_reply = "<root><uf>true</uf><item><ev>1.0.0.4</ev><url>http://127.0.0.1:9/zarn-1.0.0.4.zip</url>"
                  "<vd>What is new</vd><sha256>00</sha256><sig>AA==</sig></item></root>";
    }
    auto dialog = makeDialog();
    dialog->show();
    QVERIFY(checked(*dialog));
    QVERIFY(saveArtifact(dialog.get(), "CAboutDlg"));
    // Clicking hands over to the updater, which exists as a single instance, and hides the about
    // box.
    QTest::mouseClick(dialog->findChild<QToolButton *>("update_btn"), Qt::LeftButton);
    QVERIFY(!dialog->isVisible());
    UpdateDialog *updater = UpdateDialog::instance();
    QVERIFY(updater);
    QVERIFY(updater->isVisible());
    QCOMPARE(updater->findChild<QLabel *>("version_lbl")->text(), QStringLiteral("1.0.0.4"));
    QCOMPARE(updater->findChild<QTextEdit *>("version_text")->toPlainText(), QStringLiteral("What is new"));
    // Deleted here so that later cases, such as updateLeftToTheAdministrator, find
    // UpdateDialog::instance() null.
    delete updater;
}

void TestAboutDlg::updateLeftToTheAdministrator_data()
{
    QTest::addColumn<bool>("english");
    QTest::newRow("Chinese") << false;
    QTest::newRow("English") << true;
}

// An account that does not own the installation root hears that a newer version exists and that an
// administrator installs it; no updater opens and no package is asked for.
void TestAboutDlg::updateLeftToTheAdministrator()
{
    QFETCH(bool, english);
    // ok() is checked because the rest compares texts in the chosen language.
    const ScopedEnglish language(english);
    QVERIFY(language.ok());
    clientfiles::Choice notOwner;
    notOwner.ownsRoot = false;
    notOwner.folder = m_root.root() + "/not-used";
    clientfiles::setCurrent(notOwner);
    // A failing QVERIFY returns from the case; the guard still restores the default Choice, so
    // later cases own the root again.
    const auto restore = qScopeGuard([] { clientfiles::setCurrent(clientfiles::Choice()); });
    const QString package = m_server->url("/zarn-1.0.0.4.zip");
    {
        QMutexLocker lock(&m_mutex);
        m_reply = "<root><uf>true</uf><item><ev>1.0.0.4</ev><url>" + package.toUtf8()
                  + "</url><vd>What is new</vd><sha256>00</sha256><sig>AA==</sig></item></root>";
    }
    // Made before the dialog, so the one box that follows the click is answered and recorded.
    MsgBoxAnswerer answerer(QDialog::Accepted);
    auto dialog = makeDialog();
    dialog->show();
    QVERIFY(checked(*dialog));
    QVERIFY(labelText(*dialog, "update_lbl").endsWith(QStringLiteral("1.0.0.4")));
    QTest::mouseClick(dialog->findChild<QToolButton *>("update_btn"), Qt::LeftButton);
    QTRY_COMPARE(answerer.boxes().size(), 1);
    QCOMPARE(answerer.boxes().first().text, english ? QStringLiteral("An administrator installs updates of this installation.")
                                                    : QStringLiteral("此安装由管理员更新。"));
    QVERIFY(!UpdateDialog::instance());
    // Gives a download request time to arrive, if one were made, before the requests are searched
    // for the package.
    QTest::qWait(300);
    for (const UpdateServer::Request &request : m_server->requests())
        QVERIFY2(!request.path.contains("zarn-1.0.0.4.zip"), request.path.constData());
}

void TestAboutDlg::updateButtonAsksAgain()
{
    MsgBoxAnswerer answerer(QDialog::Accepted);
    // The dialog is never shown, so no query runs at show; the click itself sends the one request
    // counted below, and the default reply produces a box of type 2 with the no-update text.
    auto dialog = makeDialog();
    const int before = m_server->requests().size();
    QTest::mouseClick(dialog->findChild<QToolButton *>("update_btn"), Qt::LeftButton);
    QTRY_COMPARE(answerer.boxes().size(), 1);
    QCOMPARE(m_server->requests().size(), before + 1);
    QCOMPARE(answerer.boxes().first().type, 2);
    QCOMPARE(answerer.boxes().first().text, QStringLiteral("未检测到新版本!"));
}

// A check that learnt nothing says so, in the label and under the button; "nothing newer" is for a
// server that said so.
void TestAboutDlg::failedCheckSaysSo_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("boxText");
    const QString failed = "检查更新失败，无法确认是否有新版本!";
    // Status counts before body: a 500 carrying a valid "nothing newer" document is still a
    // failure, as are a 404, a non-XML body and an empty one.
    QTest::newRow("error page") << 500 << QByteArray("<root><uf>false</uf></root>") << failed;
    QTest::newRow("not found") << 404 << QByteArray("<html>Not Found</html>") << failed;
    QTest::newRow("not XML") << 200 << QByteArray("Service unavailable") << failed;
    QTest::newRow("empty") << 200 << QByteArray() << failed;
    QTest::newRow("nothing newer") << 200 << QByteArray("<root><uf>false</uf></root>") << "未检测到新版本!";
}

void TestAboutDlg::failedCheckSaysSo()
{
    QFETCH(int, status);
    QFETCH(QByteArray, reply);
    QFETCH(QString, boxText);
    {
        QMutexLocker lock(&m_mutex);
        m_reply = reply;
        m_status = status;
    }
    auto dialog = makeDialog();
    dialog->show();
    QVERIFY(checked(*dialog));
    // Only the last row expects the no-update texts; every other row expects the failure texts in
    // both the label and the box.
    const bool answered = boxText == QStringLiteral("未检测到新版本!");
    QCOMPARE(labelText(*dialog, "update_lbl"), answered ? QStringLiteral("  无可用更新") : QStringLiteral("  检查更新失败"));
    // Made after the check, so only the box raised by the click is counted.
    MsgBoxAnswerer answerer(QDialog::Accepted);
    QTest::mouseClick(dialog->findChild<QToolButton *>("update_btn"), Qt::LeftButton);
    QTRY_COMPARE(answerer.boxes().size(), 1);
    QCOMPARE(answerer.boxes().first().text, boxText);
    QVERIFY(!dialog->hasUpdate());
}

// Last: it stops the server.
void TestAboutDlg::networkError()
{
    // The server gone: a refused connection.
    m_server.reset();
    // With no translator installed the label shows the English source text; the loop below shows
    // each shipped translation replacing it.
    auto dialog = makeDialog();
    dialog->show();
    QVERIFY(checked(*dialog));
    QCOMPARE(labelText(*dialog, "update_lbl"), QStringLiteral("  network error"));
    QVERIFY(!dialog->hasUpdate());
    MsgBoxAnswerer answerer(QDialog::Accepted);
    QTest::mouseClick(dialog->findChild<QToolButton *>("update_btn"), Qt::LeftButton);
    QTRY_COMPARE(answerer.boxes().size(), 1);
    QCOMPARE(answerer.boxes().first().text, QStringLiteral("检查更新失败，无法确认是否有新版本!"));

    // The label in each language the client ships.
    const std::pair<const char *, QString> shipped[] = {{"/lang_zh_Cn.qm", QStringLiteral("  网络错误")},
                                                        {"/lang_En.qm", QStringLiteral("  network error")}};
    for (const auto &language : shipped) {
        QTranslator translator;
        QVERIFY(translator.load(qEnvironmentVariable("ZARN_BIN_DIR") + language.first));
        QVERIFY(QCoreApplication::installTranslator(&translator));
        // Declared after the translator, so it is removed from the application before being
        // destroyed at the end of each pass.
        const auto removed = qScopeGuard([&] { QCoreApplication::removeTranslator(&translator); });
        auto translated = makeDialog();
        translated->show();
        QVERIFY(checked(*translated));
        QCOMPARE(labelText(*translated, "update_lbl"), language.second);
    }
}

// A silent update host: the box shows at once, its overlay over it while the query waits, and the
// GUI thread goes on meanwhile; the answer shows when it comes.
void TestAboutDlg::slowHostKeepsWindowsResponsive()
{
    {
        QMutexLocker lock(&m_mutex);
        // With 0 the server holds its reply until release(), which keeps the query open while the
        // box is inspected.
        m_holdAt = 0;
    }
    auto dialog = makeDialog();
    dialog->show();
    QVERIFY(dialog->isVisible());
    QVERIFY(QTest::qWaitFor([&] { return m_server->waitHeld(0); }, 5000));
    bool timerRan = false;
    // Fires only if the GUI thread keeps running its event loop while the query waits.
    QTimer::singleShot(50, [&] { timerRan = true; });
    QTRY_VERIFY(timerRan);
    const QList<CWaiting *> overlays = dialog->findChildren<CWaiting *>();
    QCOMPARE(overlays.size(), 1);
    QVERIFY(overlays.first()->isVisible());
    QCOMPARE(labelText(*dialog, "update_lbl"), QStringLiteral("  正在检查更新…"));
    m_server->release();
    QVERIFY(checked(*dialog));
    QCOMPARE(labelText(*dialog, "update_lbl"), QStringLiteral("  无可用更新"));
}

// While the check runs its spinner turns beside the words that say so, over none of the box's texts
// (the product name at the box's centre least of all) nor its buttons; in either language, whose
// names differ in length.
void TestAboutDlg::spinnerLeavesTheTextsFree_data()
{
    QTest::addColumn<bool>("english");
    QTest::newRow("zh") << false;
    QTest::newRow("en") << true;
}

void TestAboutDlg::spinnerLeavesTheTextsFree()
{
    QFETCH(bool, english);
    const ScopedEnglish language(english);
    QVERIFY(language.ok());
    {
        QMutexLocker lock(&m_mutex);
        m_holdAt = 0;
    }
    // Whatever fails, the next case finds the server answering and the client in Chinese.
    const auto restore = qScopeGuard([&] {
        m_server->release();
    });
    // Titles pass through translate so the product name changes with the language, and the name's
    // length changes the layout.
    CAboutDlg dialog(QCoreApplication::translate("MainWindow", "关于"),
                     QCoreApplication::translate("MainWindow", "轻管理交换机管理软件"), "V1.0.0.3", "Brevoni", QString(),
                     QString());
    dialog.show();
    QVERIFY(QTest::qWaitFor([&] { return m_server->waitHeld(0); }, 5000));
    QList<CWaiting *> shown;
    for (CWaiting *overlay : dialog.findChildren<CWaiting *>())
        if (overlay->isVisible())
            shown << overlay;
    QCOMPARE(shown.size(), 1);
    const QRect spinner = shown.first()->frameGeometry();
    auto *checking = dialog.findChild<QLabel *>("update_lbl");
    QCOMPARE(checking->text(), english ? QStringLiteral("  Checking for updates…") : QStringLiteral("  正在检查更新…"));
    for (QLabel *label : dialog.findChildren<QLabel *>()) {
        if (!label->isVisible() || label->text().isEmpty())
            continue;
        const QFontMetrics fm = label->fontMetrics();
        // The area the text actually covers: its advance width and line height, aligned inside the
        // label's contents as the label aligns them. It is then mapped to global coordinates, so a
        // wide label with short text is judged by its text alone.
        const QRect text = QStyle::alignedRect(label->layoutDirection(), label->alignment(),
                                               QSize(fm.horizontalAdvance(label->text()), fm.height()),
                                               label->contentsRect());
        const QRect onScreen(label->mapToGlobal(text.topLeft()), text.size());
        QVERIFY2(!spinner.intersects(onScreen), qPrintable(label->objectName() + " covered: " + label->text()));
        if (label == checking)
            QVERIFY2(spinner.left() > onScreen.right() && spinner.left() - onScreen.right() <= 16
                         && spinner.center().y() - onScreen.center().y() <= 2
                         && onScreen.center().y() - spinner.center().y() <= 2,
                     "the spinner is not beside the words");
    }
    for (QToolButton *button : dialog.findChildren<QToolButton *>())
        QVERIFY2(!spinner.intersects(QRect(button->mapToGlobal(QPoint(0, 0)), button->size())), qPrintable(button->objectName()));
    // The spinner must lie wholly inside the dialog.
    QVERIFY(dialog.rect().contains(QRect(dialog.mapFromGlobal(spinner.topLeft()), spinner.size())));
    m_server->release();
    // Waits for the answer so the dialog is not destroyed while its query is still in flight.
    QVERIFY(checked(dialog));
}

void TestAboutDlg::queryWithoutExteriorVersion()
{
    {
        QMutexLocker lock(&m_mutex);
        m_reply = "<root><uf>false</uf></root>";
    }
    QFile ini(m_root.root() + "/1.0.0.3/version.ini");
    QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Truncated to the client version line alone, so the query must carry an empty ev element.
    ini.write("Client version: 1.0.0.3\n");
    ini.close();
    auto dialog = makeDialog();
    dialog->show();
    QVERIFY(checked(*dialog));
    const QByteArray body = m_server->requests().last().body;
    // Called before QVERIFY2, which returns on failure, so the root is reset either way.
    m_root.reset();
    QVERIFY2(body.contains("<ev></ev>"), body.constData());
}

// Creates the application and runs the slots above in their declared order.
QTEST_MAIN(TestAboutDlg)
#include "tst_aboutdlg.moc"
