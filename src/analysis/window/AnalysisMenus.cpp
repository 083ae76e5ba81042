/*
 * Keeps the kinds of the editor's undo levels in step with its reports, turns them into menu
 * captions, and supplies the fixed data for the utility windows and the import/export dialog.
 * StepAdded only sets a flag; the ContentsChanged that follows uses it to record a level, or else
 * moves position_ by comparing step counts. UndoCode and RedoCode read the levels on either side
 * of position_, and the caption functions translate their codes. position_ stays within 0 and the
 * size of kinds_.
 */
#include "analysis/window/AnalysisMenus.h"

#include <array>

void EditHistory::StepAdded() {
    stepAdded_ = true;
}

void EditHistory::ContentsChanged(int removed, int added, int undoSteps, bool undoAvailable,
                                  bool redoAvailable) {
    const int before = knownSteps_;
    knownSteps_ = undoSteps;
    const bool newStep = stepAdded_;
    // Cleared before the early return, so one StepAdded counts for one change at most.
    stepAdded_ = false;
    if (!undoAvailable && !redoAvailable) {
        kinds_.clear();
        position_ = 0;
        return;
    }
    // A new step is tested before the counts, so it is recorded even when the count did not rise.
    // Typing over a selection, say 3 characters removed and 5 added, is Input because added is
    // looked at first.
    if (newStep) {
        // A new level drops the levels that could be redone.
        const UndoKind kind = added > 0     ? UndoKind::Input
                              : removed > 0 ? UndoKind::Deletion
                                            : UndoKind::Formatting;
        kinds_.resize(position_);
        kinds_.push_back(kind);
        ++position_;
    } else if (undoSteps < before) {
        // Moves one level however far the count fell, and stays at 0 when the undone step was
        // never recorded.
        if (position_ > 0) --position_;
    } else if (undoSteps > before) {
        if (position_ < kinds_.size()) ++position_;
    }
}

void EditHistory::Clear() {
    kinds_.clear();
    position_ = 0;
    knownSteps_ = 0;
    // A flag left standing could record the next change as a new level.
    stepAdded_ = false;
}

int EditHistory::UndoCode(bool undoAvailable) const {
    if (!undoAvailable) return 0;
    // The editor can undo something older than the recorded levels; the caption is then the plain
    // "Undo".
    if (position_ == 0) return kUnknownEdit;
    return static_cast<int>(kinds_[position_ - 1]);
}

int EditHistory::RedoCode(bool redoAvailable) const {
    if (!redoAvailable) return 0;
    if (position_ >= kinds_.size()) return kUnknownEdit;
    // Kinds 1 to 3 become 10 to 12: a Deletion, 2, gives 11.
    return 9 + static_cast<int>(kinds_[position_]);
}

std::string UndoCaption(int code) {
    switch (code) {
    case 1:
        return "Undo Input";
    case 2:
        return "Undo Deletion";
    case 3:
        return "Undo Formatting";
    default:
        return "Undo";
    }
}

std::string RedoCaption(int code) {
    switch (code) {
    case 10:
        return "Redo Input";
    case 11:
        return "Redo Deletion";
    case 12:
        return "Redo Formatting";
    default:
        return "Redo";
    }
}

const UtilityItem& UtilityFor(AnalysisUtility utility) {
    using U = AnalysisUtility;
    // Every utility that reads the study gets the edited codebook and is
    // followed by a fresh reading of it; the conversions work on files of
    // their own and leave the study alone.
    static const std::array<UtilityItem, 15> kItems{{
        {U::Import, "UtilImpExpDlg", "Importing data files", true, true},
        {U::Export, "UtilImpExpDlg", "Exporting data files", true, true},
        {U::Concatenate, "UtilConcatenate", "Concatenating data files", true, true},
        {U::MergeVariables, "UtilDefMrg", "Merging variables and data", true, true},
        {U::Aggregate, "UtilAggr", "Aggregating data", true, true},
        {U::QuickCodebook, "UtilQuickCodebook", "Quick codebook creation", true, true},
        {U::CheckCodebook, "UtilCheck", "Checking a codebook and its data", true, true},
        {U::RandomNumbers, "UtilSampling", "The random number table", true, true},
        {U::RandomDigitDialing, "UtilSampling", "The random digit dialing table", true, true},
        {U::SelectRecords, "UtilSelect", "Selecting random records from a data file", true, true},
        {U::CompareData, "UtilCompare", "Comparing data files", true, true},
        {U::Calculator, "CalcMenu", "The statistics calculator", true, true},
        {U::Currency, "UtilCurrency", "The currency conversion", false, false},
        {U::Dates, "UtilDate", "The date conversion", false, false},
        {U::MultipleResponse, "UtilOddMR", "The multiple response conversion", false, false},
    }};
    // The enum value is the index, so the rows must stay in the order of AnalysisUtility; the
    // utility field is not checked. The table is static, so the reference stays valid.
    return kItems[static_cast<size_t>(utility)];
}

ImportExportLayout ArrangeImportExport(bool exporting) {
    ImportExportLayout l;
    l.exportMode = exporting ? 1 : 0;
    l.useHeaderShown = false;
    l.headerChecked = true;
    if (exporting) {
        l.caption = "Export From Orvalis";
        l.order[0] = ImportExportPanel::Orvalis;
        l.order[1] = ImportExportPanel::External;
        l.fileTypeLabel = "Export File Type:";
        l.fileNameLabel = "File Name for Exported Data:";
        l.headerCaption = "Write Header";
        l.expandToTextShown = true;
    } else {
        l.caption = "Import Into Orvalis";
        l.order[0] = ImportExportPanel::External;
        l.order[1] = ImportExportPanel::Orvalis;
        l.fileTypeLabel = "Import File Type:";
        l.fileNameLabel = "Name of File to Import:";
        l.headerCaption = "Read Header";
        l.expandToTextShown = false;
    }
    // The header panel comes last in both modes; only the first two change places, the data's
    // source above its destination.
    l.order[2] = ImportExportPanel::UseHeader;
    return l;
}
