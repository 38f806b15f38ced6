// Tests of the launcher's Linux layer against the real system: file capabilities, process start,
// library loading, and the built launcher on a temporary installation root.
#include "installroot.h"
#include "launcher/linuxlauncherplatform.h"

#include <QProcess>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Lays each value out as four bytes, lowest byte first, and joins them, so a row can spell an
// attribute word by word. For example, kNetRaw (0x2000) becomes the bytes 00 20 00 00, and five
// values give 20 bytes.
std::string words(std::initializer_list<quint32> values)
{
    std::string bytes;
    for (quint32 value : values) {
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(char((value >> shift) & 0xFF));
    }
    return bytes;
}

// Single bits of a 32-bit capability word, 12 and 13. kBoth holds both of them, 0x3000.
constexpr quint32 kNetAdmin = 1u << 12;
constexpr quint32 kNetRaw = 1u << 13;
constexpr quint32 kBoth = kNetAdmin | kNetRaw;  // what an older install gave

// True when the file system holding path is mounted nosuid, and also when statvfs fails. A path
// that cannot be examined therefore makes the callers skip, rather than fail on capabilities the
// kernel would ignore.
bool onNosuidMount(const QString& path)
{
    struct statvfs fileSystem;
    return statvfs(path.toLocal8Bit().constData(), &fileSystem) != 0 || (fileSystem.f_flag & ST_NOSUID);
}

// What getcap reports for the file: its capabilities as text, empty for none.
QString capabilitiesOf(const QString& file)
{
    // Waits up to 60 seconds. On a timeout the returned marker is not empty, so a check that
    // expects no capabilities fails rather than passing.
    QProcess getcap;
    getcap.start("getcap", {file});
    if (!getcap.waitForFinished(60000))
        return "<getcap failed>";
    const QString output = QString::fromLocal8Bit(getcap.readAllStandardOutput()).trimmed();
    // getcap prints the file name, a blank, then the capabilities, as in "/tmp/x/zarn-capture
    // cap_net_raw=ep". section(' ', 1) keeps the field after the first blank, "cap_net_raw=ep". A
    // file with none prints nothing and gives an empty string.
    return output.isEmpty() ? QString() : output.section(' ', 1);
}

bool changeOwner(const QString& path, uid_t uid, gid_t gid)
{
    // lchown acts on a symbolic link itself, so the helper never reaches through a link to the
    // file it names. True on success.
    return lchown(path.toLocal8Bit().constData(), uid, gid) == 0;
}

// The uid, and where used as one the gid, that the tests give the operator. The skip messages name
// it as the user nobody.
constexpr uid_t kNobody = 65534;

// A group of the system the test's other accounts are in none of.
const struct group* someGroup()
{
    // Takes the first of the three names that exists, or nullptr when none does; once one is found
    // the ternary skips the later lookups. The entry lives in getgrnam's own storage, which a
    // later group lookup may overwrite.
    const struct group* entry = nullptr;
    for (const char* candidate : {"staff", "users", "adm"})
        entry = entry ? entry : getgrnam(candidate);
    return entry;
}

// The lines of an xmessage text that break its rules: longer than 72 characters, or holding a byte that is not
// printable ASCII. Empty when it keeps them.
QStringList badXmessageLines(const std::string& text)
{
    // Splits on '\n' alone. A trailing newline yields one last empty line, which passes.
    QStringList bad;
    for (const QByteArray& line : QByteArray::fromStdString(text).split('\n')) {
        bool printable = true;
        for (const char c : line)
            printable = printable && c >= 0x20 && c < 0x7f;
        // size() counts bytes, so any line past 72 bytes is reported, even one of printable
        // characters only.
        if (line.size() > 72 || !printable)
            bad << QString::fromLatin1(line);
    }
    return bad;
}

// Version 1.0.0.1 in root with zarn and zarn-capture, the folders and both programs 0755: traversable, so that
// other users can try the programs.
bool addTraversableVersion(const InstallRoot& root, QString* folder, QString* client, QString* capture)
{
    *folder = root.path() + "/1.0.0.1";
    *client = root.addClient("1.0.0.1");
    *capture = root.capturePath("1.0.0.1");
    // Sets 0755 on the installation root, the version folder and both programs, in that order. The
    // first chmod that fails returns false and leaves the later paths at whatever mode addClient
    // gave them.
    for (const QString& path : {root.path(), *folder, *client, *capture})
        if (chmod(path.toLocal8Bit().constData(), 0755) != 0)
            return false;
    return true;
}

// Runs setcap with the capability text first and the file second, as in "cap_net_raw+ep" then the
// path.
bool setCapabilities(const QString& file, const QString& capabilities)
{
    QProcess setcap;
    setcap.start("setcap", {capabilities, file});
    // True only when setcap ends within 60 seconds, normally, with exit code 0.
    return setcap.waitForFinished(60000) && setcap.exitStatus() == QProcess::NormalExit && setcap.exitCode() == 0;
}

} // namespace

// Each test function reads its rows from the _data slot of the same name. Most of them skip unless
// the process is root, and those that set capabilities also skip when the temporary folder is on a
// nosuid mount.
class TestLinuxLauncherPlatform : public QObject
{
    Q_OBJECT

private slots:
    void grantsCapture_data();
    void grantsCapture();
    void fileCapabilities_data();
    void fileCapabilities();
    void prepareClient_data();
    void prepareClient();
    void prepareClientWithGroup_data();
    void prepareClientWithGroup();
    void checkedFileRuns_data();
    void checkedFileRuns();
    void removeClientCapabilities_data();
    void removeClientCapabilities();
    void userAccount();
    void startDetached();
    void runAndWait_data();
    void runAndWait();
    void loadLibrary();
    void ownPath();
    void installedLauncher_data();
    void installedLauncher();
    void rootLauncherWithGroup_data();
    void rootLauncherWithGroup();
    void onlyGroupMayRun();
    void messageBoxArguments_data();
    void messageBoxArguments();
    void xmessageScreenshot();
};

void TestLinuxLauncherPlatform::grantsCapture_data()
{
    // The attribute bytes handed to both parsers, grantsCapture and grantsOnlyCapture.
    QTest::addColumn<QByteArray>("xattr");
    QTest::addColumn<bool>("expected");      // grants CAP_NET_RAW, permitted and effective
    QTest::addColumn<bool>("expectedOnly");  // and nothing else

    // Builds the QByteArray from data and size, so the zero bytes inside the words survive; the
    // const char* constructor would stop at the first of them.
    auto row = [](const char* name, const std::string& bytes, bool expected, bool only) {
        QTest::newRow(name) << QByteArray(bytes.data(), int(bytes.size())) << expected << only;
    };
    // The first word of each row is the header its name describes and is used as written. The
    // later rows vary one thing at a time: more bits in the permitted word, bits in the
    // inheritable word, or raw only in the upper word.
    row("revision 2, raw, effective", words({0x02000001, kNetRaw, 0, 0, 0}), true, true);
    row("revision 2, raw and admin", words({0x02000001, kBoth, 0, 0, 0}), true, false);
    row("revision 2, every capability", words({0x02000001, 0xFFFFFFFF, 0, 0xFF, 0}), true, false);
    row("raw and a capability of the upper word", words({0x02000001, kNetRaw, 0, 0x80, 0}), true, false);
    row("raw, also inheritable", words({0x02000001, kNetRaw, kNetRaw, 0, 0}), true, false);
    row("raw, inheritable in the upper word", words({0x02000001, kNetRaw, 0, 0, 0x1}), true, false);
    row("revision 2 without the effective flag", words({0x02000000, kNetRaw, 0, 0, 0}), false, false);
    row("admin only", words({0x02000001, kNetAdmin, 0, 0, 0}), false, false);
    row("inheritable only", words({0x02000001, 0, kNetRaw, 0, 0}), false, false);
    row("raw in the upper word only", words({0x02000001, 0, 0, kNetRaw, 0}), false, false);
    // Revision 1 rows carry three words, revision 2 five and revision 3 six. The cut-short and
    // trailing-bytes rows expect a length that does not match the revision to be refused, not read
    // in part.
    row("revision 1", words({0x01000001, kNetRaw, 0}), true, true);
    row("revision 3 for the initial namespace", words({0x03000001, kNetRaw, 0, 0, 0, 0}), true, true);
    // Only the sixth word differs from the row above: 0 for the initial namespace is accepted,
    // 100000 is not.
    row("revision 3 for another namespace", words({0x03000001, kNetRaw, 0, 0, 0, 100000}), false, false);
    row("revision 2 cut short", words({0x02000001, kNetRaw, 0, 0}), false, false);
    row("revision 2 with trailing bytes", words({0x02000001, kNetRaw, 0, 0, 0, 0}), false, false);
    row("unknown revision", words({0x04000001, kNetRaw, 0, 0, 0}), false, false);
    row("empty", std::string(), false, false);
    row("three bytes", std::string("\x01\x00\x00", 3), false, false);
    // A round trip: the attribute the launcher itself writes must read back as granting raw
    // capture and nothing more.
    row("what the launcher writes", LinuxLauncherPlatform::captureAttribute(), true, true);
}

void TestLinuxLauncherPlatform::grantsCapture()
{
    QFETCH(QByteArray, xattr);
    QFETCH(bool, expected);
    QFETCH(bool, expectedOnly);
    // toStdString keeps the array's size, embedded zeros included, so both parsers see the same
    // bytes. In every row where expectedOnly is true, expected is true as well.
    QCOMPARE(LinuxLauncherPlatform::grantsCapture(xattr.toStdString()), expected);
    QCOMPARE(LinuxLauncherPlatform::grantsOnlyCapture(xattr.toStdString()), expectedOnly);
}

