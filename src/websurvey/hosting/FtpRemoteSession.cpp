/*
 * Carries the RemoteSession calls over to one FTP client object and turns its failures into error
 * texts. Connect has to succeed before the folder and file calls can work, and file names are
 * taken in the folder last set by ChangeFolder. Each transfer sets the client's mode first and
 * puts it back afterwards, so no file inherits the mode of the one before.
 */
#include "websurvey/hosting/FtpRemoteSession.h"

FtpRemoteSession::FtpRemoteSession(std::string server, std::string user, std::string password,
                                   FtpConnectOptions options)
    : server_(std::move(server)), user_(std::move(user)), password_(std::move(password)) {
    ftp_.SetOptions(options);
}

FtpRemoteSession::~FtpRemoteSession() {
    ftp_.CloseConnection();
}

// Joins the client's last message and its detail as "message (detail)"; when one of them is empty
// the other stands alone, without brackets.
std::string FtpRemoteSession::Why() const {
    const std::string detail = ftp_.GetLastErrorDetail();
    const std::string message = ftp_.GetLastErrorMessage();
    if (detail.empty()) return message;
    return message.empty() ? detail : message + " (" + detail + ")";
}

bool FtpRemoteSession::Connect(std::string& error) {
    if (server_.empty() || user_.empty()) {
        error = "The hosting server's FTP account is not set up.";
        return false;
    }
    if (ftp_.OpenConnection(server_, user_, password_)) return true;
    error = "Unable to connect to " + server_ + ": " + Why();
    return false;
}

std::string FtpRemoteSession::CurrentFolder() {
    return ftp_.GetFTPDirectory();
}

bool FtpRemoteSession::ChangeFolder(const std::string& path, std::string& error) {
    if (ftp_.SetFTPDirectory(path)) return true;
    error = Why();
    return false;
}

bool FtpRemoteSession::Upload(const std::string& local, const std::string& remoteName, bool text,
                              std::string& error) {
    if (text)
        ftp_.SetTransferASCII();
    else
        ftp_.SetTransferBinary();
    std::string l = local, r = remoteName;
    const bool ok = ftp_.FTPUploadFile(l, r);
    ftp_.SetTransferBinary();
    if (!ok) error = Why();
    return ok;
}

bool FtpRemoteSession::Download(const std::string& remoteName, const std::string& local, bool text,
                                std::string& error) {
    ftp_.SetTransferBinary();
    // The text flag, not ASCII mode, marks a text download; it is cleared below whether or not the
    // download succeeds.
    ftp_.SetTextFileTransfer(text);
    std::string l = local, r = remoteName;
    const bool ok = ftp_.FTPDownloadFile(l, r);
    ftp_.SetTextFileTransfer(false);
    if (!ok) error = Why();
    return ok;
}

bool FtpRemoteSession::MakeExecutable(const std::string& remoteName, std::string& error) {
    std::string folder = ftp_.GetFTPDirectory();
    // A folder "/a" and a file "b.pl" give "/a/b.pl"; the root "/" gets no second slash.
    if (folder.empty() || folder.back() != '/') folder += '/';
    if (ftp_.SendFTPCommand("SITE CHMOD 755 " + folder + remoteName)) return true;
    error = Why();
    return false;
}

void FtpRemoteSession::Close() {
    ftp_.CloseConnection();
}
