// Owners set on descriptors for files a root process replaces in its own folders.
#include "core/fileowner.h"

#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uid_t kOperator = 4242;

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
};

QTEST_GUILESS_MAIN(TestFileOwner)
#include "tst_fileowner.moc"
