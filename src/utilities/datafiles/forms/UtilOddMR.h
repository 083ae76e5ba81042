#pragma once
// "Fix Multiple Response Variables": groups of dichotomous variables turned
// into multiple-response variables in a new (or the same) study.

#include <memory>
#include <vector>

#include "study/CodebookTables.h"
#include "utilities/datafiles/MultipleResponse.h"
#include "utilities/datafiles/forms/UtilityDialog.h"

class QListWidget;

class UtilOddMR : public UtilityDialog {
    Q_OBJECT
public:
    explicit UtilOddMR(QWidget* parent = nullptr);
    QLineEdit* CodebookName = nullptr;
    QLineEdit* DataName = nullptr;
    QLineEdit* NewCodebookName = nullptr;
    QListWidget* AltNames = nullptr;
    QPushButton* Add = nullptr;
    std::vector<MrGroup> Groups;
    // Reads the named codebook into the list; the groups are cleared, since
    // they name variables of the codebook read before.
    bool ReadCodebook();
    // "+": a group of the selected variables, edited in the group window
    // ("Convert" keeps it). `edit` stands in for the window in tests.
    void Add_Click();
    std::function<bool(MrGroup&)> EditGroup;
    void OKButton_Click() override;

protected:
    void Browsed(QLineEdit* box, const std::string& path) override;

private:
    std::unique_ptr<CodebookTables> codebook_;
    std::string codebookPath_;
};
