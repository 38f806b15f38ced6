// Installing an unpacked package: version.ini switched last, version_old.ini kept, version folders
// pruned without touching the ones in use, failures that leave the running version in place, and a
// crash at any step that the next start puts right.
#include "packagefixture.h"

#include "app/update/packageunpacker.h"
#include "app/update/updatelock.h"
#include "app/update/versioninstaller.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include "support/capturelog.h"
#include "support/fullfs.h"
#include "support/pipeprobe.h"
#include "support/testfiles.h"

#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

using testfiles::readFile;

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
    for (const QString &v : versions) {
        writeFile(root + "/" + v + "/zarn", "old");
        writeFile(root + "/" + v + "/zarn-capture", "old");
    }
}

// Gives root and everything below it to uid:gid (links themselves, not followed), leaving out the name
// except and what lies below it.
void chownTree(const QString &root, uid_t uid, gid_t gid, const QString &except = QString())
{
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    QStringList paths{root};
    while (it.hasNext())
        paths << it.next();
    for (const QString &path : paths)
        if (except.isEmpty() || (path != except && !path.startsWith(except + "/")))
            QCOMPARE(::lchown(QFile::encodeName(path).constData(), uid, gid), 0);
}

// Downloads and unpacks pkg.zip (a package of version) into root, as the dialog does before installing.
void unpackPackage(const QString &root, const QString &version, const QList<ZipEntrySpec> &extra = {})
{
    QVERIFY(writeZip(root + "/pkg.zip", packageEntries("pkg", version, extra)));
    PackageUnpacker unpacker(root + "/pkg.zip", root);
    QCOMPARE(int(unpacker.unpack().outcome), int(PackageUnpacker::Unpacked));
}

// The root's own names that an inotify watch saw created or moved in or out.
class RootWatch
{
public:
    explicit RootWatch(const QString &root)
    {
        m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_fd >= 0)
            ::inotify_add_watch(m_fd, QFile::encodeName(root).constData(), IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM);
    }
    ~RootWatch()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool ok() const { return m_fd >= 0; }
    QStringList seen() const
    {
        QStringList names;
        alignas(inotify_event) char buf[8192];
        ssize_t n;
        while ((n = ::read(m_fd, buf, sizeof buf)) > 0) {
            for (char *p = buf; p < buf + n;) {
                const auto *event = reinterpret_cast<const inotify_event *>(p);
                names << QString::fromLocal8Bit(event->len ? event->name : "");
                p += sizeof(inotify_event) + event->len;
            }
        }
        return names;
    }

private:
    int m_fd = -1;
};

QMap<QString, QByteArray> withoutPackage(QMap<QString, QByteArray> entries)
{
    for (const QString &key : entries.keys())
        if (key == "pkg.zip" || key.startsWith("pkg/") || key == "pkg")
            entries.remove(key);
    return entries;
}

