/*
 * Shows a dialog that prints procedures taken from one text, either on a printer or into a PDF
 * file. The constructor finds which procedures the editor's selection covers and builds the
 * widgets; a choice then goes through Choose, which writes the matching list of numbers into
 * ProcsToPrint. OKButton_Click reads only that box, so its text is the one link between the choice
 * and what is printed. Printer is shared by the caption, the Settings button and the output, and
 * whether it has an output file name decides which of the two output paths runs.
 */
#include "analysis/window/forms/PrintProcedures.h"

#include <QBuffer>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPageLayout>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTextDocument>
#include <QVBoxLayout>

#include "analysis/options/ProcedureTextHelpers.h"
#include "analysis/window/ProcedureEditing.h"
#include "base/HelpTopics.h"
#include "base/Platform.h"
#include "base/SafeFile.h"
#include "document/QtText.h"
#include "forms/Printers.h"
#include "forms/QtPlatform.h"
#include "forms/WindowHelp.h"
#include "forms/WindowPlacement.h"
#include "startup/Settings.h"

namespace {

// The printer's name; without one, the PDF file the text goes to.
QString PrinterShownName(const QPrinter& printer) {
    if (!printer.printerName().isEmpty()) return printer.printerName();
    if (!printer.outputFileName().isEmpty()) return printer.outputFileName();
    return QStringLiteral("none (the procedures go to a PDF file)");
}

QString PrinterCaption(const QPrinter& printer) {
    return QStringLiteral("Printer:  ") + PrinterShownName(printer);
}

} // namespace

bool ChooseProcedurePrinter(QWidget* parent, QPrinter& printer) {
    return ChoosePrinter(parent, printer);
}

PrintProceduresDialog::PrintProceduresDialog(const std::string& text, int64_t selectionStart,
                                             int64_t selectionLength, const QFont& procedureFont,
                                             QWidget* parent, const std::string& procedureFile)
    : QDialog(parent), text_(text), file_(procedureFile), font_(procedureFont) {
    setObjectName(QStringLiteral("PrintDialog"));
    setWindowTitle(QStringLiteral("Print Procedure File"));
    SelectDefaultPrinter(Printer);
    // Leaves its result where SelectedProcedures() reads it, so it must run before the three
    // values below are taken.
    LocateSelectedProcedures(text_, selectionStart, selectionLength);
    // The lower limits keep the numbers usable when nothing is found: a count of 0 is treated as
    // one procedure, giving the list "1-1", and last_ cannot fall below current_, so the range
    // built in Choose does not run backwards.
    count_ = std::max(SelectedProcedures().ProcedureCount, 1);
    current_ = std::max(SelectedProcedures().CurrentProcedure, 1);
    last_ = std::max(SelectedProcedures().LastProcedure, current_);

    PrinterLabel = new QLabel(PrinterCaption(Printer));
    PrinterLabel->setObjectName(QStringLiteral("PrinterLabel"));
    Msg = new QLabel(count_ == 1 ? QStringLiteral("There is currently 1 procedure.")
                                 : QStringLiteral("There are currently %1 procedures.").arg(count_));
    Msg->setObjectName(QStringLiteral("Msg"));
    auto* frame = new QGroupBox(QStringLiteral("Print What "));
    auto* frameLayout = new QVBoxLayout(frame);
    const char* captions[] = {"All", "Current Procedure", "Specify Procedures ", "Selected Text"};
    for (int i = 0; i < 4; ++i) {
        PrintSelection[i] = new QRadioButton(QString::fromLatin1(captions[i]));
        PrintSelection[i]->setObjectName(QStringLiteral("PrintSelection%1").arg(i));
        frameLayout->addWidget(PrintSelection[i]);
        // The captured index is the one Choose switches on, so the captions and its cases must
        // keep the same order.
        connect(PrintSelection[i], &QRadioButton::clicked, this, [this, i] { Choose(i); });
    }
    PrintLabel1 = new QLabel(QStringLiteral("Procedures to print:"));
    ProcsToPrint = new QLineEdit;
    ProcsToPrint->setObjectName(QStringLiteral("ProcsToPrint"));
    PrintLabel2 = new QLabel(QStringLiteral("Use use spaces, commas, or dash to indicate a range."));
    PrintLabel2->setWordWrap(true);
    OKButton = new QPushButton(QStringLiteral("OK"));
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("Cancel"));
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    Command1 = new QPushButton(QStringLiteral("Settings"));
    Command1->setObjectName(QStringLiteral("Command1"));
    Command2 = new QPushButton(QStringLiteral("Help"));
    Command2->setObjectName(QStringLiteral("Command2"));

    auto* list = new QVBoxLayout;
    list->addWidget(PrintLabel1);
    list->addWidget(ProcsToPrint);
    list->addWidget(PrintLabel2);
    list->addStretch();
    auto* middle = new QHBoxLayout;
    middle->addWidget(frame);
    middle->addLayout(list, 1);
    auto* left = new QVBoxLayout;
    left->addWidget(PrinterLabel);
    left->addWidget(Msg);
    left->addLayout(middle);
    auto* right = new QVBoxLayout;
    for (QPushButton* b : {OKButton, CancelButton, Command1, Command2})
        right->addWidget(b);
    right->addStretch();
    auto* top = new QHBoxLayout(this);
    top->addLayout(left, 1);
    top->addLayout(right);

    connect(OKButton, &QPushButton::clicked, this, &PrintProceduresDialog::OKButton_Click);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(Command1, &QPushButton::clicked, this, [this] {
        if (ChoosePrinter(this, Printer)) PrinterLabel->setText(PrinterCaption(Printer));
    });
    connect(Command2, &QPushButton::clicked, this, [] { ShowHelpContext(kPrintProceduresHelp); });
    SetWindowHelp(this, kPrintProceduresHelp);

    // setChecked does not emit clicked, so Choose is called by hand to fill the box. Without a
    // selection the fourth option is disabled and all procedures are the starting choice.
    if (selectionLength > 0) {
        PrintSelection[3]->setChecked(true);
        Choose(3);
    } else {
        PrintSelection[0]->setChecked(true);
        PrintSelection[3]->setEnabled(false);
        Choose(0);
    }
    CentreOnScreen(this);
}

