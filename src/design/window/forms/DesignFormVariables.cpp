// The design window's variable list and detail panel: names, formats,
// question and value-label texts, flags, insert and delete.

#include "design/window/forms/DesignForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTextCursor>

#include "base/Platform.h"
#include "design/codebook/StructureEdits.h"
#include "design/codebook/VariableRules.h"
#include "design/codebook/forms/FormDocumentFields.h"
#include "design/window/DesignRules.h"
#include "design/window/DesignState.h"
#include "design/window/forms/DesignFormHelpers.h"
#include "startup/Settings.h"
#include "study/CodebookTables.h"

using namespace design_form_detail;

// Passes each name through HtmlSafeVariableName and stores only those that come back different, so
// a codebook with nothing to fix is not marked as changed. SharedFlag carries the result: 0 when
// there are no variables, -1 when the names were gone through.
void DesignForm::FixVariableNames() {
    CodebookTables& cb = Codebook();
    DesignWindowState& s = DesignWindow();
    if (cb.VarCount <= 0) {
        ShowMessage("There are no variables.", "Error", kStyleError);
        s.SharedFlag = 0;
        return;
    }
    s.SharedFlag = -1;
    const int count = cb.VarCount;
    for (int i = 1; i <= count; ++i) {
        const std::string name = HtmlSafeVariableName(cb.VarNames[i], i);
        if (name == cb.VarNames[i]) continue;
        cb.VarNames[i] = name;
        cb.CodebookChanged = -1;
        UpdateListEntry(i);
    }
    // A name still waiting from the box is dropped. Otherwise the next ApplyNameEdit would store
    // it over the corrected one.
    nameEditPending_ = false;
}

// ---- the variable list and the detail panel ---------------------------------------------

void DesignForm::RefreshVariableNames() {
    // Rebuilds both lists from the codebook. Variables count from 1 and rows from 0, so variable i
    // is in row i - 1, and one more row follows for a variable yet to be made: 3 variables give 4
    // rows. The first variable is selected at the end, so callers that want another must select it
    // afterwards.
    UpdateViewerHint();
    const CodebookTables& cb = Codebook();
    refreshing_ = true;
    settingCombo_ = true;
    VariableNames->clear();
    DetailName->clear();
    for (int i = 1; i <= cb.VarCount; ++i) {
        const QString entry = Q(VariableEntryText(i, cb.VarNames[i]));
        VariableNames->addItem(entry);
        DetailName->addItem(entry);
    }
    // The extra row stays blank for now; ShowVariableDetail gives it its number when it is
    // selected.
    if (cb.VarCount > 0) {
        VariableNames->addItem(QString());
        DetailName->addItem(QString());
    } else {
        VariableNames->addItem(QStringLiteral("1. ") + QString::fromLatin1(kNewVariableLabel));
        DetailName->addItem(QStringLiteral("1. "));
    }
    settingCombo_ = false;
    refreshing_ = false;
    DetailName_Click(0);
}

void DesignForm::UpdateListEntry(int n) {
    // Zero or less means no variable and is ignored. Each list is checked against its own row
    // count, and the text in the name box is replaced only when it belongs to this variable.
    if (n <= 0) return;
    const QString entry = Q(VariableEntryText(n, Codebook().VarNames[static_cast<size_t>(n)]));
    settingCombo_ = true;
    if (n - 1 < DetailName->count()) DetailName->setItemText(n - 1, entry);
    if (n - 1 < VariableNames->count()) VariableNames->item(n - 1)->setText(entry);
    if (DetailName->currentIndex() == n - 1) DetailName->setEditText(entry);
    settingCombo_ = false;
}