// Runs the installation in a child that raises SIGKILL at the n-th link, rename, unlink or write (or,
// with afterRename, at the step after the rename to that path), as uid when given: true when it was
// killed there, false when it finished before (exit code in *finished).
bool installKilledAt(const QString &root, int n, int *finished, uid_t uid = 0, const QString &afterRename = QString())
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (uid && (::setresgid(uid, uid, uid) != 0 || ::setresuid(uid, uid, uid) != 0))
            ::_exit(2);
        int calls = 0;
        bool renamed = false;
        VersionInstaller::setFileStepHook([&](const char *operation, const QString &path) {
            if (afterRename.isEmpty() ? ++calls == n : renamed)
                ::raise(SIGKILL);
            renamed = QByteArray(operation) == "rename" && path == afterRename;
        });
        VersionInstaller installer(root, "pkg.zip", "1.0.0.3");
        ::_exit(installer.install().outcome == VersionInstaller::Installed ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    *finished = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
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
    void captureGroupHoldsForAnUpdate_data();
    void captureGroupHoldsForAnUpdate();
    void failedInstallKeepsRunningVersion_data();
    void failedInstallKeepsRunningVersion();
    void failedMergePutsRootBack();
    void crashAtEveryStepIsPutRight();
    void keptByCopyWhereLinkIsRefused();
    void recoveryRefusesPathsOutOfTheRoot();
    void unreachableNamesKeepTheJournal_data();
    void unreachableNamesKeepTheJournal();
    void noInstallationOverAPendingJournal();
    void pipesAreNotRead_data();
    void pipesAreNotRead();
    void journalKeptUnlessReadAndMalformed_data();
    void journalKeptUnlessReadAndMalformed();
    void packageThatStaysKeepsTheJournal_data();
    void packageThatStaysKeepsTheJournal();
    void rootRunKeepsTheOperatorsFiles();
    void launcherReading_data();
    void launcherReading();
    void fullDiskKeepsVersionIni_data();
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

void TestVersionInstaller::captureGroupHoldsForAnUpdate_data()
{
    QTest::addColumn<bool>("grouped");  // the root keeps a group for the capture program
    QTest::newRow("a root with a group") << true;
    QTest::newRow("a root without") << false;
}

// The group root chose for the capture program holds for the version an update lays: the new program is the
// group's alone before it takes its name, and a package cannot choose another group.
void TestVersionInstaller::captureGroupHoldsForAnUpdate()
{
    QFETCH(bool, grouped);
    if (::geteuid() != 0)
        QSKIP("owners and groups need root");
    const struct group *entry = nullptr;
    for (const char *candidate : {"staff", "users", "adm"})
        entry = entry ? entry : ::getgrnam(candidate);
    if (!entry)
        QSKIP("the system has none of the groups the test uses");
    const QByteArray group = entry->gr_name;
    const gid_t gid = entry->gr_gid;
    QTemporaryDir dir;
    const QString root = dir.path();
    makeRoot(root, {"1.0.0.3"}, "1.0.0.3");
    if (grouped)
        writeFile(root + "/capture-group", group + "\n");
    unpackPackage(root, "1.0.0.4", {{"pkg/capture-group", "root\n"}});

    VersionInstaller installer(root, "pkg.zip", "1.0.0.3");
    QCOMPARE(int(installer.install().outcome), int(VersionInstaller::Installed));
    struct stat info {};
    QCOMPARE(::lstat(QFile::encodeName(root + "/1.0.0.4/zarn-capture").constData(), &info), 0);
    QCOMPARE(info.st_uid, uid_t(0));
    QCOMPARE(info.st_gid, grouped ? gid : gid_t(0));
    QCOMPARE(info.st_mode & 07777, mode_t(grouped ? 0750 : 0755));
    QCOMPARE(readFile(root + "/capture-group"), grouped ? group + "\n" : QByteArray("<missing>"));
}

void TestVersionInstaller::failedInstallKeepsRunningVersion_data()
{
    QTest::addColumn<QByteArray>("versionIni");
    QTest::addColumn<QString>("programName");
    QTest::addColumn<uint>("programMode");
    QTest::addColumn<uint>("captureMode"); // zarn-capture's; 0: none in the package
    QTest::addColumn<uint>("launcherMode");
    QTest::addColumn<QString>("folderAt"); // a root file that is a folder instead
    QTest::addColumn<int>("outcome");
    QTest::addColumn<bool>("checkedFirst"); // refused before anything in the root moves
    const QByteArray good = "Client version: 1.0.0.4\n";
    const uint exe = S_IFREG | 0755;
    QTest::newRow("no program")
        << good << "notzarn" << exe << exe << exe << "" << int(VersionInstaller::MissingProgram) << true;
    // An archive made without Unix permission bits.
    QTest::newRow("program not executable") << good << "zarn" << uint(S_IFREG | 0644) << exe << exe << ""
                                            << int(VersionInstaller::MissingProgram) << true;
    QTest::newRow("program is a folder") << good << "zarn/" << uint(S_IFDIR | 0755) << exe << exe << ""
                                         << int(VersionInstaller::MissingProgram) << true;
    // zarn cannot capture without the program beside it.
    QTest::newRow("no capture program")
        << good << "zarn" << exe << 0u << exe << "" << int(VersionInstaller::MissingProgram) << true;
    QTest::newRow("capture program not executable") << good << "zarn" << exe << uint(S_IFREG | 0644) << exe << ""
                                                    << int(VersionInstaller::MissingProgram) << true;
    QTest::newRow("launcher not executable") << good << "zarn" << exe << exe << uint(S_IFREG | 0644) << ""
                                             << int(VersionInstaller::BadLauncher) << true;
    QTest::newRow("launcher is a folder") << good << "zarn" << exe << exe << uint(S_IFDIR | 0755) << ""
                                          << int(VersionInstaller::BadLauncher) << true;
    QTest::newRow("version with a path") << QByteArray("Client version: ../../x\n") << "zarn" << exe << exe << exe << ""
                                         << int(VersionInstaller::BadVersion) << true;
    QTest::newRow("empty version") << QByteArray("Client version: \n") << "zarn" << exe << exe << exe << ""
                                   << int(VersionInstaller::BadVersion) << true;
    // The launcher takes the first line naming the key, wherever it stands; this installer the first
    // line whose text before the colon is the key.
    QTest::newRow("launcher reads a comment") << QByteArray("# Client version below\nClient version: 1.0.0.4\n")
                                              << "zarn" << exe << exe << exe << "" << int(VersionInstaller::BadVersion)
                                              << true;
    QTest::newRow("launcher reads an equals sign")
        << QByteArray("Client version=1.0.0.3\nClient version: 1.0.0.4\n") << "zarn" << exe << exe << exe << ""
        << int(VersionInstaller::BadVersion) << true;
    QTest::newRow("version.ini unwritable") << good << "zarn" << exe << exe << exe << "version.ini"
                                            << int(VersionInstaller::SwitchFailed) << false;
    // The launcher's fallback cannot be written: the new version is not switched to.
    QTest::newRow("version_old.ini unwritable") << good << "zarn" << exe << exe << exe << "version_old.ini"
                                                << int(VersionInstaller::SwitchFailed) << false;
}

void TestVersionInstaller::failedInstallKeepsRunningVersion()
{
    QFETCH(QByteArray, versionIni);
    QFETCH(QString, programName);
    QFETCH(uint, programMode);
    QFETCH(uint, captureMode);
    QFETCH(uint, launcherMode);
    QFETCH(QString, folderAt);
    QFETCH(int, outcome);
    QFETCH(bool, checkedFirst);
    QTemporaryDir dir;
    const QString root = dir.path();
    makeRoot(root, {"1.0.0.1", "1.0.0.2", "1.0.0.3"}, "1.0.0.3");
    writeFile(root + "/version_old.ini", "Client version: 1.0.0.2\n");
    writeFile(root + "/lang.ini", "[General]\n");
    // Root-level files come before the version folder is checked: they must not be merged.
    const bool launcherFolder = (launcherMode & S_IFMT) == S_IFDIR;
    QList<ZipEntrySpec> entries{{"pkg/version.ini", versionIni},
                                {launcherFolder ? "pkg/launcher/" : "pkg/launcher", "#!/bin/sh\nnew\n", launcherMode},
                                {"pkg/lang.ini", "[General]\nnew\n"},
                                {"pkg/1.0.0.4/" + programName, "x", programMode},
                                {"pkg/1.0.0.4/version.ini", "Client version: 1.0.0.4\n"}};
    if (captureMode != 0)
        entries.append({"pkg/1.0.0.4/zarn-capture", "x", captureMode});
    if (launcherFolder)
        QVERIFY(QFile::remove(root + "/launcher") && QDir().mkpath(root + "/launcher"));
    QVERIFY(writeZip(root + "/pkg.zip", entries));
    PackageUnpacker unpacker(root + "/pkg.zip", root);
    QCOMPARE(int(unpacker.unpack().outcome), int(PackageUnpacker::Unpacked));
    if (!folderAt.isEmpty()) {
        // A version file that cannot be replaced: the launcher's files stay as they were.
        QVERIFY(QFile::remove(root + "/" + folderAt));
        QVERIFY(QDir().mkpath(root + "/" + folderAt));
    }
    const QMap<QString, QByteArray> before = withoutPackage(snapshot(root));

    RootWatch watch(root);
    QVERIFY(watch.ok());
    VersionInstaller installer(root, "pkg.zip", "1.0.0.3");
    const VersionInstaller::Result result = installer.install();
    QCOMPARE(int(result.outcome), outcome);
    QVERIFY(!result.detail.isEmpty());
    if (outcome == int(VersionInstaller::MissingProgram))
        QCOMPARE(result.detail, root + (programMode == (S_IFREG | 0755) && programName == "zarn" ? "/1.0.0.4/zarn-capture"
                                                                                                 : "/1.0.0.4/zarn"));
    // The root as it was: launcher, lang.ini, both version files, nothing pruned; the package and its
    // folder gone.
    QCOMPARE(snapshot(root), before);
    // A package refused by its checks never got as far as the root: nothing was moved there and put
    // back.
    if (checkedFirst)
        QCOMPARE(watch.seen(), QStringList());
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

void TestVersionInstaller::fullDiskKeepsVersionIni_data()
{
    QTest::addColumn<QString>("fullAt");
    QTest::newRow("version_old.ini") << "version_old.ini";
    QTest::newRow("version.ini") << "version.ini";
}

// A full disk when version_old.ini or version.ini is written: the launcher's version.ini and
// version_old.ini stay whole, no temporary or kept file is left, and the installation reports the
// failed switch.
void TestVersionInstaller::fullDiskKeepsVersionIni()
{
    QFETCH(QString, fullAt);
    FULLFS_REQUIRE();
    QTemporaryDir dir;
    FullFs fs(dir.path());
    QVERIFY2(fs.ok(), qPrintable(fs.error()));
    const QString root = fs.dir();
    makeRoot(root, {"1.0.0.2", "1.0.0.3"}, "1.0.0.3");
    writeFile(root + "/version_old.ini", "Client version: 1.0.0.2\n");
    unpackPackage(root, "1.0.0.4");
    // Full just as the file is written, and only then: everything before and after it has room.
    bool filled = false;
    VersionInstaller::setFileStepHook([&](const char *operation, const QString &path) {
        if (QByteArray(operation) != "write")
            return;
        if (path == root + "/" + fullAt)
            filled = fs.failAt(FullFs::Write, 0);
        else if (filled)
            QVERIFY(fs.release());
    });
    VersionInstaller installer(root, "pkg.zip", "1.0.0.3");
    const VersionInstaller::Result result = installer.install();
    VersionInstaller::setFileStepHook(nullptr);
    QVERIFY(filled);
    QCOMPARE(int(result.outcome), int(VersionInstaller::SwitchFailed));
    QCOMPARE(readFile(root + "/version.ini"), QByteArray("Client version: 1.0.0.3\n"));
    QCOMPARE(readFile(root + "/version_old.ini"), QByteArray("Client version: 1.0.0.2\n"));
    QCOMPARE(fs.files(), (QStringList{"launcher", "version.ini", "version_old.ini"}));
    QVERIFY(!QFileInfo::exists(root + "/1.0.0.4"));
}

namespace {

// A root at 1.0.0.3 and an unpacked package of 1.0.0.4 that replaces the launcher, lang.ini and a
// file of the running version's folder, and adds files and a folder.
void makeCrashRoot(const QString &root)
{
    makeRoot(root, {"1.0.0.2", "1.0.0.3"}, "1.0.0.3");
    ::chmod(QFile::encodeName(root + "/launcher").constData(), 0755);
    writeFile(root + "/version_old.ini", "Client version: 1.0.0.2\n");
    writeFile(root + "/lang.ini", "[General]\nold\n");
    writeFile(root + "/1.0.0.3/res/old.txt", "old");
    unpackPackage(root, "1.0.0.4", {{"pkg/launcher", "#!/bin/sh\nnew\n", S_IFREG | 0755},
                                    {"pkg/lang.ini", "[General]\nnew\n"},
                                    {"pkg/1.0.0.3/res/old.txt", "new"},
                                    {"pkg/1.0.0.3/res/added.txt", "added"}});
}

// Hidden names left in root or below it: kept files, a journal, temporary files.
QStringList hiddenEntries(const QString &root)
{
    QStringList found;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (it.fileName().startsWith('.') && !path.contains("/pkg/"))
            found << QDir(root).relativeFilePath(path);
    }
    return found;
}

} // namespace

// The installation killed before each of its links, renames, unlinks and writes in turn: every name
// of the root holds a whole file at that moment, and the next start's recovery leaves version.ini and
// the files agreeing, on whichever side of the switch the crash fell.
void TestVersionInstaller::crashAtEveryStepIsPutRight()
{
    const QByteArray newIni = "Client version: 1.0.0.4\nExterior version: 1.0.0.4\n";
    int rolledBack = 0, completed = 0, finished = -1;
    int n = 1;
    for (; n < 100; ++n) {
        QTemporaryDir dir;
        const QString root = dir.path();
        makeCrashRoot(root);
        const QMap<QString, QByteArray> before = withoutPackage(snapshot(root));
        if (!installKilledAt(root, n, &finished))
            break;
        const QByteArray at = "killed at step " + QByteArray::number(n);
        QVERIFY2(QList<QByteArray>({"#!/bin/sh\n", "#!/bin/sh\nnew\n"}).contains(readFile(root + "/launcher")), at);
        QVERIFY2(QList<QByteArray>({"[General]\nold\n", "[General]\nnew\n"}).contains(readFile(root + "/lang.ini")), at);
        QVERIFY2(QList<QByteArray>({"old", "new"}).contains(readFile(root + "/1.0.0.3/res/old.txt")), at);
        QVERIFY2(QList<QByteArray>({"Client version: 1.0.0.3\n", newIni}).contains(readFile(root + "/version.ini")), at);
        QVERIFY2(QList<QByteArray>({"Client version: 1.0.0.2\n", "Client version: 1.0.0.3\n"})
                     .contains(readFile(root + "/version_old.ini")),
                 at);

        const VersionInstaller::Recovery recovery = VersionInstaller::recover(root);
        if (readFile(root + "/version.ini") == newIni) {
            // Completed, or nothing left to do once the journal had gone.
            QVERIFY2(recovery != VersionInstaller::RolledBack && recovery != VersionInstaller::BadJournal, at);
            completed += recovery == VersionInstaller::Completed;
            QCOMPARE(readFile(root + "/launcher"), QByteArray("#!/bin/sh\nnew\n"));
            QCOMPARE(readFile(root + "/lang.ini"), QByteArray("[General]\nnew\n"));
            QCOMPARE(readFile(root + "/1.0.0.3/res/old.txt"), QByteArray("new"));
            QCOMPARE(readFile(root + "/1.0.0.3/res/added.txt"), QByteArray("added"));
            QCOMPARE(readFile(root + "/version_old.ini"), QByteArray("Client version: 1.0.0.3\n"));
            QVERIFY2(QFileInfo(root + "/1.0.0.4/zarn").isExecutable(), at);
            QVERIFY2(QFileInfo(root + "/launcher").isExecutable(), at);
            QCOMPARE(hiddenEntries(root), QStringList());
        } else {
            if (recovery == VersionInstaller::RolledBack)
                ++rolledBack;
            else
                QCOMPARE(int(recovery), int(VersionInstaller::NothingToRecover)); // before the journal
            QCOMPARE(withoutPackage(snapshot(root)), before);
        }
    }
    QCOMPARE(finished, 0);
    // Both sides of the switch were hit, at every step up to the end.
    QVERIFY2(rolledBack >= 8 && completed >= 2, qPrintable(QString("%1 rolled back, %2 completed of %3 steps")
                                                               .arg(rolledBack).arg(completed).arg(n - 1)));
}

// Where the kernel refuses a second name for a file of another user (protected_hardlinks), the old
// file is kept as a copy, which a crash puts back with its contents and mode.
void TestVersionInstaller::keptByCopyWhereLinkIsRefused()
{
    if (::geteuid() != 0)
        QSKIP("needs root to run the installation as another user");
    QTemporaryDir dir;
    const QString root = dir.path();
    makeCrashRoot(root);
    // The operator's root, with a launcher that root installed.
    chownTree(root, 4242, 4242, root + "/launcher");
    const QByteArray launcher = QFile::encodeName(root + "/launcher");
    const QByteArray probe = QFile::encodeName(root + "/.probe");
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::setresgid(4242, 4242, 4242) != 0 || ::setresuid(4242, 4242, 4242) != 0)
            ::_exit(2);
        ::_exit(::link(launcher.constData(), probe.constData()) == 0 ? 0 : errno == EPERM ? 1 : 2);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::unlink(probe.constData());
    if (WEXITSTATUS(status) != 1)
        QSKIP("the kernel links another user's file here (protected_hardlinks off)");

    // Killed at the step after the launcher's replacement: the copy stands for the old launcher.
    int finished = -1;
    QVERIFY(installKilledAt(root, 0, &finished, 4242, root + "/launcher"));
    QCOMPARE(readFile(root + "/launcher"), QByteArray("#!/bin/sh\nnew\n"));
    QCOMPARE(int(VersionInstaller::recover(root)), int(VersionInstaller::RolledBack));
    QCOMPARE(readFile(root + "/launcher"), QByteArray("#!/bin/sh\n"));
    struct stat info {};
    QCOMPARE(::stat(launcher.constData(), &info), 0);
    QCOMPARE(info.st_mode & 07777, mode_t(0755));
    QCOMPARE(readFile(root + "/version.ini"), QByteArray("Client version: 1.0.0.3\n"));
    QCOMPARE(hiddenEntries(root), QStringList());
}

