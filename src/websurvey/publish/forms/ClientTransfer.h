#pragma once
// Auto Transfer on Your Server: publishes the current study's survey on the
// user's own web server, fetches its responses into the data file, and
// deletes the survey or its responses there. Transfers run on a worker with
// the status, a progress bar and Stop; the questions come before they start.

#include <QDialog>
#include <memory>

#include "forms/TaskRunner.h"
#include "websurvey/publish/OwnServerTransfer.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTabWidget;

// What the window opens on.
struct ClientTransferOpening {
    std::string CodebookPath, StudyName, ProjectPath;
    int ServerIndex = 1;     // the FTPList entry serving the survey
    bool AutoUpload = false; // opened by the script panel's Server button
};

class ClientTransfer : public QDialog {
    Q_OBJECT
public:
    ClientTransfer(QWidget* parent, const ClientTransferOpening& opening);
    ~ClientTransfer() override;

    QTabWidget* SSTab1;
    QPushButton *UploadButton, *DownloadButton, *DeleteSurveyButton, *DeleteResponsesButton, *StopButton;
    QLabel *lblCurrentServer[2], *lblCodebook[2], *lblHTML[2];
    QLabel* Progress;
    QProgressBar* pb;

    void UploadButton_Click();
    void DownloadButton_Click();
    void DeleteSurveyButton_Click();
    void DeleteResponsesButton_Click();

    const OwnServerSurvey& Survey() const { return survey_; }
    bool Busy() const { return runner_.Running(); }
    // Records the import wrote on the last download.
    long RecordsAdded() const { return recordsAdded_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Run(std::function<TransferEnd(OwnServerTransfer&)> command,
             std::function<void(const TransferEnd&)> then);
    void ShowEnd(const TransferEnd& end);
    void SetBusy(bool busy);
    void ImportDownloaded(const std::string& localResponseFile, bool appendToData);

    OwnServerSurvey survey_;
    cFTP ftp_;
    TaskRunner runner_;
    TransferEnd end_;
    long recordsAdded_ = 0;
};

// The design window's Auto Transfer (and the script panel's Server button):
// the study's survey script names the web server; its profile's transfer
// window opens modally.
void OpenOwnServerTransfer(QWidget* parent, bool autoUpload);
