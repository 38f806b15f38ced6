// The maintenance page against the fake switch: a firmware file that goes up whole while the window
// shows its progress, factory reset and reboot with their confirmations, the configuration import, and
// the two exports that replace their target only with a complete download.
#include "configdlgfixture.h"
#include "support/scopedenglish.h"

#include "support/filedialoganswerer.h"
#include "support/fullfs.h"
#include "support/testfiles.h"

#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QScopeGuard>
#include <QTranslator>

#include <random>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Bytes come from a seeded Mersenne Twister, one low byte per draw, so a given seed and size
// always give the same content. An upload or download can then be compared byte for byte against a
// value rebuilt in the test.
QByteArray randomBytes(int n, unsigned seed)
{
    std::mt19937 gen(seed);
    QByteArray out(n, '\0');
    for (char &c : out)
        c = char(gen() & 0xff);
    return out;
}

using testfiles::readFile;
using testfiles::writeFile;

} // namespace

// Files written by the tests live under m_dir, one temporary folder for the whole run. Each test
// resets the fake in init, and cleanup deletes every window.
class TestConfigMaintain : public QObject
{
    Q_OBJECT
    ConfigDlgFixture f;
    QTemporaryDir m_dir;

    CConfigDlg *openMaintainPage() { return f.openPage(PAGE_MAINTAIN); }
    static QAction *browseAction(CConfigDlg *dlg) { return dlg->findChild<QAction *>("upgrade_browse_action"); }
    static QProgressBar *progressBar(CConfigDlg *dlg) { return dlg->findChild<QProgressBar *>("upgrade_progress"); }
    QString path(const QString &name) const { return m_dir.path() + "/" + name; }

    // Chooses a firmware file through the line's folder action, as the operator does.
    static void chooseFirmware(CConfigDlg *dlg, const QString &file)
    {
        // The answerer hands back the given file for the dialog. The checks require that
        // triggering the browse action asks exactly once, with the firmware caption and filter.
        FileDialogAnswerer files({file});
        browseAction(dlg)->trigger();
        QCOMPARE(files.questions().size(), 1);
        QCOMPARE(files.questions()[0].caption, QString("选择升级文件"));
        QCOMPARE(files.questions()[0].filter, QString("bin file(*.bin);;All files(*.*)"));
    }

private slots:
    // If the fixture cannot start, the whole test case is skipped with the reason it gives.
    void initTestCase()
    {
        QString why;
        if (!f.start(&why))
            QSKIP(qPrintable(why));
        QVERIFY(m_dir.isValid());
    }
    void init() { QVERIFY(f.reset()); }
    void cleanup() { ConfigDlgFixture::deleteWindows(); }

    void readsNothingAndStartsWithoutAFile()
    {
        QPointer<CConfigDlg> dlg = f.open();
        QVERIFY(dlg);
        // Requests are cleared after the dialog opens and before the tree click, so the
        // empty-requests check covers only the switch to the maintenance page.
        f.fake.clearRequests();
        ConfigDlgFixture::click(dlg, ConfigDlgFixture::treeItem(dlg, PAGE_MAINTAIN));
        QCOMPARE(dlg->form()->stackedWidget->currentIndex(), int(PAGE_MAINTAIN));
        QVERIFY(f.fake.requests().empty());
        Ui::configDialog *form = dlg->form();
        QVERIFY(!form->upgrade_btn->isEnabled());
        QVERIFY(form->upgrade_line->isReadOnly());
        QCOMPARE(form->upgrade_line->placeholderText(), QString("请点击浏览本地文件"));
        QVERIFY(browseAction(dlg));
        QVERIFY(!progressBar(dlg)->isVisible());
        // A cancelled choice leaves the button off and the line as it was.
        FileDialogAnswerer cancelled;
        browseAction(dlg)->trigger();
        QVERIFY(!form->upgrade_btn->isEnabled());
        QVERIFY(form->upgrade_line->text().isEmpty());
        ConfigDlgFixture::saveScreenshot(dlg, "configdlg-maintain");
    }

