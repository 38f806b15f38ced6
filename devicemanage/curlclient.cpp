// The libcurl easy-handle wrapper: one handle, one header list, the reply body and header lines.
#include "devicemanage/curlclient.h"

#include "core/filewrite.h"
#include "core/transferabort.h"

#include <QFile>

#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// A GET may be redirected by a switch's web server; never off plain http and never in a loop.
constexpr long kMaxRedirects = 5;

int abortCheck(void *flag, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto *abort = static_cast<const std::atomic<bool> *>(flag);
    return abort && abort->load() ? 1 : 0;
}
} // namespace

void CCurlClient::setThreadAbortFlag(const std::atomic<bool> *flag)
{
    transferabort::setThreadFlag(flag);
}

namespace {

std::atomic<long> g_testTimeLimitMs{0};

// The overall limit of a request: its own, or the one a test set.
void setTimeLimit(CURL *handle, long seconds)
{
    const long testMs = g_testTimeLimitMs.load();
    if (testMs > 0)
        curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, testMs);
    else
        curl_easy_setopt(handle, CURLOPT_TIMEOUT, seconds);
}

} // namespace

void CCurlClient::setTimeLimitForTests(long ms)
{
    g_testTimeLimitMs.store(ms > 0 ? ms : 0);
}

CCurlClient::CCurlClient()
{
    handle = curl_easy_init();
    if (handle) {
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &CCurlClient::writeBodyCallback);
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &CCurlClient::writeHeaderCallback);
        curl_easy_setopt(handle, CURLOPT_HEADERDATA, this);
        // Time-outs are used from worker threads: signals would hit an arbitrary thread.
        curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
        abortingFlag = transferabort::threadFlag();
        restoreAbortCheck();
    }
}

void CCurlClient::restoreAbortCheck()
{
    if (!handle)
        return;
    if (abortingFlag) {
        curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &abortCheck);
        curl_easy_setopt(handle, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool> *>(abortingFlag));
    } else {
        curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 1L);
    }
}

CCurlClient::~CCurlClient()
{
    if (headers) {
        curl_slist_free_all(headers);
        headers = nullptr;
    }
    if (handle)
        curl_easy_cleanup(handle);
}

bool CCurlClient::addHeader(const char *name, const char *value)
{
    if (!name || !value || !*name || !*value)
        return false;
    const std::string line = std::string(name) + ": " + value;
    curl_slist *grown = curl_slist_append(headers, line.c_str());
    if (!grown) {
        lastCode = CURLE_OUT_OF_MEMORY;
        return false;
    }
    headers = grown;
    lastCode = handle ? curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers) : CURLE_FAILED_INIT;
    return lastCode == CURLE_OK;
}

bool CCurlClient::perform(int32_t kind)
{
    requestKind = kind;
    body.clear();
    headerText.clear();
    httpStatus = 0;
    lastCode = handle ? curl_easy_perform(handle) : CURLE_FAILED_INIT;
    if (handle && curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &httpStatus) != CURLE_OK)
        httpStatus = 0;
    return lastCode == CURLE_OK;
}

bool CCurlClient::httpPost(const char *url, const char *postFields)
{
    if (!postFields || !url)
        return false;
    if (handle) {
        curl_easy_setopt(handle, CURLOPT_POST, 1L);
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, postFields);
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE, -1L);
        curl_easy_setopt(handle, CURLOPT_URL, url);
        setTimeLimit(handle, 10L);
        curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, 5L);
    }
    const bool ok = perform(KIND_POST);
    if (!ok)
        std::printf("HTTP ERROR: %d\n", lastCode);
    return ok;
}

bool CCurlClient::httpGet(const char *url)
{
    if (!url)
        return false;
    if (handle) {
        curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
        curl_easy_setopt(handle, CURLOPT_URL, url);
        curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(handle, CURLOPT_MAXREDIRS, kMaxRedirects);
        curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http");
        curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 0L);
        curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 0L);
        setTimeLimit(handle, 60L);
        curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, 5L);
    }
    return perform(KIND_GET);
}

