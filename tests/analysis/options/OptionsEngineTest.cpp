// Loading the options model, merging print settings, stored defaults and the
// procedure's option text, and what OK and Cancel leave behind.

#include <gtest/gtest.h>

#include <string>

#include "analysis/options/OptionText.h"
#include "analysis/options/OptionsEngine.h"
#include "startup/Settings.h"
#include "support/PlatformDoubles.h"

namespace {

class OptionsEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetSettings();
        SettingsValues& s = Settings();
        s.AllowUserOptions = 0;
        s.LocalZoom = 0;
        s.ResultsFontSize = 10.0f;
        s.LeftMargin = 720;
        s.RightMargin = 1440;
        s.TopMargin = 1800;
        s.BottomMargin = 1440;
        s.PaperWidth = 12240;
        s.PaperHeight = 15840;
        s.ResultsZoom = 100;
        s.SavePaper = 0;
        s.FractionalCounts = 0;
        s.WeightOption = "";
        s.SettingsChanged = 0;
        for (std::string& text : s.DefaultOptions) {
            text.clear();
        }
    }
    void TearDown() override { ResetSettings(); }

    // A silent load as a procedure makes it; returns the new option text.
    std::string Silent(std::string code, std::string options) {
        LoadOptionsDialogSilently(code, options, pageNumber);
        return options;
    }

    static const OptionRow& Row(const OptionsDialogModel& model, std::string_view code) {
        for (const OptionRow& row : model.Rows()) {
            if (row.OptionCode == code) {
                return row;
            }
        }
        ADD_FAILURE() << "no row " << code;
        static OptionRow none;
        return none;
    }
    static int RowNumber(const OptionsDialogModel& model, std::string_view code) {
        for (const OptionRow& row : model.Rows()) {
            if (row.OptionCode == code) {
                return row.BuildPosition;
            }
        }
        return 0;
    }

    ScopedPlatform platform;
    int32_t pageNumber = 3;
};

} // namespace

TEST_F(OptionsEngineTest, AnUnknownProcedureCodeGivesThePrintRowsUnderGlobalOptions) {
    OptionsDialogModel model;
    std::string code = "XX";
    std::string options;
    model.FormLoad(code, options, pageNumber, 0);
    EXPECT_EQ(code, "");
    EXPECT_EQ(model.Caption(), "Global Options");
    EXPECT_EQ(model.RowCount(), 11);
    EXPECT_EQ(model.PrintRowCount(), 11);
    EXPECT_EQ(model.DefaultOptionsIndex(), 0);

    std::string known = "FR";
    model.FormLoad(known, options, pageNumber, 0);
    EXPECT_EQ(known, "FR");
    EXPECT_EQ(model.Caption(), "Options for FREQUENCIES");
    EXPECT_EQ(model.RowCount(), 38 + 11);
    EXPECT_EQ(model.PrintRowCount(), 11);
    EXPECT_EQ(model.DefaultOptionsIndex(), 2);
    for (int i = 0; i < model.RowCount(); ++i) {
        EXPECT_EQ(model.Rows()[i].BuildPosition, i + 1);
    }
}

