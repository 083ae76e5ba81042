#pragma once
// "Currency Conversion": chosen fields of a study turned from currency text
// into numbers or back, in place, written as a new study (or the same one,
// its files kept); fields that cannot be converted are listed in a report.

#include <memory>

#include "study/CodebookTables.h"
#include "utilities/datafiles/forms/UtilityDialog.h"

class QCheckBox;
class QListWidget;
class QRadioButton;

class UtilCurrency : public UtilityDialog {
    Q_OBJECT
public:
    explicit UtilCurrency(QWidget* parent = nullptr);
    QRadioButton* Replacement[2] = {};
    QCheckBox* CheckCents = nullptr;
    QLineEdit* CodebookName = nullptr;
    QLineEdit* DataName = nullptr;
    QLineEdit* NewCodebookName = nullptr;
    QListWidget* AltNames = nullptr;
    bool ReadCodebook();
    void OKButton_Click() override;

protected:
    void Browsed(QLineEdit* box, const std::string& path) override;

private:
    std::unique_ptr<CodebookTables> codebook_;
    std::string codebookPath_;
};
