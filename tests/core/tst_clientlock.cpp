// The lock of a folder of client files: who holds it, and what is never written through.
#include "core/clientlock.h"
#include "support/testfiles.h"

#include <QtTest>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using testfiles::readFile;
using testfiles::writeFile;

namespace {

// The account a client of its own folder runs as: this process.
clientfiles::Account thisAccount()
{
    clientfiles::Account account;
    account.euid = ::geteuid();
    account.primaryGroup = ::getegid();
    return account;
}

// What stands at the lock's name, not a file the lock may use: made in dir beside localconf.ini.
bool makeUnfit(const QString &kind, const QString &dir)
{
    const QByteArray name = QFile::encodeName(dir + "/" + clientlock::kFileName);
    const QByteArray other = QFile::encodeName(dir + "/localconf.ini");
    if (kind == "link")
        return ::symlink(other.constData(), name.constData()) == 0;
    if (kind == "hard link")
        return ::link(other.constData(), name.constData()) == 0;
    if (kind == "pipe")
        return ::mkfifo(name.constData(), 0600) == 0;
    if (kind == "folder")
        return ::mkdir(name.constData(), 0700) == 0;
    if (kind == "writable")
        return writeFile(QFile::decodeName(name), "1\n") && ::chmod(name.constData(), 0666) == 0;
    // Another account's plain file, of the one link and mode the client makes.
    return writeFile(QFile::decodeName(name), "") && ::chmod(name.constData(), 0600) == 0
        && ::chown(name.constData(), 4242, 4242) == 0;
}

// The names in dir that hold what was moved aside.
QStringList movedAside(const QString &dir)
{
    return QDir(dir).entryList({QString(clientlock::kFileName) + ".not-mine-*"}, QDir::AllEntries | QDir::System | QDir::Hidden);
}

} // namespace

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
        // Ended, the file names no one: a later start never names an ended client.
        clientlock::end();
        QVERIFY(!clientlock::held());
        QCOMPARE(readFile(path), QByteArray());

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
        const int self = int(::getpid());
        QTest::newRow("a pid") << QByteArray::number(self) + "\n" << self;
        // A holder that has ended: its pid names no process now.
        const pid_t gone = ::fork();
        if (gone == 0)
            ::_exit(0);
        ::waitpid(gone, nullptr, 0);
        QTest::newRow("the pid of an ended process") << QByteArray::number(int(gone)) + "\n" << 0;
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
        QTest::addColumn<int>("told"); // the kind told
        QTest::newRow("a link at the name") << "link" << int(clientfiles::SetAside::Link);
        QTest::newRow("a second name of another file") << "hard link" << int(clientfiles::SetAside::HardLinks);
        QTest::newRow("a pipe at the name") << "pipe" << int(clientfiles::SetAside::NotPlain);
        QTest::newRow("a folder at the name") << "folder" << int(clientfiles::SetAside::NotPlain);
        QTest::newRow("a plain file of another owner") << "other owner" << int(clientfiles::SetAside::OtherOwner);
    }
    // In an installation root, what stands at the lock's name is not the client's own file: nothing is
    // written through it or moved, the start goes on without the lock (Unfit, with what it is for the
    // start-up's line and a reason for the log), and no start is refused.
    void unfitFileIsNotUsed()
    {
        QFETCH(QString, kind);
        QFETCH(int, told);
        if (kind == "other owner" && ::geteuid() != 0)
            QSKIP("needs root to give the file to another account");
        QTemporaryDir dir;
        const QString other = dir.path() + "/localconf.ini";
        QVERIFY(writeFile(other, "[SwList]\nsize=0\n"));
        QVERIFY(makeUnfit(kind, dir.path()));
        const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
        const clientlock::Take take = clientlock::take(dir.path());
        QCOMPARE(int(take.result), int(clientlock::Result::Unfit));
        QCOMPARE(int(take.unfit.kind), told);
        QVERIFY(!take.reason.isEmpty());
        QVERIFY(take.notKeptOut().contains(take.path));
        QVERIFY(!clientlock::held());
        QCOMPARE(readFile(other), QByteArray("[SwList]\nsize=0\n"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot), before);
    }

    void unfitFileInOwnFolderIsMovedAside_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("told");
        QTest::newRow("a link at the name") << "link" << int(clientfiles::SetAside::Link);
        QTest::newRow("a second name of another file") << "hard link" << int(clientfiles::SetAside::HardLinks);
        QTest::newRow("a pipe at the name") << "pipe" << int(clientfiles::SetAside::NotPlain);
        QTest::newRow("a folder at the name") << "folder" << int(clientfiles::SetAside::NotPlain);
        QTest::newRow("a file others may write") << "writable" << int(clientfiles::SetAside::Writable);
        QTest::newRow("a plain file of another owner") << "other owner" << int(clientfiles::SetAside::OtherOwner);
    }
    // In the account's own folder it is moved aside as the folder's other entries are, untouched, and a
    // fresh file of the account's is made and locked.
    void unfitFileInOwnFolderIsMovedAside()
    {
        QFETCH(QString, kind);
        QFETCH(int, told);
        if (kind == "other owner" && ::geteuid() != 0)
            QSKIP("needs root to give the file to another account");
        QTemporaryDir dir;
        const QString path = dir.path() + "/" + clientlock::kFileName;
        QVERIFY(writeFile(dir.path() + "/localconf.ini", "[SwList]\nsize=0\n"));
        QVERIFY(makeUnfit(kind, dir.path()));
        struct stat found {};
        QVERIFY(::lstat(QFile::encodeName(path).constData(), &found) == 0);
        const clientfiles::Account account = thisAccount();
        const clientlock::Take take = clientlock::take(dir.path(), &account);
        QCOMPARE(int(take.result), int(clientlock::Result::Taken));
        QCOMPARE(take.setAside.size(), 1);
        const clientfiles::SetAside &moved = take.setAside.at(0);
        QCOMPARE(int(moved.kind), told);
        QCOMPARE(moved.path, path);
        QCOMPARE(movedAside(dir.path()), QStringList{QFileInfo(moved.movedTo).fileName()});
        struct stat there {};
        QVERIFY(::lstat(QFile::encodeName(moved.movedTo).constData(), &there) == 0);
        QCOMPARE(there.st_ino, found.st_ino);
        QCOMPARE(readFile(dir.path() + "/localconf.ini"), QByteArray("[SwList]\nsize=0\n"));
        struct stat fresh {};
        QVERIFY(::lstat(QFile::encodeName(path).constData(), &fresh) == 0);
        QVERIFY(S_ISREG(fresh.st_mode));
        QCOMPARE(fresh.st_uid, ::geteuid());
        QCOMPARE(int(fresh.st_mode & 07777), 0600);
        QCOMPARE(readFile(path), QByteArray::number(qlonglong(::getpid())) + "\n");
        QVERIFY(clientlock::held());
    }

    // Two starts that meet one unfit file, the second while the first is about to move it aside: the
    // second waits for the folder, then finds the first's fresh file held. It neither moves that file
    // aside (two clients) nor refuses, and the unfit file is moved once.
    void unfitFileMetByTwoStartsIsMovedOnce()
    {
        QTemporaryDir dir;
        const QString path = dir.path() + "/" + clientlock::kFileName;
        QVERIFY(writeFile(dir.path() + "/localconf.ini", "[SwList]\nsize=0\n"));
        QVERIFY(makeUnfit("link", dir.path()));
        static QString folder;
        static clientlock::Take second;
        static std::thread secondStart;
        folder = dir.path();
        second = clientlock::Take();
        clientlock::beforeMoveAsideForTest = [](const QString &) {
            clientlock::beforeMoveAsideForTest = nullptr;
            secondStart = std::thread([] {
                const clientfiles::Account account = thisAccount();
                second = clientlock::take(folder, &account);
            });
            // Time for the second start to go as far as it may before the first moves the file.
            ::usleep(300 * 1000);
        };
        const clientfiles::Account account = thisAccount();
        const clientlock::Take first = clientlock::take(dir.path(), &account);
        clientlock::beforeMoveAsideForTest = nullptr;
        if (secondStart.joinable())
            secondStart.join();
        QCOMPARE(int(first.result), int(clientlock::Result::Taken));
        QCOMPARE(first.setAside.size(), 1);
        QCOMPARE(int(second.result), int(clientlock::Result::HeldByAnother));
        QCOMPARE(int(second.holder), int(::getpid()));
        QVERIFY(second.setAside.isEmpty());
        QCOMPARE(movedAside(dir.path()).size(), 1);
        QCOMPARE(readFile(path), QByteArray::number(qlonglong(::getpid())) + "\n");
    }
};

QTEST_GUILESS_MAIN(TestClientLock)
#include "tst_clientlock.moc"
