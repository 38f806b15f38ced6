// One client per folder of client files, checked with the real client (the driver plays a second start
// and reads its message): a second start is told and ends having changed nothing, the first's next save
// keeps its list; a run as root and a run of the root's owner, which share the installation root, keep
// each other out; a client killed outright leaves the files free for the next.
#include "clientlog.h"
#include "support/testfiles.h"

#include <QCryptographicHash>
#include <QSettings>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kWindowLine = QStringLiteral("] TAMO Client mainwindow init.");
const QStringList kAsOwner{"setpriv", "--reuid=4242", "--regid=4242", "--clear-groups"};

using testfiles::readFile;
using testfiles::snapshot;
using testfiles::writeFile;

int countEnding(const QStringList &lines, const QString &text)
{
    int n = 0;
    for (const QString &line : lines)
        n += line.endsWith(text) ? 1 : 0;
    return n;
}

// The addresses of the switch list in localconf.ini, in order.
QStringList savedAddresses(const QString &root)
{
    QSettings ini(root + "/localconf.ini", QSettings::IniFormat);
    QStringList ips;
    const int size = ini.beginReadArray("SwList");
    for (int i = 0; i < size; ++i) {
        ini.setArrayIndex(i);
        ips << ini.value("IP").toString();
    }
    ini.endArray();
    return ips;
}

QString alreadyRunning(bool english, qint64 pid)
{
    if (english)
        return pid > 0 ? QStringLiteral("The client is already running with these client files (process %1). Use its "
                                        "window, or close it first.")
                             .arg(pid)
                       : QStringLiteral("The client is already running with these client files. Use its window, or "
                                        "close it first.");
    return pid > 0 ? QStringLiteral("客户端已在运行，使用同一组客户端文件（进程 %1）。请使用该窗口，或先将其关闭。").arg(pid)
                   : QStringLiteral("客户端已在运行，使用同一组客户端文件。请使用该窗口，或先将其关闭。");
}

// Starts the installed program (the driver) from the start folder, with env added, as root or, with
// kAsOwner, as the root's owner.
void start(QProcess &client, const Install &inst, const QMap<QString, QString> &env,
           const QStringList &as = QStringList())
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (auto it = env.cbegin(); it != env.cend(); ++it)
        environment.insert(it.key(), it.value());
    client.setProcessEnvironment(environment);
    client.setWorkingDirectory(inst.start.path());
    client.setProcessChannelMode(QProcess::ForwardedChannels);
    if (as.isEmpty())
        client.start(inst.program + "/zarn", QStringList());
    else
        client.start(as.first(), as.mid(1) + QStringList{inst.program + "/zarn"});
}

// Started, and running with its window up (one more in its log than windowsBefore: the start folder's
// log, or logDir).
bool startToWindow(QProcess &client, const Install &inst, const QMap<QString, QString> &env,
                   const QStringList &as = QStringList(), const QString &logDir = QString(), int windowsBefore = 0)
{
    start(client, inst, env, as);
    if (!client.waitForStarted(30000))
        return false;
    QDeadlineTimer deadline(120000);
    while (countEnding(logLines(logDir.isEmpty() ? inst.logDir() : logDir), kWindowLine) < windowsBefore + 1
           && client.state() == QProcess::Running && !deadline.hasExpired())
        QTest::qWait(50);
    return client.state() == QProcess::Running && !deadline.hasExpired();
}

// A start that is to end by itself: the driver's "boxes" mode, whose messages land in record.
QStringList boxesOfAStartThatEnds(const Install &inst, const QString &record, const QStringList &as = QStringList(),
                                  QMap<QString, QString> env = {})
{
    QProcess second;
    env.insert("ZARN_DRIVE", "boxes");
    env.insert("ZARN_DRIVE_RECORD", record);
    start(second, inst, env, as);
    if (!second.waitForStarted(30000) || !second.waitForFinished(120000) || second.exitStatus() != QProcess::NormalExit
        || second.exitCode() != 0) {
        second.kill();
        second.waitForFinished(30000);
        return {QStringLiteral("<the start did not end by itself with status 0>")};
    }
    return QString::fromUtf8(readFile(record)).split('\n', Qt::SkipEmptyParts);
}

// Whether the client can be run as other accounts: the test runs as root, and setpriv is there.
bool canStartAsOthers()
{
    return ::geteuid() == 0 && !QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty();
}

