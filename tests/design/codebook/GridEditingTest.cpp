// Committing the design grid's cells into the codebook tables.

#include <gtest/gtest.h>

#include "CodebookSetup.h"
#include "design/codebook/GridEditing.h"
#include "study/CodebookFile.h"
#include "study/CodebookTables.h"

namespace {

// Drives the design grid's cell commits against a small codebook built in memory and compares both
// the returned result and the tables behind it. A commit takes a row, a column, the typed text and
// a flag that these tests set to true for the empty row behind the last variable. That row's entry
// already exists in the tables, so a name can wait there until a valid format turns it into a
// variable. Start columns are derived from the field widths as long as the fields lie end to end.
class GridEditingTest : public CodebookStateTest {};

TEST_F(GridEditingTest, FormatInTheEmptyRowCreatesTheVariableWithTheNextEntryReady) {
    BuildCodebook({{"Q1", "N2"}, {"Q2", "A5"}});
    // Set before the empty row is prepared, because new entries take this default; it is looked
    // for in entry 4 once variable 3 exists.
    CodebookIo().DefaultMissingAllowed = -1;
    CodebookTables& cb = Codebook();
    PrepareNewVariableRow();
    // N2 fills columns 1 to 2 and A5 fills 3 to 7, so the next field begins at 8.
    EXPECT_EQ(cb.VarStartColumns[3], 8);

    // A name typed first stays in the entry behind the last variable.
    EXPECT_EQ(CommitGridCell(3, kGridName, "age", true).ErrorFlag, 0);
    EXPECT_EQ(cb.VarCount, 2);
    // An empty format is no error but creates nothing, so the count stays at 2.
    EXPECT_FALSE(CommitGridCell(3, kGridFormat, "", true).Created);
    EXPECT_EQ(cb.VarCount, 2);

    const CellCommit created = CommitGridCell(3, kGridFormat, "n3", true);
    EXPECT_TRUE(created.Created);
    EXPECT_EQ(created.Text, "N3");
    EXPECT_EQ(cb.VarCount, 3);
    EXPECT_EQ(cb.VarNames[3], "age");
    EXPECT_EQ(cb.VarStartColumns[3], 8);
    // The new N3 field takes columns 8 to 10, which leaves 11 free.
    EXPECT_EQ(cb.NextFreeColumn, 11);
    EXPECT_EQ(cb.VarMissingAllowedFlags[4], -1);
    EXPECT_EQ(cb.VarOldWidths[3], 0);
    EXPECT_EQ(cb.CodebookChanged, -1);
}

TEST_F(GridEditingTest, FailedChecksReportAndKeepTheCodebookSound) {
    BuildCodebook({{"Q1", "N2"}, {"Q2", "A5"}});
    CodebookTables& cb = Codebook();

    const CellCommit badName = CommitGridCell(1, kGridName, "1ABC", false);
    EXPECT_EQ(badName.ErrorFlag, -1);
    EXPECT_EQ(badName.ErrorTitle, "Variable Name Error");
    EXPECT_EQ(badName.LenError, 1);
    EXPECT_EQ(cb.VarNames[1], "Q1");

    // A duplicate name is made unique rather than refused.
    EXPECT_EQ(CommitGridCell(1, kGridName, "q2", false).Text, "q2_2");
    EXPECT_EQ(cb.VarNames[1], "q2_2");

    const CellCommit badFormat = CommitGridCell(3, kGridFormat, "X9", true);
    EXPECT_EQ(badFormat.ErrorFlag, -1);
    EXPECT_EQ(badFormat.ErrorTitle, "Variable Format Error");
    EXPECT_FALSE(badFormat.Created);
    EXPECT_EQ(cb.VarCount, 2);

    // A changed width moves the later fields while they lie end to end.
    EXPECT_EQ(CommitGridCell(1, kGridFormat, "4", false).Text, "N4");
    EXPECT_EQ(StartColumns(), (std::vector<int>{1, 5}));
}

TEST_F(GridEditingTest, StartColumnsFollowTheLayoutOnlyWhileFieldsLieEndToEnd) {
    BuildCodebook({{"Q1", "N2"}, {"Q2", "A5"}});
    // Q1 ends at column 2, so while the fields are contiguous Q2 can only start at 3; the typed 9
    // is replaced, with a beep.
    const CellCommit forced = CommitGridCell(2, kGridStart, "9", false);
    EXPECT_TRUE(forced.Beep);
    EXPECT_EQ(forced.Text, "3");
    EXPECT_EQ(Codebook().VarStartColumns[2], 3);

    Codebook().ContiguousColumns = 0;
    const CellCommit free = CommitGridCell(2, kGridStart, "9", false);
    EXPECT_FALSE(free.Beep);
    EXPECT_EQ(Codebook().VarStartColumns[2], 9);
    // A5 starting at column 9 ends at 13, so the next free column is 14.
    EXPECT_EQ(Codebook().NextFreeColumn, 14);
}

TEST_F(GridEditingTest, LabelsAndValueLabelsAreStoredInTheirOneLineForms) {
    BuildCodebook({{"Q1", "N1"}});
    CodebookTables& cb = Codebook();
    CommitGridCell(1, kGridLabel, "  How old\r\nare you?\r\n", false);
    // The inner line break becomes one space, and the outer blanks and the last line break are
    // dropped.
    EXPECT_EQ(cb.VarQuestions[1], "How old are you?");

    // In the stored form each label ends with ^^, the last one included, and blank lines leave no
    // empty label behind.
    const struct {
        const char* typed;
        const char* stored;
    } cases[] = {
        {"1=Yes\r\n\r\n\r\n2=No", "1=Yes^^2=No^^"},
        {"\r\n1=Yes", "1=Yes^^"},
        {"", ""},
    };
    for (const auto& c : cases) {
        const CellCommit commit = CommitGridCell(1, kGridValueLabels, c.typed, false);
        EXPECT_EQ(cb.VarResponses[1], c.stored) << c.typed;
        EXPECT_TRUE(commit.ErrorMessage.empty()) << c.typed;
    }
    // A code too long for the field: stored, reported, the editor not reopened.
    const CellCommit bad = CommitGridCell(1, kGridValueLabels, "10=Ten", false);
    EXPECT_EQ(cb.VarResponses[1], "10=Ten^^");
    EXPECT_EQ(bad.ErrorTitle, "Value Label Error");
    EXPECT_EQ(bad.ErrorFlag, 0);

    // The editor text turns the stored ^^ back into a line break, including the one at the end.
    EXPECT_EQ(GridEditorText(1, kGridValueLabels), "10=Ten\r\n");
}

TEST_F(GridEditingTest, FlagsToggleAndMarkTheCodebookChanged) {
    BuildCodebook({{"Q1", "N1"}});
    Codebook().CodebookChanged = 0;
    EXPECT_TRUE(ToggleGridFlag(1, kGridAutoAdvance));
    EXPECT_EQ(Codebook().VarAutoAdvanceFlags[1], -1);
    EXPECT_EQ(Codebook().CodebookChanged, -1);
    Codebook().VarCapsLockFlags[1] = 1; // any nonzero value counts as set
    // The return value is the new state of the flag, so clearing a set flag gives false.
    EXPECT_FALSE(ToggleGridFlag(1, kGridCapsLock));
    EXPECT_EQ(Codebook().VarCapsLockFlags[1], 0);
    // A column that holds no flag also gives false.
    EXPECT_FALSE(ToggleGridFlag(1, kGridName));
}

TEST_F(GridEditingTest, SelectionStaysOutOfTheEmptyRowOfALockedCodebook) {
    BuildCodebook({{"Q1", "N1"}, {"Q2", "N1"}});
    // Row 3 is the empty row behind two variables; it can be selected only if the codebook is
    // unlocked and has room for a third.
    EXPECT_EQ(SelectableGridRow(3, false), 3);
    EXPECT_EQ(SelectableGridRow(3, true), 2);
    Codebook().VarCapacity = 2;
    EXPECT_EQ(SelectableGridRow(3, false), 2);
}

} // namespace
