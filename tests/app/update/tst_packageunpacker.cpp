// The package unpack: unsafe and special entries refused before anything is written, modes kept but
// for group and other write, progress per entry, damaged or cancelled runs leave nothing behind.
#include "packagefixture.h"

#include "app/update/packageunpacker.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include "support/pipeprobe.h"

#include <sys/stat.h>

#include <atomic>
#include <csignal>
#include <memory>

namespace {

// Every path under root except the package itself.
QStringList leftovers(const QString &root, const QString &package)
{
    QStringList found;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path != package)
            found << QDir(root).relativeFilePath(path);
    }
    return found;
}

// Permission bits as stored (QFileInfo's "user" bits follow the caller, root included).
int modeOf(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

} // namespace

class TestPackageUnpacker : public QObject
{
    Q_OBJECT
private slots:
    void refusedBeforeAnythingIsWritten_data();
    void refusedBeforeAnythingIsWritten();
    void unpacksWithModesAndProgress();
    void damagedDataLeavesNothing();
    void cancelLeavesNothing_data();
    void cancelLeavesNothing();
    void staleFolderReplaced();
    void notAnArchive();
    void entriesAreMadeAfresh();
};

void TestPackageUnpacker::refusedBeforeAnythingIsWritten_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<uint>("mode");
    QTest::addColumn<int>("outcome");
    const uint file = S_IFREG | 0644;
    QTest::newRow("absolute") << "/tmp/evil" << file << int(PackageUnpacker::UnsafeName);
    QTest::newRow("dot-dot first") << "../evil" << file << int(PackageUnpacker::UnsafeName);
    QTest::newRow("dot-dot inside") << "pkg/1.0.0.2/../../evil" << file << int(PackageUnpacker::UnsafeName);
    QTest::newRow("dot-dot last") << "pkg/.." << file << int(PackageUnpacker::UnsafeName);
    QTest::newRow("backslash") << "pkg\\..\\evil" << file << int(PackageUnpacker::UnsafeName);
    QTest::newRow("drive letter") << "C:/evil" << file << int(PackageUnpacker::UnsafeName);
    QTest::newRow("control char") << "pkg/a\nb" << file << int(PackageUnpacker::UnsafeName);
    QTest::newRow("symlink") << "pkg/link" << uint(S_IFLNK | 0777) << int(PackageUnpacker::SpecialEntry);
    QTest::newRow("fifo") << "pkg/pipe" << uint(S_IFIFO | 0644) << int(PackageUnpacker::SpecialEntry);
    QTest::newRow("outside top folder") << "launcher" << file << int(PackageUnpacker::OutsideTopFolder);
    QTest::newRow("other top folder") << "pkg2/x" << file << int(PackageUnpacker::OutsideTopFolder);
}

void TestPackageUnpacker::refusedBeforeAnythingIsWritten()
{
    QFETCH(QString, name);
    QFETCH(uint, mode);
    QFETCH(int, outcome);
    QTemporaryDir root;
    const QString package = root.path() + "/pkg.zip";
    // The bad entry comes last: the good ones before it must not be written either.
    QList<ZipEntrySpec> entries = packageEntries("pkg", "1.0.0.2");
    entries.append({name, "/etc/passwd", mode});
    QVERIFY(writeZip(package, entries));

    PackageUnpacker unpacker(package, root.path());
    const PackageUnpacker::Result result = unpacker.unpack();
    QCOMPARE(int(result.outcome), outcome);
    QCOMPARE(result.entry, name);
    QCOMPARE(leftovers(root.path(), package), QStringList());
    QVERIFY(!QFileInfo::exists("/tmp/evil") || QFileInfo("/tmp/evil").size() != 11);
}

void TestPackageUnpacker::unpacksWithModesAndProgress()
{
    QTemporaryDir root;
    const QString package = root.path() + "/pkg.zip";
    QList<ZipEntrySpec> extra{
        {"pkg/1.0.0.2/res/readonly.txt", "r", S_IFREG | 0444},
        // A file in a folder the archive does not list.
        {"pkg/doc/sub/guide.html", "<p>", S_IFREG | 0640},
        {"pkg/1.0.0.2/setuid", "x", S_IFREG | 04755},
        // Nobody but the owner may change what the launcher starts or loads.
        {"pkg/1.0.0.2/open", "x", S_IFREG | 0777},
        {"pkg/shared/", QByteArray(), S_IFDIR | 0775},
        {"pkg/shared/notes.txt", "n", S_IFREG | 0666},
    };
    QVERIFY(writeZip(package, packageEntries("pkg", "1.0.0.2", extra)));

    QList<int> progress;
    PackageUnpacker unpacker(package, root.path());
    QCOMPARE(int(unpacker.unpack([&](int p) { progress << p; }).outcome), int(PackageUnpacker::Unpacked));
    QCOMPARE(progress, (QList<int>{8, 16, 25, 33, 41, 50, 58, 66, 75, 83, 91, 100}));

    const QString top = root.path() + "/pkg";
    QFile zarn(top + "/1.0.0.2/zarn");
    QVERIFY(QFileInfo(zarn.fileName()).isExecutable());
    QCOMPARE(modeOf(zarn.fileName()), 0755);
    QCOMPARE(modeOf(top + "/1.0.0.2/res/readonly.txt"), 0444);
    QCOMPARE(modeOf(top + "/doc/sub/guide.html"), 0640);
    // No set-id bit from a package.
    QCOMPARE(modeOf(top + "/1.0.0.2/setuid"), 0755);
    QCOMPARE(modeOf(top + "/1.0.0.2/open"), 0755);
    QCOMPARE(modeOf(top + "/shared"), 0755);
    QCOMPARE(modeOf(top + "/shared/notes.txt"), 0644);
    QVERIFY(zarn.open(QIODevice::ReadOnly));
    QCOMPARE(zarn.readAll(), QByteArray("#!/bin/sh\necho 1.0.0.2\n"));
    // Only the top folder appears; the staging folder is gone.
    QCOMPARE(QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             (QStringList{"pkg", "pkg.zip"}));
}

