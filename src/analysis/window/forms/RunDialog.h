#pragma once
// "Run Procedure(s)": which procedures run, in which mode, where batch
// results go and from which page results are numbered. A thin window over
// RunDialogModel.

#include <QDialog>

#include "analysis/run/RunDialogModel.h"

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

class RunDialog : public QDialog {
public:
    RunDialog(const RunDialogStart& start, QWidget* parent);

    QRadioButton* ProceduresButton[4] = {};
    QLineEdit* ProceduresToRun = nullptr;
    QLineEdit* StartingPageNumber = nullptr;
    QRadioButton* ModeButton[3] = {};
    QGroupBox* Output = nullptr;
    QRadioButton* OutputButton[2] = {};
    QCheckBox* NoDelayCheckBox = nullptr;
    QLabel* BatchResultsFileNameLabel = nullptr;
    QLineEdit* BatchResultsFileName = nullptr;
    QToolButton* BatchButton = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;
    QPushButton* HelpButton = nullptr;

    // After OK: what the run takes.
    const RunChoices& Choices() const { return choices_; }
    const RunDialogModel& Model() const { return model_; }

    void OKButton_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowModel();
    void BatchButton_Click();

    RunDialogModel model_;
    RunChoices choices_;
    std::string projectPath_;
    bool showing_ = false;
};