    // 8 MiB go up byte for byte; the window keeps its events and shows the upload's progress while
    // the switch holds its answer.
    void upgradeSendsTheFileWholeWithProgress()
    {
        // Eight MiB of seeded bytes. The space in the file name checks that the name reaches the
        // switch as chosen.
        const QByteArray firmware = randomBytes(8 * 1024 * 1024, 32);
        const QString file = path("fw 2.0.bin");
        QVERIFY(writeFile(file, firmware));
        QPointer<CConfigDlg> dlg = openMaintainPage();
        QVERIFY(dlg);
        chooseFirmware(dlg, file);
        QVERIFY(dlg->form()->upgrade_btn->isEnabled());
        QCOMPARE(dlg->form()->upgrade_line->text(), file);

        QList<int> shown;
        // Every value the bar takes is recorded, so the run can be checked for ending at 100 and
        // never going back.
        connect(progressBar(dlg), &QProgressBar::valueChanged, this, [&](int v) { shown << v; });
        // A held reply keeps the switch from answering, which leaves the window in its uploading
        // state long enough to see the bar and the hidden line.
        f.fake.script("System/Upgrade", FakeReply::held());
        MsgBoxAnswerer boxes;
        QTest::mouseClick(dlg->form()->upgrade_btn, Qt::LeftButton);
        QVERIFY(progressBar(dlg)->isVisible());
        QVERIFY(!dlg->form()->upgrade_line->isVisible());
        // Waits up to 15 seconds for both conditions: the fake holding exactly one request and the
        // bar at 100.
        QVERIFY(QTest::qWaitFor([&] { return f.fake.heldCount() == 1 && progressBar(dlg)->value() == 100; }, 15000));
        QVERIFY(!shown.isEmpty());
        QCOMPARE(shown.last(), 100);
        for (int i = 1; i < shown.size(); ++i)
            QVERIFY(shown[i] >= shown[i - 1]);
        ConfigDlgFixture::saveScreenshot(dlg, "configdlg-maintain-upload");
        // Releasing the held reply lets the success path run: the result box, then the dialog
        // closing.
        f.fake.release();
        QVERIFY(ConfigDlgFixture::waitIdle());

        QCOMPARE(boxes.boxes().size(), 2);
        QCOMPARE(boxes.boxes()[0].type, 1);
        QCOMPARE(boxes.boxes()[0].title, QString("警告"));
        QCOMPARE(boxes.boxes()[0].text, QString("设备升级后将重启。\n确定升级设备吗？"));
        QCOMPARE(boxes.boxes()[1].type, 2);
        QCOMPARE(boxes.boxes()[1].text, QString("文件上传成功，设备正在升级，点击确定关闭页面!"));
        QTRY_VERIFY(dlg.isNull());
        // The fake records each upload's path, file name and content, and the content must equal
        // the random bytes exactly.
        const auto uploads = f.fake.state().uploads;
        QCOMPARE(uploads.size(), size_t(1));
        QCOMPARE(uploads[0].path, std::string("System/Upgrade"));
        QCOMPARE(uploads[0].fileName, std::string("fw 2.0.bin"));
        QVERIFY(uploads[0].content == firmware.toStdString());
    }

