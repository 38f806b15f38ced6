// Installing an unpacked package: version.ini switched last, version_old.ini kept, version folders
// pruned without touching the ones in use, and failures that leave the running version in place.
#include "packagefixture.h"

#include "app/update/packageunpacker.h"
#include "app/update/versioninstaller.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include "support/fullfs.h"

#include <unistd.h>

namespace {

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Every entry below root, hidden ones included, with its contents and mode: what an installation that
// fails must leave exactly as it found.
QMap<QString, QByteArray> snapshot(const QString &root)
{
    QMap<QString, QByteArray> entries;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        const QString key = QDir(root).relativeFilePath(path);
        const QByteArray mode = QByteArray::number(int(info.permissions()), 16);
        entries.insert(key, info.isDir() ? "<folder> " + mode : readFile(path) + " " + mode);
    }
    return entries;
}

QStringList sortedFolders(const QString &root)
{
    QStringList names = QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

// An installed root: launcher, version.ini naming current, a folder per version.
void makeRoot(const QString &root, const QStringList &versions, const QString &current)
{
    writeFile(root + "/launcher", "#!/bin/sh\n");
    writeFile(root + "/version.ini", "Client version: " + current.toUtf8() + "\n");
    for (const QString &v : versions)
        writeFile(root + "/" + v + "/zarn", "old");
}

// Downloads and unpacks pkg.zip (a package of version) into root, as the dialog does before installing.
void unpackPackage(const QString &root, const QString &version, const QList<ZipEntrySpec> &extra = {})
{
    QVERIFY(writeZip(root + "/pkg.zip", packageEntries("pkg", version, extra)));
    PackageUnpacker unpacker(root + "/pkg.zip", root);
    QCOMPARE(int(unpacker.unpack().outcome), int(PackageUnpacker::Unpacked));
}

} // namespace

class TestVersionInstaller : public QObject
{
    Q_OBJECT
private slots:
    void pruning_data();
    void pruning();
    void versionOrder_data();
    void versionOrder();
    void installSwitchesVersionLast();
    void installIntoRootWithoutVersionIni();
    void failedInstallKeepsRunningVersion_data();
    void failedInstallKeepsRunningVersion();
    void failedMergePutsRootBack();
    void launcherReading_data();
    void launcherReading();
    void fullDiskKeepsVersionIni();
};

void TestVersionInstaller::pruning_data()
{
    QTest::addColumn<QStringList>("folders");
    QTest::addColumn<QStringList>("keep");
    QTest::addColumn<QStringList>("removed");
    QTest::newRow("numeric order") << QStringList{"1.0.8.0", "1.0.9.0", "1.0.10.0"} << QStringList()
                                   << QStringList{"1.0.8.0"};
    QTest::newRow("fourth number") << QStringList{"2.0.0.10", "2.0.0.9", "2.0.0.11"} << QStringList()
                                   << QStringList{"2.0.0.9"};
    QTest::newRow("two") << QStringList{"1.0.0.1", "1.0.0.2"} << QStringList() << QStringList();
    QTest::newRow("one") << QStringList{"1.0.0.1"} << QStringList() << QStringList();
    QTest::newRow("eleven digits read as 0")
        << QStringList{"12345678901.0.0.0", "1.0.0.0", "2.0.0.0"} << QStringList() << QStringList{"12345678901.0.0.0"};
    QTest::newRow("in use kept") << QStringList{"1.0.0.1", "1.0.0.2", "1.0.0.3", "1.0.0.4"}
                                 << QStringList{"1.0.0.1", "", "1.0.0.2"} << QStringList();
    QTest::newRow("old ini kept, rest pruned") << QStringList{"1.0.0.1", "1.0.0.2", "1.0.0.3", "1.0.0.4"}
                                               << QStringList{"1.0.0.4", "1.0.0.2", "1.0.0.4"}
                                               << QStringList{"1.0.0.1"};
}

