// Whole-file writes: modes, streaming and one-shot forms, the settings form, and failures on a
// full file system that leave the old file whole and no temporary file behind.
#include "core/filewrite.h"
#include "core/settingswrite.h"

#include "support/fullfs.h"

#include <QPainter>
#include <QPdfWriter>
#include <QtTest>

#include <sys/stat.h>

namespace {

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

mode_t modeOf(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 07777;
}

QStringList filesIn(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// Sets the umask for one scope.
struct Umask {
    mode_t old;
    explicit Umask(mode_t m) : old(::umask(m)) {}
    ~Umask() { ::umask(old); }
};

const QByteArray kOld = "old content, whole\n";

} // namespace

class TestFileWrite : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The replaced file's mode, else 0666 minus the umask; OwnerOnly always 0600.
    void modes_data()
    {
        QTest::addColumn<int>("oldMode"); // -1: no old file
        QTest::addColumn<int>("umask");
        QTest::addColumn<bool>("ownerOnly");
        QTest::addColumn<int>("want");
        QTest::newRow("new, umask 022") << -1 << 022 << false << 0644;
        QTest::newRow("new, umask 027") << -1 << 027 << false << 0640;
        QTest::newRow("new, umask 0") << -1 << 0 << false << 0666;
        QTest::newRow("old 0640 kept") << 0640 << 022 << false << 0640;
        QTest::newRow("old 0604 kept, umask ignored") << 0604 << 077 << false << 0604;
        QTest::newRow("old 0755 kept") << 0755 << 022 << false << 0755;
        QTest::newRow("owner only, new") << -1 << 0 << true << 0600;
        QTest::newRow("owner only over 0644") << 0644 << 022 << true << 0600;
    }
    void modes()
    {
        QFETCH(int, oldMode);
        QFETCH(int, umask);
        QFETCH(bool, ownerOnly);
        QFETCH(int, want);
        const CFileWrite::Access access = ownerOnly ? CFileWrite::OwnerOnly : CFileWrite::KeepMode;
        for (int form = 0; form < 3; ++form) {
            QTemporaryDir tmp;
            const QString path = tmp.path() + "/out.bin";
            if (oldMode >= 0) {
                QVERIFY(CFileWrite::writeFile(path, kOld));
                QVERIFY(::chmod(QFile::encodeName(path).constData(), mode_t(oldMode)) == 0);
            }
            Umask mask{mode_t(umask)};
            QString error;
            if (form == 0) {
                QVERIFY2(CFileWrite::writeFile(path, "new\n", &error, access), qPrintable(error));
            } else if (form == 1) {
                CFileWrite out(path, access);
                QVERIFY(out.open());
                QCOMPARE(out.write("new\n"), qint64(4));
                QVERIFY2(out.commit(), qPrintable(out.errorString()));
            } else {
                CSettingsWrite write(path, access);
                QVERIFY(write.begin());
                QSettings next(write.tempPath(), QSettings::IniFormat);
                next.setValue("k", "v");
                QVERIFY2(write.commit(next), qPrintable(write.errorString()));
            }
            QCOMPARE(int(modeOf(path)), want);
            QCOMPARE(filesIn(tmp.path()), QStringList{"out.bin"});
        }
    }

