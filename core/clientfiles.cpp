// Where the client keeps its own files: chosen once per process, before the log opens.
#include "core/clientfiles.h"

#include "core/filewrite.h"
#include "core/fsidentity.h"
#include "core/posixacl.h"
#include "core/writecause.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <mutex>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace clientfiles {

namespace {

std::mutex currentMutex;
Choice currentChoice;

// Names tried for an entry moved aside before the folder is given up.
constexpr int kAsideNames = 100;

bool absolute(const QString &path)
{
    return path.startsWith(QLatin1Char('/'));
}

// Makes every missing folder of path, each private to the account (as a data home's folders are).
bool makeFolders(const QByteArray &path, int *error)
{
    for (int i = 1; i <= path.size(); ++i) {
        if (i < path.size() && path.at(i) != '/')
            continue;
        const QByteArray part = path.left(i);
        if (::mkdir(part.constData(), 0700) != 0 && errno != EEXIST) {
            *error = errno;
            return false;
        }
    }
    return true;
}

// True when the group gid is the account's alone: no other account has it as its primary group, and its
// only member, if any, is the account itself. Read once at start, before any other thread.
bool groupAlone(uid_t uid, gid_t gid, const char *name)
{
    const struct group *group = ::getgrgid(gid);
    if (!group)
        return false;
    for (char *const *member = group->gr_mem; member && *member; ++member)
        if (!name || std::strcmp(*member, name) != 0)
            return false;
    bool alone = true;
    ::setpwent();
    while (const struct passwd *entry = ::getpwent())
        if (entry->pw_gid == gid && entry->pw_uid != uid)
            alone = false;
    ::endpwent();
    return alone;
}

// Whether the group write bit of an entry (path, never followed) lets another account write it. A group
// that is the account's alone may write; where the entry has an access ACL, the group bits are its mask,
// and every named user but the account and every named group but that group must be without write.
bool groupLetsOthersWrite(const struct stat &st, const Account &account, const char *path)
{
    if (!(st.st_mode & S_IWGRP))
        return false;
    if (st.st_gid != account.primaryGroup || !account.groupAlone)
        return true;
    return posixacl::othersMayWrite(path, account.euid, account.primaryGroup);
}

// Walks the data home from "/": false, with the choice's refusal set, when another account controls a
// folder or link on the way. Parts that do not exist yet are made later by the account itself. *reached
// is the path the walk reached: the one to use, since ".." after a link leads elsewhere than its text.
bool walkedSafely(const QString &path, const Account &account, Choice *choice, QString *reached)
{
    Exposure exposure = Exposure::None;
    struct stat at {};
    const fsidentity::WalkResult walked =
        fsidentity::walk(QFile::encodeName(path).toStdString(), [&](const std::string &here, const struct stat &st) {
            at = st;
            const bool trusted = st.st_uid == 0 || st.st_uid == account.euid;
            if (S_ISLNK(st.st_mode)) {
                if (!trusted)
                    exposure = Exposure::OtherLink;
                return trusted;
            }
            if (!S_ISDIR(st.st_mode))
                return true; // nothing can be made below a file: mkdir says so
            // A sticky folder (as /tmp) lets others add names beside ours, never take ours away.
            if (!(st.st_mode & S_ISVTX)
                && ((st.st_mode & S_IWOTH) || groupLetsOthersWrite(st, account, here.c_str())))
                exposure = Exposure::Writable;
            else if (!trusted)
                exposure = Exposure::OtherOwner;
            return exposure == Exposure::None;
        });
    switch (walked.end) {
    case fsidentity::WalkEnd::Done:
    case fsidentity::WalkEnd::Missing:
        *reached = QFile::decodeName(QByteArray::fromStdString(walked.reached));
        return true;
    case fsidentity::WalkEnd::UpFromMissing:
        choice->refusal = Refusal::UpFromMissing;
        choice->exposedFolder = QFile::decodeName(QByteArray::fromStdString(walked.at));
        choice->upLink = QFile::decodeName(QByteArray::fromStdString(walked.link));
        choice->upLinkTarget = QFile::decodeName(QByteArray::fromStdString(walked.linkTarget));
        return false;
    case fsidentity::WalkEnd::Failed:
        choice->refusal = Refusal::System;
        choice->errnum = walked.error;
        return false;
    case fsidentity::WalkEnd::TooManyLinks:
        exposure = Exposure::TooManyLinks;
        break;
    case fsidentity::WalkEnd::Stopped:
        break;
    }
    choice->refusal = Refusal::Exposed;
    choice->exposure = exposure;
    choice->exposedFolder = QFile::decodeName(QByteArray::fromStdString(walked.at));
    choice->exposedMode = at.st_mode & 07777;
    choice->otherOwner = at.st_uid;
    return false;
}

// An entry moved aside goes on the choice's list; one that cannot be moved refuses the folder: left where
// it stands, it would be read or written through, so nothing in the folder is used.
bool setAside(int dirFd, const QString &dirPath, const char *name, const struct stat &st, SetAside::Kind kind,
              Choice *choice)
{
    SetAside entry;
    int error = 0;
    if (moveAside(dirFd, dirPath, name, st, kind, &entry, &error)) {
        choice->setAside.append(entry);
        return true;
    }
    choice->refusal = Refusal::Stuck;
    choice->stuck = entry;
    choice->errnum = error;
    return false;
}

// What CFileWrite and CSettingsWrite leave when the client ends between making a temporary file and
// renaming it: ".<name>.<8 letters or digits>.tmp", and QSettings' ".lock" beside it.
bool leftoverOf(const QByteArray &entry)
{
    for (const char *name : {"localconf.ini", "lang.ini", "tamo.topo"}) {
        const QByteArray head = QByteArray(".") + name + '.';
        if (!entry.startsWith(head))
            continue;
        QByteArray rest = entry.mid(head.size());
        if (rest.endsWith(".lock"))
            rest.chop(5);
        if (rest.size() != 8 + 4 || !rest.endsWith(".tmp"))
            continue;
        bool plain = true;
        for (int i = 0; i < 8; ++i)
            plain = plain && std::isalnum(static_cast<unsigned char>(rest.at(i)));
        if (plain)
            return true;
    }
    return false;
}

// Removes the leftovers of interrupted writes from the folder open on fd: one holds the whole switch list
// with its digests, and nothing else ever removes them. A write in progress (another client of the account)
// holds the folder's shared lock from its temporary file to its rename: while any does, or where the lock
// cannot be taken at all, nothing is removed this start.
void removeLeftovers(int fd, const QString &folder, Choice *choice)
{
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        choice->leftoversLockError = errno;
        return;
    }
    const int listFd = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (dir) {
        QList<QByteArray> names;
        while (const struct dirent *item = ::readdir(dir))
            if (leftoverOf(QByteArray(item->d_name)))
                names.append(QByteArray(item->d_name));
        ::closedir(dir);
        for (const QByteArray &name : names)
            if (::unlinkat(fd, name.constData(), 0) == 0)
                choice->leftovers.append(folder + QLatin1Char('/') + QFile::decodeName(name));
    } else if (listFd >= 0) {
        ::close(listFd);
    }
    ::flock(fd, LOCK_UN);
}

