// The topology model's records, its small operations and its file.
#include "topotables.h"

#include "core/clientfiles.h"
#include "support/fullfs.h"
#include "support/pipeprobe.h"

#include <QtTest>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

using namespace topotables;

namespace {

TOPO_DEV_S dev(const std::string &mac, const std::string &name, uint32_t type, uint32_t status = 1)
{
    TOPO_DEV_S d(mac);
    d.ip_addr = "10.0.0." + std::to_string(mac.size());
    d.dev_name = name;
    d.dev_type = type;
    d.status = status;
    return d;
}

// Here `in` becomes the node's in_port and `pp` its parent_port. Children, position and both flags
// keep the defaults of TOPO_NODE_S, which records() checks: is_hide false, is_online true.
TOPO_NODE_S node(const std::string &parent, TOPO_DEV_S d, int level, int in, int pp)
{
    TOPO_NODE_S n;
    n.parent_mac = parent;
    n.dev = std::move(d);
    n.level = level;
    n.in_port = in;
    n.parent_port = pp;
    return n;
}

// Three levels with children, ports, both flags, and names that need escaping.
TopoLevelMap sample()
{
    TopoLevelMap m;
    // The virtual root names its own MAC as its parent, and its type 99 stays with the device
    // record.
    TOPO_NODE_S root = node(CTopoModel::kVirtualRootMac, dev(CTopoModel::kVirtualRootMac, "root", 99), 0, 0, 0);
    // The root's children are copies of the two level-1 devices with the same names and types, so
    // the children lists agree with the nodes stored one level down.
    root.children = {dev("aa:01", "核心交换机 \"A\"", 100), dev("aa:02", "B\\path\t", 100)};
    m[0].push_back(root);
    TOPO_NODE_S a = node(CTopoModel::kVirtualRootMac, dev("aa:01", "核心交换机 \"A\"", 100), 1, 5, 0);
    a.children = {dev("cc:01", "IPC-1", 1, 0)};
    // Only this node is collapsed and only b below is offline, so each flag is seen to round-trip
    // on its own.
    a.is_hide = true;
    m[1].push_back(a);
    TOPO_NODE_S b = node(CTopoModel::kVirtualRootMac, dev("aa:02", "B\\path\t", 100), 1, 2, 0);
    b.is_online = false;
    m[1].push_back(b);
    m[2].push_back(node("aa:01", dev("cc:01", "IPC-1", 1, 0), 2, 0, 7));
    // Position and the device's own parent_port are set only on this node. roundTrip zeroes them
    // in its expected map, because the file does not keep them.
    m[2].back().x = 3840;
    m[2].back().y = 300;
    m[2].back().dev.parent_port = 7;
    return m;
}

// A file that cannot be opened reads as the marker "<missing>" rather than as empty bytes. So a
// missing file never compares equal to an expected empty file.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// QVERIFY and QCOMPARE in a void helper return only from the helper. The failure is recorded, but
// the calling test runs on.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), qint64(bytes.size()));
}

// This is one node as JSON with %1 in its MAC, so .arg(1) gives "m1". The pair (1,2) in the
// expected level strings below matches the in_port 1 and parent_port 2 given here.
const char kNode[] = R"({"mac_addr":"m%1","ip_addr":"1.1.1.1","dev_name":"n","dev_type":100,"status":1,)"
                     R"("parent_mac":"p","in_port":1,"is_hide":false,"is_online":true,"parent_port":2,"children":[]})";

// Both values are inserted as raw JSON text (%1 the sum, %2 the node list). Passing "\"1\"" as the
// sum therefore makes level_sum a string rather than a number.
QByteArray doc(const QString &allNodes, const QString &sum = QStringLiteral("1"))
{
    return QStringLiteral(R"({"topo":{"level_sum":%1,"all_nodes":%2}})").arg(sum, allNodes).toUtf8();
}

} // namespace

// A single m_dir lives as long as the test object, so files made by one test function are still
// there for the next. Tests that depend on a file's absence remove it or use a name of their own.
class TestTopoModel : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    // Every relative name resolves inside the shared temporary folder.
    QString path(const QString &name) const { return m_dir.filePath(name); }