TEST_F(OptionsEngineTest, PrintRowsStartFromThePrintSettings) {
    Settings().ResultsFontSize = 10.5f;
    Settings().PaperWidth = 15840;
    Settings().PaperHeight = 15840; // square counts as landscape
    Settings().ResultsZoom = 75;
    Settings().SavePaper = -1;
    Settings().WeightOption = "(V5)";
    pageNumber = 0;
    OptionsDialogModel model;
    std::string code = "FR";
    std::string options;
    model.FormLoad(code, options, pageNumber, 0);
    EXPECT_EQ(pageNumber, 1);
    EXPECT_EQ(Row(model, "PI").DefaultSetting, "10.5");
    EXPECT_EQ(Row(model, "LM").DefaultSetting, ".5");
    EXPECT_EQ(Row(model, "RM").DefaultSetting, "1.0");
    EXPECT_EQ(Row(model, "TM").DefaultSetting, "1.25");
    EXPECT_EQ(Row(model, "OR").DefaultSetting, "L");
    EXPECT_EQ(Row(model, "PG").DefaultSetting, "1");
    EXPECT_EQ(Row(model, "ZF").DefaultSetting, "75");
    EXPECT_EQ(Row(model, "EC").DefaultSetting, "Y");
    EXPECT_EQ(Row(model, "FC").DefaultSetting, "N");
    EXPECT_EQ(Row(model, "WT").DefaultSetting, "(V5)");
    EXPECT_EQ(Row(model, "TF").DefaultSetting, "");
    for (const OptionRow& row : model.Rows()) {
        EXPECT_EQ(row.Setting, row.DefaultSetting);
        EXPECT_EQ(row.Color, SettingColor::Normal);
    }

    Settings().PaperWidth = 12240;
    pageNumber = 42;
    model.FormLoad(code, options, pageNumber, 0);
    EXPECT_EQ(Row(model, "OR").DefaultSetting, "P");
    EXPECT_EQ(Row(model, "PG").DefaultSetting, "42");
}

TEST_F(OptionsEngineTest, StoredDefaultsReplaceStartingSettingsButAreNotCopiedIntoTheText) {
    DefaultOptionsSetting(2) = "TF=E PN=Y PI=12 SH=\"Cases: #\" pf=r";
    OptionsDialogModel model;
    std::string code = "FR";
    std::string options;
    model.FormLoad(code, options, pageNumber, 0);
    EXPECT_EQ(Row(model, "TF").DefaultSetting, "E");
    EXPECT_EQ(Row(model, "PN").DefaultSetting, "Y");
    EXPECT_EQ(Row(model, "PI").DefaultSetting, "12");
    EXPECT_EQ(Row(model, "SH").DefaultSetting, "\"Cases: #\"");
    EXPECT_EQ(Row(model, "PF").DefaultSetting, ""); // the search is exact
    EXPECT_EQ(Row(model, "TF").Setting, "E");

    std::string silent = Silent("FR", "");
    EXPECT_EQ(silent, "");
    EXPECT_EQ(DefaultOptionsSetting(2), "TF=E PN=Y PI=12 SH=\"Cases: #\" pf=r");
    EXPECT_EQ(Settings().SettingsChanged, -1);
}

TEST_F(OptionsEngineTest, AZeroZoomDefaultBecomesOneHundredWhileLocalZoomIsOn) {
    DefaultOptionsSetting(2) = "ZF=abc";
    Settings().LocalZoom = 1;
    OptionsDialogModel model;
    std::string code = "FR";
    std::string options;
    model.FormLoad(code, options, pageNumber, 0);
    ASSERT_EQ(model.RowCount(), 39 + 10);
    EXPECT_EQ(model.Rows()[0].OptionCode, "ZF");
    EXPECT_EQ(model.Rows()[0].DefaultSetting, "100");

    Settings().LocalZoom = 0;
    model.FormLoad(code, options, pageNumber, 0);
    EXPECT_EQ(Row(model, "ZF").DefaultSetting, "abc");
}

TEST_F(OptionsEngineTest, ProcedureSettingsAreUpperCasedCheckedAndColoured) {
    OptionsDialogModel model;
    std::string code = "FR";
    std::string options = "tf=c pf=q SH=\"Base: #\" ci=95 PF=N";
    model.FormLoad(code, options, pageNumber, 0);
    EXPECT_EQ(Row(model, "TF").ProcedureSetting, "C");
    EXPECT_EQ(Row(model, "TF").Color, SettingColor::Changed);
    EXPECT_EQ(Row(model, "TF").SetByProcedure, -1);
    EXPECT_EQ(Row(model, "PF").Setting, "Q"); // the first occurrence only
    EXPECT_EQ(Row(model, "PF").Color, SettingColor::Invalid);
    EXPECT_EQ(Row(model, "SH").Setting, "\"Base: #\""); // quoted text keeps its case
    EXPECT_EQ(Row(model, "CI").Setting, "95");
    EXPECT_EQ(Row(model, "PN").SetByProcedure, 0);
    EXPECT_EQ(Row(model, "PN").Color, SettingColor::Normal);
    EXPECT_EQ(model.CheckOptions(RowNumber(model, "TF")), -1);
    EXPECT_EQ(model.CheckOptions(RowNumber(model, "PF")), 0);
    // Shown, nothing is written until OK.
    EXPECT_EQ(options, "tf=c pf=q SH=\"Base: #\" ci=95 PF=N");
}

