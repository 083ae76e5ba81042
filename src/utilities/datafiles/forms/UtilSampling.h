#pragma once
// "Sampling": a new study of random numbers (the random number panel) or of
// random telephone numbers (the dialling panel).

#include "utilities/datafiles/forms/UtilityDialog.h"

class QRadioButton;
class QWidget;

class UtilSampling : public UtilityDialog {
    Q_OBJECT
public:
    UtilSampling(QWidget* parent, bool telephone);
    QWidget* Panel1 = nullptr;         // random numbers
    QWidget* Panel2 = nullptr;         // telephone numbers
    QLineEdit* Answers[3] = {};        // count, smallest, largest
    QRadioButton* Replacement[2] = {}; // with, without
    QPlainTextEdit* DialText = nullptr;
    QLineEdit* CodebookName = nullptr;
    QLineEdit* DataName = nullptr;
    QLineEdit* Seed = nullptr;
    bool Telephone = false;
    bool AskReplaceFlag = true;
    void OKButton_Click() override;

protected:
    void Browsed(QLineEdit* box, const std::string& path) override;
};
