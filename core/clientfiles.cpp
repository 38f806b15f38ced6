// Where the client keeps its own files: chosen once per process, before the log opens.
#include "core/clientfiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace clientfiles {

namespace {

std::mutex currentMutex;
Choice currentChoice;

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

} // namespace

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
        return qt_error_string(errnum);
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
    if (const struct passwd *pw = ::getpwuid(account.euid); pw && pw->pw_dir)
        account.passwordHome = QFile::decodeName(pw->pw_dir);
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
    if (account.xdgDataHomeSet && absolute(account.xdgDataHome))
        base = account.xdgDataHome;
    else if (absolute(account.home))
        base = account.home + QStringLiteral("/.local/share");
    else if (absolute(account.passwordHome))
        base = account.passwordHome + QStringLiteral("/.local/share");
    if (base.isEmpty()) {
        choice.refusal = Refusal::NoHome;
        return choice;
    }
    choice.folder = QDir::cleanPath(base + QStringLiteral("/zarn"));
    const QByteArray folder = QFile::encodeName(choice.folder);
    int error = 0;
    if (!makeFolders(folder, &error)) {
        choice.refusal = Refusal::System;
        choice.errnum = error;
        return choice;
    }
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
    std::lock_guard<std::mutex> lock(currentMutex);
    currentChoice = choice;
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
    if (choice.usable())
        return QStringLiteral("Client files in %1").arg(choice.folder);
    QString why;
    switch (choice.refusal) {
    case Refusal::NoHome: why = QStringLiteral("no home folder"); break;
    case Refusal::Link: why = QStringLiteral("a symbolic link"); break;
    case Refusal::NotFolder: why = QStringLiteral("not a folder"); break;
    case Refusal::OtherOwner: why = QStringLiteral("belongs to uid %1").arg(choice.otherOwner); break;
    default: why = qt_error_string(choice.errnum); break;
    }
    return QStringLiteral("Client files in %1 cannot be kept (%2): nothing is saved")
        .arg(choice.folder.isEmpty() ? QStringLiteral("<no home>") : choice.folder, why);
}

} // namespace clientfiles
