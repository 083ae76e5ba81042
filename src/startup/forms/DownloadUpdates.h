#pragma once
// The update dialog. Opened for a check the user starts ("Check for Updates"),
// or automatic: then the check starts by itself 100 ms after the dialog
// shows. The check runs on the window's task runner, so the dialog repaints
// and Cancel stops a transfer; a check ends by closing the dialog.
//
// Ctrl+V with new server settings on the clipboard shows the new servers and
// asks before anything changes.

#include <QDialog>
#include <QTimer>
#include <memory>

#include "startup/update/ProgramUpdate.h"

class QLabel;
class QProgressBar;
class QPushButton;
class TaskRunner;

class DownloadUpdates : public QDialog {
    Q_OBJECT
public:
    explicit DownloadUpdates(bool automatic, QWidget* parent = nullptr);
    ~DownloadUpdates() override;

    // Taken from the settings when the dialog loads; later changes of the
    // settings are not seen.
    UpdateConfig& Config() { return config_; }
    const UpdateResult& Result() const { return result_; }
    bool Running() const;
    bool Finished() const { return finished_; }

    QLabel* Progress = nullptr;
    QProgressBar* pb = nullptr;
    QLabel* History = nullptr;
    QPushButton* Start = nullptr;
    QPushButton* Cancel = nullptr;
    QTimer AutoUpdateTimer;

    void Start_Click();
    void Cancel_Click();
    void PasteServerSettings();

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    class FrontEnd;
    void CheckEnded();

    bool automatic_;
    UpdateConfig config_;
    UpdateResult result_;
    bool finished_ = false;
    bool stopping_ = false;
    std::unique_ptr<TaskRunner> runner_;
};

// Opens a fresh update dialog, modal.
void ShowDownloadUpdates(QWidget* parent, bool automatic);
