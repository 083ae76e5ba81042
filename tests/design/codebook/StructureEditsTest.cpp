/*
 * Checks that inserting, deleting, moving, copying and duplicating variables, and storing their
 * formats, keep the codebook consistent. A test fills the shared tables with BuildCodebook, makes
 * an edit and then reads names, start columns, skip codes and flags back through Codebook().
 * Entries are counted from 1, and the old start columns and widths travel with their variable
 * because they tell where its values lie in the data file. With ContiguousColumns set, start
 * columns follow from the order and widths of the variables; without it each variable keeps its
 * own. Where the notifications matter, a recording observer is registered for the length of the
 * test.
 */
#include "design/codebook/StructureEdits.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CodebookSetup.h"
#include "design/codebook/CodebookObserver.h"
#include "design/codebook/DuplicateVariable.h"

namespace {

// Writes down what the windows would be told.
class RecordingObserver : public CodebookObserver {
public:
    void VariableInserted(const CodebookTables&, int n, const std::string& rowText) override {
        events.push_back("insert " + std::to_string(n));
        rows.push_back(rowText);
    }
    void VariableDeleted(const CodebookTables&, int n) override {
        events.push_back("delete " + std::to_string(n));
    }
    void VariablesExchanged(const CodebookTables&, int r, int o) override {
        events.push_back("exchange " + std::to_string(r) + " " + std::to_string(o));
    }
    // The insert, delete and move tests compare the whole event list, and none of them expects
    // this entry, so a stray notification here makes them fail.
    void VariablesChanged(const CodebookTables&, int first, int last) override {
        events.push_back("changed " + std::to_string(first) + " " + std::to_string(last));
    }
    void ValueLabelsRewritten(const CodebookTables&, const std::vector<std::string>& cells) override {
        events.push_back("labels");
        labelCells = cells;
    }
    void RowsRenumbered(const CodebookTables&, const std::vector<std::string>& cells) override {
        events.push_back("rows");
        // Copied, because the tests look at the cells after the edit has returned. Cell 0 is an
        // empty filler, so cell n belongs to variable n.
        startCells = cells;
    }
    // Kept in order of arrival, so the tests can check that the structural change is told first
    // and the rewritten labels and row numbers after it.
    std::vector<std::string> events;
    std::vector<std::string> rows;
    std::vector<std::string> labelCells;
    std::vector<std::string> startCells;
};

class StructureEditsTest : public CodebookStateTest {};

TEST_F(StructureEditsTest, InsertOpensAnEmptyVariableWithTheDefaults) {
    // No start columns are given, so the fields are laid end to end: A at 1-2, B at 3-5, and
    // column 6 is the next free one.
    BuildCodebook({{"A", "N2"}, {"B", "N3"}});
    // Three different values, so that a default copied into the wrong flag is noticed.
    CodebookIo().DefaultMissingAllowed = -1;
    CodebookIo().DefaultAutoAdvance = 0;
    CodebookIo().DefaultCapsLock = 1;
    RecordingObserver observer;
    // The observer is a local variable and is registered by pointer, so it has to be unregistered
    // before the test ends.
    RegisterCodebookObserver(&observer);

    // After the last variable: nothing moves, the new one starts behind B.
    ASSERT_TRUE(InsertVariable(3));
    // A reference to the live tables, not a snapshot: it shows the result of the later edits as
    // well.
    const CodebookTables& cb = Codebook();
    EXPECT_EQ(cb.VarCount, 3);
    EXPECT_EQ(Names(), (std::vector<std::string>{"A", "B", ""}));
    EXPECT_EQ(StartColumns(), (std::vector<int>{1, 3, 6}));
    EXPECT_EQ(cb.VarMissingAllowedFlags[3], -1);
    EXPECT_EQ(cb.VarAutoAdvanceFlags[3], 0);
    EXPECT_EQ(cb.VarCapsLockFlags[3], 1);
    // An old start and width of 0 mean that the variable has no field in the data file yet.
    EXPECT_EQ(cb.VarOldStartColumns[3], 0);
    EXPECT_EQ(cb.VarOldWidths[3], 0);
    EXPECT_EQ(observer.events, (std::vector<std::string>{"insert 3", "labels", "rows"}));
    // The cells are number, name, format, start column, question, first label line, and then the
    // missing, auto-advance and caps-lock marks. The defaults -1, 0 and 1 give X, blank and X: any
    // value but 0 is shown as set.
    EXPECT_EQ(observer.rows.back(), "3\t\t\t6\t\t\tX\t\tX");

    // At 1: the new variable starts at 1, and so does the old variable 1
    // until the new one has a format; the grid shows no start columns after it.
    ASSERT_TRUE(InsertVariable(1));
    EXPECT_EQ(Names(), (std::vector<std::string>{"", "A", "B", ""}));
    EXPECT_EQ(StartColumns(), (std::vector<int>{1, 1, 3, 6}));
    EXPECT_EQ(observer.startCells, (std::vector<std::string>{"", "1", "", "", ""}));
    // The old layout moved with A and B.
    EXPECT_EQ(cb.VarOldStartColumns[2], 1);
    EXPECT_EQ(cb.VarOldWidths[3], 3);
    EXPECT_EQ(cb.VarOldStartColumns[1], 0);

    // Once it has a format, the layout closes up behind it.
    Codebook().VarFormats[1] = "A4";
    // Writing the format into the table moves nothing by itself; this call works the start columns
    // out again. The new variable takes 1-4, A 5-6 and B 7-9. The last variable has no format and
    // so no width, which leaves 10 as both its start and the next free column.
    RenumberGridRows();
    EXPECT_EQ(StartColumns(), (std::vector<int>{1, 5, 7, 10}));
    EXPECT_EQ(observer.startCells, (std::vector<std::string>{"", "1", "5", "7", "10"}));
    EXPECT_EQ(cb.NextFreeColumn, 10);
    UnregisterCodebookObserver(&observer);
}

TEST_F(StructureEditsTest, InsertIsRefusedOutOfRangeOrWhenFull) {
    BuildCodebook({{"A", "N2"}});
    EXPECT_FALSE(InsertVariable(0));
    // A new variable may go anywhere from 1 to one behind the last. With one variable that makes 2
    // the highest position allowed.
    EXPECT_FALSE(InsertVariable(3));
    // Position 1 is in range, so this refusal comes from the capacity alone.
    Codebook().VarCapacity = 1;
    EXPECT_FALSE(InsertVariable(1));
    EXPECT_EQ(Codebook().VarCount, 1);
}

TEST_F(StructureEditsTest, InsertWithoutContiguousColumnsLeavesTheStartEmpty) {
    BuildCodebook({{"A", "N2", "", 5}, {"B", "N3", "", 20}});
    // Set after building, since BuildCodebook leaves the flag on even when it is given start
    // columns with gaps.
    Codebook().ContiguousColumns = 0;
    RecordingObserver observer;
    RegisterCodebookObserver(&observer);
    ASSERT_TRUE(InsertVariable(2));
    // A start of 0 stands for none chosen yet, and the grid shows it as an empty cell. The
    // neighbours stay at 5 and 20.
    EXPECT_EQ(StartColumns(), (std::vector<int>{5, 0, 20}));
    EXPECT_EQ(observer.rows.back(), "2\t\t\t\t\t\t\t\t");
    EXPECT_EQ(observer.startCells, (std::vector<std::string>{"", "5", "", "20"}));
    UnregisterCodebookObserver(&observer);
}

TEST_F(StructureEditsTest, DeleteClosesUpAndCarriesTheOldLayout) {
    BuildCodebook({{"A", "N2"}, {"B", "A3"}, {"C", "N1"}, {"D", "N4"}});
    RecordingObserver observer;
    RegisterCodebookObserver(&observer);
    const CodebookTables& cb = Codebook();

    // Before the edit A lies at 1-2, B at 3-5, C at 6 and D at 7-10. Without A the new starts are
    // 1, 4 and 5, and D ends at 8, so 9 is free.
    ASSERT_TRUE(DeleteVariable(1));
    EXPECT_EQ(Names(), (std::vector<std::string>{"B", "C", "D"}));
    EXPECT_EQ(StartColumns(), (std::vector<int>{1, 4, 5}));
    // Each variable still knows where its values lie in the data file.
    EXPECT_EQ(cb.VarOldStartColumns[1], 3);
    EXPECT_EQ(cb.VarOldWidths[1], 3);
    EXPECT_EQ(cb.VarOldStartColumns[3], 7);
    EXPECT_EQ(cb.VarOldWidths[3], 4);
    // The entry that became free behind the last variable is cleared, so nothing of D is left
    // there for a later insert to pick up.
    EXPECT_EQ(cb.VarOldStartColumns[4], 0);
    EXPECT_EQ(cb.VarNames[4], "");
    EXPECT_EQ(cb.VarStartColumns[4], 0);
    EXPECT_EQ(cb.NextFreeColumn, 9);
    EXPECT_EQ(observer.events, (std::vector<std::string>{"delete 1", "labels", "rows"}));

    // The last one: nothing moves.
    ASSERT_TRUE(DeleteVariable(3));
    EXPECT_EQ(Names(), (std::vector<std::string>{"B", "C"}));
    EXPECT_EQ(StartColumns(), (std::vector<int>{1, 4}));
    // Two variables are left, so 3 is one behind the last. Inserting is allowed there, deleting is
    // not.
    EXPECT_FALSE(DeleteVariable(3));
    EXPECT_FALSE(DeleteVariable(0));
    UnregisterCodebookObserver(&observer);
}

TEST_F(StructureEditsTest, DeleteWithGapsKeepsEachVariablesColumns) {
    BuildCodebook({{"A", "N2", "", 3}, {"B", "N3", "", 10}, {"C", "N1", "", 20}});
    Codebook().ContiguousColumns = 0;
    ASSERT_TRUE(DeleteVariable(1));
    EXPECT_EQ(StartColumns(), (std::vector<int>{10, 20}));
    // B is now variable 1 and still points to column 10, so its values can be found in the
    // existing data.
    EXPECT_EQ(Codebook().VarOldStartColumns[1], 10);
}

// The value labels of a variable before and after an edit. A label's skip code is the number right
// behind the semicolon, and "^^" ends a line.
struct SkipCase {
    std::string before;
    std::string after;
};

// The edit is a plain function pointer, so only lambdas without captures fit. The codebook is
// built anew for each case because the edit changes it. labelVariable is where A stands after the
// edit, which is 2 when something is inserted in front of it.
void ExpectSkipCodes(const std::vector<SkipCase>& cases, void (*edit)(), int labelVariable = 1) {
    for (const SkipCase& c : cases) {
        BuildCodebook(
            {{"A", "N1", c.before}, {"B", "N1"}, {"C", "N1"}, {"D", "N1"}, {"E", "N1"}, {"F", "N1"}});
        edit();
        EXPECT_EQ(Codebook().VarResponses[labelVariable], c.after) << c.before;
    }
}

TEST_F(StructureEditsTest, InsertAndDeleteRenumberOnlyTheSkipNumbers) {
    // Inserting at 3 raises targets from 3 up by one and leaves 2 alone. Only the number directly
    // behind the semicolon counts, give or take blanks: "Q5", "V5", "(5)" and the 4 in the
    // condition "#4=1" stay. No "^^" is added at the end, unlike after a move or an offset.
    ExpectSkipCodes(
        {
            {"1=Yes;5^^2=No;#4=1;7", "1=Yes;6^^2=No;#4=1;8"},
            {"1=Yes;2^^2=No;3", "1=Yes;2^^2=No;4"},
            {"1=Yes; 5 then Q5^^", "1=Yes;6 then Q5^^"},
            {"1=Yes;V5^^2=No;(5)", "1=Yes;V5^^2=No;(5)"},
            {"1-3/5;6", "1-3/5;7"},
            {"1=Yes;#Q=1", "1=Yes;#Q=1"},
            {"1=Yes^^2=No", "1=Yes^^2=No"},
            // A number too long to count on exactly is left as written.
            {"1=Yes;" + std::string(20, '9') + "^^2=No;5", "1=Yes;" + std::string(20, '9') + "^^2=No;6"},
            {"1=Yes;" + std::string(400, '9') + "^^2=No;5", "1=Yes;" + std::string(400, '9') + "^^2=No;6"},
            {"1=Yes;999999999999998", "1=Yes;999999999999999"},
        },
        [] { InsertVariable(3); });
    // A skip to the deleted variable keeps its number and so leads to the variable that moved up
    // into its place. A skip to 4 becomes 3, and both then name the same variable.
    ExpectSkipCodes({{"1=Yes;3^^2=No;4", "1=Yes;3^^2=No;3"}}, [] { DeleteVariable(3); });
    ExpectSkipCodes({{"1=Yes;3^^2=No;4", "1=Yes;2^^2=No;3"}}, [] { DeleteVariable(2); });
    // The labels of a variable that moved are rewritten in its new place.
    ExpectSkipCodes(
        {{"1=Yes;4 go on", "1=Yes;5 go on"}}, [] { InsertVariable(1); }, 2);
}

TEST_F(StructureEditsTest, MoveKeepsContiguousColumnsWithThePositions) {
    // B (width 3) at 10-12 moves down past C (width 1) at 13.
    BuildCodebook({{"A", "N9"}, {"B", "N3"}, {"C", "N1"}});
    RecordingObserver observer;
    RegisterCodebookObserver(&observer);
    // The second argument is the direction: +1 exchanges the variable with the one below it, -1
    // with the one above.
    ASSERT_TRUE(MoveVariable(2, +1));
    EXPECT_EQ(Names(), (std::vector<std::string>{"A", "C", "B"}));
    EXPECT_EQ(StartColumns(), (std::vector<int>{1, 10, 11}));
    const CodebookTables& cb = Codebook();
    // C is read from column 13 of the data file although its new place is 10. Start columns follow
    // the positions, while the old start and width follow the variable.
    EXPECT_EQ(cb.VarOldStartColumns[2], 13);
    EXPECT_EQ(cb.VarOldWidths[2], 1);
    EXPECT_EQ(cb.VarOldStartColumns[3], 10);
    EXPECT_EQ(cb.VarOldWidths[3], 3);
    EXPECT_EQ(observer.events, (std::vector<std::string>{"exchange 2 3", "labels", "rows"}));

    // Moving it back restores the first layout: B takes 10-12 again and C starts at 13.
    ASSERT_TRUE(MoveVariable(3, -1));
    EXPECT_EQ(Names(), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(StartColumns(), (std::vector<int>{1, 10, 13}));
    UnregisterCodebookObserver(&observer);
}

TEST_F(StructureEditsTest, MoveWithGapsKeepsEachVariablesColumns) {
    BuildCodebook({{"A", "N2", "", 5}, {"B", "N3", "", 20}});
    Codebook().ContiguousColumns = 0;
    ASSERT_TRUE(MoveVariable(1, +1));
    EXPECT_EQ(Names(), (std::vector<std::string>{"B", "A"}));
    // Without contiguous columns the start columns go along with their variables. Each field is
    // still where the data file has it, so the new order alone is no layout change.
    EXPECT_EQ(StartColumns(), (std::vector<int>{20, 5}));
    EXPECT_FALSE(LayoutChanged());
}

TEST_F(StructureEditsTest, MovesThatWouldLeaveTheCodebookAreRefused) {
    BuildCodebook({{"A", "N2"}, {"B", "N3"}});
    EXPECT_FALSE(MoveVariable(1, -1));
    EXPECT_FALSE(MoveVariable(2, +1));
    // Variable 3 does not exist, although its target 2 does: the variable itself has to be in
    // range and not just the place it would go to.
    EXPECT_FALSE(MoveVariable(3, -1));
    // Only single steps are taken. A step of 2 is refused outright and not shortened to 1, even
    // though variable 2 exists.
    EXPECT_FALSE(MoveVariable(1, 2));
    EXPECT_EQ(Names(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(Codebook().VarCount, 2);
}

TEST_F(StructureEditsTest, MoveExchangesSkipCodesAndKeepsTheRestOfTheLine) {
    // Moving variable 4 down exchanges the targets 4 and 5, so a skip to 5 becomes 4 as well; 3
    // and 9 stay. If the labels hold a semicolon, they are written back with a closing "^^" and
    // without trailing blanks, even when no number changed. Labels without a semicolon are left
    // exactly as they were.
    const std::vector<SkipCase> cases = {
        {"1=Yes;4^^2=No;9^^", "1=Yes;5^^2=No;9^^"},
        {"1=Yes;4 then Q4^^", "1=Yes;5 then Q4^^"},
        {"1=Yes;5^^2=No;4", "1=Yes;4^^2=No;5^^"},
        {"1=A;3  ", "1=A;3^^"},
        {"1=A;#4=1;4", "1=A;#4=1;5^^"},
        {"1=A; see note", "1=A; see note^^"},
        {"1=Yes^^2=No", "1=Yes^^2=No"},
    };
    for (const SkipCase& c : cases) {
        BuildCodebook(
            {{"A", "N1", c.before}, {"B", "N1"}, {"C", "N1"}, {"D", "N1"}, {"E", "N1"}, {"F", "N1"}});
        ASSERT_TRUE(MoveVariable(4, +1));
        EXPECT_EQ(Codebook().VarResponses[1], c.after) << c.before;
    }
}

TEST_F(StructureEditsTest, OffsetSkipCodesChangesOnlyTheNumbers) {
    const std::vector<SkipCase> cases = {
        {"1=Yes;3", "1=Yes;12^^"},
        {"1=Yes;3 then Q3^^2=No;1", "1=Yes;12 then Q3^^2=No;10^^"},
        {"1=Yes; see note", "1=Yes; see note^^"},
        {"1=Yes;#2=1;3", "1=Yes;#2=1;12^^"},
        {"1=Yes^^", "1=Yes^^"},
        {"1=Yes", "1=Yes"},
    };
    for (const SkipCase& c : cases) {
        BuildCodebook({{"A", "N1", c.before}});
        // Adds 9 to each skip code of variable 1, so 3 becomes 12 and 1 becomes 10. The condition
        // "#2=1" and the name "Q3" are not skip codes and keep their numbers.
        OffsetSkipCodes(1, 9);
        EXPECT_EQ(Codebook().VarResponses[1], c.after) << c.before;
    }
}

TEST_F(StructureEditsTest, CopiedVariableHasNoOldField) {
    BuildCodebook({{"A", "N2"}, {"B", "N3"}});
    // Copying needs a row that exists, so the row is opened first. CopyVariableEntry then fills
    // it, the skip codes are shifted, and the renumbering comes last because it needs the copied
    // format.
    ASSERT_TRUE(InsertVariable(2));
    VariableEntry entry;
    entry.Name = "LIB";
    entry.Format = "A5";
    entry.Question = "From the library";
    entry.Responses = "1=X;3";
    entry.MissingAllowed = -1;
    ASSERT_TRUE(CopyVariableEntry(entry, 2));
    // The skip code still counts in the numbering of the source. Its variable 1 landed in row 2, a
    // shift of 2 - 1, so the skip to 3 becomes 4.
    OffsetSkipCodes(2, 2 - 1);
    RenumberGridRows();
    const CodebookTables& cb = Codebook();
    EXPECT_EQ(Names(), (std::vector<std::string>{"A", "LIB", "B"}));
    EXPECT_EQ(StartColumns(), (std::vector<int>{1, 3, 8}));
    EXPECT_EQ(cb.VarResponses[2], "1=X;4^^");
    EXPECT_EQ(cb.VarMissingAllowedFlags[2], -1);
    // The copy has no values in the data file, whereas B behind it keeps its old start of 3 while
    // its new start is 8.
    EXPECT_EQ(cb.VarOldStartColumns[2], 0);
    EXPECT_EQ(cb.VarOldWidths[2], 0);
    EXPECT_EQ(cb.VarOldStartColumns[3], 3);
    EXPECT_TRUE(LayoutChanged());
    // Row 4 is one behind the last of three variables: copying does not append.
    EXPECT_FALSE(CopyVariableEntry(entry, 4));

    // Copied over an existing variable: the values in the data file are not
    // the copy's.
    ASSERT_TRUE(CopyVariableEntry(entry, 1));
    EXPECT_EQ(cb.VarOldStartColumns[1], 0);
    EXPECT_EQ(cb.VarOldWidths[1], 0);
}

TEST_F(StructureEditsTest, GapsAreFoundAndClosed) {
    BuildCodebook({{"A", "N2"}, {"B", "N3", "", 10}, {"C", ""}, {"D", "N1"}});
    EXPECT_TRUE(FindColumnGaps());
    // FindColumnGaps only reports. The flag stays set until CheckContiguousColumns turns it off.
    EXPECT_EQ(Codebook().ContiguousColumns, -1);
    CheckContiguousColumns();
    EXPECT_EQ(Codebook().ContiguousColumns, 0);
    // Closes the gaps even though the flag is off. B moves from 10 to 3 and ends at 5; C has no
    // format, so it shares column 6 with D, and 7 is the next free one.
    RecalculateStartColumns();
    // An empty format counts with width 0.
    EXPECT_EQ(StartColumns(), (std::vector<int>{1, 3, 6, 6}));
    EXPECT_FALSE(FindColumnGaps());
    EXPECT_EQ(Codebook().NextFreeColumn, 7);
    // Checking never sets the flag again.
    CheckContiguousColumns();
    EXPECT_EQ(Codebook().ContiguousColumns, 0);
}

TEST_F(StructureEditsTest, HugeWidthsStopAtTheLastColumn) {
    // Start columns behind a field wider than the column range stay at the
    // largest column instead of running over into negative ones.
    constexpr int32_t kLast = 2147483647;
    BuildCodebook({{"A", "N2"}, {"B", "N1"}, {"C", "N1"}});
    // This width is larger than a 32-bit column number can hold, so the sum of start and width has
    // to be limited before it is stored. B still starts at 3, and only what follows it ends up at
    // the limit.
    Codebook().VarFormats[2] = "A99999999999";
    RecalculateStartColumns();
    EXPECT_EQ(StartColumns(), (std::vector<int>{1, 3, kLast}));
    EXPECT_EQ(Codebook().NextFreeColumn, kLast);
    // The gap check has to stop at the same limit as the calculation, or C would seem to start in
    // the wrong column.
    EXPECT_FALSE(FindColumnGaps());
    RenumberGridRows();
    EXPECT_EQ(StartColumns(), (std::vector<int>{1, 3, kLast}));
    InsertVariable(4);
    EXPECT_EQ(StartColumns(), (std::vector<int>{1, 3, kLast, kLast}));
}

TEST_F(StructureEditsTest, LayoutChangeCountsStartColumnsWidthsAndDroppedFields) {
    // The edits run directly on the tables, some without any renumbering, so LayoutChanged has to
    // compare the widths as well as the start columns.
    struct Case {
        const char* what;
        void (*edit)();
        bool changed;
    };
    // Variable C goes from N2 to N5 without its start at 6 moving, so the width alone makes the
    // difference. "N2.1" still takes two columns, and an inserted variable without a format takes
    // none, so neither counts. Deleting the last variable moves nothing but drops a field, and
    // that does count.
    const std::vector<Case> cases = {
        {"nothing", [] {}, false},
        {"a label", [] { Codebook().VarQuestions[2] = "New question"; }, false},
        {"a width", [] { Codebook().VarFormats[3] = "N5"; }, true},
        {"decimals only", [] { Codebook().VarFormats[3] = "N2.1"; }, false},
        {"a move", [] { MoveVariable(1, +1); }, true},
        {"the last variable deleted", [] { DeleteVariable(3); }, true},
        {"an empty variable inserted", [] { InsertVariable(2); }, false},
        {"a variable appended",
         [] {
             InsertVariable(4);
             Codebook().VarFormats[4] = "N1";
         },
         true},
    };
    for (const Case& c : cases) {
        BuildCodebook({{"A", "N2"}, {"B", "N3"}, {"C", "N2"}});
        // Makes the present layout the one to compare with. Taking it again after the edit has to
        // remove the difference, whatever the edit was.
        TakeOldLayout();
        c.edit();
        EXPECT_EQ(LayoutChanged(), c.changed) << c.what;
        TakeOldLayout();
        EXPECT_FALSE(LayoutChanged()) << c.what;
    }

    // Closing a gap moves the fields behind it.
    BuildCodebook({{"A", "N2"}, {"B", "N3", "", 8}});
    Codebook().ContiguousColumns = 0;
    TakeOldLayout();
    EXPECT_FALSE(LayoutChanged());
    // B moves from column 8 to 3, directly behind A, which ends at 2.
    RecalculateStartColumns();
    EXPECT_TRUE(LayoutChanged());
}

TEST_F(StructureEditsTest, GridRowTextShowsEveryCell) {
    BuildCodebook({{"A", "N2"}, {"AGE", "N3", "1=Young;4^^2=Old^^"}});
    CodebookTables& cb = Codebook();
    cb.VarQuestions[2] = "How old?";
    // The flags are 1 here and -1 below, and both have to appear as X. The auto-advance flag
    // between them stays blank.
    cb.VarMissingAllowedFlags[2] = 1;
    cb.VarCapsLockFlags[2] = -1;
    // Only the first label line fits the cell: "1=Young;4", cut off before its "^^". Labels
    // without "^^" are a single line and come back whole.
    EXPECT_EQ(GridRowText(2), "2\tAGE\tN3\t3\tHow old?\t1=Young;4\tX\t\tX");
    EXPECT_EQ(FirstValueLabelLine("1=Yes"), "1=Yes");
}

TEST_F(StructureEditsTest, DuplicateBuildsANumberedSeries) {
    BuildCodebook({{"A", "N2"}, {"Q5", "N1", "1=Yes;1^^"}});
    CodebookTables& cb = Codebook();
    cb.VarQuestions[2] = "Rate it";
    cb.VarMissingAllowedFlags[2] = -1;
    cb.VarAutoAdvanceFlags[2] = -1;

    // Row 3 is one behind the last, so a new variable is appended as a copy of the one above it.
    // The result is true only when a variable was added. The plain name "Q5" becomes "Q5_1" to
    // start the series.
    EXPECT_TRUE(DuplicateVariable(3));
    EXPECT_EQ(Names(), (std::vector<std::string>{"A", "Q5_1", "Q5_2"}));
    EXPECT_EQ(cb.VarFormats[3], "N1");
    EXPECT_EQ(cb.VarQuestions[3], "Rate it");
    // The skip code is copied as it stands and not shifted to the new position.
    EXPECT_EQ(cb.VarResponses[3], "1=Yes;1^^");
    EXPECT_EQ(cb.VarMissingAllowedFlags[3], -1);
    EXPECT_EQ(cb.VarAutoAdvanceFlags[3], -1);
    EXPECT_EQ(StartColumns(), (std::vector<int>{1, 3, 4}));
    EXPECT_EQ(cb.VarOldWidths[3], 0);

    EXPECT_TRUE(DuplicateVariable(4));
    EXPECT_EQ(Names(), (std::vector<std::string>{"A", "Q5_1", "Q5_2", "Q5_3"}));
    // Row 1 has no variable above it to copy. Row 6 is refused as well, since with four variables
    // 5 is the last row that can be filled.
    EXPECT_FALSE(DuplicateVariable(1));
    EXPECT_FALSE(DuplicateVariable(6));
    EXPECT_EQ(cb.VarCount, 4);
}

TEST_F(StructureEditsTest, DuplicateMarksTheCodebookChanged) {
    // Every use counts as a change, on the first row too, where nothing is
    // copied.
    for (const int16_t r : {int16_t{1}, int16_t{2}, int16_t{3}}) {
        // The three rows take different paths: nothing above to copy, an existing variable to
        // fill, and a new one to append. The first two return false, so the return value does not
        // tell whether the codebook was marked as changed.
        BuildCodebook({{"A", "N2"}, {"B", "N1"}});
        Codebook().CodebookChanged = 0;
        DuplicateVariable(r);
        EXPECT_EQ(Codebook().CodebookChanged, -1) << r;
    }
}

TEST_F(StructureEditsTest, DuplicateNamingCases) {
    // 'Q5_1' above: the copy is 'Q5_2' and the name above stays.
    BuildCodebook({{"Q5_1", "N1"}});
    DuplicateVariable(2);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Q5_1", "Q5_2"}));

    // 'Q5_2' elsewhere: the copy of 'Q5' is 'Q5_3' and 'Q5' keeps its name.
    BuildCodebook({{"Q5_2", "N1"}, {"Q5", "N1"}});
    // The number has to be free in the whole codebook, not just next to the variable above. With
    // "Q5_2" taken the copy becomes "Q5_3".
    DuplicateVariable(3);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Q5_2", "Q5", "Q5_3"}));

    // On an existing variable: labels and flags are filled, name and format stay.
    BuildCodebook({{"A", "N2"}, {"B", "A4"}});
    CodebookTables& cb = Codebook();
    cb.VarQuestions[1] = "Label";
    cb.VarResponses[1] = "1=X";
    cb.VarCapsLockFlags[1] = -1;
    // The flags differ in both directions, so the test sees a flag switched on as well as one
    // switched off by the copy.
    cb.VarCapsLockFlags[2] = 0;
    cb.VarMissingAllowedFlags[2] = -1;
    EXPECT_FALSE(DuplicateVariable(2));
    EXPECT_EQ(Names(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(cb.VarFormats[2], "A4");
    EXPECT_EQ(cb.VarQuestions[2], "Label");
    EXPECT_EQ(cb.VarResponses[2], "1=X");
    EXPECT_EQ(cb.VarCapsLockFlags[2], -1);
    EXPECT_EQ(cb.VarMissingAllowedFlags[2], 0);
    // B existed before and keeps its name and format, so its field in the data file is still its
    // own. This differs from CopyVariableEntry, which clears the old start and width.
    EXPECT_EQ(cb.VarOldStartColumns[2], 3);

    // Without contiguous columns the new variable's start column is left alone.
    BuildCodebook({{"A", "N2", "", 5}});
    Codebook().ContiguousColumns = 0;
    DuplicateVariable(2);
    EXPECT_EQ(StartColumns(), (std::vector<int>{5, 0}));
}

TEST_F(StructureEditsTest, StoringAFormatKeepsTheColumnsInStep) {
    struct Case {
        const char* what;
        int n;
        std::string typed;
        bool contiguous;
        FormatStore outcome;
        std::vector<std::string> formats;
        std::vector<int> starts;
        int nextFree;
        bool changed;
    };
    // The fields start out at 1-2, 3-5 and 6-9. With "n5" B ends at 7, C moves to 8 and the next
    // free column is 12. With gaps allowed nothing behind B moves, and the next free column stays
    // 10. Typed formats are stored in capitals, and a bare 4 becomes N4.
    const std::vector<Case> cases = {
        {"same format in another case",
         2,
         "n3",
         true,
         FormatStore::Unchanged,
         {"N2", "N3", "A4"},
         {1, 3, 6},
         10,
         false},
        {"wider middle variable moves the rest",
         2,
         "n5",
         true,
         FormatStore::Stored,
         {"N2", "N5", "A4"},
         {1, 3, 8},
         12,
         true},
        {"wider middle variable with gaps allowed",
         2,
         "a5",
         false,
         FormatStore::Stored,
         {"N2", "A5", "A4"},
         {1, 3, 6},
         10,
         true},
        {"the entry behind the last becomes a variable",
         4,
         "n1",
         true,
         FormatStore::StoredNewVariable,
         {"N2", "N3", "A4", "N1"},
         {1, 3, 6, 10},
         11,
         true},
        {"a bare width is numeric",
         1,
         "4",
         true,
         FormatStore::Stored,
         {"N4", "N3", "A4"},
         {1, 5, 8},
         12,
         true},
        {"not a format", 2, "Q9", true, FormatStore::Refused, {"N2", "N3", "A4"}, {1, 3, 6}, 10, false},
        {"no such entry", 0, "N2", true, FormatStore::NoVariable, {"N2", "N3", "A4"}, {1, 3, 6}, 10, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BuildCodebook({{"A", "N2"}, {"B", "N3"}, {"C", "A4"}});
        CodebookTables& cb = Codebook();
        cb.ContiguousColumns = c.contiguous ? -1 : 0;
        // Cleared so that the check below sees only what storing the format did: an unchanged or
        // refused format must not mark the codebook as changed.
        cb.CodebookChanged = 0;
        const FormatStoreResult result = StoreVariableFormat(c.n, c.typed);
        EXPECT_EQ(result.outcome, c.outcome);
        // A message comes with a refusal and with no other outcome, not even when there is no such
        // variable.
        EXPECT_EQ(result.Message.empty(), c.outcome != FormatStore::Refused) << result.Message;
        std::vector<std::string> formats;
        for (int i = 1; i <= cb.VarCount; ++i)
            formats.push_back(cb.VarFormats[i]);
        EXPECT_EQ(formats, c.formats);
        EXPECT_EQ(StartColumns(), c.starts);
        EXPECT_EQ(cb.NextFreeColumn, c.nextFree);
        EXPECT_EQ(cb.CodebookChanged != 0, c.changed);
        if (c.outcome == FormatStore::Stored || c.outcome == FormatStore::StoredNewVariable) {
            // The result carries the format as stored, not as typed. Variables count from 1 but
            // the expected list from 0, hence the n - 1.
            EXPECT_EQ(result.format, c.formats[static_cast<size_t>(c.n - 1)]);
        }
    }
}

TEST_F(StructureEditsTest, ABlankFormatIsNoChangeOnlyForAVariableWithoutOne) {
    BuildCodebook({{"A", "N2"}});
    Codebook().CodebookChanged = 0;
    // The entry behind the last variable has no format: a blank leaves it so.
    EXPECT_EQ(StoreVariableFormat(2, "  ").outcome, FormatStore::Unchanged);
    // The blank did not turn the free entry into a variable, as a real format there would have.
    EXPECT_EQ(Codebook().VarCount, 1);
    // A variable with a format does not lose it to a blank.
    EXPECT_EQ(StoreVariableFormat(1, "").outcome, FormatStore::Refused);
    // A refused format leaves the old one in place, and the codebook still counts as unchanged.
    EXPECT_EQ(Codebook().VarFormats[1], "N2");
    EXPECT_EQ(Codebook().CodebookChanged, 0);
}

} // namespace