TEST_F(OptionsEngineTest, ABangSettingBecomesTheStoredDefaultAndStaysInTheText) {
    EXPECT_EQ(Silent("CR", "PF=R!"), "PF=R!");
    EXPECT_EQ(DefaultOptionsSetting(3), " PF=R");
    EXPECT_EQ(Settings().SettingsChanged, -1);

    // An item already in the stored string is replaced in place.
    DefaultOptionsSetting(3) = "pf=n CC=D";
    EXPECT_EQ(Silent("CR", "PF=RC! KY=Y"), "PF=RC! KY=Y");
    EXPECT_EQ(DefaultOptionsSetting(3), "PF=RC CC=D");

    // Invalid settings are not stored (they stay in the text as written),
    // and the print rows never are.
    DefaultOptionsSetting(3) = "";
    EXPECT_EQ(Silent("CR", "PF=Q! LM=1! PI=14!"), "PF=Q! PI=14! LM=1!");
    EXPECT_EQ(DefaultOptionsSetting(3), "");
    // A one-off font size goes no further than the option text.
    EXPECT_FLOAT_EQ(Settings().ResultsFontSize, 10.0f);
}

TEST_F(OptionsEngineTest, WithoutUserOptionsTheTextIsRebuiltInBuildOrder) {
    Settings().AllowUserOptions = 0;
    // Rows in the order of the table; a setting the dialog's check refuses
    // stays as written, since the procedure's later passes read the text
    // again and must see what the first one read.
    EXPECT_EQ(Silent("CR", "CC=D PF=Q KY=Y cp=y"), "CP=Y PF=Q KY=Y CC=D");
    EXPECT_EQ(Silent("CR", "PF=Q"), "PF=Q");
    // Print rows follow the procedure's rows.
    EXPECT_EQ(Silent("FR", "WT=(V3) TF=e"), "TF=E WT=(V3)");
    EXPECT_EQ(Silent("FR", "WT=V3 TF=e"), "TF=E WT=V3");
}

TEST_F(OptionsEngineTest, WithUserOptionsTheTextStaysAsWrittenApartFromTheRows) {
    Settings().AllowUserOptions = -1;
    EXPECT_EQ(Silent("CR", "CC=D PF=Q KY=Y"), "CC=D PF=Q KY=Y");
    EXPECT_EQ(Silent("CR", "PF=Q"), "PF=Q");
    EXPECT_EQ(Silent("CR", "pf=rc cc=d XX=7"), "PF=RC CC=D XX=7");
    EXPECT_EQ(Silent("FR", "MX=3 PF=R"), "MX=3 PF=R");
}

TEST_F(OptionsEngineTest, CodesWithoutARowAreKeptForTheProcedure) {
    Settings().AllowUserOptions = 0;
    // MX has no row in the frequencies table, but the multiple-response
    // passes read it; it stays, as written, after the rebuilt rows.
    EXPECT_EQ(Silent("FR", "MX=3 PF=R"), "PF=R MX=3");
    EXPECT_EQ(Silent("FR", "s1=2 OA=Y"), "OA=Y s1=2");
    // Banner codes without a row, seen by the breakdown table that checks
    // a banner run with a parametric stub.
    EXPECT_EQ(Silent("BR", "LY=2 TY=P ST=T CC=D"), "ST=T CC=D LY=2 TY=P");
}

