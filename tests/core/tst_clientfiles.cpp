// Where an account keeps the client's own files, and what is told when they cannot be written there.
#include "core/clientfiles.h"
#include "support/scopedenglish.h"
#include "core/boost_logger.h"
#include "core/filewrite.h"
#include "core/settingswrite.h"
#include "core/localconfig.h"
#include "core/logfolder.h"
#include "core/writereport.h"

#include <QTranslator>
#include <QtTest>

#include <grp.h>
#include <linux/posix_acl.h>
#include <linux/posix_acl_xattr.h>
#include <csignal>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

constexpr uid_t kOperator = 4242;
constexpr uid_t kOther = 4343;

// The folder the between-walks hook gives another account, empty for none.
QString takenBetweenWalks;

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
// asRoot runs first in the child, still as root (a mount of its own); with keepRoot the child keeps root
// as its saved uid, so a test hook inside the work can act as root for a moment (seteuid).
bool runAs(uid_t asUid, const std::function<QByteArray()> &work, QByteArray *out,
           const std::function<bool()> &asRoot = {}, bool keepRoot = false)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return false;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        if (asRoot && !asRoot())
            ::_exit(4);
        const uid_t saved = keepRoot ? 0 : asUid;
        if (asUid != 0 && (::setgroups(0, nullptr) != 0 || ::setresgid(asUid, asUid, saved) != 0
                           || ::setresuid(asUid, asUid, saved) != 0))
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
// *logged gets the choice's log line.
bool chooseAs(uid_t asUid, const QString &root, const clientfiles::Account &account, clientfiles::Choice *out,
              QString *reason = nullptr, const std::function<bool()> &asRoot = {}, bool keepRoot = false,
              QString *logged = nullptr)
{
    QByteArray all;
    const bool ran = runAs(asUid, [&] {
        clientfiles::Account as = account;
        as.euid = ::geteuid();
        const clientfiles::Choice c = clientfiles::choose(root, as);
        return QByteArray::number(c.ownsRoot) + '\n' + QByteArray::number(int(c.refusal)) + '\n'
            + QByteArray::number(c.errnum) + '\n' + path8(c.folder) + '\n'
            + c.reason().toUtf8().replace('\n', ' ') + '\n' + c.leftovers.join(' ').toUtf8() + '\n'
            + clientfiles::describe(c, root).toUtf8().replace('\n', ' ') + '\n';
    }, &all, asRoot, keepRoot);
    const QList<QByteArray> parts = all.split('\n');
    if (!ran || parts.size() < 7)
        return false;
    if (logged)
        *logged = QString::fromUtf8(parts.at(6));
    out->leftovers = QString::fromUtf8(parts.at(5)).split(' ', Qt::SkipEmptyParts);
    out->ownsRoot = parts.at(0) == "1";
    out->refusal = clientfiles::Refusal(parts.at(1).toInt());
    out->errnum = parts.at(2).toInt();
    out->folder = QFile::decodeName(parts.at(3));
    if (reason)
        *reason = QString::fromUtf8(parts.at(4));
    return true;
}

