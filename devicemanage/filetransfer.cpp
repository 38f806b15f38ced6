// Firmware and configuration uploads with their own re-send after a challenge, and the two exports.
#include "devicemanage/filetransfer.h"

#include "devicemanage/curlclient.h"
#include "devicemanage/deviceconfig.h"
#include "devicemanage/digestauth.h"
#include "devicemanage/restrequest.h"

#include "core/logger_iface.h"

#include <exception>
#include <utility>

using zarnlog::printLine;

namespace {

const char kUpgradePath[] = "/KELVOAPI/V1.0/System/Upgrade";
const char kConfigImportPath[] = "/KELVOAPI/V1.0/System/ConfigImport";

enum class Sent { NotSent, Failed, Replied, ClosedAfterSending };

// The upload's figures, and the client whose abort flag (shutdown) ends it as the handle's own check would.
struct UploadWatch {
    UPLOAD_PROGRESS_S *progress;
    const CCurlClient *client;
};

int uploadProgressCallback(void *watch, curl_off_t, curl_off_t, curl_off_t ultotal, curl_off_t ulnow)
{
    auto *w = static_cast<UploadWatch *>(watch);
    if (ultotal > 0)
        w->progress->total = int64_t(ultotal);
    w->progress->sent = int64_t(ulnow);
    return w->client->abortRequested() ? 1 : 0;
}

// One multipart upload on client with the one header "Authorization". A transfer that ended without a
// reply after the whole request went out is told apart from one that broke off.
Sent upload(CCurlClient &client, const std::string &url, const SW_AUTH_INFO_S &auth, const std::string &path,
            const std::string &localFile, UPLOAD_PROGRESS_S *progress)
{
    if (client.headers) {
        curl_slist_free_all(client.headers);
        client.headers = nullptr;
    }
    client.addHeader("Authorization", buildDigestAuthorization(auth, "POST", path).c_str());
    UploadWatch watch{progress, &client};
    if (progress && client.handle) {
        progress->sent = 0;
        curl_easy_setopt(client.handle, CURLOPT_XFERINFOFUNCTION, &uploadProgressCallback);
        curl_easy_setopt(client.handle, CURLOPT_XFERINFODATA, &watch);
        curl_easy_setopt(client.handle, CURLOPT_NOPROGRESS, 0L);
    }
    const bool done = client.uploadFile(url.c_str(), localFile.c_str());
    // The login a re-send may need goes over the same handle: it is not part of the file's progress.
    if (progress)
        client.restoreAbortCheck();
    curl_off_t sent = 0;
    curl_off_t total = -1;
    curl_easy_getinfo(client.handle, CURLINFO_SIZE_UPLOAD_T, &sent);
    curl_easy_getinfo(client.handle, CURLINFO_CONTENT_LENGTH_UPLOAD_T, &total);
    const bool wholeSent = total > 0 && sent >= total;
    // Only a clean close after the whole file counts as the switch taking it and restarting: a reset
    // means the switch broke the upload off, whatever the kernel had already taken from us.
    const bool noReply = client.lastCode == CURLE_GOT_NOTHING;
    if (noReply && client.body.empty())
        return wholeSent ? Sent::ClosedAfterSending : Sent::Failed;
    return done ? Sent::Replied : Sent::Failed;
}

// The upload sent once more after prevResult (RC_NOT_LOGGED_IN, RC_CHALLENGE or RC_STALE_NONCE): a fresh challenge from the reply,
// a login first after RC_NOT_LOGGED_IN. Writes the challenge into auth, and the login state only through
// that login: what the answer means for the login state is the caller's. sent stays NotSent when
// nothing went out.
int reupload(int prevResult, CCurlClient &client, const std::string &ip, SW_AUTH_INFO_S &auth,
             const std::string &path, const std::string &localFile, Sent &sent, std::string &dataText,
             UPLOAD_PROGRESS_S *progress)
{
    sent = Sent::NotSent;
    const int ready = restRechallenge(REST_SITE, prevResult, client, ip, auth, path,
                                      {RestSink::Stdout, "upload failed [{code}], get auth headed failed"});
    if (ready != 0)
        return ready;
    const std::string url = "http://" + ip + path;
    sent = upload(client, url, auth, path, localFile, progress);
    if (sent == Sent::Failed)
        return RC_NETWORK;
    if (sent == Sent::ClosedAfterSending)
        return RC_PARAM;   // the caller decides whether a silent close is success
    return parseRestResponse(client.body, dataText);
}

} // namespace

bool isSafeRemotePath(const std::string &path)
{
    if (path.empty() || path[0] != '/')
        return false;
    for (const char c : path) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f || c == ' ' || c == '@')
            return false;
    }
    return true;
}

int upgradeSwitch(const std::string &ip, SW_AUTH_INFO_S &auth, std::string localFile)
{
    return upgradeSwitch(ip, auth, std::move(localFile), nullptr);
}

