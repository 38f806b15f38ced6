// The about box and the updater window as an operator reads them, in Chinese and in English, on the
// virtual X server with the start-up fonts; a loopback update server answers the about box's query.
// Each leaves name-zh.png and name-en.png.
#include "update/updateserver.h"
#include "updaterootfixture.h"

#include "app/aboutdlg.h"
#include "app/updatedialog.h"
#include "common/waiting.h"
#include "support/readability.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QToolButton>
#include <QtTest>

#include <curl/curl.h>

#include <atomic>
#include <memory>

void zarnInitResources();

class TestReadableApp : public QObject
{
    Q_OBJECT
    UpdateRootFixture m_root;
    std::unique_ptr<UpdateServer> m_server;
    std::atomic<bool> m_failing{false}; // the update server answers with an error page

private Q_SLOTS:
    void initTestCase()
    {
        zarnInitResources();
        QVERIFY_READY_TO_READ();
        curl_global_init(CURL_GLOBAL_DEFAULT);
        m_server.reset(new UpdateServer([this](const UpdateServer::Request &) {
            UpdateServer::Response r;
            if (m_failing) {
                r.status = 503;
                r.contentType = "text/html";
                r.body = "<html>Service unavailable</html>";
                return r;
            }
            r.contentType = "application/xml";
            r.body = "<root><uf>true</uf><item><ev>1.0.0.4</ev><url>http://127.0.0.1:9/zarn-1.0.0.4.zip</url>"
                     "<vd>Faster start-up.\nPort names in the topology.</vd><sha256>00</sha256><sig>AA==</sig>"
                     "</item></root>";
            return r;
        }));
        // No signing key: the updater refuses the package before it downloads anything.
        m_root.create(m_server->host(), "");
    }

    void cleanupTestCase()
    {
        delete UpdateDialog::instance();
        curl_global_cleanup();
    }

    void aboutBox_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("failing");
        for (const char *lang : {"zh", "en"}) {
            QTest::newRow(lang) << QString(lang) << false;
            QTest::newRow(qPrintable(QString(lang) + " check failed")) << QString(lang) << true;
        }
    }
    void aboutBox()
    {
        QFETCH(QString, language);
        QFETCH(bool, failing);
        readability::useLanguage(language);
        m_failing = failing;
        // The texts the main window hands over, in the row's language.
        CAboutDlg about(QCoreApplication::translate("MainWindow", "关于"),
                        QCoreApplication::translate("MainWindow", "轻管理交换机管理软件"), "V1.0.0.3", "Brevoni",
                        QString(), QString());
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        // The check has answered: its overlay is gone and the label shows the offer.
        QTRY_VERIFY_WITH_TIMEOUT(about.findChild<QLabel *>("update_lbl")->isVisible(), 15000);
        QTRY_VERIFY([&] {
            for (CWaiting *overlay : about.findChildren<CWaiting *>())
                if (overlay->isVisible())
                    return false;
            return true;
        }());
        QCOMPARE(about.hasUpdate(), !failing);
        m_failing = false;
        // The update button keeps the content's margin from the box's right edge in either language, whether
        // the box keeps its form's width (Chinese) or grows to its texts (English).
        auto *button = about.findChild<QToolButton *>("update_btn");
        auto *content = about.findChild<QWidget *>("content_widget");
        QVERIFY(button && content && content->layout());
        const int margin = content->layout()->contentsMargins().right();
        QVERIFY(margin > 0);
        QCOMPARE(about.width() - (button->mapTo(&about, QPoint(0, 0)).x() + button->width()), margin);
        QVERIFY_READABLE(&about, failing ? "aboutdlg-failed" : "aboutdlg");
    }

    void updater_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("refused");
        for (const char *lang : {"zh", "en"}) {
            QTest::addRow("offer-%s", lang) << QString(lang) << false;
            QTest::addRow("refused-%s", lang) << QString(lang) << true;
        }
    }
    void updater()
    {
        QFETCH(QString, language);
        QFETCH(bool, refused);
        readability::useLanguage(language);
        // A window of its own per row, made in the row's language.
        delete UpdateDialog::instance();
        QPointer<UpdateDialog> dlg = UpdateDialog::offer("http://127.0.0.1:9/zarn-1.0.0.4.zip", "1.0.0.4",
                                                         "Faster start-up.\nPort names in the topology.", "00",
                                                         "AA==");
        QVERIFY(QTest::qWaitForWindowExposed(dlg));
        if (refused) {
            // The status line and the progress bar show, with the refusal.
            QTest::mouseClick(dlg->findChild<QToolButton *>("download_btn"), Qt::LeftButton);
            QTRY_VERIFY(dlg->findChild<QLabel *>("statusLabel")->isVisible());
            QVERIFY(!dlg->findChild<QLabel *>("statusLabel")->text().isEmpty());
        }
        QVERIFY_READABLE(dlg.data(), refused ? "updatedlg-refused" : "updatedlg");
        delete dlg;
    }
};

QTEST_MAIN(TestReadableApp)
#include "tst_readable_app.moc"
