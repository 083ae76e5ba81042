#pragma once
// The program's one FTP client, over libcurl. A window owns one `cFTP`,
// connects, works by paths from the login folder and closes again.
//
// Safe defaults: passive mode, TLS when the server offers it (a profile may
// require it, or turn it off for an old server), certificates and host names
// checked, binary transfers. A name, folder or command holding a CR, LF or
// NUL is refused before anything is sent, so it cannot smuggle in a second
// command. A download goes into a temporary file beside the local file and
// replaces it only when whole; an upload goes to a temporary name on the
// server and is renamed over the old file only when whole. A cut transfer
// thus leaves both copies as they were.
//
// Failures set ErrorFlag (Platform.h) to -1 and record the operation's
// message, which GetLastErrorMessage returns until the next failure;
// GetLastErrorDetail says why (the server's or libcurl's words).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/TaskControl.h"

// One entry of a server listing. Of the attribute bits only Directory can be
// known over FTP; times are date serials (days since 30 December 1899, UTC as
// the server gives it), 0 when the server did not say.
struct cDirItem {
    bool ReadOnly = false;
    bool Hidden = false;
    bool System = false;
    bool Directory = false;
    bool Archive = false;
    bool Normal = false;
    bool Temporary = false;
    bool Compressed = false;
    bool Offline = false;
    double CreationTime = 0;
    double LastAccessTime = 0;
    double LastWriteTime = 0;
    int64_t FileSize = 0;
    std::string FileName;
};

// The entries of one listing in the order the server gave them. Names are
// keys by their exact spelling: a Unix server may hold "a.txt" and "A.TXT".
class cDirList {
public:
    // False (and nothing added) when the exact name is there already.
    bool Add(cDirItem item);
    size_t Count() const { return items_.size(); }
    // Position from 1, as the callers count.
    const cDirItem& Item(size_t position) const { return items_.at(position - 1); }
    // The entry of that exact name, else the first whose name differs only in
    // letter case; null when none.
    const cDirItem* Find(std::string_view name) const;
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }
    void Clear() {
        items_.clear();
        names_.clear();
    }

private:
    std::vector<cDirItem> items_;
    std::unordered_set<std::string> names_; // the names of items_, for a check in constant time
};

// The most of one listing that is read (a server could send without end);
// what came before the cut is listed, and the cut is reported.
inline constexpr size_t kMaxListingBytes = size_t{32} * 1024 * 1024;

enum class FtpTls {
    WhenOffered, // TLS when the server offers it, plain FTP otherwise
    Required,    // no TLS, no connection
    Off,         // plain FTP, for an old server the user chose to trust
};

enum class FtpTransferType { Ascii, Binary };

struct FtpConnectOptions {
    bool Passive = true;
    FtpTls Tls = FtpTls::WhenOffered;
    // A PEM file of certificates to trust besides the system's (a server with
    // a certificate of its own making); empty for the system's alone.
    std::string ExtraCertificates;
    long ConnectTimeoutSeconds = 30;
    // A transfer that moves nothing for this long is given up.
    long StallSeconds = 60;
    // A listing that takes longer than this in all is given up: a server can
    // trickle a byte now and then and never end it, which the stall limit
    // (an average) lets through.
    long ListingSeconds = 300;
};

// True for a name that may stand as a local file name: not empty, not "." or
// "..", and without "/", "\", NUL, CR or LF. A server's listing is outside
// input: nothing else may become a component of a local path.
bool IsSafeListedName(std::string_view name);
// folder + "/" + name for a safe listed name; empty otherwise.
std::string LocalPathForListedName(const std::string& folder, std::string_view name);
// True when a name, folder or command holds a character that would end an
// FTP command line (CR, LF or NUL).
bool HoldsLineBreak(std::string_view text);
// Files sent as text (ASCII type): pages, scripts, style sheets, plain text.
// Everything else, unknown endings included, goes as binary.
bool IsTextTransferName(std::string_view name);
FtpTransferType TransferTypeForName(std::string_view name);
// Inserts CR before every LF that has none before it; `lastByte` carries the
// last byte of the previous piece (0 at the start).
std::string InsertCarriageReturns(std::string_view piece, char& lastByte);