void TestPackageUnpacker::damagedDataLeavesNothing()
{
    QTemporaryDir root;
    const QString package = root.path() + "/pkg.zip";
    const QByteArray big(300000, 'z');
    QVERIFY(writeZip(package, packageEntries("pkg", "1.0.0.2", {{"pkg/big.bin", big, S_IFREG | 0644}})));
    // Flip a byte inside the last entry's compressed data: its CRC no longer matches.
    QFile file(package);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    const int at = bytes.lastIndexOf("pkg/big.bin", bytes.indexOf("PK\x01\x02")) + 11 + 20;
    bytes[at] = char(bytes[at] ^ 0x55);
    file.seek(0);
    file.write(bytes);
    file.close();

    PackageUnpacker unpacker(package, root.path());
    const PackageUnpacker::Result result = unpacker.unpack();
    QVERIFY(result.outcome == PackageUnpacker::ReadFailed || result.outcome == PackageUnpacker::TooLarge);
    QCOMPARE(leftovers(root.path(), package), QStringList());
}

void TestPackageUnpacker::cancelLeavesNothing_data()
{
    QTest::addColumn<int>("cancelAt");
    QTest::newRow("half way") << 50;
    // After the last chunk of the last entry: no chunk is read after it.
    QTest::newRow("after the last entry") << 100;
}

void TestPackageUnpacker::cancelLeavesNothing()
{
    QFETCH(int, cancelAt);
    QTemporaryDir root;
    const QString package = root.path() + "/pkg.zip";
    QVERIFY(writeZip(package, packageEntries("pkg", "1.0.0.2", {{"pkg/big.bin", QByteArray(1 << 20, 'a')}})));
    std::atomic<bool> cancel{false};
    PackageUnpacker unpacker(package, root.path());
    const PackageUnpacker::Result result = unpacker.unpack([&](int p) { cancel = p >= cancelAt; }, &cancel);
    QCOMPARE(int(result.outcome), int(PackageUnpacker::Cancelled));
    QCOMPARE(leftovers(root.path(), package), QStringList());
}

void TestPackageUnpacker::staleFolderReplaced()
{
    QTemporaryDir root;
    const QString package = root.path() + "/pkg.zip";
    // The folder an unfinished earlier run left is replaced whole.
    QVERIFY(QDir().mkpath(root.path() + "/pkg"));
    QFile stale(root.path() + "/pkg/stale.txt");
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.close();
    QVERIFY(writeZip(package, packageEntries("pkg", "1.0.0.2")));
    PackageUnpacker again(package, root.path());
    QCOMPARE(int(again.unpack().outcome), int(PackageUnpacker::Unpacked));
    QVERIFY(!stale.exists());
    QVERIFY(QFileInfo::exists(root.path() + "/pkg/1.0.0.2/zarn"));
}

void TestPackageUnpacker::notAnArchive()
{
    QTemporaryDir root;
    const QString package = root.path() + "/pkg.zip";
    QFile file(package);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<html>404</html>");
    file.close();
    PackageUnpacker unpacker(package, root.path());
    QCOMPARE(int(unpacker.unpack().outcome), int(PackageUnpacker::NotAnArchive));
    QCOMPARE(leftovers(root.path(), package), QStringList());

    // A pipe put in the package's place is not opened: the unpack would wait on it for ever.
    QVERIFY(file.remove());
    PipeProbe probe(package, "PK");
    QVERIFY(probe.made());
    PackageUnpacker fromPipe(package, root.path());
    const int outcome = int(fromPipe.unpack().outcome);
    QVERIFY2(!probe.opened(), "the pipe was opened");
    QCOMPARE(outcome, int(PackageUnpacker::NotAnArchive));
}

// The staging folder is the root owner's, who can put a pipe where a later entry goes while the unpack
// runs (here: once the first entry is written). The entry is made afresh, in the pipe's place: the open
// neither waits for a reader for ever nor writes into the pipe.
void TestPackageUnpacker::entriesAreMadeAfresh()
{
    QTemporaryDir root;
    const QString package = root.path() + "/pkg.zip";
    QVERIFY(writeZip(package, {{"pkg/a.txt", "first"}, {"pkg/b.txt", "second"}}));
    // A writer that came as the probe let go would end the test.
    const auto oldPipeHandler = std::signal(SIGPIPE, SIG_IGN);
    std::unique_ptr<PipeProbe> probe;
    PackageUnpacker unpacker(package, root.path());
    const int outcome = int(unpacker.unpack([&](int) {
        const QStringList stages = QDir(root.path()).entryList({".unpack-*"}, QDir::Dirs | QDir::Hidden);
        if (!probe && stages.size() == 1)
            probe.reset(new PipeProbe(root.path() + "/" + stages.first() + "/pkg/b.txt", QByteArray(),
                                      PipeProbe::ForWriters));
    }).outcome);
    QVERIFY(probe && probe->made());
    const bool opened = probe->opened();
    std::signal(SIGPIPE, oldPipeHandler);
    QVERIFY2(!opened, "the pipe was opened");
    QCOMPARE(outcome, int(PackageUnpacker::Unpacked));
    QFile b(root.path() + "/pkg/b.txt");
    QVERIFY(b.open(QIODevice::ReadOnly));
    QCOMPARE(b.readAll(), QByteArray("second"));
}

QTEST_GUILESS_MAIN(TestPackageUnpacker)
#include "tst_packageunpacker.moc"
