#pragma once
// The server side of a file manager over the program's FTP client.

#include <memory>
#include <string>

#include "websurvey/filemanager/FileManagerLogin.h"
#include "websurvey/filemanager/FolderPanes.h"
#include "websurvey/publish/FtpClient.h"

class FtpFolderClient : public RemoteFolderClient {
public:
    // Connects with the login; null, with the client's message and the
    // server's reason, when it cannot.
    static std::unique_ptr<FtpFolderClient> Connect(const FileManagerLogin& login,
                                                    const FtpConnectOptions& options, std::string& error);

    std::string CurrentFolder() override;
    bool ChangeFolder(const std::string& folder) override;
    std::optional<std::vector<RemoteEntry>> List() override;
    bool Rename(const std::string& from, const std::string& to) override;
    bool MakeFolder(const std::string& name) override;
    bool RemoveFolder(const std::string& name) override;
    bool DeleteFile(const std::string& name) override;
    bool SendCommand(const std::string& command) override;
    bool Upload(const std::string& localPath, const std::string& remoteName, bool text,
                TaskControl& control) override;
    bool Download(const std::string& localPath, const std::string& remoteName, bool text,
                  TaskControl& control) override;
    std::string LastError() const override;

private:
    cFTP ftp_;
};
