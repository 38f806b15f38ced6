// File transfer with a switch: firmware and configuration uploads, and the exports that name the log
// archive and configuration file a switch has prepared for download.
#pragma once

#include "core/records.h"
#include "core/resultcode.h"

#include <atomic>
#include <cstdint>
#include <string>

// How far an upload has gone, for a display on another thread: the request's bytes sent so far and its
// whole size (-1 until the transfer has started). A re-sent upload starts again from 0.
struct UPLOAD_PROGRESS_S {
    std::atomic<int64_t> sent{0};
    std::atomic<int64_t> total{-1};
};

// The local file goes up as the multipart form part "file", named by its base name. 0, or the switch's
// code (RC_PARAM for an unreadable reply), RC_NETWORK for a failed transfer. An upgrade whose whole file was
// sent and whose connection then closed without a reply is 0: the switch may be restarting.
int upgradeSwitch(const std::string &ip, SW_AUTH_INFO_S &auth, std::string localFile);
// The same, reporting into *progress (which must outlive the call) while the file goes up.
int upgradeSwitch(const std::string &ip, SW_AUTH_INFO_S &auth, std::string localFile, UPLOAD_PROGRESS_S *progress);
int importSwitchConfig(const std::string &ip, SW_AUTH_INFO_S &auth, std::string localFile);

// The switch prepares the file and names its path on its web server; that path goes into *remotePath
// only when it is usable (isSafeRemotePath), else the result is RC_PARAM.
int exportSwitchLog(const std::string &ip, SW_AUTH_INFO_S &auth, std::string *remotePath);
int exportSwitchConfig(const std::string &ip, SW_AUTH_INFO_S &auth, std::string *remotePath);

// A path that may follow "http://" + ip: it starts with "/" and holds no control character, blank or
// "@" (which could move the request to another host or smuggle a header).
bool isSafeRemotePath(const std::string &path);
