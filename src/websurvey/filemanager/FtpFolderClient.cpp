/*
 * Implements RemoteFolderClient on top of a cFTP connection, mostly by passing calls straight on.
 * Connect is the way to a usable object: it opens the connection and hands out the client only
 * when that worked. List turns the FTP client's items into RemoteEntry values, and Upload and
 * Download tie the running job to the connection for the length of one file. All calls share the
 * one connection and its current folder, so names are relative to the last ChangeFolder, and
 * LastError must be read before another call is made.
 */
#include "websurvey/filemanager/FtpFolderClient.h"

#include <cmath>

#include "base/NumberText.h"
#include "base/Platform.h"

namespace {

// A listing's date serial (0: the server did not say) as a moment.
std::optional<ListedTime> TimeOfSerial(double serial) {
    // The whole part of a serial is the day and the fraction the time of day: a fraction of 0.75
    // gives 64800 seconds, which is 18:00:00.
    if (serial <= 0) return std::nullopt;
    const double days = std::floor(serial);
    const CivilDate date = DateFromSerial(static_cast<int64_t>(days));
    auto seconds = static_cast<int>(std::lround((serial - days) * 86400.0));
    // Rounding can push a moment just before midnight up to 86400, which would come out as hour
    // 24. It is held at 23:59:59 of the same day.
    if (seconds >= 86400) seconds = 86399;
    return ListedTime{date.year, date.month, date.day, seconds / 3600, seconds / 60 % 60, seconds % 60};
}

// Runs one transfer with the job's progress and Stop.
class TaskScope {
public:
    // The connection outlives the job, but `control` does not have to. The scope therefore lends
    // the connection a pointer and a handler that refers to `control`, and the destructor takes
    // both back on every way out of the transfer.
    TaskScope(cFTP& ftp, TaskControl& control) : ftp_(ftp) {
        ftp_.SetTaskControl(&control);
        ftp_.SetProgressHandler(
            [&control](int64_t current, int64_t total) { control.ReportProgress(current, total); });
    }
    ~TaskScope() {
        ftp_.SetProgressHandler(nullptr);
        ftp_.SetTaskControl(nullptr);
    }
    // A copy would clear the handlers a second time, possibly in the middle of a later transfer.
    TaskScope(const TaskScope&) = delete;
    TaskScope& operator=(const TaskScope&) = delete;

private:
    cFTP& ftp_;
};

} // namespace

// The options go in before the connection is opened, so that they apply to it. On failure the
// reason is copied to `error` before the client that holds it is destroyed; on success `error` is
// left as it was.
std::unique_ptr<FtpFolderClient> FtpFolderClient::Connect(const FileManagerLogin& login,
                                                          const FtpConnectOptions& options,
                                                          std::string& error) {
    auto client = std::make_unique<FtpFolderClient>();
    client->ftp_.SetOptions(options);
    if (!client->ftp_.OpenConnection(login.Host, login.User, login.Password)) {
        error = client->LastError();
        return nullptr;
    }
    return client;
}

std::string FtpFolderClient::CurrentFolder() {
    return ftp_.GetFTPDirectory();
}

bool FtpFolderClient::ChangeFolder(const std::string& folder) {
    return ftp_.SetFTPDirectory(folder);
}

std::optional<std::vector<RemoteEntry>> FtpFolderClient::List() {
    // GetDirectoryListing returns a list and no success flag, so failure is read from the shared
    // error state. It is cleared first, or an error left by an earlier call would make a good
    // listing look failed.
    Errors().ErrorFlag = 0;
    const cDirList& listing = ftp_.GetDirectoryListing("*");
    if (Errors().ErrorFlag != 0) return std::nullopt;
    // The values are copied out of the FTP client's own list, so the result does not depend on
    // what later calls do to that list.
    std::vector<RemoteEntry> entries;
    for (const cDirItem& item : listing) {
        entries.push_back({item.FileName, item.Directory, item.FileSize, TimeOfSerial(item.LastWriteTime)});
    }
    return entries;
}

bool FtpFolderClient::Rename(const std::string& from, const std::string& to) {
    return ftp_.RenameFTPFile(from, to);
}

bool FtpFolderClient::MakeFolder(const std::string& name) {
    return ftp_.CreateFTPDirectory(name);
}

bool FtpFolderClient::RemoveFolder(const std::string& name) {
    return ftp_.RemoveFTPDirectory(name);
}

bool FtpFolderClient::DeleteFile(const std::string& name) {
    return ftp_.DeleteFTPFile(name);
}

bool FtpFolderClient::SendCommand(const std::string& command) {
    return ftp_.SendFTPCommand(command);
}

bool FtpFolderClient::Upload(const std::string& localPath, const std::string& remoteName, bool text,
                             TaskControl& control) {
    TaskScope scope(ftp_, control);
    // The mode is set for every file, because the connection is reused and may still have the mode
    // of the file before.
    if (text) {
        ftp_.SetTransferASCII();
    } else {
        ftp_.SetTransferBinary();
    }
    std::string local = localPath;
    std::string remote = remoteName;
    return ftp_.FTPUploadFile(local, remote);
}

bool FtpFolderClient::Download(const std::string& localPath, const std::string& remoteName, bool text,
                               TaskControl& control) {
    TaskScope scope(ftp_, control);
    // Binary on the wire; a text file gets a CR before each LF that has none.
    ftp_.SetTransferBinary();
    ftp_.SetTextFileTransfer(text);
    std::string local = localPath;
    std::string remote = remoteName;
    return ftp_.FTPDownloadFile(local, remote);
}

// Joins the two texts as "message: detail" when both are there and returns the one that is not
// empty otherwise, so no stray colon appears.
std::string FtpFolderClient::LastError() const {
    const std::string message = ftp_.GetLastErrorMessage();
    const std::string detail = ftp_.GetLastErrorDetail();
    if (detail.empty()) return message;
    if (message.empty()) return detail;
    return message + ": " + detail;
}