// In a child: a mount namespace of its own, whose mounts never reach the test's.
bool ownMountNamespace()
{
    return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

bool bindOver(const QString &from, const QString &to)
{
    return ::mount(path8(from).constData(), path8(to).constData(), nullptr, MS_BIND, nullptr) == 0;
}

// A folder made afresh and given to owner with mode.
bool makeOwned(const QString &path, uid_t owner, mode_t mode)
{
    return QDir().mkpath(path) && ::chown(path8(path).constData(), owner, owner) == 0
        && ::chmod(path8(path).constData(), mode) == 0;
}

// Gives path the access ACL written as setfacl's short form ("u::rwx,u:4343:rwx,g::r-x,m::rwx,o::---", in
// the kernel's order), which sets the mode's bits from it too. 0, or the errno of setxattr.
int setAcl(const QString &path, const QString &text)
{
    const auto le = [](QByteArray *out, quint32 n, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out->append(char((n >> (8 * i)) & 0xff));
    };
    QByteArray value;
    le(&value, POSIX_ACL_XATTR_VERSION, 4);
    for (const QString &entry : text.split(',')) {
        const QStringList f = entry.split(':');
        const bool named = !f.value(1).isEmpty();
        const QString type = f.value(0);
        const quint16 tag = type == "u" ? (named ? ACL_USER : ACL_USER_OBJ)
            : type == "g"               ? (named ? ACL_GROUP : ACL_GROUP_OBJ)
            : type == "m"               ? ACL_MASK
                                        : ACL_OTHER;
        const QString rwx = f.value(2);
        const quint16 perm = (rwx.at(0) == 'r' ? ACL_READ : 0) | (rwx.at(1) == 'w' ? ACL_WRITE : 0)
            | (rwx.at(2) == 'x' ? ACL_EXECUTE : 0);
        le(&value, tag, 2);
        le(&value, perm, 2);
        le(&value, named ? f.value(1).toUInt() : quint32(ACL_UNDEFINED_ID), 4);
    }
    return ::setxattr(path8(path).constData(), "system.posix_acl_access", value.constData(), size_t(value.size()), 0)
        == 0 ? 0 : errno;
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
                                               << int(clientfiles::Refusal::System) << "没有写入该位置的权限";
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
        // The folder used is where the walk went: through the link, not the link's name.
        QTest::newRow("HOME through root's link") << uid_t(0) << 0755 << kOperator << "-" << "$T/homelink"
                                                  << "root's link" << false << "$H/.local/share/zarn"
                                                  << none << "";
        // "$H/dl" is the account's link to "$H/deep/a/b/c": the ".." after it step back from there, to the
        // account's own "$H/deep/a", while the same text cleaned as a name leads into another account's 0777
        // "$T/shared".
        QTest::newRow("data home with .. after the account's link")
            << uid_t(0) << 0755 << kOperator << "$H/dl/../../shared/d" << "$H" << "dotdot after link" << false
            << "$H/deep/a/shared/d/zarn" << none << "";
        QTest::newRow("HOME through another's link")
            << uid_t(0) << 0755 << kOperator << "-" << "$T/homelink" << "other's link" << false
            << "$T/homelink/.local/share/zarn" << exposed << "$T/homelink 是另一个账户的符号链接 (uid 4343)";
        QTest::newRow("HOME 0775 of the account's own group") << uid_t(0) << 0755 << kOperator << "-" << "$H"
                                                              << "private group" << false
                                                              << "$H/.local/share/zarn" << none << "";
        QTest::newRow("HOME 0775 of a group shared")
            << uid_t(0) << 0755 << kOperator << "-" << "$H" << "shared group" << false << "$H/.local/share/zarn"
            << exposed << "$H 可被其他账户写入（权限 0775）";
        // A home of the account's own group whose ACL names who else may write: its group bits are the
        // ACL's mask, so they show write wherever any named entry may.
        QTest::newRow("HOME with an ACL letting another account write")
            << uid_t(0) << 0755 << kOperator << "-" << "$H" << "acl u::rwx,u:4343:rwx,g::---,m::rwx,o::---" << false
            << "$H/.local/share/zarn" << exposed << "$H 可被其他账户写入（权限 0770）";
        QTest::newRow("HOME with an ACL letting a shared group write")
            << uid_t(0) << 0755 << kOperator << "-" << "$H" << "acl u::rwx,g::r-x,g:4444:rwx,m::rwx,o::---" << false
            << "$H/.local/share/zarn" << exposed << "$H 可被其他账户写入（权限 0770）";
        QTest::newRow("HOME with another account's write masked")
            << uid_t(0) << 0755 << kOperator << "-" << "$H" << "acl u::rwx,u:4343:rwx,g::r-x,m::r-x,o::---" << false
            << "$H/.local/share/zarn" << none << "";
        QTest::newRow("HOME with an ACL letting others read, the account and its group write")
            << uid_t(0) << 0755 << kOperator << "-" << "$H"
            << "acl u::rwx,u:4242:rwx,u:4343:r-x,g::rwx,g:4242:rwx,g:4444:r-x,m::rwx,o::---" << false
            << "$H/.local/share/zarn" << none << "";
        // The text names a folder in another account's 0777 "$T/shared" only by dropping "nonexist" and
        // ".." as names: refused with nothing made, neither there nor in the account's home.
        QTest::newRow("data home with .. after a missing folder")
            << uid_t(0) << 0755 << kOperator << "$H/nonexist/../../shared/d" << "$H" << "shared" << false
            << "$T/shared/d/zarn" << int(clientfiles::Refusal::UpFromMissing)
            << "$H/nonexist/../../shared/d 中不存在的文件夹之后有“..”，未使用该位置，设置未保存。";
        // The same met through the account's own links, which the data home's text does not show: the
        // sentence names the link, where it leads and the missing folder. "$H/ml" leads to
        // "$H/nonexist/../../shared"; "$H/gone" to "nonexist", and the data home's own ".." follows it.
        QTest::newRow("data home whose link has .. after a missing folder")
            << uid_t(0) << 0755 << kOperator << "$H/ml/d" << "$H" << "link with dotdot after missing" << false
            << "$H/ml/d/zarn" << int(clientfiles::Refusal::UpFromMissing)
            << "$H/ml/d 经符号链接 $H/ml（指向 $H/nonexist/../../shared）到达不存在的文件夹 $H/nonexist，"
               "其后有“..”，未使用该位置，设置未保存。";
        QTest::newRow("data home with .. after a link to a missing folder")
            << uid_t(0) << 0755 << kOperator << "$H/gone/../../shared/d" << "$H" << "link to missing" << false
            << "$T/shared/d/zarn" << int(clientfiles::Refusal::UpFromMissing)
            << "$H/gone/../../shared/d 经符号链接 $H/gone（指向 nonexist）到达不存在的文件夹 $H/nonexist，"
               "其后有“..”，未使用该位置，设置未保存。";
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
        } else if (existing.startsWith("acl ")) {
            const int error = setAcl(accountHome, existing.mid(4));
            if (error == ENOTSUP)
                QSKIP("the file system keeps no ACL");
            QCOMPARE(error, 0);
        } else if (existing == "dotdot after link") {
            for (const char *folder : {"/deep", "/deep/a", "/deep/a/b", "/deep/a/b/c"})
                QVERIFY(makeOwned(accountHome + folder, kOperator, 0755));
            QVERIFY(::symlink(path8(accountHome + "/deep/a/b/c").constData(), path8(accountHome + "/dl").constData()) == 0);
            QVERIFY(::lchown(path8(accountHome + "/dl").constData(), kOperator, kOperator) == 0);
            QVERIFY(makeOwned(tmp.path() + "/shared", kOther, 0777));
        } else if (existing == "link with dotdot after missing" || existing == "link to missing") {
            const bool dotdotInLink = existing == "link with dotdot after missing";
            const QString link = accountHome + (dotdotInLink ? "/ml" : "/gone");
            const QByteArray target = dotdotInLink ? path8(accountHome + "/nonexist/../../shared") : "nonexist";
            QVERIFY(::symlink(target.constData(), path8(link).constData()) == 0);
            QVERIFY(::lchown(path8(link).constData(), kOperator, kOperator) == 0);
            QVERIFY(makeOwned(tmp.path() + "/shared", kOther, 0777));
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
        QString reason, logged;
        QVERIFY(chooseAs(runAs, root, account, &choice, &reason, {}, false, &logged));
        QCOMPARE(choice.ownsRoot, ownsRoot);
        QCOMPARE(int(choice.refusal), refusal);
        QCOMPARE(choice.folder, expand(folder));
        if (!why.isEmpty())
            QCOMPARE(reason, expand(why));
        // A data home refused before anything was reached is logged by its text as given, never by the
        // folder its text names once cleaned (another account's, in these rows).
        if (refusal == int(clientfiles::Refusal::UpFromMissing)) {
            const QString lead = QStringLiteral("Client files under %1 cannot be kept (").arg(account.xdgDataHome);
            QVERIFY2(logged.startsWith(lead), qPrintable(logged));
            QVERIFY2(!logged.contains(choice.folder), qPrintable(logged));
        }
        // A folder the walk reached and refused is named itself, not the data home it lies under.
        using clientfiles::Refusal;
        const QList<int> reachedRefusals{int(Refusal::OtherOwner), int(Refusal::Link), int(Refusal::NotFolder),
                                         int(Refusal::System)};
        if (reachedRefusals.contains(refusal)) {
            const QString lead = QStringLiteral("Client files in %1 cannot be kept (").arg(expand(folder));
            QVERIFY2(logged.startsWith(lead), qPrintable(logged));
        }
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
        QVERIFY(!QFileInfo::exists(accountHome + "/nonexist"));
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

    // The account's own entries are used only when they are plain files with one link that no other
    // account may write: a link, a second hard link, a folder at a file's name or a file others may write
    // is moved aside as well, and so is a log file of another account's in the account's own log folder.
    // What is left after is the account's alone. A group may write a file only where the group is the
    // account's own alone; a log folder of the account's is narrowed, as the folder is.
    void foreignKinds_data()
    {
        QTest::addColumn<QString>("name");    // under the account's folder
        QTest::addColumn<QString>("kind");    // what stands there
        QTest::addColumn<int>("told");        // -1: kept
        QTest::addColumn<QString>("why");     // the kind as told, where the row checks it
        const int kept = -1, writable = int(clientfiles::SetAside::Writable);
        QTest::newRow("the account's own localconf.ini at 0666")
            << "localconf.ini" << "mode 0666" << writable << "可被其他账户写入，权限 0666";
        QTest::newRow("lang.ini at 0664 of a shared group")
            << "lang.ini" << "mode 0664 shared group" << writable << "可被其他账户写入，权限 0664";
        QTest::newRow("lang.ini at 0664 of the account's private group")
            << "lang.ini" << "mode 0664 private group" << kept << "";
        QTest::newRow("tamo.topo at 0644") << "tamo.topo" << "mode 0644" << kept << "";
        QTest::newRow("the account's log file at 0666")
            << "log/20260101_0.log" << "mode 0666" << writable << "可被其他账户写入，权限 0666";
        QTest::newRow("the account's log folder at 0777 is narrowed") << "log" << "open folder" << kept << "";
        QTest::newRow("localconf.ini a link of the account's")
            << "localconf.ini" << "link" << int(clientfiles::SetAside::Link) << "";
        QTest::newRow("localconf.ini with a second hard link")
            << "localconf.ini" << "hard link" << int(clientfiles::SetAside::HardLinks) << "";
        QTest::newRow("lang.ini a folder") << "lang.ini" << "folder" << int(clientfiles::SetAside::NotPlain) << "";
        QTest::newRow("log a file") << "log" << "file" << int(clientfiles::SetAside::NotPlain) << "";
        QTest::newRow("another's file in the account's log folder")
            << "log/20260101_0.log" << "other's file" << int(clientfiles::SetAside::OtherOwner) << "";
        QTest::newRow("a hard link in the account's log folder")
            << "log/20260101_0.log" << "hard link" << int(clientfiles::SetAside::HardLinks) << "";
        // Group bits 0660 of the account's private group, and an ACL that names another account.
        QTest::newRow("localconf.ini with an ACL letting another account write")
            << "localconf.ini" << "mode 0660 acl u::rw-,u:4343:rw-,g::r--,m::rw-,o::---" << writable
            << "可被其他账户写入，权限 0660";
        QTest::newRow("lang.ini with an ACL letting another account read")
            << "lang.ini" << "mode 0660 acl u::rw-,u:4343:r--,g::rw-,m::rw-,o::---" << kept << "";
    }
    void foreignKinds()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(int, told);
        QFETCH(QString, why);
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
        } else if (kind == "folder" || kind == "open folder") {
            QVERIFY(QDir().mkpath(path));
        } else {
            writeFile(path, "x");
        }
        const uid_t owner = kind == "other's file" ? kOther : kOperator;
        QVERIFY(::lchown(path8(path).constData(), owner, owner) == 0);
        const mode_t mode = kind == "open folder" ? 0777 : kind.startsWith("mode ") ? mode_t(kind.mid(5, 4).toUInt(nullptr, 8)) : 0;
        if (mode)
            QVERIFY(::chmod(path8(path).constData(), mode) == 0);
        if (kind.contains(" acl ")) {
            const int error = setAcl(path, kind.section(' ', 3));
            if (error == ENOTSUP)
                QSKIP("the file system keeps no ACL");
            QCOMPARE(error, 0);
        }

        clientfiles::Account account;
        account.home = home;
        account.primaryGroup = kOperator;
        account.groupAlone = !kind.endsWith("shared group");
        QByteArray out;
        QVERIFY(runAs(kOperator, [&] {
            clientfiles::Account as = account;
            as.euid = ::geteuid();
            const clientfiles::Choice files = clientfiles::choose(root, as);
            QByteArray text = QByteArray::number(int(files.refusal)) + '\n';
            for (const clientfiles::SetAside &entry : files.setAside)
                text += path8(entry.path) + '\n' + QByteArray::number(int(entry.kind)) + '\n'
                    + path8(entry.movedTo) + '\n' + entry.kindText().toUtf8() + '\n';
            return text;
        }, &out));
        const QStringList lines = QString::fromUtf8(out).split('\n');
        QCOMPARE(lines.value(0).toInt(), int(clientfiles::Refusal::None));
        struct stat st {};
        if (told < 0) {
            QCOMPARE(lines.size(), 2);
            QVERIFY(::lstat(path8(path).constData(), &st) == 0);
            QCOMPARE(int(st.st_mode & 07777), int(kind == "open folder" ? 0700 : mode));
            return;
        }
        QCOMPARE(lines.value(1), path);
        QCOMPARE(lines.value(2).toInt(), told);
        QVERIFY(lines.value(3).startsWith(path + ".not-mine-"));
        if (!why.isEmpty())
            QCOMPARE(lines.value(4), why);
        QCOMPARE(lines.size(), 6);
        QVERIFY(::lstat(path8(path).constData(), &st) != 0);
        QVERIFY(::lstat(path8(lines.value(3)).constData(), &st) == 0);
        QCOMPARE(readFile(aside), QByteArray("the file the link leads to"));
    }

    // Under a umask that lets everyone write, every file the client makes in the account's folder is the
    // account's alone, so the next start finds nothing of its own to move aside: the account's group is
    // not its alone here, where a 0660 file would be moved aside too.
    void ownFilesAreTheOwnersAlone()
    {
        QTemporaryDir tmp;
        QVERIFY(::chmod(path8(tmp.path()).constData(), 0755) == 0);
        const QString root = tmp.path() + "/root", home = tmp.path() + "/home", own = home + "/.local/share/zarn";
        QVERIFY(QDir().mkpath(root + "/1.0.0.1"));
        QVERIFY(makeOwned(home, kOperator, 0700));
        clientfiles::Account account;
        account.home = home;
        account.primaryGroup = kOperator;
        account.groupAlone = false;
        QByteArray out;
        QVERIFY(runAs(kOperator, [&] {
            ::umask(0);
            clientfiles::Account as = account;
            as.euid = ::geteuid();
            const clientfiles::Choice first = clientfiles::choose(root, as);
            clientfiles::setCurrent(first);
            {
                CLocalConfig cfg(root + "/1.0.0.1");
                cfg.saveSwList({sw("1")});
                cfg.setLanguage(QStringLiteral("en-us"));
            }
            {
                boost_logger log(path8(clientfiles::workFolder() + "/log").toStdString());
                log.init();
                log.set_level(0);
                log.error("a line of the account's");
                log.stop();
            }
            const clientfiles::Choice second = clientfiles::choose(root, as);
            return QByteArray::number(int(first.refusal)) + ' ' + QByteArray::number(int(second.refusal)) + '\n'
                + second.setAsideText().toUtf8();
        }, &out));
        QCOMPARE(QString::fromUtf8(out), QStringLiteral("0 0\n"));
        const QString log = own + "/log/" + QDate::currentDate().toString("yyyyMMdd") + "_0.log";
        for (const QString &path : {own + "/localconf.ini", own + "/lang.ini", log}) {
            struct stat st {};
            QVERIFY2(::lstat(path8(path).constData(), &st) == 0, qPrintable(path));
            QCOMPARE(st.st_uid, kOperator);
            QCOMPARE(int(st.st_mode & 07777), 0600);
        }
        struct stat st {};
        QVERIFY(::lstat(path8(own + "/log").constData(), &st) == 0);
        QCOMPARE(int(st.st_mode & 07777), 0700);
        QVERIFY(readFile(log).contains("a line of the account's"));
    }

    // What was moved aside is told by kind: the account's own file that others could write as the
    // account's, with the way to take it back; only an entry of another account's as not the account's.
    void setAsideTextPerKind_data()
    {
        QTest::addColumn<QString>("kinds");   // the kinds moved aside, in order
        QTest::addColumn<bool>("english");
        QTest::addColumn<QString>("text");
        const QString own = "/h/.local/share/zarn/localconf.ini", aside = own + ".not-mine-20260101-120000";
        const QString writableZh = own + " 可被其他账户写入（权限 0664），已移到 " + aside + "，未读取。如确为本账户所写："
            "请先退出客户端，检查其内容，执行 chmod 600 后将其改回 " + own + "。";
        const QString writableEn = own + " could be written by other accounts (mode 0664): it was moved to " + aside
            + " and not read. If you made it: quit the client, check it, run chmod 600 on it and rename it back to "
            + own + ".";
        QTest::newRow("the account's own file, writable by others") << "writable" << false << writableZh;
        QTest::newRow("the account's own file, writable by others, English") << "writable" << true << writableEn;
        QTest::newRow("another account's file")
            << "other" << false
            << "客户端文件夹中的以下项目不属于本账户，客户端没有读取或写入它们，已将其移到一旁，并改用新文件：\n"
                   + own + "（属于另一个账户，uid 4343）→ " + aside;
        QTest::newRow("both, English: the heading over the other account's alone")
            << "other writable" << true
            << writableEn + "\nThese entries in the client's folder are not this account's own: the client neither "
                   "read nor wrote them, moved them aside and goes on with new files:\n"
                   + own + " (another account's, uid 4343) → " + aside;
        QTest::newRow("a link of the account's")
            << "link" << false
            << "客户端文件夹中的以下项目是符号链接，客户端没有通过它们读取或写入，已将其移到一旁，并改用新文件：\n"
                   + own + "（符号链接，所有者 uid 4242）→ " + aside;
        QTest::newRow("a folder at the file's name, English")
            << "notplain" << true
            << "These entries in the client's folder are not of the kind the client uses (a plain file, a folder for "
               "log): the client neither read nor wrote them, moved them aside and goes on with new ones:\n"
                   + own + " (not a plain file, owner uid 4242) → " + aside;
        QTest::newRow("a file with a second hard link, English")
            << "hardlinks" << true
            << "These files in the client's folder have other names as well (more than one hard link): the client "
               "neither read nor wrote them, moved them aside and goes on with new files:\n"
                   + own + " (more than one hard link, owner uid 4242) → " + aside;
    }
    void setAsideTextPerKind()
    {
        QFETCH(QString, kinds);
        QFETCH(bool, english);
        QFETCH(QString, text);
        const ScopedEnglish language(english);
        QVERIFY(language.ok());
        const QMap<QString, clientfiles::SetAside::Kind> byName{
            {"writable", clientfiles::SetAside::Writable}, {"other", clientfiles::SetAside::OtherOwner},
            {"link", clientfiles::SetAside::Link}, {"notplain", clientfiles::SetAside::NotPlain},
            {"hardlinks", clientfiles::SetAside::HardLinks}};
        clientfiles::Choice choice;
        choice.ownsRoot = false;
        for (const QString &name : kinds.split(' ')) {
            clientfiles::SetAside entry;
            entry.path = "/h/.local/share/zarn/localconf.ini";
            entry.movedTo = entry.path + ".not-mine-20260101-120000";
            entry.kind = byName.value(name);
            entry.owner = entry.kind == clientfiles::SetAside::OtherOwner ? kOther : kOperator;
            entry.mode = 0664;
            choice.setAside.append(entry);
        }
        QCOMPARE(choice.setAsideText(), text);
    }

    // A member whose primary group is shared, with a switch list an older version left at 0664: moved
    // aside and told as the account's own; renamed back at 0600 as told, it is read at the next start.
    void ownFileRenamedBackIsRead()
    {
        QTemporaryDir tmp;
        QVERIFY(::chmod(path8(tmp.path()).constData(), 0755) == 0);
        const QString root = tmp.path() + "/root", home = tmp.path() + "/home", own = home + "/.local/share/zarn";
        QVERIFY(QDir().mkpath(root + "/1.0.0.1"));
        for (const QString &folder : {home, home + "/.local", home + "/.local/share", own})
            QVERIFY(makeOwned(folder, kOperator, 0700));
        clientfiles::Account account;
        account.home = home;
        account.primaryGroup = kOperator;
        account.groupAlone = false;
        QByteArray out;
        QVERIFY(runAs(kOperator, [&] {
            clientfiles::Account as = account;
            as.euid = ::geteuid();
            const QString list = own + "/localconf.ini";
            clientfiles::setCurrent(clientfiles::choose(root, as));
            CLocalConfig(root + "/1.0.0.1").saveSwList({sw("1")});
            ::chmod(path8(list).constData(), 0664);
            const auto loaded = [&] {
                std::vector<ADDED_DEVICE_S> switches;
                CLocalConfig(root + "/1.0.0.1").loadSwList(switches);
                return QByteArray::number(int(switches.size()));
            };
            const clientfiles::Choice first = clientfiles::choose(root, as);
            clientfiles::setCurrent(first);
            QByteArray text = loaded() + '\n' + first.setAsideText().toUtf8() + '\n';
            if (first.setAside.size() != 1)
                return text;
            const QByteArray movedTo = path8(first.setAside.at(0).movedTo);
            ::chmod(movedTo.constData(), 0600);
            ::rename(movedTo.constData(), path8(list).constData());
            const clientfiles::Choice second = clientfiles::choose(root, as);
            clientfiles::setCurrent(second);
            return text + QByteArray::number(second.setAside.size()) + '\n' + loaded() + '\n';
        }, &out));
        const QStringList lines = QString::fromUtf8(out).split('\n');
        QCOMPARE(lines.value(0), QStringLiteral("0"));
        QVERIFY2(lines.value(1).startsWith(own + "/localconf.ini 可被其他账户写入（权限 0664），已移到 " + own
                                           + "/localconf.ini.not-mine-"),
                 out.constData());
        QVERIFY(!lines.value(1).contains("不属于本账户"));
        QCOMPARE(lines.value(2), QStringLiteral("0"));
        QCOMPARE(lines.value(3), QStringLiteral("1"));
    }

    // A client killed while it rewrote one of its files left the temporary copy (the whole switch list with
    // its digests) and QSettings' lock beside it: the next start removes them, and nothing else.
    void leftoversOfInterruptedWrites()
    {
        QTemporaryDir tmp;
        QVERIFY(::chmod(path8(tmp.path()).constData(), 0755) == 0);
        const QString root = tmp.path() + "/root", home = tmp.path() + "/home", own = home + "/.local/share/zarn";
        QVERIFY(QDir().mkpath(root));
        for (const QString &folder : {home, home + "/.local", home + "/.local/share", own})
            QVERIFY(makeOwned(folder, kOperator, 0700));
        const QStringList leftovers{".lang.ini.0a1B2c3D.tmp", ".localconf.ini.Ab3dE5fG.tmp",
                                    ".localconf.ini.Ab3dE5fG.tmp.lock", ".tamo.topo.zzzzzzzz.tmp"};
        const QStringList others{".localconf.ini.Ab3d-5fG.tmp", ".localconf.ini.Ab3dE5f.tmp",
                                 ".localconf.ini.Ab3dE5fG.tmp.old", ".notes.ini.Ab3dE5fG.tmp",
                                 "localconf.ini.Ab3dE5fG.tmp"};
        for (const QString &name : leftovers + others) {
            writeFile(own + "/" + name, "[SwList]\n1\\passwd=digest\nsize=1\n");
            // One planted by another account while the folder was open: removed as well, never read.
            const uid_t owner = name.startsWith(".lang.ini") ? kOther : kOperator;
            QVERIFY(::chown(path8(own + "/" + name).constData(), owner, owner) == 0);
        }
        clientfiles::Account account;
        account.home = home;
        clientfiles::Choice choice;
        QVERIFY(chooseAs(kOperator, root, account, &choice));
        QCOMPARE(int(choice.refusal), int(clientfiles::Refusal::None));
        QStringList removed = choice.leftovers;
        removed.sort();
        QStringList expected;
        for (const QString &name : leftovers)
            expected << own + "/" + name;
        QCOMPARE(removed, expected);
        QCOMPARE(QDir(own).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name), others);
    }

    // Two clients of one account: a start removes what an interrupted write left only while no write is in
    // progress. A writer (either kind) holds the folder from its temporary file to its rename, and its
    // save still works after the other start; one done or killed holds it no more.
    void leftoversOfAWriteInProgress_data()
    {
        QTest::addColumn<QString>("writer");   // "file" or "settings"
        QTest::addColumn<QString>("state");    // "writing", "done" or "killed"
        QTest::newRow("a file writer is writing") << "file" << "writing";
        QTest::newRow("a settings writer is writing") << "settings" << "writing";
        QTest::newRow("the writer is done") << "file" << "done";
        QTest::newRow("the settings writer is done") << "settings" << "done";
        QTest::newRow("the writer was killed while writing") << "file" << "killed";
    }
    void leftoversOfAWriteInProgress()
    {
        QFETCH(QString, writer);
        QFETCH(QString, state);
        QTemporaryDir tmp;
        QVERIFY(::chmod(path8(tmp.path()).constData(), 0755) == 0);
        const QString root = tmp.path() + "/root", home = tmp.path() + "/home", own = home + "/.local/share/zarn";
        QVERIFY(QDir().mkpath(root));
        for (const QString &folder : {home, home + "/.local", home + "/.local/share", own})
            QVERIFY(makeOwned(folder, kOperator, 0700));
        const QString stale = own + "/.localconf.ini.Ab3dE5fG.tmp";
        writeFile(stale, "[SwList]\n1\\passwd=digest\nsize=1\n");
        QVERIFY(::chown(path8(stale).constData(), kOperator, kOperator) == 0);
        clientfiles::Account account;
        account.home = home;
        QByteArray out;
        QVERIFY(runAs(kOperator, [&] {
            clientfiles::Account as = account;
            as.euid = ::geteuid();
            // As in a client of the account: its own folder chosen before anything writes there.
            clientfiles::Choice mine;
            mine.ownsRoot = false;
            mine.folder = own;
            clientfiles::setCurrent(mine);
            const QString target = own + "/localconf.ini";
            QString temp;
            bool saved = true;
            clientfiles::Choice choice;
            if (state == "killed") {
                // A writer in a process of its own, killed between its temporary file and its rename.
                int fds[2];
                if (::pipe(fds) != 0)
                    return QByteArray("no pipe");
                const pid_t pid = ::fork();
                if (pid == 0) {
                    CFileWrite out(target, CFileWrite::OwnerOnly);
                    out.open();
                    const QByteArray name = path8(out.tempPath()) + '\n';
                    if (::write(fds[1], name.constData(), size_t(name.size())) != name.size())
                        ::_exit(1);
                    ::pause();
                    ::_exit(0);
                }
                char buf[4096];
                const ssize_t n = ::read(fds[0], buf, sizeof buf);
                temp = QFile::decodeName(QByteArray(buf, int(std::max<ssize_t>(n, 0))).trimmed());
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
                ::close(fds[0]);
                ::close(fds[1]);
                choice = clientfiles::choose(root, as);
            } else if (writer == "file") {
                CFileWrite out(target, CFileWrite::OwnerOnly);
                out.open();
                temp = out.tempPath();
                out.write("[SwList]\nsize=0\n");
                if (state == "done")
                    saved = out.commit();
                choice = clientfiles::choose(root, as);
                if (state == "writing")
                    saved = out.commit();
            } else {
                CSettingsWrite write(target, CFileWrite::OwnerOnly);
                write.begin();
                temp = write.tempPath();
                QSettings next(temp, QSettings::IniFormat);
                next.setValue("SwList/size", 0);
                if (state == "done")
                    saved = write.commit(next);
                choice = clientfiles::choose(root, as);
                if (state == "writing")
                    saved = write.commit(next);
            }
            QStringList kept;
            for (const QString &name : QDir(own).entryList({".localconf.ini.*"}, QDir::Files | QDir::Hidden, QDir::Name))
                kept << own + "/" + name;
            QStringList removed = choice.leftovers;
            removed.sort();
            return QByteArray::number(saved) + '\n' + QByteArray::number(choice.leftoversLockError) + '\n'
                + path8(temp) + '\n' + path8(removed.join(' ')) + '\n' + path8(kept.join(' ')) + '\n'
                + path8(clientfiles::describe(choice, root)) + '\n';
        }, &out));
        const QStringList lines = QString::fromUtf8(out).split('\n');
        QVERIFY2(lines.size() >= 6, out.constData());
        const QString temp = lines.at(2);
        QVERIFY(temp.startsWith(own + "/.localconf.ini."));
        QCOMPARE(lines.at(0), QStringLiteral("1"));
        if (state == "writing") {
            // Nothing removed, and said so in the log line; the writer's file replaced the target.
            QCOMPARE(lines.at(1).toInt(), int(EWOULDBLOCK));
            QCOMPARE(lines.at(3), QString());
            QCOMPARE(lines.at(4), stale);
            QVERIFY(lines.at(5).contains("leftovers of interrupted writes kept: another client of the account is writing"));
            QVERIFY(QFileInfo::exists(own + "/localconf.ini"));
        } else {
            QStringList expected{stale};
            if (state == "killed")
                expected << temp;
            expected.sort();
            QCOMPARE(lines.at(1).toInt(), 0);
            QCOMPARE(lines.at(3), expected.join(' '));
            QCOMPARE(lines.at(4), QString());
        }
    }

    // Another account may make a missing folder of the data home in a sticky folder between the walk
    // before the folder is made and the one after: the second walk sees it. The hook makes the folder the
    // client made another account's, as if that account had made it first.
    void folderMadeBetweenTheWalks_data()
    {
        QTest::addColumn<bool>("taken");
        QTest::newRow("nothing happened between") << false;
        QTest::newRow("made by another account between the walks") << true;
    }
    void folderMadeBetweenTheWalks()
    {
        QFETCH(bool, taken);
        QTemporaryDir tmp;
        QVERIFY(::chmod(path8(tmp.path()).constData(), 0755) == 0);
        const QString root = tmp.path() + "/root", home = tmp.path() + "/home", sticky = tmp.path() + "/sticky";
        QVERIFY(QDir().mkpath(root) && QDir().mkpath(sticky));
        QVERIFY(::chmod(path8(sticky).constData(), 01777) == 0);
        QVERIFY(makeOwned(home, kOperator, 0700));
        clientfiles::Account account;
        account.home = home;
        account.xdgDataHomeSet = true;
        account.xdgDataHome = sticky + "/data";
        takenBetweenWalks = taken ? sticky + "/data" : QString();
        clientfiles::betweenWalksForTest = [](const QString &) {
            if (takenBetweenWalks.isEmpty())
                return;
            // The child keeps root as its saved uid for this moment alone.
            if (::seteuid(0) != 0)
                ::_exit(5);
            const bool changed = ::chown(path8(takenBetweenWalks).constData(), kOther, kOther) == 0;
            if (::seteuid(kOperator) != 0 || !changed)
                ::_exit(6);
        };
        clientfiles::Choice choice;
        QString reason;
        const bool ran = chooseAs(kOperator, root, account, &choice, &reason, {}, true);
        clientfiles::betweenWalksForTest = nullptr;
        QVERIFY(ran);
        QCOMPARE(choice.folder, sticky + "/data/zarn");
        if (!taken) {
            QCOMPARE(int(choice.refusal), int(clientfiles::Refusal::None));
            return;
        }
        QCOMPARE(int(choice.refusal), int(clientfiles::Refusal::Exposed));
        QCOMPARE(reason, sticky + "/data 属于另一个账户 (uid 4343)");
    }

    // Whether the account's primary group is its alone is read from the password and group databases: in a
    // child's own mount namespace, files of the test's are bound over /etc/passwd and /etc/group. The
    // account's HOME is 0775 of its primary group: a folder others may write unless the group is its alone.
    void groupAloneFromTheDatabases_data()
    {
        QTest::addColumn<QString>("members");     // of the account's group "op", 4242
        QTest::addColumn<int>("otherGroup");      // the other account's primary group
        QTest::addColumn<bool>("alone");
        QTest::newRow("the account's group alone") << "" << 4343 << true;
        QTest::newRow("the account itself its member") << "op" << 4343 << true;
        QTest::newRow("shared through membership") << "op,other" << 4343 << false;
        QTest::newRow("another account's primary group too") << "" << 4242 << false;
    }
    void groupAloneFromTheDatabases()
    {
        QFETCH(QString, members);
        QFETCH(int, otherGroup);
        QFETCH(bool, alone);
        QTemporaryDir tmp;
        QVERIFY(::chmod(path8(tmp.path()).constData(), 0755) == 0);
        const QString root = tmp.path() + "/root", home = tmp.path() + "/home";
        QVERIFY(QDir().mkpath(root));
        QVERIFY(makeOwned(home, kOperator, 0775));
        const QString passwd = tmp.path() + "/passwd", group = tmp.path() + "/group";
        writeFile(passwd, "root:x:0:0:root:/root:/bin/sh\nop:x:4242:4242::" + path8(home) + ":/bin/sh\n"
                              "other:x:4343:" + QByteArray::number(otherGroup) + "::/:/bin/sh\n");
        writeFile(group, "root:x:0:\nop:x:4242:" + members.toUtf8() + "\nother:x:4343:\n");
        QByteArray out;
        QVERIFY(runAs(kOperator, [&] {
            ::setenv("HOME", path8(home).constData(), 1);
            ::unsetenv("XDG_DATA_HOME");
            const clientfiles::Account account = clientfiles::processAccount();
            const clientfiles::Choice choice = clientfiles::choose(root, account);
            return QByteArray::number(account.primaryGroup) + ' ' + QByteArray::number(account.groupAlone) + ' '
                + QByteArray::number(int(choice.refusal)) + ' ' + choice.reason().toUtf8();
        }, &out, [&] { return ownMountNamespace() && bindOver(passwd, "/etc/passwd") && bindOver(group, "/etc/group"); }));
        const QString refused = QStringLiteral("4242 0 %1 %2 可被其他账户写入（权限 0775）")
                                    .arg(int(clientfiles::Refusal::Exposed))
                                    .arg(home);
        QCOMPARE(QString::fromUtf8(out), alone ? QStringLiteral("4242 1 0 ") : refused);
    }

    // An entry that is not the account's and cannot be moved aside is left where it stands, so the folder
    // is not used at all, and the operator is told which entry, why it is not the account's and why it
    // could not be moved: a file mounted over it (the rename is refused), or every name tried taken.
    void entryThatCannotBeMovedAside_data()
    {
        QTest::addColumn<QString>("cause");
        QTest::addColumn<bool>("english");
        QTest::newRow("a mount over it") << "mount" << false;
        QTest::newRow("every name for it taken, English") << "names" << true;
    }
    void entryThatCannotBeMovedAside()
    {
        QFETCH(QString, cause);
        QFETCH(bool, english);
        const ScopedEnglish language(english);
        QVERIFY(language.ok());
        QTemporaryDir tmp;
        QVERIFY(::chmod(path8(tmp.path()).constData(), 0755) == 0);
        const QString root = tmp.path() + "/root", home = tmp.path() + "/home", own = home + "/.local/share/zarn",
                      lang = own + "/lang.ini", mounted = tmp.path() + "/mounted";
        QVERIFY(QDir().mkpath(root));
        for (const QString &folder : {home, home + "/.local", home + "/.local/share", own})
            QVERIFY(makeOwned(folder, kOperator, 0700));
        writeFile(lang, "LANGUAGE=zh-cn\n");
        QVERIFY(::chown(path8(lang).constData(), kOperator, kOperator) == 0 && ::chmod(path8(lang).constData(), 0666) == 0);
        writeFile(mounted, "LANGUAGE=en-us\n");
        QVERIFY(::chown(path8(mounted).constData(), kOther, kOther) == 0);
        if (cause == "names") {
            // The names of this second and the next few: the choice is made within them.
            const QDateTime now = QDateTime::currentDateTime();
            for (int second = 0; second < 4; ++second) {
                const QString stamp = now.addSecs(second).toString("yyyyMMdd-HHmmss");
                for (int i = 0; i < 100; ++i)
                    writeFile(lang + ".not-mine-" + stamp + (i ? "-" + QString::number(i) : QString()), "");
            }
        }
        clientfiles::Account account;
        account.home = home;
        clientfiles::Choice choice;
        QString reason;
        QVERIFY(chooseAs(kOperator, root, account, &choice, &reason,
                         [&] { return cause != "mount" || (ownMountNamespace() && bindOver(mounted, lang)); }));
        QCOMPARE(int(choice.refusal), int(clientfiles::Refusal::Stuck));
        const QString kind = cause == "mount"
            ? (english ? QStringLiteral("another account's, uid 4343") : QStringLiteral("属于另一个账户，uid 4343"))
            : (english ? QStringLiteral("writable by other accounts, mode 0666") : QStringLiteral("可被其他账户写入，权限 0666"));
        const QString why = cause == "mount" ? QStringLiteral("它正被占用（例如其上挂载了文件系统）")
            : english                        ? QStringLiteral("100 names for it are taken")
                                             : QStringLiteral("为它准备的 100 个名称都已被占用");
        const QString text = english
            ? QStringLiteral("%1 (%2) in the client's folder cannot be moved aside: %3. The folder is not used in this run.")
            : QStringLiteral("客户端文件夹中的 %1（%2）无法移到一旁：%3。本次运行不使用该文件夹。");
        QCOMPARE(reason, text.arg(lang, kind, why));
        QCOMPARE(readFile(lang), QByteArray("LANGUAGE=zh-cn\n"));
        QCOMPARE(QDir(own).entryList(QStringList{"localconf.ini", "log", "tamo.topo"}, QDir::AllEntries), QStringList());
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
        // Nor is the list marked unsaved: nothing would ever save it, and the status pass would try at
        // every turn.
        QVERIFY(!cfg.swListUnsaved());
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
            ? QStringLiteral("The switch list could not be saved to %1: %2. It is written as soon as it can be; if the "
                             "client ends before that, the next start does not have this change.")
                  .arg(path, reason)
            : QStringLiteral("无法保存设备列表到 %1：%2。能够保存后会自动写入；在此之前退出客户端，下次启动时不会有本次的更改。")
                  .arg(path, reason);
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
