// The layer-2 commands of a client that gave its capabilities up at start: a process of another user
// holding CAP_NET_RAW alone runs the start step (open the adapters, drop every capability) and then
// sends a command; the device on the veth still receives it. The same process without the capability
// cannot open the adapters, as before.
#include "devicemanage/adapteropen.h"
#include "devicemanage/devicemanage.h"
#include "devicemanage/pcapcapture.h"
#include "platform/privileges.h"

#include "l2rig.h"
#include "l2testframes.h"

#include <QtTest>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <grp.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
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
    kNoIdentity = 10,      // the user or the capability could not be taken on
    kDropRefused = 11,     // the start step refused to go on
    kCapabilityLeft = 12,  // something was left after the start step
    kCaptureFailed = 13,   // the capture could not be taken over
    kNeverDiscovered = 14, // the device's announce never arrived
    kCommandFailed = 15,   // the command did not go out or was not answered
    kOpenRefused = 20,     // the capture could not be opened: what a process without the capability gets
    kOpenedAnyway = 21,
};

// Becomes kOtherUser holding only CAP_NET_RAW (none with withRaw false), as a client file with that
// capability started by that user would.
bool becomeOtherUser(bool withRaw)
{
    if (::prctl(PR_SET_KEEPCAPS, 1, 0, 0, 0) != 0 || ::setgroups(0, nullptr) != 0
        || ::setresgid(kOtherUser, kOtherUser, kOtherUser) != 0 || ::setresuid(kOtherUser, kOtherUser, kOtherUser) != 0)
        return false;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3];
    std::memset(data, 0, sizeof data);
    if (withRaw)
        data[0].permitted = data[0].effective = 1u << CAP_NET_RAW;
    return ::syscall(SYS_capset, &header, data) == 0 && ::prctl(PR_SET_KEEPCAPS, 0, 0, 0, 0) == 0;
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

// The child's whole life: the production start step, then the capture and one command.
int childRun(bool withRaw)
{
    if (!becomeOtherUser(withRaw))
        return kNoIdentity;
    std::string error;
    if (!adapteropen::openThenDrop(&error))
        return kDropRefused;
    if (privileges::holdsAnyCapability())
        return kCapabilityLeft;
    CPcapCapture capture;
    const int opened = capture.openAdapters();
    if (!withRaw)
        return opened == RC_CLIENT ? kOpenRefused : kOpenedAnyway;
    if (opened != 0)
        return kCaptureFailed;
    capture.startCapture();
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSeenMs);
    while (!discovered(kDevice.toStdString())) {
        if (std::chrono::steady_clock::now() > until)
            return kNeverDiscovered;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const int r = CDeviceManage::getInstance()->editDeviceInfoPrivate(kDeviceIp, "admin", "admin", exampleNet());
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

} // namespace

class TestL2CapDrop : public QObject
{
    Q_OBJECT
    L2Rig rig;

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
        QTest::newRow("CAP_NET_RAW alone, dropped after the open") << true << int(kSent);
        QTest::newRow("control: no capability") << false << int(kOpenRefused);
    }
    void commandAfterTheDrop()
    {
        QFETCH(bool, withRaw);
        QFETCH(int, expected);
        rig.takeFrames();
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