// A journal that names paths out of the root, through a link or "..", is refused whole: nothing it
// names is removed or moved.
void TestVersionInstaller::recoveryRefusesPathsOutOfTheRoot()
{
    QTemporaryDir dir, outside;
    const QString root = dir.path();
    makeRoot(root, {"1.0.0.3"}, "1.0.0.3");
    writeFile(outside.path() + "/victim", "mine");
    QVERIFY(QFile::link(outside.path(), root + "/through"));
    for (const QByteArray &line : {QByteArray("file\t../victim\t"), QByteArray("file\t/etc/victim\t"),
                                   QByteArray("file\tlauncher\t../.launcher.kept"), QByteArray("folder\t.."),
                                   QByteArray("package\t1.0.0.3.zip"), QByteArray("package\t../x.zip")}) {
        writeFile(root + "/.install-journal", "version\t1.0.0.4\nprevious\t1.0.0.3\npackage\tpkg.zip\n" + line + "\n");
        QCOMPARE(int(VersionInstaller::recover(root)), int(VersionInstaller::BadJournal));
        QVERIFY(!QFileInfo::exists(root + "/.install-journal"));
    }
    QVERIFY(QFileInfo(root + "/1.0.0.3/zarn").exists());
    // A link inside the root is never followed: the file beyond it stays, and is not taken for removed.
    writeFile(root + "/.install-journal", "version\t1.0.0.4\nprevious\t1.0.0.3\npackage\tpkg.zip\nfile\tthrough/victim\t\n");
    QCOMPARE(int(VersionInstaller::recover(root)), int(VersionInstaller::Unfinished));
    QCOMPARE(readFile(outside.path() + "/victim"), QByteArray("mine"));
    QCOMPARE(readFile(root + "/launcher"), QByteArray("#!/bin/sh\n"));
}