// The installation's root and program folders open to every account.
bool openToAll(const Install &inst)
{
    for (const QString &path : {inst.root.path(), inst.program})
        if (::chmod(QFile::encodeName(path).constData(), 0755) != 0)
            return false;
    return true;
}

// The lock file at path is the account 4242's, and no other account's to read or write.
void verifyOwnersLock(const QString &path)
{
    struct stat st {};
    QVERIFY(::lstat(QFile::encodeName(path).constData(), &st) == 0);
    QCOMPARE(st.st_uid, uid_t(4242));
    QCOMPARE(int(st.st_mode & 07777), 0600);
}

// A home folder for uid under homes, with its data home made, the account's.
QString makeHome(const QString &homes, uid_t uid)
{
    const QString path = homes + "/" + QString::number(uid);
    QDir().mkpath(path + "/.local/share");
    ::system(("chown -R " + QString::number(uid) + ":" + QString::number(uid) + " '" + path + "'").toLocal8Bit().constData());
    return path;
}

// The start-up's line for a lock file that stays where it is, not fit for the lock.
QString notKeptOut(bool english, const QString &lock, const QString &why)
{
    if (english)
        return QStringLiteral("%1 cannot be used as the lock file (%2). This run cannot keep another client from using "
                              "these client files at the same time.")
            .arg(lock, why);
    return QStringLiteral("%1 不能用作锁文件（%2）。本次运行无法阻止另一个客户端同时使用这组客户端文件。").arg(lock, why);
}

bool quit(QProcess &client)
{
    return ::kill(pid_t(client.processId()), SIGTERM) == 0 && client.waitForFinished(60000)
        && client.exitStatus() == QProcess::NormalExit && client.exitCode() == 0;
}

// The children of pid, of all its threads.
QList<qint64> childrenOf(qint64 pid)
{
    QList<qint64> children;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString &task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        for (const QByteArray &child : readFile(tasks + "/" + task + "/children").simplified().split(' '))
            if (!child.isEmpty() && child != "<missing>")
                children << child.toLongLong();
    return children;
}

// What pid's descriptors lead to.
QStringList openedBy(qint64 pid)
{
    QStringList targets;
    const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
    for (const QString &fd : QDir(fds).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
        targets << QFile::symLinkTarget(fds + "/" + fd);
    return targets;
}

} // namespace

class TestOneClient : public QObject
{
    Q_OBJECT
    QString m_driver;

    // The installation with the driver as its client, both translations and lang.ini in language.
    bool install(Install &inst, const QByteArray &language)
    {
        const QString bin = qEnvironmentVariable("ZARN_BIN_DIR");
        return inst.make(m_driver) && QFile::copy(bin + "/lang_En.qm", inst.program + "/lang_En.qm")
            && QFile::copy(bin + "/lang_zh_Cn.qm", inst.program + "/lang_zh_Cn.qm")
            && writeFile(inst.root.path() + "/lang.ini", "[General]\nLANGUAGE=" + language + "\nPDT_TYPE=NonBrand\n");
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_driver = qEnvironmentVariable("ZARN_DRIVER");
        QVERIFY2(QFileInfo::exists(m_driver), "ZARN_DRIVER names no program");
    }

