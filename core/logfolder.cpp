// The log's files: names, rotation, the folder's cap, and opens from the folder's descriptor.
#include "core/logfolder.h"

#include "core/logger_iface.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A line for the report callback, with the call-site prefix every log line has.
#define LOGFOLDER_LINE(text) \
    (zarnlog::linePrefix(__FILE__, __LINE__, zarnlog::functionName(__PRETTY_FUNCTION__)) + (text))

// Room kept free under the cap: the file being written grows to 10 MiB, and one record may pass it.
constexpr uint64_t kFinishedBudget = LogFolder::kFolderLimit - LogFolder::kRotationSize - 1024 * 1024;
// Names tried for one open before the records are given up for a while.
constexpr int kMaxNamesPerOpen = 64;
constexpr std::chrono::seconds kRetryPause{5};

std::atomic<int64_t (*)()> gClock{nullptr};

int64_t nowSeconds()
{
    if (int64_t (*fn)() = gClock.load(std::memory_order_acquire))
        return fn();
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string systemText(int error)
{
    return std::strerror(error);
}

// "YYYYMMDD" of the local day at `now`, and the first second of the next local day.
std::string localDay(int64_t now, int64_t *nextMidnight)
{
    const time_t t = time_t(now);
    struct tm local {};
    ::localtime_r(&t, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y%m%d", &local);
    struct tm next = local;
    next.tm_hour = 0;
    next.tm_min = 0;
    next.tm_sec = 0;
    next.tm_mday += 1;
    next.tm_isdst = -1;
    const time_t midnight = ::mktime(&next);
    *nextMidnight = midnight > t ? int64_t(midnight) : now + 1;
    return text;
}

// "20260101_12.log" → day "20260101", counter 12; false for any other name.
bool parseName(const char *name, std::string *day, uint64_t *counter)
{
    const size_t length = std::strlen(name);
    if (length < 14 || name[8] != '_' || std::strcmp(name + length - 4, ".log") != 0)
        return false;
    for (int i = 0; i < 8; ++i)
        if (name[i] < '0' || name[i] > '9')
            return false;
    const size_t digits = length - 4 - 9;
    if (digits == 0 || digits > 18)
        return false;
    uint64_t value = 0;
    for (size_t i = 9; i < length - 4; ++i) {
        if (name[i] < '0' || name[i] > '9')
            return false;
        value = value * 10 + uint64_t(name[i] - '0');
    }
    day->assign(name, 8);
    *counter = value;
    return true;
}

// mkdir -p of every folder above the log folder; what cannot be made shows when the parent is opened.
void makeParents(const std::string &parent)
{
    std::string prefix;
    size_t pos = 0;
    while (pos < parent.size()) {
        const size_t slash = parent.find('/', pos + 1);
        prefix = parent.substr(0, slash);
        pos = slash == std::string::npos ? parent.size() : slash;
        if (!prefix.empty() && prefix != "/")
            ::mkdir(prefix.c_str(), 0777);
    }
}

} // namespace

struct LogFolder::Entry {
    std::string name;
    std::string day;
    uint64_t counter = 0;
    uint64_t size = 0;
    bool regular = false;
};

LogFolder::LogFolder(const std::string &path, std::function<std::string(const std::string &)> asRecord)
    : m_path(path), m_asRecord(std::move(asRecord))
{
}

void LogFolder::setClock(int64_t (*fn)())
{
    gClock.store(fn, std::memory_order_release);
}

LogFolder::~LogFolder()
{
    closeFile();
    if (m_folderFd >= 0)
        ::close(m_folderFd);
}

bool LogFolder::openFolder(std::string *error)
{
    if (m_folderFd >= 0)
        return true;
    std::string path = m_path;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    const size_t slash = path.rfind('/');
    const std::string parent = slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);

    // Decided once, on the path as it stands before anything is made: the descriptor opened under it
    // is what every later open works from.
    m_identity = fsidentity::forPath(path);
    int failure = 0;
    const char *step = "";
    {
        const fsidentity::ScopedIdentity as(m_identity);
        if (!as.ok()) {
            *error = as.error().toStdString();
            return false;
        }
        makeParents(parent);
        const int parentFd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (parentFd < 0) {
            failure = errno;
            step = "cannot open the folder above it";
        } else {
            if (::mkdirat(parentFd, name.c_str(), m_ownerOnly ? 0700 : 0777) != 0 && errno != EEXIST) {
                failure = errno;
                step = "cannot be created";
            } else {
                // A link at the folder's name is never the folder: it could lead anywhere.
                m_folderFd = ::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (m_folderFd < 0) {
                    failure = errno;
                    step = "cannot be opened";
                }
            }
            ::close(parentFd);
        }
    }
    if (m_folderFd >= 0)
        return true;
    if (failure == ELOOP) {
        *error = "log folder " + path + " is a symbolic link, which is not followed";
    } else {
        struct stat st {};
        if (failure == ENOTDIR && ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            *error = "log folder " + path + " is a symbolic link, which is not followed";
        else
            *error = "log folder " + path + " " + step + ": " + systemText(failure);
    }
    return false;
}

void LogFolder::write(const std::string &record)
{
    if (m_folderFd < 0)
        return;
    const int64_t now = nowSeconds();
    if (m_fd >= 0 && now >= m_nextMidnight)
        closeFile();
    if (m_fd < 0) {
        if (std::chrono::steady_clock::now() < m_retryAfter)
            return;
        if (!openFile(now, 0))
            return;
    }
    const bool addLineEnd = record.empty() || record.back() != '\n';
    const uint64_t length = record.size() + (addLineEnd ? 1 : 0);
    // A file ends before it would reach 10 MiB; a file that is still empty takes any record.
    for (int i = 0; m_fd >= 0 && m_written > 0 && m_written + length >= kRotationSize; ++i) {
        if (i == kMaxNamesPerOpen || !openFile(now, m_counter + 1))
            return;
    }

    // What was passed over on the way to this file is told in it first.
    while (!m_pending.empty() && m_asRecord) {
        if (!writeAll(m_asRecord(m_pending.front())))
            return;
        m_pending.erase(m_pending.begin());
    }
    if (writeAll(addLineEnd ? record + '\n' : record))
        m_lastReport.clear();
}

bool LogFolder::writeAll(const std::string &data)
{
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(m_fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int failure = n < 0 ? errno : ENOSPC;
            m_written += done;
            reportOnce(LOGFOLDER_LINE("cannot write log file " + m_path + "/" + m_name + ": " + systemText(failure)));
            failing(failure);
            return false;
        }
        done += size_t(n);
    }
    m_written += done;
    if (m_failure != 0)
        failing(0);
    return true;
}

