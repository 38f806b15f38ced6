// Tests of the launcher's run: version choice on a real installation root with stub clients, and the
// privilege decision, the restart through pkexec and the library check through a replaced platform.
#include "installroot.h"
#include "launcher/launcher.h"
#include "launcher/linuxlauncherplatform.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QtTest>

#include <cerrno>
#include <grp.h>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The real Linux layer for files and process start; privileges, pkexec, libraries and boxes scripted.
class ScriptedPlatform : public LinuxLauncherPlatform
{
public:
    // What ownPath reports. runLauncher fills it with the root's "launcher" when it is left empty,
    // and the tests expect the version files and clients to be looked for beside that path.
    std::string launcherPath;
    // A non-zero value makes ownPath report this error. runLauncher then leaves launcherPath
    // empty.
    int ownPathError = 0;
    // The answer isRoot gives. It is true by default, so rows that want an unprivileged launcher
    // set it to false.
    bool root = true;
    // Full paths whose file capabilities count as set. Only an exact match counts, so a capability
    // on a client is told apart from one on its capture program.
    std::set<std::string> capabilityFiles;
    // pkexec is never really run. These three fields decide whether it is found, which errno its
    // start gives, and which exit status the restarted copy reports.
    bool pkexecInstalled = true;
    int pkexecStartError = 0;
    int pkexecStatus = 0;
    // The launcher's whole view of its environment through this class; the test process's own
    // variables are not read by environmentValue.
    std::map<std::string, std::string> environment;
    std::set<std::string> missingLibraries;
    std::map<unsigned, UserAccount> accounts;
    std::map<std::string, ClientGrant> grants;  // by client path; Present when not listed
    std::map<std::string, std::string> onlyGroup;  // capture programs this account may not run, by path: the group
    int startAsError = 0;
    // The client path last given to prepareRootClient. It lets startRootClient record what it
    // started, and it lets refused rows check which version was examined.
    std::string rootPrepared;

    // Each argv given to runAndWait, one entry per restart attempt.
    std::vector<std::vector<std::string>> runs;
    // Library names in the order loadLibrary was asked for them, including the one that failed.
    std::vector<std::string> librariesTried;
    // Clients the real layer actually started, whether detached or as root. A start that failed is
    // not listed.
    std::vector<std::string> started;
    std::vector<std::string> boxes;
    std::vector<std::string> englishBoxes;  // what a box tool that shows only ASCII got
    std::optional<std::string> ownAccountHome;  // the password entry's home of this account, when scripted
    // Client paths given to prepareClient, in order. The last one is the client that was started
    // as the operator.
    std::vector<std::string> prepared;
    // The account and the environment assignments of each startClientAs call. No process is
    // started for them.
    std::vector<std::pair<UserAccount, std::vector<std::string>>> startedAs;
    std::vector<std::string> startedAsFolders;

    // The error is written on every call, 0 included, so the caller can test it alone.
    std::string ownPath(int* error) override
    {
        *error = ownPathError;
        return launcherPath;
    }
    bool isRoot() override { return root; }
    bool hasCaptureCapabilities(const std::string& path) override { return capabilityFiles.count(path) > 0; }
    bool environmentValue(const std::string& name, std::string* value) override
    {
        const auto it = environment.find(name);
        if (it == environment.end())
            return false;
        *value = it->second;
        return true;
    }
    std::string pkexecPath() override { return pkexecInstalled ? "/usr/bin/pkexec" : std::string(); }
    // The argv is recorded before anything else. The status is written even when a start error is
    // returned.
    int runAndWait(const std::vector<std::string>& argv, int* status) override
    {
        runs.push_back(argv);
        *status = pkexecStatus;
        return pkexecStartError;
    }
    // The real start runs, so a stub without execute bits fails here with the real errno and is
    // not recorded.
    int startDetached(const std::string& path, const std::string& workingFolder) override
    {
        const int error = LinuxLauncherPlatform::startDetached(path, workingFolder);
        if (error == 0)
            started.push_back(path);
        return error;
    }
    // Paths that are not scripted fall through to the real check of the file.
    bool onlyGroupMayRun(const std::string& path, std::string* group) override
    {
        const auto it = onlyGroup.find(path);
        if (it == onlyGroup.end())
            return LinuxLauncherPlatform::onlyGroupMayRun(path, group);
        *group = it->second;
        return true;
    }
    // Each name is recorded before the answer is given, so the tests can see where the check
    // stopped: with libpcap missing, libnet is never asked for.
    bool loadLibrary(const std::string& name, std::string* error) override
    {
        librariesTried.push_back(name);
        if (missingLibraries.count(name)) {
            *error = name + ": cannot open shared object file";
            return false;
        }
        return true;
    }
    // Both texts are stored at the same index, so a localised box and its English form can be
    // compared in pairs.
    void showMessageBox(const std::string& text, const std::string& englishText) override
    {
        boxes.push_back(text);
        englishBoxes.push_back(englishText);
    }
    // With ownAccountHome set, the password entry is scripted as uid 4242 with that home.
    // Otherwise the real entry of the account running the test is read.
    bool ownAccount(UserAccount* account) override
    {
        if (!ownAccountHome)
            return LinuxLauncherPlatform::ownAccount(account);
        *account = UserAccount{4242, 4242, "op", *ownAccountHome};
        return true;
    }
    bool userAccount(unsigned uid, UserAccount* account) override
    {
        const auto it = accounts.find(uid);
        if (it == accounts.end())
            return false;
        *account = it->second;
        return true;
    }
    // A client not listed in grants counts as Present. why is filled only for outcomes other than
    // Present and Set; the tests expect to find "scripted reason" quoted in the launcher's
    // message.
    ClientGrant prepareClient(const std::string&, const std::string& path, unsigned, std::string* why) override
    {
        prepared.push_back(path);
        const auto it = grants.find(path);
        const ClientGrant grant = it == grants.end() ? ClientGrant::Present : it->second;
        if (grant != ClientGrant::Present && grant != ClientGrant::Set)
            *why = "scripted reason";
        return grant;
    }
    // Nothing is started here. The call records the account, the assignments and the working
    // folder, then returns startAsError.
    int startClientAs(const UserAccount& account, const std::vector<std::string>& assignments,
                      const std::string& workingFolder) override
    {
        startedAs.push_back({account, assignments});
        startedAsFolders.push_back(workingFolder);
        return startAsError;
    }
    // Starts as root are real: the checks of the installation are what the launcher relies on.
    RootClient prepareRootClient(const std::string& installRoot, const std::string& path, std::string* why) override
    {
        // The path is recorded before the real check runs, so a refusal still leaves the path to
        // compare.
        rootPrepared = path;
        return LinuxLauncherPlatform::prepareRootClient(installRoot, path, why);
    }
    // Only a successful real start is listed, under the path that was prepared just before.
    int startRootClient() override
    {
        const int error = LinuxLauncherPlatform::startRootClient();
        if (error == 0)
            started.push_back(rootPrepared);
        return error;
    }
};

// Standard output or error as whole lines, with empty ones dropped. For example, "a\n\nb\n" gives
// ["a", "b"], so contains() matches only a full line.
QStringList lines(const std::ostringstream& stream)
{
    return QString::fromStdString(stream.str()).split('\n', Qt::SkipEmptyParts);
}

// A client that runs as root needs an installation that belongs to root: with another euid the test
// cannot make one.
#define SKIP_UNLESS_ROOT()                                                                    \
    do {                                                                                      \
        if (geteuid() != 0)                                                                   \
            QSKIP("starting a client as root needs an installation that belongs to root");   \
    } while (false)

std::vector<std::string> toStd(const QStringList& list)
{
    std::vector<std::string> out;
    for (const QString& s : list)
        out.push_back(s.toStdString());
    return out;
}

} // namespace