    void upgradeRefusedOrCancelled_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("refused by the switch") << true;
        QTest::newRow("confirmation cancelled") << false;
    }
    void upgradeRefusedOrCancelled()
    {
        QFETCH(bool, confirm);
        const QString file = path("small.bin");
        QVERIFY(writeFile(file, randomBytes(4096, 1)));
        QPointer<CConfigDlg> dlg = openMaintainPage();
        QVERIFY(dlg);
        chooseFirmware(dlg, file);
        // The refusal is scripted in both rows. When the confirmation is cancelled it is never
        // reached, because no request goes out.
        f.fake.script("System/Upgrade", FakeReply::withCode(60002));
        MsgBoxAnswerer boxes(confirm ? QDialog::Accepted : QDialog::Rejected);
        QTest::mouseClick(dlg->form()->upgrade_btn, Qt::LeftButton);
        QVERIFY(ConfigDlgFixture::waitIdle());
        QVERIFY(dlg);
        if (!confirm) {
            // Nothing sent; the chosen file and the button stay.
            QCOMPARE(boxes.boxes().size(), 1);
            QVERIFY(f.fake.requestsTo("System/Upgrade").empty());
            QCOMPARE(dlg->form()->upgrade_line->text(), file);
            QVERIFY(dlg->form()->upgrade_btn->isEnabled());
            return;
        }
        QCOMPARE(boxes.boxes().size(), 2);
        QCOMPARE(boxes.boxes()[1].title, QString("提示"));
        QCOMPARE(boxes.boxes()[1].text, QString("设备升级失败!"));
        // A refused upload leaves no upload recorded in the fake, and the page returns to its
        // empty state: line cleared and shown, bar hidden, button off.
        QVERIFY(f.fake.state().uploads.empty());
        // A new attempt needs a new choice.
        QVERIFY(dlg->form()->upgrade_line->text().isEmpty());
        QVERIFY(dlg->form()->upgrade_line->isVisible());
        QVERIFY(!progressBar(dlg)->isVisible());
        QVERIFY(!dlg->form()->upgrade_btn->isEnabled());
        QVERIFY(dlg->form()->upgrade_btn->styleSheet().contains("#4A8FF7"));
        // The old boxes are dropped, so the click on the disabled button must raise no box at all.
        boxes.clear();
        QTest::mouseClick(dlg->form()->upgrade_btn, Qt::LeftButton);
        QVERIFY(boxes.boxes().isEmpty());
    }

    // Reset and reboot run only when confirmed; a refusal keeps the window, a success closes it.
    void resetAndReboot_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("answer");   // 1 confirm, 0 cancel, -1 confirm and the switch refuses
        QTest::addColumn<int>("confirmType");
        QTest::addColumn<QString>("confirmText");
        QTest::addColumn<QString>("resultText");
        const QString reset = "确定将设备恢复出厂设置吗？";
        const QString reboot = "确定重启设备吗？";
        QTest::newRow("reset") << "factory_btn" << "System/FactoryReset" << 1 << 1 << reset << "交换机恢复出厂设置成功!";
        QTest::newRow("reset cancelled") << "factory_btn" << "System/FactoryReset" << 0 << 1 << reset << "";
        QTest::newRow("reset refused") << "factory_btn" << "System/FactoryReset" << -1 << 1 << reset
                                       << "交换机恢复出厂设置失败!";
        QTest::newRow("reboot") << "reboot_btn" << "System/Reboot" << 1 << 0 << reboot << "重启成功!";
        QTest::newRow("reboot cancelled") << "reboot_btn" << "System/Reboot" << 0 << 0 << reboot << "";
        QTest::newRow("reboot refused") << "reboot_btn" << "System/Reboot" << -1 << 0 << reboot << "重启失败!";
    }
    void resetAndReboot()
    {
        QFETCH(QString, button);
        QFETCH(QString, path);
        QFETCH(int, answer);
        QFETCH(int, confirmType);
        QFETCH(QString, confirmText);
        QFETCH(QString, resultText);
        QPointer<CConfigDlg> dlg = openMaintainPage();
        QVERIFY(dlg);
        // A negative answer scripts the refusal before the click; the confirmation is still
        // accepted, since only answer 0 rejects it.
        if (answer < 0)
            f.fake.script(path.toStdString(), FakeReply::withCode(60002));
        MsgBoxAnswerer boxes(answer != 0 ? QDialog::Accepted : QDialog::Rejected);
        QTest::mouseClick(dlg->findChild<QToolButton *>(button), Qt::LeftButton);
        QVERIFY(ConfigDlgFixture::waitIdle());
        QCOMPARE(boxes.boxes()[0].type, confirmType);
        QCOMPARE(boxes.boxes()[0].text, confirmText);
        const FakeSwitchState s = f.fake.state();
        // The fake counts a reboot or reset only when it actually performs one, so a refused or
        // cancelled run leaves the counter at 0.
        const int done = path.endsWith("Reboot") ? s.reboots : s.factoryResets;
        QCOMPARE(done, answer > 0 ? 1 : 0);
        if (answer == 0) {
            QCOMPARE(boxes.boxes().size(), 1);
            QVERIFY(f.fake.requestsTo(path.toStdString()).empty());
            QVERIFY(dlg);
            return;
        }
        QCOMPARE(boxes.boxes().size(), 2);
        QCOMPARE(boxes.boxes()[1].type, 2);
        QCOMPARE(boxes.boxes()[1].text, resultText);
        // Only a success closes the dialog, and the close can come after the box, hence the wait;
        // a refusal leaves the window open.
        if (answer > 0)
            QTRY_VERIFY(dlg.isNull());
        else
            QVERIFY(dlg);
    }

    void importAsksNoConfirmation_data()
    {
        QTest::addColumn<bool>("chosen");
        QTest::addColumn<int>("code");
        QTest::newRow("imported") << true << 0;
        QTest::newRow("refused") << true << 60002;
        QTest::newRow("dialog cancelled") << false << 0;
    }
    void importAsksNoConfirmation()
    {
        QFETCH(bool, chosen);
        QFETCH(int, code);
        const QByteArray conf = "hostname sw-1\ninterface GE1\n shutdown\n";
        const QString file = path("backup.conf");
        QVERIFY(writeFile(file, conf));
        QPointer<CConfigDlg> dlg = openMaintainPage();
        QVERIFY(dlg);
        if (code != 0)
            f.fake.script("System/ConfigImport", FakeReply::withCode(code));
        // The button is off while the operator chooses.
        bool offWhileAsking = false;
        QList<FileDialog::Question> asked;
        const FileDialog::Hook previous = FileDialog::setHook([&](const FileDialog::Question &q) {
            asked << q;
            offWhileAsking = !dlg->form()->impcfg_btn->isEnabled();
            return chosen ? file : QString();
        });
        MsgBoxAnswerer boxes;
        QTest::mouseClick(dlg->form()->impcfg_btn, Qt::LeftButton);
        QVERIFY(ConfigDlgFixture::waitIdle());
        FileDialog::setHook(previous);
        QVERIFY(offWhileAsking);
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked[0].caption, QString("选择导入的配置文件"));
        QCOMPARE(asked[0].filter, QString("config file(*.conf);;All files(*.*)"));
        if (!chosen) {
            QVERIFY(boxes.boxes().isEmpty());
            QVERIFY(f.fake.requestsTo("System/ConfigImport").empty());
            QVERIFY(dlg->form()->impcfg_btn->isEnabled());
            return;
        }
        // A chosen file gets exactly one box, the result, with no confirmation before the upload.
        QCOMPARE(boxes.boxes().size(), 1);
        QCOMPARE(boxes.boxes()[0].title, QString("警告"));
        if (code != 0) {
            QCOMPARE(boxes.boxes()[0].text, QString("配置导入失败!"));
            QVERIFY(dlg);
            QVERIFY(dlg->form()->impcfg_btn->isEnabled());
            return;
        }
        QCOMPARE(boxes.boxes()[0].text, QString("配置导入成功，设备将重启，系统配置界面将关闭!"));
        QTRY_VERIFY(dlg.isNull());
        const auto uploads = f.fake.state().uploads;
        QCOMPARE(uploads.size(), size_t(1));
        QCOMPARE(uploads[0].path, std::string("System/ConfigImport"));
        QVERIFY(uploads[0].content == conf.toStdString());
    }

    // Both exports: the switch's file saved byte for byte over an existing one; a failure at any step
    // reported, with the old file whole.
    void exports_data()
    {
        // Every row runs for both the configuration export and the log export. Only the success
        // title differs between the two kinds. %folder is a placeholder for the row's own folder,
        // filled in once that path is known.
        QTest::addColumn<bool>("log");
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QString>("boxTitle");
        QTest::addColumn<QString>("boxText");
        for (bool log : {false, true}) {
            const char *kind = log ? "log" : "config";
            const QString okTitle = log ? "提示" : "警告";
            QTest::addRow("%s: new file", kind) << log << "new" << okTitle << (log ? "日志导出成功!" : "配置导出成功!");
            QTest::addRow("%s: replaces the old file", kind)
                << log << "replace" << okTitle << (log ? "日志导出成功!" : "配置导出成功!");
            QTest::addRow("%s: a stale temporary file is not resumed", kind)
                << log << "stale" << okTitle << (log ? "日志导出成功!" : "配置导出成功!");
            QTest::addRow("%s: download fails", kind)
                << log << "missing" << "警告" << (log ? "日志导出错误，下载失败!" : "配置导出错误，文件下载失败!");
            QTest::addRow("%s: target cannot be replaced", kind)
                << log << "folder" << "警告" << (log ? "日志导出错误，重命名失败!" : "配置导出失败，文件重命名失败!");
            QTest::addRow("%s: switch refuses", kind)
                << log << "refused" << "警告" << (log ? "日志导出失败!" : "配置导出失败，获取文件错误!");
            QTest::addRow("%s: unusable file name", kind)
                << log << "badname" << "警告" << (log ? "日志导出失败!" : "配置导出失败，获取文件错误!");
            QTest::addRow("%s: dialog cancelled", kind) << log << "cancel" << "" << "";
            // The switch served the file, but the chosen folder takes none: the box names the folder.
            const QString folderText = "无法写入所选文件夹：%folder";
            QTest::addRow("%s: disk full at create", kind) << log << "fullcreate" << "警告" << folderText;
            QTest::addRow("%s: disk full mid-write", kind) << log << "fullwrite" << "警告" << folderText;
            QTest::addRow("%s: folder its owner cannot write", kind) << log << "readonly" << "警告" << folderText;
        }
        // The English row exists only for the log export in the unwritable-folder case, and
        // compares the translated title and text.
        QTest::addRow("log: folder its owner cannot write, en")
            << true << "readonly en" << "Warning" << "Cannot write to the chosen folder: %folder";
    }
    void exports()
    {
        QFETCH(bool, log);
        QFETCH(QString, scenario);
        QFETCH(QString, boxTitle);
        QFETCH(QString, boxText);
        // The " en" suffix picks the English language for the row and is stripped, so the rest of
        // the test sees the plain scenario name.
        const bool english = scenario.endsWith(" en");
        if (english)
            scenario.chop(3);
        const ScopedEnglish language(english);
        QVERIFY(language.ok());
        // The unwritable-folder case only means something when the client runs as root and writes
        // as the folder's owner, so without root it is skipped.
        if (scenario == "readonly" && ::geteuid() != 0)
            QSKIP("needs root to act as the folder's owner");
        const std::string remote = log ? "/download/syslog.tar.gz" : "/download/sw.conf";
        const std::string endpoint = log ? "System/SysLogDownload" : "System/ConfigDownload";
        const QByteArray content = randomBytes(300 * 1024 + 17, log ? 5 : 6);
        // "missing" leaves the file off the fake switch so the download fails. "badname" makes the
        // switch report a name containing '@' and '/', which must stop the export before any save
        // dialog.
        f.fake.editState([&](FakeSwitchState &s) {
            if (scenario != "missing")
                s.files[remote] = content.toStdString();
            if (scenario == "badname")
                (log ? s.logFileName : s.configFileName) = "@evil.example/x";
        });
        if (scenario == "refused")
            f.fake.script(endpoint, FakeReply::withCode(60002));

        // Each row gets its own folder named after its data tag, with ':' replaced by '_' (for
        // example "log_ new file"), so no row sees another's files.
        const QString folder = path(QString::fromUtf8(QTest::currentDataTag()).replace(':', '_'));
        QVERIFY(QDir().mkpath(folder));
        const QString target = folder + (log ? "/syslog.tar.gz" : "/sw.conf");
        const QByteArray old = "the old file";
        const bool full = scenario.startsWith("full");
        std::unique_ptr<FullFs> fs;
        // The full-disk rows need FullFs over the row's folder; FULLFS_REQUIRE decides whether
        // they can run here.
        if (full) {
            FULLFS_REQUIRE();
            fs.reset(new FullFs(folder));
            QVERIFY2(fs->ok(), qPrintable(fs->error()));
        }
        // An old target is written in every case where the expected outcome is that it survives,
        // or is replaced by a complete download.
        if (scenario == "replace" || scenario == "missing" || scenario == "refused" || scenario == "badname" || full)
            QVERIFY(writeFile(target, old));
        // The filesystem is made to fail either when a file is created or while it is written, and
        // only after the old target is already in place.
        if (full)
            QVERIFY(fs->failAt(scenario == "fullcreate" ? FullFs::Create : FullFs::Write));
        // A 200 KiB leftover at the temporary name. Success must still yield exactly the switch's
        // content, so the download starts over rather than appending to it.
        if (scenario == "stale")
            QVERIFY(writeFile(target + ".temp", randomBytes(200 * 1024, 99)));
        // A directory standing at the target's path makes the final replace fail while the
        // download itself succeeds.
        if (scenario == "folder")
            QVERIFY(QDir().mkpath(target));
        if (scenario == "readonly") {
            // Run as root, the client writes in a folder as the folder's owner: here one who may not.
            QVERIFY(writeFile(target, old));
            const QByteArray folderPath = QFile::encodeName(folder);
            // The folder is handed to user and group 4242 with mode 0555, so its owner has no
            // write permission either.
            QCOMPARE(::chown(folderPath.constData(), 4242, 4242), 0);
            QCOMPARE(::chmod(folderPath.constData(), 0555), 0);
        }
        boxText.replace("%folder", folder);

        QPointer<CConfigDlg> dlg = openMaintainPage();
        QVERIFY(dlg);
        FileDialogAnswerer files({scenario == "cancel" ? QString() : target});
        MsgBoxAnswerer boxes;
        QTest::mouseClick(dlg->findChild<QToolButton *>(log ? "explog_btn" : "expcfg_btn"), Qt::LeftButton);
        QVERIFY(ConfigDlgFixture::waitIdle());
        QVERIFY(dlg);

        // A refusal or an unusable name ends the export before the save dialog, so in those rows
        // no question is asked.
        const bool prepared = scenario != "refused" && scenario != "badname";
        QCOMPARE(files.questions().size(), prepared ? 1 : 0);
        if (prepared) {
            QCOMPARE(files.questions()[0].kind, FileDialog::Kind::Save);
            // The caption goes through the translator, so the English row expects its translated
            // text.
            QCOMPARE(files.questions()[0].caption, QCoreApplication::translate("CConfigDlg", log ? "保存交换机日志" : "保存交换机配置"));
            QCOMPARE(files.questions()[0].startPath, QString(log ? "./syslog.tar.gz" : "./sw.conf"));
            QCOMPARE(files.questions()[0].filter, QString(log ? "log file(*.tar.gz)" : "config file(*.conf)"));
        }
        // A cancelled choice shows no box and leaves neither the target nor a temporary file
        // behind.
        if (scenario == "cancel") {
            QVERIFY(boxes.boxes().isEmpty());
            QVERIFY(!QFile::exists(target) && !QFile::exists(target + ".temp"));
            return;
        }
        QCOMPARE(boxes.boxes().size(), 1);
        QCOMPARE(boxes.boxes()[0].type, 2);
        QCOMPARE(boxes.boxes()[0].title, boxTitle);
        QCOMPARE(boxes.boxes()[0].text, boxText);
        // A success leaves exactly the switch's bytes at the target and removes the temporary
        // file. Any failure other than the directory case keeps the old content whole, again with
        // no temporary file.
        if (scenario == "new" || scenario == "replace" || scenario == "stale") {
            QVERIFY(readFile(target) == content);
            QVERIFY(!QFile::exists(target + ".temp"));
        } else if (scenario == "folder") {
            QVERIFY(QFileInfo(target).isDir());
        } else {
            QCOMPARE(readFile(target), old);
            QVERIFY(!QFile::exists(target + ".temp"));
        }
        // On a full disk the folder must hold only the old target, so nothing partial is left next
        // to it.
        if (full)
            QCOMPARE(fs->files(), QStringList{QFileInfo(target).fileName()});
    }
};

QTEST_MAIN(TestConfigMaintain)
#include "tst_configmaintain.moc"