// Fills the panel from the tables without storing what the boxes held. It does no range check: n
// must lie between 1 and VarCapacity, which DetailName_Click sees to, and pending edits must be
// stored before the call.
void DesignForm::ShowVariableDetail(int n) {
    const CodebookTables& cb = Codebook();
    refreshing_ = true;
    settingCombo_ = true;
    DetailName->setCurrentIndex(n - 1);
    // The selected entry has just replaced the text in the name box, so no typed name is left to
    // store.
    nameEditPending_ = false;
    // The last row is the one for a new variable. With 3 variables, selecting row 3 gives n = 4,
    // and its text becomes "4. " followed by the new-variable label as long as the name is empty.
    if (n - 1 == DetailName->count() - 1) {
        const std::string& name = cb.VarNames[static_cast<size_t>(n)];
        DetailName->setItemText(n - 1, Q(VariableEntryText(n, name)));
        VariableNames->item(n - 1)->setText(name.empty() ? QString::number(n) + ". " + kNewVariableLabel
                                                         : Q(VariableEntryText(n, name)));
    }
    DetailName->setEditText(DetailName->itemText(n - 1));
    // The format has two boxes, and both must show the same stored value because either one can
    // store its text when it loses the focus.
    DetailFormat->setText(Q(cb.VarFormats[static_cast<size_t>(n)]));
    AltFormat->setText(Q(cb.VarFormats[static_cast<size_t>(n)]));
    DetailQuestion->setPlainText(PlainTextOf(cb.VarQuestions[static_cast<size_t>(n)]));
    DetailResponse->setPlainText(PlainTextOf(cb.VarResponses[static_cast<size_t>(n)]));
    // The order of the three boxes must match the indexes that DetailCheck_Click uses to choose a
    // flag table.
    DetailCheck[0]->setChecked(cb.VarMissingAllowedFlags[static_cast<size_t>(n)] != 0);
    DetailCheck[1]->setChecked(cb.VarAutoAdvanceFlags[static_cast<size_t>(n)] != 0);
    DetailCheck[2]->setChecked(cb.VarCapsLockFlags[static_cast<size_t>(n)] != 0);
    settingCombo_ = false;
    refreshing_ = false;
}

// Makes a row the current variable and brings the panel, the list and the form page into line with
// it. The index counts from 0: a negative one is ignored, and one beyond the tables is cut to the
// last entry they can hold.
void DesignForm::DetailName_Click(int index) {
    const CodebookTables& cb = Codebook();
    DesignWindowState& s = DesignWindow();
    if (index < 0) return;
    if (index >= cb.VarCapacity) index = cb.VarCapacity - 1;
    // This has to come before CurrentVariable moves. ApplyNameEdit writes to the current variable,
    // so a later call would give the typed name to the newly chosen one.
    if (nameEditPending_) ApplyNameEdit();
    s.CurrentVariable = static_cast<int16_t>(index + 1);
    ShowVariableDetail(s.CurrentVariable);
    // Moving the row from code makes the list send its change signal, and the flag marks that
    // change as not being the user's click.
    ignoreNameClick_ = true;
    VariableNames->setCurrentRow(index);
    ignoreNameClick_ = false;
    // With the form page on show, the variable's field is selected there as well. An id of 0 or
    // less means that the page has no field for it.
    if (DocumentVisible()) {
        const int id = FindVariableField(s.CurrentVariable);
        if (id > 0) SelectVariableField(id);
    }
}

void DesignForm::VariableNames_Click() {
    const CodebookTables& cb = Codebook();
    DesignWindowState& s = DesignWindow();
    int index = VariableNames->currentRow();
    if (index < 0) return;
    if (index >= cb.VarCapacity) index = cb.VarCapacity - 1;
    // With 5 variables and a locked codebook, a click on the blank row 5 gives index 4, the last
    // variable.
    if (index >= cb.VarCount && s.CodebookLocked != 0 && cb.VarCount > 0) {
        // Codebook safety allows no new variable: back to the last one.
        index = cb.VarCount - 1;
    }
    // The edits are committed while CurrentVariable still names the old variable, because the
    // store methods write to that one. DetailName_Click then makes the move.
    if (index != s.CurrentVariable - 1) {
        CommitDetailEdits();
        DetailName_Click(index);
        return;
    }
    // Reached when the click was turned back to the variable that is already current: the
    // highlight is on another row and has to return.
    if (VariableNames->currentRow() != index) {
        ignoreNameClick_ = true;
        VariableNames->setCurrentRow(index);
        ignoreNameClick_ = false;
    }
    if (DocumentVisible()) {
        const int id = FindVariableField(s.CurrentVariable);
        if (id > 0) SelectVariableField(id);
    }
}

