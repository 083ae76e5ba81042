#pragma once
// The frame every data-file utility dialog shares: name boxes with browse
// buttons, OK / Cancel / Help in one row, a progress bar, the completion and
// checks of typed file names, the replace question, the report viewer, and a
// job run on a worker thread while the dialog goes on (Cancel stops it).

#include <QDialog>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/TaskControl.h"

class QGridLayout;
class QLabel;
class QLineEdit;
class QListWidget;
struct CodebookTables;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QVBoxLayout;
class TaskRunner;

// Windows-1252 bytes to and from the text of a control.
QString UtilityText(const std::string& bytes);
std::string UtilityBytes(const QString& text);

class UtilityDialog : public QDialog {
    Q_OBJECT
public:
    UtilityDialog(QWidget* parent, const QString& caption, int helpContext);
    // A job still running is stopped and waited for.
    ~UtilityDialog() override;

    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;
    QPushButton* HelpButton = nullptr;
    QProgressBar* ProgressBar = nullptr;

    // The folder the browse dialogs start in; the project folder at first.
    std::string BrowseFolder;

    // How a picked path is shown in its box: the base name and `ext` for a
    // file of the project folder, else the whole path.
    QString ShapeBrowsed(const std::string& path, const std::string& ext) const;

    // The report viewer: the text is written to Report.Txt in the project
    // folder and shown in the program's viewer.
    void ShowReport(const std::string& text);

    // The most recent report shown (tests).
    const std::string& LastReport() const { return lastReport_; }

    std::string ProjectPath() const;

    // A job runs on the worker (its end not yet handled).
    bool Running() const;

    // While a job runs: asks it to stop and keeps the dialog open.
    void reject() override;

protected:
    enum class BrowseKind { Open, Save };

    // A labelled name box with its browse button, in the grid of rows.
    QLineEdit* AddNameRow(const QString& label, const QString& objectName, BrowseKind kind,
                          const QString& typeName, const std::string& ext,
                          QPushButton** browseButton = nullptr);
    QPlainTextEdit* AddTextBox(const QString& label, const QString& objectName);
    void AddWidgetRow(const QString& label, QWidget* widget);
    QGridLayout* Rows() const { return rows_; }

    // The shared browse step; empty when cancelled.
    std::string Browse(BrowseKind kind, const QString& typeName, const std::string& ext,
                       const QString& current);
    // Called after a browse filled `box` (the dialog fills partner boxes).
    virtual void Browsed(QLineEdit* box, const std::string& path) { (void)box, (void)path; }

    // The name of `box` completed with `ext` and the project folder; nullopt
    // (message shown, focus on the box) when empty or, with `mustExist`, missing.
    std::optional<std::string> TakeName(QLineEdit* box, const std::string& ext,
                                        const std::string& emptyMessage, const std::string& title,
                                        bool mustExist);
    // "path already exists." ... "Do you want to replace it?"; true to go on.
    bool AskReplace(const std::string& path, const std::string& title, QWidget* focus);

    // The codebook named in `box` read into `codebook` with its variables
    // listed in `list` ("1. NAME"), unless `path` says it is held already. A
    // name that no longer names the codebook held empties both; false when
    // no codebook could be read (a damaged one with a message).
    bool ReadListedCodebook(QLineEdit* box, QListWidget* list, std::unique_ptr<CodebookTables>& codebook,
                            std::string& path);

    // A message box; the focus then goes to `focus`.
    int Message(const std::string& text, const std::string& title, int style, QWidget* focus = nullptr);

    // Starts `job` on a worker thread and returns: the progress bar shows
    // how far it is, the inputs are off, Cancel asks it to stop, and `done`
    // gets its end on this thread. The job works on its own copies (it may
    // outlive the members of a dialog being destroyed).
    void RunJob(Task job, std::function<void(const TaskResult&)> done);

    virtual void OKButton_Click() = 0;

private:
    void CancelButton_Click();
    QVBoxLayout* layout_ = nullptr;
    QGridLayout* rows_ = nullptr;
    int helpContext_ = 0;
    std::unique_ptr<TaskRunner> runner_;
    std::string lastReport_;
};
