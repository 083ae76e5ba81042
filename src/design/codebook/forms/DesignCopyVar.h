#pragma once
// "Copy Variable(s) To Form": how variables are laid out on the data-entry
// form (the VTF... settings), which variables to copy and the form file's
// name. OK stores the settings and gives the selection ('1-5 7') and the
// form path; Cancel gives an empty selection.
//
// The design window's "Data Manager Form" command runs it and then, for each
// variable v of the selection without a field (FindVariableField), calls
// v = CopyVariableToForm(formTextEdit, v) (FormDocumentFields.h) and goes on
// behind v; "0" makes an empty form.

#include <QDialog>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class DesignCopyVar : public QDialog {
    Q_OBJECT
public:
    DesignCopyVar(QWidget* parent, const std::string& studyName, const std::string& projectPath);

    // After OK.
    std::string CopyToFormSelection;
    std::string FormName;
    std::string FormPath;

    QComboBox* cVTFFieldPlacement = nullptr;
    QComboBox* cVTFValueLabels = nullptr;
    QComboBox* cVTFVarSeparation = nullptr;
    QLineEdit* cVTFVarLabelIndent = nullptr;
    QLineEdit* cVTFValueLabelsIndent = nullptr;
    QLineEdit* cVTFSpaceBetween = nullptr;
    QCheckBox* cVTFSkipCodes = nullptr;
    QCheckBox* cVTFValidCodes = nullptr;
    QCheckBox* cVTFVarNumbers = nullptr;
    QCheckBox* cVTFCompressColumns = nullptr;
    QLineEdit* DataManagerForm = nullptr;
    QPushButton* BrowseButton = nullptr;
    QRadioButton* CopyAll = nullptr;      // PrintSelection(0)
    QRadioButton* CopySelected = nullptr; // PrintSelection(1)
    QLabel* PrintLabel1 = nullptr;
    QLineEdit* VariablesToPrint = nullptr;
    QLabel* PrintLabel2 = nullptr;
    QLabel* Msg = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;
    QPushButton* Command2 = nullptr;

    void PrintSelection_Click(int index);
    void OKButton_Click();

    // Inches as the boxes show them (the locale's decimal separator) and
    // back; either separator is read.
    static QString InchesText(float inches);
    static float InchesValue(const QString& text);

private:
    std::string projectPath_;
};