// Stores the typed name in three steps: TypedVariableName takes it from the typed text,
// CheckVariableName may refuse it, and MakeUniqueName settles clashes with other variables. The
// pending mark is lowered first so that nothing called below applies the same edit again.
void DesignForm::ApplyNameEdit() {
    CodebookTables& cb = Codebook();
    const int n = DesignWindow().CurrentVariable;
    nameEditPending_ = false;
    if (n < 1 || n > cb.VarCapacity) return;
    std::string name = TypedVariableName(S(typedName_));
    int16_t flag = 0;
    std::string message;
    CheckVariableName(name, flag, message);
    if (flag != 0) {
        // A name the procedures could not tell from a number is not stored.
        ShowMessage(message, "Name Error", kStyleError);
        // Puts the stored name back into the lists and the box in place of the refused one.
        UpdateListEntry(n);
        return;
    }
    MakeUniqueName(name, static_cast<int16_t>(n));
    // Compared only after the name has been cleaned and made unique, so retyping the same name
    // does not mark the codebook as changed. The entry is still renewed, since the box may hold
    // the text as typed.
    if (name == cb.VarNames[static_cast<size_t>(n)]) {
        UpdateListEntry(n);
        return;
    }
    cb.VarNames[static_cast<size_t>(n)] = name;
    cb.CodebookChanged = -1;
    UpdateListEntry(n);
}

// Stores a format for the current variable. True means that the variable now has the format, newly
// stored or unchanged; false means that there was no variable or the format was refused. The box
// is the one typed into and gets the focus back after a refusal.
bool DesignForm::StoreFormat(const std::string& typed, QWidget* box) {
    CodebookTables& cb = Codebook();
    const int n = DesignWindow().CurrentVariable;
    const FormatStoreResult stored = StoreVariableFormat(n, typed);
    switch (stored.outcome) {
    case FormatStore::NoVariable:
        return false;
    case FormatStore::Unchanged:
        return true;
    case FormatStore::Refused:
        // The list goes back to the variable whose format was refused before the message appears,
        // so the user sees which one it concerns.
        ignoreNameClick_ = true;
        VariableNames->setCurrentRow(n - 1);
        ignoreNameClick_ = false;
        ShowMessage(stored.Message, "Format Error", kStyleError);
        if (box && box->isVisible()) box->setFocus();
        return false;
    case FormatStore::Stored:
    case FormatStore::StoredNewVariable:
        break;
    }
    // Both boxes take the format as stored, which need not be the text as typed.
    DetailFormat->setText(Q(stored.format));
    AltFormat->setText(Q(stored.format));
    // The variable's field on the page takes the new width.
    fieldObserver_->VariablesChanged(cb, n, n);
    if (stored.outcome == FormatStore::StoredNewVariable) {
        // The blank entry has become a variable: a new blank entry follows it.
        UpdateListEntry(n);
        // With 3 variables there are 4 rows; storing a format for the fourth makes it a variable,
        // and this adds row 5 as the next blank entry. The flag keeps the panel's handlers from
        // storing anything meanwhile.
        refreshing_ = true;
        VariableNames->addItem(QString());
        DetailName->addItem(QString());
        refreshing_ = false;
    }
    ShowVariableCount();
    return true;
}

void DesignForm::DetailFormat_LostFocus() {
    if (refreshing_) return;
    StoreFormat(S(DetailFormat->text()), DetailFormat);
}

void DesignForm::AltFormat_LostFocus() {
    if (refreshing_) return;
    StoreFormat(S(AltFormat->text()), AltFormat);
}

void DesignForm::DetailQuestion_LostFocus() {
    CodebookTables& cb = Codebook();
    const int n = DesignWindow().CurrentVariable;
    // Nothing is stored while code is filling the boxes, or without a current variable within the
    // tables' range of 1 to VarCapacity.
    if (refreshing_ || n < 1 || n > cb.VarCapacity) return;
    const std::string q = StoredQuestionText(S(DetailQuestion->toPlainText()));
    // The converted text is compared with the stored one, so leaving the box without a real edit
    // does not mark the codebook as changed.
    if (q != cb.VarQuestions[static_cast<size_t>(n)]) {
        cb.VarQuestions[static_cast<size_t>(n)] = q;
        cb.CodebookChanged = -1;
    }
}

void DesignForm::DetailResponse_LostFocus() {
    CodebookTables& cb = Codebook();
    const int n = DesignWindow().CurrentVariable;
    if (refreshing_ || n < 1 || n > cb.VarCapacity) return;
    const std::string r = StoredResponseText(S(DetailResponse->toPlainText()));
    if (r != cb.VarResponses[static_cast<size_t>(n)]) {
        cb.VarResponses[static_cast<size_t>(n)] = r;
        cb.CodebookChanged = -1;
    }
}

// Stores what the panel's boxes hold, for actions that may start while a box still has the focus.
// Saving, inserting, deleting and changing rows call it before they read or move variables. It
// must run while CurrentVariable is still the variable the boxes belong to.
void DesignForm::CommitDetailEdits() {
    if (refreshing_) return;
    if (nameEditPending_) ApplyNameEdit();
    DetailFormat_LostFocus();
    DetailQuestion_LostFocus();
    DetailResponse_LostFocus();
}

