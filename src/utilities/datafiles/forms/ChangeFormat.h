#pragma once
// "Special Operation": after field widths changed in a codebook being saved,
// the data files that use the codebook, to be rewritten to its new layout.

#include <string>
#include <vector>

#include "utilities/datafiles/forms/UtilityDialog.h"

class ChangeFormat : public UtilityDialog {
    Q_OBJECT
public:
    // `studyDataFile` (when it exists) starts the list.
    ChangeFormat(QWidget* parent, const std::string& studyDataFile);
    QPlainTextEdit* DataNames = nullptr;
    QPushButton* DataBrowseButton = nullptr;
    // After OK: every listed file once, as a full path.
    std::vector<std::string> Files;
    void OKButton_Click() override;
};
