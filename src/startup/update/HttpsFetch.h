#pragma once
// Downloads over HTTPS only, with the server's certificate and name checked
// (libcurl). Redirects may only lead to HTTPS addresses.

#include <cstdint>
#include <functional>
#include <string>

struct FetchOptions {
    std::string caFile; // certificates to trust besides the system's (empty: the system's)
    std::string user;   // sent only when not empty
    std::string password;
    int64_t maxBytes = int64_t{256} * 1024 * 1024;
    long connectTimeoutSeconds = 30;
    // Called as bytes arrive (done, total; total 0 when unknown); false stops the transfer.
    std::function<bool(int64_t done, int64_t total)> progress;
};

enum class FetchStatus {
    Ok,
    ConnectFailed, // no connection, or the certificate was refused
    NotFound,      // HTTP 404
    HttpError,     // any other answer than success
    TooLarge,
    Stopped, // the progress callback said stop
    Failed,  // anything else (a broken transfer, a URL that is not HTTPS)
};

struct FetchResult {
    FetchStatus Status = FetchStatus::Ok;
    long httpStatus = 0;
    std::string Message; // libcurl's words, for the record
    explicit operator bool() const { return Status == FetchStatus::Ok; }
};

FetchResult FetchUrl(const std::string& url, const FetchOptions& options, std::string& body);
