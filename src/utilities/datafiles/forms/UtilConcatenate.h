#pragma once
// "Merge" (concatenation): data files of one record layout joined end to end.

#include "utilities/datafiles/forms/UtilityDialog.h"

class UtilConcatenate : public UtilityDialog {
    Q_OBJECT
public:
    explicit UtilConcatenate(QWidget* parent = nullptr);
    QPlainTextEdit* FileList = nullptr; // the files to concatenate, one a line
    QLineEdit* NewDataName = nullptr;
    QPushButton* ListBrowseButton = nullptr;
    void OKButton_Click() override;
    // Appends picked files to the list, by base name inside the project folder.
    void AddFiles(const QStringList& paths);
};
