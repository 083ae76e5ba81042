#pragma once
// "Select Random Records From A File": a simple random sample of a data
// file's records. A seed typed in the Seed box repeats a sample; an empty box
// takes a fresh seed from the system and shows it.

#include "utilities/datafiles/forms/UtilityDialog.h"

class UtilSelect : public UtilityDialog {
    Q_OBJECT
public:
    explicit UtilSelect(QWidget* parent = nullptr);
    QLineEdit* DataNames[2] = {};
    QLineEdit* NumberOfRecords = nullptr;
    QLineEdit* Seed = nullptr;
    bool AskReplaceFlag = true;
    void OKButton_Click() override;
};

// The seed of a box: its number, or a fresh one from the system (written
// into the box) when it is empty. False when the text is not a whole number.
bool TakeSeed(QLineEdit* box, uint64_t& seed);
