#pragma once
// The calculator's dialogs on one frame: Calculate, Clear, Exit and Help in a
// column at the right, the answer below a rule. A refused input beeps and
// takes the focus, nothing else changes; an accepted one replaces the answer
// and the clipboard text. The figures come from the calculator's core.

#include <QDialog>
#include <QList>
#include <string>

#include "calculator/CalculatorDialogs.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;

// What every dialog has: the four buttons, the answer and the behaviour of
// an outcome.
class CalcDialogFrame : public QDialog {
public:
    CalcDialogFrame(const char* name, int helpContext, QWidget* parent);

    QLabel* Answer = nullptr;
    QPushButton* Command1 = nullptr; // Calculate
    QPushButton* Command2 = nullptr; // Clear
    QPushButton* Command3 = nullptr; // Exit
    QPushButton* Command4 = nullptr; // Help

protected:
    // Shows an outcome: a beep and the focus to `refusedWidget` when refused,
    // otherwise the answer and the clipboard text it carries.
    void Apply(const CalcOutcome& outcome, QWidget* refusedWidget);
    // The column of buttons beside `answerArea`, below a rule.
    QWidget* ButtonColumn();
    void keyPressEvent(QKeyEvent* event) override;

private:
    int helpContext_;
};

// A dialog of input boxes (every dialog but the five grid dialogs).
class CalcBoxDialog : public CalcDialogFrame {
public:
    CalcBoxDialog(const BoxDialogDefinition& definition, QWidget* parent = nullptr);

    QList<QLabel*> Questions;
    QList<QLineEdit*> Inputs;

    void Calculate();
    void Clear();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const BoxDialogDefinition& definition_;
};

enum class GridDialogKind { Correl, Counts1, Means0, Means1, Means6 };

// A dialog whose data is typed into a grid.
class CalcGridDialog : public CalcDialogFrame {
public:
    CalcGridDialog(GridDialogKind kind, QWidget* parent = nullptr);

    QTableWidget* Sheet1 = nullptr;
    // The editor laid over the cell being typed, and that cell.
    QLineEdit* Floater = nullptr;
    int CalcGridRow = 0, CalcGridCol = 0;
    QLabel* CornerLabel = nullptr;
    // Correl: the method buttons.
    QList<QRadioButton*> CorrelType;
    // Counts1: the Yates correction.
    QCheckBox* UseYates = nullptr;
    // Means0: the optional population size.
    QLineEdit* Population = nullptr;
    // Means6: the results table.
    QTableWidget* Grid1 = nullptr;

    void Calculate();
    void Clear();
    void CorrelType_Click(int index);
    // The texts of the data cells (after the cell being typed is stored).
    GridCells Cells();
    // Stores the text of the cell being edited.
    void SaveCell();
    // Tab or Enter: the next column of the row, or column 1 of the next row
    // (the last row keeps its row).
    void MoveOn();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void EditCell(int row, int column);

    GridDialogKind kind_;
    bool placing_ = false;
};

// Every dialog's caption, as the menu window sets it.
QString CalcDialogCaption(const std::string& name);
