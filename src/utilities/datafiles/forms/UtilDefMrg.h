#pragma once
// "Merge" (variables and data): up to five studies merged side by side by a
// format statement, optionally joined on a common variable. The first panel
// names the studies, their data files, their common variables and the new
// files; the second shows each study's variables and takes the statement.

#include <memory>

#include "utilities/datafiles/MergeStudies.h"
#include "utilities/datafiles/forms/UtilityDialog.h"

class QComboBox;

class UtilDefMrg : public UtilityDialog {
    Q_OBJECT
public:
    explicit UtilDefMrg(QWidget* parent = nullptr);
    QWidget* Panel1 = nullptr;
    QWidget* Panel2 = nullptr;
    QLineEdit* CodebookNames[kMaxMergeStudies] = {};
    QLineEdit* DataNames[kMaxMergeStudies] = {};
    // "No Common Variable", then "1. NAME" for each variable of the study.
    QComboBox* CommonVar[kMaxMergeStudies] = {};
    QLineEdit* NewCodebookName = nullptr;
    QLineEdit* NewDataName = nullptr;
    QLabel* CNumName[kMaxMergeStudies] = {};
    QLabel* NVars[kMaxMergeStudies] = {};
    QComboBox* VarList[kMaxMergeStudies] = {};
    QPlainTextEdit* FormatStatement = nullptr;
    QPushButton* BackButton = nullptr;
    // Reads the codebook named in row `index` and fills the row's lists;
    // false (said) when it cannot be read.
    bool LoadStudyRow(int index, bool fromTyping);
    void OKButton_Click() override;
    void BackButton_Click();

protected:
    void Browsed(QLineEdit* box, const std::string& path) override;

private:
    bool TakeFirstPanel();
    void RunMerge();
    std::unique_ptr<CodebookTables> codebooks_[kMaxMergeStudies];
    std::string codebookPaths_[kMaxMergeStudies];
    MergeRequest request_;
    int studyCount_ = 0;
};
