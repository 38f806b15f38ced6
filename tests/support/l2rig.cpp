// The layer-2 test rig: veth pair, the device's namespace and the fake device process.
#include "l2rig.h"

#include <QDeadlineTimer>
#include <QFileInfo>

#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace {

// Runs ip with a 10 s limit; a timeout, a crash or a nonzero exit code is a failure, and then
// *error, when given, gets the command line and ip's standard error.
bool runIp(const QStringList &args, QString *error)
{
    QProcess p;
    p.start(QStringLiteral("ip"), args);
    if (!p.waitForFinished(10000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        if (error)
            *error = QStringLiteral("ip %1: %2").arg(args.join(' '), QString::fromLocal8Bit(p.readAllStandardError()));
        return false;
    }
    return true;
}

// Waits until the client end of an earlier rig has gone with its device's namespace.
void waitForOldPairGone()
{
    QDeadlineTimer deadline(10000);
    // Deleting one veth end removes the pair, so a successful delete ends the wait; otherwise it
    // retries every 50 ms until zcli is gone or 10 s have passed.
    while (!deadline.hasExpired() && runIp({"link", "show", "zcli"}, nullptr)) {
        if (runIp({"link", "del", "zcli"}, nullptr))
            break;
        usleep(50 * 1000);
    }
}

// Empty fields become "-" so each one stays a single word in the space-separated device command.
QString text(const QString &t)
{
    return t.isEmpty() ? QStringLiteral("-") : t;
}

} // namespace

L2Rig::~L2Rig()
{
    stop();
}

QString L2Rig::cannotRunReason()
{
    if (geteuid() != 0)
        return QStringLiteral("the layer-2 rig needs root (network namespaces and a veth pair)");
    if (!QFileInfo(QStringLiteral(ZARN_FAKEDEVICE_PATH)).isExecutable())
        return QStringLiteral("fake device program missing: " ZARN_FAKEDEVICE_PATH);
    return QString();
}

// Asks the kernel for zcli's hardware address and keeps the first 6 bytes; empty when the socket
// or the ioctl fails.
QByteArray L2Rig::clientMac()
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return QByteArray();
    struct ifreq req;
    std::memset(&req, 0, sizeof req);
    std::strncpy(req.ifr_name, "zcli", IFNAMSIZ - 1);
    const bool ok = ioctl(fd, SIOCGIFHWADDR, &req) == 0;
    close(fd);
    return ok ? QByteArray(req.ifr_hwaddr.sa_data, 6) : QByteArray();
}

bool L2Rig::start(QString *error)
{
    const QString why = cannotRunReason();
    if (!why.isEmpty()) {
        *error = why;
        return false;
    }
    // Ends any earlier device and waits out an old pair, as "link add" fails while a zcli still
    // exists.
    stop();
    waitForOldPairGone();
    if (!runIp({"link", "add", "zcli", "type", "veth", "peer", "name", "zdev"}, error))
        return false;

    // unshare execs the shell in its own process: its pid names the device's namespace.
    const QString script = QStringLiteral(
        "echo ns-ready\n"
        "while ! ip link show zdev >/dev/null 2>&1; do sleep 0.05; done\n"
        "ip link set lo up && ip link set zdev up && exec \"$0\" zdev\n");
    device.setProgram(QStringLiteral("unshare"));
    // The fake device path is sh's $0, so after the set-up the script execs it with "zdev" as its
    // argument.
    device.setArguments({"--net", "sh", "-c", script, QStringLiteral(ZARN_FAKEDEVICE_PATH)});
    device.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    device.start();
    if (!device.waitForStarted(10000)) {
        *error = QStringLiteral("cannot start the fake device: ") + device.errorString();
        return false;
    }
    QByteArray line;
    // "ns-ready" comes only from inside the new namespace; zdev can be moved there only after
    // that, and the script loops until zdev shows up.
    if (!readLine(10000, &line) || line != "ns-ready") {
        *error = QStringLiteral("the device's namespace did not come up: ") + QString::fromLatin1(line);
        stop();
        return false;
    }
    // The process id of the unshared shell names the target namespace; zcli is brought up in the
    // test's own namespace.
    if (!runIp({"link", "set", "zdev", "netns", QString::number(device.processId())}, error)
        || !runIp({"link", "set", "zcli", "up"}, error)) {
        stop();
        return false;
    }
    // The device program announces "ready" once it runs on zdev.
    if (!readLine(10000, &line) || line != "ready") {
        *error = QStringLiteral("the fake device did not start: ") + QString::fromLatin1(line);
        stop();
        return false;
    }
    return true;
}