    void secondStartIsToldAndEnds_data()
    {
        QTest::addColumn<bool>("english");
        QTest::addColumn<bool>("clientHolds"); // the holder is a client (false: a holder that wrote no pid)
        QTest::newRow("Chinese") << false << true;
        QTest::newRow("English") << true << true;
        QTest::newRow("no pid to name, Chinese") << false << false;
        QTest::newRow("no pid to name, English") << true << false;
    }
    // The saved list holds .5; a client runs; a second start of the same files is told, in the files'
    // language, which process has them, and ends with status 0 having changed nothing in the installation
    // root. The first then adds .6: the file holds both.
    void secondStartIsToldAndEnds()
    {
        QFETCH(bool, english);
        QFETCH(bool, clientHolds);
        Install inst;
        QVERIFY(install(inst, english ? "en-us" : "zh-cn"));
        const QString root = inst.root.path();
        const QByteArray passwd = QCryptographicHash::hash("admin", QCryptographicHash::Md5).toHex();
        QVERIFY(writeFile(root + "/localconf.ini", "[SwList]\n1\\IP=127.0.0.5\n1\\user=admin\n1\\passwd=" + passwd
                                                       + "\nsize=1\n"));
        const QString trigger = inst.start.path() + "/trigger";

        QProcess first;
        int heldFd = -1;
        if (clientHolds) {
            QVERIFY(startToWindow(first, inst,
                                  {{"ZARN_DRIVE", "add"}, {"ZARN_DRIVE_ADD_IP", "127.0.0.6"},
                                   {"ZARN_DRIVE_TRIGGER", trigger}}));
        } else {
            // Held, but the file names no process (its holder has not written yet, or cannot).
            heldFd = ::open(QFile::encodeName(root + "/zarn.lock").constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            QVERIFY(heldFd >= 0);
            QCOMPARE(::flock(heldFd, LOCK_EX | LOCK_NB), 0);
        }
        const QMap<QString, QByteArray> before = snapshot(root);

        const QStringList boxes = boxesOfAStartThatEnds(inst, inst.start.path() + "/boxes.txt");
        QCOMPARE(boxes, QStringList{alreadyRunning(english, clientHolds ? first.processId() : 0)});
        QCOMPARE(snapshot(root), before);
        if (!clientHolds) {
            ::close(heldFd);
            // The second start opened no log.
            QVERIFY(logLines(inst.logDir()).isEmpty());
            return;
        }
        QCOMPARE(countEnding(logLines(inst.logDir()), kWindowLine), 1);

        // The first client's next save keeps what it had and adds what it was told to.
        QVERIFY(writeFile(trigger, ""));
        QTRY_COMPARE_WITH_TIMEOUT(savedAddresses(root), (QStringList{"127.0.0.5", "127.0.0.6"}), 60000);
        QVERIFY(quit(first));
        QCOMPARE(savedAddresses(root), (QStringList{"127.0.0.5", "127.0.0.6"}));
    }

    void rootAndTheRootsOwnerKeepEachOtherOut_data()
    {
        QTest::addColumn<bool>("ownerFirst");
        QTest::newRow("the owner runs, root starts") << true;
        QTest::newRow("root runs, the owner starts") << false;
    }
    // An installation root of 4242's: a client run as root keeps its files there too, and the two
    // exclude each other. The lock file is the owner's, whoever made it.
    void rootAndTheRootsOwnerKeepEachOtherOut()
    {
        QFETCH(bool, ownerFirst);
        if (!canStartAsOthers())
            QSKIP("needs root and setpriv to run the client as the root's owner");
        Install inst;
        QVERIFY(install(inst, "zh-cn"));
        for (const QString &path : {inst.root.path(), inst.program, inst.start.path(), inst.root.path() + "/lang.ini"})
            QVERIFY(::chown(QFile::encodeName(path).constData(), 4242, 4242) == 0);
        QVERIFY(openToAll(inst));

        QProcess first;
        QVERIFY(startToWindow(first, inst, {}, ownerFirst ? kAsOwner : QStringList()));
        const QMap<QString, QByteArray> before = snapshot(inst.root.path());
        const QStringList boxes =
            boxesOfAStartThatEnds(inst, inst.start.path() + "/boxes.txt", ownerFirst ? QStringList() : kAsOwner);
        QCOMPARE(boxes, QStringList{alreadyRunning(false, first.processId())});
        QCOMPARE(snapshot(inst.root.path()), before);
        QCOMPARE(countEnding(logLines(inst.logDir()), kWindowLine), 1);
        QVERIFY(quit(first));

        verifyOwnersLock(inst.root.path() + "/zarn.lock");
    }

    void accountsOwnFolderIsItsAlone_data()
    {
        QTest::addColumn<bool>("sameAccount");
        QTest::newRow("the same account starts again") << true;
        QTest::newRow("another account starts") << false;
    }
    // An installation of root's, run by 4242, whose files are in a folder of its own: a second start of
    // 4242 is told; another account, with files of its own, runs beside it.
    void accountsOwnFolderIsItsAlone()
    {
        QFETCH(bool, sameAccount);
        if (!canStartAsOthers())
            QSKIP("needs root and setpriv to run the client as two other accounts");
        Install inst;
        QVERIFY(install(inst, "en-us"));
        QVERIFY(openToAll(inst));
        QTemporaryDir homes;
        QVERIFY(::chmod(QFile::encodeName(homes.path()).constData(), 0755) == 0);
        const auto home = [&homes](uid_t uid) { return makeHome(homes.path(), uid); };
        const QString firstHome = home(4242), own = firstHome + "/.local/share/zarn";
        const uid_t other = sameAccount ? 4242 : 4343;
        const QString otherHome = sameAccount ? firstHome : home(other);
        const QStringList asOther{"setpriv", "--reuid=" + QString::number(other), "--regid=" + QString::number(other),
                                  "--clear-groups"};

        QProcess first;
        QVERIFY(startToWindow(first, inst, {{"HOME", firstHome}}, kAsOwner, own + "/log"));
        const QMap<QString, QByteArray> before = snapshot(own);
        const QStringList boxes = boxesOfAStartThatEnds(inst, otherHome + "/boxes.txt", asOther, {{"HOME", otherHome}});
        QCOMPARE(snapshot(own), before);
        if (sameAccount) {
            QCOMPARE(boxes, QStringList{alreadyRunning(true, first.processId())});
            verifyOwnersLock(own + "/zarn.lock");
        } else {
            QVERIFY2(boxes.filter(QStringLiteral("already running")).isEmpty(), qPrintable(boxes.join('\n')));
            QCOMPARE(countEnding(logLines(otherHome + "/.local/share/zarn/log"), kWindowLine), 1);
        }
        QVERIFY(quit(first));
        QVERIFY(!QFileInfo::exists(inst.root.path() + "/zarn.lock"));
    }

    void unfitLockFileInOwnFolderIsMovedAside_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("told"); // what it is, as the box says
        QTest::newRow("a link") << "link" << "a symbolic link, owner uid 4242";
        QTest::newRow("a FIFO") << "pipe" << "not a plain file, owner uid 4242";
        QTest::newRow("a folder") << "folder" << "not a plain file, owner uid 4242";
        QTest::newRow("a second name") << "hard link" << "more than one hard link, owner uid 4242";
        QTest::newRow("another owner's file") << "other owner" << "another account's, uid 4343";
    }
    // In the account's own folder a zarn.lock that is not the account's own plain file is moved aside and
    // told as the folder's other entries are; the fresh file made in its place is locked, so that a
    // second start of the account is told that the client runs.
    void unfitLockFileInOwnFolderIsMovedAside()
    {
        QFETCH(QString, kind);
        QFETCH(QString, told);
        if (!canStartAsOthers())
            QSKIP("needs root and setpriv to run the client as another account");
        Install inst;
        QVERIFY(install(inst, "en-us"));
        QVERIFY(openToAll(inst));
        QTemporaryDir homes;
        QVERIFY(::chmod(QFile::encodeName(homes.path()).constData(), 0755) == 0);
        const QString home = makeHome(homes.path(), 4242), own = home + "/.local/share/zarn";
        const QString lock = own + "/zarn.lock";
        const QByteArray name = QFile::encodeName(lock);
        QVERIFY(QDir().mkpath(own) && ::chmod(QFile::encodeName(own).constData(), 0700) == 0);
        if (kind == "link") {
            QCOMPARE(::symlink(QFile::encodeName(own + "/localconf.ini").constData(), name.constData()), 0);
        } else if (kind == "pipe") {
            QCOMPARE(::mkfifo(name.constData(), 0600), 0);
        } else if (kind == "folder") {
            QVERIFY(QDir().mkdir(lock));
        } else if (kind == "hard link") {
            QVERIFY(writeFile(own + "/kept", "kept\n"));
            QCOMPARE(::link(QFile::encodeName(own + "/kept").constData(), name.constData()), 0);
        } else {
            QVERIFY(writeFile(lock, ""));
        }
        ::system(("chown -hR 4242:4242 '" + own + "'").toLocal8Bit().constData());
        if (kind == "other owner")
            QCOMPARE(::chown(name.constData(), 4343, 4343), 0);
        struct stat found {};
        QVERIFY(::lstat(name.constData(), &found) == 0);

        const QMap<QString, QString> env{{"HOME", home}};
        const QStringList boxes = boxesOfAStartThatEnds(inst, home + "/boxes.txt", kAsOwner, env);
        const QStringList moved = QDir(own).entryList({"zarn.lock.not-mine-*"}, QDir::AllEntries | QDir::System);
        QCOMPARE(moved.size(), 1);
        const QString line = lock + " (" + told + ") → " + own + "/" + moved.first();
        QVERIFY2(boxes.contains(line), qPrintable(boxes.join('\n')));
        struct stat there {};
        QVERIFY(::lstat(QFile::encodeName(own + "/" + moved.first()).constData(), &there) == 0);
        QCOMPARE(there.st_ino, found.st_ino);
        // The fresh lock file, emptied by the shutdown of the start that made it.
        verifyOwnersLock(lock);
        QCOMPARE(readFile(lock), QByteArray());

        QProcess first;
        // The start above has its window in the same log.
        QVERIFY(startToWindow(first, inst, env, kAsOwner, own + "/log", 1));
        QCOMPARE(boxesOfAStartThatEnds(inst, home + "/boxes2.txt", kAsOwner, env),
                 QStringList{alreadyRunning(true, first.processId())});
        QVERIFY(quit(first));
        QCOMPARE(QDir(own).entryList({"zarn.lock.not-mine-*"}, QDir::AllEntries | QDir::System), moved);
    }

