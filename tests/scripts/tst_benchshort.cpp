// scripts/bench-short, run over stand-in benchmarks: it passes a benchmark that ends with its last line
// or says why it was skipped, and fails one that ends without it or was not built, naming it.
#include <QtTest>

class TestBenchShort : public QObject
{
    Q_OBJECT

    // Every benchmark of bench/CMakeLists.txt as a stand-in that says it was skipped.
    static bool standIns(const QString &dir)
    {
        // The source tree comes from ZARN_SOURCE_DIR; if the list cannot be opened, the set-up
        // fails.
        QFile list(qEnvironmentVariable("ZARN_SOURCE_DIR") + "/bench/CMakeLists.txt");
        if (!list.open(QIODevice::ReadOnly))
            return false;
        // Each line that begins with add_executable(, followed by a name and a space, names one
        // benchmark; the first capture is that name.
        const QRegularExpression target("^\\s*add_executable\\((\\w+) ", QRegularExpression::MultilineOption);
        int made = 0;
        for (auto it = target.globalMatch(QString::fromUtf8(list.readAll())); it.hasNext(); ++made) {
            if (!writeStandIn(dir + "/" + it.next().captured(1), "echo 'skipped: a stand-in'"))
                return false;
        }
        return made > 0;
    }

    static bool writeStandIn(const QString &path, const QByteArray &body)
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        f.write("#!/bin/sh\n[ \"$1\" = --short ] || exit 9\n" + body + "\n");
        f.close();
        return f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

private Q_SLOTS:
    void lastLineDecides_data()
    {
        QTest::addColumn<QByteArray>("announceBench"); // its body; empty: not built
        QTest::addColumn<bool>("passes");
        QTest::newRow("its last line, whatever the status")
            << QByteArray("echo '  1000 devices: 5 announces/s'; echo 'announces/s: 512345'; exit 2") << true;
        QTest::newRow("skipped, saying why") << QByteArray("echo 'skipped: needs root'") << true;
        QTest::newRow("ends after its figures, before its last line")
            << QByteArray("echo '  1000 devices: 5 announces/s'; echo 'Segmentation fault' >&2; exit 139") << false;
        // The last line is present here but not last, so the run fails. The first row passes with
        // exit 2 and the third fails with 139, so the verdict follows how the output ends.
        QTest::newRow("its last line followed by another") << QByteArray("echo 'announces/s: 1'; echo 'done'") << false;
        QTest::newRow("not built") << QByteArray() << false;
    }
    void lastLineDecides()
    {
        QFETCH(QByteArray, announceBench);
        QFETCH(bool, passes);
        QTemporaryDir dir;
        QVERIFY(standIns(dir.path()));
        if (announceBench.isEmpty())
            QVERIFY(QFile::remove(dir.path() + "/announce_bench"));
        else
            QVERIFY(writeStandIn(dir.path() + "/announce_bench", announceBench));

        QProcess run;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("BENCH_DIR", dir.path());
        run.setProcessEnvironment(env);
        // Merged channels put standard error into the same text, so the crash row's message and
        // every verdict line are searched together.
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.start(qEnvironmentVariable("ZARN_SOURCE_DIR") + "/scripts/bench-short", QStringList());
        QVERIFY(run.waitForFinished(60000));
        const QString out = QString::fromUtf8(run.readAll());
        QCOMPARE(run.exitStatus(), QProcess::NormalExit);
        // Exit code 0 must match passes, and the output is shown when it does not.
        QVERIFY2((run.exitCode() == 0) == passes, qPrintable(out));
        QVERIFY2(out.contains(passes ? "bench-short: announce_bench ok" : "bench-short: announce_bench FAILED"),
                 qPrintable(out));
        // The others ran all the same.
        QVERIFY2(out.contains("bench-short: bench_capture ok"), qPrintable(out));
    }
};

QTEST_GUILESS_MAIN(TestBenchShort)
#include "tst_benchshort.moc"
