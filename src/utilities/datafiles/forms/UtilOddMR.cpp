/*
 * Turns groups of yes-or-no variables into multiple-response variables by running
 * ConvertMultipleResponse as a job. ReadCodebook fills the variable list; Add_Click makes a group
 * from the selected rows, lets EditGroup amend it and appends it to Groups; OK passes copies of
 * the codebook and the groups to the job. Groups refer to variables by number, so they are valid
 * only for the codebook they were made from, and ReadCodebook drops them when another is read or
 * reading fails.
 */
#include "utilities/datafiles/forms/UtilOddMR.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <memory>

#include "base/HelpTopics.h"
#include "base/NumberText.h"
#include "base/Paths.h"
#include "base/Platform.h"
#include "utilities/datafiles/UtilityFiles.h"

namespace {

// The group window: code, name, label and value labels of one group.
bool ShowGroupWindow(QWidget* parent, MrGroup& group) {
    // The window is modal and lives on the stack, so its widgets are gone when the function
    // returns and the texts must be copied out before that.
    QDialog window(parent);
    window.setObjectName(QStringLiteral("ShowMRGroup"));
    window.setWindowTitle(QStringLiteral("Multiple Response Group"));
    auto* form = new QFormLayout(&window);
    auto* code = new QLineEdit(UtilityText(group.Code), &window);
    // The code that marks an item as selected is limited to a single character.
    code->setMaxLength(1);
    auto* name = new QLineEdit(UtilityText(group.Name), &window);
    auto* label = new QPlainTextEdit(UtilityText(group.Label), &window);
    auto* values = new QPlainTextEdit(UtilityText(group.ValueLabels), &window);
    form->addRow(QStringLiteral("What code or value indicates a selected item?"), code);
    form->addRow(QStringLiteral("New variable name for the multiple response group:"), name);
    form->addRow(QStringLiteral("New variable label for the multiple response group:"), label);
    form->addRow(QStringLiteral("Value codes and labels for the multiple response group:"), values);
    auto* buttons = new QDialogButtonBox(&window);
    buttons->addButton(QStringLiteral("Convert"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    form->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &window, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &window, &QDialog::reject);
    // The group is written only below this point, so Cancel leaves it as it was passed in.
    if (window.exec() != QDialog::Accepted) return false;
    group.Code = UtilityBytes(code->text());
    group.Name = UtilityBytes(name->text());
    group.Label = UtilityBytes(label->toPlainText());
    // The text box separates lines with a bare line feed, while the value labels are stored with
    // carriage return and line feed: "1 A\n2 B" becomes "1 A\r\n2 B".
    group.ValueLabels =
        UtilityBytes(values->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n")));
    return true;
}

} // namespace

UtilOddMR::UtilOddMR(QWidget* parent)
    : UtilityDialog(parent, QStringLiteral("Fix Multiple Response Variables"), kMultipleResponseHelp) {
    setObjectName(QStringLiteral("UtilOddMR"));
    auto* banner = new QLabel(
        QStringLiteral("Convert dichotomous multiple response variables to Orvalis format."), this);
    Rows()->addWidget(banner, 0, 0, 1, 2);
    CodebookName = AddNameRow(QStringLiteral("Name of Codebook"), QStringLiteral("CodebookName"),
                              BrowseKind::Open, QStringLiteral("Codebooks"), ".cod");
    DataName = AddNameRow(QStringLiteral("Name of Data File"), QStringLiteral("DataName"), BrowseKind::Open,
                          QStringLiteral("Orvalis Data Files"), ".dat");
    NewCodebookName =
        AddNameRow(QStringLiteral("Name of New Codebook and Data File"), QStringLiteral("NewCodebookName"),
                   BrowseKind::Save, QStringLiteral("Orvalis Codebooks"), ".cod");
    auto* instructions =
        new QLabel(QStringLiteral("Select a group of multiple response variables. Then click the "
                                  "plus button to add them to the conversion."),
                   this);
    instructions->setWordWrap(true);
    Rows()->addWidget(instructions, Rows()->rowCount(), 0, 1, 2);
    AltNames = new QListWidget(this);
    AltNames->setObjectName(QStringLiteral("AltNames"));
    // Lets several variables be selected together, as one group is made from the whole selection.
    AltNames->setSelectionMode(QAbstractItemView::ExtendedSelection);
    const int row = Rows()->rowCount();
    Rows()->addWidget(AltNames, row, 0);
    Add = new QPushButton(QStringLiteral("+"), this);
    Add->setObjectName(QStringLiteral("Add"));
    Add->setFixedWidth(32);
    Add->setAutoDefault(false);
    Rows()->addWidget(Add, row, 1, Qt::AlignTop);
    // Add_Click goes through this member rather than calling the window directly, so it can be
    // replaced to run without a modal window.
    EditGroup = [this](MrGroup& group) { return ShowGroupWindow(this, group); };
    connect(Add, &QPushButton::clicked, this, [this] { Add_Click(); });
    connect(CodebookName, &QLineEdit::editingFinished, this, [this] { ReadCodebook(); });
}

// Proposes a data file beside the browsed codebook when that box is empty, then reads the
// codebook. The direct call is needed because setting a box's text from code does not emit
// editingFinished.
void UtilOddMR::Browsed(QLineEdit* box, const std::string&) {
    if (box != CodebookName) return;
    if (DataName->text().isEmpty()) {
        const QString text = box->text();
        // Without a dot, lastIndexOf gives -1 and left(-1) returns the whole text, so "survey"
        // becomes "survey.dat" just as "survey.cod" does.
        DataName->setText(text.left(text.lastIndexOf(QLatin1Char('.'))) + QStringLiteral(".dat"));
    }
    ReadCodebook();
}

bool UtilOddMR::ReadCodebook() {
    // The groups belong to the codebook they were made from.
    const std::string held = codebookPath_;
    const bool read = ReadListedCodebook(CodebookName, AltNames, codebook_, codebookPath_);
    // Reading the same path again keeps the groups. OK depends on this, since it reads the
    // codebook once more just before converting.
    if (!read || codebookPath_ != held) Groups.clear();
    return read;
}

// Turns the selection into a group and keeps it if the user confirms. The selection is cleared
// whatever the outcome, so the next group starts from an empty one.
void UtilOddMR::Add_Click() {
    std::vector<int> selected;
    // List rows count from 0 and variables from 1, so rows 0 and 2 give variables 1 and 3.
    for (int i = 0; i < AltNames->count(); ++i)
        if (AltNames->item(i)->isSelected()) selected.push_back(i + 1);
    AltNames->clearSelection();
    if (selected.empty() || !codebook_) {
        Message("No variables were selected.", "Variable Selection Required", kStyleError);
        return;
    }
    if (Groups.size() >= 25) {
        Message("At most 25 groups can be converted at once.", "Variable Selection Required", kStyleError);
        return;
    }
    // The last argument is the new group's place in the list: with two groups held it is 3.
    MrGroup group = MakeMrGroup(*codebook_, selected, static_cast<int>(Groups.size()) + 1);
    // A cancelled group is dropped, so its number goes to the next one tried.
    if (EditGroup(group)) Groups.push_back(std::move(group));
}

// Checks that the three names are filled, reads the codebook again and starts the conversion. A
// blank box gets only a beep and the focus.
void UtilOddMR::OKButton_Click() {
    for (QLineEdit* box : {CodebookName, DataName, NewCodebookName})
        if (box->text().trimmed().isEmpty()) {
            QApplication::beep();
            box->setFocus();
            return;
        }
    // Makes sure codebook_ and Groups match the name now in the box before they are copied for the
    // job.
    if (!ReadCodebook()) {
        Message(CompleteFileName(UtilityBytes(CodebookName->text().trimmed()), ".cod", ProjectPath()) +
                    " not found.",
                "Codebook Error", kStyleError, CodebookName);
        return;
    }
    const auto source =
        TakeName(DataName, ".dat", "Data file name must be specified.", "Data File Error", true);
    if (!source) return;
    // The new study's two files share the typed folder and base name.
    std::string newBase =
        CompleteFileName(UtilityBytes(NewCodebookName->text().trimmed()), ".cod", ProjectPath());
    // Only a dot after the last slash starts an extension: "/v1.2/new.cod" becomes "/v1.2/new",
    // and "/v1.2/new" stays whole instead of being cut to "/v1".
    if (const size_t dot = newBase.rfind('.'); dot != std::string::npos && dot > newBase.rfind('/'))
        newBase.erase(dot);
    const CivilDate today = Platform().clock->Now().date;
    const std::string date = FormatDate(today);
    auto out = std::make_shared<MrOutcome>();
    // The job gets its own copy, so reading another codebook into the dialog cannot pull the
    // tables from under it.
    auto codebook = std::make_shared<const CodebookTables>(*codebook_);
    RunJob(
        [out, codebook, groups = Groups, source = *source, newBase, date](TaskControl& control) {
            *out = ConvertMultipleResponse(*codebook, groups, source, newBase + ".cod", newBase + ".dat",
                                           date, control);
            // Without this call a failed conversion would end as Completed and be announced as a
            // success.
            if (!out->Ok) control.Fail(out->Message);
        },
        [this](const TaskResult& end) {
            if (end.End != TaskEnd::Completed) {
                if (end.End == TaskEnd::Failed)
                    Message(end.Message, "Multiple Response Conversion", kStyleError);
                return;
            }
            Message("Conversion was successful!", "Multiple Response Conversion", kStyleInformation);
            accept();
        });
}