// The dialog finds a code where the procedures find it, at the first place
// its letters stand with "=" after them, also inside a longer code or another
// item's value; that value ends at its blank, and inside a quoted heading no
// later than the heading's closing quote. The procedure's own check leaves
// what the procedure read in place, whichever way the text is written.
TEST_F(OptionsEngineTest, TheDialogFindsACodeWhereTheProceduresFindIt) {
    const struct {
        const char* procedure;
        const char* options;
        const char* code;
        const char* setting; // the row's setting once loaded
    } cases[] = {
        {"FR", "OA=Y XPT=Y", "PT", "Y"},
        {"FR", "PT=N XPT=Y", "PT", "N"},
        {"FR", "PN=YM1=3", "M1", "3"},
        {"FR", "PN=YM1=3", "PN", "YM1=3"},
        {"LI", "SH=\"Heading CB=Y\"", "CB", "Y"},
        {"LI", "SH=\"Heading CB=Y\"", "SH", "\"Heading CB=Y\""},
        {"BR", "SH=\"Base PP=Y note\"", "PP", "Y"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.procedure) + " " + c.options + " / " + c.code);
        OptionsDialogModel model;
        std::string code = c.procedure;
        std::string options = c.options;
        model.FormLoad(code, options, pageNumber, 0);
        EXPECT_EQ(Row(model, c.code).Setting, c.setting);
        for (int allow : {0, -1}) {
            Settings().AllowUserOptions = allow;
            const std::string checked = Silent(c.procedure, c.options);
            // What the procedure's later passes read of the key: what the
            // first pass read.
            const auto before = FindKeyValue(c.options, c.code);
            const auto after = FindKeyValue(checked, c.code);
            ASSERT_TRUE(before && after) << allow << ": " << checked;
            EXPECT_EQ(before->substr(0, 1), after->substr(0, 1)) << allow << ": " << checked;
        }
    }
    // A setting changed in the dialog replaces the one the procedure reads,
    // inside the heading, which keeps its closing quote.
    Settings().AllowUserOptions = -1;
    OptionsDialogModel model;
    std::string code = "LI";
    std::string options = "SH=\"Heading CB=Y\"";
    model.FormLoad(code, options, pageNumber, 0);
    model.SaveCell(RowNumber(model, "CB"), "N");
    model.OKButtonClick(options);
    EXPECT_EQ(options, "SH=\"Heading CB=N\"");
}

TEST_F(OptionsEngineTest, EveryPassOfAMultipleResponseRunStillSeesItsGroupsAndMX) {
    Settings().AllowUserOptions = 0;
    // The first pass checks the text; the next passes read it again.
    std::string options = "MR=(V1-V3) (V5-V7) MX=1 PB=R";
    std::string code = "FR";
    LoadOptionsDialogSilently(code, options, pageNumber);
    EXPECT_EQ(options, "MR=(V1-V3) (V5-V7) PB=R MX=1");
    std::string second = options;
    LoadOptionsDialogSilently(code, second, pageNumber);
    EXPECT_EQ(second, options);
}

TEST_F(OptionsEngineTest, TheMapTableKeepsItsOwnStoredDefaults) {
    DefaultOptionsSetting(4) = "PF=N";
    DefaultOptionsSetting(19) = "PF=R";
    OptionsDialogModel model;
    std::string code = "MA";
    std::string options = "PF=C! PL=AB! KY=Y!";
    model.FormLoad(code, options, pageNumber, 0);
    EXPECT_EQ(model.Caption(), "Options for CORRESPONDENCE ANALYSIS");
    EXPECT_EQ(model.DefaultOptionsIndex(), 19);
    EXPECT_EQ(model.MapOptionsMode(), -1);
    EXPECT_EQ(model.RowCount(), 49 + 11);
    EXPECT_EQ(Row(model, "PF").DefaultSetting, "R");
    model.OKButtonClick(options);
    EXPECT_EQ(DefaultOptionsSetting(19), "PF=C KY=Y PL=AB");
    EXPECT_EQ(DefaultOptionsSetting(4), "PF=N");
    EXPECT_EQ(options, "PF=C! KY=Y! PL=AB!");

    // A later banner load builds all the banner rows again.
    std::string banner = "BA";
    model.FormLoad(banner, options, pageNumber, 0);
    EXPECT_EQ(model.MapOptionsMode(), 0);
    EXPECT_EQ(model.RowCount(), 51 + 11);
    EXPECT_EQ(model.Caption(), "Options for BANNERS");
}

