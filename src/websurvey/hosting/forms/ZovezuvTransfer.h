#pragma once
// The hosting transfer window: upload a survey to the user's folder on the
// hosting server, download its responses into the study, delete a survey or
// its responses there, and choose or register the user's folder. Requests
// and transfers run on a worker; the window's commands wait meanwhile.

#include <QDialog>
#include <functional>
#include <memory>
#include <string>

#include "websurvey/hosting/HostingRequests.h"
#include "websurvey/hosting/HostingTransfer.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class TaskRunner;

struct HostingTransferSetup {
    HostingService Service;
    std::string ServerFolderName = "guest";
    std::string ServerFolderEmail;
    int TermsofUse = 0;
    bool FolderChangeOnly = false;
    std::string CodebookPath; // the current study's
    std::string ProjectPath;
    std::string ResponseExtension = ".asc";
    std::string ScriptMarker; // the text every generated server script carries
    int QueryDataOverwrite = 0;
    // Opens the FTP session of an upload or download; null: none available.
    std::function<std::unique_ptr<RemoteSession>()> OpenSession;
    // Opens a file (the transfer's report) in the user's viewer.
    std::function<void(const std::string& url)> OpenPage;
    // Shows a page of the service; null: in the program's server browser
    // window, at the page's size (twips).
    std::function<void(const std::string& url, int widthTwips, int heightTwips)> ShowServerPage;
};

class ZovezuvTransfer : public QDialog {
    Q_OBJECT
public:
    explicit ZovezuvTransfer(HostingTransferSetup setup, QWidget* parent = nullptr);
    ~ZovezuvTransfer() override;

    // What the window leaves for the program.
    const std::string& ServerFolderName() const { return setup_.ServerFolderName; }
    const std::string& ServerFolderEmail() const { return setup_.ServerFolderEmail; }
    int TermsofUse() const { return setup_.TermsofUse; }
    bool Busy() const;

    // Handlers (public for the tests, as a user's clicks reach them).
    void UploadButton_Click();
    void DownloadButton_Click();
    void DeleteResponsesButton_Click();
    void DeleteSurveyButton_Click();
    void ShowAll_Click();
    void availability_Click();
    void OKButton_Click();
    void terms_of_use_Click();
    void folder_name_tips_Click();
    // The service's page at `url` in the server browser window, modal.
    void ShowServerPage(const std::string& url, int widthTwips, int heightTwips);

    QTabWidget* SSTab1 = nullptr;
    QLabel* lblFolderName[2] = {nullptr, nullptr};
    QLineEdit* txtCodebookName[2] = {nullptr, nullptr};
    QPushButton* CodebookBrowseButton[2] = {nullptr, nullptr};
    QLabel* Progress = nullptr;
    QProgressBar* pb = nullptr;
    QPushButton* UploadButton = nullptr;
    QPushButton* DownloadButton = nullptr;
    QLabel* DeleteWarning = nullptr;
    QCheckBox* ShowAll = nullptr;
    QPushButton* DeleteSurveyButton = nullptr;
    QPushButton* DeleteResponsesButton = nullptr;
    QLabel* FolderMessage = nullptr;
    QLineEdit* Folder_Name = nullptr;
    QPushButton* availability = nullptr;
    QPushButton* folder_name_tips = nullptr;
    QLineEdit* Folder_Email = nullptr;
    QCheckBox* chkTermsOfUse = nullptr;
    QPushButton* terms_of_use = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;

private:
    void CodebookBrowseButton_Click(int index);
    void SetFolderCaptions();
    void SetBusy(bool busy);
    // Runs a request on the worker and hands its reply to `done`.
    void Request(HostingScript script, std::vector<std::string> params,
                 std::function<void(const HostingReply&)> done);
    void RunServerScript(const std::string& what, std::vector<std::string> params);
    void Message(const std::string& text, const std::string& title, int style);
    void ShowOutcome(const TransferOutcome& outcome);

    HostingTransferSetup setup_;
    std::unique_ptr<TaskRunner> runner_;
};

// Opens the window as the design window does: asks the server for the user's
// folder first (a failure shows the communication message and keeps the
// shared folder), then shows the window modally and keeps what it changed.
void OpenHostingTransfer(QWidget* parent, const std::string& codebookPath, bool folderChangeOnly);

// Server > FTP > the hosting server: asks the service for the user's folder
// on a worker (a progress window with Stop after a moment) and returns; when
// the answer has come, a failure shows the communication message, the shared
// folder "guest" is refused, and the file manager opens on the folder.
void OpenHostingFileManager(QWidget* parent);

// Fills the door of the design window's hosting commands.
void FillHostingDoors();