void DesignForm::DetailCheck_Click(int index) {
    CodebookTables& cb = Codebook();
    const int n = DesignWindow().CurrentVariable;
    if (refreshing_ || n < 1 || n > cb.VarCapacity) return;
    const int16_t value = DetailCheck[static_cast<size_t>(index)]->isChecked() ? 1 : 0;
    // Index 0 is the missing-allowed flag, 1 auto advance, and anything else caps lock. A box that
    // is set is stored as 1, a cleared one as 0.
    auto& table = index == 0   ? cb.VarMissingAllowedFlags
                  : index == 1 ? cb.VarAutoAdvanceFlags
                               : cb.VarCapsLockFlags;
    if (table[static_cast<size_t>(n)] != value) {
        table[static_cast<size_t>(n)] = value;
        // A flag is part of the codebook like any other edit.
        cb.CodebookChanged = -1;
    }
}

void DesignForm::InsertButton_Click() {
    CodebookTables& cb = Codebook();
    CommitDetailEdits();
    const int selected = DetailName->currentIndex();
    // The list holds the blank row besides the variables, so the limit is one above the capacity:
    // room for 10 variables is used up at 11 rows. Nothing is inserted before the blank row
    // itself, where a new variable starts by being typed in.
    if (VariableNames->count() >= cb.VarCapacity + 1 || selected < 0 || selected == DetailName->count() - 1)
        return;
    const int p = selected + 1;
    if (!InsertVariable(static_cast<int16_t>(p))) return;
    RefreshVariableNames();
    // RefreshVariableNames has selected the first variable, so the selection is moved to the
    // inserted one, number p in row p - 1.
    DetailName_Click(p - 1);
    cb.CodebookChanged = -1;
    ShowVariableCount();
}

void DesignForm::DeleteButton_Click() {
    CodebookTables& cb = Codebook();
    CommitDetailEdits();
    const int selected = DetailName->currentIndex();
    if (selected < 0 || selected == DetailName->count() - 1) return;
    const int p = selected + 1;
    // A deleted variable takes its labels and its place on the form with it.
    if (!ConfirmVariableDelete(p)) return;
    // Deleting the only variable would leave an empty study, so it becomes a New, including the
    // question about unsaved changes.
    if (cb.VarCount == 1) {
        DesignFileNew();
        return;
    }
    if (!DeleteVariable(static_cast<int16_t>(p))) return;
    RefreshVariableNames();
    // The same row now holds the variable that moved up. Deleting the last of 3 leaves 2 variables
    // and the blank row, so row 2 is that blank entry; the minimum keeps the index within the
    // list.
    DetailName_Click(std::min(p - 1, DetailName->count() - 1));
    cb.CodebookChanged = -1;
    ShowVariableCount();
}

// Fills an empty question or response box from the variable before the current one. Variable 1 has
// none before it, and a box that already has text is left alone.
void DesignForm::CopyPreviousVariable(bool question) {
    CodebookTables& cb = Codebook();
    const int n = DesignWindow().CurrentVariable;
    if (n < 2) return;
    QTextEdit* box = question ? DetailQuestion : DetailResponse;
    if (!box->toPlainText().isEmpty()) return;
    if (nameEditPending_) ApplyNameEdit();
    const size_t prev = static_cast<size_t>(n - 1);
    // An unnamed variable starts from the previous name, made unique, and goes through
    // ApplyNameEdit so that it is checked like a typed one.
    if (cb.VarNames[static_cast<size_t>(n)].empty()) {
        std::string name = cb.VarNames[prev];
        MakeUniqueName(name, static_cast<int16_t>(n));
        DetailName->setEditText(Q(name));
        ApplyNameEdit();
    }
    // Copying a question always brings the previous format with it; copying responses does so only
    // when the format box is empty.
    if (question || DetailFormat->text().isEmpty()) {
        DetailFormat->setText(Q(cb.VarFormats[prev]));
        StoreFormat(cb.VarFormats[prev], DetailFormat);
    }
    if (question) {
        DetailQuestion->setPlainText(PlainTextOf(cb.VarQuestions[prev]));
        DetailQuestion_LostFocus();
        // Goes one level deep at most, because the call with false does not take this branch.
        if (DetailResponse->toPlainText().isEmpty()) CopyPreviousVariable(false);
        for (int i = 0; i < 3; ++i) {
            const auto& table = i == 0   ? cb.VarMissingAllowedFlags
                                : i == 1 ? cb.VarAutoAdvanceFlags
                                         : cb.VarCapsLockFlags;
            // Setting a check box from code does not send its clicked signal, so the flag is
            // stored by calling the handler directly.
            DetailCheck[static_cast<size_t>(i)]->setChecked(table[prev] != 0);
            DetailCheck_Click(i);
        }
        DetailQuestion->moveCursor(QTextCursor::Start);
    } else {
        DetailResponse->setPlainText(PlainTextOf(cb.VarResponses[prev]));
        DetailResponse->moveCursor(QTextCursor::Start);
        DetailResponse_LostFocus();
    }
    cb.CodebookChanged = -1;
}

