#pragma once
// The two transfers of the hosting transfer window: the survey's files up to
// the user's folders (public_html/<folder> and public_html/cgi-bin/<folder>
// under the FTP login), and the response file down and into the study's data
// file. They run under a task control (status texts, progress, Stop) on any
// thread; the FTP session is reached through RemoteSession.

#include <string>
#include <string_view>

#include "base/TaskControl.h"
#include "websurvey/hosting/SurveyUpload.h"
#include "websurvey/responses/ResponseImport.h"

// What the transfers need of an FTP session. Paths are server paths.
class RemoteSession {
public:
    virtual ~RemoteSession() = default;
    // Transfers report their progress to it and stop when it asks.
    virtual void SetTaskControl(TaskControl* /*control*/) {}
    virtual bool Connect(std::string& error) = 0;
    // The folder the session stands in after login.
    virtual std::string CurrentFolder() = 0;
    virtual bool ChangeFolder(const std::string& path, std::string& error) = 0;
    // Sends a local file under a bare name into the current folder.
    virtual bool Upload(const std::string& local, const std::string& remoteName, bool text,
                        std::string& error) = 0;
    // Fetches a file of the current folder; the local file is replaced only
    // by a whole download. Text downloads end their lines with CR LF.
    virtual bool Download(const std::string& remoteName, const std::string& local, bool text,
                          std::string& error) = 0;
    // Makes a file of the current folder executable (mode 755).
    virtual bool MakeExecutable(const std::string& remoteName, std::string& error) = 0;
    virtual void Close() = 0;
};

// A transfer's end: what the window shows and whether it closes.
struct TransferOutcome {
    bool Ok = false;
    std::string Title; // the message box's title; empty: no message
    std::string Message;
    int Style = 16;     // 64 information, 16 error
    std::string Status; // the status line's last text
    std::string Link;   // the survey's address (upload)
    std::string Report; // the import's report (download)
    bool CloseWindow = false;
};

// Uploads the planned files; `marker` is the text every generated server
// script carries; rewritten pages are made in `workFolder`.
TransferOutcome UploadSurveyFiles(RemoteSession& session, const UploadPlan& plan,
                                  const std::string& serverFolder, std::string_view marker,
                                  const std::string& workFolder, TaskControl& control);

// Fetches the response file and imports it with `job` (its paths are the
// study's). The local response file is replaced only by a whole download.
TransferOutcome DownloadAndImportResponses(RemoteSession& session, const TransferStudy& study,
                                           const std::string& serverFolder, const ResponseImportJob& job,
                                           const WidenQuestion& askWiden, TaskControl& control);
