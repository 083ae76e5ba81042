#pragma once
// "Check Codebook & Data": makes a codebook's names unique, tests its start
// columns, and checks and repairs its data file.

#include <memory>

#include "study/CodebookTables.h"
#include "utilities/datafiles/forms/UtilityDialog.h"

class UtilCheck : public UtilityDialog {
    Q_OBJECT
public:
    explicit UtilCheck(QWidget* parent = nullptr);
    QLineEdit* CodebookName = nullptr;
    QLineEdit* DataName = nullptr;
    void OKButton_Click() override;

protected:
    void Browsed(QLineEdit* box, const std::string& path) override;
};