// Qt Test runs each test function once per row of its _data function. It calls init before each
// row and cleanup after it, so every row has its own installation and its own decoy.
class TestLauncher : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void versionChoice_data();
    void versionChoice();
    void readIniValue_data();
    void readIniValue();
    void versionFileBounds_data();
    void versionFileBounds();
    void privileges_data();
    void privileges();
    void restartPassesDisplay_data();
    void restartPassesDisplay();
    void startAsOperator_data();
    void startAsOperator();
    void rootStart_data();
    void rootStart();
    void captureGroupRefusal_data();
    void captureGroupRefusal();
    void captureGroupPendingTold_data();
    void captureGroupPendingTold();
    void libraryCheck_data();
    void libraryCheck();
    void ownPathUnknown();

private:
    int runLauncher(ScriptedPlatform& platform, const QStringList& arguments = {});

    // The installation the launcher is pointed at, through the path ScriptedPlatform reports as
    // the launcher's own.
    InstallRoot* m_root = nullptr;
    // The current folder while the launcher runs: it holds an installation of its own that must never start.
    InstallRoot* m_decoy = nullptr;
    // The current folder from before init changed it; cleanup restores it.
    QString m_previousFolder;
    // Passed to the launcher as its standard output and error. init empties both for each row.
    std::ostringstream m_out;
    std::ostringstream m_err;
};

void TestLauncher::init()
{
    m_root = new InstallRoot;
    m_decoy = new InstallRoot;
    QVERIFY(m_root->isValid() && m_decoy->isValid());
    // The decoy holds readable version files and a stub in both version folders and in its root,
    // and it becomes the current folder. A launcher that resolved anything against the current
    // folder would start one of these stubs, and cleanup would then fail.
    m_decoy->writeFile("version.ini", "Client version: 9.9.9.9\n");
    m_decoy->writeFile("version_old.ini", "Client version: 9.9.9.8\n");
    m_decoy->addClient("9.9.9.9");
    m_decoy->addClient("9.9.9.8");
    m_decoy->addClient("");
    m_previousFolder = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_decoy->path()));
    // str with an empty string clears what earlier rows wrote.
    m_out.str(std::string());
    m_err.str(std::string());
}

void TestLauncher::cleanup()
{
    // The current folder is moved back before the decoy is deleted, because it still points into
    // the decoy.
    QDir::setCurrent(m_previousFolder);
    QVERIFY2(!m_decoy->hasRecord("9.9.9.9") && !m_decoy->hasRecord("9.9.9.8") && !m_decoy->hasRecord(""),
             "a client of the current folder was started");
    delete m_root;
    delete m_decoy;
}

int TestLauncher::runLauncher(ScriptedPlatform& platform, const QStringList& arguments)
{
    // The path is filled only when the row scripts neither a path nor an error.
    if (platform.launcherPath.empty() && platform.ownPathError == 0)
        platform.launcherPath = (m_root->path() + "/launcher").toStdString();
    Launcher launcher(platform, m_out, m_err);
    return launcher.run(toStd(arguments));
}

void TestLauncher::versionChoice_data()
{
    QTest::addColumn<QByteArray>("versionIni");  // a null array: no file
    QTest::addColumn<QByteArray>("oldIni");
    QTest::addColumn<QStringList>("clients");    // folders holding a stub; a trailing "!" for one without execute
                                                 // bits, "?" for one without its capture program
    QTest::addColumn<QString>("expectedStart");  // folder of the client that must start; "-" for none
    QTest::addColumn<int>("expectedExit");
    QTest::addColumn<QStringList>("expectedErr");

    // A null QByteArray, which versionChoice tells apart from an empty file's content; no file is
    // written for it.
    const QByteArray none;
    QTest::newRow("current version starts")
        << QByteArray("Client version: 1.0.0.3\nExterior version: V1.0\n") << QByteArray("Client version: 1.0.0.2\n")
        << QStringList{"1.0.0.3", "1.0.0.2"} << "1.0.0.3" << 0 << QStringList{};
    // The byte order mark and the CR before each LF must not end up in the version.
    QTest::newRow("CR LF and a byte order mark")
        << QByteArray("\xEF\xBB\xBF" "Client version: 1.0.0.3\r\nExterior version: V1.0\r\n") << none
        << QStringList{"1.0.0.3"} << "1.0.0.3" << 0 << QStringList{};
    QTest::newRow("blanks, tabs and colons around the value")
        << QByteArray("  Client version :  \t2.1.0.10 \t \n") << none << QStringList{"2.1.0.10"} << "2.1.0.10" << 0
        << QStringList{};
    // Expected error lines, with <root> replaced by the installation's path. They must appear in
    // this order, and other lines may come between them.
    QTest::newRow("current folder missing, old starts")
        << QByteArray("Client version: 1.0.0.4\n") << QByteArray("Client version: 1.0.0.3\n")
        << QStringList{"1.0.0.3"} << "1.0.0.3" << 0
        << QStringList{QString("Cannot start <root>/1.0.0.4: %1 (%2)").arg(strerror(ENOENT)).arg(ENOENT),
                       "Failed to start zarn from version.ini."};
    // The folder holds a stub without execute bits, so the start fails in fexecve with EACCES and
    // the old version is tried.
    QTest::newRow("current not executable, old starts")
        << QByteArray("Client version: 1.0.0.4\n") << QByteArray("Client version: 1.0.0.3\n")
        << QStringList{"1.0.0.4!", "1.0.0.3"} << "1.0.0.3" << 0
        << QStringList{QString("fexecve failed (%1)").arg(EACCES), "Failed to start zarn from version.ini."};
    QTest::newRow("current folder without its capture program, old starts")
        << QByteArray("Client version: 1.0.0.4\n") << QByteArray("Client version: 1.0.0.3\n")
        << QStringList{"1.0.0.4?", "1.0.0.3"} << "1.0.0.3" << 0
        << QStringList{"Cannot start <root>/1.0.0.4/zarn: <root>/1.0.0.4/zarn-capture is missing",
                       "Failed to start zarn from version.ini."};
    // When no version can start, the launcher exits with 1 and shows the last error line as its
    // only box.
    QTest::newRow("neither folder holds a capture program")
        << QByteArray("Client version: 1.0.0.4\n") << QByteArray("Client version: 1.0.0.3\n")
        << QStringList{"1.0.0.4?", "1.0.0.3?"} << "-" << 1
        << QStringList{"Cannot start <root>/1.0.0.4/zarn: <root>/1.0.0.4/zarn-capture is missing",
                       "Failed to start zarn from version.ini.",
                       "Cannot start <root>/1.0.0.3/zarn: <root>/1.0.0.3/zarn-capture is missing",
                       "Failed to start zarn from both version.ini and version_old.ini."};
    QTest::newRow("version.ini missing, old starts")
        << none << QByteArray("Client version: 1.0.0.3\n") << QStringList{"1.0.0.3"} << "1.0.0.3" << 0
        << QStringList{"Failed to read Client version from version.ini.", "Failed to start zarn from version.ini."};
    // The empty value would name the root itself, where the row puts a stub. The test expects that
    // value to be refused and the old version to be started.
    QTest::newRow("empty version never starts a client in the root")
        << QByteArray("Client version:\n") << QByteArray("Client version: 1.0.0.3\n") << QStringList{"", "1.0.0.3"}
        << "1.0.0.3" << 0 << QStringList{"Failed to read Client version from version.ini."};
    QTest::newRow("equals sign is not a separator")
        << QByteArray("Client version=1.0.0.3\n") << QByteArray("Client version: 1.0.0.2\n")
        << QStringList{"=1.0.0.3", "1.0.0.3", "1.0.0.2"} << "1.0.0.2" << 0
        << QStringList{"Invalid Client version in version.ini: [=1.0.0.3]", "Failed to start zarn from version.ini."};
    QTest::newRow("a comment naming the key comes first")
        << QByteArray("# Client version is the folder\nClient version: 1.0.0.3\n") << QByteArray("Client version: 1.0.0.2\n")
        << QStringList{"1.0.0.3", "1.0.0.2"} << "1.0.0.2" << 0
        << QStringList{"Invalid Client version in version.ini: [is the folder]"};
    QTest::newRow("path that leaves the version folder is refused")
        << QByteArray("Client version: 1.0.0.3/../1.0.0.3\n") << QByteArray("Client version: 1.0.0.2\n")
        << QStringList{"1.0.0.3", "1.0.0.2"} << "1.0.0.2" << 0
        << QStringList{"Invalid Client version in version.ini: [1.0.0.3/../1.0.0.3]"};
    QTest::newRow("three numbers are no version")
        << QByteArray("Client version: 1.0.3\n") << QByteArray("Client version: 1.0.0.2\n")
        << QStringList{"1.0.3", "1.0.0.2"} << "1.0.0.2" << 0 << QStringList{"Invalid Client version in version.ini: [1.0.3]"};
    QTest::newRow("both files missing")
        << none << none << QStringList{"1.0.0.3"} << "-" << 1
        << QStringList{"Failed to read Client version from version.ini.", "Failed to start zarn from version.ini.",
                       "Failed to read Client version from version_old.ini.",
                       "Failed to read Client version from version.ini and version_old.ini."};
    QTest::newRow("both folders missing")
        << QByteArray("Client version: 1.0.0.4\n") << QByteArray("Client version: 1.0.0.5\n") << QStringList{} << "-" << 1
        << QStringList{"Failed to start zarn from version.ini.", "Failed to start zarn from version_old.ini.",
                       "Failed to start zarn from both version.ini and version_old.ini."};
    QTest::newRow("old version text invalid")
        << none << QByteArray("Client version: ../9.9.9.9\n") << QStringList{} << "-" << 1
        << QStringList{"Invalid Client version in version_old.ini: [../9.9.9.9]",
                       "Failed to start zarn from both version.ini and version_old.ini."};
}