// Moves the text selected in the viewer into the question or response box at its cursor and stores
// it at once. A zero AutoCopy setting turns this off.
void DesignForm::PasteIntoDetail(bool question) {
    if (Settings().AutoCopy == 0) return;
    QTextCursor source = RTFControl->textCursor();
    if (!source.hasSelection()) return;
    QString selected = source.selectedText();
    // Qt returns selected text with Unicode paragraph and line separators in place of newlines,
    // and the text helpers get ordinary line feeds instead.
    selected.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    selected.replace(QChar::LineSeparator, QLatin1Char('\n'));
    if (question) {
        DetailQuestion->textCursor().insertText(Q(PastedQuestion(S(selected))));
        DetailQuestion_LostFocus();
        DetailQuestion->setFocus();
    } else {
        // The second argument says whether the variable still lacks a format. When the labels come
        // back with one, it is stored before the responses.
        const PastedLabels labels = PastedValueLabels(S(selected), DetailFormat->text().isEmpty());
        QString text = Q(labels.text);
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        DetailResponse->textCursor().insertText(text);
        if (!labels.format.empty()) {
            DetailFormat->setText(Q(labels.format));
            StoreFormat(labels.format, DetailFormat);
        }
        DetailResponse_LostFocus();
        DetailResponse->setFocus();
    }
    // Dropping the selection keeps the same text from being pasted twice or picked up as a
    // variable name.
    source.clearSelection();
    RTFControl->setTextCursor(source);
    Codebook().CodebookChanged = -1;
}

// The first selection found wins, in the order question, response, viewer, and is cleared once
// taken so that a second call does not return it again. The viewer counts only while the form page
// is not shown. No selection gives an empty string.
std::string DesignForm::TakeSelectedTextForScript() {
    const auto take = [](QTextEdit* box) {
        QTextCursor c = box->textCursor();
        QString text = c.selectedText();
        text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
        text.replace(QChar::LineSeparator, QLatin1Char('\n'));
        c.clearSelection();
        box->setTextCursor(c);
        return S(text);
    };
    for (QTextEdit* box : {DetailQuestion, DetailResponse})
        if (box->textCursor().hasSelection()) return take(box);
    if (!DocumentVisible() && RTFControl->isVisible() && RTFControl->textCursor().hasSelection())
        return ViewerTextForScript(take(RTFControl));
    return {};
}

// An unnamed variable takes its name from text selected in the workspace viewer.
void DesignForm::PickUpNameFromViewer() {
    CodebookTables& cb = Codebook();
    const int n = DesignWindow().CurrentVariable;
    if (refreshing_ || n < 1 || n > cb.VarCapacity || !cb.VarNames[static_cast<size_t>(n)].empty()) return;
    if (DocumentVisible()) return;
    QTextCursor selection = RTFControl->textCursor();
    if (!selection.hasSelection()) return;
    std::string name =
        NameFromSelection(S(selection.selectedText().replace(QChar::ParagraphSeparator, '\n')));
    int16_t flag = 0;
    std::string message;
    CheckVariableName(name, flag, message);
    // An unusable selection is passed over without a message, unlike a typed name, since the user
    // may have selected the text for another purpose.
    if (flag != 0 || name.empty()) return;
    MakeUniqueName(name, static_cast<int16_t>(n));
    cb.VarNames[static_cast<size_t>(n)] = name;
    selection.clearSelection();
    RTFControl->setTextCursor(selection);
    cb.CodebookChanged = -1;
    UpdateListEntry(n);
    // A typed name still waiting would otherwise replace the one just picked up.
    nameEditPending_ = false;
}