class cFTP {
public:
    cFTP();
    ~cFTP();
    cFTP(const cFTP&) = delete;
    cFTP& operator=(const cFTP&) = delete;

    // FileTransferProgress(current, total): after every 256 bytes moved and
    // once more at the end of every file, with the total the bytes moved.
    using ProgressHandler = std::function<void(int64_t currentBytes, int64_t totalBytes)>;
    void SetProgressHandler(ProgressHandler handler) { progress_ = std::move(handler); }
    // Transfers report to it and stop when it asks (not owned; may be null).
    void SetTaskControl(TaskControl* control) { control_ = control; }

    // Options for the next OpenConnection.
    void SetOptions(const FtpConnectOptions& options) { options_ = options; }
    const FtpConnectOptions& Options() const { return options_; }
    void SetModeActive() { options_.Passive = false; }
    void SetModePassive() { options_.Passive = true; }
    void SetTransferASCII() { type_ = FtpTransferType::Ascii; }
    void SetTransferBinary() { type_ = FtpTransferType::Binary; }
    FtpTransferType TransferType() const { return type_; }
    // While set, a download writes CR before every LF that has none.
    void SetTextFileTransfer(bool on) { textFile_ = on; }

    const cDirList& Directory() const { return directory_; }
    std::string GetLastErrorMessage() const { return lastError_; }
    std::string GetLastErrorDetail() const { return lastDetail_; }
    bool Connected() const { return connected_; }
    // Whether the control connection of the last operation ran under TLS.
    bool UsedTls() const { return usedTls_; }

    // `server` may end in ":port". Closes any connection first.
    bool OpenConnection(const std::string& server, const std::string& user, const std::string& password);
    void CloseConnection();
    // A raw command (SITE CHMOD ...); a 4xx or 5xx reply fails.
    bool SendFTPCommand(const std::string& command);
    std::string GetFTPDirectory();
    bool SetFTPDirectory(const std::string& folder);
    bool CreateFTPDirectory(const std::string& folder);
    bool RemoveFTPDirectory(const std::string& folder);
    bool DeleteFTPFile(const std::string& remote);
    bool RenameFTPFile(const std::string& existing, const std::string& newName);
    // Size of a server file: -1 when there is none, -2 on another failure.
    int64_t GetFTPFileSize(const std::string& remote);
    // The entries matching `filter` ("*", "*.*", "*.htm", a name) of the
    // current folder, into Directory(). An empty folder is no failure. A
    // listing longer than kMaxListingBytes is cut there: its whole lines are
    // listed, ListingCut() is true and GetLastErrorMessage says so.
    const cDirList& GetDirectoryListing(const std::string& filter = "*");
    bool ListingCut() const { return listingCut_; }
    // Blanks are trimmed from both names (the caller's strings too); either
    // empty returns false without an error.
    bool FTPUploadFile(std::string& local, std::string& remote);
    bool FTPDownloadFile(std::string& local, std::string& remote);

private:
    struct Session;
    bool Fail(const std::string& message, const std::string& detail);
    bool Refuse(const std::string& message, std::string_view text);
    std::string ResolvePath(const std::string& name) const;
    std::string UrlFor(const std::string& absolutePath, bool folder) const;
    // Runs commands after login on the base URL; the replies of the last
    // command are in `reply`.
    bool Quote(const std::vector<std::string>& commands, std::string* reply = nullptr,
               std::string* detail = nullptr);
    bool StopRequested() const { return control_ && control_->StopRequested(); }

    std::unique_ptr<Session> session_;
    FtpConnectOptions options_;
    FtpTransferType type_ = FtpTransferType::Binary;
    bool textFile_ = false;
    bool connected_ = false;
    bool usedTls_ = false;
    bool listingCut_ = false;
    std::string host_, user_, password_;
    int port_ = 21;
    std::string current_; // the server folder, absolute
    cDirList directory_;
    std::string lastError_, lastDetail_;
    ProgressHandler progress_;
    TaskControl* control_ = nullptr;
    friend struct FtpTransferState;
};