void TestVersionInstaller::pruning()
{
    QFETCH(QStringList, folders);
    QFETCH(QStringList, keep);
    QFETCH(QStringList, removed);
    QTemporaryDir root;
    for (const QString &f : folders)
        QVERIFY(QDir().mkpath(root.path() + "/" + f));
    // Neither sorted nor removed: names that are not four numbers, hidden folders, files.
    for (const char *other : {"1.0.0", "ver1.0.0.1", "1.0.0.1.2", ".0.0.0.1"})
        QVERIFY(QDir().mkpath(root.path() + "/" + QString(other)));
    writeFile(root.path() + "/0.0.0.1", "a file");
    QStringList result = VersionInstaller::foldersToPrune(VersionInstaller::versionFolders(root.path()), keep);
    result.sort();
    removed.sort();
    QCOMPARE(result, removed);
}

void TestVersionInstaller::versionOrder_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("less");
    QTest::newRow("9 < 10") << "1.0.9.0" << "1.0.10.0" << true;
    QTest::newRow("equal") << "1.0.0.1" << "1.0.0.1" << false;
    QTest::newRow("leading zero equal") << "1.0.0.01" << "1.0.0.1" << false;
    QTest::newRow("first wins") << "2.0.0.0" << "1.9.9.9" << false;
    QTest::newRow("overflow is 0") << "99999999999.0.0.0" << "0.0.0.1" << true;
}

void TestVersionInstaller::versionOrder()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, less);
    QCOMPARE(VersionInstaller::versionFolderLess({a, a.split('.')}, {b, b.split('.')}), less);
}

void TestVersionInstaller::installSwitchesVersionLast()
{
    QTemporaryDir dir;
    const QString root = dir.path();
    makeRoot(root, {"1.0.0.1", "1.0.0.2", "1.0.0.3"}, "1.0.0.3");
    writeFile(root + "/version_old.ini", "Client version: 1.0.0.1\n");
    writeFile(root + "/localconf.ini", "mine");
    unpackPackage(root, "1.0.0.4", {{"pkg/launcher", "#!/bin/sh\nnew\n", S_IFREG | 0755},
                                    {"pkg/1.0.0.4/.hidden", "h"}});

    // The running client is 1.0.0.1 (started from version_old.ini's folder).
    VersionInstaller installer(root, "pkg.zip", "1.0.0.1");
    QCOMPARE(installer.readZipVersion(), QStringLiteral("1.0.0.4"));
    const VersionInstaller::Result result = installer.install();
    QCOMPARE(int(result.outcome), int(VersionInstaller::Installed));
    QCOMPARE(result.newVersion, QStringLiteral("1.0.0.4"));
    QCOMPARE(readFile(root + "/version.ini"), QByteArray("Client version: 1.0.0.4\nExterior version: 1.0.0.4\n"));
    QCOMPARE(readFile(root + "/version_old.ini"), QByteArray("Client version: 1.0.0.3\n"));
    QCOMPARE(readFile(root + "/launcher"), QByteArray("#!/bin/sh\nnew\n"));
    QVERIFY(QFileInfo(root + "/1.0.0.4/zarn").isExecutable());
    QCOMPARE(readFile(root + "/localconf.ini"), QByteArray("mine"));
    QVERIFY(!QFileInfo::exists(root + "/pkg.zip"));
    QVERIFY(!QFileInfo::exists(root + "/pkg"));
    // 1.0.0.2 is neither among the two highest nor in use; 1.0.0.1 runs.
    QCOMPARE(result.removed, QStringList{"1.0.0.2"});
    QCOMPARE(sortedFolders(root), (QStringList{"1.0.0.1", "1.0.0.3", "1.0.0.4"}));
}

void TestVersionInstaller::installIntoRootWithoutVersionIni()
{
    QTemporaryDir dir;
    const QString root = dir.path();
    writeFile(root + "/version_old.ini", "Client version: 1.0.0.1\n");
    unpackPackage(root, "1.0.0.2");
    VersionInstaller installer(root, "pkg.zip", "1.0.0.1");
    QCOMPARE(int(installer.install().outcome), int(VersionInstaller::Installed));
    QCOMPARE(VersionInstaller::clientVersionOf(root + "/version.ini"), QStringLiteral("1.0.0.2"));
    QVERIFY(!QFileInfo::exists(root + "/version_old.ini"));
}

