// The identity a path gives a root process, and the guard that makes one thread act as that user.
#include "core/fsidentity.h"

#include <QtTest>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace {

constexpr uid_t kOperator = 4242;
constexpr uid_t kOther = 4343;

QByteArray enc(const QString &path)
{
    return QFile::encodeName(path);
}

bool own(const QString &path, uid_t uid)
{
    return ::lchown(enc(path).constData(), uid, uid) == 0;
}

struct InFolder {
    QString old = QDir::currentPath();
    explicit InFolder(const QString &dir) { QDir::setCurrent(dir); }
    ~InFolder() { QDir::setCurrent(old); }
};

} // namespace

class TestFsIdentity : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        if (::geteuid() != 0)
            QSKIP("other users' folders can only be made as root");
    }

    // Layout under a root-owned temporary folder T (walked from "/", where every component is root's):
    //   T/rootdir               root's
    //   T/rootdir/opdir         4242's
    //   T/rootdir/opdir/sub     root's, inside 4242's folder
    //   T/oplink -> rootdir     a link of 4242's to root's folder
    //   T/rootlink -> rootdir/opdir   a link of root's into 4242's folder
    //   T/otherdir              4343's
    void walk_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::addColumn<int>("want");
        QTest::newRow("every component root's") << "rootdir/file" << 0;
        QTest::newRow("missing tail under root") << "rootdir/new/deeper/file" << 0;
        QTest::newRow("operator's folder") << "rootdir/opdir/file" << int(kOperator);
        QTest::newRow("the operator's folder itself") << "rootdir/opdir" << int(kOperator);
        QTest::newRow("root's folder inside the operator's") << "rootdir/opdir/sub/file" << int(kOperator);
        QTest::newRow("missing tail under the operator") << "rootdir/opdir/new/file" << int(kOperator);
        QTest::newRow("operator's link to root's folder") << "oplink/file" << int(kOperator);
        QTest::newRow("root's link into the operator's folder") << "rootlink/file" << int(kOperator);
        QTest::newRow("dot-dot back out of the operator's") << "rootdir/opdir/../file" << int(kOperator);
        QTest::newRow("another user's folder") << "otherdir/x" << int(kOther);
    }
    void walk()
    {
        QFETCH(QString, relative);
        QFETCH(int, want);
        QTemporaryDir tmp;
        const QString t = tmp.path();
        QVERIFY(QDir(t).mkpath("rootdir/opdir/sub"));
        QVERIFY(QDir(t).mkpath("otherdir"));
        QVERIFY(own(t + "/rootdir/opdir", kOperator));
        QVERIFY(own(t + "/otherdir", kOther));
        QVERIFY(QFile::link("rootdir", t + "/oplink"));
        QVERIFY(own(t + "/oplink", kOperator));
        QVERIFY(QFile::link(t + "/rootdir/opdir", t + "/rootlink"));

        QCOMPARE(int(fsidentity::forPath(t + "/" + relative).uid), want);
        // A relative path is walked from the working folder.
        InFolder in(t);
        QCOMPARE(int(fsidentity::forPath(relative).uid), want);
    }

    // The path a walk reached, for a caller that goes on to use it: links read and ".." stepped back along
    // the walk, never by the text; past a missing name the rest follows by its names, and a ".." there
    // leaves nothing to use (empty "reached").
    void walkReaches_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::addColumn<int>("end");
        QTest::addColumn<QString>("reached");   // under T
        const int done = int(fsidentity::WalkEnd::Done), missing = int(fsidentity::WalkEnd::Missing);
        QTest::newRow("plain folders") << "rootdir/opdir" << done << "/rootdir/opdir";
        QTest::newRow("through a link") << "deep/x" << missing << "/a/b/x";
        QTest::newRow("dot-dot after a link steps back from its target") << "deep/../../c" << done << "/c";
        QTest::newRow("dot-dot past T") << "deep/../../../no-such-zarn-name" << missing << "/../no-such-zarn-name";
        QTest::newRow("missing, then names") << "rootdir/new/deeper/more" << missing << "/rootdir/new/deeper/more";
        QTest::newRow("missing, then dot-dot") << "rootdir/new/deeper/../more" << int(fsidentity::WalkEnd::UpFromMissing)
                                               << "";
        QTest::newRow("dot and slashes") << "./rootdir//opdir/./sub/" << done << "/rootdir/opdir/sub";
    }
    void walkReaches()
    {
        QFETCH(QString, relative);
        QFETCH(int, end);
        QFETCH(QString, reached);
        QTemporaryDir tmp;
        const QString t = tmp.path();
        QVERIFY(QDir(t).mkpath("rootdir/opdir/sub"));
        QVERIFY(QDir(t).mkpath("a/b") && QDir(t).mkpath("c"));
        QVERIFY(QFile::link("a/b", t + "/deep"));
        // "/../name" under T: the folder above T, then the name.
        const QString expected = reached.isEmpty()           ? QString()
            : reached.startsWith("/..") ? QFileInfo(t).path() + reached.mid(3)
                                        : t + reached;
        const fsidentity::WalkResult walked =
            fsidentity::walk(enc(t + "/" + relative).toStdString(), [](const std::string &, const struct stat &) { return true; });
        QCOMPARE(int(walked.end), end);
        QCOMPARE(QString::fromStdString(walked.reached), expected);
    }

    // Under the guard the kernel applies the operator's rights: a new file is theirs, a root-only file is
    // closed to them, and the thread is root again after the scope.
    void guardActsAsTheUser()
    {
        QTemporaryDir tmp;
        // The operator passes through root's folder to reach their own, as through /home.
        QVERIFY(::chmod(enc(tmp.path()).constData(), 0755) == 0);
        const QString op = tmp.path() + "/op";
        QVERIFY(QDir().mkdir(op));
        QVERIFY(own(op, kOperator));
        const QString secret = tmp.path() + "/secret";
        QVERIFY(QFile(secret).open(QIODevice::WriteOnly));
        QVERIFY(::chmod(enc(secret).constData(), 0600) == 0);
        {
            const fsidentity::ScopedIdentity as(op + "/new");
            QVERIFY(as.ok());
            QCOMPARE(int(as.identity().uid), int(kOperator));
            QCOMPARE(int(fsidentity::current().uid), int(kOperator));
            const int fd = ::open(enc(op + "/new").constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            QVERIFY(fd >= 0);
            ::close(fd);
            errno = 0;
            QCOMPARE(::open(enc(secret).constData(), O_RDONLY | O_CLOEXEC), -1);
            QCOMPARE(errno, EACCES);
        }
        QCOMPARE(int(fsidentity::current().uid), 0);
        struct stat st {};
        QVERIFY(::stat(enc(op + "/new").constData(), &st) == 0);
        QCOMPARE(int(st.st_uid), int(kOperator));
        const int fd = ::open(enc(secret).constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(fd >= 0);
        ::close(fd);
    }

    // The group the guard takes: a user the password database lists has their primary group there; one it
    // does not list has the group of the folder that named them. The guard's new file shows which it took.
    void groupOfTheUser_data()
    {
        QTest::addColumn<int>("uid");
        QTest::addColumn<int>("want");
        const struct passwd *nobody = ::getpwuid(65534);
        if (nobody)
            QTest::newRow("listed user (nobody)") << 65534 << int(nobody->pw_gid);
        QTest::newRow("user with no entry") << int(kOperator) << int(kOther);
    }
    void groupOfTheUser()
    {
        QFETCH(int, uid);
        QFETCH(int, want);
        QVERIFY2(want != int(kOther) || !::getpwuid(uid_t(uid)), "the test's user must have no entry");
        QTemporaryDir tmp;
        QVERIFY(::chmod(enc(tmp.path()).constData(), 0755) == 0);
        const QString folder = tmp.path() + "/folder";
        QVERIFY(QDir().mkdir(folder));
        // The folder's group is not the user's own: only the password database gives that.
        QVERIFY(::chown(enc(folder).constData(), uid_t(uid), kOther) == 0);
        QCOMPARE(int(fsidentity::forPath(folder + "/file").gid), want);
        {
            const fsidentity::ScopedIdentity as(folder + "/file");
            QVERIFY(as.ok());
            const int fd = ::open(enc(folder + "/file").constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            QVERIFY(fd >= 0);
            ::close(fd);
        }
        struct stat st {};
        QVERIFY(::stat(enc(folder + "/file").constData(), &st) == 0);
        QCOMPARE(int(st.st_uid), uid);
        QCOMPARE(int(st.st_gid), want);
    }

    // The identity belongs to the thread that took it: a thread already running (a pool thread) stays
    // root meanwhile.
    void guardIsPerThread()
    {
        std::mutex mutex;
        std::condition_variable changed;
        bool taken = false;
        uid_t other = 1;
        std::thread running([&]() {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [&taken] { return taken; });
            other = fsidentity::current().uid;
        });
        {
            const fsidentity::ScopedIdentity as(fsidentity::forUser(kOperator, kOperator));
            QVERIFY(as.ok());
            {
                std::lock_guard<std::mutex> lock(mutex);
                taken = true;
            }
            changed.notify_one();
            running.join();
            QCOMPARE(int(fsidentity::current().uid), int(kOperator));
        }
        QCOMPARE(int(other), 0);
    }

    // A guard for a root path changes nothing; nested guards restore what was before them.
    void nestedGuardsRestore()
    {
        {
            const fsidentity::ScopedIdentity outer(fsidentity::forUser(kOperator, kOperator));
            {
                const fsidentity::ScopedIdentity inner(fsidentity::forUser(kOther, kOther));
                QCOMPARE(int(fsidentity::current().uid), int(kOther));
            }
            QCOMPARE(int(fsidentity::current().uid), int(kOperator));
            QCOMPARE(int(fsidentity::current().gid), int(kOperator));
            const fsidentity::ScopedIdentity rootPath(QStringLiteral("/usr/bin/true"));
            QVERIFY(rootPath.identity().isRoot());
            QCOMPARE(int(fsidentity::current().uid), int(kOperator));
        }
        QCOMPARE(int(fsidentity::current().uid), 0);
        QCOMPARE(int(fsidentity::current().gid), 0);
    }
};

QTEST_GUILESS_MAIN(TestFsIdentity)
#include "tst_fsidentity.moc"
