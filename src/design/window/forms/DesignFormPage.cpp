// The design window's data-entry form page: placing variables, compiling,
// saving and loading form files, the data manager form copy, view offsets.

#include "design/window/forms/DesignForm.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QToolBar>
#include <algorithm>
#include <cstdio>
#include <utility>

#include "base/FileCommit.h"
#include "base/Paths.h"
#include "base/Platform.h"
#include "base/TextHelpers.h"
#include "design/codebook/forms/FormDocumentFields.h"
#include "design/window/DesignRules.h"
#include "design/window/DesignState.h"
#include "design/window/StudyFiles.h"
#include "design/window/forms/DesignFormHelpers.h"
#include "document/DocumentFields.h"
#include "document/FormCompile.h"
#include "document/PageSetup.h"
#include "document/RtfReader.h"
#include "document/RtfWriter.h"
#include "document/ViewOffsets.h"
#include "forms/WindowDoors.h"
#include "startup/Settings.h"
#include "study/CodebookTables.h"
#include "study/FormFile.h"

using namespace design_form_detail;

// ---- the form page ---------------------------------------------------------------------

int DesignForm::FindVariableField(int n) const {
    // The leading colons choose the free function; without them the name would mean this method.
    return ::FindVariableField(*TXTextControl1->document(), n);
}

void DesignForm::SelectVariableField(int id) {
    ::SelectVariableField(TXTextControl1, id);
}

// Returns the last variable placed, because placing one with its texts may take following ones
// along. Loops continue at the result plus one. A number out of range or a variable without a
// format places nothing and returns n, so such loops still move on.
int DesignForm::PlaceVariable(int n, bool withTexts) {
    CodebookTables& cb = Codebook();
    if (n < 1 || n > cb.VarCount || cb.VarFormats[static_cast<size_t>(n)].empty()) return n;
    const int last =
        withTexts ? CopyVariableToForm(TXTextControl1, n) : InsertVariableFields(TXTextControl1, n);
    DesignWindow().FormDocumentChanged = -1;
    // The result is never below n, which guarantees that the callers' loops advance.
    return std::max(n, last);
}

void DesignForm::PlaceFromMouse(Qt::KeyboardModifiers modifiers) {
    DesignWindowState& s = DesignWindow();
    DetailFormat_LostFocus();
    // No field starts the document: a blank goes before one at the very start.
    QTextCursor cursor = TXTextControl1->textCursor();
    cursor.clearSelection();
    if (cursor.position() == 0) {
        cursor.insertText(QStringLiteral(" "), WithoutField(cursor.charFormat()));
        cursor.setPosition(1);
    }
    TXTextControl1->setTextCursor(cursor);
    // A current variable that already has a field on the page is only selected, not placed a
    // second time.
    if (const int id = FindVariableField(s.CurrentVariable); id > 0) {
        SelectVariableField(id);
        return;
    }
    // List rows count from 0 and variables from 1. With no row selected, currentRow() is -1, so i
    // becomes 0 and is refused below.
    const int i = VariableNames->currentRow() + 1;
    if (i < 1 || i > Codebook().VarCount || Codebook().VarFormats[static_cast<size_t>(i)].empty()) return;
    if (modifiers & Qt::AltModifier) {
        // The clicked variable's fields; the one after it becomes current.
        PlaceVariable(i, false);
        // DetailName_Click takes an index from 0, so passing i picks variable i + 1: after
        // variable 3, index 3 is variable 4. The last variable has no successor and the choice
        // stays.
        if (i < DetailName->count()) DetailName_Click(i);
    } else {
        // The whole variable; the one after the last placed becomes current.
        const int last = PlaceVariable(i, true);
        // If placing variable 3 also took 4 and 5 along, last is 5 and index 5 makes variable 6
        // current.
        if (last < DetailName->count()) DetailName_Click(last);
    }
}

void DesignForm::FormFieldClicked(int id) {
    const auto field = FindField(*TXTextControl1->document(), id);
    if (!field) return;
    // The field's data holds its variable number. Data that is not a number reads as 0 and fails
    // the range test.
    const int v = field->data.toInt();
    if (v < 1 || v > DetailName->count()) return;
    DetailName_Click(v - 1);
    SelectVariableField(id);
    if (AltFormat->isVisible()) AltFormat->setFocus();
}

void DesignForm::ShowFormPage() {
    ShowFormDocument(true);
    TXTextControl1->setFocus();
}