TEST_F(OptionsEngineTest, ProbitStoresItsDefaultsUnderItsOwnIndex) {
    EXPECT_EQ(Silent("PR", "IT=50!"), "IT=50!");
    EXPECT_EQ(DefaultOptionsSetting(12), " IT=50");
    EXPECT_EQ(DefaultOptionsSetting(11), "");
}

TEST_F(OptionsEngineTest, EditingACellColoursItAgainstItsStartingSetting) {
    DefaultOptionsSetting(3) = "CP=Y KY=N";
    OptionsDialogModel model;
    std::string code = "CR";
    std::string options = "KY=N";
    model.FormLoad(code, options, pageNumber, 0);
    const int cp = RowNumber(model, "CP");
    const int ky = RowNumber(model, "KY");
    const int pf = RowNumber(model, "PF");
    EXPECT_EQ(model.SaveCell(cp, "N"), SettingColor::Changed);
    EXPECT_EQ(model.SaveCell(cp, "Y"), SettingColor::Normal); // back to the stored default
    // Equal to its stored default, but set by the procedure: stays marked.
    EXPECT_EQ(model.SaveCell(ky, "N"), SettingColor::Changed);
    EXPECT_EQ(model.SaveCell(pf, "X"), SettingColor::Invalid);
    EXPECT_EQ(model.SaveCell(pf, "RC!"), SettingColor::Changed);
    EXPECT_EQ(model.SaveCell(RowNumber(model, "LM"), "1.5 "), SettingColor::Changed);
    model.OKButtonClick(options);
    EXPECT_EQ(options, "PF=RC! KY=N LM=1.5");
    EXPECT_EQ(DefaultOptionsSetting(3), "CP=Y KY=N PF=RC");
}

TEST_F(OptionsEngineTest, AnInvalidCellAtOkIsLeftOutAndNotStored) {
    Settings().AllowUserOptions = -1;
    OptionsDialogModel model;
    std::string code = "FR";
    std::string options = "TF=E MX=1";
    model.FormLoad(code, options, pageNumber, 0);
    model.SaveCell(RowNumber(model, "TF"), "Z!");
    model.SaveCell(RowNumber(model, "CP"), "Y");
    model.OKButtonClick(options);
    EXPECT_EQ(options, " MX=1 CP=Y");
    EXPECT_EQ(DefaultOptionsSetting(2), "");
}

