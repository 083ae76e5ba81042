/*
 * Builds the three dialogs in code and connects them to the data-entry window. The Find dialog
 * writes its choices straight into the window's session, and each change of text, method,
 * direction or field restarts the search at the current record. Go To passes the typed text to the
 * session and closes only when it is accepted. Data Input Settings works on its own copies, which
 * reach the shared settings only through OK.
 */
#include "datamanager/forms/DBMDialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "base/Platform.h"
#include "datamanager/forms/DBMForm.h"
#include "document/QtText.h"
#include "forms/ColorPicker.h"
#include "forms/FindReplace.h"
#include "search/SearchHistory.h"
#include "startup/Settings.h"

namespace {

// The lowest byte of the colour is red and the third is blue: 0x0000FF gives "#ff0000".
QString ColourName(int32_t colour) {
    return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF).name();
}

} // namespace

// --- Find ------------------------------------------------------------------------------

DBMFindDlg::DBMFindDlg(DBMForm* owner) : QDialog(owner), owner_(owner) {
    setWindowTitle(QStringLiteral("Find"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Field To Search"), this), 0, 0);
    VarName = new QComboBox(this);
    layout->addWidget(VarName, 1, 0);
    layout->addWidget(new QLabel(QStringLiteral("Search For"), this), 2, 0);
    FindThis = new QComboBox(this);
    FindThis->setEditable(true);
    FindThis->setMinimumWidth(240);
    layout->addWidget(FindThis, 3, 0);
    auto* method = new QGroupBox(QStringLiteral("Search Method"), this);
    auto* methodLayout = new QVBoxLayout(method);
    const char* methods[] = {"Exact Match", "Partial Match", "Soundex"};
    for (int k = 0; k < 3; ++k) {
        MethodButton[k] = new QRadioButton(QString::fromLatin1(methods[k]), method);
        methodLayout->addWidget(MethodButton[k]);
    }
    auto* direction = new QGroupBox(QStringLiteral("Search Direction"), this);
    auto* directionLayout = new QVBoxLayout(direction);
    const char* directions[] = {"All", "Forward", "Backward"};
    for (int k = 0; k < 3; ++k) {
        SearchButton[k] = new QRadioButton(QString::fromLatin1(directions[k]), direction);
        directionLayout->addWidget(SearchButton[k]);
    }
    auto* groups = new QHBoxLayout;
    groups->addWidget(method);
    groups->addWidget(direction);
    layout->addLayout(groups, 4, 0);
    FindNextButton = new QPushButton(QStringLiteral("Find Next"), this);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    FindNextButton->setDefault(true);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(FindNextButton);
    buttons->addWidget(CancelButton);
    buttons->addStretch(1);
    layout->addLayout(buttons, 0, 1, 5, 1);

    // The controls are filled from the session before any signal is connected, so setting them
    // here does not write back into it.
    DataEntrySession& s = owner_->Session;
    FillHistoryList(FindThis, Histories().FindHistory);
    if (FindThis->count() > 0) FindThis->setCurrentIndex(0);
    const CodebookTables& cb = s.Tables();
    for (int n = 1; n <= cb.VarCount; ++n) {
        VarName->addItem(QString::number(n) + QStringLiteral(". ") + FromCp1252(cb.VarNames[n]));
    }
    // Variables count from 1 and combo rows from 0, so variable 3 is row 2.
    if (s.CurrentField >= 1 && s.CurrentField <= VarName->count())
        VarName->setCurrentIndex(s.CurrentField - 1);
    SetSoundexFor(s.CurrentField);
    // Soundex is not offered for a numeric variable; its stored method goes back to 0, Exact
    // Match, whichever one was used last.
    if (IsNumericVariable(cb, s.CurrentField)) s.FindMethod = 0;
    // The clamp keeps a stored value outside 0 to 2 from indexing past the three buttons.
    SearchButton[std::clamp(s.FindDirection, 0, 2)]->setChecked(true);
    MethodButton[std::clamp(s.FindMethod, 0, 2)]->setChecked(true);
    s.SearchWrapped = false;
    SearchStartRecord = s.CurrentRecord;

    // The activated signal comes only from the user's choice, so the setCurrentIndex calls in
    // VarName_Click do not call it again.
    connect(VarName, &QComboBox::activated, this, &DBMFindDlg::VarName_Click);
    connect(FindThis, &QComboBox::editTextChanged, this, [this] { SearchChanged(); });
    for (int k = 0; k < 3; ++k) {
        connect(MethodButton[k], &QRadioButton::toggled, this, [this, k](bool on) {
            // A change of choice toggles two buttons, one off and one on; only the one switched on
            // is stored.
            if (!on) return;
            owner_->Session.FindMethod = k;
            SearchChanged();
        });
        connect(SearchButton[k], &QRadioButton::toggled, this, [this, k](bool on) {
            if (!on) return;
            owner_->Session.FindDirection = k;
            SearchChanged();
        });
    }
    connect(FindNextButton, &QPushButton::clicked, this, &DBMFindDlg::FindNextButton_Click);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    loading_ = false;
}

// Makes the next Find Next a new search: it starts from the record now shown and has not wrapped
// yet. While loading_ is set, changes come from the program and must not restart anything.
void DBMFindDlg::SearchChanged() {
    if (loading_) return;
    owner_->Session.SearchWrapped = false;
    SearchStartRecord = owner_->Session.CurrentRecord;
}

void DBMFindDlg::SetSoundexFor(int variable) {
    const bool numeric = IsNumericVariable(owner_->Session.Tables(), variable);
    // Checking button 0 runs its toggled handler once that is connected, so the session's
    // FindMethod follows. This is done before Soundex is disabled, which would otherwise leave a
    // disabled button checked.
    if (numeric && MethodButton[2]->isChecked()) MethodButton[0]->setChecked(true);
    MethodButton[2]->setEnabled(!numeric);
}

// Moves the window to the chosen variable. One without a field on the form is refused, and the box
// goes back to the current field.
void DBMFindDlg::VarName_Click(int index) {
    DataEntrySession& s = owner_->Session;
    const int v = index + 1;
    if (!s.HasField(v)) {
        ShowMessage("The requested field is not shown on the form.", "Orvalis", kStylePlain);
        VarName->setCurrentIndex(s.CurrentField - 1);
        return;
    }
    // What the input box holds reaches its field before the box moves.
    s.InputText = ToCp1252(owner_->InputControl->text());
    // Must come before CurrentField changes, or the text would be saved under the new field.
    s.SaveContents();
    s.CurrentField = v;
    owner_->GoToField();
    // GoToField gives the focus to the window's input box, so the dialog is brought to the front
    // again.
    raise();
    SearchChanged();
    SetSoundexFor(v);
}

void DBMFindDlg::FindNextButton_Click() {
    DataEntrySession& s = owner_->Session;
    // Taken before the list is filled again below, which can change the text in the box.
    const std::string typed = ToCp1252(FindThis->currentText());
    const CommandResult result = s.FindNextStep(typed, SearchStartRecord);
    // The box shows the text without its blanks; the list the history.
    const bool was = loading_;
    // Filling the list and setting the text both fire editTextChanged. Without this flag
    // SearchChanged would clear SearchWrapped and move the start record after each step, and the
    // search could not tell when it had gone round.
    loading_ = true;
    FillHistoryList(FindThis, Histories().FindHistory);
    FindThis->setCurrentText(FromCp1252(typed).trimmed());
    loading_ = was;
    if (result == CommandResult::kBeep) owner_->Beep();
    // Shows the record and field the session now stands on; it moves the focus to the input box,
    // so the next line takes it back for another search.
    owner_->GoToField();
    FindThis->setFocus();
}

// --- Go to -------------------------------------------------------------------------------

DBMGoToDlg::DBMGoToDlg(DBMForm* owner) : QDialog(owner), owner_(owner) {
    setWindowTitle(QStringLiteral("Go To"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto* layout = new QGridLayout(this);
    GoToWhat = new QLabel(QStringLiteral("Go to record:"), this);
    GoToWhat->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Specified = new QLineEdit(this);
    Specified->setAlignment(Qt::AlignCenter);
    // Starts at 0, so the range reads "(1-0)" if the call does not set it.
    int32_t count = 0;
    owner_->Session.CountDataRecords(count);
    Range = new QLabel(QStringLiteral("(1-%1)").arg(count), this);
    Range->setAlignment(Qt::AlignCenter);
    OKButton = new QPushButton(QStringLiteral("OK"), this);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    OKButton->setDefault(true);
    layout->addWidget(GoToWhat, 0, 0);
    layout->addWidget(Specified, 0, 1);
    layout->addWidget(Range, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OKButton);
    buttons->addWidget(CancelButton);
    layout->addLayout(buttons, 2, 0, 1, 2);
    connect(OKButton, &QPushButton::clicked, this, &DBMGoToDlg::OKButton_Click);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void DBMGoToDlg::OKButton_Click() {
    // Refused text leaves the dialog open with what was typed, ready to be corrected.
    if (owner_->Session.GoToRecordValue(ToCp1252(Specified->text()))) {
        accept();
        return;
    }
    Specified->setFocus();
}

// --- Data input settings ------------------------------------------------------------------

DBMSettings::DBMSettings(DBMForm* owner) : QDialog(owner) {
    setWindowTitle(QStringLiteral("Data Input Settings"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    const SettingsValues& s = Settings();
    auto* layout = new QVBoxLayout(this);
    Advance = new QCheckBox(QStringLiteral("Automatic Record Advance"), this);
    Skips = new QCheckBox(QStringLiteral("Disable Skips During Editing"), this);
    layout->addWidget(Advance);
    layout->addWidget(Skips);
    const char* frames[] = {"Current Field", "Other Fields"};
    for (int f = 0; f < 2; ++f) {
        auto* frame = new QGroupBox(QString::fromLatin1(frames[f]), this);
        auto* grid = new QGridLayout(frame);
        Sample[f] = new QLabel(QStringLiteral(" Sample "), frame);
        Sample[f]->setAlignment(Qt::AlignCenter);
        Sample[f]->setMinimumWidth(64);
        grid->addWidget(Sample[f], 0, 0);
        for (int b = 0; b < 2; ++b) {
            // Buttons and Colours share one index, f * 2 + b: the back colour of Other Fields is 1
            // * 2 + 1 = 3.
            ColorButton[f * 2 + b] =
                new QPushButton(b == 0 ? QStringLiteral("ForeColor") : QStringLiteral("BackColor"), frame);
            grid->addWidget(ColorButton[f * 2 + b], 0, b + 1);
            // A copy for each button; the lambda must not refer to the loop variables, which have
            // changed by the time of a click.
            const int index = f * 2 + b;
            connect(ColorButton[index], &QPushButton::clicked, this,
                    [this, index] { ColorButton_Click(index); });
        }
        if (f == 1) {
            ShowBorder = new QCheckBox(QStringLiteral("Show Border"), frame);
            grid->addWidget(ShowBorder, 1, 0, 1, 2);
            connect(ShowBorder, &QCheckBox::toggled, this, [this] { ShowSamples(); });
        }
        layout->addWidget(frame);
    }
    OKButton = new QPushButton(QStringLiteral("OK"), this);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OKButton);
    buttons->addWidget(CancelButton);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    Advance->setChecked(s.AutoRecordAdvance != 0);
    Skips->setChecked(s.DisableSkips != 0);
    // Filled before ShowBorder is checked below: its toggled signal is already connected and
    // paints the samples from these values.
    Colours[0] = s.CurrentFieldForeColor;
    Colours[1] = s.CurrentFieldBackColor;
    Colours[2] = s.OtherFieldForeColor;
    Colours[3] = s.OtherFieldBackColor;
    ShowBorder->setChecked(s.OtherFieldShowBorder != 0);
    ShowSamples();
    connect(OKButton, &QPushButton::clicked, this, &DBMSettings::OKButton_Click);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void DBMSettings::ShowSamples() {
    for (int f = 0; f < 2; ++f) {
        // The current field's sample has a border in either case; the check box governs only the
        // other fields.
        const bool border = f == 0 || ShowBorder->isChecked();
        Sample[f]->setStyleSheet(
            QStringLiteral("QLabel { color: %1; background: %2; border: %3; }")
                .arg(ColourName(Colours[f * 2]), ColourName(Colours[f * 2 + 1]),
                     border ? QStringLiteral("1px solid black") : QStringLiteral("none")));
    }
}

void DBMSettings::ColorButton_Click(int index) {
    // The picker works on a copy, so cancelling it leaves the colour as it was.
    int32_t chosen = Colours[index];
    if (!SelectColor(this, chosen, Colours[index])) return;
    Colours[index] = chosen;
    ShowSamples();
    OKButton->setFocus();
}

void DBMSettings::OKButton_Click() {
    SettingsValues& s = Settings();
    // The two check boxes are stored as -1 or 0 and the border as 1 or 0; the constructor tests
    // for not 0, which reads both forms.
    s.AutoRecordAdvance = Advance->isChecked() ? -1 : 0;
    s.DisableSkips = Skips->isChecked() ? -1 : 0;
    s.CurrentFieldForeColor = Colours[0];
    s.CurrentFieldBackColor = Colours[1];
    s.OtherFieldForeColor = Colours[2];
    s.OtherFieldBackColor = Colours[3];
    s.OtherFieldShowBorder = ShowBorder->isChecked() ? 1 : 0;
    s.SettingsChanged = -1;
    accept();
}