void TestVersionInstaller::unreachableNamesKeepTheJournal_data()
{
    // What stands at <root>/lib: "link" (to a folder elsewhere), "file", "none", or "closed" (a folder of
    // root's, 0700, in a root of 4242's: run as root, the repair acts as 4242 and cannot open it).
    QTest::addColumn<QString>("lib");
    QTest::addColumn<QByteArray>("entry");    // the journal's line about lib
    QTest::addColumn<QString>("version");     // what version.ini names
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("logged");
    const QByteArray kept = "file\tlib/a.so\tlib/.a.so.kept-1-1";
    const QByteArray added = "file\tlib/b.so\t";
    QTest::newRow("kept file under a link") << "link" << kept << "1.0.0.3" << int(VersionInstaller::Unfinished)
                                            << "0 files put back, 1 not put back (lib/a.so); the journal is kept";
    QTest::newRow("new file under a link") << "link" << added << "1.0.0.3" << int(VersionInstaller::Unfinished)
                                           << "0 files put back, 1 not put back (lib/b.so); the journal is kept";
    QTest::newRow("kept file in a folder the root's owner cannot open")
        << "closed" << kept << "1.0.0.3" << int(VersionInstaller::Unfinished)
        << "0 files put back, 1 not put back (lib/a.so); the journal is kept";
    QTest::newRow("a file where the folder was") << "file" << kept << "1.0.0.3" << int(VersionInstaller::Unfinished)
                                                 << "1 not put back (lib/a.so)";
    QTest::newRow("completed, kept file under a link")
        << "link" << kept << "1.0.0.4" << int(VersionInstaller::Unfinished)
        << "the files replaced at lib/a.so could not be removed; the journal is kept";
    QTest::newRow("folder gone: nothing to put back") << "none" << kept << "1.0.0.3" << int(VersionInstaller::RolledBack)
                                                      << "was cut short: 0 files put back, version 1.0.0.3 stays";
}

