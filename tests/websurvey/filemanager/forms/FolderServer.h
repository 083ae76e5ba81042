#pragma once
// A server double for window tests: the "server" is a folder on disk, so a
// test sees every effect of the window's commands as files.

#include <string>

#include "websurvey/filemanager/FolderPanes.h"

class FolderServer : public RemoteFolderClient {
public:
    explicit FolderServer(std::string root) : root_(std::move(root)) {}

    std::string CurrentFolder() override { return current_; }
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
    std::string LastError() const override { return error_; }

    std::vector<std::string> commands; // what SendCommand got
    std::vector<std::string> textTransfers;

private:
    std::string Path(const std::string& name) const;
    bool Fail(const std::string& reason);

    std::string root_;
    std::string current_ = "/";
    std::string error_;
};
