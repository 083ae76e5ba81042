#pragma once
// The transfers' FTP session over the program's FTP client: the hosting
// server's host and the user's own account, binary unless a file is text.

#include <memory>
#include <string>

#include "websurvey/hosting/HostingTransfer.h"
#include "websurvey/publish/FtpClient.h"

class FtpRemoteSession : public RemoteSession {
public:
    FtpRemoteSession(std::string server, std::string user, std::string password, FtpConnectOptions options);
    ~FtpRemoteSession() override;

    void SetTaskControl(TaskControl* control) override { ftp_.SetTaskControl(control); }

    bool Connect(std::string& error) override;
    std::string CurrentFolder() override;
    bool ChangeFolder(const std::string& path, std::string& error) override;
    bool Upload(const std::string& local, const std::string& remoteName, bool text,
                std::string& error) override;
    bool Download(const std::string& remoteName, const std::string& local, bool text,
                  std::string& error) override;
    bool MakeExecutable(const std::string& remoteName, std::string& error) override;
    void Close() override;

private:
    std::string Why() const;
    cFTP ftp_;
    std::string server_, user_, password_;
};