void TestLauncher::versionChoice()
{
    QFETCH(QByteArray, versionIni);
    QFETCH(QByteArray, oldIni);
    QFETCH(QStringList, clients);
    QFETCH(QString, expectedStart);
    QFETCH(int, expectedExit);
    QFETCH(QStringList, expectedErr);
    // Placed after the fetches. With ScriptedPlatform's root left true, each row that starts a
    // client starts it as root, which needs an installation owned by root.
    SKIP_UNLESS_ROOT();
    expectedErr.replaceInStrings("<root>", m_root->path());

    if (!versionIni.isNull())
        m_root->writeFile("version.ini", versionIni);
    if (!oldIni.isNull())
        m_root->writeFile("version_old.ini", oldIni);
    for (QString folder : clients) {
        const bool executable = !folder.endsWith('!');
        const bool withCapture = !folder.endsWith('?');
        folder.remove('!').remove('?');
        m_root->addClient(folder, executable, withCapture);
    }

    ScriptedPlatform platform;
    QCOMPARE(runLauncher(platform), expectedExit);

    const QStringList err = lines(m_err);
    int from = 0;
    // An ordered match: each expected line is searched for from just after the previous match. So
    // for the expected lines ["a", "c"], the errors ["a", "b", "c"] pass and ["c", "a"] fail.
    for (const QString& line : expectedErr) {
        const int at = err.indexOf(line, from);
        QVERIFY2(at >= 0, qPrintable("missing or out of order: " + line + "\nstandard error:\n" + err.join('\n')));
        from = at + 1;
    }

    // When nothing starts, the single box carries the same text as the last expected error line.
    if (expectedStart == "-") {
        QVERIFY(platform.started.empty());
        QCOMPARE(platform.boxes.size(), size_t(1));
        QCOMPARE(QString::fromStdString(platform.boxes.front()), expectedErr.last());
        return;
    }
    QVERIFY(platform.boxes.empty());
    // Exactly one start, of the named folder's client, which then writes its record.
    QCOMPARE(platform.started, std::vector<std::string>{m_root->clientPath(expectedStart).toStdString()});
    QVERIFY(m_root->waitForRecord(expectedStart));
    const QMap<QString, QString> record = m_root->record(expectedStart);
    QCOMPARE(record.value("program"), QString("zarn"));
    // The stub records getcwd, which gives the resolved path. This shows the client runs in the
    // installation root, not in the decoy that is the test's current folder.
    QCOMPARE(record.value("cwd"), QDir(m_root->path()).canonicalPath());
    // The client is started without arguments.
    QCOMPARE(record.value("args"), QString());
    QVERIFY(lines(m_out).contains("path: " + m_root->path() + "/launcher"));
    QVERIFY(lines(m_out).contains("is admin [1]"));
}

void TestLauncher::readIniValue_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("expected");

    QTest::newRow("colon and blank") << QByteArray("Client version: 1.0.0.3\n") << "1.0.0.3";
    // Text before the key is allowed, and every colon and blank after the key is skipped.
    QTest::newRow("key inside a longer line") << QByteArray("x Client version::\t 1.0.0.3") << "1.0.0.3";
    QTest::newRow("only key and colon") << QByteArray("Client version:\r\n") << "";
    QTest::newRow("only key, colon and a blank") << QByteArray("Client version: \r\n") << "";
    // Only the first matching line counts; a later one never replaces it.
    QTest::newRow("first of two lines wins") << QByteArray("Client version: 1\nClient version: 2\n") << "1";
    QTest::newRow("case-sensitive key") << QByteArray("client version: 1.0.0.3\n") << "";
    // Inner blanks stay and trailing ones go. Whether the value is a version is checked separately
    // from reading it.
    QTest::newRow("inner blanks kept") << QByteArray("Client version: 1.0 beta \r\n") << "1.0 beta";
    QTest::newRow("no such line") << QByteArray("Exterior version: V1\n") << "";
}

void TestLauncher::readIniValue()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, expected);
    m_root->writeFile("version.ini", content);
    QCOMPARE(QString::fromStdString(
                 Launcher::readIniValue((m_root->path() + "/version.ini").toStdString(), "Client version")),
             expected);
    // A file that cannot be opened gives an empty value, the same as a missing key.
    QCOMPARE(Launcher::readIniValue((m_root->path() + "/absent.ini").toStdString(), "Client version"), std::string());
}

void TestLauncher::versionFileBounds_data()
{
    QTest::addColumn<QString>("file");  // the version file that is not a small regular file
    QTest::addColumn<QString>("kind");  // "fifo", "link to /dev/zero", "1 MB" or "link" (to a good file)

    // Eight rows: each of the two files replaced by each of the four kinds.
    for (const char* file : {"version.ini", "version_old.ini"}) {
        for (const char* kind : {"fifo", "link to /dev/zero", "1 MB", "link"})
            QTest::newRow(qPrintable(QString("%1: %2").arg(file, kind))) << QString(file) << QString(kind);
    }
}