// Builds the layout from the document font and the settings and has the page text compiled against
// the codebook. The shared field table is passed along and receives the measurements that SaveForm
// reads afterwards, so the call has an effect beyond the returned text.
std::string DesignForm::CompileForm(const std::string& pageRtf) {
    const SettingsValues& s = Settings();
    FormPageLayout layout;
    layout.pageFont = TXTextControl1->document()->defaultFont();
    layout.inputFont = DataInputFont();
    // What the margins leave of the paper: 12240 with margins of 1440 on both sides gives 9360.
    // The lower limit keeps the width positive when the margins use up the paper.
    layout.printableWidth = std::max(1, s.PaperWidth - s.LeftMargin - s.RightMargin);
    layout.page = PageFromSettings();
    return CompileFormPage(pageRtf, Codebook(), layout, FormFields());
}

// Gathers page, settings and field table, turns them into bytes and commits the files as one step.
// It returns false without a message if no path is set, and with one if a step fails; after a
// failure the page still counts as changed.
bool DesignForm::SaveForm() {
    DesignWindowState& s = DesignWindow();
    const SettingsValues& settings = Settings();
    if (s.FormPath.empty()) return false;
    FormFileContents contents;
    contents.Page.StudyName = s.StudyName;
    contents.Page.ViewMode = settings.DesignView != 0 ? 1 : 0;
    contents.Page.Zoom = settings.ZoomFactor > 0 ? settings.ZoomFactor : 100;
    const PageSetup page = PageFromSettings();
    contents.Page.PageWidth = page.paperWidth;
    contents.Page.PageHeight = page.paperHeight;
    contents.Page.LeftMargin = page.leftMargin;
    contents.Page.TopMargin = page.topMargin;
    contents.Page.RightMargin = page.rightMargin;
    contents.Page.BottomMargin = page.bottomMargin;
    contents.Count = Codebook().VarCount;
    const std::string pageRtf = WriteRtf(*TXTextControl1->document(), page);
    // The field table is measured on the compiled page; both files carry it.
    const std::string compiled = CompileForm(pageRtf);
    // The view offsets go into the same shared table that CompileForm has just filled, so this
    // must happen after compiling and before the table is copied into the contents.
    if (settings.DesignView != 0) SetICViewOffset();
    contents.Table = FormFields();
    contents.PageRtf = pageRtf;
    std::string folder;
    // The form name is taken anew from the path here, and the names of the compiled page and the
    // codebook below are built from it.
    SplitPath(s.FormPath, folder, s.FormName);
    const std::string compiledPath = JoinPath(folder, s.FormName + ".frc");
    // The form and its compiled page replace the old pair together (a change
    // of the study named as the form is).
    std::string error, bytes;
    FileCommit commit(JoinPath(folder, s.FormName + ".cod"));
    FileResult saved;
    // Each step runs only while saved is still good, so the first error is the one shown and
    // nothing is committed after it.
    if (!FormFileBytes(contents, bytes, error)) saved = FileFailure(error);
    if (saved) saved = commit.Add(s.FormPath, bytes);
    if (saved && settings.CompileInDesign != 0) {
        // Only the page text is exchanged; settings, count and field table stay the same for both
        // files.
        contents.PageRtf = compiled;
        if (!FormFileBytes(contents, bytes, error)) saved = FileFailure(error);
        if (saved) saved = commit.Add(compiledPath, bytes);
    }
    if (saved) saved = commit.Commit();
    if (!saved) {
        ShowMessage(saved.Message, "Error", kStyleError);
        return false;
    }
    // With compiling switched off, an earlier compiled page would no longer match the form, so it
    // is deleted, but only after the new form is in place. If there is none, the failed removal
    // does not matter.
    if (settings.CompileInDesign == 0) std::remove(compiledPath.c_str());
    s.FormDocumentChanged = 0;
    return true;
}

