// scripts/install-root: the layout of an installation root, which program holds the capture capability, and a
// client started from it that finds its fonts and its version.
#include "fakeswitch.h"

#include <QCryptographicHash>
#include <QtTest>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What getcap reports for the file: its capabilities as text, empty for none.
QString capabilitiesOf(const QString &file)
{
    QProcess getcap;
    getcap.start("getcap", {file});
    if (!getcap.waitForFinished(30000))
        return "<getcap failed>";
    const QString output = QString::fromLocal8Bit(getcap.readAllStandardOutput()).trimmed();
    // "<file> <capabilities>", the file's name as given (blanks and all).
    return output.startsWith(file + " ") ? output.mid(file.size() + 1) : output;
}

bool setCapabilities(const QString &file, const QString &capabilities)
{
    QProcess setcap;
    setcap.start("setcap", {capabilities, file});
    return setcap.waitForFinished(30000) && setcap.exitStatus() == QProcess::NormalExit && setcap.exitCode() == 0;
}

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

bool writeFile(const QString &path, const QByteArray &bytes, mode_t mode = 0644)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size()
           && file.flush() && ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

bool changeOwner(const QString &path, uid_t uid, gid_t gid)
{
    return ::lchown(QFile::encodeName(path).constData(), uid, gid) == 0;
}

// Every name below folder, links not followed.
QStringList namesBelow(const QString &folder)
{
    QStringList names;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        names << it.next().mid(folder.size() + 1);
    return names;
}

// An existing group of the system (the test's other accounts are in none).
bool someGroup(QString *name, gid_t *gid)
{
    for (const char *candidate : {"staff", "users", "adm"}) {
        if (const struct group *entry = ::getgrnam(candidate)) {
            *name = QString::fromLocal8Bit(entry->gr_name);
            *gid = entry->gr_gid;
            return true;
        }
    }
    return false;
}

// Runs program as uid 4701 with the given supplementary groups (none: outside every group), through env so that
// the exec is checked with those ids; returns the exit code, output in *output.
int runAsOther(const QString &program, const QString &groups, const QString &folder, QByteArray *output)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", folder);
    env.remove("XDG_DATA_HOME");
    env.remove("DISPLAY");
    env.remove("XDG_RUNTIME_DIR");
    process.setProcessEnvironment(env);
    process.start("setpriv", {"--reuid=4701", "--regid=4701",
                              groups.isEmpty() ? QStringLiteral("--clear-groups") : "--groups=" + groups,
                              "/usr/bin/env", program});
    const bool finished = process.waitForFinished(120000);
    *output = process.readAllStandardOutput() + process.readAllStandardError();
    return finished && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

} // namespace

class TestInstallRoot : public QObject
{
    Q_OBJECT

    QString m_source;
    QString m_buildDir;
    QString m_version;

    // Runs install-root for root from the build folder buildDir; returns its exit code, standard error in *err.
    // options follow the folder; from: the working folder; tools: a folder put first on PATH.
    int install(const QString &root, const QString &buildDir, QString *err = nullptr, const QStringList &options = {},
                const QString &from = QString(), const QString &tools = QString())
    {
        QProcess install;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("BUILD_DIR", buildDir);
        if (!tools.isEmpty())
            env.insert("PATH", tools + ":" + env.value("PATH"));
        install.setProcessEnvironment(env);
        if (!from.isEmpty())
            install.setWorkingDirectory(from);
        install.start(m_source + "/scripts/install-root", QStringList{root} + options);
        if (!install.waitForFinished(240000))
            return -1;
        const QString text = QString::fromLocal8Bit(install.readAllStandardError());
        if (err)
            *err = text;
        else
            qInfo().noquote() << text;
        return install.exitStatus() == QProcess::NormalExit ? install.exitCode() : -1;
    }

    // A build folder that holds what the real one holds, with a stand-in zarn-capture where the real one has
    // none yet (withCapture), or without any (!withCapture).
    bool mirrorBuild(const QString &mirror, bool withCapture)
    {
        const QString bin = m_buildDir + "/bin";
        QDir().mkpath(m_buildDir + "/fonts");
        if (!QDir().mkpath(mirror + "/bin") || !QFile::copy(m_buildDir + "/zarn-version", mirror + "/zarn-version")
            || !QFile::link(m_buildDir + "/fonts", mirror + "/fonts"))
            return false;
        for (const QString &name : QDir(bin).entryList(QDir::Files)) {
            if (name != "zarn-capture" && !QFile::link(bin + "/" + name, mirror + "/bin/" + name))
                return false;
        }
        if (!withCapture)
            return true;
        if (QFileInfo::exists(bin + "/zarn-capture"))
            return QFile::link(bin + "/zarn-capture", mirror + "/bin/zarn-capture");
        QFile standIn(mirror + "/bin/zarn-capture");
        return standIn.open(QIODevice::WriteOnly) && standIn.write("#!/bin/sh\nexit 0\n") > 0
               && standIn.setPermissions(standIn.permissions() | QFileDevice::ExeOwner);
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_source = qEnvironmentVariable("ZARN_SOURCE_DIR");
        m_buildDir = QFileInfo(qEnvironmentVariable("ZARN_BIN_DIR")).absolutePath();
        QFile versionFile(m_buildDir + "/zarn-version");
        QVERIFY(versionFile.open(QIODevice::ReadOnly));
        m_version = QString::fromLatin1(versionFile.readAll()).trimmed();
        QVERIFY(QRegularExpression("^\\d+(\\.\\d+){3}$").match(m_version).hasMatch());
    }

