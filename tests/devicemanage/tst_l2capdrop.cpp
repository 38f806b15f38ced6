// The capture of a client that holds no capability: a process of another user, with none, starts
// zarn-capture carrying CAP_NET_RAW alone as a file capability, is told of the device's announce and
// sends a command that the device on the veth receives. The same program without the capability
// cannot open the adapter: the start ends with -1 and the log says why.
#include "core/resultcode.h"
#include "devicemanage/capturelink.h"
#include "devicemanage/devicemanage.h"
#include "platform/privileges.h"

#include "capturelog.h"
#include "capturetest.h"
#include "l2rig.h"
#include "l2testframes.h"

#include <QtTest>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#if defined(__SANITIZE_THREAD__)
#define UNDER_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define UNDER_THREAD_SANITIZER 1
#endif
#endif

namespace {

constexpr int kSeenMs = 15000;
constexpr uid_t kOtherUser = 4242;
const QString kDevice = QStringLiteral("02:00:00:00:00:71");
const char kDeviceIp[] = "10.0.0.113";

// What the child reports through its exit status.
enum ChildExit : int {
    kSent = 0,
    kNoIdentity = 10,      // the user could not be taken on
    kCapabilityHeld = 12,  // the client side holds a capability
    kCaptureFailed = 13,   // the capture program did not start
    kNeverDiscovered = 14, // the device's announce never arrived
    kCommandFailed = 15,   // the command did not go out or was not answered
    kOpenRefused = 20,     // start-up ended with -1 and the log says why: a program without the capability
    kOpenedAnyway = 21,
    kRefusedSilently = 22, // -1, but no line says why
};

// Becomes kOtherUser with no capability at all, as a client started by that user is.
bool becomeOtherUser()
{
    return ::setgroups(0, nullptr) == 0 && ::setresgid(kOtherUser, kOtherUser, kOtherUser) == 0
        && ::setresuid(kOtherUser, kOtherUser, kOtherUser) == 0;
}

bool discovered(const std::string &mac)
{
    std::vector<DISCOVERED_DEVICE_S> list;
    CDeviceManage::getInstance()->getDiscoveredDevices(list);
    for (const DISCOVERED_DEVICE_S &d : list)
        if (d.mac == mac)
            return true;
    return false;
}

// The child's whole life: the capture program started as the client starts it, then one command.
int childRun(bool withRaw)
{
    if (!becomeOtherUser())
        return kNoIdentity;
    if (privileges::holdsAnyCapability())
        return kCapabilityHeld;
    CaptureLog log;
    auto link = std::make_shared<CCaptureLink>();
    const int started = link->start();
    if (!withRaw) {
        if (started == 0)
            return kOpenedAnyway;
        const QString lines = log.all();
        return lines.contains(QStringLiteral("Capture on zcli cannot be opened: "))
                && lines.contains(QStringLiteral("Capture not started: 1 capture adapter(s) could not be opened"))
            ? kOpenRefused
            : kRefusedSilently;
    }
    if (started != 0)
        return kCaptureFailed;
    CDeviceManage::getInstance()->setCaptureLink(link);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSeenMs);
    while (!discovered(kDevice.toStdString())) {
        if (std::chrono::steady_clock::now() > until)
            return kNeverDiscovered;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const int r = CDeviceManage::getInstance()->editDeviceInfoPrivate(kDevice.toStdString(), kDeviceIp, "admin", "admin", exampleNet());
    CDeviceManage::getInstance()->setCaptureLink(nullptr);
    link->stop();
    return r == 0 ? kSent : kCommandFailed;
}

// The child's exit code, or -1 when it did not end normally within the wait (then it is killed).
int waitChild(pid_t pid, int timeoutMs)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (done < 0 && errno != EINTR)
            return -1;
        if (std::chrono::steady_clock::now() > until) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

class TestL2CapDrop : public QObject
{
    Q_OBJECT
    L2Rig rig;
    QTemporaryDir folder;
    QString withRawProgram, plainProgram;

private Q_SLOTS:
    void initTestCase()
    {
#ifdef UNDER_THREAD_SANITIZER
        // The child starts the capture's threads after a fork of this threaded process, which
        // ThreadSanitizer does not follow; the other builds run it.
        QSKIP("a forked child that starts threads is not supported under ThreadSanitizer");
#endif
        const QString why = L2Rig::cannotRunReason();
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
        if (QStandardPaths::findExecutable(QStringLiteral("setcap"), {"/usr/sbin", "/usr/bin", "/sbin"}).isEmpty())
            QSKIP("setcap (libcap2-bin) is needed to give the capture program its capability");
        // Root's copies of the built program in a folder the other user can reach: one carrying
        // CAP_NET_RAW, one carrying nothing.
        QVERIFY(folder.isValid());
        QVERIFY(::chmod(QFile::encodeName(folder.path()).constData(), 0755) == 0);
        withRawProgram = folder.path() + "/raw/zarn-capture";
        plainProgram = folder.path() + "/plain/zarn-capture";
        for (const QString &copy : {withRawProgram, plainProgram}) {
            QVERIFY(QDir().mkpath(QFileInfo(copy).path()));
            QVERIFY(QFile::copy(builtCaptureProgram(), copy));
        }
        QVERIFY(run(QStringLiteral("setcap"), {"cap_net_raw+ep", withRawProgram}));
        QString error;
        QVERIFY2(rig.start(&error), qPrintable(error));
        QVERIFY(rig.addDevice({kDevice, kDeviceIp, "", "", "", "", ""}));
        QVERIFY(rig.announce(kDevice, 200));
    }

    void cleanupTestCase() { rig.stop(); }

    void commandAfterTheDrop_data()
    {
        QTest::addColumn<bool>("withRaw");
        QTest::addColumn<int>("expected");
        QTest::newRow("the program with CAP_NET_RAW alone") << true << int(kSent);
        QTest::newRow("control: the program without it") << false << int(kOpenRefused);
    }
    void commandAfterTheDrop()
    {
        QFETCH(bool, withRaw);
        QFETCH(int, expected);
        rig.takeFrames();
        platform::setCaptureProgramForTests(QFile::encodeName(withRaw ? withRawProgram : plainProgram).toStdString());
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        QVERIFY(pid >= 0);
        if (pid == 0)
            ::_exit(childRun(withRaw));
        QCOMPARE(waitChild(pid, 60000), expected);
        if (!withRaw)
            return;
        QByteArray frame;
        for (QByteArray f = rig.waitFrame(kSeenMs); !f.isEmpty(); f = rig.waitFrame(500)) {
            if (f.mid(12, 4) == hex("8a 9a aa 02")) {
                frame = f;
                break;
            }
        }
        QVERIFY2(!frame.isEmpty(), "the device saw no set-network frame");
        QCOMPARE(frame.mid(6, 6), L2Rig::clientMac());
    }
};

QTEST_GUILESS_MAIN(TestL2CapDrop)
#include "tst_l2capdrop.moc"