// Reads the file at FormPath into the shared field table, the document and the settings. A file in
// the older format is not converted: after a yes, the page is built anew from the codebook.
bool DesignForm::LoadForm() {
    DesignWindowState& s = DesignWindow();
    if (s.FormPath.empty()) return false;
    const FormReadResult read = ReadFormFile(s.FormPath);
    if (read.Status == FormReadStatus::OlderFormat) {
        if (ShowMessage(read.Message, "Form File", kStyleYesNo) == kAnswerYes) {
            // A new page built from the codebook, saved under the old name when the user saves.
            refreshing_ = true;
            TXTextControl1->clear();
            refreshing_ = false;
            ShowFormPage();
            // The body is empty because the step does the work: if placing variable 1 also takes 2
            // and 3 along, it returns 3 and the loop goes on with 4.
            for (int v = 1; v <= Codebook().VarCount; v = PlaceVariable(v, true) + 1) {
            }
            // The rebuilt page is not in any file yet, so it counts as changed, unlike a page read
            // normally.
            s.FormDocumentChanged = -1;
            return true;
        }
        return false;
    }
    if (read.Status != FormReadStatus::Ok) {
        ShowMessage(read.Message, "Error", kStyleError);
        return false;
    }
    const FormFileContents& c = read.Contents;
    FormFieldTable& table = FormFields();
    // Entries are numbered from 1 like the variables, and those above the file's count keep their
    // present values.
    for (int i = 1; i <= c.Count; ++i) {
        table.FormFieldIds[static_cast<size_t>(i)] = c.Table.FormFieldIds[static_cast<size_t>(i)];
        table.FormFieldLines[static_cast<size_t>(i)] = c.Table.FormFieldLines[static_cast<size_t>(i)];
        table.FormFieldLefts[static_cast<size_t>(i)] = c.Table.FormFieldLefts[static_cast<size_t>(i)];
        table.FormFieldTops[static_cast<size_t>(i)] = c.Table.FormFieldTops[static_cast<size_t>(i)];
        table.FormFieldWidths[static_cast<size_t>(i)] = c.Table.FormFieldWidths[static_cast<size_t>(i)];
        table.FormFieldHeights[static_cast<size_t>(i)] = c.Table.FormFieldHeights[static_cast<size_t>(i)];
        table.FormFieldFontSizes[static_cast<size_t>(i)] = c.Table.FormFieldFontSizes[static_cast<size_t>(i)];
        table.FormFieldViewOffsets[static_cast<size_t>(i)] =
            c.Table.FormFieldViewOffsets[static_cast<size_t>(i)];
    }
    refreshing_ = true;
    const RtfReadResult rtf = ReadRtf(c.PageRtf, *TXTextControl1->document());
    refreshing_ = false;
    // The settings below are taken over only once the page text has been read, so an unreadable
    // page does not change paper size or margins.
    if (!rtf.Ok) {
        ShowMessage("The form file " + s.FormPath + " cannot be read: " + rtf.Message, "Error", kStyleError);
        return false;
    }
    // A study name that is already known wins over the one in the file.
    if (s.StudyName.empty()) s.StudyName = c.Page.StudyName;
    SettingsValues& settings = Settings();
    settings.DesignView = static_cast<int16_t>(c.Page.ViewMode);
    settings.PaperWidth = static_cast<int16_t>(c.Page.PageWidth);
    settings.PaperHeight = static_cast<int16_t>(c.Page.PageHeight);
    settings.LeftMargin = static_cast<int16_t>(c.Page.LeftMargin);
    settings.TopMargin = static_cast<int16_t>(c.Page.TopMargin);
    settings.RightMargin = static_cast<int16_t>(c.Page.RightMargin);
    settings.BottomMargin = static_cast<int16_t>(c.Page.BottomMargin);
    // PageFromSettings reads the values assigned just above, so this call has to follow them.
    StorePageSetup(*TXTextControl1->document(), PageFromSettings());
    s.FormDocumentChanged = 0;
    ShowFormPage();
    DesignViewControlCharacters->setVisible(true);
    return true;
}

// Loads a form and then finds the codebook that goes with it. The workspace fields are changed
// only after the form has loaded.
bool DesignForm::OpenFormFile(const std::string& path) {
    DesignWindowState& s = DesignWindow();
    // LoadForm takes its path from the state, so path and name are set before the call, and they
    // stay set if it fails.
    s.FormPath = path;
    std::string folder;
    SplitPath(path, folder, s.FormName);
    if (!LoadForm()) {
        MakeCaption();
        return false;
    }
    s.WorkspaceName = s.FormName;
    s.WorkspaceKind = "frm";
    s.WorkspacePath = JoinPath(folder, s.FormName + ".frm");
    // The codebook named after the study is tried first, then the one named as the form. For study
    // "x" and form "y" that means x.cod and then y.cod in the form's folder.
    std::string codebook = FindExistingPath(JoinPath(folder, PlainStudyName(s.StudyName) + ".cod"));
    if (s.StudyName.empty() || !PathExists(codebook))
        codebook = FindExistingPath(JoinPath(folder, s.FormName + ".cod"));
    // The codebook is loaded only if it exists and differs from the one already in use, so opening
    // a second form of the same study does not read it again.
    if (PathExists(codebook) && codebook != FindExistingPath(Codebook().CodebookPath)) {
        Codebook().CodebookPath = codebook;
        LoadCodebook();
    }
    MakeCaption();
    ResizeDesignForm();
    return true;
}

