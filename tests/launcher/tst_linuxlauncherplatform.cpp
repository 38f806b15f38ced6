// Tests of the launcher's Linux layer against the real system: file capabilities, process start,
// library loading, and the built launcher on a temporary installation root.
#include "installroot.h"
#include "launcher/linuxlauncherplatform.h"

#include <QProcess>
#include <QtTest>

#include <cerrno>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

std::string words(std::initializer_list<quint32> values)
{
    std::string bytes;
    for (quint32 value : values) {
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(char((value >> shift) & 0xFF));
    }
    return bytes;
}

constexpr quint32 kNetAdmin = 1u << 12;
constexpr quint32 kNetRaw = 1u << 13;
constexpr quint32 kBoth = kNetAdmin | kNetRaw;

bool onNosuidMount(const QString& path)
{
    struct statvfs fileSystem;
    return statvfs(path.toLocal8Bit().constData(), &fileSystem) != 0 || (fileSystem.f_flag & ST_NOSUID);
}

bool setCapabilities(const QString& file, const QString& capabilities)
{
    QProcess setcap;
    setcap.start("setcap", {capabilities, file});
    return setcap.waitForFinished(60000) && setcap.exitStatus() == QProcess::NormalExit && setcap.exitCode() == 0;
}

} // namespace

class TestLinuxLauncherPlatform : public QObject
{
    Q_OBJECT

private slots:
    void grantsCapture_data();
    void grantsCapture();
    void fileCapabilities_data();
    void fileCapabilities();
    void startDetached();
    void runAndWait_data();
    void runAndWait();
    void loadLibrary();
    void ownPath();
    void installedLauncher_data();
    void installedLauncher();
};

void TestLinuxLauncherPlatform::grantsCapture_data()
{
    QTest::addColumn<QByteArray>("xattr");
    QTest::addColumn<bool>("expected");

    auto row = [](const char* name, const std::string& bytes, bool expected) {
        QTest::newRow(name) << QByteArray(bytes.data(), int(bytes.size())) << expected;
    };
    row("revision 2, both, effective", words({0x02000001, kBoth, 0, 0, 0}), true);
    row("revision 2, every capability", words({0x02000001, 0xFFFFFFFF, 0, 0xFF, 0}), true);
    row("revision 2 without the effective flag", words({0x02000000, kBoth, 0, 0, 0}), false);
    row("raw only", words({0x02000001, kNetRaw, 0, 0, 0}), false);
    row("admin only", words({0x02000001, kNetAdmin, 0, 0, 0}), false);
    row("inheritable only", words({0x02000001, 0, kBoth, 0, 0}), false);
    row("both in the upper word only", words({0x02000001, 0, 0, kBoth, 0}), false);
    row("revision 1", words({0x01000001, kBoth, 0}), true);
    row("revision 3 for the initial namespace", words({0x03000001, kBoth, 0, 0, 0, 0}), true);
    row("revision 3 for another namespace", words({0x03000001, kBoth, 0, 0, 0, 100000}), false);
    row("revision 2 cut short", words({0x02000001, kBoth, 0, 0}), false);
    row("revision 2 with trailing bytes", words({0x02000001, kBoth, 0, 0, 0, 0}), false);
    row("unknown revision", words({0x04000001, kBoth, 0, 0, 0}), false);
    row("empty", std::string(), false);
    row("three bytes", std::string("\x01\x00\x00", 3), false);
}

void TestLinuxLauncherPlatform::grantsCapture()
{
    QFETCH(QByteArray, xattr);
    QFETCH(bool, expected);
    QCOMPARE(LinuxLauncherPlatform::grantsCapture(xattr.toStdString()), expected);
}

void TestLinuxLauncherPlatform::fileCapabilities_data()
{
    QTest::addColumn<QString>("capabilities");  // as setcap takes them; empty: none
    QTest::addColumn<bool>("expected");

    QTest::newRow("both, effective") << "cap_net_raw,cap_net_admin+ep" << true;
    QTest::newRow("more than both") << "cap_net_raw,cap_net_admin,cap_net_bind_service+eip" << true;
    QTest::newRow("permitted only") << "cap_net_raw,cap_net_admin+p" << false;
    QTest::newRow("raw only") << "cap_net_raw+ep" << false;
    QTest::newRow("none") << "" << false;
}

void TestLinuxLauncherPlatform::fileCapabilities()
{
    QFETCH(QString, capabilities);
    QFETCH(bool, expected);

    InstallRoot root;
    const QString client = root.addClient("1.0.0.1");
    if (geteuid() != 0)
        QSKIP("setting file capabilities needs root");
    if (onNosuidMount(root.path()))
        QSKIP("the temporary folder is on a nosuid mount, which ignores file capabilities");
    if (!capabilities.isEmpty())
        QVERIFY(setCapabilities(client, capabilities));

    LinuxLauncherPlatform platform;
    QCOMPARE(platform.hasCaptureCapabilities(client.toStdString()), expected);
    QVERIFY(!platform.hasCaptureCapabilities((root.path() + "/absent").toStdString()));
}

