// Where an account keeps the client's own files, and what is told when they cannot be written there.
#include "core/clientfiles.h"
#include "support/scopedenglish.h"
#include "core/localconfig.h"
#include "core/logfolder.h"
#include "core/writereport.h"

#include <QTranslator>
#include <QtTest>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr uid_t kOperator = 4242;
constexpr uid_t kOther = 4343;

QByteArray path8(const QString &path)
{
    return QFile::encodeName(path);
}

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

// Runs work in a child that acts as uid (and gid) asUid, as the client would; what it returns comes back
// through a pipe. False when the child could not take the identity or did not end well.
bool runAs(uid_t asUid, const std::function<QByteArray()> &work, QByteArray *out)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return false;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        if (asUid != 0 && (::setgroups(0, nullptr) != 0 || ::setresgid(asUid, asUid, asUid) != 0
                           || ::setresuid(asUid, asUid, asUid) != 0))
            ::_exit(2);
        const QByteArray bytes = work();
        for (int done = 0; done < bytes.size();) {
            const ssize_t n = ::write(fds[1], bytes.constData() + done, size_t(bytes.size() - done));
            if (n <= 0)
                ::_exit(3);
            done += int(n);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    out->clear();
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0)
        out->append(buf, int(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The choice made as asUid; its fields (and why it refuses, untranslated) come back line by line.
bool chooseAs(uid_t asUid, const QString &root, const clientfiles::Account &account, clientfiles::Choice *out,
              QString *reason = nullptr)
{
    QByteArray all;
    const bool ran = runAs(asUid, [&] {
        clientfiles::Account as = account;
        as.euid = ::geteuid();
        const clientfiles::Choice c = clientfiles::choose(root, as);
        return QByteArray::number(c.ownsRoot) + '\n' + QByteArray::number(int(c.refusal)) + '\n'
            + QByteArray::number(c.errnum) + '\n' + path8(c.folder) + '\n' + c.reason().toUtf8() + '\n';
    }, &all);
    const QList<QByteArray> parts = all.split('\n');
    if (!ran || parts.size() < 5)
        return false;
    out->ownsRoot = parts.at(0) == "1";
    out->refusal = clientfiles::Refusal(parts.at(1).toInt());
    out->errnum = parts.at(2).toInt();
    out->folder = QFile::decodeName(parts.at(3));
    if (reason)
        *reason = QString::fromUtf8(parts.at(4));
    return true;
}

// A folder made afresh and given to owner with mode.
bool makeOwned(const QString &path, uid_t owner, mode_t mode)
{
    return QDir().mkpath(path) && ::chown(path8(path).constData(), owner, owner) == 0
        && ::chmod(path8(path).constData(), mode) == 0;
}

// Texts told of failed writes, in order.
struct Told {
    QStringList texts;
    Told()
    {
        writereport::setTeller([this](const writereport::Text &text) { texts.append(text()); });
    }
    ~Told() { writereport::setTeller(nullptr); }
};

ADDED_DEVICE_S sw(const std::string &n)
{
    ADDED_DEVICE_S d;
    d.devName = "desk " + n;
    d.auth.username = "admin";
    d.auth.password = "hash" + n;
    d.dev.ip = "127.0.0." + n;
    d.dev.mac = "00:11:22:33:44:0" + n;
    return d;
}

} // namespace

class TestClientFiles : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        if (::geteuid() != 0)
            QSKIP("needs root to act as other accounts");
    }
    void cleanup() { clientfiles::setCurrent(clientfiles::Choice()); }

    // The folder an account's files go to. In the paths "$H" is the account's HOME (a folder of its own),
    // "$P" its password entry's home, "$T" the temporary folder that holds them; "-" is a variable left
    // unset. "why" is the refusal's reason as told (untranslated), when the row names one.
    void choose_data()
    {
        QTest::addColumn<uid_t>("rootOwner");
        QTest::addColumn<int>("rootMode");
        QTest::addColumn<uid_t>("runAs");
        QTest::addColumn<QString>("xdg");
        QTest::addColumn<QString>("home");
        QTest::addColumn<QString>("existing");    // what already stands at $H/.local/share/zarn, or on the way
        QTest::addColumn<bool>("ownsRoot");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<int>("refusal");
        QTest::addColumn<QString>("why");

        const int none = int(clientfiles::Refusal::None), exposed = int(clientfiles::Refusal::Exposed);
        QTest::newRow("XDG_DATA_HOME absolute") << uid_t(0) << 0755 << kOperator << "$H/data" << "$H" << ""
                                                << false << "$H/data/zarn" << none << "";
        QTest::newRow("XDG_DATA_HOME unset") << uid_t(0) << 0755 << kOperator << "-" << "$H" << ""
                                             << false << "$H/.local/share/zarn" << none << "";
        QTest::newRow("XDG_DATA_HOME relative") << uid_t(0) << 0755 << kOperator << "data" << "$H" << ""
                                                << false << "$H/.local/share/zarn" << none << "";
        QTest::newRow("HOME unset") << uid_t(0) << 0755 << kOperator << "-" << "-" << ""
                                    << false << "$P/.local/share/zarn" << none << "";
        QTest::newRow("HOME relative") << uid_t(0) << 0755 << kOperator << "-" << "home" << ""
                                       << false << "$P/.local/share/zarn" << none << "";
        QTest::newRow("own folder 0755 is narrowed") << uid_t(0) << 0755 << kOperator << "-" << "$H" << "loose"
                                                     << false << "$H/.local/share/zarn" << none << "";
        QTest::newRow("zarn of another account's") << uid_t(0) << 0755 << kOperator << "-" << "$H" << "other"
                                                   << false << "$H/.local/share/zarn"
                                                   << int(clientfiles::Refusal::OtherOwner) << "";
        QTest::newRow("zarn a link") << uid_t(0) << 0755 << kOperator << "-" << "$H" << "link"
                                     << false << "$H/.local/share/zarn" << int(clientfiles::Refusal::Link) << "";
        QTest::newRow("zarn a file") << uid_t(0) << 0755 << kOperator << "-" << "$H" << "file"
                                     << false << "$H/.local/share/zarn" << int(clientfiles::Refusal::NotFolder)
                                     << "";
        QTest::newRow("folder cannot be made") << uid_t(0) << 0755 << kOperator << "-" << "$H" << "unwritable"
                                               << false << "$H/.local/share/zarn"
                                               << int(clientfiles::Refusal::System) << qt_error_string(EACCES);
        QTest::newRow("root owned by the account") << kOperator << 0755 << kOperator << "$H/data" << "$H" << ""
                                                   << true << "" << none << "";
        QTest::newRow("euid 0") << kOther << 0755 << uid_t(0) << "$H/data" << "$H" << "" << true << "" << none
                                << "";
        QTest::newRow("group-writable root of another's") << uid_t(0) << 0775 << kOperator << "-" << "$H" << ""
                                                          << false << "$H/.local/share/zarn" << none << "";
        // The path to the folder: no folder or link on it that another account controls.
        QTest::newRow("data home in another's 0777 folder")
            << uid_t(0) << 0755 << kOperator << "$T/shared/data" << "$H" << "shared" << false
            << "$T/shared/data/zarn" << exposed << "$T/shared 可被其他账户写入（权限 0777）";
        QTest::newRow("data home in another's 1777 folder")
            << uid_t(0) << 0755 << kOperator << "$T/shared/data" << "$H" << "shared sticky" << false
            << "$T/shared/data/zarn" << exposed << "$T/shared 属于另一个账户 (uid 4343)";
        QTest::newRow("HOME 0777 of the account's") << uid_t(0) << 0755 << kOperator << "-" << "$H" << "open home"
                                                    << false << "$H/.local/share/zarn" << exposed
                                                    << "$H 可被其他账户写入（权限 0777）";
        QTest::newRow("HOME through root's link") << uid_t(0) << 0755 << kOperator << "-" << "$T/homelink"
                                                  << "root's link" << false << "$T/homelink/.local/share/zarn"
                                                  << none << "";
        QTest::newRow("HOME through another's link")
            << uid_t(0) << 0755 << kOperator << "-" << "$T/homelink" << "other's link" << false
            << "$T/homelink/.local/share/zarn" << exposed << "$T/homelink 是另一个账户的符号链接 (uid 4343)";
        QTest::newRow("HOME 0775 of the account's own group") << uid_t(0) << 0755 << kOperator << "-" << "$H"
                                                              << "private group" << false
                                                              << "$H/.local/share/zarn" << none << "";
        QTest::newRow("HOME 0775 of a group shared")
            << uid_t(0) << 0755 << kOperator << "-" << "$H" << "shared group" << false << "$H/.local/share/zarn"
            << exposed << "$H 可被其他账户写入（权限 0775）";
    }
    void choose()
    {
        QFETCH(uid_t, rootOwner);
        QFETCH(int, rootMode);
        QFETCH(uid_t, runAs);
        QFETCH(QString, xdg);
        QFETCH(QString, home);
        QFETCH(QString, existing);
        QFETCH(bool, ownsRoot);
        QFETCH(QString, folder);
        QFETCH(int, refusal);
        QFETCH(QString, why);

        QTemporaryDir tmp;
        QVERIFY(::chmod(path8(tmp.path()).constData(), 0755) == 0);
        const QString root = tmp.path() + "/root", accountHome = tmp.path() + "/home",
                      passwordHome = tmp.path() + "/pw";
        QVERIFY(QDir().mkpath(root));
        QVERIFY(::chown(path8(root).constData(), rootOwner, kOperator) == 0);
        QVERIFY(::chmod(path8(root).constData(), mode_t(rootMode)) == 0);
        for (const QString &h : {accountHome, passwordHome})
            QVERIFY(makeOwned(h, kOperator, 0755));
        const auto expand = [&](QString p) {
            return p.replace("$H", accountHome).replace("$P", passwordHome).replace("$T", tmp.path());
        };
        const QString zarn = accountHome + "/.local/share/zarn";
        if (existing == "loose" || existing == "other" || existing == "link" || existing == "file"
            || existing == "unwritable") {
            QVERIFY(makeOwned(accountHome + "/.local", kOperator, 0700));
            QVERIFY(makeOwned(accountHome + "/.local/share", kOperator, existing == "unwritable" ? 0500 : 0700));
        }
        if (existing == "loose") {
            QVERIFY(makeOwned(zarn, kOperator, 0755));
        } else if (existing == "other") {
            QVERIFY(makeOwned(zarn, kOther, 0777));
        } else if (existing == "link") {
            QVERIFY(makeOwned(tmp.path() + "/elsewhere", kOperator, 0700));
            QVERIFY(::symlink(path8(tmp.path() + "/elsewhere").constData(), path8(zarn).constData()) == 0);
            QVERIFY(::lchown(path8(zarn).constData(), kOperator, kOperator) == 0);
        } else if (existing == "file") {
            writeFile(zarn, "x");
            QVERIFY(::chown(path8(zarn).constData(), kOperator, kOperator) == 0);
        } else if (existing == "shared" || existing == "shared sticky") {
            QVERIFY(makeOwned(tmp.path() + "/shared", kOther, existing == "shared" ? 0777 : 01777));
        } else if (existing == "open home") {
            QVERIFY(::chmod(path8(accountHome).constData(), 0777) == 0);
        } else if (existing == "root's link" || existing == "other's link") {
            QVERIFY(::symlink("home", path8(tmp.path() + "/homelink").constData()) == 0);
            const uid_t linkOwner = existing == "root's link" ? 0 : kOther;
            QVERIFY(::lchown(path8(tmp.path() + "/homelink").constData(), linkOwner, linkOwner) == 0);
        } else if (existing == "private group" || existing == "shared group") {
            QVERIFY(::chmod(path8(accountHome).constData(), 0775) == 0);
        }

        clientfiles::Account account;
        account.xdgDataHomeSet = xdg != "-";
        account.xdgDataHome = account.xdgDataHomeSet ? expand(xdg) : QString();
        account.home = home == "-" ? QString() : expand(home);
        account.passwordHome = passwordHome;
        account.primaryGroup = kOperator;
        account.groupAlone = existing != "shared group";
        const QStringList workingBefore = QDir::current().entryList(QDir::AllEntries | QDir::Hidden);
        clientfiles::Choice choice;
        QString reason;
        QVERIFY(chooseAs(runAs, root, account, &choice, &reason));
        QCOMPARE(choice.ownsRoot, ownsRoot);
        QCOMPARE(int(choice.refusal), refusal);
        QCOMPARE(choice.folder, expand(folder));
        if (!why.isEmpty())
            QCOMPARE(reason, expand(why));
        if (!ownsRoot && refusal == int(clientfiles::Refusal::None)) {
            struct stat st {};
            QVERIFY(::lstat(path8(choice.folder).constData(), &st) == 0);
            QVERIFY(S_ISDIR(st.st_mode));
            QCOMPARE(st.st_uid, kOperator);
            QCOMPARE(int(st.st_mode & 07777), 0700);
        }
        if (existing == "other") {
            // Another account's folder is left as it was.
            struct stat st {};
            QVERIFY(::lstat(path8(zarn).constData(), &st) == 0);
            QCOMPARE(int(st.st_mode & 07777), 0777);
        }
        // Nothing is made in a folder another account controls, in the root or in the working folder.
        if (QFileInfo::exists(tmp.path() + "/shared"))
            QCOMPARE(QDir(tmp.path() + "/shared").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                     QStringList());
        QCOMPARE(QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
        QCOMPARE(QDir::current().entryList(QDir::AllEntries | QDir::Hidden), workingBefore);
    }

    // The account's folder left 0777, and another account put its own files in it: a switch list of its
    // own, a language, a drawing and a log folder holding a link named as today's log file. The client, as
    // the account, loads none of them, moves each aside in the folder and tells it with its owner, and
    // goes on with files of its own: localconf.ini 0600, a log folder and file of the account's.
    void plantedEntriesAreSetAside()
    {
        QTemporaryDir tmp;
        QVERIFY(::chmod(path8(tmp.path()).constData(), 0755) == 0);
        const QString root = tmp.path() + "/root", home = tmp.path() + "/home", own = home + "/.local/share/zarn",
                      elsewhere = tmp.path() + "/elsewhere";
        QVERIFY(QDir().mkpath(root + "/1.0.0.1"));
        QVERIFY(makeOwned(home, kOperator, 0755));
        QVERIFY(makeOwned(home + "/.local", kOperator, 0700));
        QVERIFY(makeOwned(home + "/.local/share", kOperator, 0700));
        QVERIFY(makeOwned(own, kOperator, 0777));
        QVERIFY(makeOwned(elsewhere, kOther, 0755));
        const QByteArray planted = "[SwList]\n1\\IP=127.0.0.66\n1\\user=admin\n1\\passwd=stolen\nsize=1\n";
        const QString today = QDate::currentDate().toString("yyyyMMdd") + "_0.log";
        const QMap<QString, QByteArray> files{{own + "/localconf.ini", planted},
                                              {own + "/lang.ini", "LANGUAGE=zh-cn\n"},
                                              {own + "/tamo.topo", "planted drawing"},
                                              {elsewhere + "/target", "the other account's file\n"}};
        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            writeFile(it.key(), it.value());
            QVERIFY(::chown(path8(it.key()).constData(), kOther, kOther) == 0);
            QVERIFY(::chmod(path8(it.key()).constData(), 0666) == 0);
        }
        QVERIFY(makeOwned(own + "/log", kOther, 0777));
        QVERIFY(::symlink(path8(elsewhere + "/target").constData(), path8(own + "/log/" + today).constData()) == 0);
        QVERIFY(::lchown(path8(own + "/log/" + today).constData(), kOther, kOther) == 0);

        clientfiles::Account account;
        account.home = home;
        account.passwordHome = home;
        QByteArray out;
        QVERIFY(runAs(kOperator, [&] {
            clientfiles::Account as = account;
            as.euid = ::geteuid();
            const clientfiles::Choice files = clientfiles::choose(root, as);
            clientfiles::setCurrent(files);
            CLocalConfig cfg(root + "/1.0.0.1");
            std::vector<ADDED_DEVICE_S> list;
            cfg.loadSwList(list);
            QString language, brand;
            cfg.getLanguage(language, brand);
            LogFolder log(path8(clientfiles::workFolder() + "/log").toStdString(), nullptr);
            std::string error;
            if (log.openFolder(&error))
                log.write("a line of the account's");
            QByteArray text = QByteArray::number(int(files.refusal)) + '\n' + QByteArray::number(int(list.size()))
                + '\n' + language.toUtf8() + '\n' + files.setAsideText().toUtf8() + '\n';
            for (const clientfiles::SetAside &entry : files.setAside)
                text += "entry " + path8(entry.path) + ' ' + path8(entry.movedTo) + ' '
                    + QByteArray::number(entry.owner) + ' ' + QByteArray::number(int(entry.kind)) + '\n';
            return text;
        }, &out));
        const QStringList lines = QString::fromUtf8(out).split('\n');
        QCOMPARE(lines.value(0).toInt(), int(clientfiles::Refusal::None));
        QCOMPARE(lines.value(1), QStringLiteral("0"));
        QCOMPARE(lines.value(2), QStringLiteral("en-us"));

        // Each told with its owner, and moved aside whole.
        const QStringList entries = lines.filter(QRegularExpression("^entry "));
        QCOMPARE(entries.size(), 4);
        const QStringList names{"localconf.ini", "lang.ini", "tamo.topo", "log"};
        for (int i = 0; i < names.size(); ++i) {
            const QStringList fields = entries.at(i).split(' ');
            QCOMPARE(fields.size(), 5);
            QCOMPARE(fields.at(1), own + "/" + names.at(i));
            QVERIFY2(QRegularExpression("^" + QRegularExpression::escape(own + "/" + names.at(i))
                                        + "\\.not-mine-\\d{8}-\\d{6}$").match(fields.at(2)).hasMatch(),
                     qPrintable(fields.at(2)));
            QCOMPARE(fields.at(3).toUInt(), kOther);
            QCOMPARE(fields.at(4).toInt(), int(clientfiles::SetAside::OtherOwner));
            QVERIFY(QString::fromUtf8(out).contains(own + "/" + names.at(i) + "（属于另一个账户，uid 4343）→ " + fields.at(2)));
            struct stat st {};
            QVERIFY(::lstat(path8(fields.at(2)).constData(), &st) == 0);
            QCOMPARE(st.st_uid, kOther);
            QCOMPARE(S_ISDIR(st.st_mode), names.at(i) == "log");
            if (files.contains(fields.at(1)))
                QCOMPARE(readFile(fields.at(2)), files.value(fields.at(1)));
        }

        // Fresh files of the account's in their place; the other account's file behind the link is as it was.
        struct stat st {};
        QVERIFY(::lstat(path8(own).constData(), &st) == 0);
        QCOMPARE(int(st.st_mode & 07777), 0700);
        QVERIFY(::lstat(path8(own + "/localconf.ini").constData(), &st) == 0);
        QVERIFY(S_ISREG(st.st_mode));
        QCOMPARE(st.st_uid, kOperator);
        QCOMPARE(int(st.st_mode & 07777), 0600);
        QVERIFY(!readFile(own + "/localconf.ini").contains("127.0.0.66"));
        QVERIFY(!QFileInfo::exists(own + "/tamo.topo"));
        QVERIFY(::lstat(path8(own + "/log").constData(), &st) == 0);
        QVERIFY(S_ISDIR(st.st_mode));
        QCOMPARE(st.st_uid, kOperator);
        QVERIFY(::lstat(path8(own + "/log/" + today).constData(), &st) == 0);
        QVERIFY(S_ISREG(st.st_mode));
        QCOMPARE(st.st_uid, kOperator);
        QVERIFY(readFile(own + "/log/" + today).contains("a line of the account's"));
        QCOMPARE(readFile(elsewhere + "/target"), files.value(elsewhere + "/target"));
    }

    // The account's own entries are used only when they are plain files with one link: a link, a second
    // hard link or a folder at a file's name is moved aside as well, and so is a log file of another
    // account's in the account's own log folder. What is left after is the account's alone.
    void foreignKinds_data()
    {
        QTest::addColumn<QString>("name");    // under the account's folder
        QTest::addColumn<QString>("kind");    // what stands there
        QTest::addColumn<int>("told");
        QTest::newRow("localconf.ini a link of the account's")
            << "localconf.ini" << "link" << int(clientfiles::SetAside::Link);
        QTest::newRow("localconf.ini with a second hard link")
            << "localconf.ini" << "hard link" << int(clientfiles::SetAside::HardLinks);
        QTest::newRow("lang.ini a folder") << "lang.ini" << "folder" << int(clientfiles::SetAside::NotPlain);
        QTest::newRow("log a file") << "log" << "file" << int(clientfiles::SetAside::NotPlain);
        QTest::newRow("another's file in the account's log folder")
            << "log/20260101_0.log" << "other's file" << int(clientfiles::SetAside::OtherOwner);
        QTest::newRow("a hard link in the account's log folder")
            << "log/20260101_0.log" << "hard link" << int(clientfiles::SetAside::HardLinks);
    }
    void foreignKinds()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(int, told);
        QTemporaryDir tmp;
        QVERIFY(::chmod(path8(tmp.path()).constData(), 0755) == 0);
        const QString root = tmp.path() + "/root", home = tmp.path() + "/home", own = home + "/.local/share/zarn";
        QVERIFY(QDir().mkpath(root));
        QVERIFY(makeOwned(home, kOperator, 0700));
        QVERIFY(makeOwned(home + "/.local", kOperator, 0700));
        QVERIFY(makeOwned(home + "/.local/share", kOperator, 0700));
        QVERIFY(makeOwned(own, kOperator, 0700));
        if (name.startsWith("log/"))
            QVERIFY(makeOwned(own + "/log", kOperator, 0755));
        const QString path = own + "/" + name, aside = home + "/aside";
        writeFile(aside, "the file the link leads to");
        QVERIFY(::chown(path8(aside).constData(), kOperator, kOperator) == 0);
        if (kind == "link") {
            QVERIFY(::symlink(path8(aside).constData(), path8(path).constData()) == 0);
        } else if (kind == "hard link") {
            QVERIFY(::link(path8(aside).constData(), path8(path).constData()) == 0);
        } else if (kind == "folder") {
            QVERIFY(QDir().mkpath(path));
        } else {
            writeFile(path, "x");
        }
        const uid_t owner = kind == "other's file" ? kOther : kOperator;
        QVERIFY(::lchown(path8(path).constData(), owner, owner) == 0);

        clientfiles::Account account;
        account.home = home;
        QByteArray out;
        QVERIFY(runAs(kOperator, [&] {
            clientfiles::Account as = account;
            as.euid = ::geteuid();
            const clientfiles::Choice files = clientfiles::choose(root, as);
            QByteArray text = QByteArray::number(int(files.refusal)) + '\n';
            for (const clientfiles::SetAside &entry : files.setAside)
                text += path8(entry.path) + '\n' + QByteArray::number(int(entry.kind)) + '\n'
                    + path8(entry.movedTo) + '\n';
            return text;
        }, &out));
        const QStringList lines = QString::fromUtf8(out).split('\n');
        QCOMPARE(lines.value(0).toInt(), int(clientfiles::Refusal::None));
        QCOMPARE(lines.value(1), path);
        QCOMPARE(lines.value(2).toInt(), told);
        QVERIFY(lines.value(3).startsWith(path + ".not-mine-"));
        QCOMPARE(lines.size(), 5);
        struct stat st {};
        QVERIFY(::lstat(path8(path).constData(), &st) != 0);
        QVERIFY(::lstat(path8(lines.value(3)).constData(), &st) == 0);
        QCOMPARE(readFile(aside), QByteArray("the file the link leads to"));
    }

    // File dialogs that offer the working folder start in the account's home where the files are the
    // account's, and as they always did elsewhere.
    void dialogStart_data()
    {
        QTest::addColumn<bool>("ownsRoot");
        QTest::addColumn<QString>("asNamed");
        QTest::addColumn<QString>("start");
        QTest::newRow("owner, folder") << true << "./" << "./";
        QTest::newRow("owner, file") << true << "./sw.conf" << "./sw.conf";
        QTest::newRow("account, folder") << false << "./" << "/home/op";
        QTest::newRow("account, file") << false << "./net_topo.pdf" << "/home/op/net_topo.pdf";
        QTest::newRow("account, working folder's file") << false << QDir::currentPath() + "/device.csv"
                                                        << "/home/op/device.csv";
    }
    void dialogStart()
    {
        QFETCH(bool, ownsRoot);
        QFETCH(QString, asNamed);
        QFETCH(QString, start);
        clientfiles::Choice files;
        files.ownsRoot = ownsRoot;
        files.folder = QStringLiteral("/home/op/.local/share/zarn");
        files.home = QStringLiteral("/home/op");
        clientfiles::setCurrent(files);
        QCOMPARE(clientfiles::dialogStart(asNamed), start);
    }

    // An account that does not own the root: its switch list and language are its own, the root's lang.ini
    // (the administrator's) gives the brand, the update entries and the language until the account chose one,
    // and nothing is written in the root.
    void accountFilesStayOutOfTheRoot()
    {
        QTemporaryDir tmp;
        const QString root = tmp.path() + "/root", own = tmp.path() + "/own";
        QVERIFY(QDir().mkpath(root + "/1.0.0.1") && QDir().mkpath(own));
        const QByteArray adminLang = "LANGUAGE=zh-cn\nPDT_TYPE=Acme\nICON=icon.png\nLOGO=logo.png\nCOPYRIGHTS=c\n"
                                     "UPDATE_HOST=updates.example\nUPDATE_PUBKEY=key\n";
        writeFile(root + "/lang.ini", adminLang);
        // The account's file names brand entries too: they are not taken from it.
        writeFile(own + "/lang.ini", "PDT_TYPE=Mine\nUPDATE_HOST=evil.example\nUPDATE_PUBKEY=evil\n");
        clientfiles::Choice files;
        files.ownsRoot = false;
        files.folder = own;
        clientfiles::setCurrent(files);

        CLocalConfig cfg(root + "/1.0.0.1");
        QCOMPARE(cfg.getRootDir(), root);
        QCOMPARE(cfg.getOwnFilesDir(), own);
        QCOMPARE(cfg.getWorkFilesDir(), own);
        QString language, brand, host, key;
        cfg.getLanguage(language, brand);
        QCOMPARE(language, QStringLiteral("zh-cn"));
        QCOMPARE(brand, QStringLiteral("Acme"));
        cfg.getUpdateInfo(host, key);
        QCOMPARE(host, QStringLiteral("updates.example"));
        QCOMPARE(key, QStringLiteral("key"));

        QCOMPARE(cfg.setLanguage(QStringLiteral("en-us")), 0);
        QCOMPARE(cfg.saveSwList({sw("1")}), 0);
        cfg.getLanguage(language, brand);
        QCOMPARE(language, QStringLiteral("en-us"));
        QCOMPARE(brand, QStringLiteral("Acme"));
        QVERIFY(readFile(own + "/localconf.ini").contains("1\\IP=127.0.0.1"));
        QVERIFY(readFile(own + "/lang.ini").contains("LANGUAGE=en-us"));
        QCOMPARE(readFile(root + "/lang.ini"), adminLang);
        QCOMPARE(QDir(root).entryList(QDir::Files | QDir::Hidden), QStringList{"lang.ini"});

        // A root without lang.ini: its defaults stay in memory, none is made there.
        QFile::remove(root + "/lang.ini");
        QFile::remove(own + "/lang.ini");
        CLocalConfig bare(root + "/1.0.0.1");
        bare.getLanguage(language, brand);
        QCOMPARE(language, QStringLiteral("en-us"));
        QCOMPARE(brand, QStringLiteral("NonBrand"));
        QCOMPARE(QDir(root).entryList(QDir::Files | QDir::Hidden), QStringList());
        std::vector<ADDED_DEVICE_S> list;
        bare.loadSwList(list);
        QCOMPARE(list.size(), size_t(1));
    }

    // A folder that cannot be used: nothing is read from it or written anywhere.
    void unusableFolderSavesNothing()
    {
        QTemporaryDir tmp;
        const QString root = tmp.path() + "/root", own = tmp.path() + "/own";
        QVERIFY(QDir().mkpath(root + "/1.0.0.1") && QDir().mkpath(own));
        writeFile(own + "/localconf.ini", "[SwList]\n1\\IP=127.0.0.9\nsize=1\n");
        clientfiles::Choice files;
        files.ownsRoot = false;
        files.folder = own;
        files.refusal = clientfiles::Refusal::Link;
        clientfiles::setCurrent(files);
        Told told;
        CLocalConfig cfg(root + "/1.0.0.1");
        std::vector<ADDED_DEVICE_S> list;
        cfg.loadSwList(list);
        QVERIFY(list.empty());
        QVERIFY(cfg.saveSwList({sw("1")}) != 0);
        QVERIFY(cfg.setLanguage(QStringLiteral("zh-cn")) != 0);
        QCOMPARE(readFile(own + "/localconf.ini"), QByteArray("[SwList]\n1\\IP=127.0.0.9\nsize=1\n"));
        QCOMPARE(QDir(own).entryList(QDir::Files | QDir::Hidden), QStringList{"localconf.ini"});
        QCOMPARE(QDir(root).entryList(QDir::Files | QDir::Hidden), QStringList());
        // Told once at start by the client, not at each save.
        QCOMPARE(told.texts, QStringList());
    }

    // A save of the switch list that fails is told once, naming the file and the reason, until one
    // succeeds; the next failure is told again. Run as root in a folder of the operator's, the write acts
    // as the operator, whom the folder's mode 0500 refuses.
    void failedSaveToldOnceUntilSuccess_data()
    {
        QTest::addColumn<bool>("english");
        QTest::newRow("Chinese") << false;
        QTest::newRow("English") << true;
    }
    void failedSaveToldOnceUntilSuccess()
    {
        QFETCH(bool, english);
        const ScopedEnglish language(english);
        QVERIFY(language.ok());
        QTemporaryDir tmp;
        QVERIFY(::chmod(path8(tmp.path()).constData(), 0755) == 0);
        const QString root = tmp.path() + "/root", own = tmp.path() + "/own";
        QVERIFY(QDir().mkpath(root + "/1.0.0.1"));
        QVERIFY(makeOwned(own, kOperator, 0700));
        clientfiles::Choice files;
        files.ownsRoot = false;
        files.folder = own;
        clientfiles::setCurrent(files);
        Told told;
        CLocalConfig cfg(root + "/1.0.0.1");
        const QString path = own + "/localconf.ini";
        QCOMPARE(cfg.saveSwList({sw("1")}), 0);

        // The client's own text for the cause, in the session's language.
        const QString reason = english ? QStringLiteral("No permission to write there") : QStringLiteral("没有写入该位置的权限");
        const QString text = english
            ? QStringLiteral("The switch list could not be saved to %1: %2. Changes last only until the client ends.")
                  .arg(path, reason)
            : QStringLiteral("无法保存设备列表到 %1：%2。本次更改只保留到客户端退出。").arg(path, reason);
        QVERIFY(::chmod(path8(own).constData(), 0500) == 0);
        QVERIFY(cfg.saveSwList({sw("2")}) != 0);
        QVERIFY(cfg.saveSwList({sw("3")}) != 0);
        QCOMPARE(told.texts, QStringList{text});
        QVERIFY(::chmod(path8(own).constData(), 0700) == 0);
        QCOMPARE(cfg.saveSwList({sw("4")}), 0);
        QCOMPARE(told.texts, QStringList{text});
        QVERIFY(::chmod(path8(own).constData(), 0500) == 0);
        QVERIFY(cfg.saveSwList({sw("5")}) != 0);
        QCOMPARE(told.texts, QStringList({text, text}));
        QVERIFY(readFile(path).contains("1\\IP=127.0.0.4"));
    }
};

QTEST_GUILESS_MAIN(TestClientFiles)
#include "tst_clientfiles.moc"
