#pragma once
// "Aggregate": a new study of group statistics of an existing one. The
// statement box takes lines of variable number, statistic number and new
// format; the builder row below it writes such lines.

#include <memory>

#include "study/CodebookTables.h"
#include "utilities/datafiles/forms/UtilityDialog.h"

class QComboBox;
class QRadioButton;

class UtilAggr : public UtilityDialog {
    Q_OBJECT
public:
    explicit UtilAggr(QWidget* parent = nullptr);
    QLineEdit* CodebookNames[2] = {}; // input, new
    QLineEdit* DataNames[2] = {};
    QComboBox* GroupingVariable = nullptr;
    QRadioButton* AggregateType[2] = {}; // True, Compositional
    QComboBox* VariableList = nullptr;
    QComboBox* StatisticList = nullptr;
    QLineEdit* FormatBox = nullptr;
    QPushButton* AddButton = nullptr;
    QPlainTextEdit* AggrStatement = nullptr;
    void OKButton_Click() override;
    // Reads the input codebook into the lists; false (said) when it cannot.
    bool ReadInputCodebook(bool quiet);
    // The builder: one statement line for the chosen variable and statistic.
    void AddButton_Click();

protected:
    void Browsed(QLineEdit* box, const std::string& path) override;

private:
    std::unique_ptr<CodebookTables> input_;
    std::string inputPath_;
};
