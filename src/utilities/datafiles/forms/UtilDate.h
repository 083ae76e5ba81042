#pragma once
// "Date Functions": a sort key, a day count or a date text appended as a new
// variable to a study, written as a new study (or the same, its files kept).

#include <memory>

#include "study/CodebookTables.h"
#include "utilities/datafiles/forms/UtilityDialog.h"

class QLabel;
class QListWidget;
class QRadioButton;

class UtilDate : public UtilityDialog {
    Q_OBJECT
public:
    explicit UtilDate(QWidget* parent = nullptr);
    QLineEdit* CodebookName = nullptr;
    QLineEdit* DataName = nullptr;
    QLineEdit* NewCodebookName = nullptr;
    QRadioButton* FunctionSelect[3] = {};
    QLabel* Instructions = nullptr;
    QListWidget* AltNames = nullptr;
    bool ReadCodebook();
    void FunctionSelect_Click(int index);
    // A change of the selection: a function must be chosen first, and the
    // selection is kept to what the function takes.
    void AltNames_Click();
    void OKButton_Click() override;

protected:
    void Browsed(QLineEdit* box, const std::string& path) override;

private:
    std::unique_ptr<CodebookTables> codebook_;
    std::string codebookPath_;
    bool trimming_ = false;
};
