// The client-configuration zip: round trip, refusals that leave localconf.ini whole, zips made by
// another tool, and no switch list written over an imported file.
#include "core/clientconfigzip.h"
#include "core/localconfig.h"

#include "support/fullfs.h"
#include "support/pipeprobe.h"

#include <QtTest>

#include <atomic>
#include <thread>

#include <sys/stat.h>

namespace {

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), qint64(bytes.size()));
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct Root {
    QTemporaryDir tmp;
    QString root() const { return tmp.path(); }
    QString program() const { return tmp.path() + "/1.0.0.1"; }
    QString localConf() const { return tmp.path() + "/localconf.ini"; }
    Root() { QDir().mkpath(program()); }
};

ADDED_DEVICE_S sw(const std::string &n)
{
    ADDED_DEVICE_S d;
    d.devName = "desk " + n;
    d.auth.username = "admin";
    d.auth.password = "0123456789abcdef0123456789abcde" + n;
    d.dev.name = "host" + n;
    d.dev.mac = "00:11:22:33:44:0" + n;
    d.dev.ip = "127.0.0." + n;
    return d;
}

// Runs the zip program in dir; false when it is missing or fails.
bool runZip(const QString &dir, const QStringList &args)
{
    if (QStandardPaths::findExecutable("zip").isEmpty())
        return false;
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start("zip", args);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

int modeOf(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

const QByteArray kOldConf = "[Login]\nuser=root\n\n[SwList]\n1\\IP=127.0.0.9\nsize=1\n";

} // namespace

class TestClientConfigZip : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void roundTripRestoresTheFileAndStopsSwitchListWrites()
    {
        Root r;
        CLocalConfig cfg(r.program());
        QCOMPARE(cfg.saveSwList({sw("1"), sw("2")}), 0);
        const QByteArray exported = readFile(r.localConf());
        const QString zip = r.root() + "/out.zip";
        writeFile(zip, "an older export");
        QCOMPARE(cfg.exportClientConfig(zip, QString::fromUtf8("pässwort")), 0);
        QVERIFY(readFile(zip).startsWith("PK"));
        QVERIFY(!QFileInfo::exists(r.root() + "/newconf.ini.tmp"));

        QCOMPARE(cfg.saveSwList({sw("3")}), 0);
        QVERIFY(readFile(r.localConf()) != exported);

        QCOMPARE(cfg.importClientConfig(zip, QString::fromUtf8("pässwort")), 0);
        QCOMPARE(readFile(r.localConf()), exported);
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
            | QFileDevice::ReadOther | QFileDevice::WriteOther;
        QCOMPARE(int(QFile::permissions(r.localConf()) & others), 0);

        // The status pass keeps saving the list it holds in memory; the imported file must survive it.
        QCOMPARE(cfg.saveSwList({sw("4")}), 0);
        QCOMPARE(readFile(r.localConf()), exported);

        // A fresh start reads the imported list.
        CLocalConfig next(r.program());
        std::vector<ADDED_DEVICE_S> list;
        QCOMPARE(next.loadSwList(list), 0);
        QCOMPARE(int(list.size()), 2);
        QCOMPARE(list[1].dev.ip, std::string("127.0.0.2"));
    }

    // Saves running all the while (the status pass) never put the old list back over an import.
    void importDuringSavesStands()
    {
        std::vector<ADDED_DEVICE_S> big;
        for (int i = 0; i < 300; ++i)
            big.push_back(sw(std::to_string(i % 10)));
        for (int round = 0; round < 5; ++round) {
            Root r;
            CLocalConfig cfg(r.program());
            QCOMPARE(cfg.saveSwList({sw("1")}), 0);
            const QByteArray exported = readFile(r.localConf());
            const QString zip = r.root() + "/out.zip";
            QCOMPARE(cfg.exportClientConfig(zip, "pw"), 0);
            std::atomic<bool> stop{false};
            std::atomic<int> saves{0};
            std::thread saver([&] {
                while (!stop) {
                    cfg.saveSwList(big);
                    ++saves;
                }
            });
            // Saves of a large list are slow under the sanitizers on a busy machine.
            QTRY_VERIFY_WITH_TIMEOUT(saves.load() >= 2, 30000);
            const int imported = cfg.importClientConfig(zip, "pw");
            const int atImport = saves.load();
            QTRY_VERIFY_WITH_TIMEOUT(saves.load() >= atImport + 2, 30000);
            stop = true;
            saver.join();
            QCOMPARE(imported, 0);
            QCOMPARE(readFile(r.localConf()), exported);
        }
    }

    void exportIsReadableByAnotherTool()
    {
        if (QStandardPaths::findExecutable("unzip").isEmpty())
            QSKIP("unzip is not installed");
        Root r;
        CLocalConfig cfg(r.program());
        QCOMPARE(cfg.saveSwList({sw("1")}), 0);
        const QString zip = r.root() + "/out.zip";
        QCOMPARE(cfg.exportClientConfig(zip, "s3cret"), 0);
        QProcess p;
        p.start("unzip", {"-p", "-P", "s3cret", zip, "localconf.ini"});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
        QCOMPARE(p.readAllStandardOutput(), readFile(r.localConf()));
    }

    void exportWithoutConfigurationWritesNothing()
    {
        Root r;
        CLocalConfig cfg(r.program());
        QVERIFY(QFile::remove(r.localConf()));
        const QString zip = r.root() + "/out.zip";
        writeFile(zip, "keep me");
        QCOMPARE(cfg.exportClientConfig(zip, "pw"), 60001);
        QCOMPARE(readFile(zip), QByteArray("keep me"));
    }

    // A pipe that took localconf.ini's name after the start is not opened: the export would wait on it
    // for ever. It fails as for a missing file, and the chosen file stays as it was.
    void exportDoesNotOpenAPipe()
    {
        Root r;
        CLocalConfig cfg(r.program());
        QVERIFY(QFile::remove(r.localConf()));
        PipeProbe probe(r.localConf(), kOldConf);
        QVERIFY(probe.made());
        const QString zip = r.root() + "/out.zip";
        writeFile(zip, "keep me");
        const int exported = cfg.exportClientConfig(zip, "pw");
        QVERIFY2(!probe.opened(), "the pipe was opened");
        QCOMPARE(exported, 60001);
        QCOMPARE(readFile(zip), QByteArray("keep me"));
    }

    void wrongPasswordLeavesTheFileAlone_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("tried");
        // Traditional zip encryption lets about one wrong password in 256 past its header check: many
        // tries make sure the content check behind it holds.
        for (int i = 0; i < 40; ++i)
            QTest::addRow("wrong %d", i) << "right" << QString("wrong%1").arg(i);
        QTest::newRow("empty for a password") << "right" << "";
        QTest::newRow("password for an empty one") << "" << "right";
    }

    void wrongPasswordLeavesTheFileAlone()
    {
        QFETCH(QString, password);
        QFETCH(QString, tried);
        Root r;
        CLocalConfig cfg(r.program());
        const QString zip = r.root() + "/out.zip";
        QCOMPARE(cfg.exportClientConfig(zip, password), 0);
        writeFile(r.localConf(), kOldConf);
        QCOMPARE(cfg.importClientConfig(zip, tried), 60203);
        QCOMPARE(readFile(r.localConf()), kOldConf);
        QCOMPARE(cfg.saveSwList({sw("1")}), 0);
        QVERIFY(readFile(r.localConf()) != kOldConf);
    }

    void refusedArchives_data()
    {
        QTest::addColumn<QStringList>("files");    // "name=content" written before zipping
        QTest::addColumn<QStringList>("zipArgs");  // arguments of the zip program; empty: files[0] is the zip
        QTest::addColumn<int>("expected");

        QTest::newRow("no such file") << QStringList() << QStringList() << 60201;
        QTest::newRow("not a zip") << QStringList{"cfg.zip=[Login]\nuser=root\n"} << QStringList() << 60204;
        QTest::newRow("only a text entry") << QStringList{"notes.txt=[Login]\nuser=x\n"}
                                           << QStringList{"-q", "cfg.zip", "notes.txt"} << 60205;
        QTest::newRow("suffix in capitals") << QStringList{"LOCALCONF.INI=[Login]\nuser=x\n"}
                                            << QStringList{"-q", "cfg.zip", "LOCALCONF.INI"} << 60205;
        QTest::newRow("empty entry") << QStringList{"localconf.ini="} << QStringList{"-q", "cfg.zip", "localconf.ini"}
                                     << 60203;
        QTest::newRow("entry is no ini text")
            << QStringList{"localconf.ini=\x7f" "ELF binary garbage without any equals sign"}
            << QStringList{"-q", "cfg.zip", "localconf.ini"} << 60203;
    }

    void refusedArchives()
    {
        QFETCH(QStringList, files);
        QFETCH(QStringList, zipArgs);
        QFETCH(int, expected);
        Root r;
        CLocalConfig cfg(r.program());
        writeFile(r.localConf(), kOldConf);
        const QString pack = r.root() + "/pack";
        QDir().mkpath(pack);
        for (const QString &f : files) {
            const int eq = f.indexOf('=');
            writeFile(pack + "/" + f.left(eq), f.mid(eq + 1).toUtf8());
        }
        if (!zipArgs.isEmpty() && !runZip(pack, zipArgs))
            QSKIP("the zip program is not installed");
        QCOMPARE(cfg.importClientConfig(pack + "/cfg.zip", "pw"), expected);
        QCOMPARE(readFile(r.localConf()), kOldConf);
    }

    void damagedEntryFailsItsCrc()
    {
        Root r;
        CLocalConfig cfg(r.program());
        const QByteArray conf = "[Login]\nuser=root\npasswd=abcdefgh\n";
        writeFile(r.localConf(), conf);
        // Stored, not deflated: the content lies in the archive as it is and can be changed in place.
        if (!runZip(r.root(), {"-q", "-0", "cfg.zip", "localconf.ini"}))
            QSKIP("the zip program is not installed");
        QByteArray zip = readFile(r.root() + "/cfg.zip");
        const int at = zip.indexOf("passwd=abcdefgh");
        QVERIFY(at > 0);
        zip[at + 7] = 'X';
        writeFile(r.root() + "/cfg.zip", zip);
        QCOMPARE(cfg.importClientConfig(r.root() + "/cfg.zip", ""), 60203);
        QCOMPARE(readFile(r.localConf()), conf);
    }

    void zipFromAnotherToolWithSeveralEntries()
    {
        Root r;
        CLocalConfig cfg(r.program());
        writeFile(r.localConf(), kOldConf);
        QDir(r.root()).mkpath("pack/sub");
        const QByteArray first = "[Login]\nuser=first\n";
        writeFile(r.root() + "/pack/readme.txt", "read me");
        writeFile(r.root() + "/pack/sub/site.ini", first);
        writeFile(r.root() + "/pack/localconf.ini", "[Login]\nuser=second\n");
        if (!runZip(r.root() + "/pack", {"-q", "-P", "geheim", "../cfg.zip", "readme.txt", "sub/site.ini",
                                         "localconf.ini"}))
            QSKIP("the zip program is not installed");
        QCOMPARE(cfg.importClientConfig(r.root() + "/cfg.zip", "geheim"), 0);
        QCOMPARE(readFile(r.localConf()), first);
    }

    // The export holds every switch's password hash: 0600 whatever the umask or the file it replaces.
    void exportIsPrivate()
    {
        Root r;
        CLocalConfig cfg(r.program());
        QCOMPARE(cfg.saveSwList({sw("1")}), 0);
        const QString zip = r.root() + "/out.zip";
        const mode_t saved = ::umask(0);
        const int fresh = cfg.exportClientConfig(zip, "pw");
        ::umask(saved);
        QCOMPARE(fresh, 0);
        QCOMPARE(modeOf(zip), 0600);
        QVERIFY(QFile::setPermissions(zip, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                               | QFileDevice::ReadOther));
        QCOMPARE(cfg.exportClientConfig(zip, "pw"), 0);
        QCOMPARE(modeOf(zip), 0600);
    }

    // The temporary name the export writes is made afresh: a link planted there is not written through.
    void exportNeverFollowsALinkAtItsName()
    {
        Root r;
        CLocalConfig cfg(r.program());
        QCOMPARE(cfg.saveSwList({sw("1")}), 0);
        const QString victim = r.root() + "/victim.txt";
        writeFile(victim, "the operator's file");
        const QString zip = r.root() + "/out.zip.temp";
        QVERIFY(QFile::link(victim, zip));
        QCOMPARE(cfg.exportClientConfig(zip, "pw"), 0);
        QCOMPARE(readFile(victim), QByteArray("the operator's file"));
        QVERIFY(!QFileInfo(zip).isSymLink());
        QVERIFY(readFile(zip).startsWith("PK"));
    }

    // A full disk: the export leaves the old zip whole (it writes the temporary name its caller renames
    // over the zip), the import leaves localconf.ini whole, no temporary file is left, and both say so.
    void fullDisk_data()
    {
        QTest::addColumn<bool>("import");
        QTest::addColumn<int>("point");
        QTest::newRow("export, at create") << false << int(FullFs::Create);
        QTest::newRow("export, at commit") << false << int(FullFs::Write);
        QTest::newRow("import, at create") << true << int(FullFs::Create);
        QTest::newRow("import, at commit") << true << int(FullFs::Write);
    }
    void fullDisk()
    {
        QFETCH(bool, import);
        QFETCH(int, point);
        FULLFS_REQUIRE();
        QTemporaryDir tmp;
        FullFs fs(tmp.path());
        QVERIFY2(fs.ok(), qPrintable(fs.error()));
        QVERIFY(QDir(fs.dir()).mkdir("1.0.0.1"));
        CLocalConfig cfg(fs.dir() + "/1.0.0.1");
        QCOMPARE(cfg.saveSwList({sw("1")}), 0);
        QByteArray zip;
        QCOMPARE(packClientConfigZip("[Login]\nuser=imported\n", "pw", zip), 0);
        QVERIFY(fs.put("in.zip", zip));
        QVERIFY(fs.put("out.zip", "an older export"));
        const QByteArray local = fs.read("localconf.ini");
        const QStringList files = fs.files();
        QVERIFY(fs.failAt(FullFs::Point(point), 0));

        if (import)
            QCOMPARE(cfg.importClientConfig(fs.path("in.zip"), "pw"), 60001);
        else
            QCOMPARE(cfg.exportClientConfig(fs.path("out.zip.temp"), "pw"), 60001);
        QCOMPARE(fs.read("localconf.ini"), local);
        QCOMPARE(fs.read("out.zip"), QByteArray("an older export"));
        QCOMPARE(fs.files(), files);
        // A failed import is no import: the switch list is still saved.
        QVERIFY(fs.release());
        QCOMPARE(cfg.saveSwList({sw("2")}), 0);
        QVERIFY(fs.read("localconf.ini").contains("127.0.0.2"));
    }

    void truncatedArchivesAreRefused()
    {
        QByteArray zip;
        QCOMPARE(packClientConfigZip("[Login]\nuser=root\n", "pw", zip), 0);
        QByteArray content;
        QCOMPARE(unpackClientConfigZip(zip, "pw", content), 0);
        QCOMPARE(content, QByteArray("[Login]\nuser=root\n"));
        // Whatever is cut off, the entry comes out whole or not at all.
        for (int cut = 0; cut < zip.size(); ++cut) {
            const int result = unpackClientConfigZip(zip.left(cut), "pw", content);
            if (result == 0)
                QCOMPARE(content, QByteArray("[Login]\nuser=root\n"));
            else
                QVERIFY2((result == 60203 || result == 60204 || result == 60205) && content.isEmpty(),
                         qPrintable(QString::number(cut)));
        }
    }
};

QTEST_GUILESS_MAIN(TestClientConfigZip)
#include "tst_clientconfigzip.moc"