// The launcher as pkexec runs it reads the version files as root, by their names in a folder its operator may
// own: whatever stands there is refused at once, as a file that cannot be read.
void TestLauncher::versionFileBounds()
{
    QFETCH(QString, file);
    QFETCH(QString, kind);
    SKIP_UNLESS_ROOT();
    const bool current = file == "version.ini";

    const QString launcher = m_root->path() + "/launcher";
    // The real launcher program runs as a child process from a copy in the root, so its own path
    // is the root's "launcher".
    QVERIFY(QFile::copy(LAUNCHER_PROGRAM, launcher));
    m_root->addClient("1.0.0.3");
    m_root->addClient("1.0.0.2");
    // A reader that took the file would start this version: the current one, or the old one after a current
    // one that cannot start.
    const QByteArray named = current ? "Client version: 1.0.0.3\n" : "Client version: 1.0.0.2\n";
    m_root->writeFile("version.ini", current ? named : QByteArray("Client version: 1.0.0.4\n"));
    m_root->writeFile("version_old.ini", current ? QByteArray("Client version: 1.0.0.2\n") : named);
    const QString path = m_root->path() + "/" + file;
    // The good file is removed so that the replacement can take its name.
    QVERIFY(QFile::remove(path));
    if (kind == "fifo") {
        // A FIFO with no writer. Opening it for reading blocks until a writer appears.
        QCOMPARE(mkfifo(path.toLocal8Bit().constData(), 0644), 0);
    } else if (kind == "link to /dev/zero") {
        // /dev/zero never ends, so a reader that follows the link and reads to the end would never
        // stop.
        QVERIFY(QFile::link("/dev/zero", path));
    } else if (kind == "1 MB") {
        // A valid first line followed by 1048576 '#' bytes. The value itself is fine, so only a
        // bound on the file's size can refuse it.
        m_root->writeFile(file, named + QByteArray(1024 * 1024, '#'));
    } else {
        m_root->writeFile("elsewhere.ini", named);
        // Even a symbolic link to a valid file elsewhere in the root is expected to be refused.
        QVERIFY(QFile::link(m_root->path() + "/elsewhere.ini", path));
    }

    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("DISPLAY");
    process.setProcessEnvironment(environment);
    // Bounded memory, so that a reader without a bound fails here instead of taking the machine's. A
    // sanitizer's launcher reserves terabytes of shadow address space at its start and cannot run under
    // the bound; there the time limit alone catches a reader that does not stop.
    QElapsedTimer clock;
    clock.start();
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    process.start(launcher, QStringList());
#else
    // prlimit caps the child's address space at 1073741824 bytes, which is 1 GiB.
    process.start("prlimit", {"--as=1073741824", "--", launcher});
#endif
    // The wait lasts 20 s. A child that is still running is then killed and reaped, so it does not
    // outlive the row.
    const bool finished = process.waitForFinished(20000);
    if (!finished) {
        process.kill();
        process.waitForFinished(10000);
    }
    const QString output = process.readAllStandardOutput() + process.readAllStandardError();
    // The run must finish within 10 s on the clock, which is half of what the wait allowed.
    QVERIFY2(finished && clock.elapsed() < 10000, qPrintable("still reading after 20 s\n" + output));
    QVERIFY2(process.exitStatus() == QProcess::NormalExit, qPrintable(output));
    QVERIFY2(output.contains("Failed to read Client version from " + file + "."), qPrintable(output));
    if (current) {
        // The old version starts instead.
        QVERIFY2(process.exitCode() == 0, qPrintable(output));
        QVERIFY(m_root->waitForRecord("1.0.0.2"));
        QCOMPARE(m_root->record("1.0.0.2").value("program"), QString("zarn"));
        QVERIFY(!m_root->hasRecord("1.0.0.3"));
    } else {
        QVERIFY2(process.exitCode() == 1, qPrintable(output));
        QVERIFY2(output.contains("Failed to read Client version from version.ini and version_old.ini."),
                 qPrintable(output));
        // This gives a wrongly started stub 200 ms to write its record before its absence is
        // checked.
        QTest::qWait(200);
        QVERIFY(!m_root->hasRecord("1.0.0.2") && !m_root->hasRecord("1.0.0.3"));
    }
}

void TestLauncher::privileges_data()
{
    QTest::addColumn<bool>("root");
    QTest::addColumn<QString>("capabilitiesOn");  // folder whose zarn-capture carries the capabilities; "-" none,
                                                  // "zarn 1.0.0.3": that folder's zarn (an older install's)
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("pkexecInstalled");
    QTest::addColumn<int>("pkexecStartError");
    QTest::addColumn<int>("pkexecStatus");
    QTest::addColumn<int>("expectedExit");
    QTest::addColumn<bool>("expectedRestart");
    QTest::addColumn<bool>("expectedStart");
    QTest::addColumn<QString>("expectedErr");

    const QStringList marker{Launcher::kElevatedMarker};
    QTest::newRow("root") << true << "-" << QStringList{} << true << 0 << 0 << 0 << false << true << "";
    QTest::newRow("capabilities on the current zarn-capture")
        << false << "1.0.0.3" << QStringList{} << true << 0 << 0 << 0 << false << true << "";
    // The current version decides. A capability on the old version's capture program alone still
    // leads to the restart, and nothing starts in this copy.
    QTest::newRow("capabilities only on the old zarn-capture")
        << false << "1.0.0.2" << QStringList{} << true << 0 << 0 << 0 << true << false << "";
    // zarn drops a capability of its own at once: only the capture program's counts.
    QTest::newRow("capabilities on the current zarn, not on its capture program")
        << false << "zarn 1.0.0.3" << QStringList{} << true << 0 << 0 << 0 << true << false << "";
    QTest::newRow("neither, restarted copy succeeds")
        << false << "-" << QStringList{} << true << 0 << 0 << 0 << true << false
        << "Not running as administrator. Restarting as administrator...";
    // pkexec hands back the restarted copy's exit status 1. The launcher exits with 1 and adds no
    // "Failed to restart" line of its own.
    QTest::newRow("restarted copy failed and said so")
        << false << "-" << QStringList{} << true << 0 << 1 << 1 << true << false << "";
    QTest::newRow("pkexec missing")
        << false << "-" << QStringList{} << false << 0 << 0 << 1 << false << false
        << QString("Failed to restart as administrator (%1)").arg(ENOENT);
    // Status 126 is read as a dismissed prompt, and 127 as a refusal that is reported with its
    // number.
    QTest::newRow("prompt dismissed")
        << false << "-" << QStringList{} << true << 0 << 126 << 1 << true << false << "User cancelled the UAC prompt.";
    QTest::newRow("not authorised")
        << false << "-" << QStringList{} << true << 0 << 127 << 1 << true << false
        << "Failed to restart as administrator (127)";
    QTest::newRow("pkexec cannot start")
        << false << "-" << QStringList{} << true << EACCES << 0 << 1 << true << false
        << QString("Failed to restart as administrator (%1)").arg(EACCES);
    // With the marker present and still no privilege, the launcher does not restart again and
    // exits with 1.
    QTest::newRow("loop guard: restarted copy still unprivileged")
        << false << "-" << marker << true << 0 << 0 << 1 << false << false
        << "Still not running as administrator after the restart through pkexec.";
    QTest::newRow("restarted copy as root") << true << "-" << marker << true << 0 << 0 << 0 << false << true << "";
}

