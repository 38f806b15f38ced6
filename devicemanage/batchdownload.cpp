// The batch downloader's worker and its two front ends.
#include "devicemanage/batchdownload.h"

#include "devicemanage/filetransfer.h"

#include "core/filewrite.h"
#include "core/logger_iface.h"
#include "core/transferabort.h"

#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using zarnlog::printLine;

namespace {

// Attempts at one task: a broken transfer resumes where the file ends.
constexpr int kAttempts = 3;
constexpr long kMaxRedirects = 5;

struct Transfer {
    FILE *file = nullptr;
    bool failed = false;     // a write to the local file failed
};

size_t writeTransfer(char *data, size_t size, size_t count, void *userp)
{
    auto *t = static_cast<Transfer *>(userp);
    const size_t written = writeFileCallback(data, size, count, t->file);
    if (written != size * count)
        t->failed = true;
    return written;
}

// One attempt from offset on, into file, the one stream of this task; the file already holds offset bytes
// of this download. Returns 0, RC_NETWORK for a network or HTTP failure, RC_FILE for a file failure, or -1
// when the server refused to resume.
int attempt(CURL *curl, DOWNLOAD_TASK_LIST_S *list, const DOWNLOAD_TASK_S &task, FILE *file, int64_t offset)
{
    Transfer t;
    t.file = file;
    // What a broken attempt left past offset goes; the name is never opened again.
    std::clearerr(file);
    if (::ftruncate(::fileno(file), offset) != 0 || ::fseeko(file, off_t(offset), SEEK_SET) != 0)
        return RC_FILE;
    list->downloaded = 0.0;
    curl_easy_reset(curl);
    curl_easy_setopt(curl, CURLOPT_URL, task.url.c_str());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, long(list->timeout));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, long(list->connectTimeout));
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, long(list->lowSpeedLimit));
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, long(list->lowSpeedTime));
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http");
    // An error page is not the file: the transfer fails before any of it is written.
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_RESUME_FROM_LARGE, curl_off_t(offset));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &writeTransfer);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &downloadProgressCallback);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, list);
    list->state = 0;
    const CURLcode rc = curl_easy_perform(curl);
    curl_off_t length = -1;
    if (curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0)
        list->totalSize = double(offset + length);
    const bool flushed = std::fflush(file) == 0;
    if (t.failed || (rc == CURLE_OK && !flushed))
        return RC_FILE;
    if (rc == CURLE_RANGE_ERROR)
        return -1;
    if (rc != CURLE_OK) {
        ZLOG_WARN("download of " << task.url << " failed: " << curl_easy_strerror(rc));
        return RC_NETWORK;
    }
    return RC_OK;
}

int64_t fileSize(FILE *file)
{
    struct stat st {};
    if (::fstat(::fileno(file), &st) != 0)
        return 0;
    return st.st_size;
}

// The task's file, made afresh: a stale one (or a link planted at its name) is removed, never followed or
// resumed, and one stream serves every attempt. Null when it cannot be made.
FILE *createTaskFile(const std::string &path)
{
    const int fd = CFileWrite::createFresh(QString::fromStdString(path));
    if (fd < 0) {
        ZLOG_ERROR("download file " << path << " cannot be created: " << std::strerror(errno));
        return nullptr;
    }
    FILE *file = ::fdopen(fd, "wb");
    if (!file) {
        CFileWrite::removeFresh(fd, QString::fromStdString(path));
        ::close(fd);
        return nullptr;
    }
    // Unbuffered: a write that failed leaves nothing queued for the next attempt to trip over.
    std::setvbuf(file, nullptr, _IONBF, 0);
    return file;
}