void TestLinuxLauncherPlatform::fileCapabilities_data()
{
    QTest::addColumn<QString>("capabilities");  // as setcap takes them; empty: none
    QTest::addColumn<bool>("expected");

    // "+ep" asks setcap for permitted and effective. The later tests compare against getcap's
    // spelling of the same result, "cap_net_raw=ep".
    QTest::newRow("raw, effective") << "cap_net_raw+ep" << true;
    QTest::newRow("raw and admin (an older install)") << "cap_net_raw,cap_net_admin+ep" << true;
    QTest::newRow("permitted only") << "cap_net_raw+p" << false;
    QTest::newRow("admin only") << "cap_net_admin+ep" << false;
    QTest::newRow("none") << "" << false;
}

void TestLinuxLauncherPlatform::fileCapabilities()
{
    QFETCH(QString, capabilities);
    QFETCH(bool, expected);

    InstallRoot root;
    const QString client = root.addClient("1.0.0.1");
    // Setting capabilities takes root; the nosuid check then makes sure the kernel would honour
    // them.
    if (geteuid() != 0)
        QSKIP("setting file capabilities needs root");
    if (onNosuidMount(root.path()))
        QSKIP("the temporary folder is on a nosuid mount, which ignores file capabilities");
    // The "none" row leaves the freshly added client as addClient made it.
    if (!capabilities.isEmpty())
        QVERIFY(setCapabilities(client, capabilities));

    LinuxLauncherPlatform platform;
    QCOMPARE(platform.hasCaptureCapabilities(client.toStdString()), expected);
    // A path that does not exist reports no capture capabilities rather than failing.
    QVERIFY(!platform.hasCaptureCapabilities((root.path() + "/absent").toStdString()));
}

void TestLinuxLauncherPlatform::prepareClient_data()
{
    using Grant = LauncherPlatform::ClientGrant;
    QTest::addColumn<QString>("setup");                 // a change to zarn-capture, or to zarn after "zarn "
    QTest::addColumn<int>("expected");
    QTest::addColumn<QString>("expectedCapabilities");  // getcap's text for zarn-capture afterwards
    // A mode of -1 skips the mode check, for the rows where zarn-capture is a link, a folder or
    // gone.
    QTest::addColumn<int>("expectedMode");              // zarn-capture's mode afterwards
    // An empty expectedWhy always matches, since every string contains the empty one. The test
    // function replaces <client>, <capture> and <root> with the real paths.
    QTest::addColumn<QString>("expectedWhy");           // a part of the reason given; "" for none checked

    const QString raw = "cap_net_raw=ep";
    // On a file of root's the grant keeps 0755. Only where the operator owns the capture program
    // is its mode cut to 0700, in the rows further down.
    QTest::newRow("root's capture program without capabilities: set") << "" << int(Grant::Set) << raw << 0755 << "";
    QTest::newRow("raw present: left alone") << "raw" << int(Grant::Present) << raw << 0755 << "";
    const QString narrowed = "in place of capabilities that granted more";
    // The "narrowed" rows go from broader capabilities to exactly cap_net_raw=ep and must say so
    // in the reason. The admin-only row also ends at raw, but its reason is not checked.
    QTest::newRow("raw and admin of an older install: narrowed")
        << "both" << int(Grant::Set) << raw << 0755 << narrowed;
    QTest::newRow("raw among more: narrowed") << "caps" << int(Grant::Set) << raw << 0755 << narrowed;
    QTest::newRow("raw, also inheritable: narrowed") << "raw eip" << int(Grant::Set) << raw << 0755 << narrowed;
    QTest::newRow("admin only: raw in its place") << "admin" << int(Grant::Set) << raw << 0755 << "";
    // Root's file with group 4242 and mode 0750 keeps its owner, group and mode while gaining the
    // capability.
    QTest::newRow("root's file of group 4242, mode 0750: owner, group and mode kept")
        << "root 4242 0750" << int(Grant::Set) << raw << 0750 << "";
    QTest::newRow("the operator's 0755 programs and folder: the capture program becomes the operator's alone")
        << "operator" << int(Grant::Set) << raw << 0700 << "";
    QTest::newRow("the operator's setuid file: bits beyond the owner's go")
        << "operator 4755" << int(Grant::Set) << raw << 0700 << "";
    QTest::newRow("the operator's programs in root's folder of the operator's root: the operator's alone")
        << "own file, root operator" << int(Grant::Set) << raw << 0700 << "";
    // A program of root's renamed into a folder the operator controls, its mode and all.
    QTest::newRow("root's capture program in the operator's version folder: refused, mode kept")
        << "folder operator" << int(Grant::Unsafe) << "" << 0755
        << "<capture>: a file of root's in <root>/1.0.0.1, a folder of 65534";
    QTest::newRow("root's capture program in the operator's installation root: refused, mode kept")
        << "root operator" << int(Grant::Unsafe) << "" << 0755 << "<capture>: a file of root's in <root>, a folder of 65534";
    // A second hard link refuses the grant whether root or the operator owns the file. On zarn
    // itself (the "zarn link" row) it does not stop the start.
    QTest::newRow("a second hard link") << "link" << int(Grant::Unsafe) << "" << 0755 << "2 hard links";
    QTest::newRow("the operator's file with a second hard link: refused, mode kept")
        << "operator link" << int(Grant::Unsafe) << "" << 0755 << "2 hard links";
    QTest::newRow("group may write the file") << "file g+w" << int(Grant::Unsafe) << "" << 0775 << "<capture>: file";
    QTest::newRow("others may write the folder")
        << "folder o+w" << int(Grant::Unsafe) << "" << 0755 << "<root>/1.0.0.1: folder";
    QTest::newRow("others may write the installation root")
        << "root o+w" << int(Grant::Unsafe) << "" << 0755 << "<root>: folder";
    QTest::newRow("another user's file") << "file stranger" << int(Grant::Unsafe) << "" << 0755 << "owner 4242";
    QTest::newRow("another user's folder") << "folder stranger" << int(Grant::Unsafe) << "" << 0755 << "owner 4242";
    QTest::newRow("another user's installation root")
        << "root stranger" << int(Grant::Unsafe) << "" << 0755 << "owner 4242";
    // A symbolic link, a folder or a missing file in the capture program's place is refused. The
    // missing row builds strerror's text with the number in parentheses, as the reason shows them.
    QTest::newRow("a symbolic link") << "symlink" << int(Grant::Unsafe) << "" << -1 << "<capture>: a symbolic link";
    QTest::newRow("a folder named zarn-capture")
        << "folder zarn-capture" << int(Grant::Unsafe) << "" << -1 << "<capture>: not a regular file";
    QTest::newRow("no capture program")
        << "missing" << int(Grant::Unsafe) << "" << -1 << QString("<capture>: %1 (%2)").arg(strerror(ENOENT)).arg(ENOENT);
    // zarn is started as the operator without a capability: the rules of a start, checked before anything is
    // granted.
    QTest::newRow("zarn a symbolic link: nothing granted")
        << "zarn symlink" << int(Grant::Unsafe) << "" << 0755 << "<client>: a symbolic link";
    QTest::newRow("another user's zarn: nothing granted")
        << "zarn stranger" << int(Grant::Unsafe) << "" << 0755 << "<client>: file not under the control";
    QTest::newRow("group may write zarn: nothing granted")
        << "zarn g+w" << int(Grant::Unsafe) << "" << 0755 << "<client>: file not under the control";
    // A capability already on zarn refuses the whole grant. The test function then accepts that
    // zarn keeps the capability it put there.
    QTest::newRow("zarn carrying a capability: nothing granted")
        << "zarn raw" << int(Grant::Unsafe) << "" << 0755
        << "<client>: carries a file capability, which only zarn-capture may hold";
    // A second hard link to zarn itself still lets the grant on zarn-capture go ahead.
    QTest::newRow("zarn with a second hard link: started") << "zarn link" << int(Grant::Set) << raw << 0755 << "";
    // zarn stays root's while zarn-capture and the version folder are the operator's; the capture
    // program ends at 0700.
    QTest::newRow("root's zarn in the operator's folder, the operator's capture program: started")
        << "zarn root's, operator" << int(Grant::Set) << raw << 0700 << "";
}

