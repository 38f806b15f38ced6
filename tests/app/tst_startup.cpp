// The client started end to end from a temporary installation root: log, settings files, start-up
// order and a clean end on SIGTERM or SIGINT.
#include "clientlog.h"
#include "support/testfiles.h"

#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Returns the index of the first line that ends with text, or -1 when none does or lines is empty;
// matching the end lets a caller ignore whatever the log puts in front of the message.
int indexOf(const QStringList &lines, const QString &text)
{
    for (int i = 0; i < lines.size(); ++i)
        if (lines.at(i).endsWith(text))
            return i;
    return -1;
}

// Like indexOf, but text may stand anywhere in the line; the first match wins and -1 means no line
// holds it.
int indexContaining(const QStringList &lines, const QString &text)
{
    for (int i = 0; i < lines.size(); ++i)
        if (lines.at(i).contains(text))
            return i;
    return -1;
}

using testfiles::readFile;
using testfiles::snapshot;
using testfiles::writeFile;

// Starts the installed client from its working folder and waits for its window's log line; the test
// has failed when the client ended first.
const QString kWindowLine = QStringLiteral("] TAMO Client mainwindow init.");
// A failed QVERIFY or QCOMPARE here returns only from this helper, so every caller must check
// QTest::currentTestFailed() afterwards and stop itself.
void startToWindow(QProcess &client, const Install &inst)
{
    client.setWorkingDirectory(inst.start.path());
    // ForwardedChannels sends the client's output straight to the test's own output, so the test
    // never has to read QProcess's buffers.
    client.setProcessChannelMode(QProcess::ForwardedChannels);
    client.start(inst.program + "/zarn", QStringList());
    QVERIFY(client.waitForStarted(30000));
    // The wait also ends when the client exits, so a client that dies at start fails at once
    // rather than after 120 s; the QCOMPARE below then tells a crash from a window.
    QTRY_VERIFY_WITH_TIMEOUT(indexOf(logLines(inst.logDir()), kWindowLine) >= 0 || client.state() == QProcess::NotRunning,
                             120000);
    QCOMPARE(client.state(), QProcess::Running);
}

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Each row runs startAndTerminate once, so both SIGTERM and SIGINT must lead to the same
    // ordinary end and the same log.
    void startAndTerminate_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
    }
    void startAndTerminate()
    {
        QFETCH(int, signal);
        // ZARN_BIN_DIR must name the folder that holds the built zarn; without it the test fails
        // rather than skips.
        const QString binDir = qEnvironmentVariable("ZARN_BIN_DIR");
        QVERIFY2(QFileInfo::exists(binDir + "/zarn"), "ZARN_BIN_DIR names no folder with zarn");

        Install inst;
        QVERIFY(inst.make(binDir + "/zarn"));
        // These references point into inst, so they stay valid only while inst lives, which is the
        // whole test.
        const QTemporaryDir &root = inst.root;
        const QString &program = inst.program;

        QProcess client;
        startToWindow(client, inst);
        // startToWindow's failed checks return only from that helper, so the test ends here
        // itself.
        if (QTest::currentTestFailed())
            return;
        const QString logDir = inst.logDir();

        // By the window's log line both settings files are in the installation root, and no log
        // folder lies beside the program.
        QVERIFY(QFileInfo::exists(root.path() + "/localconf.ini"));
        QVERIFY(QFileInfo::exists(root.path() + "/lang.ini"));
        QVERIFY(!QFileInfo::exists(program + "/log"));

        // kill sends the row's own signal; QProcess::terminate would always send SIGTERM and leave
        // the SIGINT row untested.
        QVERIFY(::kill(pid_t(client.processId()), signal) == 0);
        QVERIFY(client.waitForFinished(60000));
        // NormalExit with code 0 shows the client handled the signal and returned, rather than
        // being ended by it.
        QCOMPARE(client.exitStatus(), QProcess::NormalExit);
        QCOMPARE(client.exitCode(), 0);

        const QStringList lines = logLines(logDir);
        // Each message must be logged at info level from main in app/main.cpp; \d+ stands for the
        // line number, so edits to main.cpp do not break the match.
        const QString prefix = QStringLiteral("\\]\\[info\\] \\[app/main\\.cpp:\\d+:main\\] ");
        int previous = -1;
        // The messages must appear in this order: a missing one leaves at at -1, which is not
        // above previous, so it fails as surely as one out of order; e.g. found at 3 then at 1
        // fails at the second.
        for (const char *text : {"LOCAL CONFIG INIT", "Loading font file", "Loading qss, set style sheet.",
                                 "TAMO Client mainwindow init."}) {
            const QRegularExpression re(prefix + QRegularExpression::escape(QString::fromLatin1(text)) + "$");
            int at = -1;
            // The at < 0 condition stops the scan at the first matching line, so only a message's
            // first occurrence counts.
            for (int i = 0; i < lines.size() && at < 0; ++i)
                if (re.match(lines.at(i)).hasMatch())
                    at = i;
            QVERIFY2(at > previous, text);
            previous = at;
        }
        // The logger is stopped last and its final record reaches the file.
        QVERIFY(!lines.isEmpty());
        // The last line must be the logger's stop record, so nothing is logged after it and the
        // record is not lost at exit.
        QVERIFY2(lines.last().endsWith("][warn] boost logger stoping"), qPrintable(lines.last()));
    }

    // Each row runs the same leftovers once, with and without the updater's lock taken.
    void interruptedUpdateAtStart_data()
    {
        QTest::addColumn<bool>("updaterRunning");
        QTest::newRow("put right before the window") << false;
        QTest::newRow("an updater holds the root") << true;
    }
    // An installation of 1.0.0.2 cut short after it replaced the launcher and added a file, with the
    // package, its folder and an unpack's staging folder left. Started with the root free, the client puts
    // it right before it reads the root: the old launcher is back and the leftovers are gone by the
    // window's log line. Started while an updater holds the root's lock, it is that updater's: nothing
    // changes.
    void interruptedUpdateAtStart()
    {
        QFETCH(bool, updaterRunning);
        Install inst;
        QVERIFY(inst.make());
        const QString root = inst.root.path();
        QVERIFY(writeFile(root + "/version.ini", "Client version: 1.0.0.1\n"));
        // The launcher holds the half-installed content; .launcher.kept-1-1 holds the content the
        // checks below expect back.
        QVERIFY(writeFile(root + "/launcher", "#!/bin/sh\n#half-installed\n"));
        QVERIFY(writeFile(root + "/.launcher.kept-1-1", "#!/bin/sh\n"));
        QVERIFY(writeFile(root + "/1.0.0.1/res/added.txt", "added"));
        QVERIFY(writeFile(root + "/zarn-1.0.0.2.zip", "PK"));
        QVERIFY(writeFile(root + "/zarn-1.0.0.2/1.0.0.2/zarn", "new"));
        QVERIFY(writeFile(root + "/.unpack-Ab12Cd/zarn-1.0.0.2/version.ini", "Client version: 1.0.0.2\n"));
        // Tab-separated lines; the file line for launcher names its kept copy, while added.txt's
        // empty third field goes with the checks below that expect that file gone.
        QVERIFY(writeFile(root + "/.install-journal", "version\t1.0.0.2\nprevious\t1.0.0.1\npackage\tzarn-1.0.0.2.zip\n"
                                                      "file\tlauncher\t.launcher.kept-1-1\n"
                                                      "file\t1.0.0.1/res/added.txt\t\n"));
        // The updater's lock, as it holds it from its download to the end of its installation.
        const int lockFd = ::open(QFile::encodeName(root + "/.update.lock").constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        // The lock file exists in both rows; only the updaterRunning row takes the flock, so the
        // file alone must not stop the repair.
        QVERIFY(lockFd >= 0);
        if (updaterRunning)
            QCOMPARE(::flock(lockFd, LOCK_EX | LOCK_NB), 0);
        // Taken after the lock file is made, so .update.lock is part of before in both rows.
        const QMap<QString, QByteArray> before = snapshot(root);

        QProcess client;
        startToWindow(client, inst);
        if (QTest::currentTestFailed())
            return;
        // Taken while the client still runs, to see the root as it was when the window's log line
        // appeared.
        const QMap<QString, QByteArray> atWindow = snapshot(root);
        const QStringList lines = logLines(inst.logDir());
        QVERIFY(::kill(pid_t(client.processId()), SIGTERM) == 0);
        // lockFd is closed only after the client has ended, so the flock is held through the whole
        // run.
        QVERIFY(client.waitForFinished(60000));
        ::close(lockFd);

        if (updaterRunning) {
            // On failure the whole log is printed, so the missing line can be looked for.
            QVERIFY2(indexContaining(lines, "an update is running in " + root) >= 0, qPrintable(lines.join('\n')));
            // Only the settings files the client makes at every first start, and its lock, are new.
            QMap<QString, QByteArray> rest = atWindow;
            // These three entries are the ones the client adds at every start; removing them
            // leaves only what the leftovers were.
            rest.remove("localconf.ini");
            rest.remove("lang.ini");
            rest.remove("zarn.lock");
            // Keys are compared first so a failure shows which entries differ before any content
            // is compared.
            QCOMPARE(rest.keys(), before.keys());
            QCOMPARE(rest, before);
            return;
        }
        // Two files match the journal's two file lines: launcher put back from its kept copy and
        // added.txt removed.
        const int repaired = indexContaining(lines, "installation of 1.0.0.2 was cut short: 2 files put back, version 1.0.0.1 stays");
        QVERIFY2(repaired >= 0, qPrintable(lines.join('\n')));
        // The repair must be logged before LOCAL CONFIG INIT, that is before the client reads the
        // root's settings, as well as before the window.
        QVERIFY(repaired < mainLine(lines, "info", "LOCAL CONFIG INIT"));
        QVERIFY(repaired < indexOf(lines, kWindowLine));
        // launcher now holds the content of .launcher.kept-1-1.
        QCOMPARE(atWindow.value("launcher"), QByteArray("#!/bin/sh\n"));
        QCOMPARE(atWindow.value("version.ini"), QByteArray("Client version: 1.0.0.1\n"));
        // Every dot entry (journal, kept copy, staging folder), the package and its folder, and
        // added.txt must be gone.
        QStringList left;
        for (const QString &name : atWindow.keys())
            if (name.startsWith('.') || name.startsWith("zarn-1.0.0.2") || name.endsWith("added.txt"))
                left << name;
        // .update.lock is the one dot entry allowed to remain, as the test itself made it.
        left.removeAll(".update.lock");
        QCOMPARE(left, QStringList());
    }

    void rootRunMakesTheRootOwnersFiles_data()
    {
        // Each row starts the client from a folder owned by a different account, to tell where the
        // log's owner comes from.
        QTest::addColumn<bool>("startFolderOfRoots");
        QTest::newRow("started from root's folder") << true;
        QTest::newRow("started from the operator's folder") << false;
    }
    // Run as root in an installation root of 4242's: the settings files it makes there are 4242's
    // (localconf.ini private) whatever folder it was started from; its log, in the working folder, is
    // that folder's owner's.
    void rootRunMakesTheRootOwnersFiles()
    {
        QFETCH(bool, startFolderOfRoots);
        // chown to another uid and the checks on owners need root, so other runs skip.
        if (::geteuid() != 0)
            QSKIP("needs root");
        Install inst;
        QVERIFY(inst.make());
        // The root and program folders become 4242's; the start folder stays root's unless the row
        // hands it over below.
        for (const QString &path : {inst.root.path(), inst.program})
            QVERIFY(::chown(QFile::encodeName(path).constData(), 4242, 4242) == 0);
        if (!startFolderOfRoots)
            QVERIFY(::chown(QFile::encodeName(inst.start.path()).constData(), 4242, 4242) == 0);
        // E.g. started from root's folder, the logs must be uid 0's; from the operator's folder,
        // 4242's, the folder's owner.
        const uid_t logOwner = startFolderOfRoots ? 0 : 4242;

        QProcess client;
        startToWindow(client, inst);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(::kill(pid_t(client.processId()), SIGTERM) == 0);
        QVERIFY(client.waitForFinished(60000));
        QCOMPARE(client.exitCode(), 0);

        for (const char *name : {"localconf.ini", "lang.ini"}) {
            struct stat st {};
            QVERIFY2(::lstat(QFile::encodeName(inst.root.path() + "/" + name).constData(), &st) == 0, name);
            // The settings files belong to the root's owner even though the client runs as root.
            QCOMPARE(st.st_uid, uid_t(4242));
            QCOMPARE(st.st_gid, gid_t(4242));
            // Only localconf.ini's mode is checked: 0600, readable by its owner alone.
            if (qstrcmp(name, "localconf.ini") == 0)
                QCOMPARE(int(st.st_mode & 07777), 0600);
        }
        const QStringList logs = QDir(inst.logDir()).entryList({QStringLiteral("*.log")}, QDir::Files);
        QVERIFY(!logs.isEmpty());
        // The extra empty name makes the path inst.logDir() + "/", so the log folder itself is
        // checked along with every .log file in it.
        for (const QString &name : logs + QStringList{QString()}) {
            struct stat st {};
            QVERIFY(::lstat(QFile::encodeName(inst.logDir() + "/" + name).constData(), &st) == 0);
            QVERIFY2(st.st_uid == logOwner, qPrintable(name));
        }
    }

    void ownFolderTroubleIsToldAtStart_data()
    {
        QTest::addColumn<QString>("trouble");
        QTest::addColumn<bool>("english");
        // Eight troubles times two languages gives sixteen rows; english picks the lang.ini
        // written below and the expected text.
        for (const char *trouble : {"log folder unreadable", "folder is a link", "folder cannot be made",
                                    "data home open to others", "another's localconf.ini",
                                    "own localconf.ini open to all", "entry cannot be moved aside",
                                    "data home with .. after a missing folder"}) {
            QTest::addRow("%s, Chinese", trouble) << trouble << false;
            QTest::addRow("%s, English", trouble) << trouble << true;
        }
    }
    // In a root of root's, run as 4242: a log folder that cannot be made, an own folder that cannot be
    // used (or made, or lies in a folder others may write), or an entry in it of another account's, is
    // told on screen before the window, naming it and the reason; nothing is written in the root, which is
    // also the working folder.
    void ownFolderTroubleIsToldAtStart()
    {
        QFETCH(QString, trouble);
        QFETCH(bool, english);
        if (::geteuid() != 0 || QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
            QSKIP("needs root and setpriv to run the client as a second user");
        // This test installs the program ZARN_DRIVER names; with ZARN_DRIVE and ZARN_DRIVE_RECORD
        // set below, the lines it writes to the record file are read back as the boxes it told.
        const QString driver = qEnvironmentVariable("ZARN_DRIVER");
        QVERIFY2(QFileInfo::exists(driver), "ZARN_DRIVER names no program");
        Install inst;
        QVERIFY(inst.make(driver));
        // lang.ini in the root chooses the language the messages are told in.
        QVERIFY(writeFile(inst.root.path() + "/lang.ini", english ? "LANGUAGE=en-us\n" : "LANGUAGE=zh-cn\n"));
        // Both translation files are copied next to the program from ZARN_BIN_DIR.
        for (const char *qm : {"/lang_En.qm", "/lang_zh_Cn.qm"})
            QVERIFY(QFile::copy(qEnvironmentVariable("ZARN_BIN_DIR") + qm, inst.program + qm));
        // home is the start folder and becomes 4242's HOME; own is the data folder under
        // .local/share, used when XDG_DATA_HOME is unset.
        const QString home = inst.start.path(), own = home + "/.local/share/zarn";
        // 0755 lets 4242 enter and read the root and program folders but not write them, so the
        // root stays root's.
        for (const QString &path : {inst.root.path(), inst.program})
            QVERIFY(::chmod(QFile::encodeName(path).constData(), 0755) == 0);
        // elsewhere is the link's target; it must still be empty at the end, so nothing was
        // written through the link.
        QVERIFY(QDir().mkpath(home + "/.local/share") && QDir().mkpath(home + "/elsewhere"));
        // Entries made here are still root's; the chown below hands them all to 4242.
        if (trouble == "log folder unreadable") {
            QVERIFY(QDir().mkpath(own + "/log"));
        } else if (trouble == "folder is a link") {
            QVERIFY(::symlink(QFile::encodeName(home + "/elsewhere").constData(), QFile::encodeName(own).constData()) == 0);
        } else if (trouble == "another's localconf.ini" || trouble == "own localconf.ini open to all") {
            QVERIFY(QDir().mkpath(own));
            QVERIFY(writeFile(own + "/localconf.ini", "[SwList]\n1\\IP=127.0.0.66\nsize=1\n"));
        } else if (trouble == "entry cannot be moved aside") {
            QVERIFY(QDir().mkpath(own));
            QVERIFY(writeFile(own + "/lang.ini", "LANGUAGE=zh-cn\n"));
            // mounted is later bound over lang.ini.
            QVERIFY(writeFile(home + "/mounted", "LANGUAGE=en-us\n"));
        }
        // -h changes links themselves rather than their targets, so elsewhere is handed over only
        // as a folder of home.
        QVERIFY(::system(("chown -hR 4242:4242 '" + home + "'").toLocal8Bit().constData()) == 0);
        // These owners and modes are set after the chown so it cannot overwrite them.
        if (trouble == "log folder unreadable") {
            // Mode 0 leaves 4242 unable to read or write own/log.
            QVERIFY(::chmod(QFile::encodeName(own + "/log").constData(), 0) == 0);
        } else if (trouble == "folder cannot be made") {
            // 0500 on .local/share leaves 4242 unable to make zarn in it.
            QVERIFY(::chmod(QFile::encodeName(home + "/.local/share").constData(), 0500) == 0);
        } else if (trouble == "data home open to others" || trouble == "data home with .. after a missing folder") {
            // shared is 4343's and writable by all, so a data home beneath it lies in a folder
            // other accounts may write.
            QVERIFY(QDir().mkpath(home + "/shared"));
            QVERIFY(::chown(QFile::encodeName(home + "/shared").constData(), 4343, 4343) == 0);
            QVERIFY(::chmod(QFile::encodeName(home + "/shared").constData(), 0777) == 0);
        } else if (trouble == "another's localconf.ini") {
            QVERIFY(::chown(QFile::encodeName(own + "/localconf.ini").constData(), 4343, 4343) == 0);
            QVERIFY(::chmod(QFile::encodeName(own).constData(), 0777) == 0);
        } else if (trouble == "own localconf.ini open to all") {
            QVERIFY(::chmod(QFile::encodeName(own + "/localconf.ini").constData(), 0666) == 0);
        } else if (trouble == "entry cannot be moved aside") {
            // The bind source is 4343's, so the entry seen at own/lang.ini is another account's,
            // as the expected message's uid 4343 says.
            QVERIFY(::chown(QFile::encodeName(home + "/mounted").constData(), 4343, 4343) == 0);
        }
        // Taken after setup; the root must look the same when the client has ended.
        const QMap<QString, QByteArray> before = snapshot(inst.root.path());

        const QString record = home + "/boxes.txt";
        QProcess client;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home);
        // nonexist does not exist, so this path reaches shared/data only if the .. is taken
        // textually; the check at the end requires nonexist still absent.
        const QString upFromMissing = home + "/nonexist/../shared/data";
        if (trouble == "data home open to others")
            env.insert("XDG_DATA_HOME", home + "/shared/data");
        else if (trouble == "data home with .. after a missing folder")
            env.insert("XDG_DATA_HOME", upFromMissing);
        else
            env.remove("XDG_DATA_HOME");
        env.insert("ZARN_DRIVE", "boxes");
        env.insert("ZARN_DRIVE_RECORD", record);
        client.setProcessEnvironment(env);
        // The root is also the working folder here, so a log or settings file written in it would
        // change the root and fail the snapshot comparison.
        client.setWorkingDirectory(inst.root.path());
        client.setProcessChannelMode(QProcess::ForwardedChannels);
        // setpriv runs zarn with real and effective uid and gid 4242 and no supplementary groups.
        const QStringList asOperator{"setpriv", "--reuid=4242", "--regid=4242", "--clear-groups", inst.program + "/zarn"};
        if (trouble == "entry cannot be moved aside") {
            // A file mounted over lang.ini, in a mount namespace of the client's own: the rename is refused.
            client.start(QStringLiteral("unshare"),
                         QStringList{"--mount", "sh", "-c", "mount --bind \"$1\" \"$2\" && shift 2 && exec \"$@\"", "sh",
                                     home + "/mounted", own + "/lang.ini"}
                             + asOperator);
        } else {
            // The setpriv command alone, without the mount namespace the mounted row needs.
            client.start(asOperator.first(), asOperator.mid(1));
        }
        QVERIFY(client.waitForStarted(30000));
        // The client is left to end on its own, unlike the other tests, which send SIGTERM.
        QVERIFY(client.waitForFinished(120000));
        QCOMPARE(client.exitCode(), 0);
        // Empty lines are dropped; each remaining line of the record is compared as one text
        // below.
        const QStringList boxes = QString::fromUtf8(readFile(record)).split('\n', Qt::SkipEmptyParts);
        QString expected;
        // Builds the sentence for a folder that cannot be used in the row's language; folder and
        // reason fill %1 and %2 in one arg call.
        const auto unusable = [english](const QString &folder, const QString &why) {
            return english ? QStringLiteral("The folder for the client's files, %1, cannot be used: %2.").arg(folder, why)
                           : QStringLiteral("无法使用存放客户端文件的文件夹 %1：%2。").arg(folder, why);
        };
        if (trouble == "log folder unreadable") {
            // Only the start of the line is fixed; the reason after the colon comes from the
            // system, and filter below matches by part.
            expected = english ? QStringLiteral("The log could not be opened in %1/log: ").arg(own)
                               : QStringLiteral("无法在 %1/log 打开日志：").arg(own);
        } else if (trouble == "folder is a link") {
            expected = unusable(own, english ? QStringLiteral("it is a symbolic link") : QStringLiteral("它是一个符号链接"));
        } else if (trouble == "folder cannot be made") {
            expected = unusable(own, english ? QStringLiteral("No permission to write there") : QStringLiteral("没有写入该位置的权限"));
        } else if (trouble == "data home open to others") {
            // The folder named is zarn under XDG_DATA_HOME, while the reason names shared, the
            // ancestor others may write, with its mode.
            expected = unusable(home + "/shared/data/zarn",
                                (english ? QStringLiteral("%1 may be written by other accounts (mode 0777)")
                                         : QStringLiteral("%1 可被其他账户写入（权限 0777）"))
                                    .arg(home + "/shared"));
        } else if (trouble == "entry cannot be moved aside") {
            expected = (english ? QStringLiteral("%1 (%2) in the client's folder cannot be moved aside: %3. The folder is "
                                                 "not used in this run.")
                                : QStringLiteral("客户端文件夹中的 %1（%2）无法移到一旁：%3。本次运行不使用该文件夹。"))
                           .arg(own + "/lang.ini",
                                english ? QStringLiteral("another account's, uid 4343") : QStringLiteral("属于另一个账户，uid 4343"),
                                english ? QStringLiteral("It is in use (for example, something is mounted on it)")
                                        : QStringLiteral("它正被占用（例如其上挂载了文件系统）"));
        } else if (trouble == "data home with .. after a missing folder") {
            expected = (english ? QStringLiteral("%1 has '..' after a folder that does not exist: it is not used and "
                                                 "nothing is saved.")
                                : QStringLiteral("%1 中不存在的文件夹之后有“..”，未使用该位置，设置未保存。"))
                           .arg(upFromMissing);
        }
        if (trouble == "another's localconf.ini") {
            // One box: its first line says what happened, the next names the entry, its owner and its new name.
            const QString head = english
                ? QStringLiteral("These entries in the client's folder are not this account's own: the client neither "
                                 "read nor wrote them, moved them aside and goes on with new files:")
                : QStringLiteral("客户端文件夹中的以下项目不属于本账户，客户端没有读取或写入它们，已将其移到一旁，并改用新文件：");
            const QString kind = english ? QStringLiteral("another account's, uid 4343") : QStringLiteral("属于另一个账户，uid 4343");
            const QString entry = (english ? QStringLiteral("%1 (%2) → %1.not-mine-") : QStringLiteral("%1（%2）→ %1.not-mine-"))
                                      .arg(own + "/localconf.ini", kind);
            // Exactly two lines: the heading and the one entry moved aside.
            QCOMPARE(boxes.size(), 2);
            QCOMPARE(boxes.at(0), head);
            // startsWith, as the new name carries a suffix after .not-mine- that the test does not
            // fix.
            QVERIFY2(boxes.at(1).startsWith(entry), qPrintable(boxes.at(1)));
        }
        // In both localconf.ini rows the client goes on with a new file: 4242's, 0600, and without
        // the old content.
        if (trouble == "another's localconf.ini" || trouble == "own localconf.ini open to all") {
            if (trouble == "own localconf.ini open to all") {
                // The account's own file, told as its own with the way back.
                const QString head = (english ? QStringLiteral("%1 could be written by other accounts (mode 0666): it "
                                                               "was moved to %1.not-mine-")
                                              : QStringLiteral("%1 可被其他账户写入（权限 0666），已移到 %1.not-mine-"))
                                         .arg(own + "/localconf.ini");
                QCOMPARE(boxes.size(), 1);
                QVERIFY2(boxes.at(0).startsWith(head), qPrintable(boxes.at(0)));
            }
            struct stat st {};
            // stat follows links, so this checks the file the path now leads to.
            QVERIFY(::stat(QFile::encodeName(own + "/localconf.ini").constData(), &st) == 0);
            QCOMPARE(st.st_uid, uid_t(4242));
            QCOMPARE(int(st.st_mode & 07777), 0600);
            QVERIFY(!readFile(own + "/localconf.ini").contains("127.0.0.66"));
        } else if (trouble == "entry cannot be moved aside" || trouble == "data home with .. after a missing folder") {
            // A sentence of its own, not wrapped in the unusable folder's.
            QCOMPARE(boxes, QStringList{expected});
        } else {
            // filter matches any line holding expected, so a fixed prefix is enough; the next
            // check then allows no other line.
            QCOMPARE(boxes.filter(expected).size(), 1);
            QCOMPARE(boxes.size(), 1);
        }
        // Nothing in the root changed, in any row.
        QCOMPARE(snapshot(inst.root.path()), before);
        // Nothing was written through the link in the link row, or anywhere else into elsewhere.
        QVERIFY(QDir(home + "/elsewhere").isEmpty());
        if (trouble == "data home open to others" || trouble == "data home with .. after a missing folder")
            QVERIFY(QDir(home + "/shared").isEmpty());
        // nonexist was never made, in any row.
        QVERIFY(!QFileInfo::exists(home + "/nonexist"));
        if (trouble == "entry cannot be moved aside") {
            // Nothing in the folder was used: the entry as it was, nothing written beside it.
            QCOMPARE(readFile(own + "/lang.ini"), QByteArray("LANGUAGE=zh-cn\n"));
            // own holds only lang.ini: nothing was made beside the entry that could not be moved.
            QCOMPARE(QDir(own).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"lang.ini"});
        }
    }

    // Run by the operator over a localconf.ini the operator cannot read (a run as root left it root's):
    // the reason is logged and a message holds the start until it is answered; a SIGTERM meanwhile ends
    // the client without opening the window, and the file is the same when the client has ended.
    void unreadableLocalConfigIsToldBeforeTheWindow()
    {
        // chown to two other accounts and setpriv both need root.
        if (::geteuid() != 0 || QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
            QSKIP("needs root and setpriv to run the client as a second user");
        const QString binDir = qEnvironmentVariable("ZARN_BIN_DIR");
        Install inst;
        QVERIFY(inst.make(binDir + "/zarn"));
        const QTemporaryDir &root = inst.root, &start = inst.start;
        const QString &program = inst.program;
        const QString local = root.path() + "/localconf.ini";
        // The content to compare byte for byte after the client has ended.
        const QByteArray conf = "[Login]\nuser=root\n\n[SwList]\n1\\IP=127.0.0.1\nsize=1\n";
        QFile file(local);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(conf);
        file.close();
        // root, start and program folders become 4242's, while localconf.ini becomes 4343's with
        // 0600, so 4242 cannot read it.
        for (const QString &path : {root.path(), start.path(), program})
            QVERIFY(::chown(QFile::encodeName(path).constData(), 4242, 4242) == 0);
        QVERIFY(::chown(QFile::encodeName(local).constData(), 4343, 4343) == 0);
        QVERIFY(::chmod(QFile::encodeName(local).constData(), 0600) == 0);

        QProcess client;
        client.setWorkingDirectory(start.path());
        client.setProcessChannelMode(QProcess::ForwardedChannels);
        client.start(QStringLiteral("setpriv"), {"--reuid=4242", "--regid=4242", "--clear-groups", program + "/zarn"});
        QVERIFY(client.waitForStarted(30000));
        // The client runs from start, so its log is in start/log.
        const QString logDir = start.path() + "/log";
        // qt_error_string(EACCES) gives the system's permission-denied text, which must follow the
        // colon in the log line.
        const QString readLine = QStringLiteral("localconf.ini cannot be read: ") + qt_error_string(EACCES);
        // Reads the log again on each call, so later calls see lines written since; returns -1
        // when no line holds text.
        const auto lineOf = [&logDir](const QString &text) {
            const QStringList lines = logLines(logDir);
            for (int i = 0; i < lines.size(); ++i)
                if (lines.at(i).contains(text))
                    return i;
            return -1;
        };
        // Ends on the read error's line or on the client's exit; the QCOMPARE below tells them
        // apart.
        QTRY_VERIFY_WITH_TIMEOUT(lineOf(readLine) >= 0 || client.state() == QProcess::NotRunning, 120000);
        QCOMPARE(client.state(), QProcess::Running);
        // The message is up: the window waits for it.
        QTest::qWait(1500);
        const QString windowLine = QStringLiteral("] TAMO Client mainwindow init.");
        QCOMPARE(lineOf(windowLine), -1);
        // SIGTERM while the message waits ends the client: the window never opens, and the end is an
        // ordinary one.
        QVERIFY(::kill(pid_t(client.processId()), SIGTERM) == 0);
        QVERIFY(client.waitForFinished(60000));
        QCOMPARE(client.exitStatus(), QProcess::NormalExit);
        QCOMPARE(client.exitCode(), 0);
        QCOMPARE(lineOf(windowLine), -1);
        // The termination line must follow the read error; a missing one gives -1 and fails.
        QVERIFY(lineOf(QStringLiteral("termination asked for before the main window opened")) > lineOf(readLine));
        const QStringList lines = logLines(logDir);
        QVERIFY(!lines.isEmpty());
        // Even this early end stops the logger last and its record reaches the file.
        QVERIFY2(lines.last().endsWith("][warn] boost logger stoping"), qPrintable(lines.last()));

        // Content, owner and mode are all as the test left them: the client neither replaced nor
        // took the file.
        QFile after(local);
        QVERIFY(after.open(QIODevice::ReadOnly));
        QCOMPARE(after.readAll(), conf);
        struct stat st {};
        QVERIFY(::stat(QFile::encodeName(local).constData(), &st) == 0);
        QCOMPARE(st.st_uid, uid_t(4343));
        QCOMPARE(int(st.st_mode & 07777), 0600);
    }

    // An interrupted installation's journal that the operator cannot read (root's, 0600, as an older run
    // as root left it): the repair keeps it, and the start is held by a message that says so before the
    // window opens; a SIGTERM meanwhile ends the client, the window never opens and the journal stays.
    void unfinishedRepairIsToldBeforeTheWindow()
    {
        if (::geteuid() != 0 || QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
            QSKIP("needs root and setpriv to run the client as a second user");
        const QString binDir = qEnvironmentVariable("ZARN_BIN_DIR");
        Install inst;
        QVERIFY(inst.make(binDir + "/zarn"));
        const QString journal = inst.root.path() + "/.install-journal";
        // A single file line with an empty third field, for launcher.
        const QByteArray text = "version\t1.0.0.2\nprevious\t1.0.0.1\npackage\tzarn-1.0.0.2.zip\nfile\tlauncher\t\n";
        QVERIFY(writeFile(journal, text));
        QVERIFY(writeFile(inst.root.path() + "/launcher", "#!/bin/sh\n#half-installed\n"));
        // The journal was written as root and stays root's; chmod 0600 below leaves 4242 unable to
        // read it.
        for (const QString &path : {inst.root.path(), inst.start.path(), inst.program, inst.root.path() + "/launcher"})
            QVERIFY(::chown(QFile::encodeName(path).constData(), 4242, 4242) == 0);
        QVERIFY(::chmod(QFile::encodeName(journal).constData(), 0600) == 0);

        QProcess client;
        client.setWorkingDirectory(inst.start.path());
        client.setProcessChannelMode(QProcess::ForwardedChannels);
        client.start(QStringLiteral("setpriv"), {"--reuid=4242", "--regid=4242", "--clear-groups", inst.program + "/zarn"});
        QVERIFY(client.waitForStarted(30000));
        // The log line for a journal that cannot be read and is kept, with the system's
        // permission-denied text.
        const QString keptLine = journal + QStringLiteral(" cannot be read (") + qt_error_string(EACCES) + "): kept";
        // Rereads the log on each call; -1 when no line holds the text.
        const auto lineOf = [&inst](const QString &line) { return indexContaining(logLines(inst.logDir()), line); };
        QTRY_VERIFY_WITH_TIMEOUT(lineOf(keptLine) >= 0 || client.state() == QProcess::NotRunning, 120000);
        QCOMPARE(client.state(), QProcess::Running);
        // The message is up: the window waits for it.
        QTest::qWait(1500);
        // 1.5 s after the kept line the window has not opened: the message holds the start.
        QCOMPARE(lineOf(kWindowLine), -1);
        QVERIFY(::kill(pid_t(client.processId()), SIGTERM) == 0);
        QVERIFY(client.waitForFinished(60000));
        QCOMPARE(client.exitStatus(), QProcess::NormalExit);
        QCOMPARE(client.exitCode(), 0);
        QCOMPARE(lineOf(kWindowLine), -1);
        // The termination line must follow the kept line; a missing one gives -1 and fails.
        QVERIFY(lineOf(QStringLiteral("termination asked for before the main window opened")) > lineOf(keptLine));
        // Journal and launcher are byte for byte as written: nothing was repaired or removed.
        QCOMPARE(readFile(journal), text);
        QCOMPARE(readFile(inst.root.path() + "/launcher"), QByteArray("#!/bin/sh\n#half-installed\n"));
    }
};

// QTEST_GUILESS_MAIN runs every slot with a QCoreApplication; the client runs as its own process,
// so the test needs no GUI.
QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
