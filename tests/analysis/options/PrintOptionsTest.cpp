// Reading the print options of a procedure into the run's settings.

#include "analysis/options/PrintOptions.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/options/OptionsEngine.h"
#include "startup/Settings.h"
#include "startup/settings/SettingsFixture.h"

// Print options start from a portrait letter page with one-inch margins.
class PrintOptionsTest : public SettingsFixture {
protected:
    // The table tests also call SetUp by hand before each row, so it has to put back everything a
    // row can change, in the settings and in the run. Lengths are in twips, 1440 to the inch:
    // 12240 by 15840 is 8.5 by 11 inches.
    void SetUp() override {
        SettingsFixture::SetUp();
        run = PrintRunState{};
        SettingsValues& s = Settings();
        s.ResultsFontSize = 10;
        s.LeftMargin = s.RightMargin = s.TopMargin = s.BottomMargin = 1440;
        s.PaperWidth = 12240;
        s.PaperHeight = 15840;
        s.ResultsZoom = 100;
        // The saved values are what the settings return to after a procedure. They start equal to
        // the settings, so a difference seen later comes from a kept option.
        run.SavedLeftMargin = run.SavedRightMargin = run.SavedTopMargin = run.SavedBottomMargin = 1440;
        run.SavedPaperWidth = 12240;
        run.SavedPaperHeight = 15840;
    }
    // Parsing has three results: the returned options, the changed Settings() and the changed run.
    // The tests therefore look at all three after a call.
    PrintOptions Parse(std::string_view options, double firstPage) {
        return ParsePrintOptions(options, firstPage, Settings(), run);
    }

    PrintRunState run;
};

TEST_F(PrintOptionsTest, WithoutOptionsTheSettingsApply) {
    // Flags come out as 0 or -1, so a setting of 1 is reported as -1 in ecologyFlag.
    Settings().SavePaper = 1;
    const PrintOptions o = Parse("", 7);
    EXPECT_EQ(o.pitch, 0);
    EXPECT_EQ(o.leftMargin, 1440);
    EXPECT_EQ(o.bottomMargin, 1440);
    EXPECT_EQ(o.orientation, 1);
    EXPECT_EQ(o.firstPageNumber, 7);
    EXPECT_EQ(o.zoom, 1);
    EXPECT_EQ(run.BasePitch, 10);
    EXPECT_EQ(o.ecologyFlag, -1);

    // Orientation is worked out from the paper size. Equal width and height count as landscape
    // (2), so portrait needs a width smaller than the height.
    Settings().PaperWidth = 15840;
    Settings().PaperHeight = 15840;
    EXPECT_EQ(Parse("", 1).orientation, 2);
}

// One row of the table: "before" changes the fresh settings, then the options are parsed, and
// "get" writes the values of interest into one string. A single comparison thus covers the
// options, the settings and the run.
struct OptionCase {
    std::string options;
    std::function<void()> before;
    std::function<std::string(const PrintOptions&)> get;
    std::string expected;
};

