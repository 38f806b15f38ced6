// rest_bench: sequential getSwitchInfo calls against the fake switch on loopback, next to the same
// requests made by a bare libcurl loop in this process (a new handle per request in both, as the
// REST client does). Prints calls per second for both and, last, "ratio: X": our time per call over
// the bare loop's.
#include "fakeswitch.h"
#include "shortrun.h"

#include "core/utils.h"
#include "devicemanage/deviceconfig.h"
#include "devicemanage/digestauth.h"

#include <curl/curl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

size_t keepBody(char *data, size_t size, size_t count, void *out)
{
    static_cast<std::string *>(out)->append(data, size * count);
    return size * count;
}

// The same request getSwitchInfo sends once logged in: GET with the Digest header, same options.
bool bareGet(const std::string &url, const std::string &authorization)
{
    CURL *h = curl_easy_init();
    if (!h)
        return false;
    std::string body, headerText;
    curl_slist *headers = curl_slist_append(nullptr, ("Authorization: " + authorization).c_str());
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, keepBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, keepBody);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &headerText);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_TIMEOUT, 60L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, 5L);
    const CURLcode rc = curl_easy_perform(h);
    curl_slist_free_all(headers);
    curl_easy_cleanup(h);
    return rc == CURLE_OK && body.find("\"ResponseCode\":0") != std::string::npos;
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char *argv[])
{
    const bool shortRun = takeShortRun(argc, argv);
    const int n = argc > 1 ? std::max(1, std::atoi(argv[1])) : shortRun ? 40 : 2000;
    curl_global_init(CURL_GLOBAL_DEFAULT);
    FakeSwitch fake;
    if (!fake.start("127.0.0.1", 0)) {
        std::fprintf(stderr, "cannot start the fake switch\n");
        return 1;
    }
    const std::string ip = fake.address();
    SW_AUTH_INFO_S auth;
    auth.username = "admin";
    auth.password = md5Hex("admin");
    if (loginSwitch(ip, auth) != 0) {
        std::fprintf(stderr, "login failed\n");
        return 1;
    }
    const std::string path = "/KELVOAPI/V1.0/System/SystemInfo";
    const std::string url = "http://" + ip + path;
    const std::string authorization = buildDigestAuthorization(auth, "GET", path);

    // Warm both paths up, then alternate rounds so that drifts of the machine hit both alike.
    for (int i = 0; i < (shortRun ? 5 : 50); ++i) {
        SW_SYSTEM_INFO_S info;
        getSwitchInfo(ip, auth, &info);
        bareGet(url, authorization);
    }
    double ours = 0, bare = 0;
    int failures = 0;
    const int rounds = 4;
    for (int round = 0; round < rounds; ++round) {
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < n / rounds; ++i) {
            SW_SYSTEM_INFO_S info;
            failures += getSwitchInfo(ip, auth, &info) != 0;
        }
        ours += secondsSince(start);
        start = std::chrono::steady_clock::now();
        for (int i = 0; i < n / rounds; ++i)
            failures += !bareGet(url, authorization);
        bare += secondsSince(start);
    }
    fake.stop();
    curl_global_cleanup();
    const int calls = (n / rounds) * rounds;
    if (failures != 0 || calls == 0) {
        std::fprintf(stderr, "%d of %d requests failed\n", failures, 2 * calls);
        return 1;
    }
    std::printf("getSwitchInfo: %d calls, %.0f calls/s\n", calls, calls / ours);
    std::printf("bare libcurl:  %d calls, %.0f calls/s\n", calls, calls / bare);
    std::printf("ratio: %.3f\n", ours / bare);
    return 0;
}
