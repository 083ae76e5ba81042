#pragma once
// "Aggregate": a new study of group statistics of an existing one. The first
// page names the files, the grouping variable and the kind of aggregation;
// the second takes the statements (variable number, statistic number and
// new format), which a click on a statistic writes for the chosen variable.

#include <memory>

#include "study/CodebookTables.h"
#include "utilities/datafiles/forms/UtilityDialog.h"

class QComboBox;
class QListWidget;
class QRadioButton;

class UtilAggr : public UtilityDialog {
    Q_OBJECT
public:
    explicit UtilAggr(QWidget* parent = nullptr);
    QWidget* Panel1 = nullptr;
    QWidget* Panel2 = nullptr;
    QLineEdit* CodebookNames[2] = {}; // input, new
    QLineEdit* DataNames[2] = {};
    QComboBox* GroupingVar = nullptr;
    QRadioButton* AggregateType[2] = {}; // True, Compositional
    QComboBox* VarNames = nullptr;
    QLabel* VarFormat = nullptr;
    QListWidget* AggrStats = nullptr;
    QPlainTextEdit* AggrStatement = nullptr;
    void OKButton_Click() override;
    // Reads the input codebook into the lists; false (said) when it cannot.
    bool ReadInputCodebook(bool quiet);
    void VarNames_Click();
    // A statement line for the chosen variable and the statistic of `row`.
    void AggrStats_Click(int row);

protected:
    void Browsed(QLineEdit* box, const std::string& path) override;

private:
    bool TakeFirstPage();
    void Aggregate();
    std::unique_ptr<CodebookTables> input_;
    std::string inputPath_;
    std::string inputDataPath_, newCodebookPath_, newDataPath_;
};
