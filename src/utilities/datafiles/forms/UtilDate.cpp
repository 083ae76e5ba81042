/*
 * Adds a variable derived from one or two date variables to a study: a sort key, a count of days
 * or a text form. The chosen function decides how many list entries may be selected, so
 * FunctionSelect_Click clears the selection and AltNames_Click polices it as it changes.
 * OKButton_Click checks the number again, since the list handler only warns in some cases, then
 * builds a request and runs the job. The flag trimming_ keeps the handlers' own changes to the
 * selection from being treated as clicks.
 */
#include "utilities/datafiles/forms/UtilDate.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QVBoxLayout>
#include <memory>

#include "base/HelpTopics.h"
#include "base/NumberText.h"
#include "base/Paths.h"
#include "base/Platform.h"
#include "utilities/datafiles/DateFunctions.h"
#include "utilities/datafiles/UtilityFiles.h"

UtilDate::UtilDate(QWidget* parent)
    : UtilityDialog(parent, QStringLiteral("Date Functions"), kDateFunctionsHelp) {
    setObjectName(QStringLiteral("UtilDate"));
    CodebookName = AddNameRow(QStringLiteral("Name of Codebook"), QStringLiteral("CodebookName"),
                              BrowseKind::Open, QStringLiteral("Codebooks"), ".cod");
    DataName = AddNameRow(QStringLiteral("Name of Data File"), QStringLiteral("DataName"), BrowseKind::Open,
                          QStringLiteral("Orvalis Data Files"), ".dat");
    NewCodebookName =
        AddNameRow(QStringLiteral("Name of New Codebook and Data File"), QStringLiteral("NewCodebookName"),
                   BrowseKind::Save, QStringLiteral("Orvalis Codebooks"), ".cod");
    auto* functions = new QWidget(this);
    auto* column = new QVBoxLayout(functions);
    column->setContentsMargins(0, 0, 0, 0);
    const char* captions[3] = {"Create date sort key", "Calculate number of days between 2 dates",
                               "Expand date to text"};
    // The index is the function's number throughout: 0 sort key, 1 days between two dates, 2 text.
    // No button is checked at first, so both handlers that read them allow for -1.
    for (int i = 0; i < 3; ++i) {
        FunctionSelect[i] = new QRadioButton(QString::fromLatin1(captions[i]), functions);
        FunctionSelect[i]->setObjectName(QStringLiteral("FunctionSelect%1").arg(i));
        column->addWidget(FunctionSelect[i]);
        connect(FunctionSelect[i], &QRadioButton::clicked, this, [this, i] { FunctionSelect_Click(i); });
    }
    AddWidgetRow(QStringLiteral("Function"), functions);
    AltNames = new QListWidget(this);
    AltNames->setObjectName(QStringLiteral("AltNames"));
    AltNames->setSelectionMode(QAbstractItemView::ExtendedSelection);
    AltNames->setMinimumHeight(120);
    AddWidgetRow(QStringLiteral("Hold Control Key to Select Multiple Variables "), AltNames);
    // The caption over the list tells what to select.
    if (QLayoutItem* caption = Rows()->itemAtPosition(Rows()->rowCount() - 2, 0); caption)
        Instructions = qobject_cast<QLabel*>(caption->widget());
    // The cast gives null if the item's widget is not a label, so Instructions is tested before
    // each use.
    if (Instructions) Instructions->setObjectName(QStringLiteral("Instructions"));
    connect(CodebookName, &QLineEdit::editingFinished, this, [this] { ReadCodebook(); });
    connect(AltNames, &QListWidget::itemSelectionChanged, this, [this] { AltNames_Click(); });
}

void UtilDate::FunctionSelect_Click(int index) {
    if (Instructions)
        Instructions->setText(index == 1 ? QStringLiteral("Hold Control Key & Select Two Date Variables")
                                         : QStringLiteral("Select the Date Variable"));
    // A new function starts from no selection.
    trimming_ = true;
    // Clearing emits itemSelectionChanged at once, which calls AltNames_Click; the flag makes that
    // call return without a message.
    AltNames->clearSelection();
    trimming_ = false;
}

