/*
 * Fetches one HTTPS address into a string with libcurl and sorts the ending into a status. While
 * curl_easy_perform runs, OnData collects the body and OnProgress passes on the figures and asks
 * whether to go on. Both work on one Transfer, whose flags record why they broke off, since curl's
 * own code does not tell. A fetch that does not succeed leaves the body empty.
 */
#include "startup/update/HttpsFetch.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

#include "startup/StartupRules.h"

namespace {

// Borrows the caller's body and options. It lives on FetchUrl's stack, which is enough because
// curl_easy_perform returns only after the last callback.
struct Transfer {
    std::string* body = nullptr;
    const FetchOptions* options = nullptr;
    bool tooLarge = false;
    bool stopped = false;
};

size_t OnData(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    // Tested before appending, so the body never exceeds the limit: with 900 bytes held and a
    // limit of 1000, a block of 200 is refused whole.
    if (static_cast<int64_t>(transfer->body->size() + bytes) > transfer->options->maxBytes) {
        transfer->tooLarge = true;
        return 0; // stops the transfer
    }
    transfer->body->append(data, bytes);
    return bytes;
}

int OnProgress(void* user, curl_off_t total, curl_off_t done, curl_off_t, curl_off_t) {
    auto* transfer = static_cast<Transfer*>(user);
    // The total is the size the server announces, so an oversized file ends before its data is
    // read. It is 0 while unknown, and then the test in OnData has to catch it.
    if (total > transfer->options->maxBytes) {
        transfer->tooLarge = true;
        return 1;
    }
    // The progress function is optional; when it returns false the transfer is aborted.
    if (transfer->options->progress && !transfer->options->progress(done, total)) {
        transfer->stopped = true;
        return 1;
    }
    return 0;
}

struct CurlFree {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};

// Covers failed name lookups, connections and certificate checks as well as connections that broke
// off. CURLE_OPERATION_TIMEDOUT is also what the low speed limit in FetchUrl produces.
bool IsConnectError(CURLcode code) {
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
        return true;
    default:
        return false;
    }
}

} // namespace

FetchResult FetchUrl(const std::string& url, const FetchOptions& options, std::string& body) {
    static std::once_flag initialised;
    // Global setup must happen once per process; call_once also makes a second thread wait until
    // it is done.
    std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    body.clear();
    FetchResult result;
    if (url.compare(0, 8, "https://") != 0) {
        result.Status = FetchStatus::Failed;
        result.Message = "Only HTTPS addresses are fetched.";
        return result;
    }
    std::unique_ptr<CURL, CurlFree> curl(curl_easy_init());
    if (!curl) {
        result.Status = FetchStatus::Failed;
        result.Message = "libcurl could not start.";
        return result;
    }
    Transfer transfer{&body, &options};
    char errorText[CURL_ERROR_SIZE] = {};
    const std::string agent =
        "Orvalis/" + ProgramVersionText() + "." + std::to_string(kProgramVersion.revision);
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
    // Redirects have a protocol list of their own; without this line one could lead to plain HTTP.
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 requires the certificate to be issued for the host named in the address.
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!options.caFile.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, options.caFile.c_str());
    if (!options.user.empty()) {
        curl_easy_setopt(c, CURLOPT_USERNAME, options.user.c_str());
        curl_easy_setopt(c, CURLOPT_PASSWORD, options.password.c_str());
        // Credentials go to the host named, never to one a redirect leads to.
        curl_easy_setopt(c, CURLOPT_UNRESTRICTED_AUTH, 0L);
    }
    // Keeps libcurl from using signals for timeouts, which does not work well with threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, options.connectTimeoutSeconds);
    // A server that stops sending for a minute is given up.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 60L);
    curl_easy_setopt(c, CURLOPT_USERAGENT, agent.c_str());
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, OnData);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);
    // libcurl calls the progress function only when this option is switched off.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);

    const CURLcode code = curl_easy_perform(c);
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &result.httpStatus);
    result.Message = errorText[0] ? errorText : curl_easy_strerror(code);
    // The flags come before the code, because an abort by a callback also shows up as a curl
    // error. HTTP statuses come last: curl returns CURLE_OK for a 404, as the transfer itself
    // worked.
    if (transfer.tooLarge) {
        result.Status = FetchStatus::TooLarge;
    } else if (transfer.stopped) {
        result.Status = FetchStatus::Stopped;
    } else if (code != CURLE_OK) {
        result.Status = IsConnectError(code) ? FetchStatus::ConnectFailed : FetchStatus::Failed;
    } else if (result.httpStatus == 404) {
        result.Status = FetchStatus::NotFound;
    } else if (result.httpStatus < 200 || result.httpStatus >= 300) {
        result.Status = FetchStatus::HttpError;
    } else {
        // Removes the "No error" text taken from curl above.
        result.Message.clear();
    }
    // Drops a partial download or the text of an error page, so callers cannot mistake it for the
    // file.
    if (!result) body.clear();
    return result;
}