void LogFolder::failing(int error)
{
    if (error == m_failure || (error != 0 && m_failure != 0))
        return;
    m_failure = error;
    if (m_watcher)
        m_watcher(error);
}

bool LogFolder::openFile(int64_t now, uint64_t minCounter)
{
    closeFile();
    int64_t nextMidnight = 0;
    const std::string day = localDay(now, &nextMidnight);
    if (day != m_day)
        minCounter = 0;

    const fsidentity::ScopedIdentity as(m_identity);
    if (!as.ok()) {
        m_retryAfter = std::chrono::steady_clock::now() + kRetryPause;
        reportOnce(LOGFOLDER_LINE("cannot open a log file in " + m_path + ": " + as.error().toStdString()));
        return false;
    }

    std::vector<Entry> entries;
    const int listFd = ::openat(m_folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (DIR *dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr) {
        while (const struct dirent *item = ::readdir(dir)) {
            Entry entry;
            if (!parseName(item->d_name, &entry.day, &entry.counter))
                continue;
            entry.name = item->d_name;
            struct stat st {};
            if (::fstatat(m_folderFd, item->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
                entry.regular = S_ISREG(st.st_mode);
                entry.size = uint64_t(st.st_size);
            }
            entries.push_back(entry);
        }
        ::closedir(dir);
    } else if (listFd >= 0) {
        ::close(listFd);
    }

    // The day's file with the highest number is continued, so a restart appends where the last run ended.
    uint64_t counter = minCounter;
    for (const Entry &entry : entries)
        if (entry.day == day && entry.counter > counter)
            counter = entry.counter;

    for (int tried = 0; tried < kMaxNamesPerOpen; ++tried, ++counter) {
        const std::string name = day + "_" + std::to_string(counter) + ".log";
        const bool existed = std::any_of(entries.begin(), entries.end(), [&](const Entry &e) { return e.name == name; });
        // Non-blocking: a FIFO at the name must not hold the log's thread; it is refused below.
        const int fd = ::openat(m_folderFd, name.c_str(),
                                O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                                m_ownerOnly ? 0600 : 0666);
        if (fd < 0) {
            const int failure = errno;
            if (!existed) {
                // Nothing could be made in the folder: another name would fare no better.
                m_retryAfter = std::chrono::steady_clock::now() + kRetryPause;
                reportOnce(LOGFOLDER_LINE("cannot create log file " + m_path + "/" + name + ": " + systemText(failure)));
                failing(failure);
                return false;
            }
            reportOnce(LOGFOLDER_LINE("log file " + m_path + "/" + name + " is passed over, it cannot be opened: "
                                      + (failure == ELOOP ? std::string("a symbolic link") : systemText(failure))));
            continue;
        }
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) {
            ::close(fd);
            reportOnce(LOGFOLDER_LINE("log file " + m_path + "/" + name
                                      + " is passed over: not a plain file with one name"));
            continue;
        }
        // Another account's file, even one it lets us write, is its own to read and change: our records
        // do not go there.
        if (st.st_uid != as.identity().uid) {
            ::close(fd);
            reportOnce(LOGFOLDER_LINE("log file " + m_path + "/" + name + " is passed over: it belongs to uid "
                                      + std::to_string(st.st_uid)));
            continue;
        }
        if (uint64_t(st.st_size) >= kRotationSize) {
            ::close(fd);
            continue;
        }
        m_fd = fd;
        m_name = name;
        m_day = day;
        m_counter = counter;
        m_written = uint64_t(st.st_size);
        m_nextMidnight = nextMidnight;
        capFolder(entries);
        return true;
    }
    m_retryAfter = std::chrono::steady_clock::now() + kRetryPause;
    reportOnce(LOGFOLDER_LINE("no usable log file name in " + m_path + " for " + day));
    return false;
}

// Runs under the folder's identity, inside openFile. Only plain files with a log file's name count; the
// one being written is never removed.
void LogFolder::capFolder(const std::vector<Entry> &entries)
{
    std::vector<const Entry *> finished;
    uint64_t total = 0;
    for (const Entry &entry : entries) {
        if (!entry.regular || entry.name == m_name)
            continue;
        finished.push_back(&entry);
        total += entry.size;
    }
    if (total <= kFinishedBudget)
        return;
    std::sort(finished.begin(), finished.end(), [](const Entry *a, const Entry *b) {
        return a->day != b->day ? a->day < b->day : a->counter < b->counter;
    });
    for (const Entry *entry : finished) {
        if (total <= kFinishedBudget)
            break;
        // By name inside the open folder: a name swapped meanwhile loses only that name.
        if (::unlinkat(m_folderFd, entry->name.c_str(), 0) != 0 && errno != ENOENT) {
            reportOnce(LOGFOLDER_LINE("cannot remove old log file " + m_path + "/" + entry->name + ": "
                                      + systemText(errno)));
            continue;
        }
        total -= entry->size;
    }
}

void LogFolder::closeFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_name.clear();
}

void LogFolder::reportOnce(const std::string &line)
{
    // The same failure record after record would fill the log with itself.
    const std::string::size_type text = line.find("] ");
    const std::string key = text == std::string::npos ? line : line.substr(text);
    if (key == m_lastReport)
        return;
    m_lastReport = key;
    std::fprintf(stderr, "log: %s\n", line.c_str());
    std::fflush(stderr);
    // Kept for the log only while few: a folder that takes nothing has said so on standard error.
    if (m_pending.size() < 16)
        m_pending.push_back(line);
}