void TestVersionInstaller::failedInstallKeepsRunningVersion_data()
{
    QTest::addColumn<QByteArray>("versionIni");
    QTest::addColumn<QString>("programName");
    QTest::addColumn<uint>("programMode");
    QTest::addColumn<bool>("iniIsFolder");
    QTest::addColumn<int>("outcome");
    const QByteArray good = "Client version: 1.0.0.4\n";
    const uint exe = S_IFREG | 0755;
    QTest::newRow("no program") << good << "notzarn" << exe << false << int(VersionInstaller::MissingProgram);
    // An archive made without Unix permission bits.
    QTest::newRow("program not executable") << good << "zarn" << uint(S_IFREG | 0644) << false
                                            << int(VersionInstaller::MissingProgram);
    QTest::newRow("program is a folder") << good << "zarn/" << uint(S_IFDIR | 0755) << false
                                         << int(VersionInstaller::MissingProgram);
    QTest::newRow("version with a path") << QByteArray("Client version: ../../x\n") << "zarn" << exe << false
                                         << int(VersionInstaller::BadVersion);
    QTest::newRow("empty version") << QByteArray("Client version: \n") << "zarn" << exe << false
                                   << int(VersionInstaller::BadVersion);
    // The launcher takes the first line naming the key, wherever it stands; this installer the first
    // line whose text before the colon is the key.
    QTest::newRow("launcher reads a comment") << QByteArray("# Client version below\nClient version: 1.0.0.4\n")
                                              << "zarn" << exe << false << int(VersionInstaller::BadVersion);
    QTest::newRow("launcher reads an equals sign")
        << QByteArray("Client version=1.0.0.3\nClient version: 1.0.0.4\n") << "zarn" << exe << false
        << int(VersionInstaller::BadVersion);
    QTest::newRow("version.ini unwritable") << good << "zarn" << exe << true << int(VersionInstaller::SwitchFailed);
}

void TestVersionInstaller::failedInstallKeepsRunningVersion()
{
    QFETCH(QByteArray, versionIni);
    QFETCH(QString, programName);
    QFETCH(uint, programMode);
    QFETCH(bool, iniIsFolder);
    QFETCH(int, outcome);
    QTemporaryDir dir;
    const QString root = dir.path();
    makeRoot(root, {"1.0.0.1", "1.0.0.2", "1.0.0.3"}, "1.0.0.3");
    writeFile(root + "/version_old.ini", "Client version: 1.0.0.2\n");
    writeFile(root + "/lang.ini", "[General]\n");
    // Root-level files come before the version folder is checked: they must not be merged.
    QList<ZipEntrySpec> entries{{"pkg/version.ini", versionIni},
                                {"pkg/launcher", "#!/bin/sh\nnew\n", S_IFREG | 0755},
                                {"pkg/lang.ini", "[General]\nnew\n"},
                                {"pkg/1.0.0.4/" + programName, "x", programMode},
                                {"pkg/1.0.0.4/version.ini", "Client version: 1.0.0.4\n"}};
    QVERIFY(writeZip(root + "/pkg.zip", entries));
    PackageUnpacker unpacker(root + "/pkg.zip", root);
    QCOMPARE(int(unpacker.unpack().outcome), int(PackageUnpacker::Unpacked));
    if (iniIsFolder) {
        // A version.ini that cannot be replaced: the launcher's file stays as it was.
        QVERIFY(QFile::remove(root + "/version.ini"));
        QVERIFY(QDir().mkpath(root + "/version.ini"));
    }
    QMap<QString, QByteArray> before = snapshot(root);
    for (const QString &key : before.keys())
        if (key == "pkg.zip" || key.startsWith("pkg/") || key == "pkg")
            before.remove(key);

    VersionInstaller installer(root, "pkg.zip", "1.0.0.3");
    const VersionInstaller::Result result = installer.install();
    QCOMPARE(int(result.outcome), outcome);
    QVERIFY(!result.detail.isEmpty());
    // The root as it was: launcher, lang.ini, both version files, nothing pruned; the package and its
    // folder gone.
    QCOMPARE(snapshot(root), before);
}