void TestLinuxLauncherPlatform::prepareClient()
{
    QFETCH(QString, setup);
    QFETCH(int, expected);
    QFETCH(QString, expectedCapabilities);
    QFETCH(int, expectedMode);
    QFETCH(QString, expectedWhy);
    // Root is needed to hand files to other owners and to set capabilities.
    if (geteuid() != 0)
        QSKIP("owners and file capabilities need root");

    InstallRoot root;
    QString folder, client, capture;
    // Everything is made 0755, so the users the checks below run as can reach the stub.
    QVERIFY(addTraversableVersion(root, &folder, &client, &capture));
    if (onNosuidMount(root.path()))
        QSKIP("the temporary folder is on a nosuid mount, which ignores file capabilities");
    // The operator's own programs: zarn's setup names the change to zarn, every other one to zarn-capture.
    const bool operatorOwns = setup.startsWith("operator") || setup == "zarn root's, operator";
    // In the rows "operator", "operator 4755", "operator link" and "zarn root's, operator",
    // zarn-capture and the version folder go to nobody:nobody.
    if (operatorOwns)
        QVERIFY(changeOwner(capture, kNobody, kNobody) && changeOwner(folder, kNobody, kNobody));
    // Only the rows starting with "operator" hand zarn over too. In "zarn root's, operator" zarn
    // stays root's inside the operator's folder, and its change text matches no branch below.
    if (setup.startsWith("operator"))
        QVERIFY(changeOwner(client, kNobody, kNobody));
    // A setup of "zarn g+w" becomes the change "g+w" applied to zarn, since mid(5) drops the five
    // characters "zarn ". Every other setup applies to zarn-capture as written, so "operator link"
    // reaches the hard-link branch through its ending.
    const bool onClient = setup.startsWith("zarn ");
    const QString target = onClient ? client : capture;
    const QString change = onClient ? setup.mid(5) : setup;
    // At most one branch runs, tried in this order. "symlink" is kept out of the hard-link test
    // because it also ends in "link".
    if (change == "caps")
        QVERIFY(setCapabilities(target, "cap_net_raw,cap_net_admin,cap_net_bind_service+ep"));
    else if (change == "raw")
        QVERIFY(setCapabilities(target, "cap_net_raw+ep"));
    else if (change == "both")
        QVERIFY(setCapabilities(target, "cap_net_raw,cap_net_admin+ep"));
    else if (change == "raw eip")
        QVERIFY(setCapabilities(target, "cap_net_raw+eip"));
    else if (change == "admin")
        QVERIFY(setCapabilities(target, "cap_net_admin+ep"));
    else if (change == "root 4242 0750")
        QVERIFY(changeOwner(target, 0, 4242) && chmod(target.toLocal8Bit().constData(), 0750) == 0);
    else if (change == "operator 4755")
        QCOMPARE(chmod(target.toLocal8Bit().constData(), 04755), 0);
    else if (change == "own file, root operator")
        QVERIFY(changeOwner(client, kNobody, kNobody) && changeOwner(capture, kNobody, kNobody)
                && changeOwner(root.path(), kNobody, kNobody));
    else if (change == "folder operator")
        QVERIFY(changeOwner(folder, kNobody, kNobody));
    else if (change == "root operator")
        QVERIFY(changeOwner(root.path(), kNobody, kNobody));
    else if (change.endsWith("link") && change != "symlink")
        QCOMPARE(link(target.toLocal8Bit().constData(), (root.path() + "/copy").toLocal8Bit().constData()), 0);
    else if (change == "file g+w" || change == "g+w")
        QVERIFY(QFile::setPermissions(target, QFile::permissions(target) | QFileDevice::WriteGroup));
    else if (change == "folder o+w")
        QVERIFY(QFile::setPermissions(folder, QFile::permissions(folder) | QFileDevice::WriteOther));
    else if (change == "root o+w")
        QVERIFY(QFile::setPermissions(root.path(), QFile::permissions(root.path()) | QFileDevice::WriteOther));
    else if (change == "file stranger" || change == "stranger")
        QVERIFY(changeOwner(target, 4242, 4242));
    else if (change == "folder stranger")
        QVERIFY(changeOwner(folder, 4242, 4242));
    else if (change == "root stranger")
        QVERIFY(changeOwner(root.path(), 4242, 4242));
    else if (change == "symlink") {
        // The real file moves to "real" in the same folder and a symbolic link takes its name, so
        // the grant is asked about a link to an ordinary program of root's.
        QVERIFY(QFile::rename(target, folder + "/real"));
        QVERIFY(QFile::link(folder + "/real", target));
    } else if (change == "folder zarn-capture") {
        QVERIFY(QFile::remove(target));
        // A folder now stands where the program was.
        QVERIFY(QDir().mkpath(target));
    } else if (change == "missing") {
        QVERIFY(QFile::remove(target));
    }
    // lstat describes the link itself in the symlink row. captureThere is false only in the
    // "missing" row, which ends the checks early further down.
    struct stat before{};
    const bool captureThere = lstat(capture.toLocal8Bit().constData(), &before) == 0;
    struct stat clientBefore{};
    // zarn's mode before the call, to show that the call leaves it alone.
    QCOMPARE(lstat(client.toLocal8Bit().constData(), &clientBefore), 0);

    LinuxLauncherPlatform platform;
    std::string why;
    const LauncherPlatform::ClientGrant grant =
        platform.prepareClient(root.path().toStdString(), client.toStdString(), kNobody, &why);
    // On a mismatch the reason is printed, which names the check that decided.
    QVERIFY2(int(grant) == expected, why.c_str());
    if (expected == int(LauncherPlatform::ClientGrant::Unsafe))
        QVERIFY(!why.empty());
    expectedWhy.replace("<client>", client).replace("<capture>", capture).replace("<root>", root.path());
    QVERIFY2(QString::fromStdString(why).contains(expectedWhy), why.c_str());
    // In the symlink row the file behind the link must have gained nothing. For a folder or a
    // missing file getcap is not asked at all.
    if (change == "symlink")
        QCOMPARE(capabilitiesOf(folder + "/real"), QString());
    else if (captureThere && !S_ISDIR(before.st_mode))
        QCOMPARE(capabilitiesOf(capture), expectedCapabilities);
    // The platform's own reading must agree with the row: capable exactly when a capability text
    // is expected. In the symlink row this asks about the link path and must say no.
    QVERIFY(platform.hasCaptureCapabilities(capture.toStdString()) == !expectedCapabilities.isEmpty());
    // zarn itself never gets one, nor loses its mode.
    if (!onClient || change != "raw")
        QCOMPARE(capabilitiesOf(client), QString());
    struct stat clientAfter{};
    QCOMPARE(lstat(client.toLocal8Bit().constData(), &clientAfter), 0);
    // The bits compared include setuid, setgid and sticky (07777), so any change to zarn's mode
    // fails.
    QCOMPARE(int(clientAfter.st_mode & 07777), int(clientBefore.st_mode & 07777));

    // The owner and group stay whatever happens (a change of owner would drop the capabilities).
    if (!captureThere)
        return;
    struct stat after{};
    QCOMPARE(lstat(capture.toLocal8Bit().constData(), &after), 0);
    // Owner and group are compared with their values from before the call, in every row where the
    // file exists.
    QCOMPARE(after.st_uid, before.st_uid);
    QCOMPARE(after.st_gid, before.st_gid);
    if (expectedMode >= 0)
        QCOMPARE(int(after.st_mode & 07777), expectedMode);
    if (setup == "operator") {
        // What the mode means: another user cannot run the file with the capabilities; its owner can. Through
        // env, whose exec is checked with the new ids alone (setpriv's own exec of the file is not).
        QProcess stranger;
        stranger.start("setpriv", {"--reuid=4242", "--regid=4242", "--clear-groups", "/usr/bin/env", capture});
        QVERIFY(stranger.waitForFinished(60000));
        QVERIFY2(stranger.exitCode() == 126 && !root.hasRecord("1.0.0.1"),
                 qPrintable(QString::number(stranger.exitCode()) + stranger.readAllStandardError()));
        QProcess owner;
        owner.start("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", "/usr/bin/env", capture});
        QVERIFY(owner.waitForFinished(60000));
        // Nobody's run must exit 0 and write the record. The order matters: the record checked
        // here is the one the refused run must not have written.
        QVERIFY2(owner.exitCode() == 0 && root.hasRecord("1.0.0.1"), owner.readAllStandardError().constData());
    }
}

void TestLinuxLauncherPlatform::prepareClientWithGroup_data()
{
    using Grant = LauncherPlatform::ClientGrant;
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QByteArray>("groupFile");  // "<group>" stands for the test's group
    QTest::addColumn<int>("expected");
    // The mode is printed in octal without a leading zero, as in "750".
    QTest::addColumn<QString>("expectedOwnership");  // "uid gid mode" of zarn-capture afterwards
    QTest::addColumn<QString>("expectedWhy");

    const QString raw = "cap_net_raw=ep";
    // With a group file naming an existing group, root's 0755 capture program is expected to end
    // as root:<gid> 0750 with the capability.
    QTest::newRow("root's 0755 program: the group's alone, then granted")
        << "" << QByteArray("<group>\n") << int(Grant::Set) << "0 <gid> 750" << "";
    QTest::newRow("already the group's with the capability: left alone")
        << "group's, raw" << QByteArray("<group>\n") << int(Grant::Present) << "0 <gid> 750" << "";
    // The change of group drops the capability it had: granted again.
    QTest::newRow("granted before the group was chosen: the group's, granted again")
        << "raw" << QByteArray("<group>\n") << int(Grant::Set) << "0 <gid> 750" << "";
    // The operator's own program in an installation of root's that names a group is refused and
    // left as it was, 65534:65534 0755.
    QTest::newRow("the operator's program in root's installation: refused")
        << "operator" << QByteArray("<group>\n") << int(Grant::Unsafe) << "65534 65534 755"
        << "the installation lets only the group <group> run zarn-capture, and this one is not root's";
    // A name that resolves to no group, or a group file owned by 4242, refuses the grant and
    // leaves root's program at 0:0 0755.
    QTest::newRow("a group file naming no group: refused")
        << "" << QByteArray("zarn-no-such-group\n") << int(Grant::Unsafe) << "0 0 755"
        << "<root>/capture-group: names no group of this system";
    QTest::newRow("another user's group file: refused")
        << "stranger's file" << QByteArray("<group>\n") << int(Grant::Unsafe) << "0 0 755"
        << "<root>/capture-group: not a small file of root's alone";
    // Where the operator controls the root, a file there is no choice of root's: the operator's own program is
    // made the operator's alone, as without a group.
    QTest::newRow("the operator's installation: its group file is not root's choice")
        << "operator's root" << QByteArray("<group>\n") << int(Grant::Set) << "65534 65534 700" << "";
}

