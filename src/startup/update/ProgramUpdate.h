#pragma once
// The program update: asks the update server whether a newer program, newer
// help pages or other listed files are available and installs them.
//
// Nothing downloaded runs or lands unchecked: the version file must carry a
// valid signature of the key in the program folder, every file must match
// the SHA-256 that the version file gives, and only the files an update may
// replace (UpdateManifest.h) are written. Files are fetched into a staging
// folder in the user's data folder, checked there, and then switched in: each
// new file is written beside its target and renamed over it, the old one
// kept as "Previous_" + name; when any step fails every file is put back, so
// the installed files stay as they were. An older version on the server is
// never installed. Where the program's files belong to the system's package
// manager (or may not be written), a newer version is only announced.
//
// Runs on any thread: it reports through UpdateFrontEnd and asks its
// questions through the platform's message service.

#include <cstdint>
#include <string>
#include <vector>

#include "startup/StartupRules.h"
#include "startup/update/HttpsFetch.h"

struct UpdateConfig {
    std::string baseUrl; // the server's update folder, ending in "/"
    FetchOptions fetch;  // certificates and account
    std::string publicKeyPath;
    std::string programFile;   // the running program
    std::string programFolder; // the read-only program folder (share/orvalis)
    std::string stagingRoot;   // where downloads wait for their checks
    std::string packageDatabase = "/var/lib/dpkg/info";
    ProgramVersionNumbers installed = kProgramVersion;
    double helpFileVersion = 0;
};

// The update folder of the server named by the UpdateServer setting (a host
// name, or an https:// address): "https://" + host + "/updates_v12/". Empty
// (with the reason) for a setting that is empty or names another protocol.
std::string UpdateFolderUrl(std::string_view server, const ProgramVersionNumbers& version, std::string* why);

// The configuration from the settings and the program's own folders.
UpdateConfig DefaultUpdateConfig();

class UpdateFrontEnd {
public:
    virtual ~UpdateFrontEnd() = default;
    virtual void SetStatus(const std::string& text) = 0;
    // Bytes of the file being fetched.
    virtual void SetTransferProgress(int64_t done, int64_t total) = 0;
    // Downloading begins: the history link gives way to the progress bar.
    virtual void DownloadStarting() = 0;
    // The user cancelled: the transfer stops and nothing is installed.
    virtual bool Cancelled() = 0;
};

enum class UpdateOutcome {
    Failed,    // a message said why; nothing was changed
    NoUpdates, // "No updates are available at this time."
    Declined,  // the user said No
    Announced, // the package manager (or the user's rights) keeps the files
    Installed,
    Cancelled,
};

struct UpdateResult {
    UpdateOutcome Outcome = UpdateOutcome::Failed;
    std::string Message; // Failed: the message shown
    bool programReplaced = false;
    bool helpReplaced = false;
    int16_t newHelpFileVersion = 0; // helpReplaced: the server's help version, rounded
    bool filesReplaced = false;     // any file was replaced
};

// The whole check, from connecting to the success message.
UpdateResult RunUpdateCheck(const UpdateConfig& config, UpdateFrontEnd& frontEnd);

// Whether the system's package manager owns any of the files or folders (a
// dpkg file list holds its path).
bool OwnedByPackageManager(const std::vector<std::string>& paths, const std::string& packageDatabase);

// The settings after a check: an automatic check records its date at the
// start; a completed installation records it again and the help version.
void NoteUpdateCheckStarted(bool automatic, const CivilDate& today);
void NoteUpdateResult(const UpdateResult& result, const CivilDate& today);

// The "server paste": a text holding "1=", "2=" and "3=" (update server, user
// and password) or "4=", "5=" and "6=" (hosting server, user and password),
// each value ended by CR LF, in the scrambled form of the settings.
struct ServerPaste {
    bool any = false;
    // Each value and whether the text gave it (index 1..6).
    std::string values[7];
    bool given[7] = {};
};
ServerPaste ParseServerPaste(std::string_view clipboardText);
// The question shown before a paste changes anything: the hosts and users in
// clear, never the passwords.
std::string ServerPasteQuestion(const ServerPaste& paste);
// Puts the values into the settings and marks them changed.
void ApplyServerPaste(const ServerPaste& paste);