    void unusableLockFileStartsAsBefore_data()
    {
        QTest::addColumn<bool>("english");
        QTest::addColumn<bool>("asOwner"); // the root's owner runs, and the root holds a file of root's
        QTest::newRow("a pipe, Chinese") << false << false;
        QTest::newRow("a pipe, English") << true << false;
        QTest::newRow("root's file, the root's owner runs") << true << true;
    }
    // A lock file in an installation root that the client cannot use (a pipe at its name, a file of
    // root's where the root's owner runs): left as it is found, and at each start the start-up box says
    // that a second client is not kept out, the log that the start runs without the lock.
    void unusableLockFileStartsAsBefore()
    {
        QFETCH(bool, english);
        QFETCH(bool, asOwner);
        if (asOwner && !canStartAsOthers())
            QSKIP("needs root and setpriv to run the client as the root's owner");
        Install inst;
        QVERIFY(install(inst, english ? "en-us" : "zh-cn"));
        const QString lock = inst.root.path() + "/zarn.lock";
        if (asOwner) {
            for (const QString &path : {inst.root.path(), inst.program, inst.start.path(), inst.root.path() + "/lang.ini"})
                QVERIFY(::chown(QFile::encodeName(path).constData(), 4242, 4242) == 0);
            QVERIFY(openToAll(inst));
            QVERIFY(writeFile(lock, ""));
            QVERIFY(::chmod(QFile::encodeName(lock).constData(), 0600) == 0);
        } else {
            QCOMPARE(::mkfifo(QFile::encodeName(lock).constData(), 0600), 0);
        }
        const QString why = asOwner ? (english ? "another account's, uid 0" : "属于另一个账户，uid 0")
                                    : (english ? "not a plain file, owner uid 0" : "不是普通文件，所有者 uid 0");
        for (int start = 1; start <= 2; ++start) {
            const QStringList boxes = boxesOfAStartThatEnds(inst, inst.start.path() + "/boxes.txt",
                                                            asOwner ? kAsOwner : QStringList());
            QVERIFY2(boxes.contains(notKeptOut(english, lock, why)), qPrintable(boxes.join('\n')));
            QFile::remove(inst.start.path() + "/boxes.txt");
            QCOMPARE(logLines(inst.logDir()).filter("cannot lock " + lock + " (").size(), start);
        }
        // Left as it was found.
        struct stat st {};
        QVERIFY(::lstat(QFile::encodeName(lock).constData(), &st) == 0);
        QVERIFY(asOwner ? S_ISREG(st.st_mode) && st.st_uid == 0 : S_ISFIFO(st.st_mode));
    }

