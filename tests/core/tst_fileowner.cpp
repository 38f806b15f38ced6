// Owners set on descriptors for files a root process makes or replaces in another user's folders.
#include "core/fileowner.h"

#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uid_t kOperator = 4242;
constexpr gid_t kOperatorGroup = 4242;
constexpr uid_t kOther = 4343;

struct stat statOf(const QString &path)
{
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st;
}

// Makes a file of its own (root's, as the suite runs) and keeps it open.
int newFile(const QString &path)
{
    return ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
}

// Runs the process in dir for one scope: the folder the client runs in is its installation root.
struct InFolder {
    QString old = QDir::currentPath();
    explicit InFolder(const QString &dir) { QDir::setCurrent(dir); }
    ~InFolder() { QDir::setCurrent(old); }
};

} // namespace

class TestFileOwner : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        if (::geteuid() != 0)
            QSKIP("owners of other users can only be given as root");
    }

    // A new file takes the folder's owner when that is a user, never root's own folder's.
    void newFileTakesFolderOwner_data()
    {
        QTest::addColumn<int>("folderOwner");
        QTest::addColumn<int>("wantOwner");
        QTest::newRow("operator's folder") << int(kOperator) << int(kOperator);
        QTest::newRow("root's folder") << 0 << 0;
    }
    void newFileTakesFolderOwner()
    {
        QFETCH(int, folderOwner);
        QFETCH(int, wantOwner);
        QTemporaryDir tmp;
        QVERIFY(::chown(QFile::encodeName(tmp.path()).constData(), uid_t(folderOwner), gid_t(folderOwner)) == 0);
        const int fd = newFile(tmp.path() + "/new.ini");
        QVERIFY(fd >= 0);
        QVERIFY(fileowner::takeFolderOwner(fd, statOf(tmp.path())));
        ::close(fd);
        const struct stat st = statOf(tmp.path() + "/new.ini");
        QCOMPARE(int(st.st_uid), wantOwner);
        QCOMPARE(int(st.st_gid), wantOwner);
        QCOMPARE(int(st.st_mode & 07777), 0600);
    }

    // The replacement of a file takes the replaced file's owner and group, whoever made it.
    void replacementKeepsOwner()
    {
        QTemporaryDir tmp;
        const QString old = tmp.path() + "/old.csv";
        const int oldFd = newFile(old);
        QVERIFY(oldFd >= 0);
        QVERIFY(::fchown(oldFd, kOperator, 27) == 0);
        ::close(oldFd);
        const int fd = newFile(tmp.path() + "/.old.csv.tmp");
        QVERIFY(fd >= 0);
        QVERIFY(fileowner::keepOwner(fd, statOf(old)));
        ::close(fd);
        const struct stat st = statOf(tmp.path() + "/.old.csv.tmp");
        QCOMPARE(st.st_uid, kOperator);
        QCOMPARE(st.st_gid, gid_t(27));
    }

    // By name inside an open folder: a link gets the owner itself, what it points to stays as it was.
    void atNameChangesTheLinkNotItsTarget()
    {
        QTemporaryDir tmp;
        const QString victim = tmp.path() + "/victim";
        const int victimFd = newFile(victim);
        QVERIFY(victimFd >= 0);
        ::close(victimFd);
        QVERIFY(QFile::link(victim, tmp.path() + "/link"));
        QVERIFY(::mkdir(QFile::encodeName(tmp.path() + "/v").constData(), 0755) == 0);
        struct stat folder = statOf(tmp.path());
        folder.st_uid = kOperator;
        folder.st_gid = kOperatorGroup;
        const int dirFd = ::open(QFile::encodeName(tmp.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        QVERIFY(dirFd >= 0);
        QVERIFY(fileowner::takeFolderOwnerAt(dirFd, "link", folder));
        QVERIFY(fileowner::takeFolderOwnerAt(dirFd, "v", folder));
        QVERIFY(!fileowner::takeFolderOwnerAt(dirFd, "missing", folder));
        ::close(dirFd);
        QCOMPARE(statOf(tmp.path() + "/link").st_uid, kOperator);
        QCOMPARE(statOf(tmp.path() + "/v").st_uid, kOperator);
        QCOMPARE(statOf(victim).st_uid, uid_t(0));
    }

    // The write helper's rule: only folders of the user who owns the folder the client runs in.
    void folderOfInstallOwner()
    {
        QTemporaryDir root, mine, others;
        QVERIFY(::chown(QFile::encodeName(root.path()).constData(), kOperator, kOperatorGroup) == 0);
        QVERIFY(::chown(QFile::encodeName(mine.path()).constData(), kOperator, kOperatorGroup) == 0);
        QVERIFY(::chown(QFile::encodeName(others.path()).constData(), kOther, kOther) == 0);
        {
            InFolder in(root.path());
            QVERIFY(fileowner::folderOfInstallOwner(statOf(root.path())));
            QVERIFY(fileowner::folderOfInstallOwner(statOf(mine.path())));
            QVERIFY(!fileowner::folderOfInstallOwner(statOf(others.path())));
            QVERIFY(!fileowner::folderOfInstallOwner(statOf("/tmp")));
            const int fd = ::open(QFile::encodeName(mine.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            QVERIFY(fd >= 0);
            QVERIFY(fileowner::folderOfInstallOwner(fd));
            ::close(fd);
        }
        // Run from a folder of root's, the client gives nothing away.
        InFolder in(QDir::tempPath());
        QVERIFY(!fileowner::folderOfInstallOwner(statOf(mine.path())));
    }
};

QTEST_GUILESS_MAIN(TestFileOwner)
#include "tst_fileowner.moc"
