#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "analysis/options/ProcedureTextHelpers.h"
#include "support/WorkGrowth.h"

TEST(LocateSelectedProcedures, CountsProceduresAndFindsTheSelection) {
    struct Case {
        std::string text;
        int64_t caret;
        int64_t selection;
        int count;
        int current;
        int last;
        int64_t searchStart;
    };
    const std::string three = "A\n..\nB\n..\nC\n..\n"; // "..\n" lines end at 4, 9, 14
    const std::vector<Case> cases = {
        {"FREQ X", 0, 0, 1, 1, 1, 8},      {"FREQ X\n..", 0, 0, 1, 1, 1, 8}, {"A\n..\nB", 0, 0, 2, 1, 1, 8},
        {"x..", 0, 0, 1, 1, 1, 6},         // dots ending a longer line still end the text
        {"A\n..\n\n\n", 0, 0, 1, 1, 1, 3}, // line feeds at the end do not start a procedure
        {"..\nA", 0, 0, 1, 1, 1, 6},       // a ".." line at the very start ends nothing
        {three, 5, 0, 3, 2, 2, 13},        // caret at the start of B
        {three, 7, 0, 3, 2, 2, 13},        // caret inside B's ".." line
        {three, 9, 0, 3, 2, 2, 13},        // caret at the end of B's ".." line
        {three, 10, 0, 3, 3, 3, 13},       // caret at the start of C
        {three, 4, 0, 3, 1, 1, 13},        {three, 0, 11, 3, 1, 3, 13}, // from the first into the third
        {three, 2, 4, 3, 1, 2, 13},                                     // from A's ".." line into B
        {"A\n..", 100, 0, 1, 0, 0, 3}, // a caret beyond the text touches none
    };
    for (const Case& c : cases) {
        ResetSelectedProcedures();
        LocateSelectedProcedures(c.text, c.caret, c.selection);
        const ProcedureSelection& s = SelectedProcedures();
        EXPECT_EQ(s.ProcedureCount, c.count) << c.text << " @" << c.caret;
        EXPECT_EQ(s.CurrentProcedure, c.current) << c.text << " @" << c.caret;
        EXPECT_EQ(s.LastProcedure, c.last) << c.text << " @" << c.caret;
        EXPECT_EQ(s.SearchStart, c.searchStart) << c.text << " @" << c.caret;
    }
}

TEST(LocateSelectedProcedures, ShortTextsChangeNothing) {
    for (const std::string text : {"", "A", "..", "\n\n"}) {
        SelectedProcedures() = ProcedureSelection{5, 4, 3, 2};
        LocateSelectedProcedures(text, 0, 0);
        EXPECT_EQ(SelectedProcedures().ProcedureCount, 5) << text;
        EXPECT_EQ(SelectedProcedures().SearchStart, 2) << text;
    }
    ResetSelectedProcedures();
}

TEST(CompactVariableList, Table) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"V1 - V5, V7", "1-5 7"},
        {"v1  -  v5", "1-5"},
        {"V1,V2,,V3", "1 2 3"},
        {"V1 -- V3", "1--3"},
        {"V10-V12   V15", "10-12 15"},
        {" V1", " 1"},
        {"", ""},
        {"V1 - - V3", "1--3"},
        {"  -V2", "-2"},
        {"V1-  ", "1-"},
        {"V1 -,V2", "1- 2"},
        {"V1 , - V2", "1 -2"},
        {"a\t-\tb", "a\t-\tb"},
    };
    for (const auto& [text, compact] : cases)
        EXPECT_EQ(CompactVariableList(text), compact) << text;
}

// Long runs of blanks beside a "-" are removed in one pass, not one blank at
// a time over the whole text: sixteen times the blanks, about the same work
// per blank (sixteen times as much for a pass per blank).
TEST(CompactVariableList, LongBlankRunsTakeLinearTime) {
    auto listWith = [](size_t blanks) {
        const std::string run(blanks, ' ');
        return "V1" + run + "-" + run + "V9" + run + "V10";
    };
    EXPECT_EQ(CompactVariableList(listWith(200000)), "1-9 10");
    const std::string small = listWith(1000);
    const std::string large = listWith(16000);
    const double growth = WorkPerUnitGrowth([&] { EXPECT_EQ(CompactVariableList(small), "1-9 10"); },
                                            [&] { EXPECT_EQ(CompactVariableList(large), "1-9 10"); }, 16);
    EXPECT_LT(growth, 4.0);
}
