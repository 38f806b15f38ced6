// The batch downloader: plain HTTP downloads from a switch's web server into local files, on a worker
// thread, with a resume after a broken transfer.
#pragma once

#include "core/resultcode.h"

#include <curl/curl.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

struct DOWNLOAD_TASK_S {
    std::string url;
    std::string localPath;
};

// Shared by the front end that made it and the one worker it starts; the worker's store of state 1 is
// its last access. The time limits default to what the front ends use.
struct DOWNLOAD_TASK_LIST_S {
    std::atomic<int32_t> state{-1};        // -1 idle or between tasks, 0 transfer running, 1 worker done
    std::atomic<int64_t> localSize{0};     // resume offset of the current attempt
    int32_t timeout = 0;                   // overall limit of each transfer in seconds, 0 for none
    int32_t connectTimeout = 10;           // seconds
    int32_t lowSpeedTime = 30;             // seconds below lowSpeedLimit bytes/s end a transfer
    int32_t lowSpeedLimit = 1;
    std::vector<DOWNLOAD_TASK_S> tasks;
    std::mutex currentMutex;
    std::string currentPath;               // under currentMutex
    std::atomic<int64_t> currentSize{0};
    std::atomic<double> totalSize{-1.0};   // size of the remote file when the reply stated it
    std::atomic<double> downloaded{0.0};   // bytes received by the current attempt
    std::atomic<int32_t> result{0};        // 0, or the code of the first task that failed
    // The abort flag of the thread that started the worker (the worker's own thread has none): while
    // it is set every transfer ends at its next progress call.
    const std::atomic<bool> *abortFlag = nullptr;
};

// Download "http://" + ip + remotePath into localFile, which is made afresh (a stale file or link of that
// name is removed, never followed or resumed; one descriptor serves every retry). On failure no file is
// left at localFile. 0, RC_CLIENT, RC_PARAM, RC_NETWORK
// or RC_FILE. The log variant prints less than the configuration variant, which shows a progress line.
int downloadSwitchLogFile(const std::string &ip, std::string remotePath, std::string localFile);
int downloadSwitchConfigFile(const std::string &ip, std::string remotePath, std::string localFile);

void addDownloadEntry(DOWNLOAD_TASK_LIST_S *list, const DOWNLOAD_TASK_S *task);
// The worker: every task in order, each tried a bounded number of times, then state 1.
void downloadAllByCurl(DOWNLOAD_TASK_LIST_S *list);

size_t writeFileCallback(char *data, size_t size, size_t count, void *file);
// Progress of a transfer of the DOWNLOAD_TASK_LIST_S that taskList points to: stores dlnow in its
// downloaded and the remote file's size (resume offset included) in its totalSize; not 0 (the transfer
// ends) once its abortFlag is set.
int downloadProgressCallback(void *taskList, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal,
                             curl_off_t ulnow);
