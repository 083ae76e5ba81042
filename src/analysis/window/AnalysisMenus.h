#pragma once
// Menu rules of the analysis window: what the Edit menu's Undo and Redo items
// say, and the Utilities menu's windows with what the window does before and
// after each of them.

#include <string>
#include <vector>

// ---------------------------------------------------------------- undo and redo

// What an undo step of the procedure text did.
enum class UndoKind { Input = 1, Deletion = 2, Formatting = 3 };

// The kinds of the editor's undo steps, kept from the editor's own reports:
// a new undo step (reported before its change), and every change of the text
// with the counts of characters removed and added, the editor's count of undo
// steps after it (it falls with an undo and rises with a redo) and whether an
// undo and a redo are available. A change without a new step and without a
// move of the count is typing merged into the last step; a change that leaves
// nothing to undo or redo is a fresh text.
class EditHistory {
public:
    void StepAdded();
    void ContentsChanged(int removed, int added, int undoSteps, bool undoAvailable, bool redoAvailable);
    // The editor's steps were dropped (a new text, a format pass).
    void Clear();
    // The codes of the next undo (1 input, 2 deletion, 3 formatting) and redo
    // (10, 11, 12): 0 when there is none, kUnknownEdit when the editor has a
    // step this history did not see.
    int UndoCode(bool undoAvailable) const;
    int RedoCode(bool redoAvailable) const;

    static constexpr int kUnknownEdit = -1;

private:
    std::vector<UndoKind> kinds_; // one per undo level, oldest first
    size_t position_ = 0;         // the levels done (the next undo undoes kinds_[position_ - 1])
    int knownSteps_ = 0;
    bool stepAdded_ = false;
};

// "Undo Input", "Undo Deletion", "Undo Formatting" for codes 1 to 3, else "Undo".
std::string UndoCaption(int code);
// "Redo Input", "Redo Deletion", "Redo Formatting" for codes 10 to 12, else "Redo".
std::string RedoCaption(int code);

// ---------------------------------------------------------------- utilities

enum class AnalysisUtility {
    Import,
    Export,
    Concatenate,
    MergeVariables,
    Aggregate,
    QuickCodebook,
    CheckCodebook,
    RandomNumbers,
    RandomDigitDialing,
    SelectRecords,
    CompareData,
    Calculator,
    Currency,
    Dates,
    MultipleResponse,
};

struct UtilityItem {
    AnalysisUtility utility;
    std::string window;  // the utility's window (UtilImpExpDlg, UtilAggr, ...)
    std::string what;    // what it does, for the message when it is missing
    bool writesCodebook; // a changed codebook is written before it opens
    bool refreshes;      // the study is read again after it closed
};

const UtilityItem& UtilityFor(AnalysisUtility utility);

// How the import/export dialog is arranged for an import or an export.
enum class ImportExportPanel { Orvalis, External, UseHeader };
struct ImportExportLayout {
    int exportMode = 0; // 0 import, 1 export
    bool webImportOnly = false;
    std::string caption;
    ImportExportPanel order[3]{}; // top to bottom, all at the left edge
    bool useHeaderShown = false;  // the dialog shows it for the file types that use it
    std::string fileTypeLabel;
    std::string fileNameLabel;
    std::string headerCaption;
    bool headerChecked = true;
    bool expandToTextShown = false;
};
ImportExportLayout ArrangeImportExport(bool exporting);
