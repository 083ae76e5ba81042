#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "analysis/options/ProcedureTextHelpers.h"
#include "startup/settings/SettingsFixture.h"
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

// Print options start from a portrait letter page with one-inch margins.
class PrintOptionsTest : public SettingsFixture {
protected:
    void SetUp() override {
        SettingsFixture::SetUp();
        ResetPrintRun();
        SettingsValues& s = Settings();
        s.ResultsFontSize = 10;
        s.LeftMargin = s.RightMargin = s.TopMargin = s.BottomMargin = 1440;
        s.PaperWidth = 12240;
        s.PaperHeight = 15840;
        s.ResultsZoom = 100;
        PrintRunState& run = PrintRun();
        run.SavedLeftMargin = run.SavedRightMargin = run.SavedTopMargin = run.SavedBottomMargin = 1440;
        run.SavedPaperWidth = 12240;
        run.SavedPaperHeight = 15840;
    }
    void TearDown() override {
        ResetPrintRun();
        SettingsFixture::TearDown();
    }
};

TEST_F(PrintOptionsTest, WithoutOptionsTheSettingsApply) {
    Settings().SavePaper = 1;
    const PrintOptions o = ParsePrintOptions("", 7);
    EXPECT_EQ(o.pitch, 0);
    EXPECT_EQ(o.leftMargin, 1440);
    EXPECT_EQ(o.bottomMargin, 1440);
    EXPECT_EQ(o.orientation, 1);
    EXPECT_EQ(o.firstPageNumber, 7);
    EXPECT_EQ(o.zoom, 1);
    EXPECT_EQ(PrintRun().BasePitch, 10);
    EXPECT_EQ(PrintRun().EcologyFlag, -1);

    Settings().PaperWidth = 15840;
    Settings().PaperHeight = 15840;
    EXPECT_EQ(ParsePrintOptions("", 1).orientation, 2);
}

struct OptionCase {
    std::string options;
    std::function<void()> before;
    std::function<std::string(const PrintOptions&)> get;
    std::string expected;
};

