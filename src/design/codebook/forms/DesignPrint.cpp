/*
 * Runs the dialog that lists the codebook on paper or into an RTF file. The check boxes become
 * PrintoutOptions, the selection text becomes a list of variables, and BuildCodebookPrintout turns
 * both into one RTF string from which either output starts. The file route reads that string into
 * a QTextDocument and writes it out again; the printer route prints the document. StudyName is
 * read when OK is pressed, so the caller has to set it before then.
 */
#include "design/codebook/forms/DesignPrint.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTextDocument>
#include <QVBoxLayout>

#include "base/HelpTopics.h"
#include "base/NumberText.h"
#include "base/Platform.h"
#include "base/SafeFile.h"
#include "design/codebook/CodebookPrintout.h"
#include "design/codebook/forms/VariableSelectionBox.h"
#include "document/QtText.h"
#include "document/RtfReader.h"
#include "document/RtfWriter.h"
#include "forms/Printers.h"
#include "forms/QtPlatform.h"
#include "forms/WindowHelp.h"
#include "startup/Settings.h"
#include "study/CodebookTables.h"

namespace {}

DesignPrint::DesignPrint(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("DesignPrint"));
    setWindowTitle(QStringLiteral("Print Codebook"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint);
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setHorizontalSpacing(14);

    Frame1 = new QGroupBox(QStringLiteral("What To Print"), this);
    auto* what = new QVBoxLayout(Frame1);
    PrintVariableLabels = new QCheckBox(QStringLiteral("Variable Labels"), Frame1);
    PrintValueLabels = new QCheckBox(QStringLiteral("Value Labels"), Frame1);
    PrintValidCodes = new QCheckBox(QStringLiteral("Valid Codes"), Frame1);
    PrintSkipCodes = new QCheckBox(QStringLiteral("Skip Codes"), Frame1);
    PrintVariableLabels->setChecked(true);
    PrintValueLabels->setChecked(true);
    for (QCheckBox* box : {PrintVariableLabels, PrintValueLabels, PrintValidCodes, PrintSkipCodes})
        what->addWidget(box);
    layout->addWidget(Frame1, 0, 0);

    const VariableSelectionBox box = MakeVariableSelectionBox(this, QStringLiteral("Print All Variables"),
                                                              QStringLiteral("Print Selected Variables"),
                                                              QStringLiteral("Variables to print:"));
    Frame3 = box.frame;
    PrintAll = box.all;
    PrintSelected = box.selected;
    PrintLabel1 = box.label;
    VariablesToPrint = box.variables;
    PrintLabel2 = box.hint;
    layout->addWidget(Frame3, 0, 1);

    PrintToFile = new QCheckBox(QStringLiteral("Print To File"), this);
    layout->addWidget(PrintToFile, 1, 0);
    Msg = new QLabel(this);
    Msg->setObjectName(QStringLiteral("Msg"));
    ProgressBar = new QProgressBar(this);
    ProgressBar->hide();
    layout->addWidget(Msg, 1, 1);
    layout->addWidget(ProgressBar, 2, 1);

    auto* buttons = new QHBoxLayout();
    OKButton = new QPushButton(QStringLiteral("OK"), this);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    SettingsButton = new QPushButton(QStringLiteral("Settings"), this);
    Command2 = new QPushButton(QStringLiteral("Help"), this);
    OKButton->setDefault(true);
    for (QPushButton* b : {OKButton, CancelButton, SettingsButton, Command2})
        buttons->addWidget(b);
    layout->addLayout(buttons, 3, 0, 1, 2);

    const int count = Codebook().VarCount;
    Msg->setText(count == 1 ? QStringLiteral("There is 1 variable in the codebook.")
                            : QStringLiteral("There are") + QString::fromStdString(Str(count)) +
                                  QStringLiteral(" variables in the codebook."));
    connect(PrintAll, &QRadioButton::clicked, this, [this] { PrintSelection_Click(0); });
    connect(PrintSelected, &QRadioButton::clicked, this, [this] { PrintSelection_Click(1); });
    connect(PrintToFile, &QCheckBox::clicked, this, &DesignPrint::PrintToFile_Click);
    connect(OKButton, &QPushButton::clicked, this, &DesignPrint::OKButton_Click);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // This QPrinter lives only for the click. OKButton_Click makes another one and gets its
    // printer through SelectDefaultPrinter.
    connect(SettingsButton, &QPushButton::clicked, this, [this] {
        QPrinter printer;
        ChoosePrinter(this, printer);
    });
    connect(Command2, &QPushButton::clicked, this, [] { ShowHelpContext(kPrintCodebookHelp); });
    SetWindowHelp(this, kPrintCodebookHelp);
    // Comes last because it works on the selection widgets made above, and gives them the state
    // that a click on Print All Variables would.
    PrintSelection_Click(0);
}

