// The settings files: defaults on first start, files left alone, version lookup, language and the
// saved switch list.
#include "core/localconfig.h"
#include "core/clientfiles.h"
#include "core/writereport.h"

#include "support/capturelog.h"
#include "support/fullfs.h"
#include "support/opengate.h"
#include "support/pipeprobe.h"

#include <QScopeGuard>
#include <QtTest>

#include <atomic>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// An installation root with one version folder; the configuration is made on the version folder.
struct Root {
    QTemporaryDir tmp;
    QString root() const { return tmp.path(); }
    QString program() const { return tmp.path() + "/1.0.0.1"; }
    Root() { QDir().mkpath(program()); }
};

ADDED_DEVICE_S sw(const std::string &n)
{
    ADDED_DEVICE_S d;
    d.devName = "desk " + n;
    d.auth.username = "admin" + n;
    d.auth.password = "0123456789abcdef0123456789abcde" + n;
    d.auth.nonce = "nonce" + n;
    d.auth.realm = "realm";
    d.auth.qop = "auth";
    d.auth.nc = 7;
    d.auth.cnonce = "c";
    d.auth.loginState = 1;
    d.dev.name = "host" + n;
    d.dev.mac = "00:11:22:33:44:0" + n;
    d.dev.ip = "127.0.0." + n;
    d.dev.model = "M" + n;
    d.dev.serial = "SN" + n;
    d.dev.topoPriority = 3;
    d.ports.push_back(PORT_INFO_S());
    return d;
}

// The operator of the unreadable-file test, and the other user who owns the file.
constexpr uid_t kOperator = 4242;
constexpr uid_t kOther = 4343;

// Run as the operator (the test starts this binary again through setpriv): opens the configuration of
// programDir, tries to save one switch, and prints what it was told and logged.
int runAsOperator(const char *programDir)
{
    CaptureLog log;
    CLocalConfig cfg(QString::fromLocal8Bit(programDir));
    std::vector<ADDED_DEVICE_S> list;
    cfg.loadSwList(list);
    const int saved = cfg.saveSwList({sw("7")});
    QTextStream out(stdout);
    out << "error=" << cfg.getLocalConfError() << "\n"
        << "loaded=" << list.size() << "\n"
        << "saved=" << saved << "\n"
        << log.all() << "\n";
    return 0;
}

} // namespace

