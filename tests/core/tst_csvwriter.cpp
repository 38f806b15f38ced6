// The exports' CSV writer: the safe form of a field, whole lines byte for byte, and the file replaced
// whole or not at all.
#include "core/csvwriter.h"

#include <QFile>
#include <QTemporaryDir>
#include "support/fullfs.h"

#include <QtTest>

#include <sys/stat.h>

namespace {

ino_t inodeOf(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

} // namespace

class TestCsvWriter : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Fields with a comma, quote, line feed or carriage return are wrapped in quotes, and inner
    // quotes are doubled. Text that begins with =, +, -, @, tab or carriage return gets a leading
    // apostrophe, while a minus inside the text does not.
    void field_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("written");

        QTest::newRow("plain") << "sw-core 1" << "sw-core 1";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("CJK") << "交换机名称" << "交换机名称";
        QTest::newRow("address") << "192.168.1.20" << "192.168.1.20";
        QTest::newRow("minus inside") << "ZS-1008" << "ZS-1008";
        QTest::newRow("comma") << "a,b" << "\"a,b\"";
        QTest::newRow("quote") << "say \"hi\"" << "\"say \"\"hi\"\"\"";
        QTest::newRow("line feed") << "two\nlines" << "\"two\nlines\"";
        QTest::newRow("carriage return inside") << "a\rb" << "\"a\rb\"";
        QTest::newRow("formula") << "=1+1" << "'=1+1";
        QTest::newRow("plus") << "+1" << "'+1";
        QTest::newRow("minus") << "-2" << "'-2";
        QTest::newRow("at") << "@SUM(A1)" << "'@SUM(A1)";
        QTest::newRow("tab first") << "\tx" << "'\tx";
        // Both rules apply here. The apostrophe goes in first, giving "'\rx", and the carriage
        // return then makes the whole field quoted.
        QTest::newRow("carriage return first") << "\rx" << "\"'\rx\"";
        // Traced: the apostrophe is added, each of the four quotes is doubled, and the comma and
        // quotes wrap the result in outer quotes.
        QTest::newRow("formula with comma") << "=HYPERLINK(\"http://x\",\"y\")"
                                            << "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\"";
        // Text that already begins with an apostrophe is left as it is, with no second one added.
        QTest::newRow("quote already first") << "'=x" << "'=x";
    }
    void field()
    {
        QFETCH(QString, text);
        QFETCH(QString, written);
        QCOMPARE(CCsvWriter::field(text), written);
    }

    // The device table's layout: a header ending with a comma, rows ending with the state text.
    void lines()
    {
        CCsvWriter csv;
        // The true flag gives the header its trailing comma. Rows added with false end on their
        // last field, and an empty list still writes a bare line feed.
        csv.addLine({"name", "type", "ip"}, true);
        csv.addLine({"a,b", "=1+1", "在线"}, false);
        csv.addLine({}, false);
        // The third field's bytes are its UTF-8, unquoted and unprefixed, so a field that needs no
        // quoting is written as its raw bytes.
        QCOMPARE(csv.bytes(), QByteArray("name,type,ip,\n\"a,b\",'=1+1,\xe5\x9c\xa8\xe7\xba\xbf\n\n"));
    }

    void saveReplacesWhole()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath("device.csv");
        {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("an older and much longer export that must not shine through\n");
        }
        // The inode is taken before the save, so a truncate-and-rewrite in place would keep it and
        // fail the check below.
        const ino_t before = inodeOf(path);
        CCsvWriter csv;
        csv.addLine({"x", "y"}, true);
        QString error;
        QVERIFY(csv.save(path, &error));
        QVERIFY(error.isEmpty());
        QFile in(path);
        QVERIFY(in.open(QIODevice::ReadOnly));
        QCOMPARE(in.readAll(), QByteArray("x,y,\n"));
        // A new file renamed over the old one, never the old one truncated and rewritten.
        QVERIFY(inodeOf(path) != before);
        // Only the target remains, so no temporary file is left beside it after a successful save.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"device.csv"});
    }

    void saveFailureSaysSo_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::newRow("folder missing") << "no/such/folder/device.csv";
        // "sub" is made as a folder below, so this row names an existing directory as the target.
        QTest::newRow("target is a folder") << "sub";
    }
    void saveFailureSaysSo()
    {
        QFETCH(QString, relative);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(QDir(dir.path()).mkdir("sub"));
        CCsvWriter csv;
        csv.addLine({"x"}, false);
        QString error;
        QVERIFY(!csv.save(dir.filePath(relative), &error));
        QVERIFY(!error.isEmpty());
        // A failed save must not remove or replace the folder that stands at the target's name.
        QVERIFY(QFileInfo(dir.filePath("sub")).isDir());
        // Hidden files are listed too, so a leftover temporary file with a dot name would also
        // fail this check.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // A full disk: the old export stays whole, nothing else is left, and the reason comes back.
    void saveOnFullDisk_data()
    {
        FullFs::addPointRows();
    }
    void saveOnFullDisk()
    {
        QFETCH(int, point);
        FULLFS_REQUIRE();
        QTemporaryDir dir;
        FullFs fs(dir.path());
        QVERIFY2(fs.ok(), qPrintable(fs.error()));
        const QByteArray old = "an older export\n";
        QVERIFY(fs.put("device.csv", old));
        QVERIFY(fs.failAt(FullFs::Point(point), 0));
        CCsvWriter csv;
        csv.addLine({"x", "y"}, true);
        QString error;
        QVERIFY(!csv.save(fs.path("device.csv"), &error));
        // The reason must be exactly the system's text for ENOSPC, passed through unchanged.
        QCOMPARE(error, qt_error_string(ENOSPC));
        QCOMPARE(fs.read("device.csv"), old);
        // Nothing but the old export remains after the failure.
        QCOMPARE(fs.files(), QStringList{"device.csv"});
    }
};

QTEST_GUILESS_MAIN(TestCsvWriter)
#include "tst_csvwriter.moc"