// A group the installation chose for the capture program holds for what the launcher grants: no copy of the
// program gets the capability with another group or mode.
void TestLinuxLauncherPlatform::prepareClientWithGroup()
{
    QFETCH(QString, setup);
    QFETCH(QByteArray, groupFile);
    QFETCH(int, expected);
    QFETCH(QString, expectedOwnership);
    QFETCH(QString, expectedWhy);
    if (geteuid() != 0)
        QSKIP("owners, groups and file capabilities need root");
    // The same search as someGroup: the first of staff, users and adm present on the system.
    const struct group* entry = nullptr;
    for (const char* candidate : {"staff", "users", "adm"})
        entry = entry ? entry : getgrnam(candidate);
    if (!entry)
        QSKIP("the system has none of the groups the test uses");
    const QString group = QString::fromLocal8Bit(entry->gr_name);
    const gid_t gid = entry->gr_gid;

    InstallRoot root;
    QString folder, client, capture;
    QVERIFY(addTraversableVersion(root, &folder, &client, &capture));
    if (onNosuidMount(root.path()))
        QSKIP("the temporary folder is on a nosuid mount, which ignores file capabilities");
    // Writes the group file with the chosen group's name in place of <group> and makes it 0644.
    // The row's setup runs afterwards, so "stranger's file" hands this very file to 4242.
    root.writeFile("capture-group", QByteArray(groupFile).replace("<group>", group.toUtf8()));
    const QString groupPath = root.path() + "/capture-group";
    QCOMPARE(chmod(groupPath.toLocal8Bit().constData(), 0644), 0);
    if (setup == "group's, raw") {
        // zarn-capture is already root:group 0750 with the capability, the state a grant aims at,
        // so Present is expected.
        QVERIFY(changeOwner(capture, 0, gid) && chmod(capture.toLocal8Bit().constData(), 0750) == 0);
        QVERIFY(setCapabilities(capture, "cap_net_raw+ep"));
    } else if (setup == "raw") {
        QVERIFY(setCapabilities(capture, "cap_net_raw+ep"));
    } else if (setup == "operator") {
        QVERIFY(changeOwner(capture, kNobody, kNobody));
    } else if (setup == "stranger's file") {
        QVERIFY(changeOwner(groupPath, 4242, 4242));
    } else if (setup == "operator's root") {
        // The operator owns every part of the installation, its root included.
        QVERIFY(changeOwner(capture, kNobody, kNobody) && changeOwner(client, kNobody, kNobody)
                && changeOwner(folder, kNobody, kNobody) && changeOwner(root.path(), kNobody, kNobody));
    }

    LinuxLauncherPlatform platform;
    std::string why;
    const LauncherPlatform::ClientGrant grant =
        platform.prepareClient(root.path().toStdString(), client.toStdString(), kNobody, &why);
    QVERIFY2(int(grant) == expected, why.c_str());
    expectedWhy.replace("<group>", group).replace("<root>", root.path());
    QVERIFY2(QString::fromStdString(why).contains(expectedWhy), why.c_str());
    struct stat after{};
    QCOMPARE(lstat(capture.toLocal8Bit().constData(), &after), 0);
    // A file of root's regrouped to gid 50 with 0750 prints "0 50 750", which matches "0 <gid>
    // 750" once <gid> becomes 50.
    QCOMPARE(QString("%1 %2 %3").arg(after.st_uid).arg(after.st_gid).arg(after.st_mode & 07777, 0, 8),
             QString(expectedOwnership).replace("<gid>", QString::number(gid)));
    // Present and Set both end with the capability; only a refusal leaves none.
    const bool granted = expected != int(LauncherPlatform::ClientGrant::Unsafe);
    QCOMPARE(capabilitiesOf(capture), granted ? QString("cap_net_raw=ep") : QString());
}

void TestLinuxLauncherPlatform::checkedFileRuns_data()
{
    QTest::addColumn<bool>("asOperator");  // prepareClient and a start as the operator; else as root

    QTest::newRow("as the operator") << true;
    QTest::newRow("as root") << false;
}

void TestLinuxLauncherPlatform::checkedFileRuns()
{
    QFETCH(bool, asOperator);
    if (geteuid() != 0)
        QSKIP("owners, file capabilities and starts as root need root");
    // Nobody's passwd entry supplies the group, name and home for the start as the operator. The
    // root start does not use it.
    const struct passwd* nobody = getpwuid(kNobody);
    if (asOperator && !nobody)
        QSKIP("no user nobody (65534) to start as");

    InstallRoot root;
    const QString folder = root.path() + "/1.0.0.1";
    const QString client = root.addClient("1.0.0.1");
    if (onNosuidMount(root.path()))
        QSKIP("the temporary folder is on a nosuid mount, which ignores file capabilities");
    // 0755 on the root and on the version folder lets nobody reach zarn.
    QCOMPARE(chmod(root.path().toLocal8Bit().constData(), 0755), 0);
    QCOMPARE(chmod(folder.toLocal8Bit().constData(), 0755), 0);
    // As the operator, zarn, zarn-capture and the version folder are nobody's, so prepareClient
    // can grant on the operator's own program.
    if (asOperator)
        QVERIFY(changeOwner(client, kNobody, kNobody) && changeOwner(root.capturePath("1.0.0.1"), kNobody, kNobody)
                && changeOwner(folder, kNobody, kNobody));

    LinuxLauncherPlatform platform;
    std::string why;
    // The check must succeed before the swap below. prepareRootClient must report Ready for the
    // root start that follows.
    if (asOperator)
        QVERIFY2(platform.prepareClient(root.path().toStdString(), client.toStdString(), kNobody, &why)
                     == LauncherPlatform::ClientGrant::Set,
                 why.c_str());
    else
        QVERIFY2(platform.prepareRootClient(root.path().toStdString(), client.toStdString(), &why)
                     == LauncherPlatform::RootClient::Ready,
                 why.c_str());

    // Another program renamed over the checked one before the start: it leaves its own mark if it runs.
    const QString impostor = folder + "/impostor";
    {
        // The inner block closes the script before chmod and rename, so its text is on disk if it
        // is ever run.
        QFile script(impostor);
        QVERIFY(script.open(QIODevice::WriteOnly));
        // The script writes its line to a file named record next to itself, the file the record
        // checks below read.
        script.write("#!/bin/sh\necho 'impostor: ran' > \"$(dirname \"$0\")/record\"\n");
    }
    QCOMPARE(chmod(impostor.toLocal8Bit().constData(), 0755), 0);
    // rename puts the script in zarn's place in one step, after the check and before the start.
    QVERIFY(::rename(impostor.toLocal8Bit().constData(), client.toLocal8Bit().constData()) == 0);

    if (asOperator) {
        // The account is assembled from nobody's passwd entry. The start gets no arguments and
        // runs in the installation root.
        const UserAccount account{kNobody, unsigned(nobody->pw_gid), nobody->pw_name, nobody->pw_dir};
        QCOMPARE(platform.startClientAs(account, {}, root.path().toStdString()), 0);
    } else {
        QCOMPARE(platform.startRootClient(), 0);
    }
    // The record is waited for; the absence of "impostor" in it shows that the program which ran
    // was not the renamed one.
    QVERIFY(root.waitForRecord("1.0.0.1"));
    const QMap<QString, QString> record = root.record("1.0.0.1");
    QVERIFY2(!record.contains("impostor"), "the program renamed into the client's place ran");
    // The euid is 65534 for the operator start and 0 for the root start. cwd is compared in
    // canonical form, so a root reached through a symbolic link still matches.
    QCOMPARE(record.value("euid"), asOperator ? QString::number(kNobody) : QString("0"));
    QCOMPARE(record.value("cwd"), QDir(root.path()).canonicalPath());
}

void TestLinuxLauncherPlatform::removeClientCapabilities_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QStringList>("expectedReport");  // "path" for a removal, "path: reason" for one left
    QTest::addColumn<QStringList>("expectedCapable"); // the files that carry a capability afterwards

    // The capture programs, and a capable program outside the root, keep theirs in every case.
    const QStringList captures{"<root>/1.0.0.2/zarn-capture", "<root>/1.0.0.1/zarn-capture", "<outside>/zarn"};
    QTest::newRow("nothing on zarn") << "" << QStringList{} << captures;
    QTest::newRow("capability on zarn removed")
        << "current" << QStringList{"<root>/1.0.0.2/zarn"} << captures;
    QTest::newRow("an older version folder stripped")
        << "current old" << QStringList{"<root>/1.0.0.1/zarn", "<root>/1.0.0.2/zarn"} << captures;
    // Another name may belong to a program of the system: its capability stays, and that is said.
    QTest::newRow("zarn with a second hard link: left and said")
        << "old link" << QStringList{"<root>/1.0.0.1/zarn: 2 hard links (owner 0 (root), mode 0755)"}
        << captures + QStringList{"<root>/1.0.0.1/zarn"};
    // Only the link lies in the root. The capable program it names, outside, keeps its capability
    // and nothing is reported.
    QTest::newRow("a link named zarn: what it names keeps its capability")
        << "old symlink" << QStringList{} << captures;
    QTest::newRow("a folder linked into the root: not followed")
        << "folder symlink" << QStringList{} << captures;
}