    void layout()
    {
        QTemporaryDir tmp;
        const QString root = tmp.path() + "/root with blank";
        const QString build = tmp.path() + "/build";
        QVERIFY(mirrorBuild(build, true));
        const QString vdir = root + "/" + m_version;
        // An older version's zarn, from the time zarn itself held the capability.
        const QString older = root + "/0.0.0.1/zarn";
        QVERIFY(QDir().mkpath(root + "/0.0.0.1"));
        QVERIFY(QFile::copy(m_buildDir + "/zarn-version", older));
        const bool asRoot = ::geteuid() == 0;
        if (asRoot)
            QVERIFY(setCapabilities(older, "cap_net_raw,cap_net_admin+ep"));

        QString err;
        QCOMPARE(install(root, build, &err), 0);
        // Without a group every account may run the program, and the one who installs is told so.
        struct stat capture {};
        QVERIFY(::lstat(QFile::encodeName(vdir + "/zarn-capture").constData(), &capture) == 0);
        QCOMPARE(capture.st_mode & 07777, mode_t(0755));
        QCOMPARE(err.contains("every local account may start it as often as it likes and send the protocol's two"
                              " commands"),
                 asRoot);

        for (const QString &f : {root + "/launcher", vdir + "/zarn", vdir + "/zarn-capture"})
            QVERIFY2(QFileInfo(f).isExecutable(), qPrintable(f));
        for (const QString &f : {vdir + "/lang_zh_Cn.qm", vdir + "/lang_En.qm", vdir + "/TAMO-UserGuide-CN.pdf",
                                 vdir + "/TAMO-UserGuide-EN.pdf", vdir + "/res/font/SourceHanSansCN-Medium.otf",
                                 vdir + "/res/font/SourceHanSansCN-Normal.otf",
                                 vdir + "/res/font/SourceHanSansCN-Regular.otf"})
            QVERIFY2(QFileInfo(f).size() > 0, qPrintable(f));
        QVERIFY(QDir(vdir).entryList(QDir::Hidden | QDir::Files).filter(".new").isEmpty());

        const QString versionIni = "Client version: " + m_version + "\nExterior version: " + m_version + "\n";
        for (const QString &f : {root + "/version.ini", vdir + "/version.ini"}) {
            QFile ini(f);
            QVERIFY(ini.open(QIODevice::ReadOnly));
            QCOMPARE(QString::fromUtf8(ini.readAll()), versionIni);
        }

        if (asRoot) {
            // The raw sockets and nothing more (no CAP_NET_ADMIN, nothing inheritable), on the capture program
            // alone: no zarn of the root keeps a capability.
            QCOMPARE(capabilitiesOf(vdir + "/zarn-capture"), QString("cap_net_raw=ep"));
            QCOMPARE(capabilitiesOf(vdir + "/zarn"), QString());
            QCOMPARE(capabilitiesOf(older), QString());
        }

        // Laying the root out again keeps what the client wrote there.
        const QByteArray settings = "[General]\nkept=1\n";
        for (const char *name : {"/localconf.ini", "/lang.ini"}) {
            QFile file(root + name);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(settings) == settings.size());
        }
        QCOMPARE(install(root, build), 0);
        for (const char *name : {"/localconf.ini", "/lang.ini"}) {
            QFile file(root + name);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), settings);
        }
        if (asRoot)
            QCOMPARE(capabilitiesOf(vdir + "/zarn-capture"), QString("cap_net_raw=ep"));
    }

    // A build without the capture program installs nothing: a client without it could not capture.
    void missingCaptureProgram()
    {
        QTemporaryDir tmp;
        const QString root = tmp.path() + "/root";
        const QString build = tmp.path() + "/build";
        QVERIFY(mirrorBuild(build, false));
        QString err;
        QCOMPARE(install(root, build, &err), 1);
        QVERIFY2(err.contains("install-root: " + build + "/bin/zarn-capture is missing (build first)"), qPrintable(err));
        QVERIFY(!QFileInfo::exists(root + "/" + m_version));
        QVERIFY(!QFileInfo::exists(root + "/launcher"));
    }

    // Every step of the install names its file: in a folder another user controls, that user could swap a
    // program of their own in under .zarn-capture.new before the grant, or plant a link where root writes.
    void rootOthersControlIsRefused_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("refused"); // the folder told, below the test's own
        QTest::addColumn<QString>("problem");
        QTest::newRow("a root of another user's") << "user root" << "above/root" << "belongs to uid 4242";
        QTest::newRow("a version folder another user made first") << "user vdir" << "above/root/V" << "belongs to uid 4242";
        QTest::newRow("a group-writable root") << "0775 root" << "above/root" << "is writable by group or others (mode 775)";
        // The sticky bit keeps others from renaming root's files, not from adding their own beside them.
        QTest::newRow("a root anyone may write, sticky")
            << "01777 root" << "above/root" << "is writable by group or others (mode 1777)";
        QTest::newRow("a folder above that anyone may write, not sticky")
            << "0777 above" << "above" << "is writable by group or others (mode 777)";
        QTest::newRow("a link to another user's folder") << "link" << "target" << "belongs to uid 4242";
        // Where the version folder's name leads is chosen by whoever controls the root it is in.
        QTest::newRow("another user's root, its version folder a link to a folder of root's")
            << "user root, vdir link" << "above/root" << "belongs to uid 4242";
    }
    void rootOthersControlIsRefused()
    {
        if (::geteuid() != 0)
            QSKIP("the folders' owners and the capability need root");
        QFETCH(QString, setup);
        QFETCH(QString, refused);
        QFETCH(QString, problem);
        QTemporaryDir tmp;
        const QString base = QFileInfo(tmp.path()).canonicalFilePath();
        QString root = base + "/above/root";
        QVERIFY(QDir().mkpath(root));
        if (setup == "user root") {
            QVERIFY(::chown(QFile::encodeName(root).constData(), 4242, 4242) == 0);
        } else if (setup == "user vdir") {
            QVERIFY(QDir().mkpath(root + "/" + m_version));
            QVERIFY(::chown(QFile::encodeName(root + "/" + m_version).constData(), 4242, 4242) == 0);
        } else if (setup == "0775 root" || setup == "01777 root") {
            QVERIFY(::chmod(QFile::encodeName(root).constData(), setup == "0775 root" ? 0775 : 01777) == 0);
        } else if (setup == "0777 above") {
            QVERIFY(::chmod(QFile::encodeName(base + "/above").constData(), 0777) == 0);
        } else if (setup == "user root, vdir link") {
            QVERIFY(QDir().mkpath(base + "/elsewhere"));
            QVERIFY(QFile::link(base + "/elsewhere", root + "/" + m_version));
            QVERIFY(::lchown(QFile::encodeName(root + "/" + m_version).constData(), 4242, 4242) == 0);
            QVERIFY(::chown(QFile::encodeName(root).constData(), 4242, 4242) == 0);
        } else if (setup == "link") {
            QVERIFY(QDir().mkpath(base + "/target"));
            QVERIFY(::chown(QFile::encodeName(base + "/target").constData(), 4242, 4242) == 0);
            root = base + "/above/link";
            QVERIFY(QFile::link(base + "/target", root));
        }
        QString err;
        QCOMPARE(install(root, m_buildDir, &err), 1);
        const QString told = QString(refused).replace("/V", "/" + m_version);
        QVERIFY2(err.contains("install-root: " + base + "/" + told + " " + problem
                              + ": only a folder no one but root controls takes an installation that grants a"
                                " capability"),
                 qPrintable(err));
        const QString vdir = QFileInfo(root).canonicalFilePath() + "/" + m_version;
        for (const char *name : {"zarn", "zarn-capture", ".zarn-capture.new", "version.ini"})
            QVERIFY2(!QFileInfo::exists(vdir + "/" + name), name);
        // Refused before anything is made: no version folder with its res/font left behind either.
        if (!setup.contains("vdir"))
            QVERIFY2(!QFileInfo::exists(vdir), qPrintable(vdir));
        QVERIFY(!QFileInfo::exists(root + "/launcher"));
        QVERIFY(!QFileInfo::exists(base + "/elsewhere/zarn-capture"));
    }

    // A version folder that is a link, even in a root of root's, is not laid out: the launcher would not
    // start from it, and the grant would land where the link leads.
    void versionFolderLinkIsRefused()
    {
        if (::geteuid() != 0)
            QSKIP("the capability needs root");
        QTemporaryDir tmp;
        const QString base = QFileInfo(tmp.path()).canonicalFilePath();
        const QString root = base + "/root";
        QVERIFY(QDir().mkpath(root) && QDir().mkpath(base + "/elsewhere"));
        QVERIFY(QFile::link(base + "/elsewhere", root + "/" + m_version));
        QString err;
        QCOMPARE(install(root, m_buildDir, &err), 1);
        QVERIFY2(err.contains("install-root: " + root + "/" + m_version
                              + " is not a folder of its own (a symbolic link?)"),
                 qPrintable(err));
        QVERIFY(QDir(base + "/elsewhere")
                    .entryList({"zarn*", ".zarn*", "version.ini"}, QDir::AllEntries | QDir::Hidden)
                    .isEmpty());
    }

    // A link on the path a root run is given is followed only where root made it, in a folder no one else may
    // write (or a sticky one): any other could send root's writes and the grant wherever its owner likes. Refused
    // before anything is written or made, wherever the link leads.
    void linksOnThePath_data()
    {
        QTest::addColumn<QString>("setup");        // the folder u holding the link l to sys; their owners
        QTest::addColumn<QString>("path");         // given to install-root, relative to the test's folder
        QTest::addColumn<QString>("refusal");      // what is named; "" when it installs
        QTest::addColumn<QString>("installedIn");  // below the test's folder

        const QString folder = ": only a folder no one but root controls takes an installation that grants a capability";
        const QString link = " is a symbolic link of uid 4242: only a link of root's, in a folder no one else may write,"
                             " is followed";
        QTest::newRow("a link of 4242's in a folder of 4242's")
            << "user folder, user link" << "u/l" << "u belongs to uid 4242" + folder << "";
        QTest::newRow("a link of 4242's two levels up, in a folder of root's")
            << "root folder, user link" << "u/l/sub/root" << "u/l" + link << "";
        QTest::newRow("a link of root's in a folder of 4242's")
            << "user folder, root link" << "u/l" << "u belongs to uid 4242" + folder << "";
        QTest::newRow("a link of root's in a folder anyone may write")
            << "0777 folder, root link" << "u/l" << "u is writable by group or others (mode 777)" + folder << "";
        QTest::newRow("a link of root's in a folder of root's") << "root folder, root link" << "u/l" << "" << "sys";
        QTest::newRow("a link of root's two levels up")
            << "root folder, root link" << "./u/../u/l/sub/root" << "" << "sys/sub/root";
        QTest::newRow("a link of root's in a sticky folder anyone may write")
            << "01777 folder, root link" << "u/l" << "" << "sys";
    }
    void linksOnThePath()
    {
        if (::geteuid() != 0)
            QSKIP("the owners of folders and links need root");
        QFETCH(QString, setup);
        QFETCH(QString, path);
        QFETCH(QString, refusal);
        QFETCH(QString, installedIn);
        QTemporaryDir tmp;
        const QString base = QFileInfo(tmp.path()).canonicalFilePath();
        QVERIFY(::chmod(QFile::encodeName(base).constData(), 0755) == 0);
        // A folder of root's with root's own launcher and version file, which the link names.
        const QString sys = base + "/sys";
        const QByteArray launcher = "#!/bin/sh\n# root's own\n", ini = "root's own\n";
        QVERIFY(QDir().mkpath(sys + "/sub"));
        QVERIFY(writeFile(sys + "/launcher", launcher, 0755) && writeFile(sys + "/version.ini", ini));
        const QString u = base + "/u";
        QVERIFY(QDir().mkpath(u));
        QVERIFY(QFile::link(sys, u + "/l"));
        if (setup.startsWith("user folder"))
            QVERIFY(changeOwner(u, 4242, 4242));
        else if (setup.startsWith("0777") || setup.startsWith("01777"))
            QVERIFY(::chmod(QFile::encodeName(u).constData(), setup.startsWith("0777") ? 0777 : 01777) == 0);
        if (setup.endsWith("user link"))
            QVERIFY(changeOwner(u + "/l", 4242, 4242));
        const QStringList before = namesBelow(base);

        QString err;
        const int status = install(path, m_buildDir, &err, {}, base);
        if (installedIn.isEmpty()) {
            QCOMPARE(status, 1);
            QVERIFY2(err.contains("install-root: " + base + "/" + refusal), qPrintable(err));
            QCOMPARE(namesBelow(base), before);
            QCOMPARE(contentOf(sys + "/launcher"), launcher);
            QCOMPARE(contentOf(sys + "/version.ini"), ini);
            return;
        }
        QVERIFY2(status == 0, qPrintable(err));
        const QString root = base + "/" + installedIn;
        QCOMPARE(capabilitiesOf(root + "/" + m_version + "/zarn-capture"), QString("cap_net_raw=ep"));
        QVERIFY(contentOf(root + "/version.ini").startsWith("Client version: " + m_version.toUtf8()));
        // The link is used, not replaced: it still names the same folder.
        QCOMPARE(QFileInfo(u + "/l").symLinkTarget(), sys);
    }

    // A grant that fails (a seam: a setcap of the test's own first on PATH) replaces nothing and removes what it
    // made: with the previous programs in place the installation still captures; a program without the capability
    // under the name would fail every start.
    void refusedGrantReplacesNothing_data()
    {
        QTest::addColumn<QString>("setcap");  // the stand-in's commands
        QTest::addColumn<bool>("installedBefore");
        QTest::addColumn<QString>("reason");
        const QString refuse = "echo 'unable to set CAP_SETFCAP effective capability: Operation not permitted' >&2; exit 1";
        const QString refused = "unable to set CAP_SETFCAP effective capability: Operation not permitted";
        QTest::newRow("refused over an installed version") << refuse << true << refused;
        QTest::newRow("refused in a new root") << refuse << false << refused;
        QTest::newRow("taken but not kept") << "exit 0" << true << "the capability does not read back";
    }
    void refusedGrantReplacesNothing()
    {
        if (::geteuid() != 0)
            QSKIP("a run that is not root's only warns");
        QFETCH(QString, setcap);
        QFETCH(bool, installedBefore);
        QFETCH(QString, reason);
        QTemporaryDir tmp;
        const QString base = QFileInfo(tmp.path()).canonicalFilePath();
        const QString root = base + "/new/root", vdir = root + "/" + m_version, tools = base + "/tools";
        QVERIFY(QDir().mkpath(tools) && writeFile(tools + "/setcap", "#!/bin/sh\n" + setcap.toUtf8() + "\n", 0755));
        const QByteArray zarn = "previous zarn\n", capture = "previous zarn-capture\n";
        if (installedBefore) {
            QCOMPARE(install(root, m_buildDir), 0);
            QVERIFY(writeFile(vdir + "/zarn", zarn, 0755) && writeFile(vdir + "/zarn-capture", capture, 0755));
            QVERIFY(setCapabilities(vdir + "/zarn-capture", "cap_net_raw+ep"));
        } else {
            QVERIFY(QDir().mkpath(base + "/new"));
        }
        const QStringList before = namesBelow(base + "/new");
        const QByteArray launcher = contentOf(root + "/launcher");

        QString err;
        QCOMPARE(install(root, m_buildDir, &err, {}, QString(), tools), 1);
        QVERIFY2(err.contains("install-root: could not set the capture capability on " + vdir + "/zarn-capture: " + reason
                              + "; nothing was replaced"),
                 qPrintable(err));
        QCOMPARE(namesBelow(base + "/new"), before);
        if (!installedBefore)
            return;
        QCOMPARE(contentOf(vdir + "/zarn"), zarn);
        QCOMPARE(contentOf(vdir + "/zarn-capture"), capture);
        QCOMPARE(capabilitiesOf(vdir + "/zarn-capture"), QString("cap_net_raw=ep"));
        QCOMPARE(contentOf(root + "/launcher"), launcher);
    }

    // An older zarn with another hard link keeps its capability and is named: the other name may be another
    // program's, whose capability is not the installation's to take.
    void hardLinkedZarnKeepsItsCapability()
    {
        if (::geteuid() != 0)
            QSKIP("capabilities need root");
        QTemporaryDir tmp;
        const QString base = QFileInfo(tmp.path()).canonicalFilePath();
        const QString root = base + "/root", older = root + "/0.0.0.1/zarn", other = base + "/another-program";
        QVERIFY(QDir().mkpath(root + "/0.0.0.1") && writeFile(other, "another program\n", 0755));
        QVERIFY(::link(QFile::encodeName(other).constData(), QFile::encodeName(older).constData()) == 0);
        QVERIFY(setCapabilities(other, "cap_net_raw+ep"));
        QString err;
        QCOMPARE(install(root, m_buildDir, &err), 0);
        QCOMPARE(capabilitiesOf(other), QString("cap_net_raw=ep"));
        QVERIFY2(err.contains("install-root: " + older + " carries a capability and has other hard links; left as it is"),
                 qPrintable(err));
    }

    // With a group only its members may run the capture program, in this version, the versions already there
    // and those laid later; an account outside it can start neither the program nor, through it, zarn.
    void groupKeepsOthersOut()
    {
        if (::geteuid() != 0)
            QSKIP("owners, groups and capabilities need root");
        QString group;
        gid_t gid = 0;
        if (!someGroup(&group, &gid))
            QSKIP("the system has none of the groups the test uses");
        QTemporaryDir tmp;
        const QString base = QFileInfo(tmp.path()).canonicalFilePath();
        QVERIFY(::chmod(QFile::encodeName(base).constData(), 0755) == 0);
        const QString root = base + "/root", vdir = root + "/" + m_version, older = root + "/0.0.0.1/zarn-capture";
        // An older version's program, from before the group was chosen.
        QVERIFY(QDir().mkpath(root + "/0.0.0.1") && writeFile(older, "older capture\n", 0755));
        QVERIFY(setCapabilities(older, "cap_net_raw+ep"));

        QString err;
        QCOMPARE(install(root, m_buildDir, &err, {"--group", group}), 0);
        QVERIFY2(!err.contains("every local account"), qPrintable(err));
        const auto checkGroup = [&](const QString &file) {
            struct stat info {};
            QVERIFY(::lstat(QFile::encodeName(file).constData(), &info) == 0);
            QCOMPARE(info.st_uid, uid_t(0));
            QCOMPARE(info.st_gid, gid);
            QCOMPARE(info.st_mode & 07777, mode_t(0750));
            QCOMPARE(capabilitiesOf(file), QString("cap_net_raw=ep"));
        };
        checkGroup(vdir + "/zarn-capture");
        checkGroup(older);
        // Kept with the installation, as a file only root may change.
        QCOMPARE(contentOf(root + "/capture-group"), group.toUtf8() + "\n");
        struct stat kept {};
        QVERIFY(::lstat(QFile::encodeName(root + "/capture-group").constData(), &kept) == 0);
        QVERIFY(kept.st_uid == 0 && (kept.st_mode & 07777) == 0644);
        // A later install without the option keeps the group.
        QCOMPARE(install(root, m_buildDir, &err), 0);
        checkGroup(vdir + "/zarn-capture");
        QVERIFY2(err.contains("zarn-capture is kept for the group " + group + ", chosen before"), qPrintable(err));

        // Outside the group the program cannot be started at all; a member starts it (it ends at once without
        // zarn's socket, but it runs).
        const QString start = base + "/start";
        QVERIFY(QDir().mkpath(start) && changeOwner(start, 4701, 4701));
        QByteArray output;
        QCOMPARE(runAsOther(vdir + "/zarn-capture", QString(), start, &output), 126);
        QVERIFY2(output.contains("Permission denied"), output.constData());
        const int member = runAsOther(vdir + "/zarn-capture", QString::number(gid), start, &output);
        QVERIFY2(member != 126 && member != 127 && member != -1, output.constData());

        // zarn started by an account outside the group ends its start-up as for a missing program, saying why.
        QCOMPARE(runAsOther(vdir + "/zarn", QString(), start, &output), 255);
        const QString why = "Capture program not started: " + vdir + "/zarn-capture may be run only by members of the"
                            " group " + group;
        QVERIFY2(output.contains(why.toUtf8()), output.constData());
        // The root is root's: the account keeps its log in its own folder, not in the one it started from.
        QVERIFY(!QFileInfo::exists(start + "/log"));
        QByteArray log;
        for (const QFileInfo &file : QDir(start + "/.local/share/zarn/log").entryInfoList(QDir::Files))
            log += contentOf(file.filePath());
        QVERIFY2(log.contains(why.toUtf8()) && log.contains("Device detect, unable to init adapters"), log.constData());

        // The launcher tells such an account so, without asking for administrator rights.
        QCOMPARE(runAsOther(root + "/launcher", QString(), start, &output), 1);
        QVERIFY2(output.contains("You may not run zarn-capture: only members of the group " + group.toUtf8()
                                 + " may. Ask an administrator."),
                 output.constData());
        QVERIFY2(!output.contains("Restarting as administrator"), output.constData());
    }

    // A member of the group runs the client of a root that root laid: the switch it adds, the password it
    // changes, the topology it draws and the language it chooses are all back at the next start, kept in
    // the account's own folder at 0700; nothing is written in the root.
    void memberKeepsItsWorkInItsOwnFolder()
    {
        if (::geteuid() != 0)
            QSKIP("owners, groups and capabilities need root");
        QString group;
        gid_t gid = 0;
        if (!someGroup(&group, &gid))
            QSKIP("the system has none of the groups the test uses");
        const QString driver = qEnvironmentVariable("ZARN_DRIVER");
        QVERIFY2(QFileInfo::exists(driver), "ZARN_DRIVER names no program");
        FakeSwitch fake;
        fake.setPassword("admin");
        const char *const ip = "127.0.0.7";
        fake.editState([ip](FakeSwitchState &st) { st.ip = ip; });
        QVERIFY2(fake.start(ip, 80), "cannot listen on 127.0.0.7:80 (the test needs its own network namespace)");

        QTemporaryDir tmp;
        const QString base = QFileInfo(tmp.path()).canonicalFilePath();
        QVERIFY(::chmod(QFile::encodeName(base).constData(), 0755) == 0);
        const QString root = base + "/root", vdir = root + "/" + m_version, home = base + "/home",
                      own = home + "/.local/share/zarn";
        QString err;
        QCOMPARE(install(root, m_buildDir, &err, {"--group", group}), 0);
        // The client plays the operator (the same client, with a driver linked in).
        QVERIFY(QFile::remove(vdir + "/zarn") && QFile::copy(driver, vdir + "/zarn"));
        QVERIFY(::chmod(QFile::encodeName(vdir + "/zarn").constData(), 0755) == 0);
        QVERIFY(QDir().mkpath(home + "/run") && changeOwner(home, 4242, 4242) && changeOwner(home + "/run", 4242, 4242));
        QVERIFY(::chmod(QFile::encodeName(home + "/run").constData(), 0700) == 0);
        const auto listing = [&root] {
            QStringList names;
            QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                            QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = it.next();
                names << path + " " + QString::number(QFileInfo(path).lastModified().toMSecsSinceEpoch());
            }
            names.sort();
            return names;
        };
        const QStringList before = listing();

        // Started from root's own folder, as a desktop entry may: the files still go to the account's.
        const auto runMember = [&](const QString &mode) {
            QProcess client;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("HOME", home);
            env.remove("XDG_DATA_HOME");
            env.remove("DISPLAY");
            env.insert("QT_QPA_PLATFORM", "offscreen");
            env.insert("XDG_RUNTIME_DIR", home + "/run");
            env.insert("ZARN_DRIVE", mode);
            env.insert("ZARN_DRIVE_IP", ip);
            client.setProcessEnvironment(env);
            client.setWorkingDirectory(root);
            client.setProcessChannelMode(QProcess::ForwardedChannels);
            client.start("setpriv", {"--reuid=4242", "--regid=4242", "--groups=" + QString::number(gid),
                                     vdir + "/zarn"});
            const bool ended = client.waitForFinished(180000);
            if (!ended)
                client.kill();
            return ended && client.exitStatus() == QProcess::NormalExit ? client.exitCode() : -1;
        };
        const auto logText = [&own] {
            QByteArray all;
            for (const QFileInfo &file : QDir(own + "/log").entryInfoList({"*.log"}, QDir::Files, QDir::Name))
                all += contentOf(file.filePath());
            return all;
        };
        QCOMPARE(runMember("ownfiles"), 0);
        QVERIFY2(logText().contains("driver: ownfiles ended 0"), logText().constData());
        QVERIFY2(logText().contains(("Client files in " + own).toUtf8()), logText().constData());
        const QRegularExpression chosen(QStringLiteral("driver: ownfiles language (\\S+)"));
        const QString language = chosen.match(QString::fromUtf8(logText())).captured(1);
        QVERIFY2(!language.isEmpty(), logText().constData());

        struct stat info {};
        QVERIFY(::lstat(QFile::encodeName(own).constData(), &info) == 0);
        QVERIFY(S_ISDIR(info.st_mode));
        QCOMPARE(info.st_uid, uid_t(4242));
        QCOMPARE(int(info.st_mode & 07777), 0700);
        const QByteArray newHash = QCryptographicHash::hash("other999", QCryptographicHash::Md5).toHex();
        const QByteArray local = contentOf(own + "/localconf.ini");
        QVERIFY2(local.contains("IP=127.0.0.7") && local.contains("passwd=" + newHash), local.constData());
        QVERIFY2(contentOf(own + "/lang.ini").contains("LANGUAGE=" + language.toUtf8()),
                 contentOf(own + "/lang.ini").constData());
        QVERIFY2(contentOf(own + "/tamo.topo").contains(QByteArray::fromStdString(fake.state().mac)),
                 contentOf(own + "/tamo.topo").constData());
        QCOMPARE(listing(), before);

        // The next start has all of it: the switch logs in with the changed password, in English.
        fake.clearRequests();
        QCOMPARE(runMember("ownfilescheck"), 0);
        QVERIFY2(logText().contains("driver: check 127.0.0.7 state 1 language " + language.toUtf8()), logText().constData());
        QCOMPARE(fake.refusals(), size_t(0));
        QCOMPARE(listing(), before);
        fake.stop();
    }

    // A group that does not exist is named and nothing is made.
    void missingGroupIsRefused()
    {
        if (::geteuid() != 0)
            QSKIP("--group needs root");
        QTemporaryDir tmp;
        const QString root = tmp.path() + "/root";
        QString err;
        QCOMPARE(install(root, m_buildDir, &err, {"--group", "zarn-no-such-group"}), 1);
        QVERIFY2(err.contains("install-root: there is no group 'zarn-no-such-group'"), qPrintable(err));
        QVERIFY(!QFileInfo::exists(root));
    }

    // A --group run stopped after any one of its writes (a kill, a power cut) never leaves capture-group naming the
    // group beside a zarn-capture that carries the capability with another group or mode: the installation would
    // say "group only" while every account may run a program with the capability. The seam: every command that
    // writes is a stand-in first on PATH that runs the real one and then, at the chosen count, kills the run.
    void groupRunStoppedAfterEachWrite()
    {
        if (::geteuid() != 0)
            QSKIP("owners, groups and capabilities need root");
        QString group;
        gid_t gid = 0;
        if (!someGroup(&group, &gid))
            QSKIP("the system has none of the groups the test uses");
        QTemporaryDir tmp;
        const QString base = QFileInfo(tmp.path()).canonicalFilePath();
        QVERIFY(::chmod(QFile::encodeName(base).constData(), 0755) == 0);
        // A build whose zarn is a small stand-in: every stop copies the installation again.
        const QString build = base + "/build";
        QVERIFY(mirrorBuild(build, true));
        QVERIFY(QFile::remove(build + "/bin/zarn") && writeFile(build + "/bin/zarn", "#!/bin/sh\nexit 0\n", 0755));
        // What was there before the group was chosen: this version and an older one, each 0755 with the capability.
        const QString model = base + "/model";
        QCOMPARE(install(model, build), 0);
        QVERIFY(QDir().mkpath(model + "/0.0.0.1") && writeFile(model + "/0.0.0.1/zarn-capture", "older capture\n", 0755));
        QVERIFY(setCapabilities(model + "/0.0.0.1/zarn-capture", "cap_net_raw+ep"));

        const QString tools = base + "/tools", counter = base + "/count";
        QVERIFY(QDir().mkpath(tools));
        const QByteArray realPath = qgetenv("PATH");
        for (const char *command : {"install", "mv", "cp", "rm", "chown", "chmod", "setcap", "mkdir", "ln"}) {
            const QByteArray wrapper = "#!/bin/sh\nPATH='" + realPath + "' \"${0##*/}\" \"$@\"\nstatus=$?\n"
                                       "count=$(($(cat '" + counter.toUtf8() + "') + 1))\necho $count > '"
                                       + counter.toUtf8() + "'\n[ $count -lt $ZARN_STOP_AFTER ] || kill -9 0\n"
                                       "exit $status\n";
            QVERIFY(writeFile(tools + "/" + command, wrapper, 0755));
        }

        const QString root = base + "/root";
        bool completed = false;
        for (int stop = 1; stop <= 80 && !completed; ++stop) {
            QProcess copy;
            copy.start("sh", {"-c", "rm -rf \"$1\" && cp -a \"$2\" \"$1\"", "sh", root, model});
            QVERIFY(copy.waitForFinished(60000) && copy.exitCode() == 0);
            QCOMPARE(capabilitiesOf(root + "/0.0.0.1/zarn-capture"), QString("cap_net_raw=ep"));
            QVERIFY(writeFile(counter, "0\n"));

            // In a session of its own: the stand-in's kill takes the run and every command it started.
            QProcess run;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("BUILD_DIR", build);
            env.insert("PATH", tools + ":" + env.value("PATH"));
            env.insert("ZARN_STOP_AFTER", QString::number(stop));
            run.setProcessEnvironment(env);
            run.start("setsid", {m_source + "/scripts/install-root", root, "--group", group});
            QVERIFY(run.waitForFinished(240000));
            completed = run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0;
            const QString err = QString::fromLocal8Bit(run.readAllStandardError());

            const bool groupKept = QFileInfo::exists(root + "/capture-group");
            if (groupKept)
                QCOMPARE(contentOf(root + "/capture-group"), group.toUtf8() + "\n");
            QVERIFY2(groupKept || !completed, qPrintable(err));
            for (const QString &name : namesBelow(root)) {
                const QString file = root + "/" + name;
                const QString fileName = QFileInfo(file).fileName();
                if ((fileName != "zarn-capture" && fileName != ".zarn-capture.new") || capabilitiesOf(file).isEmpty())
                    continue;
                struct stat info {};
                QVERIFY(::lstat(QFile::encodeName(file).constData(), &info) == 0);
                const bool groups = info.st_uid == 0 && info.st_gid == gid && (info.st_mode & 07777) == 0750;
                QVERIFY2(!groupKept || groups,
                         qPrintable(QString("stopped after write %1: %2 carries the capability, owner %3, group %4,"
                                            " mode %5, beside capture-group naming %6")
                                        .arg(stop).arg(file).arg(info.st_uid).arg(info.st_gid)
                                        .arg(info.st_mode & 07777, 0, 8).arg(group)));
            }
        }
        // The run ends on its own once the stop comes after its last write, whole.
        QVERIFY(completed);
        for (const QString &file : {root + "/" + m_version + "/zarn-capture", root + "/0.0.0.1/zarn-capture"})
            QCOMPARE(capabilitiesOf(file), QString("cap_net_raw=ep"));
    }

    // With a group, an older capable zarn-capture that is not root's alone cannot be made the group's: the run ends
    // with status 1 before anything is made, naming it and the way out, rather than leave it capable beside
    // capture-group. One without the capability gives nothing to anyone and is left as it is.
    void olderCaptureNotRootsAlone_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("problem");  // "" when the run goes through
        QTest::newRow("capable, its folder another account's") << "capable, 4242's folder" << "its folder belongs to uid 4242";
        QTest::newRow("capable, a second hard link") << "capable, linked" << "it has 2 hard links";
        QTest::newRow("without the capability, a second hard link") << "linked" << "";
    }
    void olderCaptureNotRootsAlone()
    {
        QFETCH(QString, setup);
        QFETCH(QString, problem);
        if (::geteuid() != 0)
            QSKIP("owners, groups and capabilities need root");
        QString group;
        gid_t gid = 0;
        if (!someGroup(&group, &gid))
            QSKIP("the system has none of the groups the test uses");
        QTemporaryDir tmp;
        const QString base = QFileInfo(tmp.path()).canonicalFilePath();
        const QString root = base + "/root", folder = root + "/0.0.0.1", older = folder + "/zarn-capture";
        QVERIFY(QDir().mkpath(folder) && writeFile(older, "older capture\n", 0755));
        if (setup.startsWith("capable"))
            QVERIFY(setCapabilities(older, "cap_net_raw+ep"));
        if (setup.endsWith("linked"))
            QVERIFY(::link(QFile::encodeName(older).constData(), QFile::encodeName(base + "/kept").constData()) == 0);
        if (setup.endsWith("4242's folder"))
            QVERIFY(changeOwner(folder, 4242, 4242));
        const QStringList before = namesBelow(root);
        const QString capabilities = capabilitiesOf(older);

        QString err;
        QCOMPARE(install(root, m_buildDir, &err, {"--group", group}), problem.isEmpty() ? 0 : 1);
        struct stat info {};
        QVERIFY(::lstat(QFile::encodeName(older).constData(), &info) == 0);
        QVERIFY(info.st_uid == 0 && info.st_gid == 0 && (info.st_mode & 07777) == 0755);
        QCOMPARE(capabilitiesOf(older), capabilities);
        if (problem.isEmpty()) {
            QCOMPARE(contentOf(root + "/capture-group"), group.toUtf8() + "\n");
            return;
        }
        QVERIFY2(err.contains("install-root: " + older + " carries the capture capability and is not root's alone ("
                              + problem + "), so it cannot be made the group " + group + "'s: remove its capability"
                              " (setcap -r " + older + ") or its version folder (" + folder + "), then run"
                              " install-root again; nothing was changed"),
                 qPrintable(err));
        QCOMPARE(namesBelow(root), before);
    }

    // A version folder that is a symbolic link leads wherever its maker chose: a capable program reached through
    // it ends the run with status 1 before anything is made, named, as one that is not root's alone. A link to a
    // version folder of the root's own reaches the program that folder's run regroups; one without the
    // capability gives nothing to anyone.
    void olderCaptureThroughLink_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<bool>("refused");
        QTest::newRow("capable, the link leads out of the root") << "capable, outside" << true;
        QTest::newRow("without the capability, the link leads out of the root") << "outside" << false;
        QTest::newRow("capable, the link leads to a version folder of the root") << "capable, own" << false;
        // A version folder of the root's whose zarn-capture is itself a link to a capable program: named on
        // standard error, left as it is, and the run goes on.
        QTest::newRow("capable, zarn-capture itself a link out of the root") << "capable, program link" << false;
    }
    void olderCaptureThroughLink()
    {
        QFETCH(QString, setup);
        QFETCH(bool, refused);
        if (::geteuid() != 0)
            QSKIP("owners, groups and capabilities need root");
        QString group;
        gid_t gid = 0;
        if (!someGroup(&group, &gid))
            QSKIP("the system has none of the groups the test uses");
        QTemporaryDir tmp;
        const QString base = QFileInfo(tmp.path()).canonicalFilePath();
        const QString root = base + "/root", link = root + "/0.0.0.1";
        const QString target = setup.endsWith("own") ? root + "/0.0.0.2" : base + "/elsewhere";
        const QString program = target + "/zarn-capture";
        QVERIFY(QDir().mkpath(root) && QDir().mkpath(target) && writeFile(program, "older capture\n", 0755));
        const bool programLink = setup.endsWith("program link");
        if (programLink)
            QVERIFY(QDir().mkpath(link) && QFile::link(program, link + "/zarn-capture"));
        else
            QVERIFY(QFile::link(target, link));
        if (setup.startsWith("capable"))
            QVERIFY(setCapabilities(program, "cap_net_raw+ep"));
        const QStringList before = namesBelow(root);
        const QString capabilities = capabilitiesOf(program);

        QString err;
        QCOMPARE(install(root, m_buildDir, &err, {"--group", group}), refused ? 1 : 0);
        struct stat info {};
        QVERIFY(::lstat(QFile::encodeName(program).constData(), &info) == 0);
        if (refused) {
            const QString reached = link + "/zarn-capture";
            QVERIFY2(err.contains("install-root: " + reached + " carries the capture capability and is not root's"
                                  " alone (its version folder is a symbolic link to " + target + "), so it cannot be"
                                  " made the group " + group + "'s: remove its capability (setcap -r " + reached
                                  + ") or the link (" + link + "), then run install-root again; nothing was changed"),
                     qPrintable(err));
            QCOMPARE(namesBelow(root), before);
        } else {
            QCOMPARE(contentOf(root + "/capture-group"), group.toUtf8() + "\n");
        }
        const QString linkSaid = "install-root: " + link + "/zarn-capture is a link to " + program
            + ", a program with the capture capability: it is left as it is, not the group " + group
            + "'s; remove the link or the capability of " + program + " (setcap -r)";
        QVERIFY2(err.contains(linkSaid) == programLink, qPrintable(err));
        if (setup == "capable, own") {
            QVERIFY(info.st_uid == 0 && info.st_gid == gid && (info.st_mode & 07777) == 0750);
            QCOMPARE(capabilitiesOf(program), QString("cap_net_raw=ep"));
        } else {
            QVERIFY(info.st_uid == 0 && info.st_gid == 0 && (info.st_mode & 07777) == 0755);
            QCOMPARE(capabilitiesOf(program), capabilities);
        }
    }

    // An older version's program regrouped through a copy that is granted before it takes the name: a grant that
    // fails leaves the program as it was, names it and ends the run with status 1, before anything of the new
    // version is replaced and before capture-group is written.
    void refusedRegroupGrantFails()
    {
        if (::geteuid() != 0)
            QSKIP("owners, groups and capabilities need root");
        QString group;
        gid_t gid = 0;
        if (!someGroup(&group, &gid))
            QSKIP("the system has none of the groups the test uses");
        QTemporaryDir tmp;
        const QString base = QFileInfo(tmp.path()).canonicalFilePath();
        const QString root = base + "/root", older = root + "/0.0.0.1/zarn-capture", tools = base + "/tools";
        QVERIFY(QDir().mkpath(root + "/0.0.0.1") && writeFile(older, "older capture\n", 0755));
        QVERIFY(setCapabilities(older, "cap_net_raw+ep"));
        // The first grant (the new version's) is the real one; the second is refused.
        QVERIFY(QDir().mkpath(tools));
        QVERIFY(writeFile(tools + "/setcap",
                          "#!/bin/sh\nif [ -e \"$0.used\" ]; then echo 'Operation not permitted' >&2; exit 1; fi\n"
                          ": > \"$0.used\"\nexec /usr/sbin/setcap \"$@\"\n",
                          0755));
        const QStringList before = namesBelow(root);

        QString err;
        QCOMPARE(install(root, m_buildDir, &err, {"--group", group}, QString(), tools), 1);
        QVERIFY2(err.contains("install-root: could not set the capture capability on " + older + " for the group "
                              + group + ": Operation not permitted; it was left as it is, and nothing of version "
                              + m_version + " was replaced"),
                 qPrintable(err));
        QCOMPARE(namesBelow(root), before);
        QCOMPARE(contentOf(older), QByteArray("older capture\n"));
        QCOMPARE(capabilitiesOf(older), QString("cap_net_raw=ep"));
        struct stat info {};
        QVERIFY(::lstat(QFile::encodeName(older).constData(), &info) == 0);
        QVERIFY(info.st_uid == 0 && info.st_gid == 0 && (info.st_mode & 07777) == 0755);
    }

    // The group kept in capture-group is read and checked before anything is made: a refusal leaves no version
    // folder behind, names the file, shows a name of any length cut, and keeps the file as it is.
    void keptGroupRefused_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("told");  // "<file>" stands for capture-group's path
        QTest::newRow("the kept group deleted")
            << "deleted" << "install-root: there is no group 'zarn-gone-group' (kept in <file>): make it first";
        QTest::newRow("a line of 10 MB")
            << "huge" << "install-root: there is no group '" + QString(64, 'a') + "...' (kept in <file>): make it first";
        // Its owner could name any group of its choice, and so choose who may run the program.
        QTest::newRow("a file of another user's naming a group")
            << "4242's" << "install-root: <file> is not a file of root's alone (regular file, owner 4242, mode 644,"
                           " 1 link(s)): remove it, or choose the group again with --group";
    }
    void keptGroupRefused()
    {
        QFETCH(QString, setup);
        QFETCH(QString, told);
        if (::geteuid() != 0)
            QSKIP("a kept group is read by a run as root");
        QString group;
        gid_t gid = 0;
        if (!someGroup(&group, &gid))
            QSKIP("the system has none of the groups the test uses");
        QTemporaryDir tmp;
        const QString base = QFileInfo(tmp.path()).canonicalFilePath();
        const QString root = base + "/root", file = root + "/capture-group", older = root + "/0.0.0.1/zarn-capture";
        QVERIFY(QDir().mkpath(root + "/0.0.0.1") && writeFile(older, "older capture\n", 0750));
        QVERIFY(changeOwner(older, 0, gid) && setCapabilities(older, "cap_net_raw+ep"));
        const QByteArray kept = setup == "deleted" ? QByteArray("zarn-gone-group\n")
                                : setup == "huge"  ? QByteArray(10 * 1024 * 1024, 'a')
                                                   : group.toUtf8() + "\n";
        QVERIFY(writeFile(file, kept));
        if (setup == "4242's")
            QVERIFY(changeOwner(file, 4242, 4242));
        const QStringList before = namesBelow(root);

        QString err;
        QCOMPARE(install(root, m_buildDir, &err), 1);
        QVERIFY2(err.contains(QString(told).replace("<file>", file)), qPrintable(err.left(2000)));
        QVERIFY2(err.size() < 1000, qPrintable(err.left(2000)));
        QCOMPARE(namesBelow(root), before);
        QCOMPARE(contentOf(file), kept);
        struct stat info {};
        QVERIFY(::lstat(QFile::encodeName(older).constData(), &info) == 0);
        QVERIFY(info.st_uid == 0 && info.st_gid == gid && (info.st_mode & 07777) == 0750);
        QCOMPARE(capabilitiesOf(older), QString("cap_net_raw=ep"));
    }

    // The folder right below / is checked like every other: a root under a mount anyone may write (a tmpfs of
    // mode 0777 on /mnt, in a mount namespace of the test's own) is refused, naming it.
    void rootUnderAWritableMount()
    {
        if (::geteuid() != 0)
            QSKIP("a mount namespace and the capability need root");
        QProcess run;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("BUILD_DIR", m_buildDir);
        run.setProcessEnvironment(env);
        run.start("unshare", {"--mount", "--propagation", "private", "sh", "-c",
                              "mount -t tmpfs -o mode=0777 zarn-test /mnt && \"$1\" /mnt/root; status=$?;"
                              " ls -A /mnt; exit $status",
                              "sh", m_source + "/scripts/install-root"});
        QVERIFY(run.waitForFinished(240000));
        const QString err = QString::fromLocal8Bit(run.readAllStandardError());
        QVERIFY2(run.exitStatus() == QProcess::NormalExit && run.exitCode() == 1, qPrintable(err));
        QVERIFY2(err.contains("install-root: /mnt is writable by group or others (mode 777): only a folder no one but"
                              " root controls takes an installation that grants a capability"),
                 qPrintable(err));
        // Nothing was made there.
        QCOMPARE(run.readAllStandardOutput(), QByteArray());
    }

    // The client started from the root registers the three fonts it was installed with.
    void installedClientStarts()
    {
        if (!QFileInfo::exists(m_buildDir + "/bin/zarn-capture"))
            QSKIP("zarn-capture is not built in this tree: the installed client cannot capture without it");
        QTemporaryDir tmp;
        const QString root = tmp.path() + "/root with blank";
        const QString vdir = root + "/" + m_version;
        QCOMPARE(install(root, m_buildDir), 0);

        QProcess client;
        client.setWorkingDirectory(root);
        client.start(vdir + "/zarn", QStringList());
        QVERIFY(client.waitForStarted(30000));
        QByteArray out;
        QTRY_VERIFY_WITH_TIMEOUT((out += client.readAllStandardOutput()).count("font family: ") == 3
                                     || client.state() == QProcess::NotRunning,
                                 120000);
        QCOMPARE(out.count("font family: Noto Sans CJK SC\n"), 3);
        client.terminate();
        QVERIFY(client.waitForFinished(60000));
        QCOMPARE(client.exitCode(), 0);
        QVERIFY(QFileInfo::exists(root + "/log"));
        QVERIFY(QFileInfo::exists(root + "/localconf.ini"));
        // The capture program installed beside it was found, accepted and started: it told its adapters.
        QByteArray log;
        for (const QFileInfo &file : QDir(root + "/log").entryInfoList(QDir::Files)) {
            QFile f(file.filePath());
            QVERIFY(f.open(QIODevice::ReadOnly));
            log += f.readAll();
        }
        QVERIFY2(log.contains("Adapters open: ") && !log.contains("not started"), log.constData());

        // Laying the root out again keeps what the client wrote there.
        QFile local(root + "/localconf.ini");
        QVERIFY(local.open(QIODevice::ReadOnly));
        const QByteArray before = local.readAll();
        local.close();
        QCOMPARE(install(root, m_buildDir), 0);
        QVERIFY(local.open(QIODevice::ReadOnly));
        QCOMPARE(local.readAll(), before);
    }
};

QTEST_GUILESS_MAIN(TestInstallRoot)
#include "tst_installroot.moc"