// A journal entry whose folder cannot be opened is neither put back nor counted as put back: its name is
// logged and the journal stays for the next attempt, which puts it back once the folder can be reached.
// A folder that does not exist needs nothing.
void TestVersionInstaller::unreachableNamesKeepTheJournal()
{
    QFETCH(QString, lib);
    QFETCH(QByteArray, entry);
    QFETCH(QString, version);
    QFETCH(int, outcome);
    QFETCH(QString, logged);
    if (lib == "closed" && ::geteuid() != 0)
        QSKIP("needs root to act as the root's owner");
    QTemporaryDir dir, outside;
    const QString root = dir.path();
    makeRoot(root, {"1.0.0.3", "1.0.0.4"}, version);
    const QString away = lib == "closed" ? root + "/lib" : outside.path();
    writeFile(away + "/a.so", "new");
    writeFile(away + "/.a.so.kept-1-1", "old");
    writeFile(away + "/b.so", "added");
    if (lib == "link")
        QVERIFY(QFile::link(outside.path(), root + "/lib"));
    else if (lib == "file")
        writeFile(root + "/lib", "a file");
    const QByteArray journal = "version\t1.0.0.4\nprevious\t1.0.0.3\npackage\tpkg.zip\n" + entry + "\n";
    writeFile(root + "/.install-journal", journal);
    if (lib == "closed") {
        chownTree(root, 4242, 4242, away);
        QCOMPARE(::chmod(QFile::encodeName(away).constData(), 0700), 0);
    }
    const QMap<QString, QByteArray> beyond = snapshot(away);

    CaptureLog log;
    QCOMPARE(int(VersionInstaller::recover(root)), outcome);
    QVERIFY2(log.all().contains(logged), qPrintable(log.all()));
    QCOMPARE(snapshot(away), beyond);
    QCOMPARE(QFileInfo::exists(root + "/.install-journal"), outcome == VersionInstaller::Unfinished);
    if (outcome != VersionInstaller::Unfinished)
        return;
    QCOMPARE(readFile(root + "/.install-journal"), journal);

    // Once the folder can be reached, the next attempt finishes the work and drops the journal.
    if (lib == "closed") {
        chownTree(away, 4242, 4242);
    } else {
        QVERIFY(QFile::remove(root + "/lib"));
        QVERIFY(QDir().rename(outside.path(), root + "/lib"));
    }
    const bool completing = version == "1.0.0.4";
    QCOMPARE(int(VersionInstaller::recover(root)),
             int(completing ? VersionInstaller::Completed : VersionInstaller::RolledBack));
    QVERIFY(!QFileInfo::exists(root + "/.install-journal"));
    if (entry.contains("a.so")) {
        QCOMPARE(readFile(root + "/lib/a.so"), QByteArray(completing ? "new" : "old"));
        QVERIFY(!QFileInfo::exists(root + "/lib/.a.so.kept-1-1"));
    } else {
        QVERIFY(!QFileInfo::exists(root + "/lib/b.so"));
    }
}

