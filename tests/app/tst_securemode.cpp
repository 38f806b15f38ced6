// A client file that carries the capture capabilities, started by another user: nothing in that
// user's environment or command line makes it load code. The same file without capabilities, started
// the same way, is the control that shows each way in is real.
#include "clientlog.h"
#include "platform/securemode.h"

#include <QtTest>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The user id the client copies are started as; the same number goes to chown in giveToOtherUser
// and to setpriv's --reuid and --regid, so the folders that user writes to are its own.
constexpr uid_t kOtherUser = 4242;

// True only when the program ends within 60 s, exits normally and returns 0; a start failure or a
// timeout also gives false.
bool run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Sets both owner and group to kOtherUser on this one entry only, not on anything beneath it;
// false on any chown error.
bool giveToOtherUser(const QString &path)
{
    return ::chown(QFile::encodeName(path).constData(), kOtherUser, kOtherUser) == 0;
}

} // namespace

// Two tests of secure mode: keptInSecureMode checks the filter on its own, and
// pluginsNamedByAnotherUser starts real client copies through setpriv and reads their log and
// marker files.
class TestSecureMode : public QObject
{
    Q_OBJECT

    QTemporaryDir m_root;
    // Both stay empty until the first root row of pluginsNamedByAnotherUser fills them; an empty
    // m_capable is what tells a later row to build the copies.
    QString m_capable, m_plain; // the same client, with and without the capabilities

private Q_SLOTS:
    // Each row names a variable, a value and whether secure mode keeps that pair. For
    // QT_QPA_PLATFORM only the exact lower-case values "xcb" and "offscreen" pass; other case,
    // options, lists, paths and the empty value are all dropped.
    void keptInSecureMode_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("kept");
        QTest::newRow("display") << "DISPLAY" << ":0" << true;
        // The client keeps an operator's own files under it: dropped, they would land in another folder.
        QTest::newRow("data home") << "XDG_DATA_HOME" << "/home/op/.data" << true;
        QTest::newRow("locale category") << "LC_MESSAGES" << "zh_CN.UTF-8" << true;
        // A bare "LC_" is no locale category: the prefix alone must not let a variable through.
        QTest::newRow("bare LC_ prefix") << "LC_" << "x" << false;
        QTest::newRow("proxy, lower case") << "https_proxy" << "http://proxy:3128" << true;
        QTest::newRow("proxy, upper case") << "NO_PROXY" << "localhost" << true;
        QTest::newRow("platform xcb") << "QT_QPA_PLATFORM" << "xcb" << true;
        QTest::newRow("platform offscreen") << "QT_QPA_PLATFORM" << "offscreen" << true;
        QTest::newRow("platform vnc") << "QT_QPA_PLATFORM" << "vnc" << false;
        QTest::newRow("platform wayland") << "QT_QPA_PLATFORM" << "wayland" << false;
        QTest::newRow("platform named by case") << "QT_QPA_PLATFORM" << "XCB" << false;
        QTest::newRow("platform with options") << "QT_QPA_PLATFORM" << "xcb:fontengine=x" << false;
        QTest::newRow("platform as a list") << "QT_QPA_PLATFORM" << "wayland;xcb" << false;
        QTest::newRow("platform as a path") << "QT_QPA_PLATFORM" << "/tmp/p" << false;
        QTest::newRow("empty platform") << "QT_QPA_PLATFORM" << "" << false;
        QTest::newRow("input method modifier") << "XMODIFIERS" << "@im=ibus" << true;
        QTest::newRow("input method path") << "QT_IM_MODULE" << "../../tmp/im" << false;
        QTest::newRow("plugin path") << "QT_PLUGIN_PATH" << "/tmp" << false;
        QTest::newRow("platform plugin path") << "QT_QPA_PLATFORM_PLUGIN_PATH" << "/tmp" << false;
        QTest::newRow("style") << "QT_STYLE_OVERRIDE" << "fusion" << false;
        QTest::newRow("web engine flags") << "QTWEBENGINE_CHROMIUM_FLAGS" << "--no-sandbox" << false;
        QTest::newRow("GTK modules") << "GTK_MODULES" << "evil" << false;
        QTest::newRow("preload") << "LD_PRELOAD" << "/tmp/x.so" << false;
        QTest::newRow("OpenSSL configuration") << "OPENSSL_CONF" << "/tmp/c" << false;
        QTest::newRow("path is set, not kept") << "PATH" << "/tmp" << false;
    }
    void keptInSecureMode()
    {
        QFETCH(QString, name);
        QFETCH(QString, value);
        QFETCH(bool, kept);
        // The filter takes std::string, so both row values are converted before the call.
        QCOMPARE(securemode::keptInSecureMode(name.toStdString(), value.toStdString()), kept);
    }

    void pluginsNamedByAnotherUser_data()
    {
        // Each "@" in an assignment, and in an argument, is replaced with the row's own plugins
        // folder before the client starts.
        QTest::addColumn<QStringList>("environment"); // "@" stands for the row's plugin folder
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("marker");          // where the control's plugin leaves its mark
        QTest::addColumn<bool>("capable");
        struct Way {
            const char *name;
            QStringList environment, arguments;
            QString marker;
        };
        // The style row also points QT_PLUGIN_PATH at styleroot, so Qt looks for the style in
        // styleroot/styles and its marker lands there.
        const Way ways[] = {
            {"platform plugin path variable", {"QT_QPA_PLATFORM_PLUGIN_PATH=@/platforms"}, {}, "platforms/loaded"},
            {"plugin path variable", {"QT_PLUGIN_PATH=@"}, {}, "platforms/loaded"},
            {"style override", {"QT_STYLE_OVERRIDE=markerstyle", "QT_PLUGIN_PATH=@/styleroot"}, {}, "styleroot/styles/loaded"},
            {"platform plugin path argument", {}, {"-platformpluginpath", "@/platforms"}, "platforms/loaded"},
        };
        for (const Way &way : ways) {
            // Every way gives two rows: the capable copy, which must load nothing, and the plain
            // control, which must load the plugin.
            QTest::addRow("%s, capable", way.name) << way.environment << way.arguments << way.marker << true;
            QTest::addRow("%s, control", way.name) << way.environment << way.arguments << way.marker << false;
        }
    }
    void pluginsNamedByAnotherUser()
    {
        QFETCH(QStringList, environment);
        QFETCH(QStringList, arguments);
        QFETCH(QString, marker);
        QFETCH(bool, capable);
        if (::geteuid() != 0)
            QSKIP("giving a file capabilities and starting it as another user needs root");
        // The search covers only the listed folders, so the tools are found even when they are
        // missing from PATH.
        for (const char *tool : {"setcap", "setpriv"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool), {"/usr/sbin", "/usr/bin", "/sbin"}).isEmpty())
                QSKIP(qPrintable(QStringLiteral("%1 is needed").arg(QLatin1String(tool))));
        if (m_capable.isEmpty()) {
            // The temporary root is made readable and enterable by others so that the other user
            // can reach the copies inside it.
            QVERIFY(::chmod(QFile::encodeName(m_root.path()).constData(), 0755) == 0);
            const QString bin = qEnvironmentVariable("ZARN_BIN_DIR") + "/zarn";
            for (QString *program : {&m_capable, &m_plain}) {
                const QString folder = m_root.path() + (program == &m_capable ? "/capable" : "/plain");
                QVERIFY(QDir().mkpath(folder));
                // zarn-capture is copied beside each zarn, so both folders hold the same pair of
                // files.
                QVERIFY(QFile::copy(bin, folder + "/zarn"));
                QVERIFY(QFile::copy(bin + "-capture", folder + "/zarn-capture"));
                *program = folder + "/zarn";
            }
            // Only the capable copy gets cap_net_raw+ep; the plain copy keeps the same bytes and
            // serves as the control.
            QVERIFY(run(QStringLiteral("setcap"), {"cap_net_raw+ep", m_capable}));
        }

        // Everything the other user's client touches belongs to that user.
        QTemporaryDir rowDir(m_root.path() + "/row-XXXXXX");
        const QString plugins = rowDir.path() + "/plugins", start = rowDir.path() + "/start",
                      runtime = rowDir.path() + "/runtime";
        // A fresh folder per row, opened for others, so a marker left by one row can never satisfy
        // another.
        QVERIFY(::chmod(QFile::encodeName(rowDir.path()).constData(), 0755) == 0);
        // The style apart from the platform: a plugin path with both would stop at the platform.
        for (const QString sub : {"/platforms", "/styleroot/styles"}) {
            QVERIFY(QDir().mkpath(plugins + sub));
            // The platform folder gets the platform marker library and styles gets the style
            // library; the marker column names where each one writes "loaded".
            const QString library = sub == "/platforms" ? QStringLiteral(MARKER_PLATFORM) : QStringLiteral(MARKER_STYLE);
            QVERIFY(QFile::copy(library, plugins + sub + "/" + QFileInfo(library).fileName()));
            // Given to the other user so that a plugin running as that user can create its marker
            // file in the folder.
            QVERIFY(giveToOtherUser(plugins + sub));
        }
        for (const QString &folder : {plugins, start, runtime}) {
            QVERIFY(QDir().mkpath(folder));
            QVERIFY(giveToOtherUser(folder));
        }
        // Qt expects the runtime folder to belong to the user and to have mode 0700.
        QVERIFY(::chmod(QFile::encodeName(runtime).constData(), 0700) == 0);

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), start);
        // The root is root's: the client keeps its log in the account's own folder, which secure mode
        // must still find there.
        env.insert(QStringLiteral("XDG_DATA_HOME"), start + "/data");
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        // offscreen is one of the kept platform values, so both copies start without a display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QStringList names;
        for (const QString &assignment : environment) {
            const QString name = assignment.section('=', 0, 0);
            // section('=', 1) keeps everything after the first '=', so a value that itself holds
            // '=' survives intact.
            env.insert(name, assignment.section('=', 1).replace('@', plugins));
            names << name;
        }
        // setpriv sets real and effective uid and gid, clears supplementary groups and runs the
        // chosen copy; the row's arguments follow the program and so reach zarn.
        QStringList args{"--reuid=" + QString::number(kOtherUser), "--regid=" + QString::number(kOtherUser),
                         "--clear-groups", capable ? m_capable : m_plain};
        for (const QString &argument : arguments)
            args << QString(argument).replace('@', plugins);

        QProcess client;
        client.setProcessEnvironment(env);
        client.setWorkingDirectory(start);
        client.setProcessChannelMode(QProcess::ForwardedChannels);
        client.start(QStringLiteral("setpriv"), args);
        QVERIFY(client.waitForStarted(30000));
        const QString logDir = start + "/data/zarn/log";
        QTRY_VERIFY_WITH_TIMEOUT(mainLine(logLines(logDir), "info", "TAMO Client mainwindow init.") >= 0
                                     || client.state() == QProcess::NotRunning,
                                 120000);
        // A control client may end on its own: a plugin that Qt took for the platform and that turned out
        // to be none leaves it without one. It was loaded all the same.
        QVERIFY(capable || client.state() == QProcess::Running || QFileInfo::exists(plugins + "/" + marker));
        // The capable copy must still be running: with the plugin settings dropped it comes up on
        // offscreen.
        if (capable)
            QCOMPARE(client.state(), QProcess::Running);
        // SIGTERM gives a normal exit with code 0, which is checked below only for the capable
        // copy; a control copy may already have ended.
        if (client.state() == QProcess::Running) {
            QVERIFY(::kill(pid_t(client.processId()), SIGTERM) == 0);
            QVERIFY(client.waitForFinished(60000));
        }
        if (capable) {
            QCOMPARE(client.exitStatus(), QProcess::NormalExit);
            QCOMPARE(client.exitCode(), 0);
        }

        const QStringList lines = logLines(logDir);
        // Capable rows must log this line exactly once, and control rows must never log it.
        const QStringList secureLines = lines.filter(QStringLiteral("Secure mode: kept argv[0] only"));
        if (!capable) {
            QVERIFY2(QFileInfo::exists(plugins + "/" + marker), "the control row never loaded the plugin");
            QVERIFY(secureLines.isEmpty());
            return;
        }
        // Both marker places are checked in every capable row, whichever way the row used.
        for (const QString sub : {"/platforms/loaded", "/styleroot/styles/loaded"})
            QVERIFY2(!QFileInfo::exists(plugins + sub), qPrintable("loaded with the capabilities: " + sub));
        QCOMPARE(secureLines.size(), 1);
        const QString line = secureLines.first();
        // For example, the argument row passes two arguments and expects "(2 arguments dropped)";
        // the environment rows expect 0.
        QVERIFY2(line.contains(QStringLiteral("(%1 arguments dropped)").arg(arguments.size())), qPrintable(line));
        // Each injected name must appear after a space; the values, which all contain the plugins
        // path, must not appear.
        for (const QString &name : names)
            QVERIFY2(line.contains(" " + name), qPrintable(line));
        QVERIFY2(!line.contains(plugins), "values are never logged");
    }
};

QTEST_GUILESS_MAIN(TestSecureMode)
#include "tst_securemode.moc"