// Judges the new selection against the chosen function. Without a function it asks for one, for
// functions 0 and 2 it cuts the selection down to one entry, and for function 1 it only warns
// above two.
void UtilDate::AltNames_Click() {
    if (trimming_) return;
    int function = -1;
    for (int i = 0; i < 3; ++i)
        if (FunctionSelect[i]->isChecked()) function = i;
    const QList<QListWidgetItem*> selected = AltNames->selectedItems();
    // The messages wait until the click that changed the selection is over.
    const auto later = [this](const char* text) {
        // Queued delivery runs the call from the event loop, so the message box does not open
        // inside the list's own mouse handling.
        QMetaObject::invokeMethod(
            this, [this, text] { Message(text, "Error", kStyleInformation); }, Qt::QueuedConnection);
    };
    // An emptied selection gives no cause for a message, so only a real choice is answered.
    if (function < 0) {
        if (!selected.isEmpty()) later("You must first select a function.");
        return;
    }
    if (function != 1 && selected.size() > 1) {
        // Only the entry clicked last stays selected, once the click that
        // changed the selection is over (the list would otherwise redo it).
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Read when the queued call runs, not when it was posted. With rows 0, 1 and 2
                // selected and row 1 current, rows 2 and 0 are deselected and row 1 remains.
                QListWidgetItem* current = AltNames->currentItem();
                // Each setSelected(false) can emit the selection signal again; without the flag
                // every step would queue another trimming.
                trimming_ = true;
                for (int i = AltNames->count() - 1; i >= 0; --i)
                    if (AltNames->item(i) != current) AltNames->item(i)->setSelected(false);
                trimming_ = false;
            },
            Qt::QueuedConnection);
        return;
    }
    // The extra entries stay selected here, as there is no telling which two are meant;
    // OKButton_Click refuses any number but two.
    if (function == 1 && selected.size() > 2) later("Select only two variables (date 1 & date 2).");
}

void UtilDate::Browsed(QLineEdit* box, const std::string&) {
    // Only the codebook box has others that depend on it. setText does not emit editingFinished,
    // so the list is read from here.
    if (box != CodebookName) return;
    if (DataName->text().isEmpty()) {
        const QString text = box->text();
        DataName->setText(text.left(text.lastIndexOf(QLatin1Char('.'))) + QStringLiteral(".dat"));
    }
    ReadCodebook();
}

bool UtilDate::ReadCodebook() {
    // A name that no longer names the codebook read leaves nothing to convert.
    return ReadListedCodebook(CodebookName, AltNames, codebook_, codebookPath_);
}

void UtilDate::OKButton_Click() {
    for (QLineEdit* box : {CodebookName, DataName, NewCodebookName})
        if (box->text().trimmed().isEmpty()) {
            QApplication::beep();
            box->setFocus();
            return;
        }
    int function = -1;
    for (int i = 0; i < 3; ++i)
        if (FunctionSelect[i]->isChecked()) function = i;
    if (function < 0) {
        Message("Select a function.", "Error", kStyleInformation);
        return;
    }
    // Read again before the selection is collected, so that the row numbers refer to the tables
    // now in codebook_.
    if (!ReadCodebook()) {
        Message(CompleteFileName(UtilityBytes(CodebookName->text().trimmed()), ".cod", ProjectPath()) +
                    " not found.",
                "Codebook Error", kStyleError, CodebookName);
        return;
    }
    // The selected variables from the last one up: date 1 is the later one.
    std::vector<int> selected;
    // Counting down puts the higher variable number first: selected rows 2 and 5 give 6 and 3, so
    // First is 6 and Second is 3. The order in which they were clicked plays no part.
    for (int i = AltNames->count() - 1; i >= 0; --i)
        if (AltNames->item(i)->isSelected()) selected.push_back(i + 1);
    const bool two = function == 1;
    // The count must match exactly, which also guards the indexing of selected below.
    if (selected.size() != (two ? 2u : 1u)) {
        Message(two ? "Select two variables." : "Select a variable.", "Error", kStyleInformation);
        return;
    }
    const auto source =
        TakeName(DataName, ".dat", "Data file name must be specified.", "Data File Error", true);
    if (!source) return;
    std::string newBase =
        CompleteFileName(UtilityBytes(NewCodebookName->text().trimmed()), ".cod", ProjectPath());
    // Cuts the extension only when the dot follows the last slash, so a dotted folder name stays
    // whole; both output paths then share one base.
    if (const size_t dot = newBase.rfind('.'); dot != std::string::npos && dot > newBase.rfind('/'))
        newBase.erase(dot);
    DateRequest request;
    request.Function = function == 0 ? DateFunction::SortKey
                       : two         ? DateFunction::DayCount
                                     : DateFunction::Text;
    request.First = selected[0];
    // Variable numbers start at 1, so 0 marks that there is no second date.
    request.Second = two ? selected[1] : 0;
    request.SourceData = *source;
    request.NewCodebookPath = newBase + ".cod";
    request.NewDataPath = newBase + ".dat";
    request.Today = FormatDate(Platform().clock->Now().date);
    auto out = std::make_shared<DateOutcome>();
    // A copy of the tables for the job, independent of what the dialog later reads into codebook_.
    auto codebook = std::make_shared<const CodebookTables>(*codebook_);
    RunJob(
        [out, codebook, request](TaskControl& control) {
            *out = AddDateVariable(*codebook, request, control);
            if (!out->Ok) control.Fail(out->Message);
        },
        [this](const TaskResult& end) {
            // After a failure or a cancelled job the dialog stays open with its entries; only a
            // completed one accepts it.
            if (end.End != TaskEnd::Completed) {
                if (end.End == TaskEnd::Failed) Message(end.Message, "Date Conversion", kStyleError);
                return;
            }
            Message("Conversion was successful!", "Date Conversion", kStyleInformation);
            accept();
        });
}
