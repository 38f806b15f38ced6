// What zarn-capture keeps of its caller and of root: CAP_NET_RAW alone, no groups, no inherited
// descriptor; and its raw sockets cannot be taken by another user, nor their filters changed by
// whoever takes them.
#include "captureharness.h"
#include "l2rig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QtTest>

#include <fcntl.h>
#include <grp.h>
#include <linux/filter.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

using namespace captureproto;

namespace {

constexpr uid_t kOtherUser = 4242;
// The account a root run goes on as.
constexpr uid_t kNobody = 65534;

QMap<QString, QString> statusOf(pid_t pid)
{
    QMap<QString, QString> out;
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray &line : f.readAll().split('\n')) {
        const int colon = line.indexOf(':');
        if (colon > 0)
            out.insert(QString::fromLatin1(line.left(colon)), QString::fromLatin1(line.mid(colon + 1)).trimmed());
    }
    return out;
}

// Descriptor number -> what it names ("socket:[123]", "anon_inode:[eventfd]", a path).
QMap<int, QString> descriptorsOf(pid_t pid)
{
    QMap<int, QString> out;
    const QString dir = QStringLiteral("/proc/%1/fd").arg(pid);
    for (const QString &name : QDir(dir).entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
        char target[4096];
        const ssize_t n = ::readlink(QFile::encodeName(dir + "/" + name).constData(), target, sizeof target);
        out.insert(name.toInt(), n > 0 ? QString::fromLocal8Bit(target, int(n)) : QString());
    }
    return out;
}

// The descriptors of pid that are packet sockets (their inodes listed in its /proc/net/packet).
QList<int> packetSocketsOf(pid_t pid)
{
    QSet<QString> inodes;
    QFile f(QStringLiteral("/proc/%1/net/packet").arg(pid));
    if (f.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> lines = f.readAll().split('\n');
        for (int i = 1; i < lines.size(); ++i) {
            const QList<QByteArray> cols = lines[i].simplified().split(' ');
            if (cols.size() >= 9)
                inodes.insert(QString::fromLatin1(cols.last()));
        }
    }
    QList<int> out;
    const QMap<int, QString> fds = descriptorsOf(pid);
    for (auto it = fds.begin(); it != fds.end(); ++it) {
        const QString &t = it.value();
        if (t.startsWith("socket:[") && inodes.contains(t.mid(8, t.size() - 9)))
            out.append(it.key());
    }
    return out;
}

int pidfdOpen(pid_t pid)
{
    return int(::syscall(SYS_pidfd_open, pid, 0));
}

int pidfdGetfd(int pidfd, int fd)
{
    return int(::syscall(SYS_pidfd_getfd, pidfd, fd, 0));
}

// errno of pidfd_getfd(pid, fd) tried by a process of user; 0 when it got the descriptor.
int takeAsUser(uid_t user, pid_t pid, int fd)
{
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setresgid(user, user, user) != 0 || ::setresuid(user, user, user) != 0)
            ::_exit(254);
        const int pidfd = pidfdOpen(pid);
        if (pidfd < 0)
            ::_exit(253);
        ::_exit(pidfdGetfd(pidfd, fd) >= 0 ? 0 : errno);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

// A copy of the program that kOtherUser may run, with the capture capability when withRaw.
bool copyForOtherUser(const QTemporaryDir &dir, bool withRaw, QString *path)
{
    *path = dir.path() + "/zarn-capture";
    if (!QFile::copy(QStringLiteral(ZARN_CAPTURE_PATH), *path))
        return false;
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther
                                          | QFile::ExeOther | QFile::ReadGroup | QFile::ExeGroup);
    QFile::setPermissions(*path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther
                                     | QFile::ExeOther | QFile::ReadGroup | QFile::ExeGroup);
    if (!withRaw)
        return true;
    return QProcess::execute(QStringLiteral("setcap"), {QStringLiteral("cap_net_raw+ep"), *path}) == 0;
}

} // namespace

class TestCaptureConfinement : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void rootRunKeepsCapNetRawAlone();
    void userRunWithTheFileCapabilityCaptures();
    void filtersOfTakenSocketsCannotChange();
    void otherUserCannotTakeItsSockets_data();
    void otherUserCannotTakeItsSockets();

private:
    L2Rig *rig = nullptr;
};