    void streamingWritesAndAborts()
    {
        QTemporaryDir tmp;
        const QString path = tmp.path() + "/stream.txt";
        QVERIFY(CFileWrite::writeFile(path, kOld));

        // Many small writes and a large one, through a text stream.
        QByteArray want;
        {
            CFileWrite out(path);
            QVERIFY(out.open());
            QVERIFY(!out.tempPath().isEmpty());
            QCOMPARE(QFileInfo(out.tempPath()).absolutePath(), QFileInfo(path).absolutePath());
            QTextStream s(&out);
            for (int i = 0; i < 20000; ++i) {
                s << "line " << i << '\n';
                want += "line " + QByteArray::number(i) + '\n';
            }
            s.flush();
            const QByteArray big(200 * 1024, 'b');
            QCOMPARE(out.write(big), qint64(big.size()));
            want += big;
            QCOMPARE(readFile(path), kOld); // nothing replaced before the commit
            QVERIFY(out.commit());
            QVERIFY(out.tempPath().isEmpty());
            QVERIFY(!out.isOpen());
        }
        QCOMPARE(readFile(path), want);

        // Abandoned three ways: the old file stays and nothing else is left.
        for (int way = 0; way < 3; ++way) {
            {
                CFileWrite out(path);
                QVERIFY(out.open());
                out.write("half");
                if (way == 0)
                    out.abort();
                else if (way == 1)
                    out.close();
            }
            QCOMPARE(readFile(path), want);
            QCOMPARE(filesIn(tmp.path()), QStringList{"stream.txt"});
        }
    }

    // A PDF drawn straight onto the streaming form: the painter's end does not close the device, so
    // the commit still decides.
    void pdfWriterDrawsOnIt()
    {
        QTemporaryDir tmp;
        const QString path = tmp.path() + "/out.pdf";
        QVERIFY(CFileWrite::writeFile(path, kOld));
        for (bool commit : {false, true}) {
            CFileWrite out(path);
            QVERIFY(out.open());
            {
                QPdfWriter pdf(&out);
                pdf.setPageSize(QPageSize(QPageSize::A4));
                QPainter painter(&pdf);
                QVERIFY(painter.isActive());
                painter.drawRect(100, 100, 2000, 1000);
                painter.drawText(200, 600, QStringLiteral("topology"));
                QVERIFY(pdf.newPage());
                painter.drawEllipse(300, 300, 900, 900);
                QVERIFY(painter.end());
            }
            QVERIFY(out.isOpen());
            if (commit)
                QVERIFY2(out.commit(), qPrintable(out.errorString()));
            else
                out.abort();
        }
        const QByteArray pdf = readFile(path);
        QVERIFY(pdf.startsWith("%PDF-"));
        QVERIFY(pdf.trimmed().endsWith("%%EOF"));
        QCOMPARE(filesIn(tmp.path()), QStringList{"out.pdf"});
    }

    // A link to a file stays a link; the file it names is replaced.
    void symlinkTargetReplaced()
    {
        QTemporaryDir tmp;
        QVERIFY(CFileWrite::writeFile(tmp.path() + "/real.ini", kOld));
        QVERIFY(QFile::link(tmp.path() + "/real.ini", tmp.path() + "/link.ini"));
        QVERIFY(CFileWrite::writeFile(tmp.path() + "/link.ini", "new\n"));
        QVERIFY(QFileInfo(tmp.path() + "/link.ini").isSymLink());
        QCOMPARE(readFile(tmp.path() + "/real.ini"), QByteArray("new\n"));
    }

    // The rename itself refused (a folder in the target's place): the temporary file goes.
    void renameRefused()
    {
        QTemporaryDir tmp;
        QVERIFY(QDir(tmp.path()).mkpath("target/inside"));
        QString error;
        QVERIFY(!CFileWrite::writeFile(tmp.path() + "/target", "data", &error));
        QCOMPARE(error, qt_error_string(EISDIR));
        QCOMPARE(filesIn(tmp.path()), QStringList());
        QVERIFY(QFileInfo(tmp.path() + "/target/inside").isDir());

        // A folder that does not exist: refused at create.
        CFileWrite out(tmp.path() + "/missing/file");
        QVERIFY(!out.open());
        QCOMPARE(out.errorString(), qt_error_string(ENOENT));
        QVERIFY(!out.commit());
        QCOMPARE(out.errorString(), qt_error_string(ENOENT));
    }