void TestLauncher::privileges()
{
    QFETCH(bool, root);
    QFETCH(QString, capabilitiesOn);
    QFETCH(QStringList, arguments);
    QFETCH(bool, pkexecInstalled);
    QFETCH(int, pkexecStartError);
    QFETCH(int, pkexecStatus);
    QFETCH(int, expectedExit);
    QFETCH(bool, expectedRestart);
    QFETCH(bool, expectedStart);
    QFETCH(QString, expectedErr);
    // A row scripted as unprivileged that starts its client starts it detached, as the test's own
    // account. So only the rows scripted as root need root.
    if (root)
        SKIP_UNLESS_ROOT();

    m_root->writeFile("version.ini", "Client version: 1.0.0.3\n");
    m_root->writeFile("version_old.ini", "Client version: 1.0.0.2\n");
    m_root->addClient("1.0.0.3");
    m_root->addClient("1.0.0.2");

    ScriptedPlatform platform;
    platform.root = root;
    if (capabilitiesOn.startsWith("zarn "))
        platform.capabilityFiles.insert(m_root->clientPath(capabilitiesOn.section(' ', 1)).toStdString());
    else if (capabilitiesOn != "-")
        platform.capabilityFiles.insert(m_root->capturePath(capabilitiesOn).toStdString());
    platform.pkexecInstalled = pkexecInstalled;
    platform.pkexecStartError = pkexecStartError;
    platform.pkexecStatus = pkexecStatus;

    QCOMPARE(runLauncher(platform, arguments), expectedExit);
    QCOMPARE(!platform.runs.empty(), expectedRestart);
    if (expectedRestart) {
        // One restart: pkexec comes first, the launcher's path second to last and the marker last.
        // What comes between them is checked in restartPassesDisplay.
        QCOMPARE(platform.runs.size(), size_t(1));
        const std::vector<std::string>& argv = platform.runs.front();
        QCOMPARE(argv.front(), std::string("/usr/bin/pkexec"));
        QCOMPARE(argv[argv.size() - 2], (m_root->path() + "/launcher").toStdString());
        QCOMPARE(argv.back(), std::string(Launcher::kElevatedMarker));
    }
    // Only the privileged copy checks the libraries and starts a client.
    QCOMPARE(!platform.librariesTried.empty(), expectedStart);
    QCOMPARE(platform.started.size(), size_t(expectedStart ? 1 : 0));
    if (expectedStart)
        QVERIFY(m_root->waitForRecord("1.0.0.3"));
    // "is admin [1]" appears when the launcher is root or the current capture program has the
    // capability. A capability on the old one only gives 0.
    QVERIFY(lines(m_out).contains(QString("is admin [%1]").arg(root || capabilitiesOn == "1.0.0.3" ? 1 : 0)));
    if (!expectedErr.isEmpty())
        QVERIFY2(lines(m_err).contains(expectedErr), qPrintable(QString::fromStdString(m_err.str())));
    else
        QVERIFY2(lines(m_err).filter("Failed to restart").isEmpty(), qPrintable(QString::fromStdString(m_err.str())));
}

void TestLauncher::restartPassesDisplay_data()
{
    QTest::addColumn<QStringList>("environment");  // NAME=value
    QTest::addColumn<bool>("homeAuthority");       // $HOME/.Xauthority exists
    QTest::addColumn<QStringList>("expectedBetween");  // argv between pkexec and the launcher

    // HOME is not passed on through pkexec; only DISPLAY and XAUTHORITY are.
    QTest::newRow("display and authority")
        << QStringList{"DISPLAY=:5", "XAUTHORITY=/run/user/1000/xauth_x", "HOME=/home/op"} << false
        << QStringList{"/usr/bin/env", "DISPLAY=:5", "XAUTHORITY=/run/user/1000/xauth_x"};
    // Without XAUTHORITY but with $HOME/.Xauthority present, the full path of that file is passed.
    QTest::newRow("authority from the home folder")
        << QStringList{"DISPLAY=:0"} << true << QStringList{"/usr/bin/env", "DISPLAY=:0", "XAUTHORITY=<home>/.Xauthority"};
    QTest::newRow("display without authority file") << QStringList{"DISPLAY=:0"} << false
                                                     << QStringList{"/usr/bin/env", "DISPLAY=:0"};
    // With no display and no data folder, nothing comes between pkexec and the launcher.
    QTest::newRow("no display") << QStringList{} << false << QStringList{};
    // The client keeps this account's own files there, also when pkexec started it.
    QTest::newRow("display, authority and data folder")
        << QStringList{"DISPLAY=:5", "XAUTHORITY=/run/user/1000/xauth_x", "XDG_DATA_HOME=/home/op/data"} << false
        << QStringList{"/usr/bin/env", "DISPLAY=:5", "XAUTHORITY=/run/user/1000/xauth_x", "XDG_DATA_HOME=/home/op/data"};
    QTest::newRow("data folder without display") << QStringList{"XDG_DATA_HOME=/home/op/data"} << false
                                                  << QStringList{"/usr/bin/env", "XDG_DATA_HOME=/home/op/data"};
}

void TestLauncher::restartPassesDisplay()
{
    QFETCH(QStringList, environment);
    QFETCH(bool, homeAuthority);
    QFETCH(QStringList, expectedBetween);

    ScriptedPlatform platform;
    // Unprivileged and with no capability files, so every row restarts through pkexec, which is
    // scripted to succeed.
    platform.root = false;
    const QString home = m_root->path() + "/home";
    QDir().mkpath(home);
    platform.environment["HOME"] = home.toStdString();
    if (homeAuthority)
        m_root->writeFile("home/.Xauthority", "cookie");
    for (const QString& assignment : environment)
        platform.environment[assignment.section('=', 0, 0).toStdString()] = assignment.section('=', 1).toStdString();

    QCOMPARE(runLauncher(platform), 0);
    QCOMPARE(platform.runs.size(), size_t(1));
    std::vector<std::string> expected{"/usr/bin/pkexec"};
    for (const QString& item : expectedBetween)
        expected.push_back(QString(item).replace("<home>", home).toStdString());
    expected.push_back((m_root->path() + "/launcher").toStdString());
    expected.push_back(Launcher::kElevatedMarker);
    QCOMPARE(platform.runs.front(), expected);
}

void TestLauncher::startAsOperator_data()
{
    using Grant = LauncherPlatform::ClientGrant;
    QTest::addColumn<bool>("marker");
    QTest::addColumn<QString>("pkexecUid");         // "-": not set
    QTest::addColumn<int>("currentGrant");           // for 1.0.0.3/zarn
    QTest::addColumn<int>("startAsError");
    QTest::addColumn<QString>("expectedAsUser");     // folder started as the operator, "" for none
    QTest::addColumn<QString>("expectedAsRoot");     // folder started as root, "" for none
    QTest::addColumn<QString>("expectedMessage");    // a line of standard output or error

    QTest::newRow("capabilities present") << true << "1000" << int(Grant::Present) << 0 << "1.0.0.3" << ""
                                          << "zarn started as user op (1000)";
    QTest::newRow("capabilities absent and set")
        << true << "1000" << int(Grant::Set) << 0 << "1.0.0.3" << ""
        << "Capture capability set on <root>/1.0.0.3/zarn-capture";
    QTest::newRow("capabilities refused: as root")
        << true << "1000" << int(Grant::NotSet) << 0 << "" << "1.0.0.3"
        << "zarn cannot capture as user op: scripted reason";
    QTest::newRow("nosuid mount: as root")
        << true << "1000" << int(Grant::Ignored) << 0 << "" << "1.0.0.3"
        << "zarn cannot capture as user op: scripted reason";
    // Unsafe passes over the current version. The old version is prepared and started as the
    // operator.
    QTest::newRow("unsafe file: the old version instead")
        << true << "1000" << int(Grant::Unsafe) << 0 << "1.0.0.2" << ""
        << "Not starting <root>/1.0.0.3/zarn: scripted reason";
    // The start as the operator fails and nothing else starts, so the exit code is 1.
    QTest::newRow("start as the operator fails: the old version instead")
        << true << "1000" << int(Grant::Present) << EACCES << "" << ""
        << QString("Failed to start zarn as user op (%1)").arg(EACCES);
    // PKEXEC_UID 0 means root asked, so the client starts as root.
    QTest::newRow("root asked pkexec") << true << "0" << int(Grant::Present) << 0 << "" << "1.0.0.3" << "";
    QTest::newRow("no such user") << true << "1001" << int(Grant::Present) << 0 << "" << "1.0.0.3"
                                  << "No user with id 1001; zarn starts as root.";
    QTest::newRow("not a number") << true << "1000x" << int(Grant::Present) << 0 << "" << "1.0.0.3"
                                  << "PKEXEC_UID [1000x] names no user; zarn starts as root.";
    QTest::newRow("no PKEXEC_UID") << true << "-" << int(Grant::Present) << 0 << "" << "1.0.0.3" << "";
    // Without the marker, PKEXEC_UID leads to no start as the operator; the client starts as root.
    QTest::newRow("started as root without the marker")
        << false << "1000" << int(Grant::Present) << 0 << "" << "1.0.0.3" << "";
}

