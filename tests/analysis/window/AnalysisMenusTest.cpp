/*
 * Replays sequences of editor reports into EditHistory and checks the undo and redo codes and
 * captions that come out, then checks two lookups for the utility dialogs. The history is fed in
 * pairs: StepAdded when a new level opens, then ContentsChanged with the character counts, step
 * count and availability flags. Its codes are asked for afterwards with the current availability,
 * and UndoCaption and RedoCaption turn them into menu text. The utility tests are independent of
 * the history: they read the entry for each AnalysisUtility and the dialog layout for either
 * direction of transfer.
 */
#include <gtest/gtest.h>

#include <set>

#include "analysis/window/AnalysisMenus.h"

namespace {

// One report of the editor: a new level (added) and the change that follows,
// with the editor's undo step count and the availability of undo and redo
// after it.
struct Report {
    // False for typing merged into the open level, and also for an undo, a redo or a fresh text,
    // which change the contents without opening a level.
    bool stepAdded;
    int removed;
    int added;
    // The total after the report, not the change. Typing over a selection goes from 1 to 4, so a
    // single level may span several steps and the count can't serve as a number of levels.
    int undoSteps;
    bool undoAvailable;
    bool redoAvailable;
};

// A whole sequence with the codes expected after its last report; the states in between are not
// checked.
struct HistoryCase {
    const char* name;
    std::vector<Report> reports;
    // 0 is nothing to undo, 1 input, 2 deletion, 3 formatting. A replacement, with characters both
    // removed and added, counts as input.
    int undoCode;
    // 0 is nothing to redo; otherwise the undo code of the undone edit plus 9. Undoing a deletion
    // puts characters back, yet gives 2 + 9 = 11, because the code names the edit and not the
    // direction of the last change.
    int redoCode;
};

TEST(EditHistoryTest, CodesFollowTheEditorsSteps) {
    // The sequences are those a text editor reports: typing merges into one
    // level; typing over a selection is one level of three steps; the step
    // count falls with an undo and rises with a redo.
    const HistoryCase cases[] = {
        {"nothing edited", {}, 0, 0},
        {"a fresh text is no step", {{false, 1, 0, 0, false, false}, {false, 0, 21, 0, false, false}}, 0, 0},
        {"typing",
         {{true, 0, 1, 1, true, false}, {false, 0, 1, 1, true, false}, {false, 0, 1, 1, true, false}},
         1,
         0},
        {"typing then backspace",
         {{true, 0, 1, 1, true, false}, {true, 1, 0, 2, true, false}, {false, 1, 0, 2, true, false}},
         2,
         0},
        {"typing over a selection", {{true, 0, 1, 1, true, false}, {true, 5, 1, 4, true, false}}, 1, 0},
        {"undo of a deletion",
         {{true, 0, 4, 1, true, false}, {true, 1, 0, 2, true, false}, {false, 0, 1, 1, true, true}},
         1,
         11},
        {"undo of everything",
         {{true, 0, 4, 1, true, false},
          {true, 1, 0, 2, true, false},
          {false, 0, 1, 1, true, true},
          {false, 4, 0, 0, false, true}},
         0,
         10},
        {"undo of a replacement",
         {{true, 0, 1, 1, true, false}, {true, 11, 14, 5, true, false}, {false, 14, 11, 1, true, true}},
         1,
         10},
        {"redo brings the undo back",
         {{true, 0, 4, 1, true, false},
          {true, 1, 0, 2, true, false},
          {false, 0, 1, 1, true, true},
          {false, 1, 0, 2, true, false}},
         2,
         0},
        {"two undos and a redo",
         {{true, 0, 1, 1, true, false},
          {true, 0, 1, 2, true, false},
          {true, 1, 0, 3, true, false},
          {false, 0, 1, 2, true, true},
          {false, 1, 0, 1, true, true},
          {false, 0, 1, 2, true, true}},
         1,
         11},
        {"a new edit after an undo drops the redo",
         {{true, 0, 1, 1, true, false},
          {true, 0, 1, 2, true, false},
          {false, 1, 0, 1, true, true},
          {true, 3, 0, 2, true, false}},
         2,
         0},
        {"a level without characters", {{true, 0, 0, 1, true, false}}, 3, 0},
        {"a fresh text forgets the levels",
         {{true, 0, 1, 1, true, false}, {false, 0, 9, 0, false, false}, {true, 1, 0, 1, true, false}},
         2,
         0},
    };
    for (const HistoryCase& c : cases) {
        EditHistory h;
        // Both start false so that the case without reports asks for its codes with nothing
        // available.
        bool undo = false, redo = false;
        for (const Report& r : c.reports) {
            // The level has to be announced before its change, since ContentsChanged alone is also
            // how merged typing, undo and redo arrive.
            if (r.stepAdded) h.StepAdded();
            h.ContentsChanged(r.removed, r.added, r.undoSteps, r.undoAvailable, r.redoAvailable);
            undo = r.undoAvailable;
            redo = r.redoAvailable;
        }
        EXPECT_EQ(h.UndoCode(undo), c.undoCode) << c.name;
        EXPECT_EQ(h.RedoCode(redo), c.redoCode) << c.name;
    }
}

TEST(EditHistoryTest, ClearForgetsTheSteps) {
    EditHistory h;
    h.StepAdded();
    h.ContentsChanged(0, 1, 1, true, false);
    h.StepAdded();
    h.ContentsChanged(0, 1, 2, true, false);
    h.Clear();
    EXPECT_EQ(h.UndoCode(false), 0);
    h.StepAdded();
    // The step count is 1 again, as it was for the first insertion before Clear. Code 2 shows that
    // the new deletion is reported and not the forgotten input.
    h.ContentsChanged(3, 0, 1, true, false);
    EXPECT_EQ(h.UndoCode(true), 2);
    EXPECT_EQ(h.RedoCode(false), 0);
}

TEST(EditHistoryTest, StepsItDidNotSeeGiveTheGeneralCaption) {
    // The editor had levels before the history listened.
    EditHistory h;
    // An available undo with no recorded level gives the unknown code, not 0, and its caption
    // names no kind of edit.
    EXPECT_EQ(h.UndoCode(true), EditHistory::kUnknownEdit);
    EXPECT_EQ(h.RedoCode(true), EditHistory::kUnknownEdit);
    EXPECT_EQ(UndoCaption(h.UndoCode(true)), "Undo");
    EXPECT_EQ(RedoCaption(h.RedoCode(true)), "Redo");
}

TEST(EditHistoryTest, Captions) {
    // Codes outside 1 to 3 fall back to the plain caption, and so does 10, which has a meaning
    // only for redo.
    const std::pair<int, const char*> undo[] = {{0, "Undo"},          {1, "Undo Input"},
                                                {2, "Undo Deletion"}, {3, "Undo Formatting"},
                                                {4, "Undo"},          {10, "Undo"}};
    for (const auto& [code, caption] : undo)
        EXPECT_EQ(UndoCaption(code), caption) << code;
    const std::pair<int, const char*> redo[] = {
        {0, "Redo"}, {1, "Redo"}, {10, "Redo Input"}, {11, "Redo Deletion"}, {12, "Redo Formatting"},
        {13, "Redo"}};
    for (const auto& [code, caption] : redo)
        EXPECT_EQ(RedoCaption(code), caption) << code;
}

TEST(UtilityTable, ConversionsAloneLeaveTheStudyAlone) {
    using U = AnalysisUtility;
    std::set<std::string> messages;
    // MultipleResponse is the upper bound, so an enumerator placed after it would not be visited
    // here.
    for (int i = 0; i <= static_cast<int>(U::MultipleResponse); ++i) {
        const UtilityItem& item = UtilityFor(static_cast<U>(i));
        // Each entry must carry the enumerator it is looked up by, which catches entries out of
        // order.
        EXPECT_EQ(static_cast<int>(item.utility), i);
        const bool conversion =
            item.utility == U::Currency || item.utility == U::Dates || item.utility == U::MultipleResponse;
        EXPECT_EQ(item.writesCodebook, !conversion) << item.window;
        EXPECT_EQ(item.refreshes, !conversion) << item.window;
        // The insertion fails on a repeated text, so this requires a different message for each
        // utility.
        EXPECT_TRUE(messages.insert(item.what).second) << item.what;
    }
    EXPECT_EQ(UtilityFor(U::QuickCodebook).window, "UtilQuickCodebook");
    EXPECT_EQ(UtilityFor(U::RandomDigitDialing).window, "UtilSampling");
    EXPECT_EQ(UtilityFor(U::Calculator).window, "CalcMenu");
}

TEST(UtilityTable, ImportAndExportArrangeTheDialog) {
    const ImportExportLayout in = ArrangeImportExport(false);
    EXPECT_EQ(in.exportMode, 0);
    EXPECT_FALSE(in.webImportOnly);
    EXPECT_EQ(in.caption, "Import Into Orvalis");
    // The source panel comes before the destination, so export swaps the first two. UseHeader
    // keeps the third place in both directions, even on import where useHeaderShown is false.
    EXPECT_EQ(in.order[0], ImportExportPanel::External);
    EXPECT_EQ(in.order[1], ImportExportPanel::Orvalis);
    EXPECT_EQ(in.order[2], ImportExportPanel::UseHeader);
    EXPECT_EQ(in.fileTypeLabel, "Import File Type:");
    EXPECT_EQ(in.fileNameLabel, "Name of File to Import:");
    EXPECT_EQ(in.headerCaption, "Read Header");
    EXPECT_TRUE(in.headerChecked);
    EXPECT_FALSE(in.useHeaderShown);
    EXPECT_FALSE(in.expandToTextShown);

    const ImportExportLayout out = ArrangeImportExport(true);
    EXPECT_EQ(out.exportMode, 1);
    EXPECT_EQ(out.caption, "Export From Orvalis");
    EXPECT_EQ(out.order[0], ImportExportPanel::Orvalis);
    EXPECT_EQ(out.order[1], ImportExportPanel::External);
    EXPECT_EQ(out.order[2], ImportExportPanel::UseHeader);
    EXPECT_EQ(out.fileTypeLabel, "Export File Type:");
    EXPECT_EQ(out.fileNameLabel, "File Name for Exported Data:");
    EXPECT_EQ(out.headerCaption, "Write Header");
    EXPECT_TRUE(out.headerChecked);
    EXPECT_TRUE(out.expandToTextShown);
}

} // namespace