// The log's own files in log/ (open on logFd): each must be the account's plain file with one link.
bool checkLogFiles(int logFd, const QString &logPath, const Account &account, Choice *choice)
{
    const int listFd = ::openat(logFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!dir) {
        // The log cannot list it either: its own failure is told when it opens.
        if (listFd >= 0)
            ::close(listFd);
        return true;
    }
    QList<QByteArray> names;
    while (const struct dirent *item = ::readdir(dir)) {
        const QByteArray name(item->d_name);
        // Only names the log writes: one set aside before ends otherwise and is not told at every start.
        if (name.endsWith(".log"))
            names.append(name);
    }
    ::closedir(dir);
    for (const QByteArray &name : names) {
        struct stat st {};
        SetAside::Kind kind {};
        if (::fstatat(logFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0
            && notOwn(st, QFile::encodeName(logPath) + '/' + name, account, false, &kind)
            && !setAside(logFd, logPath, name.constData(), st, kind, choice))
            return false;
    }
    return true;
}

// Every entry the client reads or writes in its folder (open on fd, already narrowed to 0700), looked
// at without following links.
bool checkEntries(int fd, const QString &folder, const Account &account, Choice *choice)
{
    removeLeftovers(fd, folder, choice);
    // Not zarn.lock: the lock judges its own file, under the folder's exclusive lock, after this. Judged
    // here, before any lock, two starts could each move the other's fresh file aside.
    for (const char *name : {"localconf.ini", "lang.ini", "tamo.topo", "log"}) {
        const bool isLog = std::strcmp(name, "log") == 0;
        struct stat st {};
        if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT)
                continue;
            choice->refusal = Refusal::System;
            choice->errnum = errno;
            return false;
        }
        SetAside::Kind kind {};
        if (notOwn(st, QFile::encodeName(folder) + '/' + name, account, isLog, &kind)) {
            if (!setAside(fd, folder, name, st, kind, choice))
                return false;
            continue;
        }
        if (!isLog)
            continue;
        // A log folder the account cannot open costs the log alone, which says so when it opens.
        const int logFd = ::openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (logFd < 0)
            continue;
        // Narrowed as the folder is, on the descriptor whose files are checked next.
        struct stat opened {};
        if (::fstat(logFd, &opened) == 0 && opened.st_dev == st.st_dev && opened.st_ino == st.st_ino
            && (opened.st_mode & 07777) != 0700)
            ::fchmod(logFd, 0700);
        const bool ok = checkLogFiles(logFd, folder + QStringLiteral("/log"), account, choice);
        ::close(logFd);
        if (!ok)
            return false;
    }
    return true;
}

