// The program a restart starts (the launcher after an update, the client after a configuration import)
// begins only when the old client has shut down: the alarm port is free again and localconf.ini has
// stopped changing. Checked through the real client, which the driver plays.
#include "clientlog.h"
#include "update/packagefixture.h"
#include "update/updateserver.h"

#include <QtTest>

#include <sys/stat.h>

namespace {

QMap<QString, QString> readRecord(const QString &path)
{
    QMap<QString, QString> values;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return values;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const int eq = line.indexOf('=');
        if (eq > 0)
            values.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
    }
    return values;
}

bool writeFile(const QString &path, const QByteArray &bytes, bool executable = false)
{
    QFile file(path);
    if (!QDir().mkpath(QFileInfo(path).absolutePath()) || !file.open(QIODevice::WriteOnly)
        || file.write(bytes) != bytes.size())
        return false;
    file.close();
    return !executable || ::chmod(QFile::encodeName(path).constData(), 0755) == 0;
}

// A launcher that records, as it starts, whether port 8091 can be bound and whether localconf.ini
// still changes over the next second.
QByteArray recordingLauncher(const QString &record, const QString &localconf)
{
    return "#!/bin/sh\nexec python3 - '" + QFile::encodeName(record) + "' '" + QFile::encodeName(localconf)
        + "' <<'PY'\n"
          "import os, socket, sys, time\n"
          "s = socket.socket()\n"
          "try:\n"
          "    s.bind(('0.0.0.0', 8091))\n"
          "    free = 'yes'\n"
          "except OSError:\n"
          "    free = 'no'\n"
          "s.close()\n"
          "def state(p):\n"
          "    try:\n"
          "        st = os.stat(p)\n"
          "        return (st.st_size, st.st_mtime_ns, st.st_ino)\n"
          "    except FileNotFoundError:\n"
          "        return None\n"
          "before = state(sys.argv[2])\n"
          "time.sleep(1)\n"
          "after = state(sys.argv[2])\n"
          "with open(sys.argv[1] + '.tmp', 'w') as f:\n"
          "    f.write('port8091free=%s\\nlocalconfsteady=%s\\n' % (free, 'yes' if before == after else 'no'))\n"
          "os.rename(sys.argv[1] + '.tmp', sys.argv[1])\n"
          "PY\n";
}

// In the old client's log, the start of the new program comes after its own shutdown.
bool startedAfterShutdown(const QString &logDir, const QString &startedLine)
{
    const QStringList lines = logLines(logDir);
    const int stopped = mainLine(lines, "info", "capture and device manager stopped");
    int started = -1;
    for (int i = 0; i < lines.size() && started < 0; ++i)
        if (lines.at(i).endsWith(startedLine))
            started = i;
    return stopped >= 0 && started > stopped;
}

} // namespace

class TestRestartOrder : public QObject
{
    Q_OBJECT
    QString m_driver;

private Q_SLOTS:
    void initTestCase()
    {
        m_driver = qEnvironmentVariable("ZARN_DRIVER");
        QVERIFY2(QFileInfo::exists(m_driver), "ZARN_DRIVER names no program");
        if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
            QSKIP("the recording launcher needs python3");
    }

    // The updater's restart: the new launcher runs once the client that installed it is gone.
    void updateStartsLauncherAfterShutdown()
    {
        QTemporaryDir root, start, served;
        const QString record = start.path() + "/record";
        SigningKey key;
        QVERIFY(writeFile(root.path() + "/lang.ini", "[General]\nLANGUAGE=zh-cn\nPDT_TYPE=NonBrand\nUPDATE_PUBKEY="
                                                         + key.publicBase64().toUtf8() + "\n"));
        QVERIFY(writeFile(root.path() + "/version.ini", "Client version: 1.0.0.3\n"));
        QVERIFY(writeFile(root.path() + "/launcher", "#!/bin/sh\n", true));
        QVERIFY(writeFile(root.path() + "/1.0.0.3/version.ini", "Client version: 1.0.0.3\nExterior version: V1.0.0.3\n"));
        QVERIFY(QFile::copy(m_driver, root.path() + "/1.0.0.3/zarn"));
        QVERIFY(QFile::copy(qEnvironmentVariable("ZARN_BIN_DIR") + "/zarn-capture", root.path() + "/1.0.0.3/zarn-capture"));

        const QString zip = served.path() + "/p.zip";
        QVERIFY(writeZip(zip, packageEntries("zarn-1.0.0.4", "1.0.0.4",
                                             {{"zarn-1.0.0.4/launcher",
                                               recordingLauncher(record, root.path() + "/localconf.ini"),
                                               S_IFREG | 0755}})));
        QFile zipFile(zip);
        QVERIFY(zipFile.open(QIODevice::ReadOnly));
        const QByteArray package = zipFile.readAll();
        UpdateServer server([&package](const UpdateServer::Request &) {
            UpdateServer::Response response;
            response.body = package;
            return response;
        });

        const QMap<QString, QString> drive{{"ZARN_DRIVE", "update"},
                                           {"ZARN_DRIVE_URL", server.url("/pkg/zarn-1.0.0.4.zip")},
                                           {"ZARN_DRIVE_SHA", SigningKey::sha256Hex(package)},
                                           {"ZARN_DRIVE_SIG", key.signDigestOf(package)}};
        restartAfterShutdown(root.path() + "/1.0.0.3/zarn", start.path(), drive, record,
                             "Process started successfully: " + root.path() + "/launcher");
    }