void TestLinuxLauncherPlatform::startDetached()
{
    InstallRoot root;
    const QString client = root.addClient("1.0.0.1");
    LinuxLauncherPlatform platform;

    QCOMPARE(platform.startDetached(client.toStdString(), root.path().toStdString()), 0);
    QVERIFY(root.waitForRecord("1.0.0.1"));
    QCOMPARE(root.record("1.0.0.1").value("cwd"), QDir(root.path()).canonicalPath());
    QCOMPARE(root.record("1.0.0.1").value("args"), QString());

    QCOMPARE(platform.startDetached((root.path() + "/2.0.0.0/zarn").toStdString(), root.path().toStdString()), ENOENT);
    QCOMPARE(platform.startDetached(client.toStdString(), (root.path() + "/gone").toStdString()), ENOENT);
}

void TestLinuxLauncherPlatform::runAndWait_data()
{
    QTest::addColumn<QStringList>("argv");
    QTest::addColumn<int>("expectedError");
    QTest::addColumn<int>("expectedStatus");

    QTest::newRow("exit code") << QStringList{"/bin/sh", "-c", "exit 3"} << 0 << 3;
    QTest::newRow("killed") << QStringList{"/bin/sh", "-c", "kill -9 $$"} << 0 << 128 + 9;
    QTest::newRow("absent program") << QStringList{"/nonexistent/pkexec"} << ENOENT << -1;
}

void TestLinuxLauncherPlatform::runAndWait()
{
    QFETCH(QStringList, argv);
    QFETCH(int, expectedError);
    QFETCH(int, expectedStatus);

    std::vector<std::string> arguments;
    for (const QString& argument : argv)
        arguments.push_back(argument.toStdString());
    LinuxLauncherPlatform platform;
    int status = -1;
    QCOMPARE(platform.runAndWait(arguments, &status), expectedError);
    QCOMPARE(status, expectedStatus);
}

void TestLinuxLauncherPlatform::loadLibrary()
{
    LinuxLauncherPlatform platform;
    std::string reason;
    QVERIFY(platform.loadLibrary("libpcap.so.0.8", &reason));
    QVERIFY(platform.loadLibrary("libnet.so.1", &reason));
    QVERIFY(!platform.loadLibrary("libzarn-absent.so.7", &reason));
    QVERIFY(reason.find("libzarn-absent.so.7") != std::string::npos);
}

void TestLinuxLauncherPlatform::ownPath()
{
    LinuxLauncherPlatform platform;
    int error = -1;
    QCOMPARE(QString::fromStdString(platform.ownPath(&error)), QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath());
}

void TestLinuxLauncherPlatform::installedLauncher_data()
{
    QTest::addColumn<bool>("asOperator");  // an unprivileged user, with zarn carrying the capabilities

    QTest::newRow("root") << false;
    QTest::newRow("operator with file capabilities") << true;
}

void TestLinuxLauncherPlatform::installedLauncher()
{
    QFETCH(bool, asOperator);
    if (geteuid() != 0)
        QSKIP("runs the installed launcher as root and as another user");

    InstallRoot root;
    InstallRoot elsewhere;  // the current folder, with a version.ini of its own
    QVERIFY(root.isValid() && elsewhere.isValid());
    if (asOperator && onNosuidMount(root.path()))
        QSKIP("the temporary folder is on a nosuid mount, which ignores file capabilities");
    const QString launcher = root.path() + "/launcher";
    QVERIFY(QFile::copy(LAUNCHER_PROGRAM, launcher));
    root.writeFile("version.ini", "Client version: 1.0.0.2\r\n");
    root.writeFile("version_old.ini", "Client version: 1.0.0.1\r\n");
    const QString client = root.addClient("1.0.0.2");
    elsewhere.writeFile("version.ini", "Client version: 1.0.0.2\n");
    elsewhere.addClient("1.0.0.2");
    if (asOperator) {
        QVERIFY(setCapabilities(client, "cap_net_raw,cap_net_admin+ep"));
        const QFileDevice::Permissions open = QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                              | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                                              | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
        QVERIFY(QFile::setPermissions(root.path(), open));
        QVERIFY(QFile::setPermissions(elsewhere.path(), open));
        // The stub writes its record next to itself.
        QVERIFY(QFile::setPermissions(root.path() + "/1.0.0.2", open | QFileDevice::WriteGroup | QFileDevice::WriteOther));
    }

    QProcess process;
    process.setWorkingDirectory(elsewhere.path());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("DISPLAY");
    process.setProcessEnvironment(environment);
    if (asOperator)
        process.start("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", launcher});
    else
        process.start(launcher, QStringList());
    QVERIFY(process.waitForFinished(120000));
    const QString output = process.readAllStandardOutput() + process.readAllStandardError();
    QVERIFY2(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0, qPrintable(output));
    QVERIFY2(output.contains("is admin [1]"), qPrintable(output));

    QVERIFY(root.waitForRecord("1.0.0.2"));
    const QMap<QString, QString> record = root.record("1.0.0.2");
    QCOMPARE(record.value("cwd"), QDir(root.path()).canonicalPath());
    QCOMPARE(record.value("euid"), asOperator ? QString("65534") : QString("0"));
    const quint64 effective = record.value("CapEff").toULongLong(nullptr, 16);
    QCOMPARE(effective & kBoth, quint64(kBoth));
    QVERIFY(!elsewhere.hasRecord("1.0.0.2"));
}

QTEST_GUILESS_MAIN(TestLinuxLauncherPlatform)
#include "tst_linuxlauncherplatform.moc"