void TestLinuxLauncherPlatform::removeClientCapabilities()
{
    QFETCH(QString, setup);
    QFETCH(QStringList, expectedReport);
    QFETCH(QStringList, expectedCapable);
    if (geteuid() != 0)
        QSKIP("file capabilities need root");

    InstallRoot root;
    // A second folder with a capable zarn of its own, the file the link rows lead to.
    InstallRoot outside;
    const QString current = root.addClient("1.0.0.2");
    const QString old = root.addClient("1.0.0.1");
    if (onNosuidMount(root.path()))
        QSKIP("the temporary folder is on a nosuid mount, which ignores file capabilities");
    // Both zarns are made 0755, the mode the hard-link row's report names.
    for (const QString& path : {current, old})
        QCOMPARE(chmod(path.toLocal8Bit().constData(), 0755), 0);
    // Both capture programs get the capability in every row, and must still have it afterwards.
    for (const char* folder : {"1.0.0.2", "1.0.0.1"})
        QVERIFY(setCapabilities(root.capturePath(folder), "cap_net_raw+ep"));
    // addClient("") puts the program directly in the outside folder, which the data names
    // "<outside>/zarn".
    const QString foreign = outside.addClient("");
    QVERIFY(setCapabilities(foreign, "cap_net_raw+ep"));
    // A row names its parts as words: "current old" gives both versions' zarn a capability, the
    // current one a broader set.
    const QStringList words = setup.split(' ');
    if (words.contains("current"))
        QVERIFY(setCapabilities(current, "cap_net_raw,cap_net_admin+ep"));
    if (words.contains("old"))
        QVERIFY(setCapabilities(old, "cap_net_raw+ep"));
    if (setup == "old link")
        QCOMPARE(link(old.toLocal8Bit().constData(), (outside.path() + "/other").toLocal8Bit().constData()), 0);
    // old is replaced by a symbolic link to the capable program outside.
    if (setup == "old symlink")
        QVERIFY(QFile::remove(old) && QFile::link(foreign, old));
    if (setup == "folder symlink")
        QVERIFY(QFile::link(outside.path(), root.path() + "/9.9.9.9"));

    LinuxLauncherPlatform platform;
    QStringList report;
    // Each entry becomes "path" for a removal or "path: failure" for a file left, the shape the
    // data uses.
    for (const LauncherPlatform::CapabilityRemoval& removal : platform.removeClientCapabilities(root.path().toStdString()))
        report << QString::fromStdString(removal.path + (removal.failure.empty() ? "" : ": " + removal.failure));
    report.sort();
    expectedReport.replaceInStrings("<root>", root.path());
    QCOMPARE(report, expectedReport);

    expectedCapable.replaceInStrings("<root>", root.path()).replaceInStrings("<outside>", outside.path());
    // Each of the five files is checked both ways: capable when listed, without capabilities when
    // not. getcap's text goes into the failure message.
    for (const QString& file : {current, old, root.capturePath("1.0.0.2"), root.capturePath("1.0.0.1"), foreign}) {
        const bool capable = !capabilitiesOf(file).isEmpty();
        QVERIFY2(capable == expectedCapable.contains(file), qPrintable(file + ": " + capabilitiesOf(file)));
    }
}

void TestLinuxLauncherPlatform::userAccount()
{
    LinuxLauncherPlatform platform;
    UserAccount account;
    // uid 0 is expected to resolve to the account root.
    QVERIFY(platform.userAccount(0, &account));
    QCOMPARE(account.name, std::string("root"));
    const struct passwd* nobody = getpwuid(kNobody);
    // nobody is checked only where the system has that account; its fields are compared with the
    // same passwd entry.
    if (nobody) {
        QVERIFY(platform.userAccount(kNobody, &account));
        QCOMPARE(account.uid, unsigned(kNobody));
        QCOMPARE(account.gid, unsigned(nobody->pw_gid));
        QCOMPARE(account.home, std::string(nobody->pw_dir));
    }
    // An id no account has.
    QVERIFY(!platform.userAccount(4123456789u, &account));
}

void TestLinuxLauncherPlatform::startDetached()
{
    InstallRoot root;
    const QString client = root.addClient("1.0.0.1");
    LinuxLauncherPlatform platform;

    // A return of 0 means the program started. The stub's record shows it ran in the given folder
    // with an empty argument list.
    QCOMPARE(platform.startDetached(client.toStdString(), root.path().toStdString()), 0);
    QVERIFY(root.waitForRecord("1.0.0.1"));
    QCOMPARE(root.record("1.0.0.1").value("cwd"), QDir(root.path()).canonicalPath());
    QCOMPARE(root.record("1.0.0.1").value("args"), QString());

    // Errors come back as errno values: a missing program and a missing working folder both give
    // ENOENT.
    QCOMPARE(platform.startDetached((root.path() + "/2.0.0.0/zarn").toStdString(), root.path().toStdString()), ENOENT);
    QCOMPARE(platform.startDetached(client.toStdString(), (root.path() + "/gone").toStdString()), ENOENT);
}

void TestLinuxLauncherPlatform::runAndWait_data()
{
    QTest::addColumn<QStringList>("argv");
    QTest::addColumn<int>("expectedError");
    QTest::addColumn<int>("expectedStatus");

    // On a normal exit the status is the exit code. When killed by a signal it is 128 plus the
    // signal, 137 for SIGKILL (9); the error is 0 in both rows because the program did start.
    QTest::newRow("exit code") << QStringList{"/bin/sh", "-c", "exit 3"} << 0 << 3;
    QTest::newRow("killed") << QStringList{"/bin/sh", "-c", "kill -9 $$"} << 0 << 128 + 9;
    // A program that cannot be run returns its errno, and status must still read -1.
    QTest::newRow("absent program") << QStringList{"/nonexistent/pkexec"} << ENOENT << -1;
}

void TestLinuxLauncherPlatform::runAndWait()
{
    QFETCH(QStringList, argv);
    QFETCH(int, expectedError);
    QFETCH(int, expectedStatus);

    std::vector<std::string> arguments;
    for (const QString& argument : argv)
        arguments.push_back(argument.toStdString());
    LinuxLauncherPlatform platform;
    // Starts at -1, the value the absent-program row expects to find afterwards.
    int status = -1;
    QCOMPARE(platform.runAndWait(arguments, &status), expectedError);
    QCOMPARE(status, expectedStatus);
}

void TestLinuxLauncherPlatform::loadLibrary()
{
    LinuxLauncherPlatform platform;
    std::string reason;
    // Both libraries must exist on the machine running the test. The failing load's reason must
    // contain the name asked for.
    QVERIFY(platform.loadLibrary("libpcap.so.0.8", &reason));
    QVERIFY(platform.loadLibrary("libnet.so.1", &reason));
    QVERIFY(!platform.loadLibrary("libzarn-absent.so.7", &reason));
    QVERIFY(reason.find("libzarn-absent.so.7") != std::string::npos);
}

void TestLinuxLauncherPlatform::ownPath()
{
    LinuxLauncherPlatform platform;
    int error = -1;
    // Both sides are canonical, so a build path through a symbolic link still compares equal.
    // error is not checked.
    QCOMPARE(QString::fromStdString(platform.ownPath(&error)), QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath());
}

void TestLinuxLauncherPlatform::installedLauncher_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QStringList>("operatorOwns");  // the parts of the installation that belong to nobody:
                                                    // "client" (zarn and zarn-capture), "folder", "root", "old"
                                                    // (1.0.0.1 and its programs)
    QTest::addColumn<QString>("expectedEuid");      // the started client's; "" when nothing may start
    QTest::addColumn<QString>("expectedFolder");    // the version that starts
    // An empty expectedMessage skips the output check; <root> is filled in by the test function.
    QTest::addColumn<QString>("expectedMessage");   // a part of the output

    // Started by root; by an unprivileged user with zarn carrying the capability; as pkexec starts the
    // elevated copy for that user (on an ordinary mount, and on a nosuid one, where it falls back to root).
    const QString asUser = "start the launcher as the user who works with zarn, not as root";
    const QString otherMount = "a file system that keeps file capabilities (mounted without nosuid)";
    // Root starts its own installation as root. The operator-owned rows are refused, with asUser
    // as the advice given.
    QTest::newRow("root, root's installation") << "root" << QStringList{} << "0" << "1.0.0.2" << "zarn started as root";
    QTest::newRow("root, the operator's client") << "root" << QStringList{"client"} << "" << "" << asUser;
    QTest::newRow("root, the operator's version folder") << "root" << QStringList{"folder"} << "" << "" << asUser;
    QTest::newRow("root, the operator's installation root") << "root" << QStringList{"root"} << "" << "" << asUser;
    // Run as nobody with zarn-capture already capable. zarn runs as 65534 with an empty effective
    // set.
    QTest::newRow("operator with the file capability") << "operator" << QStringList{} << "65534" << "1.0.0.2" << "";
    // The launcher runs as root with --elevated and PKEXEC_UID naming nobody. It grants on the
    // operator's capture program and starts zarn as nobody.
    QTest::newRow("elevated for the operator, with groups of root's")
        << "elevated" << QStringList{"folder", "client"} << "65534" << "1.0.0.2"
        << "Capture capability set on <root>/1.0.0.2/zarn-capture";
    // What an older install left: zarn with the capture capability, in the current and an older version folder.
    QTest::newRow("elevated for the operator, capabilities on zarn in both version folders: removed")
        << "elevated stale" << QStringList{"folder", "client"} << "65534" << "1.0.0.2"
        << "Capability removed from <root>/1.0.0.1/zarn";
    // A program of root's renamed into the operator's version folder as its capture program gets nothing; the
    // previous version, the operator's own, starts instead.
    QTest::newRow("elevated for the operator, root's file in the operator's version folder")
        << "elevated" << QStringList{"folder", "old"} << "65534" << "1.0.0.1"
        << "Not starting <root>/1.0.0.2/zarn: <root>/1.0.0.2/zarn-capture: a file of root's in <root>/1.0.0.2, a"
           " folder of 65534";
    // On the nosuid view, root's own installation starts zarn as root. With the operator's folder
    // the launcher refuses and asks for a mount without nosuid.
    QTest::newRow("elevated for the operator, nosuid mount, root's installation")
        << "elevated nosuid" << QStringList{} << "0" << "1.0.0.2" << "zarn started as root";
    QTest::newRow("elevated for the operator, nosuid mount, the operator's version folder")
        << "elevated nosuid" << QStringList{"folder", "client"} << "" << "" << otherMount;
}