int upgradeSwitch(const std::string &ip, SW_AUTH_INFO_S &auth, std::string localFile, UPLOAD_PROGRESS_S *progress)
{
    const RestSite site = REST_SITE;
    try {
        const std::string path = kUpgradePath;
        const std::string url = "http://" + ip + path;
        CCurlClient client;
        curl_easy_setopt(client.handle, CURLOPT_CONNECTTIMEOUT, 10L);
        const Sent first = upload(client, url, auth, path, localFile, progress);
        if (first == Sent::Failed) {
            restLog(3, site, "URL[" + url + "] exec failed, network error");
            return RC_NETWORK;
        }
        if (first == Sent::ClosedAfterSending) {
            printLine("upload success, no reply ");
            return RC_OK;
        }
        const std::string firstBody = client.body;
        std::string dataText;
        const int code = parseRestResponse(firstBody, dataText);
        if (code == 0) {
            printLine("upload success ");
            return RC_OK;
        }
        if (!isRecallCode(code)) {
            printLine(path + ",ret[" + std::to_string(code) + "] resp: " + firstBody);
            return code;
        }
        printLine(code == RC_NOT_LOGGED_IN ? std::string("upload failed, not login ")
                                                 : "upload failed [" + std::to_string(code) + "]");
        // The firmware's own re-send: whatever it meets, the login state stays as it was (only the login
        // before it, after RC_NOT_LOGGED_IN, writes one).
        Sent again = Sent::NotSent;
        std::string againData;
        const int result = reupload(code, client, ip, auth, path, localFile, again, againData, progress);
        if (again == Sent::ClosedAfterSending) {
            printLine("reupload success, no reply ");
            return RC_OK;
        }
        if (again != Sent::Replied && result == RC_NETWORK) {
            restLog(3, site, "URL[" + url + "] reupload failed, network error");
            return RC_NETWORK;
        }
        if (result == 0) {
            printLine("reupload success ");
            return RC_OK;
        }
        if (isRecallCode(result))
            printLine(url + " not login [" + std::to_string(result) + "]");
        else
            printLine(path + ", reupload ret[" + std::to_string(result) + "] resp: " + client.body);
        return result;
    } catch (const std::exception &) {
        return RC_CLIENT;
    }
}

int importSwitchConfig(const std::string &ip, SW_AUTH_INFO_S &auth, std::string localFile)
{
    const RestSite site = REST_SITE;
    try {
        const std::string path = kConfigImportPath;
        const std::string url = "http://" + ip + path;
        CCurlClient client;
        curl_easy_setopt(client.handle, CURLOPT_CONNECTTIMEOUT, 10L);
        if (upload(client, url, auth, path, localFile, nullptr) == Sent::Failed) {
            restLog(3, site, "URL[" + url + "] exec failed, network error");
            return RC_NETWORK;
        }
        const std::string firstBody = client.body;
        std::string dataText;
        const int code = parseRestResponse(firstBody, dataText);
        if (code == 0) {
            restLog(1, site, "URL[" + url + "] exec success, filename[" + localFile + "]");
            return RC_OK;
        }
        if (!isRecallCode(code)) {
            printLine(path + " resp: " + firstBody);
            return code;
        }
        // The re-send of any request: its login state and its recall lines.
        Sent again = Sent::NotSent;
        std::string againData;
        const int result = reupload(code, client, ip, auth, path, localFile, again, againData, nullptr);
        if (again == Sent::Failed) {
            auth.loginState = 0;
        } else if (again != Sent::NotSent) {
            auth.loginState = result == 0 || !isAuthCode(result) ? 1 : 2;
            if (result == 0) {
                printLine(url + " recall success");
                restLog(2, site, "URL[" + url + "] recall success");
            } else {
                restLog(3, site, "URL[" + url + "] recall failed, error[" + againData + "]");
            }
        }
        if (result == 0)
            restLog(1, site, "URL[" + url + "] exec success with auth, filename[" + localFile + "]");
        else
            restLog(1, site,
                    "URL[" + url + "] exec FAILED with auth[" + std::to_string(result) + "], filename[" + localFile
                        + "]");
        return result;
    } catch (const std::exception &) {
        return RC_CLIENT;
    }
}

namespace {

int exportFile(const RestSite &site, const char *path, const std::string &ip, SW_AUTH_INFO_S &auth,
               std::string *remotePath, const std::string &recallFailedText, const char *successText,
               const char *recallSuccessText, const char *recallSuccessTail)
{
    if (!remotePath)
        return RC_PARAM;
    const std::string refused = std::string(path) + "ERR:{body}";
    const RestEndpoint ep{"GET", path, kNoJsonHeaders, {RestSink::Stdout, refused.c_str()}, {},
                          {RestSink::Log, recallFailedText.c_str()}, {}, {}};
    const std::string url = "http://" + ip + path;
    return restRequest(site, ip, auth, ep, std::string(), [&](const boost::json::object &data, const RestReply &reply) {
        std::string name;
        if (!restdata::str(data, "FileName", name))
            return int(RC_PARAM);
        if (!isSafeRemotePath(name)) {
            restLog(3, site, "URL[" + url + "] unusable file name in the reply");
            return int(RC_PARAM);
        }
        *remotePath = name;
        // A name that came with the re-sent request is reported as such.
        if (reply.afterRecall)
            restLog(1, site, "URL[" + url + recallSuccessText + name + "]" + recallSuccessTail);
        else
            restLog(1, site, "URL[" + url + successText + name + "]");
        return int(RC_OK);
    });
}

} // namespace

int exportSwitchLog(const std::string &ip, SW_AUTH_INFO_S &auth, std::string *remotePath)
{
    // The caller's text stands in the line as it was passed in; braces would read as placeholders.
    const std::string before = remotePath && remotePath->find('{') == std::string::npos ? *remotePath : "";
    return exportFile(REST_SITE, "/KELVOAPI/V1.0/System/SysLogDownload", ip, auth, remotePath,
                      "URL[{url}] exec success, filename[" + before + "], auth failed with err[{code}]",
                      "]: filename:[", "] exec success, filename[", ", with auth");
}

int exportSwitchConfig(const std::string &ip, SW_AUTH_INFO_S &auth, std::string *remotePath)
{
    const std::string before = remotePath && remotePath->find('{') == std::string::npos ? *remotePath : "";
    return exportFile(REST_SITE, "/KELVOAPI/V1.0/System/ConfigDownload", ip, auth, remotePath,
                      "URL[{url}] exec failed with auth[{code}], filename[" + before + "]",
                      "] exec success, filename[", "] exec success with auth, filename[", "");
}
