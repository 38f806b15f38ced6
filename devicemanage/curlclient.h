// The libcurl easy-handle wrapper behind every HTTP request of the REST client and the update check.
#pragma once

#include <atomic>

#include <curl/curl.h>

#include <cstddef>
#include <cstdint>
#include <string>

class CCurlClient
{
public:
    // Request kinds kept in requestKind; the body callback only accepts data while one is in progress.
    enum { KIND_NONE = 0, KIND_UPLOAD = 2, KIND_POST = 3, KIND_GET = 4 };

    CCurlClient();
    ~CCurlClient();

    // A thread that must be able to give up its transfers at once (the device manager's passes and
    // the windows' pool tasks at shutdown) names a flag here; while it is set, every transfer of the
    // clients this thread makes afterwards ends with an error within about a second. nullptr: none
    // (the default).
    static void setThreadAbortFlag(const std::atomic<bool> *flag);
    // Tests: every POST and GET made afterwards gives up after `ms` instead of its own limit (10 s,
    // 60 s), so a switch that never answers fails a read without a minute's wait; 0 restores the limits.
    static void setTimeLimitForTests(long ms);
    CCurlClient(const CCurlClient &) = delete;
    CCurlClient &operator=(const CCurlClient &) = delete;

    // Appends "name: value" to the header list and installs it; false when either is null or empty.
    bool addHeader(const char *name, const char *value);
    // POST of postFields (its length taken from the terminating zero); 10 s, connect 5 s.
    bool httpPost(const char *url, const char *postFields);
    // GET following http redirects; 60 s, connect 5 s.
    bool httpGet(const char *url);
    // Multipart upload of localFile as the form part "file", named by its base name; a connection closed
    // without a reply counts as success.
    bool uploadFile(const char *url, const char *localFile);

    // The flag this client's transfers give up on (its creating thread's), or null.
    const std::atomic<bool> *abortFlag() const { return abortingFlag; }
    // True once that flag is set: a caller's own progress callback ends its transfer then.
    bool abortRequested() const { return abortingFlag && abortingFlag->load(); }
    // After a transfer with a progress callback of the caller's: the handle's own check again.
    void restoreAbortCheck();

    static size_t writeBodyCallback(char *data, size_t size, size_t count, void *client);
    static size_t writeHeaderCallback(char *data, size_t size, size_t count, void *client);

    // Callers read these after a request and may set options on handle before one.
    CURL *handle = nullptr;
    int32_t lastCode = 0;
    // The reply's HTTP status (CURLINFO_RESPONSE_CODE), 0 when no reply came.
    long httpStatus = 0;
    int32_t requestKind = KIND_NONE;
    curl_slist *headers = nullptr;
    std::string body;
    std::string headerText;

private:
    bool perform(int32_t kind);

    const std::atomic<bool> *abortingFlag = nullptr;
};
