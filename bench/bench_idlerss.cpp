// The memory the client holds when it sits idle after start-up, with the web engine linked but no web
// view opened yet: the engine's processes must not start before a switch's web page is first shown.
// Goal: at most 80 MB resident. Prints the figure as its last line.
//
// Runs as root: it moves itself into a network namespace of its own, where the client's capture, alarm
// port and device search touch nothing of the machine's network. The client is laid out as installed,
// with zarn-capture beside it (without it the client ends its start-up).
// Usage: bench_idlerss [--short] [zarn [seconds]]; --short idles for no time after the start-up.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include "shortrun.h"

#include <sched.h>
#include <signal.h>

#include <cstdio>

namespace {

// VmRSS of pid in kB, or -1.
long residentKb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// The processes whose parent is pid and whose command names the web engine.
int engineChildren(qint64 pid)
{
    int count = 0;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        entry.toLongLong(&number);
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const int close = text.lastIndexOf(')');
        const QList<QByteArray> fields = text.mid(close + 2).split(' ');
        if (fields.size() > 1 && fields.at(1).toLongLong() == pid && text.contains("QtWebEngine"))
            ++count;
    }
    return count;
}

bool clientReady(const QString &logDir)
{
    for (const QString &name : QDir(logDir).entryList({QStringLiteral("*.log")}, QDir::Files)) {
        QFile f(logDir + QLatin1Char('/') + name);
        if (f.open(QIODevice::ReadOnly) && f.readAll().contains("TAMO Client mainwindow init."))
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    const bool shortRun = takeShortRun(argc, argv);
    QCoreApplication app(argc, argv);
    if (::unshare(CLONE_NEWNET) != 0) {
        std::printf("skipped: needs root (a network namespace of its own)\n");
        return 0;
    }
    const QString zarn = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(ZARN_BIN_DIR "/zarn");
    const int idleSeconds = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : shortRun ? 0 : 10;
    // The capture program of the same build: beside the client named, else the one built with this bench.
    QString capture = QFileInfo(zarn).path() + QStringLiteral("/zarn-capture");
    if (!QFileInfo::exists(capture))
        capture = QStringLiteral(ZARN_CAPTURE_PROGRAM);

    QTemporaryDir root;
    QTemporaryDir start;
    const QString program = root.path() + QStringLiteral("/1.0.0.1");
    QDir().mkpath(program);
    if (!QFile::copy(zarn, program + QStringLiteral("/zarn"))) {
        std::fprintf(stderr, "no client at %s\n", qPrintable(zarn));
        return 1;
    }
    QFile::setPermissions(program + QStringLiteral("/zarn"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The client starts the program only from a file no group or others may write.
    if (!QFile::copy(capture, program + QStringLiteral("/zarn-capture"))
        || !QFile::setPermissions(program + QStringLiteral("/zarn-capture"),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        std::fprintf(stderr, "no capture program at %s\n", qPrintable(capture));
        return 1;
    }
    QFile version(program + QStringLiteral("/version.ini"));
    if (version.open(QIODevice::WriteOnly))
        version.write("Client version: 1.0.0.1\nExterior version: V1.0.0.1\n");
    version.close();

    QProcess client;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    client.setProcessEnvironment(env);
    client.setWorkingDirectory(start.path());
    client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    client.setStandardOutputFile(QProcess::nullDevice());
    client.start(program + QStringLiteral("/zarn"), QStringList());
    if (!client.waitForStarted(30000)) {
        std::fprintf(stderr, "client did not start\n");
        return 1;
    }
    QElapsedTimer wait;
    wait.start();
    while (!clientReady(start.path() + QStringLiteral("/log")) && client.state() == QProcess::Running
           && wait.elapsed() < 120000)
        client.waitForFinished(200);
    if (client.state() != QProcess::Running) {
        std::fprintf(stderr, "client ended during start-up\n");
        return 1;
    }
    std::printf("client up after %lld ms; idle for %d s\n", static_cast<long long>(wait.elapsed()), idleSeconds);
    client.waitForFinished(idleSeconds * 1000);

    const qint64 pid = client.processId();
    const long kb = residentKb(pid);
    const int engines = engineChildren(pid);
    ::kill(pid_t(pid), SIGTERM);
    client.waitForFinished(60000);

    const double mb = kb / 1024.0;
    std::printf("web engine processes: %d\n", engines);
    std::printf("idle RSS %.1f MB (goal <= 80 MB)%s\n", mb, (kb > 0 && mb <= 80.0 && engines == 0) ? "" : " MISSED");
    return (kb > 0 && mb <= 80.0 && engines == 0) ? 0 : 2;
}
