// Shared layer-2 test rig: a veth pair whose client end ("zcli") stays in the test's own network
// namespace and whose other end goes to a fake device in a second namespace of its own.
//
// The test must already run in a private namespace (NETNS in zarn_add_qtest), as root. Then:
//     L2Rig rig;
//     QVERIFY2(rig.start(&error), qPrintable(error));   // the client sees exactly one adapter: zcli
//     rig.addDevice({"02:00:00:00:00:01", "10.0.0.1", "SN1", "M1", "sw1"});
//     rig.announce("02:00:00:00:00:01", 200);
//     ...
//     rig.stop();   // also done by the destructor; the device's namespace and the veth pair go with it
#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>

struct FakeDeviceSpec {
    QString mac;    // "02:00:00:00:00:01"
    QString ip;     // "10.0.0.1"
    QString serial; // one word each, may be empty
    QString model;
    QString name;
    QString deviceTime;
    QString dynamicFactor;
};

class L2Rig
{
public:
    L2Rig() = default;
    ~L2Rig();
    L2Rig(const L2Rig &) = delete;
    L2Rig &operator=(const L2Rig &) = delete;

    // Empty when this process can build the rig, else why not (for QSKIP).
    static QString cannotRunReason();
    // The client's adapter.
    static QString clientAdapter() { return QStringLiteral("zcli"); }
    // The hardware address of the client's adapter (6 bytes), as the kernel reports it.
    static QByteArray clientMac();

    // Builds the pair and starts the device; false with *error set on any failure.
    bool start(QString *error);
    // Ends the device; its namespace and with it both veth ends disappear.
    void stop();

    // Device control; each waits for the device's acknowledgement.
    bool addDevice(const FakeDeviceSpec &spec);
    // Announces at once and then every periodMs; 0 sends this one only and stops the announces.
    bool announce(const QString &mac, int periodMs);
    // How the device answers commands sent to mac: code, or silence with -1.
    bool setReply(const QString &mac, int code);
    // Marked mode: the device announces serial, model and name with kFakeMark (fakeswitch/fakemark.h)
    // at their end.
    bool setMarked(bool on);
    // Sends one frame exactly as given (padded to 60 bytes).
    bool sendRaw(const QByteArray &frame);

    // The next private frame the device received (commands of the client), or empty after timeoutMs.
    QByteArray waitFrame(int timeoutMs);
    // Every frame received and not yet taken.
    QList<QByteArray> takeFrames();

private:
    bool command(const QString &line, QString *error = nullptr);
    bool readLine(int timeoutMs, QByteArray *line);
    void absorb(const QByteArray &line, QByteArray *other);

    QProcess device;
    QList<QByteArray> frames;
};
