// Kinds 1 and 2 of the common dialog: the client configuration exported to a zip and imported from
// one through the dialog, with the message the operator gets for each outcome. Real zip files and a
// real localconf.ini in a temporary installation root; boxes and file questions answered by the hooks.
#include "core/clientconfigzip.h"
#include "core/localconfig.h"
#include "devicepage/commondlg.h"

#include "dialogtest.h"
#include "support/filedialoganswerer.h"
#include "support/fullfs.h"
#include "support/msgboxanswerer.h"
#include "support/scopedenglish.h"

#include <QAction>
#include <QBuffer>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include <sys/stat.h>
#include <unistd.h>

void zarnInitResources();

using namespace dialogtest;

namespace {

const QByteArray kOriginal = "[Login]\nusername=admin\n\n[SwList]\nsize=1\n1\\devName=core\n1\\ip=10.0.0.1\n";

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

// A zip whose only entry is named name (no password).
QByteArray zipWithEntry(const QString &name, const QByteArray &content)
{
    QBuffer buffer;
    QuaZip zip(&buffer);
    if (!zip.open(QuaZip::mdCreate))
        return QByteArray();
    QuaZipFile entry(&zip);
    if (!entry.open(QIODevice::WriteOnly, QuaZipNewInfo(name)))
        return QByteArray();
    entry.write(content);
    entry.close();
    zip.close();
    return buffer.data();
}

} // namespace

class TestCommonDlgConfig : public QObject
{
    Q_OBJECT
    QTemporaryDir m_root;
    QTemporaryDir m_files;

    QString localConf() const { return m_root.filePath(QStringLiteral("localconf.ini")); }
    QString file(const QString &name) const { return m_files.filePath(name); }

    // The dialog of kind, shown (not run), with path chosen through its browse action when not empty.
    static CCommonDlg *open(int kind, const QString &path, const QString &password)
    {
        auto *dlg = new CCommonDlg(kind, QString());
        dlg->show();
        if (!path.isEmpty()) {
            FileDialogAnswerer files({path});
            dlg->findChild<QAction *>(QStringLiteral("m_pathAction"))->trigger();
        }
        edit(dlg, "m_edit2")->setText(password);
        return dlg;
    }

    // Exports the configuration as it stands now through the dialog, answering every box with OK.
    void exportTo(const QString &path, const QString &password)
    {
        MsgBoxAnswerer boxes;
        QPointer<CCommonDlg> dlg = open(2, path, password);
        clickOk(dlg);
        QTRY_VERIFY(dlg.isNull());
        QCOMPARE(boxes.boxes().size(), 1);
        QCOMPARE(boxes.boxes().at(0).text, QString("导出客户端配置成功!"));
    }

private Q_SLOTS:
    void initTestCase()
    {
        zarnInitResources();
        QVERIFY(m_root.isValid() && m_files.isValid());
        QVERIFY(QDir(m_root.path()).mkdir(QStringLiteral("app")));
        CLocalConfig::setProgramDir(m_root.filePath(QStringLiteral("app")));
        QVERIFY(CLocalConfig::getInstance());
        QVERIFY(writeFile(localConf(), kOriginal));
        expectPictures({":/res/images/more.png", ":/res/images/close_dlg.png"});
    }