void TestVersionInstaller::failedMergePutsRootBack()
{
    QTemporaryDir dir;
    const QString root = dir.path();
    makeRoot(root, {"1.0.0.1", "1.0.0.2", "1.0.0.3"}, "1.0.0.3");
    writeFile(root + "/lang.ini", "[General]\nmine\n");
    writeFile(root + "/1.0.0.3/res/old.txt", "kept");
    // A folder where the package has a file: the move fails after the files sorted before it have
    // replaced theirs.
    QVERIFY(QDir().mkpath(root + "/zz"));
    unpackPackage(root, "1.0.0.4", {{"pkg/launcher", "#!/bin/sh\nnew\n", S_IFREG | 0755},
                                    {"pkg/lang.ini", "[General]\nnew\n"},
                                    {"pkg/1.0.0.3/res/old.txt", "replaced"},
                                    {"pkg/1.0.0.3/res/added.txt", "added"},
                                    {"pkg/zz", "a file"}});
    QMap<QString, QByteArray> before = snapshot(root);
    for (const QString &key : before.keys())
        if (key == "pkg.zip" || key.startsWith("pkg/") || key == "pkg")
            before.remove(key);

    VersionInstaller installer(root, "pkg.zip", "1.0.0.3");
    const VersionInstaller::Result result = installer.install();
    QCOMPARE(int(result.outcome), int(VersionInstaller::MergeFailed));
    QCOMPARE(result.detail, root + "/zz");
    QCOMPARE(snapshot(root), before);
}

void TestVersionInstaller::launcherReading_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("expected");
    QTest::newRow("colon and blank") << QByteArray("Client version: 1.0.0.3\n") << "1.0.0.3";
    QTest::newRow("CR LF, blanks, tabs and colons") << QByteArray("  Client version ::\t 1.0.0.3 \t\r\n") << "1.0.0.3";
    QTest::newRow("first line naming the key") << QByteArray("x Client version y\nClient version: 1\n") << "y";
    QTest::newRow("equals sign kept") << QByteArray("Client version=1.0.0.3\n") << "=1.0.0.3";
    QTest::newRow("no such line") << QByteArray("Exterior version: 1\n") << "";
}

void TestVersionInstaller::launcherReading()
{
    QFETCH(QByteArray, ini);
    QFETCH(QString, expected);
    QCOMPARE(VersionInstaller::launcherVersionOf(ini), expected);
}

// A full disk when version.ini is written: the launcher's version.ini and version_old.ini stay
// whole, no temporary file is left, and the installation reports the failed switch.
void TestVersionInstaller::fullDiskKeepsVersionIni()
{
    FULLFS_REQUIRE();
    QTemporaryDir dir;
    FullFs fs(dir.path());
    QVERIFY2(fs.ok(), qPrintable(fs.error()));
    const QString root = fs.dir();
    makeRoot(root, {"1.0.0.2", "1.0.0.3"}, "1.0.0.3");
    writeFile(root + "/version_old.ini", "Client version: 1.0.0.2\n");
    unpackPackage(root, "1.0.0.4");
    // The installer removes the package and the package's version.ini before it writes: second
    // names keep their blocks taken, so the disk is still full when version.ini is written.
    for (const char *name : {"pkg.zip", "pkg/version.ini"}) {
        const QByteArray from = QFile::encodeName(root + "/" + name);
        const QByteArray to = QFile::encodeName(root + "/.fullfs-filler/" + QFileInfo(name).fileName());
        QCOMPARE(::link(from.constData(), to.constData()), 0);
    }
    QVERIFY(fs.failAt(FullFs::Write, 0));

    VersionInstaller installer(root, "pkg.zip", "1.0.0.3");
    const VersionInstaller::Result result = installer.install();
    QCOMPARE(int(result.outcome), int(VersionInstaller::SwitchFailed));
    QCOMPARE(readFile(root + "/version.ini"), QByteArray("Client version: 1.0.0.3\n"));
    QCOMPARE(readFile(root + "/version_old.ini"), QByteArray("Client version: 1.0.0.2\n"));
    QCOMPARE(fs.files(), (QStringList{"launcher", "version.ini", "version_old.ini"}));
}

QTEST_GUILESS_MAIN(TestVersionInstaller)
#include "tst_versioninstaller.moc"