TEST_F(PrintOptionsTest, EachOption) {
    auto n = [](double value) {
        std::string text = std::to_string(value);
        text.erase(text.find_last_not_of('0') + 1);
        if (text.back() == '.') text.pop_back();
        return text;
    };
    SettingsValues& s = Settings();
    PrintRunState& run = PrintRun();
    auto margins = [&](const PrintOptions& o) {
        return n(o.leftMargin) + " " + n(o.rightMargin) + " " + n(o.topMargin) + " " + n(o.bottomMargin) +
               " / " + n(s.LeftMargin) + " " + n(s.TopMargin) + " / " + n(run.SavedLeftMargin) + " " +
               n(run.SavedTopMargin);
    };
    auto pitch = [&](const PrintOptions& o) {
        return n(o.pitch) + " " + n(run.BasePitch) + " " + n(s.ResultsFontSize);
    };
    auto paper = [&](const PrintOptions& o) {
        return n(o.orientation) + " " + n(s.PaperWidth) + "x" + n(s.PaperHeight) + " " +
               n(run.OrientationSwapped) + " " + n(run.SavedPaperWidth) + "x" + n(run.SavedPaperHeight);
    };
    auto zoom = [&](const PrintOptions& o) { return n(o.zoom) + " " + n(s.ResultsZoom); };
    auto ecology = [&](const PrintOptions&) { return n(run.EcologyFlag) + " " + n(s.SavePaper); };
    auto fractions = [&](const PrintOptions&) {
        return n(s.FractionalCounts) + " " + n(run.SavedFractionalCounts);
    };
    auto weight = [&](const PrintOptions&) {
        return "'" + s.WeightOption + "' '" + run.SavedWeightOption + "'";
    };
    auto page = [&](const PrintOptions& o) { return n(o.firstPageNumber); };

    const std::vector<OptionCase> cases = {
        {" LM=1.5", nullptr, margins, "2160 1440 1440 1440 / 2160 1440 / 1440 1440"},
        {" LM=1.5!", nullptr, margins, "2160 1440 1440 1440 / 2160 1440 / 2160 1440"},
        {" LM=3", nullptr, margins, "1440 1440 1440 1440 / 1440 1440 / 1440 1440"},
        {" LM=-0.5", nullptr, margins, "1440 1440 1440 1440 / 1440 1440 / 1440 1440"},
        {" RM=0 TM=2! BM=.25", nullptr, margins, "1440 0 2880 360 / 1440 2880 / 1440 2880"},
        {" lm=1.5", nullptr, margins, "1440 1440 1440 1440 / 1440 1440 / 1440 1440"},
        {" XLM=0.5", nullptr, margins, "1440 1440 1440 1440 / 1440 1440 / 1440 1440"},
        {" XLM=1 LM=0.5", nullptr, margins, "720 1440 1440 1440 / 720 1440 / 1440 1440"},
        {" LM=", nullptr, margins, "1440 1440 1440 1440 / 1440 1440 / 1440 1440"},
        {" PI=60", nullptr, pitch, "0 0 10"},
        {" PI=3", nullptr, pitch, "0 0 10"},
        {" PI=12", nullptr, pitch, "12 10 10"},
        {" PI=12!", nullptr, pitch, "12 12 10"},
        {" OR=L", nullptr, paper, "2 15840x12240 -1 12240x15840"},
        {" OR=L!", nullptr, paper, "2 15840x12240 0 15840x12240"},
        {" OR=Landscape", nullptr, paper, "2 15840x12240 -1 12240x15840"},
        {" OR=P", nullptr, paper, "1 12240x15840 0 12240x15840"},
        {" OR=P", [&] { std::swap(s.PaperWidth, s.PaperHeight); }, paper, "1 12240x15840 -1 12240x15840"},
        {" OR=X!", nullptr, paper, "1 12240x15840 0 12240x15840"},
        {" PG=5", nullptr, page, "5"},
        {" PG=0", nullptr, page, "7"},
        {" ZF=50", nullptr, zoom, "0.5 100"},
        {" ZF=20", nullptr, zoom, "1 100"},
        {" ZF=201", nullptr, zoom, "1 100"},
        {" ZF=150!", nullptr, zoom, "1.5 150"},
        {" ZF=150!", [&] { s.LocalZoom = 1; }, zoom, "1.5 100"},
        {" EC=Y", nullptr, ecology, "-1 0"},
        {" EC=Y!", nullptr, ecology, "-1 -1"},
        {" EC=N", [&] { s.SavePaper = 1; }, ecology, "0 1"},
        {" EC=X!", [&] { s.SavePaper = 1; }, ecology, "-1 -1"},
        {" FC=Y", nullptr, fractions, "-1 0"},
        {" FC=Y!", nullptr, fractions, "-1 -1"},
        {" FC=N!", [&] { s.FractionalCounts = -1; }, fractions, "0 0"},
        {" WT=V3", nullptr, weight, "'V3' ''"},
        {" WT=V3!", nullptr, weight, "'V3' 'V3'"},
        {" WT=N", [&] { s.WeightOption = "V2"; }, weight, "'' ''"},
        {" WT=N!", [&] { s.WeightOption = "V2"; }, weight, "'' 'N'"},
    };
    for (const OptionCase& c : cases) {
        SetUp();
        if (c.before) c.before();
        const PrintOptions o = ParsePrintOptions(c.options, 7);
        EXPECT_EQ(c.get(o), c.expected) << c.options;
    }
}

TEST_F(PrintOptionsTest, SeveralOptionsTogether) {
    const PrintOptions o = ParsePrintOptions(" PI=9 LM=1 OR=L ZF=75 PG=3 EC=Y FC=Y WT=W2", 1);
    EXPECT_EQ(o.pitch, 9);
    EXPECT_EQ(o.leftMargin, 1440);
    EXPECT_EQ(o.orientation, 2);
    EXPECT_EQ(o.zoom, 0.75);
    EXPECT_EQ(o.firstPageNumber, 3);
    EXPECT_EQ(PrintRun().EcologyFlag, -1);
    EXPECT_EQ(Settings().FractionalCounts, -1);
    EXPECT_EQ(Settings().WeightOption, "W2");
}

// A font size or zoom for one procedure never becomes the results font
// setting, even when asked to be kept.
TEST_F(PrintOptionsTest, TheResultsFontSettingIsNeverChanged) {
    ParsePrintOptions(" PI=14! ZF=200!", 1);
    EXPECT_EQ(Settings().ResultsFontSize, 10);
    Write();
    EXPECT_NE(Contents(UserFile()).find("\r\nResultsFontSize = 10 \r\n"), std::string::npos);
    // The next procedure starts from the setting again.
    ParsePrintOptions("", 1);
    EXPECT_EQ(PrintRun().BasePitch, 10);
}