QString modeText(mode_t mode)
{
    return QStringLiteral("0%1").arg(uint(mode & 07777), 3, 8, QLatin1Char('0'));
}

QString kindForLog(const SetAside &entry)
{
    switch (entry.kind) {
    case SetAside::OtherOwner: return QStringLiteral("another account's");
    case SetAside::Link: return QStringLiteral("a symbolic link");
    case SetAside::NotPlain: return QStringLiteral("not a plain file");
    case SetAside::HardLinks: return QStringLiteral("more than one hard link");
    case SetAside::Writable: return QStringLiteral("writable by other accounts, mode %1").arg(modeText(entry.mode));
    }
    return QString();
}

} // namespace

void (*betweenWalksForTest)(const QString &folder) = nullptr;

// Judged in this order: a link, another account's, not the kind the client uses, more than one name,
// writable by others. A group may write it only where that group is the account's alone, as on the walk.
// A folder of the account's is narrowed instead: its entries are then checked one by one. path names the
// entry st describes, in a folder only the account may change.
bool notOwn(const struct stat &st, const QByteArray &path, const Account &account, bool isFolder, SetAside::Kind *kind)
{
    if (S_ISLNK(st.st_mode))
        *kind = SetAside::Link;
    else if (st.st_uid != account.euid)
        *kind = SetAside::OtherOwner;
    else if (isFolder ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode))
        *kind = SetAside::NotPlain;
    else if (!isFolder && st.st_nlink != 1)
        *kind = SetAside::HardLinks;
    else if (!isFolder && ((st.st_mode & S_IWOTH) || groupLetsOthersWrite(st, account, path.constData())))
        *kind = SetAside::Writable;
    else
        return false;
    return true;
}