// Fills ProcsToPrint for the first two options as well, though the box is hidden then, because OK
// prints what the box says. With count_ 12, option 0 gives "1-12"; with current_ 3 and last_ 5,
// option 1 gives "3" and option 3 gives "3-5".
void PrintProceduresDialog::Choose(int index) {
    const bool listShown = index >= 2;
    PrintLabel1->setVisible(listShown);
    PrintLabel2->setVisible(listShown);
    ProcsToPrint->setVisible(listShown);
    const QString range =
        current_ == last_ ? QString::number(current_) : QStringLiteral("%1-%2").arg(current_).arg(last_);
    switch (index) {
    case 0:
        ProcsToPrint->setText(QStringLiteral("1-%1").arg(count_));
        break;
    case 1:
        ProcsToPrint->setText(QString::number(current_));
        break;
    case 2:
        ProcsToPrint->clear();
        ProcsToPrint->setFocus();
        break;
    default:
        ProcsToPrint->setText(range);
        break;
    }
}

// Leaves the dialog open after a failure or a cancelled file choice, so that the user can try
// again; accept() is reached only when no error was reported.
void PrintProceduresDialog::OKButton_Click() {
    // Without a printer the text goes to a PDF file the user names.
    if (Printer.printerName().isEmpty() && Printer.outputFileName().isEmpty()) {
        const QString pdf = ChoosePdfFile(this);
        if (pdf.isEmpty()) return;
        Printer.setOutputFormat(QPrinter::PdfFormat);
        // The name stays in Printer, so another OK after a failed write does not ask for it again.
        Printer.setOutputFileName(pdf);
        PrinterLabel->setText(PrinterCaption(Printer));
    }
    // The list typed or filled in is resolved here, against the copy of the text taken at opening.
    // The result is kept in printed_ because PrintedText() hands out a reference to it.
    printed_ = ProcedurePrintText(text_, ProcsToPrint->text().toStdString(), file_);
    QTextDocument document;
    document.setDefaultFont(font_);
    document.setPlainText(FromCp1252(printed_));
    const SettingsValues& s = Settings();
    // Upright pages with the user's margins.
    Printer.setPageOrientation(QPageLayout::Portrait);
    // A twip is 1/1440 inch, and the result is in millimetres to match the unit passed below: 720
    // gives 12.7. Zero or a negative setting falls back to three quarters of an inch, 19.05 mm.
    const auto inches = [](int twips) { return twips > 0 ? twips / 1440.0 * 25.4 : 25.4 * 0.75; };
    Printer.setPageMargins(
        QMarginsF(inches(s.LeftMargin), inches(s.TopMargin), inches(s.RightMargin), inches(s.BottomMargin)),
        QPageLayout::Millimeter);
    const QString file = Printer.outputFileName();
    if (!file.isEmpty()) {
        // A file is made in memory and written through the safe writer, so
        // that a failed write leaves an earlier file of that name whole.
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        {
            // The writer takes over the resolution and page layout of Printer, so the margins set
            // above hold for the file too. The inner block ends the writer's life before the
            // buffer's bytes are read.
            QPdfWriter pdf(&buffer);
            pdf.setResolution(Printer.resolution());
            pdf.setPageLayout(Printer.pageLayout());
            document.print(&pdf);
        }
        const QByteArray& bytes = buffer.data();
        // The view does not copy the bytes, so buffer must live until this call returns.
        const FileResult written = ReplaceFile(
            PathFromQt(file), std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
        if (!written) {
            ShowMessage("The procedures could not be printed (" + ToCp1252(PrinterShownName(Printer)) +
                            ").\r\n\r\n" + written.Message,
                        "Print", kStyleError);
            return;
        }
        accept();
        return;
    }
    document.print(&Printer);
    if (Printer.printerState() == QPrinter::Error) {
        ShowMessage("The procedures could not be printed (" + ToCp1252(PrinterShownName(Printer)) + ").",
                    "Print", kStyleError);
        return;
    }
    accept();
}