void DesignForm::OpenDataFile(const std::string& path) {
    DesignWindowState& s = DesignWindow();
    std::string folder, base;
    SplitPath(path, folder, base);
    s.DataFileName = base;
    const std::string form = JoinPath(folder, base + ".frm");
    const std::string codebook = JoinPath(folder, base + ".cod");
    const bool hasForm = PathExists(FindExistingPath(form));
    const bool hasCodebook = PathExists(FindExistingPath(codebook));
    // Only a data file that has a codebook but no form leads to the question. In every other case,
    // even when both are missing, the data manager starts directly.
    if (!hasForm && hasCodebook) {
        if (ShowMessage(
                "A data manager form has not been created. Do you want to create a data manager form?",
                "Data Manager Form Required", kStyleYesNo) != kAnswerYes)
            return;
        Codebook().CodebookPath = FindExistingPath(codebook);
        if (!LoadCodebook()) return;
        refreshing_ = true;
        TXTextControl1->clear();
        refreshing_ = false;
        ShowFormPage();
        for (int v = 1; v <= Codebook().VarCount; v = PlaceVariable(v, true) + 1) {
        }
        // The new paths are set before the save starts, because the form does not exist yet and
        // the save needs to know where it goes.
        s.FormPath = form;
        s.FormName = base;
        s.WorkspacePath = form;
        s.WorkspaceName = base;
        s.WorkspaceKind = "frm";
        // The data manager opens once the save on the worker has ended.
        SaveCodebookAndWorkspace([this, path] {
            // This runs after OpenDataFile has returned, which is why path was captured as a copy;
            // the caller's string may be gone by then.
            MakeCaption();
            RunDataManager(path);
        });
        return;
    }
    RunDataManager(path);
}

// Starts the copy of chosen variables to a data manager form. The checks come first, so leaving
// early changes no path; after that the work passes to CopyNextVariable, and this method returns
// before the first variable is placed.
void DesignForm::DesignOptionsCopyVar_Click() {
    DesignWindowState& s = DesignWindow();
    CodebookTables& cb = Codebook();
    // Text still being typed in the detail boxes is taken over first, so the copy works with the
    // current codebook.
    CommitDetailEdits();
    if (cb.VarCount <= 0) {
        ShowMessage("There are no variables.", "Error", kStyleError);
        return;
    }
    if (s.StudyName.empty()) {
        ShowMessage("You must save the codebook before creating a Data Manager Form.", "Error", kStyleError);
        return;
    }
    if (!Doors().FormCopy) return;
    const FormCopyChoice choice = Doors().FormCopy(this, s.StudyName, Settings().ProjectPath);
    if (choice.Selection.empty()) return;
    s.FormPath = choice.FormPath;
    s.FormName = choice.FormName;
    s.WorkspacePath = s.FormPath;
    s.WorkspaceName = s.FormName;
    s.WorkspaceKind = "frm";
    s.ReloadCodebookOnActivate = 0;
    if (!DocumentVisible()) {
        refreshing_ = true;
        RTFControl->clear();
        TXTextControl1->clear();
        refreshing_ = false;
        ShowFormPage();
    }
    // The selection "0" asks for an empty form: the page gets a single blank and is saved at once,
    // without queue or waiting panel.
    if (choice.Selection == "0") {
        TXTextControl1->setPlainText(QStringLiteral(" "));
        FinishFormCopy();
        return;
    }
    StopButton->setText(QStringLiteral("Stop"));
    StopButton->setEnabled(true);
    // A stop left over from an earlier copy would end this one at its first step.
    DesignStopRequested = false;
    PleaseWait->adjustSize();
    PleaseWait->move((width() - PleaseWait->width()) / 2, (height() - PleaseWait->height()) / 2);
    PleaseWait->show();
    PleaseWait->raise();
    // One variable a step, each step a turn of the window's event loop, so
    // that the window paints and Stop is seen between two variables; the
    // controls that could change the page wait until the copy has ended.
    copyQueue_ = FormSelectionVariables(choice.Selection);
    copyNext_ = 0;
    copyDisabled_.clear();
    std::vector<QWidget*> controls{centralWidget(), menuBar()};
    for (QToolBar* bar : findChildren<QToolBar*>())
        controls.push_back(bar);
    for (QWidget* w : controls) {
        // Only controls that are enabled now are switched off and remembered, so one that was
        // disabled before the copy stays disabled after it.
        if (w == nullptr || !w->isEnabled()) continue;
        w->setEnabled(false);
        copyDisabled_.push_back(w);
    }
    QTimer::singleShot(0, this, &DesignForm::CopyNextVariable);
}