// A rename in the account's own folder needs no right on the entry, and leaves what a hard link or a link
// leads to untouched.
bool moveAside(int dirFd, const QString &folderPath, const char *name, const struct stat &st, SetAside::Kind kind,
               SetAside *entry, int *error)
{
    *entry = SetAside();
    entry->path = folderPath + QLatin1Char('/') + QFile::decodeName(name);
    entry->owner = st.st_uid;
    entry->mode = st.st_mode & 07777;
    entry->kind = kind;
    *error = 0;
    const QByteArray stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")).toLatin1();
    for (int i = 0; i < kAsideNames; ++i) {
        const QByteArray to = QByteArray(name) + ".not-mine-" + stamp + (i ? "-" + QByteArray::number(i) : QByteArray());
        int moved = ::renameat2(dirFd, name, dirFd, to.constData(), RENAME_NOREPLACE);
        if (moved != 0 && errno == EINVAL) {
            // A file system without RENAME_NOREPLACE: in a folder no one else may write, a look first is as good.
            struct stat there {};
            if (::fstatat(dirFd, to.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0)
                errno = EEXIST;
            else
                moved = ::renameat(dirFd, name, dirFd, to.constData());
        }
        if (moved == 0) {
            entry->movedTo = folderPath + QLatin1Char('/') + QFile::decodeName(to);
            return true;
        }
        if (errno != EEXIST) {
            *error = errno;
            return false;
        }
    }
    return false;
}


QString SetAside::kindText() const
{
    switch (kind) {
    case OtherOwner:
        return QCoreApplication::translate("clientfiles", "属于另一个账户，uid %1").arg(owner);
    case Link:
        return QCoreApplication::translate("clientfiles", "符号链接，所有者 uid %1").arg(owner);
    case NotPlain:
        return QCoreApplication::translate("clientfiles", "不是普通文件，所有者 uid %1").arg(owner);
    case HardLinks:
        return QCoreApplication::translate("clientfiles", "有多个硬链接，所有者 uid %1").arg(owner);
    case Writable:
        return QCoreApplication::translate("clientfiles", "可被其他账户写入，权限 %1").arg(modeText(mode));
    }
    return QString();
}

QString Choice::setAsideText() const
{
    QStringList lines;
    // The account's own file that others could write was the account's, most likely written under a wide
    // umask by an older version: each is told with the way to take it back.
    for (const SetAside &entry : setAside)
        if (entry.kind == SetAside::Writable)
            lines << QCoreApplication::translate("clientfiles", "%1 可被其他账户写入（权限 %2），已移到 %3，未读取。"
                                                                "如确为本账户所写：请先退出客户端，检查其内容，"
                                                                "执行 chmod 600 后将其改回 %1。")
                         .arg(entry.path, modeText(entry.mode), entry.movedTo);
    const auto group = [&](SetAside::Kind kind, const QString &heading) {
        bool any = false;
        for (const SetAside &entry : setAside) {
            if (entry.kind != kind)
                continue;
            if (!any)
                lines << heading;
            any = true;
            lines << QCoreApplication::translate("clientfiles", "%1（%2）→ %3").arg(entry.path, entry.kindText(), entry.movedTo);
        }
    };
    group(SetAside::OtherOwner,
          QCoreApplication::translate("clientfiles", "客户端文件夹中的以下项目不属于本账户，客户端没有读取或写入它们，"
                                                     "已将其移到一旁，并改用新文件："));
    group(SetAside::Link,
          QCoreApplication::translate("clientfiles", "客户端文件夹中的以下项目是符号链接，客户端没有通过它们读取或写入，"
                                                     "已将其移到一旁，并改用新文件："));
    group(SetAside::NotPlain,
          QCoreApplication::translate("clientfiles", "客户端文件夹中的以下项目不是客户端所用的类型（普通文件，log 为文件夹），"
                                                     "客户端没有读取或写入它们，已将其移到一旁，并改用新的："));
    group(SetAside::HardLinks,
          QCoreApplication::translate("clientfiles", "客户端文件夹中的以下文件还有其他名称（多个硬链接），客户端没有读取或写入它们，"
                                                     "已将其移到一旁，并改用新文件："));
    return lines.join(QLatin1Char('\n'));
}

QString Choice::reason() const
{
    switch (refusal) {
    case Refusal::None:
        return QString();
    case Refusal::NoHome:
        return QCoreApplication::translate("clientfiles", "找不到该账户的主目录");
    case Refusal::Link:
        return QCoreApplication::translate("clientfiles", "它是一个符号链接");
    case Refusal::NotFolder:
        return QCoreApplication::translate("clientfiles", "它不是文件夹");
    case Refusal::OtherOwner:
        return QCoreApplication::translate("clientfiles", "它属于另一个账户 (uid %1)").arg(otherOwner);
    case Refusal::System:
        return writecause::text(errnum);
    case Refusal::UpFromMissing:
        // A whole sentence, shown as it stands, as the next one. Where a link brought the walk there, the
        // data home's text alone does not show it: the link, where it leads and the missing folder do.
        if (!upLink.isEmpty())
            return QCoreApplication::translate("clientfiles", "%1 经符号链接 %2（指向 %3）到达不存在的文件夹 %4，"
                                                              "其后有“..”，未使用该位置，设置未保存。")
                .arg(given, upLink, upLinkTarget, exposedFolder);
        return QCoreApplication::translate("clientfiles", "%1 中不存在的文件夹之后有“..”，未使用该位置，设置未保存。")
            .arg(given);
    case Refusal::Stuck:
        // A whole sentence: the box shows it as it stands.
        return QCoreApplication::translate("clientfiles", "客户端文件夹中的 %1（%2）无法移到一旁：%3。本次运行不使用该文件夹。")
            .arg(stuck.path, stuck.kindText(),
                 writecause::text(errnum, QCoreApplication::translate("clientfiles", "为它准备的 100 个名称都已被占用")));
    case Refusal::Exposed:
        switch (exposure) {
        case Exposure::Writable:
            return QCoreApplication::translate("clientfiles", "%1 可被其他账户写入（权限 %2）")
                .arg(exposedFolder, modeText(exposedMode));
        case Exposure::OtherLink:
            return QCoreApplication::translate("clientfiles", "%1 是另一个账户的符号链接 (uid %2)")
                .arg(exposedFolder).arg(otherOwner);
        case Exposure::TooManyLinks:
            return QCoreApplication::translate("clientfiles", "%1：符号链接过多").arg(exposedFolder);
        case Exposure::OtherOwner:
        case Exposure::None:
            break;
        }
        return QCoreApplication::translate("clientfiles", "%1 属于另一个账户 (uid %2)").arg(exposedFolder).arg(otherOwner);
    }
    return QString();
}

Account processAccount()
{
    Account account;
    account.euid = ::geteuid();
    const char *xdg = std::getenv("XDG_DATA_HOME");
    account.xdgDataHomeSet = xdg != nullptr;
    account.xdgDataHome = xdg ? QFile::decodeName(xdg) : QString();
    const char *home = std::getenv("HOME");
    account.home = home ? QFile::decodeName(home) : QString();
    if (const struct passwd *pw = ::getpwuid(account.euid)) {
        if (pw->pw_dir)
            account.passwordHome = QFile::decodeName(pw->pw_dir);
        account.primaryGroup = pw->pw_gid;
        const QByteArray name = pw->pw_name ? QByteArray(pw->pw_name) : QByteArray();
        account.groupAlone = groupAlone(account.euid, account.primaryGroup, name.isEmpty() ? nullptr : name.constData());
    }
    return account;
}

Choice choose(const QString &rootDir, const Account &account)
{
    Choice choice;
    struct stat rootStat {};
    const bool rootKnown = ::stat(QFile::encodeName(rootDir).constData(), &rootStat) == 0;
    if (account.euid == 0 || (rootKnown && rootStat.st_uid == account.euid))
        return choice;
    choice.ownsRoot = false;
    choice.home = absolute(account.home) ? account.home : account.passwordHome;

    QString base;
    if (account.xdgDataHomeSet && absolute(account.xdgDataHome)) {
        base = account.xdgDataHome;
        choice.given = account.xdgDataHome;
    } else if (absolute(account.home)) {
        base = account.home + QStringLiteral("/.local/share");
        choice.given = account.home;
    } else if (absolute(account.passwordHome)) {
        base = account.passwordHome + QStringLiteral("/.local/share");
        choice.given = account.passwordHome;
    }
    if (base.isEmpty()) {
        choice.refusal = Refusal::NoHome;
        return choice;
    }
    // Named by its text until the walk says where it leads.
    choice.folder = QDir::cleanPath(base + QStringLiteral("/zarn"));
    // Walked before anything is made (nothing goes into a folder another account controls), and again
    // once nothing is missing: a name made meanwhile by another account in a sticky folder is seen. The
    // folder used is the one the walk reached: ".." after a link steps back from where the link led, and
    // the same text cleaned as a name could lie in another account's folder. A ".." after a folder that
    // does not exist yet names nothing the walk can check: refused before anything is made.
    const auto inside = [](const QString &reached) {
        return (reached == QLatin1String("/") ? QString() : reached) + QStringLiteral("/zarn");
    };
    QString reached;
    if (!walkedSafely(base, account, &choice, &reached))
        return choice;
    choice.folder = inside(reached);
    choice.folderReached = true;
    int error = 0;
    if (!makeFolders(QFile::encodeName(choice.folder), &error)) {
        choice.refusal = Refusal::System;
        choice.errnum = error;
        return choice;
    }
    if (betweenWalksForTest)
        betweenWalksForTest(choice.folder);
    QString again;
    if (!walkedSafely(reached, account, &choice, &again))
        return choice;
    choice.folder = inside(again);
    const QByteArray folder = QFile::encodeName(choice.folder);
    // The folder itself is taken on a descriptor that never follows a link: what is checked and narrowed
    // is what the files will be written in.
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int openError = errno;
        struct stat st {};
        if (::lstat(folder.constData(), &st) == 0 && S_ISLNK(st.st_mode)) {
            choice.refusal = Refusal::Link;
        } else if (openError == ENOTDIR) {
            choice.refusal = Refusal::NotFolder;
        } else {
            choice.refusal = Refusal::System;
            choice.errnum = openError;
        }
        return choice;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        choice.refusal = Refusal::System;
        choice.errnum = errno;
    } else if (st.st_uid != account.euid) {
        choice.refusal = Refusal::OtherOwner;
        choice.otherOwner = st.st_uid;
    } else if ((st.st_mode & 07777) != 0700 && ::fchmod(fd, 0700) != 0) {
        choice.refusal = Refusal::System;
        choice.errnum = errno;
    } else {
        // Narrowed first: from now on no other account adds or swaps an entry, so what is checked stays.
        checkEntries(fd, choice.folder, account, &choice);
    }
    ::close(fd);
    return choice;
}

