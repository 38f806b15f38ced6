// The lock of a folder of client files: who holds it, and what is never written through.
#include "core/clientlock.h"
#include "support/testfiles.h"

#include <QtTest>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using testfiles::readFile;
using testfiles::writeFile;

class TestClientLock : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { clientlock::release(); }

    // Taken on a new file, which then names this process and is the owner's alone; released, it can be
    // taken again, as the client a restart starts takes it.
    void takenWritesThePid()
    {
        QTemporaryDir dir;
        const QString path = dir.path() + "/" + clientlock::kFileName;
        QVERIFY(writeFile(path, "99999999 an older holder's longer line\n"));
        const clientlock::Take take = clientlock::take(dir.path());
        QCOMPARE(int(take.result), int(clientlock::Result::Taken));
        QVERIFY(clientlock::held());
        QCOMPARE(readFile(path), QByteArray::number(qlonglong(::getpid())) + "\n");
        // Another open of the file, as another process's, finds it taken.
        const int other = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(other >= 0);
        QCOMPARE(::flock(other, LOCK_EX | LOCK_NB), -1);
        clientlock::release();
        QVERIFY(!clientlock::held());
        QCOMPARE(::flock(other, LOCK_EX | LOCK_NB), 0);
        ::close(other);
        QCOMPARE(int(clientlock::take(dir.path()).result), int(clientlock::Result::Taken));

        QTemporaryDir fresh;
        QCOMPARE(int(clientlock::take(fresh.path()).result), int(clientlock::Result::Taken));
        struct stat st {};
        QVERIFY(::stat(QFile::encodeName(fresh.path() + "/" + clientlock::kFileName).constData(), &st) == 0);
        QCOMPARE(int(st.st_mode & 07777), 0600);
    }

    void heldByAnotherNamesItsPid_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("holder");
        QTest::newRow("a pid") << QByteArray("4321\n") << 4321;
        QTest::newRow("nothing written yet") << QByteArray() << 0;
        QTest::newRow("not a number") << QByteArray("12ab\n") << 0;
        QTest::newRow("too large") << QByteArray("99999999999\n") << 0;
        QTest::newRow("past the largest pid") << QByteArray("3000000000\n") << 0;
    }
    // Held elsewhere: the holder's pid where the file names one, and nothing written over it.
    void heldByAnotherNamesItsPid()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, holder);
        QTemporaryDir dir;
        const QString path = dir.path() + "/" + clientlock::kFileName;
        QVERIFY(writeFile(path, content));
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(fd >= 0);
        QCOMPARE(::flock(fd, LOCK_EX | LOCK_NB), 0);
        const clientlock::Take take = clientlock::take(dir.path());
        ::close(fd);
        QCOMPARE(int(take.result), int(clientlock::Result::HeldByAnother));
        QCOMPARE(int(take.holder), holder);
        QVERIFY(!clientlock::held());
        QCOMPARE(readFile(path), content);
    }

    void unfitFileIsNotUsed_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("a link at the name") << "link";
        QTest::newRow("a second name of another file") << "hard link";
        QTest::newRow("a pipe at the name") << "pipe";
    }
    // What stands at the lock's name is not the client's own file: nothing is written through it, the
    // start goes on without the lock (Failed, with a reason for the log), and no start is refused.
    void unfitFileIsNotUsed()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString path = dir.path() + "/" + clientlock::kFileName;
        const QString other = dir.path() + "/localconf.ini";
        QVERIFY(writeFile(other, "[SwList]\nsize=0\n"));
        const QByteArray name = QFile::encodeName(path);
        if (kind == "link")
            QCOMPARE(::symlink(QFile::encodeName(other).constData(), name.constData()), 0);
        else if (kind == "hard link")
            QCOMPARE(::link(QFile::encodeName(other).constData(), name.constData()), 0);
        else
            QCOMPARE(::mkfifo(name.constData(), 0600), 0);
        const clientlock::Take take = clientlock::take(dir.path());
        QCOMPARE(int(take.result), int(clientlock::Result::Failed));
        QVERIFY(!take.reason.isEmpty());
        QVERIFY(!clientlock::held());
        QCOMPARE(readFile(other), QByteArray("[SwList]\nsize=0\n"));
    }
};

QTEST_GUILESS_MAIN(TestClientLock)
#include "tst_clientlock.moc"