void TestCaptureConfinement::init()
{
    const QString why = L2Rig::cannotRunReason();
    if (!why.isEmpty())
        QSKIP(qPrintable(why));
    rig = new L2Rig;
    QString error;
    QVERIFY2(rig->start(&error), qPrintable(error));
}

void TestCaptureConfinement::cleanup()
{
    delete rig;
    rig = nullptr;
}

void TestCaptureConfinement::rootRunKeepsCapNetRawAlone()
{
    // The caller leaves groups and a descriptor behind; none of it may stay.
    QTemporaryFile leaked;
    QVERIFY(leaked.open());
    CaptureStart how;
    how.groups = {4242, 4343};
    how.leakFd = leaked.handle();
    CaptureProgram program;
    QString error;
    QVERIFY2(program.start(how, &error), qPrintable(error));
    QList<AdapterReport> adapters;
    int failed = -1;
    QVERIFY(program.waitReady(10000, &adapters, &failed));
    QCOMPARE(failed, 0);

    // Root's run goes on as nobody, in no group, before it opens the adapter it captures.
    const QMap<QString, QString> status = statusOf(program.pid());
    const QString nobody = QStringLiteral("%1\t%1\t%1\t%1").arg(kNobody);
    QCOMPARE(status.value("Uid"), nobody);
    QCOMPARE(status.value("Gid"), nobody);
    QCOMPARE(status.value("CapPrm"), QStringLiteral("0000000000002000"));
    QCOMPARE(status.value("CapEff"), QStringLiteral("0000000000002000"));
    QCOMPARE(status.value("CapBnd"), QStringLiteral("0000000000002000"));
    QCOMPARE(status.value("CapInh"), QStringLiteral("0000000000000000"));
    QCOMPARE(status.value("CapAmb"), QStringLiteral("0000000000000000"));
    QCOMPARE(status.value("NoNewPrivs"), QStringLiteral("1"));
    QCOMPARE(status.value("Groups"), QString());
    // Not dumpable: the kernel gives its /proc files to root, not to the user it runs as.
    QCOMPARE(QFileInfo(QStringLiteral("/proc/%1/status").arg(program.pid())).ownerId(), 0u);

    QFile environ(QStringLiteral("/proc/%1/environ").arg(program.pid()));
    QVERIFY(environ.open(QIODevice::ReadOnly));
    QCOMPARE(environ.readAll(), QByteArray());

    // Standard input and output hold a placeholder, so that no socket takes their numbers; then
    // standard error, the socket to zarn and the program's own sockets.
    const QMap<int, QString> fds = descriptorsOf(program.pid());
    QCOMPARE(fds.value(0), QStringLiteral("anon_inode:[eventfd]"));
    QCOMPARE(fds.value(1), QStringLiteral("anon_inode:[eventfd]"));
    QVERIFY(fds.contains(2));
    QVERIFY(fds.value(3).startsWith("socket:["));
    for (auto it = fds.begin(); it != fds.end(); ++it) {
        if (it.key() > 3)
            QVERIFY2(it.value().startsWith("socket:["), qPrintable(QStringLiteral("%1 -> %2").arg(it.key()).arg(it.value())));
    }
    QVERIFY(!packetSocketsOf(program.pid()).isEmpty());
}

void TestCaptureConfinement::userRunWithTheFileCapabilityCaptures()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString path;
    if (!copyForOtherUser(dir, true, &path))
        QSKIP("cannot give a copy of the program the capture capability here (setcap)");
    CaptureStart how;
    how.program = path;
    how.uid = kOtherUser;
    CaptureProgram program;
    QString error;
    QVERIFY2(program.start(how, &error), qPrintable(error));
    QList<AdapterReport> adapters;
    int failed = -1;
    QVERIFY(program.waitReady(10000, &adapters, &failed));
    QCOMPARE(adapters.size(), 1);
    QVERIFY2(adapters.first().captureOk, adapters.first().captureText.c_str());
    QVERIFY2(adapters.first().sendOk, adapters.first().sendText.c_str());
    QCOMPARE(failed, 0);

    const QMap<QString, QString> status = statusOf(program.pid());
    QCOMPARE(status.value("CapPrm"), QStringLiteral("0000000000002000"));
    QCOMPARE(status.value("CapEff"), QStringLiteral("0000000000002000"));
    QCOMPARE(status.value("CapInh"), QStringLiteral("0000000000000000"));
    QCOMPARE(status.value("CapAmb"), QStringLiteral("0000000000000000"));
    QCOMPARE(status.value("NoNewPrivs"), QStringLiteral("1"));

    // Run as the operator, it puts a command out and answers it whole: done, on its adapter, when
    // its write started and ended, within the deadline.
    const QByteArray command
        = protocolFrame(macBytes("02:00:00:00:00:01"), QByteArray(6, '\0'), kSetNetInfo, int(kSetNetInfoLen));
    const SendClock::time_point before = SendClock::now();
    QVERIFY(program.send(3, command));
    SendAnswer answer;
    QVERIFY(program.waitAnswer(3, 5000, &answer));
    QCOMPARE(answer.refusal, uint8_t(SEND_DONE));
    QCOMPARE(answer.adapters, uint16_t(1));
    QCOMPARE(int(answer.marks), 0);
    QVERIFY(answer.writeStart >= before);
    QVERIFY(answer.writeStart <= answer.writeEnd);
    QVERIFY(answer.writeEnd <= SendClock::now());
}

