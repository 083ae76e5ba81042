#pragma once
// "Merge" (variables and data): up to five studies merged side by side by a
// format statement, optionally joined on a common variable.

#include "utilities/datafiles/MergeStudies.h"
#include "utilities/datafiles/forms/UtilityDialog.h"

class QSpinBox;

class UtilDefMrg : public UtilityDialog {
    Q_OBJECT
public:
    explicit UtilDefMrg(QWidget* parent = nullptr);
    QLineEdit* CodebookNames[kMaxMergeStudies] = {};
    QLineEdit* DataNames[kMaxMergeStudies] = {};
    QSpinBox* CommonVariables[kMaxMergeStudies] = {};
    QLineEdit* NewCodebookName = nullptr;
    QLineEdit* NewDataName = nullptr;
    QPlainTextEdit* FormatStatement = nullptr;
    void OKButton_Click() override;
};