void TestVersionInstaller::pipesAreNotRead_data()
{
    QTest::addColumn<QString>("name");    // what is a named pipe (or a link to one, outside the root)
    QTest::addColumn<bool>("throughLink");
    QTest::addColumn<QByteArray>("journal"); // the journal written as a file, when the pipe is elsewhere
    QTest::addColumn<int>("outcome");
    const QByteArray download = "version\t\nprevious\t\npackage\tpkg.zip\n";
    QTest::newRow("pipe at the journal") << ".install-journal" << false << QByteArray() << int(VersionInstaller::BadJournal);
    // A link may lead to the journal itself: it is kept, as a file that cannot be read is.
    QTest::newRow("link to a pipe at the journal")
        << ".install-journal" << true << QByteArray() << int(VersionInstaller::Unfinished);
    QTest::newRow("pipe at version.ini") << "version.ini" << false << download << int(VersionInstaller::RolledBack);
}

// The repair runs at every start, before the window: a pipe at the journal's or version.ini's name would
// hold the client there for ever, a link to /dev/zero would fill the memory. Neither is opened: a pipe at
// the journal's name is removed, a link to one kept as unreadable, version.ini read as naming no version.
void TestVersionInstaller::pipesAreNotRead()
{
    QFETCH(QString, name);
    QFETCH(bool, throughLink);
    QFETCH(QByteArray, journal);
    QFETCH(int, outcome);
    QTemporaryDir dir, outside;
    const QString root = dir.path();
    makeRoot(root, {"1.0.0.3"}, "1.0.0.3");
    QFile::remove(root + "/" + name);
    if (!journal.isEmpty())
        writeFile(root + "/.install-journal", journal);
    writeFile(root + "/pkg.zip", "PK");
    const QString pipe = throughLink ? outside.path() + "/pipe" : root + "/" + name;
    // What the pipe would give a reader: a journal whose repair would put files back.
    PipeProbe probe(pipe, "version\t1.0.0.4\nprevious\t1.0.0.3\npackage\tpkg.zip\nfile\tlauncher\t\n");
    QVERIFY(probe.made());
    if (throughLink)
        QVERIFY(QFile::link(pipe, root + "/" + name));
    // Logged as the client logs: the lines that name version.ini's version read it.
    CaptureLog log;
    const int recovered = int(VersionInstaller::recover(root));
    QVERIFY2(!probe.opened(), "the pipe was opened");
    QCOMPARE(recovered, outcome);
    // A journal that cannot be read names no package to remove.
    QCOMPARE(QFileInfo::exists(root + "/pkg.zip"), outcome != VersionInstaller::RolledBack);
    QCOMPARE(QFileInfo::exists(root + "/.install-journal"), outcome == VersionInstaller::Unfinished);
    QCOMPARE(readFile(root + "/launcher"), QByteArray("#!/bin/sh\n"));
}

void TestVersionInstaller::journalKeptUnlessReadAndMalformed_data()
{
    // What stands at the journal's name once the installation was killed: "root0600" (the journal, made
    // root's and 0600 as an older version run as root left it, in a root of 4242's), "malformed" (a file
    // read whole that is no journal), "folder" (a folder holding a file).
    QTest::addColumn<QString>("journal");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("logged");
    QTest::newRow("root's 0600 journal, repaired as its operator")
        << "root0600" << int(VersionInstaller::Unfinished)
        << "/.install-journal cannot be read (Permission denied): kept, nothing put back";
    QTest::newRow("malformed") << "malformed" << int(VersionInstaller::BadJournal)
                               << "/.install-journal is malformed: removed, nothing put back";
    QTest::newRow("folder") << "folder" << int(VersionInstaller::BadJournal)
                            << "/.install-journal is a folder: removed, nothing put back";
}

