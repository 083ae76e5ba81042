#pragma once
// "Quick Codebook Creation": a codebook from a format statement.

#include "utilities/datafiles/forms/UtilityDialog.h"

class UtilQuickCodebook : public UtilityDialog {
    Q_OBJECT
public:
    explicit UtilQuickCodebook(QWidget* parent = nullptr);
    QLineEdit* CodebookName = nullptr;
    QPlainTextEdit* FormatStatement = nullptr;
    // While set, OK asks before an existing codebook is replaced.
    bool AskReplaceFlag = true;
    void OKButton_Click() override;
};