// The queue itself is the sign of a running copy. It keeps its entries while copyNext_ advances
// and is emptied only when the copy ends.
bool DesignForm::CopyingToForm() const {
    return !copyQueue_.empty();
}

// Places one variable, books its own next call with a zero timer and returns, so clicks and
// painting are handled in between. When the queue is used up, it ends the copy and saves the form.
void DesignForm::CopyNextVariable() {
    CodebookTables& cb = Codebook();
    auto end = [this] {
        PleaseWait->hide();
        copyQueue_.clear();
        // The pointers turn null if their widget is destroyed, so a control that vanished during
        // the copy is passed over.
        for (const QPointer<QWidget>& w : copyDisabled_)
            if (w) w->setEnabled(true);
        copyDisabled_.clear();
    };
    if (DesignStopRequested) {
        // What was copied stays on the page, unsaved.
        end();
        return;
    }
    while (copyNext_ < copyQueue_.size()) {
        const int v = copyQueue_[copyNext_++];
        // Numbers beyond the codebook and variables already on the page are skipped within the
        // same turn. For a queue of 3, 4, 5 and 6, if placing 3 brings 4 and 5 along, the next
        // step goes straight to 6.
        if (v > cb.VarCount || FindVariableField(v) > 0) continue;
        DesignWindow().CurrentVariable = v;
        PleaseWaitText->setText(QStringLiteral("Copying variable %1 of %2").arg(v).arg(cb.VarCount));
        if (v - 1 < DetailName->count()) DetailName_Click(v - 1);
        PlaceVariable(v, true);
        QTimer::singleShot(0, this, &DesignForm::CopyNextVariable);
        return;
    }
    // The controls are enabled again before the form is saved and the window is laid out anew.
    end();
    FinishFormCopy();
}

// Shared end of both ways to make a form, the blank page and the finished queue; a stopped copy
// does not come here.
void DesignForm::FinishFormCopy() {
    SaveForm();
    MakeCaption();
    UpdateDesignList();
    ResizeDesignForm();
}

void DesignForm::StopButton_Click() {
    // Only raises the flag. CopyNextVariable looks at it at the start of its next turn, so a
    // variable being placed is always completed.
    DesignStopRequested = true;
    StopButton->setText(QStringLiteral("Wait"));
}

// ---- view offsets for page view ----------------------------------------------------------

void DesignForm::SetICViewOffset() {
    const CodebookTables& cb = Codebook();
    const QTextDocument& page = *TXTextControl1->document();
    // Converts the visible height from pixels to 1440ths of an inch: 600 pixels at 96 dots per
    // inch give 9000. The lower limit of 1 prevents a division by zero.
    const double viewHeight =
        TXTextControl1->viewport()->height() * 1440.0 / std::max(1, TXTextControl1->logicalDpiY());
    // The two lists run in parallel: starts[k] is where the field of variables[k] begins.
    // Variables without a field on the page enter neither list.
    std::vector<int> variables;
    std::vector<int> starts;
    for (int v = 1; v <= cb.VarCount; ++v) {
        const int id = FindVariableField(v);
        if (id == 0) continue;
        const auto field = FindField(page, id);
        if (!field) continue;
        variables.push_back(v);
        starts.push_back(field->start);
    }
    const std::vector<int32_t> offsets =
        MeasureViewOffsets(page, PageFromSettings(), starts, ViewOffsetBase::kPage, viewHeight);
    FormFieldTable& table = FormFields();
    // The offsets are matched to the starts by position, so with fields only for variables 1 and
    // 4, the second offset goes to entry 4. Entries of variables not on the page keep their old
    // value.
    for (size_t k = 0; k < variables.size(); ++k)
        table.FormFieldViewOffsets[static_cast<size_t>(variables[k])] = offsets[k];
}