private Q_SLOTS:
    void records()
    {
        const TOPO_DEV_S d{std::string()};
        QVERIFY(d.mac_addr.empty() && d.ip_addr.empty() && d.dev_name.empty());
        QCOMPARE(d.status, uint32_t(1));
        QVERIFY(d.dev_type == 0 && d.parent_port == 0 && d.in_port == 0);
        const TOPO_LINK_S l;
        QVERIFY(l.dev_a == d && l.dev_b == d && l.port_a == 0 && l.port_b == 0);
        // a and b differ in both dev_name and port yet compare equal, while MACs "aa" and "ab" do
        // not. In these cases leaf equality goes by MAC alone.
        TOPO_LEAF_S a("aa"), b("aa");
        a.dev_name = "one";
        b.dev_name = "two";
        b.port = 4;
        QVERIFY(a == b);
        QVERIFY(TOPO_LEAF_S("aa") != TOPO_LEAF_S("ab"));
        const TOPO_NODE_S n;
        QVERIFY(!n.is_hide && n.is_online);
    }

    // copyLevels returns 0 and also saves the model's file; the file reappearing after its removal
    // shows this. clearLevels empties the levels but leaves the unknown count at 4.
    void clearAndCopy()
    {
        CTopoModel model;
        model.setFilePath(path("copy.topo").toStdString());
        model.setUnknownCount(4);
        model.setLevels(sample());
        TopoLevelMap out;
        QCOMPARE(model.copyLevels(&out), 0);
        QVERIFY(out == sample());
        // Copying onto its own map keeps it and still saves.
        QFile::remove(path("copy.topo"));
        // The const_cast hands the model its own map as the target. The test then checks that the
        // levels survive being copied onto themselves.
        QCOMPARE(model.copyLevels(const_cast<TopoLevelMap *>(&model.levels())), 0);
        QVERIFY(model.levels() == sample());
        QVERIFY(QFile::exists(path("copy.topo")));
        model.clearLevels();
        QVERIFY(model.levels().empty());
        QCOMPARE(model.unknownCount(), 4);
        QCOMPARE(model.copyLevels(&out), 0);
        QVERIFY(out.empty());
        // After clearLevels, the copy saved again. The file is now the empty topology: level_sum
        // 0, an empty node list and a trailing newline.
        QCOMPARE(readAll(path("copy.topo")), QByteArray("{\"topo\":{\"level_sum\":0,\"all_nodes\":[]}}\n"));
    }

    void setNodeOnline()
    {
        const QString file = path("online.topo");
        CTopoModel model;
        model.setFilePath(file.toStdString());
        TopoLevelMap m = sample();
        // A second node with MAC aa:01 at level 3 shows that only the first match, in level order,
        // is changed.
        m[3].push_back(node("x", dev("aa:01", "again", 100), 3, 0, 0));
        model.setLevels(m);
        // No match: no save at all.
        model.setNodeOnline("zz", false);
        // "zz" matches nothing, so the file is not even created.
        QVERIFY(!QFile::exists(file));
        model.setNodeOnline("aa:01", false);
        QVERIFY(!model.levels().at(1).at(0).is_online);
        QVERIFY(model.levels().at(3).at(0).is_online);
        const QByteArray saved = readAll(file);
        QVERIFY(saved.contains("\"is_online\":false"));
        // A second unmatched MAC after a real save leaves the file's bytes exactly as that save
        // wrote them.
        model.setNodeOnline("nowhere", true);
        QCOMPARE(readAll(file), saved);
    }

    void roundTrip()
    {
        CTopoModel model;
        model.setFilePath(path("round.topo").toStdString());
        model.setLevels(sample());
        // The model saves, and then a fresh model with the same path loads. Nothing carries over
        // except the file.
        QVERIFY(model.saveTopoFile());
        CTopoModel back;
        back.setFilePath(model.filePath());
        QCOMPARE(back.loadTopoFile(), 0);
        // What the file does not keep: positions, the ports inside the devices, the children's status.
        TopoLevelMap expected = sample();
        for (auto &level : expected)
            for (TOPO_NODE_S &n : level.second) {
                n.x = n.y = 0;
                n.dev.parent_port = n.dev.in_port = 0;
                for (TOPO_DEV_S &c : n.children) {
                    // IPC-1, saved as aa:01's child with status 0, reads back with status 1.
                    c.status = 1;
                    c.parent_port = c.in_port = 0;
                }
            }
        // The text form is compared first so that a mismatch prints readably. The full equality
        // after it also covers fields that the text form leaves out.
        QCOMPARE(levels(back.levels()), levels(expected));
        QVERIFY(back.levels() == expected);
    }

    // The file as it stands on disk, byte for byte.
    void golden()
    {
        // If ZARN_SOURCE_DIR is unset, the path becomes "/tests/topo/data/golden.topo" from the
        // filesystem root. QVERIFY2 prints the path it tried.
        const QString golden = qEnvironmentVariable("ZARN_SOURCE_DIR") + "/tests/topo/data/golden.topo";
        QVERIFY2(QFile::exists(golden), qPrintable(golden));
        // serialize is called without any file, so the stored bytes pin the exact format,
        // including the escaping of the quote, backslash, tab and non-ASCII name.
        QCOMPARE(QByteArray::fromStdString(CTopoModel::serialize(sample())), readAll(golden));
        CTopoModel model;
        model.setFilePath(golden.toStdString());
        QCOMPARE(model.loadTopoFile(), 0);
        QCOMPARE(model.levels().size(), size_t(3));
        // The escaped names come back unchanged when the stored file is parsed.
        QCOMPARE(model.levels().at(1).at(0).dev.dev_name, std::string("核心交换机 \"A\""));
        QCOMPARE(model.levels().at(1).at(1).dev.dev_name, std::string("B\\path\t"));
    }

    // A save replaces the file by a new one: a reader holding the old one (here a second link to it)
    // still sees it whole, and no temporary file is left behind.
    void saveReplacesWhole()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath("tamo.topo");
        CTopoModel model;
        model.setFilePath(file.toStdString());
        QVERIFY(model.saveTopoFile());
        const QByteArray empty = readAll(file);
        // A hard link "old" to the same file stands for a reader holding the old file. A save that
        // wrote into the existing file in place would show the new bytes through "old" as well.
        QCOMPARE(::link(QFile::encodeName(file).constData(), QFile::encodeName(dir.filePath("old")).constData()), 0);
        model.setLevels(sample());
        QVERIFY(model.saveTopoFile());
        QCOMPARE(readAll(dir.filePath("old")), empty);
        QCOMPARE(readAll(file), QByteArray::fromStdString(CTopoModel::serialize(sample())));
        // Exactly two entries, tamo.topo and old, are expected. QDir::Hidden makes a leftover
        // dot-named temporary count too.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
        model.setFilePath(dir.filePath("no/such/folder/tamo.topo").toStdString());
        // The parent folder does not exist, so the save reports failure.
        QVERIFY(!model.saveTopoFile());
    }

    // In the account's own folder the drawing is the account's alone whatever the umask (one that others
    // could write would be moved aside at the next start); where the files stay in the working folder, the
    // umask decides as for any file.
    void savedModeFollowsTheFolder_data()
    {
        QTest::addColumn<bool>("ownFolder");
        QTest::addColumn<int>("mode");
        // With the umask set to 0 below, 0666 is what a plain file creation gives, while 0600
        // shows the save restricting the mode itself.
        QTest::newRow("the account's own folder") << true << 0600;
        QTest::newRow("the working folder") << false << 0666;
    }
    void savedModeFollowsTheFolder()
    {
        QFETCH(bool, ownFolder);
        QFETCH(int, mode);
        QTemporaryDir dir;
        clientfiles::Choice files;
        // The row flag is stored inverted: ownsRoot is false for the account's own folder row.
        files.ownsRoot = !ownFolder;
        files.folder = dir.path();
        clientfiles::setCurrent(files);
        // Clearing the umask lets only the mode chosen by the save show. The mask and the folder
        // choice are restored before any check, so a failing row leaves neither changed for later
        // tests.
        const mode_t oldMask = ::umask(0);
        CTopoModel model;
        model.setFilePath(dir.filePath("tamo.topo").toStdString());
        const bool saved = model.saveTopoFile();
        ::umask(oldMask);
        clientfiles::setCurrent(clientfiles::Choice());
        QVERIFY(saved);
        struct stat st {};
        QVERIFY(::stat(QFile::encodeName(dir.filePath("tamo.topo")).constData(), &st) == 0);
        // Masking with 07777 keeps the permission and special bits and drops the file-type bits of
        // st_mode.
        QCOMPARE(int(st.st_mode & 07777), mode);
    }

    // A full disk: the old topology file stays whole and no temporary file is left.
    void saveOnFullDisk_data()
    {
        // This adds the int column "point" that saveOnFullDisk fetches, one row per failure point.
        FullFs::addPointRows();
    }
    void saveOnFullDisk()
    {
        QFETCH(int, point);
        FULLFS_REQUIRE();
        QTemporaryDir dir;
        FullFs fs(dir.path());
        QVERIFY2(fs.ok(), qPrintable(fs.error()));
        CTopoModel model;
        model.setFilePath(fs.path("tamo.topo").toStdString());
        // The first save, made before any failure, creates the old file whose bytes must survive.
        QVERIFY(model.saveTopoFile());
        const QByteArray old = fs.read("tamo.topo");
        QVERIFY(fs.failAt(FullFs::Point(point), 0));
        model.setLevels(sample());
        QVERIFY(!model.saveTopoFile());
        QCOMPARE(fs.read("tamo.topo"), old);
        // Only tamo.topo remains, so no temporary file is left after the failed save.
        QCOMPARE(fs.files(), QStringList{"tamo.topo"});
    }

    void loadErrors_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("levels");
        const QString n1 = QString::fromLatin1(kNode).arg(1), n2 = QString::fromLatin1(kNode).arg(2);
        const QString n3 = QString::fromLatin1(kNode).arg(3);
        const QString lvl = QStringLiteral(R"({"level":%1,"nodes_num":%2,"nodes":[%3]})");
        // Every row expecting 60205 is content the loader rejects, and each expects empty levels,
        // although sample() was set before the load.
        QTest::newRow("empty file") << QByteArray() << 60205 << "";
        QTest::newRow("not json") << QByteArray("topo") << 60205 << "";
        QTest::newRow("trailing comma") << doc("[]").replace("[]", "[],") << 60205 << "";
        QTest::newRow("no topo") << QByteArray("{\"topology\":{}}") << 60205 << "";
        QTest::newRow("level_sum a text") << doc("[]", "\"1\"") << 60205 << "";
        QTest::newRow("all_nodes an object") << doc("{}") << 60205 << "";
        QTest::newRow("level without number") << doc("[{\"nodes\":[]}]") << 60205 << "";
        // Only the third node loses its mac_addr. The two well-formed nodes before it are not kept
        // either, as the expected levels are empty.
        QTest::newRow("third node without mac_addr")
            << doc("[" + lvl.arg(0).arg(3).arg(n1 + "," + n2 + "," + QString(n3).remove(R"("mac_addr":"m3",)")) + "]")
            << 60205 << "";
        // The values 2.0, true and 1e2 would stand for 2, 1 and 100, yet each is rejected. Integer
        // fields are accepted only when written as plain integers.
        QTest::newRow("in_port 2.0") << doc("[" + lvl.arg(0).arg(1).arg(QString(n1).replace("\"in_port\":1", "\"in_port\":2.0")) + "]")
                                     << 60205 << "";
        QTest::newRow("in_port true") << doc("[" + lvl.arg(0).arg(1).arg(QString(n1).replace("\"in_port\":1", "\"in_port\":true")) + "]")
                                      << 60205 << "";
        QTest::newRow("dev_type 1e2") << doc("[" + lvl.arg(0).arg(1).arg(QString(n1).replace("\"dev_type\":100", "\"dev_type\":1e2")) + "]")
                                      << 60205 << "";
        QTest::newRow("child without ip_addr")
            << doc("[" + lvl.arg(0).arg(1).arg(QString(n1).replace("[]", R"([{"mac_addr":"c","dev_name":"c","dev_type":1}])")) + "]")
            << 60205 << "";
        QTest::newRow("node not an object") << doc("[" + lvl.arg(0).arg(1).arg("7") + "]") << 60205 << "";
        // The content is 40 nested empty arrays and nothing else.
        QTest::newRow("too deep") << QByteArray(40, '[') + QByteArray(40, ']') << 60205 << "";
        // level_sum 5 and nodes_num 9 both disagree with the single level and node, yet the file
        // loads. Neither count is checked against the nodes.
        QTest::newRow("sums that do not match") << doc("[" + lvl.arg(0).arg(9).arg(n1) + "]", "5") << 0 << "0:m1(1,2)";
        QTest::newRow("flags and ports missing")
            << doc("[" + lvl.arg(1).arg(1).arg(QString(n1).remove(R"("in_port":1,"is_hide":false,"is_online":true,"parent_port":2,)")) + "]")
            << 0 << "1:m1(0,0)";
        // Two entries for level 2 merge into one level, keeping the file's order.
        QTest::newRow("same level twice") << doc("[" + lvl.arg(2).arg(1).arg(n1) + "," + lvl.arg(2).arg(1).arg(n2) + "]")
                                          << 0 << "2:m1(1,2),m2(1,2)";
        // A level with no nodes key, or with nodes as an object, loads as nothing. By contrast,
        // all_nodes as an object above fails the whole load.
        QTest::newRow("level without nodes") << doc(R"([{"level":0},{"level":1,"nodes":{}}])") << 0 << "";
        // The bytes after the NUL are not parsed, so the trailing garbage does not spoil the
        // otherwise valid JSON.
        QTest::newRow("cut at a NUL") << doc("[" + lvl.arg(0).arg(1).arg(n1) + "]") + QByteArray("\0garbage", 8) << 0 << "0:m1(1,2)";
        QTest::newRow("invalid UTF-8 in a name")
            << doc("[" + lvl.arg(0).arg(1).arg(n1) + "]").replace("\"n\"", "\"\xff\xfe\"") << 0 << "0:m1(1,2)";
    }
    void loadErrors()
    {
        QFETCH(QByteArray, content);
        const QString file = path("load.topo");
        writeAll(file, content);
        CTopoModel model;
        model.setFilePath(file.toStdString());
        // Levels are set before the load so that a failed load is seen to clear them rather than
        // keep old ones.
        model.setLevels(sample());
        QTEST(model.loadTopoFile(), "code");
        QTEST(levels(model.levels()), "levels");
    }

    // An absent is_online reads as true and an absent is_hide as false. The node's own status 0 is
    // kept, while the child's status 0 reads back as 1.
    void loadDefaults()
    {
        const QString file = path("defaults.topo");
        writeAll(file, doc(R"([{"level":0,"nodes":[{"mac_addr":"m","ip_addr":"i","dev_name":"n","dev_type":7,)"
                           R"("status":0,"parent_mac":"m","children":[{"mac_addr":"c","ip_addr":"ci","dev_name":"cn",)"
                           R"("dev_type":1,"status":0}]}]}])"));
        CTopoModel model;
        model.setFilePath(file.toStdString());
        QCOMPARE(model.loadTopoFile(), 0);
        const TOPO_NODE_S &n = model.levels().at(0).at(0);
        QVERIFY(n.is_online);
        QVERIFY(!n.is_hide);
        QCOMPARE(n.dev.status, uint32_t(0));
        QCOMPARE(n.children.at(0).status, uint32_t(1));
        QCOMPARE(n.children.at(0).dev_name, std::string("cn"));
    }

    void loadUnopenable()
    {
        CTopoModel model;
        model.setLevels(sample());
        model.setFilePath(path("missing.topo").toStdString());
        // A missing file gives 60204 and empties levels that were set before the load.
        QCOMPARE(model.loadTopoFile(), 60204);
        QVERIFY(model.levels().empty());
        // Something in the file's place that does not open as a file is there, but cannot be read.
        QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("folder.topo")));
        // loop-a and loop-b point at each other, so opening either one fails.
        QVERIFY(QFile::link(path("loop-b.topo"), path("loop-a.topo")));
        QVERIFY(QFile::link(path("loop-a.topo"), path("loop-b.topo")));
        for (const char *name : {"folder.topo", "loop-a.topo"}) {
            model.setLevels(sample());
            model.setFilePath(path(name).toStdString());
            // A folder and a link loop both give 60001, and both empty the levels, as a missing
            // file does.
            QCOMPARE(model.loadTopoFile(), 60001);
            QVERIFY(model.levels().empty());
        }
        // A pipe is not opened at all: the page would wait on it for ever (whatever a writer would give).
        model.setFilePath(path("saved.topo").toStdString());
        QVERIFY(model.saveTopoFile());
        QFile saved(path("saved.topo"));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        PipeProbe probe(path("pipe.topo"), saved.readAll());
        QVERIFY(probe.made());
        model.setFilePath(path("pipe.topo").toStdString());
        // The load has to return without opening the pipe. If it opened the pipe, it would block
        // until a writer came.
        const int read = model.loadTopoFile();
        QVERIFY2(!probe.opened(), "the pipe was opened");
        QCOMPARE(read, 60001);
    }

    // The file is read up to 16 MiB: a larger one (here sparse, the tail NUL bytes the reader stops at) is
    // told unreadable and left alone, as localconf.ini is.
    void loadBound_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<int>("code");
        // Exactly 16 MiB is accepted and 17 MiB is not. The resize pads the saved JSON with zero
        // bytes, which the reader stops at.
        QTest::newRow("16 MiB") << qint64(16) * 1024 * 1024 << 0;
        QTest::newRow("17 MiB") << qint64(17) * 1024 * 1024 << 60001;
    }
    void loadBound()
    {
        QFETCH(qint64, size);
        QFETCH(int, code);
        CTopoModel model;
        model.setFilePath(path("big.topo").toStdString());
        model.setLevels(sample());
        QVERIFY(model.saveTopoFile());
        QVERIFY(QFile::resize(path("big.topo"), size));
        // The levels are cleared so that the 16 MiB case is seen to fill them again from the JSON
        // at the file's head.
        model.setLevels({});
        QCOMPARE(model.loadTopoFile(), code);
        // The levels are empty exactly when the load returns a non-zero code.
        QCOMPARE(model.levels().empty(), code != 0);
    }

    // Run as root with the topology file in a folder of 4242's, relative to the working folder: a link of
    // 4242's there to a file of root's is read as 4242 (not at all), and a save through a link into a
    // folder of root's makes nothing there; a file saved there anew is 4242's.
    void rootActsAsTheFolderOwner()
    {
        // The test is skipped unless the effective uid is 0, since chown and lchown to another
        // user need it.
        if (::geteuid() != 0)
            QSKIP("needs root to act as another user");
        QTemporaryDir home, vault;
        const QByteArray homePath = QFile::encodeName(home.path());
        // home belongs to uid 4242 with mode 0755, while vault stays root's and holds the file
        // saved just below.
        QVERIFY(::chown(homePath.constData(), 4242, 4242) == 0);
        QVERIFY(::chmod(homePath.constData(), 0755) == 0);
        CTopoModel original;
        original.setLevels(sample());
        original.setFilePath(vault.filePath("secret.topo").toStdString());
        QVERIFY(original.saveTopoFile());
        // read.topo points at root's existing secret.topo, and write.topo at made.topo, which does
        // not exist yet in vault.
        QVERIFY(QFile::link(vault.filePath("secret.topo"), home.filePath("read.topo")));
        QVERIFY(QFile::link(vault.filePath("made.topo"), home.filePath("write.topo")));
        for (const char *name : {"read.topo", "write.topo"})
            QVERIFY(::lchown(QFile::encodeName(home.filePath(name)).constData(), 4242, 4242) == 0);

        const QString old = QDir::currentPath();
        // The relative names used below resolve inside home once it is the working folder.
        QVERIFY(QDir::setCurrent(home.path()));
        CTopoModel model;
        model.setFilePath("read.topo");
        const int read = model.loadTopoFile();
        const bool readNothing = model.levels().empty();
        model.setLevels(sample());
        model.setFilePath("write.topo");
        const bool wroteThrough = model.saveTopoFile();
        model.setFilePath("tamo.topo");
        const bool wroteNew = model.saveTopoFile();
        // The working folder is restored before any check, so it is back whatever the outcome.
        QDir::setCurrent(old);

        QCOMPARE(read, 60001);
        QVERIFY(readNothing);
        QVERIFY(!wroteThrough);
        // vault still holds only secret.topo, so the save through write.topo made nothing there.
        QCOMPARE(QDir(vault.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"secret.topo"});
        QVERIFY(wroteNew);
        struct stat st {};
        QVERIFY(::stat(QFile::encodeName(home.filePath("tamo.topo")).constData(), &st) == 0);
        QCOMPARE(st.st_uid, uid_t(4242));
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, since this test shows no widgets.
QTEST_GUILESS_MAIN(TestTopoModel)
#include "tst_topomodel.moc"