void TestLauncher::startAsOperator()
{
    QFETCH(bool, marker);
    QFETCH(QString, pkexecUid);
    QFETCH(int, currentGrant);
    QFETCH(int, startAsError);
    QFETCH(QString, expectedAsUser);
    QFETCH(QString, expectedAsRoot);
    QFETCH(QString, expectedMessage);
    if (!expectedAsRoot.isEmpty())
        SKIP_UNLESS_ROOT();

    m_root->writeFile("version.ini", "Client version: 1.0.0.3\n");
    m_root->writeFile("version_old.ini", "Client version: 1.0.0.2\n");
    m_root->addClient("1.0.0.3");
    m_root->addClient("1.0.0.2");
    ScriptedPlatform platform;
    // The gid 1001 differs from the uid, so the test can tell which id ended up as the group.
    platform.accounts[1000] = UserAccount{1000, 1001, "op", "/home/op"};
    platform.accounts[0] = UserAccount{0, 0, "root", "/root"};
    if (pkexecUid != "-")
        platform.environment["PKEXEC_UID"] = pkexecUid.toStdString();
    platform.environment["DISPLAY"] = ":3";
    // The scripted grant applies to the current client only. The old client, being unlisted, is
    // Present.
    platform.grants[m_root->clientPath("1.0.0.3").toStdString()] = LauncherPlatform::ClientGrant(currentGrant);
    platform.startAsError = startAsError;

    const int exitCode = runLauncher(platform, marker ? QStringList{Launcher::kElevatedMarker} : QStringList{});
    const bool started = !expectedAsUser.isEmpty() || !expectedAsRoot.isEmpty();
    // Exit 0 exactly when a start, either as the operator or as root, is expected.
    QCOMPARE(exitCode, started ? 0 : 1);
    if (!expectedMessage.isEmpty()) {
        const QString line = QString(expectedMessage).replace("<root>", m_root->path());
        QVERIFY2(lines(m_out).contains(line) || lines(m_err).contains(line),
                 qPrintable(QString::fromStdString(m_out.str() + m_err.str())));
    }

    if (expectedAsUser.isEmpty()) {
        // When no start as the operator is expected, either none was attempted or the one
        // attempted failed with startAsError.
        QVERIFY(startAsError != 0 || platform.startedAs.empty());
    } else {
        // Started with the operator's ids and home, the display as passed, in the root.
        QCOMPARE(platform.startedAs.size(), size_t(1));
        const UserAccount& account = platform.startedAs.front().first;
        QCOMPARE(account.uid, 1000u);
        QCOMPARE(account.gid, 1001u);
        // Only HOME, USER and LOGNAME are assigned, all taken from the operator's account.
        QCOMPARE(platform.startedAs.front().second,
                 (std::vector<std::string>{"HOME=/home/op", "USER=op", "LOGNAME=op"}));
        QCOMPARE(platform.startedAsFolders.front(), m_root->path().toStdString());
        QCOMPARE(platform.prepared.back(), m_root->clientPath(expectedAsUser).toStdString());
    }
    if (expectedAsRoot.isEmpty()) {
        QVERIFY(platform.started.empty());
    } else {
        QCOMPARE(platform.started, std::vector<std::string>{m_root->clientPath(expectedAsRoot).toStdString()});
        QVERIFY(m_root->waitForRecord(expectedAsRoot));
    }
}

void TestLauncher::rootStart_data()
{
    using Grant = LauncherPlatform::ClientGrant;
    QTest::addColumn<int>("grant");  // -1: root started the launcher; -2: root ran it through pkexec with the
                                     // marker; else the grant of the copy elevated for an operator
    QTest::addColumn<QString>("part");    // what changes: "client", "folder" or "root"
    QTest::addColumn<QString>("change");  // "4242" (its owner), "g+w", "o+w", "link" (a second hard link)
    QTest::addColumn<QString>("expectedProblem");  // "" when the current version starts as root

    QTest::newRow("root's installation") << -1 << "" << "" << "";
    // The expected text names the owner and the octal mode, here 4242 and the 0755 the test sets
    // first.
    QTest::newRow("another user's client") << -1 << "client" << "4242" << "not owned by root (owner 4242, mode 0755)";
    QTest::newRow("another user's version folder")
        << -1 << "folder" << "4242" << "not owned by root (owner 4242, mode 0755)";
    QTest::newRow("another user's installation root")
        << -1 << "root" << "4242" << "not owned by root (owner 4242, mode 0755)";
    QTest::newRow("group may write the client")
        << -1 << "client" << "g+w" << "writable by group or others (owner 0 (root), mode 0775)";
    QTest::newRow("others may write the version folder")
        << -1 << "folder" << "o+w" << "writable by group or others (owner 0 (root), mode 0757)";
    QTest::newRow("others may write the installation root")
        << -1 << "root" << "o+w" << "writable by group or others (owner 0 (root), mode 0757)";
    // A second name for the client, made with link, counts as 2 hard links.
    QTest::newRow("a second hard link to the client")
        << -1 << "client" << "link" << "2 hard links (owner 0 (root), mode 0755)";
    QTest::newRow("root through pkexec: another user's version folder")
        << -2 << "folder" << "4242" << "not owned by root (owner 4242, mode 0755)";
    QTest::newRow("elevated, nosuid: root's installation") << int(Grant::Ignored) << "" << "" << "";
    QTest::newRow("elevated, capabilities not set: the operator's client")
        << int(Grant::NotSet) << "client" << "4242" << "not owned by root (owner 4242, mode 0755)";
    QTest::newRow("elevated, nosuid: the operator's version folder")
        << int(Grant::Ignored) << "folder" << "4242" << "not owned by root (owner 4242, mode 0755)";
}

