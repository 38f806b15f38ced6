// The main window's configuration menu (export, import and the restart after an import) and its
// opener of the information window. The process start goes through the platform layer's seam; the
// alarm listener binds port 8091, so the test runs in its own network namespace.
#include "app/mainwindow.h"
#include "app/restartaftershutdown.h"
#include "core/clientconfigzip.h"
#include "core/localconfig.h"
#include "devicemanage/devicemanage.h"
#include "devicepage/commondlg.h"
#include "devicepage/devinfodlg.h"
#include "platform/processstart.h"

#include "support/filedialoganswerer.h"
#include "support/msgboxanswerer.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QScreen>
#include <QtTest>

#include <functional>

void zarnInitResources();

namespace {

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

bool alarmPortOpen()
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), 8091);
    return socket.waitForConnected(2000);
}

QAction *menuAction(MainWindow &window, const QString &text)
{
    for (QAction *a : window.findChildren<QAction *>()) {
        if (a->text() == text)
            return a;
    }
    return nullptr;
}

struct Start
{
    QString program;
    QStringList args;
    QString folder;
};

} // namespace

class TestMainWindowDialogs : public QObject
{
    Q_OBJECT
    QTemporaryDir m_root;
    QTemporaryDir m_files;

    QString localConf() const { return m_root.filePath(QStringLiteral("localconf.ini")); }

    // Runs scenario inside the application's own event loop, as the client does, so that a quit()
    // ends it like it ends the client; gives up after 30 s. True when the loop was ended by a quit()
    // other than the time-out's.
    static bool runAsClient(const std::function<void()> &scenario)
    {
        bool timedOut = false;
        QTimer::singleShot(0, scenario);
        QTimer watchdog;
        watchdog.setSingleShot(true);
        connect(&watchdog, &QTimer::timeout, [&timedOut] {
            timedOut = true;
            QCoreApplication::quit();
        });
        watchdog.start(30000);
        QCoreApplication::exec();
        return !timedOut;
    }

    // Fills and confirms the modal common dialog of kind once it is up: path through the browse action,
    // password, OK.
    static void answerCommonDlg(int kind, const QString &path, const QString &password)
    {
        auto *poll = new QTimer;
        QObject::connect(poll, &QTimer::timeout, [=] {
            auto *dlg = qobject_cast<CCommonDlg *>(QApplication::activeModalWidget());
            if (!dlg || dlg->kind() != kind)
                return;
            poll->stop();
            poll->deleteLater();
            FileDialogAnswerer files({path});
            dlg->findChild<QAction *>(QStringLiteral("m_pathAction"))->trigger();
            dlg->findChild<QLineEdit *>(QStringLiteral("m_edit2"))->setText(password);
            dlg->findChild<QToolButton *>(QStringLiteral("ok_btn"))->click();
        });
        poll->start(10);
    }

private Q_SLOTS:
    void initTestCase()
    {
        zarnInitResources();
        QVERIFY(m_root.isValid() && m_files.isValid());
        QVERIFY(QDir(m_root.path()).mkdir(QStringLiteral("app")));
        CLocalConfig::setProgramDir(m_root.filePath(QStringLiteral("app")));
        QVERIFY(CLocalConfig::getInstance());
    }

    void cleanupTestCase()
    {
        platform::setStartDetachedFunction({});
        CDeviceManage::getInstance()->shutdown();
    }

    // The menu's export entry runs the export dialog to its end.
    void exportEntry()
    {
        QVERIFY(writeFile(localConf(), "[Login]\nusername=admin\n"));
        MainWindow window;
        QAction *entry = menuAction(window, QStringLiteral("导出配置"));
        QVERIFY(entry);
        MsgBoxAnswerer boxes;
        const QString zip = m_files.filePath(QStringLiteral("menu.zip"));
        answerCommonDlg(2, zip, QStringLiteral("pw"));
        entry->trigger();
        QCOMPARE(boxes.boxes().size(), 1);
        QCOMPARE(boxes.boxes().at(0).text, QString("导出客户端配置成功!"));
        QByteArray content;
        QCOMPARE(unpackClientConfigZip(readFile(zip), QStringLiteral("pw"), content), 0);
        QCOMPARE(content, QByteArray("[Login]\nusername=admin\n"));
    }