void TestLinuxLauncherPlatform::installedLauncher()
{
    QFETCH(QString, how);
    QFETCH(QStringList, operatorOwns);
    QFETCH(QString, expectedEuid);
    QFETCH(QString, expectedFolder);
    QFETCH(QString, expectedMessage);
    // "elevated stale" sets only elevated, while "elevated nosuid" sets both elevated and nosuid.
    const bool asOperator = how == "operator";
    const bool elevated = how.startsWith("elevated");
    const bool nosuid = how.endsWith("nosuid");
    if (geteuid() != 0)
        QSKIP("runs the installed launcher as root and as another user");
    const struct passwd* nobody = getpwuid(kNobody);
    if (!nobody)
        QSKIP("no user nobody (65534) to start as");

    InstallRoot root;
    InstallRoot elsewhere;  // the current folder, with a version.ini of its own
    QVERIFY(root.isValid() && elsewhere.isValid());
    // The nosuid row makes its own nosuid view later; this skip is for a temporary folder that is
    // nosuid already.
    if ((asOperator || elevated) && onNosuidMount(root.path()))
        QSKIP("the temporary folder is on a nosuid mount, which ignores file capabilities");
    expectedMessage.replace("<root>", root.path());
    const QString launcher = root.path() + "/launcher";
    // LAUNCHER_PROGRAM is a macro holding the built launcher's path. The copy is placed in the
    // root it is to start from.
    QVERIFY(QFile::copy(LAUNCHER_PROGRAM, launcher));
    root.writeFile("version.ini", "Client version: 1.0.0.2\r\n");
    root.writeFile("version_old.ini", "Client version: 1.0.0.1\r\n");
    const QString client = root.addClient("1.0.0.2");
    // A version to fall back on: never tried when the current one is refused for its owner.
    const QString oldClient = root.addClient("1.0.0.1");
    // A second installation in the working folder; the check after the run fails if its client
    // ever starts.
    elsewhere.writeFile("version.ini", "Client version: 1.0.0.2\n");
    elsewhere.addClient("1.0.0.2");
    // open is 0755, spelled as Qt permission flags.
    const QFileDevice::Permissions open = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                          | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                          | QFileDevice::ExeOther;
    for (const QString& folder : {root.path(), elsewhere.path(), root.path() + "/1.0.0.2", root.path() + "/1.0.0.1"})
        QVERIFY(QFile::setPermissions(folder, open));
    // The stub writes its record next to itself: as nobody, in a folder of nobody's (or one anyone may write).
    const QString capture = root.capturePath("1.0.0.2");
    // Owners follow the row's operatorOwns list, using nobody's own group from the passwd entry.
    if (operatorOwns.contains("client"))
        QVERIFY(changeOwner(client, kNobody, nobody->pw_gid) && changeOwner(capture, kNobody, nobody->pw_gid));
    if (operatorOwns.contains("folder"))
        QVERIFY(changeOwner(root.path() + "/1.0.0.2", kNobody, nobody->pw_gid));
    if (operatorOwns.contains("root"))
        QVERIFY(changeOwner(root.path(), kNobody, nobody->pw_gid));
    if (operatorOwns.contains("old"))
        QVERIFY(changeOwner(root.path() + "/1.0.0.1", kNobody, nobody->pw_gid)
                && changeOwner(oldClient, kNobody, nobody->pw_gid)
                && changeOwner(root.capturePath("1.0.0.1"), kNobody, nobody->pw_gid));
    // Stale capabilities: the current zarn gets raw and admin, the older one raw alone. The checks
    // below expect a root launcher to remove both.
    if (how == "elevated stale") {
        QVERIFY(setCapabilities(client, "cap_net_raw,cap_net_admin+ep"));
        QVERIFY(setCapabilities(oldClient, "cap_net_raw+ep"));
    }
    if (asOperator) {
        // The operator row's capture program is capable in advance. The version folder is made
        // writable by group and others so the stub, running as nobody, can write its record in a
        // folder of root's.
        QVERIFY(setCapabilities(capture, "cap_net_raw+ep"));
        QVERIFY(QFile::setPermissions(root.path() + "/1.0.0.2", open | QFileDevice::WriteGroup | QFileDevice::WriteOther));
    }
    struct stat before{};
    // zarn's owner and mode before the run, compared in the fallback rows.
    QCOMPARE(stat(client.toLocal8Bit().constData(), &before), 0);

    QProcess process;
    process.setWorkingDirectory(elsewhere.path());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // DISPLAY is dropped for every run, then set to ":77" again only in the elevated rows.
    environment.remove("DISPLAY");
    if (elevated) {
        // What the launcher's restart through pkexec and env hands the elevated copy.
        environment.insert("PKEXEC_UID", QString::number(kNobody));
        environment.insert("HOME", "/root");
        environment.insert("DISPLAY", ":77");
        environment.insert("XAUTHORITY", "/run/user/65534/xauth");
    }
    process.setProcessEnvironment(environment);
    // setpriv switches real and effective ids to nobody and clears supplementary groups before
    // running the launcher.
    if (asOperator)
        process.start("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", launcher});
    else if (nosuid)
        // A private mount namespace in which the root is a nosuid view of the same files.
        process.start("unshare", {"--mount", "--propagation", "private", "sh", "-c",
                                  "mount --bind \"$1\" \"$1\" && mount -o remount,bind,nosuid \"$1\" && exec \"$2\" "
                                  "--elevated",
                                  "sh", root.path(), launcher});
    else if (elevated)
        // Root's supplementary groups must not reach the operator's client.
        process.start("setpriv", {"--groups=4243,4244", launcher, "--elevated"});
    else
        process.start(launcher, QStringList());
    // Allows up to two minutes for the launcher to finish.
    QVERIFY(process.waitForFinished(120000));
    // Both streams are joined, since the expected lines may appear on either.
    const QString output = process.readAllStandardOutput() + process.readAllStandardError();
    QVERIFY2(process.exitStatus() == QProcess::NormalExit, qPrintable(output));
    // Every row expects this line in the launcher's output.
    QVERIFY2(output.contains("is admin [1]"), qPrintable(output));
    QVERIFY(!elsewhere.hasRecord("1.0.0.2"));

    QVERIFY2(expectedMessage.isEmpty() || output.contains(expectedMessage), qPrintable(output));

    if (expectedEuid.isEmpty()) {
        // Refused with the reason, and nothing else tried.
        QVERIFY2(process.exitCode() == 1, qPrintable(output));
        // The refusal must name the operator's ownership and must not mention version_old.ini. The
        // 200 ms wait gives a wrongly started client time to leave a record before the check.
        QVERIFY2(output.contains("Not starting zarn as root: ") && output.contains("not owned by root (owner 65534"),
                 qPrintable(output));
        QVERIFY2(!output.contains("version_old.ini"), qPrintable(output));
        QTest::qWait(200);
        QVERIFY(!root.hasRecord("1.0.0.2") && !root.hasRecord("1.0.0.1"));
        return;
    }
    QVERIFY2(process.exitCode() == 0, qPrintable(output));
    QVERIFY(root.waitForRecord(expectedFolder));
    const QMap<QString, QString> record = root.record(expectedFolder);
    QCOMPARE(record.value("cwd"), QDir(root.path()).canonicalPath());
    QCOMPARE(record.value("euid"), expectedEuid);
    QCOMPARE(record.value("program"), QString("zarn"));
    // The record's CapEff is read as hexadecimal.
    const quint64 effective = record.value("CapEff").toULongLong(nullptr, 16);
    // As a user, nothing: only the capture program, which zarn starts itself, holds the raw sockets' capability.
    if (expectedEuid == "0")
        QCOMPARE(effective & kNetRaw, quint64(kNetRaw));
    else
        QCOMPARE(effective, quint64(0));
    // No zarn of the installation carries a capability once a launcher ran as root.
    if (elevated || how == "root") {
        // After a root or elevated run, neither zarn carries a capability.
        for (const QString& zarn : {client, oldClient})
            QCOMPARE(capabilitiesOf(zarn), QString());
    }
    if (expectedFolder != "1.0.0.2") {
        // The refused file carries nothing and keeps its owner and mode; it never ran.
        QVERIFY(!root.hasRecord("1.0.0.2"));
        QCOMPARE(capabilitiesOf(capture), QString());
        struct stat after{};
        QCOMPARE(stat(client.toLocal8Bit().constData(), &after), 0);
        QCOMPARE(after.st_uid, before.st_uid);
        QCOMPARE(int(after.st_mode & 07777), int(before.st_mode & 07777));
    }
    if (elevated && !nosuid) {
        // The operator's group, groups, home, and the display as passed; the capability on the file.
        QCOMPARE(record.value("egid"), QString::number(nobody->pw_gid));
        // The groups are space-separated ids; 0, 4243 and 4244 must all be absent.
        const QStringList groups = record.value("groups").split(' ', Qt::SkipEmptyParts);
        for (const char* rootsGroup : {"0", "4243", "4244"})
            QVERIFY2(!groups.contains(rootsGroup), qPrintable(record.value("groups")));
        QCOMPARE(record.value("HOME"), QString::fromLocal8Bit(nobody->pw_dir));
        QCOMPARE(record.value("USER"), QString::fromLocal8Bit(nobody->pw_name));
        QCOMPARE(record.value("DISPLAY"), QString(":77"));
        QCOMPARE(record.value("XAUTHORITY"), QString("/run/user/65534/xauth"));
        // The started version's capture program ends with exactly cap_net_raw=ep.
        QCOMPARE(capabilitiesOf(root.capturePath(expectedFolder)), QString("cap_net_raw=ep"));
        QVERIFY2(output.contains("zarn started as user " + QString::fromLocal8Bit(nobody->pw_name)), qPrintable(output));
    }
    if (how == "elevated stale") {
        // The removal line for the current zarn ends in a newline, and the capture program still
        // gets its capability.
        QVERIFY2(output.contains("Capability removed from " + client + "\n"), qPrintable(output));
        QCOMPARE(capabilitiesOf(capture), QString("cap_net_raw=ep"));
    }
    if (nosuid) {
        // On the nosuid view zarn-capture is left without a capability, and the output explains
        // that zarn could not capture as the user before it started as root.
        QCOMPARE(capabilitiesOf(capture), QString());
        QVERIFY2(output.contains("zarn cannot capture as user") && output.contains("zarn started as root"),
                 qPrintable(output));
    }
}

