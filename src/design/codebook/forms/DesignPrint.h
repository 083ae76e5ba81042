#pragma once
// "Print Codebook": what to print (variable labels, value labels, valid
// codes, skip codes; none of them gives the one-line listing), which
// variables, and whether to the printer or to an RTF file.

#include <QDialog>
#include <string>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;

class DesignPrint : public QDialog {
    Q_OBJECT
public:
    explicit DesignPrint(QWidget* parent = nullptr);

    std::string StudyName;
    // The RTF file chosen under "Print To File".
    std::string PrintFilePath;

    QGroupBox* Frame1 = nullptr;
    QCheckBox* PrintVariableLabels = nullptr;
    QCheckBox* PrintValueLabels = nullptr;
    QCheckBox* PrintValidCodes = nullptr;
    QCheckBox* PrintSkipCodes = nullptr;
    QGroupBox* Frame3 = nullptr;
    QRadioButton* PrintAll = nullptr;      // PrintSelection(0)
    QRadioButton* PrintSelected = nullptr; // PrintSelection(1)
    QLabel* PrintLabel1 = nullptr;
    QLineEdit* VariablesToPrint = nullptr;
    QLabel* PrintLabel2 = nullptr;
    QCheckBox* PrintToFile = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;
    QPushButton* SettingsButton = nullptr;
    QPushButton* Command2 = nullptr; // Help
    QLabel* Msg = nullptr;
    QProgressBar* ProgressBar = nullptr;

    void PrintSelection_Click(int index);
    void PrintToFile_Click();
    void OKButton_Click();
    // Writes the listing to `path` as RTF; false (with a message) on failure.
    bool SaveListing(const std::string& rtf, const std::string& path);
};