// An installation killed after it replaced the launcher, whose journal is then found in another state.
// A journal that cannot be read still knows what to put back: it is kept and nothing else is touched, the
// repair is unfinished (updates refused) and names it; once it can be read, the next repair puts the old
// launcher back. Only what was read whole and is no journal, or is no file at all, goes.
void TestVersionInstaller::journalKeptUnlessReadAndMalformed()
{
    QFETCH(QString, journal);
    QFETCH(int, outcome);
    QFETCH(QString, logged);
    const bool asOperator = journal == "root0600";
    if (asOperator && ::geteuid() != 0)
        QSKIP("needs root to run the installation as another user");
    QTemporaryDir dir;
    const QString root = dir.path();
    makeCrashRoot(root);
    if (asOperator)
        chownTree(root, 4242, 4242);
    int finished = -1;
    QVERIFY(installKilledAt(root, 0, &finished, asOperator ? 4242 : 0, root + "/launcher"));
    QCOMPARE(readFile(root + "/launcher"), QByteArray("#!/bin/sh\nnew\n"));
    const QString journalPath = root + "/.install-journal";
    const QByteArray written = readFile(journalPath);
    QVERIFY(written.contains("file\tlauncher\t.launcher.kept-"));
    if (asOperator) {
        QCOMPARE(::chown(QFile::encodeName(journalPath).constData(), 0, 0), 0);
        QCOMPARE(::chmod(QFile::encodeName(journalPath).constData(), 0600), 0);
    } else {
        QVERIFY(QFile::remove(journalPath));
        if (journal == "malformed")
            writeFile(journalPath, written + "rename\tlauncher\n");
        else
            writeFile(journalPath + "/inside", written);
    }
    QMap<QString, QByteArray> before = snapshot(root);
    for (const QString &key : before.keys())
        if (key.startsWith(".install-journal"))
            before.remove(key);

    CaptureLog log;
    QStringList left;
    QCOMPARE(int(VersionInstaller::recover(root, &left)), outcome);
    QVERIFY2(log.all().contains(logged), qPrintable(log.all()));
    QMap<QString, QByteArray> after = snapshot(root);
    after.remove(".install-journal");
    QCOMPARE(after, before);
    QCOMPARE(readFile(root + "/launcher"), QByteArray("#!/bin/sh\nnew\n"));
    if (outcome != VersionInstaller::Unfinished) {
        QVERIFY(!QFileInfo::exists(journalPath));
        QCOMPARE(left, QStringList());
        return;
    }
    QCOMPARE(readFile(journalPath), written);
    QCOMPARE(left, QStringList{journalPath});
    struct stat info {};
    QCOMPARE(::lstat(QFile::encodeName(journalPath).constData(), &info), 0);
    QCOMPARE(info.st_uid, uid_t(0));

    // Readable by the operator again: the next repair puts the old launcher back and drops the journal.
    QCOMPARE(::chown(QFile::encodeName(journalPath).constData(), 4242, 4242), 0);
    QCOMPARE(int(VersionInstaller::recover(root, &left)), int(VersionInstaller::RolledBack));
    QCOMPARE(readFile(root + "/launcher"), QByteArray("#!/bin/sh\n"));
    QCOMPARE(hiddenEntries(root), QStringList());
    QCOMPARE(left, QStringList());
}

void TestVersionInstaller::packageThatStaysKeepsTheJournal_data()
{
    QTest::addColumn<QByteArray>("journal");
    QTest::addColumn<bool>("abandoned"); // the updater drops its package (abandonPackage), not the repair
    QTest::addColumn<QString>("logged");  // besides what stayed
    const QByteArray download = "version\t1.0.0.4\nprevious\t1.0.0.3\npackage\tpkg.zip\n";
    QTest::newRow("cut short before the installation") << download << false << QString();
    QTest::newRow("cut short during the installation")
        << QByteArray(download + "file\tadded.txt\t\n") << false
        << "installation of 1.0.0.4 was cut short: 1 files put back, version 1.0.0.3 stays";
    QTest::newRow("abandoned by the updater") << download << true
                                              << "the package pkg.zip was not removed whole; its journal is kept";
}

// The unpacked folder holds a folder of root's in a root of 4242's: the repair, acting as 4242, cannot
// empty it. What stayed is logged as such, never as removed, and the journal stays with it; once the
// folder can be removed, the next repair finishes.
void TestVersionInstaller::packageThatStaysKeepsTheJournal()
{
    QFETCH(QByteArray, journal);
    QFETCH(bool, abandoned);
    QFETCH(QString, logged);
    if (::geteuid() != 0)
        QSKIP("needs root to act as the root's owner");
    QTemporaryDir dir;
    const QString root = dir.path();
    makeRoot(root, {"1.0.0.3"}, "1.0.0.3");
    writeFile(root + "/pkg.zip", "PK");
    writeFile(root + "/pkg/version.ini", "Client version: 1.0.0.4\n");
    writeFile(root + "/pkg/locked/file", "x");
    writeFile(root + "/added.txt", "added");
    writeFile(root + "/.install-journal", journal);
    chownTree(root, 4242, 4242, root + "/pkg/locked");

    CaptureLog log;
    QStringList left;
    if (abandoned) {
        VersionInstaller::abandonPackage(root, "pkg.zip");
    } else {
        QCOMPARE(int(VersionInstaller::recover(root, &left)), int(VersionInstaller::Unfinished));
        QVERIFY2(log.all().contains("what the update to 1.0.0.4 unpacked stays at " + root + "/pkg; the journal is kept"),
                 qPrintable(log.all()));
        QCOMPARE(left, QStringList{root + "/pkg"});
    }
    QVERIFY2(log.all().contains("cannot remove " + root + "/pkg: Permission denied"), qPrintable(log.all()));
    QVERIFY2(!log.all().contains("and its folder removed"), qPrintable(log.all()));
    if (!logged.isEmpty())
        QVERIFY2(log.all().contains(logged), qPrintable(log.all()));
    QCOMPARE(readFile(root + "/.install-journal"), journal);
    QCOMPARE(readFile(root + "/pkg/locked/file"), QByteArray("x"));
    QVERIFY(!QFileInfo::exists(root + "/pkg.zip"));

    chownTree(root + "/pkg/locked", 4242, 4242);
    if (abandoned) {
        VersionInstaller::abandonPackage(root, "pkg.zip");
    } else {
        QCOMPARE(int(VersionInstaller::recover(root, &left)), int(VersionInstaller::RolledBack));
        QCOMPARE(left, QStringList());
    }
    QVERIFY(!QFileInfo::exists(root + "/.install-journal"));
    QVERIFY(!QFileInfo::exists(root + "/pkg"));
}

