// The capture program's first step, in a process of its own: nothing of the environment it was
// handed survives it.
#include "capture/harden.h"

#include <QtTest>

#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

class TestCaptureHarden : public QObject
{
    Q_OBJECT

private slots:
    void noEnvironmentSurvives();
};

void TestCaptureHarden::noEnvironmentSurvives()
{
    // The program's environment is checked where it lives, in the process itself: what the kernel
    // shows of it elsewhere is the copy made at the start and never changes.
    enum Outcome { Cleared = 0, Refused = 2, Remains = 3, NotReached = 4 };
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        // What a caller leaves: the start's own array, then variables added and replaced on top.
        static char preload[] = "LD_PRELOAD=/tmp/zarn-test-preload.so";
        static char locale[] = "LC_ALL=C";
        static char *start[] = {preload, locale, nullptr};
        environ = start;
        ::setenv("PATH", "/tmp/zarn-test-bin", 1);
        ::setenv("LD_LIBRARY_PATH", "/tmp/zarn-test-lib", 1);
        static char odd[] = "GCONV_PATH=/tmp/zarn-test-gconv";
        ::putenv(odd);
        if (!::getenv("LD_PRELOAD") || !::getenv("PATH") || !::getenv("GCONV_PATH"))
            ::_exit(NotReached);
        std::string error;
        if (!harden::clearInheritance(&error))
            ::_exit(Refused);
        if ((environ && environ[0]) || ::getenv("LD_PRELOAD") || ::getenv("PATH") || ::getenv("LC_ALL")
            || ::getenv("GCONV_PATH"))
            ::_exit(Remains);
        ::_exit(Cleared);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    const int outcome = WEXITSTATUS(status);
    QVERIFY2(outcome != Remains, "a variable of the caller's survived the hardening");
    QCOMPARE(outcome, int(Cleared));
}

QTEST_GUILESS_MAIN(TestCaptureHarden)
#include "tst_captureharden.moc"