TEST_F(PrintOptionsTest, EachOption) {
    // std::to_string writes six decimals, so 1440 arrives as "1440.000000". Dropping the zeros
    // stops at the point, which keeps the zero of 1440 itself, and then the point goes too; 0.5
    // stays "0.5".
    auto n = [](double value) {
        std::string text = std::to_string(value);
        text.erase(text.find_last_not_of('0') + 1);
        if (text.back() == '.') text.pop_back();
        return text;
    };
    // The lambdas hold s and run by reference and read them after parsing, so SetUp must reset
    // both in place.
    SettingsValues& s = Settings();
    // Order: the four margins of the result, then left and top of the settings, then left and top
    // as saved. LM=1.5 gives 1.5 * 1440 = 2160 in the first two parts, and the saved part follows
    // only with "!".
    auto margins = [&](const PrintOptions& o) {
        return n(o.leftMargin) + " " + n(o.rightMargin) + " " + n(o.topMargin) + " " + n(o.bottomMargin) +
               " / " + n(s.LeftMargin) + " " + n(s.TopMargin) + " / " + n(run.SavedLeftMargin) + " " +
               n(run.SavedTopMargin);
    };
    // PI=12 changes the returned pitch alone, PI=12! the run's base pitch as well. The last
    // number, the results font setting, stays 10 in all rows.
    auto pitch = [&](const PrintOptions& o) {
        return n(o.pitch) + " " + n(run.BasePitch) + " " + n(s.ResultsFontSize);
    };
    // OR=L swaps the settings' width and height and sets OrientationSwapped to -1, because the
    // saved paper still has the old direction. With "!" the saved paper is swapped too, so nothing
    // is left to undo and the flag is 0.
    auto paper = [&](const PrintOptions& o) {
        return n(o.orientation) + " " + n(s.PaperWidth) + "x" + n(s.PaperHeight) + " " +
               n(run.OrientationSwapped) + " " + n(run.SavedPaperWidth) + "x" + n(run.SavedPaperHeight);
    };
    // The result is a factor and the setting a percentage: ZF=150! gives 1.5 and 150. With
    // LocalZoom set the setting keeps its 100 in spite of the "!".
    auto zoom = [&](const PrintOptions& o) { return n(o.zoom) + " " + n(s.ResultsZoom); };
    auto ecology = [&](const PrintOptions& o) { return n(o.ecologyFlag) + " " + n(s.SavePaper); };
    auto fractions = [&](const PrintOptions&) {
        return n(s.FractionalCounts) + " " + n(run.SavedFractionalCounts);
    };
    // The quotes make an empty option visible. WT=N empties the current weight, but the kept form
    // saves the letter "N", which differs from having saved nothing.
    auto weight = [&](const PrintOptions&) {
        return "'" + s.WeightOption + "' '" + run.SavedWeightOption + "'";
    };
    auto page = [&](const PrintOptions& o) { return n(o.firstPageNumber); };

    // Codes are case-sensitive and values out of range are ignored, not clipped: a margin of 0 or
    // 2 inches is taken, while 3 and -0.5 leave 1440 in place.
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
        // "before" must run after SetUp, which would otherwise wipe out its change.
        SetUp();
        if (c.before) c.before();
        // The 7 is the first page passed in by the caller; the PG=0 row expects it back because 0
        // is not taken as a page number.
        const PrintOptions o = Parse(c.options, 7);
        EXPECT_EQ(c.get(o), c.expected) << c.options;
    }
}

TEST_F(PrintOptionsTest, SeveralOptionsTogether) {
    const PrintOptions o = Parse(" PI=9 LM=1 OR=L ZF=75 PG=3 EC=Y FC=Y WT=W2", 1);
    EXPECT_EQ(o.pitch, 9);
    EXPECT_EQ(o.leftMargin, 1440);
    EXPECT_EQ(o.orientation, 2);
    EXPECT_EQ(o.zoom, 0.75);
    EXPECT_EQ(o.firstPageNumber, 3);
    EXPECT_EQ(o.ecologyFlag, -1);
    EXPECT_EQ(Settings().FractionalCounts, -1);
    EXPECT_EQ(Settings().WeightOption, "W2");
}

// A font size or zoom for one procedure never becomes the results font
// setting, even when asked to be kept.
TEST_F(PrintOptionsTest, TheResultsFontSettingIsNeverChanged) {
    Parse(" PI=14! ZF=200!", 1);
    EXPECT_EQ(Settings().ResultsFontSize, 10);
    // The settings file is checked as well, since a changed size could otherwise reach the user's
    // next run.
    Write();
    EXPECT_NE(Contents(UserFile()).find("\r\nResultsFontSize = 10 \r\n"), std::string::npos);
    // The next procedure starts from the setting again.
    Parse("", 1);
    EXPECT_EQ(run.BasePitch, 10);
}