    // The information window opens modal, centred over the main window, and reads the switch at once.
    void devinfoOpener()
    {
        MainWindow window;
        window.showNormal();
        window.setGeometry(100, 80, 1440, 800);
        QCoreApplication::processEvents();
        window.onOpenDevinfoDlg(QStringLiteral("127.0.0.9"));
        auto *dlg = qobject_cast<CDevinfoDlg *>(QApplication::activeModalWidget());
        QVERIFY(dlg);
        QVERIFY(dlg->isVisible() && dlg->isModal());
        QVERIFY(dlg->m_loadTimer->isActive());
        // Centred on the window, but inside the screen (this one is smaller than the window).
        const QPoint g = window.mapToGlobal(QPoint(0, 0));
        const QRect room = dlg->screen()->availableGeometry();
        QVERIFY(room.contains(dlg->frameGeometry()));
        QCOMPARE(dlg->pos(), QPoint(qBound(room.left(), g.x() + (window.width() - dlg->width()) / 2, room.right() + 1 - dlg->width()),
                                    qBound(room.top(), g.y() + (window.height() - dlg->height()) / 2, room.bottom() + 1 - dlg->height())));
        // The load begins with the next turn of the event loop; nothing answers there, so it ends empty.
        QTRY_VERIFY(!dlg->m_loadTimer->isActive());
        QPointer<CDevinfoDlg> gone = dlg;
        dlg->close();
        QTRY_VERIFY(gone.isNull());
    }

    // An import through the menu: the listener stops, the program is started exactly once, and only then
    // the client quits; a start that fails is reported and the client quits all the same. Either way the
    // old instance writes nothing more to localconf.ini.
    void importRestarts_data()
    {
        QTest::addColumn<bool>("started");
        QTest::newRow("new instance started") << true;
        QTest::newRow("start failed") << false;
    }
    void importRestarts()
    {
        QFETCH(bool, started);
        QVERIFY(writeFile(localConf(), "[Login]\nusername=old\n"));
        const QByteArray imported = "[Login]\nusername=imported\n";
        QByteArray zip;
        QCOMPARE(packClientConfigZip(imported, QStringLiteral("pw"), zip), 0);
        const QString zipPath = m_files.filePath(QStringLiteral("import.zip"));
        QVERIFY(writeFile(zipPath, zip));

        QList<Start> starts;
        bool listenerWasUp = true;
        platform::setStartDetachedFunction([&](const QString &program, const QStringList &args, const QString &folder) {
            // The new instance needs the alarm port: it is free before the start.
            listenerWasUp = alarmPortOpen();
            starts.append({program, args, folder});
            return started;
        });
        MsgBoxAnswerer boxes;
        {
            MainWindow window;
            QVERIFY(alarmPortOpen());
            QAction *entry = menuAction(window, QStringLiteral("导入配置"));
            QVERIFY(entry);
            const bool quit = runAsClient([&] {
                answerCommonDlg(1, zipPath, QStringLiteral("pw"));
                entry->trigger();
            });
            QVERIFY2(quit, "the client did not quit after the import");
            QVERIFY(!alarmPortOpen());
            // Nothing starts while this client is still there: main starts it after the shutdown.
            QCOMPARE(starts.size(), 0);
        }
        QVERIFY(restartaftershutdown::requested());
        restartaftershutdown::startRequested();
        QVERIFY(!restartaftershutdown::requested());
        platform::setStartDetachedFunction({});

        QCOMPARE(starts.size(), 1);
        QCOMPARE(starts.at(0).program, QCoreApplication::applicationFilePath());
        QVERIFY(starts.at(0).args.isEmpty());
        QCOMPARE(starts.at(0).folder, QDir::currentPath());
        QVERIFY(!listenerWasUp);

        QStringList texts;
        for (const MsgBoxAnswerer::Box &b : boxes.boxes())
            texts << b.text;
        // A start that fails after the shutdown can only be logged: no window is left to tell it in.
        const QStringList expected{"导入配置后，客户端将重启，确定导入配置吗？", "配置文件导入成功，点击确定重启客户端"};
        QCOMPARE(texts, expected);

        // The window is gone and the manager may still try to save: the imported file stands.
        ADDED_DEVICE_S saved;
        saved.dev.ip = "10.0.0.99";
        CLocalConfig::getInstance()->saveSwList({saved});
        QCOMPARE(readFile(localConf()), imported);
    }
};

QTEST_MAIN(TestMainWindowDialogs)
#include "tst_mainwindowdialogs.moc"