    // After the commit the settings object still reads what it wrote, also once the update its
    // changes posted has come round (it would re-read its vanished temporary file).
    void settingsKeepTheirValues()
    {
        QTemporaryDir tmp;
        const QString path = tmp.path() + "/s.ini";
        CSettingsWrite write(path);
        QVERIFY(write.begin());
        QSettings next(write.tempPath(), QSettings::IniFormat);
        next.setValue("group/k", "v");
        next.setValue("top", 7);
        QVERIFY(write.commit(next));
        QCoreApplication::processEvents();
        QCOMPARE(next.value("group/k").toString(), QStringLiteral("v"));
        QCOMPARE(next.value("top").toInt(), 7);
        QCOMPARE(filesIn(tmp.path()), QStringList{"s.ini"});
        QSettings back(path, QSettings::IniFormat);
        QCOMPARE(back.value("group/k").toString(), QStringLiteral("v"));
    }

    // The file system runs out: at create (no inode), mid-write (more than fits, written as it
    // goes) and at the commit (small data held until the final flush).
    void fullFileSystem_data()
    {
        QTest::addColumn<int>("form"); // 0 one call, 1 streaming, 2 settings
        QTest::addColumn<int>("point");
        QTest::addColumn<int>("size");
        const int big = 512 * 1024;
        const int small = 8 * 1024;
        for (int form = 0; form < 3; ++form) {
            const char *name = form == 0 ? "one call" : form == 1 ? "streaming" : "settings";
            QTest::addRow("%s, at create", name) << form << int(FullFs::Create) << small;
            QTest::addRow("%s, mid-write", name) << form << int(FullFs::Write) << big;
            QTest::addRow("%s, at commit", name) << form << int(FullFs::Write) << small;
        }
    }
    void fullFileSystem()
    {
        QFETCH(int, form);
        QFETCH(int, point);
        QFETCH(int, size);
        FULLFS_REQUIRE();
        QTemporaryDir tmp;
        FullFs fs(tmp.path());
        QVERIFY2(fs.ok(), qPrintable(fs.error()));
        QVERIFY(fs.put("target", kOld, 0640));
        QVERIFY(fs.failAt(FullFs::Point(point)));

        const QString path = fs.path("target");
        const QByteArray data(size, 'n');
        QString error;
        bool ok = true;
        if (form == 0) {
            ok = CFileWrite::writeFile(path, data, &error);
        } else if (form == 1) {
            CFileWrite out(path);
            bool opened = out.open();
            bool wrote = true;
            for (int at = 0; opened && at < size; at += 1000)
                wrote = out.write(data.mid(at, 1000)) >= 0 && wrote;
            ok = out.commit();
            error = out.errorString();
            if (point == FullFs::Create)
                QVERIFY(!opened);
            else if (size > 64 * 1024)
                QVERIFY(!wrote); // told at the write, not only at the end
        } else {
            CSettingsWrite write(path);
            if (write.begin()) {
                QSettings next(write.tempPath(), QSettings::IniFormat);
                for (int i = 0; i < size / 64; ++i)
                    next.setValue(QStringLiteral("key%1").arg(i), QString(50, 'v'));
                ok = write.commit(next);
            } else {
                ok = false;
                QCOMPARE(point, int(FullFs::Create));
            }
            error = write.errorString();
        }
        QVERIFY(!ok);
        if (form != 2 || point == FullFs::Create)
            QCOMPARE(error, qt_error_string(ENOSPC));
        else
            QVERIFY(!error.isEmpty());
        QCOMPARE(fs.read("target"), kOld);
        QCOMPARE(int(modeOf(path)), 0640);
        QCOMPARE(fs.files(), QStringList{"target"});

        // With room again the same write succeeds.
        QVERIFY(fs.release());
        QVERIFY(CFileWrite::writeFile(path, data, &error));
        QCOMPARE(fs.read("target"), data);
        QCOMPARE(fs.files(), QStringList{"target"});
    }
};

QTEST_MAIN(TestFileWrite)
#include "tst_filewrite.moc"