    // The import's restart: the client starts again only once this one has shut down, and runs: the old
    // one, still there at its exit, no longer holds the lock of their client files.
    void importStartsClientAfterShutdown()
    {
        Install inst;
        QVERIFY(inst.make(m_driver));
        const QString record = inst.start.path() + "/record";
        restartAfterShutdown(inst.program + "/zarn", inst.start.path(),
                             {{"ZARN_DRIVE", "import"}, {"ZARN_DRIVE_RECORD", record}}, record,
                             "client started again after a configuration import: " + inst.program + "/zarn");
        QCOMPARE(readRecord(record).value("holdslock"), QStringLiteral("yes"));
    }

    // A shutdown that gives up on a stuck task ends the process with the capture and the manager
    // still running: the restart asked for is dropped, and the log says so.
    void restartDroppedWhenATaskIsStuck()
    {
        Install inst;
        QVERIFY(inst.make(m_driver));
        const QString record = inst.start.path() + "/record";
        QProcess client;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ZARN_DRIVE", "stuckimport");
        env.insert("ZARN_DRIVE_RECORD", record);
        client.setProcessEnvironment(env);
        client.setWorkingDirectory(inst.start.path());
        client.setProcessChannelMode(QProcess::ForwardedChannels);
        client.start(inst.program + "/zarn", QStringList());
        QVERIFY(client.waitForStarted(30000));
        QVERIFY2(client.waitForFinished(120000), "the client did not end after asking for its restart");
        QCOMPARE(client.exitCode(), 0);
        QVERIFY(QFileInfo::exists(record + ".asked"));
        const QStringList lines = logLines(inst.logDir());
        QVERIFY(mainLine(lines, "error", "the client ends with pool tasks still running") >= 0);
        QVERIFY(lines.filter("client starts again after a configuration import once it has shut down: ").size() == 1);
        QVERIFY2(lines.filter("restart dropped, the client ends with pool tasks still running, not started: "
                              + inst.program + "/zarn").size() == 1,
                 qPrintable(lines.join('\n')));
        QVERIFY(lines.filter("client started again after a configuration import").isEmpty());
        // A restarted client would have recorded within a second or two of its start.
        QTest::qWait(4000);
        QVERIFY(!QFileInfo::exists(record));
    }

private:
    // Runs the client until it has asked for its restart and ended, then checks what the started
    // program recorded in `record` and that the old client's log has the start after its shutdown.
    void restartAfterShutdown(const QString &program, const QString &startFolder, const QMap<QString, QString> &drive,
                              const QString &record, const QString &startedLine)
    {
        QProcess client;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (auto it = drive.cbegin(); it != drive.cend(); ++it)
            env.insert(it.key(), it.value());
        client.setProcessEnvironment(env);
        client.setWorkingDirectory(startFolder);
        client.setProcessChannelMode(QProcess::ForwardedChannels);
        client.start(program, QStringList());
        QVERIFY(client.waitForStarted(30000));
        QVERIFY2(client.waitForFinished(120000), "the client did not end after asking for its restart");
        QCOMPARE(client.exitCode(), 0);

        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(record), 30000);
        const QMap<QString, QString> seen = readRecord(record);
        QCOMPARE(seen.value("port8091free"), QStringLiteral("yes"));
        QCOMPARE(seen.value("localconfsteady"), QStringLiteral("yes"));
        QVERIFY(startedAfterShutdown(startFolder + "/log", startedLine));
    }
};

QTEST_GUILESS_MAIN(TestRestartOrder)
#include "tst_restartorder.moc"