void DesignPrint::PrintSelection_Click(int index) {
    ShowVariableSelection(PrintLabel1, VariablesToPrint, PrintLabel2, index == 1, Codebook().VarCount);
}

// Keeps the tick and the path together: the old path is dropped on each click, and the tick
// survives only when a file was chosen. Unticking therefore forgets the file, and ticking again
// asks anew.
void DesignPrint::PrintToFile_Click() {
    PrintFilePath.clear();
    if (!PrintToFile->isChecked()) return;
    QFileDialog dialog(this, QStringLiteral("Print To File"), PathToQt(Settings().ProjectPath));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(QStringLiteral("Rich Text Files (*.rtf)"));
    dialog.setDefaultSuffix(QStringLiteral("rtf"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        // setChecked does not emit clicked, so taking the tick back does not start this method
        // again.
        PrintToFile->setChecked(false);
        return;
    }
    PrintFilePath = PathFromQt(dialog.selectedFiles().first());
}

// The file is written from the document that ReadRtf filled, with the page setup found in the RTF,
// not from the string itself. A failed write is reported here, so the caller only has to stop on
// false.
bool DesignPrint::SaveListing(const std::string& rtf, const std::string& path) {
    // Through the document layer, as every RTF the program saves.
    QTextDocument document;
    const RtfReadResult read = ReadRtf(rtf, document);
    PageSetup page = read.page;
    // RTF margins are in twips, 1440 to the inch, so 720 is half an inch. A top margin of 360 is
    // raised to 720 and one of 1440 stays; the side margins go through unchanged.
    if (page.topMargin < 720) page.topMargin = 720;
    if (page.bottomMargin < 720) page.bottomMargin = 720;
    const FileResult written = ReplaceFile(path, WriteRtf(document, page));
    if (!written) {
        ShowMessage("The codebook listing could not be saved.\r\n\r\n" + written.Message, "Error",
                    kStyleError);
        return false;
    }
    return true;
}

// Collects the options, builds the listing and sends it to one of the two outputs. An empty
// selection or a failed save returns before accept(), which leaves the dialog open for another
// try.
void DesignPrint::OKButton_Click() {
    PrintoutOptions options;
    options.VariableLabels = PrintVariableLabels->isChecked();
    options.ValueLabels = PrintValueLabels->isChecked();
    options.ValidCodes = PrintValidCodes->isChecked();
    options.SkipCodes = PrintSkipCodes->isChecked();
    // The radio buttons are not asked here; the text in VariablesToPrint is what gets parsed.
    const std::vector<int> variables = ParsePrintSelection(ToCp1252(VariablesToPrint->text()));
    if (variables.empty()) {
        ShowMessage("The selection names no variable of the codebook.", "Error", kStyleError);
        return;
    }
    // The selection holds at least one variable by now, so the upper end is 1 or more. With a
    // range of 0 to 0 Qt would show a busy indicator in place of progress.
    ProgressBar->setRange(0, static_cast<int>(variables.size()));
    ProgressBar->setValue(0);
    Msg->hide();
    ProgressBar->show();
    const PrintoutPage page = PrintoutPageFromSettings();
    const std::string rtf =
        BuildCodebookPrintout(options, page, variables, StudyName, Platform().clock->Now().date,
                              [this](int done) { ProgressBar->setValue(done); });
    if (PrintToFile->isChecked() && !PrintFilePath.empty()) {
        if (!SaveListing(rtf, PrintFilePath)) return;
    } else {
        QPrinter printer;
        SelectDefaultPrinter(printer);
        // The page settings are in twips: 1440 make an inch and 20 make a point. A paper width of
        // 12240 becomes 8.5 inches, and a left margin of 1440 becomes 72 points, which is one
        // inch.
        QPageLayout layout(
            QPageSize(QSizeF(page.PaperWidth / 1440.0, page.PaperHeight / 1440.0), QPageSize::Inch),
            QPageLayout::Portrait,
            QMarginsF(page.LeftMargin / 20.0, page.TopMargin / 20.0, page.RightMargin / 20.0,
                      page.BottomMargin / 20.0),
            QPageLayout::Point);
        printer.setPageLayout(layout);
        QTextDocument document;
        ReadRtf(rtf, document);
        document.print(&printer);
    }
    accept();
}
