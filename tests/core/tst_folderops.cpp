// Removals and renames below a folder: nothing outside it is reached through a link, whenever the link
// appears, and a run as root changes a user's folder as that user.
#include "core/folderops.h"

#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uid_t kOperator = 4242;

QByteArray enc(const QString &path)
{
    return QFile::encodeName(path);
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), qint64(bytes.size()));
}

bool exists(const QString &path)
{
    struct stat st {};
    return ::lstat(enc(path).constData(), &st) == 0;
}

// A tree with files, hidden names, nested folders and links out of it; the links' targets stay.
void makeTree(const QString &top, const QString &outside)
{
    QVERIFY(QDir().mkpath(top + "/sub/deeper/deepest"));
    QVERIFY(QDir().mkpath(top + "/.hidden"));
    writeFile(top + "/a.txt", "a");
    writeFile(top + "/.hidden/h", "h");
    writeFile(top + "/sub/deeper/deepest/file", "f");
    QVERIFY(QFile::link(outside, top + "/sub/link-to-folder"));
    QVERIFY(QFile::link(outside + "/canary", top + "/sub/deeper/link-to-file"));
}

} // namespace

class TestFolderOps : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { folderops::setStepHook(nullptr); }

    // The whole tree goes; what its links point to stays.
    void removesATreeAndNoLinkTarget()
    {
        QTemporaryDir tmp, outside;
        writeFile(outside.filePath("canary"), "alive");
        makeTree(tmp.filePath("tree"), outside.path());
        QVERIFY(folderops::removeTree(tmp.filePath("tree")));
        QVERIFY(!exists(tmp.filePath("tree")));
        QCOMPARE(QDir(outside.path()).entryList(QDir::Files), QStringList{"canary"});
        // Nothing to remove counts as removed; a file or a link at the name is removed as a name.
        QVERIFY(folderops::removeTree(tmp.filePath("tree")));
        QVERIFY(QFile::link(outside.path(), tmp.filePath("link")));
        QVERIFY(folderops::removeTree(tmp.filePath("link")));
        QVERIFY(!exists(tmp.filePath("link")));
        QVERIFY(folderops::removeTreeBelow(tmp.path(), "missing/deeper"));
    }

    // A folder swapped for a link between the listing of its parent and its own opening: the link goes,
    // the folder it names (another of root's, with a file in it) stays whole. Each row swaps at another
    // depth.
    void folderSwappedForALinkMidway_data()
    {
        QTest::addColumn<QString>("swapped");
        QTest::newRow("a folder of the top") << "sub";
        QTest::newRow("a nested folder") << "sub/deeper";
        QTest::newRow("the deepest folder") << "sub/deeper/deepest";
    }
    void folderSwappedForALinkMidway()
    {
        QFETCH(QString, swapped);
        QTemporaryDir tmp, vault, aside;
        writeFile(vault.filePath("canary"), "alive");
        QVERIFY(QDir().mkpath(vault.filePath("inner")));
        writeFile(vault.filePath("inner/canary"), "alive");
        const QString top = tmp.filePath("tree");
        makeTree(top, aside.path());
        const QString victim = top + "/" + swapped;
        int swaps = 0;
        folderops::setStepHook([&](const char *operation, const QString &path) {
            if (qstrcmp(operation, "open") != 0 || path != victim || swaps++)
                return;
            // Moved out of the tree (its removal is not this one's business), a link in its place.
            QVERIFY(::rename(enc(victim).constData(), enc(aside.filePath("moved")).constData()) == 0);
            QVERIFY(::symlink(enc(vault.path()).constData(), enc(victim).constData()) == 0);
        });
        QVERIFY(folderops::removeTree(top));
        QCOMPARE(swaps, 1);
        QVERIFY(!exists(top));
        QCOMPARE(QDir(vault.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList({"canary", "inner"}));
        QCOMPARE(QDir(vault.filePath("inner")).entryList(QDir::Files), QStringList{"canary"});
        QVERIFY(exists(aside.filePath("moved")));
    }

    // Run as root in a tree of 4242's, everything is done as 4242: a folder of root's that 4242 cannot
    // enter stays with what it holds, and the rest goes. In a tree of root's, a folder of 4242's is
    // emptied as 4242 and removed from its parent as root.
    void rootRemovesAsTheTreesOwner()
    {
        if (::geteuid() != 0)
            QSKIP("needs root to act as another user");
        QTemporaryDir tmp;
        const QString top = tmp.filePath("tree");
        QVERIFY(QDir().mkpath(top + "/locked"));
        QVERIFY(QDir().mkpath(top + "/open"));
        writeFile(top + "/locked/secret", "root's");
        writeFile(top + "/open/file", "4242's");
        for (const QString &path : {top, top + "/open", top + "/open/file"})
            QVERIFY(::chown(enc(path).constData(), kOperator, kOperator) == 0);
        QVERIFY(::chmod(enc(top + "/locked").constData(), 0700) == 0);
        QVERIFY(!folderops::removeTree(top));
        QCOMPARE(errno, EACCES);
        QVERIFY(exists(top + "/locked/secret"));
        QVERIFY(!exists(top + "/open"));

        // Root's tree with a folder of 4242's: all of it goes.
        QVERIFY(::chown(enc(top).constData(), 0, 0) == 0);
        QVERIFY(QDir().mkpath(top + "/mine"));
        writeFile(top + "/mine/file", "4242's");
        for (const QString &path : {top + "/mine", top + "/mine/file"})
            QVERIFY(::chown(enc(path).constData(), kOperator, kOperator) == 0);
        QVERIFY(folderops::removeTree(top));
        QVERIFY(!exists(top));
    }

    // Renames and unlinks below a folder never pass through a link on the way.
    void changesBelowNeverPassALink()
    {
        QTemporaryDir tmp, vault;
        writeFile(vault.filePath("canary"), "alive");
        QVERIFY(QFile::link(vault.path(), tmp.filePath("folder")));
        writeFile(tmp.filePath("new"), "n");
        QVERIFY(!folderops::unlinkBelow(tmp.path(), "folder/canary"));
        QVERIFY(!folderops::renameBelow(tmp.path(), "new", "folder/canary"));
        QVERIFY(!folderops::existsBelow(tmp.path(), "folder/canary"));
        QVERIFY(folderops::existsBelow(tmp.path(), "folder"));
        QVERIFY(folderops::renameBelow(tmp.path(), "new", "renamed"));
        QVERIFY(folderops::keepBelow(tmp.path(), "renamed", ".renamed.kept"));
        QVERIFY(folderops::restoreBelow(tmp.path(), "renamed", ".renamed.kept"));
        QVERIFY(!exists(tmp.filePath(".renamed.kept")));
        QCOMPARE(QDir(vault.path()).entryList(QDir::Files), QStringList{"canary"});
    }
};

QTEST_GUILESS_MAIN(TestFolderOps)
#include "tst_folderops.moc"