namespace {

// The file an upload sends, opened by us so that a client running as root opens it as the user the path
// gives (curl would open it by name on its own, as root, while the transfer runs).
size_t readUploadFile(char *buffer, size_t size, size_t count, void *file)
{
    auto *in = static_cast<FILE *>(file);
    const size_t n = std::fread(buffer, 1, size * count, in);
    return n == 0 && std::ferror(in) ? CURL_READFUNC_ABORT : n;
}

int seekUploadFile(void *file, curl_off_t offset, int origin)
{
    return ::fseeko(static_cast<FILE *>(file), off_t(offset), origin) == 0 ? CURL_SEEKFUNC_OK
                                                                          : CURL_SEEKFUNC_CANTSEEK;
}

void closeUploadFile(void *file)
{
    std::fclose(static_cast<FILE *>(file));
}

// A regular file opened for reading as the user its path gives, and its size; null when it cannot be.
FILE *openUploadFile(const char *path, curl_off_t *size)
{
    // A pipe swapped in for the chosen file is not opened: it would hold the transfer for ever.
    const int fd = CFileWrite::openRead(QFile::decodeName(path));
    if (fd < 0)
        return nullptr;
    struct stat st {};
    FILE *file = ::fstat(fd, &st) == 0 ? ::fdopen(fd, "rb") : nullptr;
    if (!file) {
        ::close(fd);
        return nullptr;
    }
    *size = curl_off_t(st.st_size);
    return file;
}

} // namespace

bool CCurlClient::uploadFile(const char *url, const char *localFile)
{
    if (!url)
        return false;
    curl_off_t size = 0;
    FILE *file = localFile ? openUploadFile(localFile, &size) : nullptr;
    if (localFile && !file) {
        lastCode = CURLE_READ_ERROR;
        body.clear();
        std::printf("upload failed, errorcode = %d, res = %d, resmessage = %s, file read error\n", 0, lastCode,
                    body.c_str());
        return false;
    }
    curl_mime *form = nullptr;
    if (handle) {
        curl_easy_setopt(handle, CURLOPT_URL, url);
        curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 60L);
        curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, 30L);
        form = curl_mime_init(handle);
        curl_mimepart *part = curl_mime_addpart(form);
        curl_mime_name(part, "file");
        if (file) {
            // The part owns the file from here and closes it when the form goes.
            curl_mime_data_cb(part, size, &readUploadFile, &seekUploadFile, &closeUploadFile, file);
            file = nullptr;
            // The switch is told the file's name only: the operator's folders are none of its business.
            const char *slash = std::strrchr(localFile, '/');
            curl_mime_filename(part, slash ? slash + 1 : localFile);
        }
        curl_easy_setopt(handle, CURLOPT_MIMEPOST, form);
    }
    if (file)
        std::fclose(file);
    const bool done = perform(KIND_UPLOAD);
    if (handle)
        curl_easy_setopt(handle, CURLOPT_MIMEPOST, static_cast<curl_mime *>(nullptr));
    curl_mime_free(form);
    if (done)
        return true;
    if (lastCode == CURLE_GOT_NOTHING) {
        std::printf("upload complete, errorcode = %d, res = %d, resmessage:[%s]\n", 0, lastCode, body.c_str());
        return true;
    }
    if (lastCode == CURLE_READ_ERROR) {
        std::printf("upload failed, errorcode = %d, res = %d, resmessage = %s, file read error\n", 0, lastCode,
                    body.c_str());
        return false;
    }
    std::printf("\xef\xbc\x9f\xef\xbc\x9f\xef\xbc\x9f\xef\xbc\x9fupload failed, errorcode = %d, res = %d, resmessage = %s\n",
                0, lastCode, body.c_str());
    return false;
}

size_t CCurlClient::writeBodyCallback(char *data, size_t size, size_t count, void *client)
{
    auto *self = static_cast<CCurlClient *>(client);
    const int32_t kind = self->requestKind;
    if (kind != KIND_UPLOAD && kind != KIND_POST && kind != KIND_GET)
        return 0;
    self->body.append(data, size * count);
    return size * count;
}

size_t CCurlClient::writeHeaderCallback(char *data, size_t size, size_t count, void *client)
{
    auto *self = static_cast<CCurlClient *>(client);
    self->headerText.append(data, size * count);
    return size * count;
}
