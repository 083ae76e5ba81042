#include "design/codebook/GridEditing.h"

#include <algorithm>
#include <vector>

#include "base/Encoding.h"
#include "base/NumberText.h"
#include "base/StringFunctions.h"
#include "base/TextHelpers.h"
#include "design/codebook/CodebookObserver.h"
#include "design/codebook/StructureEdits.h"
#include "design/codebook/VariableRules.h"
#include "study/CodebookFile.h"
#include "study/CodebookTables.h"

namespace {

bool ValidEntry(int16_t row) {
    return row >= 1 && row < kCodebookTableSize;
}

int32_t ExpectedStart(const CodebookTables& cb, int16_t row) {
    return cb.VarStartColumns[row - 1] + FieldWidth(cb.VarFormats[row - 1]);
}

void TellChanged(int16_t row) {
    const std::vector<CodebookObserver*> observers = CodebookEdits().Observers;
    for (CodebookObserver* observer : observers)
        observer->VariablesChanged(Codebook(), row, row);
}

void CommitName(CodebookTables& cb, int16_t row, CellCommit& result) {
    std::string name = result.Text;
    int16_t errorFlag = 0;
    std::string message;
    CheckVariableName(name, errorFlag, message);
    if (errorFlag != 0) {
        // The typed (corrected) text stays in the editor for the user to fix.
        result.Text = name;
        result.ErrorFlag = -1;
        result.ErrorMessage = message;
        result.ErrorTitle = "Variable Name Error";
        result.BegError = 0;
        result.LenError = 1;
        return;
    }
    MakeUniqueName(name, row);
    result.Text = name;
    if (cb.VarNames[row] != name) {
        cb.VarNames[row] = name;
        cb.CodebookChanged = -1;
        TellChanged(row);
    }
}

void CommitFormat(CodebookTables& cb, int16_t row, bool lastRow, CellCommit& result) {
    std::string format = UpperCase(result.Text);
    if (lastRow && TrimBlanks(format).empty()) {
        cb.VarFormats[row].clear();
        result.Text.clear();
        return;
    }
    int16_t errorFlag = 0;
    std::string message;
    if (!format.empty()) CheckVariableFormat(format, errorFlag, message);
    result.Text = format;
    if (format != cb.VarFormats[row]) {
        cb.VarFormats[row] = format;
        cb.CodebookChanged = -1;
        if (errorFlag == 0) {
            RenumberGridRows();
            TellChanged(row);
        }
    }
    if (errorFlag != 0) {
        // A variable is never created with a format that fails its check.
        result.ErrorFlag = -1;
        result.ErrorMessage = message;
        result.ErrorTitle = "Variable Format Error";
        result.BegError = 0;
        result.LenError = 0;
        return;
    }
    if (lastRow && row == cb.VarCount + 1 && row <= cb.VarCapacity) {
        // A new variable: none of its values is in the existing data files.
        cb.VarOldStartColumns[row] = 0;
        cb.VarOldWidths[row] = 0;
        cb.VarCount = row;
        result.Created = true;
        if (cb.VarCount + 1 < kCodebookTableSize) ClearVariableEntry(cb, cb.VarCount + 1);
        RenumberGridRows();
        TellChanged(row);
    }
}

void CommitStart(CodebookTables& cb, int16_t row, CellCommit& result) {
    std::string text = result.Text;
    if (cb.ContiguousColumns != 0) {
        const int32_t expected = ExpectedStart(cb, row);
        if (Val(text) != expected) {
            text = NumberToText(expected);
            result.Beep = true;
        }
    }
    const int32_t start = CLngClamped(Val(text));
    result.Text = text;
    if (cb.VarStartColumns[row] != start) {
        cb.VarStartColumns[row] = start;
        cb.CodebookChanged = -1;
        UpdateNextFreeColumn();
        RenumberGridRows();
    }
}

void CommitLabel(CodebookTables& cb, int16_t row, CellCommit& result) {
    std::string text = result.Text;
    LineBreaksToMarkers(text);
    text = ReplaceAll(text, "^^", " ");
    text = std::string(TrimBlanks(text));
    result.Text = text;
    if (cb.VarQuestions[row] != text) {
        cb.VarQuestions[row] = text;
        cb.CodebookChanged = -1;
        TellChanged(row);
    }
}

void CommitValueLabels(CodebookTables& cb, int16_t row, CellCommit& result) {
    std::string text = result.Text;
    LineBreaksToMarkers(text);
    while (text.find("^^^^") != std::string::npos)
        text = ReplaceAll(text, "^^^^", "^^");
    if (!text.empty() && !text.ends_with("^^")) text += "^^";
    if (text.starts_with("^^")) text.erase(0, 2);
    int16_t errorFlag = 0;
    std::string message;
    int errorStart = 0;
    int errorLength = 0;
    CheckValueLabels(row, text, errorFlag, message, errorStart, errorLength);
    result.Text = text;
    if (cb.VarResponses[row] != text) {
        cb.VarResponses[row] = text;
        cb.CodebookChanged = -1;
        TellChanged(row);
    }
    if (errorFlag != 0) {
        // Shown, but the editor is not reopened at the fault.
        result.ErrorMessage = message;
        result.ErrorTitle = "Value Label Error";
        result.BegError = errorStart;
        result.LenError = errorLength;
    }
}

} // namespace