void TestCaptureConfinement::filtersOfTakenSocketsCannotChange()
{
    CaptureProgram program;
    QString error;
    QVERIFY2(program.start(CaptureStart(), &error), qPrintable(error));
    QList<AdapterReport> adapters;
    int failed = -1;
    QVERIFY(program.waitReady(10000, &adapters, &failed));
    QCOMPARE(failed, 0);

    // Root (CAP_SYS_PTRACE) may take them; the capture socket and the send socket of zcli.
    const QList<int> sockets = packetSocketsOf(program.pid());
    QCOMPARE(sockets.size(), 2);
    const int pidfd = pidfdOpen(program.pid());
    QVERIFY(pidfd >= 0);
    for (int fd : sockets) {
        const int copy = pidfdGetfd(pidfd, fd);
        QVERIFY2(copy >= 0, std::strerror(errno));
        socklen_t blocks = 0;
        QVERIFY(::getsockopt(copy, SOL_SOCKET, SO_GET_FILTER, nullptr, &blocks) == 0);
        QVERIFY(blocks > 0);

        int dummy = 0;
        QCOMPARE(::setsockopt(copy, SOL_SOCKET, SO_DETACH_FILTER, &dummy, sizeof dummy), -1);
        QCOMPARE(errno, EPERM);
        struct sock_filter acceptAll[] = {BPF_STMT(BPF_RET | BPF_K, 0xFFFF)};
        struct sock_fprog program{1, acceptAll};
        QCOMPARE(::setsockopt(copy, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program), -1);
        QCOMPARE(errno, EPERM);
        ::close(copy);
    }
    ::close(pidfd);
}

void TestCaptureConfinement::otherUserCannotTakeItsSockets_data()
{
    QTest::addColumn<bool>("programAsOtherUser");
    QTest::addColumn<uint>("taker");
    // Root's program: another user's process may not reach it at all.
    QTest::newRow("root run, another user") << false << uint(kOtherUser);
    // Root's program goes on as nobody; nobody's other processes are kept out by its not being
    // dumpable, which the change of user would otherwise undo.
    QTest::newRow("root run, nobody") << false << uint(kNobody);
    // The same user's program without any capability: only not being dumpable keeps it out.
    QTest::newRow("same user") << true << uint(kOtherUser);
}

void TestCaptureConfinement::otherUserCannotTakeItsSockets()
{
    QFETCH(bool, programAsOtherUser);
    QFETCH(uint, taker);
    QTemporaryDir dir;
    CaptureStart how;
    if (programAsOtherUser) {
        QVERIFY(dir.isValid());
        QVERIFY(copyForOtherUser(dir, false, &how.program));
        how.uid = kOtherUser;
    }
    CaptureProgram program;
    QString error;
    QVERIFY2(program.start(how, &error), qPrintable(error));
    QList<AdapterReport> adapters;
    int failed = -1;
    QVERIFY(program.waitReady(10000, &adapters, &failed));

    QList<int> targets = packetSocketsOf(program.pid());
    targets.append(3); // the socket to zarn
    for (int fd : targets)
        QCOMPARE(takeAsUser(uid_t(taker), program.pid(), fd), EPERM);
}

QTEST_GUILESS_MAIN(TestCaptureConfinement)
#include "tst_captureconfinement.moc"
