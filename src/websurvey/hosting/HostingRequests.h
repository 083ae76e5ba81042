#pragma once
// Requests to the hosting service: a script is called over HTTPS with its
// parameters joined by "|" (each one percent-encoded) and answers with a page
// whose title is "OK=" and the reply, or an error message. Nothing about the
// service is built in: its host, script paths, pages and the user's own
// account come from the user's settings and password store.

#include <string>
#include <string_view>
#include <vector>

#include "base/TaskControl.h"

// The user's folder on the hosting server as the last folder-name query or
// registration left it ("guest", the shared folder, until one succeeds).
struct HostingFolderState {
    std::string ServerFolderName = "guest";
    std::string ServerFolderEmail;
};
HostingFolderState& HostingFolder();
void ResetHostingFolder();

struct HostingService {
    std::string Host; // host name, optionally ":port"; empty: no service set up
    // Script paths from the host's root ("/cgi-bin/name.php").
    std::string FolderNameScript, AvailabilityScript, RegistrationScript, DeleteScript, ManageScript;
    // Pages shown to the user, paths from the host's root.
    std::string TermsPage, TipsPage;
    std::string CaFile;         // certificates to trust besides the system's
    std::string User, Password; // the user's own account on the service
    long TimeoutSeconds = 30;
};

// The service as the user has set it up: the host from the OrvalisServer
// setting, the rest from the hosting file in the settings folder ("Key=Value"
// lines: FolderNameScript, AvailabilityScript, RegistrationScript,
// DeleteScript, ManageScript, TermsPage, TipsPage, CaFile, TimeoutSeconds),
// the user's account from OrvalisUser and OrvalisPass (whose password the
// settings keep in the password store).
HostingService ReadHostingService(const std::string& path);

enum class HostingScript { FolderName, Availability, Registration, Delete, Manage };

// The address of a script with its parameters; false with `error` set when
// the service or the script is not set up or a value cannot be sent.
bool HostingAddress(const HostingService& service, HostingScript script,
                    const std::vector<std::string>& params, std::string& url, std::string& error);

// An address of a page of the service ("" when it is not set up).
std::string HostingPageAddress(const HostingService& service, const std::string& page);

struct HostingReply {
    bool Ok = false;     // the title began with "OK="
    std::string Text;    // the reply after "OK="
    std::string Title;   // the page's title, trimmed
    std::string Message; // why no title came (no connection, certificate, HTTP status)
};

// Makes the request and reads the reply; `stop` (may be null) ends the wait.
HostingReply HostingScriptCall(const HostingService& service, HostingScript script,
                               const std::vector<std::string>& params, const StopControl* stop = nullptr);

// The title of an HTML page (entities decoded, blanks trimmed); "" when none.
std::string PageTitle(std::string_view html);

// A folder name the service may give or be asked for: 1 to 40 letters,
// digits, "_" or "-".
bool IsSafeFolderName(std::string_view name);

// A base name that may go to the service in a request: no folder, no "|",
// no control characters, not "." or "..".
bool IsSafeBaseName(std::string_view name);

// Splits the folder-name reply ("folder|address"); false when it has no "|"
// or the folder is not a safe name.
bool SplitFolderNameReply(const std::string& reply, std::string& folder, std::string& email);

// True when the address has an "@" after its first character, a "." after
// that "@", and none of the characters <>[]()\,:; blank or double quote.
bool WellFormedEmailAddress(std::string_view address);

// The text shown when the folder-name query fails.
std::string CommunicationErrorText(const HostingReply& reply);

// The text of a failed request for the windows: the title, or when there is
// none the reason the reply did not come.
std::string FailureText(const HostingReply& reply);