void TestLauncher::rootStart()
{
    QFETCH(int, grant);
    QFETCH(QString, part);
    QFETCH(QString, change);
    QFETCH(QString, expectedProblem);
    SKIP_UNLESS_ROOT();

    m_root->writeFile("version.ini", "Client version: 1.0.0.3\n");
    m_root->writeFile("version_old.ini", "Client version: 1.0.0.2\n");
    const QString client = m_root->addClient("1.0.0.3");
    m_root->addClient("1.0.0.2");
    const QString folder = m_root->path() + "/1.0.0.3";
    // Every path starts at 0755, so each row changes exactly one thing from a known mode.
    for (const QString& path : {m_root->path(), folder, m_root->path() + "/1.0.0.2", client})
        QCOMPARE(chmod(path.toLocal8Bit().constData(), 0755), 0);
    const QString changed = part == "client" ? client : part == "folder" ? folder : m_root->path();
    const QByteArray changedPath = changed.toLocal8Bit();
    if (change == "4242")
        QCOMPARE(lchown(changedPath.constData(), 4242, 4242), 0);
    else if (change == "g+w")
        QCOMPARE(chmod(changedPath.constData(), 0775), 0);
    else if (change == "o+w")
        QCOMPARE(chmod(changedPath.constData(), 0757), 0);
    else if (change == "link")
        QCOMPARE(link(changedPath.constData(), (m_root->path() + "/zarn-copy").toLocal8Bit().constData()), 0);

    ScriptedPlatform platform;
    QStringList arguments;
    // -2 is PKEXEC_UID 0 with the marker. A value of 0 or more is an operator with uid 1000 and
    // the row's grant for the client. -1 is neither, as when root starts the launcher directly.
    if (grant == -2) {
        platform.environment["PKEXEC_UID"] = "0";
        arguments << Launcher::kElevatedMarker;
    } else if (grant >= 0) {
        platform.accounts[1000] = UserAccount{1000, 1001, "op", "/home/op"};
        platform.environment["PKEXEC_UID"] = "1000";
        platform.grants[client.toStdString()] = LauncherPlatform::ClientGrant(grant);
        arguments << Launcher::kElevatedMarker;
    }
    const int exitCode = runLauncher(platform, arguments);
    const QString err = QString::fromStdString(m_err.str());
    // No row starts the client as the operator; every outcome is either a start as root or a
    // refusal.
    QVERIFY(platform.startedAs.empty());

    if (expectedProblem.isEmpty()) {
        QVERIFY2(exitCode == 0, qPrintable(err));
        QCOMPARE(platform.started, std::vector<std::string>{client.toStdString()});
        QVERIFY(m_root->waitForRecord("1.0.0.3"));
        // The stub's euid 0 shows that the start really was as root.
        QCOMPARE(m_root->record("1.0.0.3").value("euid"), QString("0"));
        QVERIFY(platform.boxes.empty());
        return;
    }
    // Refused: said on standard error and in the box, naming the part, its owner and the ways out; the
    // old version of the same installation is not tried.
    QCOMPARE(exitCode, 1);
    QVERIFY(platform.started.empty());
    // The current client was the one examined, and the refusal does not go on to version_old.ini.
    QCOMPARE(platform.rootPrepared, client.toStdString());
    QVERIFY2(!err.contains("version_old.ini"), qPrintable(err));
    QCOMPARE(platform.boxes.size(), size_t(1));
    const QString box = QString::fromStdString(platform.boxes.front());
    QVERIFY2(box.startsWith("Not starting zarn as root: " + changed + ": " + expectedProblem + ".\n"), qPrintable(box));
    // The way out that can help: a file system that keeps the capability for the copy pkexec started for
    // an operator; a start as the operator where root started the launcher itself.
    QVERIFY2(box.contains("belongs to root"), qPrintable(box));
    const QString mountAdvice = "put the installation on a file system that keeps file capabilities (mounted"
                                " without nosuid), so that zarn runs as the user with the capture capability.";
    const QString operatorAdvice = "start the launcher as the user who works with zarn, not as root: it then asks"
                                   " for administrator rights itself and starts zarn as that user with the"
                                   " capture capability.";
    // Exactly one of the two pieces of advice ends the box. Rows with a grant of 0 or more get the
    // mount advice; rows -1 and -2 get the operator advice.
    QVERIFY2(box.endsWith(grant >= 0 ? mountAdvice : operatorAdvice), qPrintable(box));
    QVERIFY2(!box.contains(grant >= 0 ? operatorAdvice : mountAdvice), qPrintable(box));
    QVERIFY2(err.contains(box), qPrintable(err));
    // Neither version's stub ran.
    QVERIFY(!m_root->hasRecord("1.0.0.3") && !m_root->hasRecord("1.0.0.2"));
}

void TestLauncher::captureGroupRefusal_data()
{
    QTest::addColumn<QByteArray>("langIni");     // the installation's; null: none
    QTest::addColumn<QString>("account");        // where the account's own lang.ini is found: "" none, "xdg",
                                                 // "xdg relative" (below HOME), "home relative" and "no home" (below
                                                 // the password entry's home)
    QTest::addColumn<QByteArray>("accountIni");  // its content
    QTest::addColumn<QString>("oldOnly");        // "1": only the old version's program is the group's
    QTest::addColumn<QString>("expected");       // "" when the launcher goes on as before

    // The text an account outside the group is shown. The Chinese one is expected when the chosen
    // lang.ini says LANGUAGE=zh-cn.
    const QString english = "You may not run zarn-capture: only members of the group zarnops may. Ask an administrator.";
    const QString chinese = "你无权运行 zarn-capture：只有 zarnops 组的成员可以运行。请联系管理员。";
    const QByteArray rootEnglish("[General]\nLANGUAGE=en-us\nPDT_TYPE=NonBrand\n");
    const QByteArray rootChinese("[General]\nLANGUAGE=zh-cn\nPDT_TYPE=NonBrand\n");
    const QByteArray ownChinese("[General]\nLANGUAGE=zh-cn\n");
    QTest::newRow("no lang.ini: English") << QByteArray() << "" << QByteArray() << "" << english;
    QTest::newRow("the client in English") << rootEnglish << "" << QByteArray() << "" << english;
    QTest::newRow("the client in Chinese") << rootChinese << "" << QByteArray() << "" << chinese;
    // An account that does not own the installation keeps its language in a folder of its own.
    QTest::newRow("the account's language over the installation's") << rootEnglish << "xdg" << ownChinese << "" << chinese;
    QTest::newRow("a relative XDG_DATA_HOME: below HOME") << rootEnglish << "xdg relative" << ownChinese << "" << chinese;
    QTest::newRow("a relative HOME: below the password entry's home")
        << rootEnglish << "home relative" << ownChinese << "" << chinese;
    QTest::newRow("no HOME: below the password entry's home") << rootEnglish << "no home" << ownChinese << "" << chinese;
    // An account file without LANGUAGE leaves the installation's choice in force.
    QTest::newRow("the account's file sets no language: the installation's")
        << rootChinese << "xdg" << QByteArray("[General]\nother=1\n") << "" << chinese;
    // The version that would start decides, as for the capability.
    QTest::newRow("only a version that would not start") << QByteArray() << "" << QByteArray() << "1" << "";
}

// An account outside the group that alone may run the capture program is told so and asks for nothing: pkexec
// would only make root start a client that cannot capture as this account. A box tool that shows only ASCII gets the
// English text.
void TestLauncher::captureGroupRefusal()
{
    QFETCH(QByteArray, langIni);
    QFETCH(QString, account);
    QFETCH(QByteArray, accountIni);
    QFETCH(QString, oldOnly);
    QFETCH(QString, expected);
    m_root->writeFile("version.ini", "Client version: 1.0.0.3\n");
    m_root->writeFile("version_old.ini", "Client version: 1.0.0.2\n");
    m_root->addClient("1.0.0.3");
    m_root->addClient("1.0.0.2");
    if (!langIni.isNull())
        m_root->writeFile("lang.ini", langIni);
    ScriptedPlatform platform;
    platform.root = false;
    // The current capture program carries the capability, so the launcher has no reason to restart
    // through pkexec.
    platform.capabilityFiles.insert(m_root->capturePath("1.0.0.3").toStdString());
    platform.onlyGroup[m_root->capturePath(oldOnly.isEmpty() ? "1.0.0.3" : "1.0.0.2").toStdString()] = "zarnops";
    // Every place the account's file could be; only the one the row names holds it.
    QTemporaryDir places;
    const QString base = places.path();
    platform.environment["HOME"] = (base + "/home").toStdString();
    // The scripted password entry's home, expected to be used when HOME is relative or unset.
    platform.ownAccountHome = (base + "/entry").toStdString();
    QString file;
    if (account == "xdg") {
        platform.environment["XDG_DATA_HOME"] = (base + "/data").toStdString();
        file = base + "/data/zarn/lang.ini";
    } else if (account == "xdg relative") {
        // A relative XDG_DATA_HOME is not used. The file is expected in .local/share below HOME.
        platform.environment["XDG_DATA_HOME"] = "data";
        file = base + "/home/.local/share/zarn/lang.ini";
    } else if (account == "home relative" || account == "no home") {
        // A relative or missing HOME gives way to the password entry's home.
        if (account == "home relative")
            platform.environment["HOME"] = "home";
        else
            platform.environment.erase("HOME");
        file = base + "/entry/.local/share/zarn/lang.ini";
    }
    if (!file.isEmpty()) {
        QVERIFY(QDir().mkpath(QFileInfo(file).path()));
        QFile ini(file);
        // Both the open and a complete write are checked, so a short write fails the row.
        QVERIFY(ini.open(QIODevice::WriteOnly) && ini.write(accountIni) == accountIni.size());
    }

    const int exitCode = runLauncher(platform);
    if (expected.isEmpty()) {
        QCOMPARE(exitCode, 0);
        QVERIFY(platform.boxes.empty());
        QCOMPARE(platform.started, std::vector<std::string>{m_root->clientPath("1.0.0.3").toStdString()});
        QVERIFY(m_root->waitForRecord("1.0.0.3"));
        return;
    }
    QCOMPARE(exitCode, 1);
    // Exactly one box, in the language the files choose. Its English twin always carries the
    // English text.
    QCOMPARE(platform.boxes, std::vector<std::string>{expected.toStdString()});
    QCOMPARE(platform.englishBoxes,
             std::vector<std::string>{
                 "You may not run zarn-capture: only members of the group zarnops may. Ask an administrator."});
    QVERIFY(lines(m_err).contains(expected));
    // A refused account gets no pkexec run and no start.
    QVERIFY(platform.runs.empty());
    QVERIFY(platform.started.empty());
}