    // Guards: the capture program the client starts holds nothing of the lock, and a client killed
    // outright leaves it to the next start, which runs.
    void killedClientLeavesTheFilesFree()
    {
        Install inst;
        QVERIFY(install(inst, "zh-cn"));
        const QString lock = inst.root.path() + "/zarn.lock";
        QProcess first;
        QVERIFY(startToWindow(first, inst, {}));
        const QString capture = inst.program + "/zarn-capture";
        qint64 capturePid = -1;
        QTRY_VERIFY_WITH_TIMEOUT(([&] {
                                     for (qint64 child : childrenOf(first.processId()))
                                         if (QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(child)) == capture)
                                             capturePid = child;
                                     return capturePid > 0;
                                 }()),
                                 30000);
        QVERIFY2(!openedBy(capturePid).contains(lock), qPrintable(openedBy(capturePid).join(' ')));

        first.kill();
        QVERIFY(first.waitForFinished(30000));
        const QStringList boxes = boxesOfAStartThatEnds(inst, inst.start.path() + "/boxes.txt");
        QVERIFY2(boxes.filter(QStringLiteral("客户端已在运行")).isEmpty(), qPrintable(boxes.join('\n')));
        QCOMPARE(countEnding(logLines(inst.logDir()), kWindowLine), 2);
    }
};

QTEST_GUILESS_MAIN(TestOneClient)
#include "tst_oneclient.moc"