// Asks the device to quit and closes its input; after 5 s without an exit it is killed. Queued
// frames are dropped either way.
void L2Rig::stop()
{
    if (device.state() != QProcess::NotRunning) {
        device.write("quit\n");
        device.closeWriteChannel();
        if (!device.waitForFinished(5000)) {
            device.kill();
            device.waitForFinished(5000);
        }
    }
    frames.clear();
}

// Waits for a whole line until the deadline; each wait lasts at least 1 ms, so a timeout of 0
// still gives data in flight a brief chance. False when the process has ended or time is up; the
// line comes back trimmed.
bool L2Rig::readLine(int timeoutMs, QByteArray *line)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!device.canReadLine()) {
        if (device.state() == QProcess::NotRunning || deadline.hasExpired())
            return false;
        device.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
    }
    *line = device.readLine().trimmed();
    return true;
}

// Lines "rx <hex>" are received frames and go to the queue; every other line is handed back as an
// answer, or dropped when other is null.
void L2Rig::absorb(const QByteArray &line, QByteArray *other)
{
    if (line.startsWith("rx "))
        frames.append(QByteArray::fromHex(line.mid(3)));
    else if (other)
        *other = line;
}

// Frames that arrive before the answer are queued, not taken as the answer; "ok" means success,
// any other line is the device's error, and no line within 10 s is a failure.
bool L2Rig::command(const QString &line, QString *error)
{
    device.write(line.toUtf8() + '\n');
    QDeadlineTimer deadline(10000);
    QByteArray l;
    while (readLine(int(qMax<qint64>(1, deadline.remainingTime())), &l)) {
        QByteArray answer;
        absorb(l, &answer);
        if (answer.isEmpty())
            continue;
        if (answer == "ok")
            return true;
        if (error)
            *error = QString::fromLatin1(answer);
        qWarning("fake device: %s -> %s", qPrintable(line), answer.constData());
        return false;
    }
    qWarning("fake device: no answer to %s", qPrintable(line));
    return false;
}

bool L2Rig::addDevice(const FakeDeviceSpec &s)
{
    // A spec with only mac and ip gives "device <mac> <ip> - - - - -".
    return command(QStringLiteral("device %1 %2 %3 %4 %5 %6 %7")
                       .arg(s.mac, s.ip, text(s.serial), text(s.model), text(s.name), text(s.deviceTime),
                            text(s.dynamicFactor)));
}

bool L2Rig::announce(const QString &mac, int periodMs)
{
    return command(QStringLiteral("announce %1 %2").arg(mac).arg(periodMs));
}

bool L2Rig::setReply(const QString &mac, int code)
{
    // Any negative code is sent as "none", which means silence.
    return command(QStringLiteral("reply %1 %2").arg(mac, code < 0 ? QStringLiteral("none") : QString::number(code)));
}

bool L2Rig::setMarked(bool on)
{
    return command(on ? QStringLiteral("marked on") : QStringLiteral("marked off"));
}

bool L2Rig::sendRaw(const QByteArray &frame)
{
    // The frame is sent hex-encoded so it fits on one text line.
    return command(QStringLiteral("raw ") + QString::fromLatin1(frame.toHex()));
}

// Lines other than frames are read and discarded while it waits.
QByteArray L2Rig::waitFrame(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (frames.isEmpty()) {
        QByteArray l;
        if (!readLine(int(qMax<qint64>(1, deadline.remainingTime())), &l))
            return QByteArray();
        absorb(l, nullptr);
    }
    return frames.takeFirst();
}

// Takes in only lines that are already there or come within readLine's minimum wait, then hands
// over the whole queue and leaves it empty.
QList<QByteArray> L2Rig::takeFrames()
{
    while (device.canReadLine() || device.waitForReadyRead(0)) {
        QByteArray l;
        if (!readLine(0, &l))
            break;
        absorb(l, nullptr);
    }
    QList<QByteArray> out;
    out.swap(frames);
    return out;
}