void TestLinuxLauncherPlatform::rootLauncherWithGroup_data()
{
    QTest::addColumn<QByteArray>("groupFile");   // "<group>" stands for the test's group
    QTest::addColumn<QString>("expectedRefusal");  // "" when zarn starts as root
    QTest::addColumn<QString>("older");            // the capture program of an older version 1.0.0.1, if any
    QTest::addColumn<QString>("olderAfter");       // its "uid gid mode capabilities" afterwards
    QTest::addColumn<QString>("olderSaid");        // what the launcher says of it on standard error

    // One version, and a group file naming the group: zarn starts as root.
    QTest::newRow("the group's name, a 0755 program with the capability")
        << QByteArray("<group>\n") << "" << "" << "" << "";
    // The launcher exits 1, names the group file and leaves the capture program at 0 0 755.
    QTest::newRow("a group file naming no group: refused, naming it")
        << QByteArray("zarn-no-such-group\n") << "Not starting zarn as root: <root>/capture-group: names no group of this system"
        << "" << "" << "";
    // Every version's capable copy follows the group, or is named: an older 0755 copy would let every account in.
    QTest::newRow("an older version's capable program: the group's too")
        << QByteArray("<group>\n") << "" << "capable" << "0 <gid> 750 cap_net_raw=ep" << "";
    QTest::newRow("an older capable program with a second hard link: left and said")
        << QByteArray("<group>\n") << "" << "capable, linked" << "0 0 755 cap_net_raw=ep"
        << "zarn-capture left with its capability, not yet the installation group's: <root>/1.0.0.1/zarn-capture: "
           "2 hard links (owner 0 (root), mode 0755): remove its capability (setcap -r) or its version folder";
    // The trailing blank in "0 0 755 " is where an empty capability text joins the string.
    QTest::newRow("an older program without the capability: left as it is")
        << QByteArray("<group>\n") << "" << "plain" << "0 0 755 " << "";
    // A version folder that is a symbolic link leads wherever its maker chose: what it reaches is named, never
    // changed. One that leads to a version folder of the root's own reaches a program regrouped there.
    QTest::newRow("an older capable program through a linked version folder: left and said")
        << QByteArray("<group>\n") << "" << "capable, through a link" << "0 0 755 cap_net_raw=ep"
        << "zarn-capture left with its capability, not yet the installation group's: <root>/1.0.0.1/zarn-capture: "
           "its version folder is a symbolic link to <elsewhere> (owner 0 (root), mode 0755): remove its capability"
           " (setcap -r) or its version folder";
    // A version folder of the root's whose zarn-capture is itself a link to a capable program elsewhere: named,
    // with the way out install-root gives (removing the version folder would leave that program as it is).
    QTest::newRow("an older zarn-capture that is a link to a capable program: left and said")
        << QByteArray("<group>\n") << "" << "a link to a capable program" << "0 0 755 cap_net_raw=ep"
        << "zarn-capture left with its capability, not yet the installation group's: <root>/1.0.0.1/zarn-capture: "
           "it is a link to <elsewhere>/zarn-capture, a program with the capability (owner 0 (root), mode 0755): "
           "remove the link or the capability of <real elsewhere>/zarn-capture (setcap -r)\n";
    QTest::newRow("a link to the started version's folder: nothing to say")
        << QByteArray("<group>\n") << "" << "link to the started version" << "0 <gid> 750 cap_net_raw=ep" << "";
}

// A launcher root starts leaves the capture program as the installation's group wants, as the copy pkexec starts
// for an operator does: root:group 0750, with the capability a change of group drops set again and read back.
void TestLinuxLauncherPlatform::rootLauncherWithGroup()
{
    QFETCH(QByteArray, groupFile);
    QFETCH(QString, expectedRefusal);
    QFETCH(QString, older);
    QFETCH(QString, olderAfter);
    QFETCH(QString, olderSaid);
    if (geteuid() != 0)
        QSKIP("runs the installed launcher as root");
    // The first of staff, users and adm present; its gr_gid is read again after the run.
    const struct group* entry = someGroup();
    if (!entry)
        QSKIP("the system has none of the groups the test uses");
    const QString group = QString::fromLocal8Bit(entry->gr_name);

    InstallRoot root;
    QVERIFY(root.isValid());
    if (onNosuidMount(root.path()))
        QSKIP("the temporary folder is on a nosuid mount, which ignores file capabilities");
    const QString launcher = root.path() + "/launcher";
    QVERIFY(QFile::copy(LAUNCHER_PROGRAM, launcher));
    root.writeFile("version.ini", "Client version: 1.0.0.2\n");
    const QString client = root.addClient("1.0.0.2");
    const QString capture = root.capturePath("1.0.0.2");
    // The root, the version folder and both programs are 0755 before the launcher runs.
    for (const QString& path : {root.path(), root.path() + "/1.0.0.2", client, capture})
        QCOMPARE(chmod(path.toLocal8Bit().constData(), 0755), 0);
    // Laid before the group was chosen: every account may run it with the capability.
    QVERIFY(setCapabilities(capture, "cap_net_raw+ep"));
    const QString olderCapture = root.path() + "/1.0.0.1/zarn-capture";
    // Created in every row, but used and checked only in the two rows that link outside the root.
    QTemporaryDir elsewhere;
    if (older == "capable, through a link" || older == "a link to a capable program") {
        // An older version's folder of root's outside the installation, linked into it.
        QVERIFY(elsewhere.isValid());
        // STUB_ZARN supplies both outside programs, and the outside zarn-capture gets the
        // capability.
        for (const QString& name : {"zarn", "zarn-capture"}) {
            QVERIFY(QFile::copy(STUB_ZARN, elsewhere.filePath(name)));
            QCOMPARE(chmod(elsewhere.filePath(name).toLocal8Bit().constData(), 0755), 0);
        }
        QCOMPARE(chmod(elsewhere.path().toLocal8Bit().constData(), 0755), 0);
        QVERIFY(setCapabilities(elsewhere.filePath("zarn-capture"), "cap_net_raw+ep"));
        if (older == "a link to a capable program") {
            root.addClient("1.0.0.1");
            for (const QString& path : {root.path() + "/1.0.0.1", root.path() + "/1.0.0.1/zarn"})
                QCOMPARE(chmod(path.toLocal8Bit().constData(), 0755), 0);
            QVERIFY(QFile::remove(olderCapture));
            QVERIFY(QFile::link(elsewhere.filePath("zarn-capture"), olderCapture));
        } else {
            QVERIFY(QFile::link(elsewhere.path(), root.path() + "/1.0.0.1"));
        }
    } else if (older == "link to the started version") {
        QVERIFY(QFile::link(root.path() + "/1.0.0.2", root.path() + "/1.0.0.1"));
    } else if (!older.isEmpty()) {
        root.addClient("1.0.0.1");
        for (const QString& path : {root.path() + "/1.0.0.1", root.path() + "/1.0.0.1/zarn", olderCapture})
            QCOMPARE(chmod(path.toLocal8Bit().constData(), 0755), 0);
        if (older.startsWith("capable"))
            QVERIFY(setCapabilities(olderCapture, "cap_net_raw+ep"));
        if (older == "capable, linked")
            QCOMPARE(::link(olderCapture.toLocal8Bit().constData(), (root.path() + "/kept").toLocal8Bit().constData()), 0);
    }
    // The group file is written last, so every capability above was set before a group was chosen.
    root.writeFile("capture-group", QByteArray(groupFile).replace("<group>", group.toUtf8()));
    QCOMPARE(chmod((root.path() + "/capture-group").toLocal8Bit().constData(), 0644), 0);

    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("DISPLAY");
    process.setProcessEnvironment(environment);
    process.start(launcher, QStringList());
    QVERIFY(process.waitForFinished(120000));
    const QString output = process.readAllStandardOutput() + process.readAllStandardError();
    // lstat of the current capture program, formatted as uid, gid and octal mode.
    struct stat after{};
    QCOMPARE(lstat(capture.toLocal8Bit().constData(), &after), 0);
    const QString ownership = QString("%1 %2 %3").arg(after.st_uid).arg(after.st_gid).arg(after.st_mode & 07777, 0, 8);
    // On a refusal: exit 1, the message with the real root, no record after 200 ms, and the
    // capture program still 0 0 755.
    if (!expectedRefusal.isEmpty()) {
        QVERIFY2(process.exitCode() == 1, qPrintable(output));
        QVERIFY2(output.contains(QString(expectedRefusal).replace("<root>", root.path())), qPrintable(output));
        QTest::qWait(200);
        QVERIFY(!root.hasRecord("1.0.0.2"));
        QCOMPARE(ownership, QString("0 0 755"));
        return;
    }
    QVERIFY2(process.exitCode() == 0 && output.contains("zarn started as root"), qPrintable(output));
    QVERIFY(root.waitForRecord("1.0.0.2"));
    QCOMPARE(root.record("1.0.0.2").value("euid"), QString("0"));
    // After a start the program is root:group 0750, and the capability is present again after the
    // change of group.
    QCOMPARE(ownership, QString("0 %1 750").arg(entry->gr_gid));
    QCOMPARE(capabilitiesOf(capture), QString("cap_net_raw=ep"));
    if (older.isEmpty())
        return;
    // A link is left as it is: what it leads to keeps its owner, mode and capability.
    const QString olderProgram = older == "a link to a capable program" ? elsewhere.filePath("zarn-capture") : olderCapture;
    QCOMPARE(lstat(olderProgram.toLocal8Bit().constData(), &after), 0);
    QCOMPARE(QString("%1 %2 %3 %4").arg(after.st_uid).arg(after.st_gid).arg(after.st_mode & 07777, 0, 8)
                 .arg(capabilitiesOf(olderProgram)),
             QString(olderAfter).replace("<gid>", QString::number(entry->gr_gid)));
    // Every such message starts with this text; rows with an empty olderSaid must show none.
    const QString said = "zarn-capture left with its capability";
    if (olderSaid.isEmpty())
        QVERIFY2(!output.contains(said), qPrintable(output));
    else
        QVERIFY2(output.contains(QString(olderSaid)
                                     .replace("<root>", root.path())
                                     .replace("<real elsewhere>", QFileInfo(elsewhere.path()).canonicalFilePath())
                                     .replace("<elsewhere>", elsewhere.path())),
                 qPrintable(output));
}

