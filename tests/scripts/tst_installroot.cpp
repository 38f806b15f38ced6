// scripts/install-root: the layout of an installation root, which program holds the capture capability, and a
// client started from it that finds its fonts and its version.
#include <QtTest>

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

} // namespace

class TestInstallRoot : public QObject
{
    Q_OBJECT

    QString m_source;
    QString m_buildDir;
    QString m_version;

    // Runs install-root for root from the build folder buildDir; returns its exit code, standard error in *err.
    int install(const QString &root, const QString &buildDir, QString *err = nullptr)
    {
        QProcess install;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("BUILD_DIR", buildDir);
        install.setProcessEnvironment(env);
        install.start(m_source + "/scripts/install-root", {root});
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

        QCOMPARE(install(root, build), 0);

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
        } else if (setup == "0775 root") {
            QVERIFY(::chmod(QFile::encodeName(root).constData(), 0775) == 0);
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