std::string GridEditorText(int16_t row, int column) {
    const CodebookTables& cb = Codebook();
    if (!ValidEntry(row)) return {};
    std::string text;
    switch (column) {
    case kGridName:
        return cb.VarNames[row];
    case kGridFormat:
        return cb.VarFormats[row];
    case kGridStart:
        return NumberToText(cb.VarStartColumns[row]);
    case kGridLabel:
        text = cb.VarQuestions[row];
        break;
    case kGridValueLabels:
        text = cb.VarResponses[row];
        break;
    default:
        return {};
    }
    MarkersToLineBreaks(text);
    return text;
}

CellCommit CommitGridCell(int16_t row, int column, std::string text, bool lastRow) {
    CellCommit result;
    result.Text = std::move(text);
    CodebookTables& cb = Codebook();
    if (!ValidEntry(row) || row > cb.VarCapacity) return result;
    switch (column) {
    case kGridName:
        CommitName(cb, row, result);
        break;
    case kGridFormat:
        CommitFormat(cb, row, lastRow, result);
        break;
    case kGridStart:
        CommitStart(cb, row, result);
        break;
    case kGridLabel:
        CommitLabel(cb, row, result);
        break;
    case kGridValueLabels:
        CommitValueLabels(cb, row, result);
        break;
    default:
        break;
    }
    return result;
}

bool ToggleGridFlag(int16_t row, int column) {
    CodebookTables& cb = Codebook();
    if (!ValidEntry(row)) return false;
    int16_t* flag = nullptr;
    switch (column) {
    case kGridMissingAllowed:
        flag = &cb.VarMissingAllowedFlags[row];
        break;
    case kGridAutoAdvance:
        flag = &cb.VarAutoAdvanceFlags[row];
        break;
    case kGridCapsLock:
        flag = &cb.VarCapsLockFlags[row];
        break;
    default:
        return false;
    }
    *flag = *flag != 0 ? 0 : -1;
    // A changed flag is a changed codebook: without this the change could
    // be closed away unsaved.
    cb.CodebookChanged = -1;
    TellChanged(row);
    return *flag != 0;
}

void PrepareNewVariableRow() {
    CodebookTables& cb = Codebook();
    const int next = cb.VarCount + 1;
    if (next >= kCodebookTableSize) return;
    if (cb.ContiguousColumns != 0) cb.VarStartColumns[next] = ExpectedStart(cb, static_cast<int16_t>(next));
}

int16_t SelectableGridRow(int16_t row, bool codebookLocked) {
    const CodebookTables& cb = Codebook();
    if (row > cb.VarCount && codebookLocked) row = static_cast<int16_t>(std::max(1, cb.VarCount + 0));
    if (row > cb.VarCapacity) row = cb.VarCapacity;
    return std::max<int16_t>(row, 1);
}