// A setting the dialog's check refuses but the user did not touch stays in
// the text as written when OK writes another change: LOGIT reads DS=NIT=1's
// N (no descriptive statistics) and IT=1 inside it, and the text the dialog
// writes back must give it the same. What the user typed and the check
// refuses is still left out.
TEST_F(OptionsEngineTest, OkKeepsARefusedSettingTheUserDidNotEdit) {
    const struct {
        int allowUserOptions;
        const char* edit; // the row the user changes, and to what
        const char* to;
        const char* expected;
    } cases[] = {
        // Rebuilt in the rows' order, or each item replaced in place.
        {0, "PT", "N", "DS=NIT=1 PT=N CT=Y IT=1 DP=3"},
        {-1, "PT", "N", "DS=NIT=1 PT=N CT=Y DP=3"},
        // The refused row itself typed over: the user's own setting goes in,
        // or the refused one is left out (IT=1, found inside it, stays).
        {0, "DS", "Y", "DS=Y PT=Y CT=Y IT=1 DP=3"},
        {0, "DS", "Q", "PT=Y CT=Y IT=1 DP=3"},
        {-1, "DS", "Q", " PT=Y CT=Y DP=3 IT=1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.allowUserOptions) + " " + c.edit + "=" + c.to);
        Settings().AllowUserOptions = c.allowUserOptions;
        OptionsDialogModel model;
        std::string code = "LO";
        std::string options = "DS=NIT=1 PT=Y CT=Y DP=3";
        model.FormLoad(code, options, pageNumber, 0);
        ASSERT_EQ(Row(model, "DS").Color, SettingColor::Invalid);
        model.SaveCell(RowNumber(model, c.edit), c.to);
        model.OKButtonClick(options);
        EXPECT_EQ(options, c.expected);
        // What LOGIT reads of the descriptive statistics and the iteration
        // limit: the first letter and the number, as before.
        const auto ds = FindKeyValue(options, "DS");
        const auto it = FindKeyValue(options, "IT");
        if (std::string_view(c.edit) == "PT") {
            ASSERT_TRUE(ds && it) << options;
            EXPECT_EQ(ds->substr(0, 1), "N");
            EXPECT_EQ(it->substr(0, 1), "1");
        }
        // The procedure's own check then leaves the text as it is.
        EXPECT_EQ(Silent("LO", options), options);
    }
}

TEST_F(OptionsEngineTest, CancelChangesNothing) {
    OptionsDialogModel model;
    std::string code = "FR";
    std::string options = "TF=E!";
    model.FormLoad(code, options, pageNumber, 0);
    model.SaveCell(RowNumber(model, "PN"), "Y!");
    model.CancelButtonClick();
    EXPECT_EQ(options, "TF=E!");
    EXPECT_EQ(DefaultOptionsSetting(2), "");
    EXPECT_EQ(Settings().SettingsChanged, 0);
}

TEST_F(OptionsEngineTest, HelpOpensContext107) {
    OptionsDialogModel model;
    model.HelpButtonClick();
    ASSERT_EQ(platform.help.requests.size(), 1u);
    EXPECT_EQ(platform.help.requests[0].contextNumber, 107);
}

TEST_F(OptionsEngineTest, StoredDefaultsPrintRowsAndProcedureTextMergeStepByStep) {
    struct MergeCase {
        const char* what;
        const char* code;
        int allowUserOptions;
        int localZoom;
        int k;              // stored default entry of the table
        const char* stored; // DefaultOptions(k) before the load
        const char* options;
        const char* expectedOptions;
        const char* expectedStored;
    };
    const MergeCase cases[] = {
        {"rebuilt in build order; PI from the stored string is not written back", "FR", 0, 0, 2, "TF=E PI=12",
         "pf=r! LM=1! TF=E tf=n", "TF=E PF=R! LM=1!", "TF=E PI=12 PF=R"},
        {"kept as written, each row's item replaced in place", "FR", -1, 0, 2, "TF=E PI=12",
         "pf=r! LM=1! TF=E tf=n", "PF=R! LM=1! TF=E tf=n", "TF=E PI=12 PF=R"},
        // LocalZoom 2: the table's own Zoom Factor row and the print row both
        // take the item; a stored zoom reading 0 starts them at 100.
        {"both zoom rows are written", "CR", 0, 2, 3, "ZF=0 PF=N", "zf=80! PF=T", "ZF=80! PF=T ZF=80!",
         "ZF=80 PF=N"},
        {"both zoom rows replace the one item", "CR", -1, 2, 3, "ZF=0 PF=N", "zf=80! PF=T", "ZF=80! PF=T",
         "ZF=80 PF=N"},
        {"LocalZoom 1: only the table's zoom row, which is stored", "CR", 0, 1, 3, "ZF=abc", "ZF=150! PI=9",
         "ZF=150! PI=9", "ZF=150"},
        // Without a table: print rows only, nothing is stored. A "!" after a
        // closing parenthesis belongs to the value, so the print options can
        // keep the weighting.
        // A setting the check refuses stays as written, where the text is
        // rebuilt too.
        {"global options, rebuilt", "XX", 0, 0, 0, "", "WT=(V5)! EC=y PG=0", "PG=0 EC=Y WT=(V5)!", ""},
        {"global options, an invalid item stays as written", "XX", -1, 0, 0, "", "WT=(V5)! EC=y PG=0",
         "WT=(V5)! EC=Y PG=0", ""},
        // A "!" in the stored string itself is stored again without it.
        {"a marked stored default is cleaned", "CR", 0, 0, 3, "PF=R!", "", "", "PF=R"},
        {"a stored list of groups is replaced whole", "FR", 0, 0, 2, "MR=(V1-V5) (V8-V9) TF=E", "MR=Y!",
         "MR=Y!", "MR=Y TF=E"},
        {"only the first stored item of a code is replaced", "CR", 0, 0, 3, "PF=N PF=C", "PF=T!", "PF=T!",
         "PF=T PF=C"},
        {"a \"!\" after a closing quote marks the value", "FR", 0, 0, 2, "", "SH=\"Base: #\"! tf=e",
         "TF=E SH=\"Base: #\"!", " SH=\"Base: #\""},
    };
    for (const MergeCase& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        Settings().AllowUserOptions = c.allowUserOptions;
        Settings().LocalZoom = c.localZoom;
        if (c.k != 0) {
            DefaultOptionsSetting(c.k) = c.stored;
        }
        EXPECT_EQ(Silent(c.code, c.options), c.expectedOptions);
        if (c.k != 0) {
            EXPECT_EQ(DefaultOptionsSetting(c.k), c.expectedStored);
        }
        for (int k = 1; k <= kProcedureDefaultCount; ++k) {
            if (k != c.k) {
                EXPECT_EQ(DefaultOptionsSetting(k), "") << "entry " << k;
            }
        }
        EXPECT_EQ(Settings().SettingsChanged, -1);
    }
}

TEST_F(OptionsEngineTest, ARowChangedInTheDialogIsAppendedToTheProcedureText) {
    Settings().AllowUserOptions = -1;
    OptionsDialogModel model;
    std::string code = "FR";
    std::string options = "TF=E";
    model.FormLoad(code, options, pageNumber, 0);
    EXPECT_EQ(model.SaveCell(RowNumber(model, "CP"), "Y!"), SettingColor::Changed);
    EXPECT_EQ(model.SaveCell(RowNumber(model, "OR"), "L"), SettingColor::Changed);
    // Back to its starting setting: untouched, so not written.
    EXPECT_EQ(model.SaveCell(RowNumber(model, "PI"), "10"), SettingColor::Normal);
    model.OKButtonClick(options);
    EXPECT_EQ(options, "TF=E CP=Y! OR=L");
    EXPECT_EQ(DefaultOptionsSetting(2), " CP=Y");
}

TEST_F(OptionsEngineTest, MarginsShowInInchesWithOneOrTwoDecimals) {
    struct MarginCase {
        int32_t twips;
        const char* shown;
    };
    const MarginCase cases[] = {
        {720, ".5"},   {1440, "1.0"}, {1800, "1.25"}, {0, ".0"},     {100, ".07"},
        {1000, ".69"}, {1447, "1.0"}, {1454, "1.01"}, {4320, "3.0"},
    };
    options_env::PrintSettings print;
    for (const MarginCase& c : cases) {
        SCOPED_TRACE(c.twips);
        print.LeftMargin = c.twips;
        print.BottomMargin = c.twips;
        EXPECT_EQ(PrintRowStartingSetting("LM", print, 1), c.shown);
        EXPECT_EQ(PrintRowStartingSetting("BM", print, 1), c.shown);
    }
    print.ResultsFontSize = 10.0f;
    EXPECT_EQ(PrintRowStartingSetting("PI", print, 1), "10");
    print.ResultsZoom = 150;
    EXPECT_EQ(PrintRowStartingSetting("ZF", print, 1), "150");
    EXPECT_EQ(PrintRowStartingSetting("PG", print, 32766), "32766");
}
