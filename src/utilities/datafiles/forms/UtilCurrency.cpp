/*
 * Converts selected variables of a study between currency text and numbers and writes the result
 * under a new study name. The list of variables is filled from the codebook through ReadCodebook,
 * which runs when the name is edited, after browsing and once more on OK, so that the selection
 * and the tables in codebook_ belong together. OKButton_Click turns the controls into a request, a
 * job does the conversion, and the closing callback shows a report if there is one.
 */
#include "utilities/datafiles/forms/UtilCurrency.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QVBoxLayout>
#include <memory>

#include "base/HelpTopics.h"
#include "base/NumberText.h"
#include "base/Paths.h"
#include "base/Platform.h"
#include "startup/Settings.h"
#include "utilities/datafiles/CurrencyConversion.h"
#include "utilities/datafiles/UtilityFiles.h"

UtilCurrency::UtilCurrency(QWidget* parent)
    : UtilityDialog(parent, QStringLiteral("Currency Conversion"), kCurrencyHelp) {
    setObjectName(QStringLiteral("UtilCurrency"));
    auto* frame = new QGroupBox(QStringLiteral("Converison Type"), this);
    frame->setObjectName(QStringLiteral("SSFrame1"));
    auto* column = new QVBoxLayout(frame);
    const char* captions[2] = {"Convert Alpha Currency Field(s) To Numeric",
                               "Convert Numeric Field(s) To Alpha Currency"};
    // Neither button is checked at the start, which is why OKButton_Click tests for a choice.
    // Index 0 is text to numbers, index 1 the way back.
    for (int i = 0; i < 2; ++i) {
        Replacement[i] = new QRadioButton(QString::fromLatin1(captions[i]), frame);
        Replacement[i]->setObjectName(QStringLiteral("Replacement%1").arg(i));
        column->addWidget(Replacement[i]);
    }
    CheckCents = new QCheckBox(QStringLiteral("Round to whole dollar"), frame);
    CheckCents->setObjectName(QStringLiteral("CheckCents"));
    column->addWidget(CheckCents);
    AddWidgetRow(QString(), frame);
    CodebookName = AddNameRow(QStringLiteral("Name of Codebook"), QStringLiteral("CodebookName"),
                              BrowseKind::Open, QStringLiteral("Codebooks"), ".cod");
    DataName = AddNameRow(QStringLiteral("Name of Data File"), QStringLiteral("DataName"), BrowseKind::Open,
                          QStringLiteral("Orvalis Data Files"), ".dat");
    NewCodebookName =
        AddNameRow(QStringLiteral("Name of New Codebook and Data File"), QStringLiteral("NewCodebookName"),
                   BrowseKind::Save, QStringLiteral("Orvalis Codebooks"), ".cod");
    AltNames = new QListWidget(this);
    AltNames->setObjectName(QStringLiteral("AltNames"));
    // Several variables can be converted in one run, unlike a single-selection list would allow.
    AltNames->setSelectionMode(QAbstractItemView::ExtendedSelection);
    AltNames->setMinimumHeight(120);
    AddWidgetRow(QStringLiteral("Hold Control Key to Select Multiple Variables "), AltNames);
    // Fires when the user leaves the box or presses Enter, not when code sets the text; Browsed
    // therefore calls ReadCodebook itself.
    connect(CodebookName, &QLineEdit::editingFinished, this, [this] { ReadCodebook(); });
}

void UtilCurrency::Browsed(QLineEdit* box, const std::string&) {
    if (box != CodebookName) return;
    // An entered data name is kept. Without a dot lastIndexOf gives -1, for which left returns the
    // whole text, so "survey" becomes "survey.dat".
    if (DataName->text().isEmpty()) {
        const QString text = box->text();
        DataName->setText(text.left(text.lastIndexOf(QLatin1Char('.'))) + QStringLiteral(".dat"));
    }
    ReadCodebook();
}

bool UtilCurrency::ReadCodebook() {
    // A name that no longer names the codebook read leaves nothing to convert.
    return ReadListedCodebook(CodebookName, AltNames, codebook_, codebookPath_);
}

void UtilCurrency::OKButton_Click() {
    // Stops at the first empty box, in the order listed, with a beep and the focus instead of a
    // message.
    for (QLineEdit* box : {CodebookName, DataName, NewCodebookName})
        if (box->text().trimmed().isEmpty()) {
            QApplication::beep();
            box->setFocus();
            return;
        }
    if (!Replacement[0]->isChecked() && !Replacement[1]->isChecked()) {
        Message("Select a conversion type.", "Error", kStyleInformation);
        return;
    }
    // Without a codebook read the study would be rewritten with an empty one.
    if (!ReadCodebook()) {
        Message(CompleteFileName(UtilityBytes(CodebookName->text().trimmed()), ".cod", ProjectPath()) +
                    " not found.",
                "Codebook Error", kStyleError, CodebookName);
        return;
    }
    // Collected only after ReadCodebook has been given the list. Variable numbers start at 1 and
    // rows at 0: selected rows 0 and 3 give variables 1 and 4.
    std::vector<int> selected;
    for (int i = 0; i < AltNames->count(); ++i)
        if (AltNames->item(i)->isSelected()) selected.push_back(i + 1);
    if (selected.empty()) {
        Message("Select a variable.", "Error", kStyleInformation, AltNames);
        return;
    }
    const auto source =
        TakeName(DataName, ".dat", "Data file name must be specified.", "Data File Error", true);
    if (!source) return;
    // Whatever extension was typed, the new study is the name with ".cod" and ".dat".
    std::string newBase =
        CompleteFileName(UtilityBytes(NewCodebookName->text().trimmed()), ".cod", ProjectPath());
    // The dot must lie behind the last slash, so that a dot in a folder name is not taken for an
    // extension. "/p/v1.2/study.txt" is cut to "/p/v1.2/study", and both new paths are built from
    // that.
    if (const size_t dot = newBase.rfind('.'); dot != std::string::npos && dot > newBase.rfind('/'))
        newBase.erase(dot);
    CurrencyRequest request;
    request.ToNumbers = Replacement[0]->isChecked();
    // The box asks for whole dollars while the request asks for cents, hence the negation.
    request.Cents = !CheckCents->isChecked();
    request.Variables = selected;
    request.CurrencySymbol = Settings().CurrencySymbol;
    request.SourceData = *source;
    request.NewCodebookPath = newBase + ".cod";
    request.NewDataPath = newBase + ".dat";
    request.Today = FormatDate(Platform().clock->Now().date);
    auto out = std::make_shared<CurrencyOutcome>();
    // The job works on a copy, so a later reading of the codebook into codebook_ cannot change the
    // tables under it. The dereference relies on ReadCodebook having returned true.
    auto codebook = std::make_shared<const CodebookTables>(*codebook_);
    RunJob(
        [out, codebook, request](TaskControl& control) {
            *out = ConvertCurrency(*codebook, request, control);
            if (!out->Ok) control.Fail(out->Message);
        },
        [this, out](const TaskResult& end) {
            if (end.End != TaskEnd::Completed) {
                if (end.End == TaskEnd::Failed) Message(end.Message, "Currency Conversion", kStyleError);
                return;
            }
            // An empty report means there is nothing to list; otherwise the message points to the
            // report, which is shown before the dialog is accepted.
            Message(out->Report.empty() ? std::string("Conversion was successful!")
                                        : "Conversion was successful!\r\n\r\nSee warnings/error report.",
                    "Currency Conversion", kStyleInformation);
            if (!out->Report.empty()) ShowReport(out->Report);
            accept();
        });
}