// The journal of another installation that is still there is never written over: the package is
// dropped and the journal left for the repair. The journal the package's own download wrote is.
void TestVersionInstaller::noInstallationOverAPendingJournal()
{
    QTemporaryDir dir;
    const QString root = dir.path();
    makeRoot(root, {"1.0.0.3"}, "1.0.0.3");
    const QByteArray journal = "version\t1.0.0.9\nprevious\t1.0.0.3\npackage\tother.zip\nfile\tlauncher\t\n";
    writeFile(root + "/.install-journal", journal);
    unpackPackage(root, "1.0.0.4");
    const QMap<QString, QByteArray> before = withoutPackage(snapshot(root));
    const VersionInstaller::Result refused = VersionInstaller(root, "pkg.zip", "1.0.0.3").install();
    QCOMPARE(int(refused.outcome), int(VersionInstaller::JournalPending));
    QCOMPARE(snapshot(root), before);
    QCOMPARE(readFile(root + "/.install-journal"), journal);

    QVERIFY(QFile::remove(root + "/.install-journal"));
    unpackPackage(root, "1.0.0.4");
    QVERIFY(VersionInstaller::journalDownload(root, "V1.0.0.4", "pkg.zip"));
    QCOMPARE(readFile(root + "/.install-journal"), QByteArray("version\t\nprevious\t1.0.0.3\npackage\tpkg.zip\n"));
    const VersionInstaller::Result installed = VersionInstaller(root, "pkg.zip", "1.0.0.3").install();
    QCOMPARE(int(installed.outcome), int(VersionInstaller::Installed));
    QCOMPARE(readFile(root + "/version.ini").left(24), QByteArray("Client version: 1.0.0.4\n"));
    QVERIFY(!QFileInfo::exists(root + "/.install-journal"));
    QVERIFY(!QFileInfo::exists(root + "/pkg.zip"));
}

// Run as root (sudo, or the launcher's fallback) in an installation root that belongs to the operator,
// started from a folder of root's: every file and folder the update makes or replaces is the
// operator's, the lock and the journal included, so the operator's next update can change them.
void TestVersionInstaller::rootRunKeepsTheOperatorsFiles()
{
    if (::geteuid() != 0)
        QSKIP("needs root");
    QTemporaryDir dir;
    const QString root = dir.path();
    makeRoot(root, {"1.0.0.2", "1.0.0.3"}, "1.0.0.3");
    writeFile(root + "/version_old.ini", "Client version: 1.0.0.2\n");
    chownTree(root, 4242, 4243);
    const QString cwd = QDir::currentPath();
    QVERIFY(QDir::setCurrent(QDir::rootPath()));

    UpdateLock lock;
    QCOMPARE(int(lock.take(root)), int(UpdateLock::Taken));
    // The package as the download left it: the operator's.
    QVERIFY(writeZip(root + "/pkg.zip", packageEntries("pkg", "1.0.0.4", {{"pkg/launcher", "#!/bin/sh\nnew\n", S_IFREG | 0755},
                                                                          {"pkg/1.0.0.3/res/added.txt", "added"}})));
    QCOMPARE(::chown(QFile::encodeName(root + "/pkg.zip").constData(), 4242, 4243), 0);
    PackageUnpacker unpacker(root + "/pkg.zip", root);
    QCOMPARE(int(unpacker.unpack().outcome), int(PackageUnpacker::Unpacked));
    QMap<QString, QString> journalOwner;
    VersionInstaller::setFileStepHook([&](const char *, const QString &) {
        struct stat info {};
        if (journalOwner.isEmpty() && ::lstat(QFile::encodeName(root + "/.install-journal").constData(), &info) == 0)
            journalOwner.insert(".install-journal", QStringLiteral("%1:%2").arg(info.st_uid).arg(info.st_gid));
    });
    const VersionInstaller::Result result = VersionInstaller(root, "pkg.zip", "1.0.0.3").install();
    VersionInstaller::setFileStepHook(nullptr);
    QVERIFY(QDir::setCurrent(cwd));
    QCOMPARE(int(result.outcome), int(VersionInstaller::Installed));

    QMap<QString, QString> owners = journalOwner;
    QDirIterator after(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (after.hasNext()) {
        const QString path = after.next();
        struct stat info {};
        QCOMPARE(::lstat(QFile::encodeName(path).constData(), &info), 0);
        owners.insert(QDir(root).relativeFilePath(path), QStringLiteral("%1:%2").arg(info.st_uid).arg(info.st_gid));
    }
    QStringList notTheOperators;
    for (auto owner = owners.cbegin(); owner != owners.cend(); ++owner)
        if (owner.value() != QLatin1String("4242:4243"))
            notTheOperators << owner.key() + " " + owner.value();
    QVERIFY2(notTheOperators.isEmpty(), qPrintable(notTheOperators.join(", ")));
    for (const char *name : {".install-journal", ".update.lock", "version.ini", "version_old.ini", "launcher",
                             "1.0.0.4", "1.0.0.4/zarn", "1.0.0.3/res/added.txt"})
        QVERIFY2(owners.contains(name), name);
}

QTEST_GUILESS_MAIN(TestVersionInstaller)
#include "tst_versioninstaller.moc"
