#pragma once
// The list tools' windows of the design window's E-Mail > List Management
// menu: each a modal dialog with its file boxes and browse buttons; the work
// is the core's (email/ListTools.h). Reports are shown in the program's own
// report window.

#include <QDialog>
#include <functional>
#include <memory>
#include <string>

#include "email/ListTools.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QGridLayout;
class QVBoxLayout;
class TaskRunner;

class ListToolForm : public QDialog {
    Q_OBJECT
public:
    ListToolForm(const QString& caption, int helpContext, QWidget* parent);
    ~ListToolForm() override;

    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;
    QPushButton* HelpButton = nullptr;
    // Hidden until a tool runs; it shows the run's progress.
    QProgressBar* ProgressBar = nullptr;

    // A tool is running on its worker.
    bool Busy() const;

    // The folder of the list last browsed; the project folder when empty.
    static std::string ListFolder();
    static std::string ProjectFolder();
    static std::string Extension();
    static bool HeaderRow();

protected:
    // A label, a text box and (unless `browse` is null) a browse button.
    QLineEdit* AddFileRow(const QString& label, QPushButton** browse);
    QVBoxLayout* Body() const { return body_; }
    // The list-reading and list-writing filters.
    static std::string ReadFilter();
    static std::string WriteFilter();
    // The file dialog of the list tools; false when cancelled. A folder in
    // the box's name becomes the list folder first.
    bool ManageBrowse(bool mustExist, const std::string& filter, bool save, std::string& fileName);
    void BrowseInto(QLineEdit* box, bool mustExist, const std::string& filter, bool save,
                    QLineEdit* fallback = nullptr);
    // The box's text completed against the list folder (empty for an empty box).
    static std::string Text(const QLineEdit* box);
    std::string InputPath(const QLineEdit* box) const;
    std::string OutputPath(const QLineEdit* box) const;
    int Message(const std::string& text, const std::string& title, int style);
    // Shows the closing message; writes and shows Report.Txt when there is
    // one (the window stays open), else closes the window.
    void Finish(const ListToolResult& result, QWidget* errorFocus);
    // Yes/No/Cancel: append (1), overwrite (0) or stop (-1).
    int AppendQuestion(const std::string& shownName);
    // The tools' replace question; true for Yes.
    bool ReplaceQuestion(const std::string& shownName);
    // Runs the tool on a worker with its own codebook tables: the boxes and
    // buttons are off, Cancel (or closing the window) stops it, the progress
    // bar shows how far it is; then Finish, or nothing after a stop.
    void RunJob(std::function<ListToolResult(TaskControl&)> job, QWidget* errorFocus);
    void reject() override;

    virtual void Run() = 0;

private:
    QVBoxLayout* body_ = nullptr;
    QGridLayout* grid_ = nullptr;
    int rows_ = 0;
    std::unique_ptr<TaskRunner> runner_;
};

class ManageExtract : public ListToolForm {
    Q_OBJECT
public:
    explicit ManageExtract(QWidget* parent = nullptr);
    QLineEdit* InputFile = nullptr;
    QLineEdit* OutputFile = nullptr;
    QPushButton* InputFileBrowse = nullptr;
    QPushButton* OutputFileBrowse = nullptr;
    QPlainTextEdit* RejectionFilter = nullptr;
    QLineEdit* MaximumDigits = nullptr;

protected:
    void Run() override;
    void done(int result) override;
};

class ManageClean : public ListToolForm {
    Q_OBJECT
public:
    explicit ManageClean(QWidget* parent = nullptr);
    QLineEdit* InputFile = nullptr;
    QLineEdit* OutputFile = nullptr;
    QRadioButton* SortBy[3] = {nullptr, nullptr, nullptr};

protected:
    void Run() override;
};

class ManageAddID : public ListToolForm {
    Q_OBJECT
public:
    explicit ManageAddID(QWidget* parent = nullptr);
    QLineEdit* InputFile = nullptr;
    QLineEdit* OutputFile = nullptr;

protected:
    void Run() override;
};

class ManageJoin : public ListToolForm {
    Q_OBJECT
public:
    explicit ManageJoin(QWidget* parent = nullptr);
    QPlainTextEdit* DataNames0 = nullptr;
    QLineEdit* DataNames1 = nullptr;

protected:
    void Run() override;
};

class ManageSubtract : public ListToolForm {
    Q_OBJECT
public:
    explicit ManageSubtract(QWidget* parent = nullptr);
    QLineEdit* InputFile = nullptr;
    QLineEdit* SubtractFile = nullptr;
    QLineEdit* OutputFile = nullptr;

protected:
    void Run() override;
};

class ManageNonResponse : public ListToolForm {
    Q_OBJECT
public:
    explicit ManageNonResponse(QWidget* parent = nullptr);
    QLineEdit* InputFile = nullptr;
    QLineEdit* SubtractFile = nullptr;
    QLineEdit* OutputFile = nullptr;
    void InputFile_LostFocus();

protected:
    void Run() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

class ManageStats : public ListToolForm {
    Q_OBJECT
public:
    explicit ManageStats(QWidget* parent = nullptr);
    QLineEdit* InputFile = nullptr;
    QLabel* Stats[2] = {nullptr, nullptr};

protected:
    void Run() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

class ManageSplit : public ListToolForm {
    Q_OBJECT
public:
    ManageSplit(SplitMode mode, QWidget* parent = nullptr);
    QLineEdit* InputFile = nullptr;
    QLineEdit* Output1 = nullptr;
    QLineEdit* Output2 = nullptr;
    QLineEdit* Number = nullptr;

protected:
    void Run() override;

private:
    SplitMode mode_;
};

class ManageMerge : public ListToolForm {
    Q_OBJECT
public:
    explicit ManageMerge(QWidget* parent = nullptr);
    QLineEdit* InputFile = nullptr;
    QLineEdit* Output1 = nullptr;
    QLineEdit* Output2 = nullptr;

protected:
    void Run() override;
};
