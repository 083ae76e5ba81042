#pragma once
// "Print Procedure File": prints all procedures, the current one, a list of
// procedures or those the selection touches, in the procedure font, on the
// printer the PrinterName setting names (never the system's default one).

#include <QDialog>
#include <QFont>
#include <QPrinter>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// The printer dialog in its set-up form; the choice is kept in PrinterName.
bool ChooseProcedurePrinter(QWidget* parent, QPrinter& printer);

class PrintProceduresDialog : public QDialog {
public:
    PrintProceduresDialog(const std::string& text, int64_t selectionStart, int64_t selectionLength,
                          const QFont& procedureFont, QWidget* parent, const std::string& procedureFile = {});

    QLabel* PrinterLabel = nullptr;
    QLabel* Msg = nullptr;
    QRadioButton* PrintSelection[4] = {};
    QLabel* PrintLabel1 = nullptr;
    QLineEdit* ProcsToPrint = nullptr;
    QLabel* PrintLabel2 = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;
    QPushButton* Command1 = nullptr;
    QPushButton* Command2 = nullptr;

    // The printer the dialog prints on (tests send it to a PDF file).
    QPrinter Printer;
    // The text printed by the last OK.
    const std::string& PrintedText() const { return printed_; }

    void OKButton_Click();

private:
    void Choose(int index);

    std::string text_;
    std::string file_;
    QFont font_;
    int count_ = 0;
    int current_ = 1;
    int last_ = 1;
    std::string printed_;
};