int downloadOne(const std::string &ip, const std::string &remotePath, const std::string &localFile, bool verbose)
{
    if (!isSafeRemotePath(remotePath) || localFile.empty())
        return RC_PARAM;
    DOWNLOAD_TASK_LIST_S list;
    if (verbose)
        printLine("==== 1 ");
    const DOWNLOAD_TASK_S task{"http://" + ip + remotePath, localFile};
    addDownloadEntry(&list, &task);
    list.abortFlag = transferabort::threadFlag();
    if (verbose)
        printLine("==== 2 add ");
    std::thread worker;
    try {
        worker = std::thread(downloadAllByCurl, &list);
    } catch (const std::system_error &e) {
        ZLOG_ERROR("download worker could not be started: " << e.what());
        return RC_CLIENT;
    }
    if (verbose)
        printLine("==== 3 start");
    auto last = std::chrono::steady_clock::now();
    double lastDownloaded = 0.0;
    for (;;) {
        printLine(verbose ? "==== 4 while" : "==== 4 while ");
        const int32_t state = list.state;
        if (state == 1)
            break;
        if (verbose && state == 0) {
            std::string path;
            {
                std::lock_guard<std::mutex> lock(list.currentMutex);
                path = list.currentPath;
            }
            const double total = list.totalSize;
            const double now = list.downloaded;
            const auto t = std::chrono::steady_clock::now();
            const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(t - last).count();
            const double ms = std::max(1.0, double(elapsed));
            const double share = total > 0 ? (double(list.currentSize) + now) / total * 100.0 : 0.0;
            std::printf("正在下载:%s,下载进度:%6.2lf%%,下载速度:%9.2lfKB/s\r", path.c_str(), share,
                        (now - lastDownloaded) / ms);
            std::fflush(stdout);
            last = t;
            lastDownloaded = now;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    worker.join();
    const int result = list.result;
    if (result == RC_OK)
        printLine(localFile + (verbose ? "download complete" : " download complete"));
    return result;
}

} // namespace

void addDownloadEntry(DOWNLOAD_TASK_LIST_S *list, const DOWNLOAD_TASK_S *task)
{
    if (!list || !task)
        return;
    list->tasks.push_back(*task);
}

void downloadAllByCurl(DOWNLOAD_TASK_LIST_S *list)
{
    CURL *curl = curl_easy_init();
    for (const DOWNLOAD_TASK_S &task : list->tasks) {
        {
            std::lock_guard<std::mutex> lock(list->currentMutex);
            list->currentPath = task.localPath;
        }
        list->totalSize = -1.0;
        // Every download starts afresh: a file left by an earlier run may belong to another file.
        FILE *file = curl ? createTaskFile(task.localPath) : nullptr;
        int result = !curl ? RC_CLIENT : file ? RC_NETWORK : RC_FILE;
        int64_t offset = 0;
        for (int i = 0; file && i < kAttempts; ++i) {
            list->localSize = offset;
            list->currentSize = offset;
            result = attempt(curl, list, task, file, offset);
            if (result == RC_OK)
                break;
            if (result == -1) {
                // The server would not resume: the whole file again.
                offset = 0;
                result = RC_NETWORK;
                continue;
            }
            offset = result == RC_NETWORK ? fileSize(file) : 0;
        }
        if (file) {
            // Never leave a part that could pass for the file.
            if (result != RC_OK)
                CFileWrite::removeFresh(::fileno(file), QString::fromStdString(task.localPath));
            std::fclose(file);
        }
        if (result != RC_OK) {
            int32_t none = 0;
            list->result.compare_exchange_strong(none, result);
        }
        list->state = -1;
    }
    if (curl)
        curl_easy_cleanup(curl);
    list->state = 1;
}

size_t writeFileCallback(char *data, size_t size, size_t count, void *file)
{
    return std::fwrite(data, size, count, static_cast<FILE *>(file));
}

int downloadProgressCallback(void *taskList, curl_off_t dltotal, curl_off_t dlnow, curl_off_t, curl_off_t)
{
    // The size is known as soon as the reply's headers are in, not only when the transfer has ended:
    // the progress line needs it while the file comes in.
    auto *list = static_cast<DOWNLOAD_TASK_LIST_S *>(taskList);
    if (dltotal != 0) {
        list->totalSize = double(list->currentSize.load() + dltotal);
        list->downloaded = double(dlnow);
    }
    return transferabort::isSet(list->abortFlag) ? 1 : 0;
}

int downloadSwitchLogFile(const std::string &ip, std::string remotePath, std::string localFile)
{
    return downloadOne(ip, remotePath, localFile, false);
}

int downloadSwitchConfigFile(const std::string &ip, std::string remotePath, std::string localFile)
{
    return downloadOne(ip, remotePath, localFile, true);
}
