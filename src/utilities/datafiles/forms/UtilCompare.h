#pragma once
// "Compare Two Data Files": two data files of one study layout compared
// record by record and variable by variable.

#include "utilities/datafiles/forms/UtilityDialog.h"

class UtilCompare : public UtilityDialog {
    Q_OBJECT
public:
    explicit UtilCompare(QWidget* parent = nullptr);
    QLineEdit* FileNames[3] = {};
    void OKButton_Click() override;
};
