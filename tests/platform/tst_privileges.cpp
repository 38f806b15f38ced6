// The start-up privilege steps, each in a forked child so that the test process keeps its own: the
// capability drop refuses while another thread runs (that thread would keep its capabilities), and a
// root run takes root's own home and drops the caller's folders and groups.
#include "platform/privileges.h"

#include <QtTest>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <grp.h>
#include <mutex>
#include <pwd.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Runs body in a forked child; its result is the child's exit code (-1: it did not exit normally).
template <typename Body>
int inChild(Body body)
{
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0)
        return -1;
    if (pid == 0)
        ::_exit(body());
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

class TestPrivileges : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void dropNeedsTheOnlyThread_data()
    {
        QTest::addColumn<bool>("secondThread");
        QTest::newRow("main is the only thread") << false;
        QTest::newRow("another thread runs") << true;
    }
    void dropNeedsTheOnlyThread()
    {
        QFETCH(bool, secondThread);
        // 0: as expected; 1: dropped with another thread; 2: refused with one; 3: capabilities left or gone wrongly.
        const int code = inChild([secondThread]() -> int {
            const bool heldBefore = privileges::holdsAnyCapability();
            std::mutex m;
            std::condition_variable cv;
            bool release = false;
            std::thread other;
            if (secondThread) {
                other = std::thread([&] {
                    std::unique_lock<std::mutex> lock(m);
                    cv.wait(lock, [&] { return release; });
                });
            }
            std::string error;
            const bool dropped = privileges::dropAllCapabilities(&error);
            const bool heldAfter = privileges::holdsAnyCapability();
            if (secondThread) {
                {
                    std::lock_guard<std::mutex> lock(m);
                    release = true;
                }
                cv.notify_all();
                other.join();
                if (dropped)
                    return 1;
                return heldAfter == heldBefore && !error.empty() ? 0 : 3;
            }
            if (!dropped)
                return 2;
            return heldAfter ? 3 : 0;
        });
        QCOMPARE(code, 0);
    }

    void rootStart_data()
    {
        QTest::addColumn<QString>("xauthority");   // the caller's XAUTHORITY, "" for unset
        QTest::addColumn<QString>("homeCookie");   // what <HOME>/.Xauthority is: "file", "link", "none"
        QTest::addColumn<QString>("expected");     // XAUTHORITY afterwards; "@" stands for <HOME>/.Xauthority
        QTest::newRow("cookie in the caller's home") << "" << "file" << "@";
        QTest::newRow("cookie is a link") << "" << "link" << "";
        QTest::newRow("no cookie") << "" << "none" << "";
        QTest::newRow("XAUTHORITY given") << "/run/x/cookie" << "file" << "/run/x/cookie";
    }
    void rootStart()
    {
        QFETCH(QString, xauthority);
        QFETCH(QString, homeCookie);
        QFETCH(QString, expected);
        if (::geteuid() != 0)
            QSKIP("a root run's steps need root");
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const QString cookie = home.path() + "/.Xauthority";
        if (homeCookie == QLatin1String("file")) {
            QFile f(cookie);
            QVERIFY(f.open(QIODevice::WriteOnly));
        } else if (homeCookie == QLatin1String("link")) {
            QVERIFY(QFile::link(QStringLiteral("/etc/hostname"), cookie));
        }
        expected.replace('@', cookie);
        const std::string homeText = home.path().toStdString(), given = xauthority.toStdString(),
                          want = expected.toStdString();
        struct passwd *pw = ::getpwuid(0);
        QVERIFY(pw && pw->pw_dir);
        const std::string rootHome = pw->pw_dir;

        // 0: as expected; 1: HOME; 2: an XDG folder kept; 3: XAUTHORITY; 4: groups kept; 5: set-up.
        const int code = inChild([&]() -> int {
            const gid_t groups[] = {4242, 4243};
            if (::setgroups(2, groups) != 0)
                return 5;
            ::setenv("HOME", homeText.c_str(), 1);
            for (const char *name : {"XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
                ::setenv(name, (homeText + "/xdg").c_str(), 1);
            if (given.empty())
                ::unsetenv("XAUTHORITY");
            else
                ::setenv("XAUTHORITY", given.c_str(), 1);
            const privileges::RootStart r = privileges::settleRootStart();
            if (!r.root || !r.error.empty())
                return 5;
            const char *h = std::getenv("HOME");
            if (!h || rootHome != h)
                return 1;
            for (const char *name : {"XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
                if (std::getenv(name))
                    return 2;
            const char *x = std::getenv("XAUTHORITY");
            if (want != (x ? x : ""))
                return 3;
            if (::getgroups(0, nullptr) != 0 || !r.groupsCleared)
                return 4;
            return 0;
        });
        QCOMPARE(code, 0);
    }
};

QTEST_GUILESS_MAIN(TestPrivileges)
#include "tst_privileges.moc"
