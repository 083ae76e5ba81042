#pragma once
// The password store: where the passwords the user saves between runs are
// kept, by login name and a name for each password ("UpdatePass", "FTP|" +
// server + "|" + user). It is the desktop's secret service (through
// libsecret) when one runs; otherwise (a server, CI) a file in the user's
// configuration folder that only the user may read. That file is NOT
// encrypted: its permissions are all that protect it.
//
// ORVALIS_SECRET_STORE chooses: "file" the file, "secret-service" the secret
// service only; unset (or "auto") the secret service when one answers, else
// the file.

#include <memory>
#include <string>
#include <vector>

#include "base/SafeFile.h"

enum class SecretLookup { Found, Missing, Failed };

class SecretStore {
public:
    virtual ~SecretStore() = default;
    // What the store is, for messages ("the desktop's password store", a path).
    virtual std::string Describe() const = 0;
    // Found: `secret` holds it. Missing: there is none. Failed: `error` says why.
    virtual SecretLookup Lookup(const std::string& login, const std::string& name, std::string& secret,
                                std::string* error = nullptr) = 0;
    virtual FileResult Store(const std::string& login, const std::string& name,
                             const std::string& secret) = 0;
    // Removing a password that is not there succeeds.
    virtual FileResult Remove(const std::string& login, const std::string& name) = 0;
    // The names stored for a login.
    virtual FileResult List(const std::string& login, std::vector<std::string>& names) = 0;
};

// The file store: one line per password, the file rewritten whole (mode 0600)
// at every change. An empty path means StoredPasswordsPath() at each call.
class FileSecretStore : public SecretStore {
public:
    explicit FileSecretStore(std::string path = {}) : path_(std::move(path)) {}
    std::string Describe() const override;
    SecretLookup Lookup(const std::string& login, const std::string& name, std::string& secret,
                        std::string* error = nullptr) override;
    FileResult Store(const std::string& login, const std::string& name, const std::string& secret) override;
    FileResult Remove(const std::string& login, const std::string& name) override;
    FileResult List(const std::string& login, std::vector<std::string>& names) override;

    std::string Path() const;

private:
    std::string path_;
};

// The file store's file in the user's configuration folder.
std::string StoredPasswordsPath();

// Whether a secret service answers on the session bus within the time given.
// Never starts a bus and never waits longer than that.
bool SecretServiceRunning(int timeoutMilliseconds = 2000);
// What those checks have cost since the start: bus connections tried, and
// those given up when their time was over.
struct SecretServiceProbeCounts {
    int connections = 0;
    int givenUp = 0;
};
SecretServiceProbeCounts SecretServiceProbes();
// The secret service store, or null (with the reason) when none answers.
std::unique_ptr<SecretStore> ConnectSecretService(std::string* why = nullptr);

// The store in force, chosen at first use as ORVALIS_SECRET_STORE says.
SecretStore& Secrets();
// Puts a store in force (not owned; tests); null chooses again at next use.
void InstallSecretStore(SecretStore* store);
void ResetSecretStore();