// The kernel decides whether this account may run a program only a group may: a member is let through, an account
// outside the group is not, through the real platform with the ids of a real process.
void TestLinuxLauncherPlatform::onlyGroupMayRun()
{
    if (geteuid() != 0)
        QSKIP("owners and the child's ids need root");
    const struct group* entry = someGroup();
    if (!entry)
        QSKIP("the system has none of the groups the test uses");
    const gid_t gid = entry->gr_gid;
    const std::string name = entry->gr_name;
    InstallRoot root;
    const QString client = root.addClient("1.0.0.1");
    const QString capture = root.capturePath("1.0.0.1");
    for (const QString& path : {root.path(), root.path() + "/1.0.0.1"})
        QCOMPARE(chmod(path.toLocal8Bit().constData(), 0755), 0);
    // root:group 0750 leaves others no execute bit, so only root and the group's members may run
    // it.
    QVERIFY(changeOwner(capture, 0, gid) && chmod(capture.toLocal8Bit().constData(), 0750) == 0);
    const std::string path = capture.toStdString();

    // The child's exit code: 0 let through, 1 refused naming the group, 2 refused naming another, 3 ids not taken.
    const auto askAs = [&](bool member) {
        // The child takes another identity, while the test's own process stays root.
        const pid_t child = fork();
        if (child == 0) {
            const gid_t groups[] = {gid};
            // setgroups comes first, because after setresuid drops root the child may no longer
            // change its groups. A non-member gets an empty list and a member only the group; any
            // failure exits 3.
            if (setgroups(member ? 1 : 0, groups) != 0 || setresgid(4701, 4701, 4701) != 0
                || setresuid(4701, 4701, 4701) != 0)
                _exit(3);
            LinuxLauncherPlatform platform;
            std::string group;
            // _exit leaves without running the exit handlers and destructors the child shares with
            // the test process. It returns 1 when refused naming the group, 2 when naming another,
            // 0 when allowed.
            _exit(platform.onlyGroupMayRun(path, &group) ? (group == name ? 1 : 2) : 0);
        }
        int status = 0;
        // Gives -1 when fork or waitpid failed or the child did not exit normally, so a crash
        // never matches an expected code.
        return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    // An account outside the group is refused with the group named; a member is let through.
    QCOMPARE(askAs(false), 1);
    QCOMPARE(askAs(true), 0);
}

void TestLinuxLauncherPlatform::messageBoxArguments_data()
{
    QTest::addColumn<QString>("text");     // in the client's language
    QTest::addColumn<QString>("english");

    QTest::newRow("the refusal")
        << "你无权运行 zarn-capture：只有 zarnops 组的成员可以运行。请联系管理员。"
        << "You may not run zarn-capture: only members of the group zarnops may. Ask an administrator.";
    QTest::newRow("the dependency box")
        << "查找依赖库失败: libpcap.so.0.8\n请运行 apt-get install libpcap0.8 libnet1 进行依赖库安装."
        << "Failed to find the library libpcap.so.0.8.\nRun apt-get install libpcap0.8 libnet1 to install the"
           " libraries.";
    // A path of the system's own: letters outside ASCII, a name longer than a line, a tab.
    QTest::newRow("a refusal naming a long path")
        << "Not starting zarn as root: /opt/安装/" + QString(90, 'x') + "/zarn:\tnot owned by root (owner 4242, mode 0755)."
        << "Not starting zarn as root: /opt/安装/" + QString(90, 'x') + "/zarn:\tnot owned by root (owner 4242, mode 0755).";
}

// xmessage shows its text as Latin-1 and grows its box with the longest line: it gets the English text as printable
// ASCII in lines of at most 72 characters. zenity and kdialog show UTF-8 and get the client's language.
void TestLinuxLauncherPlatform::messageBoxArguments()
{
    QFETCH(QString, text);
    QFETCH(QString, english);
    const std::string utf8 = text.toStdString();
    const std::vector<std::string> xmessage =
        LinuxLauncherPlatform::messageBoxArguments("/usr/bin/xmessage", utf8, english.toStdString());
    // xmessage gets five arguments: the tool path first and the shown text last.
    QCOMPARE(xmessage.size(), size_t(5));
    QCOMPARE(xmessage.front(), std::string("/usr/bin/xmessage"));
    const std::string shown = xmessage.back();
    QVERIFY2(badXmessageLines(shown).isEmpty(), qPrintable(badXmessageLines(shown).join('|')));
    // Nothing lost but the characters xmessage cannot show, each one "?".
    QString expected = english;
    expected.replace(QRegularExpression("[^\\x{20}-\\x{7e}\\n\\t]"), "?").replace('\t', ' ');
    // simplified() and removing blanks drop every line break and blank, so only the characters and
    // their order are compared.
    QCOMPARE(QString::fromStdString(shown).simplified().remove(' '), expected.simplified().remove(' '));
    // Broken at blanks where a line has any: every line but a last is full up to its next word.
    const QStringList shownLines = QString::fromStdString(shown).split('\n');
    // For each line but the last, the first word of the next line is taken. A 60-character line
    // followed by a 15-character word passes, since 60 + 1 + 15 = 76 > 72.
    for (int i = 0; i + 1 < shownLines.size(); ++i) {
        const QString next = shownLines[i + 1].section(' ', 0, 0);
        // A line of exactly 72 is a cut inside a word. A line followed by a newline in the English
        // text ends where the text did.
        QVERIFY2(shownLines[i].size() == 72 || shownLines[i].size() + 1 + next.size() > 72
                     || english.contains(shownLines[i] + "\n"),
                 qPrintable(shownLines[i]));
    }

    const std::vector<std::string> zenity =
        LinuxLauncherPlatform::messageBoxArguments("/usr/bin/zenity", utf8, english.toStdString());
    // zenity's last argument carries the UTF-8 text, and --no-markup keeps zenity from reading it
    // as markup.
    QCOMPARE(zenity.back(), "--text=" + utf8);
    QVERIFY(std::find(zenity.begin(), zenity.end(), "--no-markup") != zenity.end());
    const std::vector<std::string> kdialog =
        LinuxLauncherPlatform::messageBoxArguments("/usr/bin/kdialog", utf8, english.toStdString());
    // kdialog gets the UTF-8 text unchanged as its last argument.
    QCOMPARE(kdialog.back(), utf8);
}

// What an operator sees where xmessage is the only box tool (Debian without zenity or kdialog): the refusal in
// readable English on a box that fits the screen. Saved for people to look at.
void TestLinuxLauncherPlatform::xmessageScreenshot()
{
    // Skips if any of the three tools is missing or not executable.
    for (const char* tool : {"/usr/bin/xvfb-run", "/usr/bin/xmessage", "/usr/bin/import"})
        if (!QFileInfo(tool).isExecutable())
            QSKIP("xvfb-run, xmessage and ImageMagick's import are needed for the picture");
    // A long refusal with a path, followed after its newline by two sentences of advice.
    const std::string english = "Not starting zarn as root: /opt/zarn/1.0.0.2/zarn-capture: the capability set does"
                                " not read back as granted.\nThis installation lets only a group run zarn-capture,"
                                " and the program could not be made that group's alone with the capture"
                                " capability. An administrator should run install-root again.";
    const std::vector<std::string> argv =
        LinuxLauncherPlatform::messageBoxArguments("/usr/bin/xmessage", "你无权运行 zarn-capture", english);
    // -a lets xvfb-run pick a free server number, and -s gives the screen. The script starts the
    // box in the background, waits 2 seconds, saves the root window to $SHOT, kills the box and
    // exits with import's status. The "sh" after the script is $0, so the xmessage arguments
    // become "$@".
    QStringList arguments{"-a", "-s", "-screen 0 800x600x24", "sh", "-c",
                          "\"$@\" & pid=$!; sleep 2; import -window root \"$SHOT\"; status=$?; kill $pid; exit $status",
                          "sh"};
    for (const std::string& argument : argv)
        arguments << QString::fromStdString(argument);
    // ZARN_ARTIFACT_DIR when set, otherwise the temporary folder.
    const QString dir = qEnvironmentVariable("ZARN_ARTIFACT_DIR", QDir::tempPath());
    QDir().mkpath(dir);
    const QString shot = dir + "/launcher_xmessage.png";
    // Removes an earlier picture, so the size check passes only on this run's file.
    QFile::remove(shot);
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("SHOT", shot);
    process.setProcessEnvironment(environment);
    process.start("/usr/bin/xvfb-run", arguments);
    QVERIFY(process.waitForFinished(120000));
    // Exit code 0 means import succeeded; xvfb-run's standard error is printed otherwise.
    QVERIFY2(process.exitCode() == 0, process.readAllStandardError().constData());
    QVERIFY(QFileInfo(shot).size() > 0);
}

// Runs with a QCoreApplication and no GUI; ownPath's comparison uses
// QCoreApplication::applicationFilePath.
QTEST_GUILESS_MAIN(TestLinuxLauncherPlatform)
#include "tst_linuxlauncherplatform.moc"