    void pages_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("pathLabel");
        QTest::addColumn<QString>("passwordLabel");
        QTest::addColumn<bool>("hint");
        QTest::newRow("1 import") << 1 << "导入配置" << "导入路径:" << "密码:" << false;
        QTest::newRow("2 export") << 2 << "导出配置" << "导出路径:" << "加密密码:" << true;
    }
    void pages()
    {
        QFETCH(int, kind);
        QFETCH(QString, title);
        QFETCH(QString, pathLabel);
        QFETCH(QString, passwordLabel);
        QFETCH(bool, hint);
        std::unique_ptr<CCommonDlg> dlg(open(kind, QString(), QString()));
        QCOMPARE(dlg->findChild<QLabel *>("title_lbl")->text(), title);
        QCOMPARE(dlg->findChild<QLabel *>("m_label1")->text(), pathLabel);
        QCOMPARE(dlg->findChild<QLabel *>("m_label2")->text(), passwordLabel);
        QCOMPARE(dlg->findChild<QLabel *>("m_label3")->isVisible(), hint);
        // The drawn 230, grown by the lines the note wraps to where it is wider than its field.
        auto *note = dlg->findChild<QLabel *>("m_label3");
        const int extra = hint ? qMax(0, note->heightForWidth(260) - note->fontMetrics().height()) : 0;
        QCOMPARE(dlg->height(), 230 + extra);
        QLineEdit *path = edit(dlg.get(), "m_edit1");
        QVERIFY(path->isReadOnly());
        QCOMPARE(path->size(), QSize(260, 30));
        QCOMPARE(edit(dlg.get(), "m_edit2")->echoMode(), QLineEdit::Password);
    }

    // The question the browse action asks, and what a cancelled one leaves: the field and its action
    // disabled, a path chosen before still in the field and still used.
    void browseAndCancel_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("questionKind");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("startPath");
        QTest::addColumn<QString>("filter");
        QTest::newRow("1 import") << 1 << int(FileDialog::Kind::Open) << "配置文件" << "./"
                                  << "zip file(*.zip);;All files(*.*)";
        QTest::newRow("2 export") << 2 << int(FileDialog::Kind::Save) << "导出客户端配置"
                                  << QDir::currentPath() + "/tamoclient" << "zip file(*.zip)";
    }
    void browseAndCancel()
    {
        QFETCH(int, kind);
        QFETCH(int, questionKind);
        QFETCH(QString, caption);
        QFETCH(QString, startPath);
        QFETCH(QString, filter);
        std::unique_ptr<CCommonDlg> dlg(new CCommonDlg(kind, QString()));
        dlg->show();
        auto *browse = dlg->findChild<QAction *>(QStringLiteral("m_pathAction"));
        QLineEdit *path = edit(dlg.get(), "m_edit1");
        FileDialogAnswerer files({file("a.zip"), QString()});
        browse->trigger();
        QCOMPARE(files.questions().size(), 1);
        QCOMPARE(int(files.questions().at(0).kind), questionKind);
        QCOMPARE(files.questions().at(0).caption, caption);
        QCOMPARE(files.questions().at(0).startPath, startPath);
        QCOMPARE(files.questions().at(0).filter, filter);
        QCOMPARE(path->text(), file("a.zip"));
        QVERIFY(path->isEnabled() && browse->isEnabled());
        browse->trigger();
        QCOMPARE(path->text(), file("a.zip"));
        QVERIFY(!path->isEnabled());
        QVERIFY(!browse->isEnabled());
    }

    // The export's file is a zip the import's first filter shows: a name chosen without a suffix gets
    // ".zip"; one with a suffix is kept as typed.
    void exportNameGetsTheZipSuffix_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("taken");
        QTest::newRow("no suffix") << "tamoclient" << "tamoclient.zip";
        QTest::newRow("zip") << "a.zip" << "a.zip";
        QTest::newRow("another suffix") << "a.backup" << "a.backup";
    }
    void exportNameGetsTheZipSuffix()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, taken);
        std::unique_ptr<CCommonDlg> dlg(new CCommonDlg(2, QString()));
        dlg->show();
        FileDialogAnswerer files({file(chosen)});
        dlg->findChild<QAction *>(QStringLiteral("m_pathAction"))->trigger();
        QCOMPARE(edit(dlg.get(), "m_edit1")->text(), file(taken));
    }

    // Export, a change of localconf.ini, then an import of the export: the file is back byte for byte,
    // the restart is asked for once, and the boxes say what the operator is told.
    void roundTrip()
    {
        const QString zip = file("client.zip");
        // A file already at the path is replaced by the new zip.
        QVERIFY(writeFile(zip, "old content"));
        exportTo(zip, QStringLiteral("s3cret"));
        QVERIFY(!QFile::exists(zip + ".temp"));
        // It holds every switch's password hash: nobody but its owner reads it.
        QCOMPARE(QFile::permissions(zip) & 0x0077, QFileDevice::Permissions());
        QByteArray inside;
        QCOMPARE(unpackClientConfigZip(readFile(zip), QStringLiteral("s3cret"), inside), 0);
        QCOMPARE(inside, kOriginal);

        QVERIFY(writeFile(localConf(), "[Login]\nusername=changed\n"));
        MsgBoxAnswerer boxes;
        QPointer<CCommonDlg> dlg = open(1, zip, QStringLiteral("s3cret"));
        QSignalSpy restart(dlg.data(), &CCommonDlg::import_cfg_sig);
        clickOk(dlg);
        QTRY_VERIFY(dlg.isNull());
        QCOMPARE(restart.size(), 1);
        QCOMPARE(readFile(localConf()), kOriginal);
        QCOMPARE(boxes.boxes().size(), 2);
        QCOMPARE(boxes.boxes().at(0).type, 0);
        QCOMPARE(boxes.boxes().at(0).title, QString("提示"));
        QCOMPARE(boxes.boxes().at(0).text, QString("导入配置后，客户端将重启，确定导入配置吗？"));
        QCOMPARE(boxes.boxes().at(1).type, 2);
        QCOMPARE(boxes.boxes().at(1).title, QString("警告"));
        QCOMPARE(boxes.boxes().at(1).text, QString("配置文件导入成功，点击确定重启客户端"));
        // From now on this process belongs to the imported file: the switch list is no longer saved.
        ADDED_DEVICE_S saved;
        saved.dev.ip = "10.0.0.99";
        CLocalConfig::getInstance()->saveSwList({saved});
        QCOMPARE(readFile(localConf()), kOriginal);
    }

    // Every import failure is reported once, closes the dialog, asks for no restart and leaves
    // localconf.ini as it was.
    void importFailures_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes"); // what the path holds; empty: nothing, the file is gone
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("text");
        QByteArray encrypted;
        QCOMPARE(packClientConfigZip(kOriginal, QStringLiteral("right"), encrypted), 0);
        QByteArray notIni;
        QCOMPARE(packClientConfigZip(QByteArray("\x7f" "ELF\x01\x00\x00", 7), QStringLiteral("pw"), notIni), 0);
        QTest::newRow("wrong password") << "wrong.zip" << encrypted << "wrong" << "配置导入失败，请检查压缩文件格式及密码";
        QTest::newRow("content is no ini text") << "elf.zip" << notIni << "pw" << "配置导入失败，请检查压缩文件格式及密码";
        QTest::newRow("no ini entry") << "txt.zip" << zipWithEntry("notes.txt", "a=b\n") << ""
                                      << "配置导入失败，未找到ini格式配置文件";
        QTest::newRow("INI suffix in capitals") << "caps.zip" << zipWithEntry("LOCALCONF.INI", "a=b\n") << ""
                                                << "配置导入失败，未找到ini格式配置文件";
        QTest::newRow("not a zip") << "plain.zip" << QByteArray("[Login]\nusername=x\n") << ""
                                   << "配置导入失败，文件打开失败，请导入zip格式文件";
        QTest::newRow("file deleted meanwhile") << "gone.zip" << QByteArray() << "" << "配置导入失败，错误码[60201]";
    }
    void importFailures()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, password);
        QFETCH(QString, text);
        const QByteArray before = readFile(localConf());
        const QString path = file(name);
        QVERIFY(writeFile(path, bytes.isEmpty() ? QByteArray("x") : bytes));
        MsgBoxAnswerer boxes;
        QPointer<CCommonDlg> dlg = open(1, path, password);
        QSignalSpy restart(dlg.data(), &CCommonDlg::import_cfg_sig);
        if (bytes.isEmpty())
            QVERIFY(QFile::remove(path));
        clickOk(dlg);
        QTRY_VERIFY(dlg.isNull());
        QCOMPARE(restart.size(), 0);
        QCOMPARE(boxes.boxes().size(), 2);
        QCOMPARE(boxes.boxes().at(1).type, 2);
        QCOMPARE(boxes.boxes().at(1).title, QString("警告"));
        QCOMPARE(boxes.boxes().at(1).text, text);
        QCOMPARE(readFile(localConf()), before);
    }

    // Declining the question closes the dialog and imports nothing; an empty path keeps the dialog open
    // without a word.
    void importDeclinedOrWithoutPath()
    {
        QByteArray zip;
        QCOMPARE(packClientConfigZip("[Login]\nusername=other\n", QString(), zip), 0);
        QVERIFY(writeFile(file("other.zip"), zip));
        const QByteArray before = readFile(localConf());
        {
            MsgBoxAnswerer boxes(QDialog::Rejected);
            QPointer<CCommonDlg> dlg = open(1, file("other.zip"), QString());
            QSignalSpy restart(dlg.data(), &CCommonDlg::import_cfg_sig);
            clickOk(dlg);
            QTRY_VERIFY(dlg.isNull());
            QCOMPARE(boxes.boxes().size(), 1);
            QCOMPARE(restart.size(), 0);
            QCOMPARE(readFile(localConf()), before);
        }
        MsgBoxAnswerer boxes;
        QPointer<CCommonDlg> dlg = open(1, QString(), QString());
        clickOk(dlg);
        QTest::qWait(20);
        QVERIFY(dlg && dlg->isVisible());
        QVERIFY(boxes.boxes().isEmpty());
        delete dlg;
    }

    // An export that fails leaves a file at the path as it was, and the dialog closes all the same; the
    // box ends with the cause, in the operator's language (<conf> stands for localconf.ini's path).
    void exportFailures_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<bool>("english");
        QTest::addColumn<QString>("text");
        QTest::newRow("no localconf.ini") << "missing" << false
                                          << "导出客户端配置失败：无法读取 <conf>：文件或文件夹不存在";
        QTest::newRow("no localconf.ini, en") << "missing" << true
                                              << "Exporting the client configuration failed: <conf> cannot be read: "
                                                 "No such file or folder";
        QTest::newRow("folder cannot be written") << "folder" << false << "导出客户端配置失败：文件或文件夹不存在";
        QTest::newRow("folder refuses the account") << "denied" << false << "导出客户端配置失败：没有写入该位置的权限";
        QTest::newRow("folder refuses the account, en")
            << "denied" << true << "Exporting the client configuration failed: No permission to write there";
        QTest::newRow("target cannot be replaced") << "rename" << false << "导出客户端配置失败：它是一个文件夹";
        QTest::newRow("target cannot be replaced, en")
            << "rename" << true << "Exporting the client configuration failed: It is a folder";
        // A cause without a text of its own is named by the errno's name, never in the system's English.
        QTest::newRow("name too long") << "long" << false << "导出客户端配置失败：系统错误 ENAMETOOLONG";
        QTest::newRow("name too long, en")
            << "long" << true << "Exporting the client configuration failed: system error ENAMETOOLONG";
    }
    void exportFailures()
    {
        QFETCH(QString, failure);
        QFETCH(bool, english);
        QFETCH(QString, text);
        const ScopedEnglish language(english);
        QVERIFY(language.ok());
        const QByteArray conf = readFile(localConf());
        QString path = file("keep.zip");
        QVERIFY(writeFile(path, "keep me"));
        if (failure == "missing") {
            QVERIFY(QFile::remove(localConf()));
        } else if (failure == "folder") {
            path = file("nowhere/keep.zip");
        } else if (failure == "long") {
            path = file(QString(300, QLatin1Char('k')) + ".zip");
        } else if (failure == "denied") {
            if (::geteuid() != 0)
                QSKIP("needs root to act as another account");
            // Run as root, a write in a folder of 4242's acts as 4242, whom the mode 0500 refuses.
            path = file("theirs/keep.zip");
            QVERIFY(QDir().mkpath(file("theirs")));
            const QByteArray folder8 = QFile::encodeName(file("theirs"));
            QVERIFY(::chmod(QFile::encodeName(m_files.path()).constData(), 0755) == 0);
            QVERIFY(::chown(folder8.constData(), 4242, 4242) == 0);
            QVERIFY(::chmod(folder8.constData(), 0500) == 0);
        } else {
            // A folder with something in it is never replaced by a file.
            path = file("busy.zip");
            QVERIFY(QDir().mkpath(path + "/inside"));
        }
        MsgBoxAnswerer boxes;
        QPointer<CCommonDlg> dlg = open(2, path, QStringLiteral("pw"));
        clickOk(dlg);
        QTRY_VERIFY(dlg.isNull());
        if (failure == "missing")
            QVERIFY(writeFile(localConf(), conf));
        QCOMPARE(boxes.boxes().size(), 1);
        QCOMPARE(boxes.boxes().at(0).type, 2);
        QCOMPARE(boxes.boxes().at(0).title, english ? QString("Warning") : QString("警告"));
        QCOMPARE(boxes.boxes().at(0).text, QString(text).replace("<conf>", localConf()));
        QCOMPARE(readFile(file("keep.zip")), QByteArray("keep me"));
        QVERIFY(!QFile::exists(path + ".temp"));
    }

    // A full disk: the box says the export failed, the old file stays whole, nothing else is left.
    void exportOnFullDisk_data()
    {
        FullFs::addPointRows();
    }
    void exportOnFullDisk()
    {
        QFETCH(int, point);
        FULLFS_REQUIRE();
        QTemporaryDir dir;
        FullFs fs(dir.path());
        QVERIFY2(fs.ok(), qPrintable(fs.error()));
        QVERIFY(fs.put("keep.zip", "keep me"));
        QVERIFY(fs.failAt(FullFs::Point(point), 0));
        MsgBoxAnswerer boxes;
        QPointer<CCommonDlg> dlg = open(2, fs.path("keep.zip"), QStringLiteral("pw"));
        clickOk(dlg);
        QTRY_VERIFY(dlg.isNull());
        QCOMPARE(boxes.boxes().size(), 1);
        QCOMPARE(boxes.boxes().at(0).type, 2);
        QCOMPARE(boxes.boxes().at(0).title, QString("警告"));
        QCOMPARE(boxes.boxes().at(0).text, QString("导出客户端配置失败：磁盘空间已满"));
        QCOMPARE(fs.read("keep.zip"), QByteArray("keep me"));
        QCOMPARE(fs.files(), QStringList{"keep.zip"});
    }

    void exportWithoutPathClosesSilently()
    {
        MsgBoxAnswerer boxes;
        QPointer<CCommonDlg> dlg = open(2, QString(), QStringLiteral("pw"));
        clickOk(dlg);
        QTRY_VERIFY(dlg.isNull());
        QVERIFY(boxes.boxes().isEmpty());
    }
};

QTEST_MAIN(TestCommonDlgConfig)
#include "tst_commondlg_config.moc"