void TestLauncher::captureGroupPendingTold_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<bool>("told");

    // The warning is due whenever a capture-group file exists and the program is not root, that
    // group and mode 0750 all together.
    QTest::newRow("group kept, the program still 0755") << "0755" << true;
    QTest::newRow("group kept, the program the group's") << "group's" << false;
    QTest::newRow("group kept, the program the group's at 0755") << "group's 0755" << true;
    QTest::newRow("no group kept") << "no group file" << false;
}

// A launcher that is not root starts the client as before where the capture program carries the capability, and
// says where the installation's group is not yet the program's: only root can put that right.
void TestLauncher::captureGroupPendingTold()
{
    QFETCH(QString, setup);
    QFETCH(bool, told);
    SKIP_UNLESS_ROOT();
    // The first of these groups the system knows. Once one is found, the later getgrnam calls are
    // skipped, so the entry they return is not overwritten.
    const struct group* entry = nullptr;
    for (const char* candidate : {"staff", "users", "adm"})
        entry = entry ? entry : getgrnam(candidate);
    if (!entry)
        QSKIP("the system has none of the groups the test uses");
    const QString group = QString::fromLocal8Bit(entry->gr_name);
    m_root->writeFile("version.ini", "Client version: 1.0.0.3\n");
    m_root->addClient("1.0.0.3");
    const QString capture = m_root->capturePath("1.0.0.3");
    QCOMPARE(chmod(capture.toLocal8Bit().constData(), 0755), 0);
    QCOMPARE(chmod(m_root->path().toLocal8Bit().constData(), 0755), 0);
    // capture-group holds the group's name on one line and is readable by everyone.
    if (setup != "no group file") {
        m_root->writeFile("capture-group", group.toUtf8() + "\n");
        QCOMPARE(chmod((m_root->path() + "/capture-group").toLocal8Bit().constData(), 0644), 0);
    }
    // "group's" makes the program root with that group and mode 0750, the wanted state. "group's
    // 0755" sets the group but keeps the mode, which is still reported.
    if (setup.startsWith("group's"))
        QVERIFY(lchown(capture.toLocal8Bit().constData(), 0, entry->gr_gid) == 0
                && chmod(capture.toLocal8Bit().constData(), setup == "group's" ? 0750 : 0755) == 0);
    ScriptedPlatform platform;
    platform.root = false;
    platform.capabilityFiles.insert(capture.toStdString());

    QCOMPARE(runLauncher(platform), 0);
    QVERIFY(m_root->waitForRecord("1.0.0.3"));
    const QString err = QString::fromStdString(m_err.str());
    const QString warning = capture + " is not yet root:" + group + " 0750, as this installation wants ("
                            + m_root->path() + "/capture-group): an administrator should run install-root again";
    // The warning appears in exactly the rows marked as told.
    QVERIFY2(err.contains(warning) == told, qPrintable(err));
    QVERIFY(platform.runs.empty());
}

void TestLauncher::libraryCheck_data()
{
    QTest::addColumn<QString>("missing");
    QTest::addColumn<QStringList>("expectedTried");

    // The libraries are checked in order, libpcap then libnet, and the check stops at the first
    // missing one.
    QTest::newRow("all present") << "" << QStringList{"libpcap.so.0.8", "libnet.so.1"};
    QTest::newRow("libpcap missing, libnet not tried") << "libpcap.so.0.8" << QStringList{"libpcap.so.0.8"};
    QTest::newRow("libnet missing") << "libnet.so.1" << QStringList{"libpcap.so.0.8", "libnet.so.1"};
}

void TestLauncher::libraryCheck()
{
    QFETCH(QString, missing);
    QFETCH(QStringList, expectedTried);
    // Only the row where every library loads starts a client, and it starts it as root.
    if (missing.isEmpty())
        SKIP_UNLESS_ROOT();

    m_root->writeFile("version.ini", "Client version: 1.0.0.3\n");
    m_root->addClient("1.0.0.3");
    ScriptedPlatform platform;
    if (!missing.isEmpty())
        platform.missingLibraries.insert(missing.toStdString());

    QCOMPARE(runLauncher(platform), missing.isEmpty() ? 0 : 1);
    QCOMPARE(platform.librariesTried, toStd(expectedTried));
    // Every library tried is named on standard output.
    for (const QString& name : expectedTried)
        QVERIFY(lines(m_out).contains("dll name [" + name + "]"));
    if (missing.isEmpty()) {
        QVERIFY(platform.boxes.empty());
        QVERIFY(m_root->waitForRecord("1.0.0.3"));
        return;
    }
    QVERIFY(platform.started.empty());
    // Two boxes: first the localised detail naming the missing library, then the summary. The
    // English pair follows the same order.
    const std::vector<std::string> expectedBoxes{
        ("查找依赖库失败: " + missing + "\n请运行 apt-get install libpcap0.8 libnet1 进行依赖库安装.").toStdString(),
        "Failed to load dependencies."};
    QCOMPARE(platform.boxes, expectedBoxes);
    // A box tool that shows only ASCII gets the same in English.
    const std::vector<std::string> expectedEnglish{
        ("Failed to find the library " + missing
         + ".\nRun apt-get install libpcap0.8 libnet1 to install the libraries.").toStdString(),
        "Failed to load dependencies."};
    QCOMPARE(platform.englishBoxes, expectedEnglish);
    QVERIFY(lines(m_err).contains("Failed to load dependencies."));
}

void TestLauncher::ownPathUnknown()
{
    ScriptedPlatform platform;
    platform.ownPathError = ENOENT;
    // Without its own path, the launcher exits with 1 before restarting or starting anything.
    QCOMPARE(runLauncher(platform), 1);
    QVERIFY(lines(m_err).contains(QString("Failed to get executable path (%1)").arg(ENOENT)));
    QCOMPARE(platform.boxes, std::vector<std::string>{"Failed to get executable path."});
    QVERIFY(platform.started.empty() && platform.runs.empty());
}

// No GUI application is created; boxes go only to the scripted platform.
QTEST_GUILESS_MAIN(TestLauncher)
#include "tst_launcher.moc"