// The Options dialog and the print options read an option text through the
// same reader: codes count only where an item begins, and a quoted or
// parenthesised value hides what it holds.
TEST_F(PrintOptionsTest, TheOptionsDialogAndThePrintOptionsReadTheSameItems) {
    struct Case {
        const char* options;
        const char* lm; // the LM row's procedure setting
        int16_t leftMargin;
        const char* wt; // the WT row's procedure setting
        const char* weightOption;
    };
    // The dialog shows a value as typed, with its "!", while the print options split the mark off:
    // ".5!" in the LM row becomes 0.5 * 1440 = 720, and "(V5)!" becomes "(V5)".
    const Case cases[] = {
        {" XLM=3 LM=1", "1", 1440, "", ""},
        {" LM=1 XLM=0.5", "1", 1440, "", ""},
        {" SH=\"Sales WT=2 LM=0\" WT=(V5)", "", 1440, "(V5)", "(V5)"},
        {" SH=\"Sales WT=2\"", "", 1440, "", ""},
        {" MR=(V1 LM=.5) (V2)", "", 1440, "", ""},
        {" WT=(V5)! LM=.5!", ".5!", 720, "(V5)!", "(V5)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        SetUp();
        // The dialog gets its own copy, so the Parse call below still starts from the settings
        // that SetUp made.
        SettingsValues dialogSettings = Settings();
        OptionsDialogModel model(dialogSettings);
        std::string code = "FR";
        std::string text = c.options;
        int32_t page = 1;
        model.FormLoad(code, text, page, 0);
        std::string lm;
        std::string wt;
        for (const OptionRow& row : model.Rows()) {
            if (row.OptionCode == "LM") lm = row.ProcedureSetting;
            if (row.OptionCode == "WT") wt = row.ProcedureSetting;
        }
        EXPECT_EQ(lm, c.lm);
        EXPECT_EQ(wt, c.wt);

        const PrintOptions o = Parse(c.options, 1);
        EXPECT_EQ(o.leftMargin, c.leftMargin);
        EXPECT_EQ(Settings().WeightOption, c.weightOption);
    }
}

// After a procedure the run's print settings go back to the user's; only the
// kept values are collected for the program's settings, once.
TEST_F(PrintOptionsTest, RestoreAndPermanentChanges) {
    SettingsValues& s = Settings();
    // StartPrintRun takes the saved values from the settings as they are now and replaces those
    // filled in by SetUp.
    run = StartPrintRun(s);
    // No option here has a "!", so the restore must undo them all and leave nothing to collect.
    // PI=60 is refused as a pitch.
    Parse(" OR=L LM=.5 FC=Y WT=(V2) PI=60", 1);
    s.ResultsFontSize = 5; // a procedure's zoomed size
    RestorePrintSettings(s, run);
    EXPECT_EQ(s.PaperWidth, 12240);
    EXPECT_EQ(s.PaperHeight, 15840);
    EXPECT_EQ(s.LeftMargin, 1440);
    EXPECT_EQ(s.FractionalCounts, 0);
    EXPECT_EQ(s.WeightOption, "");
    EXPECT_EQ(s.ResultsFontSize, 10) << "no valid pitch: the saved size";
    EXPECT_EQ(run.OrientationSwapped, 0);
    EXPECT_TRUE(TakePermanentPrintChanges(run).Empty());

    Parse(" PI=12! BM=.75! EC=Y! WT=N!", 1);
    // Parsing leaves ResultsFontSize alone; the restore puts the kept pitch of 12 over this 6.
    s.ResultsFontSize = 6;
    RestorePrintSettings(s, run);
    EXPECT_EQ(s.ResultsFontSize, 12);
    EXPECT_EQ(s.BottomMargin, 1080);
    EXPECT_EQ(s.WeightOption, "N");
    // Taking the changes also clears them from the run, so the caller has to hold on to the
    // result. Fields that were not kept have no value: BM=.75! gives 0.75 * 1440 = 1080,
    // LeftMargin stays unset.
    const PermanentPrintChanges kept = TakePermanentPrintChanges(run);
    EXPECT_EQ(kept.ResultsFontSize, 12.0f);
    EXPECT_EQ(kept.BottomMargin, 1080);
    EXPECT_EQ(kept.SavePaper, -1);
    EXPECT_EQ(kept.WeightOption, "N");
    EXPECT_FALSE(kept.LeftMargin.has_value());
    EXPECT_TRUE(TakePermanentPrintChanges(run).Empty()) << "taken once";

    SettingsValues program;
    // 333 is a marker: applying the changes must write the kept fields and leave the others as
    // they were.
    program.LeftMargin = 333;
    ApplyPermanentPrintChanges(kept, program);
    EXPECT_EQ(program.ResultsFontSize, 12.0f);
    EXPECT_EQ(program.BottomMargin, 1080);
    EXPECT_EQ(program.SavePaper, -1);
    EXPECT_EQ(program.WeightOption, "N");
    EXPECT_EQ(program.LeftMargin, 333);
}
