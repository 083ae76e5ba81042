#pragma once
// The one dialog through which every import and export runs: the user picks
// a file type, names the foreign file and the study's two files, answers the
// questions about files that exist, and OK runs the converter of the type,
// with progress and Stop; the dialog closes when the converter succeeded.

#include <QDialog>
#include <memory>
#include <optional>
#include <string>

#include "analysis/window/AnalysisMenus.h"
#include "utilities/importexport/ConverterCommon.h"
#include "utilities/importexport/ConverterPrograms.h"
#include "utilities/importexport/DialogRules.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class TaskRunner;

class UtilImpExpDlg : public QDialog {
public:
    explicit UtilImpExpDlg(const ImportExportLayout& layout, QWidget* parent = nullptr);
    ~UtilImpExpDlg() override;

    // Controls, named as the users' manual names them.
    QFrame* OrvalisPanel = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* OrvalisCodebook = nullptr;
    QPushButton* OrvalisCodebookBrowse = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* OrvalisData = nullptr;
    QPushButton* OrvalisDataBrowse = nullptr;
    QFrame* ExternalPanel = nullptr;
    QLabel* FileTypeLabel = nullptr;
    QComboBox* FileType = nullptr;
    QLabel* ExternalFileLabel = nullptr;
    QLineEdit* ExternalFile = nullptr;
    QPushButton* ExternalFileBrowse = nullptr;
    QFrame* UseHeaderPanel = nullptr;
    QCheckBox* ExpHeader = nullptr;
    QCheckBox* ExpExpand = nullptr;
    QLabel* EncodingLabel = nullptr;
    QComboBox* TextEncodingBox = nullptr;
    QFrame* CardsPanel = nullptr;
    QLineEdit* Cards = nullptr;
    QFrame* SelectTablePanel = nullptr;
    QComboBox* SelectTable = nullptr;
    QGroupBox* EmailTypePanel = nullptr;
    QRadioButton* EmailType0 = nullptr;
    QRadioButton* EmailType1 = nullptr;
    QLabel* HeaderKeyLabel = nullptr;
    QLineEdit* HeaderKey = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;
    QPushButton* HelpButton = nullptr;

    // Where the earlier product's converter programs are looked for (the
    // program folder unless a test says otherwise), and how they are run.
    std::string ConverterFolder;
    ConverterRunner Runner;

    void FileType_Click();
    void OKButton_Click();
    // The outcome of the last converter that ran.
    const ConverterOutcome& LastOutcome() const { return outcome_; }
    // True while a converter runs.
    bool Busy() const;

protected:
    void done(int result) override;

private:
    bool Exporting() const { return layout_.exportMode != 0; }
    void ArrangePanels();
    // The height the shown panels need.
    void FitToPanels();
    bool Require(QLineEdit* box);
    bool FileMissing(const std::string& name, const std::string& extension, const std::string& subject,
                     QWidget* focus);
    bool AskAboutExistingStudy(int type, const std::string& codebook, const std::string& data,
                               ConverterRequest& request);
    void RunConverter(int type, const ConverterRequest& request);
    void Finish(const ConverterOutcome& outcome);
    void Browse(QLineEdit* box, const QString& title, const QString& pattern, bool save);

    ImportExportLayout layout_;
    ConverterSettings settings_;
    std::vector<FileTypeEntry> types_;
    ConverterOutcome outcome_;
    // The result the dialog closes with once the running job has ended.
    std::optional<int> closing_;
    std::unique_ptr<TaskRunner> runner_;
};

// Runs a converter program through QProcess: its absolute path, an argument
// list (no shell), the exchange folder as its working folder; stopped when
// the control asks. Its exit code, or -1 when it did not start or crashed.
int RunConverterProcess(const std::string& program, const std::vector<std::string>& args,
                        const std::string& folder, TaskControl& control);

// Opens the dialog modal over `parent` as `layout` arranges it.
void OpenImportExportDialog(QWidget* parent, const ImportExportLayout& layout);