QString programRoot()
{
    char buf[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return QString();
    QDir dir = QFileInfo(QFile::decodeName(QByteArray(buf, int(n)))).absoluteDir();
    return dir.cdUp() ? dir.absolutePath() : QString();
}

void setCurrent(const Choice &choice)
{
    {
        std::lock_guard<std::mutex> lock(currentMutex);
        currentChoice = choice;
    }
    // The account's own folder is the one a start sweeps: its writers keep their temporary files from it.
    CFileWrite::setSweptFolder(choice.ownsRoot || !choice.usable() ? QString() : choice.folder);
}

Choice current()
{
    std::lock_guard<std::mutex> lock(currentMutex);
    return currentChoice;
}

QString settingsFolder(const QString &rootDir)
{
    const Choice choice = current();
    return choice.ownsRoot ? rootDir : choice.folder;
}

QString workFolder()
{
    const Choice choice = current();
    return choice.ownsRoot ? QDir::currentPath() : choice.folder;
}

bool ownerOnly()
{
    return !current().ownsRoot;
}

QString dialogStart(const QString &path)
{
    const Choice choice = current();
    if (choice.ownsRoot)
        return path;
    const QString home = choice.home.isEmpty() ? QDir::homePath() : choice.home;
    const QString name = QFileInfo(path).fileName();
    return name.isEmpty() ? home : home + QLatin1Char('/') + name;
}

QString describe(const Choice &choice, const QString &rootDir)
{
    if (choice.ownsRoot)
        return QStringLiteral("Client files in %1 (tamo.topo and log/ in %2)").arg(rootDir, QDir::currentPath());
    if (choice.usable()) {
        QString line = QStringLiteral("Client files in %1").arg(choice.folder);
        for (const SetAside &entry : choice.setAside)
            line += QStringLiteral("; %1 (uid %2, %3) moved aside to %4")
                        .arg(entry.path)
                        .arg(entry.owner)
                        .arg(kindForLog(entry), entry.movedTo);
        for (const QString &leftover : choice.leftovers)
            line += QStringLiteral("; leftover %1 of an interrupted write removed").arg(leftover);
        if (choice.leftoversLockError == EWOULDBLOCK)
            line += QStringLiteral("; leftovers of interrupted writes kept: another client of the account is writing");
        else if (choice.leftoversLockError != 0)
            line += QStringLiteral("; leftovers of interrupted writes kept: the folder cannot be locked (%1)")
                        .arg(qt_error_string(choice.leftoversLockError));
        return line;
    }
    QString why;
    switch (choice.refusal) {
    case Refusal::NoHome: why = QStringLiteral("no home folder"); break;
    case Refusal::Link: why = QStringLiteral("a symbolic link"); break;
    case Refusal::NotFolder: why = QStringLiteral("not a folder"); break;
    case Refusal::OtherOwner: why = QStringLiteral("belongs to uid %1").arg(choice.otherOwner); break;
    case Refusal::UpFromMissing:
        why = QStringLiteral("%1 does not exist and '..' follows it in %2").arg(choice.exposedFolder, choice.given);
        if (!choice.upLink.isEmpty())
            why += QStringLiteral(" through the link %1 to %2").arg(choice.upLink, choice.upLinkTarget);
        break;
    case Refusal::Stuck:
        why = QStringLiteral("%1 (uid %2, %3) cannot be moved aside: %4")
                  .arg(choice.stuck.path)
                  .arg(choice.stuck.owner)
                  .arg(kindForLog(choice.stuck),
                       choice.errnum ? qt_error_string(choice.errnum) : QStringLiteral("100 names for it are taken"));
        break;
    case Refusal::Exposed:
        switch (choice.exposure) {
        case Exposure::Writable:
            why = QStringLiteral("%1 may be written by other accounts (mode %2)")
                      .arg(choice.exposedFolder, modeText(choice.exposedMode));
            break;
        case Exposure::OtherLink:
            why = QStringLiteral("%1 is a link of uid %2").arg(choice.exposedFolder).arg(choice.otherOwner);
            break;
        case Exposure::TooManyLinks:
            why = QStringLiteral("%1: too many links").arg(choice.exposedFolder);
            break;
        default:
            why = QStringLiteral("%1 belongs to uid %2").arg(choice.exposedFolder).arg(choice.otherOwner);
            break;
        }
        break;
    default: why = qt_error_string(choice.errnum); break;
    }
    // A data home refused before the walk reached anything is named as it was given: the folder made
    // from its text names no place the client looked at.
    if (!choice.folderReached && !choice.given.isEmpty())
        return QStringLiteral("Client files under %1 cannot be kept (%2): nothing is saved")
            .arg(choice.given, why);
    return QStringLiteral("Client files in %1 cannot be kept (%2): nothing is saved")
        .arg(choice.folder.isEmpty() ? QStringLiteral("<no home>") : choice.folder, why);
}

} // namespace clientfiles
