// scripts/install-root: the layout of an installation root, the capture capability, and a client
// started from it that finds its fonts and its version.
#include <QtTest>

#include <unistd.h>

class TestInstallRoot : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void layoutAndStart()
    {
        const QString source = qEnvironmentVariable("ZARN_SOURCE_DIR");
        const QString binDir = qEnvironmentVariable("ZARN_BIN_DIR");
        QTemporaryDir tmp;
        const QString root = tmp.path() + "/root with blank";

        QProcess install;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("BUILD_DIR", QFileInfo(binDir).absolutePath());
        install.setProcessEnvironment(env);
        install.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        install.start(source + "/scripts/install-root", {root});
        QVERIFY(install.waitForFinished(240000));
        QCOMPARE(install.exitCode(), 0);

        QFile versionFile(QFileInfo(binDir).absolutePath() + "/zarn-version");
        QVERIFY(versionFile.open(QIODevice::ReadOnly));
        const QString version = QString::fromLatin1(versionFile.readAll()).trimmed();
        QVERIFY(QRegularExpression("^\\d+(\\.\\d+){3}$").match(version).hasMatch());
        const QString vdir = root + "/" + version;

        for (const QString &f : {root + "/launcher", vdir + "/zarn"})
            QVERIFY2(QFileInfo(f).isExecutable(), qPrintable(f));
        for (const QString &f : {vdir + "/lang_zh_Cn.qm", vdir + "/lang_En.qm", vdir + "/TAMO-UserGuide-CN.pdf",
                                 vdir + "/TAMO-UserGuide-EN.pdf", vdir + "/res/font/SourceHanSansCN-Medium.otf",
                                 vdir + "/res/font/SourceHanSansCN-Normal.otf",
                                 vdir + "/res/font/SourceHanSansCN-Regular.otf"})
            QVERIFY2(QFileInfo(f).size() > 0, qPrintable(f));

        const QString versionIni = "Client version: " + version + "\nExterior version: " + version + "\n";
        for (const QString &f : {root + "/version.ini", vdir + "/version.ini"}) {
            QFile ini(f);
            QVERIFY(ini.open(QIODevice::ReadOnly));
            QCOMPARE(QString::fromUtf8(ini.readAll()), versionIni);
        }

        if (::geteuid() == 0) {
            QProcess getcap;
            getcap.start("getcap", {vdir + "/zarn"});
            QVERIFY(getcap.waitForFinished(30000));
            // The raw sockets and nothing more: no CAP_NET_ADMIN, nothing inheritable.
            const QString caps = QString::fromLatin1(getcap.readAllStandardOutput()).trimmed();
            QCOMPARE(caps, vdir + "/zarn cap_net_raw=ep");
        }

        // The client started from the root registers the three fonts it was installed with.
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

        // Laying the root out again keeps what the client wrote there.
        QFile local(root + "/localconf.ini");
        QVERIFY(local.open(QIODevice::ReadOnly));
        const QByteArray before = local.readAll();
        local.close();
        install.start(source + "/scripts/install-root", {root});
        QVERIFY(install.waitForFinished(240000));
        QCOMPARE(install.exitCode(), 0);
        QVERIFY(local.open(QIODevice::ReadOnly));
        QCOMPARE(local.readAll(), before);
    }
};

QTEST_GUILESS_MAIN(TestInstallRoot)
#include "tst_installroot.moc"