class TestLocalConfig : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void firstStartWritesDefaults()
    {
        Root r;
        {
            CLocalConfig cfg(r.program());
            QString lang, pdt, icon, logo, rights;
            QCOMPARE(cfg.getLanguage(lang, pdt), 0);
            QCOMPARE(lang, QStringLiteral("en-us"));
            QCOMPARE(pdt, QStringLiteral("NonBrand"));
            QCOMPARE(cfg.getBrandInfo(icon, logo, rights), 0);
            QVERIFY(icon.isEmpty() && logo.isEmpty() && rights.isEmpty());
            // On disk already, not only when the object goes away.
            QVERIFY(QFileInfo::exists(r.root() + "/localconf.ini"));
            QVERIFY(QFileInfo::exists(r.root() + "/lang.ini"));
        }
        QVERIFY(!QFileInfo::exists(r.program() + "/localconf.ini"));
        QVERIFY(!QFileInfo::exists(r.program() + "/version.ini"));

        QSettings local(r.root() + "/localconf.ini", QSettings::IniFormat);
        QCOMPARE(local.childGroups(), QStringList{"Login"});
        QCOMPARE(local.value("Login/user").toString(), QStringLiteral("root"));
        QCOMPARE(local.value("Login/passwd").toString(), QStringLiteral("Wm730918"));
        QCOMPARE(local.value("Login/auto").toString(), QStringLiteral("0"));
        QCOMPARE(local.value("Login/lang").toString(), QStringLiteral("1"));
        QCOMPARE(QFile::permissions(r.root() + "/localconf.ini") & 0x0077, QFileDevice::Permissions());

        QSettings lang(r.root() + "/lang.ini", QSettings::IniFormat);
        QCOMPARE(lang.allKeys(), (QStringList{"LANGUAGE", "PDT_TYPE", "UPDATE_HOST", "UPDATE_PUBKEY"}));
    }

    void existingFilesLeftByteIdentical()
    {
        Root r;
        const QByteArray local = "; kept as it is\n[Login]\nuser=operator\npasswd=x\n\n[Other]\nk = v\n";
        const QByteArray lang = "[General]\nLANGUAGE=zh-cn\nPDT_TYPE=Acme\nLOGO=:/res/logo.png\n";
        writeFile(r.root() + "/localconf.ini", local);
        writeFile(r.root() + "/lang.ini", lang);
        {
            CLocalConfig cfg(r.program());
            QString l, p, icon, logo, rights;
            cfg.getLanguage(l, p);
            QCOMPARE(l, QStringLiteral("zh-cn"));
            QCOMPARE(p, QStringLiteral("Acme"));
            cfg.getBrandInfo(icon, logo, rights);
            QCOMPARE(logo, QStringLiteral(":/res/logo.png"));
        }
        QCOMPARE(readFile(r.root() + "/localconf.ini"), local);
        QCOMPARE(readFile(r.root() + "/lang.ini"), lang);
    }

    void setLanguageIsWrittenAtOnce()
    {
        Root r;
        CLocalConfig cfg(r.program());
        QCOMPARE(cfg.setLanguage("zh-cn"), 0);
        QSettings lang(r.root() + "/lang.ini", QSettings::IniFormat);
        QCOMPARE(lang.value("LANGUAGE").toString(), QStringLiteral("zh-cn"));
        QCOMPARE(lang.value("PDT_TYPE").toString(), QStringLiteral("NonBrand"));
    }

    // Writes of the same size in quick succession, and a change made to the file by another settings
    // object: the client reads what the file holds after each.
    void languageReadsTheFileAfterEachWrite()
    {
        Root r;
        CLocalConfig cfg(r.program());
        QString l, p;
        for (int i = 0; i < 50; ++i) {
            const QString want = i % 2 ? QStringLiteral("en-us") : QStringLiteral("zh-cn");
            QCOMPARE(cfg.setLanguage(want), 0);
            cfg.getLanguage(l, p);
            QCOMPARE(l, want);
        }
        {
            QSettings lang(r.root() + "/lang.ini", QSettings::IniFormat);
            lang.setValue("UPDATE_HOST", "127.0.0.1:8443");
        }
        QString host, key;
        cfg.getUpdateInfo(host, key);
        QCOMPARE(host, QStringLiteral("127.0.0.1:8443"));
        QCOMPARE(cfg.setLanguage("zh-cn"), 0);
        cfg.getUpdateInfo(host, key);
        QCOMPARE(host, QStringLiteral("127.0.0.1:8443"));
    }

    void versionInfo_data()
    {
        QTest::addColumn<QByteArray>("content"); // a null array: no version.ini at all
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("result");
        const QByteArray colon = "Client version: 2.1.0\n";
        QTest::newRow("colon line") << colon << "Client version" << "2.1.0" << 0;
        QTest::newRow("colon line, other key") << colon << "Exterior version" << "" << 0;
        QTest::newRow("first colon splits") << QByteArray("Client version : 2.1.0 : beta\n")
                                            << "Client version" << "2.1.0 : beta" << 0;
        QTest::newRow("key differs in case") << QByteArray("client version: 2.1.0\n") << "Client version" << "" << 0;
        QTest::newRow("second line, CRLF, blank lines")
            << QByteArray("\r\nno colon here\r\nClient version: 1.0.0.1\r\nExterior version:\tV1.0 \r\n")
            << "Exterior version" << "V1.0" << 0;
        QTest::newRow("ini line") << QByteArray("[General]\nClient version=1.0.0.3\n") << "Client version"
                                  << "1.0.0.3" << 0;
        QTest::newRow("ini line, no group") << QByteArray("Exterior version=V2\n") << "Exterior version" << "V2"
                                            << 0;
        QTest::newRow("UTF-8 value") << QByteArray("Exterior version: V1.0 \xe6\xad\xa3\xe5\xbc\x8f\n")
                                     << "Exterior version" << QStringLiteral("V1.0 正式") << 0;
        QTest::newRow("empty file") << QByteArray("") << "Client version" << "" << 0;
        QTest::newRow("missing") << QByteArray() << "Client version" << "" << 60201;
    }
    void versionInfo()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(int, result);
        Root r;
        if (!content.isNull())
            writeFile(r.program() + "/version.ini", content);
        CLocalConfig cfg(r.program());
        QString got = QStringLiteral("stale");
        QCOMPARE(cfg.getVersionInfo(key, got), result);
        QCOMPARE(got, value);
    }

    void versionInfoUnreadable_data()
    {
        QTest::addColumn<bool>("pipe");
        QTest::newRow("folder") << false;
        QTest::newRow("named pipe") << true;
    }
    // Something other than a file at version.ini's name is told as unreadable. A folder cannot be read as
    // text (root reads any file); a pipe is not opened at all: the window asks for the version as it
    // opens, and would wait on the pipe for ever.
    void versionInfoUnreadable()
    {
        QFETCH(bool, pipe);
        Root r;
        const QString path = r.program() + "/version.ini";
        if (!pipe)
            QVERIFY(QDir().mkpath(path));
        PipeProbe probe(pipe ? path : r.root() + "/unused", "Client version: 9.9.9.9\n");
        CLocalConfig cfg(r.program());
        QString got;
        const int result = cfg.getVersionInfo("Client version", got);
        QVERIFY2(!probe.opened(), "the pipe was opened");
        QCOMPARE(result, 60203);
        QVERIFY(got.isEmpty());
    }

    void swListRoundTrip()
    {
        Root r;
        {
            CLocalConfig cfg(r.program());
            QCOMPARE(cfg.saveSwList({sw("1"), sw("2"), sw("3")}), 0);
        }
        QCOMPARE(QFile::permissions(r.root() + "/localconf.ini") & 0x0077, QFileDevice::Permissions());
        CLocalConfig cfg(r.program());
        std::vector<ADDED_DEVICE_S> list{sw("9")};
        QCOMPARE(cfg.loadSwList(list), 0);
        QCOMPARE(list.size(), size_t(4));
        QCOMPARE(list[0].dev.ip, std::string("127.0.0.9")); // appended after what was there
        for (int i = 1; i <= 3; ++i) {
            const ADDED_DEVICE_S &got = list[size_t(i)];
            const ADDED_DEVICE_S want = sw(std::to_string(i));
            QCOMPARE(got.devName, want.devName);
            QCOMPARE(got.auth.username, want.auth.username);
            QCOMPARE(got.auth.password, want.auth.password);
            QCOMPARE(got.auth.nonce, want.auth.nonce);
            QCOMPARE(got.dev.name, want.dev.name);
            QCOMPARE(got.dev.mac, want.dev.mac);
            QCOMPARE(got.dev.ip, want.dev.ip);
            QCOMPARE(got.dev.model, want.dev.model);
            QCOMPARE(got.dev.serial, want.dev.serial);
            // Nothing learnt from the network survives a restart.
            QCOMPARE(got.auth.loginState, 0);
            QCOMPARE(got.auth.nc, 0);
            QVERIFY(got.auth.realm.empty() && got.auth.qop.empty() && got.auth.cnonce.empty());
            QCOMPARE(got.dev.topoPriority, 50);
            QVERIFY(got.ports.empty());
        }
        // The login defaults stay beside the list.
        QSettings local(r.root() + "/localconf.ini", QSettings::IniFormat);
        QCOMPARE(local.value("Login/user").toString(), QStringLiteral("root"));
    }

    void swListReplacedAndEmptied()
    {
        Root r;
        CLocalConfig cfg(r.program());
        cfg.saveSwList({sw("1"), sw("2")});
        cfg.saveSwList({sw("3")});
        {
            QSettings local(r.root() + "/localconf.ini", QSettings::IniFormat);
            QCOMPARE(local.value("SwList/size").toInt(), 1);
            QCOMPARE(local.value("SwList/1/IP").toString(), QStringLiteral("127.0.0.3"));
            QVERIFY(!local.contains("SwList/2/IP"));
        }
        cfg.saveSwList({});
        QSettings local(r.root() + "/localconf.ini", QSettings::IniFormat);
        QCOMPARE(local.value("SwList/size").toString(), QStringLiteral("0"));
        std::vector<ADDED_DEVICE_S> list;
        QCOMPARE(cfg.loadSwList(list), 0);
        QVERIFY(list.empty());
    }

    void swListNameEndsAtZero()
    {
        Root r;
        CLocalConfig cfg(r.program());
        ADDED_DEVICE_S d = sw("1");
        d.devName = std::string("front\0back", 10);
        cfg.saveSwList({d});
        std::vector<ADDED_DEVICE_S> list;
        cfg.loadSwList(list);
        QCOMPARE(list.size(), size_t(1));
        QCOMPARE(list[0].devName, std::string("front"));
    }

    // The INI text other installations read: the array layout and key names exactly.
    void swListGoldenText()
    {
        Root r;
        {
            CLocalConfig cfg(r.program());
            ADDED_DEVICE_S a = sw("1");
            a.devName = "交换机 1, east";
            a.dev.name = "@host";
            cfg.saveSwList({a, sw("2")});
        }
        const QByteArray want = "[Login]\n"
                                "auto=0\n"
                                "lang=1\n"
                                "passwd=Wm730918\n"
                                "user=root\n"
                                "\n"
                                "[SwList]\n"
                                "1\\IP=127.0.0.1\n"
                                "1\\MAC=00:11:22:33:44:01\n"
                                "1\\SN=SN1\n"
                                "1\\auth=nonce1\n"
                                "1\\devname=\"交换机 1, east\"\n"
                                "1\\model=M1\n"
                                "1\\name=@@host\n"
                                "1\\passwd=0123456789abcdef0123456789abcde1\n"
                                "1\\user=admin1\n"
                                "2\\IP=127.0.0.2\n"
                                "2\\MAC=00:11:22:33:44:02\n"
                                "2\\SN=SN2\n"
                                "2\\auth=nonce2\n"
                                "2\\devname=desk 2\n"
                                "2\\model=M2\n"
                                "2\\name=host2\n"
                                "2\\passwd=0123456789abcdef0123456789abcde2\n"
                                "2\\user=admin2\n"
                                "size=2\n";
        QCOMPARE(readFile(r.root() + "/localconf.ini"), want);
        CLocalConfig cfg(r.program());
        std::vector<ADDED_DEVICE_S> list;
        cfg.loadSwList(list);
        QCOMPARE(list.size(), size_t(2));
        QCOMPARE(list[0].devName, std::string("交换机 1, east"));
        QCOMPARE(list[0].dev.name, std::string("@host"));
    }

    // A switch whose pair was refused (or that locked this computer out) keeps the refusal, with its code
    // where it has one of the two the windows tell apart, and loads held as refused; any mark this version
    // does not read (another code, a text, a list) is held too, without a code. An entry without the key
    // (an older file's among them), with it empty or 0, loads offline as before.
    void swListKeepsTheRefusal_data()
    {
        QTest::addColumn<QByteArray>("entry");  // a hand-written entry's extra line, or "save S C"
        QTest::addColumn<QByteArray>("saved");  // the "refused" line the file holds, "" none
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("refusal");
        QTest::newRow("refused pair saved") << QByteArray("save 2 60093") << QByteArray("1\\refused=60093\n") << 2
                                            << 60093;
        QTest::newRow("lock-out saved") << QByteArray("save 2 60094") << QByteArray("1\\refused=60094\n") << 2
                                        << 60094;
        QTest::newRow("refused without a code") << QByteArray("save 2 0") << QByteArray("1\\refused=-1\n") << 2 << 0;
        QTest::newRow("refused with another code") << QByteArray("save 2 60098") << QByteArray("1\\refused=-1\n") << 2
                                                   << 0;
        QTest::newRow("refused without a code, hand-written")
            << QByteArray("1\\refused=-1\n") << QByteArray() << 2 << 0;
        QTest::newRow("online") << QByteArray("save 1 0") << QByteArray() << 0 << 0;
        QTest::newRow("older file without the key") << QByteArray("") << QByteArray() << 0 << 0;
        QTest::newRow("key with another code") << QByteArray("1\\refused=60001\n") << QByteArray() << 2 << 0;
        QTest::newRow("key 0") << QByteArray("1\\refused=0\n") << QByteArray() << 0 << 0;
        QTest::newRow("key with text") << QByteArray("1\\refused=yes\n") << QByteArray() << 2 << 0;
        QTest::newRow("key with a list") << QByteArray("1\\refused=60093, 60094\n") << QByteArray() << 2 << 0;
        QTest::newRow("key with a number and text") << QByteArray("1\\refused=60093x\n") << QByteArray() << 2 << 0;
        QTest::newRow("key empty") << QByteArray("1\\refused=\n") << QByteArray() << 0 << 0;
    }
    void swListKeepsTheRefusal()
    {
        QFETCH(QByteArray, entry);
        QFETCH(QByteArray, saved);
        QFETCH(int, state);
        QFETCH(int, refusal);
        Root r;
        if (entry.startsWith("save ")) {
            CLocalConfig cfg(r.program());
            ADDED_DEVICE_S d = sw("1");
            d.auth.loginState = entry.split(' ').at(1).toInt();
            d.auth.refusal = entry.split(' ').at(2).toInt();
            QCOMPARE(cfg.saveSwList({d}), 0);
            const QByteArray text = readFile(r.root() + "/localconf.ini");
            if (saved.isEmpty())
                QVERIFY(!text.contains("refused"));
            else
                QVERIFY2(text.contains(saved), text.constData());
        } else {
            writeFile(r.root() + "/localconf.ini", "[SwList]\n1\\IP=127.0.0.1\n1\\user=admin\n1\\passwd=0123\n" + entry
                                                       + "size=1\n");
        }
        CLocalConfig cfg(r.program());
        std::vector<ADDED_DEVICE_S> list;
        QCOMPARE(cfg.loadSwList(list), 0);
        QCOMPARE(list.size(), size_t(1));
        QCOMPARE(list[0].auth.loginState, state);
        QCOMPARE(list[0].auth.refusal, refusal);
        QCOMPARE(list[0].dev.ip, std::string("127.0.0.1"));
    }

    // A write that fails leaves the old file whole and says so, and the list stays marked unsaved until
    // a write succeeds.
    void swListFailedWriteKeepsOldFile()
    {
        Root r;
        CLocalConfig cfg(r.program());
        QCOMPARE(cfg.saveSwList({sw("1")}), 0);
        const QString path = r.root() + "/localconf.ini";
        const QByteArray before = readFile(path);
        std::vector<ADDED_DEVICE_S> many;
        for (int i = 0; i < 50; ++i)
            many.push_back(sw("1"));

        // Files may not grow past the current one: the new text cannot be written.
        struct rlimit saved {};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        struct rlimit small = saved;
        small.rlim_cur = rlim_t(before.size());
        const sighandler_t oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        const int result = cfg.saveSwList(many);
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);

        QVERIFY(result != 0);
        QVERIFY(cfg.swListUnsaved());
        QCOMPARE(readFile(path), before);
        QCOMPARE(QFile::permissions(path) & 0x0077, QFileDevice::Permissions());
        const QStringList left = QDir(r.root()).entryList(QDir::Files | QDir::Hidden);
        QCOMPARE(left, QStringList({"lang.ini", "localconf.ini"}));

        // The next save that can be written succeeds again.
        QCOMPARE(cfg.saveSwList({sw("2")}), 0);
        QVERIFY(!cfg.swListUnsaved());
        QVERIFY(readFile(path).contains("1\\IP=127.0.0.2\n"));
    }

    // A full disk: localconf.ini and lang.ini stay whole, no temporary file is left, the save says
    // so, and what the client reads afterwards is what the files hold.
    void fullDisk_data()
    {
        QTest::addColumn<bool>("language");
        QTest::addColumn<int>("point");
        QTest::newRow("switch list, at create") << false << int(FullFs::Create);
        QTest::newRow("switch list, at commit") << false << int(FullFs::Write);
        QTest::newRow("language, at create") << true << int(FullFs::Create);
        QTest::newRow("language, at commit") << true << int(FullFs::Write);
    }
    void fullDisk()
    {
        QFETCH(bool, language);
        QFETCH(int, point);
        FULLFS_REQUIRE();
        QTemporaryDir tmp;
        FullFs fs(tmp.path());
        QVERIFY2(fs.ok(), qPrintable(fs.error()));
        QVERIFY(QDir(fs.dir()).mkdir("1.0.0.1"));
        CLocalConfig cfg(fs.dir() + "/1.0.0.1");
        QCOMPARE(cfg.saveSwList({sw("1")}), 0);
        const QByteArray local = fs.read("localconf.ini");
        const QByteArray lang = fs.read("lang.ini");
        QVERIFY(fs.failAt(FullFs::Point(point), 0));

        // The reason told is the system's, learnt where QSettings tells only that the write failed.
        QStringList told;
        writereport::setTeller([&told](const writereport::Text &text) { told << text(); });
        const auto noTeller = qScopeGuard([] { writereport::setTeller(nullptr); });
        const QString file = fs.path(language ? "lang.ini" : "localconf.ini");
        const QString text = language ? QStringLiteral("语言设置无法保存到 %1：磁盘空间已满。下次启动将使用原来的语言。")
                                      : QStringLiteral("无法保存设备列表到 %1：磁盘空间已满。能够保存后会自动写入；"
                                                       "在此之前退出客户端，下次启动时不会有本次的更改。");

        std::vector<ADDED_DEVICE_S> list;
        QString l, p;
        if (language) {
            QVERIFY(cfg.setLanguage("zh-cn") != 0);
            cfg.getLanguage(l, p);
            QCOMPARE(l, QStringLiteral("en-us"));
        } else {
            QCOMPARE(cfg.saveSwList({sw("2"), sw("3")}), 60001);
            QCOMPARE(cfg.loadSwList(list), 0);
            QCOMPARE(list.size(), size_t(1));
            QCOMPARE(list[0].dev.ip, std::string("127.0.0.1"));
        }
        QCOMPARE(fs.read("localconf.ini"), local);
        QCOMPARE(fs.read("lang.ini"), lang);
        QCOMPARE(fs.files(), QStringList({"lang.ini", "localconf.ini"}));
        QCOMPARE(QFile::permissions(fs.path("localconf.ini")) & 0x0077, QFileDevice::Permissions());
        QCOMPARE(told, QStringList{text.arg(file)});

        // With room again both are written.
        QVERIFY(fs.release());
        QCOMPARE(cfg.setLanguage("zh-cn"), 0);
        QCOMPARE(cfg.saveSwList({sw("2")}), 0);
        cfg.getLanguage(l, p);
        QCOMPARE(l, QStringLiteral("zh-cn"));
        list.clear();
        cfg.loadSwList(list);
        QCOMPARE(list.size(), size_t(1));
        QCOMPARE(list[0].dev.ip, std::string("127.0.0.2"));
        QCOMPARE(fs.files(), QStringList({"lang.ini", "localconf.ini"}));
        QCOMPARE(QFile::permissions(fs.path("localconf.ini")) & 0x0077, QFileDevice::Permissions());
        QCOMPARE(told.size(), 1);
    }

    // A localconf.ini the operator cannot read (a run as root left it root's) is told from a missing
    // one: the reason is given and logged, and no save replaces it in that run. The control row, a file
    // of the operator's, loads and saves as usual.
    void unreadableFileIsReportedAndKept_data()
    {
        QTest::addColumn<int>("fileOwner");
        QTest::newRow("another user's 0600 file") << int(kOther);
        QTest::newRow("the operator's own file") << int(kOperator);
    }
    void unreadableFileIsReportedAndKept()
    {
        QFETCH(int, fileOwner);
        if (::geteuid() != 0 || QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
            QSKIP("needs root and setpriv to run as a second user");
        Root r;
        const QByteArray conf = "[Login]\nuser=root\n\n[SwList]\n1\\IP=127.0.0.1\n2\\IP=127.0.0.2\nsize=2\n";
        writeFile(r.root() + "/localconf.ini", conf);
        writeFile(r.root() + "/lang.ini", "LANGUAGE=en-us\n");
        for (const QString &path : {r.root(), r.program(), r.root() + "/lang.ini"})
            QVERIFY(::chown(QFile::encodeName(path).constData(), kOperator, kOperator) == 0);
        QVERIFY(::chmod(QFile::encodeName(r.root()).constData(), 0755) == 0);
        const QByteArray local = QFile::encodeName(r.root() + "/localconf.ini");
        QVERIFY(::chown(local.constData(), uid_t(fileOwner), uid_t(fileOwner)) == 0);
        QVERIFY(::chmod(local.constData(), 0600) == 0);

        QProcess helper;
        helper.start(QStringLiteral("setpriv"), {"--reuid=4242", "--regid=4242", "--clear-groups",
                                                 QCoreApplication::applicationFilePath(), "--as-operator", r.program()});
        QVERIFY(helper.waitForFinished(30000));
        const QString out = QString::fromUtf8(helper.readAllStandardOutput());
        QVERIFY2(helper.exitCode() == 0, qPrintable(out + helper.readAllStandardError()));
        struct stat st {};
        QVERIFY(::stat(local.constData(), &st) == 0);
        if (fileOwner == int(kOther)) {
            QVERIFY2(out.contains("error=" + QStringLiteral("没有写入该位置的权限") + "\n"), qPrintable(out));
            QVERIFY2(out.contains("loaded=0\nsaved=60001\n"), qPrintable(out));
            QVERIFY2(out.contains("localconf.ini cannot be read: " + qt_error_string(EACCES)), qPrintable(out));
            QCOMPARE(readFile(r.root() + "/localconf.ini"), conf);
            QCOMPARE(st.st_uid, kOther);
            QCOMPARE(int(st.st_mode & 07777), 0600);
        } else {
            QVERIFY2(out.contains("error=\nloaded=2\nsaved=0\n"), qPrintable(out));
            QVERIFY(readFile(r.root() + "/localconf.ini").contains("127.0.0.7"));
            QCOMPARE(st.st_uid, kOperator);
        }
    }

    // The kernel lets the first open of localconf.ini through and refuses the next ones (as a security
    // module may): the file is told as an unreadable one, not read as an empty list that the next save
    // would write over.
    void refusedAfterItsFirstOpen()
    {
        Root r;
        const QByteArray conf = "[Login]\nuser=root\n\n[SwList]\n1\\IP=127.0.0.1\n2\\IP=127.0.0.2\nsize=2\n";
        const QString path = r.root() + "/localconf.ini";
        writeFile(path, conf);
        writeFile(r.root() + "/lang.ini", "LANGUAGE=en-us\n");
        std::atomic<int> opens{0};
        OpenGate gate(path, [&opens](pid_t opener) { return opener != ::getpid() || opens++ == 0; });
        if (!gate.ok())
            QSKIP("refusing an open needs fanotify (root)");
        CaptureLog log;
        std::vector<ADDED_DEVICE_S> list;
        QString error;
        int saved = -1;
        {
            CLocalConfig cfg(r.program());
            error = cfg.getLocalConfError();
            cfg.loadSwList(list);
            saved = cfg.saveSwList({sw("7")});
        }
        gate.close();
        QVERIFY2(opens.load() >= 2, "the file was opened once only");
        QVERIFY(!error.isEmpty());
        QVERIFY2(log.all().contains("localconf.ini cannot be read: "), qPrintable(log.all()));
        QCOMPARE(int(list.size()), 0);
        QCOMPARE(saved, 60001);
        QCOMPARE(readFile(path), conf);
    }

    void otherKindIsToldAsUnreadable_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");   // as told on screen
        QTest::addColumn<QString>("logged");
        QTest::newRow("folder") << "folder" << "它是一个文件夹" << qt_error_string(EISDIR);
        QTest::newRow("named pipe") << "pipe" << "不是普通文件" << "not a regular file";
        QTest::newRow("link to a named pipe") << "link" << "不是普通文件" << "not a regular file";
    }
    // Something other than a file at localconf.ini's name is told as an unreadable file: a folder is not
    // read as an empty list, and a pipe does not hold the start. The reason is given and logged, the saved
    // list is not loaded and no save tries to replace it.
    void otherKindIsToldAsUnreadable()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        QFETCH(QString, logged);
        Root r;
        const QString path = r.root() + "/localconf.ini";
        if (kind == "folder")
            QVERIFY(QDir().mkpath(path + "/inside"));
        else if (kind == "pipe")
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else
            QVERIFY(::mkfifo(QFile::encodeName(r.root() + "/pipe").constData(), 0600) == 0
                    && QFile::link(r.root() + "/pipe", path));
        writeFile(r.root() + "/lang.ini", "LANGUAGE=en-us\n");
        CaptureLog log;
        CLocalConfig cfg(r.program());
        QCOMPARE(cfg.getLocalConfError(), reason);
        QVERIFY2(log.all().contains("localconf.ini cannot be read: " + logged), qPrintable(log.all()));
        std::vector<ADDED_DEVICE_S> list;
        cfg.loadSwList(list);
        QCOMPARE(int(list.size()), 0);
        QCOMPARE(cfg.saveSwList({sw("7")}), 60001);
        // Nor is it retried: the status pass would try each time, for nothing.
        QVERIFY(!cfg.swListUnsaved());
        const QFileInfo after(path);
        QVERIFY(kind == "folder" ? after.isDir() : !after.isFile() && after.exists());
    }

    // A pipe at lang.ini's name is not read (it would hold the start) and not written over: the default
    // language is used.
    void pipeAtLangIsNotRead()
    {
        Root r;
        QCOMPARE(::mkfifo(QFile::encodeName(r.root() + "/lang.ini").constData(), 0600), 0);
        CaptureLog log;
        CLocalConfig cfg(r.program());
        QVERIFY2(log.all().contains("lang.ini is not a regular file: not read"), qPrintable(log.all()));
        QString language, brand;
        cfg.getLanguage(language, brand);
        QVERIFY(language.isEmpty());
        struct stat st {};
        QVERIFY(::lstat(QFile::encodeName(r.root() + "/lang.ini").constData(), &st) == 0 && S_ISFIFO(st.st_mode));
    }

    // A run as root in an installation root of 4242's, started from a folder of root's, acts there as
    // 4242: what it makes is 4242's, and links of 4242's (at the files, or a folder on the path) reach
    // only what 4242 could reach. A root-owned file an older version left there is told as unreadable.
    void rootActsAsTheRootsOwner_data()
    {
        QTest::addColumn<QString>("plant");
        QTest::newRow("nothing: new files are 4242's") << "";
        QTest::newRow("4242's save over 4242's file") << "own file";
        QTest::newRow("root's file left by an older version") << "root file";
        QTest::newRow("links at the files, to nothing in root's folder") << "dangling links";
        QTest::newRow("links at the files, to root's files") << "links to files";
        QTest::newRow("a folder on the path is a link to root's folder") << "folder link";
    }
    void rootActsAsTheRootsOwner()
    {
        QFETCH(QString, plant);
        if (::geteuid() != 0)
            QSKIP("needs root to act as another user");
        const auto enc = [](const QString &path) { return QFile::encodeName(path); };
        const auto ownerOf = [&](const QString &path) {
            struct stat st {};
            return ::lstat(enc(path).constData(), &st) == 0 ? int(st.st_uid) : -1;
        };
        QTemporaryDir work, vault, home;
        // Root's own: the working folder and a private folder of root's with a secret in it.
        QVERIFY(::chmod(enc(vault.path()).constData(), 0700) == 0);
        const QByteArray secret = "[SwList]\n1\\IP=10.9.9.9\nsize=1\n";
        // The operator's folder, holding the installation root.
        QVERIFY(::chown(enc(home.path()).constData(), kOperator, kOperator) == 0);
        QVERIFY(::chmod(enc(home.path()).constData(), 0755) == 0);
        QString root = home.path() + "/inst";
        if (plant == "folder link") {
            QVERIFY(QDir().mkpath(vault.path() + "/inst/1.0.0.1"));
            QVERIFY(QFile::link(vault.path() + "/inst", root));
            QVERIFY(::lchown(enc(root).constData(), kOperator, kOperator) == 0);
        } else {
            QVERIFY(QDir().mkpath(root + "/1.0.0.1"));
            for (const QString &path : {root, root + "/1.0.0.1"})
                QVERIFY(::chown(enc(path).constData(), kOperator, kOperator) == 0);
        }
        const QByteArray conf = "[Login]\nuser=root\n\n[SwList]\n1\\IP=127.0.0.1\nsize=1\n";
        if (plant == "own file" || plant == "root file") {
            writeFile(root + "/localconf.ini", conf);
            const uid_t owner = plant == "own file" ? kOperator : 0;
            QVERIFY(::chown(enc(root + "/localconf.ini").constData(), owner, owner) == 0);
            QVERIFY(::chmod(enc(root + "/localconf.ini").constData(), 0600) == 0);
        }
        if (plant == "links to files") {
            writeFile(vault.path() + "/localconf.ini", secret);
            writeFile(vault.path() + "/lang.ini", "LANGUAGE=zh-cn\n");
        }
        if (plant == "dangling links" || plant == "links to files") {
            for (const QString name : {"localconf.ini", "lang.ini"}) {
                QVERIFY(QFile::link(vault.path() + "/" + name, root + "/" + name));
                QVERIFY(::lchown(enc(root + "/" + name).constData(), kOperator, kOperator) == 0);
            }
        }
        const QStringList vaultBefore = QDir(vault.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);

        const QString old = QDir::currentPath();
        QDir::setCurrent(work.path());
        CaptureLog log;
        std::vector<ADDED_DEVICE_S> list;
        int saved = -1;
        QString error, language, product;
        {
            CLocalConfig cfg(root + "/1.0.0.1");
            cfg.loadSwList(list);
            error = cfg.getLocalConfError();
            cfg.getLanguage(language, product);
            saved = cfg.saveSwList({sw("7")});
        }
        QDir::setCurrent(old);

        // Nothing of root's was made, changed or read through the operator's links.
        QCOMPARE(QDir(vault.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                 vaultBefore);
        if (plant == "links to files") {
            QCOMPARE(readFile(vault.path() + "/localconf.ini"), secret);
            QCOMPARE(ownerOf(vault.path() + "/lang.ini"), 0);
        }
        for (const ADDED_DEVICE_S &dev : list)
            QVERIFY(dev.dev.ip != "10.9.9.9");
        QVERIFY(language != "zh-cn");
        QCOMPARE(QDir(work.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());

        if (plant.isEmpty() || plant == "own file") {
            QVERIFY2(error.isEmpty(), qPrintable(error));
            QCOMPARE(saved, 0);
            for (const QString name : {"localconf.ini", "lang.ini"}) {
                struct stat st {};
                QVERIFY(::lstat(enc(root + "/" + name).constData(), &st) == 0);
                QCOMPARE(st.st_uid, kOperator);
                QCOMPARE(st.st_gid, gid_t(kOperator));
            }
            struct stat st {};
            QVERIFY(::stat(enc(root + "/localconf.ini").constData(), &st) == 0);
            QCOMPARE(int(st.st_mode & 07777), 0600);
            QVERIFY(readFile(root + "/localconf.ini").contains("127.0.0.7"));
            QCOMPARE(QDir(root).entryList(QDir::Files | QDir::Hidden), QStringList({"lang.ini", "localconf.ini"}));
        } else {
            // Told as a file 4242 cannot read, and never saved over.
            QCOMPARE(error, QStringLiteral("没有写入该位置的权限"));
            QVERIFY2(log.all().contains("localconf.ini cannot be read: " + qt_error_string(EACCES)), qPrintable(log.all()));
            QCOMPARE(saved, 60001);
            QVERIFY(list.empty());
            if (plant == "root file") {
                QCOMPARE(readFile(root + "/localconf.ini"), conf);
                QCOMPARE(ownerOf(root + "/localconf.ini"), 0);
            } else {
                QVERIFY2(log.all().contains("lang.ini"), qPrintable(log.all()));
            }
        }
    }

    void storedLanguageWritesNothing_data()
    {
        QTest::addColumn<bool>("ownsRoot");
        QTest::addColumn<QByteArray>("rootLang"); // empty: no file
        QTest::addColumn<QByteArray>("ownLang");  // empty: no file
        QTest::addColumn<QString>("language");
        const QByteArray zh = "[General]\nLANGUAGE=zh-cn\n", en = "[General]\nLANGUAGE=en-us\n";
        const QByteArray noKey = "[General]\nPDT_TYPE=Acme\n";
        QTest::newRow("own root without lang.ini") << true << QByteArray() << QByteArray() << "en-us";
        QTest::newRow("own root") << true << zh << QByteArray() << "zh-cn";
        QTest::newRow("own root, no key") << true << noKey << QByteArray() << "";
        QTest::newRow("own folder first") << false << zh << en << "en-us";
        QTest::newRow("own folder without a language") << false << zh << noKey << "zh-cn";
        QTest::newRow("root's alone") << false << zh << QByteArray() << "zh-cn";
        QTest::newRow("neither") << false << QByteArray() << QByteArray() << "en-us";
    }
    // A start that ends before it uses the files (another client holds them) speaks their language as
    // the client would, and makes no file to learn it.
    void storedLanguageWritesNothing()
    {
        QFETCH(bool, ownsRoot);
        QFETCH(QByteArray, rootLang);
        QFETCH(QByteArray, ownLang);
        QFETCH(QString, language);
        Root r;
        QTemporaryDir own;
        if (!rootLang.isEmpty())
            writeFile(r.root() + "/lang.ini", rootLang);
        if (!ownLang.isEmpty())
            writeFile(own.path() + "/lang.ini", ownLang);
        clientfiles::Choice files;
        files.ownsRoot = ownsRoot;
        files.folder = own.path();
        clientfiles::setCurrent(files);
        const auto restore = qScopeGuard([] { clientfiles::setCurrent(clientfiles::Choice()); });
        const QStringList rootBefore = QDir(r.root()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        const QStringList ownBefore = QDir(own.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

        QCOMPARE(CLocalConfig::storedLanguage(r.root()), language);
        QCOMPARE(QDir(r.root()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), rootBefore);
        QCOMPARE(QDir(own.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), ownBefore);
        // The same as the client's own reading, once it has made what it makes.
        CLocalConfig cfg(r.program());
        QString read, brand;
        cfg.getLanguage(read, brand);
        QCOMPARE(read, language);
    }

    // Last: the process-wide instance, pointed at a temporary root before its first use.
    void instanceOnTemporaryRoot()
    {
        Root r;
        CLocalConfig::setProgramDir(r.program());
        const auto a = CLocalConfig::getInstance();
        QVERIFY(a);
        QCOMPARE(CLocalConfig::getInstance().get(), a.get());
        QVERIFY(QFileInfo::exists(r.root() + "/localconf.ini"));
        QVERIFY(QFileInfo::exists(r.root() + "/lang.ini"));
    }
};

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], "--as-operator") == 0)
        return runAsOperator(argv[2]);
    TestLocalConfig test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_localconfig.moc"
