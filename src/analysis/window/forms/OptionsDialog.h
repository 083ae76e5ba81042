#pragma once
// The Options dialog: one procedure's options as a grid of rows (option,
// code, setting); only the Setting column is edited. A setting that fails
// its row's check turns red and is left out on OK; a setting ending in "!"
// becomes the procedure's stored default. A thin window over
// OptionsDialogModel.

#include <QDialog>
#include <QString>
#include <string>
#include <vector>

#include "analysis/options/OptionsEngine.h"

class QLabel;
class QPushButton;
class QTableWidget;

class OptionsDialog : public QDialog {
public:
    // `procedureCode` picks the table; `procedureOptions` the options written
    // in the procedure.
    OptionsDialog(const std::string& procedureCode, const std::string& procedureOptions, QWidget* parent);

    QTableWidget* Grid1 = nullptr;
    QLabel* HelpName = nullptr;
    QLabel* Help1 = nullptr;
    QLabel* Help2 = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;
    QPushButton* HelpButton = nullptr;

    // After OK: the procedure's new option text.
    const std::string& ProcedureOptions() const { return options_; }
    // Whether the user changed a setting: OK without a change leaves the
    // option text as written (the check would drop what it cannot read).
    bool UserChanged() const;
    const OptionsDialogModel& Model() const { return model_; }
    // The Setting cell of the row with this option code (tests).
    int RowOfCode(const std::string& code) const;

    void OKButton_Click();

private:
    void ShowRow(int gridRow);
    void Colour(int gridRow, SettingColor color);

    OptionsDialogModel model_;
    std::string options_;
    bool filling_ = false;
    // The Setting cells as first shown, by grid row.
    std::vector<QString> shown_;
};
